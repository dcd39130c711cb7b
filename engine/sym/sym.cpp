#include "engine/sym/sym.hpp"

#include <algorithm>
#include <map>

#include "engine/sym/sympow.hpp"
#include "engine/sym/symwork.hpp"

namespace merido {

std::string_view function_kind_name(FunctionKind kind) {
  static constexpr std::string_view names[kFunctionKindCount] = {
      "sin", "cos", "tan", "sec", "csc", "cot", "asin", "acos",
      "atan", "sinh", "cosh", "tanh", "exp", "log", "Abs",
  };
  return names[static_cast<int>(kind)];
}

SymItemsNode::SymItemsNode(std::vector<SymExpr> v) : items(std::move(v)) {
  std::uint32_t deepest = 0;
  for (const SymExpr& item : items) deepest = std::max(deepest, item.depth());
  // A depth past the 32-bit range cannot be built: the runtime refuses far
  // shallower expressions, and each level costs a node.
  depth = deepest + 1;
}

namespace {

// Every node made spends the symbolic work allowance (symwork.hpp): a step
// for itself and one for each part it holds, what making it and every later
// walk over it cost. The step is taken even past the allowance: the
// constructors and loops that look at it next stop.
Ref<const SymNode> items_node(std::vector<SymExpr> items) {
  (void)sym_work_spend(1 + items.size());
  return make_ref<SymItemsNode>(std::move(items));
}

}  // namespace

SymExpr SymExpr::rational(mpq_class q) {
  SymExpr e(SymKind::Rational);
  q.canonicalize();
  (void)sym_work_spend(1);
  e.node_ = make_ref<SymRationalNode>(std::move(q));
  return e;
}

SymExpr SymExpr::symbol(std::string name) {
  SymExpr e(SymKind::Symbol);
  e.node_ = make_ref<SymNameNode>(std::move(name));
  return e;
}

SymExpr SymExpr::add_node(std::vector<SymExpr> terms) {
  SymExpr e(SymKind::Add);
  e.node_ = items_node(std::move(terms));
  return e;
}

SymExpr SymExpr::mul_node(std::vector<SymExpr> factors) {
  SymExpr e(SymKind::Mul);
  e.node_ = items_node(std::move(factors));
  return e;
}

SymExpr SymExpr::pow_node(SymExpr base, SymExpr exponent) {
  SymExpr e(SymKind::Pow);
  std::vector<SymExpr> parts;
  parts.reserve(2);
  parts.push_back(std::move(base));
  parts.push_back(std::move(exponent));
  e.node_ = items_node(std::move(parts));
  return e;
}

SymExpr SymExpr::function_node(FunctionKind f, SymExpr argument) {
  SymExpr e(SymKind::Function);
  e.function_ = f;
  std::vector<SymExpr> parts;
  parts.push_back(std::move(argument));
  e.node_ = items_node(std::move(parts));
  return e;
}

// ---- order and equality ----

namespace {

std::strong_ordering compare_lists(const std::vector<SymExpr>& x, const std::vector<SymExpr>& y) {
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (auto c = sym_compare(x[k], y[k]); c != 0) return c;
  }
  return x.size() <=> y.size();
}

}  // namespace

std::strong_ordering sym_compare(const SymExpr& a, const SymExpr& b) {
  if (a.kind() != b.kind()) return a.kind() <=> b.kind();
  // The same shared node is the same expression.
  if (a.node() == b.node()) return std::strong_ordering::equal;
  switch (a.kind()) {
    case SymKind::Rational: {
      const int c = cmp(a.rational_value(), b.rational_value());
      return c <=> 0;
    }
    case SymKind::Symbol: {
      // std::string compares its bytes as unsigned values, a prefix first.
      const int c = a.symbol_name().compare(b.symbol_name());
      return c <=> 0;
    }
    case SymKind::Function:
      if (a.function() != b.function()) return a.function() <=> b.function();
      return sym_compare(a.argument(), b.argument());
    case SymKind::Add:
    case SymKind::Mul:
    case SymKind::Pow:  // [base, exponent]: by the base, then the exponent
      return compare_lists(a.items(), b.items());
    default:
      return std::strong_ordering::equal;
  }
}

