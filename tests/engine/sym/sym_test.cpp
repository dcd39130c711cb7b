// The symbolic payloads and the hooks the runtime calls before the symbolic
// algebra is built: the operator hook answers "not handled", and the plain
// polynomial and evaluation helpers already give exact results.
#include "engine/sym/pysym.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace merido {
namespace {

TEST(SymHooks, OperatorHookDoesNotHandleAnything) {
  EXPECT_FALSE(py_sym_binop(PyValue::from_int(1), PyValue::from_int(2), "+").has_value());
  EXPECT_FALSE(py_sym_binop(py_from_sym(SymExpr::symbol("x")), PyValue::from_int(2), "*").has_value());
  PyResult r = py_sympy_call("N", {});
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().kind, PyErrorKind::Unsupported);
}

TEST(SymHooks, VariableArguments) {
  EXPECT_EQ(MUST(sym_variable_arg(py_str_new("t"))), "t");
  EXPECT_EQ(MUST(sym_variable_arg(py_from_sym(SymExpr::symbol("x")))), "x");
  auto bad = sym_variable_arg(PyValue::from_int(3));
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(bad.error(), PyError::type("a variable is expected"));
}

TEST(SymPayloads, PolynomialHelpers) {
  // 3 + 2x + 4x^2
  Poly p{"x", {mpq_class(3), mpq_class(2), mpq_class(4)}, std::nullopt};
  EXPECT_EQ(poly_eval_rational(p.coeffs, mpq_class(1, 2)), mpq_class(5));
  EXPECT_EQ(poly_eval_rational({}, mpq_class(7)), mpq_class(0));

  Poly d = poly_diff(p);
  ASSERT_EQ(d.coeffs.size(), 2u);
  EXPECT_EQ(d.coeffs[0], 2);
  EXPECT_EQ(d.coeffs[1], 8);
  EXPECT_TRUE(poly_diff(Poly{"x", {mpq_class(5)}, std::nullopt}).coeffs.empty());

  Poly m = poly_monic(p);
  EXPECT_EQ(m.coeffs[0], mpq_class(3, 4));
  EXPECT_EQ(m.coeffs[2], 1);
  EXPECT_TRUE(poly_monic(Poly{"x", {}, std::nullopt}).coeffs.empty());

  Poly n = poly_neg(p);
  EXPECT_EQ(n.coeffs[1], -2);
  EXPECT_EQ(n.generator, "x");
}

TEST(SymPayloads, NumericValueAndFreeSymbols) {
  SymLookup none;
  EXPECT_EQ(sym_eval_float(SymExpr::pi(), none), 3.141592653589793);
  EXPECT_EQ(sym_eval_float(SymExpr::e(), none), 2.718281828459045);
  // 1/10 is the nearest double 0.1, not the truncated one.
  EXPECT_EQ(sym_eval_float(SymExpr::rational(mpq_class(1, 10)), none), 0.1);
  EXPECT_EQ(sym_eval_float(SymExpr::rational(mpq_class(2, 3)), none), 2.0 / 3.0);

  SymExpr x = SymExpr::symbol("x");
  EXPECT_FALSE(sym_eval_float(x, none).has_value());
  EXPECT_FALSE(sym_eval_float(SymExpr::undefined(), none).has_value());
  EXPECT_FALSE(sym_eval_float(SymExpr::function_node(FunctionKind::Log, SymExpr::integer(0)), none));
  EXPECT_FALSE(sym_eval_float(SymExpr::function_node(FunctionKind::Asin, SymExpr::integer(2)), none));
  EXPECT_FALSE(sym_eval_float(SymExpr::pow_node(SymExpr::integer(-8), SymExpr::rational(mpq_class(1, 3))), none));
  EXPECT_FALSE(sym_eval_float(SymExpr::pow_node(SymExpr::integer(0), SymExpr::integer(-1)), none));

  SymExpr e = sym_sum({sym_mul(SymExpr::integer(2), x), sym_pow(SymExpr::symbol("y"), SymExpr::integer(2)), x});
  EXPECT_EQ(sym_free_symbols(e), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(sym_free_symbols(SymExpr::pi()).empty());
  SymExpr at = sym_substitute(e, {{"x", SymExpr::integer(1)}, {"y", SymExpr::integer(3)}});
  EXPECT_EQ(sym_eval_float(at, none), 12.0);
}

}  // namespace
}  // namespace merido
