// The text and the numeric value of symbolic expressions. Texts are the
// printer's own examples; values come from the same IEEE operations done on
// doubles here, or from exact arithmetic where the row says so.
#include "engine/sym/symprint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/sym_support.hpp"

namespace merido {
namespace {

using namespace sym_test;
using F = FunctionKind;

// Terms print by falling degree, with a plain number at degree 0. So 1 - x, stored as [1, -x],
// prints -x + 1; sqrt(x), at degree 1/2, follows x; and 1/x, at degree -1, follows the 1. Terms of
// equal degree keep their stored order.
TEST(SymPrint, Sums) {
  struct Row {
    E e;
    const char* text;
  };
  const Row rows[] = {
      {x + 1, "x + 1"},
      {x - 1, "x - 1"},
      {1 - x, "-x + 1"},  // stored [1, -x]
      {pw(x, 2) - 2 * x + 1, "x**2 - 2*x + 1"},
      {3 * pw(y, 2) + 2 * x + 1, "3*y**2 + 2*x + 1"},
      {pi() + 1, "pi + 1"},
      {x + fn(F::Sin, x) + 1, "x + sin(x) + 1"},
      {y + 2 * x, "y + 2*x"},  // equal degrees: the stored order
      {pw(x, q(1, 2)) + x, "x + sqrt(x)"},
      {pw(x, -1) + 1, "1 + 1/x"},  // degree -1 after the number
      {-x - y, "-x - y"},
  };
  for (const Row& r : rows) {
    // The stored structure in the trace separates a wrong order in storage from a wrong order in
    // printing.
    SCOPED_TRACE(structure(r.e));
    EXPECT_EQ(text(r.e), r.text);
  }
}

// In a product, negative powers move below a fraction bar, as x/y**2 shows. A lone power keeps
// exponents other than -1 and -1/2, as x**(-2) shows. Sums, products, powers and negative or
// fractional numbers are parenthesised as bases: (-2)**x, (1/2)**x, (x**y)**x.
TEST(SymPrint, ProductsAndPowers) {
  struct Row {
    E e;
    const char* text;
  };
  const Row rows[] = {
      {-x, "-x"},
      {q(-1, 2) * x, "-x/2"},
      {2 * pw(x, -1), "2/x"},
      {x * pw(y, -2), "x/y**2"},
      {pw(x, -1) * pw(y, -1), "1/(x*y)"},
      {y * (x + 1), "y*(x + 1)"},
      {y * pw(x + 1, -1), "y/(x + 1)"},
      {x / 2, "x/2"},
      {q(-3, 4) * x, "-3*x/4"},
      {y / sqrt_of(x), "y/sqrt(x)"},
      {pw(x, -1), "1/x"},
      {pw(x, q(-1, 2)), "1/sqrt(x)"},
      {pw(pw(x, y), q(1, 2)), "sqrt(x**y)"},
      {pw(x + 1, q(-1, 2)), "1/sqrt(x + 1)"},
      {pw(8, q(1, 2)), "2*sqrt(2)"},
      {pw(q(3, 2), q(1, 2)), "sqrt(3)/sqrt(2)"},
      {pw(x, y), "x**y"},
      {pw(x, pi()), "x**pi"},
      {pw(x, y + 1), "x**(y + 1)"},
      {pw(x, 2 * y), "x**(2*y)"},
      {pw(2, x), "2**x"},
      {pw(-2, x), "(-2)**x"},
      {pw(q(1, 2), x), "(1/2)**x"},
      {sqrt_of(x + 1), "sqrt(x + 1)"},
      {sqrt_of(2 * x), "sqrt(2*x)"},
      {pw(x + 1, -1), "1/(x + 1)"},
      {pw(x + 1, 2), "(x + 1)**2"},
      {pw(fn(F::Sin, x), 3), "sin(x)**3"},
      {pw(x, -2), "x**(-2)"},
      {pw(x, q(1, 3)), "x**(1/3)"},
      {pw(x, q(-3, 2)), "x**(-3/2)"},
      {pw(pw(x, y), x), "(x**y)**x"},
      {pw(2 * x, y), "(2*x)**y"},
      {fn(F::Sin, x + 1), "sin(x + 1)"},
      {q(-3, 4), "-3/4"},
      {E(-3), "-3"},
      {pi() / 2, "pi/2"},
      {pw(x, big("1000000000000000000000")), "x**1000000000000000000000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(structure(r.e));
    EXPECT_EQ(text(r.e), r.text);
  }
}

// The degree sums the rational exponents of a product's symbol factors and leaves the number out,
// so 3*x*y**2 gives 1 + 2 = 3. A symbolic exponent, a function or a sum gives 0.
TEST(SymPrint, PrintDegree) {
  EXPECT_EQ(sym_print_degree(x.e), 1);
  EXPECT_EQ(sym_print_degree(pw(x, q(5, 2)).e), mpq_class(5, 2));
  EXPECT_EQ(sym_print_degree((3 * x * pw(y, 2)).e), 3);
  EXPECT_EQ(sym_print_degree(pw(x, y).e), 0);
  EXPECT_EQ(sym_print_degree(fn(F::Sin, x).e), 0);
  EXPECT_EQ(sym_print_degree((x + 1).e), 0);
}

// The lookup knows only x and returns nothing for any other name.
SymLookup bind(double value) {
  return [value](std::string_view name) -> std::optional<double> {
    if (name == "x") return value;
    return std::nullopt;
  };
}

// An empty want means no finite real value, as with poles, arguments outside the domain, a
// negative base under a fractional exponent, overflow past the double range, and integer exponents
// outside 32 bits.
TEST(SymEval, Values) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Row {
    const char* source;
    E e;
    std::optional<double> x;  // the value bound to x, if any
    std::optional<double> want;
  };
  const Row rows[] = {
      {"x + 1 at 2.5", x + 1, 2.5, 3.5},
      {"x + 1 unbound", x + 1, std::nullopt, std::nullopt},
      {"pi", pi(), std::nullopt, 3.141592653589793},
      {"E", euler(), std::nullopt, 2.718281828459045},
      {"1/10 is the nearest double", q(1, 10), std::nullopt, 0.1},
      {"the square-root path", sqrt_of(2), std::nullopt, std::sqrt(2.0)},
      {"x**2 at -3", pw(x, 2), -3.0, 9.0},
      {"x**(1/3) at -8", pw(x, q(1, 3)), -8.0, std::nullopt},
      {"x**-1 at 0", pw(x, -1), 0.0, std::nullopt},
      {"x**-1 at -0.0", pw(x, -1), -0.0, std::nullopt},
      {"log(x) at 0", fn(F::Log, x), 0.0, std::nullopt},
      {"asin(x) at 1.5", fn(F::Asin, x), 1.5, std::nullopt},
      {"asin(x) at 1", fn(F::Asin, x), 1.0, std::asin(1.0)},
      {"csc(x) at 0", fn(F::Csc, x), 0.0, std::nullopt},
      {"cot as cos/sin, not 1/tan", fn(F::Cot, x), 1.0 / 7.0, 6.952316038379697},
      {"x**400 at 10: the whole power has no finiteness test", pw(x, 400), 10.0, inf},
      {"x**400.5 at 10", pw(x, q(801, 2)), 10.0, std::nullopt},
      {"x**(2**40): beyond 32 bits", pw(x, big("1099511627776")), 1.0, std::nullopt},
      {"x**(-2**31) at 1", pw(x, big("-2147483648")), 1.0, 1.0},
      {"x**400 + 1 at 10: a sum is tested", pw(x, 400) + 1, 10.0, std::nullopt},
      {"x**3 at 2 by squaring", pw(x, 3), 2.0, 8.0},
      {"x**-3 at 2", pw(x, -3), 2.0, 0.125},
      {"a rational beyond the double range", pw(10, 400), std::nullopt, std::nullopt},
      {"zoo", zoo(), std::nullopt, std::nullopt},
      {"nan", nan(), std::nullopt, std::nullopt},
      {"Abs(x) at -2", fn(F::Abs, x), -2.0, 2.0},
      {"exp(x) at 1000 overflows", fn(F::Exp, x), 1000.0, std::nullopt},
      {"(-8)**x at 1/3", pw(-8, x), 1.0 / 3.0, std::nullopt},
      {"(-8)**x at 3", pw(-8, x), 3.0, -512.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + ": " + structure(r.e));
    // Rows without x pass a default-constructed SymLookup.
    const SymLookup lookup = r.x ? bind(*r.x) : SymLookup();
    // EXPECT_EQ on optionals holds an empty result equal only to an empty want.
    EXPECT_EQ(sym_eval_float(r.e.e, lookup), r.want);
  }
}

TEST(SymEval, RationalsRoundOnceIntoTheSubnormalRange) {
  // (2^60 + 1) / 2^1135 lies just above half the smallest subnormal, so it
  // rounds up to 5e-324. Truncation gives 0.0, and so does rounding first to
  // 53 bits (2^60 + 1 loses its last bit) and then to the subnormal.
  const mpq_class v((mpz_class(1) << 60) + 1, mpz_class(1) << 1135);
  // v = 2**-1075 + 2**-1135, just above the halfway point 2**-1075, so the correctly rounded
  // double is denorm_min = 2**-1074.
  EXPECT_EQ(sym_eval_float(SymExpr::rational(v), SymLookup()), std::numeric_limits<double>::denorm_min());
  // Exactly half of it is a tie, which goes to the even 0.0.
  const mpq_class half(mpz_class(1), mpz_class(1) << 1075);
  // 2**-1075 lies exactly halfway between 0 and 2**-1074, and round-half-to-even picks 0, whose
  // last bit is even.
  EXPECT_EQ(sym_eval_float(SymExpr::rational(half), SymLookup()), 0.0);
  // 2/3 rounds to nearest, not down.
  EXPECT_EQ(sym_eval_float(SymExpr::rational(mpq_class(2, 3)), SymLookup()), 2.0 / 3.0);
}

}  // namespace
}  // namespace merido
