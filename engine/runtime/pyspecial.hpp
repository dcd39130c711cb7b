// The methods of re.Pattern, re.Match, symbolic-expression and Poly receivers.
//
// This module checks the arguments, picks the operation and shapes the result;
// matching is the regular-expression module's and the symbolic work is the
// symbolic layer's. Every receiver kind here is immutable, so no method changes
// its receiver.
#pragma once

#include <span>
#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

// Calls the method `name` of a Pattern, Match, Sym or Poly receiver with
// positional arguments. A name the receiver does not answer fails Unsupported:
// "re.{}", "Match.{}", "expression method .{}", "polynomial method .{}", or
// "method .{} of a polynomial with irrational coefficients". Keywords are not
// read by any of these methods.
PyResult py_call_special_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args,
                                PyKwargs kwargs);

}  // namespace merido
