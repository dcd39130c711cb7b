/*
 * Builds a sweep figure draft by re-solving the model with one input moved across many positions,
 * keeping one SweepSample per position. A Sweep object collects the samples and the positions the
 * budget interrupted. sweep_figure fills it in one of two ways: by walking outward one whole step
 * at a time, or by visiting sweep_positions coarse to fine with at most one refinement pass. After
 * sorting by x, the samples feed the flatness and shading tests, the series, the bands and the
 * caption counts. The budget is passed to every solve and checked with sample_allowed before each
 * one.
 */
#include "engine/figures/sweep_plot.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/figures/figure_labels.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/figures/sweep_range.hpp"
#include "engine/runtime/num.hpp"
#include "engine/svg/chart_bodies.hpp"
#include "engine/svg/plot.hpp"

namespace merido {

namespace {

// Up to this many samples are sorted by insertion, and more by std::stable_sort; both keep equal x
// in their order.
constexpr std::size_t kInsertionSortMax = 20;
// The outward walk tries offsets 1 to 400 on each side of the user's value.
constexpr int kWalkSteps = 400;
// The walk stops once this many samples are answered, the user's sample included.
constexpr std::size_t kWalkAnswers = 16;
// The refinement pass runs only when at least this many samples are left in the budget.
constexpr std::uint64_t kRefineSamplesMin = 8;
// Shading is used only with 2 up to this many distinct labels.
constexpr std::size_t kMaxShadeLabels = 4;
// A single-output y title of this many UTF-8 characters or more is replaced by the short element
// label plus unit.
constexpr std::size_t kLongYTitle = 35;

std::string format4(double x) { return format_significant(x, 4); }

// The same test as is_user_value in sweep_range.cpp: a relative tolerance of 1e-12, with a floor
// of 1e-300 so that a user value of 0 matches only positions extremely close to 0.
bool near_user_value(double x, double v) { return std::fabs(x - v) <= std::max(std::fabs(v), 1e-300) * 1e-12; }

// What one sweep gathers: its samples and the positions the work budget cut off.
class Sweep {
 public:
  // Keeps references to the budget, context and input, so all three must outlive the Sweep.
  Sweep(SampleBudget& budget, const PlanContext& context, const SweepInput& input)
      : budget_(budget), context_(context), input_(input) {}

  // The sample of the given outputs: the values of the plot refs and the label.
  SweepSample sample_of(double x, const std::vector<OutputEntry>& outputs) const {
    SweepSample s;
    s.x = x;
    // One entry per plot ref, in their order, so values[r] lines up with input_.plot_refs[r] as
    // the series loop relies on.
    for (const OutputRef& ref : input_.plot_refs) s.values.push_back(output_number(outputs, ref));
    if (input_.shade_output) {
      for (const OutputEntry& entry : outputs) {
        // Only the first output of that name gives the label; if none matches, the label stays
        // unset.
        if (entry.name == *input_.shade_output) {
          s.label = short_text_value(entry.value);
          break;
        }
      }
    }
    return s;
  }

  // One position solved: a sample with values, an empty sample where the
  // inputs admit no answer, or a too-long entry when the work budget cut the
  // solve off.
  void solve_at(double x) {
    // The input text is rebuilt with the swept entry set to x, and every other input stays as in
    // context_.inputs.
    const std::optional<Answer> answer = solve_sample(budget_, input_text_with_entry(context_.inputs, input_, x));
    if (answer) {
      samples.push_back(sample_of(x, answer_outputs(budget_, *answer)));
    } else if (budget_.last_interrupted) {
      too_long.push_back(x);
    } else {
      // An empty sample keeps one nullopt per plot ref so index r still lines up; it is not
      // answered and later becomes a gap in each series.
      SweepSample empty;
      empty.x = x;
      empty.values.assign(input_.plot_refs.size(), std::nullopt);
      samples.push_back(std::move(empty));
    }
  }

