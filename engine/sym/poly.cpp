#include "engine/sym/poly.hpp"

#include <algorithm>

#include "engine/sym/pysym.hpp"
#include "engine/sym/sympow.hpp"
#include "engine/sym/symwork.hpp"

namespace merido {

namespace {

void trim(std::vector<mpq_class>& coeffs) {
  while (!coeffs.empty() && sgn(coeffs.back()) == 0) coeffs.pop_back();
}

Poly zero_poly(std::string gen) { return Poly{std::move(gen), {}, std::nullopt}; }

std::size_t limbs_of(const mpq_class& q) { return mpz_size(q.get_num_mpz_t()) + mpz_size(q.get_den_mpz_t()); }

// The steps of a coefficient-list product, taken before it is made: every
// pair of coefficients is read once.
bool spend_reading_product(const std::vector<mpq_class>& a, const std::vector<mpq_class>& b) {
  unsigned __int128 limbs_a = 0, limbs_b = 0;
  for (const mpq_class& c : a) limbs_a += limbs_of(c);
  for (const mpq_class& c : b) limbs_b += limbs_of(c);
  const unsigned __int128 read = limbs_a * b.size() + limbs_b * a.size();
  if (read > UINT64_MAX) return sym_work_spend(UINT64_MAX);
  return sym_work_spend(sym_work_for_limbs(static_cast<std::size_t>(read)));
}

// The steps of the coefficients just made, each within the size of an exact
// number.
bool spend_made(const std::vector<mpq_class>& coeffs) {
  for (const mpq_class& c : coeffs) {
    if (!sym_work_number(c)) return false;
  }
  return true;
}

// The product of two coefficient lists; the coefficient products are counted
// by the caller, the numbers here. Nothing once the allowance is spent.
std::vector<mpq_class> multiply(const std::vector<mpq_class>& a, const std::vector<mpq_class>& b) {
  if (a.empty() || b.empty()) return {};
  if (!spend_reading_product(a, b)) return {};
  std::vector<mpq_class> out(a.size() + b.size() - 1);
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
  }
  trim(out);
  if (!spend_made(out)) return {};
  return out;
}

// The coefficient products of p**n by n products: the k-th multiplies a list
// of k*(len - 1) + 1 entries by p. Saturates instead of overflowing.
std::uint64_t power_products(std::size_t len, std::uint32_t n) {
  if (len == 0) return 0;
  unsigned __int128 total = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    total += static_cast<unsigned __int128>(k * (len - 1) + 1) * len;
    if (total > UINT64_MAX) return UINT64_MAX;
  }
  return static_cast<std::uint64_t>(total);
}

}  // namespace

Poly poly_from_coeffs(std::string gen, std::vector<mpq_class> coeffs) {
  trim(coeffs);
  return Poly{std::move(gen), std::move(coeffs), std::nullopt};
}

Poly poly_add(const Poly& a, const Poly& b) {
  std::vector<mpq_class> out(std::max(a.coeffs.size(), b.coeffs.size()));
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i < a.coeffs.size()) out[i] += a.coeffs[i];
    if (i < b.coeffs.size()) out[i] += b.coeffs[i];
  }
  if (!spend_made(out)) return zero_poly(a.gen);
  return poly_from_coeffs(a.gen, std::move(out));
}

Poly poly_neg(const Poly& p) {
  Poly out{p.gen, {}, std::nullopt};
  out.coeffs.reserve(p.coeffs.size());
  for (const mpq_class& c : p.coeffs) out.coeffs.push_back(-c);
  // Expression coefficients are negated too: such a Poly is not zero.
  if (p.expr_coeffs) {
    out.expr_coeffs.emplace();
    for (const SymExpr& c : *p.expr_coeffs) out.expr_coeffs->push_back(sym_neg(c));
  }
  return out;
}

Poly poly_mul(const Poly& a, const Poly& b) {
  if (!sym_work_spend(static_cast<std::uint64_t>(a.coeffs.size()) * b.coeffs.size())) return zero_poly(a.gen);
  return Poly{a.gen, multiply(a.coeffs, b.coeffs), std::nullopt};
}

Poly poly_pow(const Poly& p, std::uint32_t n) {
  // Every product is counted before the first is formed.
  if (!sym_work_spend(power_products(p.coeffs.size(), n))) return zero_poly(p.gen);
  std::vector<mpq_class> acc{mpq_class(1)};
  for (std::uint32_t k = 0; k < n && !sym_work_spent(); ++k) acc = multiply(acc, p.coeffs);
  return Poly{p.gen, std::move(acc), std::nullopt};
}

Poly poly_monic(const Poly& p) {
  if (p.coeffs.empty()) return p;
  const mpq_class inverse = 1 / p.coeffs.back();
  Poly out{p.gen, p.coeffs, std::nullopt};
  for (mpq_class& c : out.coeffs) c *= inverse;
  if (!spend_made(out.coeffs)) return zero_poly(p.gen);
  return out;
}

Poly poly_diff(const Poly& p) {
  std::vector<mpq_class> out;
  if (p.coeffs.size() >= 2) {
    out.reserve(p.coeffs.size() - 1);
    for (std::size_t i = 0; i + 1 < p.coeffs.size(); ++i) out.push_back(p.coeffs[i + 1] * mpq_class(mpz_class(i + 1)));
  }
  if (!spend_made(out)) return zero_poly(p.gen);
  return poly_from_coeffs(p.gen, std::move(out));
}

