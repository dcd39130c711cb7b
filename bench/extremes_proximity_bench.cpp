// The proximity, polygon and path capabilities at extreme magnitudes, end to
// end through solve: points on a circle of radius 1e-300, 1e-150, 1e150 and
// 1e300 at each capability's cap, the requests of
// tests/e2e/solve/extremes_proximity.table. Each must answer within a second;
// the benchmark names its outcome when it is not the expected one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/runtime/num.hpp"
#include "geometry/model/model.hpp"
#include "bench/solve_loop.hpp"

namespace merido {
namespace {

constexpr double kRadii[] = {1e-300, 1e-150, 1e150, 1e300};

// n points of the circle of radius r, turned by `turn`, as "x y, x y, ..."
// with every float written in full (three significant digits when `short`).
std::string circle_text(int n, double r, double turn = 0.0, bool short_digits = false) {
  std::string out;
  char buffer[32];
  for (int k = 0; k < n; ++k) {
    const double t = 2 * M_PI * k / n + turn;
    if (!out.empty()) out += ", ";
    if (short_digits) {
      std::snprintf(buffer, sizeof buffer, "%.3g %.3g", r * std::cos(t), r * std::sin(t));
      out += buffer;
    } else {
      out += py_float_repr(r * std::cos(t)) + " " + py_float_repr(r * std::sin(t));
    }
  }
  return out;
}

void run(benchmark::State& state, const char* key, const std::vector<RequestInput>& inputs, Outcome expected) {
  solve_repeatedly(state, key, inputs, expected);
}

double radius(const benchmark::State& state) { return kRadii[state.range(0)]; }

void BM_extreme_closest_pair_2000(benchmark::State& state) {
  run(state, "closest_pair", {{"points", InputValue{circle_text(2000, radius(state))}}}, Outcome::Solved);
}
BENCHMARK(BM_extreme_closest_pair_2000)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_extreme_farthest_pair_5000(benchmark::State& state) {
  run(state, "farthest_pair", {{"points", InputValue{circle_text(5000, radius(state))}}}, Outcome::Solved);
}
BENCHMARK(BM_extreme_farthest_pair_5000)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_extreme_hausdorff_distance_1000x1000(benchmark::State& state) {
  run(state, "hausdorff_distance",
      {{"a", InputValue{circle_text(1000, radius(state))}}, {"b", InputValue{circle_text(1000, radius(state), 0.001)}}},
      Outcome::Solved);
}
BENCHMARK(BM_extreme_hausdorff_distance_1000x1000)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_extreme_nearest_neighbor_100000(benchmark::State& state) {
  const double r = radius(state);
  run(state, "nearest_neighbor",
      {{"px", InputValue{py_float_repr(r / 3)}},
       {"py", InputValue{py_float_repr(-r / 7)}},
       {"points", InputValue{circle_text(100000, r, 0.0, true)}}},
      Outcome::Solved);
}
BENCHMARK(BM_extreme_nearest_neighbor_100000)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

// Polygons of radius 1e-300 are refused (their float area is 0), and an area
// beyond the largest float too.
Outcome polygon_outcome(const char* key, double r) {
  if (r < 1e-200) return Outcome::InvalidInput;
  if (r > 1e200 && std::string(key) == "polygon_area") return Outcome::InvalidInput;
  return Outcome::Solved;
}

void polygon(benchmark::State& state, const char* key) {
  const double r = radius(state);
  run(state, key, {{"points", InputValue{circle_text(400, r)}}}, polygon_outcome(key, r));
}

void BM_extreme_polygon_area_400(benchmark::State& state) { polygon(state, "polygon_area"); }
BENCHMARK(BM_extreme_polygon_area_400)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_extreme_polygon_centroid_400(benchmark::State& state) { polygon(state, "polygon_centroid"); }
BENCHMARK(BM_extreme_polygon_centroid_400)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_extreme_polygon_interior_angles_400(benchmark::State& state) { polygon(state, "polygon_interior_angles"); }
BENCHMARK(BM_extreme_polygon_interior_angles_400)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_extreme_polygon_is_convex_400(benchmark::State& state) { polygon(state, "polygon_is_convex"); }
BENCHMARK(BM_extreme_polygon_is_convex_400)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_extreme_point_in_polygon_400(benchmark::State& state) {
  const double r = radius(state);
  run(state, "point_in_polygon",
      {{"px", InputValue{py_float_repr(r / 3)}},
       {"py", InputValue{py_float_repr(-r / 7)}},
       {"points", InputValue{circle_text(400, r)}}},
      r < 1e-200 ? Outcome::InvalidInput : Outcome::Solved);
}
BENCHMARK(BM_extreme_point_in_polygon_400)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

// The coordinates of radius 1e150 are whole floats, Pick's ints; below 1 they
// are not integers, and at 1e300 the area is beyond the floats.
void BM_extreme_pick_lattice_points_400(benchmark::State& state) {
  const double r = radius(state);
  run(state, "pick_lattice_points", {{"points", InputValue{circle_text(400, r)}}},
      r > 1e100 && r < 1e200 ? Outcome::Solved : Outcome::InvalidInput);
}
BENCHMARK(BM_extreme_pick_lattice_points_400)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_extreme_polyline_length_5000(benchmark::State& state) {
  run(state, "polyline_length", {{"points", InputValue{circle_text(5000, radius(state))}}}, Outcome::Solved);
}
BENCHMARK(BM_extreme_polyline_length_5000)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace merido
