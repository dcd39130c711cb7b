#include "engine/runtime/small_fraction.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "tests/support/gmp_allocations.hpp"

namespace merido {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

mpq_class rational(const mpz_class& n, const mpz_class& d) {
  mpq_class q(n, d);
  q.canonicalize();
  return q;
}
mpq_class rational(std::int64_t n, std::int64_t d) {
  return rational(mpz_class(static_cast<long>(n)), mpz_class(static_cast<long>(d)));
}

bool fits(const mpq_class& q) {
  return mpz_fits_slong_p(q.get_num_mpz_t()) && mpz_fits_slong_p(q.get_den_mpz_t());
}

// What a Fraction of this value must show, written from the mpq alone.
std::string expected_repr(const mpq_class& q) {
  return "Fraction(" + q.get_num().get_str() + ", " + q.get_den().get_str() + ")";
}
std::string expected_str(const mpq_class& q) {
  if (q.get_den() == 1) return q.get_num().get_str();
  return q.get_num().get_str() + "/" + q.get_den().get_str();
}

// The kernel's answer beside GMP's: the same pair when the exact result fits,
// nothing when it does not.
void expect_kernel(const std::optional<SmallFraction>& got, const mpq_class& exact, const std::string& what) {
  if (fits(exact)) {
    ASSERT_TRUE(got.has_value()) << what << " = " << exact.get_str();
    EXPECT_EQ(rational(got->num, got->den), exact) << what;
    EXPECT_EQ(got->num, mpz_get_si(exact.get_num_mpz_t())) << what;  // lowest terms
    EXPECT_EQ(got->den, mpz_get_si(exact.get_den_mpz_t())) << what;
  } else {
    EXPECT_FALSE(got.has_value()) << what << " = " << exact.get_str() << " should leave the small form";
  }
}

// The kind and repr of a result, or the error's text.
std::string shown(const PyResult& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  return std::string(py_kind_name(r.value().kind())) + " " + repr(r.value());
}

std::string text(SmallFraction x) { return std::to_string(x.num) + "/" + std::to_string(x.den); }

void check_all_kernels(SmallFraction x, SmallFraction y) {
  const mpq_class a = rational(x.num, x.den), b = rational(y.num, y.den);
  const std::string pair = text(x) + " , " + text(y);
  expect_kernel(small_fraction_add(x, y), a + b, "add " + pair);
  expect_kernel(small_fraction_sub(x, y), a - b, "sub " + pair);
  expect_kernel(small_fraction_mul(x, y), a * b, "mul " + pair);
  if (y.num != 0) expect_kernel(small_fraction_div(x, y), a / b, "div " + pair);
  EXPECT_EQ(small_fraction_cmp(x, y), cmp(a, b) < 0 ? -1 : cmp(a, b) > 0 ? 1 : 0) << "cmp " << pair;
  expect_kernel(small_fraction_neg(x), -a, "neg " + text(x));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(small_fraction_to_double(x)),
            std::bit_cast<std::uint64_t>(mpq_to_nearest_double(a)))
      << "double of " << text(x);
}

TEST(SmallFractionKernels, BoundaryCasesAgreeWithGmp) {
  // Operands in lowest terms at and near the ends of the 64-bit range, with
  // results that overflow either part, cancel back to small, reduce by a
  // large gcd or vanish.
  const std::pair<std::int64_t, std::int64_t> parts[] = {
      {0, 1},
      {1, 1},
      {-1, 1},
      {kMax, 1},
      {kMin, 1},
      {kMin + 1, 1},
      {1, kMax},
      {-1, kMax},
      {kMax, kMax - 1},
      {kMin, kMax},
      {kMin + 1, kMax},
      {kMax - 1, kMax},
      {1, 2},
      {-1, 2},
      {1, 3},
      {2, 3},
      {1, std::int64_t{1} << 62},
      {3, std::int64_t{1} << 62},
      {kMin, 3},
      {kMax, 2},
      {1, 4294967296},
      {4294967297, 4294967296},
      {(std::int64_t{1} << 53) + 1, 3},
      {(std::int64_t{1} << 53) + 1, 1},
      {-((std::int64_t{1} << 53) + 1), (std::int64_t{1} << 53) - 1},
      {1, 6},
      {5, 6},
      {7, 10},
      {-3, 10},
      {999999999999999989, 1000000000000000000},
  };
  // In lowest terms, as every small Fraction is.
  std::vector<SmallFraction> operands;
  for (const auto& [n, d] : parts) operands.push_back(*small_fraction_of_mpq(rational(n, d)));
  for (const SmallFraction& x : operands) {
    for (const SmallFraction& y : operands) check_all_kernels(x, y);
  }
}

