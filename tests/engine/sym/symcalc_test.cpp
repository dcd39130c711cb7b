// Derivative, expansion and substitution. Printed forms are the calculus
// rules worked by hand through the canonical constructors.
#include "engine/sym/symcalc.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "engine/sym/symwork.hpp"
#include "tests/support/sym_support.hpp"

namespace merido {
namespace {

using namespace sym_test;
using F = FunctionKind;

E d(const E& e) { return sym_diff(e.e, "x"); }

TEST(SymDiff, Kinds) {
  const TextRow rows[] = {
      {"x**2", d(pw(x, 2)), "2*x"},
      {"x*y", d(x * y), "y"},
      {"y", d(y), "0"},
      {"pi", d(pi()), "0"},
      {"E", d(euler()), "0"},
      {"zoo", d(zoo()), "nan"},
      {"x**x", d(pw(x, x)), "(log(x) + 1)*x**x"},
      {"2**x", d(pw(2, x)), "2**x*log(2)"},
      {"sin(x**2)", d(fn(F::Sin, pw(x, 2))), "2*x*cos(x**2)"},
      {"cos(x)", d(fn(F::Cos, x)), "-sin(x)"},
      {"tan(x)", d(fn(F::Tan, x)), "tan(x)**2 + 1"},
      {"sec(x)", d(fn(F::Sec, x)), "tan(x)*sec(x)"},
      {"csc(x)", d(fn(F::Csc, x)), "-csc(x)*cot(x)"},
      {"cot(x)", d(fn(F::Cot, x)), "-cot(x)**2 - 1"},
      {"log(x)", d(fn(F::Log, x)), "1/x"},
      {"exp(x)", d(fn(F::Exp, x)), "exp(x)"},
      {"exp(2*x)", d(fn(F::Exp, 2 * x)), "2*exp(2*x)"},
      {"Abs(x)", d(fn(F::Abs, x)), "x/Abs(x)"},
      {"atan(x)", d(fn(F::Atan, x)), "1/(x**2 + 1)"},
      {"asin(x)", d(fn(F::Asin, x)), "1/sqrt(-x**2 + 1)"},
      {"acos(x)", d(fn(F::Acos, x)), "-1/sqrt(-x**2 + 1)"},
      {"sinh(x)", d(fn(F::Sinh, x)), "cosh(x)"},
      {"cosh(x)", d(fn(F::Cosh, x)), "sinh(x)"},
      {"tanh(x)", d(fn(F::Tanh, x)), "-tanh(x)**2 + 1"},
      {"sin(y)", d(fn(F::Sin, y)), "0"},
      {"x**3 + 2*x", d(pw(x, 3) + 2 * x), "3*x**2 + 2"},
      {"x*sin(x)", d(x * fn(F::Sin, x)), "x*cos(x) + sin(x)"},
      {"1/x", d(pw(x, -1)), "-1/x**2"},
      {"sqrt(x)", d(sqrt_of(x)), "1/(2*sqrt(x))"},
  };
  check_texts(rows);
}

TEST(SymExpand, Products) {
  const TextRow rows[] = {
      {"(x+1)**2", sym_expand(pw(x + 1, 2).e), "x**2 + 2*x + 1"},
      {"x*(y+1)", sym_expand((x * (y + 1)).e), "x*y + x"},
      {"sin((x+1)**2)", sym_expand(fn(F::Sin, pw(x + 1, 2)).e), "sin(x**2 + 2*x + 1)"},
      {"(x+1)*(x-1)", sym_expand(((x + 1) * (x - 1)).e), "x**2 - 1"},
      {"(x+1)**65 stays", sym_expand(pw(x + 1, 65).e), "(x + 1)**65"},
      {"(x+1)**(1/2) stays", sym_expand(sqrt_of(x + 1).e), "sqrt(x + 1)"},
      {"(x+1)**-2 stays", sym_expand(pw(x + 1, -2).e), "(x + 1)**(-2)"},
      {"((x+1)*(x-1))**(1/2): the base expanded", sym_expand(sqrt_of((x + 1) * (x - 1)).e), "sqrt(x**2 - 1)"},
      {"a number", sym_expand(E(3).e), "3"},
  };
  check_texts(rows);
  EXPECT_EQ(sum_terms((x + y + 1).e.items()).size(), 3u);
  EXPECT_EQ(text(expand_product((x + 1).e, (y + 1).e)), "x*y + x + y + 1");
}

// Multiplying two expanded terms can rebuild a sum (sqrt(x + 1)**2 is x + 1)
// or a whole power of one (Abs(x + 1)**2 is (x + 1)**2); such terms are
// expanded again. Expected forms by hand, with s = sqrt(x + 1), s**2 = x + 1:
// (s + 1)**4 = (x + 1)**2 + 4(x + 1)s + 6(x + 1) + 4s + 1; and with
// a = (E + pi)**(3/4), a**4 = (E + pi)**3 multiplied out.
TEST(SymExpand, RebuiltSumsAreExpandedAgain) {
  const E s = sqrt_of(x + 1);
  const E a = pw(euler() + pi(), q(3, 4));
  const TextRow rows[] = {
      {"(sqrt(x+1)+1)**4", sym_expand(pw(s + 1, 4).e), "x**2 + 4*x*sqrt(x + 1) + 8*x + 8*sqrt(x + 1) + 8"},
      {"(Abs(x+1)+y)**2", sym_expand(pw(fn(F::Abs, x + 1) + y, 2).e), "x**2 + y**2 + 2*x + 2*y*Abs(x + 1) + 1"},
      {"(a - z**2)**4: a**4 is (E + pi)**3", sym_expand(pw(a - pw(z, 2), 4).e),
       "z**8 - 4*z**6*(pi + E)**(3/4) + 6*z**4*(pi + E)**(3/2) - 4*z**2*(pi + E)**(9/4) + 3*pi*exp(2) + "
       "3*E*pi**2 + pi**3 + exp(3)"},
      {"x*sqrt(x+1)*sqrt(x+1)", sym_expand(sym_product({x.e, s.e, s.e})), "x**2 + x"},
      {"sqrt(x+1)*(sqrt(x+1) - 1)", sym_expand((s * (s - 1)).e), "x - sqrt(x + 1) + 1"},
  };
  check_texts(rows);
  // No term of the fifth power keeps a whole power of a sum.
  const std::string fifth = text(sym_expand(pw(a - pw(z, 2), 5).e));
  EXPECT_EQ(fifth.find("(pi + E)**3"), std::string::npos) << fifth;
  EXPECT_NE(fifth.find(" - 5*z**2*exp(3)"), std::string::npos) << fifth;
}

TEST(SymSubstitute, Bindings) {
  auto subs = [](const E& e, std::vector<SubsBinding> b) { return E(sym_substitute(e.e, b)); };
  const TextRow rows[] = {
      {"x + y, x to 2", subs(x + y, {{"x", SymExpr::integer(2)}}), "y + 2"},
      {"x - y swapped at once", subs(x - y, {{"x", y.e}, {"y", x.e}}), "y - x"},
      {"the first of two bindings", subs(x, {{"x", SymExpr::integer(1)}, {"x", SymExpr::integer(2)}}), "1"},
      {"sin(x), x to 0", subs(fn(F::Sin, x), {{"x", SymExpr::integer(0)}}), "0"},
      {"log(x), x to E", subs(fn(F::Log, x), {{"x", SymExpr::e()}}), "1"},
      {"x**2, x to sqrt(2)", subs(pw(x, 2), {{"x", sqrt_of(2).e}}), "2"},
      {"1/x, x to 0", subs(pw(x, -1), {{"x", SymExpr::integer(0)}}), "zoo"},
      {"unbound names stay", subs(2 * x + z, {{"y", SymExpr::integer(5)}}), "z + 2*x"},
  };
  check_texts(rows);
  std::vector<SubsBinding> bindings{{"x", SymExpr::integer(1)}};
  drop_sym_bindings(bindings);
  EXPECT_TRUE(bindings.empty());
}

// Under an entry's allowance, a product of two expanded sums is counted before
// it is built: one too large is Undefined at once, while a large expansion
// that fits gives every term.
TEST(SymCalc, WorkAllowanceBoundsExpansions) {
  auto many_terms = [](const char* prefix, int n) {
    std::vector<SymExpr> terms;
    for (int k = 0; k < n; ++k) terms.push_back(SymExpr::symbol(prefix + std::to_string(k)));
    return sym_sum(std::move(terms));
  };
  {
    SymWorkScope scope;
    // 3000 x 3000 products pass the allowance.
    EXPECT_EQ(expand_product(many_terms("a", 3000), many_terms("b", 3000)).kind(), SymKind::Undefined);
    EXPECT_TRUE(sym_work_spent());
  }
  {
    SymWorkScope scope;
    const SymExpr cube = sym_expand(pw(x + y + z, 20).e);
    EXPECT_FALSE(sym_work_spent());
    // (x + y + z)**20 has C(22, 2) = 231 terms; x**10*y**10 comes C(20, 10) times.
    ASSERT_EQ(cube.kind(), SymKind::Add);
    EXPECT_EQ(cube.items().size(), 231u);
    EXPECT_NE(text(cube).find(" + 184756*x**10*y**10 + "), std::string::npos);
  }
  {
    // A derivative and a substitution spend a step per node: once the
    // allowance is spent they are Undefined at once.
    SymWorkScope scope;
    ASSERT_FALSE(sym_work_spend(kSymWorkAllowance + 1));
    EXPECT_EQ(sym_diff(pw(x, 2).e, "x").kind(), SymKind::Undefined);
    EXPECT_EQ(sym_substitute(x.e, {{"x", SymExpr::integer(1)}}).kind(), SymKind::Undefined);
  }
}

}  // namespace
}  // namespace merido
