/*
 * Runs every re-solve of one figure request through a single SampleBudget and turns the answers
 * into outputs the figure code can read. create_sample_budget fixes the caps and the start time.
 * The first solve, either cached or run by solve_sample, fixes first_cost, and each later
 * solve_sample spends work against total_work under a per-solve allowance. sample_allowed and
 * samples_left read the same counters (samples_taken, work_used, budgeted_work, budgeted_solves)
 * and the clock, and their work tests only apply once first_done is set. The rest reads numbers
 * out of OutputEntry lists and rewrites one input's text for the next re-solve.
 */
#include "engine/figures/sampling.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/solve.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/py.hpp"
#include "engine/runtime/pyjson.hpp"

namespace merido {

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// Gives kU64Max instead of wrapping: a = kU64Max - 5 and b = 10 give kU64Max, not 4.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > kU64Max - a ? kU64Max : a + b; }

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // The division tests for overflow without multiplying; a == 0 skips it, which avoids dividing by
  // zero, and the product is then 0.
  if (a != 0 && b > kU64Max / a) return kU64Max;
  return a * b;
}

// Clamps at 0, so a counter that has passed its total leaves nothing rather than a huge wrapped
// value.
std::uint64_t positive_difference(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Puts the thread's work budget back to no limit and clears the flag when a
// budgeted solve ends, on every path out of it.
class BudgetedSolveScope {
 public:
  // Clearing the flag here means work_exceeded() after the solve reflects only this solve's limit.
  explicit BudgetedSolveScope(std::uint64_t budget) {
    set_work_budget(budget);
    clear_work_exceeded();
  }
  ~BudgetedSolveScope() {
    set_work_budget(kNoWorkBudget);
    clear_work_exceeded();
  }
  // Copying is deleted so the reset in the destructor runs once per scope.
  BudgetedSolveScope(const BudgetedSolveScope&) = delete;
  BudgetedSolveScope& operator=(const BudgetedSolveScope&) = delete;
};

// The view points into budget.target, so it stays valid only while the budget and its target are
// unchanged.
std::optional<std::string_view> target_view(const SampleBudget& budget) {
  if (!budget.target) return std::nullopt;
  return std::string_view(*budget.target);
}

// Returns the first procedure with the key; nullptr sends answer_outputs down its relation path.
const Capability* find_procedure(const EngineModel& model, std::string_view key) {
  for (const Capability& capability : model.procedures) {
    if (capability.key == key) return &capability;
  }
  return nullptr;
}

std::optional<double> finite_number(const JsonValue& value) {
  if (!value.is_number()) return std::nullopt;
  const std::optional<double> x = value.number_as_f64();
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

// Entries [from, to) separated by `separator`, with none before the first; empty when from >= to.
std::string joined_floats(const std::vector<double>& values, std::size_t from, std::size_t to,
                          std::string_view separator) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += separator;
    out += py_float_repr(values[i]);
  }
  return out;
}

}  // namespace

// The steady clock's epoch is not wall time, so only differences between readings mean anything.
std::int64_t steady_micros() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

SampleBudget create_sample_budget(const EngineModel& model, std::string_view key,
                                  std::optional<std::string> target, std::optional<std::uint64_t> budget,
                                  std::optional<double> ms, MicrosClock clock) {
  SampleBudget b;
  b.clock = clock ? clock : steady_micros;
  b.start = b.clock();
  b.model = &model;
  b.key = std::string(key);
  b.target = std::move(target);
  // Cap examples: absent gives 400, 0 gives 1, 1000 gives 400, 50 gives 50.
  if (!budget) {
    b.sample_cap = kMaxSamples;
  } else if (*budget == 0) {
    b.sample_cap = 1;
  } else {
    b.sample_cap = std::min(*budget, kMaxSamples);
  }
  // A NaN, infinite, zero or negative ms leaves ms_given false, so total_work uses the sample-cap
  // formula instead.
  if (ms && std::isfinite(*ms) && *ms > 0.0) {
    b.ms_given = true;
    b.ms = *ms;
  }
  return b;
}

std::optional<Answer> take_first_answer(SampleBudget& budget, const std::vector<RequestInput>& inputs,
                                        const CachedAnswer* cached) {
  // This path leaves samples_taken and work_used untouched; a cached work of 500 becomes a first
  // cost of 2000. Any other case goes through solve_sample, which counts a sample.
  if (cached != nullptr && cached->answer.outcome == Outcome::Solved) {
    // The cached solve was not spent by this planner: nothing counts as used.
    budget.first_done = true;
    budget.first_cost = std::max(cached->work, kMinFirstCost);
    return cached->answer;
  }
  return solve_sample(budget, inputs);
}

std::uint64_t effective_sample_cap(const SampleBudget& budget) {
  // With a stated time and a first solve of at least 20000 units, the request's cap is lifted to
  // 400 and only the work total and the clock limit sampling.
  if (budget.ms_given && budget.first_done && budget.first_cost >= 20000) return kMaxSamples;
  return budget.sample_cap;
}

