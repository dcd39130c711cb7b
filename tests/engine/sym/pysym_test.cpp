// The runtime's operators on symbolic values, through the runtime's own
// operator entries. Rows are the operator rules worked by hand; the
// coefficient of x*0.1 is the exact binary value of 0.1.
#include "engine/sym/pysym.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pymethods.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/runtime/pyspecial.hpp"
#include "tests/support/gmp_allocations.hpp"
#include "tests/support/sym_support.hpp"

namespace merido {
namespace {

using namespace sym_test;

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue ex(const E& e) { return py_from_sym(e.e); }
PyValue poly(const char* gen, std::vector<mpq_class> coeffs) { return py_from_poly(poly_from_coeffs(gen, std::move(coeffs))); }

// "type: repr" of a result, "!" and the debug text of an error.
std::string outcome(const PyResult& r) {
  if (r.is_error()) return "!" + py_error_debug_text(r.error());
  return std::string(py_kind_name(r.value().kind())) + ": " + repr(r.value());
}

struct Row {
  const char* source;
  PyValue a;
  const char* op;
  PyValue b;
  const char* want;
};

PyResult apply(const Row& r) {
  const std::string_view op = r.op;
  if (op == "+") return py_add(r.a, r.b);
  if (op == "-") return py_sub(r.a, r.b);
  if (op == "*") return py_mul(r.a, r.b);
  if (op == "/") return py_truediv(r.a, r.b);
  return py_pow(r.a, r.b);
}

void check_rows(std::span<const Row> rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + ": " + repr(r.a) + " " + r.op + " " + repr(r.b));
    EXPECT_EQ(outcome(apply(r)), r.want);
  }
}

TEST(SymOperators, ExpressionArm) {
  const PyValue px = ex(x);
  const Row rows[] = {
      {"an Expr plus an int", px, "+", i(1), "Expr: x + 1"},
      {"a number computed symbolically stays an Expr", px, "-", px, "Expr: 0"},
      {"a float by its exact binary value", px, "*", f(0.1), "Expr: 3602879701896397*x/36028797018963968"},
      {"a str is no operand", px, "+", py_str_new("a"), "!Type(\"unsupported operand for +\")"},
      {"nor is a complex", px, "+", PyValue::from_complex(1, 2), "!Type(\"unsupported operand for +\")"},
      {"nor a NaN", px, "+", f(NAN), "!Type(\"unsupported operand for +\")"},
      {"nor an infinity", f(INFINITY), "*", px, "!Type(\"unsupported operand for *\")"},
      {"division by an exact zero", px, "/", i(0), "Expr: zoo"},
      {"zero divided by zero is zoo here too", ex(0), "/", i(0), "Expr: zoo"},
      {"division by 0.0 is by the exact zero", px, "/", f(0.0), "Expr: zoo"},
      {"a Fraction operand", px, "*", py_fraction_new(mpq_class(2, 3)), "Expr: 2*x/3"},
      {"a bool operand", px, "+", PyValue::from_bool(true), "Expr: x + 1"},
      {"a big int", px, "+", py_int_from_big(mpz_class(1) << 70), "Expr: x + 1180591620717411303424"},
      {"a power", px, "**", i(2), "Expr: x**2"},
      {"a number to an Expr power", i(2), "**", px, "Expr: 2**x"},
      {"a quotient", i(1), "/", px, "Expr: 1/x"},
  };
  check_rows(rows);
  // Two plain numbers never reach the symbolic rule.
  EXPECT_FALSE(py_sym_binop(i(1), i(2), BinaryOp::Add).has_value());
  EXPECT_FALSE(py_sym_binop(f(1.5), py_str_new("a"), BinaryOp::Mul).has_value());
}

