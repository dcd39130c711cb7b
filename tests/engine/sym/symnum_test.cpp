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
#include "tests/support/gmp_allocations.hpp"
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


// sin, cos and tan reduce their argument modulo pi/2 at about as many bits as
// it has before its point. An argument known to no better than +-1, or one
// whose reduction the allowance cannot pay for, is not handed to MPFR: the
// value is undecided at once, within a few megabytes and without spending the
// allowance (before, GMP was asked for the 1.4e12 bits of exp(10**12) and the
// process ended, or a reduction ran for minutes).
TEST(SymNumeric, HugeTrigonometricArgumentsAreNotReduced) {
  const E exp_big = fn(F::Exp, ten_to(12));
  struct Row {
    const char* source;
    E e;
  };
  const Row rows[] = {
      {"sin(exp(10**12))", fn(F::Sin, exp_big)},
      {"cos(exp(10**12))", fn(F::Cos, exp_big)},
      {"tan(exp(10**12))", fn(F::Tan, exp_big)},
      {"sec(exp(10**12))", fn(F::Sec, exp_big)},
      {"csc(exp(10**12))", fn(F::Csc, exp_big)},
      {"cot(exp(10**12))", fn(F::Cot, exp_big)},
      {"sin(cos(cosh(-497156057082*pi/2)))",
       fn(F::Sin, fn(F::Cos, fn(F::Cosh, big("-497156057082") * pi() / 2)))},
      // 10**(10**9) stays a power: its exact value is past the integers' size.
      {"sin(10**(10**9))", fn(F::Sin, pw(10, big("1000000000")))},
      // Exact, and a million bits to reduce: past the allowance.
      {"sin(2**(10**6))", fn(F::Sin, two_to(1000000))},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    SymWorkScope scope;
    test::GmpAllocations gmp;
    EXPECT_EQ(shown(sym_numeric_value(r.e.e, SymLookup(), NumRules::Strict)), "Uncertain");
    EXPECT_EQ(shown(sym_numeric_value(r.e.e, SymLookup(), NumRules::Float)), "Uncertain");
    EXPECT_LT(gmp.bytes(), std::size_t{16} << 20);
    EXPECT_FALSE(sym_work_spent());
  }
  {
    // What is left is |sin| <= 1, which still decides a sign.
    SymWorkScope scope;
    auto s = sym_numeric_sign((fn(F::Sin, exp_big) + 2).e);
    ASSERT_FALSE(s.is_error());
    EXPECT_EQ(s.value(), 1);
  }
  {
    // An affordable reduction pays four steps a bit and gives the correctly
    // rounded value: sin(2**100000) = -0.39718560314885933720... (mpmath at
    // 400,000 bits).
    SymWorkScope scope;
    auto v = sym_numeric_value(fn(F::Sin, two_to(100000)).e, SymLookup(), NumRules::Strict);
    ASSERT_FALSE(v.is_error()) << shown(v);
    EXPECT_EQ(v.value(), -0.3971856031488593);
    EXPECT_LE(sym_work_remaining(), kSymWorkAllowance - 4 * 100001);
  }
}