std::uint64_t total_work(const SampleBudget& budget) {
  if (budget.ms_given) {
    // The smaller the stated time, the larger the total, up to 400 first costs: ms 4.5 gives 100 ×
    // 2000 = 200000; ms 0.5 gives 900, clamped to 400, so 800000.
    const double product = std::min(450.0 / budget.ms, 400.0) * static_cast<double>(budget.first_cost);
    if (!(product >= 0.0)) return 0;  // negative or NaN
    if (product >= 18446744073709551616.0) return kU64Max;  // 2^64
    return static_cast<std::uint64_t>(product);
  }
  // Without a stated time the total is one and a half first costs per allowed sample: 2000 × 400 ×
  // 3 / 2 = 1200000. A saturated product is still halved.
  return saturating_mul(saturating_mul(budget.first_cost, budget.sample_cap), 3) / 2;
}

std::int64_t elapsed_micros(const SampleBudget& budget) {
  const std::int64_t now = budget.clock ? budget.clock() : steady_micros();
  return now > budget.start ? now - budget.start : 0;
}

bool sample_allowed(const SampleBudget& budget) {
  // The work test waits for first_done because total_work depends on first_cost; the time test
  // comes last.
  if (budget.samples_taken >= effective_sample_cap(budget)) return false;
  if (budget.first_done && budget.work_used >= total_work(budget)) return false;
  return elapsed_micros(budget) < kPlanningMicros;
}

std::optional<Answer> solve_sample(SampleBudget& budget, const std::vector<RequestInput>& inputs) {
  // The interrupted flag of the previous sample, then the three refusals.
  budget.last_interrupted = false;
  // A refusal returns before samples_taken moves, so refused calls cost nothing.
  if (!sample_allowed(budget)) return std::nullopt;

  // The sample counts from here, whatever the solve gives.
  budget.samples_taken += 1;
  // The runtime's work counter before the solve; the solve's cost is the counter's growth.
  const std::uint64_t c0 = work_count();
  Answer answer;
  if (!budget.first_done) {
    // The first solve runs without a work limit and fixes the first cost.
    answer = solve(*budget.model, budget.key, inputs, target_view(budget));
    // work_used starts from the floored cost, not the measured one: a first solve of 300 units
    // counts as 2000 against the total.
    budget.first_cost = std::max(work_count() - c0, kMinFirstCost);
    budget.first_done = true;
    budget.work_used = budget.first_cost;
  } else {
    // A budgeted solve under its allowance.
    const std::uint64_t total = total_work(budget);
    const std::uint64_t remaining = positive_difference(total, budget.work_used);
    // Example: total 1200000 and first cost 2000 give max(150000, 3000) = 150000; with work_used
    // at 1100000 only 100000 remains, so the allowance is 100000.
    std::uint64_t allowance =
        std::min(std::max(total / 8, budget.first_cost + budget.first_cost / 2), remaining);
    if (allowance == 0) allowance = 1;
    bool interrupted = false;
    {
      // The budget is an absolute counter value, c0 plus the allowance, not an amount. The scope
      // puts it back to no limit even when solve leaves by an exception.
      BudgetedSolveScope scope(saturating_add(c0, allowance));
      answer = solve(*budget.model, budget.key, inputs, target_view(budget));
      // Read inside the block because the scope's destructor clears the flag.
      interrupted = work_exceeded();
    }
    // Work done past the allowance before the solve stopped is counted in full.
    const std::uint64_t w = work_count() - c0;
    budget.last_interrupted = interrupted;
    budget.work_used = saturating_add(budget.work_used, w);
    // Only budgeted solves feed these two sums, so the mean in samples_left leaves out the first
    // solve.
    budget.budgeted_work = saturating_add(budget.budgeted_work, w);
    budget.budgeted_solves += 1;
    // An interrupted solve gives none even when its answer says SOLVED.
    if (interrupted) return std::nullopt;
  }
  // Only a SOLVED answer is a sample's result.
  if (answer.outcome != Outcome::Solved) return std::nullopt;
  return std::optional<Answer>(std::move(answer));
}

std::uint64_t samples_left(const SampleBudget& budget) {
  std::uint64_t left = positive_difference(effective_sample_cap(budget), budget.samples_taken);
  if (budget.first_done) {
    // Example: budgeted_work 30000 over 3 solves gives a mean of 10000; with 50000 work left, at
    // most 5 more samples.
    const std::uint64_t mean = budget.budgeted_solves > 0
                                   ? std::max<std::uint64_t>(budget.budgeted_work / budget.budgeted_solves, 1)
                                   : std::max<std::uint64_t>(budget.first_cost, 1);
    left = std::min(left, positive_difference(total_work(budget), budget.work_used) / mean);
  }
  const std::int64_t elapsed = elapsed_micros(budget);
  if (elapsed >= kPlanningMicros) return 0;
  // With no sample taken there is no mean time yet, so only the cap and the work limit apply.
  if (budget.samples_taken == 0) return left;
  // Example: 50000 µs over 5 samples gives 10000 µs each; 200000 µs left allows 20 more.
  const std::uint64_t mean_time =
      std::max<std::uint64_t>(static_cast<std::uint64_t>(elapsed) / budget.samples_taken, 1);
  return std::min(left, static_cast<std::uint64_t>(kPlanningMicros - elapsed) / mean_time);
}

