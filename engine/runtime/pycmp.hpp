// Equality, ordering and membership of runtime values.
//
// Numbers of different kinds compare across kinds; each rule fixes when the
// comparison is exact and when it goes through doubles, because procedures'
// results depend on it. Containers are searched by linear scans with py_eq.
#pragma once

#include <optional>
#include <vector>

#include "engine/runtime/py.hpp"
#include "engine/sym/sym.hpp"

namespace merido {

enum class Ordering { Less, Equal, Greater };

// Structural equality: the == of procedures and of every lookup. Never fails;
// two values nested too deeply to compare (a list that contains itself) are
// unequal here.
inline bool py_eq(const PyValue& a, const PyValue& b);

// As py_eq, but a comparison nested deeper than the runtime allows fails with
// Other "maximum recursion depth exceeded in comparison" instead of answering.
PyResultOf<bool> py_eq_checked(const PyValue& a, const PyValue& b);

// The three-way order used by sorting, min and max.
PyResultOf<Ordering> py_order(const PyValue& a, const PyValue& b);

// < and <=: each takes a work step first, then gives a bool value.
// Two floats and two ints are answered in line, after the step.
inline PyResult py_lt(const PyValue& a, const PyValue& b);
inline PyResult py_le(const PyValue& a, const PyValue& b);

// The `in` operator: whether `item` is in `container`, as a bool value.
PyResult py_contains(const PyValue& container, const PyValue& item);

// The values in order, each dropped when it equals one already kept: the
// payload of a new set.
std::vector<PyValue> py_distinct_values(std::vector<PyValue> values);

// Whether every item of set `a` equals some item of set `b`.
bool py_set_subset(const PyValue& a, const PyValue& b);

// The exact comparison of two real numbers; nothing when a NaN is involved.
PyResultOf<std::optional<Ordering>> py_exact_cmp(const PyValue& a, const PyValue& b);

// Both sides as mpf values; nothing when either cannot be one or is a NaN.
std::optional<Ordering> py_mpf_cmp(const PyValue& a, const PyValue& b);

// Structural equality of canonical symbolic expressions.
bool sym_eq(const SymExpr& a, const SymExpr& b);

// ---- the in-line cases ----

namespace detail {

// The general comparisons; lt and le are entered after their work step.
bool eq_general(const PyValue& a, const PyValue& b);
PyResult lt_stepped(const PyValue& a, const PyValue& b);
PyResult le_stepped(const PyValue& a, const PyValue& b);

}  // namespace detail

inline bool py_eq(const PyValue& a, const PyValue& b) {
  if (a.is_float() && b.is_float()) return a.as_float() == b.as_float();
  if (a.is_int() && b.is_int()) return a.as_int() == b.as_int();
  return detail::eq_general(a, b);
}

inline PyResult py_lt(const PyValue& a, const PyValue& b) {
  if (!work_step()) [[unlikely]] return work_limit_error();
  if (a.is_float() && b.is_float()) return PyValue::from_bool(a.as_float() < b.as_float());
  if (a.is_int() && b.is_int()) return PyValue::from_bool(a.as_int() < b.as_int());
  return detail::lt_stepped(a, b);
}

inline PyResult py_le(const PyValue& a, const PyValue& b) {
  if (!work_step()) [[unlikely]] return work_limit_error();
  if (a.is_float() && b.is_float()) return PyValue::from_bool(a.as_float() <= b.as_float());
  if (a.is_int() && b.is_int()) return PyValue::from_bool(a.as_int() <= b.as_int());
  return detail::le_stepped(a, b);
}

}  // namespace merido
