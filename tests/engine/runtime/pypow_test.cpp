#include "engine/runtime/pypow.hpp"

#include <gtest/gtest.h>

#include "tests/support/gmp_allocations.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "engine/runtime/pympf.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

PyValue b(bool v) { return PyValue::from_bool(v); }
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue c(double re, double im) { return PyValue::from_complex(re, im); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue q(const mpz_class& n, const mpz_class& d) { return py_fraction_new(mpq_class(n, d)); }
PyValue q(long n, long d) { return q(mpz_class(n), mpz_class(d)); }
PyValue big(const char* digits) { return py_int_from_big(mpz_class(digits)); }
mpz_class pow2(unsigned long k) {
  mpz_class r;
  mpz_ui_pow_ui(r.get_mpz_t(), 2, k);
  return r;
}
PyValue big_pow2(unsigned long k) { return py_int_from_big(pow2(k)); }

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kBeyond64 = "Unsupported(\"an integer beyond 64 bits\")";
const char* const kBeyond100000 = "Unsupported(\"an exact power beyond 100000\")";
const char* const kUnsupportedOperand = "Type(\"unsupported operand for **\")";

// The result's kind and repr, or the error's debug text: rows tell a Fraction
// 1/1 from an int 1 and a float 1.0.
std::string shown(const PyResult& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  return std::string(py_kind_name(r.value().kind())) + " " + repr(r.value());
}

struct Row {
  PyValue base, exponent;
  std::string expected;
};

void check_rows(std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(shown(py_pow(row.base, row.exponent)), row.expected) << repr(row.base) << " ** " << repr(row.exponent);
  }
}

// The bit length of an exact integer result (int or big int).
std::size_t bits_of(const PyValue& v) {
  if (v.is_int()) return mpz_sizeinbase(mpz_class(static_cast<long>(v.as_int())).get_mpz_t(), 2);
  return mpz_sizeinbase(v.as_big_int().get_mpz_t(), 2);
}

TEST(Pow, SmallIntegers) {
  check_rows({
      {i(2), i(10), "int 1024"},
      {i(2), i(62), "int 4611686018427387904"},
      {i(2), i(63), "int 9223372036854775808"},
      {i(-2), i(63), "int -9223372036854775808"},
      {i(-2), i(64), "int 18446744073709551616"},
      {i(3), i(39), "int 4052555153018976267"},
      {i(3), i(40), "int 12157665459056928801"},
      {i(-3), i(41), "int -36472996377170786403"},
      {i(10), i(18), "int 1000000000000000000"},
      {i(10), i(19), "int 10000000000000000000"},
      {i(kMin), i(1), "int -9223372036854775808"},
      {i(kMin), i(2), "int 85070591730234615865843651857942052864"},
      {i(2), b(true), "int 2"},
      {b(true), i(5), "int 1"},
      {b(false), b(false), "int 1"},
      {i(0), i(0), "int 1"},
      {i(7), i(0), "int 1"},
      {i(-1), i(0), "int 1"},
  });
}

TEST(Pow, NegativeIntegerExponentsAndZeroDivision) {
  check_rows({
      {i(2), i(-1), "float 0.5"},
      {i(-2), i(-3), "float -0.125"},
      {i(-1), i(-1), "float -1.0"},  // -1's parity rule is for d >= 0 only
      {i(10), i(-400), "float 0.0"},
      {i(0), i(-1), "ZeroDivision"},
      {b(false), i(kMin), "ZeroDivision"},
      {f(0.0), i(-1), "ZeroDivision"},
      {f(-0.0), f(-2.5), "ZeroDivision"},
      {i(0), big("-100000000000000000000"), "ZeroDivision"},
      {q(0, 1), i(-1), "ZeroDivision"},
      {i(0), q(-1, 1), "ZeroDivision"},
      {c(0, 0), i(-1), "ZeroDivision"},
      {c(0, 0), c(-0.5, 0), "ZeroDivision"},
      {c(0, 0), c(0, 1), "ZeroDivision"},
      {c(0, 0), c(0.5, kNaN), "ZeroDivision"},  // a NaN imaginary part counts as not zero
      // A negative exponent of a big int goes through doubles.
      {big("100000000000000000000"), i(-1), "float 1e-20"},
      {i(2), big("-100000000000000000000"), "float 0.0"},
  });
  mpz_class ten400;
  mpz_ui_pow_ui(ten400.get_mpz_t(), 10, 400);
  EXPECT_EQ(shown(py_pow(py_int_from_big(ten400), i(-1))), "Overflow");
}

