// Number text: integer and float writers and the decimal number reader.
//
// The float digits come from std::to_chars, which gives the shortest round-trip
// digits in its plain scientific form and exactly rounded digits (ties to even)
// when a precision is given; this file only lays those digits out. The reader
// checks the text's shape itself and leaves the correctly rounded conversion to
// std::from_chars.
#include "engine/runtime/num.hpp"

#include "engine/base/ascii.hpp"
#include "engine/base/utf8.hpp"

#include <mpfr.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace merido {
namespace {

// A big int whose magnitude has more decimal digits than this is not written.
constexpr std::size_t kIntMaxStrDigits = 4300;

// Bit lengths below this give at most 4300 digits (the value is below 2^14284);
// above kIntLimitBitsHigh at least 4302 (the value is at least 2^14288).
constexpr std::size_t kIntLimitBitsLow = 14285;
constexpr std::size_t kIntLimitBitsHigh = 14288;

// The largest digit count: std::to_chars accepts a precision up to 65535, and the
// count is that precision plus the leading digit.
constexpr unsigned kMaxDigitCount = 65536;

[[noreturn]] void bad_count(const char* what, unsigned value) {
  std::fprintf(stderr, "number text: %s (%u)\n", what, value);
  std::abort();
}

[[noreturn]] void bad_magnitude(const char* what, double value) {
  std::fprintf(stderr, "number text: %s (%a)\n", what, value);
  std::abort();
}

void require_magnitude(double m, const char* who) {
  if (!(m > 0.0) || !std::isfinite(m)) bad_magnitude(who, m);
}

// "00", "01", ... "99", two characters each.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

void put_pair(char* p, unsigned v) { std::memcpy(p, &kDigitPairs[2 * v], 2); }

// The digit count and exponent of a scientific text once its point is dropped.
struct SciParts {
  std::size_t count;
  int exponent;
};

// Takes the text std::to_chars writes in scientific form, "d[.ddd]e<sign><digits>",
// held in [first, last); moves the digits to the front (dropping the point) and
// returns their count and the exponent.
SciParts split_scientific(char* first, char* last) {
  char* e = first;
  while (e < last && *e != 'e') ++e;
  std::size_t count = 1;
  if (e - first >= 2 && first[1] == '.') {
    count = static_cast<std::size_t>(e - first - 1);
    std::memmove(first + 1, first + 2, count - 1);
  }
  int exponent = 0;
  const char* q = e + 1;
  bool negative = false;
  if (q < last && (*q == '-' || *q == '+')) {
    negative = *q == '-';
    ++q;
  }
  for (; q < last && *q >= '0' && *q <= '9'; ++q) exponent = exponent * 10 + (*q - '0');
  return {count, negative ? -exponent : exponent};
}

// Shortest round-trip digits of m (finite, > 0) into buf (at least 32 bytes).
SciParts shortest_into(double m, char* buf, std::size_t size) {
  const auto r = std::to_chars(buf, buf + size, m, std::chars_format::scientific);
  if (r.ec != std::errc{}) bad_magnitude("shortest digits failed for", m);
  return split_scientific(buf, r.ptr);
}

// Exactly `count` correctly rounded digits of m (finite, > 0) into buf, which
// must hold count + 8 bytes (the point, the exponent and its sign).
SciParts fixed_into(double m, unsigned count, char* buf, std::size_t size) {
  const auto r = std::to_chars(buf, buf + size, m, std::chars_format::scientific,
                               static_cast<int>(count - 1));
  if (r.ec != std::errc{}) bad_magnitude("fixed digits failed for", m);
  return split_scientific(buf, r.ptr);
}

// Writes "e", the exponent's sign and at least two digits of its magnitude.
char* put_exponent(char* p, int exponent) {
  *p++ = 'e';
  *p++ = exponent < 0 ? '-' : '+';
  unsigned a = exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
  if (a >= 100) {
    *p++ = static_cast<char>('0' + a / 100);
    a %= 100;
  }
  put_pair(p, a);
  return p + 2;
}

void append_exponent(std::string& out, int exponent) {
  char buf[16];
  out.append(buf, put_exponent(buf, exponent));
}

// ---- the decimal reader ---------------------------------------------------


// Decodes the UTF-8 character at [p, end) (p < end) into cp and returns its
// length, or 0 when the bytes there are not a valid encoding (a bad lead byte, a
// missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t decode_utf8(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const unsigned lead = p[0];
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  std::size_t length;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// Removes white space from both ends of the text; absent when a character at
// either end is not valid UTF-8. (Any other non-ASCII byte that stays inside is
// refused later as a character that is not part of a number.)
std::optional<std::string_view> trim_white_space_checked(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  while (begin < end) {
    char32_t cp;
    const std::size_t n = decode_utf8(begin, end, cp);
    if (n == 0) return std::nullopt;
    if (!is_white_space(cp)) break;
    begin += n;
  }
  while (end > begin) {
    // The last character starts at the last byte that is not a continuation
    // byte, at most three bytes back.
    const unsigned char* start = end - 1;
    while (start > begin && end - start < 4 && (*start & 0xC0) == 0x80) --start;
    char32_t cp;
    const std::size_t n = decode_utf8(start, end, cp);
    if (n == 0 || start + n != end) return std::nullopt;
    if (!is_white_space(cp)) break;
    end = start;
  }
  return std::string_view(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

// "inf", "infinity" and "nan" in any ASCII letter case.
enum class Word { None, Infinity, NaN };

Word match_word(std::string_view rest) {
  if (rest.size() != 3 && rest.size() != 8) return Word::None;
  char low[8];
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    low[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view folded(low, rest.size());
  if (folded == "inf" || folded == "infinity") return Word::Infinity;
  if (folded == "nan") return Word::NaN;
  return Word::None;
}

// Texts longer than this, or with a longer exponent field, are rewritten in a
// short normal form before conversion, so that the converter never meets an
// exponent or a digit count near the limits of its own arithmetic.
constexpr std::size_t kDirectTextLimit = 4096;
constexpr std::size_t kDirectExponentDigits = 6;
// Binary64 rounding is decided within the first 768 significant digits (the
// longest exact midpoint between two doubles); digits beyond this many are
// folded into one sticky non-zero digit.
constexpr std::size_t kKeptDigits = 800;
// A first non-zero digit at a decimal exponent beyond these bounds is far
// outside the range of binary64 (about 1e-324 to 1.8e308).
constexpr std::int64_t kExponentFarAbove = 400;
constexpr std::int64_t kExponentFarBelow = -400;
// The exponent field is read up to this magnitude; larger values saturate.
constexpr std::int64_t kExponentCap = 1'000'000'000'000;

// Converts an unsigned decimal text without underscores; absent when it does
// not match: digits ["." [digits]] | "." digits, then ("e"|"E") [sign] digits.
std::optional<double> convert_decimal(std::string_view s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n && is_ascii_digit(s[i])) ++i;
  const std::size_t int_end = i;
  std::size_t frac_begin = i;
  std::size_t frac_end = i;
  if (i < n && s[i] == '.') {
    ++i;
    frac_begin = i;
    while (i < n && is_ascii_digit(s[i])) ++i;
    frac_end = i;
  }
  if (int_end == 0 && frac_end == frac_begin) return std::nullopt;
  std::int64_t exponent = 0;
  std::size_t exponent_digits = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
      negative = s[i] == '-';
      ++i;
    }
    const std::size_t begin = i;
    while (i < n && is_ascii_digit(s[i])) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (s[i] - '0');
      ++i;
    }
    exponent_digits = i - begin;
    if (exponent_digits == 0) return std::nullopt;
    if (negative) exponent = -exponent;
  }
  if (i != n) return std::nullopt;

