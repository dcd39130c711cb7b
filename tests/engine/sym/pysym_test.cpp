// The runtime's operators on symbolic values, through the runtime's own
// operator entries. Rows are the operator rules worked by hand; the
// coefficient of x*0.1 is the exact binary value of 0.1.
#include "engine/sym/pysym.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/runtime/pyrepr.hpp"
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
  EXPECT_FALSE(py_sym_binop(i(1), i(2), "+").has_value());
  EXPECT_FALSE(py_sym_binop(f(1.5), py_str_new("a"), "*").has_value());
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
  (void)py_sym_binop(ex(x), i(1), "+");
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

}  // namespace
}  // namespace merido
