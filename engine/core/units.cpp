/*
 * Parses unit texts such as "kg·m/s²" or "(m^-1/2)" into a dimension with rational exponents, a
 * scale to SI and an offset. `parse_unit` first rewrites superscripts, middle dots, minus signs
 * and "**", then limits the length. `tokenize_unit` splits the text into word, "1", operator and
 * exponent tokens, and the recursive-descent pair `parse_unit_product` and `parse_unit_factor`
 * combines those tokens. Symbols come from a fixed table, a few extra spellings and SI prefixes on
 * table entries marked prefixable. Exponent arithmetic uses 128-bit intermediates and fails
 * instead of overflowing the 64-bit Rational.
 */
#include "engine/core/units.hpp"

#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <string>

#include "engine/base/ascii.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

namespace {

constexpr __int128 kInt64Min = INT64_MIN;
constexpr __int128 kInt64Max = INT64_MAX;

unsigned __int128 abs128(__int128 x) {
  // Negating in the unsigned type is well defined for every value.
  return x < 0 ? -static_cast<unsigned __int128>(x) : static_cast<unsigned __int128>(x);
}

// Euclid's algorithm on magnitudes; gcd(a, 0) is a, and make_rational avoids calling it with both
// arguments zero.
unsigned __int128 gcd128(unsigned __int128 a, unsigned __int128 b) {
  while (b != 0) {
    const unsigned __int128 r = a % b;
    a = b;
    b = r;
  }
  return a;
}

}  // namespace

// Returns the fraction in lowest terms with a positive denominator, or nothing for a zero
// denominator or a reduced fraction that does not fit int64. For example, (4, -6) becomes (-4, 6),
// and dividing by the gcd 2 gives -2/3.
std::optional<Rational> make_rational(__int128 num, __int128 den) {
  if (den == 0) return std::nullopt;
  // Both arguments come from 64-bit values or products of two of them, so
  // their magnitudes stay below 2^127 and the sign move cannot overflow.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // A zero numerator divides by the denominator itself, so every zero becomes 0/1.
  const unsigned __int128 g = num == 0 ? static_cast<unsigned __int128>(den) : gcd128(abs128(num), abs128(den));
  num /= static_cast<__int128>(g);
  den /= static_cast<__int128>(g);
  if (num < kInt64Min || num > kInt64Max || den > kInt64Max) return std::nullopt;
  return Rational{static_cast<std::int64_t>(num), static_cast<std::int64_t>(den)};
}

bool is_dimensionless(const Dimension& d) {
  for (const Rational& e : d.exponents) {
    if (e.num != 0) return false;
  }
  return true;
}

namespace {

// a/b + sign × c/d; each product stays below 2^126 in magnitude.
std::optional<Rational> add_rational(Rational x, Rational y, int sign) {
  // Cross-multiplication: 1/2 + (-1)·1/3 gives (3 - 2)/6 = 1/6. make_rational then reduces the
  // result and checks its range.
  const __int128 num = static_cast<__int128>(x.num) * y.den + sign * (static_cast<__int128>(y.num) * x.den);
  return make_rational(num, static_cast<__int128>(x.den) * y.den);
}

// Adds or subtracts the exponents of each base dimension; when any one of them fails, the whole
// result fails.
std::optional<Dimension> combine(const Dimension& a, const Dimension& b, int sign) {
  Dimension out;
  for (std::size_t i = 0; i < kBaseDimensionCount; ++i) {
    const std::optional<Rational> e = add_rational(a.exponents[i], b.exponents[i], sign);
    if (!e) return std::nullopt;
    out.exponents[i] = *e;
  }
  return out;
}

}  // namespace

// Multiplying units adds their exponents, and dividing them subtracts.
std::optional<Dimension> dimension_sum(const Dimension& a, const Dimension& b) { return combine(a, b, 1); }

std::optional<Dimension> dimension_difference(const Dimension& a, const Dimension& b) {
  return combine(a, b, -1);
}

