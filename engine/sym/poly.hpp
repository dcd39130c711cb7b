// Polynomials in one generator with exact rational coefficients: the payload
// of the runtime's Poly values.
//
// The coefficients stand lowest degree first with no trailing zero, so the
// zero polynomial has none and the degree is the count less one. A polynomial
// whose coefficients are not all rational keeps them as expressions instead.
// Every operation builds a new value; none fails.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/sym/sym.hpp"

namespace merido {

struct Poly {
  std::string generator;
  std::vector<mpq_class> coeffs;
  std::optional<std::vector<SymExpr>> sym_coeffs;
};

SymExpr poly_as_expr(const Poly& p);
Poly poly_neg(const Poly& p);
Poly poly_monic(const Poly& p);
Poly poly_diff(const Poly& p);
mpq_class poly_eval_rational(const std::vector<mpq_class>& coeffs, const mpq_class& x);

}  // namespace merido
