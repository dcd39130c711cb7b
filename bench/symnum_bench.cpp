// The symbolic module's N, sign and expand, and the float value of an
// expression, on plain cases (no digit lost to cancellation, no number beyond
// the double range, sums of a few terms): the cases whose results and speed the
// certified evaluation must leave as they were. Built against an earlier tree
// as well, it gives the before-and-after table of a change (only the runtime's
// entries and the canonical constructors are used).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/runtime/pymethods.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

SymExpr num(long n) { return SymExpr::integer(n); }
SymExpr sym(const char* name) { return SymExpr::symbol(name); }
SymExpr fn(FunctionKind k, SymExpr a) { return sym_func(k, std::move(a)); }

// pi/4, sqrt(2) + sin(1)*exp(2), and a sum of twenty function terms.
std::vector<SymExpr> plain_values() {
  std::vector<SymExpr> out;
  out.push_back(sym_div(SymExpr::pi(), num(4)));
  out.push_back(sym_sum({sym_sqrt(num(2)), sym_mul(fn(FunctionKind::Sin, num(1)), fn(FunctionKind::Exp, num(2)))}));
  std::vector<SymExpr> terms;
  for (long k = 1; k <= 20; ++k) {
    terms.push_back(sym_mul(fn(FunctionKind::Log, num(k + 1)), fn(FunctionKind::Atan, num(k))));
  }
  out.push_back(sym_sum(std::move(terms)));
  return out;
}

void run_function(benchmark::State& state, const char* name, const SymExpr& e) {
  const PyValue args[] = {py_from_sym(e)};
  for (auto _ : state) benchmark::DoNotOptimize(py_sympy_call(name, args));
}

void BM_N_pi_over_4(benchmark::State& state) { run_function(state, "N", plain_values()[0]); }
BENCHMARK(BM_N_pi_over_4);

void BM_N_four_functions(benchmark::State& state) { run_function(state, "N", plain_values()[1]); }
BENCHMARK(BM_N_four_functions);

void BM_N_sum_of_twenty_terms(benchmark::State& state) { run_function(state, "N", plain_values()[2]); }
BENCHMARK(BM_N_sum_of_twenty_terms);

void BM_sign_pi_minus_4(benchmark::State& state) {
  run_function(state, "sign", sym_sum({SymExpr::pi(), num(-4)}));
}
BENCHMARK(BM_sign_pi_minus_4);

void BM_sign_sum_of_twenty_terms(benchmark::State& state) {
  run_function(state, "sign", sym_sum({plain_values()[2], num(-30)}));
}
BENCHMARK(BM_sign_sum_of_twenty_terms);

void BM_float_of_twenty_terms(benchmark::State& state) {
  const SymExpr e = plain_values()[2];
  for (auto _ : state) benchmark::DoNotOptimize(sym_eval_float(e, SymLookup()));
}
BENCHMARK(BM_float_of_twenty_terms);

void run_expand(benchmark::State& state, const SymExpr& e) {
  const PyValue v = py_from_sym(e);
  for (auto _ : state) benchmark::DoNotOptimize(py_call_method(v, "expand", {}));
}

void BM_expand_x_plus_1_to_the_20th(benchmark::State& state) {
  run_expand(state, sym_pow(sym_sum({sym("x"), num(1)}), num(20)));
}
BENCHMARK(BM_expand_x_plus_1_to_the_20th)->Unit(benchmark::kMicrosecond);

void BM_expand_x_y_z_to_the_10th(benchmark::State& state) {
  run_expand(state, sym_pow(sym_sum({sym("x"), sym("y"), sym("z")}), num(10)));
}
BENCHMARK(BM_expand_x_y_z_to_the_10th)->Unit(benchmark::kMicrosecond);

void BM_expand_four_factors(benchmark::State& state) {
  run_expand(state, sym_product({sym("x"), sym_sum({sym("y"), num(1)}), sym_sum({sym("z"), num(2)}),
                                 sym_sum({sym("t"), sym_sqrt(num(2))})}));
}
BENCHMARK(BM_expand_four_factors)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace merido
