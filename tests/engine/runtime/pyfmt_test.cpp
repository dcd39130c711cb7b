/*
 * Exercises the Python-style text formatting layer: parse_format_spec turning a spec string into a
 * FormatSpec, py_format choosing a path by the value's kind (int, bool, float, complex, Fraction
 * and the rest), the helpers format_fixed, group_thousands and pad_formatted, and py_round. Small
 * builders make PyValues, and fmt and rounded fold a result or an error into one string, so a
 * table row compares text alone whether the call succeeds or fails. check runs a table of Row
 * values through fmt and names the value's repr and the spec on a mismatch. The random test
 * compares format_fixed with the exact Fraction path from a seed that MERIDO_TEST_SEED can
 * replace.
 */
#include "engine/runtime/pyfmt.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

// One-line builders keep the table rows short; b, i, f and c wrap the PyValue constructors for
// bool, int, float and complex.
PyValue b(bool v) { return PyValue::from_bool(v); }
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue c(double re, double im) { return PyValue::from_complex(re, im); }
PyValue s(std::string_view t) { return py_str_new(t); }
// mpq_class(n, d) does not reduce the pair itself, so the calls in this file pass pairs already in
// lowest terms with a positive denominator.
PyValue q(long n, long d) { return py_fraction_new(mpq_class(n, d)); }
// Parses decimal digit text into an arbitrary-size int, for values beyond the 64-bit range.
PyValue big(const char* digits) { return py_int_from_big(mpz_class(digits)); }
// Returns base^k exactly; for example pow_ui(10, 4299) is the smallest integer with 4300 decimal
// digits.
mpz_class pow_ui(unsigned long base, unsigned long k) {
  mpz_class r;
  mpz_ui_pow_ui(r.get_mpz_t(), base, k);
  return r;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The one int64 whose negation overflows; rows check its decimal, hex and grouped texts, whose
// digits are those of 2^63.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Two wordings of the 4300-digit error are expected: kFormatLimit has this run of 26 blanks after
// "use", kBigintTextLimit a single space; the BigInts rows show which specs give which.
const std::string kTwentySixBlanks(26, ' ');
const std::string kFormatLimit =
    "Value(\"Exceeds the limit (4300 digits) for integer string conversion; use" + kTwentySixBlanks +
    "sys.set_int_max_str_digits() to increase the limit\")";
const std::string kBigintTextLimit =
    "Value(\"Exceeds the limit (4300 digits) for integer string conversion; use "
    "sys.set_int_max_str_digits() to increase the limit\")";
// Debug text of the error for a precision above 65535.
const std::string kPrecisionCap = "Unsupported(\"a precision beyond 65535\")";

// The text, or the error's debug text.
std::string fmt(const PyValue& v, std::string_view spec) {
  // A failing py_format turns into its debug text, such as Value("...") or Overflow, so an
  // expected string can name either a result or an error.
  PyResultOf<std::string> r = py_format(v, spec);
  if (r.is_error()) return py_error_debug_text(r.error());
  return r.release_value();
}

// The result's kind and repr, or the error's debug text.
std::string rounded(const PyValue& v, std::int64_t n) {
  // The kind name before the repr lets a row tell "float 2.0" from "int 2" or a Fraction of the
  // same value.
  PyResult r = py_round(v, n);
  if (r.is_error()) return py_error_debug_text(r.error());
  return std::string(py_kind_name(r.value().kind())) + " " + repr(r.value());
}

// expected is a std::string rather than a C string because some rows build it at run time, from
// MUST(py_bigint_text(...)) or by concatenation.
struct Row {
  PyValue value;
  const char* spec;
  std::string expected;
};

void check(std::initializer_list<Row> rows) {
  // EXPECT rather than ASSERT, so every failing row of a table is reported, not only the first.
  for (const Row& row : rows) {
    EXPECT_EQ(fmt(row.value, row.spec), row.expected) << repr(row.value) << " with \"" << row.spec << "\"";
  }
}

// ---- the parser -------------------------------------------------------------

TEST(ParseFormatSpec, Defaults) {
  // An empty spec equals a default-constructed FormatSpec: space fill, '-' sign, no alignment, no
  // grouping and no precision.
  const std::optional<FormatSpec> spec = parse_format_spec("");
  ASSERT_TRUE(spec);
  EXPECT_EQ(*spec, FormatSpec{});
  EXPECT_FALSE(spec->precision_given);
  EXPECT_EQ(spec->fill, U' ');
  EXPECT_EQ(spec->sign, '-');
  EXPECT_FALSE(spec->align);
  EXPECT_FALSE(spec->grouping);
}

TEST(ParseFormatSpec, EveryFieldInOrder) {
  // The fields in the order the parser reads them: fill '*', align '^', sign '+', 'z', '#', '0',
  // width 12, grouping ',', precision 3, type 'f'.
  const std::optional<FormatSpec> spec = parse_format_spec("*^+z#012,.3f");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->fill, U'*');
  EXPECT_EQ(spec->align, '^');
  EXPECT_EQ(spec->sign, '+');
  EXPECT_TRUE(spec->alternate);
  EXPECT_TRUE(spec->zero);
  EXPECT_EQ(spec->width, 12u);
  EXPECT_EQ(spec->grouping, ',');
  EXPECT_TRUE(spec->precision_given);
  EXPECT_EQ(spec->precision, 3u);
  EXPECT_EQ(spec->type, "f");
  // An alignment was given, so "0" leaves the fill and the alignment alone.
}

