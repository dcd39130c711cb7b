/*
 * Tests the number-to-text and text-to-number routines of the runtime: integer text, big-integer
 * text with its 4300-digit limit, shortest and fixed decimal digits, float repr, complex-part
 * text, %g-style formatting, and the full and plain decimal readers. Expected values come from
 * tables, from exact GMP arithmetic (exact_decimal, power, power_of_two) and from the C library's
 * printf, strtod and std::from_chars. Random cases draw on a seeded mt19937_64 from test_seed, so
 * a failing run can be repeated. Results are compared by bit pattern through bits(), so -0.0 and
 * NaN bits count.
 */
#include "engine/runtime/num.hpp"

#include <gtest/gtest.h>

#include "tests/support/gmp_allocations.hpp"

#include <bit>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace merido {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
// 2^-1074, the smallest positive subnormal.
constexpr double kMinSub = std::numeric_limits<double>::denorm_min();

// Comparing bit patterns tells 0.0 from -0.0, which == treats as equal, and lets a NaN equal
// itself.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// A double with every digit, for failure messages.
std::string show(double x) {
  char buf[64];
  // Seventeen significant digits set any double apart, and %a gives its exact binary value.
  std::snprintf(buf, sizeof buf, "%.17g (%a)", x, x);
  return buf;
}

// A seed from MERIDO_TEST_SEED when set, else a fixed one; printed so that a
// failing run can be repeated.
std::uint64_t test_seed(const char* what) {
  std::uint64_t seed = 20240611;
  // strtoull reads a decimal seed; text with no digits reads as 0.
  if (const char* env = std::getenv("MERIDO_TEST_SEED")) seed = std::strtoull(env, nullptr, 10);
  std::printf("%s: seed %" PRIu64 " (MERIDO_TEST_SEED to change)\n", what, seed);
  return seed;
}

// Finite doubles from random bit patterns: every exponent and subnormals alike.
double random_finite(std::mt19937_64& rng) {
  for (;;) {
    // Random bit patterns spread evenly over every exponent, both signs and subnormals; patterns
    // with an all-ones exponent (infinity or NaN) are drawn again.
    const double x = std::bit_cast<double>(rng());
    if (std::isfinite(x)) return x;
  }
}

// The exact decimal value of a finite positive double, as digits and the
// exponent of the first one, computed with big integers.
DecimalDigits exact_decimal(double x) {
  int binary_exponent = 0;
  const double fraction = std::frexp(x, &binary_exponent);
  // x = mantissa * 2^(binary_exponent - 53), mantissa an integer below 2^53.
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  mpz_class m;
  // One word of sizeof mantissa bytes, in the machine's own byte order.
  mpz_import(m.get_mpz_t(), 1, 1, sizeof mantissa, 0, 0, &mantissa);
  const int q = binary_exponent - 53;
  int decimal_shift = 0;  // the value is m * 10^decimal_shift
  if (q >= 0) {
    m <<= q;
  } else {
    mpz_class five;
    mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(-q));
    // m * 2^q with q < 0 equals m * 5^-q * 10^q, so the digits of m * 5^-q are exact. Worked case:
    // 0.5 gives mantissa 2^52 and q = -53; 2^52 * 5^53 = 5 * 10^52, 53 digits, exponent 53 - 1 -
    // 53 = -1, stripped to "5".
    m *= five;
    decimal_shift = q;
  }
  std::string digits = m.get_str();
  // Taken before the trailing zeros go, so stripping them leaves the exponent of the first digit
  // as it is.
  const int exponent = static_cast<int>(digits.size()) - 1 + decimal_shift;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exponent};
}

mpz_class power(unsigned long base, unsigned long exponent) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), base, exponent);
  return z;
}

mpz_class power_of_two(unsigned long exponent) {
  mpz_class z;
  // Setting one bit of zero gives exactly 2^exponent.
  mpz_setbit(z.get_mpz_t(), exponent);
  return z;
}

