// The bookkeeping of a budgeted re-solve against the solve it wraps: one
// geometry request solved plainly, and the same request through solve_sample
// (the budget's tests, the clock, the per-solve work budget and its scope).
// Goal: solve_sample costs less than 5 % more than the plain solve.
#include <benchmark/benchmark.h>

#include "engine/core/solve.hpp"
#include "engine/figures/sampling.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

const std::vector<RequestInput>& triangle_inputs() {
  static const std::vector<RequestInput> inputs = {{"points", InputValue{std::string("0 0, 4 0, 1 3")}}};
  return inputs;
}

void BM_PlainSolveOfTheSamplingRequest(benchmark::State& state) {
  const EngineModel& model = geometry_model();
  for (auto _ : state) {
    benchmark::DoNotOptimize(solve(model, "triangle_circumcircle", triangle_inputs(), std::nullopt));
  }
}
BENCHMARK(BM_PlainSolveOfTheSamplingRequest);

void BM_SolveSample(benchmark::State& state) {
  const EngineModel& model = geometry_model();
  SampleBudget budget = create_sample_budget(model, "triangle_circumcircle", std::nullopt, std::nullopt,
                                             std::nullopt);
  const CachedAnswer cached{solve(model, "triangle_circumcircle", triangle_inputs(), std::nullopt), 2000};
  if (!take_first_answer(budget, triangle_inputs(), &cached)) state.SkipWithError("the request does not solve");
  for (auto _ : state) {
    // A fresh allowance every time, so that the 400 samples and 250 ms of one
    // figure request never run out; the extra clock read is counted against
    // the bookkeeping.
    budget.samples_taken = 0;
    budget.work_used = 0;
    budget.budgeted_work = 0;
    budget.budgeted_solves = 0;
    budget.start = budget.clock();
    benchmark::DoNotOptimize(solve_sample(budget, triangle_inputs()));
  }
}
BENCHMARK(BM_SolveSample);

}  // namespace
}  // namespace merido
