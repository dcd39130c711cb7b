// The arithmetic of the check procedures and small vector helpers.
//
// rel_diff scores a recomputed value against a reported one; max_rel_diff is
// the residual of a list of such comparisons, which the check runner compares
// with 1e-9. snap_to_zero turns round-off noise into an exact 0.0. The vector
// helpers work on anything the runtime subscripts with 0, 1 and 2 (items beyond
// are ignored), exactly when the components are ints or Fractions.
//
// The helpers for the native stretches (float_square, scaled_squares,
// float_sum, float_fsum) give the runtime's results on doubles and take no
// work step.
//
// Arguments are borrowed; every step of the other helpers is the runtime's
// operation, each + - * / < <= taking its work step, and the first runtime
// error is returned unchanged.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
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

// ---- for the native stretches: runtime results on doubles ----

// The runtime's x ** 2 of a float x, without a runtime value; none when the
// power fails (its square overflows). The power is the platform's pow(x,
// 2.0), which is not always the correctly rounded x * x: about one square in
// a thousand comes out one unit in the last place away. pow's error is
// documented as below 0.54 units in the last place, so when the exact square
// lies within 0.45 units of the correctly rounded x * x, the other neighbour
// is more than 0.55 units away and pow gives x * x as well. Within [2^-400,
// 2^400] the rounding error of x * x is exact by Dekker's product (the
// Veltkamp halves of x have 26 bits each, and no product leaves the normal
// range); a square nearer a rounding midpoint, a power of two and every
// other x are left to pow.
std::optional<double> float_square(double x);

// squares[k] = float_square(scale * factors[k]) for every k (the product as
// the runtime's float * gives it); false when one fails. The squares that x
// * x decides are made in one pass without a branch, the others by pow after
// it.
bool scaled_squares(double scale, std::span<const double> factors, std::span<double> squares);

// sum() of these floats: the builtin's compensated float phase from `start`
// (its total so far as a double; 0 for a sum that starts with a float),
// which takes no work step.
double float_sum(std::span<const double> values, double start = 0.0);

// math.fsum of these floats: the value py_math_fsum gives for a list of them
// (which fails for no float), most often without making the list.
double float_fsum(std::span<const double> values);

// How far rounding to 12 significant digits can move a reported point: half a
// unit in the 12th digit of each coordinate is at most 5e-12 of its magnitude,
// so 5e-12 times the sum of the coordinates' magnitudes bounds the move. Items
// that are not floats or ints count 0. Counts no work.
double rounding_allowance(const PyValue& point);

// rel_diff(a, b) with the allowance taken off the difference first:
// max(0, |a - b| - allowance) / max(1, |a|, |b|), for a reference whose own
// float error is known to reach `allowance` (a difference of two large
// products, say). On doubles, counting no work; NaN for values that are not
// finite floats or ints.
double rel_diff_beyond(const PyValue& a, const PyValue& b, double allowance);

// True when a check's answer is a float within the residual threshold: the
// plain comparison stands and no second look is taken.
bool within_threshold(const PyResult& residual);

// Whether a check whose plain residual is this takes a second look: not when
// the plain comparison stands, and not when it stopped on the work limit
// (an Unsupported error), which the check runner scores as it is.
bool takes_second_look(const PyResult& plain);

// A (value, reference) pair of a check with the float error its reference
// may carry, borrowed.
struct AllowedPair {
  const PyValue& value;
  const PyValue& reference;
  double allowance;
};

// The largest rel_diff_beyond of these pairs, 0.0 for none; NaN when one is
// NaN. The second look of a check whose plain residual failed: the same
// pairs, each with its reference's own float error taken off, where a
// difference of nearly equal terms (1 - cos of a small angle, say) loses
// digits the outputs kept. On doubles, counting no work.
double max_rel_diff_beyond(std::initializer_list<AllowedPair> pairs);

// ---- coefficients and sides at extreme magnitudes ----

// The power of two that brings the larger magnitude of two leading values
// (a and b of a line a x + b y + c = 0, the sides of a rectangle) into
// [1, 2) when it lies outside [2^-256, 2^256], where their squares and their
// products with ordinary coordinates would leave the normal floats; 0
// inside that range, for two zeros and for any value that is not a finite
// float or int. Multiplying every coefficient of the equation by 2^k gives the
// same line.
int balancing_exponent(const PyValue& a, const PyValue& b);

// x * 2^k for a float or int x (an exact step unless it underflows), as a
// float; x itself when k is 0 or x is of another kind. Counts no work: it
// stands for no step of the procedure, only for the choice of the equation's
// scale.
PyValue times_power_of_two(const PyValue& x, int k);

// The power of two that brings `largest` (the largest magnitude of a
// figure's lengths) into [1, 2) when it lies outside [2^-window, 2^window],
// where products of a few such lengths leave the normal floats; 0 inside
// that range, for 0 and for a value that is not finite. Scaling every length
// of a figure by 2^k is exact short of the subnormals, so a procedure may work
// on the scaled figure and scale its lengths back.
int unit_exponent(double largest, int window);

// The largest magnitude among the floats and ints of v, looking into tuples
// and lists (a point, a list of points); other items count 0. Counts no work.
double largest_magnitude(const PyValue& v);

// times_power_of_two of every float and int in v, looking into tuples and
// lists as largest_magnitude does (each rebuilt as the same kind); v itself
// when k is 0. Counts no work.
PyValue scaled_items(const PyValue& v, int k);

// A new dict with the pairs of `dict` in order, the values under `keys`
// taken through scaled_items(value, k): a figure's inputs or outputs at
// another power-of-two scale, for a check that judges it there. Anything
// other than a dict comes back unchanged. Counts no work.
PyValue with_scaled(const PyValue& dict, std::initializer_list<std::string_view> keys, int k);

// (p[0]*q[0] + p[1]*q[1]) + p[2]*q[2].
PyResult dot3(const PyValue& p, const PyValue& q);

// math.sqrt(dot3(p, p)).
PyResult norm3(const PyValue& p);

// The tuple (p1 q2 - p2 q1, p2 q0 - p0 q2, p0 q1 - p1 q0).
PyResult cross3(const PyValue& p, const PyValue& q);

// The tuple (p0 - q0, p1 - q1, p2 - q2).
PyResult sub3(const PyValue& p, const PyValue& q);

}  // namespace merido
