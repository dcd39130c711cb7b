/*
 * Tests ExactNumber, which keeps values as exact rationals while it can and otherwise as intervals
 * that must hold the true value. Ref wraps a 3000-bit MPFR number computed straight from the same
 * rationals, so the reference never passes through the code under test. holds() accepts a rational
 * only when it matches that reference to within its own rounding, and an interval only when its
 * closed ends bracket it. decimal() turns test text into exact rationals, so that inputs such as
 * 0.1 are never rounded through a double. Precision-sensitive cases run inside blocks that each
 * hold a WorkingBits object.
 */
#include "geometry/frame/exact_number.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/num.hpp"
#include "tests/support/seed_support.hpp"

namespace merido {
namespace {

// A reference at 3000 bits, computed by MPFR straight from the rationals,
// independently of the intervals under test.
class Ref {
 public:
  // mpfr_init2 must run before any other MPFR call on v_; every other constructor delegates here
  // for that reason.
  Ref() { mpfr_init2(v_, 3000); }
  explicit Ref(const mpq_class& q) : Ref() { mpfr_set_q(v_, q.get_mpq_t(), MPFR_RNDN); }
  // The copy gets its own 3000-bit storage before copying. Calling mpfr_set on uninitialised
  // storage would be undefined.
  Ref(const Ref& o) : Ref() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  // Assignment reuses the existing storage, so the precision stays at 3000 bits.
  Ref& operator=(const Ref& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Ref() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  // Applies a unary MPFR function, rounded to nearest, into a fresh 3000-bit Ref. The ternary
  // rounding flag MPFR returns is dropped.
  static Ref of(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const Ref& a) {
    Ref r;
    f(r.v_, a.v_, MPFR_RNDN);
    return r;
  }
  static Ref of(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t), const Ref& a, const Ref& b) {
    Ref r;
    f(r.v_, a.v_, b.v_, MPFR_RNDN);
    return r;
  }

 private:
  mpfr_t v_;
};

// Whether the interval (or rational) holds the reference.
::testing::AssertionResult holds(const ExactNumber& x, const Ref& ref) {
  // An unknown result, such as a quotient by zero, never counts as holding the reference.
  if (!x.known()) return ::testing::AssertionFailure() << "unknown";
  if (x.is_rational()) {
    // A rational is exact: it must agree with the reference to its bits.
    Ref gap = Ref::of(mpfr_sub, Ref(x.rational()), ref);
    mpfr_abs(gap.get(), gap.get(), MPFR_RNDN);
    // Scaling the gap by 2^2900 means the test passes when |q - ref| <= |ref| * 2^-2900, a
    // relative match near the reference's own 3000-bit rounding. A zero reference demands a zero
    // gap.
    mpfr_mul_2si(gap.get(), gap.get(), 2900, MPFR_RNDN);
    if (mpfr_lessequal_p(gap.get(), Ref::of(mpfr_abs, ref).get())) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rational " << x.rational().get_str() << " is not the reference "
                                         << mpfr_get_d(ref.get(), MPFR_RNDN);
  }
  // The enclosure is closed: an end equal to the reference counts as holding it.
  const Real lo = x.lower(), hi = x.upper();
  if (mpfr_lessequal_p(lo.get(), ref.get()) && mpfr_lessequal_p(ref.get(), hi.get()))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "[" << lo.to_double() << ", " << hi.to_double() << "] misses "
                                       << mpfr_get_d(ref.get(), MPFR_RNDN);
}

// Traced example: "89.9999" has no 'e', so the exponent starts at 0; the four digits after the
// point make it -4, and the mantissa "899999" gives 899999/10000. Likewise "-123e-2" gives
// -123/100.
mpq_class decimal(const std::string& text) {
  // A decimal text a.bcd or with an exponent, exactly.
  mpq_class q;
  const std::size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  long exponent = e == std::string::npos ? 0 : std::stol(text.substr(e + 1));
  const std::size_t point = mantissa.find('.');
  if (point != std::string::npos) {
    exponent -= static_cast<long>(mantissa.size() - point - 1);
    mantissa.erase(point, 1);
  }
  q = mpq_class(mpz_class(mantissa));
  mpz_class p;
  // Multiplies or divides by 10^|exponent|, depending on the exponent's sign.
  mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(exponent)));
  if (exponent >= 0) q *= p;
  if (exponent < 0) q /= p;
  q.canonicalize();
  return q;
}

TEST(ExactNumber, RationalStepsStayExact) {
  // 0.1 + 0.2 - 0.3 on the decimals is 0, not the floats' residue.
  const ExactNumber a(decimal("0.1")), b(decimal("0.2")), c(decimal("0.3"));
  const ExactNumber z = a + b - c;
  ASSERT_TRUE(z.is_rational());
  EXPECT_EQ(z.sign(), 0);
  EXPECT_EQ(z.nearest_ends()->first, 0.0);
  // Quotients and roots of perfect squares stay rational.
  const ExactNumber r = sqrt(ExactNumber(mpq_class(9, 4)) * ExactNumber(mpq_class(16, 1)));
  ASSERT_TRUE(r.is_rational());
  EXPECT_EQ(r.rational(), 6);
  // Dividing by zero and taking sqrt(-1) give an unknown value, not an error or a NaN.
  EXPECT_FALSE((ExactNumber(1) / ExactNumber(0)).known());
  EXPECT_FALSE(sqrt(ExactNumber(-1)).known());
}