  // The decimal exponent of the first non-zero digit: the value lies in
  // [10^e10, 10^(e10+1)).
  std::size_t first = 0;
  while (first < int_end && s[first] == '0') ++first;
  std::int64_t e10;
  if (first < int_end) {
    e10 = static_cast<std::int64_t>(int_end - first) - 1 + exponent;
  } else {
    first = frac_begin;
    while (first < frac_end && s[first] == '0') ++first;
    if (first == frac_end) return 0.0;  // no non-zero digit at all
    e10 = exponent - static_cast<std::int64_t>(first - frac_begin) - 1;
  }
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  if (e10 > kExponentFarAbove) return kInfinity;
  if (e10 < kExponentFarBelow) return 0.0;

  std::string normal;
  std::string_view source = s;
  if (n > kDirectTextLimit || exponent_digits > kDirectExponentDigits) {
    // The significant digits from the first non-zero one, then an exponent
    // that places them: d1 d2 ... dk "e" (e10 - k + 1).
    normal.reserve(kKeptDigits + 24);
    bool sticky = false;
    for (std::size_t j = first; j < frac_end; ++j) {
      const char c = s[j];
      if (c == '.') continue;
      if (normal.size() < kKeptDigits) {
        normal.push_back(c);
      } else if (c != '0') {
        sticky = true;
        break;
      }
    }
    if (sticky) normal.push_back('1');
    const auto kept = static_cast<std::int64_t>(normal.size());
    normal.push_back('e');
    normal += std::to_string(e10 - kept + 1);
    source = normal;
  }

