// The calculus behind the symbolic module: the derivative of a product of 50
// sums (x + 1)(x + 2)...(x + 50) by the product rule, the expansion of
// (x + y + z)**20 by 20 products of expanded sums, and S of a 300-character
// formula (the reader and the runtime value). bench/python/symcalc.py runs the
// same product rule and the same repeated products with exact fractions in
// CPython; S's steps are those of bench/python/symread.py.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/formula_texts.hpp"
#include "engine/runtime/py.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

SymExpr fifty_factor_product() {
  std::vector<SymExpr> factors;
  for (long k = 1; k <= 50; ++k) factors.push_back(sym_sum({SymExpr::symbol("x"), SymExpr::integer(k)}));
  return sym_product(std::move(factors));
}

void BM_diff_of_a_50_factor_product(benchmark::State& state) {
  const SymExpr e = fifty_factor_product();
  if (e.kind() != SymKind::Mul || e.items().size() != 50) state.SkipWithError("not a product of 50 factors");
  for (auto _ : state) {
    SymWorkScope scope;
    benchmark::DoNotOptimize(sym_diff(e, "x"));
  }
}
BENCHMARK(BM_diff_of_a_50_factor_product)->Unit(benchmark::kMicrosecond);

void BM_expand_x_y_z_to_the_20th(benchmark::State& state) {
  const SymExpr e = sym_pow(sym_sum({SymExpr::symbol("x"), SymExpr::symbol("y"), SymExpr::symbol("z")}),
                            SymExpr::integer(20));
  for (auto _ : state) {
    SymWorkScope scope;
    const SymExpr expanded = sym_expand(e);
    if (expanded.kind() != SymKind::Add || expanded.items().size() != 231) state.SkipWithError("not 231 terms");
    benchmark::DoNotOptimize(expanded);
  }
}
BENCHMARK(BM_expand_x_y_z_to_the_20th)->Unit(benchmark::kMillisecond);

void BM_S_of_a_300_character_formula(benchmark::State& state) {
  const PyValue args[] = {py_str_new(bench::formula_300())};
  if (py_sympy_call("S", args).is_error()) state.SkipWithError("S refused the formula");
  for (auto _ : state) benchmark::DoNotOptimize(py_sympy_call("S", args));
}
BENCHMARK(BM_S_of_a_300_character_formula)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace merido
