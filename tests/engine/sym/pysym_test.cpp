// The runtime's symbolic values before the operators reach the algebra: the
// operator hook does not handle anything and the functions are refused.
#include "engine/sym/pysym.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace merido