// (B - 1) x n > 2^22 is refused, where B is the bit count of the base.
TEST(Pow, IntegerSizeRuleAtItsBoundary) {
  struct Case {
    PyValue base;
    std::int64_t n;
    std::size_t bits;  // 0: refused
  };
  const Case cases[] = {
      {i(2), 4194304, 4194305},      // 1 x 2^22: allowed, a result of 2^22 + 1 bits
      {i(2), 4194305, 0},
      {i(-2), 4194303, 4194304},
      {i(-2), 4194305, 0},
      {i(3), 4194304, 6647815},      // 3 has 2 bits, so the rule allows 2^22 however large 3^n is
      {i(3), 4194305, 0},
      {i(4), 2097152, 4194305},      // 2 x 2^21
      {i(4), 2097153, 0},
      {big_pow2(64), 65536, 4194305},  // 2^64 has 65 bits: 64 x 65536 = 2^22
      {big_pow2(64), 65537, 0},
  };
  for (const Case& k : cases) {
    const PyResult r = py_pow(k.base, i(k.n));
    const std::string what = repr(k.base) + " ** " + std::to_string(k.n);
    if (k.bits == 0) {
      EXPECT_EQ(shown(r), kBeyond64) << what;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << what << ": " << shown(r);
    EXPECT_TRUE(r.value().is_big_int()) << what;
    EXPECT_EQ(bits_of(r.value()), k.bits) << what;
  }
  // The value itself, not only its size.
  const PyResult two = py_pow(i(2), i(4194304));
  ASSERT_TRUE(two.has_value());
  EXPECT_TRUE(two.value().as_big_int() == pow2(4194304));
  const PyResult minus = py_pow(i(-2), i(4194303));
  ASSERT_TRUE(minus.has_value());
  EXPECT_TRUE(minus.value().as_big_int() == -pow2(4194303));
}

TEST(Pow, IntPowDirectly) {
  EXPECT_EQ(shown(py_int_pow(mpz_class(0), 0)), "int 1");
  EXPECT_EQ(shown(py_int_pow(mpz_class(0), UINT64_MAX)), "int 0");
  EXPECT_EQ(shown(py_int_pow(mpz_class(1), UINT64_MAX)), "int 1");
  EXPECT_EQ(shown(py_int_pow(mpz_class(-1), UINT64_MAX)), "int -1");
  EXPECT_EQ(shown(py_int_pow(mpz_class(-1), UINT64_MAX - 1)), "int 1");
  EXPECT_EQ(shown(py_int_pow(mpz_class(-3), 3)), "int -27");
  EXPECT_EQ(shown(py_int_pow(pow2(4194304), 0)), "int 1");  // (B - 1) x 0 is 0
  EXPECT_EQ(bits_of(MUST(py_int_pow(pow2(4194304), 1))), std::size_t{4194305});  // 2^22 x 1
  EXPECT_EQ(shown(py_int_pow(pow2(4194304), 2)), kBeyond64);
  // (B - 1) x n computed without wrapping: 2 x 2^63 would wrap to 0.
  EXPECT_EQ(shown(py_int_pow(mpz_class(4), std::uint64_t{1} << 63)), kBeyond64);
  EXPECT_EQ(shown(py_int_pow(mpz_class(2), UINT64_MAX)), kBeyond64);
}

// -1, 0 and 1 (and the bools) answer for any exponent; other bases are refused
// past 2^32 - 1 (a 64-bit exponent) or past 64 bits (a big exponent).
TEST(Pow, HugeExponents) {
  const PyValue ten30 = big("1000000000000000000000000000000");
  const PyValue ten30_plus_1 = big("1000000000000000000000000000001");
  check_rows({
      {i(1), ten30, "int 1"},
      {i(-1), ten30_plus_1, "int -1"},
      {i(-1), ten30, "int 1"},
      {i(0), ten30, "int 0"},
      {b(true), ten30, "int 1"},
      {b(false), ten30, "int 0"},
      {i(-1), i(kMax), "int -1"},
      {i(-1), i(4294967296), "int 1"},
      {i(0), i(kMax), "int 0"},
      {i(1), i(kMax), "int 1"},
      {i(2), i(4294967296), kBeyond64},
      {i(-2), i(4294967296), kBeyond64},
      {i(2), i(4294967295), kBeyond64},  // inside the exponent rule; the size rule refuses it
      {i(10), ten30, kBeyond64},
      {i(2), big("18446744073709551616"), kBeyond64},  // 2^64: does not fit 64 unsigned bits
      {i(2), big("18446744073709551615"), kBeyond64},  // 2^64 - 1 fits; the size rule refuses it
      {big_pow2(64), big("18446744073709551616"), kBeyond64},
      {big_pow2(64), i(0), "int 1"},
      {big_pow2(64), b(true), "int 18446744073709551616"},
  });
}

// Each of these would need from megabytes to far beyond any memory; the size
// rules refuse them before anything is computed.
TEST(Pow, PowersTooLargeForMemoryAreRefusedAtOnce) {
  const Row rows[] = {
      {i(3), i(4294967295), kBeyond64},  // 6.8 Gbit
      {i(2), i(kMax), kBeyond64},
      {i(-7), i(4294967296), kBeyond64},
      {i(10), big("1000000000000000000000000000000"), kBeyond64},
      {big_pow2(64), i(1000000000), kBeyond64},  // 64 Gbit
      {big_pow2(64), big("18446744073709551615"), kBeyond64},
      {big_pow2(4194304), i(2), kBeyond64},
      {i(3), q(4294967295, 1), kBeyond64},
      // Exact rationals: parts of 10^6 bits to the 100000th power (12 GB each).
      {q(pow2(1000000) + 1, mpz_class(3)), i(100000), kBeyond64},
      {q(mpz_class(3), pow2(1000000) + 1), i(-100000), kBeyond64},
      {big_pow2(4194304), q(-100000, 1), kBeyond64},
      {q(3, 2), i(kMax), kBeyond100000},
  };
  // Each refusal is decided from the operands' sizes: GMP allocates at most a
  // copy of an operand for it, where any of these powers would take gigabytes.
  for (const Row& row : rows) {
    const std::string what = repr(row.base).substr(0, 40) + " ** " + repr(row.exponent);
    std::size_t bytes = 0;
    std::string got;
    {
      const test::GmpAllocations allocations;
      got = shown(py_pow(row.base, row.exponent));
      bytes = allocations.bytes();
    }
    EXPECT_EQ(got, row.expected) << what;
    EXPECT_LT(bytes, std::size_t{1} << 20) << what;
  }
}

TEST(Pow, Fractions) {
  check_rows({
      {q(2, 3), i(2), "Fraction Fraction(4, 9)"},
      {q(2, 3), i(-2), "Fraction Fraction(9, 4)"},
      {q(-2, 3), i(-3), "Fraction Fraction(-27, 8)"},
      {q(-2, 3), i(3), "Fraction Fraction(-8, 27)"},
      {q(2, 3), q(2, 1), "Fraction Fraction(4, 9)"},
      {q(1, 2), b(true), "Fraction Fraction(1, 2)"},
      {q(4, 1), i(0), "Fraction Fraction(1, 1)"},  // stays a Fraction
      {q(0, 1), i(0), "Fraction Fraction(1, 1)"},
      {q(0, 1), i(3), "Fraction Fraction(0, 1)"},
      // An integer base: a non-negative exponent gives an integer, a negative one a Fraction.
      {i(2), q(-1, 1), "Fraction Fraction(1, 2)"},
      {i(-2), q(-3, 1), "Fraction Fraction(-1, 8)"},
      {b(true), q(-1, 1), "Fraction Fraction(1, 1)"},
      {i(2), q(3, 1), "int 8"},
      {i(2), q(64, 1), "int 18446744073709551616"},
      {big("100000000000000000000"), q(-1, 1), "Fraction Fraction(1, 100000000000000000000)"},
      // A float base, or an exponent that is no 64-bit integer: doubles.
      {f(2.0), q(3, 1), "float 8.0"},
      {i(2), q(1, 2), "float 1.4142135623730951"},
      {q(1, 4), f(0.5), "float 0.5"},
      {q(1, 4), q(1, 2), "float 0.5"},
      {q(1, 2), big("1000000000000000000000000000000"), "float 0.0"},
      {q(-8, 1), q(1, 3), "complex (1.0000000000000002+1.7320508075688772j)"},  // value from python3
      {q(1, 2), c(2, 0), "complex (0.25+0j)"},
      // A denominator-1 exponent whose numerator passes 64 bits.
      {q(1, 2), q(pow2(63), mpz_class(1)), kBeyond64},
      {s("x"), q(pow2(63), mpz_class(1)), kBeyond64},
      {q(1, 2), q(-pow2(63), mpz_class(1)), kBeyond100000},  // -2^63 itself reads as a 64-bit int
      // Kinds outside the cases.
      {q(1, 2), s("x"), "Type(\"a number is required\")"},
      {q(1, 2), PyValue::none(), "Type(\"a number is required\")"},
      {s("x"), q(1, 2), kUnsupportedOperand},
      {s("x"), q(2, 1), kUnsupportedOperand},
      {py_list_new({}), q(-1, 1), kUnsupportedOperand},
  });
}

TEST(Pow, RationalExponentLimitAndSizeGuard) {
  check_rows({
      {q(1, 2), i(100001), kBeyond100000},
      {q(1, 2), i(-100001), kBeyond100000},
      {q(0, 1), i(-100001), kBeyond100000},  // the exponent is checked before the zero
      {i(2), q(-100001, 1), kBeyond100000},
  });
  const PyResult down = py_pow(q(1, 2), i(100000));
  ASSERT_TRUE(down.has_value()) << shown(down);
  EXPECT_TRUE(down.value().as_fraction() == mpq_class(mpz_class(1), pow2(100000)));
  const PyResult up = py_pow(q(-1, 2), i(-100000));
  ASSERT_TRUE(up.has_value()) << shown(up);
  EXPECT_TRUE(up.value().as_fraction() == mpq_class(pow2(100000)));

  // The memory guard on either part: (B - 1) x |m| <= 2^25 is computed.
  // 2^4194304 has B - 1 = 2^22, so the exponent -8 reaches 2^25 exactly.
  const PyResult at = py_pow(big_pow2(4194304), q(-8, 1));
  ASSERT_TRUE(at.has_value()) << shown(at).substr(0, 80);
  EXPECT_TRUE(at.value().as_fraction() == mpq_class(mpz_class(1), pow2(33554432)));
  EXPECT_EQ(shown(py_pow(big_pow2(4194304), q(-9, 1))), kBeyond64);
  EXPECT_EQ(shown(py_pow(q(mpz_class(1), pow2(4194304)), i(-9))), kBeyond64);
  auto direct = py_rational_pow(mpq_class(pow2(512), mpz_class(3)), 65536);  // 512 x 65536 = 2^25
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(mpz_sizeinbase(direct.value().get_num_mpz_t(), 2), std::size_t{33554433});
  EXPECT_TRUE(direct.value().get_den() == [] {
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 3, 65536);
    return r;
  }());
  EXPECT_EQ(py_error_debug_text(py_rational_pow(mpq_class(pow2(513), mpz_class(3)), 65536).error()), kBeyond64);
}