TEST(ParseFormatSpec, FillAndAlign) {
  // A single alignment character is an alignment with the default fill; with two, the first is the
  // fill because the second is an alignment character.
  auto spec = parse_format_spec("<");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->align, '<');
  EXPECT_EQ(spec->fill, U' ');
  spec = parse_format_spec("<<");  // fill "<", align "<"
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->fill, U'<');
  EXPECT_EQ(spec->align, '<');
  EXPECT_EQ(spec->type, "");
  // The fill is decoded from UTF-8 into one code point, U+00E9, rather than kept as two bytes.
  spec = parse_format_spec("\xC3\xA9>5");  // a two-byte fill counts as one character
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->fill, U'\u00E9');
  EXPECT_EQ(spec->align, '>');
  EXPECT_EQ(spec->width, 5u);
  // A single character left over is read as the type; a fill only counts when an alignment
  // character follows it.
  spec = parse_format_spec("x");  // one character: a type, not a fill
  ASSERT_TRUE(spec);
  EXPECT_FALSE(spec->align);
  EXPECT_EQ(spec->type, "x");
  spec = parse_format_spec("\xC3\xA9");  // one non-ASCII character is a type
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->type, "\xC3\xA9");
}

TEST(ParseFormatSpec, ZeroWithoutAlignment) {
  // A leading '0' with no alignment sets the fill to '0' and the alignment to '='; with an
  // explicit '<' both stay as given, and "0" alone still gives width 0.
  auto spec = parse_format_spec("08");
  ASSERT_TRUE(spec);
  EXPECT_TRUE(spec->zero);
  EXPECT_EQ(spec->fill, U'0');
  EXPECT_EQ(spec->align, '=');
  EXPECT_EQ(spec->width, 8u);
  spec = parse_format_spec("<08");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->fill, U' ');
  EXPECT_EQ(spec->align, '<');
  spec = parse_format_spec("0");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->width, 0u);
  EXPECT_EQ(spec->align, '=');
}

// A refusal is an empty optional. After the fields are read, at most one character may remain as
// the type: in "+-5" the sign takes '+' and "-5" is left over.
TEST(ParseFormatSpec, Refusals) {
  EXPECT_FALSE(parse_format_spec("."));
  EXPECT_FALSE(parse_format_spec(".f"));
  EXPECT_FALSE(parse_format_spec(".2fx"));   // two characters left
  EXPECT_FALSE(parse_format_spec("+-5"));    // "-" is left with "5"
  EXPECT_FALSE(parse_format_spec("1048577"));  // above 2^20
  EXPECT_FALSE(parse_format_spec("99999999999999999999999"));
  EXPECT_FALSE(parse_format_spec(".18446744073709551616"));  // 2^64
  EXPECT_FALSE(parse_format_spec("zzz"));  // "z" passed over, then two characters left
  // The width limit is 2^20 = 1048576, accepted here and equal to kMaxFormatWidth, while the
  // precision is read up to 2^64 - 1 and refused only when it overflows 64 bits.
  const auto widest = parse_format_spec("1048576");
  ASSERT_TRUE(widest);
  EXPECT_EQ(widest->width, kMaxFormatWidth);
  const auto largest = parse_format_spec(".18446744073709551615");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->precision, std::numeric_limits<std::uint64_t>::max());
}

// ---- integers ---------------------------------------------------------------

TEST(FormatInt, PartTable) {
  // '#' adds 0x, 0X, 0b or 0o; '_' groups hex and binary digits by four; 'c' writes the code point
  // as UTF-8 and gives one message for a negative value, 0x110000 and the surrogate 0xD800; a
  // precision, or ',' with a non-decimal type, is an error.
  check({
      {i(255), "x", "ff"},
      {i(255), "#X", "0XFF"},
      {i(255), "#b", "0b11111111"},
      {i(255), "#o", "0o377"},
      {i(255), "08d", "00000255"},
      {i(-42), "05d", "-0042"},
      {i(42), "+d", "+42"},
      {i(42), " ", " 42"},
      {i(42), " d", " 42"},
      {i(1234567), ",", "1,234,567"},
      {i(1234567), "_", "1_234_567"},
      {i(0xFFFFFFFF), "_x", "ffff_ffff"},
      {i(0x1FFFF), "_b", "1_1111_1111_1111_1111"},
      {i(65), "c", "A"},
      {i(0xE9), "c", "\xC3\xA9"},
      {i(-1), "c", "Value(\"%c arg not in range(0x110000)\")"},
      {i(0x110000), "c", "Value(\"%c arg not in range(0x110000)\")"},
      {i(0xD800), "c", "Value(\"%c arg not in range(0x110000)\")"},
      {i(0x10FFFF), "c", "\xF4\x8F\xBF\xBF"},
      {i(5), ".2", "Value(\"Precision not allowed in integer format specifier\")"},
      {i(5), ".2d", "Value(\"Precision not allowed in integer format specifier\")"},
      {i(5), ",x", "Value(\"Cannot specify ',' with 'x'.\")"},
      {i(5), ",X", "Value(\"Cannot specify ',' with 'X'.\")"},
      {i(5), ",b", "Value(\"Cannot specify ',' with 'b'.\")"},
      {i(5), ",o", "Value(\"Cannot specify ',' with 'o'.\")"},
  });
}

TEST(FormatInt, SignPrefixPaddingAndAlignment) {
  // The sign comes before the prefix and '=' pads between them and the digits: -255 with "#010x"
  // is "-0x" plus "00000ff", ten characters. With '^' an odd leftover goes right: width 8 minus 3
  // digits leaves 5, two before and three after.
  check({
      {i(0), "", "0"},
      {i(0), "+", "+0"},
      {i(0), "#x", "0x0"},
      {i(-255), "#x", "-0xff"},
      {i(-255), "#010x", "-0x00000ff"},
      {i(255), "*<8", "255*****"},
      {i(255), "*>8", "*****255"},
      {i(255), "*^8", "**255***"},
      {i(-255), "*=8", "-****255"},
      {i(-255), "*^8", "**-255**"},
      {i(255), "8", "     255"},
      {i(255), "2", "255"},
      {i(255), "n", "255"},
      {i(-1234567), "_d", "-1_234_567"},
      {i(1234), "+,", "+1,234"},
      {i(-5), "+", "-5"},
      {i(kMin), "", "-9223372036854775808"},
      {i(kMin), "x", "-8000000000000000"},
      {i(kMin), ",", "-9,223,372,036,854,775,808"},
      {i(65), "*^5c", "**A**"},
      {i(65), "5c", "A    "},             // "c" defaults to the left
      {i(65), "+#,.3c", "A"},             // sign, "#", grouping and precision not looked at
      {i(65), "05c", "0000A"},            // "0" without alignment: "=" with zeros
      {b(true), "", "True"},
      {b(false), "", "False"},
      {b(true), "d", "1"},
      {b(true), "+05", "+0001"},
      {b(false), "x", "0"},
      {b(true), ".1f", "1.0"},
  });
}