TEST(SymOperators, PolyArm) {
  const PyValue px = poly("x", {0, 1});
  const Row rows[] = {
      {"a Poly plus 1", px, "+", i(1), "Poly: Poly(x + 1, x, domain='QQ')"},
      {"1 minus a Poly, in its generator", i(1), "-", px, "Poly: Poly(-x + 1, x, domain='QQ')"},
      {"a Poly times a Poly", px, "*", px, "Poly: Poly(x**2, x, domain='QQ')"},
      {"a Poly plus the Expr y", px, "+", ex(y), "Expr: x + y"},
      {"a Poly plus an Expr in its generator", px, "+", ex(2 * x), "Poly: Poly(3*x, x, domain='QQ')"},
      {"a Poly divided by 2", px, "/", i(2), "Expr: x/2"},
      {"** 2", px, "**", i(2), "Poly: Poly(x**2, x, domain='QQ')"},
      {"** 2.0", px, "**", f(2.0), "Poly: Poly(x**2, x, domain='QQ')"},
      {"** 0", px, "**", i(0), "Poly: Poly(1, x, domain='QQ')"},
      {"** 512", px, "**", i(512), "Poly: Poly(x**512, x, domain='QQ')"},
      {"** 513 is an Expr power", px, "**", i(513), "Expr: x**513"},
      {"** -1", px, "**", i(-1), "Expr: 1/x"},
      {"** 2.5", px, "**", f(2.5), "Expr: x**(5/2)"},
      {"a number to a Poly power", i(2), "**", px, "Expr: 2**x"},
      {"a Poly plus a str", px, "+", py_str_new("a"), "!Type(\"cannot use str as an expression\")"},
      {"a str minus a Poly", py_str_new("a"), "-", px, "!Type(\"cannot use str as an expression\")"},
      {"a Poly plus None", px, "*", PyValue(), "!Type(\"cannot use NoneType as an expression\")"},
      {"a Poly plus a NaN", px, "+", f(NAN), "!Type(\"cannot use float as an expression\")"},
      {"a Poly plus 0.5, exactly", px, "+", f(0.5), "Poly: Poly(x + 1/2, x, domain='QQ')"},
      {"the zero Poly", px, "-", px, "Poly: Poly(0, x, domain='QQ')"},
  };
  check_rows(rows);
}

// Polys of different generators used to be combined as they stood (x + y
// gave 2*x), and a Poly with expression coefficients counted as zero.
TEST(SymOperators, MendedPolyOperands) {
  const PyValue px = poly("x", {0, 1});
  const PyValue py_ = poly("y", {0, 1});
  // Poly(x, "y"): a constant in y whose coefficient is the expression x.
  const PyValue x_in_y = py_from_poly(Poly{"y", {}, std::vector<SymExpr>{x.e}});
  const Row rows[] = {
      {"another generator goes the expression way", px, "+", py_, "Expr: x + y"},
      {"another generator's constant converts", px, "*", poly("y", {3}), "Poly: Poly(3*x, x, domain='QQ')"},
      {"expression coefficients are not zero", x_in_y, "+", i(1), "Expr: x + 1"},
      {"nor on the right", px, "*", x_in_y, "Expr: x**2"},
      {"nor in a power", x_in_y, "**", i(2), "Expr: x**2"},
  };
  check_rows(rows);
  const PyResult negated = py_neg(x_in_y);
  ASSERT_FALSE(negated.is_error());
  EXPECT_EQ(sym_to_string(poly_as_expr(py_poly_of(negated.value()))), "-x");
}

TEST(SymOperators, WorkAllowanceAndDepth) {
  // A Poly of degree 512 to the power 512 needs about 3.4e10 coefficient
  // products: refused before the first one.
  std::vector<mpq_class> coeffs(513, mpq_class(1));
  const PyValue p = poly("x", coeffs);
  EXPECT_EQ(outcome(py_pow(p, i(512))), "!Unsupported(\"symbolic work limit\")");
  // The allowance belongs to one entry: the next operator has its own.
  EXPECT_EQ(outcome(py_add(p, i(1))).substr(0, 10), "Poly: Poly");
  // 1000 levels pass, 1001 fail.
  E nested = x;
  for (int k = 0; k < 999; ++k) nested = fn(FunctionKind::Sin, nested);
  ASSERT_EQ(nested.e.depth(), 999u);
  const PyResult at_limit = py_add(ex(nested), i(1));
  ASSERT_FALSE(at_limit.is_error());
  EXPECT_EQ(py_sym_of(at_limit.value()).depth(), 1000u);
  const PyValue deeper = py_from_sym(fn(FunctionKind::Sin, nested).e);
  EXPECT_EQ(outcome(py_add(deeper, i(1))), "!Unsupported(\"an expression nested beyond 1000 levels\")");
  // The runtime's own work count does not move for symbolic work.
  const std::uint64_t before = work_count();
  (void)py_sym_binop(ex(x), i(1), BinaryOp::Add);
  EXPECT_EQ(work_count(), before);
}

TEST(SymValues, ConversionsAndRuntimeHooks) {
  EXPECT_EQ(sym_to_string(MUST(py_to_sym(poly("t", {1, 0, 2})))), "2*t**2 + 1");
  EXPECT_EQ(sym_to_string(MUST(py_to_sym(f(0.5)))), "1/2");
  EXPECT_EQ(sym_to_string(MUST(py_to_sym(py_fraction_new(mpq_class(-3, 4))))), "-3/4");
  const auto refused = py_to_sym(py_str_new("x"));
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.error(), PyError::type("cannot use str as an expression"));
  EXPECT_FALSE(py_sym_operand(f(INFINITY)).has_value());
}

