// Drawing the truth table (1 to 4 variables) and the Karnaugh map (5 or 6).
#include <algorithm>
#include <cmath>

#include "engine/base/text.hpp"
#include "engine/runtime/num.hpp"
#include "engine/figures/figure_kinds.hpp"

namespace merido {

namespace {

// j XOR (j >> 1) as `digits` binary digits, most significant first.
std::string gray_code(std::size_t j, std::size_t digits) {
  // Reflected binary Gray code, so neighbouring labels differ in one digit: j = 2 gives g = 2 ^ 1
  // = 3, and with 2 digits "11"; j = 3 gives g = 3 ^ 1 = 2, "10".
  const std::size_t g = j ^ (j >> 1);
  std::string out;
  for (std::size_t d = digits; d > 0; --d) out += (g >> (d - 1)) & 1 ? '1' : '0';
  return out;
}

// Only called for known cells here; a known zero gets "mdp-b4", any other known value "mdp-b".
std::string cell_class(const TruthCell& cell) { return cell_gives_true(cell) ? "mdp-b" : "mdp-b4"; }

}  // namespace

// An unknown cell counts as false whatever its value field holds.
bool cell_gives_true(const TruthCell& cell) { return cell.known && cell.value != 0.0; }

// Lays out a header row plus 2^n rows, the n variable columns first and the output columns after
// them. For n = 3 with 2 columns: rows = 8, R1 = 9, h = min(33.3, 24) = 24, C = 5, w = min(88, 72)
// = 72, y0 = (300 - 216) / 2 + 34 = 76, x0 = (520 - 360) / 2 = 80, and the font is min(max(17.28,
// 8), 14) = 14.
std::string truth_rows_body(const std::vector<std::string>& variables, const std::vector<TruthColumn>& columns,
                            bool ringed, std::size_t ring_row, std::string_view marker) {
  const std::size_t n = variables.size();
  const std::size_t rows = std::size_t{1} << n;
  const std::size_t width_count = n + columns.size();
  const double R1 = static_cast<double>(rows + 1);
  const double C = static_cast<double>(width_count);
  const double h = std::min(300.0 / R1, 24.0);
  const double w = std::min(440.0 / C, 72.0);
  const double y0 = (300.0 - h * R1) / 2.0 + 34.0;
  const double x0 = (520.0 - C * w) / 2.0;
  const std::string font = svg_whole(std::min(std::max(0.72 * h, 8.0), 14.0));

  std::string out;
  marker_text(out, marker);
  const auto centred = [&](std::string_view css, double x, double y, std::string_view content) {
    svg_text(out, "text",
             {{"class", css}, {"x", svg_num1(x)}, {"y", svg_num1(y)}, {"text-anchor", "middle"}, {"font-size", font}},
             content);
  };
  // A value on its cell in the text colour that reads on the cell.
  const auto on_cell = [&](double x, double y, std::string_view content) {
    svg_text(out, "text",
             {{"class", "mdp-bt"}, {"x", svg_num1(x)}, {"y", svg_num1(y)}, {"text-anchor", "middle"}, {"font-size", font},
              {"style", kCellValueStyle}},
             content);
  };

  // Characters a header may keep, estimated at 6.8 pixels each and never fewer than 3: w = 72
  // gives floor(10.6) = 10.
  const auto header_width = static_cast<std::size_t>(std::max(std::floor(w / 6.8), 3.0));
  for (std::size_t k = 0; k < width_count; ++k) {
    const std::string& header = k < n ? variables[k] : columns[k - n].header;
    centred("mdp-bt", x0 + (static_cast<double>(k) + 0.5) * w, y0 + 0.72 * h, shorten_label(header, header_width));
  }
  // The vertical line falls between the last variable column and the first output column; the
  // horizontal line runs under the header row.
  const std::string split = svg_num1(x0 + static_cast<double>(n) * w);
  svg_empty(out, "line",
            {{"class", "mdp-g"}, {"x1", split}, {"y1", svg_num1(y0)}, {"x2", split}, {"y2", svg_num1(y0 + h * R1)}});
  const std::string under = svg_num1(y0 + h);
  svg_empty(out, "line",
            {{"class", "mdp-g"}, {"x1", svg_num1(x0)}, {"y1", under}, {"x2", svg_num1(x0 + C * w)}, {"y2", under}});

  for (std::size_t r = 0; r < rows; ++r) {
    const double y = y0 + static_cast<double>(r + 1) * h;
    for (std::size_t i = 0; i < n; ++i) {
      // Variable 0 is the most significant bit of the row number, so with n = 3 row 5 reads 1 0 1.
      centred("mdp-t", x0 + (static_cast<double>(i) + 0.5) * w, y + 0.72 * h, (r >> (n - 1 - i)) & 1 ? "1" : "0");
    }
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const double x = x0 + static_cast<double>(n + j) * w;
      const auto& cells = columns[j].cells;
      // A column shorter than the table, or an unknown cell, shows a plain "-" with no background
      // rectangle.
      if (r < cells.size() && cells[r].known) {
        svg_empty(out, "rect",
                  {{"class", cell_class(cells[r])}, {"x", svg_num1(x + 3.0)}, {"y", svg_num1(y + 1.0)},
                   {"width", svg_num1(w - 6.0)}, {"height", svg_num1(h - 2.0)}});
        on_cell(x + w / 2.0, y + 0.72 * h, format_significant(cells[r].value, 4));
      } else {
        centred("mdp-t", x + w / 2.0, y + 0.72 * h, "-");
      }
    }
    // The ring spans every column, 2 pixels past each side, at the row numbered ring_row.
    if (ringed && r == ring_row) {
      svg_empty(out, "rect",
                {{"class", "mdp-k"}, {"x", svg_num1(x0 - 2.0)}, {"y", svg_num1(y)}, {"width", svg_num1(C * w + 4.0)},
                 {"height", svg_num1(h)}});
    }
  }
  return out;
}

