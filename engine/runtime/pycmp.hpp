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
bool py_eq(const PyValue& a, const PyValue& b);

// As py_eq, but a comparison nested deeper than the runtime allows fails with
// Other "maximum recursion depth exceeded in comparison" instead of answering.
PyResultOf<bool> py_eq_checked(const PyValue& a, const PyValue& b);

// The three-way order used by sorting, min and max.
PyResultOf<Ordering> py_order(const PyValue& a, const PyValue& b);

// < and <=: each takes a work step first, then gives a bool value.
PyResult py_lt(const PyValue& a, const PyValue& b);
PyResult py_le(const PyValue& a, const PyValue& b);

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

}  // namespace merido
