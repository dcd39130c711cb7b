// Explanations: a capability's explanation template filled with the values of
// an answer, and the text of one value as an explanation shows it.
//
// A placeholder is "{", a prefix ("in", "out", "val" or "unit"), ":", an ASCII
// name and "}"; every other "{" is copied as it is. A template fills
// completely or not at all: none rather than a partly filled text. Pure
// functions, safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/json.hpp"

namespace merido {

struct Placeholder {
  std::string_view prefix;
  std::string_view name;
  std::size_t length = 0;  // of prefix, ":", name and "}"
};

// Reads the text that follows a "{"; none when it does not form a placeholder.
std::optional<Placeholder> parse_placeholder(std::string_view text);

// Fills `template_text` from `values`, a JSON object {"inputs": {name: entry},
// "outputs": {name: entry}} whose entries are {"value", "unit"}; none when a
// placeholder cannot be filled.
std::optional<std::string> fill_explanation(std::string_view template_text, const JsonValue& values);

// A value as an explanation writes it: whole numbers as written ("-0" as "0"),
// other numbers with 6 significant digits, "yes"/"no", strings as they are,
// arrays and objects element by element, {"re", "im"} as "1 - 2i"; none for
// null and for anything that holds a value without text.
std::optional<std::string> explain_value_text(const JsonValue& value);

}  // namespace merido