// The first floor(n/2) variables run down the side and the rest across the top. For n = 5: r = 2,
// c = 3, 4 rows by 8 columns, s = min(47.5, 95, 48) = 47.5, f = min(max(19, 8), 14) = 14, x0 = 0 /
// 2 + 120 = 120.
std::string karnaugh_body(const std::vector<std::string>& variables, const std::vector<TruthCell>& cells, bool ringed,
                          std::size_t ring_cell, std::string_view marker) {
  const std::size_t n = variables.size();
  const std::size_t r = n / 2;
  const std::size_t c = n - r;
  const std::size_t rows = std::size_t{1} << r;
  const std::size_t cols = std::size_t{1} << c;
  const double s = std::min({380.0 / static_cast<double>(cols), 380.0 / static_cast<double>(rows), 48.0});
  const double f = std::min(std::max(0.4 * s, 8.0), 14.0);
  const std::string font = svg_whole(f);
  const double x0 = (380.0 - static_cast<double>(cols) * s) / 2.0 + 120.0;

  std::string out;
  marker_text(out, marker);
  const std::vector<std::string> row_vars(variables.begin(), variables.begin() + static_cast<std::ptrdiff_t>(r));
  const std::vector<std::string> col_vars(variables.begin() + static_cast<std::ptrdiff_t>(r), variables.end());
  svg_text(out, "text",
           {{"class", "mdp-l"}, {"x", svg_num1(x0 + static_cast<double>(cols) * s / 2.0)}, {"y", "48"},
            {"text-anchor", "middle"}},
           join_texts(col_vars, " "));
  svg_text(out, "text", {{"class", "mdp-l"}, {"x", svg_num1(x0 - 40.0)}, {"y", "68.0"}, {"text-anchor", "end"}},
           join_texts(row_vars, " "));
  for (std::size_t j = 0; j < cols; ++j) {
    svg_text(out, "text",
             {{"class", "mdp-lt"}, {"x", svg_num1(x0 + (static_cast<double>(j) + 0.5) * s)}, {"y", "68.0"},
              {"text-anchor", "middle"}},
             gray_code(j, c));
  }
  for (std::size_t i = 0; i < rows; ++i) {
    const double y = 74.0 + static_cast<double>(i) * s;
    svg_text(out, "text",
             {{"class", "mdp-lt"}, {"x", svg_num1(x0 - 6.0)}, {"y", svg_num1(y + s / 2.0 + 4.0)}, {"text-anchor", "end"}},
             gray_code(i, r));
    for (std::size_t j = 0; j < cols; ++j) {
      // Turns grid position back into a truth-table row number: the row's Gray code forms the high
      // bits and the column's the low bits, matching the variable order. For n = 5, i = 2 and j =
      // 3 give (3 << 3) | 2 = 26, binary 11010.
      const std::size_t index = ((i ^ (i >> 1)) << c) | (j ^ (j >> 1));
      const double x = x0 + static_cast<double>(j) * s;
      if (index < cells.size() && cells[index].known) {
        svg_empty(out, "rect",
                  {{"class", cell_class(cells[index])}, {"x", svg_num1(x)}, {"y", svg_num1(y)},
                   {"width", svg_num1(s - 2.0)}, {"height", svg_num1(s - 2.0)}});
        svg_text(out, "text",
                 {{"class", "mdp-bt"}, {"x", svg_num1(x + s / 2.0 - 1.0)}, {"y", svg_num1(y + s / 2.0 + 0.35 * f)},
                  {"text-anchor", "middle"}, {"font-size", font}, {"style", kCellValueStyle}},
                 format_significant(cells[index].value, 4));
      } else {
        // A cell past the end of cells, or unknown, still gets a rectangle, classed "mdp-f", with
        // no value.
        svg_empty(out, "rect",
                  {{"class", "mdp-f"}, {"x", svg_num1(x)}, {"y", svg_num1(y)}, {"width", svg_num1(s - 2.0)},
                   {"height", svg_num1(s - 2.0)}});
      }
      // ring_cell is a truth-table row number, so it is compared with index, not with the grid
      // position.
      if (ringed && index == ring_cell) {
        svg_empty(out, "rect",
                  {{"class", "mdp-k"}, {"x", svg_num1(x - 2.0)}, {"y", svg_num1(y - 2.0)}, {"width", svg_num1(s + 2.0)},
                   {"height", svg_num1(s + 2.0)}});
      }
    }
  }
  return out;
}

}  // namespace merido