  // Exact comparison: a refinement position equal to an earlier one is skipped, not solved again.
  bool seen(double x) const {
    return std::any_of(samples.begin(), samples.end(), [x](const SweepSample& s) { return s.x == x; }) ||
           std::find(too_long.begin(), too_long.end(), x) != too_long.end();
  }

  // Positions visited coarse to fine; the user's own position takes the
  // user's sample, and a position the budget would refuse is passed over.
  void visit(const std::vector<double>& positions, const SweepSample& user) {
    // Indices come ends first, then midpoints, so a budget that runs out partway still leaves
    // samples spread over the whole range.
    for (const std::size_t i : coarse_to_fine_order(positions.size())) {
      const double x = positions[i];
      if (seen(x)) continue;
      // Positions within the user-value tolerance are never solved; the first one takes the user's
      // sample, and later ones across calls to visit are dropped.
      if (near_user_value(x, input_.value)) {
        if (!user_taken_) {
          samples.push_back(user);
          user_taken_ = true;
        }
        continue;
      }
      // A refused position is skipped, but the loop goes on and asks again for later positions.
      if (!sample_allowed(budget_)) continue;
      solve_at(x);
    }
  }

  // Counts samples with any value or a label; too_long positions are not samples and never count.
  std::size_t answered() const {
    return static_cast<std::size_t>(std::count_if(samples.begin(), samples.end(),
                                                  [](const SweepSample& s) { return s.answered(); }));
  }

  // Public because sweep_figure pushes to, sorts and finally moves out of these directly.
  std::vector<SweepSample> samples;
  std::vector<double> too_long;

