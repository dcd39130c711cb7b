// The certified value and sign of symbolic expressions. Expected values come
// from MPFR at 4000 bits in a small program of its own (the digits are in
// each row's comment), from identities (a value that is exactly 0), or, for
// the plain cases, from the same double operations written out here.
#include "engine/sym/symnum.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/sym/symwork.hpp"
#include "tests/support/sym_support.hpp"

namespace merido {
namespace {

using namespace sym_test;
using F = FunctionKind;

E ten_to(int n) { return pw(10, n); }
E two_to(int n) { return pw(2, n); }

std::string shown(const Result<double, NumFailure>& r) {
  if (!r.is_error()) return std::to_string(r.value());
  switch (r.error()) {
    case NumFailure::NotNumeric: return "NotNumeric";
    case NumFailure::DivideByZero: return "DivideByZero";
    case NumFailure::Domain: return "Domain";
    case NumFailure::Uncertain: return "Uncertain";
  }
  return "?";
}

TEST(SymNumeric, ValuesBeyondDoubles) {
  struct Row {
    const char* source;
    E e;
    double want;
  };
  const Row rows[] = {
      // 0.88016887242096980785... (the double path gave 16.0)
      {"sqrt(2)*10**17 - 141421356237309504", sqrt_of(2) * ten_to(17) - big("141421356237309504"),
       0.88016887242096986},
      // 2.36655059864196356243... (a rational with no double: nan before)
      {"10**400*sin(1)*exp(-920)", ten_to(400) * fn(F::Sin, 1) * fn(F::Exp, -920), 2.3665505986419637},
      // 1 + 2**-2001 rounds to 1.0
      {"sqrt(2**2000 + 1)/2**1000", sqrt_of(two_to(2000) + 1) / two_to(1000), 1.0},
      // -2000 ln 2 = -1386.29436111989061883...
      {"log(2**-2000)", fn(F::Log, two_to(-2000)), -1386.2943611198907},
      // exp(2**40 ln(1 + 2**-60)) = 1.00000095367477115374...
      {"(1 + 2**-60)**(2**40)", pw(1 + two_to(-60), big("1099511627776")), 1.0000009536747712},
      // Exactly 0 by sqrt(2)*sqrt(3) = sqrt(6) and sin**2 + cos**2 = 1: the
      // interval shrinks into the underflow band, which rounds to 0.0.
      {"sqrt(2)*sqrt(3) - sqrt(6)", sqrt_of(2) * sqrt_of(3) - sqrt_of(6), 0.0},
      {"sin(1)**2 + cos(1)**2 - 1", pw(fn(F::Sin, 1), 2) + pw(fn(F::Cos, 1), 2) - 1, 0.0},
      // 10**400 * pi beyond the double range: the infinity under N.
      {"10**400*pi", ten_to(400) * pi(), INFINITY},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + ": " + structure(r.e));
    auto v = sym_numeric_value(r.e.e, SymLookup(), NumRules::Strict);
    ASSERT_FALSE(v.is_error()) << shown(v);
    EXPECT_EQ(v.value(), r.want);
  }
  // Under the float() rules a value beyond the double range is none.
  EXPECT_EQ(shown(sym_numeric_value((ten_to(400) * pi()).e, SymLookup(), NumRules::Float)), "NotNumeric");
  EXPECT_EQ(sym_numeric_value((sqrt_of(2) * ten_to(17) - big("141421356237309504")).e, SymLookup(), NumRules::Float)
                .value(),
            0.88016887242096986);
}

TEST(SymNumeric, SignsBeyondDoubles) {
  struct Row {
    const char* source;
    E e;
    const char* want;
  };
  const Row rows[] = {
      // pi - 3 > 0 (the rational had no double: 0 before)
      {"10**400*(pi - 3)", ten_to(400) * (pi() - 3), "1"},
      // -5.1198e-17
      {"sqrt(2) - 14142135623730951000/10**19", sqrt_of(2) - big("14142135623730951000") / ten_to(19), "-1"},
      {"-(10**400)*(pi - 3)", -ten_to(400) * (pi() - 3), "-1"},
      // 2**-(2**40) > 0 although its double is 0.0
      {"(pi/4)**(2**40)", pw(pi() / 4, big("1099511627776")), "1"},
      // Exactly 0: no precision makes a sign certain.
      {"sqrt(2)*sqrt(3) - sqrt(6)", sqrt_of(2) * sqrt_of(3) - sqrt_of(6), "Uncertain"},
      {"log(-1)", fn(F::Log, -1), "Domain"},
      {"x", x, "NotNumeric"},
      {"pi - 4", pi() - 4, "-1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + ": " + structure(r.e));
    SymWorkScope scope;
    auto s = sym_numeric_sign(r.e.e);
    std::string got;
    if (!s.is_error()) {
      got = std::to_string(s.value());
    } else {
      got = shown(Result<double, NumFailure>(s.error()));
    }
    EXPECT_EQ(got, r.want);
    // An undecided sign stops before the allowance runs out: the entry
    // answers its own error, not the work limit.
    EXPECT_FALSE(sym_work_spent());
  }
}

TEST(SymNumeric, CertainFailuresOnly) {
  auto at = [](double v) {
    return SymLookup([v](std::string_view name) -> std::optional<double> {
      if (name == "x") return v;
      return std::nullopt;
    });
  };
  struct Row {
    const char* source;
    E e;
    double x;
    const char* strict;
  };
  const Row rows[] = {
      {"1/(x - 1) at 1: an exact zero divisor", pw(x - 1, -1), 1.0, "DivideByZero"},
      {"sqrt(x - 1) at 0.5", sqrt_of(x - 1), 0.5, "Domain"},
      // (1/3 - 1/3 as doubles) is no exact zero: 1/3 has no double.
      {"1/(x - 1/3) at 1/3", pw(x - q(1, 3), -1), 1.0 / 3.0, "-54043195528445952.000000"},
      {"asin(x) at 1", fn(F::Asin, x), 1.0, "1.570796"},
      {"(-8)**x at 3", pw(-8, x), 3.0, "-512.000000"},
      {"(-8)**x at 1/3", pw(-8, x), 1.0 / 3.0, "Domain"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + ": " + structure(r.e));
    EXPECT_EQ(shown(sym_numeric_value(r.e.e, at(r.x), NumRules::Strict)), r.strict);
  }
}

// Sums and products of positive terms lose no digits: their doubles are the
// answer, bit for bit the plain walk's (written out here: left to right, the
// library functions of the platform).
TEST(SymNumeric, PlainCasesKeepTheirDoubles) {
  const unsigned seed = 77;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> small(1, 9);
  std::uniform_int_distribution<int> kind(0, 5);
  for (int trial = 0; trial < 2000; ++trial) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(trial));
    std::vector<SymExpr> terms;
    std::vector<double> values;
    for (int k = 0; k < 4; ++k) {
      const int a = small(random);
      const int b = small(random);
      switch (kind(random)) {
        case 0:
          terms.push_back(fn(F::Exp, q(a, b)).e);
          values.push_back(std::exp(static_cast<double>(a) / b));
          break;
        case 1:
          terms.push_back(fn(F::Log, a + 1).e);
          values.push_back(std::log(static_cast<double>(a + 1)));
          break;
        case 2:
          terms.push_back(fn(F::Atan, a).e);
          values.push_back(std::atan(static_cast<double>(a)));
          break;
        case 3:
          terms.push_back(sqrt_of(pi() * a).e);
          values.push_back(std::sqrt(static_cast<double>(a) * 3.141592653589793));
          break;
        case 4:
          terms.push_back(fn(F::Cosh, q(a, b)).e);
          values.push_back(std::cosh(static_cast<double>(a) / b));
          break;
        default:
          terms.push_back(pw(euler() + a, 3).e);
          values.push_back(float_whole_power(2.718281828459045 + a, 3));
          break;
      }
    }
    // A sum built from the terms, evaluated in its stored order.
    const SymExpr sum = sym_sum(terms);
    if (sum.kind() != SymKind::Add) continue;
    double expected = 0.0;
    bool found_all = true;
    for (const SymExpr& t : sum.items()) {
      bool found = false;
      for (std::size_t k = 0; k < terms.size(); ++k) {
        if (sym_equal(t, terms[k])) {
          expected = (&t == &sum.items()[0]) ? values[k] : expected + values[k];
          found = true;
          break;
        }
      }
      found_all = found_all && found;
    }
    if (!found_all) continue;  // like terms merged into a multiple
    auto v = sym_numeric_value(sum, SymLookup(), NumRules::Strict);
    ASSERT_FALSE(v.is_error()) << structure(sum);
    EXPECT_EQ(v.value(), expected) << structure(sum);
  }
}