// Raising to a power multiplies every exponent by the factor: m^2 to the power 1/2 gives 2/2,
// which reduces to 1/1.
std::optional<Dimension> scale_dimension(const Dimension& d, Rational factor) {
  Dimension out;
  for (std::size_t i = 0; i < kBaseDimensionCount; ++i) {
    const Rational e = d.exponents[i];
    const std::optional<Rational> r = make_rational(static_cast<__int128>(e.num) * factor.num,
                                                    static_cast<__int128>(e.den) * factor.den);
    if (!r) return std::nullopt;
    out.exponents[i] = *r;
  }
  return out;
}

// ---------------------------------------------------------------------------
// The unit symbol table.

namespace {

// Dimensions in BaseDimension order: mass, length, time, current, temperature,
// amount, luminous intensity, angle.
using Dim = std::array<int, kBaseDimensionCount>;
// Integer exponents, which become Rationals n/1 when a unit is read.
constexpr Dim kNone{};
constexpr Dim kMass{1, 0, 0, 0, 0, 0, 0, 0};
constexpr Dim kLength{0, 1, 0, 0, 0, 0, 0, 0};
constexpr Dim kTime{0, 0, 1, 0, 0, 0, 0, 0};
constexpr Dim kCurrent{0, 0, 0, 1, 0, 0, 0, 0};
constexpr Dim kTemperature{0, 0, 0, 0, 1, 0, 0, 0};
constexpr Dim kAmount{0, 0, 0, 0, 0, 1, 0, 0};
constexpr Dim kLuminous{0, 0, 0, 0, 0, 0, 1, 0};
constexpr Dim kAngle{0, 0, 0, 0, 0, 0, 0, 1};
constexpr Dim kForce{1, 1, -2, 0, 0, 0, 0, 0};
constexpr Dim kEnergy{1, 2, -2, 0, 0, 0, 0, 0};
constexpr Dim kPower{1, 2, -3, 0, 0, 0, 0, 0};
constexpr Dim kPressure{1, -1, -2, 0, 0, 0, 0, 0};
constexpr Dim kFrequency{0, 0, -1, 0, 0, 0, 0, 0};
constexpr Dim kCharge{0, 0, 1, 1, 0, 0, 0, 0};
constexpr Dim kVoltage{1, 2, -3, -1, 0, 0, 0, 0};
constexpr Dim kResistance{1, 2, -3, -2, 0, 0, 0, 0};
constexpr Dim kConductance{-1, -2, 3, 2, 0, 0, 0, 0};
constexpr Dim kCapacitance{-1, -2, 4, 2, 0, 0, 0, 0};
constexpr Dim kInductance{1, 2, -2, -2, 0, 0, 0, 0};
constexpr Dim kFluxDensity{1, 0, -2, -1, 0, 0, 0, 0};
constexpr Dim kFlux{1, 2, -2, -1, 0, 0, 0, 0};
constexpr Dim kVolume{0, 3, 0, 0, 0, 0, 0, 0};
constexpr Dim kSpeed{0, 1, -1, 0, 0, 0, 0, 0};
constexpr Dim kAngularSpeed{0, 0, -1, 0, 0, 0, 0, 1};

// Each entry is a symbol, its dimension, its scale to SI and whether it takes an SI prefix. The
// gram is the prefixable base of mass (scale 0.001), so "kg" is listed separately without a
// prefix. A whole symbol is looked up before any prefix split, so "mmHg" and "min" are never read
// as milli- of something.
constexpr UnitDef kUnitTable[] = {
    {"m", kLength, 1, true},
    {"g", kMass, 0.001, true},
    {"s", kTime, 1, true},
    {"A", kCurrent, 1, true},
    {"K", kTemperature, 1, true},
    {"mol", kAmount, 1, true},
    {"rad", kAngle, 1, true},
    {"N", kForce, 1, true},
    {"J", kEnergy, 1, true},
    {"W", kPower, 1, true},
    {"Pa", kPressure, 1, true},
    {"Hz", kFrequency, 1, true},
    {"C", kCharge, 1, true},
    {"V", kVoltage, 1, true},
    {"Ω", kResistance, 1, true},
    {"ohm", kResistance, 1, true},
    {"S", kConductance, 1, true},
    {"F", kCapacitance, 1, true},
    {"H", kInductance, 1, true},
    {"T", kFluxDensity, 1, true},
    {"Wb", kFlux, 1, true},
    {"L", kVolume, 0.001, true},
    {"Wh", kEnergy, 3600, true},
    {"eV", kEnergy, 1.602176634e-19, true},
    {"cal", kEnergy, 4.184, true},
    {"bar", kPressure, 100000, true},
    {"VA", kPower, 1, true},
    {"var", kPower, 1, true},
    {"VAr", kPower, 1, true},
    {"kg", kMass, 1, false},
    {"t", kMass, 1000, false},
    {"cd", kLuminous, 1, false},
    {"%", kNone, 0.01, false},
    {"h", kTime, 3600, false},
    {"hr", kTime, 3600, false},
    {"min", kTime, 60, false},
    {"day", kTime, 86400, false},
    {"yr", kTime, 31557600, false},
    {"ft", kLength, 0.3048, false},
    {"yd", kLength, 0.9144, false},
    {"mi", kLength, 1609.344, false},
    {"mph", kSpeed, 0.44704, false},
    {"Nm", kEnergy, 1, false},
    {"Cal", kEnergy, 4184, false},
    {"hp", kPower, 745.6998715822702, false},
    {"atm", kPressure, 101325, false},
    {"mmHg", kPressure, 133.322387415, false},
    {"mho", kConductance, 1, false},
    {"rpm", kAngularSpeed, 0.10471975511965977, false},
};
// Guards the entry count, so that adding or removing a table entry is a deliberate change.
static_assert(std::size(kUnitTable) == 49);

// Spellings tried when a whole symbol is not in the table; they take no prefix.
struct ExtraSpelling {
  std::string_view spelling;
  Dim dimension;
  double scale;
  double offset;
};

constexpr double kDegree = 0.017453292519943295;  // π/180
constexpr ExtraSpelling kExtraSpellings[] = {
    {"°", kAngle, kDegree, 0},
    {"deg", kAngle, kDegree, 0},
    {"rev", kAngle, 6.283185307179586, 0},  // 2π
    {"°C", kTemperature, 1, 273.15},
    {"degC", kTemperature, 1, 273.15},
};

// Only the listed characters are prefixes; the three spellings of micro all give 1e-6.
std::optional<double> si_prefix_factor(char32_t c) {
  switch (c) {
    case U'G': return 1e9;
    case U'M': return 1e6;
    case U'k': return 1e3;
    case U'c': return 1e-2;
    case U'm': return 1e-3;
    case U'u':
    case U'\u00B5':  // micro sign
    case U'\u03BC':  // Greek small mu
      return 1e-6;
    case U'n': return 1e-9;
    case U'p': return 1e-12;
    case U'f': return 1e-15;
    default: return std::nullopt;
  }
}

}  // namespace

