// Value texts of questions: a unit written after a number, a list written as
// one Group token, the closeness of numbers and lists, and request inputs as
// JSON.
//
// `read_unit_text` reads the longest unit (1 to 7 tokens) that the engine's
// unit reader accepts after a number token; only the first unit token may
// stand apart from the number. `read_number_text` reads a list of numbers,
// first as JSON and then leniently ("(1, 2)", "[1e3, -.5, +2]", a trailing
// comma); a single number is no list, and more than 3 levels of lists or more
// than 2000 elements in one list read as nothing. Nothing here reports an
// error: a text that is no unit or no list gives nothing.
//
// `read_power` reads a power written after a number token ("10^3", "10 ** -3",
// "10³", "10⁻³", "2^3^2" read from the right, "(10)^3"): the number is never a
// value on its own then. The power's value is the correctly rounded double
// when the exponent is a whole number (the runtime's float power otherwise),
// with the number's sign applied after the power (-2^2 is -4) unless the
// number stands in parentheses. A power that is no
// finite nonzero float, that divides by zero, or whose exponent is not written
// as a number has no value, and says why, so that a reader refuses it instead
// of reading its base.
//
// A mixed number ("2½") is one number wherever it stands: a power after it
// raises all of it (2½² is 6.25), and as an exponent it is read whole (10^2½
// is 10^2.5). What is glued after a power or a mixed number and would change
// its value (another fraction, "2½½"; an exponent letter, "1½e2"; a
// superscript after an exponent, "10^2½²") leaves the whole without a value,
// never read in part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/units.hpp"
#include "engine/search/words.hpp"

namespace merido {

struct UnitReading {
  std::string text;        // the raw texts of the tokens it covers, joined
  std::size_t tokens = 0;  // 1 to 7
  ParsedUnit unit;
};

// Why a power has no value.
enum class PowerFault : std::uint8_t {
  None,
  TooLarge,   // beyond the largest float
  TooSmall,   // not zero, but below the smallest float
  Undefined,  // zero to a negative power
  NotReal,    // a negative number in parentheses to a power that is no whole number
  Unread,     // an exponent that is not written as a number ("10^x", "10^", "1½e2")
  NotWhole,   // a vulgar fraction after no whole number ("2.5½", "2½½", "2²½")
};

struct PowerReading {
  std::size_t end = 0;          // the position after the power's last token
  std::optional<double> value;  // none exactly when `fault` is not None
  PowerFault fault = PowerFault::None;
  std::string text;             // the number and its power as written, "10^3", "(-2)^2"
};

// The power written after the Number token at `number_at`, or after it and a
// ")" when a "(" stands before it ("(-2)^2" is 4: the sign inside is the
// base's): "^" or "**" and an exponent (a number, signed or after a "+" or
// "-", perhaps with a vulgar fraction after it, itself perhaps raised
// again), or a run of superscript characters (an optional ⁺ or ⁻, then
// digits). Nothing when no power follows, or when a vulgar fraction follows
// the number (`read_mixed_number` reads that).
std::optional<PowerReading> read_power(const TokenList& tokens, std::size_t number_at);

// A whole number and the vulgar fraction written right after it, with or
// without a space ("2½", "3 ¾", "-1⅓"): their sum, the fraction taken with
// the number's sign and rounded once (2.5, 3.75, -1.3333333333333333), and
// the power after them as `read_power` reads one ("2½²", "(-2½)^2").
// Nothing when no vulgar fraction follows. It is read as a power is, so that
// every reader takes its value, never the whole part alone.
std::optional<PowerReading> read_mixed_number(const TokenList& tokens, std::size_t number_at);

// The powers of a question, read from the left: at each Number token that is
// not an exponent, the power written after it (or the vulgar fraction,
// `read_mixed_number`); `inside` marks the operators, exponents, fractions
// and glued parts that belong to a power after its number.
struct QuestionPowers {
  std::vector<std::optional<PowerReading>> at;
  std::vector<bool> inside;
};
QuestionPowers read_powers(const TokenList& tokens);

// The doubt of a power without value, which the readers add instead of
// reading its number.
std::string power_doubt(const PowerReading& power);

// The unit written after the number token at `number_at`.
std::optional<UnitReading> read_unit_text(const TokenList& tokens, std::size_t number_at);

// A list value (a JSON array of numbers and arrays, at most 3 levels, at most
// 2000 elements per array) read from `text`. Lists that the lenient reader
// makes hold their numbers as the engine writes floats ("1000.0").
std::optional<JsonValue> read_number_text(std::string_view text);

// Both finite and |a - b| <= tolerance × max(|a|, |b|, 1e-300).
bool numbers_close(double a, double b, double tolerance = 1e-9);

// Equal numbers (close, read from their texts) or equal lists of such
// numbers, element by element.
bool json_numbers_equal(const JsonValue& a, const JsonValue& b);

// All eight exponents equal.
bool same_dimension(const Dimension& a, const Dimension& b);

// Text as a JSON text, Int as an integer ("5"), Float as the engine writes
// floats ("5.0"; null when not finite), a JSON value copied.
JsonValue input_value_json(const InputValue& value);

}  // namespace merido