TEST(SymValues, VariableArguments) {
  EXPECT_EQ(MUST(sym_variable_arg(py_str_new("t"))), "t");
  EXPECT_EQ(MUST(sym_variable_arg(ex(x))), "x");
  auto bad = sym_variable_arg(i(3));
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(bad.error(), PyError::type("a variable is expected"));
  EXPECT_TRUE(sym_variable_arg(ex(2 * x)).is_error());
}

// ---- the functions of the symbolic module ----

PyResult call(std::string_view name, std::vector<PyValue> args) { return py_sympy_call(name, args); }
PyValue s(std::string_view t) { return py_str_new(t); }

TEST(SympyFunctions, SOfAPolyIsThatPoly) {
  const PyValue p = poly("x", {1, 1});
  const PyResult r = call("S", {p});
  ASSERT_FALSE(r.is_error());
  EXPECT_EQ(r.value().object(), p.object());
}

TEST(SympyFunctions, PolyKeepsExpressionCoefficients) {
  // x in y is a constant whose coefficient is no number.
  const PyResult r = call("Poly", {ex(x), s("y")});
  ASSERT_FALSE(r.is_error());
  const Poly& q = py_poly_of(r.value());
  EXPECT_EQ(q.gen, "y");
  EXPECT_TRUE(q.coeffs.empty());
  ASSERT_TRUE(q.expr_coeffs.has_value());
  ASSERT_EQ(q.expr_coeffs->size(), 1u);
  EXPECT_EQ(sym_to_string((*q.expr_coeffs)[0]), "x");
  // a*x**2 + x in x: the entries in order, none dropped inside.
  const PyResult ax = call("Poly", {ex(sym("a") * pw(x, 2) + 1), s("x")});
  ASSERT_FALSE(ax.is_error());
  const auto& c = *py_poly_of(ax.value()).expr_coeffs;
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(sym_to_string(c[0]) + " " + sym_to_string(c[1]) + " " + sym_to_string(c[2]), "1 0 a");
  // Such a Poly under a new generator is read again from its expression:
  // a*x**2 + 1 in a is x**2*a + 1.
  EXPECT_EQ(outcome(call("Poly", {ax.value(), s("a")})), "Poly: Poly(a*x**2 + 1, a, domain='QQ')");
}

TEST(SympyFunctions, MethodsGiveWhatTheModuleGives) {
  const PyValue e = ex(pw(x, 3) + x);
  auto method = [&](std::string_view name, std::vector<PyValue> args) {
    return outcome(py_call_special_method(e, name, args, PyKwargs()));
  };
  EXPECT_EQ(method("diff", {s("x")}), "Expr: 3*x**2 + 1");
  EXPECT_EQ(method("diff", {s("x")}), outcome(call("diff", {e, s("x")})));
  EXPECT_EQ(method("diff", {ex(x), i(2)}), outcome(call("diff", {e, s("x"), i(2)})));
  EXPECT_EQ(method("evalf", {i(50)}), outcome(call("N", {e})));
  EXPECT_EQ(method("expand", {}), "Expr: x**3 + x");
  const PyValue pi_e = ex(pi());
  EXPECT_EQ(outcome(py_call_special_method(pi_e, "evalf", std::vector<PyValue>{i(50)}, PyKwargs())),
            "float: 3.141592653589793");
  EXPECT_EQ(method("subs", {s("x"), i(2)}), "Expr: 10");
  EXPECT_EQ(method("subs", {py_dict_new({{s("x"), i(2)}})}), "Expr: 10");
}

// diff takes counts up to 2**64 - 1; a derivative that reaches 0 or nan ends
// there (one that never does stops at the symbolic work limit: tests/e2e/sym).
TEST(SympyFunctions, DiffCountsAndTheWorkLimit) {
  const PyValue cube = ex(pw(x, 3));
  const PyValue huge = i(1'000'000'000'000'000'000);
  EXPECT_EQ(outcome(call("diff", {cube, s("x"), huge})), "Expr: 0");
  EXPECT_EQ(outcome(call("diff", {cube, s("x"), f(1e300)})), "Expr: 0");
  EXPECT_EQ(outcome(call("diff", {ex(zoo()), s("x"), huge})), "Expr: nan");
  EXPECT_EQ(outcome(call("diff", {cube, s("x"), f(2.9)})), "Expr: 6*x");
  EXPECT_EQ(outcome(call("diff", {cube, s("x"), f(NAN)})), "Expr: x**3");
  EXPECT_EQ(outcome(call("diff", {cube, s("x"), f(-5.0)})), "Expr: x**3");
  // A bool and a big int are no counts: they are read as variables.
  EXPECT_EQ(outcome(call("diff", {cube, s("x"), PyValue::from_bool(true)})),
            "!Type(\"a variable is expected\")");
  EXPECT_EQ(outcome(call("diff", {cube, s("x"), py_int_from_big(mpz_class(1) << 70)})),
            "!Type(\"a variable is expected\")");
}

