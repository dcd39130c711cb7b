// The hull and enclosing-shape capabilities end to end through solve, at the
// largest inputs they accept: the request's text is bound, the procedure runs
// on the runtime, its outputs are rounded and checked.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/runtime/num.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

// "x1 y1, x2 y2, ..." with each coordinate's shortest text.
std::string point_text(const std::vector<std::pair<double, double>>& pts) {
  std::string out;
  for (const auto& [x, y] : pts) {
    if (!out.empty()) out += ", ";
    out += py_float_repr(x) + " " + py_float_repr(y);
  }
  return out;
}

// n points spread uniformly over a square, with a fixed seed.
std::vector<std::pair<double, double>> scattered(int n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-100.0, 100.0);
  std::vector<std::pair<double, double>> pts;
  for (int k = 0; k < n; ++k) {
    const double x = u(gen);
    pts.emplace_back(x, u(gen));
  }
  return pts;
}

// n points on the unit circle: every one of them a hull vertex.
std::vector<std::pair<double, double>> on_circle(int n) {
  std::vector<std::pair<double, double>> pts;
  for (int k = 0; k < n; ++k) pts.emplace_back(std::cos(2.0 * M_PI * k / n), std::sin(2.0 * M_PI * k / n));
  return pts;
}

void solve_points(benchmark::State& state, const char* key, const std::vector<std::pair<double, double>>& pts) {
  const EngineModel& model = geometry_model();
  const std::vector<RequestInput> inputs{{"points", InputValue{point_text(pts)}}};
  for (auto _ : state) {
    const Answer answer = solve(model, key, inputs, std::nullopt);
    if (answer.outcome != Outcome::Solved) {
      state.SkipWithError(answer.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
}

void BM_convex_hull_5000_scattered(benchmark::State& state) {
  solve_points(state, "convex_hull", scattered(5000, 20261022));
}
BENCHMARK(BM_convex_hull_5000_scattered)->Unit(benchmark::kMillisecond);

// The check's containment test then meets every point against every edge.
void BM_convex_hull_5000_on_circle(benchmark::State& state) { solve_points(state, "convex_hull", on_circle(5000)); }
BENCHMARK(BM_convex_hull_5000_on_circle)->Unit(benchmark::kMillisecond);

void BM_min_area_rectangle_5000_scattered(benchmark::State& state) {
  solve_points(state, "min_area_rectangle", scattered(5000, 20261022));
}
BENCHMARK(BM_min_area_rectangle_5000_scattered)->Unit(benchmark::kMillisecond);

// Every hull edge projects every hull vertex: 5000 x 5000, twice.
void BM_min_area_rectangle_5000_on_circle(benchmark::State& state) {
  solve_points(state, "min_area_rectangle", on_circle(5000));
}
BENCHMARK(BM_min_area_rectangle_5000_on_circle)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_min_enclosing_circle_2000_scattered(benchmark::State& state) {
  solve_points(state, "min_enclosing_circle", scattered(2000, 20261022));
}
BENCHMARK(BM_min_enclosing_circle_2000_scattered)->Unit(benchmark::kMillisecond);

// All 2,300 triples and 12,650 quadruples tested exactly.
void BM_delaunay_voronoi_counts_25(benchmark::State& state) {
  std::vector<std::pair<double, double>> pts;
  for (int k = 0; k < 25; ++k) pts.emplace_back(k, k * k);
  solve_points(state, "delaunay_voronoi_counts", pts);
}
BENCHMARK(BM_delaunay_voronoi_counts_25)->Unit(benchmark::kMillisecond);

void BM_delaunay_voronoi_counts_25_scattered(benchmark::State& state) {
  solve_points(state, "delaunay_voronoi_counts", scattered(25, 20261022));
}
BENCHMARK(BM_delaunay_voronoi_counts_25_scattered)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
