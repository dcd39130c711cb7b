#include "engine/ask/value_texts.hpp"

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/base/ascii.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pyjson.hpp"
#include "engine/runtime/pypow.hpp"

namespace merido {
namespace {

constexpr std::size_t kUnitTokenLimit = 7;
constexpr std::size_t kListLevels = 3;
constexpr std::size_t kListElements = 2000;

bool ends_incomplete(std::string_view text) {
  return !text.empty() && std::string_view("(*-/^").find(text.back()) != std::string_view::npos;
}

// A list value: an array of at most 2000 numbers and arrays, `levels` array
// levels at most.
bool is_list_value(const JsonValue& value, std::size_t levels) {
  if (!value.is_array() || levels == 0) return false;
  const std::vector<JsonValue>& items = value.as_array();
  if (items.size() > kListElements) return false;
  return std::all_of(items.begin(), items.end(), [&](const JsonValue& item) {
    return item.is_number() || is_list_value(item, levels - 1);
  });
}

bool is_number_char(char32_t c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// The lenient list reader: "[" items "]", items separated by "," (one more
// "," before "]" allowed), each a nested list or a finite number written with
// the characters 0-9 + - . e E; white space anywhere between items.
class LenientList {
 public:
  explicit LenientList(std::string_view text) : text_(text) {}

  std::optional<JsonValue> read() {
    std::optional<JsonValue> list = read_list(0);
    if (!list || pos_ != text_.size()) return std::nullopt;
    return list;
  }

 private:
  char32_t peek() const {
    std::size_t at = pos_;
    return utf8_next(text_, at);
  }

  void skip_white() {
    while (pos_ < text_.size()) {
      std::size_t at = pos_;
      if (!is_white_space(utf8_next(text_, at))) return;
      pos_ = at;
    }
  }

  std::optional<JsonValue> read_list(std::size_t depth) {
    if (pos_ >= text_.size() || text_[pos_] != '[' || depth > kListLevels) return std::nullopt;
    ++pos_;
    std::vector<JsonValue> items;
    for (;;) {
      skip_white();
      if (pos_ >= text_.size()) return std::nullopt;
      if (text_[pos_] == ']') break;
      std::optional<JsonValue> item = text_[pos_] == '[' ? read_list(depth + 1) : read_number();
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
      if (items.size() > kListElements) return std::nullopt;
      skip_white();
      if (pos_ >= text_.size()) return std::nullopt;
      if (text_[pos_] == ',') {
        ++pos_;
      } else if (text_[pos_] != ']') {
        return std::nullopt;
      }
    }
    ++pos_;
    return JsonValue::array(std::move(items));
  }

  std::optional<JsonValue> read_number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_number_char(peek())) ++pos_;
    const std::optional<double> value = parse_decimal(text_.substr(start, pos_ - start));
    if (pos_ == start || !value || !std::isfinite(*value)) return std::nullopt;
    return JsonValue::number_from_text(json_float_text(*value));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<double> number_of(const JsonValue& value) {
  if (!value.is_number()) return std::nullopt;
  return value.number_as_f64();
}

// The vulgar fraction characters of Unicode and their values.
struct VulgarFraction {
  std::string_view text;
  unsigned long numerator, denominator;
};
constexpr std::array<VulgarFraction, 18> kVulgarFractions = {{
    {"\u00bc", 1, 4}, {"\u00bd", 1, 2}, {"\u00be", 3, 4}, {"\u2150", 1, 7},  {"\u2151", 1, 9}, {"\u2152", 1, 10},
    {"\u2153", 1, 3}, {"\u2154", 2, 3}, {"\u2155", 1, 5}, {"\u2156", 2, 5},  {"\u2157", 3, 5}, {"\u2158", 4, 5},
    {"\u2159", 1, 6}, {"\u215a", 5, 6}, {"\u215b", 1, 8}, {"\u215c", 3, 8},  {"\u215d", 5, 8}, {"\u215e", 7, 8},
}};

const VulgarFraction* vulgar_fraction(const Token& token) {
  if (token.kind != TokenKind::Symbol) return nullptr;
  for (const VulgarFraction& f : kVulgarFractions) {
    if (token.raw == f.text) return &f;
  }
  return nullptr;
}

const VulgarFraction* vulgar_fraction_at(const TokenList& tokens, std::size_t at) {
  return at < tokens.size() ? vulgar_fraction(tokens[at]) : nullptr;
}

// A number as written: its Number token and the vulgar fraction after it,
// with or without a space ("2½", "3 ¾"), if one follows.
struct WrittenNumber {
  const Token* token = nullptr;
  const VulgarFraction* fraction = nullptr;
  std::size_t end = 0;  // the position after it
};

WrittenNumber written_number(const TokenList& tokens, std::size_t at) {
  WrittenNumber number{&tokens[at], vulgar_fraction_at(tokens, at + 1), at + 1};
  if (number.fraction != nullptr) ++number.end;
  return number;
}

// Powers. A value on its way through a power: its sign and magnitude class;
// a finite magnitude keeps its double, and a written number's magnitude its
// exact decimal text and fraction, so that a whole power of it can be
// rounded once.
enum class Size : std::uint8_t { Zero, Tiny, Finite, Huge };

struct Level {
  bool negative = false;
  Size size = Size::Zero;
  double magnitude = 0;          // Size::Finite only
  const Token* token = nullptr;  // the number token whose digits this magnitude is, if any
  const VulgarFraction* fraction = nullptr;  // the fraction added to those digits, if any
  PowerFault fault = PowerFault::None;       // no value at all
};

// A whole power is computed exactly while its parts stay this small; a
// larger one (a base near 1 raised very high) takes the float power.
constexpr std::size_t kExactPowerBits = std::size_t{1} << 20;
// Beyond these binary exponents a power is no finite nonzero double: above
// 2^1025 it overflows, below 2^-1076 it rounds to zero.
constexpr double kLargestLog2 = 1025;
constexpr double kSmallestLog2 = -1076;

// The superscript characters and the ASCII characters they stand for.
constexpr std::array<std::pair<std::string_view, char>, 12> kSuperscripts = {{
    {"\u2070", '0'}, {"\u00b9", '1'}, {"\u00b2", '2'}, {"\u00b3", '3'}, {"\u2074", '4'}, {"\u2075", '5'},
    {"\u2076", '6'}, {"\u2077", '7'}, {"\u2078", '8'}, {"\u2079", '9'}, {"\u207a", '+'}, {"\u207b", '-'},
}};

std::optional<char> superscript_char(const Token& token) {
  if (token.kind != TokenKind::Symbol) return std::nullopt;
  for (const auto& [text, c] : kSuperscripts) {
    if (token.raw == text) return c;
  }
  return std::nullopt;
}

bool symbol_is(const TokenList& tokens, std::size_t at, std::string_view raw) {
  return at < tokens.size() && tokens[at].kind == TokenKind::Symbol && tokens[at].raw == raw;
}

// The position after "^" or "**" at `at`, or nothing.
std::optional<std::size_t> power_operator(const TokenList& tokens, std::size_t at) {
  if (symbol_is(tokens, at, "^")) return at + 1;
  if (symbol_is(tokens, at, "*") && symbol_is(tokens, at + 1, "*")) return at + 2;
  return std::nullopt;
}

// The exact value of a number token's digits, sign left out: digits with an
// optional point and exponent, as the tokenizer reads them.
mpq_class token_magnitude(const Token& token) {
  std::string_view raw = token.raw;
  if (!raw.empty() && (raw.front() == '+' || raw.front() == '-')) raw.remove_prefix(1);
  std::string digits;
  long shift = 0;
  bool after_point = false;
  std::size_t i = 0;
  for (; i < raw.size() && (is_ascii_digit(raw[i]) || raw[i] == '.'); ++i) {
    if (raw[i] == '.') {
      after_point = true;
      continue;
    }
    digits += raw[i];
    if (after_point) --shift;
  }
  if (i < raw.size()) {  // "e" or "E", a sign, digits; the magnitude is finite, so they are few
    const std::optional<double> e = parse_decimal(raw.substr(i + 1));
    shift += static_cast<long>(e.value_or(0));
  }
  mpq_class q(mpz_class(digits.empty() ? "0" : digits, 10));
  mpz_class ten;
  mpz_ui_pow_ui(ten.get_mpz_t(), 10, static_cast<unsigned long>(shift < 0 ? -shift : shift));
  if (shift < 0) {
    q /= ten;
  } else {
    q *= ten;
  }
  q.canonicalize();
  return q;
}

Level magnitude_level(double v, bool nonzero, bool negative) {
  Level level;
  level.negative = negative;
  const double m = std::fabs(v);
  if (std::isinf(m)) {
    level.size = Size::Huge;
  } else if (m == 0) {
    level.size = nonzero ? Size::Tiny : Size::Zero;
  } else {
    level.size = Size::Finite;
    level.magnitude = m;
  }
  return level;
}

Level token_level(const Token& token, bool negated) {
  const bool nonzero = token.raw.find_first_of("123456789") < token.raw.find_first_of("eE");
  Level level = magnitude_level(token.value, nonzero, std::signbit(token.value) != negated);
  level.token = &token;
  return level;
}

Level size_only(Size size) {
  Level level;
  level.size = size;
  return level;
}

Level finite_level(double d) {
  if (std::isinf(d)) return size_only(Size::Huge);
  if (d == 0) return size_only(Size::Tiny);  // a positive base: the exact power is not zero
  Level level;
  level.size = Size::Finite;
  level.magnitude = d;
  return level;
}

// The exact magnitude of a number token's digits with the fraction after them, if any.
mpq_class exact_magnitude(const Token& token, const VulgarFraction* fraction) {
  mpq_class q = token_magnitude(token);
  if (fraction != nullptr) {
    q += mpq_class(fraction->numerator, fraction->denominator);
    q.canonicalize();
  }
  return q;
}

// The digits of a number token are whole: no point, no exponent.
bool whole_digits(const Token& token) {
  std::string_view digits = token.raw;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return is_ascii_digit(c); });
}

// A written number's value, its sign turned when `negated`. A whole number
// and its fraction are their sum rounded once, the fraction taken with the
// number's sign; a fraction after a number with a point or an exponent
// ("2.5½", "1e3½") leaves no value to guess.
Level written_level(const WrittenNumber& number, bool negated) {
  if (number.fraction == nullptr) return token_level(*number.token, negated);
  if (!whole_digits(*number.token)) {
    Level not_whole;
    not_whole.fault = PowerFault::NotWhole;
    return not_whole;
  }
  Level level = finite_level(mpq_to_nearest_double(exact_magnitude(*number.token, number.fraction)));
  level.token = number.token;
  level.fraction = number.fraction;
  level.negative = std::signbit(number.token->value) != negated;
  return level;
}

// |base| raised to `exponent`, a magnitude (its sign is the caller's).
Level raise(const Level& base, const Level& exponent) {
  if (base.fault != PowerFault::None) return base;
  if (exponent.fault != PowerFault::None) return exponent;
  if (exponent.size == Size::Zero) return finite_level(1);
  if (base.size == Size::Zero) {
    if (!exponent.negative) return size_only(Size::Zero);
    Level undefined;
    undefined.fault = PowerFault::Undefined;
    return undefined;
  }
  if (base.size == Size::Finite && base.magnitude == 1) return finite_level(1);
  // A power below the smallest float of anything else rounds to 1.
  if (exponent.size == Size::Tiny) return finite_level(1);
  const bool base_above_one = base.size == Size::Huge || (base.size == Size::Finite && base.magnitude > 1);
  if (base.size != Size::Finite || exponent.size == Size::Huge) {
    return size_only(base_above_one != exponent.negative ? Size::Huge : Size::Tiny);
  }
  const double e = exponent.negative ? -exponent.magnitude : exponent.magnitude;
  const double log2_result = e * std::log2(base.magnitude);
  if (log2_result > kLargestLog2) return size_only(Size::Huge);
  if (log2_result < kSmallestLog2) return size_only(Size::Tiny);
  // A whole exponent of a number's digits: the exact power, rounded once.
  if (base.token != nullptr && e == std::trunc(e) && std::fabs(e) <= static_cast<double>(kMaxRationalPowExponent)) {
    const mpq_class q = exact_magnitude(*base.token, base.fraction);
    const std::size_t bits = mpz_sizeinbase(q.get_num_mpz_t(), 2) + mpz_sizeinbase(q.get_den_mpz_t(), 2);
    if (bits * static_cast<std::size_t>(std::fabs(e)) <= kExactPowerBits) {
      if (auto exact = py_rational_pow(q, static_cast<std::int64_t>(e)); exact.has_value()) {
        return finite_level(mpq_to_nearest_double(exact.value()));
      }
    }
  }
  auto power = py_float_pow(base.magnitude, e);
  if (power.is_error() || !power.value().is_float()) return size_only(Size::Huge);
  return finite_level(power.value().as_float());
}

PowerReading power_result(const Level& level, std::size_t end, std::string text) {
  PowerReading power;
  power.end = end;
  power.text = std::move(text);
  power.fault = level.fault;
  if (level.fault != PowerFault::None) return power;
  switch (level.size) {
    case Size::Zero: power.value = level.negative ? -0.0 : 0.0; break;
    case Size::Finite: power.value = level.negative ? -level.magnitude : level.magnitude; break;
    case Size::Tiny: power.fault = PowerFault::TooSmall; break;
    case Size::Huge: power.fault = PowerFault::TooLarge; break;
  }
  return power;
}

// The tokens from `from` to `end` as written, a space where one stood.
std::string written_text(const TokenList& tokens, std::size_t from, std::size_t end) {
  std::string text;
  for (std::size_t k = from; k < end; ++k) {
    if (k > from && tokens[k].space_before) text += ' ';
    text += tokens[k].raw;
  }
  return text;
}

// The exponent of a superscript run from `at`: an optional sign, then digits
// glued to each other. `end` becomes the position after the run.
Level superscript_exponent(const TokenList& tokens, std::size_t at, std::size_t& end) {
  std::string ascii;
  std::size_t k = at;
  while (k < tokens.size() && (k == at || !tokens[k].space_before)) {
    const std::optional<char> c = superscript_char(tokens[k]);
    if (!c || ((*c == '+' || *c == '-') && !ascii.empty())) break;
    ascii += *c;
    ++k;
  }
  end = k;
  const bool negative = ascii.front() == '-';
  const std::string_view digits = std::string_view(ascii).substr(ascii.front() == '+' || negative ? 1 : 0);
  if (digits.empty()) {
    Level unread;
    unread.fault = PowerFault::Unread;
    return unread;
  }
  const double v = parse_decimal(digits).value_or(0);
  return magnitude_level(v, digits.find_first_not_of('0') != std::string_view::npos, negative);
}

// The sign of base^exponent for a base in parentheses: a negative base takes
// a whole exponent, odd or even; to a fraction it has no real power. Beyond
// the floats the magnitude decides whatever the sign.
Level signed_power(const Token& base, const Level& exponent, Level magnitude) {
  if (magnitude.fault != PowerFault::None || !std::signbit(base.value)) return magnitude;
  if (magnitude.size == Size::Huge || magnitude.size == Size::Tiny) return magnitude;
  const bool whole = exponent.size == Size::Zero ||
                     (exponent.size == Size::Finite && exponent.magnitude == std::trunc(exponent.magnitude) &&
                      exponent.magnitude <= 9007199254740992.0);
  if (!whole) {
    Level not_real;
    not_real.fault = PowerFault::NotReal;
    return not_real;
  }
  magnitude.negative = exponent.size != Size::Zero && std::fmod(exponent.magnitude, 2.0) == 1.0;
  return magnitude;
}

// What is glued after a power or a mixed number and would change its value
// if it were read, from `at`: another vulgar fraction, spaced or not ("2½½",
// "2 ½ ½", "2²½", "10^2½½"), which no whole number comes before; an
// exponent letter ("1½e2", "1½e-2"); a superscript after an exponent
// ("10^2½²"). The position after it and why the whole has no value.
struct GluedPart {
  std::size_t end = 0;
  PowerFault fault = PowerFault::None;
};

std::optional<GluedPart> glued_part(const TokenList& tokens, std::size_t at) {
  if (at >= tokens.size()) return std::nullopt;
  if (vulgar_fraction(tokens[at]) != nullptr) return GluedPart{at + 1, PowerFault::NotWhole};
  const auto glued = [&](std::size_t k) { return k < tokens.size() && !tokens[k].space_before; };
  if (!glued(at)) return std::nullopt;
  const Token& token = tokens[at];
  if (superscript_char(token)) {
    std::size_t k = at + 1;
    while (glued(k) && superscript_char(tokens[k])) ++k;
    return GluedPart{k, PowerFault::Unread};
  }
  const std::string_view text = token.text;
  if (token.kind != TokenKind::Word || text.front() != 'e' ||
      !std::all_of(text.begin() + 1, text.end(), [](char c) { return is_ascii_digit(c); })) {
    return std::nullopt;
  }
  std::size_t k = at + 1;
  // A bare "e" takes the signed exponent glued after it ("e-2").
  if (text.size() == 1 && glued(k) && (symbol_is(tokens, k, "+") || symbol_is(tokens, k, "-")) && glued(k + 1) &&
      tokens[k + 1].kind == TokenKind::Number) {
    k += 2;
  }
  return GluedPart{k, PowerFault::Unread};
}

// The number at `number_at` as written with its vulgar fraction and the
// power after them, if any; nothing when neither follows.
std::optional<PowerReading> read_written_number(const TokenList& tokens, std::size_t number_at) {
  const WrittenNumber base = written_number(tokens, number_at);
  std::size_t after = base.end;
  // "(-2)^2", "(2½)²": the number in parentheses is the base, its sign with it.
  const bool parenthesised = number_at > 0 && symbol_is(tokens, number_at - 1, "(") && symbol_is(tokens, after, ")") &&
                             after + 1 < tokens.size() &&
                             (power_operator(tokens, after + 1) || superscript_char(tokens[after + 1]));
  if (parenthesised) ++after;
  const std::size_t from = parenthesised ? number_at - 1 : number_at;
  // The power of |base| to `exponent` (the base alone without one), with the
  // base's sign; anything glued after it that would change it leaves it
  // without a value, never read in part.
  const auto finish = [&](const Level* exponent, std::size_t end, std::size_t text_end) {
    Level result = written_level(base, false);
    if (exponent != nullptr) {
      result = raise(result, *exponent);
      if (parenthesised) {
        result = signed_power(*base.token, *exponent, result);
      } else {
        result.negative = result.fault == PowerFault::None && std::signbit(base.token->value);
      }
    }
    if (result.fault != PowerFault::Unread) {
      if (const std::optional<GluedPart> glued = glued_part(tokens, end)) {
        result.fault = glued->fault;
        end = glued->end;
        text_end = glued->end;
      }
    }
    return power_result(result, end, written_text(tokens, from, text_end));
  };
  if (after < tokens.size() && superscript_char(tokens[after])) {
    std::size_t end = after;
    const Level exponent = superscript_exponent(tokens, after, end);
    return finish(&exponent, end, end);
  }
  std::optional<std::size_t> at = power_operator(tokens, after);
  if (!at) {
    if (base.fraction == nullptr) return std::nullopt;
    return finish(nullptr, base.end, base.end);
  }
  // The exponents, each with the sign written before it and perhaps a
  // fraction after it; "a^b^c" is a^(b^c).
  struct Exponent {
    WrittenNumber number;
    bool negated;
  };
  std::vector<Exponent> exponents;
  std::size_t end = *at;
  bool unread = false;
  for (;;) {
    std::size_t k = *at;
    bool negated = false;
    if (symbol_is(tokens, k, "+") || symbol_is(tokens, k, "-")) {
      negated = tokens[k].raw == "-";
      ++k;
    }
    if (k >= tokens.size() || tokens[k].kind != TokenKind::Number) {
      end = k;
      unread = true;
      break;
    }
    exponents.push_back({written_number(tokens, k), negated});
    end = exponents.back().number.end;
    at = power_operator(tokens, end);
    if (!at) break;
  }
  Level level;
  if (unread) {
    level.fault = PowerFault::Unread;
  } else {
    level = written_level(exponents.back().number, exponents.back().negated);
    for (std::size_t k = exponents.size() - 1; k > 0; --k) {
      const Exponent& lower = exponents[k - 1];
      const Level below = written_level(lower.number, lower.negated);
      const bool negative = below.negative;
      level = raise(below, level);
      level.negative = negative;
    }
  }
  // An exponent that is not a number is named in the text ("10^x"), though
  // its word stays free.
  const bool named = unread && end < tokens.size() &&
                     (tokens[end].kind == TokenKind::Word || tokens[end].kind == TokenKind::Group);
  return finish(&level, end, named ? end + 1 : end);
}

}  // namespace