  double value = 0.0;
  const auto r = std::from_chars(source.data(), source.data() + source.size(), value,
                                 std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) return e10 > 0 ? kInfinity : 0.0;
  if (r.ec != std::errc{} || r.ptr != source.data() + source.size()) return std::nullopt;
  return value;
}

}  // namespace

// ---- digit generators -------------------------------------------------------

DecimalDigits shortest_digits(double magnitude) {
  require_magnitude(magnitude, "shortest_digits needs a finite magnitude above zero");
  char buf[32];
  const SciParts parts = shortest_into(magnitude, buf, sizeof buf);
  return {std::string(buf, parts.count), parts.exponent};
}

std::size_t shortest_digits_into(double magnitude, char* buf, int& exponent) {
  require_magnitude(magnitude, "shortest_digits needs a finite magnitude above zero");
  const SciParts parts = shortest_into(magnitude, buf, 32);
  exponent = parts.exponent;
  return parts.count;
}

DecimalDigits fixed_digits(double magnitude, unsigned count) {
  require_magnitude(magnitude, "fixed_digits needs a finite magnitude above zero");
  if (count == 0 || count > kMaxDigitCount) {
    bad_count("fixed_digits needs a digit count from 1 to 65536", count);
  }
  std::string buf(count + 8, '\0');
  const SciParts parts = fixed_into(magnitude, count, buf.data(), buf.size());
  buf.resize(parts.count);
  return {std::move(buf), parts.exponent};
}

// ---- integers ---------------------------------------------------------------