// Widens the table's integer exponents to Rationals n/1.
Dimension dimension_of(const UnitDef& def) {
  Dimension d;
  for (std::size_t i = 0; i < kBaseDimensionCount; ++i) d.exponents[i] = Rational{def.dimension[i], 1};
  return d;
}

// A linear, case-sensitive exact match that returns the first matching entry.
std::optional<UnitDef> unit_symbol(std::string_view symbol) {
  // string_view equality compares the lengths before the bytes.
  for (const UnitDef& def : kUnitTable) {
    if (def.symbol == symbol) return def;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Exponents.

namespace {

// Empty text counts as all digits, so callers that need at least one digit check for emptiness
// themselves.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

// One or more ASCII digits as a non-negative value up to `limit`.
std::optional<unsigned __int128> read_digits(std::string_view s, unsigned __int128 limit) {
  if (s.empty() || !all_digits(s)) return std::nullopt;
  unsigned __int128 v = 0;
  for (char c : s) {
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > limit) return std::nullopt;
  }
  return v;
}

// An optional single '+' or '-', then ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> read_int64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // The negative limit is 2^63, so "-9223372036854775808" is accepted even though its magnitude
  // exceeds INT64_MAX.
  const unsigned __int128 limit = negative ? abs128(kInt64Min) : static_cast<unsigned __int128>(kInt64Max);
  const std::optional<unsigned __int128> v = read_digits(s, limit);
  if (!v) return std::nullopt;
  const __int128 signed_v = negative ? -static_cast<__int128>(*v) : static_cast<__int128>(*v);
  return static_cast<std::int64_t>(signed_v);
}

}  // namespace

