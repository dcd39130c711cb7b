// The canonical order, equality, free symbols and predicates of symbolic
// expressions, and the canonical sums and products. Expected structures are
// the algebra's rules worked by hand; each row names the rule it shows.
#include "engine/sym/sym.hpp"

#include <gtest/gtest.h>

#include "tests/support/sym_support.hpp"

namespace merido {
namespace {

using namespace sym_test;

TEST(SymOrder, CanonicalOrderRows) {
  struct Row {
    const char* source;
    E less;
    E greater;
  };
  const Row rows[] = {
      {"Rationals by value", q(-1, 2), 0},
      {"Rationals by value", 0, q(1, 3)},
      {"Rationals by value", q(1, 3), 2},
      {"a Rational before every other variant", 2, pi()},
      {"Pi before E", pi(), euler()},
      {"a prefix first", x, sym("xy")},
      {"names by byte", sym("Y"), x},
      {"sums element by element: [1, x] before [2, x]", x + 1, x + 2},
      {"a shorter product first: [2, x] before [2, x, y]", 2 * x, 2 * x * y},
      {"powers by base, then exponent", pw(x, 2), pw(x, y)},
      {"functions by kind: sin before cos", fn(FunctionKind::Sin, x), fn(FunctionKind::Cos, x)},
      {"functions by kind: cos before exp", fn(FunctionKind::Cos, sym("a")), fn(FunctionKind::Exp, sym("a"))},
      {"symbols before sums", y, x + 1},
      {"sums before products", x + 1, 2 * x},
      {"products before powers", 2 * x, pw(x, 2)},
      {"powers before functions", pw(x, 2), fn(FunctionKind::Sin, x)},
      {"zoo before nan", zoo(), nan()},
      {"nan after everything", fn(FunctionKind::Abs, x), nan()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + ": " + structure(r.less) + " < " + structure(r.greater));
    EXPECT_TRUE(sym_compare(r.less.e, r.greater.e) < 0);
    EXPECT_TRUE(sym_compare(r.greater.e, r.less.e) > 0);
    EXPECT_FALSE(sym_equal(r.less.e, r.greater.e));
  }
}

TEST(SymOrder, EqualityIsStructural) {
  // Built twice by the same steps: equal without sharing a node.
  const E a = x * x + 3 * y;
  const E b = x * x + 3 * y;
  EXPECT_NE(a.e.node(), b.e.node());
  EXPECT_TRUE(sym_equal(a.e, b.e));
  EXPECT_TRUE(sym_compare(a.e, b.e) == 0);
  EXPECT_TRUE(sym_equal(nan().e, nan().e));
  EXPECT_TRUE(sym_equal(q(2, 4).e, q(1, 2).e));
  EXPECT_FALSE(sym_equal(sym("x").e, sym("x1").e));
}

TEST(SymPredicates, FreeSymbolsInOrderOfFirstOccurrence) {
  // Stored as [y*sin(x), x**y]: the product sorts before the power.
  const E e = y * fn(FunctionKind::Sin, x) + pw(x, y);
  ASSERT_EQ(structure(e), "Add[Mul[y, sin[x]], Pow[x, y]]");
  EXPECT_EQ(sym_free_symbols(e.e), (std::vector<std::string>{"y", "x"}));
  std::vector<std::string> names{"x"};
  sym_free_symbols((z + x).e, names);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "z"}));
  EXPECT_TRUE(sym_is_constant((pi() + fn(FunctionKind::Sin, 2)).e));
  EXPECT_FALSE(sym_is_constant(pw(2, x).e));
}