mpq_class poly_eval_rational(std::span<const mpq_class> coeffs, const mpq_class& x) {
  // The value grows by the size of x at every step; once the allowance is
  // spent the walk stops (the entry fails).
  mpq_class acc = 0;
  for (auto it = coeffs.rbegin(); it != coeffs.rend(); ++it) {
    acc = acc * x + *it;
    if (!sym_work_number(acc)) break;
  }
  return acc;
}

SymExpr poly_as_expr(const Poly& p) {
  const SymExpr gen = SymExpr::symbol(p.gen);
  std::vector<SymExpr> terms;
  if (p.expr_coeffs) {
    terms.reserve(p.expr_coeffs->size());
    for (std::size_t i = 0; i < p.expr_coeffs->size(); ++i) {
      terms.push_back(sym_mul((*p.expr_coeffs)[i], sym_pow(gen, SymExpr::rational(mpq_class(mpz_class(i))))));
    }
  } else {
    std::size_t pos = 0;
    while (auto term = poly_nonzero_term(p.coeffs, pos, gen)) terms.push_back(std::move(*term));
  }
  return sym_sum(std::move(terms));
}

bool sym_has_symbol(const SymExpr& e, std::string_view name) {
  switch (e.kind()) {
    case SymKind::Symbol: return e.symbol_name() == name;
    case SymKind::Add:
    case SymKind::Mul:
    case SymKind::Pow:
    case SymKind::Function:
      return std::any_of(e.items().begin(), e.items().end(),
                         [name](const SymExpr& part) { return sym_has_symbol(part, name); });
    default: return false;
  }
}

CoeffList coeff_list_mul(const CoeffList& a, const CoeffList& b) {
  if (a.empty() || b.empty()) return {};
  CoeffList out(a.size() + b.size() - 1, SymExpr::integer(0));
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Once the allowance is spent the rows stop; the caller's entry fails.
    if (sym_work_spent()) break;
    for (std::size_t j = 0; j < b.size(); ++j) {
      out[i + j] = sym_sum({std::move(out[i + j]), sym_mul(a[i], b[j])});
    }
  }
  return out;
}

std::optional<CoeffList> sym_coefficients(const SymExpr& e, std::string_view x) {
  if (sym_work_spent()) return std::nullopt;
  if (!sym_has_symbol(e, x)) return CoeffList{e};
  switch (e.kind()) {
    case SymKind::Symbol: return CoeffList{SymExpr::integer(0), SymExpr::integer(1)};
    case SymKind::Add: {
      CoeffList acc{SymExpr::integer(0)};
      for (const SymExpr& term : e.items()) {
        auto t = sym_coefficients(term, x);
        if (!t) return std::nullopt;
        if (t->size() > acc.size()) acc.resize(t->size(), SymExpr::integer(0));
        for (std::size_t k = 0; k < t->size(); ++k) acc[k] = sym_sum({std::move(acc[k]), std::move((*t)[k])});
      }
      return acc;
    }
    case SymKind::Mul: {
      CoeffList acc{SymExpr::integer(1)};
      for (const SymExpr& factor : e.items()) {
        auto f = sym_coefficients(factor, x);
        if (!f) return std::nullopt;
        acc = coeff_list_mul(acc, *f);
      }
      return acc;
    }
    case SymKind::Pow: {
      const SymExpr& n = e.exponent();
      if (!n.is_rational() || n.rational_value().get_den() != 1 || sgn(n.rational_value()) < 0 ||
          n.rational_value() > kMaxPolyPower) {
        return std::nullopt;
      }
      auto b = sym_coefficients(e.base(), x);
      if (!b) return std::nullopt;
      CoeffList acc{SymExpr::integer(1)};
      for (long k = n.rational_value().get_num().get_si(); k > 0; --k) acc = coeff_list_mul(acc, *b);
      return acc;
    }
    default: return std::nullopt;
  }
}

Result<Poly, PolyFailure> poly_from_expr(const SymExpr& e, std::string gen) {
  auto list = sym_coefficients(e, gen);
  if (!list) return PolyFailure::NotPolynomial;
  std::vector<mpq_class> coeffs;
  coeffs.reserve(list->size());
  for (const SymExpr& c : *list) {
    if (!c.is_rational()) return PolyFailure::NotRational;
    coeffs.push_back(c.rational_value());
  }
  return poly_from_coeffs(std::move(gen), std::move(coeffs));
}

std::optional<Poly> py_to_poly(const PyValue& v, std::string_view gen) {
  std::optional<SymExpr> e;
  if (v.is_poly()) {
    const Poly& p = py_poly_of(v);
    // A Poly with expression coefficients is not zero: it goes the
    // expression way.
    if (p.expr_coeffs) return std::nullopt;
    if (p.gen == gen) return p;
    // Another generator: a constant converts, anything else is an expression
    // in two variables.
    e = poly_as_expr(p);
  } else {
    e = py_sym_operand(v);
    if (!e) return std::nullopt;
  }
  auto p = poly_from_expr(*e, std::string(gen));
  if (p.is_error()) return std::nullopt;
  return p.release_value();
}

}  // namespace merido