bool sym_equal(const SymExpr& a, const SymExpr& b) {
  if (a.kind() != b.kind()) return false;
  if (a.node() == b.node()) return true;
  switch (a.kind()) {
    case SymKind::Rational: return a.rational_value() == b.rational_value();
    case SymKind::Symbol: return a.symbol_name() == b.symbol_name();
    case SymKind::Function:
      return a.function() == b.function() && sym_equal(a.argument(), b.argument());
    case SymKind::Add:
    case SymKind::Mul:
    case SymKind::Pow: {
      const auto& x = a.items();
      const auto& y = b.items();
      if (x.size() != y.size()) return false;
      for (std::size_t k = 0; k < x.size(); ++k) {
        if (!sym_equal(x[k], y[k])) return false;
      }
      return true;
    }
    default: return true;  // the constants equal themselves
  }
}

// ---- free symbols and predicates ----

void sym_free_symbols(const SymExpr& e, std::vector<std::string>& names) {
  switch (e.kind()) {
    case SymKind::Symbol:
      if (std::find(names.begin(), names.end(), e.symbol_name()) == names.end()) names.push_back(e.symbol_name());
      return;
    case SymKind::Add:
    case SymKind::Mul:
    case SymKind::Pow:
    case SymKind::Function:
      // A power visits its base, then its exponent; a function its argument.
      for (const SymExpr& item : e.items()) sym_free_symbols(item, names);
      return;
    default:
      return;
  }
}

std::vector<std::string> sym_free_symbols(const SymExpr& e) {
  std::vector<std::string> names;
  sym_free_symbols(e, names);
  return names;
}

bool sym_is_constant(const SymExpr& e) {
  switch (e.kind()) {
    case SymKind::Symbol: return false;
    case SymKind::Add:
    case SymKind::Mul:
    case SymKind::Pow:
    case SymKind::Function:
      for (const SymExpr& item : e.items()) {
        if (!sym_is_constant(item)) return false;
      }
      return true;
    default: return true;
  }
}

std::pair<mpq_class, SymExpr> sym_split_coefficient(const SymExpr& e) {
  if (e.is_rational()) return {e.rational_value(), SymExpr::integer(1)};
  if (e.kind() == SymKind::Mul && e.items()[0].is_rational()) {
    const std::vector<SymExpr>& factors = e.items();
    if (factors.size() == 2) return {factors[0].rational_value(), factors[1]};
    // The remaining factors are already in canonical order.
    return {factors[0].rational_value(), SymExpr::mul_node(std::vector<SymExpr>(factors.begin() + 1, factors.end()))};
  }
  return {mpq_class(1), e};
}

bool sym_is_one(const SymExpr& e) { return e.is_rational() && e.rational_value() == 1; }

namespace {

// The sign of the coefficient that sym_split_coefficient would give, without
// building the rest.
int coefficient_sign(const SymExpr& e) {
  if (e.is_rational()) return sgn(e.rational_value());
  if (e.kind() == SymKind::Mul && e.items()[0].is_rational()) return sgn(e.items()[0].rational_value());
  return 1;
}

}  // namespace

bool sym_looks_negative(const SymExpr& e) {
  if (coefficient_sign(e) < 0) return true;
  if (e.kind() == SymKind::Add) {
    for (const SymExpr& term : e.items()) {
      if (!term.is_rational()) return coefficient_sign(term) < 0;
    }
  }
  return false;
}

std::optional<SymExpr> sym_prefer_negated(const SymExpr& e) {
  if (!sym_looks_negative(e)) return std::nullopt;
  SymExpr n = sym_neg(e);
  if (sym_looks_negative(n) && sym_compare(n, e) > 0) return std::nullopt;
  return n;
}

// ---- sums ----

namespace {

bool any_of_kind(const std::vector<SymExpr>& items, SymKind kind) {
  return std::any_of(items.begin(), items.end(), [kind](const SymExpr& e) { return e.kind() == kind; });
}

// Once the symbolic work allowance of the entry is spent (symwork.hpp), sums
// and products give Undefined at once; the entry reports the failure.

// The elements of the nested sums (or products) in place of them.
std::vector<SymExpr> flatten(std::vector<SymExpr> items, SymKind kind) {
  if (!any_of_kind(items, kind)) return items;
  std::vector<SymExpr> flat;
  flat.reserve(items.size());
  for (SymExpr& item : items) {
    if (item.kind() == kind) {
      flat.insert(flat.end(), item.items().begin(), item.items().end());
    } else {
      flat.push_back(std::move(item));
    }
  }
  return flat;
}

void stable_sort_canonical(std::vector<SymExpr>& items) { std::stable_sort(items.begin(), items.end(), SymLess()); }

// The base under which a product files a factor: a power's base, E for exp,
// else the factor itself.
SymExpr factor_base(const SymExpr& f) {
  if (f.kind() == SymKind::Pow) return f.base();
  if (f.is_function(FunctionKind::Exp)) return SymExpr::e();
  return f;
}

// Whether a product files `f` under `base`, without building the base.
bool filed_under(const SymExpr& f, const SymExpr& base) {
  if (f.kind() == SymKind::Pow) return sym_equal(f.base(), base);
  if (f.is_function(FunctionKind::Exp)) return base.kind() == SymKind::E;
  return sym_equal(f, base);
}

bool shares_a_base(const std::vector<SymExpr>& factors) {
  std::vector<SymExpr> keys;
  keys.reserve(factors.size());
  for (const SymExpr& f : factors) keys.push_back(factor_base(f));
  std::sort(keys.begin(), keys.end(), SymLess());
  return std::adjacent_find(keys.begin(), keys.end(),
                            [](const SymExpr& a, const SymExpr& b) { return sym_equal(a, b); }) != keys.end();
}

}  // namespace