TEST(SmallFractionKernels, ResultsThatCrossTheBoundary) {
  struct Case {
    SmallFraction x, y;
    bool sum_small, product_small;
  };
  const Case cases[] = {
      // kMax + 1 is 2^63: one past the numerator's range.
      {{kMax, 1}, {1, 1}, false, true},
      // kMin + (-1) overflows; kMin * -1 is 2^63 too.
      {{kMin, 1}, {-1, 1}, false, false},
      // 1/kMax + 1/(kMax-1): the denominator is a 126-bit product.
      {{1, kMax}, {1, kMax - 1}, false, false},
      // Shared denominators cancel: 1/6 + 5/6 is 1, kMax/2 * 2/kMax is 1.
      {{1, 6}, {5, 6}, true, true},
      {{kMax, 2}, {2, kMax}, false, true},
      // kMin/3 + 1/3 = (kMin + 1)/3, still small; the product kMin/9 too.
      {{kMin, 3}, {1, 3}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(small_fraction_add(c.x, c.y).has_value(), c.sum_small) << text(c.x) << " + " << text(c.y);
    EXPECT_EQ(small_fraction_mul(c.x, c.y).has_value(), c.product_small) << text(c.x) << " * " << text(c.y);
    check_all_kernels(c.x, c.y);
  }
}

TEST(SmallFractionKernels, DoublesAndDecimals) {
  const double doubles[] = {0.0,
                            -0.0,
                            0.1,
                            -0.1,
                            0.5,
                            1.0,
                            3.0,
                            1e18,
                            9.2233720368547758e18,  // 2^63: one past the range
                            -9.2233720368547758e18,  // -2^63 fits
                            4.611686018427387904e18,
                            std::ldexp(1.0, -62),
                            std::ldexp(1.0, -63),  // its denominator 2^63 does not fit
                            std::ldexp(3.0, -61),
                            1e-300,
                            5e-324,
                            2.2250738585072014e-308,
                            std::numeric_limits<double>::max(),
                            0.30000000000000004};
  for (const double d : doubles) {
    const mpq_class exact = MUST(py_as_integer_ratio(d));
    expect_kernel(small_fraction_of_double(d), exact, "double " + py_float_repr(d));
    // Fraction(float) shows what the mpq path shows.
    EXPECT_EQ(repr(MUST(py_fraction(PyValue::from_float(d)))), expected_repr(exact)) << py_float_repr(d);
  }
  EXPECT_FALSE(small_fraction_of_double(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(small_fraction_of_double(std::nan("")).has_value());

  // digits x 10^scale: exact when it answers, and it answers whenever the
  // mantissa and the power of ten fit.
  struct Decimal {
    std::uint64_t digits;
    long scale;
    bool small;
  };
  const Decimal decimals[] = {{1, -1, true},
                              {25, -2, true},
                              {1, 0, true},
                              {12345678901234567, -17, true},
                              {12345678901234567, 2, true},
                              {5, -18, true},
                              {9, 18, true},
                              {92233720368547758, 2, true},
                              {92233720368547758, 3, false},
                              {0, 5, true},
                              {0, -30, true},
                              {4, -1, true},
                              {1000000000000000000, -18, true},
                              {3, -40, false},
                              {7, 300, false}};
  for (const Decimal& d : decimals) {
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(d.scale)));
    const mpz_class digits(static_cast<unsigned long>(d.digits));
    const mpq_class exact = d.scale >= 0 ? mpq_class(digits * power) : rational(digits, power);
    const std::string what = std::to_string(d.digits) + "e" + std::to_string(d.scale);
    const std::optional<SmallFraction> got = small_fraction_of_decimal(d.digits, d.scale);
    ASSERT_EQ(got.has_value(), d.small) << what;
    if (got) expect_kernel(got, exact, what);
  }
}

TEST(SmallFractionKernels, PowersAgreeWithGmp) {
  // Bases whose powers leave the small form at different exponents, and the
  // reciprocal of -2^63, whose denominator would be 2^63.
  const std::pair<std::int64_t, std::int64_t> bases[] = {
      {0, 1}, {1, 1}, {-1, 1}, {2, 1}, {-2, 1}, {3, 2}, {-2, 3}, {1, kMax}, {kMin, 1}, {kMax, 1}, {7, 10}, {-1, 2}};
  for (const auto& [n, d] : bases) {
    const SmallFraction x{n, d};
    for (std::int64_t m = -66; m <= 66; ++m) {
      if (m < 0 && n == 0) continue;
      const std::string what = text(x) + " ** " + std::to_string(m);
      const std::optional<SmallFraction> got = small_fraction_pow(x, m);
      if (m < -64 || m > 64) {
        EXPECT_FALSE(got.has_value()) << what;
        continue;
      }
      mpq_class exact = MUST(py_rational_pow(rational(n, d), m));
      expect_kernel(got, exact, what);
      // The operator gives the same Fraction on either path.
      EXPECT_EQ(shown(py_pow(py_fraction_small(x), PyValue::from_int(m))), "Fraction " + expected_repr(exact)) << what;
    }
  }
  EXPECT_EQ(shown(py_pow(py_fraction_small(0, 1), PyValue::from_int(-1))), shown(PyResult(PyError::zero_division())));
  EXPECT_EQ(shown(py_pow(PyValue::from_int(2), py_fraction_small(-3, 1))), "Fraction Fraction(1, 8)");
  EXPECT_EQ(shown(py_pow(PyValue::from_int(kMin), py_fraction_small(-1, 1))),
            "Fraction Fraction(-1, 9223372036854775808)");
}

// ---- the runtime's operators on both forms ----

PyValue fraction(const mpq_class& q) { return py_fraction_new(q); }


std::string shown_exact(const mpq_class& q) { return "Fraction " + expected_repr(q); }

TEST(SmallFractionForm, ChosenByValue) {
  const mpz_class two63 = mpz_class(1) << 63;
  // Fits: small; one past either end: big; a big intermediate that cancels: small.
  EXPECT_TRUE(fraction(rational(kMin, kMax)).as_fraction_object().is_small());
  EXPECT_TRUE(fraction(mpq_class(0)).as_fraction_object().is_small());
  EXPECT_FALSE(fraction(rational(two63, mpz_class(3))).as_fraction_object().is_small());
  EXPECT_FALSE(fraction(rational(mpz_class(1), two63)).as_fraction_object().is_small());
  const PyValue a = fraction(rational(two63 + 1, mpz_class(3)));
  const PyValue b = fraction(rational(two63 - 2, mpz_class(3)));
  const PyValue one = MUST(py_sub(a, b));
  EXPECT_EQ(shown(one), "Fraction Fraction(1, 1)");
  EXPECT_TRUE(one.as_fraction_object().is_small());
  EXPECT_TRUE(py_eq(one, PyValue::from_int(1)));
  EXPECT_TRUE(py_eq(one, PyValue::from_float(1.0)));
  EXPECT_FALSE(py_eq(a, b));
  // -kMin leaves the small form for the big one, and comes back.
  const PyValue min = fraction(mpq_class(mpz_class(static_cast<long>(kMin))));
  const PyValue negated = MUST(py_neg(min));
  EXPECT_EQ(shown(negated), "Fraction Fraction(9223372036854775808, 1)");
  EXPECT_FALSE(negated.as_fraction_object().is_small());
  EXPECT_EQ(shown(MUST(py_abs(min))), "Fraction Fraction(9223372036854775808, 1)");
  EXPECT_TRUE(MUST(py_neg(negated)).as_fraction_object().is_small());
  EXPECT_EQ(py_to_str(fraction(rational(kMin, kMax))), "-9223372036854775808/9223372036854775807");
  EXPECT_EQ(py_to_str(fraction(mpq_class(-7))), "-7");
  EXPECT_FALSE(py_truthy(fraction(mpq_class(0))));
  EXPECT_TRUE(py_truthy(fraction(rational(-1, kMax))));
  EXPECT_EQ(shown(MUST(py_int(fraction(rational(-7, 2))))), "int -3");
  EXPECT_EQ(shown(MUST(py_int(fraction(rational(kMin, 1))))), "int -9223372036854775808");
}

TEST(SmallFractionForm, SmallArithmeticMakesNoMpq) {
  const PyValue x = fraction(rational(3, 7));
  const PyValue y = fraction(rational(-5, 11));
  const test::GmpAllocations allocations;
  const PyValue r = MUST(py_add(MUST(py_mul(x, y)), MUST(py_truediv(y, PyValue::from_int(3)))));
  EXPECT_TRUE(py_truthy(MUST(py_lt(r, x))));
  EXPECT_FALSE(py_eq(r, PyValue::from_float(0.5)));
  EXPECT_EQ(repr(r), "Fraction(-80, 231)");
  EXPECT_EQ(MUST(py_as_f64(r)), -80.0 / 231.0);
  EXPECT_EQ(allocations.bytes(), 0U);
}

TEST(SmallFractionForm, TheMpqOfASmallValueIsMadeOnceAcrossThreads) {
  const PyValue x = fraction(rational(kMin, kMax));
  std::vector<const mpq_class*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&x, &seen, t] { seen[t] = &x.as_fraction(); });
  }
  for (std::thread& t : threads) t.join();
  for (const mpq_class* p : seen) {
    EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(*p, rational(kMin, kMax));
  }
}

