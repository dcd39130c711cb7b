#include "engine/figures/figures.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/figures/figure_labels.hpp"
#include "engine/figures/inline_figures.hpp"
#include "engine/figures/sweep_candidates.hpp"
#include "engine/figures/sweep_plot.hpp"
#include "engine/figures/sweep_ranking.hpp"
#include "engine/figures/figure_kinds.hpp"

namespace merido {

namespace {

constexpr std::size_t kMaxCompanions = 3;  // the target and two more
constexpr double kCompanionRatio = 30;
constexpr std::size_t kMaxListTarget = 6;
constexpr std::size_t kListTargetEntries = 4;
constexpr std::size_t kAnswerTextWidth = 64;
constexpr std::size_t kSentenceInputs = 8;
constexpr std::size_t kSentenceValueWidth = 28;
constexpr std::size_t kMaxSpecialViews = 2;

std::optional<double> finite_value(const OutputEntry& entry) {
  if (!entry.value.is_number()) return std::nullopt;
  const std::optional<double> x = entry.value.number_as_f64();
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

const Capability* find_procedure(const EngineModel& model, std::string_view key) {
  for (const Capability& capability : model.procedures) {
    if (capability.key == key) return &capability;
  }
  return nullptr;
}

// Two summaries joined, note the two blanks after the semicolon.
std::string joined(const std::string& a, const std::string& b) { return a + ";  " + b; }

// The sweep counts of the planner: the first sweep and a further one.
std::size_t first_sweep_count(std::uint64_t left) {
  const std::uint64_t n =
      std::max<std::uint64_t>(std::min<std::uint64_t>(left, 9), static_cast<std::uint64_t>(0.4 * static_cast<double>(left)));
  return static_cast<std::size_t>(std::min<std::uint64_t>(41, n));
}

std::uint64_t further_sweep_count(std::uint64_t left) {
  return std::max<std::uint64_t>(std::min<std::uint64_t>(left, 9), static_cast<std::uint64_t>(0.6 * static_cast<double>(left)));
}

}  // namespace

std::vector<OutputRef> plan_target_refs(const std::vector<OutputEntry>& outputs, std::string_view target_name) {
  std::vector<OutputRef> refs;
  std::vector<const OutputEntry*> numeric;
  for (const OutputEntry& entry : outputs) {
    if (finite_value(entry)) numeric.push_back(&entry);
  }
  if (!numeric.empty()) {
    // The target when it is a number, else the first number; then the
    // numbers of the same unit within a factor of 30 of it.
    const OutputEntry* chosen = numeric.front();
    for (const OutputEntry* entry : numeric) {
      if (entry->name == target_name) {
        chosen = entry;
        break;
      }
    }
    refs.push_back(OutputRef::whole(chosen->name));
    const double c = std::fabs(*finite_value(*chosen));
    if (!unit_absent(chosen->unit) && c > 0) {
      for (const OutputEntry* entry : numeric) {
        if (refs.size() >= kMaxCompanions) break;
        if (entry->name == chosen->name || entry->unit != chosen->unit) continue;
        const double v = std::fabs(*finite_value(*entry));
        if (v > 0 && std::max(c / v, v / c) <= kCompanionRatio) refs.push_back(OutputRef::whole(entry->name));
      }
    }
    return refs;
  }
  // No number: the entries of a short list of numbers, the target's first.
  std::vector<const OutputEntry*> order;
  for (const OutputEntry& entry : outputs) {
    if (entry.name == target_name) order.push_back(&entry);
  }
  for (const OutputEntry& entry : outputs) {
    if (entry.name != target_name) order.push_back(&entry);
  }
  for (const OutputEntry* entry : order) {
    if (!entry->value.is_array()) continue;
    const auto& items = entry->value.as_array();
    if (items.empty() || items.size() > kMaxListTarget || !json_numbers(items)) continue;
    for (std::size_t k = 0; k < std::min(items.size(), kListTargetEntries); ++k) {
      refs.push_back(OutputRef::entry(entry->name, k));
    }
    return refs;
  }
  return refs;
}

std::optional<std::string> plan_category_output(const std::vector<OutputEntry>& outputs) {
  for (const OutputEntry& entry : outputs) {
    if (!short_text_value(entry.value)) continue;
    if (entry.name.ends_with("_exact") || entry.name.find("form") != std::string::npos) continue;
    return entry.name;
  }
  return std::nullopt;
}

std::string plan_answer_text(const std::vector<OutputEntry>& outputs, std::string_view target_name,
                             const std::vector<OutputRef>& target_refs) {
  if (outputs.empty()) return "";
  // The main output: the target when it has a summary, else the first
  // target ref, else the first output.
  const OutputEntry* main = nullptr;
  for (const OutputEntry& entry : outputs) {
    if (entry.name == target_name && output_summary(entry)) {
      main = &entry;
      break;
    }
  }
  if (main == nullptr && !target_refs.empty() && !target_refs.front().is_entry()) {
    for (const OutputEntry& entry : outputs) {
      if (entry.name == target_refs.front().name) {
        main = &entry;
        break;
      }
    }
  }
  if (main == nullptr) main = &outputs.front();
  std::string text = output_summary(*main).value_or("");

  bool appended = false;
  if (!finite_value(*main)) {
    // A main output that is not a number takes the first number beside it,
    // before it when the two would be too long together.
    for (const OutputEntry& entry : outputs) {
      if (entry.name == main->name || !finite_value(entry)) continue;
      if (const std::optional<std::string> summary = output_summary(entry)) {
        text = utf8_length(text) + utf8_length(*summary) < 61 ? joined(text, *summary) : joined(*summary, text);
        appended = true;
      }
      break;
    }
  }
  if (!appended && utf8_length(text) <= 34) {
    // Room for one more output of any kind.
    for (const OutputEntry& entry : outputs) {
      if (entry.name == main->name) continue;
      const std::optional<std::string> summary = output_summary(entry);
      if (!summary) continue;
      if (utf8_length(text) + utf8_length(*summary) <= 55) text = joined(text, *summary);
      break;
    }
  }
  return shorten_label(text, kAnswerTextWidth);
}

std::string plan_inputs_sentence(const std::vector<RequestInput>& inputs) {
  if (inputs.empty()) return "";
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < inputs.size() && i < kSentenceInputs; ++i) {
    const std::string value = input_value_text(inputs[i].value).value_or("(list)");
    pieces.push_back(fill_format("{} = {}", {inputs[i].name, shorten_label(value, kSentenceValueWidth)}));
  }
  return fill_format(" Your inputs: {}.", {join_texts(pieces, ", ")});
}

std::vector<Figure> plan_figures(const EngineModel& model, std::string_view key,
                                 const std::vector<RequestInput>& inputs, std::optional<std::string> target,
                                 std::optional<std::uint64_t> budget_cap, std::optional<double> ms,
                                 const CachedAnswer* cached, MicrosClock clock) {
  std::vector<Figure> figures;
  // The budget and the first answer.
  SampleBudget budget = create_sample_budget(model, key, target, budget_cap, ms, clock);
  const std::optional<Answer> first = take_first_answer(budget, inputs, cached);
  if (!first) return figures;

  // The outputs.
  PlanContext context;
  context.outputs = answer_outputs(model, key, *first);
  if (context.outputs.empty()) return figures;

  // The target, what is plotted, the shading output, the summary and
  // the declared inputs.
  if (const Capability* procedure = find_procedure(model, key)) {
    context.target_name = procedure->primary;
  } else {
    context.target_name = first->target.value_or("");
  }
  context.target_refs = plan_target_refs(context.outputs, context.target_name);
  context.category_output = plan_category_output(context.outputs);
  context.answer_text = plan_answer_text(context.outputs, context.target_name, context.target_refs);
  context.input_infos = capability_input_infos(model, key);
  context.inputs = inputs;
  context.procedure = find_procedure(model, key);

  // The figures' identity and the sentence every caption ends with.
  const std::string figure_key = replace_all(key, "_", "-");
  const std::string sentence = plan_inputs_sentence(inputs);
  auto push = [&](std::optional<FigureDraft> draft) { push_figure(sentence, figure_key, figures, std::move(draft)); };
  // A class of the shading output keeps one colour over all the figures.
  CategoryColours colours;

  // The sweep list.
  std::vector<SweepInput> sweeps =
      rank_sweep_inputs(sweep_candidates(context.inputs, context.input_infos, budget), context, budget);

  // The first sweep; when no sample may be taken any more, no kind
  // sweeps.
  bool first_used = false;
  if (!sweeps.empty() && sample_allowed(budget)) {
    std::optional<FigureDraft> draft = sweep_figure(budget, context, sweeps.front(),
                                                    first_sweep_count(samples_left(budget)), colours);
    first_used = draft.has_value();
    push(std::move(draft));
  } else {
    sweeps.clear();
  }

  // Choice bars.
  if (!context.target_refs.empty()) push(choice_bars_figure(budget, context));

  // Truth tables and genotypes.
  push(truth_table_figure(context, budget));
  for (FigureDraft& draft : genotype_figures(context, budget)) push(std::move(draft));

  // The special views: all are computed, the first two are pushed.
  std::optional<FigureDraft> views[] = {
      network_figure(context),
      plane_points_figure(context),
      complex_roots_figure(budget, context, sweeps),
      list_chart_figure(context),
      matrix_cells_figure(context),
      map_output_bars_figure(context, 2),
      letter_shift_figure(context),
  };
  std::size_t views_pushed = 0;
  for (std::optional<FigureDraft>& view : views) {
    if (!view || views_pushed == kMaxSpecialViews) continue;
    push(std::move(view));
    ++views_pushed;
  }

  // The two-input grid.
  if (sweeps.size() >= 2 && sweeps[0].shade_output && sweeps[0].is_plain_input() && sweeps[1].is_plain_input()) {
    push(two_input_grid_figure(budget, context, sweeps[0], sweeps[1], colours));
  }

  // One further sweep, with one more input to fall back on.
  std::size_t next = first_used ? 1 : 0;
  for (int tries = 0; tries < 2 && next < sweeps.size(); ++tries, ++next) {
    if (figures.size() >= 3) break;
    const std::uint64_t n = further_sweep_count(samples_left(budget));
    if (n < 5) break;
    std::optional<FigureDraft> draft =
        sweep_figure(budget, context, sweeps[next], static_cast<std::size_t>(std::min<std::uint64_t>(n, 29)), colours);
    if (draft) {
      push(std::move(draft));
      break;
    }
  }

  // The prefix figures: one text input gives a series, two a grid.
  if (figures.size() < 2 && !context.target_refs.empty()) {
    const std::vector<TextInput> texts = text_inputs_for_prefixes(context);
    if (texts.size() == 1) push(prefix_series_figure(budget, context, texts[0]));
    if (texts.size() == 2) push(prefix_grid_figure(budget, context, texts[0], texts[1]));
  }

  // The answer's values, when little else applies.
  if (figures.size() < 2) {
    push(values_side_by_side_figure(context, 2));
    if (figures.empty()) push(map_output_bars_figure(context, 1));
    if (figures.empty()) push(values_side_by_side_figure(context, 1));
  }
  return figures;
}

}  // namespace merido
