// The geometry helpers at the largest sizes the procedures accept: validating
// a 400-vertex polygon (79,400 edge pairs, each with four exact orientation
// tests) and the convex hull of 5,000 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geometry/frame/hull.hpp"
#include "geometry/frame/polygon.hpp"

namespace merido {
namespace {

PyValue point(double x, double y) { return py_tuple_new({PyValue::from_float(x), PyValue::from_float(y)}); }

// n vertices of the unit circle, counterclockwise: a convex polygon whose
// coordinates have the full 17 significant digits.
PyValue circle(int n) {
  std::vector<PyValue> pts;
  for (int k = 0; k < n; ++k) {
    const double t = 2.0 * M_PI * k / n;
    pts.push_back(point(std::cos(t), std::sin(t)));
  }
  return py_list_new(std::move(pts));
}

// n points spread uniformly over a square, with a fixed seed.
PyValue scattered(int n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-100.0, 100.0);
  std::vector<PyValue> pts;
  for (int k = 0; k < n; ++k) {
    const double x = u(gen);
    pts.push_back(point(x, u(gen)));
  }
  return py_list_new(std::move(pts));
}

void BM_validate_polygon_400(benchmark::State& state) {
  const PyValue pts = circle(400);
  const PyValue name = py_str_new("points");
  for (auto _ : state) benchmark::DoNotOptimize(MUST(validate_polygon(pts, name)));
}
BENCHMARK(BM_validate_polygon_400)->Unit(benchmark::kMillisecond);

void BM_hull_5000_scattered(benchmark::State& state) {
  const PyValue pts = scattered(5000, 20240611);
  for (auto _ : state) benchmark::DoNotOptimize(MUST(monotone_chain_hull(pts)));
}
BENCHMARK(BM_hull_5000_scattered)->Unit(benchmark::kMillisecond);

// Every point a corner: the chains keep all of them.
void BM_hull_5000_on_circle(benchmark::State& state) {
  const PyValue pts = circle(5000);
  for (auto _ : state) benchmark::DoNotOptimize(MUST(monotone_chain_hull(pts)));
}
BENCHMARK(BM_hull_5000_on_circle)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
