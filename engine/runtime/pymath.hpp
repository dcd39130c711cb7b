// The runtime's `math` module.
//
// The one-argument functions are reached by name through `py_math_call`; gcd,
// atan2, hypot, dist and fsum have their own entry points. Numbers arrive as
// values of any numeric kind and leave as floats, bools or exact integers.
// Domain errors are Value "math domain error"; a result too large for a double
// is Overflow.
//
// The elementary functions come from the platform's libm. The module computes
// a few things itself, step by step, so that their results do not depend on
// the platform: the base-10 logarithm, the scaled Euclidean norm behind hypot
// and dist, the exactly rounded sum, and gamma / lgamma (Lanczos).
#pragma once

#include <span>
#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view math_domain_error = "math domain error";
inline constexpr std::string_view float_nan_to_integer = "cannot convert float NaN to integer";
inline constexpr std::string_view dist_dimensions = "both points must have the same number of dimensions";
}  // namespace msg

// math.<name>(arg) for the one-argument functions: exp, expm1, sinh, cosh,
// tanh, atan, asinh, erf, erfc, log, log2, log10, log1p, sqrt, sin, cos, tan,
// asin, acos, acosh, atanh, fabs, radians, degrees, isnan, isinf, isfinite,
// floor, ceil, trunc, gamma, lgamma. floor/ceil/trunc of an int, big int or
// Fraction are exact, and the logarithms of a big int beyond the double range
// are taken from its bit length. Any other argument is converted with
// py_as_f64 first (its failure is returned), so an unknown name with a
// non-number fails as the conversion does; an unknown name with a number fails
// Unsupported "math.<name>".
PyResult py_math_call(std::string_view name, const PyValue& arg);

// math.gcd(a, b) of two bools, ints or big ints: never negative, gcd(0, 0) = 0.
PyResult py_math_gcd(const PyValue& a, const PyValue& b);

// math.atan2(y, x): y is converted first, then x.
PyResult py_math_atan2(const PyValue& y, const PyValue& x);

// math.hypot(*args): the Euclidean norm of the arguments, without overflow or
// underflow in the squares; no arguments give 0.0.
PyResult py_math_hypot(std::span<const PyValue> args);

// math.dist(p, q): the Euclidean distance of two iterables of numbers of the
// same length.
PyResult py_math_dist(const PyValue& p, const PyValue& q);

// math.fsum(iterable): the exactly rounded sum of the items as doubles.
PyResult py_math_fsum(const PyValue& iterable);
// The same sum of floats already read, for a native stretch.
double py_math_fsum_floats(std::span<const double> values);

// The Euclidean norm of `values` (non-negative doubles; they are rescaled in
// place), given their largest value `max` (NaNs ignored) and whether any was
// NaN. An infinity wins over a NaN. Shared by hypot, dist and abs of a complex.
double py_vector_norm(std::span<double> values, double max, bool found_nan);

// math.hypot(a, b) of two doubles, the value py_math_hypot gives for them.
double hypot_of_two(double a, double b);

// The runtime's base-10 logarithm, computed from the natural logarithm and an
// exact split of the binary exponent: 0 gives -inf, a negative x NaN, +inf and
// NaN themselves. Shared with the engine's magnitude estimates.
double log10_f64(double x);

}  // namespace merido
