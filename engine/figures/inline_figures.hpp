// The figure kinds that the planner draws itself, besides the sweep plot: bars
// of the target for every choice of a choice or boolean input, the cells of a
// number-table output, the alphabet shift between a text input and a text
// output, the complex roots of an answer in the complex plane, and the target
// for growing prefixes of one or two text inputs.
//
// Each kind tests whether it applies, re-solves through solve_sample where it
// needs values (checking samples_left first), and returns a draft or nothing;
// none reports an error. A refused or unsolved sample is a missing bar, point
// or cell.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/figures/plan_records.hpp"
#include "engine/svg/figure_doc.hpp"

namespace merido {

// --- Choice bars, matrix cells, letter shift ---------------------------------

std::optional<FigureDraft> choice_bars_figure(SampleBudget& budget, const PlanContext& context);
// bar_chart_body with one unnamed series and the highlighted bar, if any.
std::string choice_bars_body(const std::vector<std::string>& labels, const std::vector<std::optional<double>>& values,
                             std::optional<std::size_t> highlighted, std::string_view x_title,
                             std::string_view y_title, std::string_view summary);
// "{label}: {value}" with 4 significant digits, or "{label}: no answer".
std::vector<std::string> choice_value_texts(const std::vector<std::string>& labels,
                                            const std::vector<std::optional<double>>& values);
std::optional<FigureDraft> matrix_cells_figure(const PlanContext& context);
std::optional<FigureDraft> letter_shift_figure(const PlanContext& context);

// --- Complex roots --------------------------------------------------------------

// The answer's complex outputs (at most 4) as points, traced while the first
// sweep input runs over its range; none without such an output.
std::optional<FigureDraft> complex_roots_figure(SampleBudget& budget, const PlanContext& context,
                                                const std::vector<SweepInput>& sweeps);

// --- Prefix figures ---------------------------------------------------------------

// A text input of 3 to 400 characters, each a space or a letter: its name and
// text.
struct TextInput {
  std::string name;
  std::string text;
};

// The first two text inputs of the request, in order.
std::vector<TextInput> text_inputs_for_prefixes(const PlanContext& context);
// About n prefix lengths from 1 to length, in increasing order, ending with
// the whole length.
std::vector<std::size_t> prefix_lengths(std::size_t length, std::size_t n);
// One label per length: the prefix, or ".." and its last 4 characters.
std::vector<std::string> prefix_row_labels(const std::vector<std::size_t>& lengths, std::string_view text);
std::vector<std::string> prefix_column_labels(const std::vector<std::size_t>& lengths, std::string_view text);
std::optional<FigureDraft> prefix_series_figure(SampleBudget& budget, const PlanContext& context,
                                                const TextInput& input);
std::optional<FigureDraft> prefix_grid_figure(SampleBudget& budget, const PlanContext& context,
                                              const TextInput& first, const TextInput& second);

}  // namespace merido
