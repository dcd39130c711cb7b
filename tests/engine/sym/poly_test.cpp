// Polynomials: arithmetic on exact coefficients and the conversion of
// expressions into coefficient lists. Expected lists are worked by hand.
#include "engine/sym/poly.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/runtime/pyrepr.hpp"
#include "engine/sym/pysym.hpp"
#include "tests/support/sym_support.hpp"

namespace merido {
namespace {

using namespace sym_test;

std::string coeffs_text(const std::vector<mpq_class>& c) {
  std::string out = "[";
  for (std::size_t k = 0; k < c.size(); ++k) out += (k ? ", " : "") + c[k].get_str();
  return out + "]";
}

std::string list_text(const CoeffList& c) {
  std::string out = "[";
  for (std::size_t k = 0; k < c.size(); ++k) out += (k ? ", " : "") + sym_to_string(c[k]);
  return out + "]";
}

// Converts in generator gen and returns the failure's name or the coefficient text, so each row
// compares one string. Any failure other than NotPolynomial is shown as NotRational.
std::string from_expr(const E& e, const char* gen = "x") {
  auto p = poly_from_expr(e.e, gen);
  if (p.is_error()) return p.error() == PolyFailure::NotPolynomial ? "NotPolynomial" : "NotRational";
  return coeffs_text(p.value().coeffs);
}

TEST(Poly, FromExpressions) {
  struct Row {
    const char* source;
    E e;
    const char* want;
  };
  // Worked row: x*(x - 1)/2 expands to x**2/2 - x/2, so [0, -1/2, 1/2] lowest degree first. Powers
  // that are not nonnegative whole numbers, and x**513, give NotPolynomial. A symbol or pi among
  // the coefficients gives NotRational.
  const Row rows[] = {
      {"(x + 1)**3", pw(x + 1, 3), "[1, 3, 3, 1]"},
      {"x**2 + 2*x + 1", pw(x, 2) + 2 * x + 1, "[1, 2, 1]"},
      {"a constant", q(1, 2), "[1/2]"},
      {"zero", 0, "[]"},
      {"x*(x - 1)/2", x * (x - 1) / 2, "[0, -1/2, 1/2]"},
      {"x**-1", pw(x, -1), "NotPolynomial"},
      {"x**(1/2)", sqrt_of(x), "NotPolynomial"},
      {"sin(x)", fn(FunctionKind::Sin, x), "NotPolynomial"},
      {"2**x", pw(2, x), "NotPolynomial"},
      {"x**x", pw(x, x), "NotPolynomial"},
      {"x**513", pw(x, 513), "NotPolynomial"},
      {"sin(y) is a coefficient", fn(FunctionKind::Sin, y), "NotRational"},
      {"a*x + b", sym("a") * x + sym("b"), "NotRational"},
      {"pi*x", pi() * x, "NotRational"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    EXPECT_EQ(from_expr(r.e), r.want);
  }
  // x**512 is accepted while x**513 above is refused. Its list holds 513 entries, the constant
  // term through x**512.
  auto p512 = poly_from_expr(pw(x, 512).e, "x");
  ASSERT_FALSE(p512.is_error());
  EXPECT_EQ(p512.value().coeffs.size(), 513u);
}

// Unlike poly_from_expr, sym_coefficients keeps symbolic coefficients: (x + y)**2 in x gives y**2,
// 2*y, 1. An expression free of x is one constant entry, and log(x) gives no list at all.
TEST(Poly, CoefficientLists) {
  EXPECT_EQ(list_text(*sym_coefficients(pw(x + y, 2).e, "x")), "[y**2, 2*y, 1]");
  EXPECT_EQ(list_text(*sym_coefficients(fn(FunctionKind::Sin, y).e, "x")), "[sin(y)]");
  EXPECT_EQ(list_text(*sym_coefficients((sym("a") * x + sym("b")).e, "x")), "[b, a]");
  // Lists are not trimmed: x - x never reaches here, but a product of lists
  // with zero entries keeps its length.
  EXPECT_EQ(list_text(coeff_list_mul({SymExpr::integer(0), SymExpr::integer(1)}, {y.e, SymExpr::integer(0)})),
            "[0, y, 0]");
  EXPECT_FALSE(sym_coefficients(fn(FunctionKind::Log, x).e, "x").has_value());
  // Symbols are matched by whole name, so "xy" is not found in y*cos(x).
  EXPECT_TRUE(sym_has_symbol((y * fn(FunctionKind::Cos, x)).e, "x"));
  EXPECT_FALSE(sym_has_symbol((y * fn(FunctionKind::Cos, x)).e, "xy"));
}

// Trailing zeros are dropped, so {1, 0, 0} gives [1] and (x + 1) + (-x - 1) gives the empty list.
// The zero polynomial to the power 3 stays empty, while any polynomial to the power 0 is [1].
TEST(Poly, Arithmetic) {
  const Poly x1 = poly_from_coeffs("x", {1, 1});
  EXPECT_EQ(coeffs_text(poly_add(x1, poly_from_coeffs("x", {-1, -1})).coeffs), "[]");
  EXPECT_EQ(coeffs_text(poly_pow(x1, 2).coeffs), "[1, 2, 1]");
  EXPECT_EQ(coeffs_text(poly_pow(x1, 0).coeffs), "[1]");
  EXPECT_EQ(coeffs_text(poly_pow(poly_from_coeffs("x", {}), 3).coeffs), "[]");
  EXPECT_EQ(coeffs_text(poly_mul(x1, poly_from_coeffs("x", {-1, 1})).coeffs), "[-1, 0, 1]");
  EXPECT_EQ(coeffs_text(poly_from_coeffs("x", {1, 0, 0}).coeffs), "[1]");
  EXPECT_EQ(coeffs_text(poly_diff(poly_from_coeffs("x", {7})).coeffs), "[]");
  // The derivative of 5 + 3*x**2 is 6*x, so [0, 6]; a constant's derivative is empty.
  EXPECT_EQ(coeffs_text(poly_diff(poly_from_coeffs("x", {5, 0, 3})).coeffs), "[0, 6]");
  // poly_monic divides by the leading coefficient 2: [4, 0, 2] becomes [2, 0, 1].
  EXPECT_EQ(coeffs_text(poly_monic(poly_from_coeffs("x", {4, 0, 2})).coeffs), "[2, 0, 1]");
  // At x = 1/2: 1 + 2*(1/2) + 3*(1/4) = 11/4. An empty list evaluates to 0 at any point.
  EXPECT_EQ(poly_eval_rational(std::vector<mpq_class>{1, 2, 3}, mpq_class(1, 2)), mpq_class(11, 4));
  EXPECT_EQ(poly_eval_rational({}, mpq_class(7)), 0);
  EXPECT_EQ(coeffs_text(poly_neg(x1).coeffs), "[-1, -1]");
  // The sum takes the left operand's generator.
  EXPECT_EQ(poly_add(poly_from_coeffs("t", {1}), x1).gen, "t");
}

// The zero polynomial is an empty coefficient list. It still prints as 0, monic and diff leave it
// empty, and evaluation gives 0.
TEST(Poly, TheZeroPolynomial) {
  const PyValue zero = py_from_poly(poly_from_coeffs("x", {}));
  EXPECT_EQ(repr(zero), "Poly(0, x, domain='QQ')");
  EXPECT_EQ(sym_to_string(poly_as_expr(py_poly_of(zero))), "0");
  EXPECT_TRUE(poly_monic(py_poly_of(zero)).coeffs.empty());
  EXPECT_TRUE(poly_diff(py_poly_of(zero)).coeffs.empty());
  EXPECT_EQ(poly_eval_rational(py_poly_of(zero).coeffs, mpq_class(3)), 0);
}

// A float converts by its exact value, 0.5 to 1/2, while NaN, a str and x**-1 are refused.
TEST(Poly, OperandsAsPolys) {
  auto half = py_to_poly(PyValue::from_float(0.5), "x");
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(coeffs_text(half->coeffs), "[1/2]");
  EXPECT_FALSE(py_to_poly(PyValue::from_float(NAN), "x").has_value());
  EXPECT_FALSE(py_to_poly(py_str_new("x"), "x").has_value());
  EXPECT_FALSE(py_to_poly(py_from_sym(pw(x, -1).e), "x").has_value());
  EXPECT_EQ(coeffs_text(py_to_poly(py_from_sym((3 * x).e), "x")->coeffs), "[0, 3]");
  // A Poly in another generator: its constant converts, a variable does not.
  EXPECT_EQ(coeffs_text(py_to_poly(py_from_poly(poly_from_coeffs("y", {2})), "x")->coeffs), "[2]");
  EXPECT_FALSE(py_to_poly(py_from_poly(poly_from_coeffs("y", {0, 1})), "x").has_value());
  // expr_coeffs holding y is refused even though the generator is x.
  EXPECT_FALSE(py_to_poly(py_from_poly(Poly{"x", {}, std::vector<SymExpr>{y.e}}), "x").has_value());
}

TEST(Poly, ExpressionOfPolys) {
  EXPECT_EQ(repr(py_from_poly(poly_from_coeffs("x", {1, 2, 1}))), "Poly(x**2 + 2*x + 1, x, domain='QQ')");
  // Expression coefficients: each times its power of the generator.
  const Poly p{"x", {}, std::vector<SymExpr>{pi().e, SymExpr::integer(0), (x * y).e}};
  EXPECT_EQ(sym_to_string(poly_as_expr(p)), "y*x**3 + pi");
  // A Poly in y whose only coefficient is the expression x prints as x in generator y.
  EXPECT_EQ(repr(py_from_poly(Poly{"y", {}, std::vector<SymExpr>{x.e}})), "Poly(x, y, domain='QQ')");
}

}  // namespace
}  // namespace merido
