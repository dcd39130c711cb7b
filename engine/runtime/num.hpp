// Number text: how the system writes integers and floats, and how it reads a
// decimal number typed as text.
//
// Every number the runtime's repr and str, its format strings, the JSON
// writer, the messages and the figure labels show goes through these functions,
// so that a number is written the same way everywhere. All of them are pure
// functions of their arguments and may run on any thread.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/runtime/pyerror.hpp"

namespace merido {

// A decimal digit string and its exponent: the value is d1.d2...dk x 10^exponent,
// with d1 not zero.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;

  bool operator==(const DecimalDigits&) const = default;
};

// The shortest digits that read back to `magnitude`, and among those of that
// length the ones nearest its exact value (1 to 17 digits). `magnitude` must be
// finite and greater than zero; anything else is a caller's error that aborts.
DecimalDigits shortest_digits(double magnitude);

// shortest_digits without allocating: the digits go to the front of `buf`
// (at least 32 bytes), their count is returned and their exponent set.
std::size_t shortest_digits_into(double magnitude, char* buf, int& exponent);

// Writes the `count` digits at `digits`, whose first has decimal exponent
// `exponent`, in positional form with at least one digit after the point
// ("0.00123", "12.5", "1200.0") at `p` and returns the end. The caller leaves
// room for count + |exponent| + 3 characters.
char* put_positional(char* p, const char* digits, int count, int exponent);

// Exactly `count` digits of the exact value of `magnitude`, correctly rounded to
// nearest with ties to even; a carry into a new leading digit raises the
// exponent (999999.5 at 6 digits gives 100000 and exponent 6). `magnitude` must be
// finite and greater than zero, and `count` between 1 and 65536;
// anything else is a caller's error that aborts.
DecimalDigits fixed_digits(double magnitude, unsigned count);

// The decimal text of a 64-bit integer: "-" for a negative value, then the digits
// of the magnitude without leading zeros ("0" for zero).
std::string py_int_text(std::int64_t n);

// The decimal text of a big int, as py_int_text writes it, or a Value error when
// the magnitude has more than 4300 digits. The decision is taken from
// the bit length for all but four bit lengths, so a huge value is refused without
// being converted.
PyResultOf<std::string> py_bigint_text(const mpz_class& z);

// The shortest text that reads back to `x`: "nan", "inf", "-inf", "0.0", "-0.0",
// positional form for decimal exponents -4 to 15 (always with a point:
// "100.0", "0.0001"), else exponent form ("1e+16", "5e-324").
std::string py_float_repr(double x);

// The text of one part of a complex number: py_float_repr without a trailing ".0"
// ("2", "-0", "2.5", "1e+16").
std::string py_complex_part_text(double x);

// `x` rounded to `sig` significant digits (0 is taken as 1), trailing zeros
// removed: positional form for decimal exponents -4 up to sig-1, else exponent
// form ("1.23457e+06", "0.000123456", "100", "-0"). A count above 65536 is a
// caller's error that aborts.
std::string format_significant(double x, unsigned sig);

// The double nearest an exact rational, ties to even, rounded once straight
// into the double format (subnormals at their own precision); a value beyond
// the double range gives an infinity of its sign.
double mpq_to_nearest_double(const mpq_class& q);

// Reads one decimal number: surrounding Unicode white space, one sign,
// "inf"/"infinity"/"nan" in any letter case, underscores between digits, and
// digits with an optional point and exponent. Correctly rounded; too large gives
// infinity and too small zero. Absent when the text is not such a number
// (invalid UTF-8 included). A NaN result is always the positive quiet NaN.
std::optional<double> parse_decimal(std::string_view text);

// The common plain form of a number at the start of `text`, read in one pass:
// an optional sign, then at most 19 digits (leading zeros count) with at most
// one point and no exponent, its significand (all its digits as one integer)
// at most 2^53. The significand and the power of ten are then both
// exact doubles, so the one division is the correctly rounded value, the one
// parse_decimal gives for that text. The count of bytes read, with the value
// in `out`; 0 when the text does not start with such a number (`out`
// unchanged). What follows is the caller's to judge: a text is a plain number
// when the count is its size ("12e5" reads 2, and is not). Readers of long
// lists cut and read each piece with it in one walk, with no optional made per
// number.
std::size_t read_plain_decimal(std::string_view text, double& out);

}  // namespace merido
