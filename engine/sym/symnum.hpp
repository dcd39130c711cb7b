// The numeric value and the sign of a symbolic expression, never a number
// that may be wrong.
//
// Every evaluation runs first in doubles, the same operations on the same
// operands as the plain double evaluation of the expression, and carries
// beside each value a bound on its distance from the true real value (the rounding of
// every operation, a few units in the last place for each library function,
// and how each function stretches the bound of its argument). The double is
// the answer when the bound is below 2^-44 of it (a sign: when the bound does
// not reach zero); that is every well-conditioned expression, and there the
// answer is the plain one. Otherwise the expression is evaluated again with
// MPFR as intervals (a midpoint and a radius, the radius rounded up) at 128,
// 256, ... bits, until the interval rounds to one double (the answer, correctly
// rounded; an interval within the underflow band around zero is 0.0) or lies
// on one side of zero. Each round pays the symbolic work allowance for its
// nodes and precision (symwork.hpp); when the next round is not affordable,
// or past 8192 bits, the answer is `Uncertain`. sin, cos and tan reduce their
// argument at about its bits before the point: that reduction pays too, and
// an argument it cannot afford (or one known to no better than +-1) is never
// handed to MPFR, so a sine of exp(10**12) is undecided at once rather than
// a request for terabits. exp, sinh, cosh, tanh, atan, asin and acos, each
// monotone (cosh on either side of zero), are evaluated at the ends of their
// argument's interval rounded outwards, and so are powers that leave MPFR's
// range: a value below its least positive number keeps 0 and that number as
// bounds (0.0 once rounded), one beyond its largest is an infinity of a
// certain sign (N's infinity). A true value that is exactly
// zero, or exactly on the edge of a domain, can never be certified by
// numbers and always ends so, unless it is exact (an exact zero, say, at 0).
//
// Domain and division failures are reported only when they are certain (the
// whole interval is outside the domain, the divisor is an exact zero).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "engine/base/result.hpp"
#include "engine/sym/sym.hpp"

namespace merido {

// A symbol-value look-up; an empty one gives no value for any name.
using SymLookup = std::function<std::optional<double>(std::string_view)>;

// The two numeric evaluations differ in a few rules: Float is that of float()
// and JSON (an integer exponent beyond 32 bits, log of 0 and a non-finite
// result give no value, but a whole power or a square root may be infinite),
// Strict that of N and sign (log of an exact 0 is minus infinity, a result
// beyond the double range is an infinity).
enum class NumRules : std::uint8_t { Float, Strict };

enum class NumFailure : std::uint8_t {
  NotNumeric,    // a symbol without a value, zoo or nan; under Float every refusal of its rules
  DivideByZero,  // a negative power of, or csc or cot at, an exact zero
  Domain,        // a real function certainly outside its domain
  Uncertain,     // no affordable precision decides it
};

// The value of `e` as a double under `rules`.
Result<double, NumFailure> sym_numeric_value(const SymExpr& e, const SymLookup& lookup, NumRules rules);

// The sign of `e` (no symbol has a value): -1, 0 or 1; 0 only for an exact
// zero.
Result<int, NumFailure> sym_numeric_sign(const SymExpr& e);

// b ** n by squaring from the lowest bit up: r = b when n is odd, else 1; for
// each further bit b = b * b, and r = r * b when the bit is set; 1 / r for a
// negative n. No finiteness test.
double float_whole_power(double b, std::int64_t n);

}  // namespace merido
