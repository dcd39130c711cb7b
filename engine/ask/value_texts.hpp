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
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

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
