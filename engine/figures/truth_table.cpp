// The truth table and Karnaugh map of an answer over truth values: every
// combination of the values of a text input re-solved under the budget.
#include <algorithm>
#include <cmath>

#include "engine/base/text.hpp"
#include "engine/runtime/num.hpp"
#include "engine/figures/figure_kinds.hpp"
#include "engine/figures/kind_inputs.hpp"

namespace merido {

namespace {

// A boolean as 1.0 or 0.0, a number whose text reads as a finite double as
// itself; anything else has no truth value.
std::optional<double> truth_number(const JsonValue& v) {
  // A number whose double value is NaN or infinite, or that has no double value, has no truth
  // value.
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (!v.is_number()) return std::nullopt;
  const auto x = v.number_as_f64();
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

const OutputEntry* find_output(const std::vector<OutputEntry>& outputs, std::string_view name) {
  for (const OutputEntry& e : outputs) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// The target output when `fits` it, else the first output that does.
const OutputEntry* plotted_output(const PlanContext& context, bool (*fits)(const JsonValue&)) {
  // The target output is preferred whenever it fits; otherwise the first fitting output in list
  // order is used.
  if (const OutputEntry* target = find_output(context.outputs, context.target_name); target && fits(target->value)) {
    return target;
  }
  for (const OutputEntry& e : context.outputs) {
    if (fits(e.value)) return &e;
  }
  return nullptr;
}

bool has_truth_number(const JsonValue& v) { return truth_number(v).has_value(); }
bool is_boolean(const JsonValue& v) { return v.is_bool(); }

TruthCell cell_of(const std::vector<OutputEntry>& outputs, std::string_view plotted) {
  const OutputEntry* e = find_output(outputs, plotted);
  if (!e) return TruthCell{};
  const auto x = truth_number(e->value);
  // A missing output or one without a truth value gives a default TruthCell, which the tables
  // count as unknown.
  return x ? TruthCell{true, *x} : TruthCell{};
}

TruthCell sampled_cell(SampleBudget& budget, const std::vector<RequestInput>& inputs, std::string_view plotted) {
  const auto answer = solve_sample(budget, inputs);
  // A sample that does not solve leaves the cell unknown.
  if (!answer) return TruthCell{};
  return cell_of(answer_outputs(budget, *answer), plotted);
}

// The new value written in the style of the one it replaces: a digit as a
// digit, a letter as a small letter, a word as a word in the same case.
std::string value_in_style(std::string_view old_value, bool value) {
  // Examples: "0" becomes "1" or "0", "T" becomes "t" or "f", "TRUE" becomes "TRUE" or "FALSE",
  // "True" becomes "True" or "False", and "yes" becomes "true" or "false".
  if (old_value.size() == 1) {
    if (old_value == "0" || old_value == "1") return value ? "1" : "0";
    return value ? "t" : "f";
  }
  const bool all_capitals = std::all_of(old_value.begin(), old_value.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (all_capitals) return value ? "TRUE" : "FALSE";
  const bool first_capital = old_value[0] >= 'A' && old_value[0] <= 'Z' &&
                             std::none_of(old_value.begin() + 1, old_value.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (first_capital) return value ? "True" : "False";
  return value ? "true" : "false";
}

// Variable 0 is the most significant of the n bits, the same order the drawing uses.
bool row_bit(std::size_t row, std::size_t n, std::size_t i) { return (row >> (n - 1 - i)) & 1; }

std::size_t true_cells(const std::vector<TruthCell>& cells) {
  return static_cast<std::size_t>(std::count_if(cells.begin(), cells.end(), cell_gives_true));
}

std::size_t known_cells(const std::vector<TruthCell>& cells) {
  return static_cast<std::size_t>(std::count_if(cells.begin(), cells.end(), [](const TruthCell& c) { return c.known; }));
}

std::string drawn_body(const std::vector<std::string>& variables, const std::vector<TruthColumn>& columns, bool ringed,
                       std::size_t ring, std::string_view marker) {
  // Up to 4 variables every column is drawn as a table; from 5 on, only the last column is drawn,
  // as a Karnaugh map.
  if (variables.size() <= 4) return truth_rows_body(variables, columns, ringed, ring, marker);
  return karnaugh_body(variables, columns.back().cells, ringed, ring, marker);
}

std::optional<FigureDraft> assignment_table(const PlanContext& context, SampleBudget& budget, const TextInput& input,
                                            const std::vector<TruthAssignment>& assignments,
                                            const OutputEntry& plotted) {
  const std::size_t n = assignments.size();
  const std::size_t rows = std::size_t{1} << n;
  // Every row but the user's costs one sample.
  if (samples_left(budget) + 1 < rows) return std::nullopt;

  std::vector<std::string> names;
  std::size_t user_row = 0;
  for (std::size_t i = 0; i < n; ++i) {
    names.push_back(assignments[i].name);
    const std::string v = ascii_lower(std::string_view(input.text).substr(
        assignments[i].value_start, assignments[i].value_end - assignments[i].value_start));
    // The user's row is built from the values as written: "true", "1" or "t" in any case set the
    // bit, and any other text leaves it 0.
    if (v == "true" || v == "1" || v == "t") user_row |= std::size_t{1} << (n - 1 - i);
  }

  std::vector<TruthCell> cells;
  for (std::size_t r = 0; r < rows; ++r) {
    // No solve for the user's own row; its cell comes from the outputs already computed.
    if (r == user_row) {
      cells.push_back(cell_of(context.outputs, plotted.name));
      continue;
    }
    std::string text;
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const TruthAssignment& a = assignments[i];
      // Rebuilds the input text span by span; the assignments must come in text order with
      // non-overlapping spans, since each copy starts where the previous value ended.
      text += input.text.substr(at, a.value_start - at);
      text += value_in_style(std::string_view(input.text).substr(a.value_start, a.value_end - a.value_start),
                             row_bit(r, n, i));
      at = a.value_end;
    }
    text += input.text.substr(at);
    cells.push_back(sampled_cell(budget, inputs_with_value(context.inputs, input.name, text), plotted.name));
  }
  // Fewer than two known cells leave nothing to compare, so no figure is made.
  if (known_cells(cells) < 2) return std::nullopt;

  const std::size_t k = true_cells(cells);
  const TruthCell user = cells[user_row];
  const bool map = n >= 5;
  // Only the user's row is ringed, and the plotted output is the single column.
  std::string body = drawn_body(names, {TruthColumn{plotted.name, std::move(cells)}}, true, user_row, context.answer_text);
  const std::string all_names = join_texts(names, ", ");
  std::string title = fill_format("Truth table: {} for every value of {}", {plotted.name, shorten_label(all_names, 40)});
  std::string caption = fill_format(
      "{} for each of the {} assignments of 0 and 1 to {}{}, each computed with that assignment as {} and your other "
      "inputs as entered; {} of {} give a nonzero value. {}: your {} ({}) gives {} = {}.",
      {capitalize_first(strip_parenthetical(output_display_name(context.outputs, plotted.name))), std::to_string(rows),
       all_names, map ? " (cells ordered as a Karnaugh map)" : "", input.name, std::to_string(k), std::to_string(rows),
       map ? "Ringed cell" : "Ringed row", input.name, shorten_label(input.text, 40), plotted.name,
       user.known ? format_significant(user.value, 4) : ""});
  return FigureDraft{std::move(title), std::move(body), std::move(caption)};
}

struct FormulaInput {
  std::string name;
  std::string text;
  std::vector<VariableOccurrence> occurrences;
};

// Every formula input set to `text`, one re-solve: the plotted output's value
// when the answer is solved and the output has a truth value.
std::optional<double> solve_with_formulas_set(SampleBudget& budget, const std::vector<RequestInput>& inputs,
                                              const std::vector<FormulaInput>& formulas, std::string_view text,
                                              std::string_view plotted) {
  std::vector<RequestInput> set = inputs;
  // Each formula input is replaced in turn by the same constant text.
  for (const FormulaInput& f : formulas) set = inputs_with_value(set, f.name, text);
  const TruthCell cell = sampled_cell(budget, set, plotted);
  return cell.known ? std::optional<double>(cell.value) : std::nullopt;
}

// The user's row from an output that maps the variables to truth values.
std::optional<std::pair<std::string, std::size_t>> user_formula_row(const PlanContext& context,
                                                                    const std::vector<std::string>& variables) {
  const std::size_t n = variables.size();
  for (const OutputEntry& e : context.outputs) {
    if (!e.value.is_object()) continue;
    const JsonObject& members = e.value.as_object();
    // An object with more members than there are variables cannot name only variables, so it is
    // skipped.
    if (members.empty() || members.size() > n) continue;
    std::size_t row = 0;
    bool fits = true;
    for (const auto& [key, value] : members) {
      const auto at = std::find(variables.begin(), variables.end(), key);
      const auto x = truth_number(value);
      if (at == variables.end() || !x) {
        fits = false;
        break;
      }
      // A nonzero truth value sets the bit of that variable's place in the sorted list, most
      // significant first; variables the object leaves out stay 0.
      if (*x != 0.0) row |= std::size_t{1} << (n - 1 - static_cast<std::size_t>(at - variables.begin()));
    }
    if (fits) return std::make_pair(e.name, row);
  }
  return std::nullopt;
}

std::optional<FigureDraft> formula_table(const PlanContext& context, SampleBudget& budget,
                                         const std::vector<TextInput>& texts) {
  const OutputEntry* plotted = plotted_output(context, is_boolean);
  if (!plotted) return std::nullopt;
  std::vector<FormulaInput> formulas;
  std::vector<std::string> variables;
  for (const TextInput& t : texts) {
    // At most three formula inputs are taken; texts that do not parse as a formula are skipped
    // without counting.
    if (formulas.size() == 3) break;
    auto formula = parse_boolean_formula(t.text);
    if (!formula) continue;
    for (const VariableOccurrence& o : formula->occurrences) variables.push_back(o.name);
    formulas.push_back(FormulaInput{t.name, t.text, std::move(formula->occurrences)});
  }
  // Sorting and removing duplicates gives each variable one column even when several formulas
  // share it.
  std::sort(variables.begin(), variables.end());
  variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
  if (formulas.empty() || variables.size() > 6) return std::nullopt;
  const std::size_t n = variables.size();
  const std::size_t rows = std::size_t{1} << n;
  // The baseline needs one sample and each row of the answer column one more: 3 variables need 9
  // samples left.
  if (samples_left(budget) < rows + 1) return std::nullopt;

  // The constants the capability accepts: "1" and "0", else "true" and "false".
  std::string true_text = "1";
  std::string false_text = "0";
  // The baseline sets every formula to the constant true; when "1" gives no solved truth value,
  // "true" and "false" are tried, costing a second sample.
  auto baseline = solve_with_formulas_set(budget, context.inputs, formulas, true_text, plotted->name);
  if (!baseline) {
    true_text = "true";
    false_text = "false";
    baseline = solve_with_formulas_set(budget, context.inputs, formulas, true_text, plotted->name);
  }
  if (!baseline) return std::nullopt;
  const double b = *baseline;

  std::vector<RequestInput> base = context.inputs;
  // base holds every formula at true, so each formula column varies one formula while the others
  // stay true.
  for (const FormulaInput& f : formulas) base = inputs_with_value(base, f.name, true_text);

  const auto row_text = [&](const FormulaInput& f, std::size_t r) {
    return substitute_variables(
        f.text, f.occurrences,
        [&](const std::string& var) {
          const auto at = std::find(variables.begin(), variables.end(), var);
          // Every occurrence's name was collected into variables, so this lookup always finds it.
          return row_bit(r, n, static_cast<std::size_t>(at - variables.begin()));
        },
        true_text, false_text);
  };

  // A formula matters when setting it alone to false changes the answer; it
  // is tested only while the budget still covers its column and the answer's.
  std::vector<const FormulaInput*> mattering;
  for (const FormulaInput& f : formulas) {
    const std::uint64_t left = samples_left(budget);
    const std::uint64_t spare = left > 0 ? left - 1 : 0;
    // One sample is held back, and a formula is tested only when the rest covers the columns
    // already kept, this formula's and the answer's: with rows = 4 and none kept, spare must be at
    // least 8, so at least 9 samples left.
    if (spare < (mattering.size() + 2) * rows) continue;
    const TruthCell cell = sampled_cell(budget, inputs_with_value(base, f.name, false_text), plotted->name);
    if (cell.known && cell.value != b) mattering.push_back(&f);
  }

  std::vector<TruthColumn> columns;
  for (const FormulaInput* f : mattering) {
    TruthColumn column{f->name, {}};
    for (std::size_t r = 0; r < rows; ++r) {
      TruthCell cell = sampled_cell(budget, inputs_with_value(base, f->name, row_text(*f, r)), plotted->name);
      // A known cell becomes 1 when the answer equals the all-true baseline and 0 otherwise.
      if (cell.known) cell.value = cell.value == b ? 1.0 : 0.0;
      column.cells.push_back(cell);
    }
    columns.push_back(std::move(column));
  }
  // With a single formula that matters, its column alone stands for the answer and no answer
  // column is solved.
  const bool only_formula = formulas.size() == 1 && mattering.size() == 1;
  if (!only_formula) {
    TruthColumn answer{plotted->name, {}};
    for (std::size_t r = 0; r < rows; ++r) {
      std::vector<RequestInput> set = context.inputs;
      // The answer column starts from the user's inputs and substitutes the row's values into
      // every formula at once, not only the mattering ones.
      for (const FormulaInput& f : formulas) set = inputs_with_value(set, f.name, row_text(f, r));
      answer.cells.push_back(sampled_cell(budget, set, plotted->name));
    }
    columns.push_back(std::move(answer));
  }
  // The figure is dropped when no column has at least two known cells.
  if (std::none_of(columns.begin(), columns.end(), [](const TruthColumn& c) { return known_cells(c.cells) >= 2; })) {
    return std::nullopt;
  }

  // The ring comes from the first output object that maps variable names to truth values; without
  // one nothing is ringed.
  const auto user = user_formula_row(context, variables);
  const std::size_t k = true_cells(columns.back().cells);
  std::vector<std::string> formula_names;
  for (const FormulaInput& f : formulas) formula_names.push_back(f.name);
  const std::string names = join_texts(formula_names, " and ");
  const std::string vars = join_texts(variables, ", ");
  const std::string total = std::to_string(rows);
  // From 5 variables on, only the last column is drawn, which is the answer column unless
  // only_formula holds.
  std::string body = drawn_body(variables, columns, user.has_value(), user ? user->second : 0, context.answer_text);
  std::string title = fill_format("Truth table of {} over {}", {shorten_label(names, 30), shorten_label(vars, 30)});

  std::string caption = fill_format(
      "Every assignment of true (1) and false (0) to {} ({} {}), each computed with the variables of {} replaced by "
      "those values. ",
      {vars, total, n <= 4 ? "rows" : "cells, ordered as a Karnaugh map", names});
  if (only_formula) {
    caption += fill_format("Column {}: the formula's value in that row; {} of {} rows make it true.",
                           {columns.front().header, std::to_string(k), total});
  } else {
    if (n <= 4 && !mattering.empty()) {
      std::vector<std::string> headers;
      for (const FormulaInput* f : mattering) headers.push_back(f->name);
      caption += fill_format("Columns {}: each formula's value in that row; ", {join_texts(headers, ", ")});
    }
    caption += fill_format("column {} ({}): the answer for that row's values alone; {} of {} rows give true.",
                           {plotted->name, lowercase_first(output_display_name(context.outputs, plotted->name)),
                            std::to_string(k), total});
  }
  if (user) {
    std::vector<std::string> bits;
    for (std::size_t i = 0; i < n; ++i) bits.push_back(variables[i] + " = " + (row_bit(user->second, n, i) ? "1" : "0"));
    caption += fill_format(" Ringed: {} ({}).", {user->first, join_texts(bits, ", ")});
  }
  return FigureDraft{std::move(title), std::move(body), std::move(caption)};
}

}  // namespace

// Occurrences must be in text order and must not overlap; each is replaced by true_text or
// false_text as value_of says, and the text between them is copied unchanged.
std::string substitute_variables(std::string_view text, const std::vector<VariableOccurrence>& occurrences,
                                 const std::function<bool(const std::string&)>& value_of, std::string_view true_text,
                                 std::string_view false_text) {
  std::string out;
  std::size_t at = 0;
  for (const VariableOccurrence& o : occurrences) {
    out += text.substr(at, o.start - at);
    out += value_of(o.name) ? true_text : false_text;
    at = o.end;
  }
  out += text.substr(at);
  return out;
}

// The first text input that parses as truth assignments decides the figure: if its table cannot be
// made, no formula table is tried.
std::optional<FigureDraft> truth_table_figure(const PlanContext& context, SampleBudget& budget) {
  const OutputEntry* plotted = plotted_output(context, has_truth_number);
  if (!plotted) return std::nullopt;
  const std::vector<TextInput> texts = text_inputs(context);
  for (const TextInput& t : texts) {
    if (const auto assignments = parse_truth_assignments(t.text)) {
      return assignment_table(context, budget, t, *assignments, *plotted);
    }
  }
  return formula_table(context, budget, texts);
}

}  // namespace merido