TEST(Pow, Floats) {
  check_rows({
      {f(4.0), f(0.5), "float 2.0"},
      {f(-8.0), f(2.0), "float 64.0"},
      {f(-2.0), i(3), "float -8.0"},
      {i(2), f(0.5), "float 1.4142135623730951"},
      {f(2.0), i(-1075), "float 0.0"},
      {f(1e-308), i(2), "float 0.0"},  // underflow is no error
      {f(1e308), i(2), "Overflow"},
      {f(-1e308), i(3), "Overflow"},
      {i(10), f(400.0), "Overflow"},
      {f(kInf), i(2), "float inf"},    // an infinite operand is no error
      {f(2.0), f(kInf), "float inf"},
      {f(0.0), f(-kInf), "float inf"},  // -inf is not a finite negative exponent
      {f(-1.0), f(kInf), "float 1.0"},
      {f(kNaN), i(0), "float 1.0"},
      {f(kNaN), f(-0.0), "float 1.0"},
      {f(1.0), f(kNaN), "float 1.0"},
      {f(2.0), f(kNaN), "float nan"},
      {f(kNaN), f(1.0), "float nan"},
      {f(1.0), f(kInf), "float 1.0"},
      // A negative base with a finite non-integral exponent is a complex (values from python3).
      {f(-8.0), f(1.0 / 3.0), "complex (1.0000000000000002+1.7320508075688772j)"},
      {f(-2.0), f(0.5), "complex (8.659560562354934e-17+1.4142135623730951j)"},
      {i(-4), f(0.5), "complex (1.2246467991473532e-16+2j)"},
      // -inf is below zero, so it takes the complex path too; an infinite operand is no error.
      {f(-kInf), f(0.5), "complex (inf+infj)"},
      {f(-1e300), f(1.5), "Overflow"},
      // Big ints become doubles; beyond the double range they fail.
      {big("100000000000000000000"), f(0.5), "float 10000000000.0"},
      {big_pow2(1024), f(0.5), "Overflow"},
      {f(0.5), big_pow2(1024), "Overflow"},
  });
  EXPECT_EQ(shown(py_float_pow(kNaN, 0.0)), "float 1.0");
  EXPECT_EQ(shown(py_float_pow(-0.0, -3.0)), "ZeroDivision");
}