// A random operand: a small or big Fraction, an int, a big int or a bool, as a
// value and as its exact rational. Its integers (numerator, denominator or
// int) are drawn from around a few bit lengths, so that results land on both
// sides of the boundary.
struct Operand {
  PyValue value;
  mpq_class exact;
};

mpz_class random_part(std::mt19937_64& rng, bool positive) {
  static const int kBits[] = {1, 2, 8, 31, 32, 33, 52, 53, 54, 62, 63, 64, 65, 100};
  const int bits = kBits[rng() % std::size(kBits)];
  mpz_class z;
  for (int k = 0; k < bits; k += 32) z = (z << 32) + static_cast<unsigned long>(rng() & 0xffffffffU);
  z >>= (bits + 31) / 32 * 32 - bits;
  if (rng() % 4 == 0) z = (mpz_class(1) << (bits - 1)) - static_cast<long>(rng() % 3);  // near a power of two
  if (positive) return z == 0 ? mpz_class(1) : z;
  return rng() % 2 ? mpz_class(-z) : z;
}

Operand random_operand(std::mt19937_64& rng) {
  switch (rng() % 8) {
    case 0: {
      const mpz_class n = random_part(rng, false);
      return {py_int_from_big(n), mpq_class(n)};
    }
    case 1: {
      const bool b = rng() % 2;
      return {PyValue::from_bool(b), mpq_class(b ? 1 : 0)};
    }
    default: {
      // Denominators often share factors with each other, so that sums cancel.
      mpz_class d = random_part(rng, true);
      if (rng() % 3 == 0) d = mpz_class(static_cast<unsigned long>(1 + rng() % 12)) * (mpz_class(1) << (rng() % 60));
      const mpq_class q = rational(random_part(rng, false), d);
      return {fraction(q), q};
    }
  }
}