TEST(FormatInt, FloatPresentations) {
  // A float presentation on an int formats the nearest float: 2^53 + 1 = 9007199254740993 becomes
  // 9007199254740992.0.
  check({
      {i(5), ".2f", "5.00"},
      {i(5), "%", "500.000000%"},
      {i(5), "e", "5.000000e+00"},
      {i(5), "g", "5"},
      {i(5), "E", "5.000000e+00"},
      {i(5), "s", "5.0"},            // another single character: the float's repr
      {i(5), "5.2fx", "5.0"},        // refused by the parser: the short reader, two-character type
      {i(123456789), ".3e", "1.235e+08"},
      {i(9007199254740993), ".1f", "9007199254740992.0"},  // the nearest float
      {i(5), ">8.2f", "    5.00"},
  });
}

TEST(FormatInt, PyFormatIntAnswers) {
  // py_format_int answers an empty optional when the spec has no integer presentation or the
  // parser refuses it, and a string otherwise: "+04" on 5 gives the sign plus zero padding to
  // width 4, "+005".
  auto r = py_format_int(std::int64_t{5}, ".2f");
  ASSERT_FALSE(r.is_error());
  EXPECT_FALSE(r.value().has_value());  // no integer presentation
  r = py_format_int(std::int64_t{5}, "5.2fx");
  ASSERT_FALSE(r.is_error());
  EXPECT_FALSE(r.value().has_value());
  r = py_format_int(std::int64_t{5}, "+04");
  ASSERT_FALSE(r.is_error());
  EXPECT_EQ(r.value(), std::optional<std::string>("+005"));
  // The negative big int is written in hex with '_' every four digits from the right, the sign
  // kept in front.
  auto big = py_format_int(mpz_class("-123456789012345678901234567890"), "_x");
  ASSERT_FALSE(big.is_error());
  EXPECT_EQ(big.value(), std::optional<std::string>("-1_8ee9_0ff6_c373_e0ee_4e3f_0ad2"));
}

TEST(FormatInt, BigInts) {
  // 10^4299 has 4300 digits and is accepted; 10^4300 has 4301 and is refused. Float presentations
  // of big ints give Overflow once the value reaches 2^1024, while 2^1023 still formats.
  const PyValue twenty_digits = big("-12345678901234567890");
  const PyValue digits_4300 = py_int_from_big(pow_ui(10, 4299));
  const PyValue digits_4301 = py_int_from_big(pow_ui(10, 4300));
  const PyValue bits_20000 = py_int_from_big(pow_ui(2, 20000));
  check({
      {twenty_digits, "", "-12345678901234567890"},
      {twenty_digits, "d", "-12345678901234567890"},
      {twenty_digits, ",", "-12,345,678,901,234,567,890"},
      {twenty_digits, ",d", "-12,345,678,901,234,567,890"},
      {twenty_digits, "_", "-12_345_678_901_234_567_890"},
      {twenty_digits, "X", "-AB54A98CEB1F0AD2"},
      {twenty_digits, "#o", "-0o1255245230635307605322"},
      {twenty_digits, "30", "         -12345678901234567890"},
      {twenty_digits, ".3e", "-1.235e+19"},
      {twenty_digits, ".2", "Value(\"Precision not allowed in integer format specifier\")"},
      {twenty_digits, "c", "Value(\"%c arg not in range(0x110000)\")"},
      {twenty_digits, ",x", "Value(\"Cannot specify ',' with 'x'.\")"},
      {digits_4300, "", MUST(py_bigint_text(pow_ui(10, 4299)))},
      {digits_4301, "", kBigintTextLimit},
      {digits_4301, "d", kBigintTextLimit},
      {digits_4301, ",", kBigintTextLimit},
      {digits_4301, "5d", kFormatLimit},   // the integer presentation's own wording
      {digits_4301, "_", kFormatLimit},
      {bits_20000, "n", kFormatLimit},
      {bits_20000, "e", "Overflow"},
      {py_int_from_big(pow_ui(2, 1023)), ".4e", "8.9885e+307"},
      {py_int_from_big(pow_ui(2, 1024)), "f", "Overflow"},
      {py_int_from_big(-pow_ui(2, 1100)), "g", "Overflow"},
  });
  // Binary digits are not limited by the 4300-digit rule.
  const std::string binary = fmt(bits_20000, "b");
  // 2^20000 in binary is a 1 followed by 20000 zeros, so 20001 characters.
  EXPECT_EQ(binary.size(), 20001u);
  EXPECT_EQ(binary.substr(0, 2), "10");
  // From the 64 most significant bits, truncated, then rounded: 2^64 + 2^11 + 1
  // has 65 bits; its top 64 bits, 2^63 + 2^10, lie half-way between two floats
  // and go to the even one, 2^63, so the result is 2^64, while the correctly
  // rounded float of the whole value is 2^64 + 2^12.
  const mpz_class odd = pow_ui(2, 64) + pow_ui(2, 11) + 1;
  EXPECT_EQ(fmt(py_int_from_big(odd), ".0f"), "18446744073709551616");
  // mpz_to_nearest_double rounds the whole value, so it gives 2^64 + 2^12 = 18446744073709555712
  // where the ".0f" path above gives 2^64.
  EXPECT_EQ(mpz_to_nearest_double(odd), 18446744073709555712.0);
}

