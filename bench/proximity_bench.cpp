// The proximity queries at the largest inputs they accept, end to end through
// the engine's solve: binding the text of the points, the solve, the rounding
// and the check, as a request from the capability page runs them.
//
//   closest_pair        2,000 scattered points (the check measures 1,999,000 pairs)
//   farthest_pair       5,000 scattered points (the check measures 12,497,500 pairs)
//   farthest_pair       4,472 points in convex position (every point a hull
//                       vertex: 9,997,156 pairs in the solve and in the check)
//   hausdorff_distance  1,000 by 1,000 points (4,000,000 distances, 2,000,000 squares)
//   nearest_neighbor    100,000 candidates
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/runtime/num.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

// The coordinates as the capability form sends them: one text of numbers.
std::string coordinates_text(const std::vector<double>& xs) {
  std::string text;
  for (const double x : xs) {
    if (!text.empty()) text += ' ';
    text += py_float_repr(x);
  }
  return text;
}

// n points spread uniformly over a square, with three decimals, from a fixed seed.
std::string scattered(int n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> u(-1000000, 1000000);
  std::vector<double> xs;
  for (int k = 0; k < 2 * n; ++k) xs.push_back(u(gen) / 1000.0);
  return coordinates_text(xs);
}

// n points (k, k^2): all strictly convex, so every one is a hull vertex.
std::string on_parabola(int n) {
  std::vector<double> xs;
  for (int k = 0; k < n; ++k) {
    xs.push_back(k);
    xs.push_back(static_cast<double>(k) * k);
  }
  return coordinates_text(xs);
}

RequestInput input(const char* name, std::string value) { return RequestInput{name, InputValue{std::move(value)}}; }

void run(benchmark::State& state, const char* key, const std::vector<RequestInput>& inputs) {
  const EngineModel& model = geometry_model();
  const Answer first = solve(model, key, inputs, std::nullopt);
  if (first.outcome != Outcome::Solved) {
    state.SkipWithError("the request is not solved");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(solve(model, key, inputs, std::nullopt));
}

void BM_closest_pair_2000(benchmark::State& state) {
  run(state, "closest_pair", {input("points", scattered(2000, 20))});
}
BENCHMARK(BM_closest_pair_2000)->Unit(benchmark::kMillisecond);

void BM_farthest_pair_5000(benchmark::State& state) {
  run(state, "farthest_pair", {input("points", scattered(5000, 21))});
}
BENCHMARK(BM_farthest_pair_5000)->Unit(benchmark::kMillisecond);

void BM_farthest_pair_4472_convex(benchmark::State& state) {
  run(state, "farthest_pair", {input("points", on_parabola(4472))});
}
BENCHMARK(BM_farthest_pair_4472_convex)->Unit(benchmark::kMillisecond);

void BM_hausdorff_distance_1000x1000(benchmark::State& state) {
  run(state, "hausdorff_distance", {input("a", scattered(1000, 22)), input("b", scattered(1000, 23))});
}
BENCHMARK(BM_hausdorff_distance_1000x1000)->Unit(benchmark::kMillisecond);

void BM_nearest_neighbor_100000(benchmark::State& state) {
  run(state, "nearest_neighbor", {input("px", "1.5"), input("py", "-2.25"), input("points", scattered(100000, 24))});
}
BENCHMARK(BM_nearest_neighbor_100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
