#include "engine/sym/poly.hpp"

#include "engine/sym/sympow.hpp"

namespace merido {

SymExpr poly_as_expr(const Poly& p) {
  std::vector<SymExpr> terms;
  for (std::size_t k = 0; k < p.coeffs.size(); ++k) {
    SymExpr coeff = p.sym_coeffs && k < p.sym_coeffs->size() ? (*p.sym_coeffs)[k]
                                                              : SymExpr::rational(p.coeffs[k]);
    if (coeff.is_zero()) continue;
    if (k == 0) {
      terms.push_back(std::move(coeff));
      continue;
    }
    SymExpr power = sym_pow(SymExpr::symbol(p.generator), SymExpr::integer(static_cast<long>(k)));
    terms.push_back(sym_mul(std::move(coeff), std::move(power)));
  }
  return sym_sum(std::move(terms));
}

Poly poly_neg(const Poly& p) {
  Poly out{p.generator, {}, std::nullopt};
  for (const mpq_class& c : p.coeffs) out.coeffs.push_back(-c);
  if (p.sym_coeffs) {
    out.sym_coeffs.emplace();
    for (const SymExpr& c : *p.sym_coeffs) out.sym_coeffs->push_back(sym_neg(c));
  }
  return out;
}

Poly poly_monic(const Poly& p) {
  Poly out{p.generator, p.coeffs, std::nullopt};
  if (out.coeffs.empty()) return out;
  const mpq_class lead = out.coeffs.back();
  if (lead == 0) return out;
  for (mpq_class& c : out.coeffs) c /= lead;
  return out;
}

Poly poly_diff(const Poly& p) {
  Poly out{p.generator, {}, std::nullopt};
  for (std::size_t k = 1; k < p.coeffs.size(); ++k) {
    out.coeffs.push_back(p.coeffs[k] * mpq_class(static_cast<unsigned long>(k)));
  }
  return out;
}

mpq_class poly_eval_rational(const std::vector<mpq_class>& coeffs, const mpq_class& x) {
  mpq_class acc = 0;
  for (auto it = coeffs.rbegin(); it != coeffs.rend(); ++it) acc = acc * x + *it;
  return acc;
}

}  // namespace merido