std::string py_int_text(std::int64_t n) {
  // Nineteen digits for the largest magnitude, 2^63, and the sign.
  char buf[20];
  char* const end = buf + sizeof buf;
  char* p = end;
  std::uint64_t u = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  while (u >= 10000) {
    const auto r = static_cast<unsigned>(u % 10000);
    u /= 10000;
    p -= 4;
    put_pair(p, r / 100);
    put_pair(p + 2, r % 100);
  }
  auto v = static_cast<unsigned>(u);  // below 10000
  if (v >= 100) {
    p -= 2;
    put_pair(p, v % 100);
    v /= 100;
  }
  if (v >= 10) {
    p -= 2;
    put_pair(p, v);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  if (n < 0) *--p = '-';
  return std::string(p, end);
}

PyResultOf<std::string> py_bigint_text(const mpz_class& z) {
  const mpz_srcptr m = z.get_mpz_t();
  const std::size_t bits = mpz_sgn(m) == 0 ? 0 : mpz_sizeinbase(m, 2);
  if (bits > kIntLimitBitsHigh) return PyError::value(std::string(msg::int_str_digits_limit));
  // mpz_sizeinbase may count one digit too many; room for the sign and the
  // terminating zero that mpz_get_str writes.
  std::string text(mpz_sizeinbase(m, 10) + 2, '\0');
  mpz_get_str(text.data(), 10, m);
  text.resize(std::strlen(text.data()));
  if (bits >= kIntLimitBitsLow) {
    const std::size_t digits = text.size() - (mpz_sgn(m) < 0 ? 1 : 0);
    if (digits > kIntMaxStrDigits) return PyError::value(std::string(msg::int_str_digits_limit));
  }
  return text;
}

// ---- floats -----------------------------------------------------------------

char* put_positional(char* p, const char* digits, int count, int exponent) {
  const int k = count, e = exponent;
  if (e < 0) {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', static_cast<std::size_t>(-e - 1));
    p += -e - 1;
    std::memcpy(p, digits, static_cast<std::size_t>(k));
    return p + k;
  }
  if (e + 1 < k) {
    std::memcpy(p, digits, static_cast<std::size_t>(e + 1));
    p += e + 1;
    *p++ = '.';
    std::memcpy(p, digits + e + 1, static_cast<std::size_t>(k - e - 1));
    return p + (k - e - 1);
  }
  std::memcpy(p, digits, static_cast<std::size_t>(k));
  p += k;
  std::memset(p, '0', static_cast<std::size_t>(e + 1 - k));
  p += e + 1 - k;
  *p++ = '.';
  *p++ = '0';
  return p;
}

std::string py_float_repr(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  if (x == 0.0) return std::signbit(x) ? "-0.0" : "0.0";

  char digits[32];
  const SciParts parts = shortest_into(std::fabs(x), digits, sizeof digits);
  const auto k = static_cast<int>(parts.count);
  const int e = parts.exponent;

  // At most 24 characters: "-d.dddddddddddddddde-308".
  char out[40];
  char* p = out;
  if (x < 0) *p++ = '-';
  if (e < -4 || e > 15) {
    *p++ = digits[0];
    if (k > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, static_cast<std::size_t>(k - 1));
      p += k - 1;
    }
    p = put_exponent(p, e);
  } else {
    p = put_positional(p, digits, k, e);
  }
  return std::string(out, p);
}

std::string py_complex_part_text(double x) {
  std::string text = py_float_repr(x);
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

std::string format_significant(double x, unsigned sig) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  const unsigned count = sig == 0 ? 1 : sig;
  if (count > kMaxDigitCount) {
    bad_count("format_significant needs at most 65536 significant digits", count);
  }
  const bool negative = std::signbit(x);
  if (x == 0.0) return negative ? "-0" : "0";

  // The counts the system passes most fit on the stack.
  char small[64];
  std::string large;
  char* digits = small;
  std::size_t size = sizeof small;
  if (count + 8 > sizeof small) {
    large.resize(count + 8);
    digits = large.data();
    size = large.size();
  }
  const SciParts parts = fixed_into(std::fabs(x), count, digits, size);
  const auto p = static_cast<std::int64_t>(parts.count);
  const std::int64_t e = parts.exponent;

  std::string out;
  if (e >= p || e < -4) {
    std::int64_t t = p;  // the head and the tail without its trailing zeros
    while (t > 1 && digits[t - 1] == '0') --t;
    out.reserve(static_cast<std::size_t>(t) + 8);
    if (negative) out.push_back('-');
    out.push_back(digits[0]);
    if (t > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(t - 1));
    }
    append_exponent(out, static_cast<int>(e));
  } else if (e < 0) {
    std::int64_t t = p;  // d1 is not zero, so at least one digit stays
    while (t > 1 && digits[t - 1] == '0') --t;
    out.reserve(static_cast<std::size_t>(t) + 7);
    if (negative) out.push_back('-');
    out.append("0.");
    out.append(static_cast<std::size_t>(-e - 1), '0');
    out.append(digits, static_cast<std::size_t>(t));
  } else {
    const std::int64_t whole = e + 1;
    std::int64_t t = p;
    while (t > whole && digits[t - 1] == '0') --t;
    out.reserve(static_cast<std::size_t>(t) + 2);
    if (negative) out.push_back('-');
    out.append(digits, static_cast<std::size_t>(whole));
    if (t > whole) {
      out.push_back('.');
      out.append(digits + whole, static_cast<std::size_t>(t - whole));
    }
  }
  return out;
}

// ---- the decimal reader -----------------------------------------------------

