// Polynomial helpers on exact coefficients.
#include "engine/sym/poly.hpp"

#include <gtest/gtest.h>

namespace merido {
namespace {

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

}  // namespace
}  // namespace merido
