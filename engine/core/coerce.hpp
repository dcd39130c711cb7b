// One input of a request as the caller gives it, and after binding by its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/bound_value.hpp"
#include "engine/base/json.hpp"
#include "engine/base/result.hpp"

namespace merido {

// An input as supplied: an integer, a float (NaN allowed), a text (a number with
// a unit arrives as text) or any other JSON value.
struct InputValue {
  std::variant<std::int64_t, double, std::string, JsonValue> value;
};

// A request's input: the symbol as the caller wrote it and its value. A
// request's inputs keep the caller's order, which is the binding order.
struct RequestInput {
  std::string name;
  InputValue value;
};

struct InputSpec;
struct QuantityKind;
struct Answer;

// A number is an Int when its text is a 64-bit integer, else the correctly
// rounded Float of its text (NaN when that is not finite); a string is a Text;
// null, booleans, arrays and objects stay Json.
InputValue input_from_json(const JsonValue& json);

// A JSON value written as a repr writes the runtime value it stands for: None,
// True, 3, 2.5, 'text', [1, 2], {'a': 1}.
std::string json_value_text(const JsonValue& json);

// A value as messages show it: 3, 2.5, nan, 'text' (quoted), or its JSON text.
std::string input_value_repr(const InputValue& v);

// A value as choices, booleans and node names read it: a Text as it is, any
// other value as input_value_repr shows it.
std::string input_plain_text(const InputValue& v);

// One number of a vector, matrix or weight, or of an integer input; the error is
// the message for the user ("{name}: 'abc' is not a number").
Result<double, ErrorText> coerce_number(std::string_view name, const InputValue& v);

// A coercion that failed: with a message for the user, or without one, when the
// caller words the complaint itself ("expected a vector, got 5").
struct CoerceFailure {
  std::optional<std::string> message;
};

// An input bound by its spec's type: "text", "edges", "vector", "matrix",
// "choice", "integer" or "boolean". Number inputs are bound by solve itself.
Result<BoundValue, CoerceFailure> coerce_input(const InputSpec& spec, const InputValue& v);

// How many entries a "vector" input's coercion reads from `v`, told without
// reading them: the pieces of a list text, the elements of a JSON array (the
// keys of an object). A coercion that succeeds binds exactly that many
// numbers; nothing for any other value.
std::optional<std::size_t> vector_entry_count(const InputValue& v);

// A number and its unit read from the start of a text ("3 m", "-2.5e3km",
// "7"); an Int or Float comes with `default_unit`, as does a text without unit.
// Nothing when the value does not start with a number, or is Json.
std::optional<std::pair<double, std::string>> split_number_unit(const InputValue& v,
                                                                std::string_view default_unit);

// INVALID_INPUT "cannot read {name}={value}: give a number and a unit of {kind}
// (e.g. '3 {unit}')."
Answer unit_error_message(std::string_view name, const InputValue& v, const QuantityKind& kind);

// A number input of a quantity kind read with its unit: the number as given,
// the unit text (the kind's unit when none is written) and the SI value (the
// unit's offset left out for a kind of differences).
struct QuantityReading {
  double number = 0.0;
  std::string unit_text;
  double si = 0.0;
};

// Reads `v` for the input `name` of `kind`; the INVALID_INPUT answer when the
// number or the unit cannot be read (unit_error_message) or the unit is of
// another dimension ("{name} is a {kind}: its unit must be like {unit}, not
// '{text}'.").
Result<QuantityReading, Answer> read_quantity(std::string_view name, const InputValue& v, const QuantityKind& kind);

}  // namespace merido
