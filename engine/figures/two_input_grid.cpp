// The two-input grid: a non-numeric answer over a square grid of two inputs.
#include <algorithm>
#include <cmath>

#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/figures/figure_kinds.hpp"

namespace merido {

namespace {

// The characters an axis title turned up the plot's side may have.
constexpr std::size_t kYTitleWidth = 34;

struct GridCell {
  std::size_t x = 0;
  std::size_t y = 0;
  std::size_t category = 0;
};

// The edges of cell i of a row of positions: halfway to each neighbour; the
// ends reach out as far as they reach in.
std::pair<double, double> cell_extent(const std::vector<double>& positions, std::size_t i) {
  const std::size_t last = positions.size() - 1;
  const double v = positions[i];
  double low = v;
  double high = v;
  if (i > 0) low = (positions[i - 1] + v) / 2.0;
  else if (last > 0) low = v - (positions[1] - v) / 2.0;
  if (i < last) high = (v + positions[i + 1]) / 2.0;
  else if (last > 0) high = v + (v - positions[i - 1]) / 2.0;
  return {low, high};
}

PlotAxis grid_axis(const std::vector<double>& positions, bool across) {
  auto range = widen_range(positions.front(), positions.back());
  range = pad_range(range.first, range.second);
  return across ? x_axis(range.first, range.second) : y_axis(range.first, range.second);
}

}  // namespace

std::vector<double> pick_evenly(const std::vector<double>& values, std::size_t count) {
  if (values.size() <= count || count < 2) return values;
  std::vector<double> out;
  const std::size_t len = values.size();
  for (std::size_t i = 0; i < count; ++i) out.push_back(values[i * (len - 1) / (count - 1)]);
  return out;
}

std::optional<std::string> output_short_text(const std::vector<OutputEntry>& outputs,
                                             const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  for (const OutputEntry& e : outputs) {
    if (e.name == *name) return short_text_value(e.value);
  }
  return std::nullopt;
}

std::optional<FigureDraft> two_input_grid_figure(SampleBudget& budget, const PlanContext& context,
                                                 const SweepInput& a, const SweepInput& b) {
  CategoryColours own;
  return two_input_grid_figure(budget, context, a, b, own);
}

std::optional<FigureDraft> two_input_grid_figure(SampleBudget& budget, const PlanContext& context,
                                                 const SweepInput& a, const SweepInput& b, CategoryColours& colours) {
  // The side from what the budget still allows: 5 to 11.
  const std::uint64_t left = samples_left(budget);
  const std::uint64_t m = std::max<std::uint64_t>(std::min<std::uint64_t>(left, 25),
                                                  static_cast<std::uint64_t>(std::floor(0.6 * static_cast<double>(left))));
  std::size_t side = 0;
  while ((side + 1) * (side + 1) <= std::min<std::uint64_t>(m, 121)) ++side;
  if (side < 5) return std::nullopt;

  // Positions.
  const std::vector<double> xs = pick_evenly(sweep_positions(a, side - 1), side);
  const std::vector<double> ys = pick_evenly(sweep_positions(b, side - 1), side);
  if (xs.empty() || ys.empty()) return std::nullopt;

  // One solve a cell, rows of B outside, columns of A inside.
  std::vector<std::string> categories;
  std::vector<GridCell> cells;
  for (std::size_t j = 0; j < ys.size(); ++j) {
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const auto inputs = input_text_with_entry(input_text_with_entry(context.inputs, a, xs[i]), b, ys[j]);
      const auto answer = solve_sample(budget, inputs);
      if (!answer) continue;
      const auto category = output_short_text(answer_outputs(budget, *answer), a.shade_output);
      if (!category) continue;
      auto found = std::find(categories.begin(), categories.end(), *category);
      if (found == categories.end()) {
        // A fifth category cannot be coloured: the figure is dropped.
        if (categories.size() == 4) return std::nullopt;
        categories.push_back(*category);
        found = categories.end() - 1;
      }
      cells.push_back(GridCell{i, j, static_cast<std::size_t>(found - categories.begin())});
    }
  }
  // Something to compare.
  if (categories.size() < 2 || cells.size() <= 7) return std::nullopt;

  // The categories' colours, the new ones in the order the grid met them.
  std::vector<std::size_t> colour;
  for (const std::string& category : categories) colour.push_back(colours.colour_of(category));

  // Axes and body.
  const PlotAxis x = grid_axis(xs, true);
  const PlotAxis y = grid_axis(ys, false);
  std::string body;
  for (const GridCell& cell : cells) {
    const auto [x_low, x_high] = cell_extent(xs, cell.x);
    const auto [y_low, y_high] = cell_extent(ys, cell.y);
    const double left_px = std::max(axis_map(x, x_low), kPlotLeft);
    const double right_px = std::min(axis_map(x, x_high), kPlotRight);
    const double top_px = std::max(axis_map(y, y_high), kPlotTop);
    const double bottom_px = std::min(axis_map(y, y_low), kPlotBottom);
    if (left_px < right_px && top_px < bottom_px) {
      svg_empty(body, "rect",
                {{"class", cycled_class("mdp-b", colour[cell.category])}, {"x", svg_num1(left_px)}, {"y", svg_num1(top_px)},
                 {"width", svg_num1(right_px - left_px)}, {"height", svg_num1(bottom_px - top_px)}});
    }
  }
  // The y title is turned up the plot's side, with room for fewer characters:
  // the label is cut to leave its unit whole.
  const std::size_t unit_room = utf8_length(label_unit_suffix(b.unit));
  const std::string y_title = quantity_label(b, kYTitleWidth > unit_room + 8 ? kYTitleWidth - unit_room : 8);
  plot_frame_and_axes(body, x, y, quantity_label(a), y_title, context.answer_text);
  const std::string px = svg_num1(axis_map(x, a.value));
  const std::string py = svg_num1(axis_map(y, b.value));
  svg_empty(body, "circle", {{"class", "mdp-k"}, {"cx", px}, {"cy", py}, {"r", "8"}});
  svg_empty(body, "circle", {{"class", "mdp-m"}, {"cx", px}, {"cy", py}, {"r", "4"}});
  // The legend lists the categories in the order of their colours.
  std::vector<std::size_t> by_colour(categories.size());
  for (std::size_t k = 0; k < by_colour.size(); ++k) by_colour[k] = k;
  std::stable_sort(by_colour.begin(), by_colour.end(), [&colour](std::size_t p, std::size_t q) { return colour[p] < colour[q]; });
  std::vector<LegendEntry> legend;
  for (const std::size_t k : by_colour) legend.push_back({categories[k], cycled_class("mdp-b", colour[k])});
  legend_swatch(body, legend);

  // Title and caption.
  const std::string name = output_display_name(context.outputs, a.shade_output.value_or(""));
  const std::string a_label = input_entry_label(a);
  const std::string b_label = input_entry_label(b);
  // The title names the shaded output in words, cut at a word if at all.
  const std::string subject = output_title_label(context, OutputRef::whole(a.shade_output.value_or("")));
  std::string title = fill_format("{} over {} and {}", {shorten_words(subject, 50), a_label, b_label});
  std::string caption = fill_format(
      "{} for {} {} x {} combinations of {} and {} around your inputs (the other inputs as entered); the ring marks "
      "your inputs, which give {}. Blank cells admit no answer.",
      {capitalize_first(name), std::to_string(cells.size()), std::to_string(xs.size()), std::to_string(ys.size()),
       a_label, b_label, output_short_text(context.outputs, a.shade_output).value_or("")});
  return FigureDraft{std::move(title), std::move(body), std::move(caption)};
}

}  // namespace merido