SymExpr sym_coeff_term(const mpq_class& c, SymExpr key) {
  if (sgn(c) == 0) return SymExpr::integer(0);
  if (sym_is_one(key)) return SymExpr::rational(c);
  if (c == 1) return key;
  if (key.kind() == SymKind::Add) {
    std::vector<SymExpr> terms;
    terms.reserve(key.items().size());
    for (const SymExpr& t : key.items()) terms.push_back(sym_product({SymExpr::rational(c), t}));
    return sym_sum(std::move(terms));
  }
  std::vector<SymExpr> factors;
  if (key.kind() == SymKind::Mul) {
    factors.reserve(key.items().size() + 1);
    factors.push_back(SymExpr::rational(c));
    factors.insert(factors.end(), key.items().begin(), key.items().end());
  } else {
    factors.push_back(SymExpr::rational(c));
    factors.push_back(std::move(key));
  }
  return SymExpr::mul_node(std::move(factors));
}

SymExpr sym_sum(std::vector<SymExpr> terms) {
  // Flatten one level: a canonical sum holds no sum.
  std::vector<SymExpr> flat = flatten(std::move(terms), SymKind::Add);
  if (!sym_work_spend(flat.size())) return SymExpr::undefined();
  if (any_of_kind(flat, SymKind::Undefined)) return SymExpr::undefined();
  const auto infinities = std::count_if(flat.begin(), flat.end(),
                                        [](const SymExpr& e) { return e.kind() == SymKind::ComplexInfinity; });
  if (infinities >= 2) return SymExpr::undefined();
  if (infinities == 1) return SymExpr::complex_infinity();
  // Numbers into one accumulator, like terms into one coefficient each.
  mpq_class number = 0;
  std::map<SymExpr, mpq_class, SymLess> like;
  for (SymExpr& t : flat) {
    if (t.is_rational()) {
      number += t.rational_value();
      if (!sym_work_number(number)) return SymExpr::undefined();
      continue;
    }
    auto [c, key] = sym_split_coefficient(t);
    auto [it, inserted] = like.try_emplace(std::move(key), c);
    if (!inserted) {
      it->second += c;
      if (!sym_work_number(it->second)) return SymExpr::undefined();
    }
  }
  // The numeric term stands first; like terms that cancel are dropped.
  std::vector<SymExpr> out;
  out.reserve(like.size() + 1);
  if (sgn(number) != 0) out.push_back(SymExpr::rational(std::move(number)));
  for (auto& [key, c] : like) {
    if (sgn(c) != 0) out.push_back(sym_coeff_term(c, key));
  }
  if (out.empty()) return SymExpr::integer(0);
  if (out.size() == 1) return std::move(out[0]);
  stable_sort_canonical(out);
  return SymExpr::add_node(std::move(out));
}

// ---- products ----

