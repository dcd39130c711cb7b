// One request of each circle, annulus and triangle capability, end to end
// through solve: binding of the request's texts, the solve procedure, the
// rounding, the check and the answer. Each runs its worked example.
// bench/python/circles_triangles.py times the same procedures and checks in
// CPython on the same inputs.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/solve.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

std::vector<RequestInput> texts(std::vector<std::pair<std::string, std::string>> values) {
  std::vector<RequestInput> inputs;
  for (auto& [name, text] : values) inputs.push_back({std::move(name), InputValue{std::move(text)}});
  return inputs;
}

void run(benchmark::State& state, const char* key, const std::vector<RequestInput>& inputs) {
  const EngineModel& model = geometry_model();
  for (auto _ : state) {
    Answer answer = solve(model, key, inputs, std::nullopt);
    if (answer.outcome != Outcome::Solved) state.SkipWithError("the worked example did not solve");
    benchmark::DoNotOptimize(answer);
  }
}

void BM_circle_measures(benchmark::State& state) { run(state, "circle_measures", texts({{"radius", "3"}})); }
BENCHMARK(BM_circle_measures)->Unit(benchmark::kMicrosecond);

void BM_annulus_area(benchmark::State& state) {
  run(state, "annulus_area", texts({{"outer", "5"}, {"inner", "3"}}));
}
BENCHMARK(BM_annulus_area)->Unit(benchmark::kMicrosecond);

// Exact rationals of the sides, sorted, twice in the solve and once in the check.
void BM_triangle_classify(benchmark::State& state) {
  run(state, "triangle_classify", texts({{"a", "3"}, {"b", "4"}, {"c", "5"}}));
}
BENCHMARK(BM_triangle_classify)->Unit(benchmark::kMicrosecond);

// Nine outputs, two cevian function values, and a check of nine pairs.
void BM_triangle_cevians(benchmark::State& state) {
  run(state, "triangle_cevians", texts({{"a", "3"}, {"b", "4"}, {"c", "5"}}));
}
BENCHMARK(BM_triangle_cevians)->Unit(benchmark::kMicrosecond);

void BM_triangle_area_base_height(benchmark::State& state) {
  run(state, "triangle_area_base_height", texts({{"base", "10"}, {"height", "6"}}));
}
BENCHMARK(BM_triangle_area_base_height)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace merido