// ---- floats -----------------------------------------------------------------

TEST(FormatFloat, PartTable) {
  // -0.0 keeps its sign in 'f', 'g' and 'e'. "#.2f" keeps type 'f' but not the precision, so it
  // writes six decimals, while "_", ".2fx" and "d" give the float's repr.
  check({
      {f(3.14159), ".2f", "3.14"},
      {f(3.14159), ".3e", "3.142e+00"},
      {f(3.14159), ".3g", "3.14"},
      {f(3.14159), ".1%", "314.2%"},
      {f(1234567.891), ",.2f", "1,234,567.89"},
      {f(1234.5), ",", "1,234.5"},
      {f(0.1 + 0.2), "+", "+0.3"},
      {f(0.1 + 0.2), "", "0.30000000000000004"},
      {f(3.14159), ">10.2f", "      3.14"},
      {f(3.14159), "*^10.2f", "***3.14***"},
      {f(3.14159), "*^9.2f", "**3.14***"},
      {f(3.14159), "<8.2f", "3.14    "},
      {f(-3.14159), "010.2f", "-000003.14"},
      {f(2.5), " ", " 2.5"},
      {f(2.5), "#.2f", "2.500000"},
      {f(2.5), "_", "2.5"},
      {f(2.5), ".2fx", "2.5"},
      {f(2.5), "d", "2.5"},
      {f(1e-7), "E", "1.000000e-07"},
      {f(kInf), "F", "inf"},
      {f(kNaN), "+f", "+nan"},
      {f(-0.0), ".2f", "-0.00"},
      {f(-0.0), "g", "-0"},
      {f(-0.0), "e", "-0.000000e+00"},
  });
}

TEST(FormatFloat, EmptyTypeIsTwelveSignificantDigits) {
  // With an empty type, the empty spec gives the repr, but a spec with other fields, such as "+",
  // "," or ".3", gives significant digits, twelve unless a precision is read; 123456789012345.0
  // then needs an exponent, 123456789012.0 does not.
  check({
      {f(1.0 / 3), "+", "+0.333333333333"},
      {f(1.0 / 3), ",", "0.333333333333"},
      {f(1.0 / 3), "", "0.3333333333333333"},
      {f(1.0 / 3), ".3", "0.333"},
      {f(1.0 / 3), ".0", "0.3"},  // a count of 0 is taken as 1
      {f(123456789012345.0), ",", "1.23456789012e+14"},
      {f(123456789012.0), ",", "123,456,789,012"},
      {f(2.0), "+", "+2"},
      {f(2.0), "-", "2"},  // "-" is not known to the short reader: empty type, 12 digits
      {f(1e16), "z", "1e+16"},   // "z" is a type for the short reader (another single letter): repr
      {f(2.5), "10", "       2.5"},  // a width alone: the repr padded
      {f(0.1 + 0.2), "10", "0.30000000000000004"},
      {f(0.1 + 0.2), "^+25", "          +0.3           "},  // inner "+": 12 digits
  });
}

TEST(FormatFloat, UpperCaseTypesWriteWhatLowerCaseWrite) {
  // Upper-case types give the same text as lower-case ones: "E" writes "e+03", and nan and inf
  // stay lower-case; '%' appends its sign even to inf and nan.
  check({
      {f(1234.5678), "E", "1.234568e+03"},
      {f(1234.5678), "e", "1.234568e+03"},
      {f(kNaN), "E", "nan"},
      {f(-kInf), "E", "-inf"},
      {f(kNaN), "F", "nan"},
      {f(kInf), "G", "inf"},
      {f(-kInf), "G", "-inf"},
      {f(1e20), "G", "1e+20"},
      {f(1e20), "F", "100000000000000000000.000000"},
      {f(kInf), "%", "inf%"},
      {f(kNaN), "+%", "+nan%"},
      {f(kInf), "+G", "+inf"},
  });
}

TEST(FormatFloat, ShortReader) {
  // The float path reads its fields in a fixed order, and the rows show which orders lose the
  // precision and fall back to six decimals. Ties in the exact binary value go to even: 0.125 to
  // 0.12 and 2.5 to 2e+00, while 2.675 is stored just below 2.675 and gives 2.67.
  check({
      {f(1234.5), "+,.2f", "+1,234.50"},
      {f(1234.5), ",+.2f", "1,234.500000"},  // "+" after "," makes the precision unreadable
      {f(1234.5), ".+2f", "1234.50"},        // "." "+" digits is a precision
      {f(1234.5), ".-2f", "1234.500000"},
      {f(1234.5), "-.2f", "1234.500000"},
      {f(1234.5), "_.2f", "1234.500000"},
      {f(1234.5), ".2", "1.2e+03"},
      {f(1234.5), ".99999999999999999999f", "1234.500000"},  // an overflowing number: no precision
      {f(1234567.0), ",e", "1.234567e+06"},     // grouping ignored by "e"
      {f(1234567.0), ",g", "1.23457e+06"},
      {f(1234567.0), ",.7g", "1,234,567"},
      {f(1234567.0), ",%", "123,456,700.000000%"},
      {f(-1234567.0), ",.0f", "-1,234,567"},
      {f(2.5), "n", "2.5"},
      {f(2.5), "\xC3\xA9", "2.5"},  // no letter: all precision part, empty type
      {f(2.5), "xyz", "2.5"},
      {f(-2.5), "+", "-2.5"},
      {f(2.5), ".0e", "2e+00"},
      {f(3.5), ".0e", "4e+00"},
      {f(1e100), ".2e", "1.00e+100"},
      {f(5e-324), ".3e", "4.941e-324"},
      {f(9.9999), ".2e", "1.00e+01"},
      {f(0.0), ".2e", "0.00e+00"},
      {f(0.125), ".2f", "0.12"},
      {f(0.375), ".2f", "0.38"},
      {f(2.675), ".2f", "2.67"},
      {f(2.5), ".0f", "2"},
      {f(0.5), ".0%", "50%"},
      {f(-0.001), ".2f", "-0.00"},
  });
  // "%" then more characters is a type of two characters: the repr.
  EXPECT_EQ(fmt(f(1234.5), "%.1"), "1234.5");
}

