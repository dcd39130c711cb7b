/*
 * Decides which candidate inputs are worth sweeping, and how, by probing. probes_of takes the
 * numbers and short texts to watch from the user's outputs. rank_sweep_inputs re-solves each
 * candidate over the windows from probe_windows, in order, and scores each window by the largest
 * relative change of a watched number, plus 1 if a watched text changed. A candidate is kept with
 * the flags of its first window that scores above 1e-9, and kept candidates come back strongest
 * first. Candidates share the budget and are probed in order, so later ones are dropped when
 * samples run out; with too few samples, without_probes sets plot refs and, when samples are
 * scarce, explicit values instead.
 */
#include "engine/figures/sweep_ranking.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "engine/figures/figure_labels.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/figures/sweep_range.hpp"

namespace merido {

namespace {

// At most this many numeric outputs are watched when the targets are not entry refs.
constexpr std::size_t kMaxProbeRefs = 12;
// At most this many texts are watched, the category output included.
constexpr std::size_t kMaxTextOutputs = 4;
// Probing stops when fewer than this many samples remain.
constexpr std::uint64_t kMinSamplesToProbe = 3;
// After this many solves for one candidate, further windows other than the walk are skipped.
constexpr std::size_t kMaxProbeAttempts = 14;
constexpr std::size_t kWalkAnswers = 8;
constexpr int kWalkSteps = 40;
constexpr double kEffect = 1e-9;

bool ends_with(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

// One probe that answered: the number of every probe ref and the short text of
// every watched output (none where absent).
struct ProbeRecord {
  // Indexed like Probes::refs and Probes::text_names.
  std::vector<std::optional<double>> numbers;
  std::vector<std::optional<std::string>> texts;
};

// refs align by index with base_numbers, and text_names with base_texts; every ProbeRecord uses
// the same order.
struct Probes {
  std::vector<OutputRef> refs;
  std::vector<std::optional<double>> base_numbers;
  std::vector<std::string> text_names;
  std::vector<std::optional<std::string>> base_texts;
};

std::optional<std::string> short_text_of(const std::vector<OutputEntry>& outputs, const std::string& name) {
  for (const OutputEntry& entry : outputs) {
    if (entry.name == name) return short_text_value(entry.value);
  }
  return std::nullopt;
}

Probes probes_of(const PlanContext& context) {
  Probes p;
  // 1. The probe refs and their base values.
  if (!context.target_refs.empty() && context.target_refs.front().is_entry()) {
    p.refs = context.target_refs;
  } else {
    for (const OutputEntry& entry : context.outputs) {
      if (p.refs.size() == kMaxProbeRefs) break;
      // An output is watched only if output_number finds a number in it taken alone.
      if (output_number({entry}, OutputRef::whole(entry.name))) p.refs.push_back(OutputRef::whole(entry.name));
    }
  }
  for (const OutputRef& ref : p.refs) p.base_numbers.push_back(output_number(context.outputs, ref));
  // 2. The watched texts: the category output first.
  if (context.category_output) p.text_names.push_back(*context.category_output);
  for (const OutputEntry& entry : context.outputs) {
    if (p.text_names.size() >= kMaxTextOutputs) break;
    // Skips outputs with no short text and names ending in _exact, and never adds the category
    // output twice.
    if (!short_text_value(entry.value) || ends_with(entry.name, "_exact")) continue;
    if (std::find(p.text_names.begin(), p.text_names.end(), entry.name) != p.text_names.end()) continue;
    p.text_names.push_back(entry.name);
  }
  for (const std::string& name : p.text_names) p.base_texts.push_back(short_text_of(context.outputs, name));
  return p;
}

// How far one probe ref moved over the records of a window: the largest
// relative change against its base value.
double movement(const Probes& p, std::size_t ref, const std::vector<ProbeRecord>& records) {
  double most = 0.0;
  const std::optional<double>& y0 = p.base_numbers[ref];
  if (!y0) return 0.0;
  for (const ProbeRecord& record : records) {
    const std::optional<double>& y = record.numbers[ref];
    if (!y) continue;
    // The relative change |y - y0| / (|y| + |y0|) is at most 1: base 10 and probe 12 give 2/22,
    // about 0.09; a missing probe value adds nothing.
    most = std::max(most, std::fabs(*y - *y0) / (std::fabs(*y) + std::fabs(*y0) + 1e-300));
  }
  return most;
}

bool text_changed(const Probes& p, std::size_t text, const std::vector<ProbeRecord>& records) {
  for (const ProbeRecord& record : records) {
    // A text that appears or disappears also counts as changed.
    if (record.texts[text] != p.base_texts[text]) return true;
  }
  return false;
}

SweepWindow plain(std::vector<double> bounds) {
  SweepWindow w;
  w.bounds = std::move(bounds);
  return w;
}

// 3. The whole number nearest to `x`, halves away from zero.
double whole_of(double x) { return static_cast<double>(round_to_whole(x)); }

// The ranking's few-samples path: no probes, explicit values when samples are
// very scarce.
std::vector<SweepInput> without_probes(std::vector<SweepInput> candidates, const PlanContext& context,
                                       const SampleBudget& budget) {
  // Fractions of v for a scarce whole sweep, coarsest first.
  static constexpr double kFactors[] = {0.5, 0.25, 0.75, 0.125, 0.375, 0.0625, 0.875, 0.03125};
  for (SweepInput& c : candidates) {
    c.plot_refs = context.target_refs;
    c.shade_output = context.category_output;
    const std::uint64_t left = samples_left(budget);
    const double v = c.value;
    // With at most 2 samples left, a whole input of 16 or more gets explicit rounded fractions of
    // v that are at least min (or 0), below v and not repeated: v = 32 gives 16, 8, 24, 4, 12, 2,
    // 28, 1.
    if (c.whole && !c.is_list_entry() && !c.in_text() && v >= 16 && left <= 2) {
      const double lo = c.min.value_or(0.0);
      std::vector<double> values;
      for (const double f : kFactors) {
        const double p = whole_of(f * v);
        if (lo <= p && p < v && std::find(values.begin(), values.end(), p) == values.end()) values.push_back(p);
      }
      c.explicit_values = std::move(values);
      c.log_like = true;
    } else if (!c.whole && v != 0 && left <= 5) {
      // A non-whole, non-zero input with at most 5 samples left gets two explicit values, 30%
      // below and 30% above v.
      c.explicit_values = std::vector<double>{0.7 * v, 1.3 * v};
    }
  }
  return candidates;
}

}  // namespace

std::vector<SweepWindow> probe_windows(const SweepInput& candidate) {
  const double v = candidate.value;
  std::vector<SweepWindow> windows;
  if (candidate.whole) {
    // The first whole window is v plus or minus 0.4|v| rounded, at least 1: v = 12 gives [7, 17].
    const double d = std::max(whole_of(0.4 * std::fabs(v)), 1.0);
    windows.push_back(plain({v - d, v + d}));
    for (const double k : {1.0, 2.0, 3.0, 4.0, 6.0}) windows.push_back(plain({v - k, v + k}));
    // The walk window alternates v-k and v+k for k up to 40; it is added only for |v| of 10 or
    // more, outside lists and text.
    if (std::fabs(v) >= 10 && !candidate.is_list_entry() && !candidate.in_text()) {
      SweepWindow walk;
      walk.test = SweepWindow::Test::WalkOutward;
      for (int k = 1; k <= kWalkSteps; ++k) {
        walk.bounds.push_back(v - k);
        walk.bounds.push_back(v + k);
      }
      windows.push_back(std::move(walk));
    }
    return windows;
  }
  if (v != 0) {
    // Relative windows of 40%, 10% and 1% each side.
    windows.push_back(plain({0.6 * v, 1.4 * v}));
    windows.push_back(plain({0.9 * v, 1.1 * v}));
    windows.push_back(plain({0.99 * v, 1.01 * v}));
  } else {
    windows.push_back(plain({-0.5, 0.5}));
    windows.push_back(plain({-0.05, 0.05}));
  }
  // Stepped windows only for |v| up to 50 that is a multiple of 0.5: 2.5 qualifies, 2.3 does not.
  if (std::fabs(v) <= 50 && 2 * v == std::trunc(2 * v) && !candidate.is_list_entry() && !candidate.in_text()) {
    for (const double s : {0.5, 1.0}) {
      SweepWindow stepped = plain({v - s, v + s});
      stepped.kind = SweepWindow::Kind::Stepped;
      stepped.step = s;
      windows.push_back(std::move(stepped));
    }
  }
  // The same half-width rule as the symmetric case of sweep_range.
  const double s = v == 0 ? 3.0 : 2 * std::fabs(v);
  SweepWindow symmetric = plain({v - s, v + s});
  symmetric.test = SweepWindow::Test::Symmetric;
  windows.push_back(std::move(symmetric));
  if (v > 0 && !candidate.in_text() && !candidate.row_length) {
    // A decade and a factor of 3 each side; only for positive v outside text and without
    // row_length.
    SweepWindow log_like = plain({v / 10, 10 * v, v / 3, 3 * v});
    log_like.test = SweepWindow::Test::LogLike;
    windows.push_back(std::move(log_like));
  }
  return windows;
}

std::vector<SweepInput> rank_sweep_inputs(std::vector<SweepInput> candidates, const PlanContext& context,
                                          SampleBudget& budget) {
  const Probes p = probes_of(context);

  // Too few samples to probe.
  if (samples_left(budget) < kProbeSamplesMin) return without_probes(std::move(candidates), context, budget);

  // Probe each candidate until one of its windows shows an effect.
  std::vector<std::pair<double, SweepInput>> kept;
  for (SweepInput& c : candidates) {
    if (samples_left(budget) < kMinSamplesToProbe) break;  // this one and all that follow are dropped
    // Only value, whole, min and max are copied, so the probe range follows the whole or plain
    // rule of sweep_range whatever flags c already has.
    SweepInput fresh;
    fresh.value = c.value;
    fresh.whole = c.whole;
    fresh.min = c.min;
    fresh.max = c.max;
    const auto [lo, hi] = sweep_range(fresh);

    std::size_t attempts = 0;
    bool out_of_samples = false;
    for (const SweepWindow& window : probe_windows(c)) {
      const bool walk = window.test == SweepWindow::Test::WalkOutward;
      if (samples_left(budget) < kMinSamplesToProbe) {
        out_of_samples = true;
        break;
      }
      // The attempt cap never stops the walk window, which has its own limits.
      if (attempts >= kMaxProbeAttempts && !walk) break;
      std::vector<ProbeRecord> records;
      for (const double b : window.bounds) {
        if (walk) {
          // The walk stops after 8 answered records or when samples run low; bounds outside min or
          // max are skipped.
          if (records.size() >= kWalkAnswers || samples_left(budget) < kMinSamplesToProbe) break;
          if ((c.min && b < *c.min) || (c.max && b > *c.max)) continue;
        } else if (c.whole && (b < lo || b > hi || b == c.value)) {
          continue;
        }
        const std::optional<Answer> answer = solve_sample(budget, input_text_with_entry(context.inputs, c, b));
        // Every solve counts as an attempt, whether it answers or not.
        ++attempts;
        if (!answer) continue;
        const std::vector<OutputEntry> outputs = answer_outputs(budget, *answer);
        ProbeRecord record;
        for (const OutputRef& ref : p.refs) record.numbers.push_back(output_number(outputs, ref));
        for (const std::string& name : p.text_names) record.texts.push_back(short_text_of(outputs, name));
        records.push_back(std::move(record));
      }
      if (records.empty()) continue;

      // The window's score: the largest relative change, plus 1 when a
      // watched text changed.
      std::vector<double> moved(p.refs.size());
      double score = 0.0;
      for (std::size_t r = 0; r < p.refs.size(); ++r) {
        moved[r] = movement(p, r, records);
        score = std::max(score, moved[r]);
      }
      std::optional<std::size_t> changed_text;
      for (std::size_t t = 0; t < p.text_names.size() && !changed_text; ++t) {
        if (text_changed(p, t, records)) changed_text = t;
      }
      if (changed_text) score += 1.0;
      // The negated test also rejects a NaN score.
      if (!(score > kEffect)) continue;

      // The first effective window decides how the input is swept.
      c.symmetric = window.test == SweepWindow::Test::Symmetric;
      c.log_like = window.test == SweepWindow::Test::LogLike;
      c.walk_outward = walk;
      if (window.kind == SweepWindow::Kind::Stepped) c.step = window.step;
      const std::vector<OutputRef>& targets = context.target_refs;
      if (!targets.empty() && targets.front().is_entry()) {
        c.plot_refs = targets;
      } else {
        bool target_moved = false;
        if (!targets.empty()) {
          for (std::size_t r = 0; r < p.refs.size(); ++r) {
            // The first target is plotted if its own ref moved above the threshold.
            if (p.refs[r] == targets.front() && moved[r] > kEffect) target_moved = true;
          }
        }
        if (target_moved) {
          c.plot_refs = targets;
        } else {
          std::optional<std::size_t> most;
          for (std::size_t r = 0; r < p.refs.size(); ++r) {
            // Otherwise the ref that moved most is plotted if it moved enough; if none did,
            // plot_refs stays empty and only shading remains.
            if (!most || moved[r] >= moved[*most]) most = r;  // the later one on ties
          }
          c.plot_refs.clear();
          if (most && moved[*most] > kEffect) c.plot_refs.push_back(p.refs[*most]);
        }
      }
      if (changed_text) {
        // The first watched text that changed becomes the shading output.
        c.shade_output = p.text_names[*changed_text];
      } else {
        c.shade_output = context.category_output;
      }
      // The score is kept only for ranking, and the first effective window ends this candidate's
      // probing.
      kept.emplace_back(score, std::move(c));
      break;
    }
    if (out_of_samples) break;  // the candidates not yet scored are dropped
  }

  // Strongest first; equal scores keep their order.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<SweepInput> ranked;
  ranked.reserve(kept.size());
  for (auto& [score, input] : kept) ranked.push_back(std::move(input));
  return ranked;
}

}  // namespace merido