// UTF-8 of one code point.
std::string utf8(char32_t c) {
  std::string s;
  // One to four bytes by code point range; U+2212 gives 0xE2 (2 from bits 12 up), 0x88 (0x88 &
  // 0x3F = 0x08) and 0x92, the bytes the refused-forms test writes out.
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// ---- py_int_text ------------------------------------------------------------

TEST(IntText, Table) {
  struct Row {
    std::int64_t n;
    const char* want;
  };
  const Row rows[] = {
      {0, "0"},
      {-1, "-1"},
      {7, "7"},
      {10, "10"},
      {-99, "-99"},
      {100, "100"},
      {9999, "9999"},
      {10000, "10000"},
      {-10001, "-10001"},
      {100000000, "100000000"},
      {1234567890123, "1234567890123"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  // Both int64 extremes are included; the minimum has no positive counterpart.
  for (const Row& row : rows) EXPECT_EQ(py_int_text(row.n), row.want) << "n = " << row.n;
}

TEST(IntText, AgreesWithStdAroundPowersOfTenAndAtRandom) {
  std::vector<std::int64_t> values;
  for (std::int64_t p = 1;; p *= 10) {
    for (const std::int64_t v : {p - 1, p, p + 1}) {
      values.push_back(v);
      values.push_back(-v);
    }
    // Stops after 10^18, since p * 10 would overflow int64; each power adds p - 1, p and p + 1,
    // with both signs.
    if (p > std::numeric_limits<std::int64_t>::max() / 10) break;
  }
  std::mt19937_64 rng(test_seed("IntText random"));
  for (int i = 0; i < 20000; ++i) {
    // Random widths, so that every digit count is common.
    values.push_back(static_cast<std::int64_t>(rng()) >> (rng() % 64));
  }
  for (const std::int64_t v : values) EXPECT_EQ(py_int_text(v), std::to_string(v)) << "n = " << v;
}

// ---- py_bigint_text ---------------------------------------------------------

constexpr const char* kDigitsLimitMessage =
    "Exceeds the limit (4300 digits) for integer string conversion; use "
    "sys.set_int_max_str_digits() to increase the limit";

void expect_digit_limit_error(const PyResultOf<std::string>& result, const std::string& what) {
  ASSERT_TRUE(result.is_error()) << what << " was written";
  EXPECT_EQ(result.error().kind, PyErrorKind::Value) << what;
  EXPECT_EQ(result.error().message, kDigitsLimitMessage) << what;
  // The message must match both the literal text and the library's msg constant, so the two cannot
  // drift apart.
  EXPECT_EQ(result.error().message, msg::int_str_digits_limit) << what;
}

TEST(BigintText, SmallValues) {
  struct Row {
    mpz_class z;
    const char* want;
  };
  const Row rows[] = {
      {mpz_class(0), "0"},
      {mpz_class(-5), "-5"},
      {power_of_two(64), "18446744073709551616"},
      {-power_of_two(100), "-1267650600228229401496703205376"},
  };
  for (const Row& row : rows) {
    const auto result = py_bigint_text(row.z);
    ASSERT_TRUE(result.has_value()) << row.want;
    EXPECT_EQ(result.value(), row.want);
  }
}

TEST(BigintText, DigitLimitAtPowersOfTen) {
  const mpz_class ten_4299 = power(10, 4299);
  const mpz_class ten_4300 = power(10, 4300);
  // 10^4300 has 14285 bits, so the limit falls among the bit lengths that
  // DigitLimitAcrossBitLengths walks.
  ASSERT_EQ(mpz_sizeinbase(ten_4300.get_mpz_t(), 2), 14285u);

  auto r = py_bigint_text(ten_4299);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r.value(), "1" + std::string(4299, '0'));

  // 10^4300 - 1 is the largest value of 4300 digits, the most the limit allows.
  r = py_bigint_text(ten_4300 - 1);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r.value(), std::string(4300, '9'));

  r = py_bigint_text(-(ten_4300 - 1));
  ASSERT_TRUE(r.has_value()) << "the minus sign is not a digit";
  EXPECT_EQ(r.value(), "-" + std::string(4300, '9'));

  expect_digit_limit_error(py_bigint_text(ten_4300), "10^4300");
  expect_digit_limit_error(py_bigint_text(-ten_4300), "-10^4300");
}

// Both ends of every bit length around the limit, both signs; the digit count
// of GMP's own text decides what is expected.
TEST(BigintText, DigitLimitAcrossBitLengths) {
  // Since log10(2) * 14284 ≈ 4299.9 and log10(2) * 14285 ≈ 4300.2, the lowest value of bit length
  // 14285 has 4300 digits and its highest 4301, so bit lengths around 14285 fall on both sides of
  // the limit.
  for (unsigned long b = 14284; b <= 14289; ++b) {
    const mpz_class lowest = power_of_two(b - 1);
    const mpz_class highest = power_of_two(b) - 1;
    for (const mpz_class& magnitude : {lowest, highest}) {
      const std::string digits = magnitude.get_str();
      const bool fits = digits.size() <= 4300;
      for (const int sign : {1, -1}) {
        const mpz_class z = sign * magnitude;
        const std::string what = "bit length " + std::to_string(b) + ", " +
                                 std::to_string(digits.size()) + " digits, sign " +
                                 std::to_string(sign);
        const auto result = py_bigint_text(z);
        if (fits) {
          ASSERT_TRUE(result.has_value()) << what;
          EXPECT_EQ(result.value(), (sign < 0 ? "-" : "") + digits) << what;
        } else {
          expect_digit_limit_error(result, what);
        }
      }
    }
  }
}

TEST(BigintText, HugeValuesAreRefusedWithoutConverting) {
  expect_digit_limit_error(py_bigint_text(power_of_two(20000)), "2^20000");
  // The refusal of 2^(2^26) comes from the bit length alone, before any digit
  // is written.
  const mpz_class huge = -power_of_two(1ul << 26);
  std::size_t converting = 0;
  {
    // Counts the bytes GMP allocates while it is in scope; a refusal made from the bit length
    // alone allocates none.
    const test::GmpAllocations allocations;
    expect_digit_limit_error(py_bigint_text(huge), "-2^(2^26)");
    converting = allocations.bytes();
  }
  // Writing its twenty million digits would take GMP's scratch space.
  EXPECT_EQ(converting, 0u);
}

// ---- digit generators -------------------------------------------------------

TEST(ShortestDigits, Table) {
  struct Row {
    double x;
    const char* digits;
    int exponent;
  };
  // Digits carry no trailing zeros and the exponent is that of the first digit: 123.456 is
  // "123456" with 2. The text 9007199254740993 reads as 2^53, whose shortest digits are those of
  // 9007199254740992.
  const Row rows[] = {
      {0.1, "1", -1},
      {1.0 / 3, "3333333333333333", -1},
      {123.456, "123456", 2},
      {1e23, "1", 23},
      {kMinSub, "5", -324},
      {kMax, "17976931348623157", 308},
      {std::numeric_limits<double>::min(), "22250738585072014", -308},
      {9007199254740993.0, "9007199254740992", 15},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(shortest_digits(row.x), (DecimalDigits{row.digits, row.exponent})) << show(row.x);
  }
}

TEST(FixedDigits, TiesGoToEvenAndCarriesRaiseTheExponent) {
  struct Row {
    double x;
    unsigned count;
    const char* digits;
    int exponent;
  };
  // Ties go to the even digit: 2.5 gives 2, 3.5 gives 4, 0.125 gives 12 and 0.375 gives 38. A
  // carry adds a digit and raises the exponent: 9.5 gives "1" with exponent 1.
  const Row rows[] = {
      {2.5, 1, "2", 0},
      {3.5, 1, "4", 0},
      {0.5, 1, "5", -1},
      {9.5, 1, "1", 1},  // ties to even 10: a new leading digit
      {0.125, 2, "12", -1},
      {0.375, 2, "38", -1},
      {999999.5, 6, "100000", 6},
      {999999.4999999999, 6, "999999", 5},
      {0.1, 1, "1", -1},
      {0.15, 1, "1", -1},  // 0.1499999999999999944... is below the tie
      {1.0, 5, "10000", 0},
      {kMax, 1, "2", 308},
      {kMinSub, 1, "5", -324},
      {kMinSub, 3, "494", -324},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(fixed_digits(row.x, row.count), (DecimalDigits{row.digits, row.exponent}))
        << show(row.x) << " at " << row.count << " digits";
  }
}

// Enough digits give the exact binary value, and more digits only zeros; checked
// against big-integer arithmetic, up to the largest count.
TEST(FixedDigits, LongCountsGiveTheExactValue) {
  std::vector<double> values = {0.1, kMinSub, kMax, std::numeric_limits<double>::min(), 1e23};
  std::mt19937_64 rng(test_seed("FixedDigits exact"));
  for (int i = 0; i < 300; ++i) values.push_back(std::fabs(random_finite(rng)));
  for (const double x : values) {
    if (x == 0.0) continue;
    const DecimalDigits exact = exact_decimal(x);
    // Exactly as many digits as the exact value has must reproduce it, and any more only pad
    // zeros.
    const auto n = static_cast<unsigned>(exact.digits.size());
    EXPECT_EQ(fixed_digits(x, n), exact) << show(x);
    DecimalDigits padded = exact;
    padded.digits.append(25, '0');
    EXPECT_EQ(fixed_digits(x, n + 25), padded) << show(x);
  }
  const DecimalDigits exact = exact_decimal(kMinSub);
  // The smallest subnormal has 751 significant digits, far fewer than the 65536 the widest count
  // asks for.
  ASSERT_EQ(exact.digits.size(), 751u);
  const DecimalDigits widest = fixed_digits(kMinSub, 65536);
  EXPECT_EQ(widest.exponent, -324);
  ASSERT_EQ(widest.digits.size(), 65536u);
  EXPECT_EQ(widest.digits.substr(0, 751), exact.digits);
  EXPECT_EQ(widest.digits.find_first_not_of('0', 751), std::string::npos);
}

TEST(CallerErrors, AbortWithAMessage) {
  // EXPECT_DEATH needs each call to end the process with a message; counts run from 1 to 65536,
  // and digit generators take only positive finite values.
  EXPECT_DEATH((void)format_significant(1.0, 65537), "at most 65536 significant digits");
  EXPECT_DEATH((void)fixed_digits(1.0, 0), "digit count from 1 to 65536");
  EXPECT_DEATH((void)fixed_digits(1.0, 65537), "digit count from 1 to 65536");
  EXPECT_DEATH((void)shortest_digits(0.0), "finite magnitude above zero");
  EXPECT_DEATH((void)shortest_digits(-1.0), "finite magnitude above zero");
  EXPECT_DEATH((void)fixed_digits(kInf, 3), "finite magnitude above zero");
}

// ---- py_float_repr and py_complex_part_text ---------------------------------

TEST(FloatRepr, Table) {
  struct Row {
    double x;
    const char* want;
  };
  // Positional form runs from 1e-4 up to below 1e16; outside it the exponent form is used, with a
  // sign and at least two exponent digits. Integral values keep ".0", and NaN prints as "nan"
  // whatever its sign or bits.
  const Row rows[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {0.0001, "0.0001"},
      {0.00123, "0.00123"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {123456789.0, "123456789.0"},
      {1234.5, "1234.5"},
      {100.0, "100.0"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {1e100, "1e+100"},
      {1e-100, "1e-100"},
      {kMinSub, "5e-324"},
      {-kMinSub, "-5e-324"},
      {kMax, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::bit_cast<double>(std::uint64_t{0xFFF0000000000001}), "nan"},  // signalling, sign set
  };
  for (const Row& row : rows) EXPECT_EQ(py_float_repr(row.x), row.want) << show(row.x);
}

// The text reads back to the same bits, and its digit count is the least at
// which the correctly rounded digits (the C library's %.*e) read back.
TEST(FloatRepr, RandomValuesRoundTripWithTheShortestDigits) {
  std::mt19937_64 rng(test_seed("FloatRepr round trip"));
  for (int i = 0; i < 100000; ++i) {
    const double x = random_finite(rng);
    const std::string text = py_float_repr(x);
    double back = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    // The whole text must be read, and it must give back the same bits through both from_chars and
    // parse_decimal.
    ASSERT_TRUE(r.ec == std::errc{} && r.ptr == text.data() + text.size()) << text;
    ASSERT_EQ(bits(back), bits(x)) << show(x) << " gave " << text;
    const std::optional<double> parsed = parse_decimal(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    ASSERT_EQ(bits(*parsed), bits(x)) << show(x) << " gave " << text;

    // shortest_digits aborts on zero, so zero has no shortest count to compare.
    if (x == 0.0) continue;
    int shortest = 1;
    // Raises the count until %.*e, which rounds correctly, reads back to x; that count is the
    // least possible.
    for (;; ++shortest) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*e", shortest - 1, x);
      if (std::strtod(buf, nullptr) == x) break;
    }
    ASSERT_EQ(shortest_digits(std::fabs(x)).digits.size(), static_cast<std::size_t>(shortest))
        << show(x) << " gave " << text;
  }
}

TEST(ComplexPartText, Table) {
  struct Row {
    double x;
    const char* want;
  };
  // Like repr but without ".0" on integral values: 3.0 gives "3", -0.0 gives "-0".
  const Row rows[] = {
      {3.0, "3"},
      {0.0, "0"},
      {-0.0, "-0"},
      {2.5, "2.5"},
      {1e15, "1000000000000000"},
      {1e16, "1e+16"},
      {1e-5, "1e-05"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const Row& row : rows) EXPECT_EQ(py_complex_part_text(row.x), row.want) << show(row.x);
}

// ---- format_significant -----------------------------------------------------

TEST(FormatSignificant, Table) {
  struct Row {
    double x;
    unsigned sig;
    const char* want;
  };
  // Follows %g: the exponent form is used when the rounded exponent is below -4 or at least the
  // count, and a count of 0 acts as 1, so 15 gives "2e+01". Rounding 0.00009999996 gives 0.0001,
  // exponent -4, so it stays positional.
  const Row rows[] = {
      {1234567.0, 6, "1.23457e+06"},
      {123456.0, 6, "123456"},
      {100.0, 6, "100"},
      {0.000123456, 6, "0.000123456"},
      {0.00001, 6, "1e-05"},
      {0.0001, 6, "0.0001"},
      {0.00009999996, 6, "0.0001"},  // rounding carries it into positional form
      {999999.5, 6, "1e+06"},
      {-0.0, 6, "-0"},
      {0.0, 6, "0"},
      {1e300, 6, "1e+300"},
      {2.5e10, 6, "2.5e+10"},
      {3.14159265358979, 6, "3.14159"},
      {0.5, 6, "0.5"},
      {-1.5, 4, "-1.5"},
      {2.5, 1, "2"},
      {3.5, 1, "4"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {1.0, 0, "1"},
      {15.0, 0, "2e+01"},
      {0.1, 17, "0.10000000000000001"},
      {1e16, 17, "10000000000000000"},
      {kMinSub, 4, "4.941e-324"},
      {kMax, 17, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), 6, "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), 6, "nan"},
      {kInf, 6, "inf"},
      {-kInf, 6, "-inf"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(format_significant(row.x, row.sig), row.want) << show(row.x) << " at " << row.sig;
  }
}

TEST(FormatSignificant, LargestCountGivesTheExactValue) {
  // The largest count gives every exact digit of 0.1's double, with trailing zeros dropped as %g
  // drops them.
  EXPECT_EQ(format_significant(0.1, 65536), "0.1000000000000000055511151231257827021181583404541015625");
  const DecimalDigits exact = exact_decimal(kMinSub);
  EXPECT_EQ(format_significant(-kMinSub, 65536),
            "-" + exact.digits.substr(0, 1) + "." + exact.digits.substr(1) + "e-324");
}

// glibc's printf rounds exactly (ties to even) and its %g lays out finite values
// by the same rules, so it serves as an independent reference.
TEST(FormatSignificant, AgreesWithCLibraryG) {
  std::mt19937_64 rng(test_seed("FormatSignificant vs %g"));
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) values.push_back(random_finite(rng));
  // Values with short binary fractions, where exact ties are common.
  for (int i = 0; i < 20000; ++i) {
    // Integers up to a million scaled by 2^-20 to 2^20 have short binary fractions, whose exact
    // decimal values often end on a 5 and so make ties.
    const auto n = static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000);
    values.push_back(std::ldexp(n, static_cast<int>(rng() % 41) - 20));
  }
  // Near the thresholds of the positional and exponent forms.
  for (int e = -7; e <= 20; ++e) {
    const double p = std::pow(10.0, e);
    // Each power of ten, its two neighbours and values that round up into the next decade, where
    // the layout changes.
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, kInf), p * 0.99999995,
                                 p * 9.9999995, p * 9.5});
  }
  std::vector<unsigned> counts;
  for (unsigned c = 1; c <= 17; ++c) counts.push_back(c);
  // Every count from 1 to 17, then larger ones whose digits go past what the double holds.
  for (const unsigned c : {18u, 25u, 40u, 120u}) counts.push_back(c);
  char buf[256];
  for (const double x : values) {
    for (const unsigned c : counts) {
      std::snprintf(buf, sizeof buf, "%.*g", static_cast<int>(c), x);
      ASSERT_EQ(format_significant(x, c), buf) << show(x) << " at " << c;
    }
  }
}

// ---- parse_decimal ----------------------------------------------------------

struct ReadCase {
  std::string text;
  double want;
};

void expect_reads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    const std::optional<double> got = parse_decimal(c.text);
    // Texts over 80 bytes are shortened in messages, since some cases run to thousands of digits.
    const std::string shown = c.text.size() > 80 ? c.text.substr(0, 80) + "... (" +
                                                       std::to_string(c.text.size()) + " bytes)"
                                                 : c.text;
    ASSERT_TRUE(got.has_value()) << "text \"" << shown << "\"";
    EXPECT_EQ(bits(*got), bits(c.want))
        << "text \"" << shown << "\" gave " << show(*got) << ", want " << show(c.want);
  }
}