// Reads one of three shapes: a quotient "p/q", a decimal "d.ddd" or an integer, each with an
// optional leading sign.
std::optional<Rational> parse_exponent(std::string_view text) {
  text = trim_white_space(text);

  if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    const std::optional<std::int64_t> num = read_int64(trim_white_space(text.substr(0, slash)));
    const std::optional<std::int64_t> den = read_int64(trim_white_space(text.substr(slash + 1)));
    // make_rational moves the sign to the numerator, so "1/-2" reads as -1/2.
    if (!num || !den || *den == 0) return std::nullopt;
    return make_rational(*num, *den);
  }

  if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
    std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = text.substr(dot + 1);
    while (!whole.empty() && (whole.front() == '+' || whole.front() == '-')) whole.remove_prefix(1);
    // A lone "." is refused, but ".5" and "5." are both accepted.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    // At most 18 fraction digits, so that 10^18 still fits the int64 denominator.
    if (!all_digits(whole) || !all_digits(fraction) || fraction.size() > 18) return std::nullopt;
    // The digits of both parts as one integer over 10^(digits after the point).
    unsigned __int128 v = 0;
    for (std::string_view part : {whole, fraction}) {
      for (char c : part) {
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > static_cast<unsigned __int128>(kInt64Max)) return std::nullopt;
      }
    }
    std::int64_t den = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) den *= 10;
    // For "-0.5" the digits give v = 5 over 10^1, and make_rational reduces -5/10 to -1/2.
    const __int128 num = text.front() == '-' ? -static_cast<__int128>(v) : static_cast<__int128>(v);
    return make_rational(num, den);
  }

  const std::optional<std::int64_t> n = read_int64(text);
  if (!n) return std::nullopt;
  return Rational{*n, 1};
}

// ---------------------------------------------------------------------------
// Tokens.

namespace {

// ASCII letters plus the degree sign, both micro characters and Ω. Digits are not word characters,
// so a digit inside a symbol ends the word.
bool is_word_char(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'\u00B0' || c == U'\u00B5' ||
         c == U'\u03BC' || c == U'\u03A9';
}

// Whether the character after a '1' keeps that '1' from being a token of its
// own: a letter or digit of any script, '.' or '_'. Only the characters that
// could start a token matter here; any other character fails the whole text
// whichever way the '1' is read, so every non-ASCII character except the
// degree sign and white space is counted among the letters.
bool blocks_one(char32_t c) {
  if (c < 0x80) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'.' ||
           c == U'_';
  }
  return c != U'\u00B0' && !is_white_space(c);
}

// Decodes the character at `pos` without moving the caller's position.
char32_t char_at(std::string_view s, std::size_t pos) {
  std::size_t p = pos;
  return utf8_next(s, p);
}

std::size_t skip_white_space(std::string_view s, std::size_t pos) {
  while (pos < s.size()) {
    std::size_t next = pos;
    if (!is_white_space(utf8_next(s, next))) break;
    pos = next;
  }
  return pos;
}

std::size_t skip_digits(std::string_view s, std::size_t pos) {
  while (pos < s.size() && is_ascii_digit(s[pos])) ++pos;
  return pos;
}

