// The canonical order, equality, free symbols and predicates of symbolic
// expressions, and the canonical sums and products. Expected structures are
// the algebra's rules worked by hand; each row names the rule it shows.
#include "engine/sym/sym.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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

// A power rebuilt under another base (Abs(u)**2 is u**2, (2*x)**1 is 2*x,
// 12**(1/2) is 2*sqrt(3), exp(log(y)) is y) merges with the factors of that
// base already there. Expected forms by hand: x*|x|*|x| = x**3,
// sqrt(2x)**2 * x = 2x**2, (12**(1/4))**2 * sqrt(3) = 2*3 = 6,
// exp(x) exp(log(y) - x) y = y**2.
TEST(SymSumProduct, RebuiltPowersMergeAgain) {
  const E abs_x = fn(FunctionKind::Abs, x);
  const E root_2x = sqrt_of(2 * x);
  const E fourth_12 = pw(12, q(1, 4));
  const E exp_x = fn(FunctionKind::Exp, x);
  const E exp_rest = fn(FunctionKind::Exp, fn(FunctionKind::Log, y) - x);
  struct Row {
    const char* source;
    E built;
    const char* structure;
  };
  const Row rows[] = {
      {"(x*|x|)*|x|", (x * abs_x) * abs_x, "Pow[x, 3]"},
      {"x*(|x|*|x|)", x * (abs_x * abs_x), "Pow[x, 3]"},
      {"(|x|*x)*|x|", (abs_x * x) * abs_x, "Pow[x, 3]"},
      {"x*|x|**2 in one list", sym_product({x.e, abs_x.e, abs_x.e}), "Pow[x, 3]"},
      {"x*sqrt(2x)*sqrt(2x)", sym_product({x.e, root_2x.e, root_2x.e}), "Mul[2, Pow[x, 2]]"},
      {"(sqrt(2x)*x)*sqrt(2x)", (root_2x * x) * root_2x, "Mul[2, Pow[x, 2]]"},
      {"12**(1/4)*12**(1/4)*sqrt(3)", sym_product({fourth_12.e, fourth_12.e, sqrt_of(3).e}), "6"},
      {"sqrt(3)*12**(1/4)*12**(1/4)", sym_product({sqrt_of(3).e, fourth_12.e, fourth_12.e}), "6"},
      {"y*exp(x)*exp(log(y) - x)", sym_product({y.e, exp_x.e, exp_rest.e}), "Pow[y, 2]"},
      {"|x|**2 * x**-2", pw(abs_x, 2) * pw(x, -2), "1"},
      {"2*x*sqrt(2x)**-2: 2x/(2x)", sym_product({SymExpr::integer(2), x.e, pw(root_2x, -2).e}), "1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    EXPECT_EQ(structure(r.built), r.structure);
  }
  EXPECT_TRUE(sym_equal(((x * abs_x) * abs_x).e, pw(x, 3).e));
  EXPECT_EQ(structure((x * abs_x) * abs_x - pw(x, 3)), "0");
}

// Products of factors drawn from a pool whose merges rebuild bases: every
// order and grouping of the same factors gives one form, and the difference
// of two of them is 0. The pool holds at most two factors of each base whose
// power is rebuilt under another base, and no sum: with three, equal values
// reached by different merges are different canonical forms by the algebra's
// own rules (|x|**3 against x**2*|x|, (2*x)**(3/2) against 2*x*sqrt(2*x)),
// and a number meets a sum factor by distribution only when it is the only
// other factor. Seeded; the seed and the factors are printed on a failure.
TEST(SymSumProduct, ProductsOfPermutedFactorsHaveOneForm) {
  struct Drawn {
    E factor;
    int group;  // factors of one rebuilt base share a group; 0 is free
  };
  const std::vector<Drawn> pool = {
      {x, 0}, {y, 0}, {2, 0}, {q(-1, 2), 0}, {sqrt_of(x), 0}, {pw(x, 2), 0}, {2 * x, 0}, {sqrt_of(3), 0},
      {pw(2, q(1, 3)), 0}, {pw(y, -1), 0}, {pi(), 0}, {pw(pi(), q(1, 2)), 0},
      {fn(FunctionKind::Abs, x), 1}, {pw(fn(FunctionKind::Abs, x), 3), 1},
      {sqrt_of(2 * x), 2},
      {pw(12, q(1, 4)), 3},
      {euler(), 4}, {fn(FunctionKind::Exp, x), 4}, {fn(FunctionKind::Exp, fn(FunctionKind::Log, y) - x), 4},
      {pw(x * y, q(1, 2)), 5},
      {fn(FunctionKind::Abs, x + 1), 6},
  };
  const unsigned seed = 20240521;
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::uniform_int_distribution<int> count(3, 4);
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<SymExpr> factors;
    int in_group[7] = {};
    for (int k = count(random); k > 0;) {
      const Drawn& d = pool[pick(random)];
      if (d.group != 0 && in_group[d.group] == 2) continue;
      if (d.group != 0) ++in_group[d.group];
      factors.push_back(d.factor.e);
      --k;
    }
    std::string shown;
    for (const SymExpr& f : factors) shown += structure(f) + " ";
    SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(trial) + ": " + shown);
    // Left to right, as the runtime's operators build them.
    SymExpr left = SymExpr::integer(1);
    for (const SymExpr& f : factors) left = sym_mul(left, f);
    const std::string form = structure(left);
    // Reversed and grouped from the right, then one list in a shuffled order.
    SymExpr right = SymExpr::integer(1);
    for (const SymExpr& f : factors) right = sym_mul(f, right);
    std::vector<SymExpr> shuffled = factors;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const SymExpr listed = sym_product(shuffled);
    EXPECT_EQ(structure(right), form);
    EXPECT_EQ(structure(listed), form);
    EXPECT_EQ(structure(sym_sum({left, sym_neg(right)})), "0");
    EXPECT_EQ(structure(sym_sum({listed, sym_neg(left)})), "0");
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
