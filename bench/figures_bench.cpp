// The figure planner on three geometry requests (a number input, a choice
// input and a point list), with and without the cached first answer, beside
// one plain solve of the same request. Goal: each plan within 250 ms plus one
// solve; the counters report the figures made and the solves the plan took.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/core/solve.hpp"
#include "engine/runtime/py.hpp"
#include "engine/figures/figures.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

struct Request {
  const char* key;
  std::vector<RequestInput> inputs;
};

const Request& request(int which) {
  static const Request requests[] = {
      {"circle_measures", {{"radius", InputValue{std::string("3")}}}},
      {"platonic_solid", {{"edge", InputValue{std::string("2")}}, {"solid", InputValue{std::string("cube")}}}},
      {"convex_hull", {{"points", InputValue{std::string("0 0, 4 0, 4 3, 0 3, 1 1")}}}},
  };
  return requests[which];
}

void BM_PlainSolveOfThePlannedRequest(benchmark::State& state) {
  const EngineModel& model = geometry_model();
  const Request& r = request(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(solve(model, r.key, r.inputs, std::nullopt));
  state.SetLabel(r.key);
}
BENCHMARK(BM_PlainSolveOfThePlannedRequest)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_PlanFigures(benchmark::State& state) {
  const EngineModel& model = geometry_model();
  const Request& r = request(static_cast<int>(state.range(0)));
  const bool cached = state.range(1) != 0;
  const std::uint64_t start = work_count();
  const CachedAnswer answer{solve(model, r.key, r.inputs, std::nullopt), 0};
  const std::uint64_t one_solve = std::max<std::uint64_t>(work_count() - start, 1);
  std::size_t figures = 0;
  std::uint64_t work = 0;
  for (auto _ : state) {
    const std::uint64_t before = work_count();
    const std::vector<Figure> made =
        plan_figures(model, r.key, r.inputs, std::nullopt, std::nullopt, std::nullopt, cached ? &answer : nullptr);
    work += work_count() - before;
    figures += made.size();
    benchmark::DoNotOptimize(made);
  }
  state.counters["figures"] = benchmark::Counter(static_cast<double>(figures), benchmark::Counter::kAvgIterations);
  // Solves of this request cost about the same work each: the work of a plan
  // over that of one solve is about the number of samples it drew.
  state.counters["samples"] = benchmark::Counter(static_cast<double>(work) / static_cast<double>(one_solve),
                                                 benchmark::Counter::kAvgIterations);
  state.SetLabel(std::string(r.key) + (cached ? " cached" : " solved first"));
}
BENCHMARK(BM_PlanFigures)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