// The end of the exponent token that starts with the '^' at `pos`, or nothing
// when what follows has neither allowed shape: "^(" [-]digits [/ digits] ")"
// with white space allowed around the parts, or "^" [-]digits [.digits].
std::optional<std::size_t> exponent_token_end(std::string_view s, std::size_t pos) {
  std::size_t j = pos + 1;
  // The parenthesized form allows a single '-', digits and an optional "/ digits", with white
  // space between the parts, before the closing ')'.
  if (j < s.size() && s[j] == '(') {
    j = skip_white_space(s, j + 1);
    if (j < s.size() && s[j] == '-') ++j;
    std::size_t k = skip_digits(s, j);
    if (k == j) return std::nullopt;
    j = k;
    std::size_t d = skip_white_space(s, j);
    if (d < s.size() && s[d] == '/') {
      d = skip_white_space(s, d + 1);
      k = skip_digits(s, d);
      if (k == d) return std::nullopt;
      j = k;
    }
    j = skip_white_space(s, j);
    if (j < s.size() && s[j] == ')') return j + 1;
    return std::nullopt;
  }
  // The bare form allows a single '-', digits and a decimal part only when a digit follows the
  // point. With "m^2." the token ends at the 2, and the '.' then fails tokenizing.
  if (j < s.size() && s[j] == '-') ++j;
  std::size_t k = skip_digits(s, j);
  if (k == j) return std::nullopt;
  j = k;
  if (j + 1 < s.size() && s[j] == '.' && is_ascii_digit(s[j + 1])) j = skip_digits(s, j + 1);
  return j;
}

}  // namespace

// The tokens are views into `s`, so `s` must outlive them. The result is nothing at the first
// character that cannot start a token, such as any digit other than a lone '1'.
std::optional<std::vector<std::string_view>> tokenize_unit(std::string_view s) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    const char32_t c = utf8_next(s, next);
    if (is_white_space(c)) {
      pos = next;
    } else if (c == U'(' || c == U')' || c == U'*' || c == U'/' || c == U'%') {
      tokens.push_back(s.substr(pos, 1));
      pos = next;
    } else if (is_word_char(c)) {
      std::size_t end = next;
      while (end < s.size()) {
        std::size_t after = end;
        if (!is_word_char(utf8_next(s, after))) break;
        end = after;
      }
      tokens.push_back(s.substr(pos, end - pos));
      pos = end;
    } else if (c == U'1') {
      // A '1' followed by a digit, a letter, '.' or '_' fails, so "10" and "1m" are refused while
      // "1/s" is accepted.
      if (next < s.size() && blocks_one(char_at(s, next))) return std::nullopt;
      tokens.push_back(s.substr(pos, 1));
      pos = next;
    } else if (c == U'^') {
      const std::optional<std::size_t> end = exponent_token_end(s, pos);
      if (!end) return std::nullopt;
      tokens.push_back(s.substr(pos, *end - pos));
      pos = *end;
    } else {
      return std::nullopt;
    }
  }
  return tokens;
}

// ---------------------------------------------------------------------------
// The grammar.