// Every node made pays for itself and its parts: repeated derivatives and a
// long expansion, whose cost grows with what they have already made, end at
// the work limit after a bounded amount of work (the GMP bytes allocated on
// the way stand for it; each went on for several times as long before).
TEST(SympyFunctions, GrowingDerivativesAndExpansionsStopEarly) {
  const std::string limit = "!Unsupported(\"symbolic work limit\")";
  const E root7 = pw(2, q(1, 7));
  const E root5 = pw(3, q(1, 5));
  struct Row {
    const char* source;
    std::function<PyResult()> run;
    std::size_t megabytes;  // about half as much again as they take
  };
  const Row rows[] = {
      {"diff(x**x, x, 30)", [&] { return call("diff", {ex(pw(x, x)), s("x"), i(30)}); }, 30},
      {"diff(diff(diff(diff(exp(x**x), x, 5), x, 5), x, 5), x, 5)",
       [&] {
         PyResult r = ex(fn(FunctionKind::Exp, pw(x, x)));
         for (int k = 0; k < 4 && !r.is_error(); ++k) r = call("diff", {r.value(), s("x"), i(5)});
         return r;
       },
       30},
      {"expand((x + 2**(1/7) + 3**(1/5))**60)",
       [&] { return py_call_method(ex(pw(x + root7 + root5, 60)), "expand", {}); }, 50},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    test::GmpAllocations allocations;
    EXPECT_EQ(outcome(r.run()), limit);
    EXPECT_LT(allocations.bytes(), r.megabytes << 20);
  }
}

TEST(SympyFunctions, ResultsWithinTheDepth) {
  // A result nested beyond 1000 levels is refused: sin(...sin(x)...) with
  // x bound to sin(x) gains a level.
  E nested = x;
  for (int k = 0; k < 1000; ++k) nested = fn(FunctionKind::Sin, nested);
  ASSERT_EQ(nested.e.depth(), 1000u);
  const PyValue n = ex(nested);
  EXPECT_EQ(outcome(py_call_special_method(n, "subs", std::vector<PyValue>{s("x"), ex(fn(FunctionKind::Sin, x))},
                                           PyKwargs())),
            "!Unsupported(\"an expression nested beyond 1000 levels\")");
  EXPECT_EQ(outcome(call("diff", {n, s("y")})), "Expr: 0");
}

