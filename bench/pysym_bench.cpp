// The runtime's symbolic values: (x + 1)**512 as a Poly by the ** operator
// (512 coefficient-list products) and from its expression (the coefficient
// lists of the expression power), and + of two Exprs of 1,000 terms each.
// bench/python/pysym.py runs the same coefficient-list products and the same
// term collection in CPython.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

void BM_poly_power_512(benchmark::State& state) {
  const PyValue p = py_from_poly(poly_from_coeffs("x", {1, 1}));
  const PyValue n = PyValue::from_int(512);
  for (auto _ : state) benchmark::DoNotOptimize(py_pow(p, n));
}
BENCHMARK(BM_poly_power_512)->Unit(benchmark::kMillisecond);

void BM_poly_from_expression_power_512(benchmark::State& state) {
  const SymExpr e = sym_pow(sym_sum({SymExpr::symbol("x"), SymExpr::integer(1)}), SymExpr::integer(512));
  for (auto _ : state) {
    SymWorkScope scope;
    auto p = poly_from_expr(e, "x");
    if (p.is_error() || sym_work_spent()) state.SkipWithError("no Poly");
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_poly_from_expression_power_512)->Unit(benchmark::kMillisecond);

// sum over k < 1000 of (k + offset) * x_k.
PyValue thousand_terms(int offset) {
  std::vector<SymExpr> terms;
  for (int k = 0; k < 1000; ++k) {
    terms.push_back(sym_mul(SymExpr::integer(k + offset), SymExpr::symbol("x" + std::to_string(k))));
  }
  return py_from_sym(sym_sum(std::move(terms)));
}

void BM_add_two_1000_term_exprs(benchmark::State& state) {
  const PyValue a = thousand_terms(1);
  const PyValue b = thousand_terms(-1);
  for (auto _ : state) benchmark::DoNotOptimize(py_add(a, b));
}
BENCHMARK(BM_add_two_1000_term_exprs)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