namespace {

ErrorText not_a_unit(std::string_view text) { return ErrorText{"not a unit: " + std::string(text)}; }

ErrorText offset_combined() { return ErrorText{"an offset unit cannot be combined with another unit"}; }

ErrorText offset_powered() { return ErrorText{"an offset unit cannot be raised to a power"}; }

// Builds a parsed unit from table data, with integer exponents over 1.
ParsedUnit from_def(const Dim& dim, double scale, double offset) {
  ParsedUnit u;
  for (std::size_t i = 0; i < kBaseDimensionCount; ++i) u.dimension.exponents[i] = Rational{dim[i], 1};
  u.scale = scale;
  u.offset = offset;
  return u;
}

// p/q correctly rounded to a double. Below 2^53 both are exact doubles and one
// IEEE division rounds correctly; beyond that the quotient is taken exactly.
double rational_to_double(Rational r) {
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  // Inside ±2^53 both parts are exact doubles, so one division rounds correctly.
  if (r.num >= -kExact && r.num <= kExact && r.den <= kExact) {
    return static_cast<double>(r.num) / static_cast<double>(r.den);
  }
  // The exact quotient is rounded once to 53 bits, and that value converts to a double unchanged.
  mpq_t q;
  mpq_init(q);
  mpz_set_si(mpq_numref(q), static_cast<long>(r.num));
  mpz_set_si(mpq_denref(q), static_cast<long>(r.den));
  mpfr_t x;
  mpfr_init2(x, 53);
  mpfr_set_q(x, q, MPFR_RNDN);
  const double d = mpfr_get_d(x, MPFR_RNDN);
  mpfr_clear(x);
  mpq_clear(q);
  return d;
}

// The symbol of a word token: the table, the extra spellings, then an SI
// prefix in front of a prefixable entry.
Result<ParsedUnit, ErrorText> read_symbol(std::string_view token) {
  // Looks the token up in the table first, then in the extra spellings, and only then tries a
  // prefix.
  if (const std::optional<UnitDef> def = unit_symbol(token)) return from_def(def->dimension, def->scale, 0);
  for (const ExtraSpelling& e : kExtraSpellings) {
    if (e.spelling == token) return from_def(e.dimension, e.scale, e.offset);
  }
  std::size_t rest = 0;
  const char32_t first = utf8_next(token, rest);
  // A one-character token is never split into a prefix, so "m" stays metre and is not milli-.
  if (rest < token.size()) {  // at least two characters
    if (const std::optional<double> factor = si_prefix_factor(first)) {
      const std::optional<UnitDef> def = unit_symbol(token.substr(rest));
      // The rest must be a prefixable table entry: "kΩ" gives 1e3 × 1 and "cm" gives 1e-2, but
      // "kkg" fails because "kg" is not prefixable.
      if (def && def->prefixable) return from_def(def->dimension, *factor * def->scale, 0);
    }
  }
  return ErrorText{"unknown unit: " + std::string(token)};
}

}  // namespace

Result<ParsedUnit, ErrorText> parse_unit_factor(std::span<const std::string_view> tokens, std::size_t& cursor,
                                                std::string_view text) {
  // A factor is "1", a parenthesized product or a symbol, optionally followed by a single exponent
  // token.
  if (cursor >= tokens.size()) return not_a_unit(text);
  const std::string_view token = tokens[cursor++];
  ParsedUnit factor;
  if (token == "1") {
    factor = ParsedUnit{};
  } else if (token == "(") {
    factor = TRY(parse_unit_product(tokens, cursor, text));
    if (cursor >= tokens.size() || tokens[cursor] != ")") return ErrorText{"unbalanced parenthesis"};
    ++cursor;
  } else if (token.front() == ')' || token.front() == '*' || token.front() == '/' || token.front() == '^') {
    return not_a_unit(text);
  } else {
    factor = TRY(read_symbol(token));
  }

  // Only one exponent is taken. In "m^2^3" the second '^' stays unconsumed, and parse_unit refuses
  // the leftover token.
  if (cursor < tokens.size() && tokens[cursor].front() == '^') {
    std::string_view exp = tokens[cursor++];
    exp.remove_prefix(1);
    // Without its white space and the parentheses at either end
    // ("( -1 / 2 )" reads as "-1/2").
    std::string compact;
    for (std::size_t p = 0; p < exp.size();) {
      const std::size_t start = p;
      if (!is_white_space(utf8_next(exp, p))) compact.append(exp.substr(start, p - start));
    }
    std::string_view bare = compact;
    while (!bare.empty() && (bare.front() == '(' || bare.front() == ')')) bare.remove_prefix(1);
    while (!bare.empty() && (bare.back() == '(' || bare.back() == ')')) bare.remove_suffix(1);
    const std::optional<Rational> power = parse_exponent(bare);
    if (!power) return not_a_unit(text);
    // Offset units such as "°C" cannot take a power. The check comes after the exponent is parsed,
    // so a malformed exponent is reported as "not a unit" first.
    if (factor.offset != 0) return offset_powered();
    const std::optional<Dimension> dim = scale_dimension(factor.dimension, *power);
    if (!dim) return not_a_unit(text);
    factor.dimension = *dim;
    // The scale is raised to the power as a double: "cm^3" gives (1e-2)^3 = 1e-6.
    factor.scale = std::pow(factor.scale, rational_to_double(*power));
    // A scale that overflows or underflows to a non-finite value, for example under a huge
    // exponent, is refused.
    if (!std::isfinite(factor.scale)) return not_a_unit(text);
  }
  return factor;
}