void expect_refused(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    const std::optional<double> got = parse_decimal(text);
    EXPECT_FALSE(got.has_value()) << "text \"" << text << "\" gave " << show(got.value_or(0));
  }
}

TEST(ParseDecimal, AcceptedForms) {
  // Underscores may sit only between digits, in the significand or the exponent; a point may have
  // digits on one side only; overflow reads as infinity and underflow as a signed zero.
  expect_reads({
      {"  12.5  ", 12.5},
      {"\t-3\n", -3.0},
      {"1_000", 1000.0},
      {"1e1_0", 1e10},
      {"1_0.2_5e-0_1", 1.025},
      {".5", 0.5},
      {"5.", 5.0},
      {"5.e3", 5000.0},
      {"-.5e-3", -0.0005},
      {"1E5", 100000.0},
      {"+1e+5", 100000.0},
      {"007", 7.0},
      {"0", 0.0},
      {"-0", -0.0},
      {"-0.0e5", -0.0},
      {"0.1", 0.1},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"1.7976931348623157e308", kMax},
      {"1.7976931348623159e308", kInf},
      {"Infinity", kInf},
      {"INF", kInf},
      {"+inf", kInf},
      {"-Infinity", -kInf},
      {" iNfInItY\n", kInf},
  });
}

TEST(ParseDecimal, NaNIsAlwaysThePositiveQuietNaN) {
  for (const char* text : {"nan", "NaN", "-nan", "+NAN", " -nAn\t"}) {
    const std::optional<double> got = parse_decimal(text);
    ASSERT_TRUE(got.has_value()) << text;
    // Whatever the sign or case, the result is the positive quiet NaN pattern.
    EXPECT_EQ(bits(*got), 0x7FF8000000000000u) << text;
  }
}