TEST(SymPredicates, SplitCoefficient) {
  struct Row {
    E e;
    const char* coefficient;
    const char* rest;
  };
  const Row rows[] = {
      {-3 * x * y, "-3", "Mul[x, y]"},
      {x * y, "1", "Mul[x, y]"},
      {q(7, 2), "7/2", "1"},
      {pi(), "1", "pi"},
      {2 * x, "2", "x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(structure(r.e));
    auto [c, rest] = sym_split_coefficient(r.e.e);
    EXPECT_EQ(c.get_str(), r.coefficient);
    EXPECT_EQ(structure(rest), r.rest);
  }
}

TEST(SymPredicates, LooksNegativeAndPreferNegated) {
  struct Row {
    const char* source;
    E e;
    bool looks_negative;
    const char* preferred;  // nullptr: none
  };
  const Row rows[] = {
      {"a negative coefficient", -x, true, "x"},
      {"no sign to move", x, false, nullptr},
      {"first non-numeric term of [3, -2*x]", 3 - 2 * x, true, "Add[-3, Mul[2, x]]"},
      {"[-1, x]: the symbol decides", x - 1, false, nullptr},
      {"[y, -x]: y sorts before -x", y - x, false, nullptr},
      {"both terms negative", -x - y, true, "Add[x, y]"},
      // The tie-break: [-x*y, x*z] negated is [-x*z, x*y], which also looks
      // negative and sorts after it, so only the second form moves.
      {"tie-break, the form that sorts first", -x * y + x * z, true, nullptr},
      {"tie-break, the form that sorts second", -x * z + x * y, true, "Add[Mul[-1, x, y], Mul[x, z]]"},
      {"a negative number", -3, true, "3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + ": " + structure(r.e));
    EXPECT_EQ(sym_looks_negative(r.e.e), r.looks_negative);
    auto n = sym_prefer_negated(r.e.e);
    if (r.preferred) {
      ASSERT_TRUE(n.has_value());
      EXPECT_EQ(structure(*n), r.preferred);
    } else {
      EXPECT_FALSE(n.has_value()) << structure(*n);
    }
  }
  EXPECT_TRUE(sym_is_one(SymExpr::rational(mpq_class(3, 3))));
  EXPECT_FALSE(sym_is_one(SymExpr::integer(-1)));
}

TEST(SymSumProduct, CanonicalForms) {
  struct Row {
    const char* source;
    E built;
    const char* structure;
  };
  const Row rows[] = {
      {"empty sum", sym_sum({}), "0"},
      {"empty product", sym_product({}), "1"},
      {"[x, -x]", sym_sum({x.e, (-x).e}), "0"},
      {"[1/2, 1/3]", q(1, 2) + q(1, 3), "5/6"},
      {"[x, 1, x]: like terms merged", sym_sum({x.e, SymExpr::integer(1), x.e}), "Add[1, Mul[2, x]]"},
      {"[2x, 3y, -2x]", sym_sum({(2 * x).e, (3 * y).e, (-2 * x).e}), "Mul[3, y]"},
      {"[y, 2x]: the symbol y before the product", y + 2 * x, "Add[y, Mul[2, x]]"},
      {"one zoo among terms", sym_sum({x.e, zoo().e, SymExpr::integer(3)}), "zoo"},
      {"zoo + zoo", zoo() + zoo(), "nan"},
      {"a nan term", x + nan(), "nan"},
      {"[0, x]", 0 * x, "0"},
      {"0 * zoo", 0 * zoo(), "nan"},
      {"[zoo, 2]", zoo() * 2, "zoo"},
      {"[y, x]", y * x, "Mul[x, y]"},
      {"[2, x, 3]", sym_product({SymExpr::integer(2), x.e, SymExpr::integer(3)}), "Mul[6, x]"},
      {"[1/2, 2]", q(1, 2) * 2, "1"},
      {"[x**2, x**(1/2)]", pw(x, 2) * pw(x, q(1, 2)), "Pow[x, 5/2]"},
      {"[2, x + 1]: distributed", 2 * (x + 1), "Add[2, Mul[2, x]]"},
      {"[2, x + 1, y]: a symbol before a sum", sym_product({SymExpr::integer(2), (x + 1).e, y.e}),
       "Mul[2, y, Add[1, x]]"},
      {"neg(x - 1)", -(x - 1), "Add[1, Mul[-1, x]]"},
      {"neg(-x)", -(-x), "x"},
      {"x / 0", x / 0, "zoo"},
      {"0 / 0", E(0) / 0, "nan"},
      {"x / x", x / x, "1"},
      {"x * x", x * x, "Pow[x, 2]"},
      {"x * x**-1", x * pw(x, -1), "1"},
      {"exp(x) * exp(-x)", fn(FunctionKind::Exp, x) * fn(FunctionKind::Exp, -x), "1"},
      {"E * exp(x)", euler() * fn(FunctionKind::Exp, x), "exp[Add[1, x]]"},
      {"2**(1/2) * 2**(1/2)", sqrt_of(2) * sqrt_of(2), "2"},
      {"2 * 3**(1/2) * 3**(1/2)", 2 * sqrt_of(3) * sqrt_of(3), "6"},
      {"-1 * -1", E(-1) * E(-1), "1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    EXPECT_EQ(structure(r.built), r.structure);
  }
}

TEST(SymSumProduct, DepthIsRecorded) {
  EXPECT_EQ(x.e.depth(), 0u);
  EXPECT_EQ((x + 1).e.depth(), 1u);
  EXPECT_EQ(pw(x + 1, y).e.depth(), 2u);
  E nested = x;
  for (int k = 0; k < 10; ++k) nested = fn(FunctionKind::Sin, nested);
  EXPECT_EQ(nested.e.depth(), 10u);
}

TEST(SymSumProduct, PolynomialTerms) {
  const std::vector<mpq_class> coeffs{0, 3, 0, 1};
  std::size_t pos = 0;
  std::vector<std::string> terms;
  while (auto t = poly_nonzero_term(coeffs, pos, x.e)) terms.push_back(structure(*t));
  EXPECT_EQ(terms, (std::vector<std::string>{"Mul[3, x]", "Pow[x, 3]"}));
  const std::vector<mpq_class> constant{mpq_class(5, 2)};
  pos = 0;
  EXPECT_EQ(structure(*poly_nonzero_term(constant, pos, x.e)), "5/2");
}

}  // namespace
}  // namespace merido
