// The two texts of every runtime value: its repr (what the value is: strings
// quoted, containers with their elements' reprs) and its str (the text a user
// reads). Both are total; neither ever fails.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/py.hpp"

namespace merido {

std::string repr(const PyValue& v);

// The str of a value: a str's own text, a Fraction as "n/d" (or "n" when d is
// 1), every other kind its repr.
std::string py_to_str(const PyValue& v);

// A text quoted and escaped as repr writes a str: apostrophes unless the text
// holds an apostrophe and no double quote; \t \n \r \\ and the chosen quote
// escaped, other controls and DEL as \xNN, everything else unchanged.
std::string py_str_repr(std::string_view text);

std::vector<std::string> py_repr_each(std::span<const PyValue> values);

// A copy of a str's text, or the empty text for any other kind.
std::string py_str_text(const PyValue& v);

}  // namespace merido
