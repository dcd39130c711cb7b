// The figure kinds the planner tries, and the small readers and text helpers
// it shares with them. This is the planner's one include: it brings the
// document (push_figure), the plot primitives and the chart bodies with it.
//
// A kind reads the PlanContext and returns a FigureDraft, or nothing when it
// does not apply; it never reports an error. A kind that re-solves spends
// samples of the SampleBudget only through solve_sample, and compares
// samples_left with what it needs before it spends the first one. Texts from
// the answer or the inputs are cut to their stated widths and escaped where
// they enter the SVG.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/figures/plan_context.hpp"
#include "engine/svg/chart_bodies.hpp"
#include "engine/svg/figure_doc.hpp"
#include "engine/svg/plot.hpp"

namespace merido {

// --- Output charts: drawn from the answer's outputs alone ---------------------

// A list output against the positions of its entries, or up to three list
// outputs against another, increasing, list output.
std::optional<FigureDraft> list_chart_figure(const PlanContext& context);
// An output whose value is a map of named numbers (at most 30 members, at
// least `mode` of them finite numbers; a complex number is no map).
std::optional<FigureDraft> map_output_bars_figure(const PlanContext& context, int mode);
// The numeric outputs of the unit most of them share, at most 12, when there
// are at least `mode` of them.
std::optional<FigureDraft> values_side_by_side_figure(const PlanContext& context, int mode);

// 1 to 40 rows of finite numbers, every row as long as the first (1 to 40).
std::optional<std::vector<std::vector<double>>> json_number_rows(const JsonValue& value);
// {"re", "im"} with both finite, or a finite number (im 0).
std::optional<std::pair<double, double>> json_complex(const JsonValue& value);
// "2" when im is 0, else "1.5 - 2i": 4 significant digits each.
std::string format_complex(double re, double im);
// "The area, as computed" for a label that begins with "the ", else "The
// computed area"; the label cut at a word to 70 characters (shorten_words).
std::string computed_title(std::string_view label);

// --- Two-input grid ------------------------------------------------------------

// The category of A's output over a square grid of (A, B) values around the
// user's, re-solved under the budget: 5 x 5 to 11 x 11 cells, 2 to 4 categories.
// The categories take their colours from `colours`, the new ones in the order
// the grid meets them (rows of B from the bottom, A across); without
// `colours`, in that order alone.
std::optional<FigureDraft> two_input_grid_figure(SampleBudget& budget, const PlanContext& context,
                                                 const SweepInput& a, const SweepInput& b, CategoryColours& colours);
std::optional<FigureDraft> two_input_grid_figure(SampleBudget& budget, const PlanContext& context,
                                                 const SweepInput& a, const SweepInput& b);
// `count` values spread evenly over the list, both ends included, when it is
// longer than `count` (>= 2); else a copy.
std::vector<double> pick_evenly(const std::vector<double>& values, std::size_t count);
// short_text_value of the first output named `name`.
std::optional<std::string> output_short_text(const std::vector<OutputEntry>& outputs,
                                             const std::optional<std::string>& name);

// --- Boolean texts -----------------------------------------------------------

// One "name = value" of a list of truth values; the value is the text between
// the two byte offsets.
struct TruthAssignment {
  std::string name;
  std::size_t value_start = 0;
  std::size_t value_end = 0;
};

struct VariableOccurrence {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string name;
};

struct BooleanFormula {
  std::vector<std::string> variables;  // byte order, without repeats, 1 to 6
  std::vector<VariableOccurrence> occurrences;
};

// 1 to 6 assignments of 0/1/t/f/true/false in text order; nothing for any
// other text and for texts over 400 bytes.
std::optional<std::vector<TruthAssignment>> parse_truth_assignments(std::string_view text);
// A text of operators, constants and 1 to 6 variables; it only recognises the
// formula, it neither checks nor evaluates it. Nothing over 400 bytes.
std::optional<BooleanFormula> parse_boolean_formula(std::string_view text);

// --- Truth tables and Karnaugh maps ------------------------------------------

// One cell: known when its re-solve gave a truth value. A known cell gives
// true when its value is not 0 (NaN counts as not 0).
struct TruthCell {
  bool known = false;
  double value = 0.0;
};
bool cell_gives_true(const TruthCell& cell);

// A header and one cell per row. Row r of n variables gives variable i the
// bit n - 1 - i of r: the first variable is the most significant.
struct TruthColumn {
  std::string header;
  std::vector<TruthCell> cells;
};

// The table for 1 to 4 variables and its columns; a cell without a value
// (also a row past the column's end) is a dash.
std::string truth_rows_body(const std::vector<std::string>& variables, const std::vector<TruthColumn>& columns,
                            bool ringed, std::size_t ring_row, std::string_view marker);
// The map for 5 or 6 variables: the first floor(n / 2) across the rows, the
// others across the columns, both in Gray-code order; one cell per row index.
std::string karnaugh_body(const std::vector<std::string>& variables, const std::vector<TruthCell>& cells, bool ringed,
                          std::size_t ring_cell, std::string_view marker);

// The formula with each occurrence replaced by the text for its variable's
// value; the text between occurrences is copied unchanged.
std::string substitute_variables(std::string_view text, const std::vector<VariableOccurrence>& occurrences,
                                 const std::function<bool(const std::string&)>& value_of, std::string_view true_text,
                                 std::string_view false_text);

// --- Genotypes -------------------------------------------------------------

// A text input that reads as a genotype ("AaBb": one pair of one letter in
// either case per gene, 1 to 8 genes), its text trimmed.
struct GenotypeInput {
  std::string name;
  std::string text;
  std::vector<std::string> pairs;
};

// The request's text inputs that read as genotypes, in request order.
std::vector<GenotypeInput> genotype_inputs(const PlanContext& context);
// The three genotypes of a gene: both capitals, the mixed one ("aA" as
// written, "BB" as "Bb"), both small.
std::array<std::string, 3> gene_genotypes(std::string_view pair);
// The pairs written out with gene `gene` replaced by `genotype`.
std::string genotype_text_with(const std::vector<std::string>& pairs, std::size_t gene, std::string_view genotype);

// --- Networks --------------------------------------------------------------

// The non-empty pieces between ",", ";" and blanks, trimmed.
std::vector<std::string> split_node_names(std::string_view text);

// --- Kinds for other models' inputs ------------------------------------------

// The answer for every combination of truth values of a text input: a table
// for 1 to 4 variables, a Karnaugh map for 5 or 6.
std::optional<FigureDraft> truth_table_figure(const PlanContext& context, SampleBudget& budget);
// For genotype texts: the number for each genotype of each gene of the last
// input, then a 3 x 3 grid over the first genes of the first two; 0 to 2 drafts.
std::vector<FigureDraft> genotype_figures(const PlanContext& context, SampleBudget& budget);
// The graph of an edge list of the inputs or the outputs.
std::optional<FigureDraft> network_figure(const PlanContext& context);
// The rows of a two-column matrix input as points, or the plane vectors of the
// inputs and the answer as arrows.
std::optional<FigureDraft> plane_points_figure(const PlanContext& context);

}  // namespace merido
