#include "engine/runtime/pycmp.hpp"

#include <mpfr.h>

#include <cmath>

#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {

namespace {

// How deeply nested containers may be compared. A list that contains itself
// would otherwise recurse until the stack runs out.
constexpr int kMaxCompareDepth = 1000;

enum class Eq { No, Yes, TooDeep };

Eq eq_at(const PyValue& a, const PyValue& b, int depth);

bool is_real_machine(const PyValue& v) {
  return v.is_bool() || v.is_int() || v.is_big_int() || v.is_float();
}
bool is_small_int(const PyValue& v) { return v.is_bool() || v.is_int(); }

std::int64_t small_int(const PyValue& v) { return v.is_bool() ? (v.as_bool() ? 1 : 0) : v.as_int(); }

Ordering compare_ints(std::int64_t x, std::int64_t y) {
  return x < y ? Ordering::Less : x > y ? Ordering::Greater : Ordering::Equal;
}

Ordering from_sign(int c) { return c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal; }

Ordering compare_exact(const mpq_class& x, const mpq_class& y) { return from_sign(cmp(x, y)); }

// Items compared pairwise in order, stopping at the first difference.
Eq sequence_eq(const std::vector<PyValue>& x, const std::vector<PyValue>& y, int depth) {
  if (x.size() != y.size()) return Eq::No;
  for (std::size_t k = 0; k < x.size(); ++k) {
    // Re-read the size: an item's comparison never changes a container, but the
    // index must stay in bounds whatever happens.
    if (k >= x.size() || k >= y.size()) return Eq::No;
    const Eq e = eq_at(x[k], y[k], depth);
    if (e != Eq::Yes) return e;
  }
  return Eq::Yes;
}

Eq set_eq(const std::vector<PyValue>& x, const std::vector<PyValue>& y, int depth) {
  if (x.size() != y.size()) return Eq::No;
  for (const PyValue& item : x) {
    bool found = false;
    for (const PyValue& other : y) {
      const Eq e = eq_at(item, other, depth);
      if (e == Eq::TooDeep) return e;
      if (e == Eq::Yes) {
        found = true;
        break;
      }
    }
    if (!found) return Eq::No;
  }
  return Eq::Yes;
}

Eq dict_eq(const std::vector<PyPair>& x, const std::vector<PyPair>& y, int depth) {
  if (x.size() != y.size()) return Eq::No;
  for (const PyPair& pair : x) {
    bool found = false;
    for (const PyPair& other : y) {
      const Eq k = eq_at(pair.first, other.first, depth);
      if (k == Eq::TooDeep) return k;
      if (k == Eq::No) continue;
      const Eq v = eq_at(pair.second, other.second, depth);
      if (v == Eq::TooDeep) return v;
      if (v == Eq::Yes) {
        found = true;
        break;
      }
    }
    if (!found) return Eq::No;
  }
  return Eq::Yes;
}

bool poly_eq(const Poly& p, const Poly& q) {
  if (p.gen != q.gen || p.coeffs != q.coeffs) return false;
  if (p.expr_coeffs.has_value() != q.expr_coeffs.has_value()) return false;
  if (!p.expr_coeffs) return true;
  if (p.expr_coeffs->size() != q.expr_coeffs->size()) return false;
  for (std::size_t k = 0; k < p.expr_coeffs->size(); ++k) {
    if (!sym_eq((*p.expr_coeffs)[k], (*q.expr_coeffs)[k])) return false;
  }
  return true;
}

Eq from_bool(bool b) { return b ? Eq::Yes : Eq::No; }

// One side of an exact comparison in the small form: a small Fraction, an
// int, a bool, or a float whose binary value is small.
std::optional<SmallFraction> small_side(const PyValue& v) {
  if (v.is_float()) return small_fraction_of_double(v.as_float());
  return small_fraction_of(v);
}

Eq eq_at(const PyValue& a, const PyValue& b, int depth) {
  if (depth > kMaxCompareDepth) return Eq::TooDeep;
  ++depth;
  // Two floats or two ints, as the machine numbers' case below compares them.
  if (a.kind() == b.kind()) {
    if (a.is_float()) return from_bool(a.as_float() == b.as_float());
    if (a.is_int()) return from_bool(a.as_int() == b.as_int());
  }
  // A small Fraction with a small Fraction, an int or a bool, as the exact
  // case below compares them. Each value has one form, so the pairs decide.
  if (a.is_fraction() || b.is_fraction()) {
    const std::optional<SmallFraction> x = small_fraction_of(a);
    const std::optional<SmallFraction> y = small_fraction_of(b);
    if (x && y) return from_bool(*x == *y);
  }
  // None equals only None.
  if (a.is_none()) return from_bool(b.is_none());
  // Two strings: the same object or the same text.
  if (a.is_str() && b.is_str()) return from_bool(a.object() == b.object() || a.as_str() == b.as_str());
  // Lists with lists and tuples with tuples, item by item.
  if (a.is_list() && b.is_list()) return sequence_eq(a.list_items(), b.list_items(), depth);
  if (a.is_tuple() && b.is_tuple()) return sequence_eq(a.tuple_items(), b.tuple_items(), depth);
  // Two sets, by their items.
  if (a.is_set() && b.is_set()) return set_eq(a.set_items(), b.set_items(), depth);
  // Two polynomials.
  if (a.is_poly() && b.is_poly()) return from_bool(poly_eq(py_poly_of(a), py_poly_of(b)));
  // An mpf with any number, in MPFR.
  if (a.is_mpf() || b.is_mpf()) return from_bool(py_mpf_cmp(a, b) == Ordering::Equal);
  // A polynomial equals nothing else.
  if (a.is_poly() || b.is_poly()) return Eq::No;
  // A symbolic value: both sides as expressions, equal in structure.
  if (a.is_sym() || b.is_sym()) {
    auto x = py_sym_operand(a);
    auto y = py_sym_operand(b);
    return from_bool(x && y && sym_eq(*x, *y));
  }
  // Two dicts, by their pairs.
  if (a.is_dict() && b.is_dict()) return dict_eq(a.dict_pairs(), b.dict_pairs(), depth);
  // A complex with a number: both parts equal.
  if (a.is_complex() || b.is_complex()) {
    auto x = py_as_complex(a);
    auto y = py_as_complex(b);
    if (x && y) return from_bool(x->first == y->first && x->second == y->second);
  }
  // A big int or a Fraction on either side: exactly.
  if (a.is_big_int() || a.is_fraction() || b.is_big_int() || b.is_fraction()) {
    auto c = py_exact_cmp(a, b);
    return from_bool(!c.is_error() && c.value() == Ordering::Equal);
  }
  // Ints, bools and floats on the machine.
  if (is_real_machine(a) && is_real_machine(b)) {
    if (is_small_int(a) && is_small_int(b)) return from_bool(small_int(a) == small_int(b));
    // An int meets a float as a double: 2^53 + 1 equals the float 2^53.
    return from_bool(MUST(py_as_f64(a)) == MUST(py_as_f64(b)));
  }
  // Anything else is unequal.
  return Eq::No;
}

// An exact rational of one side of py_exact_cmp; nothing marks a NaN.
PyResultOf<std::optional<mpq_class>> exact_side(const PyValue& v) {
  if (v.is_float()) {
    if (std::isnan(v.as_float())) return std::optional<mpq_class>();
    return std::optional<mpq_class>(TRY(py_as_integer_ratio(v.as_float())));
  }
  auto q = py_to_rational(v);
  if (!q) return unsupported_operand("<");
  return std::optional<mpq_class>(std::move(*q));
}

bool is_float_inf(const PyValue& v) { return v.is_float() && std::isinf(v.as_float()); }

PyResultOf<Ordering> order_of_doubles(const PyValue& a, const PyValue& b) {
  const double x = TRY(py_as_f64(a));
  const double y = TRY(py_as_f64(b));
  if (std::isnan(x) || std::isnan(y)) return PyError::unsupported("nan");
  return x < y ? Ordering::Less : x > y ? Ordering::Greater : Ordering::Equal;
}

// The items are read in place: neither == nor the order of two items changes
// a container, so the sequences are the same at every step.
PyResultOf<Ordering> order_sequences(const std::vector<PyValue>& x, const std::vector<PyValue>& y) {
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (!py_eq(x[k], y[k])) return py_order(x[k], y[k]);
  }
  return compare_ints(static_cast<std::int64_t>(x.size()), static_cast<std::int64_t>(y.size()));
}