TEST(SmallFractionForm, RandomOperandsAgreeWithTheMpqPath) {
  std::mt19937_64 rng(20261215);
  for (int round = 0; round < 20000; ++round) {
    const Operand a = random_operand(rng);
    const Operand b = random_operand(rng);
    if (!a.value.is_fraction() && !b.value.is_fraction()) continue;  // int arithmetic is not ours
    const std::string pair = expected_repr(a.exact) + " , " + expected_repr(b.exact);
    EXPECT_EQ(shown(py_add(a.value, b.value)), shown_exact(a.exact + b.exact)) << "+ " << pair;
    EXPECT_EQ(shown(py_sub(a.value, b.value)), shown_exact(a.exact - b.exact)) << "- " << pair;
    EXPECT_EQ(shown(py_mul(a.value, b.value)), shown_exact(a.exact * b.exact)) << "* " << pair;
    if (sgn(b.exact) != 0) {
      EXPECT_EQ(shown(py_truediv(a.value, b.value)), shown_exact(a.exact / b.exact)) << "/ " << pair;
    } else {
      EXPECT_TRUE(py_truediv(a.value, b.value).is_error()) << "/ " << pair;
    }
    const int c = cmp(a.exact, b.exact);
    EXPECT_EQ(py_truthy(MUST(py_lt(a.value, b.value))), c < 0) << "< " << pair;
    EXPECT_EQ(py_truthy(MUST(py_le(a.value, b.value))), c <= 0) << "<= " << pair;
    EXPECT_EQ(py_eq(a.value, b.value), c == 0) << "== " << pair;
    EXPECT_EQ(MUST(py_order(b.value, a.value)), c < 0 ? Ordering::Greater : c > 0 ? Ordering::Less : Ordering::Equal)
        << pair;
    // The nearest double is the number key that equal values share.
    if (a.value.is_fraction()) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(MUST(py_as_f64(a.value))),
                std::bit_cast<std::uint64_t>(mpq_to_nearest_double(a.exact)))
          << expected_repr(a.exact);
      EXPECT_EQ(py_to_str(a.value), expected_str(a.exact));
      EXPECT_EQ(shown(py_neg(a.value)), shown_exact(-a.exact));
      EXPECT_EQ(shown(py_abs(a.value)), shown_exact(abs(a.exact)));
      EXPECT_EQ(a.value.as_fraction(), a.exact);
    }
  }
}

