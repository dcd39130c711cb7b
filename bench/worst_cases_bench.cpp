// The worst inputs an adversary can build at each capped capability, beside
// random inputs of the same size, end to end through solve. Each runs twice:
// /0 on the counted paths alone (as before the native stretches), /1 with them.
// The oversized list and the million-point polyline are the request path's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/py.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/model/model.hpp"
#include "geometry/topics/enclosing.hpp"
#include "bench/solve_loop.hpp"

namespace merido {
namespace {

using Points = std::vector<std::pair<double, double>>;

std::string point_text(const Points& pts) {
  std::string out;
  for (const auto& [x, y] : pts) {
    if (!out.empty()) out += ", ";
    out += py_float_repr(x) + " " + py_float_repr(y);
  }
  return out;
}

// A fixed seed gives each benchmark the same point set on every run, and different seeds keep the
// random sets apart.
Points scattered(int n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-100.0, 100.0);
  Points pts;
  for (int k = 0; k < n; ++k) {
    // x is drawn in its own statement because the order in which function arguments are evaluated
    // is unspecified, so this fixes which draw becomes x.
    const double x = u(gen);
    pts.emplace_back(x, u(gen));
  }
  return pts;
}

Points on_circle(int n) {
  Points pts;
  // Places n evenly spaced points on the unit circle, so every point is a hull vertex; k = 0 gives
  // (1, 0).
  for (int k = 0; k < n; ++k) pts.emplace_back(std::cos(2.0 * M_PI * k / n), std::sin(2.0 * M_PI * k / n));
  return pts;
}

Points on_parabola(int n) {
  Points pts;
  // Places point k at (k/n, (k/n)^2) on a convex curve; for n = 4, k = 2 gives (0.5, 0.25).
  for (int k = 0; k < n; ++k) pts.emplace_back(static_cast<double>(k) / n, static_cast<double>(k) * k / n / n);
  return pts;
}

// Points on a slowly widening spiral, placed so that after the procedure's
// fixed shuffle each one lies outside the circle of those before it.
Points against_the_shuffle(int n) {
  // The positions 0..n-1 go through the same seeded_shuffle as the input, and order is then read
  // as the shuffled positions.
  std::vector<PyValue> positions;
  for (int k = 0; k < n; ++k) positions.push_back(PyValue::from_int(k));
  const PyValue order = py_list_new(std::move(positions));
  (void)seeded_shuffle(order);
  Points pts(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Each step adds 1e-3 to the radius and turns by a fixed angle, so every point sits a little
    // farther out than all the earlier ones.
    const double r = 1 + i * 1e-3, t = i * 2.399963229728653;
    // The i-th spiral point is written at the input position that the shuffle moves to place i, so
    // the procedure meets the points in spiral order.
    pts[static_cast<std::size_t>(order.list_items()[static_cast<std::size_t>(i)].as_int())] = {r * std::cos(t),
                                                                                              r * std::sin(t)};
  }
  return pts;
}

void solve_points(benchmark::State& state, const char* key, const Points& pts, Outcome expected = Outcome::Solved) {
  // The native_stretches flag is global; state.range(0) picks the counted paths (0) or the native
  // stretches (1), and the flag is set back to true afterwards so later benchmarks start with the
  // stretches on.
  frame::native_stretches = state.range(0) != 0;
  solve_repeatedly(state, key, {{"points", InputValue{point_text(pts)}}}, expected);
  frame::native_stretches = true;
}

void BM_min_enclosing_circle_2000_against_the_shuffle(benchmark::State& state) {
  solve_points(state, "min_enclosing_circle", against_the_shuffle(2000));
}
// Iterations(1) runs the adversarial case once, because repeating it adds no information.
BENCHMARK(BM_min_enclosing_circle_2000_against_the_shuffle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_min_enclosing_circle_2000_random(benchmark::State& state) {
  solve_points(state, "min_enclosing_circle", scattered(2000, 31));
}
BENCHMARK(BM_min_enclosing_circle_2000_random)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_min_area_rectangle_5000_on_parabola(benchmark::State& state) {
  solve_points(state, "min_area_rectangle", on_parabola(5000));
}
BENCHMARK(BM_min_area_rectangle_5000_on_parabola)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_min_area_rectangle_5000_on_circle(benchmark::State& state) {
  solve_points(state, "min_area_rectangle", on_circle(5000));
}
BENCHMARK(BM_min_area_rectangle_5000_on_circle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_min_area_rectangle_5000_random(benchmark::State& state) {
  solve_points(state, "min_area_rectangle", scattered(5000, 32));
}
BENCHMARK(BM_min_area_rectangle_5000_random)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_farthest_pair_5000_on_circle(benchmark::State& state) {
  solve_points(state, "farthest_pair", on_circle(5000));
}
BENCHMARK(BM_farthest_pair_5000_on_circle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_farthest_pair_5000_random(benchmark::State& state) {
  solve_points(state, "farthest_pair", scattered(5000, 33));
}
BENCHMARK(BM_farthest_pair_5000_random)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A million points for a capability that allows 5000.
void BM_convex_hull_1000000_refused(benchmark::State& state) {
  // Expecting InvalidInput means this run times the refusal of the oversized list, not a solve.
  solve_points(state, "convex_hull", scattered(1000000, 34), Outcome::InvalidInput);
}
BENCHMARK(BM_convex_hull_1000000_refused)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_polyline_length_1000000(benchmark::State& state) {
  solve_points(state, "polyline_length", scattered(1000000, 35));
}
// Only Arg(1) is registered, so this case runs with the native stretches alone.
BENCHMARK(BM_polyline_length_1000000)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace merido
