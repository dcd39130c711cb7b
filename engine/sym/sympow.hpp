// Powers, exact roots and the elementary functions of symbolic expressions.
//
// `sym_pow` builds every power in canonical form: trivial exponents settle,
// powers of E become exp, rational powers of rationals are exact where they
// can be (perfect powers come out of a root: 8**(1/2) is 2*sqrt(2)), whole
// powers fold into powers, products and exp, and (x**2)**(1/2) is Abs(x).
// `sym_func` gives the exact values of the fifteen functions at their special
// arguments, moves a minus sign out of odd and even functions, cancels exp
// against log, and otherwise keeps the application unevaluated.
//
// Exact powers are bounded so that no call can exhaust memory or time: an
// exponent or whole part beyond 64 bits, a root degree of 2^32 or more, or a
// numerator or denominator that would pass 2^22 bits leaves the plain power
// of the two rationals.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <utility>

#include "engine/sym/sym.hpp"

namespace merido {

SymExpr sym_pow(SymExpr base, SymExpr exponent);
SymExpr sym_sqrt(SymExpr a);

// The exact value of b**e, or nothing when no exact form applies (a negative
// base with a fractional exponent, or one of the bounds above).
std::optional<SymExpr> rational_pow_exact(const mpq_class& b, const mpq_class& e);

// (a, m) with n = a**q * m: the q-th powers of the primes below 100000 taken
// out, then the rest when it is a perfect q-th power. n > 0, 2 <= q < 2^32.
std::pair<mpz_class, mpz_class> perfect_power_split(const mpz_class& n, unsigned long q);

SymExpr sym_func(FunctionKind kind, SymExpr argument);

// sin(r*pi) when it is one of 0, 1/2, sqrt(2)/2, sqrt(3)/2, 1 up to sign.
std::optional<SymExpr> sin_pi_exact(const mpq_class& r);

mpq_class rational_abs(const mpq_class& r);

}  // namespace merido