TEST(SmallFractionForm, EqualNumbersOfOtherKindsCompareAndConvertAlike) {
  // A Fraction beside the int and float of the same value: equal, ordered
  // equal, and with the same nearest double; 0.1 is its binary value here.
  struct Case {
    mpq_class q;
    PyValue other;
  };
  const mpq_class tenth = MUST(py_as_integer_ratio(0.1));
  const Case cases[] = {
      {mpq_class(0), PyValue::from_int(0)},
      {mpq_class(0), PyValue::from_float(-0.0)},
      {mpq_class(0), PyValue::from_bool(false)},
      {mpq_class(1), PyValue::from_bool(true)},
      {mpq_class(mpz_class(static_cast<long>(kMin))), PyValue::from_int(kMin)},
      {mpq_class(mpz_class(static_cast<long>(kMin))), PyValue::from_float(-9223372036854775808.0)},
      {mpq_class(mpz_class(static_cast<long>(kMax))), PyValue::from_int(kMax)},
      {mpq_class(mpz_class(1) << 63), PyValue::from_float(9223372036854775808.0)},
      {mpq_class(mpz_class(1) << 63), py_int_from_big(mpz_class(1) << 63)},
      {rational(1, 2), PyValue::from_float(0.5)},
      {tenth, PyValue::from_float(0.1)},
      {MUST(py_as_integer_ratio(5e-324)), PyValue::from_float(5e-324)},
      {rational(-3, std::int64_t{1} << 62), PyValue::from_float(std::ldexp(-3.0, -62))},
  };
  for (const Case& c : cases) {
    const PyValue f = fraction(c.q);
    EXPECT_TRUE(py_eq(f, c.other)) << expected_repr(c.q);
    EXPECT_TRUE(py_eq(c.other, f)) << expected_repr(c.q);
    EXPECT_EQ(MUST(py_order(f, c.other)), Ordering::Equal) << expected_repr(c.q);
    EXPECT_FALSE(py_truthy(MUST(py_lt(f, c.other)))) << expected_repr(c.q);
    EXPECT_TRUE(py_truthy(MUST(py_le(c.other, f)))) << expected_repr(c.q);
    EXPECT_EQ(MUST(py_as_f64(f)), MUST(py_as_f64(c.other))) << expected_repr(c.q);
  }
  // 1/10 is not the float 0.1, and the two order by their exact values.
  EXPECT_FALSE(py_eq(fraction(rational(1, 10)), PyValue::from_float(0.1)));
  EXPECT_TRUE(py_truthy(MUST(py_lt(fraction(rational(1, 10)), PyValue::from_float(0.1)))));
}

}  // namespace
}  // namespace merido
