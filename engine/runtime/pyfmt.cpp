// The builtin format and round.
//
// Digit texts come from engine/num.hpp; fixed-point digits come from
// std::to_chars, which rounds the exact binary value correctly with ties to even
// (the same generator num.cpp uses for its counted digits).
#include "engine/runtime/pyfmt.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "engine/base/ascii.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/base/utf8.hpp"

namespace merido {
namespace {

// bigint_to_float reads 64 bits of the magnitude with mpz_get_ui, so unsigned long must hold all
// of them.
static_assert(sizeof(unsigned long) == 8, "mpz_get_ui must give 64 bits");

// Every double is a multiple of 2^-1074, whose decimal expansion has exactly
// 1074 decimals: fixed-point text with at least this many decimals is exact.
constexpr std::uint64_t kExactDecimals = 1074;

// Aborts when a caller inside the engine breaks a precondition, printing the offending value. This
// is not a runtime error the program can catch.
[[noreturn]] void caller_error(const char* what, std::uint64_t value) {
  std::fprintf(stderr, "format: %s (%llu)\n", what, static_cast<unsigned long long>(value));
  std::abort();
}

bool is_align_char(char32_t c) { return c == U'<' || c == U'=' || c == U'>' || c == U'^'; }

// Appends `digits` with `sep` between groups of `group` counted from the right.
void append_grouped(std::string& out, std::string_view digits, char sep, std::size_t group) {
  // The first group holds n mod group digits, or a full group when that is 0. For example,
  // "1234567" with group 3 gives "1", then ",234" and ",567". Empty digits append nothing, and
  // group must be nonzero.
  const std::size_t n = digits.size();
  out.reserve(out.size() + n + n / group);
  const std::size_t head = n % group == 0 ? group : n % group;
  out.append(digits.substr(0, std::min(head, n)));
  for (std::size_t k = head; k < n; k += group) {
    out.push_back(sep);
    out.append(digits.substr(k, group));
  }
}

// ---- the float presentations ------------------------------------------------

// "{}e{}{:02}" with exactly `p` digits after the point (no point when p is 0).
std::string exponent_text(double x, std::uint64_t p) {
  // Non-finite values reuse format_significant's text. Zero gets p+1 zeros and exponent 0, so 0.0
  // with p 6 is "0.000000e+00", and signbit keeps the "-" for -0.0. The exponent has at least two
  // digits: 5 gives "e+05" and 123 gives "e+123". The magnitude is negated in unsigned arithmetic
  // so that the most negative int cannot overflow.
  if (!std::isfinite(x)) return format_significant(x, 6);
  std::string digits;
  int exponent = 0;
  if (x == 0.0) {
    digits.assign(static_cast<std::size_t>(p) + 1, '0');
  } else {
    DecimalDigits d = fixed_digits(std::fabs(x), static_cast<unsigned>(p + 1));
    digits = std::move(d.digits);
    exponent = d.exponent;
  }
  std::string out;
  out.reserve(digits.size() + 8);
  if (std::signbit(x)) out.push_back('-');
  out.push_back(digits[0]);
  if (p > 0) {
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  const unsigned magnitude = exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
  if (magnitude < 10) out.push_back('0');
  out += std::to_string(magnitude);
  return out;
}

// The precision part of the short reader: "." [+] digits, else nothing.
std::optional<std::uint64_t> plain_precision(std::string_view part) {
  // ".+3" gives 3. A lone ".", an empty part or trailing non-digits give nothing, so the caller's
  // default applies.
  if (part.empty() || part[0] != '.') return std::nullopt;
  part.remove_prefix(1);
  if (!part.empty() && part[0] == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto r = std::from_chars(part.data(), part.data() + part.size(), value, 10);
  if (r.ec != std::errc{} || r.ptr != part.data() + part.size()) return std::nullopt;
  return value;
}

// The short reader of the plain forms. Absent when the precision it would use is
// above kMaxFloatPrecision.
std::optional<std::string> plain_float(double x, std::string_view s) {
  // Only "+", "," and "+," are read as prefixes; ",+" is not. With no type the default is 12
  // significant digits, and with a type it is 6. The "+" is inserted last, after grouping, so
  // group_thousands never sees it, and a leading "-" suppresses it: 3.14159 with "+.2f" gives
  // "+3.14".
  bool plus = false;
  bool grouping = false;
  if (!s.empty() && s[0] == '+') {
    plus = true;
    s.remove_prefix(1);
    if (!s.empty() && s[0] == ',') {
      grouping = true;
      s.remove_prefix(1);
    }
  } else if (!s.empty() && s[0] == ',') {
    grouping = true;
    s.remove_prefix(1);
  }
  // Everything before the first letter or '%' is the precision part.
  std::size_t split = 0;
  while (split < s.size() && s[split] != '%' && !is_ascii_letter(s[split])) ++split;
  const std::string_view type = s.substr(split);
  const std::optional<std::uint64_t> precision = plain_precision(s.substr(0, split));
  const std::uint64_t p = precision.value_or(6);

  std::string out;
  if (type.empty()) {
    const std::uint64_t sig = precision.value_or(12);
    if (sig > kMaxFloatPrecision) return std::nullopt;
    out = format_significant(x, static_cast<unsigned>(sig));
    if (grouping) out = group_thousands(out);
  } else if (type.size() == 1) {
    const bool uses_precision = type[0] == 'g' || type[0] == 'G' || type[0] == 'f' || type[0] == 'F' ||
                                type[0] == 'e' || type[0] == 'E' || type[0] == '%';
    if (uses_precision && p > kMaxFloatPrecision) return std::nullopt;
    switch (type[0]) {
      case 'g':
      case 'G':
        out = format_significant(x, static_cast<unsigned>(p));
        if (grouping) out = group_thousands(out);
        break;
      case 'f':
      case 'F':
        out = format_fixed(x, p, grouping);
        break;
      case 'e':
      case 'E':
        out = exponent_text(x, p);
        break;
      case '%':
        out = format_fixed(x * 100.0, p, grouping);
        out.push_back('%');
        break;
      default:
        out = py_float_repr(x);
        break;
    }
  } else {
    out = py_float_repr(x);
  }
  if (plus && (out.empty() || out[0] != '-')) out.insert(out.begin(), '+');
  return out;
}

// py_format_float, absent when the precision is above the cap.
std::optional<std::string> float_text(double x, std::string_view spec) {
  // Specs with no width, no align and no space sign, and specs that fail to parse, go straight to
  // plain_float. Otherwise an inner spec without width or fill is formatted by recursion, its sign
  // is split off, and the rest is padded. For example, -5.0 with "08.1f" has inner ".1f" and text
  // "-5.0", and the zero flag's '=' alignment gives "-00005.0".
  if (spec.empty()) return py_float_repr(x);
  const std::optional<FormatSpec> parsed = parse_format_spec(spec);
  if (!parsed || (parsed->width == 0 && !parsed->align && parsed->sign != ' ')) return plain_float(x, spec);

  // The padded path: the inner specification keeps "+", grouping, precision, type.
  std::string inner;
  if (parsed->sign == '+') inner.push_back('+');
  if (parsed->grouping) inner.push_back(*parsed->grouping);
  if (parsed->precision_given) {
    inner.push_back('.');
    inner += std::to_string(parsed->precision);
  }
  inner += parsed->type;
  std::string text;
  if (inner.empty()) {
    text = py_float_repr(x);
  } else {
    std::optional<std::string> t = float_text(x, inner);
    if (!t) return std::nullopt;
    text = std::move(*t);
  }
  std::string_view sign;
  std::string_view body = text;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    sign = body.substr(0, 1);
    body.remove_prefix(1);
  } else if (parsed->sign == ' ') {
    sign = " ";
  }
  return pad_formatted(sign, "", body, *parsed, '>');
}

// A precision beyond the cap becomes a PyError (Unsupported) here instead of an absent text.
PyResultOf<std::string> float_checked(double x, std::string_view spec) {
  std::optional<std::string> text = float_text(x, spec);
  if (!text) return PyError::unsupported(std::string(msg::format_precision_beyond_65535));
  return std::move(*text);
}

// ---- the integer presentations -----------------------------------------------

enum class IntType { Decimal, Binary, Octal, Hex, HexUpper, Char };

// Carries the parsed spec with its integer type, so later steps do not re-read the type text.
struct IntPlan {
  FormatSpec spec;
  IntType type;
};

// The parsed specification and its integer type, or absent when it is no integer
// presentation.
std::optional<IntPlan> int_plan(std::string_view text) {
  // An empty type, "d" and "n" all format as plain decimal. Any other type, such as "f", returns
  // nothing, which sends the caller to the float path.
  std::optional<FormatSpec> spec = parse_format_spec(text);
  if (!spec) return std::nullopt;
  IntType type;
  if (spec->type.empty() || spec->type == "d" || spec->type == "n") {
    type = IntType::Decimal;
  } else if (spec->type == "b") {
    type = IntType::Binary;
  } else if (spec->type == "o") {
    type = IntType::Octal;
  } else if (spec->type == "x") {
    type = IntType::Hex;
  } else if (spec->type == "X") {
    type = IntType::HexUpper;
  } else if (spec->type == "c") {
    type = IntType::Char;
  } else {
    return std::nullopt;
  }
  return IntPlan{std::move(*spec), type};
}

int radix_of(IntType type) {
  switch (type) {
    case IntType::Binary: return 2;
    case IntType::Octal: return 8;
    case IntType::Hex:
    case IntType::HexUpper: return 16;
    default: return 10;
  }
}

std::string_view prefix_of(IntType type) {
  switch (type) {
    case IntType::Binary: return "0b";
    case IntType::Octal: return "0o";
    case IntType::Hex: return "0x";
    case IntType::HexUpper: return "0X";
    default: return "";
  }
}

// The format's own errors for an int: a precision, or a comma with a type other
// than decimal.
PyStatus int_checks(const IntPlan& plan) {
  // A precision is rejected for every int type, and a comma is allowed only with decimal. So the
  // only non-decimal grouping that reaches finish_int is '_'.
  if (plan.spec.precision_given) return PyError::value(std::string(msg::precision_in_int_format));
  if (plan.spec.grouping == ',' && plan.type != IntType::Decimal) {
    return PyError::value(comma_with_type_message(plan.spec.type));
  }
  return {};
}

// Surrogates and code points from 0x110000 up are Value errors. The character is then padded,
// left-aligned by default.
PyResultOf<std::optional<std::string>> char_text(const IntPlan& plan, bool in_range, std::uint64_t code) {
  if (!in_range || code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF)) {
    return PyError::value(std::string(msg::char_arg_not_in_range));
  }
  std::string body;
  utf8_append(body, static_cast<char32_t>(code));
  return std::optional<std::string>(pad_formatted("", "", body, plan.spec, '<'));
}

// An int's text once the digits of its magnitude are known: the case, the
// grouping, the sign, the prefix and the padding.
std::string finish_int(const IntPlan& plan, bool negative, std::string digits) {
  // Upper-cases the hex digits here because both to_chars and get_str give lowercase.
  if (plan.type == IntType::HexUpper) {
    for (char& c : digits) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (plan.spec.grouping) {
    std::string grouped;
    // Decimal groups by 3 and the other radices by 4, so 0x12345678 with "_x" gives "1234_5678".
    append_grouped(grouped, digits, *plan.spec.grouping, plan.type == IntType::Decimal ? 3 : 4);
    digits = std::move(grouped);
  }
  std::string_view sign;
  if (negative) {
    sign = "-";
  } else if (plan.spec.sign == '+') {
    sign = "+";
  } else if (plan.spec.sign == ' ') {
    sign = " ";
  }
  // The prefix sits between the sign and the digits, so '=' padding lands after it: -255 with
  // "#010x" gives "-0x00000ff".
  const std::string_view prefix = plan.spec.alternate ? prefix_of(plan.type) : std::string_view();
  return pad_formatted(sign, prefix, digits, plan.spec, '>');
}

// A big int as a double from its 64 most significant bits.
PyResultOf<double> bigint_to_float(const mpz_class& z) {
  // Only the top 64 bits of the magnitude are kept. The bits below are dropped, and ldexp scales
  // the head back. A shift of 1025 or more means a magnitude of at least 2^1088, which is rejected
  // before ldexp; an infinite ldexp result is Overflow too. Zero has no bits, so below is 0 and
  // the result is 0.0.
  const std::size_t bits = mpz_sgn(z.get_mpz_t()) == 0 ? 0 : mpz_sizeinbase(z.get_mpz_t(), 2);
  const std::size_t below = bits > 64 ? bits - 64 : 0;
  if (below >= 1025) return PyError::overflow();
  mpz_class top;
  mpz_tdiv_q_2exp(top.get_mpz_t(), z.get_mpz_t(), below);
  const auto head = static_cast<std::uint64_t>(mpz_get_ui(top.get_mpz_t()));  // the magnitude's bits
  const double magnitude = std::ldexp(static_cast<double>(head), static_cast<int>(below));
  if (std::isinf(magnitude)) return PyError::overflow();
  return mpz_sgn(z.get_mpz_t()) < 0 ? -magnitude : magnitude;
}

// ---- Fractions ---------------------------------------------------------------

// The nearest integer to a / b (b > 0), ties to even.
mpz_class round_half_even(const mpz_class& a, const mpz_class& b) {
  // Floor division keeps the remainder in [0, b), so comparing the doubled remainder with b
  // decides the rounding. 7/2 gives f 3 with a tie and odd f, so 4. 5/2 stays 2. -5/2 floors to
  // -3, ties, and becomes -2.
  mpz_class f;
  mpz_class r;
  mpz_fdiv_qr(f.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());  // 0 <= r < b
  r <<= 1;
  const int c = cmp(r, b);
  if (c > 0 || (c == 0 && mpz_odd_p(f.get_mpz_t()))) ++f;
  return f;
}

mpz_class power_of_ten(std::uint64_t n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(n));
  return p;
}

// The precision of a Fraction specification of the exact form "." [+] digits
// "f", or absent for the float path. One or two digits are the usual form;
// three to sixteen digits are read in full; seventeen or more take the float
// path.
std::optional<std::uint64_t> fraction_fixed_precision(std::string_view spec) {
  // The spec must be at least ".Nf", so mid is never empty. Sixteen digits at most keep the value
  // below 10^16, so the loop cannot overflow. The value is not capped here; py_format checks it
  // against kMaxFloatPrecision.
  if (spec.size() < 3 || spec.front() != '.' || spec.back() != 'f') return std::nullopt;
  std::string_view mid = spec.substr(1, spec.size() - 2);
  if (mid[0] == '+') mid.remove_prefix(1);
  if (mid.empty() || mid.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : mid) {
    if (!is_ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string fraction_fixed_text(const mpq_class& q, std::uint64_t p) {
  // Scales by 10^p and rounds half to even in exact arithmetic. For example, 1/3 with p 2 gives
  // 33, which is padded to "033" and split as "0.33".
  const mpz_class m = round_half_even(q.get_num() * power_of_ten(p), q.get_den());
  // A negative value that rounds to zero keeps its "-", as a float would, so -1/1000 with p 2
  // gives "-0.00".
  const bool negative = sgn(m) < 0 || (sgn(m) == 0 && sgn(q) < 0);
  std::string d = mpz_class(abs(m)).get_str();
  if (d.size() < p + 1) d.insert(0, static_cast<std::size_t>(p + 1 - d.size()), '0');
  std::string out;
  out.reserve(d.size() + 2);
  if (negative) out.push_back('-');
  if (p == 0) {
    out += d;
  } else {
    const std::size_t whole = d.size() - static_cast<std::size_t>(p);
    out.append(d, 0, whole);
    out.push_back('.');
    out.append(d, whole, std::string::npos);
  }
  return out;
}

// ---- round -------------------------------------------------------------------

// 10^n as a double by right-to-left binary powering from 10.0.
double power_of_ten_double(std::uint64_t n) {
  // n 0 gives 1.0, and n 3 multiplies by 10 and then by 100 to get 1000. Large n overflow to
  // infinity, which py_round tests for.
  double result = 1.0;
  double base = 10.0;
  while (true) {
    if (n & 1) result *= base;
    n >>= 1;
    if (n == 0) break;
    base *= base;
  }
  return result;
}

// The nearest integral double, ties to even, the sign of a zero kept.
double round_half_even_double(double y) {
  // std::round breaks ties away from zero, so an odd result at a tie steps back one toward zero.
  // 2.5 gives 3, then 2, and -2.5 gives -3, then -2. copysign keeps -0.0 for -0.5 and for small
  // negatives.
  double r = std::round(y);  // ties away from zero
  if (std::fabs(r - y) == 0.5 && std::fmod(r, 2.0) != 0.0) r -= std::copysign(1.0, y);
  return std::copysign(r, y);
}

}  // namespace

// ---- messages ----------------------------------------------------------------

std::string format_spec_unsupported_message(std::string_view spec) {
  return "format spec " + std::string(spec) + " for this value";
}

std::string comma_with_type_message(std::string_view type) {
  return "Cannot specify ',' with '" + std::string(type) + "'.";
}

// ---- the parser --------------------------------------------------------------

std::optional<FormatSpec> parse_format_spec(std::string_view s) {
  // Reads [[fill]align][sign][z][#][0][width][grouping][.precision][type]. The fill is a whole
  // code point and is taken only when the next code point is an align char. So "*^10" sets fill
  // '*' and align '^', while "<5" sets only the align. A 'z' is skipped and has no effect.
  FormatSpec spec;
  std::size_t pos = 0;
  if (!s.empty()) {
    std::size_t after_first = 0;
    const char32_t first = utf8_next(s, after_first);
    std::size_t after_second = after_first;
    const char32_t second = after_first < s.size() ? utf8_next(s, after_second) : U'\0';
    if (after_first < s.size() && is_align_char(second)) {
      spec.fill = first;
      spec.align = static_cast<char>(second);
      pos = after_second;
    } else if (is_align_char(first)) {
      spec.align = static_cast<char>(first);
      pos = after_first;
    }
  }
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-' || s[pos] == ' ')) spec.sign = s[pos++];
  if (pos < s.size() && s[pos] == 'z') ++pos;
  if (pos < s.size() && s[pos] == '#') {
    spec.alternate = true;
    ++pos;
  }
  if (pos < s.size() && s[pos] == '0') {
    spec.zero = true;
    ++pos;
  }
  while (pos < s.size() && is_ascii_digit(s[pos])) {
    spec.width = spec.width * 10 + static_cast<std::uint64_t>(s[pos++] - '0');
    // Checked after each digit, so the width never exceeds kMaxFormatWidth and the accumulation
    // cannot overflow. A wider width fails the whole parse.
    if (spec.width > kMaxFormatWidth) return std::nullopt;
  }
  if (pos < s.size() && (s[pos] == ',' || s[pos] == '_')) spec.grouping = s[pos++];
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    const std::size_t begin = pos;
    while (pos < s.size() && is_ascii_digit(s[pos])) ++pos;
    // A point with no digits, or a precision too large for 64 bits, makes the spec unreadable. The
    // precision is not capped here.
    if (pos == begin) return std::nullopt;
    const auto r = std::from_chars(s.data() + begin, s.data() + pos, spec.precision, 10);
    if (r.ec != std::errc{}) return std::nullopt;
    spec.precision_given = true;
  }
  const std::string_view rest = s.substr(pos);
  // The type is at most one code point, so more leftover text makes the spec unreadable.
  if (utf8_length(rest) > 1) return std::nullopt;
  spec.type = std::string(rest);
  // The zero flag becomes fill '0' with '=' alignment, but only when no explicit alignment was
  // given.
  if (spec.zero && !spec.align) {
    spec.fill = U'0';
    spec.align = '=';
  }
  return spec;
}

// ---- padding and grouping ----------------------------------------------------

std::string pad_formatted(std::string_view sign, std::string_view prefix, std::string_view body,
                          const FormatSpec& spec, char default_align) {
  // parse_format_spec already rejects such widths, so only a spec built by other code can reach
  // this abort.
  if (spec.width > kMaxFormatWidth) caller_error("pad_formatted needs a width of at most 2^20", spec.width);
  // The width counts code points, not bytes. Content as wide as the width or wider is returned
  // unpadded.
  const std::size_t n = utf8_length(sign) + utf8_length(prefix) + utf8_length(body);
  std::string out;
  if (n >= spec.width) {
    out.reserve(sign.size() + prefix.size() + body.size());
    out.append(sign).append(prefix).append(body);
    return out;
  }
  const std::size_t d = static_cast<std::size_t>(spec.width) - n;
  std::string fill;
  utf8_append(fill, spec.fill);
  out.reserve(sign.size() + prefix.size() + body.size() + d * fill.size());
  const auto fills = [&](std::size_t count) {
    // A single-byte fill is appended in one call, while a multi-byte fill is appended count times.
    if (fill.size() == 1) {
      out.append(count, fill[0]);
    } else {
      for (std::size_t k = 0; k < count; ++k) out += fill;
    }
  };
  switch (spec.align.value_or(default_align)) {
    case '<':
      out.append(sign).append(prefix).append(body);
      fills(d);
      break;
    case '=':
      out.append(sign).append(prefix);
      fills(d);
      out.append(body);
      break;
    case '^':
      // Centring puts the smaller half on the left, so body "ab" in width 5 gets one fill before
      // it and two after.
      fills(d / 2);
      out.append(sign).append(prefix).append(body);
      fills(d - d / 2);
      break;
    default:  // '>'
      fills(d);
      out.append(sign).append(prefix).append(body);
      break;
  }
  return out;
}

// Keeps a leading "-", groups the run of digits after it and copies the rest unchanged. So
// "-1234567.25" gives "-1,234,567.25", and "inf" has no digits and is copied as is.
std::string group_thousands(std::string_view text) {
  std::size_t i = 0;
  std::string out;
  if (!text.empty() && text[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  std::size_t j = i;
  while (j < text.size() && is_ascii_digit(text[j])) ++j;
  append_grouped(out, text.substr(i, j - i), ',', 3);
  out.append(text.substr(j));
  return out;
}

// ---- the float presentations -------------------------------------------------

std::string format_fixed(double x, std::uint64_t decimals, bool grouping) {
  // Non-finite values get format_significant's text.
  if (!std::isfinite(x)) return format_significant(x, 6);
  if (decimals > kMaxFloatPrecision) caller_error("format_fixed needs at most 65535 decimals", decimals);
  // The sign, 309 integer digits at most, the point and the decimals.
  constexpr std::size_t kSmall = 384;
  // The buffer holds the sign, up to 309 integer digits, the point and the decimals, with room to
  // spare. Up to 64 decimals fit the stack array; more use a heap string.
  const std::size_t size = static_cast<std::size_t>(decimals) + 320;
  char small[kSmall];
  std::string large;
  char* buf = small;
  if (size > kSmall) {
    large.resize(size);
    buf = large.data();
  }
  const auto r = std::to_chars(buf, buf + size, x, std::chars_format::fixed, static_cast<int>(decimals));
  if (r.ec != std::errc{}) caller_error("fixed-point text failed for decimals", decimals);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  return grouping ? group_thousands(text) : std::string(text);
}

// Meant for callers that have already bounded the precision; a spec over the cap aborts instead of
// returning an error.
std::string py_format_float(double x, std::string_view spec) {
  std::optional<std::string> text = float_text(x, spec);
  if (!text) caller_error("py_format_float needs a precision of at most 65535", kMaxFloatPrecision + 1);
  return std::move(*text);
}

// ---- the integer presentations -----------------------------------------------

PyResultOf<std::optional<std::string>> py_format_int(std::int64_t value, std::string_view spec) {
  // An absent result means the spec is not an int presentation, and the caller should try the
  // float path. For "c", any value in [0, 2^32) passes to char_text, which applies the Unicode
  // limits.
  const std::optional<IntPlan> plan = int_plan(spec);
  if (!plan) return std::optional<std::string>();
  if (plan->type == IntType::Char) {
    return char_text(*plan, value >= 0 && value <= 0xFFFFFFFF, static_cast<std::uint64_t>(value));
  }
  TRY(int_checks(*plan));
  const bool negative = value < 0;
  // Negating in unsigned arithmetic gives INT64_MIN a magnitude of 2^63 without overflow.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char buf[64];
  // The 64 bytes hold the longest case, which is 64 binary digits.
  const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, radix_of(plan->type));
  return std::optional<std::string>(finish_int(*plan, negative, std::string(buf, r.ptr)));
}

PyResultOf<std::optional<std::string>> py_format_int(const mpz_class& value, std::string_view spec) {
  const std::optional<IntPlan> plan = int_plan(spec);
  if (!plan) return std::optional<std::string>();
  if (plan->type == IntType::Char) {
    // mpz_get_ui is called only for values of 32 bits or fewer.
    const bool in_range = sgn(value) >= 0 && mpz_sizeinbase(value.get_mpz_t(), 2) <= 32;
    return char_text(*plan, in_range, in_range ? mpz_get_ui(value.get_mpz_t()) : 0);
  }
  TRY(int_checks(*plan));
  const mpz_class magnitude = abs(value);
  std::string digits;
  // Decimal text goes through py_bigint_text, which enforces its digit limit, and its failure
  // becomes a Value error. The other radices have no limit.
  if (plan->type == IntType::Decimal) {
    PyResultOf<std::string> text = py_bigint_text(magnitude);
    if (text.is_error()) return PyError::value(std::string(msg::int_format_digits_limit));
    digits = text.release_value();
  } else {
    digits = magnitude.get_str(radix_of(plan->type));
  }
  return std::optional<std::string>(finish_int(*plan, sgn(value) < 0, std::move(digits)));
}

// ---- format ------------------------------------------------------------------

mpz_class fraction_round_half_even(const mpq_class& q) { return round_half_even(q.get_num(), q.get_den()); }

// Dispatches on kind. Most numeric kinds try an exact presentation first and fall back to the
// float path.
PyResultOf<std::string> py_format(const PyValue& value, std::string_view spec) {
  switch (value.kind()) {
    case PyKind::Bool:
    case PyKind::Int: {
      // A bool with no spec prints as True or False. With a spec it is 1 or 0, so format(True,
      // "d") is "1".
      if (value.is_bool() && spec.empty()) return std::string(value.as_bool() ? "True" : "False");
      const std::int64_t n = value.is_bool() ? (value.as_bool() ? 1 : 0) : value.as_int();
      if (spec.empty()) return py_int_text(n);
      std::optional<std::string> text = TRY(py_format_int(n, spec));
      if (text) return std::move(*text);
      // A non-int type such as ".2f" formats the int as a double, so 5 gives "5.00".
      return float_checked(static_cast<double>(n), spec);
    }
    case PyKind::BigInt: {
      const mpz_class& z = value.as_big_int();
      // Common specs skip plan parsing, and "," and ",d" group the plain decimal text.
      if (spec.empty() || spec == "d") return py_bigint_text(z);
      if (spec == "," || spec == ",d") return group_thousands(TRY(py_bigint_text(z)));
      std::optional<std::string> text = TRY(py_format_int(z, spec));
      if (text) return std::move(*text);
      // The float path needs bigint_to_float, which can fail with Overflow.
      return float_checked(TRY(bigint_to_float(z)), spec);
    }
    case PyKind::Float:
      if (spec.empty()) return py_float_repr(value.as_float());
      return float_checked(value.as_float(), spec);
    case PyKind::Complex: {
      if (spec.empty()) return py_to_str(value);
      // Both parts use the same spec and are joined with '+' unless the imaginary text starts with
      // '-'. For example, 1+2j with ".1f" gives "1.0+2.0j".
      std::string re = TRY(float_checked(value.complex_real(), spec));
      const std::string im = TRY(float_checked(value.complex_imag(), spec));
      if (im.empty() || im[0] != '-') re.push_back('+');
      re += im;
      re.push_back('j');
      return re;
    }
    case PyKind::Fraction: {
      if (spec.empty()) return py_to_str(value);
      const mpq_class& q = value.as_fraction();
      // An exact fixed spec is rendered from the rational itself; anything else goes through the
      // nearest double.
      if (const std::optional<std::uint64_t> p = fraction_fixed_precision(spec)) {
        if (*p > kMaxFloatPrecision) return PyError::unsupported(std::string(msg::format_precision_beyond_65535));
        return fraction_fixed_text(q, *p);
      }
      return float_checked(mpq_to_nearest_double(q), spec);
    }
    default:
      if (spec.empty()) return py_to_str(value);
      return PyError::unsupported(format_spec_unsupported_message(spec));
  }
}

// ---- round -------------------------------------------------------------------

PyResult py_round(const PyValue& x, std::int64_t ndigits) {
  // Ints are returned unchanged for any ndigits.
  if (x.is_int() || x.is_big_int()) return x;
  // Unsigned negation keeps INT64_MIN's magnitude, 2^63, representable.
  const std::uint64_t magnitude =
      ndigits < 0 ? 0 - static_cast<std::uint64_t>(ndigits) : static_cast<std::uint64_t>(ndigits);
  if (x.is_fraction()) {
    if (magnitude > static_cast<std::uint64_t>(kMaxFractionRoundDigits)) {
      return PyError::unsupported(std::string(msg::round_beyond_10000_digits));
    }
    const mpq_class& q = x.as_fraction();
    const mpz_class scale = power_of_ten(magnitude);
    mpq_class result;
    if (ndigits >= 0) {
      // Rounds q x 10^n to an integer and divides back, so 1/3 with 2 gives 33/100.
      result = mpq_class(round_half_even(q.get_num() * scale, q.get_den()), scale);
      result.canonicalize();
    } else {
      // Rounds q / 10^m and multiplies back. For example, 1250 with -2 gives 12.5, which ties to
      // 12, so the result is 1200.
      result = mpq_class(round_half_even(q.get_num(), q.get_den() * scale) * scale);
    }
    return py_fraction_new(std::move(result));
  }
  // The remaining kinds go through py_as_f64, whose Type or Overflow errors propagate.
  const double v = TRY(py_as_f64(x));
  if (!std::isfinite(v)) return PyValue::from_float(v);
  // Rounds through correctly rounded decimal text and reads it back. So 2.675 with 2 gives 2.67,
  // because its stored binary value lies just below 2.675.
  if (ndigits >= 0) {
    // With kExactDecimals or more decimals the text is the exact value, which
    // reads back as v: more decimals give the same result.
    const std::string text = format_fixed(v, std::min(magnitude, kExactDecimals), false);
    const std::optional<double> back = parse_decimal(text);
    if (!back) caller_error("round could not read back its own fixed-point text", magnitude);
    return PyValue::from_float(*back);
  }
  const double p = power_of_ten_double(magnitude);
  // An infinite power (ndigits <= -309): the formula would
  // give 0 x inf = NaN; the limit of round-half-even(x / p) x p, a zero of x's
  // sign, is given instead.
  if (std::isinf(p)) return PyValue::from_float(std::copysign(0.0, v));
  // Divides, rounds half to even and multiplies back, so 1250.0 with -2 gives 12.5, then 12, then
  // 1200.0.
  return PyValue::from_float(round_half_even_double(v / p) * p);
}

}  // namespace merido