TEST(FormatFloat, PaddedPath) {
  // With a width, fill or alignment, the float is first written from an inner spec and then
  // padded: "=+10.2f" puts the sign at the left edge and the fill after it, and " 010.2f"
  // zero-pads after a blank sign.
  check({
      {f(2.5), "+10.2f", "     +2.50"},
      {f(2.5), "=+10.2f", "+     2.50"},
      {f(-2.5), " 010.2f", "-000002.50"},
      {f(2.5), " 010.2f", " 000002.50"},
      {f(2.5), " .2f", " 2.50"},
      {f(kNaN), " 6", "   nan"},
      {f(kInf), "08", "00000inf"},
      {f(1234567.891), "_>15.2f", "_____1234567.89"},   // "_" after the fill is not grouping
      {f(1234567.891), "15_.2f", " 1234567.891000"},  // inner "_.2f": the short reader finds no precision
      {f(1234567.891), "15,.2f", "   1,234,567.89"},
      {f(2.5), "#10.2f", "      2.50"},                 // "#" is not carried to the inner spec
      {f(2.5), "\xC3\xA9^7.1f", "\xC3\xA9\xC3\xA9" "2.5\xC3\xA9\xC3\xA9"},
      {f(2.5), "<", "2.5"},
      {f(2.5), "10<", "       2.5"},  // type "<": inner spec "<", itself padded to width 0
      {f(1e-7), ">12E", "1.000000e-07"},
      {f(0.5), "8.1%", "   50.0%"},
  });
}

TEST(FormatFloat, PyFormatFloatIsTotal) {
  // py_format_float returns a plain string with no error case: "..." reads as no precision and an
  // empty type, so twelve significant digits; -0.0 keeps its sign, as "-0.0" from the repr and
  // "-0" in the twelve-digit form.
  EXPECT_EQ(py_format_float(2.5, ""), "2.5");
  EXPECT_EQ(py_format_float(2.5, "..."), "2.5");  // no precision, empty type: 12 digits
  EXPECT_EQ(py_format_float(2.5, "+..f"), "+2.500000");
  EXPECT_EQ(py_format_float(-0.0, ""), "-0.0");
  EXPECT_EQ(py_format_float(-0.0, "+"), "-0");
}

TEST(FormatFloat, PrecisionCap) {
  // 65535 is the largest precision accepted.
  const std::string widest = fmt(f(1.0), ".65535f");
  // "1." plus 65535 zeros is 65537 characters; 'e' adds "e+00" for 65541, and '%' writes "100."
  // plus 65535 zeros and "%", 65540.
  EXPECT_EQ(widest.size(), 65537u);
  EXPECT_EQ(fmt(f(1.0), ".65535e").size(), 65541u);
  EXPECT_EQ(fmt(f(1.0), ".65535g"), "1");
  // At this precision the twelve-digit form writes the float's full exact decimal expansion, which
  // ends well before 65535 digits.
  EXPECT_EQ(fmt(f(1.0 / 3), ".65535"), "0.333333333333333314829616256247390992939472198486328125");
  EXPECT_EQ(fmt(f(1.0), ".65535%").size(), 65540u);
  // Above it, every presentation that uses the precision is refused.
  for (const char* spec : {".65536f", ".65536F", ".65536e", ".65536E", ".65536g", ".65536G", ".65536%",
                           ".65536", "+.65536", ",.65536f", ".+65536f", ">20.65536f", " .65536e",
                           ".18446744073709551615f", "20.18446744073709551615"}) {
    // The cap holds wherever the precision is read, including after a sign, grouping, '+' or a
    // width, and up to 2^64 - 1.
    EXPECT_EQ(fmt(f(1.0), spec), kPrecisionCap) << spec;
  }
  // The cap applies to NaN, int, complex and Fraction values too, as these rows show.
  EXPECT_EQ(fmt(f(kNaN), ".65536f"), kPrecisionCap);
  EXPECT_EQ(fmt(i(1), ".65536f"), kPrecisionCap);
  EXPECT_EQ(fmt(c(1, 2), ".65536f"), kPrecisionCap);
  EXPECT_EQ(fmt(q(1, 3), ".65536g"), kPrecisionCap);
  EXPECT_EQ(fmt(q(1, 3), ".65536f"), kPrecisionCap);
  // Presentations that do not use the precision are not refused.
  EXPECT_EQ(fmt(f(2.5), ".65536d"), "2.5");
  // ".99999999f" is read and refused by the cap; with a trailing 'x' the type has two characters,
  // so no precision is read and the repr comes back.
  EXPECT_EQ(fmt(f(2.5), ".99999999f"), kPrecisionCap);
  EXPECT_EQ(fmt(f(2.5), ".99999999fx"), "2.5");
  // The largest text: the largest width with a four-byte fill.
  const std::string wide = fmt(f(2.5), "\xF0\x9F\x98\x80<1048576");
  // The text "2.5" is 3 bytes, and the remaining 1048573 characters of width are each a four-byte
  // fill.
  EXPECT_EQ(wide.size(), 3u + 4u * (1048576u - 3u));
  EXPECT_EQ(fmt(f(2.5), "1048577"), "2.5");  // refused by the parser: the short reader, no width
  // A large float with the most decimals.
  EXPECT_EQ(fmt(f(1.7976931348623157e308), ".65535f").size(), 309u + 1u + 65535u);
}