SymExpr sym_product(std::vector<SymExpr> factors) {
  std::vector<SymExpr> flat = flatten(std::move(factors), SymKind::Mul);
  if (!sym_work_spend(flat.size())) return SymExpr::undefined();
  // Undefined wins; then a zero (zero times zoo is undefined); then zoo.
  if (any_of_kind(flat, SymKind::Undefined)) return SymExpr::undefined();
  const bool has_infinity = any_of_kind(flat, SymKind::ComplexInfinity);
  if (std::any_of(flat.begin(), flat.end(), [](const SymExpr& e) { return e.is_zero(); })) {
    return has_infinity ? SymExpr::undefined() : SymExpr::integer(0);
  }
  if (has_infinity) return SymExpr::complex_infinity();
  // Like bases collect their exponents; E and exp(a) share the base E.
  mpq_class coefficient = 1;
  std::map<SymExpr, std::vector<SymExpr>, SymLess> bases;
  for (SymExpr& f : flat) {
    if (f.is_rational()) {
      coefficient *= f.rational_value();
      if (!sym_work_number(coefficient)) return SymExpr::undefined();
    } else if (f.kind() == SymKind::Pow) {
      bases[f.base()].push_back(f.exponent());
    } else if (f.is_function(FunctionKind::Exp)) {
      bases[SymExpr::e()].push_back(f.argument());
    } else {
      bases[std::move(f)].push_back(SymExpr::integer(1));
    }
  }
  // Each base to the sum of its exponents. A power may come back under
  // another base (Abs(u)**2 is u**2, (2*x)**1 is 2*x, 12**(1/2) is
  // 2*sqrt(3)); such a factor may share its base with one already there.
  std::vector<SymExpr> out;
  out.reserve(bases.size());
  bool moved = false;
  for (auto& [base, exponents] : bases) {
    // A single exponent is its own canonical sum.
    SymExpr exponent = exponents.size() == 1 ? std::move(exponents[0]) : sym_sum(std::move(exponents));
    SymExpr f = sym_pow(base, std::move(exponent));
    switch (f.kind()) {
      case SymKind::Rational:
        coefficient *= f.rational_value();
        if (!sym_work_number(coefficient)) return SymExpr::undefined();
        break;
      case SymKind::Mul: {
        const std::vector<SymExpr>& parts = f.items();
        std::size_t from = 0;
        if (parts[0].is_rational()) {
          coefficient *= parts[0].rational_value();
          if (!sym_work_number(coefficient)) return SymExpr::undefined();
          from = 1;
        }
        out.insert(out.end(), parts.begin() + static_cast<std::ptrdiff_t>(from), parts.end());
        moved = true;
        break;
      }
      case SymKind::ComplexInfinity:
        return SymExpr::complex_infinity();
      case SymKind::Undefined:
        // Exponents that add up to an undefined value (two infinite ones):
        // the product is undefined rather than a product holding Undefined.
        return SymExpr::undefined();
      default:
        if (!moved && !filed_under(f, base)) moved = true;
        out.push_back(std::move(f));
    }
  }
  // Two factors of one base merge again, until no two share one: the form is
  // then the same whatever the order or grouping of the factors. Every round
  // rebuilds bases as parts of the bases before, so the rounds end.
  if (moved && shares_a_base(out)) {
    out.insert(out.begin(), SymExpr::rational(std::move(coefficient)));
    return sym_product(std::move(out));
  }
  if (sgn(coefficient) == 0) return SymExpr::integer(0);
  if (out.empty()) return SymExpr::rational(std::move(coefficient));
  if (out.size() == 1 && coefficient == 1) return std::move(out[0]);
  if (out.size() == 1 && out[0].kind() == SymKind::Add) {
    // A number times one sum is distributed: 2*(x + 1) is 2*x + 2.
    std::vector<SymExpr> terms;
    terms.reserve(out[0].items().size());
    for (const SymExpr& t : out[0].items()) terms.push_back(sym_product({SymExpr::rational(coefficient), t}));
    return sym_sum(std::move(terms));
  }
  stable_sort_canonical(out);
  if (coefficient != 1) out.insert(out.begin(), SymExpr::rational(std::move(coefficient)));
  return SymExpr::mul_node(std::move(out));
}

SymExpr sym_mul(SymExpr a, SymExpr b) {
  std::vector<SymExpr> factors;
  factors.reserve(2);
  factors.push_back(std::move(a));
  factors.push_back(std::move(b));
  return sym_product(std::move(factors));
}

SymExpr sym_neg(SymExpr a) { return sym_mul(SymExpr::integer(-1), std::move(a)); }

SymExpr sym_div(SymExpr a, SymExpr b) { return sym_mul(std::move(a), sym_pow(std::move(b), SymExpr::integer(-1))); }

std::optional<SymExpr> poly_nonzero_term(std::span<const mpq_class> coeffs, std::size_t& pos, const SymExpr& gen) {
  while (pos < coeffs.size() && sgn(coeffs[pos]) == 0) ++pos;
  if (pos >= coeffs.size()) return std::nullopt;
  const std::size_t i = pos++;
  return sym_mul(SymExpr::rational(coeffs[i]), sym_pow(gen, SymExpr::rational(mpq_class(mpz_class(i)))));
}

}  // namespace merido