 private:
  SampleBudget& budget_;
  const PlanContext& context_;
  const SweepInput& input_;
  // Set once visit has added the user's sample, so that the refinement pass does not add it a
  // second time.
  bool user_taken_ = false;
};

// The unit of the first output of that name, as a label suffix.
std::string unit_suffix_of(const std::vector<OutputEntry>& outputs, const std::string& name) {
  for (const OutputEntry& entry : outputs) {
    if (entry.name == name) return label_unit_suffix(entry.unit);
  }
  // Empty when no output has that name.
  return "";
}

// The first output of that name, or nullptr; the pointer points into outputs and is valid only as
// long as that vector is.
const OutputEntry* entry_named(const std::vector<OutputEntry>& outputs, const std::string& name) {
  for (const OutputEntry& entry : outputs) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace

bool SweepSample::answered() const {
  // A sample whose values are all nullopt but that has a label still counts as answered, so
  // shade-only sweeps reach the answer threshold.
  return label.has_value() || std::any_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
}

void sort_samples_by_x(std::vector<SweepSample>& samples) {
  if (samples.size() <= kInsertionSortMax) {
    for (std::size_t i = 1; i < samples.size(); ++i) {
      // The sample is moved out and larger samples shift right; the strict > keeps equal x in
      // order, matching the stable_sort branch.
      SweepSample s = std::move(samples[i]);
      std::size_t j = i;
      while (j > 0 && samples[j - 1].x > s.x) {
        samples[j] = std::move(samples[j - 1]);
        --j;
      }
      samples[j] = std::move(s);
    }
  } else {
    std::stable_sort(samples.begin(), samples.end(),
                     [](const SweepSample& a, const SweepSample& b) { return a.x < b.x; });
  }
}

std::optional<FigureDraft> sweep_figure(SampleBudget& budget, const PlanContext& context, const SweepInput& input,
                                        std::size_t count) {
  // A fresh colour table for this figure alone, so colours follow this sweep's own order of first
  // appearance.
  CategoryColours own;
  return sweep_figure(budget, context, input, count, own);
}

std::optional<FigureDraft> sweep_figure(SampleBudget& budget, const PlanContext& context, const SweepInput& input,
                                        std::size_t count, CategoryColours& colours) {
  // Nothing to plot and nothing to shade.
  if (input.plot_refs.empty() && !input.shade_output) return std::nullopt;
  const double v = input.value;
  // The user's sample below is built from the outputs already in the context, so the user's value
  // costs no solve.
  Sweep sweep(budget, context, input);

  // The user's sample, from the user's answer.
  const SweepSample user = sweep.sample_of(v, context.outputs);

  // Walk mode pushes the user's sample directly and then solves v-1, v+1, v-2, v+2 and so on, in
  // that order.
  if (input.walk_outward) {
    // Outward from the user's value, one whole step at a time, each side.
    sweep.samples.push_back(user);
    // Caps solves at four times the larger of count and 24: count 10 gives 96 tries, and count 40
    // gives 160.
    const std::size_t max_tries = 4 * std::max<std::size_t>(count, 24);
    std::size_t tries = 0;
    bool stopped = false;
    for (int k = 1; k <= kWalkSteps && !stopped; ++k) {
      for (const double x : {v - k, v + k}) {
        // Checked before every position, so the walk ends as soon as 16 samples are answered, the
        // try cap is hit or the budget refuses; empty and too-long solves count as tries but not
        // as answers.
        if (sweep.answered() >= kWalkAnswers || tries >= max_tries || !sample_allowed(budget)) {
          stopped = true;
          break;
        }
        // Out-of-bounds positions are skipped without a try, so the walk continues on the side
        // still in range.
        if ((input.min && x < *input.min) || (input.max && x > *input.max)) continue;
        sweep.solve_at(x);
        ++tries;
      }
    }
    // The walk appended positions alternately below and above v, so they are put into ascending x
    // here.
    sort_samples_by_x(sweep.samples);
  } else {
    // The positions, coarse to fine.
    sweep.visit(sweep_positions(input, std::max<std::size_t>(count, 3)), user);
    // Visit appended in coarse-to-fine order (count at least 3); sorting restores x order, which
    // the neighbour search below needs.
    sort_samples_by_x(sweep.samples);
    // One refinement where the answers are, when they are few.
    const std::size_t answered = sweep.answered();
    // Samples remaining in the budget after the first pass.
    const std::uint64_t m = samples_left(budget);
    // Refines only continuous sweeps (no step, explicit values or whole flag), and only when at
    // least one but fewer than half the samples answered and 8 or more samples remain: 3 answered
    // of 10 qualifies, 5 of 10 does not.
    if (!input.step && !input.explicit_values && !input.whole && answered >= 1 &&
        2 * answered < sweep.samples.size() && m >= kRefineSamplesMin) {
      // i and j find the first and last answered samples; the loops end because at least one
      // sample is answered.
      std::size_t i = 0;
      while (!sweep.samples[i].answered()) ++i;
      std::size_t j = sweep.samples.size() - 1;
      while (!sweep.samples[j].answered()) --j;
      // Widens by one neighbour on each side, clamped at the ends, so refinement also covers the
      // gap just outside the answered stretch.
      const double lo = sweep.samples[i > 0 ? i - 1 : 0].x;
      const double hi = sweep.samples[std::min(j + 1, sweep.samples.size() - 1)].x;
      // The refinement count is m capped at 8, raised to m/2, then capped at 25: m = 10 gives 8, m
      // = 30 gives 15, m = 100 gives 25.
      const std::uint64_t c = std::min<std::uint64_t>(std::max<std::uint64_t>(std::min<std::uint64_t>(m, 8), m / 2), 25);
      std::vector<double> positions;
      // Gives c-1 interior points that split lo..hi evenly, leaving out both ends: c = 8 on [0, 8]
      // gives 1 through 7.
      for (std::uint64_t k = 1; k < c; ++k) {
        positions.push_back(lo + static_cast<double>(k) * (hi - lo) / static_cast<double>(c));
      }
      // Visit reorders these coarse to fine and skips any that equal existing positions or the
      // user's value.
      sweep.visit(positions, user);
      sort_samples_by_x(sweep.samples);
    }
  }

  // Enough answers to draw.
  const std::size_t answered = sweep.answered();
  // Stepped and whole sweeps need 2 answered samples, and other sweeps need 3.
  if (answered < ((input.whole || input.step) ? 2u : 3u)) return std::nullopt;

  // Shading by 2 to 4 distinct labels.
  std::vector<std::string> distinct;
  std::size_t labels = 0;
  for (const SweepSample& s : sweep.samples) {
    // Only answered samples with a label count; distinct keeps the labels in x order of first
    // appearance.
    if (!s.answered() || !s.label) continue;
    ++labels;
    if (std::find(distinct.begin(), distinct.end(), *s.label) == distinct.end()) distinct.push_back(*s.label);
  }
  // Needs at least two labelled samples and 2 to 4 distinct labels; five or more distinct labels
  // turn shading off.
  const bool shaded = labels >= 2 && distinct.size() >= 2 && distinct.size() <= kMaxShadeLabels;

  // Flatness over every value of the answered samples.
  bool any_value = false;
  double ymin = 0.0;
  double ymax = 0.0;
  double xlo = 0.0;
  double xhi = 0.0;
  bool any_answer = false;
  // xlo and xhi span the answered samples only; ymin and ymax span every present value of every
  // plotted output together.
  for (const SweepSample& s : sweep.samples) {
    if (!s.answered()) continue;
    xlo = any_answer ? std::min(xlo, s.x) : s.x;
    xhi = any_answer ? std::max(xhi, s.x) : s.x;
    any_answer = true;
    for (const auto& y : s.values) {
      if (!y) continue;
      ymin = any_value ? std::min(ymin, *y) : *y;
      ymax = any_value ? std::max(ymax, *y) : *y;
      any_value = true;
    }
  }
  // Flat when there is no value or the spread is within 1e-12 of the largest magnitude: values
  // 1000 and 1000 + 1e-10 are flat, since 1e-9 >= 1e-10.
  const bool flat = !any_value || std::max(std::fabs(ymin), std::fabs(ymax)) * 1e-12 >= ymax - ymin;
  // A flat sweep is still drawn when shaded, as bands with no series.
  if (flat && !shaded) return std::nullopt;

  // The drawn range covers the answers and the user's value.
  const double range_lo = std::min(xlo, v);
  const double range_hi = std::max(xhi, v);
  std::vector<SweepSample> drawn;
  // Samples are moved out here; after this point only sweep.too_long is read.
  for (SweepSample& s : sweep.samples) {
    if (s.x >= range_lo && s.x <= range_hi) drawn.push_back(std::move(s));
  }

  // One series per plotted output with at least two points.
  std::vector<ChartSeries> series;
  if (!flat) {
    for (std::size_t r = 0; r < input.plot_refs.size(); ++r) {
      ChartSeries one;
      one.label = element_label(input.plot_refs[r]);
      std::size_t present = 0;
      for (const SweepSample& s : drawn) {
        // Unanswered positions become nullopt points (gaps), so each series has one point per
        // drawn sample.
        if (s.values[r]) {
          one.points.emplace_back(std::pair{s.x, *s.values[r]});
          ++present;
        } else {
          one.points.emplace_back(std::nullopt);
        }
      }
      // A ref with fewer than two values is dropped, so series can be shorter than plot_refs and
      // its indices stop matching r.
      if (present >= 2) series.push_back(std::move(one));
    }
  }

  // The bands of the shading.
  std::vector<ShadeBand> bands;
  if (shaded) {
    // The classes this figure meets first take the next colours, in x order.
    for (const std::string& label : distinct) colours.colour_of(label);
    for (const SweepSample& s : drawn) {
      std::optional<std::size_t> colour;
      // A sample without a label gets a band with no colour.
      if (s.label) colour = colours.colour_of(*s.label);
      bands.push_back(ShadeBand{s.x, s.label, colour});
    }
  }

  // The user's point and its text.
  const std::string entry_label = input_entry_label(input);
  std::optional<double> user_main;
  // The marker uses the first plot ref's value at the user's position, which may be nullopt.
  if (!input.plot_refs.empty()) user_main = user.values.front();
  const bool marker = !flat && user_main.has_value();
  const std::string main_name = input.plot_refs.empty() ? std::string() : element_label(input.plot_refs.front());
  // The long form needs a drawn marker; otherwise only the entry label and the user's value are
  // shown.
  const std::string marker_text =
      !input.plot_refs.empty() && marker
          ? fill_format("{} = {} at {} = {}", {main_name, format4(*user_main), entry_label, format4(v)})
          : fill_format("your {} = {}", {entry_label, format4(v)});

  // The y-axis title.
  std::string y_title;
  if (!input.plot_refs.empty() && !series.empty()) {
    const OutputRef& main = input.plot_refs.front();
    // One name fits when there is one ref or only one series survived; a title that is too long
    // falls back to the short label plus unit.
    if (input.plot_refs.size() == 1 || series.size() == 1) {
      y_title = output_label(context.outputs, main);
      if (utf8_length(y_title) >= kLongYTitle) y_title = main_name + unit_suffix_of(context.outputs, main.name);
    } else {
      // With several series the axis reads Value, plus the unit of the first ref's output when
      // that ref is an output and has a unit.
      const OutputEntry* entry = main.is_entry() ? nullptr : entry_named(context.outputs, main.name);
      y_title = entry && !unit_absent(entry->unit) ? fill_format("Value ({})", {entry->unit}) : "Value";
    }
  }

  // The body.
  std::optional<std::pair<double, double>> point;
  if (marker) point = std::pair{v, *user_main};
  // Stepped and whole sweeps are drawn as dots.
  const bool dots = input.whole || input.step.has_value();
  std::string body = series_chart_body(series, bands, quantity_label(input), range_lo, range_hi, y_title, point,
                                       marker_text, context.answer_text, dots, input.log_like);

  // The title and the caption.
  // The subject is named in words: a formula or a label cut short would say
  // something the plot does not show.
  const std::string subject = output_title_label(
      context, !input.plot_refs.empty() && !flat ? input.plot_refs.front()
                                                 : OutputRef::whole(input.shade_output.value_or("")));
  FigureDraft draft;
  draft.title = fill_format("{} as {} varies", {shorten_words(subject, 60), lowercase_first(title_input_label(input.label, 50))});
  const std::string unit = value_unit_suffix(input.unit);
  // The caption's span is the answered span xlo..xhi, not the drawn range, and the solution count
  // is the final answered count.
  std::string caption = fill_format(
      "{} as {} runs from {} to {}{}, every other input as you entered it ({} solutions).",
      {subject, entry_label, format4(xlo), format4(xhi), unit, std::to_string(answered)});
  // Unanswered samples are counted only among the drawn ones.
  const std::size_t unanswered = static_cast<std::size_t>(
      std::count_if(drawn.begin(), drawn.end(), [](const SweepSample& s) { return !s.answered(); }));
  if (unanswered > 0) {
    caption += fill_format(" Values in this range where the inputs admit no answer ({} of {}) are left out.",
                           {std::to_string(unanswered), std::to_string(drawn.size())});
  }
  // Too-long positions are counted only inside the drawn range.
  const std::size_t cut = static_cast<std::size_t>(std::count_if(
      sweep.too_long.begin(), sweep.too_long.end(), [&](double x) { return x >= range_lo && x <= range_hi; }));
  if (cut > 0) {
    caption += fill_format(" {} value{} that would take too long to compute here {} left out.",
                           {std::to_string(cut), cut == 1 ? "" : "s", cut == 1 ? "is" : "are"});
  }
  if (marker) {
    caption += fill_format(" Marked: your {} = {}{} gives {} = {}.",
                           {entry_label, format4(v), unit, main_name, format4(*user_main)});
  }
  if (shaded) {
    // shaded already bounds distinct at 4, so this slice keeps every label.
    std::vector<std::string> first(distinct.begin(), distinct.begin() + std::min(distinct.size(), kMaxShadeLabels));
    caption += fill_format(" Shaded by {}: {}.",
                           {lowercase_first(output_display_name(context.outputs, *input.shade_output)),
                            join_texts(first, ", ")});
  }
  draft.body = std::move(body);
  draft.caption = std::move(caption);
  return draft;
}

}  // namespace merido
