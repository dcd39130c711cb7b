/*
 * Tests how py_fraction_from_str reads fraction and decimal text. A table pairs each input with
 * the repr of its value or the debug text of its error, so that accepted values and rejections are
 * checked in one loop. A second test checks values at the exponent limit against exact GMP powers
 * of ten.
 */
#include "engine/runtime/pyfrac.hpp"

#include <gtest/gtest.h>

#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

TEST(FractionFromStr, Table) {
  struct Row {
    std::string_view text;
    const char* expected;  // repr of the value, or the error's debug text
  };
  // The sign is allowed only before the numerator, and "-6/8" reduces to Fraction(-3, 4). A
  // decimal's exponent is counted after its digits shift: "0.1e-100000" is 1·10^-100001, which is
  // past the limit.
  const Row rows[] = {
      {"3/4", "Fraction(3, 4)"},
      {"-6/8", "Fraction(-3, 4)"},
      {" \t3/4 ", "Fraction(3, 4)"},
      {"\xE3\x80\x80" "3/4\xC2\xA0", "Fraction(3, 4)"},  // U+3000 and U+00A0 trimmed
      {"0/5", "Fraction(0, 1)"},
      {"5/0", "ZeroDivision"},
      {"3 / 4", "Value(\"Invalid literal for Fraction: '3 / 4'\")"},
      {"3/-4", "Value(\"Invalid literal for Fraction: '3/-4'\")"},
      {"+-3/4", "Value(\"Invalid literal for Fraction: '+-3/4'\")"},
      {"1/2/3", "Value(\"Invalid literal for Fraction: '1/2/3'\")"},
      {"/4", "Value(\"Invalid literal for Fraction: '/4'\")"},
      {"3/", "Value(\"Invalid literal for Fraction: '3/'\")"},
      {"0.25", "Fraction(1, 4)"},
      {".5", "Fraction(1, 2)"},
      {"5.", "Fraction(5, 1)"},
      {"-1.5e-3", "Fraction(-3, 2000)"},
      {"1E3", "Fraction(1000, 1)"},
      {"007", "Fraction(7, 1)"},
      {"1e", "Value(\"Invalid literal for Fraction: '1e'\")"},
      {"1e+", "Value(\"Invalid literal for Fraction: '1e+'\")"},
      {".", "Value(\"Invalid literal for Fraction: '.'\")"},
      {"", "Value(\"Invalid literal for Fraction: ''\")"},
      {"-", "Value(\"Invalid literal for Fraction: '-'\")"},
      {"inf", "Value(\"Invalid literal for Fraction: 'inf'\")"},
      {"1_000", "Value(\"Invalid literal for Fraction: '1_000'\")"},
      {"0x10", "Value(\"Invalid literal for Fraction: '0x10'\")"},
      {" abc", "Value(\"Invalid literal for Fraction: ' abc'\")"},  // the text as given
      {"1e99999999999999999999", "Value(\"Invalid literal for Fraction: '1e99999999999999999999'\")"},
      {"1e100001", "Unsupported(\"a decimal exponent beyond 100000\")"},
      {"0.1e-100000", "Unsupported(\"a decimal exponent beyond 100000\")"},
      {"1e-9223372036854775808", "Unsupported(\"a decimal exponent beyond 100000\")"},
  };
  for (const Row& row : rows) {
    PyResult r = py_fraction_from_str(row.text);
    // Both outcomes become text so that one column of expected strings covers values and errors
    // alike.
    const std::string got = r.is_error() ? py_error_debug_text(r.error()) : repr(r.value());
    EXPECT_EQ(got, row.expected) << "text: " << row.text;
  }
}

// An exponent of exactly 100000 is still accepted. "0.5e100000" is 5·10^99999, because the digit
// after the point lowers the exponent by one.
TEST(FractionFromStr, ExponentBounds) {
  mpz_class p;
  // The expected values are exact GMP integers and rationals, so the comparisons are exact
  // equality with no rounding.
  mpz_ui_pow_ui(p.get_mpz_t(), 10, 100000);
  EXPECT_EQ(MUST(py_fraction_from_str("1e100000")).as_fraction(), mpq_class(p));
  mpz_ui_pow_ui(p.get_mpz_t(), 10, 99999);
  EXPECT_EQ(MUST(py_fraction_from_str("0.5e100000")).as_fraction(), mpq_class(p * 5));
  mpz_ui_pow_ui(p.get_mpz_t(), 10, 100000);
  EXPECT_EQ(MUST(py_fraction_from_str("1e-100000")).as_fraction(), mpq_class(mpz_class(1), p));
}

}  // namespace
}  // namespace merido