TEST(ParseDecimal, RefusedForms) {
  // Refused: signs with no digits, misplaced or doubled underscores, empty exponents, second
  // points or exponents, inner spaces, commas, hex, trailing letters, embedded NUL bytes, and
  // minus signs or digits from outside ASCII.
  expect_refused({
      "", "   ", "\t\n", "+", "-", "_1", "1_", "1__0", "1_.5", "1._5", "1_e5", "1e_5", "+_1",
      ".", "e5", "E5", ".e5", "1e", "1e+", "1e-", "1e+-5", "1e5.5", "1e5e5", "1.2.3", "--5",
      "+-5", "-+5", "- 5", "+ 5", "1 2", "1,5", "1,000", "0x10", "1-5", "1+5", "5-", "infinite",
      "in", "infinit", "nan1", "nana", "-inff", "i_nf", "1.5f", "1d5", "one",
      std::string("1\0", 2), std::string("\0" "1", 2),
      "\xE2\x88\x92" "5",  // U+2212 MINUS SIGN
      "\xEF\xBC\x95",      // U+FF15 FULLWIDTH DIGIT FIVE
      "\xD9\xA5",          // U+0665 ARABIC-INDIC DIGIT FIVE
  });
}

TEST(ParseDecimal, TrimsEveryWhiteSpaceCharacterAndNoOther) {
  // Whitespace is trimmed at either end only; inside a number, or between a sign and its digits,
  // it is refused.
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                            0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                            0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                            0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : white) {
    const std::string w = utf8(c);
    SCOPED_TRACE("U+" + std::to_string(static_cast<unsigned>(c)) + " (decimal)");
    // NaN too is read with the whitespace around it.
    expect_reads({{w + "7", 7.0}, {"7" + w, 7.0}, {w + w + "-7" + w + w, -7.0}, {w + "nan" + w,
                  std::bit_cast<double>(std::uint64_t{0x7FF8000000000000})}});
    expect_refused({w, w + w, "7" + w + "7", "-" + w + "7", "1" + w + "e5"});
  }
  // Control, format and other characters outside the trimmed set, zero-width space and the
  // byte-order mark among them, are refused at either end.
  const char32_t not_white[] = {0x00,   0x08,   0x0E,   0x1C,   0x1F,   0x84,   0x86,   0x9F,
                                0xA1,   0x180E, 0x1FFF, 0x200B, 0x200C, 0x2027, 0x202A, 0x2060,
                                0x3001, 0xFEFF, 0x1F600};
  for (const char32_t c : not_white) {
    const std::string w = utf8(c);
    SCOPED_TRACE("U+" + std::to_string(static_cast<unsigned>(c)) + " (decimal)");
    expect_refused({w + "7", "7" + w});
  }
}