std::optional<PowerReading> read_power(const TokenList& tokens, std::size_t number_at) {
  if (vulgar_fraction_at(tokens, number_at + 1) != nullptr) return std::nullopt;
  return read_written_number(tokens, number_at);
}

std::optional<PowerReading> read_mixed_number(const TokenList& tokens, std::size_t number_at) {
  if (vulgar_fraction_at(tokens, number_at + 1) == nullptr) return std::nullopt;
  return read_written_number(tokens, number_at);
}

QuestionPowers read_powers(const TokenList& tokens) {
  QuestionPowers powers{std::vector<std::optional<PowerReading>>(tokens.size()), std::vector<bool>(tokens.size(), false)};
  for (std::size_t p = 0; p < tokens.size(); ++p) {
    if (tokens[p].kind != TokenKind::Number || powers.inside[p]) continue;
    if (p > 0 && tokens[p - 1].raw == "^") continue;  // the exponent of a power of a word
    std::optional<PowerReading> power = read_written_number(tokens, p);
    if (!power) continue;
    for (std::size_t k = p + 1; k < power->end; ++k) powers.inside[k] = true;
    powers.at[p] = std::move(power);
  }
  return powers;
}

std::string power_doubt(const PowerReading& power) {
  switch (power.fault) {
    case PowerFault::TooLarge:
      return power.text + " is larger than the largest number this program can represent (about 1.8e308)";
    case PowerFault::TooSmall:
      return power.text + " is not zero, but smaller than the smallest number this program can represent "
                          "(about 5e-324)";
    case PowerFault::Undefined: return power.text + " has no value: zero cannot be raised to a negative power";
    case PowerFault::NotReal:
      return power.text + " has no real value: a negative number is raised only to a whole power";
    case PowerFault::Unread: return power.text + " is a power whose exponent this reader does not read";
    case PowerFault::NotWhole:
      return power.text + " is not read: a fraction character is read only after a whole number, as in 2\u00bd";
    case PowerFault::None: break;
  }
  return {};
}

