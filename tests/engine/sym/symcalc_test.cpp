// Substitution rebuilds through the canonical constructors.
#include "engine/sym/symcalc.hpp"

#include <gtest/gtest.h>

#include "tests/support/sym_support.hpp"

namespace merido {
namespace {

using namespace sym_test;

TEST(SymSubstitute, BindingsActTogether) {
  const E e = 2 * x + pw(y, 2) + x;
  SymExpr at = sym_substitute(e.e, {{"x", SymExpr::integer(1)}, {"y", SymExpr::integer(3)}});
  EXPECT_EQ(sym_to_string(at), "12");
}

}  // namespace
}  // namespace merido