PyValue bool_value(bool b) { return PyValue::from_bool(b); }

bool is_le_number(const PyValue& v) { return is_real_machine(v) || v.is_mpf(); }

}  // namespace

bool detail::eq_general(const PyValue& a, const PyValue& b) { return eq_at(a, b, 0) == Eq::Yes; }

PyResultOf<bool> py_eq_checked(const PyValue& a, const PyValue& b) {
  const Eq e = eq_at(a, b, 0);
  if (e == Eq::TooDeep) return PyError::other("maximum recursion depth exceeded in comparison");
  return e == Eq::Yes;
}

bool sym_eq(const SymExpr& a, const SymExpr& b) { return sym_equal(a, b); }

PyResultOf<std::optional<Ordering>> py_exact_cmp(const PyValue& a, const PyValue& b) {
  using Answer = std::optional<Ordering>;
  if (is_float_inf(b)) return Answer(b.as_float() > 0 ? Ordering::Less : Ordering::Greater);
  if (is_float_inf(a)) return Answer(a.as_float() > 0 ? Ordering::Greater : Ordering::Less);
  if (const std::optional<SmallFraction> x = small_side(a)) {
    if (const std::optional<SmallFraction> y = small_side(b)) return Answer(from_sign(small_fraction_cmp(*x, *y)));
  }
  const auto x = TRY(exact_side(a));
  const auto y = TRY(exact_side(b));
  if (!x || !y) return Answer();
  return Answer(compare_exact(*x, *y));
}

