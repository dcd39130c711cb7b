// The three bodies most charts are drawn with: the line chart (curves over a
// numeric x axis with shaded x bands, dots and the user's point), the bar
// chart (groups of bars with value texts and a highlight) and the cell grid (a
// table of numbers shaded by size and sign).
//
// Each returns the SVG body of one FigureDraft from plain data; titles and
// captions are the caller's. They never fail: values that cannot be placed
// (absent, not finite, not positive on a logarithmic axis) are not drawn, and
// every run of elements has a fixed cap (64 dots a series, 16 bar values, 144
// cell values, 14 group labels, 16 row or column labels).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/svg/plot.hpp"

namespace merido {

struct ChartSeries {
  std::string label;  // may be empty
  std::vector<PlotPoint> points;
};

// Bands come in ascending x; neighbouring bands with one label shade one
// region. A label's colour is its position among the labels in order of first
// appearance, or `colour` (an index into the rows of four classes) where the
// caller gives one, so that one label keeps one colour over several figures.
struct ShadeBand {
  double x = 0.0;
  std::optional<std::string> label;
  std::optional<std::size_t> colour = std::nullopt;
};

struct BarSeries {
  std::string label;
  std::vector<std::optional<double>> values;  // one per group; may run short
};

// `pad_x` pads the x range (6 % each side, or the factor 1.3 on a logarithmic
// axis) and dots every series; `log_x_allowed` lets a positive x range of
// x_min < x_max be logarithmic.
std::string series_chart_body(const std::vector<ChartSeries>& series, const std::vector<ShadeBand>& bands,
                              std::string_view x_title, double x_min, double x_max, std::string_view y_title,
                              const std::optional<std::pair<double, double>>& user_point,
                              std::string_view point_label, std::string_view marker, bool pad_x,
                              bool log_x_allowed);

// The empty text when there is no group label or no present value.
std::string bar_chart_body(const std::vector<std::string>& group_labels, const std::vector<BarSeries>& series,
                           const std::vector<std::size_t>& highlighted, std::string_view x_title,
                           std::string_view y_title, std::string_view marker);

// The inline style of a value written on a grid cell (a style rule of the
// value's class would win over a presentation attribute). Grid cells are the
// figures' accent, violet and grey at most 0.9 opaque over the page's card,
// so on every one of them the darkest colour of the window's themes (the dark
// page, #121117) reads best in the light theme and the lightest (the light
// card, #ffffff) in the dark theme, at 4.8:1 or more: the document holds the
// dark one, which the dark rendering turns into the light one. The themes'
// text colours would reach only 4.4:1 and 4.1:1 on the most saturated cells.
inline constexpr std::string_view kCellValueStyle = "fill:#121117";

// The first row's length is the column count of the layout; a cell that is
// not finite is an outlined empty cell. Columns are as wide as their values
// need (at least square); values are left out where the rows are too low to
// hold them or there are more than 144 cells.
std::string matrix_cells_body(const std::vector<std::vector<double>>& rows, const std::vector<std::string>& row_labels,
                              const std::vector<std::string>& column_labels, std::string_view marker);

}  // namespace merido