TEST(FormatFixed, Direct) {
  // format_fixed(x, decimals, grouping) rounds the exact binary value half to even; -0.0 keeps its
  // minus, and nan and inf pass through with grouping ignored.
  EXPECT_EQ(format_fixed(2.675, 2, false), "2.67");
  EXPECT_EQ(format_fixed(1234567.891, 2, true), "1,234,567.89");
  EXPECT_EQ(format_fixed(-1234567.891, 0, true), "-1,234,568");
  EXPECT_EQ(format_fixed(-0.0, 3, false), "-0.000");
  EXPECT_EQ(format_fixed(0.0, 0, false), "0");
  EXPECT_EQ(format_fixed(kNaN, 2, true), "nan");
  EXPECT_EQ(format_fixed(-kInf, 2, true), "-inf");
  EXPECT_EQ(format_fixed(1e22, 1, false), "10000000000000000000000.0");
  EXPECT_EQ(format_fixed(5e-324, 1074, false).substr(0, 8), "0.000000");
  // 2^-1074 equals 5^1074 / 10^1074, so its exact decimal form has 1074 decimals and ends in 5.
  EXPECT_EQ(format_fixed(5e-324, 1074, false).back(), '5');
  EXPECT_EQ(format_fixed(0.1, 20, false), "0.10000000000000000555");
}

// The fixed-point text agrees with exact rational rounding (ties to even) of
// the float's exact binary value.
TEST(FormatFixed, AgreesWithExactRoundingAtRandom) {
  // The seed is printed so that a failure can be repeated by setting MERIDO_TEST_SEED to it.
  std::uint64_t seed = 20240611;
  if (const char* env = std::getenv("MERIDO_TEST_SEED")) seed = std::strtoull(env, nullptr, 10);
  std::printf("pyfmt: seed %" PRIu64 " (MERIDO_TEST_SEED to change)\n", seed);
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> decimals(0, 12);
  std::uniform_int_distribution<int> scale(-12, 12);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int k = 0; k < 20000; ++k) {
    double x = unit(rng) * std::pow(10.0, scale(rng));
    const int n = decimals(rng);
    // Every fourth row moves x to a multiple of half a unit in the n-th decimal, so ties and near
    // ties occur; with n = 2 it becomes a multiple of 0.005.
    if (k % 4 == 0) x = std::nearbyint(x * std::pow(10.0, n) * 2.0) / (2.0 * std::pow(10.0, n));  // near ties
    // A zero is skipped; its ratio is 0, which carries no sign, while x may be -0.0 after the move
    // above.
    if (x == 0.0) continue;
    // The exact ratio of x, formatted as a Fraction, is the reference that format_fixed must match
    // character for character.
    const mpq_class exact = MUST(py_as_integer_ratio(x));
    const PyValue fraction = py_fraction_new(exact);
    const std::string spec = "." + std::to_string(n) + "f";
    ASSERT_EQ(format_fixed(x, static_cast<std::uint64_t>(n), false), fmt(fraction, spec)) << x << " " << n;
  }
}

// ---- grouping and padding -----------------------------------------------------

TEST(GroupThousands, Texts) {
  // Only the digits before the first '.' or 'e' are grouped; a sign and non-digit text such as nan
  // or an exponent pass through.
  EXPECT_EQ(group_thousands("1234567.891"), "1,234,567.891");
  EXPECT_EQ(group_thousands("-1234"), "-1,234");
  EXPECT_EQ(group_thousands("1.23457e+06"), "1.23457e+06");
  EXPECT_EQ(group_thousands("123"), "123");
  EXPECT_EQ(group_thousands("1234"), "1,234");
  EXPECT_EQ(group_thousands("123456"), "123,456");
  EXPECT_EQ(group_thousands(""), "");
  EXPECT_EQ(group_thousands("-"), "-");
  EXPECT_EQ(group_thousands("nan"), "nan");
  EXPECT_EQ(group_thousands("-inf"), "-inf");
  EXPECT_EQ(group_thousands("1234e+1234"), "1,234e+1234");
}

TEST(PadFormatted, Alignments) {
  // pad_formatted(sign, prefix, body, spec, alignment) uses the last argument only while
  // spec.align is unset; once '^' is set it overrides the '<' passed in, and '=' pads between the
  // prefix and the body.
  FormatSpec spec;
  spec.width = 9;
  spec.fill = U'*';
  EXPECT_EQ(pad_formatted("-", "0x", "ff", spec, '>'), "****-0xff");
  EXPECT_EQ(pad_formatted("-", "0x", "ff", spec, '<'), "-0xff****");
  EXPECT_EQ(pad_formatted("-", "0x", "ff", spec, '='), "-0x****ff");
  EXPECT_EQ(pad_formatted("-", "0x", "ff", spec, '^'), "**-0xff**");
  spec.align = '^';
  EXPECT_EQ(pad_formatted("", "", "abc", spec, '<'), "***abc***");
  EXPECT_EQ(pad_formatted("", "", "abcd", spec, '<'), "**abcd***");
  spec.width = 3;
  EXPECT_EQ(pad_formatted("", "", "abcd", spec, '<'), "abcd");
  spec.width = 4;
  // Width counts characters: two two-byte characters take 2 of the width 4, leaving one fill each
  // side.
  EXPECT_EQ(pad_formatted("", "", "\xC3\xA9\xC3\xA9", spec, '<'), "*\xC3\xA9\xC3\xA9*");  // characters, not bytes
}

// ---- complex and Fractions --------------------------------------------------

