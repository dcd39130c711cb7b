// Canonical sums and products at sizes far beyond what a formula reaches: a
// sum of 10,000 terms in which every key comes four times, a product of 1,000
// factors in which every base comes four times, and their text and value.
// bench/python/sym.py runs the same collection steps (coefficients in a map,
// exact fractions, a sort of the result) in CPython.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/sym/symprint.hpp"
#include "engine/sym/sympow.hpp"

namespace merido {
namespace {

// k-th of n terms: (k % 7 + 1) * x_(k % (n / 4)).
std::vector<SymExpr> sum_terms(int n) {
  std::vector<SymExpr> terms;
  terms.reserve(n);
  for (int k = 0; k < n; ++k) {
    SymExpr x = SymExpr::symbol("x" + std::to_string(k % (n / 4)));
    terms.push_back(sym_mul(SymExpr::integer(k % 7 + 1), std::move(x)));
  }
  return terms;
}

// k-th of n factors: x_(k % (n / 4)) ** (k % 5 + 1).
std::vector<SymExpr> product_factors(int n) {
  std::vector<SymExpr> factors;
  factors.reserve(n);
  for (int k = 0; k < n; ++k) {
    SymExpr x = SymExpr::symbol("x" + std::to_string(k % (n / 4)));
    factors.push_back(sym_pow(std::move(x), SymExpr::integer(k % 5 + 1)));
  }
  return factors;
}

SymLookup index_lookup() {
  // x_i is 1 + i / 1000.
  return [](std::string_view name) -> std::optional<double> {
    return 1.0 + std::stoi(std::string(name.substr(1))) / 1000.0;
  };
}

void BM_sum_10000_terms(benchmark::State& state) {
  const std::vector<SymExpr> terms = sum_terms(10000);
  for (auto _ : state) benchmark::DoNotOptimize(sym_sum(terms));
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_sum_10000_terms)->Unit(benchmark::kMillisecond);

void BM_product_1000_factors(benchmark::State& state) {
  const std::vector<SymExpr> factors = product_factors(1000);
  for (auto _ : state) benchmark::DoNotOptimize(sym_product(factors));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_product_1000_factors)->Unit(benchmark::kMillisecond);

void BM_text_of_sum(benchmark::State& state) {
  const SymExpr sum = sym_sum(sum_terms(10000));
  for (auto _ : state) benchmark::DoNotOptimize(sym_to_string(sum));
}
BENCHMARK(BM_text_of_sum)->Unit(benchmark::kMillisecond);

void BM_text_of_product(benchmark::State& state) {
  const SymExpr product = sym_product(product_factors(1000));
  for (auto _ : state) benchmark::DoNotOptimize(sym_to_string(product));
}
BENCHMARK(BM_text_of_product)->Unit(benchmark::kMillisecond);

void BM_value_of_sum(benchmark::State& state) {
  const SymExpr sum = sym_sum(sum_terms(10000));
  const SymLookup lookup = index_lookup();
  for (auto _ : state) benchmark::DoNotOptimize(sym_eval_float(sum, lookup));
}
BENCHMARK(BM_value_of_sum)->Unit(benchmark::kMillisecond);

void BM_value_of_product(benchmark::State& state) {
  const SymExpr product = sym_product(product_factors(1000));
  const SymLookup lookup = index_lookup();
  for (auto _ : state) benchmark::DoNotOptimize(sym_eval_float(product, lookup));
}
BENCHMARK(BM_value_of_product)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