namespace {

// The powers of ten of the plain reading, all exact doubles (10^22 = 2^22 *
// 5^22 is the last one that is).
constexpr std::array<double, 20> kExactPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                      1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                      1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

}  // namespace

std::size_t read_plain_decimal(std::string_view text, double& out) {
  constexpr std::uint64_t kExactSignificand = std::uint64_t{1} << 53;
  constexpr std::size_t kMostDigits = 19;  // below 2^64 whatever they are
  const std::size_t n = text.size();
  std::size_t i = 0;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The digits before and after the point, as one integer; past 19 digits it
  // may wrap, and is then refused below.
  std::uint64_t significand = 0;
  auto digits_from = [&](std::size_t from) {
    std::size_t j = from;
    while (j < n && is_ascii_digit(text[j])) significand = significand * 10 + static_cast<std::uint64_t>(text[j++] - '0');
    return j;
  };
  const std::size_t whole_begin = i;
  i = digits_from(i);
  std::size_t digits = i - whole_begin;
  std::size_t after_point = 0;
  if (i < n && text[i] == '.') {
    const std::size_t fraction_begin = ++i;
    i = digits_from(i);
    after_point = i - fraction_begin;
    digits += after_point;
  }
  // At most 19 digits, so at most 19 after the point.
  if (digits == 0 || digits > kMostDigits || significand > kExactSignificand) return 0;
  double value = static_cast<double>(significand);
  if (after_point > 0) value /= kExactPowersOfTen[after_point];
  out = negative ? -value : value;
  return i;
}

namespace {

// parse_decimal's reading of every form.
std::optional<double> parse_any_decimal(std::string_view text) {
  const std::optional<std::string_view> trimmed = trim_white_space_checked(text);
  if (!trimmed || trimmed->empty()) return std::nullopt;
  std::string_view rest = *trimmed;

  bool negative = false;
  if (rest.front() == '+' || rest.front() == '-') {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;

  switch (match_word(rest)) {
    case Word::Infinity:
      return negative ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity();
    case Word::NaN:
      return std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});
    case Word::None:
      break;
  }

  // Every underscore stands between two digits; then the underscores go.
  bool underscores = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '_') continue;
    if (i == 0 || i + 1 == rest.size() || !is_ascii_digit(rest[i - 1]) || !is_ascii_digit(rest[i + 1])) {
      return std::nullopt;
    }
    underscores = true;
  }
  std::string without_underscores;
  if (underscores) {
    without_underscores.reserve(rest.size());
    for (const char c : rest) {
      if (c != '_') without_underscores.push_back(c);
    }
    rest = without_underscores;
  }

  const std::optional<double> value = convert_decimal(rest);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  // Most numbers a user writes take the one-pass reading.
  if (double plain = 0.0; !text.empty() && read_plain_decimal(text, plain) == text.size()) return plain;
  return parse_any_decimal(text);
}

double mpq_to_nearest_double(const mpq_class& q) {
  // A numerator and denominator of at most 53 bits are exact doubles, and the
  // one division rounds their quotient (between 2^-53 and 2^53 in magnitude)
  // once: the value asked for, without MPFR.
  constexpr std::size_t kDoubleBits = 53;
  if (mpz_sizeinbase(q.get_num_mpz_t(), 2) <= kDoubleBits && mpz_sizeinbase(q.get_den_mpz_t(), 2) <= kDoubleBits) {
    return mpz_get_d(q.get_num_mpz_t()) / mpz_get_d(q.get_den_mpz_t());
  }
  // A rational has no finite binary form, so round once straight into the
  // double format: 53 bits within the double exponent range, subnormals
  // rounded at their own precision. MPFR keeps the exponent range per thread.
  const mpfr_exp_t saved_min = mpfr_get_emin();
  const mpfr_exp_t saved_max = mpfr_get_emax();
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  mpfr_t r;
  mpfr_init2(r, 53);
  int ternary = mpfr_set_q(r, q.get_mpq_t(), MPFR_RNDN);
  ternary = mpfr_subnormalize(r, ternary, MPFR_RNDN);
  const double d = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clear(r);
  mpfr_set_emin(saved_min);
  mpfr_set_emax(saved_max);
  return d;
}

}  // namespace merido