TEST(FormatComplex, BothParts) {
  // With a type, real and imaginary parts are written separately with no parentheses and a signed
  // imaginary part; the empty spec gives the repr, "(1+2j)", or "2j" for a zero real part.
  check({
      {c(1, 2), ".1f", "1.0+2.0j"},
      {c(1, -2), ".1f", "1.0-2.0j"},
      {c(1, 2), "", "(1+2j)"},
      {c(0, 2), "", "2j"},
      {c(1, -0.0), ".1f", "1.0-0.0j"},
      {c(1.5, 2.25), "e", "1.500000e+00+2.250000e+00j"},
      {c(1, kNaN), "f", "1.000000+nanj"},
      {c(1, 2), "6.1f", "   1.0+   2.0j"},  // each part padded alone
      {c(1, 2), "+.1f", "+1.0++2.0j"},       // the imaginary text's "+" is not looked at
      {c(1, 2), "x", "1.0+2.0j"},
  });
}

TEST(FormatFraction, ExactFixedPoint) {
  // Only "." with an optional '+', digits and 'f', 'F' or 'g' is rounded exactly, half to even:
  // 1/8 to 0.12, 5/2 to 2, 7/2 to 4, and -1/1000 keeps its minus as "-0.00". Other specs go
  // through the float.
  check({
      {q(1, 3), ".2f", "0.33"},
      {q(1, 8), ".2f", "0.12"},
      {q(3, 8), ".2f", "0.38"},
      {q(5, 2), ".0f", "2"},
      {q(7, 2), ".0f", "4"},
      {q(-5, 2), ".0f", "-2"},
      {q(-1, 1000), ".2f", "-0.00"},
      {q(-1, 1000), ".0f", "-0"},
      {q(-2, 3), ".1f", "-0.7"},
      {q(1, 3), ".3g", "0.333"},
      {q(1, 3), "", "1/3"},
      {q(4, 1), "", "4"},
      {q(1, 3), ".+2f", "0.33"},
      {q(1, 3), ".-2f", "0.333333"},   // float path, short reader: no precision
      {q(1, 3), ".+f", "0.333333"},
      {q(1, 3), ".f", "0.333333"},
      {q(1, 3), ".x2f", "0.3333333333333333"},  // float path: type "x2f", repr
      {q(1, 3), "+.2f", "+0.33"},       // not the exact form: float path
      {q(1, 3), ".2F", "0.33"},
      {q(1, 3), "8.2f", "    0.33"},
      {q(1, 3), ".99f", "0." + std::string(99, '3')},
      {q(123456789, 1), ".1f", "123456789.0"},
      {q(1, 7), ".40f", "0.1428571428571428571428571428571428571429"},
      {q(1, 7), ".0040f", "0.1428571428571428571428571428571428571429"},  // three to sixteen digits, read in full
      {q(1, 10), ".00000000000000002f", "0.10"},  // seventeen digits: the float path
      {q(1, 3), ".1x", "0.3333333333333333"},
  });
  // Exact beyond a float: 10^30 + 1/2 ties to the even integer, and 1/3 at 60 decimals.
  const PyValue huge = py_fraction_new(mpq_class(pow_ui(10, 30) * 2 + 1, 2));
  // 10^30 + 1/2 lies beyond a float's 53 bits, so only the exact path gives 10^30 at 0 decimals
  // and the trailing .5 at one.
  EXPECT_EQ(fmt(huge, ".0f"), "1" + std::string(30, '0'));
  EXPECT_EQ(fmt(huge, ".1f"), "1" + std::string(30, '0') + ".5");
  EXPECT_EQ(fmt(huge, ".2g"), "1e+30");
  const std::string third = fmt(q(1, 3), ".60f");
  EXPECT_EQ(third, "0." + std::string(60, '3'));
}

TEST(FractionRoundHalfEven, Ties) {
  // Rounds to the nearest integer with ties to even, symmetric around zero: -5/2 gives -2, -7/2
  // gives -4, -2/3 gives -1.
  EXPECT_EQ(fraction_round_half_even(mpq_class(5, 2)), 2);
  EXPECT_EQ(fraction_round_half_even(mpq_class(7, 2)), 4);
  EXPECT_EQ(fraction_round_half_even(mpq_class(-5, 2)), -2);
  EXPECT_EQ(fraction_round_half_even(mpq_class(-7, 2)), -4);
  EXPECT_EQ(fraction_round_half_even(mpq_class(-1, 3)), 0);
  EXPECT_EQ(fraction_round_half_even(mpq_class(-2, 3)), -1);
  EXPECT_EQ(fraction_round_half_even(mpq_class(2, 3)), 1);
  EXPECT_EQ(fraction_round_half_even(mpq_class(0)), 0);
  EXPECT_EQ(fraction_round_half_even(mpq_class(-7)), -7);
}

TEST(FormatOther, StrAndTheRest) {
  // Strings, None, lists, tuples and dicts format only with the empty spec; any other spec is
  // Unsupported, with the spec echoed in the message.
  check({
      {s("abc"), "", "abc"},
      {s("abc"), "10", "Unsupported(\"format spec 10 for this value\")"},
      {s("abc"), "s", "Unsupported(\"format spec s for this value\")"},
      {PyValue::none(), "", "None"},
      {PyValue::none(), "x", "Unsupported(\"format spec x for this value\")"},
      {py_list_new({i(1), f(2.5)}), "", "[1, 2.5]"},
      {py_list_new({}), ">4", "Unsupported(\"format spec >4 for this value\")"},
      {py_tuple_new({i(1)}), "", "(1,)"},
      {py_dict_new({}), ".2f", "Unsupported(\"format spec .2f for this value\")"},
  });
}

// ---- round ---------------------------------------------------------------------

