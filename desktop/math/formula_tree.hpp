// The check that every formula tree passes before it is laid out or shown.
//
// A formula tree is a JSON value as the model descriptor holds it: a node is an
// array whose first element is its tag (a string), the elements after it are
// its arguments. `check_formula` walks the whole tree depth first, arguments
// left to right, and returns the first fault it finds as a message; it never
// changes the value. Layout relies on a passed check and repeats none of it.
#pragma once

#include "engine/base/json.hpp"
#include "engine/base/result.hpp"

namespace merido {

// Success, or one of "not a node: {}", "unknown node {} with {} arguments",
// "{}: text", "g: row", "m: rows", "m: row", "s: em".
// The bounds of each tag's arguments and their checks are in formula_tags.
Result<void, ErrorText> check_formula(const JsonValue& node);

}  // namespace merido
