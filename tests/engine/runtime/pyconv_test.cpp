#include "engine/runtime/pyconv.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

mpz_class pow2(unsigned long n) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), 2, n);
  return z;
}
mpz_class pow10(unsigned long n) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), 10, n);
  return z;
}

TEST(AsF64, NumbersOfEveryKind) {
  struct Row {
    const char* what;
    PyValue v;
    double expected;
  };
  const Row rows[] = {
      {"True", PyValue::from_bool(true), 1.0},
      {"2^53 + 1 as an int rounds to even", PyValue::from_int((std::int64_t{1} << 53) + 1), 9007199254740992.0},
      {"big int 2^64 + 1", py_int_from_big(mpz_class(pow2(64) + 1)), 18446744073709551616.0},
      // 2^64 + 2^11 is exactly half-way between two doubles: ties to even (down).
      {"big int tie", py_int_from_big(mpz_class(pow2(64) + pow2(11))), 18446744073709551616.0},
      // One more and it rounds up: the lower bits decide, not a truncation.
      {"big int above tie", py_int_from_big(mpz_class(pow2(64) + pow2(11) + 1)), 18446744073709555712.0},
      {"Fraction 1/3", py_fraction_new(mpq_class(1, 3)), 1.0 / 3.0},
      {"Fraction 1/10", py_fraction_new(mpq_class(1, 10)), 0.1},
      {"Fraction -2/3", py_fraction_new(mpq_class(-2, 3)), -2.0 / 3.0},
      {"symbolic pi", py_from_sym(SymExpr::pi()), 3.141592653589793},
      {"float", PyValue::from_float(-2.5), -2.5},
  };
  for (const Row& row : rows) {
    auto d = py_as_f64(row.v);
    ASSERT_FALSE(d.is_error()) << row.what;
    EXPECT_EQ(d.value(), row.expected) << row.what;
  }
}

TEST(AsF64, FractionsAtTheEdgesOfTheRange) {
  // Beyond the range: an infinity of the sign, no error.
  EXPECT_EQ(MUST(py_as_f64(py_fraction_new(mpq_class(pow10(400), 3)))), INFINITY);
  EXPECT_EQ(MUST(py_as_f64(py_fraction_new(mpq_class(-pow10(400), 3)))), -INFINITY);
  // The smallest subnormal, and half of it (a tie, to even: zero).
  EXPECT_EQ(MUST(py_as_f64(py_fraction_new(mpq_class(1, pow2(1074))))), 5e-324);
  EXPECT_EQ(MUST(py_as_f64(py_fraction_new(mpq_class(1, pow2(1075))))), 0.0);
  // Three quarters of the smallest subnormal rounds up to it: a single rounding.
  mpq_class three_quarters(3, pow2(1076));
  three_quarters.canonicalize();
  EXPECT_EQ(MUST(py_as_f64(py_fraction_new(three_quarters))), 5e-324);
}

TEST(AsF64, RandomFractionsMatchMpfrAtTheDoubleFormat) {
  // A second path: MPFR's own division of the exact parts at 53 bits and the
  // double exponent range, compared for random numerators and denominators:
  // wide ones, and ones of at most 53 bits (the quotient of two exact doubles),
  // some of them of 53 bits exactly and some with a power of two beside them.
  const unsigned seed = 20261215;
  std::mt19937_64 rng(seed);
  for (int k = 0; k < 4000; ++k) {
    const bool narrow = k % 2 == 1;
    const auto part = [&rng](bool full) {
      const std::uint64_t bits = full ? 53 : 1 + rng() % 53;
      return mpz_class(std::to_string((rng() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1))));
    };
    mpz_class num = narrow ? part(k % 3 == 0) : mpz_class(std::to_string(rng())) * mpz_class(std::to_string(rng()));
    mpz_class den = narrow ? part(k % 5 == 0) : mpz_class(std::to_string(rng() | 1));
    if (narrow && k % 7 == 0) den <<= 900;  // a quotient near the subnormals
    if (narrow && k % 11 == 0) num = -num;
    mpq_class q(num, den);
    q.canonicalize();
    const double got = mpq_to_nearest_double(q);
    mpfr_t a, b, r;
    mpfr_inits2(4096, a, b, static_cast<mpfr_ptr>(nullptr));
    mpfr_init2(r, 53);
    mpfr_set_z(a, num.get_mpz_t(), MPFR_RNDN);
    mpfr_set_z(b, den.get_mpz_t(), MPFR_RNDN);
    mpfr_div(r, a, b, MPFR_RNDN);
    const double want = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
    ASSERT_EQ(got, want) << "seed " << seed << " row " << k << " q=" << q.get_str();
  }
}

