// The math module's hot paths: exact summation, the scaled norm, a call by name
// and the Lanczos gamma.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/runtime/pymath.hpp"

namespace merido {
namespace {

void BM_fsum(benchmark::State& state) {
  // Mixed signs and magnitudes, so that the partials list does real work.
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::vector<double> values(static_cast<std::size_t>(state.range(0)));
  for (double& v : values) v = std::ldexp(mantissa(rng), exponent(rng));
  const PyValue list = py_list_from_floats(values);
  for (auto _ : state) {
    PyResult r = py_math_fsum(list);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_fsum)->Arg(1000);

void BM_hypot3(benchmark::State& state) {
  const PyValue args[] = {PyValue::from_float(3.0), PyValue::from_float(4.0), PyValue::from_float(12.0)};
  for (auto _ : state) {
    PyResult r = py_math_hypot(args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_hypot3);

void BM_call_sqrt(benchmark::State& state) {
  const PyValue x = PyValue::from_float(2.0);
  for (auto _ : state) {
    PyResult r = py_math_call("sqrt", x);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_call_sqrt);

void BM_call_gamma(benchmark::State& state) {
  // 7.3 takes the Lanczos path (not the factorial table); -7.3 adds sinpi.
  const PyValue x = PyValue::from_float(state.range(0) > 0 ? 7.3 : -7.3);
  for (auto _ : state) {
    PyResult r = py_math_call("gamma", x);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_call_gamma)->Arg(1)->Arg(-1);

}  // namespace
}  // namespace merido