std::optional<Ordering> py_mpf_cmp(const PyValue& a, const PyValue& b) {
  auto x = py_to_mpf(a);
  auto y = py_to_mpf(b);
  if (!x || !y) return std::nullopt;
  mpfr_srcptr p = py_mpf_of(*x);
  mpfr_srcptr q = py_mpf_of(*y);
  if (mpfr_nan_p(p) || mpfr_nan_p(q)) return std::nullopt;
  const int c = mpfr_cmp(p, q);  // infinities order as expected, equal infinities are equal
  return c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal;
}

PyResultOf<Ordering> py_order(const PyValue& a, const PyValue& b) {
  // Two floats, as order_of_doubles orders them.
  if (a.is_float() && b.is_float()) {
    const double x = a.as_float(), y = b.as_float();
    if (std::isnan(x) || std::isnan(y)) [[unlikely]] return PyError::unsupported("nan");
    return x < y ? Ordering::Less : x > y ? Ordering::Greater : Ordering::Equal;
  }
  // Two small ints.
  if (is_small_int(a) && is_small_int(b)) return compare_ints(small_int(a), small_int(b));
  // An mpf on either side, in MPFR; a NaN or a non-number has no order.
  if (a.is_mpf() || b.is_mpf()) {
    auto c = py_mpf_cmp(a, b);
    if (!c) return PyError::unsupported("nan or not a number");
    return *c;
  }
  const bool symbolic = a.is_sym() || b.is_sym();
  // A big int or a Fraction on either side, exactly, unless a side is symbolic.
  if (!symbolic && (a.is_big_int() || a.is_fraction() || b.is_big_int() || b.is_fraction())) {
    auto c = TRY(py_exact_cmp(a, b));
    if (!c) return PyError::unsupported("nan");
    return *c;
  }
  // Not two machine numbers: strings and sequences have their order, the rest
  // none.
  if (!symbolic && !(is_real_machine(a) && is_real_machine(b))) {
    if (a.is_str() && b.is_str()) return from_sign(a.as_str().compare(b.as_str()));
    if (a.is_list() && b.is_list()) return order_sequences(a.list_items(), b.list_items());
    if (a.is_tuple() && b.is_tuple()) return order_sequences(a.tuple_items(), b.tuple_items());
    return PyError::type("'<' not supported");
  }
  // Machine numbers, as doubles.
  return order_of_doubles(a, b);
}