std::optional<UnitReading> read_unit_text(const TokenList& tokens, std::size_t number_at) {
  std::optional<UnitReading> best;
  std::string text;
  for (std::size_t i = 1; i <= kUnitTokenLimit && number_at + i < tokens.size(); ++i) {
    const Token& token = tokens[number_at + i];
    // Only the first unit token may stand apart from the number.
    if (i >= 2 && token.space_before) break;
    bool accepted = false;
    switch (token.kind) {
      case TokenKind::Group: break;
      case TokenKind::Symbol:
        accepted = i == 1 ? token.raw == "%" || token.raw == "\u00b0"
                          : std::string_view("/^*()\u00b0%-").find(token.raw) != std::string_view::npos;
        break;
      case TokenKind::Number: accepted = i >= 2; break;
      case TokenKind::Word: accepted = true; break;
    }
    if (!accepted) break;
    text += token.raw;
    if (ends_incomplete(text)) continue;
    auto unit = parse_unit(text);
    if (unit.has_value()) best = UnitReading{text, i, unit.release_value()};
  }
  return best;
}

std::optional<JsonValue> read_number_text(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  std::string bracketed;
  if (trimmed.size() >= 2 && trimmed.front() == '(' && trimmed.back() == ')') {
    bracketed = "[" + std::string(trimmed.substr(1, trimmed.size() - 2)) + "]";
    trimmed = bracketed;
  }
  auto parsed = json_parse(trimmed);
  std::optional<JsonValue> value;
  if (parsed.has_value()) {
    value = parsed.release_value();
  } else {
    value = LenientList(trimmed).read();
  }
  if (!value || !is_list_value(*value, kListLevels)) return std::nullopt;
  return value;
}

