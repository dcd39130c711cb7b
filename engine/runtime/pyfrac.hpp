// Reading an exact rational (a Fraction) from text, as the builtin Fraction does
// with a str and as the expression reader does for its number literals.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

// "n/d" with digits only, or a decimal with an optional exponent, around white
// space and after one sign. A zero denominator fails ZeroDivision; an effective
// decimal exponent beyond 100000 fails Unsupported; anything else that is not
// such a text fails Value "Invalid literal for Fraction: {}" with its repr.
PyResult py_fraction_from_str(std::string_view text);

}  // namespace merido
