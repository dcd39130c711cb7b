#include "engine/svg/chart_bodies.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"

namespace merido {

namespace {

// Least and greatest of the values that are numbers; (0, 0) when none is.
std::pair<double, double> value_extent(const std::vector<double>& values) {
  bool any = false;
  double lo = 0.0;
  double hi = 0.0;
  for (double v : values) {
    if (std::isnan(v)) continue;
    if (!any || v < lo) lo = v;
    if (!any || v > hi) hi = v;
    any = true;
  }
  return {lo, hi};
}

std::size_t ceil_div(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

PlotAxis series_x_axis(double x_min, double x_max, bool pad_x, bool log_x_allowed) {
  const bool log = log_x_allowed && x_min > 0.0 && x_max > x_min;
  const bool pad = pad_x || x_min == x_max;
  if (log) return pad ? x_axis(x_min / 1.3, x_max * 1.3, true) : x_axis(x_min, x_max, true);
  auto [lo, hi] = widen_range(x_min, x_max);
  if (pad) std::tie(lo, hi) = pad_range(lo, hi);
  return x_axis(lo, hi);
}

PlotAxis series_y_axis(const std::vector<double>& ys, const std::optional<std::pair<double, double>>& user_point) {
  auto [lo, hi] = value_extent(ys);
  if (lo > 0.0 && hi / lo > 1000.0) return y_axis(lo / 1.3, hi * 1.3, true);
  if (ys.size() > 9) {
    // A few spikes would flatten the rest of the curve: the range is cut to one
    // inter-decile width beyond the deciles, keeping the user's point.
    std::vector<double> sorted;
    for (double v : ys) {
      if (!std::isnan(v)) sorted.push_back(v);
    }
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    if (n > 0) {
      const double a = sorted[n / 10];
      const double b = sorted[9 * n / 10];
      if (a < b && hi - lo > 8.0 * (b - a)) {
        lo = std::max(lo, a - (b - a));
        hi = std::min(hi, b + (b - a));
        if (user_point && !std::isnan(user_point->second)) {
          lo = std::min(lo, user_point->second);
          hi = std::max(hi, user_point->second);
        }
      }
    }
  }
  std::tie(lo, hi) = widen_range(lo, hi);
  std::tie(lo, hi) = pad_range(lo, hi);
  return y_axis(lo, hi);
}

void write_bands(std::string& out, const std::vector<ShadeBand>& bands, const PlotAxis& x) {
  // The distinct labels in order of first appearance, each with its colour.
  std::vector<std::pair<std::string, std::size_t>> distinct;
  for (const ShadeBand& b : bands) {
    if (!b.label) continue;
    const auto known = std::find_if(distinct.begin(), distinct.end(),
                                    [&b](const auto& d) { return d.first == *b.label; });
    if (known == distinct.end()) distinct.emplace_back(*b.label, b.colour.value_or(distinct.size()));
  }
  for (std::size_t i = 0; i < bands.size();) {
    if (!bands[i].label) {
      ++i;
      continue;
    }
    const std::string& label = *bands[i].label;
    std::size_t last = i;
    while (last + 1 < bands.size() && bands[last + 1].label && *bands[last + 1].label == label) ++last;
    const double left_edge = i == 0 ? bands[i].x : (bands[i - 1].x + bands[i].x) / 2.0;
    const double right_edge = last + 1 == bands.size() ? bands[last].x : (bands[last].x + bands[last + 1].x) / 2.0;
    const double left = std::max(axis_map(x, left_edge), kPlotLeft);
    const double right = std::min(axis_map(x, right_edge), kPlotRight);
    if (left < right) {
      const std::size_t colour = std::find_if(distinct.begin(), distinct.end(),
                                              [&label](const auto& d) { return d.first == label; })->second;
      svg_empty(out, "rect",
                {{"class", cycled_class("mdp-s", colour)}, {"x", svg_num1(left)}, {"y", "44"},
                 {"width", svg_num1(right - left)}, {"height", "234"}});
    }
    i = last + 1;
  }
  // The key lists the labels in the order of their colours.
  std::stable_sort(distinct.begin(), distinct.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  const std::size_t shown = std::min<std::size_t>(distinct.size(), 4);
  double y = 270.0 - 16.0 * (static_cast<double>(shown) - 1.0);
  for (std::size_t i = 0; i < shown; ++i, y += 16.0) {
    // The key in the band's own colour at full strength: a translucent swatch
    // standing over another band would read as a third colour.
    svg_empty(out, "rect",
              {{"class", cycled_class("mdp-d", distinct[i].second)}, {"x", "104"}, {"y", svg_num1(y - 9.0)},
               {"width", "12"}, {"height", "10"}});
    svg_text(out, "text", {{"class", "mdp-lt"}, {"x", "120"}, {"y", svg_num1(y)}},
             shorten_label(distinct[i].first, 40));
  }
}

// The baseline of the x title under one row of group labels, and under two.
constexpr double kXTitleY = 326.0;
constexpr double kLowerXTitleY = 333.0;

// Group labels are written as the tick labels are, in the monospaced face at
// 14; a bar's value in the bold face at 13, whose digits stand 0.73 of it high.
constexpr double kGroupLabelSize = 14.0;
constexpr double kBarValueSize = 13.0;
constexpr double kBarValueHeight = 0.73 * kBarValueSize;
// A value text keeps this far from the bar it names and from the frame.
constexpr double kBarValueGap = 4.0;

// How the group labels of a bar chart stand: every `step`-th group labelled,
// in one row, or in two with every other label a row lower where neighbours
// in one row would run into each other (the widest label and half a
// character between two); where even two rows are too close, fewer groups
// are labelled, as the x ticks are thinned.
struct GroupLabelRows {
  std::size_t step = 1;
  bool two_rows = false;
};

GroupLabelRows group_label_rows(const std::vector<std::string>& labels, std::size_t length, double slot) {
  const std::size_t n = labels.size();
  GroupLabelRows rows;
  rows.step = std::max<std::size_t>(1, ceil_div(n, 14));
  double widest = 0.0;
  for (std::size_t k = 0; k < n; k += rows.step) {
    widest = std::max(widest, text_advance(shorten_label(labels[k], length), TextFace::Mono, kGroupLabelSize));
  }
  const double needed = widest + kGroupLabelSize / 2.0;
  if (n < 2 || needed <= slot * static_cast<double>(rows.step)) return rows;
  rows.two_rows = true;
  while (rows.step < n && needed > 2.0 * slot * static_cast<double>(rows.step)) ++rows.step;
  return rows;
}

// The baseline of a bar's value: just above a bar (under a negative bar on a
// linear axis, which hangs from the base), inside the plot with room to the
// frame. Where that room is missing, the value is written inside the bar, at
// its end; a bar too short to hold it keeps it at the frame's distance.
struct BarValuePlace {
  double y = 0.0;
  bool inside = false;  // within the bar's own rect
};

BarValuePlace bar_value_place(double top, double h, bool hangs) {
  constexpr double highest = kPlotTop + kBarValueGap + kBarValueHeight;  // 57.49
  constexpr double lowest = kPlotBottom - kBarValueGap;
  constexpr double inside = kBarValueGap + kBarValueHeight;
  const bool fits_inside = h >= 2.0 * kBarValueGap + kBarValueHeight;
  if (hangs) {
    const double y = top + h + 13.0;
    if (y <= lowest) return {y, false};
    return fits_inside ? BarValuePlace{top + h - kBarValueGap, true} : BarValuePlace{lowest, false};
  }
  const double y = top - kBarValueGap;
  if (y >= highest) return {y, false};
  return fits_inside ? BarValuePlace{std::max(top + inside, highest), true} : BarValuePlace{std::ceil(highest), false};
}

// A value written inside its bar is drawn in the text colour of the page
// (light: the dark text, which the dark rendering turns light), since the
// grey of the value texts is too faint on the translucent bars: at least
// 4.5:1 against every bar colour over the card of either theme. An inline
// style, as a presentation attribute would lose to the class's rule.
constexpr std::string_view kInsideBarValueStyle = "fill:#1d1b26";

void write_user_point(std::string& out, const std::pair<double, double>& point, std::string_view point_label,
                      const PlotAxis& x, const PlotAxis& y) {
  const double px = axis_map(x, point.first);
  const double py = axis_map(y, point.second);
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  const std::string label = shorten_label(point_label, 40);
  const double w = static_cast<double>(utf8_length(label)) * 9.0;
  std::string_view anchor;
  double tx;
  if (px + 10.0 + w <= kPlotRight) {
    anchor = "start";
    tx = px + 10.0;
  } else if (px - 10.0 - w >= kPlotLeft) {
    anchor = "end";
    tx = px - 10.0;
  } else {
    anchor = "middle";
    tx = std::min(std::max(300.0, kPlotLeft + w / 2.0), kPlotRight - w / 2.0);
  }
  const double ty = py < 74.0 ? py + 22.0 : py - 10.0;
  svg_empty(out, "circle", {{"class", "mdp-m"}, {"cx", svg_num1(px)}, {"cy", svg_num1(py)}, {"r", "6"}});
  svg_text(out, "text", {{"class", "mdp-mt"}, {"x", svg_num1(tx)}, {"y", svg_num1(ty)}, {"text-anchor", anchor}},
           label);
}

// The size of the row and column labels of a grid, as the style sheet's
// "mdp-lt" rule draws them, and the height of a digit in ems.
constexpr double kCellLabelSize = 13.0;
constexpr double kDigitHeight = 0.73;
// Neighbouring column labels keep at least this much room between them.
constexpr double kColumnLabelGap = 4.0;

// How the values of a grid are written: with 3 significant digits in square
// cells; in cells made wider, up to the grid's share of the width, where a
// value would pass its cell's sides; with 2 digits where even that is too
// narrow; not at all (digits 0) beyond 144 cells or where 2 digits do not fit
// either. A value keeps 2 units or more from each side of its cell's rect.
// The columns take the width their values need even where the rows are too
// low to hold the values (`rows_hold`), so that a grid of many short rows
// keeps its columns, and their labels, apart.
struct CellTexts {
  int digits = 0;
  double cell_width = 0.0;
  bool rows_hold = false;
};

CellTexts cell_texts(const std::vector<std::vector<double>>& rows, std::size_t cols, double cell, double font) {
  // The digits' height and a unit to spare above and below them inside the
  // cell's rect, which is 1 lower than the row.
  const bool rows_hold = kDigitHeight * font + 2.0 <= cell - 1.0;
  const CellTexts none{0, cell, rows_hold};
  if (cols * rows.size() > 144) return none;
  const double widest_cell = 394.0 / static_cast<double>(cols);
  for (const int digits : {3, 2}) {
    double widest = 0.0;
    for (const auto& row : rows) {
      for (double v : row) {
        if (std::isfinite(v)) widest = std::max(widest, text_advance(format_significant(v, digits), TextFace::Mono, font));
      }
    }
    // The value is centred on its cell, whose rect is 1 narrower (the gap to
    // the next cell is on its right): 2 units to spare on the rect's right
    // and 3 on its left.
    const double needed = widest + 6.0;
    if (needed <= cell) return CellTexts{digits, cell, rows_hold};
    if (needed <= widest_cell) return CellTexts{digits, needed, rows_hold};
  }
  return none;
}

// Every `step`-th column is labelled, the labels cut to `length` characters:
// as many as fit their columns' room, and where the labels at their class's
// size would still come closer than the gap, fewer of them, as the ticks
// are thinned.
struct ColumnLabels {
  std::size_t step = 1;
  std::size_t length = 2;
};

ColumnLabels column_labels_of(const std::vector<std::string>& labels, std::size_t cols, double cell_width) {
  ColumnLabels out;
  out.step = std::max<std::size_t>(1, ceil_div(cols, 16));
  const auto length_for = [cell_width](std::size_t step) {
    const double length = std::trunc(cell_width * static_cast<double>(step) / 7.5);
    return static_cast<std::size_t>(std::min(std::max(length, 2.0), 8.0));
  };
  for (;;) {
    out.length = length_for(out.step);
    double widest = 0.0;
    for (std::size_t j = 0; j < labels.size(); j += out.step) {
      widest = std::max(widest, text_advance(shorten_label_tail(labels[j], out.length), TextFace::Sans, kCellLabelSize));
    }
    if (out.step >= labels.size() || widest + kColumnLabelGap <= cell_width * static_cast<double>(out.step)) return out;
    ++out.step;
  }
}

}  // namespace

std::string series_chart_body(const std::vector<ChartSeries>& series, const std::vector<ShadeBand>& bands,
                              std::string_view x_title, double x_min, double x_max, std::string_view y_title,
                              const std::optional<std::pair<double, double>>& user_point,
                              std::string_view point_label, std::string_view marker, bool pad_x,
                              bool log_x_allowed) {
  std::vector<double> ys;
  for (const ChartSeries& s : series) {
    for (const PlotPoint& p : s.points) {
      if (p) ys.push_back(p->second);
    }
  }
  if (user_point) ys.push_back(user_point->second);

  const PlotAxis x = series_x_axis(x_min, x_max, pad_x, log_x_allowed);
  std::optional<PlotAxis> y;
  if (!ys.empty()) y = series_y_axis(ys, user_point);

  std::string out;
  write_bands(out, bands, x);
  plot_frame_and_axes(out, x, y, x_title, y_title, marker);
  if (!y) return out;

  svg_open(out, "clipPath", {{"id", kClipPlaceholder}});
  svg_empty(out, "rect", {{"x", "96"}, {"y", "44"}, {"width", "408"}, {"height", "234"}});
  out += "</clipPath>";
  svg_open(out, "g", {{"clip-path", "url(#CLIPID)"}});
  for (std::size_t j = 0; j < series.size(); ++j) {
    const ChartSeries& s = series[j];
    const std::string d = polyline_path(s.points, x, *y);
    if (!d.empty()) svg_empty(out, "path", {{"class", cycled_class("mdp-c", j)}, {"d", d}});
    const std::size_t present = std::count_if(s.points.begin(), s.points.end(), [](const PlotPoint& p) { return p.has_value(); });
    if (!pad_x && present > 12) continue;
    std::size_t visited = 0;
    for (const PlotPoint& p : s.points) {
      if (!p) continue;
      if (visited++ == 64) break;
      if (y->log && !(p->second > 0.0)) continue;
      const double cx = axis_map(x, p->first);
      const double cy = axis_map(*y, p->second);
      if (!std::isfinite(cx) || !std::isfinite(cy)) continue;
      svg_empty(out, "circle", {{"class", cycled_class("mdp-d", j)}, {"cx", svg_num1(cx)}, {"cy", svg_num1(cy)}, {"r", "3"}});
    }
  }
  out += "</g>";
  if (series.size() >= 2) {
    std::vector<LegendEntry> legend;
    for (std::size_t j = 0; j < series.size(); ++j) legend.push_back({series[j].label, cycled_class("mdp-b", j)});
    legend_swatch(out, legend);
  }
  if (user_point && !(y->log && user_point->second <= 0.0)) write_user_point(out, *user_point, point_label, x, *y);
  return out;
}

std::string bar_chart_body(const std::vector<std::string>& group_labels, const std::vector<BarSeries>& series,
                           const std::vector<std::size_t>& highlighted, std::string_view x_title,
                           std::string_view y_title, std::string_view marker) {
  std::vector<double> values;
  for (const BarSeries& s : series) {
    for (const auto& v : s.values) {
      if (v) values.push_back(*v);
    }
  }
  if (group_labels.empty() || values.empty()) return {};

  auto [lo, hi] = value_extent(values);
  PlotAxis y;
  if (lo > 0.0 && hi / lo > 10000.0) {
    y = y_axis(lo / 1.3, hi * 1.3, true);
  } else {
    auto range = widen_range(std::min(lo, 0.0), std::max(hi, 0.0));
    range = pad_range(range.first, range.second);
    y = y_axis(range.first, range.second);
  }
  const std::size_t n = group_labels.size();
  const std::size_t m = std::max<std::size_t>(series.size(), 1);
  const double slot = 408.0 / static_cast<double>(n);
  const double w = std::min(0.78 * slot / static_cast<double>(m), 60.0);
  const double base = y.log ? kPlotBottom : axis_map(y, 0.0);
  const std::size_t label_length = n >= 9 ? 6 : 12;
  const bool by_series = series.size() >= 2 || highlighted.empty();
  const bool value_texts = m * n <= 16;
  const GroupLabelRows rows = group_label_rows(group_labels, label_length, slot);

  std::string out;
  plot_frame_and_axes(out, std::nullopt, y, x_title, y_title, marker,
                      rows.two_rows ? kLowerXTitleY : kXTitleY);
  for (std::size_t k = 0; k < n; ++k) {
    const double c = (static_cast<double>(k) + 0.5) * slot + 96.0;
    const bool lit = std::find(highlighted.begin(), highlighted.end(), k) != highlighted.end();
    for (std::size_t j = 0; j < series.size(); ++j) {
      if (k >= series[j].values.size() || !series[j].values[k]) continue;
      const double v = *series[j].values[k];
      if (!std::isfinite(v) || (y.log && v <= 0.0)) continue;
      const double x = static_cast<double>(j) * w + c - static_cast<double>(m) * w / 2.0;
      const double vy = axis_map(y, v);
      const double top = std::min(vy, base);
      const double h = std::fabs(vy - base);
      const std::string css = by_series ? cycled_class("mdp-b", j) : lit ? "mdp-b" : "mdp-b4";
      svg_empty(out, "rect",
                {{"class", css}, {"x", svg_num1(x)}, {"y", svg_num1(top)}, {"width", svg_num1(std::max(w - 1.0, 1.0))},
                 {"height", svg_num1(std::max(h, 0.5))}});
      if (value_texts) {
        const BarValuePlace place = bar_value_place(top, h, !y.log && v < 0.0);
        const std::string tx = svg_num1(x + w / 2.0), ty = svg_num1(place.y);
        if (place.inside) {
          svg_text(out, "text",
                   {{"class", "mdp-bt"}, {"x", tx}, {"y", ty}, {"text-anchor", "middle"}, {"style", kInsideBarValueStyle}},
                   format_significant(v, 4));
        } else {
          svg_text(out, "text", {{"class", "mdp-bt"}, {"x", tx}, {"y", ty}, {"text-anchor", "middle"}},
                   format_significant(v, 4));
        }
      }
    }
    if (k % rows.step == 0) {
      const bool lower = rows.two_rows && (k / rows.step) % 2 == 1;
      svg_text(out, "text",
               {{"class", "mdp-t"}, {"x", svg_num1(c)}, {"y", lower ? "314" : "298"}, {"text-anchor", "middle"}},
               shorten_label(group_labels[k], label_length));
    }
  }
  if (series.size() >= 2) {
    std::vector<LegendEntry> legend;
    for (std::size_t j = 0; j < series.size(); ++j) legend.push_back({series[j].label, cycled_class("mdp-b", j)});
    legend_swatch(out, legend);
  }
  return out;
}

std::string matrix_cells_body(const std::vector<std::vector<double>>& rows, const std::vector<std::string>& row_labels,
                              const std::vector<std::string>& column_labels, std::string_view marker) {
  std::string out;
  marker_text(out, marker);
  if (rows.empty()) return out;
  const std::size_t cols = std::max<std::size_t>(rows.front().size(), 1);
  const std::size_t nrows = rows.size();
  const double cell = std::min({394.0 / static_cast<double>(cols), 254.0 / static_cast<double>(nrows), 70.0});

  double biggest = 0.0;
  for (const auto& row : rows) {
    for (double v : row) {
      if (std::isfinite(v)) biggest = std::max(biggest, std::fabs(v));
    }
  }
  // A value is written no smaller than the labels of its rows and columns,
  // which their class draws at 13 whatever their own size says (a style
  // rule wins over a presentation attribute); `cell_texts` leaves out the
  // values of rows too low to hold them.
  const double value_font = std::min(std::max(0.32 * cell, kCellLabelSize), 14.0);
  const CellTexts texts = cell_texts(rows, cols, cell, value_font);
  const double cell_width = texts.cell_width;
  const bool values = texts.digits > 0 && texts.rows_hold;
  const double x0 = (394.0 - cell_width * static_cast<double>(cols)) / 2.0 + 110.0;
  const std::string value_font_text = svg_whole(value_font);

  for (std::size_t r = 0; r < nrows; ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const double v = rows[r][c];
      const double x = static_cast<double>(c) * cell_width + x0;
      const double y = static_cast<double>(r) * cell + 52.0;
      if (!std::isfinite(v)) {
        svg_empty(out, "rect",
                  {{"class", "mdp-f"}, {"x", svg_num1(x)}, {"y", svg_num1(y)}, {"width", svg_num1(cell_width)},
                   {"height", svg_num1(cell)}});
        continue;
      }
      const double opacity = biggest > 0.0 ? std::fabs(v) * 0.78 / biggest + 0.12 : 0.12;
      svg_empty(out, "rect",
                {{"class", v < 0.0 ? "mdp-hn" : "mdp-hp"}, {"x", svg_num1(x)}, {"y", svg_num1(y)},
                 {"width", svg_num1(cell_width - 1.0)}, {"height", svg_num1(cell - 1.0)}, {"fill-opacity", svg_num2(opacity)}});
      if (values) {
        svg_text(out, "text",
                 {{"class", "mdp-ht"}, {"x", svg_num1(x + cell_width / 2.0)}, {"y", svg_num1(y + cell / 2.0 + 0.35 * value_font)},
                  {"text-anchor", "middle"}, {"font-size", value_font_text}, {"style", kCellValueStyle}},
                 format_significant(v, texts.digits));
      }
    }
  }

  const double label_font = std::min(std::max(0.6 * cell, 8.0), 12.0);
  const std::string label_font_text = svg_whole(label_font);
  const std::size_t row_step = std::max<std::size_t>(1, ceil_div(nrows, 16));
  // Row labels at their class's size stand a row step of 254 / 16 or more
  // apart, well over their height.
  for (std::size_t i = 0; i < row_labels.size(); i += row_step) {
    svg_text(out, "text",
             {{"class", "mdp-lt"}, {"x", svg_num1(x0 - 5.0)}, {"y", svg_num1((static_cast<double>(i) + 0.5) * cell + 56.0)},
              {"text-anchor", "end"}, {"font-size", label_font_text}},
             shorten_label(row_labels[i], 10));
  }
  const ColumnLabels columns = column_labels_of(column_labels, cols, cell_width);
  for (std::size_t j = 0; j < column_labels.size(); j += columns.step) {
    svg_text(out, "text",
             {{"class", "mdp-lt"}, {"x", svg_num1((static_cast<double>(j) + 0.5) * cell_width + x0)},
              {"y", svg_num1(static_cast<double>(nrows) * cell + 67.0)}, {"text-anchor", "middle"},
              {"font-size", label_font_text}},
             shorten_label_tail(column_labels[j], columns.length));
  }
  return out;
}

}  // namespace merido