bool numbers_close(double a, double b, double tolerance) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  return std::fabs(a - b) <= tolerance * std::max({std::fabs(a), std::fabs(b), 1e-300});
}

bool json_numbers_equal(const JsonValue& a, const JsonValue& b) {
  if (a.is_array()) {
    if (!b.is_array() || a.as_array().size() != b.as_array().size()) return false;
    for (std::size_t k = 0; k < a.as_array().size(); ++k) {
      if (!json_numbers_equal(a.as_array()[k], b.as_array()[k])) return false;
    }
    return true;
  }
  const std::optional<double> x = number_of(a);
  const std::optional<double> y = number_of(b);
  return x && y && numbers_close(*x, *y);
}

bool same_dimension(const Dimension& a, const Dimension& b) { return a == b; }

JsonValue input_value_json(const InputValue& value) {
  if (const auto* text = std::get_if<std::string>(&value.value)) return JsonValue::string(*text);
  if (const auto* n = std::get_if<std::int64_t>(&value.value)) return JsonValue::number_from_i64(*n);
  if (const auto* x = std::get_if<double>(&value.value)) {
    if (!std::isfinite(*x)) return JsonValue::null();
    return *JsonValue::number_from_text(json_float_text(*x));
  }
  return std::get<JsonValue>(value.value);
}

}  // namespace merido
