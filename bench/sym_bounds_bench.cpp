// Symbolic requests that must end within a second and a few tens of megabytes
// however they are posed, from tests/e2e/sym/evaluation_bounds.table: N of a
// sine of a huge argument (its reduction is not affordable, the answer NaN),
// N of values past either end of the floats, and a derivative and an expansion
// that outgrow the work allowance (the work limit). Each runs once a line;
// every entry goes through the symbolic module's functions as the runtime
// calls them. Built against an earlier tree (only the runtime's entries and
// the canonical constructors are used) it gives the before-and-after table;
// there, leave out with --benchmark_filter the sines of exp(10**12), which
// ended the process.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "engine/runtime/pymethods.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

SymExpr num(long n) { return SymExpr::integer(n); }
SymExpr big(const char* digits) { return SymExpr::rational(mpq_class(mpz_class(digits))); }
SymExpr fn(FunctionKind k, SymExpr a) { return sym_func(k, std::move(a)); }
SymExpr x() { return SymExpr::symbol("x"); }

// The text of the result of one call, or of its error.
std::string outcome(const PyResult& r) {
  if (r.is_error()) return r.error().message;
  if (r.value().is_float()) {
    const double d = r.value().as_float();
    return std::isnan(d) ? "nan" : std::isinf(d) ? (d > 0 ? "inf" : "-inf") : std::to_string(d);
  }
  return r.value().is_sym() ? sym_to_string(py_sym_of(r.value())) : "other";
}

void run_call(benchmark::State& state, const char* name, const SymExpr& e, const char* want) {
  const PyValue args[] = {py_from_sym(e)};
  for (auto _ : state) {
    const PyResult r = py_sympy_call(name, args);
    if (outcome(r) != want) state.SkipWithError(("got " + outcome(r)).c_str());
  }
}

void BM_N_sin_exp_10_to_12(benchmark::State& state) {
  run_call(state, "N", fn(FunctionKind::Sin, fn(FunctionKind::Exp, big("1000000000000"))), "nan");
}
BENCHMARK(BM_N_sin_exp_10_to_12)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_sign_sin_exp_10_to_12(benchmark::State& state) {
  run_call(state, "sign", fn(FunctionKind::Sin, fn(FunctionKind::Exp, big("1000000000000"))), "sign");
}
BENCHMARK(BM_sign_sin_exp_10_to_12)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_N_sin_exp_10_to_7(benchmark::State& state) {
  run_call(state, "N", fn(FunctionKind::Sin, fn(FunctionKind::Exp, num(10000000))), "nan");
}
BENCHMARK(BM_N_sin_exp_10_to_7)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_N_sin_10_to_the_million(benchmark::State& state) {
  run_call(state, "N", fn(FunctionKind::Sin, sym_pow(num(10), num(1000000))), "nan");
}
BENCHMARK(BM_N_sin_10_to_the_million)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_N_exp_minus_10_to_19(benchmark::State& state) {
  run_call(state, "N", fn(FunctionKind::Exp, big("-10000000000000000000")), "0.000000");
}
BENCHMARK(BM_N_exp_minus_10_to_19)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_N_tanh_sinh_sinh_22(benchmark::State& state) {
  run_call(state, "N", fn(FunctionKind::Tanh, fn(FunctionKind::Sinh, fn(FunctionKind::Sinh, num(22)))), "1.000000");
}
BENCHMARK(BM_N_tanh_sinh_sinh_22)->Unit(benchmark::kMillisecond)->Iterations(1);

void run_diff(benchmark::State& state, const SymExpr& e, int rounds, int count) {
  const std::string limit = "symbolic work limit";
  for (auto _ : state) {
    PyResult r = py_from_sym(e);
    for (int k = 0; k < rounds && !r.is_error(); ++k) {
      const PyValue args[] = {r.value(), py_str_new("x"), PyValue::from_int(count)};
      r = py_sympy_call("diff", args);
    }
    if (outcome(r) != limit) state.SkipWithError(("got " + outcome(r).substr(0, 60)).c_str());
  }
}

void BM_diff_x_to_the_x_30_times(benchmark::State& state) { run_diff(state, sym_pow(x(), x()), 1, 30); }
BENCHMARK(BM_diff_x_to_the_x_30_times)->Unit(benchmark::kMillisecond)->Iterations(1);

// diff(diff(diff(diff(exp(x**x), x, 5), x, 5), x, 5), x, 5): each call has an
// allowance of its own.
void BM_diff_exp_x_to_the_x_4_by_5(benchmark::State& state) {
  run_diff(state, fn(FunctionKind::Exp, sym_pow(x(), x())), 4, 5);
}
BENCHMARK(BM_diff_exp_x_to_the_x_4_by_5)->Unit(benchmark::kMillisecond)->Iterations(1);

// expand((x + 2**(1/7) + 3**(1/5))**60) outgrows the allowance; that of the
// 44th power (980 terms) still fits.
void run_expand(benchmark::State& state, long power) {
  const SymExpr root7 = sym_pow(num(2), SymExpr::rational(mpq_class(1, 7)));
  const SymExpr root5 = sym_pow(num(3), SymExpr::rational(mpq_class(1, 5)));
  const PyValue v = py_from_sym(sym_pow(sym_sum({x(), root7, root5}), num(power)));
  for (auto _ : state) benchmark::DoNotOptimize(py_call_method(v, "expand", {}));
}

void BM_expand_three_term_sum_to_the_60th(benchmark::State& state) { run_expand(state, 60); }
BENCHMARK(BM_expand_three_term_sum_to_the_60th)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_expand_three_term_sum_to_the_44th(benchmark::State& state) { run_expand(state, 44); }
BENCHMARK(BM_expand_three_term_sum_to_the_44th)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace merido
