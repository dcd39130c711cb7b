// The builtin format (Python's format-specification mini-language) and the
// two-argument builtin round.
//
// format writes integers, floats, complex numbers and Fractions; every other
// kind has only its str, under the empty specification. Floats have two readers
// of a specification: the full parser (parse_format_spec), which serves every
// specification that asks for a width, an alignment or a blank sign, and a short
// reader of the plain forms ([+][,][.precision][type]); a specification the full
// parser refuses is still written by the short reader, so a float always has a
// text. The digit texts themselves come from engine/num.hpp.
//
// All functions are pure and may run on any thread; none takes a work step.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view char_arg_not_in_range = "%c arg not in range(0x110000)";
inline constexpr std::string_view precision_in_int_format =
    "Precision not allowed in integer format specifier";
// The decimal integer presentation's own wording of the 4300-digit limit: it has
// twenty-six blanks between "use" and "sys" (py_bigint_text's wording has one).
inline constexpr std::string_view int_format_digits_limit =
    "Exceeds the limit (4300 digits) for integer string conversion; use                          "
    "sys.set_int_max_str_digits() to increase the limit";
inline constexpr std::string_view round_beyond_10000_digits = "round to beyond 10000 digits";
// Precisions above 65535 are refused with this Unsupported error before any
// digits are made.
inline constexpr std::string_view format_precision_beyond_65535 = "a precision beyond 65535";
}  // namespace msg

// "format spec {} for this value", the specification in the place of {}.
std::string format_spec_unsupported_message(std::string_view spec);
// "Cannot specify ',' with '{}'.", the type character in the place of {}.
std::string comma_with_type_message(std::string_view type);

// A width above this refuses the specification (2^20).
inline constexpr std::uint64_t kMaxFormatWidth = 1048576;
// The largest precision the float presentations and format_fixed accept: the
// largest precision the digit generators of engine/num.hpp accept.
inline constexpr std::uint64_t kMaxFloatPrecision = 65535;
// round of a Fraction takes ndigits within -10000..10000.
inline constexpr std::int64_t kMaxFractionRoundDigits = 10000;

// A parsed format specification, fields in the order the parser fills them.
struct FormatSpec {
  bool precision_given = false;  // a "." with digits was present
  std::uint64_t precision = 0;   // the digits after "."
  std::string type;              // zero or one character (UTF-8)
  std::uint64_t width = 0;       // minimum width in characters, at most kMaxFormatWidth
  char32_t fill = U' ';
  char sign = '-';                  // '-', '+' or ' '
  std::optional<char> align;        // '<', '>', '=', '^'
  std::optional<char> grouping;     // ',' or '_'
  bool alternate = false;           // "#"
  bool zero = false;                // "0" before the width

  bool operator==(const FormatSpec&) const = default;
};

// The full parser: [[fill]align][sign][z][#][0][width][grouping][.precision][type].
// Absent (no message) when the text is not such a specification: a width above
// 2^20, a precision that overflows 64 bits, a "." without a digit, or two or more
// characters left for the type. A "0" with no alignment makes the fill "0" and
// the alignment "=".
std::optional<FormatSpec> parse_format_spec(std::string_view spec);

// The builtin format. Integers, floats, complex numbers and Fractions are
// written by their presentations; a str, None, a container and every other kind
// give their str under the empty specification and fail Unsupported
// "format spec {} for this value" under any other. Errors of the integer
// presentation (kind Value) are returned as they are; a big int too large for a
// double under a float presentation fails Overflow. A precision above 65535 for a
// float presentation that uses it (the empty type, e, f, g, %, and their upper
// cases) fails Unsupported "a precision beyond 65535".
PyResultOf<std::string> py_format(const PyValue& value, std::string_view spec);

// The integer presentations: none, d, n (decimal), b, o, x, X, c. The value is
// the text, a Value error, or absent when the specification is no integer
// presentation (refused by the parser, or another type): the caller then writes
// the number as a float.
PyResultOf<std::optional<std::string>> py_format_int(std::int64_t value, std::string_view spec);
PyResultOf<std::optional<std::string>> py_format_int(const mpz_class& value, std::string_view spec);

// The float presentations; never fails. A precision above 65535 with a type
// that uses it is a caller's error that aborts (py_format refuses it first).
std::string py_format_float(double x, std::string_view spec);

// Fixed-point text with `decimals` decimals, the exact binary value correctly
// rounded (ties to even); "-" for any negative x, -0.0 included; "nan", "inf",
// "-inf" for the non-finite values; grouped with "," when `grouping`.
// More than 65535 decimals is a caller's error that aborts.
std::string format_fixed(double x, std::uint64_t decimals, bool grouping);

// A leading "-" set apart, "," between groups of three of the digit run that
// follows, the rest (point, decimals, exponent) unchanged: 1234567.891 gives
// 1,234,567.891; 1.23457e+06 is unchanged.
std::string group_thousands(std::string_view text);

// Sign text, prefix and body padded with the spec's fill to its width, by the
// spec's alignment or else `default_align` ('<', '>', '=' or '^'). Widths are
// counted in characters. A width above kMaxFormatWidth (which
// parse_format_spec never gives) is a caller's error that aborts.
std::string pad_formatted(std::string_view sign, std::string_view prefix, std::string_view body,
                          const FormatSpec& spec, char default_align);

// The nearest integer to q, ties to the even integer.
mpz_class fraction_round_half_even(const mpq_class& q);

// The builtin round(x, ndigits). Integers are returned unchanged; a Fraction
// gives a Fraction (ndigits beyond +-10000 fail Unsupported "round to beyond
// 10000 digits"); anything else goes through py_as_f64 (its error returned as it
// is) and gives a float: NaN and infinities unchanged, ndigits >= 0 rounds the
// exact binary value to that many decimals (ties to even), ndigits < 0 divides by
// a power of ten, rounds half to even and multiplies back.
PyResult py_round(const PyValue& x, std::int64_t ndigits);

}  // namespace merido