TEST(ExactNumber, NearestEndsRoundOnce) {
  // A rational halfway between two doubles rounds to even, once.
  const mpq_class half_above_one = mpq_class(1) + mpq_class(1, mpz_class(1) << 53);
  EXPECT_EQ(ExactNumber(half_above_one).nearest_ends()->first, 1.0);
  // 1 + 3*2^-53 lies halfway between 1 + 2^-52 and 1 + 2^-51, and the even neighbour is the upper
  // one.
  const mpq_class three_halves_above = mpq_class(1) + mpq_class(3, mpz_class(1) << 53);
  EXPECT_EQ(ExactNumber(three_halves_above).nearest_ends()->first, 1.0 + 0x1p-51);
  // Below the normal floats the subnormal's own precision.
  const mpq_class tiny = mpq_class(3, mpz_class(1) << 1075);
  EXPECT_EQ(ExactNumber(tiny).nearest_ends()->first, 0x1p-1073);
  EXPECT_EQ(ExactNumber(mpq_class(mpz_class(1) << 1100)).nearest_ends()->first, INFINITY);
}

TEST(ExactNumber, IntervalsHoldTheValueAndNarrowWithPrecision) {
  // sqrt(2) * sqrt(2) - 2 is 0: an interval around it that shrinks below
  // the smallest double as the precision rises.
  const auto residue = [] { return sqrt(ExactNumber(2)) * sqrt(ExactNumber(2)) - ExactNumber(2); };
  double width_low = 0.0, width_high = 0.0;
  {
    const WorkingBits at(128);
    const ExactNumber r = residue();
    ASSERT_TRUE(r.known());
    // The true value is exactly 0, but an interval straddling 0 cannot decide its sign, so sign()
    // is empty.
    EXPECT_FALSE(r.sign().has_value());
    width_low = r.upper().to_double() - r.lower().to_double();
  }
  {
    const WorkingBits at(4096);
    const ExactNumber r = residue();
    // The width is taken in the interval's own arithmetic before converting to double. Both ends
    // round to 0.0 at this precision.
    width_high = (r.upper() - r.lower()).to_double();
    const auto ends = r.nearest_ends();
    EXPECT_EQ(ends->first, 0.0);
    EXPECT_EQ(ends->second, 0.0);
  }
  EXPECT_GT(width_low, 0.0);
  EXPECT_LT(width_high, width_low);
}

// Random formulas of the decimals, each function's interval against the
// reference computed at 3000 bits.
TEST(ExactNumber, FunctionsEncloseTheirValues) {
  // The seed appears in each failure message so that a failing run can be repeated.
  const std::uint64_t seed = test::test_seed(20261217);
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> digits(-99999, 99999);
  std::uniform_int_distribution<int> places(0, 6);
  // Yields a whole number in [-99999, 99999] shifted by 0 to 6 decimal places; for example,
  // 12345e-3 gives 12.345.
  const auto random_decimal = [&] {
    return decimal(std::to_string(digits(rng)) + "e-" + std::to_string(places(rng)));
  };
  struct Case {
    const char* name;
    std::function<ExactNumber(const ExactNumber&)> f;
    int (*ref)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    bool unit_only;  // arguments in [-1, 1]
    bool positive;   // arguments above 0
  };
  const std::vector<Case> cases = {
      {"sqrt", [](const ExactNumber& x) { return sqrt(x); }, mpfr_sqrt, false, true},
      {"cos", [](const ExactNumber& x) { return cos(x); }, mpfr_cos, false, false},
      {"sin", [](const ExactNumber& x) { return sin(x); }, mpfr_sin, false, false},
      {"tan", [](const ExactNumber& x) { return tan(x); }, mpfr_tan, false, false},
      {"atan", [](const ExactNumber& x) { return atan(x); }, mpfr_atan, false, false},
      {"asin", [](const ExactNumber& x) { return asin(x); }, mpfr_asin, true, false},
      {"acos", [](const ExactNumber& x) { return acos(x); }, mpfr_acos, true, false},
      {"log", [](const ExactNumber& x) { return log(x); }, mpfr_log, false, true},
      {"log1p", [](const ExactNumber& x) { return log1p(x); }, mpfr_log1p, false, true},
      {"exp", [](const ExactNumber& x) { return exp(x); }, mpfr_exp, false, false},
      {"asinh", [](const ExactNumber& x) { return asinh(x); }, mpfr_asinh, false, false},
      {"atanh", [](const ExactNumber& x) { return atanh(x); }, mpfr_atanh, true, false},
      {"sinh", [](const ExactNumber& x) { return sinh(x); }, mpfr_sinh, false, false},
      {"cosh", [](const ExactNumber& x) { return cosh(x); }, mpfr_cosh, false, false},
  };
  for (int round = 0; round < 200; ++round) {
    mpq_class q = random_decimal();
    for (const Case& c : cases) {
      mpq_class arg = q;
      // Adding 1/1000 keeps the argument above 0 even when q is 0. Dividing by 100000 keeps |arg|
      // <= 0.99999, strictly inside the domain of atanh.
      if (c.positive) arg = abs(q) + mpq_class(1, 1000);
      if (c.unit_only) arg = q / 100000;
      // Each argument as an interval (a rational times an irrational 1)
      // as well as a rational.
      const ExactNumber as_interval = ExactNumber(arg) * (sqrt(ExactNumber(2)) / sqrt(ExactNumber(2)));
      const Ref reference = Ref::of(c.ref, Ref(arg));
      for (const ExactNumber& x : {ExactNumber(arg), as_interval}) {
        const ExactNumber y = c.f(x);
        EXPECT_TRUE(holds(y, reference)) << c.name << "(" << arg.get_str() << ") seed " << seed;
      }
    }
  }
}

