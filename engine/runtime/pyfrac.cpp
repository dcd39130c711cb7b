/*
 * Reads a Fraction from text: white space trimmed, at most one sign, then either "n/d" of digit
 * runs or a decimal with an optional point and exponent. The decimal path joins the whole and
 * fraction digits into one integer and scales it by ten to the written exponent minus the count of
 * fraction digits. That scale is bounded by kMaxDecimalExponent before any power is built. Errors
 * are returned as PyError values: Value for malformed text, ZeroDivision for a zero denominator,
 * Unsupported for a scale out of range.
 */
#include "engine/runtime/pyfrac.hpp"

#include <charconv>
#include <cstdint>

#include "engine/runtime/pyrepr.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

namespace {

// The bound on the effective decimal exponent keeps the powers of ten that a
// text can ask for to at most 100001 digits.
constexpr std::int64_t kMaxDecimalExponent = 100000;

// True only for a non-empty run of ASCII digits, so "/3", "3/" and a bare "1e" are refused.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

mpz_class digits_value(std::string_view digits) {
  if (digits.empty()) return 0;
  return mpz_class(std::string(digits), 10);
}

}  // namespace

PyResult py_fraction_from_str(std::string_view text) {
  auto invalid = [&] { return PyError::value("Invalid literal for Fraction: " + py_str_repr(text)); };

  std::string_view rest = trim_white_space(text);
  bool negative = false;
  // Only one sign is taken; a second one stays in rest and fails a later all_digits check.
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }

  mpq_class value;
  // With a slash neither a point nor an exponent is allowed: "3/4e2" fails because "4e2" is not
  // all digits.
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    const std::string_view num = rest.substr(0, slash);
    const std::string_view den = rest.substr(slash + 1);
    if (!all_digits(num) || !all_digits(den)) return invalid();
    mpz_class d = digits_value(den);
    if (d == 0) return PyError::zero_division();
    value = mpq_class(digits_value(num), d);
    value.canonicalize();
  } else {
    // When there is no exponent, npos makes substr keep the whole of rest as the mantissa.
    const std::size_t e = rest.find_first_of("eE");
    const std::string_view mantissa = rest.substr(0, e);
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    const bool whole_ok = whole.empty() || all_digits(whole);
    const bool fraction_ok = fraction.empty() || all_digits(fraction);
    // ".5" and "5." pass, but a lone "." does not.
    if (!whole_ok || !fraction_ok || (whole.empty() && fraction.empty())) return invalid();

    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
      std::string_view exp_text = rest.substr(e + 1);
      bool exp_negative = false;
      if (!exp_text.empty() && (exp_text[0] == '+' || exp_text[0] == '-')) {
        exp_negative = exp_text[0] == '-';
        exp_text.remove_prefix(1);
      }
      if (!all_digits(exp_text)) return invalid();
      std::uint64_t magnitude = 0;
      auto [ptr, ec] = std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), magnitude);
      // A value that does not fit a signed 64-bit number is no valid literal.
      const std::uint64_t limit = exp_negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
      // The negative limit is 2^63 so that INT64_MIN stays reachable; 0 - magnitude then wraps to
      // its two's complement.
      if (ec != std::errc() || ptr != exp_text.data() + exp_text.size() || magnitude > limit) return invalid();
      exponent = exp_negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    }

    // Subtracting the fraction's digit count cannot overflow by more than the
    // text's length, so compare before subtracting.
    const auto k = static_cast<std::int64_t>(fraction.size());
    if (exponent < INT64_MIN + k) return PyError::unsupported("a decimal exponent beyond 100000");
    // For "1.25e3", k is 2 and x is 1, so the digits "125" give 1250.
    const std::int64_t x = exponent - k;
    if (x < -kMaxDecimalExponent || x > kMaxDecimalExponent) {
      return PyError::unsupported("a decimal exponent beyond 100000");
    }
    std::string digits(whole);
    digits += fraction;
    const mpz_class d = digits_value(digits);
    mpz_class power;
    // The magnitude of x is at most 100000 here, so it fits an unsigned long.
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(x < 0 ? -x : x));
    if (x >= 0) {
      value = mpq_class(d * power);
    } else {
      value = mpq_class(d, power);
      value.canonicalize();
    }
  }
  if (negative) value = -value;
  return py_fraction_new(std::move(value));
}

}  // namespace merido
