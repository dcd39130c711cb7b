// The counted arithmetic operators on the hot kinds.
#include <benchmark/benchmark.h>

#include "engine/runtime/pyops.hpp"

namespace merido {
namespace {

// x = x + 1 (or x * 1.0000001), as a procedure's loop would run it.
void BM_int_add(benchmark::State& state) {
  // `x` carries over between iterations, so each add uses the previous sum; the single
  // DoNotOptimize after the loop is enough.
  PyValue x = PyValue::from_int(0);
  const PyValue one = PyValue::from_int(1);
  for (auto _ : state) x = MUST(py_add(x, one));
  benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_int_add);

void BM_int_mul(benchmark::State& state) {
  PyValue x = PyValue::from_int(3);
  const PyValue y = PyValue::from_int(7);
  // Both operands stay fixed (3 * 7), so every pass does the same product.
  for (auto _ : state) benchmark::DoNotOptimize(MUST(py_mul(x, y)));
}
BENCHMARK(BM_int_mul);

void BM_float_add(benchmark::State& state) {
  PyValue x = PyValue::from_float(0.0);
  const PyValue y = PyValue::from_float(0.5);
  for (auto _ : state) x = MUST(py_add(x, y));
  benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_float_add);

void BM_float_mul(benchmark::State& state) {
  PyValue x = PyValue::from_float(1.0);
  // `x` grows slowly: after ten million passes it is about (1 + 1e-7)^(1e7), roughly 2.718.
  const PyValue y = PyValue::from_float(1.0000001);
  for (auto _ : state) x = MUST(py_mul(x, y));
  benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_float_mul);

void BM_mixed_int_float_add(benchmark::State& state) {
  // An int plus a float, so the add crosses kinds on each pass.
  const PyValue x = PyValue::from_int(3), y = PyValue::from_float(0.25);
  for (auto _ : state) benchmark::DoNotOptimize(MUST(py_add(x, y)));
}
BENCHMARK(BM_mixed_int_float_add);

}  // namespace
}  // namespace merido