TEST(Pow, ComplexExactPathForSmallIntegralExponents) {
  check_rows({
      {c(0, 1), i(2), "complex (-1+0j)"},
      {c(1, 1), i(3), "complex (-2+2j)"},
      {c(1, 1), i(100), "complex (-1125899906842624+0j)"},  // exact: every step is a power of two
      {c(1, 1), i(-2), "complex -0.5j"},
      {c(2, 0), i(-1), "complex (0.5+0j)"},
      {c(2, 0), c(-1, -0.0), "complex (0.5+0j)"},  // -0.0 is a zero imaginary part
      {c(1.1, 2.3), i(7), "complex (-13.199885599999789+700.0346791999997j)"},  // python3
      {c(0.5, -1.5), i(-3), "complex (-0.20800000000000002-0.144j)"},            // python3
      {c(0, 0), i(0), "complex (1+0j)"},
      {c(kNaN, kInf), i(0), "complex (1+0j)"},
      {c(0, 0), i(-2), "ZeroDivision"},
      {c(1e-200, 0), i(-2), "ZeroDivision"},  // the power underflows to (0, 0)
      {c(1e200, 0), i(2), "Overflow"},
      {c(1e200, 1e200), f(2.0), "Overflow"},
      {c(kInf, 0), i(2), "complex (nan+nanj)"},  // an infinite operand is no error (python3 agrees)
      {i(3), c(2, 0), "complex (9+0j)"},
  });
  // |c| = 100 is the last exact exponent: (1, 1) ** 101 leaves the exact path.
  const PyResult exact = py_pow(c(1, 1), c(100, 0));
  const PyResult general = py_pow(c(1, 1), c(100.5, 0));
  ASSERT_TRUE(exact.has_value() && general.has_value());
  EXPECT_EQ(exact.value().complex_real(), -1125899906842624.0);
  EXPECT_EQ(exact.value().complex_imag(), 0.0);
  const PyResult past = py_pow(c(1, 1), i(101));
  ASSERT_TRUE(past.has_value());
  // (1 + i) ** 101 is -2^50 (1 + i); the polar form misses it by a few units.
  EXPECT_NE(past.value().complex_real(), -1125899906842624.0) << shown(past);
  EXPECT_NEAR(past.value().complex_real(), -1125899906842624.0, 100.0);
  EXPECT_NEAR(past.value().complex_imag(), -1125899906842624.0, 100.0);
}