// Exact numbers pay the allowance by their size, and one beyond 2**22 bits
// spends it at once: each request below is refused with the work limit after
// a few megabytes, where it went on to gigabytes (or to a trial division of a
// 4-million-bit number by 9,592 primes) before. The sizes: 2**4194304 has
// 4,194,305 bits; (x + 2**4194304)**2 already needs 2**8388608.
TEST(SymOperators, BigExactNumbersStayWithinTheAllowance) {
  const PyValue big2 = py_int_from_big(mpz_class(1) << 4194304);
  const std::string limit = "!Unsupported(\"symbolic work limit\")";
  struct Row {
    const char* source;
    std::function<PyResult()> run;
  };
  const Row rows[] = {
      {"expand (x + 2**4194304)**64",
       [&] {
         const PyValue e = MUST(py_pow(MUST(py_add(ex(x), big2)), i(64)));
         return py_call_method(e, "expand", {});
       }},
      {"expand (x + 2**4194304)**16",
       [&] {
         const PyValue e = MUST(py_pow(MUST(py_add(ex(x), big2)), i(16)));
         return py_call_method(e, "expand", {});
       }},
      {"Poly(2**4194304*x + 1, x)**8",
       [&] {
         const PyValue p = MUST(call("Poly", {MUST(py_add(MUST(py_mul(big2, ex(x))), i(1))), s("x")}));
         return py_pow(p, i(8));
       }},
      {"sqrt(3**2646000 + 1)",
       [&] {
         const PyValue n = MUST(py_add(MUST(py_pow(i(3), i(2646000))), i(1)));
         return call("sqrt", {n});
       }},
      {"S of ten nested powers multiplied",
       [&] {
         std::string text = "(((2^64)^64)^64)^16";
         for (int k = 1; k < 10; ++k) text += "*(((2^64)^64)^64)^16";
         return call("S", {s(text)});
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    test::GmpAllocations allocations;
    EXPECT_EQ(outcome(r.run()), limit);
    EXPECT_LT(allocations.bytes(), std::size_t{64} << 20);
  }
  // One such power from a short text is within the allowance.
  const PyResult one = call("S", {s("(((2^64)^64)^64)^16")});
  ASSERT_FALSE(one.is_error());
  EXPECT_EQ(py_sym_of(one.value()).rational_value(), mpq_class(mpz_class(1) << 4194304));
}

// ---- strict evaluation ----

SymLookup bind_x(double v) {
  return [v](std::string_view name) -> std::optional<double> {
    if (name == "x") return v;
    return std::nullopt;
  };
}

// The strict value as text: the number, or the error's name.
std::string strict(const E& e, const SymLookup& lookup) {
  auto r = sym_eval_strict(e.e, lookup);
  if (!r.is_error()) return py_float_repr(r.value());
  switch (r.error()) {
    case EvalError::DivideByZero: return "DivideByZero";
    case EvalError::NotNumeric: return "NotNumeric";
    case EvalError::Domain: return "Domain";
    case EvalError::Uncertain: return "Uncertain";
  }
  return "?";
}

std::string loose(const E& e, const SymLookup& lookup) {
  auto v = sym_eval_float(e.e, lookup);
  return v ? py_float_repr(*v) : "none";
}

TEST(SymEvalStrict, AgainstTheFloatEvaluator) {
  using F = FunctionKind;
  const E huge_power = pw(x, big("1099511627776"));  // x**(2**40)
  struct StrictRow {
    const char* source;
    E e;
    std::optional<double> at;
    const char* strict;
    const char* loose;
  };
  const StrictRow rows[] = {
      // Where the two evaluators differ.
      {"log(x) at 0", fn(F::Log, x), 0.0, "-inf", "none"},
      {"csc(x) at 0", fn(F::Csc, x), 0.0, "DivideByZero", "none"},
      {"cot(x) at 0", fn(F::Cot, x), 0.0, "DivideByZero", "none"},
      {"x**(2**40) at 1: the exponent taken whole", huge_power, 1.0, "1.0", "none"},
      {"x**(-(2**40)) at 2", pw(x, -E(big("1099511627776"))), 2.0, "0.0", "none"},
      {"sec(x) near pi/2 is finite", fn(F::Sec, x), 1.5707963267948966, "1.633123935319537e+16",
       "1.633123935319537e+16"},
      // The errors.
      {"1/x at 0", pw(x, -1), 0.0, "DivideByZero", "none"},
      {"x**(-1/3) at 0", pw(x, q(-1, 3)), 0.0, "DivideByZero", "none"},
      {"sqrt(x) at -2", sqrt_of(x), -2.0, "Domain", "none"},
      {"x**(1/3) at -8", pw(x, q(1, 3)), -8.0, "Domain", "none"},
      {"asin(x) at 2", fn(F::Asin, x), 2.0, "Domain", "none"},
      {"acos(x) at -2", fn(F::Acos, x), -2.0, "Domain", "none"},
      {"log(x) at -1", fn(F::Log, x), -1.0, "Domain", "none"},
      {"an unbound symbol", x + y, 1.0, "NotNumeric", "none"},
      {"zoo", zoo(), std::nullopt, "NotNumeric", "none"},
      {"nan", nan(), std::nullopt, "NotNumeric", "none"},
      // A NaN has no certain value at any precision.
      {"asin(NaN)", fn(F::Asin, x), NAN, "Uncertain", "none"},
      {"log(NaN)", fn(F::Log, x), NAN, "Uncertain", "none"},
      // Values.
      {"a rational beyond the double range rounds to inf", big(("1" + std::string(400, '0')).c_str()), std::nullopt, "inf",
       "none"},
      {"pi + E", pi() + euler(), std::nullopt, "5.859874482048838", "5.859874482048838"},
      {"x**3 at 2", pw(x, 3), 2.0, "8.0", "8.0"},
      {"x**(-2) at 2", pw(x, -2), 2.0, "0.25", "0.25"},
      {"x**x at 2: a float power", pw(x, x), 2.0, "4.0", "4.0"},
      {"Abs(x) at -3", fn(F::Abs, x), -3.0, "3.0", "3.0"},
  };
  for (const StrictRow& r : rows) {
    const SymLookup lookup = r.at ? bind_x(*r.at) : SymLookup();
    EXPECT_EQ(strict(r.e, lookup), r.strict) << r.source;
    EXPECT_EQ(loose(r.e, lookup), r.loose) << r.source;
  }
}

}  // namespace
}  // namespace merido
