#include "desktop/math/formula_delims.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "desktop/math/formula_layout.hpp"

namespace merido {
namespace {

const std::vector<JsonValue> kNoNodes;

// Adds `part` at (x, 0) and moves the pen past it.
void place(FormulaBox& box, FormulaBox&& part, float& x) {
  const float width = part.width;
  append(box, std::move(part), x, 0.0f);
  x += width;
}

float smooth(float k) { return k * k * (3.0f - 2.0f * k); }

// The horizontal position of a brace at height y, as a fraction of its width:
// hooks at both ends reach 0.82, the point in the middle 0.08.
float brace_fraction(float y, float ym, float half_height) {
  const float u = std::fmin(std::fabs(y - ym) / half_height, 1.0f);
  if (u > 0.82f) return 0.45f + 0.37f * smooth((u - 0.82f) / 0.18f);
  if (u < 0.18f) return 0.45f - 0.37f * smooth((0.18f - u) / 0.18f);
  return 0.45f;
}

}  // namespace

std::array<Vec2, 17> paren_points(float t, float d, float w, bool closing) {
  std::array<Vec2, 17> points;
  for (int i = 0; i <= 16; ++i) {
    const float k = static_cast<float>(i) / 16.0f;
    const float y = -t + k * (t + d);
    const float bulge = 0.45f * w * std::sin(std::numbers::pi_v<float> * k);
    points[static_cast<std::size_t>(i)] = {closing ? 0.3f * w + bulge : 0.7f * w - bulge, y};
  }
  return points;
}

FormulaBox stretched_delimiter(const LayoutContext& context, std::string_view text, float t, float d, float s) {
  const float w = 0.45f * s;
  const float lw = std::fmax(0.075f * s, 1.3f);
  const float yt = -t, yb = d, ym = (d - t) / 2.0f;
  std::vector<std::vector<Vec2>> strokes;
  if (text == "[") {
    strokes = {{{0.8f * w, yt}, {0.35f * w, yt}, {0.35f * w, yb}, {0.8f * w, yb}}};
  } else if (text == "]") {
    strokes = {{{0.2f * w, yt}, {0.65f * w, yt}, {0.65f * w, yb}, {0.2f * w, yb}}};
  } else if (text == "⌈") {
    strokes = {{{0.8f * w, yt}, {0.35f * w, yt}, {0.35f * w, yb}}};
  } else if (text == "⌉") {
    strokes = {{{0.2f * w, yt}, {0.65f * w, yt}, {0.65f * w, yb}}};
  } else if (text == "⌊") {
    strokes = {{{0.35f * w, yt}, {0.35f * w, yb}, {0.8f * w, yb}}};
  } else if (text == "⌋") {
    strokes = {{{0.65f * w, yt}, {0.65f * w, yb}, {0.2f * w, yb}}};
  } else if (text == "|") {
    strokes = {{{0.5f * w, yt}, {0.5f * w, yb}}};
  } else if (text == "‖") {
    strokes = {{{0.35f * w, yt}, {0.35f * w, yb}}, {{0.65f * w, yt}, {0.65f * w, yb}}};
  } else if (text == "⟨") {
    strokes = {{{0.8f * w, yt}, {0.25f * w, ym}, {0.8f * w, yb}}};
  } else if (text == "⟩") {
    strokes = {{{0.2f * w, yt}, {0.75f * w, ym}, {0.2f * w, yb}}};
  } else if (text == "(" || text == ")") {
    const std::array<Vec2, 17> points = paren_points(t, d, w, text == ")");
    strokes = {{points.begin(), points.end()}};
  } else if (text == "{" || text == "}") {
    std::vector<Vec2> points;
    const float half_height = (t + d) / 2.0f;
    for (int i = 0; i <= 48; ++i) {
      const float y = yt + (static_cast<float>(i) / 48.0f) * (t + d);
      const float f = brace_fraction(y, ym, half_height);
      points.push_back({(text == "{" ? f : 1.0f - f) * w, y});
    }
    strokes = {std::move(points)};
  } else {
    // No stroked shape: the text itself, not stretched.
    return layout_atom(context.fonts, text, FontFamily::Math, s, context.math_colour);
  }
  FormulaBox box;
  box.width = w;
  box.ascent = t;
  box.descent = d;
  for (std::vector<Vec2>& points : strokes) add_item(box, Polyline{std::move(points), lw});
  return box;
}

FormulaBox layout_delimited(const LayoutContext& context, std::string_view open, std::string_view close,
                            FormulaBox&& body, float s) {
  // Whether the body is tall enough for stretched delimiters; they reach a
  // letter's height at least.
  const float h = body.ascent + body.descent;
  const bool tall = h > 1.15f * s;
  const float a = std::fmax(body.ascent, 0.74f * s);
  const float d = std::fmax(body.descent, 0.22f * s);
  // Each side: a thin space when empty, the glyph itself beside a short body, a
  // stroked shape beside a tall one.
  const auto side = [&](std::string_view text) {
    if (text.empty()) return spacer(0.05f * s);
    if (!tall) return layout_atom(context.fonts, text, FontFamily::Math, s, context.math_colour);
    return stretched_delimiter(context, text, a + 0.08f * s, d + 0.08f * s, s);
  };
  // The gap between each delimiter and the body.
  const float g = tall ? 0.1f * s : 0.04f * s;
  // Opening side, body and closing side, left to right.
  FormulaBox box;
  float x = 0.0f;
  place(box, side(open), x);
  x += g;
  place(box, std::move(body), x);
  x += g;
  place(box, side(close), x);
  box.width = x;
  box.single_italic = false;
  return box;
}

FormulaBox layout_matrix(const LayoutContext& context, const JsonValue& rows, std::string_view open,
                         std::string_view close, std::string_view alignment, const LayoutStyle& style) {
  const float s = style.size;
  // Every cell, row by row; a row that is not a list has no cells.
  const LayoutStyle cell_style{s, style.base_size, false};
  const std::vector<JsonValue>& row_list = rows.is_array() ? rows.as_array() : kNoNodes;
  std::vector<std::vector<FormulaBox>> cells;
  cells.reserve(row_list.size());
  for (const JsonValue& row : row_list) {
    std::vector<FormulaBox>& laid = cells.emplace_back();
    for (const JsonValue& cell : row.is_array() ? row.as_array() : kNoNodes) {
      laid.push_back(layout_formula(context, cell, cell_style));
    }
  }

  // Each column as wide as its widest cell.
  std::size_t ncols = 0;
  for (const std::vector<FormulaBox>& row : cells) ncols = std::max(ncols, row.size());
  std::vector<float> col_w(ncols, 0.0f);
  for (const std::vector<FormulaBox>& row : cells) {
    for (std::size_t j = 0; j < row.size(); ++j) col_w[j] = std::fmax(col_w[j], row[j].width);
  }

  // Each row's ascent and descent: its tallest cell's, a letter's at least.
  std::vector<float> asc(cells.size()), desc(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    asc[i] = 0.7f * s;
    desc[i] = 0.2f * s;
    for (const FormulaBox& cell : cells[i]) {
      asc[i] = std::fmax(asc[i], cell.ascent);
      desc[i] = std::fmax(desc[i], cell.descent);
    }
  }

  // The grid is centred on the axis, 0.3 × s above the baseline.
  float h = 0.0f;
  for (std::size_t i = 0; i < cells.size(); ++i) h += asc[i] + desc[i];
  h += (static_cast<float>(cells.size()) - 1.0f) * 0.28f * s;
  const float top = 0.3f * s + h / 2.0f;

  // Column offsets and the gap after each column.
  enum class Align { Left, RightLeft, Centre };
  const Align align = alignment == "l" ? Align::Left : alignment == "rl" ? Align::RightLeft : Align::Centre;
  std::vector<float> gap(ncols, 0.0f);  // none after the last column
  std::vector<float> x(ncols + 1, 0.0f);
  for (std::size_t j = 0; j < ncols; ++j) {
    if (j + 1 < ncols) {
      switch (align) {
        case Align::Left: gap[j] = s; break;
        case Align::RightLeft: gap[j] = j % 2 == 0 ? s : 0.0f; break;
        case Align::Centre: gap[j] = 0.8f * s; break;
      }
    }
    x[j + 1] = x[j] + col_w[j] + gap[j];
  }
  const auto offset = [&](std::size_t j, float cell_width) {
    switch (align) {
      case Align::Left: return 0.0f;
      case Align::RightLeft: return j % 2 == 0 ? col_w[j] - cell_width : 0.0f;
      case Align::Centre: break;
    }
    return (col_w[j] - cell_width) / 2.0f;
  };

  // Rows from the top.
  FormulaBox grid;
  float y = 0.0f;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const float baseline = y - top + asc[i];
    for (std::size_t j = 0; j < cells[i].size(); ++j) {
      const float dx = x[j] + offset(j, cells[i][j].width);
      append(grid, std::move(cells[i][j]), dx, baseline);
    }
    y += asc[i] + desc[i] + 0.28f * s;
  }

  // The grid's width and its extent about the baseline.
  for (float w : col_w) grid.width += w;
  for (float g : gap) grid.width += g;
  grid.ascent = std::fmax(grid.ascent, top);
  grid.descent = std::fmax(grid.descent, h - top);

  // Matrix delimiters are always stretched.
  if (open.empty() && close.empty()) return grid;
  const float t = grid.ascent + 0.06f * s;
  const float d = grid.descent + 0.06f * s;
  FormulaBox box;
  float pen = 0.0f;
  if (!open.empty()) place(box, stretched_delimiter(context, open, t, d, s), pen);
  pen += 0.18f * s;
  place(box, std::move(grid), pen);
  pen += 0.18f * s;
  if (!close.empty()) place(box, stretched_delimiter(context, close, t, d, s), pen);
  box.width = pen;
  // The whole is no longer one italic letter.
  box.single_italic = false;
  return box;
}

}  // namespace merido
