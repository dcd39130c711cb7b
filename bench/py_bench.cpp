// The runtime's value hot paths: making and dropping values, cloning containers.
#include <benchmark/benchmark.h>

#include "engine/runtime/py.hpp"

namespace merido {
namespace {

// The counter gives each iteration a different int, so every pass builds a new value rather than
// the same constant.
void BM_int_value(benchmark::State& state) {
  std::int64_t n = 0;
  for (auto _ : state) {
    PyValue v = PyValue::from_int(++n);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_int_value);

void BM_str_new_and_drop(benchmark::State& state) {
  for (auto _ : state) {
    // `v` is destroyed at the end of each pass, so one iteration times a creation and a drop
    // together.
    PyValue v = py_str_new("circle_measures");
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_str_new_and_drop);

void BM_list_of_floats_new_and_drop(benchmark::State& state) {
  // The source vector of range(0) floats, all 1.5, is built once, outside the timed loop.
  std::vector<double> values(static_cast<std::size_t>(state.range(0)), 1.5);
  for (auto _ : state) {
    PyValue v = py_list_from_floats(values);
    benchmark::DoNotOptimize(v);
  }
  // Counting one item per float makes the reported rate per element, so Arg(8) and Arg(1000) can
  // be compared.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_list_of_floats_new_and_drop)->Arg(8)->Arg(1000);

void BM_clone_list(benchmark::State& state) {
  // The two-item list is built once; the loop times only the copy into `c` and its drop.
  PyValue list = py_list_new({PyValue::from_int(1), PyValue::from_int(2)});
  for (auto _ : state) {
    PyValue c = list;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_clone_list);

void BM_iterate_list(benchmark::State& state) {
  std::vector<double> values(1000, 2.0);
  PyValue list = py_list_from_floats(values);
  for (auto _ : state) {
    // Each pass takes a fresh iterator, and the inner loop runs until `next()` yields an empty
    // result, visiting all 1000 items.
    PyIter it = MUST(py_iter(list));
    while (auto v = it.next()) benchmark::DoNotOptimize(*v);
  }
  // 1000 matches the list length above, so the rate is per item visited.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_iterate_list);

void BM_work_tick(benchmark::State& state) {
  for (auto _ : state) {
    // Times one call of `work_tick` per iteration, keeping its status alive.
    PyStatus s = work_tick();
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_work_tick);

}  // namespace
}  // namespace merido
