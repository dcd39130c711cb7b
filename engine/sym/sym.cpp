#include "engine/sym/sym.hpp"

#include <cmath>

#include <mpfr.h>

namespace merido {

std::string_view function_kind_name(FunctionKind kind) {
  static constexpr std::string_view names[] = {
      "sin", "cos", "tan", "sec", "csc", "cot", "asin", "acos",
      "atan", "sinh", "cosh", "tanh", "exp", "log", "Abs",
  };
  return names[static_cast<int>(kind)];
}

SymExpr::SymExpr(const SymExpr& other) = default;
SymExpr::SymExpr(SymExpr&& other) noexcept = default;
SymExpr& SymExpr::operator=(const SymExpr& other) = default;
SymExpr& SymExpr::operator=(SymExpr&& other) noexcept = default;
SymExpr::~SymExpr() = default;

SymExpr SymExpr::rational(mpq_class q) {
  SymExpr e(SymKind::Rational);
  q.canonicalize();
  e.q_ = std::move(q);
  return e;
}

SymExpr SymExpr::symbol(std::string name) {
  SymExpr e(SymKind::Symbol);
  auto parts = make_ref<SymParts>();
  parts->name = std::move(name);
  e.parts_ = parts;
  return e;
}

SymExpr SymExpr::add_node(std::vector<SymExpr> terms) {
  SymExpr e(SymKind::Add);
  auto parts = make_ref<SymParts>();
  parts->items = std::move(terms);
  e.parts_ = parts;
  return e;
}

SymExpr SymExpr::mul_node(std::vector<SymExpr> factors) {
  SymExpr e(SymKind::Mul);
  auto parts = make_ref<SymParts>();
  parts->items = std::move(factors);
  e.parts_ = parts;
  return e;
}

SymExpr SymExpr::pow_node(SymExpr base, SymExpr exponent) {
  SymExpr e(SymKind::Pow);
  auto parts = make_ref<SymParts>();
  parts->items.push_back(std::move(base));
  parts->items.push_back(std::move(exponent));
  e.parts_ = parts;
  return e;
}

SymExpr SymExpr::function_node(FunctionKind f, SymExpr argument) {
  SymExpr e(SymKind::Function);
  e.function_ = f;
  auto parts = make_ref<SymParts>();
  parts->items.push_back(std::move(argument));
  e.parts_ = parts;
  return e;
}

SymExpr sym_clone(const SymExpr& e) { return e; }

SymExpr sym_neg(SymExpr e) {
  if (e.kind() == SymKind::Rational) return SymExpr::rational(-e.rational_value());
  return sym_product({SymExpr::integer(-1), std::move(e)});
}

// The symbolic algebra proper is not part of the build yet; these
// constructors keep the little canonical form that the runtime's methods rely
// on: nested sums and products are flattened, exact numbers are folded into one
// leading number, a zero term and a unit factor disappear, and a zero factor
// makes the whole product zero.
SymExpr sym_sum(std::vector<SymExpr> terms) {
  mpq_class number = 0;
  std::vector<SymExpr> rest;
  for (SymExpr& t : terms) {
    if (t.kind() == SymKind::Rational) {
      number += t.rational_value();
    } else if (t.kind() == SymKind::Add) {
      for (const SymExpr& inner : t.items()) {
        if (inner.kind() == SymKind::Rational) {
          number += inner.rational_value();
        } else {
          rest.push_back(inner);
        }
      }
    } else {
      rest.push_back(std::move(t));
    }
  }
  if (sgn(number) != 0) rest.insert(rest.begin(), SymExpr::rational(number));
  if (rest.empty()) return SymExpr::integer(0);
  if (rest.size() == 1) return std::move(rest[0]);
  return SymExpr::add_node(std::move(rest));
}

SymExpr sym_product(std::vector<SymExpr> factors) {
  mpq_class number = 1;
  std::vector<SymExpr> rest;
  for (SymExpr& f : factors) {
    if (f.kind() == SymKind::Rational) {
      number *= f.rational_value();
    } else if (f.kind() == SymKind::Mul) {
      for (const SymExpr& inner : f.items()) {
        if (inner.kind() == SymKind::Rational) {
          number *= inner.rational_value();
        } else {
          rest.push_back(inner);
        }
      }
    } else {
      rest.push_back(std::move(f));
    }
  }
  if (sgn(number) == 0) return SymExpr::integer(0);
  if (number != 1) rest.insert(rest.begin(), SymExpr::rational(number));
  if (rest.empty()) return SymExpr::integer(1);
  if (rest.size() == 1) return std::move(rest[0]);
  return SymExpr::mul_node(std::move(rest));
}

SymExpr sym_mul(SymExpr a, SymExpr b) { return sym_product({std::move(a), std::move(b)}); }

SymExpr sym_pow(SymExpr base, SymExpr exponent) {
  if (exponent.kind() == SymKind::Rational && exponent.rational_value() == 1) return base;
  if (exponent.is_zero()) return SymExpr::integer(1);
  // An exact number to a small whole power is folded; 0 to a negative power is
  // the fixed constant that a division by zero gives.
  constexpr long kFoldedPowerLimit = 64;
  if (base.kind() == SymKind::Rational && exponent.kind() == SymKind::Rational &&
      exponent.rational_value().get_den() == 1 && abs(exponent.rational_value().get_num()) <= kFoldedPowerLimit) {
    const long n = exponent.rational_value().get_num().get_si();
    if (base.is_zero()) return n > 0 ? SymExpr::integer(0) : SymExpr::complex_infinity();
    mpq_class acc = 1;
    for (long k = 0; k < (n < 0 ? -n : n); ++k) acc *= base.rational_value();
    if (n < 0) acc = 1 / acc;
    return SymExpr::rational(acc);
  }
  return SymExpr::pow_node(std::move(base), std::move(exponent));
}

SymExpr sym_expand(SymExpr e) { return e; }

SymExpr sym_substitute(SymExpr e, const std::vector<std::pair<std::string, SymExpr>>& replacements) {
  switch (e.kind()) {
    case SymKind::Symbol:
      for (const auto& [name, value] : replacements) {
        if (name == e.symbol_name()) return value;
      }
      return e;
    case SymKind::Add:
    case SymKind::Mul: {
      std::vector<SymExpr> items;
      for (const SymExpr& item : e.items()) items.push_back(sym_substitute(item, replacements));
      return e.kind() == SymKind::Add ? sym_sum(std::move(items)) : sym_product(std::move(items));
    }
    case SymKind::Pow:
      return sym_pow(sym_substitute(e.base(), replacements), sym_substitute(e.exponent(), replacements));
    case SymKind::Function:
      return SymExpr::function_node(e.function(), sym_substitute(e.argument(), replacements));
    default:
      return e;
  }
}

static std::optional<double> eval_function(FunctionKind f, double x) {
  switch (f) {
    case FunctionKind::Sin: return std::sin(x);
    case FunctionKind::Cos: return std::cos(x);
    case FunctionKind::Tan: return std::tan(x);
    case FunctionKind::Sec: return 1.0 / std::cos(x);
    case FunctionKind::Csc: return 1.0 / std::sin(x);
    case FunctionKind::Cot: return 1.0 / std::tan(x);
    case FunctionKind::Asin:
      if (x < -1.0 || x > 1.0) return std::nullopt;
      return std::asin(x);
    case FunctionKind::Acos:
      if (x < -1.0 || x > 1.0) return std::nullopt;
      return std::acos(x);
    case FunctionKind::Atan: return std::atan(x);
    case FunctionKind::Sinh: return std::sinh(x);
    case FunctionKind::Cosh: return std::cosh(x);
    case FunctionKind::Tanh: return std::tanh(x);
    case FunctionKind::Exp: return std::exp(x);
    case FunctionKind::Log:
      if (!(x > 0.0)) return std::nullopt;
      return std::log(x);
    case FunctionKind::Abs: return std::fabs(x);
  }
  return std::nullopt;
}

std::optional<double> sym_eval_float(const SymExpr& e, const SymLookup& lookup) {
  switch (e.kind()) {
    case SymKind::Rational: {
      // The nearest double (GMP's own conversion truncates).
      mpfr_t r;
      mpfr_init2(r, 53);
      mpfr_set_q(r, e.rational_value().get_mpq_t(), MPFR_RNDN);
      double d = mpfr_get_d(r, MPFR_RNDN);
      mpfr_clear(r);
      return d;
    }
    case SymKind::Pi: return 3.141592653589793;
    case SymKind::E: return 2.718281828459045;
    case SymKind::Symbol:
      if (!lookup) return std::nullopt;
      return lookup(e.symbol_name());
    case SymKind::Add:
    case SymKind::Mul: {
      double acc = e.kind() == SymKind::Add ? 0.0 : 1.0;
      for (const SymExpr& item : e.items()) {
        auto v = sym_eval_float(item, lookup);
        if (!v) return std::nullopt;
        acc = e.kind() == SymKind::Add ? acc + *v : acc * *v;
      }
      return acc;
    }
    case SymKind::Pow: {
      auto b = sym_eval_float(e.base(), lookup);
      auto x = sym_eval_float(e.exponent(), lookup);
      if (!b || !x) return std::nullopt;
      if (*b < 0.0 && std::trunc(*x) != *x) return std::nullopt;
      if (*b == 0.0 && *x < 0.0) return std::nullopt;
      return std::pow(*b, *x);
    }
    case SymKind::Function: {
      auto x = sym_eval_float(e.argument(), lookup);
      if (!x) return std::nullopt;
      return eval_function(e.function(), *x);
    }
    case SymKind::ComplexInfinity:
    case SymKind::Undefined:
      return std::nullopt;
  }
  return std::nullopt;
}

static void collect_symbols(const SymExpr& e, std::vector<std::string>& names) {
  switch (e.kind()) {
    case SymKind::Symbol:
      for (const std::string& n : names) {
        if (n == e.symbol_name()) return;
      }
      names.push_back(e.symbol_name());
      return;
    case SymKind::Add:
    case SymKind::Mul:
    case SymKind::Pow:
    case SymKind::Function:
      // A power keeps base and exponent, a function its argument, in the same list.
      for (const SymExpr& item : e.items()) collect_symbols(item, names);
      return;
    default:
      return;
  }
}

std::vector<std::string> sym_free_symbols(const SymExpr& e) {
  std::vector<std::string> names;
  collect_symbols(e, names);
  return names;
}

static std::string rational_text(const mpq_class& q) {
  std::string text = q.get_num().get_str();
  if (q.get_den() != 1) text += "/" + q.get_den().get_str();
  return text;
}

// A plain printer; the symbolic algebra brings the runtime's full notation.
std::string sym_to_string(const SymExpr& e) {
  switch (e.kind()) {
    case SymKind::Rational: return rational_text(e.rational_value());
    case SymKind::Pi: return "pi";
    case SymKind::E: return "E";
    case SymKind::Symbol: return e.symbol_name();
    case SymKind::Add:
    case SymKind::Mul: {
      std::string out;
      const char* sep = e.kind() == SymKind::Add ? " + " : "*";
      for (std::size_t k = 0; k < e.items().size(); ++k) {
        if (k) out += sep;
        const SymExpr& item = e.items()[k];
        bool wrap = e.kind() == SymKind::Mul && item.kind() == SymKind::Add;
        out += wrap ? "(" + sym_to_string(item) + ")" : sym_to_string(item);
      }
      return out;
    }
    case SymKind::Pow:
      return "(" + sym_to_string(e.base()) + ")**(" + sym_to_string(e.exponent()) + ")";
    case SymKind::Function:
      return std::string(function_kind_name(e.function())) + "(" + sym_to_string(e.argument()) + ")";
    case SymKind::ComplexInfinity: return "zoo";
    case SymKind::Undefined: return "nan";
  }
  return "nan";
}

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
