// The arithmetic of the check procedures and small vector helpers.
//
// rel_diff scores a recomputed value against a reported one; max_rel_diff is
// the residual of a list of such comparisons, which the check runner compares
// with 1e-9. snap_to_zero turns round-off noise into an exact 0.0. The vector
// helpers work on anything the runtime subscripts with 0, 1 and 2 (items beyond
// are ignored), exactly when the components are ints or Fractions.
//
// Arguments are borrowed; every step is the runtime's operation, each + - * /
// < <= taking its work step, and the first runtime error is returned
// unchanged.
#pragma once

#include <initializer_list>
#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
// A pair of the pair list that does not hold exactly two values.
inline constexpr std::string_view pair_unpack = "unpack";
}  // namespace msg

// 0.0 when a and b are both None, 1.0 when exactly one is; otherwise
// abs(a - b) / max(1.0, abs(a), abs(b)): an absolute difference below 1 and a
// relative one above. NaN when a - b is NaN or an infinity meets the infinite
// denominator.
PyResult rel_diff(const PyValue& a, const PyValue& b);

// The largest rel_diff over an iterable of (value, reference) pairs, 0.0 for
// none. The maximum keeps the first of equal items and is replaced only by a
// strictly greater one, so a NaN difference wins only when it stands first. An
// item of other than two values fails Value "unpack".
PyResult max_rel_diff(const PyValue& pairs);

// A (value, reference) pair of a check, borrowed.
struct CheckPair {
  const PyValue& value;
  const PyValue& reference;
};

// max_rel_diff of a list of these pairs, with the same steps in the same
// order, but without building the list and its tuples, which take no work
// step.
PyResult max_rel_diff_of(std::initializer_list<CheckPair> pairs);

// 0.0 when abs(x) <= 1e-13 * max(1.0, scale), else x + 0.0 (which turns -0.0
// into 0.0 and an int into a float). `scale` is the magnitude of the inputs x
// came from.
PyResult snap_to_zero(const PyValue& x, const PyValue& scale);

// (p[0]*q[0] + p[1]*q[1]) + p[2]*q[2].
PyResult dot3(const PyValue& p, const PyValue& q);

// math.sqrt(dot3(p, p)).
PyResult norm3(const PyValue& p);

// The tuple (p1 q2 - p2 q1, p2 q0 - p0 q2, p0 q1 - p1 q0).
PyResult cross3(const PyValue& p, const PyValue& q);

// The tuple (p0 - q0, p1 - q1, p2 - q2).
PyResult sub3(const PyValue& p, const PyValue& q);

}  // namespace merido