bool py_set_subset(const PyValue& a, const PyValue& b) {
  for (const PyValue& item : a.set_items()) {
    bool found = false;
    for (const PyValue& other : b.set_items()) {
      if (py_eq(item, other)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

PyResult detail::lt_stepped(const PyValue& a, const PyValue& b) {
  // Sets: a proper subset; a set with anything else has no order.
  if (a.is_set() || b.is_set()) {
    if (!(a.is_set() && b.is_set())) return unsupported_operand("<");
    return bool_value(py_set_subset(a, b) && !py_set_subset(b, a));
  }
  // An mpf on either side, in MPFR (False with a NaN).
  if (a.is_mpf() || b.is_mpf()) return bool_value(py_mpf_cmp(a, b) == Ordering::Less);
  // Machine numbers: exactly where an int is big or both are small ints, else
  // as doubles.
  if (is_real_machine(a) && is_real_machine(b)) {
    if (a.is_big_int() || b.is_big_int() || (is_small_int(a) && is_small_int(b))) {
      return bool_value(TRY(py_order(a, b)) == Ordering::Less);
    }
    return bool_value(MUST(py_as_f64(a)) < MUST(py_as_f64(b)));  // False with a NaN
  }
  // Everything else through the ordering.
  return bool_value(TRY(py_order(a, b)) == Ordering::Less);
}

PyResult detail::le_stepped(const PyValue& a, const PyValue& b) {
  // Sets: a subset; a set with anything else has no order.
  if (a.is_set() || b.is_set()) {
    if (!(a.is_set() && b.is_set())) return unsupported_operand("<=");
    return bool_value(py_set_subset(a, b));
  }
  // Numbers: exactly where a double could round, else as doubles.
  if (is_le_number(a) && is_le_number(b)) {
    const bool exact = (is_small_int(a) && (is_small_int(b) || b.is_big_int())) || a.is_big_int() ||
                       ((a.is_float() || a.is_mpf()) && b.is_big_int());
    if (exact) {
      const Ordering o = TRY(py_order(a, b));
      return bool_value(o != Ordering::Greater);
    }
    // An mpf is compared at double precision here.
    return bool_value(TRY(py_as_f64(a)) <= TRY(py_as_f64(b)));
  }
  // Everything else through the ordering.
  const Ordering o = TRY(py_order(a, b));
  return bool_value(o != Ordering::Greater);
}

PyResult py_contains(const PyValue& container, const PyValue& item) {
  if (container.is_str()) {
    if (!item.is_str()) return PyError::type("a str is required");
    return bool_value(container.as_str().find(item.as_str()) != std::string::npos);
  }
  if (container.is_dict()) {
    for (const PyPair& pair : container.dict_pairs()) {
      if (py_eq(pair.first, item)) return bool_value(true);
    }
    return bool_value(false);
  }
  const std::vector<PyValue> items = TRY(py_iter_collect(container));
  for (const PyValue& element : items) {
    if (py_eq(element, item)) return bool_value(true);
  }
  return bool_value(false);
}

std::vector<PyValue> py_distinct_values(std::vector<PyValue> values) {
  // Compacted in place: the values kept so far are the prefix [0, kept), and
  // each later value is compared with them in the same order as before.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    bool seen = false;
    for (std::size_t k = 0; k < kept; ++k) {
      if (py_eq(values[k], values[i])) {
        seen = true;
        break;
      }
    }
    if (seen) continue;
    if (i != kept) values[kept] = std::move(values[i]);
    ++kept;
  }
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(kept), values.end());
  return values;
}

}  // namespace merido
