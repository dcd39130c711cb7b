// The text and the numeric value of a symbolic expression.
//
// `sym_to_string` writes the runtime's expression notation ("x**2 + 2*x + 1",
// "sqrt(2)/2", "-pi/2", "1/(x*y)"): the terms of a sum by descending degree, a
// product with its "/" part, square roots as "sqrt(...)". `sym_eval_float`
// gives the value as a double with symbol values from a look-up, or nothing
// for any failure: an unbound symbol, zoo or nan, a domain error, a division by
// zero, an integer exponent beyond 32 bits or a value beyond the double range.
// The one exception: a whole power and a square root give their result even
// when it is infinite. The value is never one that may be wrong: where doubles
// cannot vouch for it, it is correctly rounded from MPFR, or nothing
// (symnum.hpp). Neither call consumes or fails.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string>

#include "engine/sym/sym.hpp"
#include "engine/sym/symnum.hpp"

namespace merido {

std::string sym_to_string(const SymExpr& e);

// The key of the print order of a sum's terms: 1 for a symbol, the exponent
// of a symbol's rational power, the sum of the factors' degrees for a product,
// 0 for everything else.
mpq_class sym_print_degree(const SymExpr& e);

std::optional<double> sym_eval_float(const SymExpr& e, const SymLookup& lookup);

}  // namespace merido