TEST(ExactNumber, DegreesAreReducedExactly) {
  // Whole quarter turns and the sixths are exact; others hold the value.
  struct Row {
    long degrees;
    mpq_class cos, sin;
    bool cos_exact, sin_exact;
  };
  // A false exactness flag only skips that component: at 60 degrees the sine is sqrt(3)/2, which
  // is irrational. The last row tests that reducing a large whole number of turns still lands
  // exactly on 90 degrees.
  const std::vector<Row> rows = {
      {0, 1, 0, true, true},           {90, 0, 1, true, true},   {180, -1, 0, true, true},
      {270, 0, -1, true, true},        {-90, 0, -1, true, true}, {450, 0, 1, true, true},
      {60, mpq_class(1, 2), 0, true, false}, {30, 0, mpq_class(1, 2), false, true},
      {-1000000000L * 360 + 90, 0, 1, true, true},
  };
  for (const Row& r : rows) {
    const Turn<ExactNumber> t = turn_of_degrees(ExactNumber(mpq_class(r.degrees)));
    if (r.cos_exact) {
      ASSERT_TRUE(t.cos.is_rational()) << r.degrees;
      EXPECT_EQ(t.cos.rational(), r.cos) << r.degrees;
    }
    if (r.sin_exact) {
      ASSERT_TRUE(t.sin.is_rational()) << r.degrees;
      EXPECT_EQ(t.sin.rational(), r.sin) << r.degrees;
    }
  }
  // Near a quarter turn the cosine keeps its digits: 89.9999 degrees is
  // sin(0.0001 degrees) away from 0.
  const mpq_class d = decimal("89.9999");
  const Turn<ExactNumber> t = turn_of_degrees(ExactNumber(d));
  Ref x(mpq_class(1, 10000));
  Ref pi;
  mpfr_const_pi(pi.get(), MPFR_RNDN);
  x = Ref::of(mpfr_mul, x, pi);
  mpfr_div_ui(x.get(), x.get(), 180, MPFR_RNDN);
  EXPECT_TRUE(holds(t.cos, Ref::of(mpfr_sin, x)));
  const auto ends = t.cos.nearest_ends();
  // Both ends rounding to the same double shows the interval is narrower than one unit at that
  // value.
  EXPECT_EQ(ends->first, ends->second);
  EXPECT_EQ(ends->first, mpfr_get_d(Ref::of(mpfr_sin, x).get(), MPFR_RNDN));
  // The arc functions in degrees are exact at their rational points.
  EXPECT_EQ(atan2_degrees(ExactNumber(1), ExactNumber(-1)).rational(), 135);
  EXPECT_EQ(atan2_degrees(ExactNumber(0), ExactNumber(-2)).rational(), 180);
  EXPECT_EQ(acos_degrees(ExactNumber(mpq_class(-1, 2))).rational(), 120);
  EXPECT_EQ(asin_degrees(ExactNumber(mpq_class(1, 2))).rational(), 30);
  // atan2 at the origin has no defined angle, so the result is unknown.
  EXPECT_FALSE(atan2(ExactNumber(0), ExactNumber(0)).known());
}

TEST(ExactNumber, WithinAndBeyondABound) {
  const ExactNumber small(decimal("1e-13"));
  // mpq_class(1e-13) is the double's exact value, which differs from the decimal 1e-13. The test
  // accepts whichever outcome the exact comparison gives.
  EXPECT_TRUE(small.within(1e-13) == (mpq_class(decimal("1e-13")) <= mpq_class(1e-13)));
  EXPECT_TRUE(ExactNumber(0).within(0.0));
  EXPECT_FALSE(ExactNumber(0).beyond(0.0));
  // sqrt(2) - 1.414 is about 2.136e-4, so it lies beyond 1e-4 and within 1e-3.
  const ExactNumber around = sqrt(ExactNumber(2)) - ExactNumber(mpq_class(1414, 1000));
  EXPECT_TRUE(around.beyond(1e-4));
  EXPECT_TRUE(around.within(1e-3));
  EXPECT_FALSE(around.within(1e-4));
}

}  // namespace
}  // namespace merido
