// The runtime's small blocks made and dropped at the rate a request makes them:
// Fraction results, short tuples, strs, sets of a few items and loops over a
// tuple. Each iteration makes its blocks and drops them again, so the figures
// are the cost of a block's round trip through the allocator.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/base/block_pool.hpp"
#include "engine/runtime/py.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pyops.hpp"

namespace merido {
namespace {

void BM_block_take_give(benchmark::State& state) {
  for (auto _ : state) {
    void* b = block_take(72);
    benchmark::DoNotOptimize(b);
    block_give(b, 72);
  }
}
BENCHMARK(BM_block_take_give);

// 3/4 * 5/7 + 1/3: two Fraction results per iteration.
void BM_small_fraction_mul_add(benchmark::State& state) {
  const PyValue a = py_fraction_small(3, 4), b = py_fraction_small(5, 7), c = py_fraction_small(1, 3);
  for (auto _ : state) {
    PyResult p = py_mul(a, b);
    PyResult s = py_add(p.value(), c);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_small_fraction_mul_add);

void BM_tuple_of_three_new_and_drop(benchmark::State& state) {
  for (auto _ : state) {
    PyValue t = py_tuple_new({PyValue::from_float(1.0), PyValue::from_float(2.0), PyValue::from_float(3.0)});
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_tuple_of_three_new_and_drop);

void BM_short_str_new_and_drop(benchmark::State& state) {
  for (auto _ : state) {
    PyValue v = py_str_new("scalene");
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_short_str_new_and_drop);

// set((3, 4, 5)) as a triangle's sides are counted.
void BM_set_of_three(benchmark::State& state) {
  const PyValue sides = py_tuple_new({PyValue::from_int(3), PyValue::from_int(4), PyValue::from_int(5)});
  for (auto _ : state) {
    PyResult s = py_set(sides);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_set_of_three);

// for x in (1.0, 2.0): the loop over a point's coordinates.
void BM_iterate_pair_tuple(benchmark::State& state) {
  const PyValue point = py_tuple_new({PyValue::from_float(1.0), PyValue::from_float(2.0)});
  for (auto _ : state) {
    PyIter it = py_iter(point).release_value();
    double sum = 0;
    while (std::optional<PyValue> v = py_iter_next(it)) sum += v->as_float();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_iterate_pair_tuple);

}  // namespace
}  // namespace merido
