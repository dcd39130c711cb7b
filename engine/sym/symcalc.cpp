/*
 * Computes derivatives, expansions and substitutions by recursive walks over a SymExpr tree,
 * rebuilding each result through sym_sum, sym_product, sym_pow and sym_func. sym_diff and
 * sym_substitute spend one unit of the work allowance per node they visit, and give Undefined once
 * it is spent. sym_expand multiplies factors into an accumulator one at a time through
 * expand_product. expand_product charges for all its pairwise products up front, and expands again
 * any product whose merged powers rebuilt a sum.
 */
#include "engine/sym/symcalc.hpp"

#include <bit>

#include "engine/sym/sympow.hpp"
#include "engine/sym/symwork.hpp"

namespace merido {

namespace {

bool spend_node() { return sym_work_spend(1); }

SymExpr one() { return SymExpr::integer(1); }

SymExpr add(SymExpr a, SymExpr b) { return sym_sum({std::move(a), std::move(b)}); }
// Subtraction is a two-term sum with the second term negated, so like terms can cancel in the
// canonical sum.
SymExpr sub(SymExpr a, SymExpr b) { return sym_sum({std::move(a), sym_neg(std::move(b))}); }
SymExpr square(SymExpr a) { return sym_pow(std::move(a), SymExpr::integer(2)); }
SymExpr fn(FunctionKind k, const SymExpr& a) { return sym_func(k, a); }

// d/da of f(a), the chain rule's outer factor.
SymExpr outer_derivative(FunctionKind kind, const SymExpr& a) {
  using F = FunctionKind;
  switch (kind) {
    case F::Sin: return fn(F::Cos, a);
    case F::Cos: return sym_neg(fn(F::Sin, a));
    case F::Tan: return add(one(), square(fn(F::Tan, a)));
    case F::Sec: return sym_mul(fn(F::Sec, a), fn(F::Tan, a));
    case F::Csc: return sym_neg(sym_mul(fn(F::Cot, a), fn(F::Csc, a)));
    case F::Cot: return sym_neg(add(one(), square(fn(F::Cot, a))));
    // Asin gives (1 - a**2)**(-1/2), with the exponent as an exact rational rather than a square
    // root call.
    case F::Asin: return sym_pow(sub(one(), square(a)), SymExpr::rational(mpq_class(-1, 2)));
    case F::Acos: return sym_neg(sym_pow(sub(one(), square(a)), SymExpr::rational(mpq_class(-1, 2))));
    case F::Atan: return sym_pow(add(one(), square(a)), SymExpr::integer(-1));
    case F::Sinh: return fn(F::Cosh, a);
    case F::Cosh: return fn(F::Sinh, a);
    case F::Tanh: return sub(one(), square(fn(F::Tanh, a)));
    case F::Exp: return fn(F::Exp, a);
    case F::Log: return sym_pow(a, SymExpr::integer(-1));
    // Abs gives a / |a|, which is the sign of a wherever a is nonzero.
    case F::Abs: return sym_mul(a, sym_pow(fn(F::Abs, a), SymExpr::integer(-1)));
  }
  // A kind that the switch does not list gives Undefined.
  return SymExpr::undefined();
}

}  // namespace

SymExpr sym_diff(const SymExpr& e, std::string_view x) {
  // The node is charged before the kind is examined, so running out at any depth gives Undefined
  // for that subtree.
  if (!spend_node()) return SymExpr::undefined();
  switch (e.kind()) {
    // The name must match x exactly; any other symbol is a constant here.
    case SymKind::Symbol: return SymExpr::integer(e.symbol_name() == x ? 1 : 0);
    case SymKind::Rational:
    case SymKind::Pi:
    case SymKind::E: return SymExpr::integer(0);
    case SymKind::ComplexInfinity:
    case SymKind::Undefined: return SymExpr::undefined();
    case SymKind::Add: {
      std::vector<SymExpr> terms;
      terms.reserve(e.items().size());
      for (const SymExpr& t : e.items()) terms.push_back(sym_diff(t, x));
      return sym_sum(std::move(terms));
    }
    case SymKind::Mul: {
      // The product rule; a factor whose derivative is zero adds no term.
      const std::vector<SymExpr>& f = e.items();
      std::vector<SymExpr> terms;
      // Term j is the other factors times f[j]'. For x*sin(x), j=0 gives sin(x)*1 and j=1 gives
      // x*cos(x).
      for (std::size_t j = 0; j < f.size(); ++j) {
        SymExpr d = sym_diff(f[j], x);
        if (d.is_zero()) continue;
        std::vector<SymExpr> factors;
        factors.reserve(f.size());
        for (std::size_t k = 0; k < f.size(); ++k) {
          if (k != j) factors.push_back(f[k]);
        }
        factors.push_back(std::move(d));
        terms.push_back(sym_product(std::move(factors)));
      }
      return sym_sum(std::move(terms));
    }
    case SymKind::Pow: {
      const SymExpr& b = e.base();
      const SymExpr& y = e.exponent();
      SymExpr db = sym_diff(b, x);
      SymExpr dy = sym_diff(y, x);
      // An exponent that depends on x needs the logarithmic form. For x**x, dy=1 and db=1, giving
      // x**x*(log(x) + x*1/x).
      if (!dy.is_zero()) {
        // b**y * (dy*log(b) + y*db/b)
        SymExpr s = sym_sum({sym_mul(std::move(dy), fn(FunctionKind::Log, b)), sym_div(sym_mul(y, std::move(db)), b)});
        return sym_mul(sym_pow(b, y), std::move(s));
      }
      // y * b**(y - 1) * db
      return sym_product({y, sym_pow(b, sym_sum({y, sym_neg(one())})), std::move(db)});
    }
    case SymKind::Function: {
      SymExpr da = sym_diff(e.argument(), x);
      // A constant argument returns 0 directly, without building the outer derivative.
      if (da.is_zero()) return SymExpr::integer(0);
      return sym_mul(outer_derivative(e.function(), e.argument()), std::move(da));
    }
  }
  return SymExpr::undefined();
}

// Returns a copy of the terms.
std::vector<SymExpr> sum_terms(const std::vector<SymExpr>& terms) { return terms; }

// Swapping with an empty vector frees the storage as well as the elements, which clear() would
// not.
void drop_sym_bindings(std::vector<SubsBinding>& bindings) { std::vector<SubsBinding>().swap(bindings); }

namespace {

// A whole power from 1 to 64 of a sum, which sym_expand multiplies out.
bool is_expandable_power(const SymExpr& e) {
  if (e.kind() != SymKind::Pow || e.base().kind() != SymKind::Add || !e.exponent().is_rational()) return false;
  const mpq_class& n = e.exponent().rational_value();
  // Only whole exponents from 1 to kMaxExpandPower (64) qualify, so x**(1/2) or (x+1)**65 stay as
  // they are.
  return n.get_den() == 1 && n >= 1 && n <= kMaxExpandPower;
}

// A product of two expanded terms can still hold a sum: merging the powers of
// one base rebuilds it (sqrt(x + 1)*sqrt(x + 1) is x + 1, Abs(x + 1)**2 is
// (x + 1)**2). Such a product is expanded again.
bool holds_unexpanded(const SymExpr& e) {
  switch (e.kind()) {
    case SymKind::Pow: return is_expandable_power(e);
    case SymKind::Mul:
      for (const SymExpr& f : e.items()) {
        // A bare sum among the factors means the product still needs distributing.
        if (f.kind() == SymKind::Add || is_expandable_power(f)) return true;
      }
      return false;
    case SymKind::Add:
      for (const SymExpr& t : e.items()) {
        if (holds_unexpanded(t)) return true;
      }
      return false;
    default: return false;
  }
}

}  // namespace

SymExpr expand_product(const SymExpr& a, const SymExpr& b) {
  // An operand that is not a sum counts as a single term.
  const std::vector<SymExpr> ta = a.kind() == SymKind::Add ? sum_terms(a.items()) : std::vector<SymExpr>{a};
  const std::vector<SymExpr> tb = b.kind() == SymKind::Add ? sum_terms(b.items()) : std::vector<SymExpr>{b};
  // Every product is counted before the first is built, with what collecting
  // them into one sum costs: each finds its like terms among all the others.
  const std::uint64_t count = static_cast<std::uint64_t>(ta.size()) * tb.size();
  // The cost is count times bit_width(count). For 3 terms by 4 terms, count is 12, bit_width is 4,
  // and 48 units are spent. Running short gives Undefined before any product is built.
  if (!sym_work_spend(count * static_cast<std::uint64_t>(std::bit_width(count)))) return SymExpr::undefined();
  std::vector<SymExpr> products;
  products.reserve(ta.size() * tb.size());
  for (const SymExpr& s : ta) {
    for (const SymExpr& t : tb) {
      SymExpr p = sym_mul(s, t);
      // Expanding again covers cases like sqrt(x+1)*sqrt(x+1), which sym_mul merges back into x +
      // 1.
      if (holds_unexpanded(p)) p = sym_expand(p);
      products.push_back(std::move(p));
    }
  }
  return sym_sum(std::move(products));
}

SymExpr sym_expand(const SymExpr& e) {
  switch (e.kind()) {
    case SymKind::Add: {
      std::vector<SymExpr> terms;
      terms.reserve(e.items().size());
      for (const SymExpr& t : e.items()) terms.push_back(sym_expand(t));
      return sym_sum(std::move(terms));
    }
    case SymKind::Mul: {
      // Starting from 1 lets the first factor pass through expand_product as 1 times its own
      // terms.
      SymExpr acc = one();
      for (const SymExpr& f : e.items()) acc = expand_product(acc, sym_expand(f));
      return acc;
    }
    case SymKind::Pow: {
      SymExpr eb = sym_expand(e.base());
      const SymExpr& y = e.exponent();
      if (eb.kind() == SymKind::Add && y.is_rational() && y.rational_value().get_den() == 1 &&
          y.rational_value() >= 1 && y.rational_value() <= kMaxExpandPower) {
        SymExpr acc = one();
        // Multiplies the expanded base in n times. (x+1)**3 takes three expand_product calls, each
        // charged separately.
        for (long k = y.rational_value().get_num().get_si(); k > 0; --k) acc = expand_product(acc, eb);
        return acc;
      }
      // A power that is out of range, or whose base is not a sum, keeps its exponent over the
      // expanded base.
      return sym_pow(std::move(eb), y);
    }
    case SymKind::Function: return sym_func(e.function(), sym_expand(e.argument()));
    default: return e;
  }
}

SymExpr sym_substitute(const SymExpr& e, const std::vector<SubsBinding>& bindings) {
  if (!spend_node()) return SymExpr::undefined();
  switch (e.kind()) {
    case SymKind::Symbol:
      // Bindings are scanned in order, so the first one with a matching name wins, and its value
      // is not searched again.
      for (const SubsBinding& b : bindings) {
        if (b.name == e.symbol_name()) return b.value;
      }
      return e;
    case SymKind::Add:
    case SymKind::Mul: {
      std::vector<SymExpr> items;
      items.reserve(e.items().size());
      for (const SymExpr& item : e.items()) items.push_back(sym_substitute(item, bindings));
      // Rebuilding through sym_sum or sym_product lets substituted values combine, for example
      // with like terms.
      return e.kind() == SymKind::Add ? sym_sum(std::move(items)) : sym_product(std::move(items));
    }
    case SymKind::Pow: return sym_pow(sym_substitute(e.base(), bindings), sym_substitute(e.exponent(), bindings));
    case SymKind::Function: return sym_func(e.function(), sym_substitute(e.argument(), bindings));
    default: return e;
  }
}

}  // namespace merido