// Factors are combined left to right, so "m/s*kg" means (m/s)·kg. There is no implicit product: in
// "N m" the loop stops after "N", and parse_unit refuses the leftover "m".
Result<ParsedUnit, ErrorText> parse_unit_product(std::span<const std::string_view> tokens, std::size_t& cursor,
                                                 std::string_view text) {
  ParsedUnit product = TRY(parse_unit_factor(tokens, cursor, text));
  while (cursor < tokens.size() && (tokens[cursor] == "*" || tokens[cursor] == "/")) {
    const bool divide = tokens[cursor++] == "/";
    const ParsedUnit factor = TRY(parse_unit_factor(tokens, cursor, text));
    // An offset unit is accepted only when it stands alone; both "°C/s" and "m*°C" are refused.
    if (product.offset != 0 || factor.offset != 0) return offset_combined();
    const std::optional<Dimension> dim = divide ? dimension_difference(product.dimension, factor.dimension)
                                                : dimension_sum(product.dimension, factor.dimension);
    if (!dim) return not_a_unit(text);
    product.dimension = *dim;
    product.scale = divide ? product.scale / factor.scale : product.scale * factor.scale;
    product.offset = 0;
    if (!std::isfinite(product.scale)) return not_a_unit(text);
  }
  return product;
}

// ---------------------------------------------------------------------------

namespace {

// '²' and '³' become powers, the middle dots become '*', the minus sign '-';
// every other character (a malformed byte included) is kept as it is.
void normalize_unit_char(std::string& out, std::string_view s, std::size_t pos, std::size_t len) {
  std::size_t p = pos;
  switch (utf8_next(s, p)) {
    case U'\u00B2': out += "^2"; return;
    case U'\u00B3': out += "^3"; return;
    case U'\u00B7':
    case U'\u22C5': out += '*'; return;
    case U'\u2212': out += '-'; return;
    default: out.append(s.substr(pos, len)); return;
  }
}

constexpr std::size_t kMaxUnitChars = 60;

}  // namespace

Result<ParsedUnit, ErrorText> parse_unit(std::string_view text) {
  std::string chars;
  chars.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = utf8_char_len(text, pos);
    normalize_unit_char(chars, text, pos, len);
    pos += len;
  }
  std::string normalized;
  normalized.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // "**" is read as a power, so "m**2" becomes "m^2".
    if (chars[i] == '*' && i + 1 < chars.size() && chars[i + 1] == '*') {
      normalized += '^';
      ++i;
    } else {
      normalized += chars[i];
    }
  }
  const std::string_view trimmed = trim_white_space(normalized);
  // The limit counts code points of the normalized and trimmed text, so "²" already counts as the
  // two characters "^2".
  if (trimmed.empty() || utf8_length(trimmed) > kMaxUnitChars) return ErrorText{"empty or oversized unit"};

  const std::optional<std::vector<std::string_view>> tokens = tokenize_unit(trimmed);
  // Errors quote the caller's original text, not the normalized one.
  if (!tokens) return not_a_unit(text);
  std::size_t cursor = 0;
  ParsedUnit unit = TRY(parse_unit_product(*tokens, cursor, text));
  // Tokens left over after a complete product, such as a second word or a stray ')', make the
  // whole text not a unit.
  if (cursor != tokens->size()) return not_a_unit(text);
  return unit;
}

}  // namespace merido
