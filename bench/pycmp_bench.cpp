// Comparisons across numeric kinds and the texts of containers.
#include <benchmark/benchmark.h>

#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

void BM_eq_mixed_kinds(benchmark::State& state) {
  // Each pair crosses numeric kinds except the two equal strings; the third compares 2^70 =
  // 1180591620717411303424 (about 1.18e21) with the float 1e21.
  const PyValue pairs[][2] = {
      {PyValue::from_int(3), PyValue::from_float(3.0)},
      {py_fraction_new(mpq_class(1, 2)), PyValue::from_float(0.5)},
      {py_int_from_big(mpz_class(1) << 70), PyValue::from_float(1e21)},
      {py_str_new("circle"), py_str_new("circle")},
      {PyValue::from_complex(1, 0), PyValue::from_int(1)},
  };
  for (auto _ : state) {
    for (const auto& p : pairs) benchmark::DoNotOptimize(py_eq(p[0], p[1]));
  }
  // 5 is the number of pairs above, so the rate is per comparison.
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_eq_mixed_kinds);

void BM_lt_floats(benchmark::State& state) {
  // One operand is a float and the other an int, so the comparison still crosses kinds.
  const PyValue a = PyValue::from_float(1.5), b = PyValue::from_int(2);
  for (auto _ : state) benchmark::DoNotOptimize(py_lt(a, b));
}
BENCHMARK(BM_lt_floats);

PyValue point_list(int n) {
  std::vector<PyValue> points;
  for (int k = 0; k < n; ++k) {
    // Point k is (k * 0.25, -k / 3.0); for example, k = 3 gives (0.75, -1.0).
    points.push_back(py_tuple_new({PyValue::from_float(k * 0.25), PyValue::from_float(-k / 3.0)}));
  }
  return py_list_new(std::move(points));
}

void BM_repr_point_list(benchmark::State& state) {
  // The list is built once at the range(0) size, and the rate is counted per point.
  const PyValue list = point_list(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(repr(list));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_repr_point_list)->Arg(10)->Arg(1000);

void BM_repr_dict(benchmark::State& state) {
  // Three entries with string keys, two float values and one int value.
  const PyValue dict = py_dict_new({{py_str_new("area"), PyValue::from_float(78.53981633974483)},
                                    {py_str_new("perimeter"), PyValue::from_float(31.41592653589793)},
                                    {py_str_new("count"), PyValue::from_int(4)}});
  for (auto _ : state) benchmark::DoNotOptimize(repr(dict));
}
BENCHMARK(BM_repr_dict);

}  // namespace
}  // namespace merido