TEST(Pow, ComplexGeneralPath) {
  check_rows({
      {c(0, 0), f(0.5), "complex 0j"},
      {c(0, 0), c(0.5, 0), "complex 0j"},
      {c(0, 0), c(kNaN, 0), "complex 0j"},  // a NaN real exponent is not below zero
      // Values from python3, which agree with these steps to the last bit here.
      {c(1, 1), f(0.5), "complex (1.0986841134678098+0.45508986056222733j)"},
      {c(1, 2), c(3, 4), "complex (0.129009594074467+0.03392409290517014j)"},
      {i(2), c(0, 0.5), "complex (0.9405421046832438+0.3396771251026685j)"},
      {c(3, 4), f(2.5), "complex (-37.999999999999986+41.00000000000001j)"},
      // The modulus is scaled: no overflow in the squares (python3 gives the same).
      {c(1e200, 1e200), f(0.5), "complex (1.09868411346781e+100+4.550898605622274e+99j)"},
      {c(1, 1), c(kNaN, 0), "complex (nan+nanj)"},
  });
}

TEST(Pow, UnsupportedKinds) {
  check_rows({
      {s("x"), i(2), kUnsupportedOperand},
      {i(2), s("x"), kUnsupportedOperand},
      {c(1, 1), s("x"), kUnsupportedOperand},
      {f(2.0), PyValue::none(), kUnsupportedOperand},
      {py_list_new({i(1)}), i(2), kUnsupportedOperand},
      {big_pow2(1024), c(1, 0), kUnsupportedOperand},  // no complex pair for it, and no other case
  });
}

TEST(Pow, MpfOperandsAreHandedOver) {
  const PyValue x = *py_to_mpf(f(1.5));
  EXPECT_EQ(shown(py_pow(x, i(2))), "float 2.25");
  EXPECT_EQ(shown(py_pow(i(2), x)), "float 2.8284271247461903");
}

TEST(Pow, TakesNoWorkStep) {
  const std::uint64_t before = work_count();
  set_work_budget(before);
  EXPECT_EQ(shown(py_pow(i(2), i(10))), "int 1024");
  EXPECT_EQ(shown(py_pow(q(1, 2), f(0.5))), "float 0.7071067811865476");
  EXPECT_EQ(shown(py_pow(c(0, 1), i(2))), "complex (-1+0j)");
  EXPECT_EQ(work_count(), before);
  EXPECT_FALSE(work_exceeded());
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
}

}  // namespace
}  // namespace merido