// Values past either end of the floats that still have a correctly rounded
// double: the ends of an interval rounded outwards stay bounds when they
// underflow or overflow MPFR's own range, and an argument far beyond the
// double range still gives tanh and atan their limits.
TEST(SymNumeric, ValuesPastTheEndsOfTheFloats) {
  struct Row {
    const char* source;
    E e;
    double strict;  // N's value
    const char* under_float;  // float()'s, when it differs
  };
  const E huge = ten_to(19);
  const Row rows[] = {
      // exp(-10**19) = 2**-(1.44e19): far below the least subnormal.
      {"exp(-10**19)", fn(F::Exp, -huge), 0.0, nullptr},
      {"exp(-10**19) - 1", fn(F::Exp, -huge) - 1, -1.0, nullptr},
      {"2*exp(-10**19)", 2 * fn(F::Exp, -huge), 0.0, nullptr},
      {"exp(10**19)", fn(F::Exp, huge), INFINITY, "NotNumeric"},
      {"exp(exp(10**12))", fn(F::Exp, fn(F::Exp, ten_to(12))), INFINITY, "NotNumeric"},
      {"cosh(10**6)", fn(F::Cosh, ten_to(6)), INFINITY, "NotNumeric"},
      {"cosh(-10**19)", fn(F::Cosh, -huge), INFINITY, "NotNumeric"},
      // sinh is odd: -sinh(10**19), a product with a number of size 1.
      {"sinh(-10**19)", fn(F::Sinh, -huge), -INFINITY, "NotNumeric"},
      {"3*exp(10**19)/2", q(3, 2) * fn(F::Exp, huge), INFINITY, "NotNumeric"},
      // Whole powers past MPFR's range (float() takes no exponent beyond 32
      // bits).
      {"10**(10**19)", pw(10, huge), INFINITY, "NotNumeric"},
      {"(-10)**(10**19 + 1)", pw(-10, huge + 1), -INFINITY, "NotNumeric"},
      {"(1/10)**(10**19)", pw(q(1, 10), huge), 0.0, "NotNumeric"},
      {"2**-(10**19)", pw(2, -huge), 0.0, "NotNumeric"},
      // tanh(sinh(sinh(22))) = 1 - 2e-(2.4e776...): 1.0.
      {"tanh(sinh(sinh(22)))", fn(F::Tanh, fn(F::Sinh, fn(F::Sinh, 22))), 1.0, nullptr},
      {"tanh(-exp(10**7))", fn(F::Tanh, -fn(F::Exp, ten_to(7))), -1.0, nullptr},
      {"atan(exp(10**7))", fn(F::Atan, fn(F::Exp, ten_to(7))), 1.5707963267948966, nullptr},
      // acos(1 - 10**-10) = 1.41421356238488016...e-5 (mpmath at 400 bits):
      // the argument is within 2**-31 of 1.
      {"acos(1 - 10**-10)", fn(F::Acos, 1 - pw(ten_to(5), -2)), 1.4142135623848802e-05, nullptr},
      {"asin(1 - 10**-40)", fn(F::Asin, 1 - pw(10, -40)), 1.5707963267948966, nullptr},
      {"acos(-1 + 10**-40)", fn(F::Acos, -1 + pw(10, -40)), 3.141592653589793, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + ": " + structure(r.e));
    SymWorkScope scope;
    auto v = sym_numeric_value(r.e.e, SymLookup(), NumRules::Strict);
    ASSERT_FALSE(v.is_error()) << shown(v);
    EXPECT_EQ(v.value(), r.strict);
    EXPECT_EQ(std::signbit(v.value()), std::signbit(r.strict));
    auto f = sym_numeric_value(r.e.e, SymLookup(), NumRules::Float);
    EXPECT_EQ(shown(f), r.under_float ? std::string(r.under_float) : std::to_string(r.strict));
    EXPECT_FALSE(sym_work_spent());
  }
  // Certain failures stay failures: 1 + 10**-40 is outside acos's domain,
  // exp(10**19)*exp(-10**19) is exp(0) by the canonical product.
  EXPECT_EQ(shown(sym_numeric_value(fn(F::Acos, 1 + pw(10, -40)).e, SymLookup(), NumRules::Strict)), "Domain");
  EXPECT_EQ(shown(sym_numeric_value((fn(F::Exp, huge) * fn(F::Exp, -huge)).e, SymLookup(), NumRules::Strict)),
            "1.000000");
  // Signs: exp(10**19) is beyond the range and positive; exp(-10**19) and
  // 2**-(10**19) lie between 0 and the least positive number, which decides
  // no sign (and is no exact zero).
  SymWorkScope scope;
  auto positive = sym_numeric_sign(fn(F::Exp, huge).e);
  ASSERT_FALSE(positive.is_error());
  EXPECT_EQ(positive.value(), 1);
  auto negative = sym_numeric_sign(fn(F::Sinh, -huge).e);
  ASSERT_FALSE(negative.is_error());
  EXPECT_EQ(negative.value(), -1);
  EXPECT_TRUE(sym_numeric_sign(fn(F::Exp, -huge).e).is_error());
  EXPECT_TRUE(sym_numeric_sign(pw(2, -huge).e).is_error());
}