// Cancellation of k digits, against MPFR at 2000 bits rounded once. The
// double path answers only within 2**-44 of the value (k = 1 here, about two
// digits lost); from k = 2 on its bound is too wide, and the answer is the
// correctly rounded double.
TEST(SymNumeric, CancellationIsCorrectlyRounded) {
  mpfr_t exact;
  mpfr_init2(exact, 2000);
  for (int k = 1; k <= 60; ++k) {
    SCOPED_TRACE("k = " + std::to_string(k));
    // sqrt(3)*10**k - floor(sqrt(3)*10**k), the floor found with MPFR.
    mpfr_sqrt_ui(exact, 3, MPFR_RNDN);
    mpz_class ten = 1;
    for (int i = 0; i < k; ++i) ten *= 10;
    mpfr_mul_z(exact, exact, ten.get_mpz_t(), MPFR_RNDN);
    mpz_class whole;
    mpfr_get_z(whole.get_mpz_t(), exact, MPFR_RNDD);
    mpfr_sub_z(exact, exact, whole.get_mpz_t(), MPFR_RNDN);
    const double want = mpfr_get_d(exact, MPFR_RNDN);
    const E e = sqrt_of(3) * E(SymExpr::rational(mpq_class(ten))) - E(SymExpr::rational(mpq_class(whole)));
    auto v = sym_numeric_value(e.e, SymLookup(), NumRules::Strict);
    ASSERT_FALSE(v.is_error());
    EXPECT_LE(std::fabs(v.value() - want), 0x1p-44 * std::fabs(want));
    if (k >= 2) {
      EXPECT_EQ(v.value(), want);
    }
  }
  mpfr_clear(exact);
}

}  // namespace
}  // namespace merido
