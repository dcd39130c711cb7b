// Builtins on procedure-sized inputs: sorting mixed numbers, summing floats and
// a keyed minimum.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pyops.hpp"

namespace merido {
namespace {

// The shared size of every list here, and the multiplier for the items processed.
constexpr int kItems = 1000;

// Ints, floats and Fractions in about equal shares, from a fixed seed.
PyValue mixed_numbers(int n) {
  // The fixed seed gives the same list on every run, so timings of different builds compare.
  std::mt19937 rng(7);
  std::uniform_int_distribution<long> whole(-100000, 100000);
  std::uniform_real_distribution<double> real(-100000.0, 100000.0);
  // Denominators start at 1, so no Fraction is ever built with a zero denominator.
  std::uniform_int_distribution<long> denominator(1, 997);
  std::vector<PyValue> items;
  items.reserve(n);
  for (int k = 0; k < n; ++k) {
    // `k % 3` picks the kind in turn; for n = 1000, k = 0..999 gives 334 ints, 333 floats and 333
    // Fractions.
    switch (k % 3) {
      case 0: items.push_back(PyValue::from_int(whole(rng))); break;
      case 1: items.push_back(PyValue::from_float(real(rng))); break;
      default: {
        mpq_class q(whole(rng), denominator(rng));
        // GMP requires an mpq_class in canonical form (lowest terms, positive denominator) before
        // it is used in arithmetic.
        q.canonicalize();
        items.push_back(py_fraction_new(std::move(q)));
      }
    }
  }
  return py_list_new(std::move(items));
}

void BM_sorted_mixed_numbers(benchmark::State& state) {
  // The list is built before the loop, so only the sort itself is timed.
  const PyValue items = mixed_numbers(kItems);
  for (auto _ : state) benchmark::DoNotOptimize(py_sorted(items));
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_sorted_mixed_numbers);

void BM_sum_floats(benchmark::State& state) {
  // A separate seed gives 1000 floats in [-1, 1), with mixed signs.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> real(-1.0, 1.0);
  std::vector<PyValue> values;
  for (int k = 0; k < kItems; ++k) values.push_back(PyValue::from_float(real(rng)));
  const PyValue items = py_list_new(std::move(values));
  for (auto _ : state) benchmark::DoNotOptimize(py_sum(items));
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_sum_floats);

void BM_min_with_key(benchmark::State& state) {
  const PyValue items = mixed_numbers(kItems);
  // Each comparison goes through a call of this key, which negates its one argument, so the key
  // call's cost is part of each step.
  const PyValue key = py_function_new([](std::span<const PyValue> args) { return py_neg(args[0]); });
  for (auto _ : state) benchmark::DoNotOptimize(py_min_max_key(items, key, false));
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_min_with_key);

}  // namespace
}  // namespace merido