TEST(AsF64, Errors) {
  auto big = py_as_f64(py_int_from_big(pow10(400)));
  ASSERT_TRUE(big.is_error());
  EXPECT_EQ(big.error(), PyError::overflow());
  // The largest big int that still rounds below 2^1024.
  mpz_class below = pow2(1024) - pow2(970) - 1;
  EXPECT_EQ(MUST(py_as_f64(py_int_from_big(below))), std::numeric_limits<double>::max());
  EXPECT_TRUE(py_as_f64(py_int_from_big(mpz_class(pow2(1024) - pow2(970)))).is_error());

  EXPECT_EQ(py_as_f64(PyValue::from_complex(1, 2)).error(), PyError::type("a number is required"));
  EXPECT_EQ(py_as_f64(py_str_new("1")).error(), PyError::type("a number is required"));
  EXPECT_EQ(py_as_f64(PyValue::none()).error(), PyError::type("a number is required"));
  EXPECT_EQ(py_as_f64(py_from_sym(SymExpr::symbol("x"))).error(),
            PyError::type("Cannot convert expression to float"));
}

TEST(AsI64, OnlyBoolsAndInts) {
  EXPECT_EQ(MUST(py_as_i64(PyValue::from_bool(true))), 1);
  EXPECT_EQ(MUST(py_as_i64(PyValue::from_int(-9))), -9);
  EXPECT_EQ(py_as_i64(PyValue::from_float(2.0)).error(), PyError::type("an integer is required"));
  EXPECT_EQ(py_as_i64(py_int_from_big(pow2(70))).error(), PyError::unsupported("an integer beyond 64 bits"));
  EXPECT_EQ(py_as_i64(py_fraction_new(mpq_class(4))).error(), PyError::type("an integer is required"));
}

TEST(IntegerRatio, ExactBinaryValue) {
  EXPECT_EQ(MUST(py_as_integer_ratio(0.1)), mpq_class(mpz_class(3602879701896397), pow2(55)));
  EXPECT_EQ(MUST(py_as_integer_ratio(-2.5)), mpq_class(-5, 2));
  EXPECT_EQ(MUST(py_as_integer_ratio(5e-324)), mpq_class(mpz_class(1), pow2(1074)));
  EXPECT_EQ(py_as_integer_ratio(NAN).error(), PyError::value("cannot convert NaN to integer ratio"));
  EXPECT_EQ(py_as_integer_ratio(-INFINITY).error(), PyError::overflow());
}

TEST(MpfToF64, RoundsTheTopWordOnce) {
  auto mpf_of = [](auto set) {
    mpfr_t x;
    mpfr_init2(x, kMpfOperatorPrecision);
    set(x);
    PyValue v = py_mpf_new(x, kMpfOperatorPrecision);
    mpfr_clear(x);
    return v;
  };
  PyValue third = mpf_of([](mpfr_ptr x) {
    mpfr_set_ui(x, 1, MPFR_RNDN);
    mpfr_div_ui(x, x, 3, MPFR_RNDN);
  });
  EXPECT_EQ(mpf_to_f64(py_mpf_of(third)), 1.0 / 3.0);
  PyValue negative_zero = mpf_of([](mpfr_ptr x) { mpfr_set_zero(x, -1); });
  const double z = mpf_to_f64(py_mpf_of(negative_zero));
  EXPECT_EQ(z, 0.0);
  EXPECT_FALSE(std::signbit(z));
  PyValue huge = mpf_of([](mpfr_ptr x) { mpfr_set_ui_2exp(x, 1, 1024, MPFR_RNDN); });
  EXPECT_EQ(mpf_to_f64(py_mpf_of(huge)), INFINITY);
  PyValue tiny = mpf_of([](mpfr_ptr x) { mpfr_set_ui_2exp(x, 1, -1080, MPFR_RNDN); });
  EXPECT_EQ(mpf_to_f64(py_mpf_of(tiny)), 0.0);
  PyValue nan = mpf_of([](mpfr_ptr x) { mpfr_set_nan(x); });
  EXPECT_EQ(std::bit_cast<std::uint64_t>(mpf_to_f64(py_mpf_of(nan))), 0x7FF8000000000000u);
  EXPECT_EQ(MUST(py_as_f64(third)), 1.0 / 3.0);
}

TEST(AsComplex, PairsForNumbers) {
  EXPECT_EQ(py_as_complex(PyValue::from_complex(1, -2)), std::make_optional(std::pair{1.0, -2.0}));
  EXPECT_EQ(py_as_complex(PyValue::from_int(3)), std::make_optional(std::pair{3.0, 0.0}));
  EXPECT_FALSE(py_as_complex(py_str_new("x")).has_value());
  EXPECT_FALSE(py_as_complex(py_int_from_big(pow10(400))).has_value());  // its conversion fails
}

}  // namespace
}  // namespace merido