TEST(Round, PartTable) {
  // Floats round the exact binary value half to even: 2.675 to 2.67, and at -2 places 1250 to 1200
  // and 1350 to 1400. Fractions stay Fractions: 1/8 at 2 places is 12/100, reduced to 3/25. Beyond
  // 10000 digits either way is refused.
  EXPECT_EQ(rounded(f(2.675), 2), "float 2.67");
  EXPECT_EQ(rounded(f(0.125), 2), "float 0.12");
  EXPECT_EQ(rounded(f(0.375), 2), "float 0.38");
  EXPECT_EQ(rounded(f(0.5), 0), "float 0.0");
  EXPECT_EQ(rounded(f(1.5), 0), "float 2.0");
  EXPECT_EQ(rounded(f(2.5), 0), "float 2.0");
  EXPECT_EQ(rounded(f(-2.5), 0), "float -2.0");
  EXPECT_EQ(rounded(f(1234.5), -1), "float 1230.0");
  EXPECT_EQ(rounded(f(1250.0), -2), "float 1200.0");
  EXPECT_EQ(rounded(f(1350.0), -2), "float 1400.0");
  EXPECT_EQ(rounded(i(7), 2), "int 7");
  EXPECT_EQ(rounded(i(7), -1), "int 7");
  EXPECT_EQ(rounded(big("123456789012345678901234567890"), -5), "int 123456789012345678901234567890");
  EXPECT_EQ(rounded(q(5, 2), 0), "Fraction Fraction(2, 1)");
  EXPECT_EQ(rounded(q(1234, 1), -2), "Fraction Fraction(1200, 1)");
  EXPECT_EQ(rounded(q(1250, 1), -2), "Fraction Fraction(1200, 1)");
  EXPECT_EQ(rounded(q(1, 3), 2), "Fraction Fraction(33, 100)");
  EXPECT_EQ(rounded(q(1, 8), 2), "Fraction Fraction(3, 25)");
  EXPECT_EQ(rounded(q(-1, 8), 2), "Fraction Fraction(-3, 25)");
  EXPECT_EQ(rounded(q(1, 2), 5), "Fraction Fraction(1, 2)");
  EXPECT_EQ(rounded(q(1, 3), 10001), "Unsupported(\"round to beyond 10000 digits\")");
  EXPECT_EQ(rounded(q(1, 3), -10001), "Unsupported(\"round to beyond 10000 digits\")");
  EXPECT_EQ(rounded(q(1, 3), std::numeric_limits<std::int64_t>::min()),
            "Unsupported(\"round to beyond 10000 digits\")");
  EXPECT_EQ(rounded(q(1, 3), -10000), "Fraction Fraction(0, 1)");
  EXPECT_EQ(rounded(f(kInf), 2), "float inf");
  EXPECT_EQ(rounded(f(-kInf), -2), "float -inf");
  EXPECT_EQ(rounded(f(kNaN), 2), "float nan");
}

TEST(Round, OtherKindsThroughAsF64) {
  // Other kinds go through py_as_f64: true becomes 1.0, and a string or None gives exactly that
  // conversion's error.
  EXPECT_EQ(rounded(b(true), 2), "float 1.0");
  EXPECT_EQ(rounded(s("1.5"), 0), py_error_debug_text(py_as_f64(s("1.5")).error()));
  EXPECT_EQ(rounded(PyValue::none(), 0), py_error_debug_text(py_as_f64(PyValue::none()).error()));
}

TEST(Round, SignsAndExtremes) {
  // A zero result keeps the sign of x. At -1 place, -15 is -1.5 tens, a tie that goes to the even
  // -2, so -20.0.
  EXPECT_EQ(rounded(f(-0.001), 2), "float -0.0");
  EXPECT_EQ(rounded(f(0.001), 2), "float 0.0");
  EXPECT_EQ(rounded(f(-4.0), -1), "float -0.0");  // the sign of a zero result is kept
  EXPECT_EQ(rounded(f(-5.0), -1), "float -0.0");
  EXPECT_EQ(rounded(f(-15.0), -1), "float -20.0");
  EXPECT_EQ(rounded(f(0.1), 1), "float 0.1");
  EXPECT_EQ(rounded(f(1.0 / 3), 9), "float 0.333333333");
  EXPECT_EQ(rounded(f(123.456), 20), "float 123.456");
  // 5e-324 is about 4.94e-324: at 324 decimals that rounds to 5e-324, the same float, and at 323
  // decimals, 0.494 units of 1e-323, to zero.
  EXPECT_EQ(rounded(f(5e-324), 1074), "float 5e-324");
  EXPECT_EQ(rounded(f(5e-324), 324), "float 5e-324");
  EXPECT_EQ(rounded(f(5e-324), 323), "float 0.0");
  // Beyond 1074 decimals the fixed-point text is exact: the float itself.
  EXPECT_EQ(rounded(f(5e-324), 65535), "float 5e-324");
  EXPECT_EQ(rounded(f(0.1), std::numeric_limits<std::int64_t>::max()), "float 0.1");
  EXPECT_EQ(rounded(f(1.7976931348623157e308), 400), "float 1.7976931348623157e+308");
  // 10^308 by binary powering is 1.0000000000000006e+308, not the nearest float.
  EXPECT_EQ(rounded(f(1.5e308), -308), "float 1.0000000000000006e+308");
  EXPECT_EQ(rounded(f(1.7e308), -308), "float inf");  // 2 x 10^308 is beyond the range
  // An infinite power of ten (no defined result): a zero of x's sign.
  EXPECT_EQ(rounded(f(1.5e308), -309), "float 0.0");
  EXPECT_EQ(rounded(f(-1.5e308), -400), "float -0.0");
  EXPECT_EQ(rounded(f(1.0), std::numeric_limits<std::int64_t>::min()), "float 0.0");
}

TEST(Round, NinePlacesAgreeWithFormatFixed) {
  // Rounding to 9 places gives the float parsed back from format_fixed's 9-decimal text for these
  // values.
  for (const double x : {0.1, 2.675, 1.0 / 3, 1e-10, 123456.7891234565, -0.0000000005, 0.0000000005}) {
    const PyValue r = MUST(py_round(f(x), 9));
    EXPECT_EQ(r.as_float(), *parse_decimal(format_fixed(x, 9, false))) << x;
  }
}

}  // namespace
}  // namespace merido