// The increasing and decreasing functions evaluated from the ends of their
// argument's interval, against MPFR at 2000 bits rounded once. The arguments
// lose k digits to cancellation (u = sqrt(3)*10**k minus its floor, scaled
// and shifted at random), so from k = 4 on the double path cannot vouch for
// them and the answer is the correctly rounded double.
TEST(SymNumeric, MonotoneFunctionsOfInexactArgumentsAreCorrectlyRounded) {
  const unsigned seed = 61;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> digits(1, 30);
  std::uniform_int_distribution<int> small(1, 40);
  std::uniform_int_distribution<int> sign(0, 1);
  using MpfrF = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  struct Kind {
    F kind;
    MpfrF mpfr;
    bool unit_interval;  // arguments kept within (-1, 1)
  };
  const Kind kinds[] = {
      {F::Exp, mpfr_exp, false},   {F::Sinh, mpfr_sinh, false}, {F::Cosh, mpfr_cosh, false},
      {F::Tanh, mpfr_tanh, false}, {F::Atan, mpfr_atan, false}, {F::Asin, mpfr_asin, true},
      {F::Acos, mpfr_acos, true},
  };
  mpfr_t exact, t;
  mpfr_init2(exact, 2000);
  mpfr_init2(t, 2000);
  for (int trial = 0; trial < 700; ++trial) {
    const Kind& k = kinds[trial % 7];
    const int d = digits(random);
    const int scale = small(random);
    const int shift = small(random) * (sign(random) ? 1 : -1);
    SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(trial) + ": " +
                 std::string(function_kind_name(k.kind)) + " k " + std::to_string(d) + " scale " +
                 std::to_string(scale) + " shift " + std::to_string(shift));
    // u in [0, 1) exactly as MPFR computes it.
    mpz_class ten = 1;
    for (int i = 0; i < d; ++i) ten *= 10;
    mpfr_sqrt_ui(exact, 3, MPFR_RNDN);
    mpfr_mul_z(exact, exact, ten.get_mpz_t(), MPFR_RNDN);
    mpz_class whole;
    mpfr_get_z(whole.get_mpz_t(), exact, MPFR_RNDD);
    mpfr_sub_z(exact, exact, whole.get_mpz_t(), MPFR_RNDN);
    const E u = sqrt_of(3) * E(SymExpr::rational(mpq_class(ten))) - E(SymExpr::rational(mpq_class(whole)));
    // The argument: u*scale/41 + shift/41 for the inverse sines (within
    // (-2, 2) and often outside [-1, 1]), u*scale + shift/4 otherwise.
    const long den = k.unit_interval ? 41 : 1;
    const E arg = u * q(scale, den) + q(shift, k.unit_interval ? 41 : 4);
    mpfr_mul_si(exact, exact, scale, MPFR_RNDN);
    mpfr_div_si(exact, exact, den, MPFR_RNDN);
    mpfr_set_si(t, shift, MPFR_RNDN);
    mpfr_div_si(t, t, k.unit_interval ? 41 : 4, MPFR_RNDN);
    mpfr_add(exact, exact, t, MPFR_RNDN);
    const bool outside = k.unit_interval && mpfr_cmpabs_ui(exact, 1) > 0;
    k.mpfr(exact, exact, MPFR_RNDN);
    const double want = mpfr_get_d(exact, MPFR_RNDN);
    auto v = sym_numeric_value(fn(k.kind, arg).e, SymLookup(), NumRules::Strict);
    if (outside) {
      EXPECT_EQ(shown(v), "Domain");
      continue;
    }
    ASSERT_FALSE(v.is_error()) << shown(v);
    EXPECT_LE(std::fabs(v.value() - want), 0x1p-44 * std::fabs(want));
    if (d >= 4) {
      EXPECT_EQ(v.value(), want);
    }
  }
  mpfr_clear(exact);
  mpfr_clear(t);
}

}  // namespace
}  // namespace merido