// A procedure with the key wins over a relation with the same key. Every computed value gets an
// entry, with an empty description when no output spec shares its name; among duplicate specs the
// first wins.
std::vector<OutputEntry> answer_outputs(const EngineModel& model, std::string_view key, const Answer& answer) {
  std::vector<OutputEntry> entries;
  if (const Capability* procedure = find_procedure(model, key)) {
    entries.reserve(answer.values.size());
    for (const AnswerValue& v : answer.values) {
      std::string description;
      for (const OutputSpec& spec : procedure->outputs) {
        if (spec.symbol == v.name) {
          description = spec.meaning;
          break;
        }
      }
      entries.push_back(OutputEntry{v.name, v.unit, std::move(description), v.value});
    }
    return entries;
  }
  // The relation path needs a numeric value; without one the list is empty.
  if (!answer.value) return entries;
  OutputEntry entry;
  entry.name = answer.target.value_or("");
  entry.unit = answer.unit.value_or("");
  // The description stays empty when there is no relation or no symbol of the target's name.
  if (const Relation* relation = find_relation(model.relations, key)) {
    for (const RelationSymbol& symbol : relation->symbols) {
      if (symbol.name == entry.name) {
        entry.description = symbol.desc;
        break;
      }
    }
  }
  entry.value = float_json(*answer.value);
  entries.push_back(std::move(entry));
  return entries;
}

std::vector<OutputEntry> answer_outputs(const SampleBudget& budget, const Answer& answer) {
  return answer_outputs(*budget.model, budget.key, answer);
}

std::optional<double> output_number(const std::vector<OutputEntry>& outputs, const OutputRef& ref) {
  for (const OutputEntry& entry : outputs) {
    if (entry.name != ref.name) continue;
    // Only the first entry of the name counts.
    if (!ref.is_entry()) return finite_number(entry.value);
    if (!entry.value.is_array() || entry.value.as_array().size() <= ref.index) return std::nullopt;
    return finite_number(entry.value.as_array()[ref.index]);
  }
  return std::nullopt;
}

// All or nothing: one unreadable value discards the rest, while an empty span gives an empty
// vector, not none.
std::optional<std::vector<double>> json_numbers(std::span<const JsonValue> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (const JsonValue& v : values) {
    const std::optional<double> x = finite_number(v);
    if (!x) return std::nullopt;
    out.push_back(*x);
  }
  return out;
}

// Order and count are kept; an absent name gives an unchanged copy.
std::vector<RequestInput> inputs_with_value(const std::vector<RequestInput>& inputs, std::string_view name,
                                            std::string_view text) {
  std::vector<RequestInput> out;
  out.reserve(inputs.size());
  for (const RequestInput& input : inputs) {
    if (input.name == name) {
      out.push_back(RequestInput{input.name, InputValue{std::string(text)}});
    } else {
      out.push_back(RequestInput{input.name, input.value});
    }
  }
  return out;
}

// std::round takes halves away from zero: 2.5 gives 3, -2.5 gives -3.
std::int64_t round_to_whole(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is the first double beyond the range; -2^63 is its lowest value.
  if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  // Past the checks, v lies strictly inside the range, so the cast after rounding cannot overflow.
  return static_cast<std::int64_t>(std::round(v));
}

std::vector<RequestInput> input_text_with_entry(const std::vector<RequestInput>& inputs, const SweepInput& input,
                                                double v) {
  std::string text;
  if (input.in_text()) {
    const std::string& whole = *input.text;
    // The span is clamped into the text. Example: "x=12 y" with span {2, 4} and v = 15.4 becomes
    // "x=15 y".
    const std::size_t begin = std::min(input.span.first, whole.size());
    const std::size_t end = std::clamp(input.span.second, begin, whole.size());
    text = whole.substr(0, begin) + py_int_text(round_to_whole(v)) + whole.substr(end);
  } else if (input.is_list_entry()) {
    // An entry index past the end leaves the values as they were.
    std::vector<double> values = input.values;
    if (input.entry_index < values.size()) values[input.entry_index] = v;
    // A vector joins with ", "; a matrix writes rows with " " inside and "; " between them, so [1,
    // 2, 3, 4] with row length 2 gives "1 2; 3 4". A row length of 0 counts as 1.
    if (!input.row_length) {
      text = joined_floats(values, 0, values.size(), ", ");
    } else {
      const std::size_t row = std::max<std::size_t>(*input.row_length, 1);
      for (std::size_t from = 0; from < values.size(); from += row) {
        if (from > 0) text += "; ";
        text += joined_floats(values, from, std::min(from + row, values.size()), " ");
      }
    }
  } else if (input.whole) {
    text = py_int_text(round_to_whole(v));
  } else {
    text = py_float_repr(v);
    // The unit the user typed is appended after a space; without one the bare number is written.
    if (!input.typed_unit.empty()) {
      text += ' ';
      text += input.typed_unit;
    }
  }
  return inputs_with_value(inputs, input.input_name, text);
}

}  // namespace merido