TEST(ParseDecimal, InvalidUtf8IsRefused) {
  // Refused byte forms: stray or truncated sequences, overlong encodings (C0 A0 and E0 80 A0),
  // encoded surrogates (ED A0 80) and values above U+10FFFF (F4 90 80 80).
  expect_refused({
      "\xFF" "1", "1\xFF", "\xC2" "1", "1\xC2", "\x85" "1", "1\x85", "\xC0\xA0" "1",
      "1\xC0\xA0", "\xE0\x80\xA0" "1", "\xED\xA0\x80" "1", "1\xED\xBF\xBF",
      "\xF4\x90\x80\x80" "1", "\xE2\x80" "1", "1\xE2\x80", "1\x80\x80\x80\x80",
      "\x80\xE2\x80\x80" "1",  // a stray continuation byte, then U+2000
      "1\x80\xE2\x80\x80",
  });
}

TEST(ParseDecimal, SubnormalsAndTheEdgesOfTheRange) {
  // Texts up to half the smallest subnormal round to zero; just above it they round to the
  // smallest. 1e-320 is 2024 units of 2^-1074, the bit pattern of a subnormal counting those
  // units.
  expect_reads({
      {"5e-324", kMinSub},
      {"4.9406564584124654e-324", kMinSub},
      {"2.4703282292062328e-324", kMinSub},  // just above half the smallest
      {"2.4703282292062327e-324", 0.0},      // just below it
      {"-2.4703282292062327e-324", -0.0},
      {"1e-323", 2 * kMinSub},
      {"2.2250738585072011e-308", std::bit_cast<double>(std::uint64_t{0x000FFFFFFFFFFFFF})},
      {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
      {"1e-320", std::bit_cast<double>(std::uint64_t{2024})},
  });
}

// Exact decimal texts of midpoints between doubles, where only the digits far
// down decide the rounding, and texts long enough to take the normalising path.
TEST(ParseDecimal, ExactMidpointsAndLongTexts) {
  // 2^-1075 (half the smallest subnormal) and 3 * 2^-1075, written out exactly.
  const std::string half = "0." + std::string(323, '0') + power(5, 1075).get_str();
  // 2^-1075 = 5^1075 / 10^1075, and 5^1075 has 752 digits (1075 * log10(5) ≈ 751.4), so 1075 - 752
  // = 323 zeros follow the point; this string is 3 * 2^-1075 in the same way.
  const std::string three_halves = [] {
    mpz_class m = 3 * power(5, 1075);
    return "0." + std::string(323, '0') + m.get_str();
  }();
  ASSERT_EQ(half.substr(0, 330), "0." + std::string(323, '0') + "24703");
  // 2^1024 - 2^970: halfway between the largest double and 2^1024.
  const mpz_class top = power_of_two(1024) - power_of_two(970);
  const std::string zeros(5000, '0');
  const std::string nines(5000, '9');
  // Each tie is decided by a digit far past the others: the even neighbour wins on an exact tie,
  // and a final "1" past 5000 zeros tips it up.
  expect_reads({
      {half, 0.0},                              // a tie goes to the even zero
      {half + "1", kMinSub},                    // just above the tie
      {half + zeros, 0.0},                      // long: still the tie
      {half + zeros + "1", kMinSub},            // the deciding digit past 6000 others
      {"-" + half + zeros + "1", -kMinSub},
      {three_halves, 2 * kMinSub},              // tie between 1 and 2 units: even 2
      {three_halves + zeros + "1", 2 * kMinSub},
      {top.get_str(), kInf},                    // tie with an odd largest double: up
      {mpz_class(top - 1).get_str(), kMax},
      {mpz_class(top - 1).get_str() + "." + nines, kMax},
      {top.get_str() + "." + zeros, kInf},
      {"1" + zeros, kInf},
      {"0." + zeros + "1", 0.0},
      {"0." + zeros + "1e5001", 1.0},
      {"1" + zeros + "e-5000", 1.0},
      {"0." + zeros + "1e5001" + std::string(3000, '0'), kInf},  // an exponent of 3004 digits
  });
}

TEST(ParseDecimal, LongExponents) {
  const std::string many(30, '9');
  // Exponents beyond 64 bits saturate to infinity or zero with the sign kept; leading zeros in an
  // exponent count for nothing; a zero significand stays zero whatever the exponent.
  expect_reads({
      {"1e99999999999999999999", kInf},
      {"-1e99999999999999999999", -kInf},
      {"1e-99999999999999999999", 0.0},
      {"-1e-99999999999999999999", -0.0},
      {"0e99999999999999999999", 0.0},
      {"-0.000e" + many, -0.0},
      {".0e-" + many, 0.0},
      {"1e0000000000000000000000001", 10.0},
      {"5e-0000000000000000000000324", kMinSub},
      {"1e-0000000000000000000000324", 0.0},
      {"1_2e0_0_0_0_0_0_0_0_1", 120.0},
      {"0.00000000000000000000001e" + std::string(25, '0') + "323", 1e300},
  });
}

// The plain reading: how much of a text it reads, and the value, which must be
// the correctly rounded one wherever it answers.
TEST(ReadPlainDecimal, ReadsThePlainFormAtTheStart) {
  struct Case {
    std::string text;
    std::size_t read;  // 0: not a plain number
  };
  // Only a sign, digits and one point are read, and no exponent; a text is plain only up to 19
  // digits (leading zeros count) with a significand no larger than 2^53, so each digit string
  // reads exactly.
  const std::vector<Case> cases = {
      {"12", 2},
      {"-0", 2},
      {"+.5", 3},
      {"5.", 2},
      {"0.1", 3},
      {"12e5", 2},  // the exponent is the caller's to see
      {"1.2.3", 3},
      {"7,8", 1},
      {"9007199254740992", 16},   // 2^53
      {"9007199254740993", 0},    // beyond 2^53: the full reader rounds it
      {"900719925474099.3", 0},   // its significand is 2^53 + 1 too
      {"1234567890123456789", 0},
      {"0000000000000000001", 19},
      {"00000000000000000001", 0},  // twenty digits
      {"." + std::string(18, '0') + "1", 20},  // 19 digits after the point
      {"." + std::string(19, '0') + "1", 0},   // 20
      {"", 0},
      {"-", 0},
      {".", 0},
      {"-.", 0},
      {"e5", 0},
      {"--1", 0},
      {"\xE2\x88\x92" "1", 0},
      {" 1", 0},
  };
  for (const Case& c : cases) {
    // A value no read can give, so that a refusal can be seen to leave it alone.
    double value = 12345.0;
    const std::size_t read = read_plain_decimal(c.text, value);
    EXPECT_EQ(read, c.read) << c.text;
    if (read == 0) {
      EXPECT_EQ(value, 12345.0) << c.text << ": the value is left as it was";
    } else {
      const std::string prefix = c.text.substr(0, read);
      // The value read must match strtod on the prefix read, bit for bit.
      EXPECT_EQ(bits(value), bits(std::strtod(prefix.c_str(), nullptr))) << c.text;
    }
  }
  // Left to the full reader, which rounds it correctly.
  EXPECT_EQ(bits(*parse_decimal("900719925474099.3")), bits(std::strtod("900719925474099.3", nullptr)));
}

TEST(ReadPlainDecimal, AgreesWithStrtodOnRandomPlainTexts) {
  std::mt19937_64 rng(test_seed("ReadPlainDecimal vs strtod"));
  std::size_t plain = 0;
  for (int i = 0; i < 50000; ++i) {
    std::string text = rng() % 3 == 0 ? "-" : "";
    const int digits = 1 + static_cast<int>(rng() % 19);
    // From -1 (no point) to digits (a trailing point).
    const int point = static_cast<int>(rng() % (digits + 2)) - 1;  // -1: no point
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + rng() % 10);
    }
    if (point == digits) text += '.';
    double value = 0.0;
    const std::size_t read = read_plain_decimal(text, value);
    if (read == 0) continue;
    ++plain;
    ASSERT_EQ(read, text.size()) << text;
    ASSERT_EQ(bits(value), bits(std::strtod(text.c_str(), nullptr))) << text;
    ASSERT_EQ(bits(value), bits(*parse_decimal(text))) << text;
  }
  // Most of these texts are plain (up to 15 digits always are).
  EXPECT_GT(plain, 25000u);
}

// Random decimal texts against the C library's strtod, which rounds correctly.
TEST(ParseDecimal, AgreesWithStrtodOnRandomTexts) {
  std::mt19937_64 rng(test_seed("ParseDecimal vs strtod"));
  for (int i = 0; i < 50000; ++i) {
    std::string text;
    const int digits = 1 + static_cast<int>(rng() % 30);
    const int point = static_cast<int>(rng() % (digits + 2)) - 1;  // -1: no point
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + rng() % 10);
    }
    if (point == digits) text += '.';
    // Three texts in four get an exponent from -360 to 359, beyond the range of doubles at both
    // ends.
    if (rng() % 4 != 0) {
      text += 'e';
      text += std::to_string(static_cast<int>(rng() % 720) - 360);
    }
    const std::optional<double> got = parse_decimal(text);
    ASSERT_TRUE(got.has_value()) << text;
    ASSERT_EQ(bits(*got), bits(std::strtod(text.c_str(), nullptr))) << text;
  }
}

}  // namespace
}  // namespace merido
