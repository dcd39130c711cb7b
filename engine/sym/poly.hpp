// Polynomials in one generator with exact rational coefficients: the payload
// of the runtime's Poly values, and the conversion of expressions into them.
//
// The coefficients stand lowest degree first and every operation trims the
// zeros at the end, so the zero polynomial has none and the degree is the
// count less one. A Poly that `sympy.Poly` made from an expression whose
// coefficients are not all rational keeps them as expressions instead (its
// `coeffs` then empty); such a Poly takes part in arithmetic only through its
// expression. Every operation builds a new value; none fails. Products are
// counted against the symbolic work allowance before they are formed.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.hpp"
#include "engine/sym/sym.hpp"

namespace merido {

class PyValue;

struct Poly {
  std::string gen;
  std::vector<mpq_class> coeffs;
  std::optional<std::vector<SymExpr>> expr_coeffs;
};

// Expression coefficients in one variable, lowest degree first; may end in zeros.
using CoeffList = std::vector<SymExpr>;

// Why an expression is not a Poly: not a polynomial in the variable, or one
// whose coefficients are not all rational.
enum class PolyFailure : std::uint8_t { NotPolynomial, NotRational };

// sym_coefficients takes whole powers up to this exponent.
inline constexpr long kMaxPolyPower = 512;

Poly poly_from_coeffs(std::string gen, std::vector<mpq_class> coeffs);
// Sum and product in the generator of `a`; the generators are not compared.
Poly poly_add(const Poly& a, const Poly& b);
Poly poly_neg(const Poly& p);
Poly poly_mul(const Poly& a, const Poly& b);
// n products, no squaring.
Poly poly_pow(const Poly& p, std::uint32_t n);
Poly poly_monic(const Poly& p);
Poly poly_diff(const Poly& p);
mpq_class poly_eval_rational(std::span<const mpq_class> coeffs, const mpq_class& x);
// The canonical sum of c * gen**i over the coefficients (the expression ones
// when present).
SymExpr poly_as_expr(const Poly& p);

bool sym_has_symbol(const SymExpr& e, std::string_view name);
// The coefficients of e as a polynomial in x; nothing when a part that holds x
// is not polynomial in it (a function of x, a power of x that is not whole from
// 0 to 512).
std::optional<CoeffList> sym_coefficients(const SymExpr& e, std::string_view x);
CoeffList coeff_list_mul(const CoeffList& a, const CoeffList& b);
Result<Poly, PolyFailure> poly_from_expr(const SymExpr& e, std::string gen);

// An operand of an arithmetic operator as a Poly in `gen`: a Poly in `gen` as
// it is; a Poly in another generator, a number or an Expr through its exact
// expression. Nothing for a Poly with expression coefficients, for any other
// kind and for what does not convert, so the operator takes the expression way.
std::optional<Poly> py_to_poly(const PyValue& v, std::string_view gen);

}  // namespace merido
