// The text and the numeric value of a symbolic expression.
//
// `sym_to_string` writes the runtime's expression notation ("x**2 + 2*x + 1",
// "sqrt(2)/2", "-pi/2", "1/(x*y)"): the terms of a sum by descending degree, a
// product with its "/" part, square roots as "sqrt(...)". `sym_eval_float`
// gives the value as a double with symbol values from a look-up, or nothing
// for any failure: an unbound symbol, zoo or nan, a domain error, a division by
// zero, an integer exponent beyond 32 bits, a rational beyond the double range
// or a non-finite intermediate result. The one exception: a whole power and a
// square root give their result as computed, infinite or not. Neither call
// consumes or fails.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/sym/sym.hpp"

namespace merido {

// A symbol-value look-up; an empty one gives no value for any name.
using SymLookup = std::function<std::optional<double>(std::string_view)>;

std::string sym_to_string(const SymExpr& e);

// The key of the print order of a sum's terms: 1 for a symbol, the exponent
// of a symbol's rational power, the sum of the factors' degrees for a product,
// 0 for everything else.
mpq_class sym_print_degree(const SymExpr& e);

std::optional<double> sym_eval_float(const SymExpr& e, const SymLookup& lookup);

// b ** n by squaring from the lowest bit up: r = b when n is odd, else 1; for
// each further bit b = b * b, and r = r * b when the bit is set; 1 / r for a
// negative n. No finiteness test.
double float_whole_power(double b, std::int64_t n);

}  // namespace merido
