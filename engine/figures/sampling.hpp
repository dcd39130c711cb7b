// Budgeted re-solving: every solve that a figure takes goes through here.
//
// A figure request keeps one `SampleBudget`. Before each solve it decides
// whether another sample may be taken (a cap on the number of samples, a cap on
// the total work in the runtime's work units, and 250 ms of wall-clock time
// from the start of planning); each solve after the first runs under its own
// per-solve work budget, and one stopped by that budget is told apart
// (`last_interrupted`) from one that gives no answer. The thread's work budget
// is put back to no limit after every budgeted solve, whatever the solve did.
//
// Also here: the readers that turn an answer into the outputs that the figure
// code works on, and the two operations that build the inputs of a re-solve by
// replacing one input's value. Nothing here reports an error: a refused or
// failed sample, or an output that does not read, is simply none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/pack.hpp"
#include "engine/figures/plan_records.hpp"

namespace merido {

// The steady clock in whole microseconds: the planner's clock.
std::int64_t steady_micros();

// Planning lasts at most this long from its start, in µs.
inline constexpr std::int64_t kPlanningMicros = 250'000;
// The sample cap when the request gives none, and its largest value.
inline constexpr std::uint64_t kMaxSamples = 400;
// A first solve is counted as at least this many work units.
inline constexpr std::uint64_t kMinFirstCost = 2000;

// A budget for one figure request, taken at the start of planning: `budget` is
// the request's sample cap (absent: 400; 0 counts as 1; at most 400), `ms` the
// time one solve takes as the request states it, used only when finite and
// above 0. `clock` is read now for the start and at every later test.
SampleBudget create_sample_budget(const EngineModel& model, std::string_view key,
                                  std::optional<std::string> target, std::optional<std::uint64_t> budget,
                                  std::optional<double> ms, MicrosClock clock = steady_micros);

// The first answer of the request: a cached answer that is SOLVED is taken as
// it is (its work, at least 2000, becomes the first cost, and nothing counts as
// spent here); otherwise the request's own inputs are solved through
// solve_sample. None when that gives no SOLVED answer.
std::optional<Answer> take_first_answer(SampleBudget& budget, const std::vector<RequestInput>& inputs,
                                        const CachedAnswer* cached);

// The derived values: the effective sample cap, the total work (defined once
// the first cost is known), and the time since the start in µs (a clock that
// reads earlier than the start counts as none elapsed).
std::uint64_t effective_sample_cap(const SampleBudget& budget);
std::uint64_t total_work(const SampleBudget& budget);
std::int64_t elapsed_micros(const SampleBudget& budget);

// Whether solve_sample would start a solve now: the sample cap, the total work
// and the 250 ms tests, in that order. Callers that must tell a refusal from a
// failed solve ask this first.
bool sample_allowed(const SampleBudget& budget);

// One re-solve of the budget's capability with `inputs`. The first solve runs
// without a work limit and fixes the first cost; every later one runs under its
// allowance (the larger of an eighth of the total work and one and a half first
// costs, never more than what is left). The answer when it is SOLVED; none when
// the budget refused, when the solve hit its allowance (`last_interrupted`), or
// when the answer is anything else.
std::optional<Answer> solve_sample(SampleBudget& budget, const std::vector<RequestInput>& inputs);

// How many more samples may still be taken: the cap, the work left over the
// mean work of a budgeted solve, and the time left over the mean time of a
// sample; 0 once 250 ms have passed.
std::uint64_t samples_left(const SampleBudget& budget);

// The outputs of an answer: for a procedure one entry per computed value, with
// the description of the procedure's output of that name; for a relation the
// one numeric value under the answer's target; else none.
std::vector<OutputEntry> answer_outputs(const EngineModel& model, std::string_view key, const Answer& answer);
// The same for the budget's own capability.
std::vector<OutputEntry> answer_outputs(const SampleBudget& budget, const Answer& answer);

// The finite number that `ref` names among `outputs` (the first entry of the
// name only); none when it is missing, not a number, not a long enough list, or
// not finite.
std::optional<double> output_number(const std::vector<OutputEntry>& outputs, const OutputRef& ref);

// The finite number of each value in order; none as soon as one is not a JSON
// number whose text reads as a finite float.
std::optional<std::vector<double>> json_numbers(std::span<const JsonValue> values);

// A copy of `inputs` in which every input named `name` holds Text(`text`).
std::vector<RequestInput> inputs_with_value(const std::vector<RequestInput>& inputs, std::string_view name,
                                            std::string_view text);

// A copy of `inputs` with the sweep input's number set to `v`, written the way
// a user would type it into that input (a whole number inside its text, one
// entry of a vector or matrix, the whole input with the unit the user typed).
std::vector<RequestInput> input_text_with_entry(const std::vector<RequestInput>& inputs, const SweepInput& input,
                                                double v);

// `v` rounded to a whole number, halves away from zero; NaN gives 0 and values
// beyond the 64-bit range the nearest end of it.
std::int64_t round_to_whole(double v);

}  // namespace merido
