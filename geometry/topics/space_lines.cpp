#include "geometry/topics/space_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "engine/core/answer.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/float_ball.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/magnitudes.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/check_runner.hpp"

namespace merido {

using namespace frame;

namespace {

// The tuple (0, 0, 0) of integer zeros: == against it is true for a vector of
// zeros of any kind and either sign, with no tolerance.
PyValue zero3() { return tuple_of({integer(0), integer(0), integer(0)}); }

// tuple(v): the items of an iterable as a tuple, taken as they are.
PyResult as_tuple(const PyValue& v) { return tuple_of(TRY(py_iter_collect(v))); }

// The tuple of inputs[k] for the keys in order.
PyResult input_tuple(const PyValue& inputs, std::initializer_list<std::string_view> keys) {
  std::vector<PyValue> items;
  items.reserve(keys.size());
  for (std::string_view key : keys) items.push_back(TRY(item(inputs, key)));
  return tuple_of(std::move(items));
}


// max(abs(x) for x in p).
PyResult max_abs(const PyValue& p) {
  std::vector<PyValue> magnitudes;
  for (const PyValue& x : TRY(py_iter_collect(p))) magnitudes.push_back(TRY(py_abs(x)));
  const std::array<PyValue, 1> args{list_of(std::move(magnitudes))};
  return py_min_max(args, true);
}


// float(q) + 0.0: an exact value converted once, a negative zero made +0.0.
PyResult float_plus_zero(const PyValue& q) { return py_add(TRY(py_float(q)), num(0.0)); }

// The finite floats of a vector input, as a tuple: float() of each item in
// turn, then require_finite under the vector's name; the first failure ends it.
PyResult finite_vector(const PyValue& v, std::string_view name) {
  const PyValue label = text(name);
  std::vector<PyValue> coords;
  for (const PyValue& x : TRY(py_iter_collect(v))) coords.push_back(TRY(require_finite(TRY(py_float(x)), label)));
  return tuple_of(std::move(coords));
}

// The vector v times the power of two that brings its largest coordinate's
// magnitude into [1, 2) when it lies outside [2^-256, 2^256]; v itself
// otherwise. A line's direction and a common normal may be scaled freely.
PyValue scaled_to_unit_order(const PyValue& v) {
  if (!v.is_tuple() || v.tuple_items().size() != 3) return v;
  const auto& items = v.tuple_items();
  double largest = 0.0;
  for (const PyValue& x : items) {
    const std::optional<double> f = float_operand(x);
    if (!f || !std::isfinite(*f)) return v;
    largest = std::fmax(largest, std::fabs(*f));
  }
  const int k = balancing_exponent(num(largest), integer(0));
  if (k == 0) return v;
  return tuple_of({times_power_of_two(items[0], k), times_power_of_two(items[1], k), times_power_of_two(items[2], k)});
}

// The exact rationals of a vector tuple's decimals (to_fraction of each);
// none when it is not a tuple of three finite floats or ints.
std::optional<std::array<mpq_class, 3>> decimal_vector(const PyValue& v) {
  if (!v.is_tuple() || v.tuple_items().size() != 3) return std::nullopt;
  std::array<mpq_class, 3> out;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<mpq_class> x = decimal_rational(v.tuple_items()[i]);
    if (!x) return std::nullopt;
    out[i] = *x;
  }
  return out;
}

std::array<mpq_class, 3> decimal_cross(const std::array<mpq_class, 3>& p, const std::array<mpq_class, 3>& q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}

}  // namespace

// ---- require_plane ----

PyResult require_plane(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& d, const PyValue& name) {
  // 1. All four finite, in order, under the plane's one name.
  PyValue fa = TRY(require_finite(a, name));
  PyValue fb = TRY(require_finite(b, name));
  PyValue fc = TRY(require_finite(c, name));
  PyValue fd = TRY(require_finite(d, name));
  // 2. No normal, whatever d is; == counts -0.0 as zero.
  const PyValue zero = integer(0);
  if (py_eq(fa, zero) && py_eq(fb, zero) && py_eq(fc, zero)) {
    std::string message = TRY(py_format(name, ""));
    message += msg::plane_normal_all_zero;
    return refuse(std::move(message));
  }
  return tuple_of({std::move(fa), std::move(fb), std::move(fc), std::move(fd)});
}

// ---- line_plane_intersection ----

PyResult line_plane_intersection(PyValue x0, PyValue y0, PyValue z0, PyValue dx, PyValue dy, PyValue dz, PyValue a,
                                 PyValue b, PyValue c, PyValue d) {
  // The point, then the direction.
  const PyValue point = text("point");
  x0 = TRY(require_finite(x0, point));
  y0 = TRY(require_finite(y0, point));
  z0 = TRY(require_finite(z0, point));
  const PyValue direction = text("direction");
  dx = TRY(require_finite(dx, direction));
  dy = TRY(require_finite(dy, direction));
  dz = TRY(require_finite(dz, direction));
  // The plane; its zero normal is reported before a zero direction.
  {
    auto plane = TRY(unpack<4>(TRY(require_plane(a, b, c, d, text("plane")))));
    a = std::move(plane[0]);
    b = std::move(plane[1]);
    c = std::move(plane[2]);
    d = std::move(plane[3]);
  }
  // A zero direction is no line.
  if (py_eq(tuple_of({dx, dy, dz}), tuple_of({num(0.0), num(0.0), num(0.0)})))
    return refuse(std::string(msg::line_direction_zero));
  // Exact from here on, on the decimals the inputs print as.
  const PyValue n = TRY(to_fraction3(tuple_of({a, b, c})));
  const PyValue v = TRY(to_fraction3(tuple_of({dx, dy, dz})));
  const PyValue p = TRY(to_fraction3(tuple_of({x0, y0, z0})));
  // n.v, exact: a direction parallel in decimal terms is refused even
  // where the float dot product leaves a residue, and a tiny exact one is not.
  const PyValue den = TRY(dot3(n, v));
  if (py_eq(den, integer(0))) return refuse(std::string(msg::line_parallel_to_plane));
  // The plane's equation at P0, summed left to right.
  const PyValue at_p0 = TRY(py_add(TRY(dot3(n, p)), TRY(to_fraction(d))));
  // The negation of den first, then the quotient.
  const PyValue t = TRY(py_truediv(at_p0, TRY(py_neg(den))));
  // X = P0 + t v, per coordinate.
  std::array<PyValue, 3> x;
  for (std::int64_t k = 0; k < 3; ++k) {
    const PyValue pk = TRY(py_getitem(p, integer(k)));
    const PyValue vk = TRY(py_getitem(v, integer(k)));
    x[k] = TRY(py_add(pk, TRY(py_mul(t, vk))));
  }
  // One conversion per value.
  const PyValue fx = TRY(float_plus_zero(x[0]));
  const PyValue fy = TRY(float_plus_zero(x[1]));
  const PyValue fz = TRY(float_plus_zero(x[2]));
  const PyValue ft = TRY(float_plus_zero(t));
  return result_dict({{"x", fx}, {"y", fy}, {"z", fz}, {"t", ft}});
}

namespace {

PyResult line_plane_residual(const PyValue& inputs, const PyValue& outputs) {
  // The reported point and the inputs, as vectors.
  const PyValue X = TRY(input_tuple(outputs, {"x", "y", "z"}));
  const PyValue n = TRY(input_tuple(inputs, {"a", "b", "c"}));
  const PyValue P0 = TRY(input_tuple(inputs, {"x0", "y0", "z0"}));
  const PyValue v = TRY(input_tuple(inputs, {"dx", "dy", "dz"}));
  // The coordinates' magnitude; the direction and the plane do not enter.
  const PyValue largest_x = TRY(max_abs(X));
  const PyValue largest_p0 = TRY(max_abs(P0));
  const PyValue scale = TRY(max_of({num(1.0), largest_x, largest_p0}));
  // On the plane.
  const PyValue on_plane = TRY(py_abs(TRY(py_add(TRY(dot3(n, X)), TRY(item(inputs, "d"))))));
  const PyValue e_plane = TRY(py_truediv(on_plane, TRY(py_mul(TRY(norm3(n)), scale))));
  // On the line at the rounded parameter.
  const PyValue t = TRY(item(outputs, "t"));
  std::vector<PyValue> q;
  for (std::int64_t k = 0; k < 3; ++k) {
    const PyValue pk = TRY(py_getitem(P0, integer(k)));
    const PyValue vk = TRY(py_getitem(v, integer(k)));
    q.push_back(TRY(py_add(pk, TRY(py_mul(t, vk)))));
  }
  const PyValue e_line = TRY(py_truediv(TRY(norm3(TRY(sub3(X, tuple_of(std::move(q)))))), scale));
  // The larger of the two errors.
  return max_of({e_plane, e_line});
}

constexpr Degree kLinePlaneLengths[] = {{"x0", 1}, {"y0", 1}, {"z0", 1}, {"d", 1}};
constexpr Degree kLinePlanePoint[] = {{"x", 1}, {"y", 1}, {"z", 1}, {"t", 1}};
constexpr Degree kPlaneCoefficients[] = {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}};

}  // namespace

PyResult check_line_plane_intersection(PyValue inputs, PyValue outputs) {
  PyResult plain = line_plane_residual(inputs, outputs);
  if (!takes_second_look(plain)) return plain;
  // Coordinates or coefficients whose squares leave the floats: the same
  // comparisons on the figure scaled by powers of two, one for its lengths
  // (the points, the parameter and d, never taking a value of at least 1
  // below 1) and one for the plane's coefficients, of which both errors are
  // independent.
  std::vector<PyValue> lengths;
  for (std::string_view key : {"x0", "y0", "z0"}) lengths.push_back(TRY(item(inputs, key)));
  for (std::string_view key : {"x", "y", "z"}) lengths.push_back(TRY(item(outputs, key)));
  const int k = kept_above_one(kept_above_one(figure_exponent(lengths, 0), inputs, kLinePlaneLengths), outputs,
                               kLinePlanePoint);
  const int j = figure_exponent({TRY(item(inputs, "a")), TRY(item(inputs, "b")), TRY(item(inputs, "c"))}, 0);
  if (k != 0 || j != 0) {
    const PyValue at_scale = scaled_entries(scaled_entries(inputs, kLinePlaneLengths, k), kPlaneCoefficients, j);
    PyResult scaled_look = line_plane_residual(at_scale, scaled_entries(outputs, kLinePlanePoint, k));
    if (!takes_second_look(scaled_look)) return scaled_look;
  }
  // Coordinates of very different sizes, whose float products the
  // comparisons lose below or beyond the floats: each shown value judged
  // against the exact intersection, digit by digit.
  std::array<mpq_class, 10> q;
  const char* const keys[] = {"x0", "y0", "z0", "dx", "dy", "dz", "a", "b", "c", "d"};
  for (std::size_t i = 0; i < 10; ++i) {
    PyResult v = item(inputs, keys[i]);
    if (v.is_error()) return plain;
    const std::optional<mpq_class> x = decimal_rational(v.value());
    if (!x) return plain;
    q[i] = *x;
  }
  const mpq_class den = q[6] * q[3] + q[7] * q[4] + q[8] * q[5];
  if (sgn(den) == 0) return plain;
  const mpq_class t = -(q[6] * q[0] + q[7] * q[1] + q[8] * q[2] + q[9]) / den;
  double worst = 0.0;
  const char* const shown[] = {"x", "y", "z"};
  for (std::size_t i = 0; i < 3; ++i)
    worst = worst_error({worst, shown_digits_error(TRY(item(outputs, shown[i])), mpq_to_nearest_double(q[i] + t * q[3 + i]))});
  worst = worst_error({worst, shown_digits_error(TRY(item(outputs, "t")), mpq_to_nearest_double(t))});
  return exact_verdict(std::move(plain), worst);
}

// ---- angle_between_planes ----

namespace {

// The power of two that brings a normal's largest coefficient into [1, 2)
// when it lies outside [2^-250, 2^250], where the products of two normals'
// coefficients and their squares would leave the normal floats; 0 inside.
int normal_scale(const PyValue& normal) { return unit_exponent(largest_magnitude(normal), 250); }

// Whether the float length of n1 x n2 has lost more than three bits to
// cancellation: below an eighth of the product of the normals' largest
// coefficients, the size of its terms. Counts no work: it only chooses the
// route.
bool cross_cancels(const PyValue& length, const PyValue& n1, const PyValue& n2) {
  const double norms = largest_magnitude(n1) * largest_magnitude(n2);
  const std::optional<double> x = float_operand(length);
  return x && *x < 0.125 * norms;
}

}  // namespace

PyResult angle_between_planes(PyValue a1, PyValue b1, PyValue c1, PyValue a2, PyValue b2, PyValue c2) {
  // Every coefficient is checked before either normal is tested.
  const PyValue plane1 = text("plane 1");
  PyValue fa1 = TRY(require_finite(a1, plane1));
  PyValue fb1 = TRY(require_finite(b1, plane1));
  PyValue fc1 = TRY(require_finite(c1, plane1));
  const PyValue n1 = tuple_of({std::move(fa1), std::move(fb1), std::move(fc1)});
  const PyValue plane2 = text("plane 2");
  PyValue fa2 = TRY(require_finite(a2, plane2));
  PyValue fb2 = TRY(require_finite(b2, plane2));
  PyValue fc2 = TRY(require_finite(c2, plane2));
  const PyValue n2 = tuple_of({std::move(fa2), std::move(fb2), std::move(fc2)});
  // `or`: n2 is compared only when n1 is not zero.
  const PyValue zero = zero3();
  if (py_eq(n1, zero) || py_eq(n2, zero)) return refuse(std::string(msg::plane_normal_zero));
  // Each normal at its own scale: the angle does not depend on their lengths.
  const int k1 = normal_scale(n1);
  const int k2 = normal_scale(n2);
  const PyValue m1 = scaled_items(n1, k1);
  const PyValue m2 = scaled_items(n2, k2);
  // Both arguments are non-negative, so the angle lies in [0, 90]: the
  // absolute dot product folds the normals' angle onto the planes' angle.
  const PyValue cross = TRY(cross3(m1, m2));
  PyValue sine_part = TRY(norm3(cross));
  if (const int k = unit_exponent(largest_magnitude(cross), 0); k != 0 && !is_normal_float(sine_part)) {
    // A cross product whose squares leave the normal floats: its length on
    // the vector scaled by a power of two, scaled back.
    sine_part = scaled_items(TRY(norm3(scaled_items(cross, k))), -k);
  }
  if (cross_cancels(sine_part, m1, m2)) {
    // Nearly parallel normals: the float cross product keeps few digits (the
    // coefficients' own half units are its whole error); its length is taken
    // from the exact one, on the decimals the coefficients print as, at the
    // normals' scales. No work step: it is the same step's exact value.
    const auto u = decimal_vector(n1), v = decimal_vector(n2);
    if (u && v) {
      const std::array<mpq_class, 3> c = decimal_cross(*u, *v);
      mpq_class squared = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
      const int e = 2 * (k1 + k2);
      if (e > 0) mpq_mul_2exp(squared.get_mpq_t(), squared.get_mpq_t(), static_cast<unsigned long>(e));
      if (e < 0) mpq_div_2exp(squared.get_mpq_t(), squared.get_mpq_t(), static_cast<unsigned long>(-e));
      sine_part = num(rational_sqrt(squared));
    }
  }
  const PyValue cosine_part = TRY(py_abs(TRY(dot3(m1, m2))));
  PyValue angle = TRY(py_math_call("degrees", TRY(py_math_atan2(sine_part, cosine_part))));
  if (const std::optional<double> deg = float_operand(angle); deg && *deg < 0x1p-960) {
    // An angle so small that its radians lie among the subnormals keeps few
    // of its bits there (and the normals' parts that make it may have been
    // lost below the floats at their scales): the tangent |n1 x n2| / |n1 .
    // n2| exactly on the decimals, its root at the scale 2^200 (atan is the
    // identity at such angles), in degrees, scaled back and rounded once.
    const auto u = decimal_vector(n1), v = decimal_vector(n2);
    if (u && v) {
      const std::array<mpq_class, 3> c = decimal_cross(*u, *v);
      const mpq_class dot = (*u)[0] * (*v)[0] + (*u)[1] * (*v)[1] + (*u)[2] * (*v)[2];
      if (sgn(dot) != 0) {
        mpq_class tangent_sq = (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / (dot * dot);
        mpq_mul_2exp(tangent_sq.get_mpq_t(), tangent_sq.get_mpq_t(), 400);
        const double scaled_tangent = rational_sqrt(tangent_sq);
        if (scaled_tangent < 0x1p-700) angle = num(std::ldexp(scaled_tangent * (180.0 / 3.141592653589793), -200));
      }
    }
  }
  // Never -0.0, so no 0.0 is added.
  return result_dict({{"angle", angle}});
}

namespace {

// The closure's body, with o the captured dict of rounded outputs.
PyResult check_angle_between_planes(const PyValue& o, const PyValue& n1, const PyValue& n2) {
  // 1. The cosine of the reported angle against |n1.n2| / (|n1| |n2|).
  const PyValue dot = TRY(py_abs(TRY(dot3(n1, n2))));
  const PyValue ratio_cos = TRY(py_truediv(dot, TRY(py_mul(TRY(norm3(n1)), TRY(norm3(n2))))));
  const PyValue cos_angle = TRY(py_math_call("cos", TRY(py_math_call("radians", TRY(item(o, "angle"))))));
  const PyValue e1 = TRY(py_abs(TRY(py_sub(cos_angle, ratio_cos))));
  // 2. Its sine against |n1 x n2| / (|n1| |n2|).
  const PyValue cross = TRY(norm3(TRY(cross3(n1, n2))));
  const PyValue ratio_sin = TRY(py_truediv(cross, TRY(py_mul(TRY(norm3(n1)), TRY(norm3(n2))))));
  const PyValue sin_angle = TRY(py_math_call("sin", TRY(py_math_call("radians", TRY(item(o, "angle"))))));
  const PyValue e2 = TRY(py_abs(TRY(py_sub(sin_angle, ratio_sin))));
  // 3. Absolute differences: both ratios lie in [0, 1].
  return max_of({e1, e2});
}

}  // namespace

PyValue make_check_angle_between_planes(PyValue outputs) {
  return py_function_new([outputs = std::move(outputs)](std::span<const PyValue> args) -> PyResult {
    const PyValue n1 = args.size() > 0 ? args[0] : PyValue();
    const PyValue n2 = args.size() > 1 ? args[1] : PyValue();
    return check_angle_between_planes(outputs, n1, n2);
  });
}

PyResult run_check_angle_between_planes(PyValue inputs, PyValue outputs) {
  // The closure is made for this one check and released with its captured
  // outputs when the call has answered; an error while the normals are read
  // is the check's error.
  const PyValue closure = make_check_angle_between_planes(std::move(outputs));
  const PyValue n1 = TRY(input_tuple(inputs, {"a1", "b1", "c1"}));
  const PyValue n2 = TRY(input_tuple(inputs, {"a2", "b2", "c2"}));
  const std::array<PyValue, 2> normals{n1, n2};
  PyResult plain = py_call(closure, normals);
  if (!takes_second_look(plain)) return plain;
  // Normals whose squares leave the floats: the same comparisons, of ratios
  // that do not depend on the normals' lengths, on each normal scaled by the
  // power of two that brings its largest coefficient into [1, 2).
  const std::array<PyValue, 2> at_scale{scaled_items(n1, unit_exponent(largest_magnitude(n1), 0)),
                                        scaled_items(n2, unit_exponent(largest_magnitude(n2), 0))};
  return py_call(closure, at_scale);
}

// ---- skew_lines_distance ----

namespace {

// The three doubles of a vector tuple; none when it is not one.
std::optional<std::array<double, 3>> float_vector(const PyValue& v) {
  if (!v.is_tuple() || v.tuple_items().size() != 3) return std::nullopt;
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<double> x = float_operand(v.tuple_items()[i]);
    if (!x) return std::nullopt;
    out[i] = *x;
  }
  return out;
}

double length_of(const std::array<double, 3>& v) { return std::hypot(v[0], v[1], v[2]); }

std::array<double, 3> cross_of(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}

// Whether the float cross product of two directions has lost more than three
// bits to cancellation: shorter than an eighth of the product of their
// lengths. Counts no work: it only chooses the route.
bool directions_nearly_parallel(const PyValue& d1, const PyValue& d2) {
  const auto u = float_vector(d1), v = float_vector(d2);
  return u && v && length_of(cross_of(*u, *v)) < 0.125 * length_of(*u) * length_of(*v);
}

// Whether a step of the skew distance loses more than three bits to
// cancellation, judged on the doubles: the difference of the points against
// the points, the directions' cross product against the directions, and the
// projection (or, for parallel lines, the cross product with the direction)
// against the vectors it is made of. Counts no work: it only chooses the
// route.
bool skew_cancels(const PyValue& p1, const PyValue& d1, const PyValue& p2, const PyValue& d2, bool parallel) {
  const auto a = float_vector(p1), u = float_vector(d1), b = float_vector(p2), v = float_vector(d2);
  if (!a || !u || !b || !v) return false;
  const std::array<double, 3> w{(*b)[0] - (*a)[0], (*b)[1] - (*a)[1], (*b)[2] - (*a)[2]};
  if (length_of(w) < 0.125 * std::fmax(length_of(*a), length_of(*b))) return true;
  if (parallel) return length_of(cross_of(w, *u)) < 0.125 * length_of(w) * length_of(*u);
  const std::array<double, 3> n = cross_of(*u, *v);
  if (length_of(n) < 0.125 * length_of(*u) * length_of(*v)) return true;
  return std::fabs(w[0] * n[0] + w[1] * n[1] + w[2] * n[2]) < 0.125 * length_of(w) * length_of(n);
}

// The squared distance between the lines, exactly, on the decimals the
// inputs print as: ((P2 - P1) . (D1 x D2))^2 / |D1 x D2|^2, and for parallel
// lines |(P2 - P1) x D1|^2 / |D1|^2.
std::optional<mpq_class> exact_skew_square(const PyValue& p1, const PyValue& d1, const PyValue& p2, const PyValue& d2,
                                           bool parallel) {
  const auto a = decimal_vector(p1), u = decimal_vector(d1), b = decimal_vector(p2), v = decimal_vector(d2);
  if (!a || !u || !b || !v) return std::nullopt;
  const std::array<mpq_class, 3> w{(*b)[0] - (*a)[0], (*b)[1] - (*a)[1], (*b)[2] - (*a)[2]};
  const auto dot = [](const std::array<mpq_class, 3>& p, const std::array<mpq_class, 3>& q) {
    return mpq_class(p[0] * q[0] + p[1] * q[1] + p[2] * q[2]);
  };
  if (parallel) {
    const std::array<mpq_class, 3> c = decimal_cross(w, *u);
    const mpq_class length_sq = dot(*u, *u);
    if (sgn(length_sq) == 0) return std::nullopt;
    return mpq_class(dot(c, c) / length_sq);
  }
  const std::array<mpq_class, 3> n = decimal_cross(*u, *v);
  const mpq_class length_sq = dot(n, n);
  if (sgn(length_sq) == 0) return std::nullopt;
  const mpq_class along = dot(w, n);
  return mpq_class(along * along / length_sq);
}

// Whether carried() keeps the float distance against the exact one:
// |(P2 - P1) . (D1 x D2)| / |D1 x D2|, and for parallel lines |(P2 - P1) x
// D1| / |D1|, as balls on the decimals.
bool skew_ball_carries(const PyValue& distance, const PyValue& p1, const PyValue& d1, const PyValue& p2,
                       const PyValue& d2, bool parallel) {
  const auto a = decimal_vector_ball(p1), u = decimal_vector_ball(d1), b = decimal_vector_ball(p2),
             v = decimal_vector_ball(d2);
  if (!a || !u || !b || !v) return false;
  const BallVector w = minus(*b, *a);
  if (parallel) return carries_ball(distance, length(cross(w, *u)) / length(*u));
  const BallVector n = cross(*u, *v);
  return carries_ball(distance, abs(dot(w, n)) / length(n));
}

}  // namespace

PyResult skew_lines_distance(PyValue p1, PyValue d1, PyValue p2, PyValue d2) {
  // All four vectors are read before either direction is tested.
  p1 = TRY(finite_vector(p1, "p1"));
  d1 = TRY(finite_vector(d1, "d1"));
  p2 = TRY(finite_vector(p2, "p2"));
  d2 = TRY(finite_vector(d2, "d2"));
  // `or`: d2 is compared only when d1 is not zero.
  const PyValue zero = zero3();
  if (py_eq(d1, zero) || py_eq(d2, zero)) return refuse(std::string(msg::skew_direction_zero));
  // From a point of line 1 to a point of line 2, at a scale where the
  // squares of its products with a direction stay normal floats: the
  // distance is its length's, scaled back at the end.
  const PyValue w_given = TRY(sub3(p2, p1));
  const int k = unit_exponent(largest_magnitude(w_given), 250);
  const PyValue w = scaled_items(w_given, k);
  // Parallel exactly when the cross product of the decimal directions is
  // zero: (0.1, 0.2, 0.3) and (1, 2, 3) are, though their floats are not.
  const PyValue exact_cross = TRY(cross3(TRY(to_fraction3(d1)), TRY(to_fraction3(d2))));
  PyValue distance;
  std::string_view parallel;
  if (py_eq(exact_cross, zero)) {
    // The distance of P2 from line 1.
    PyValue across = TRY(norm3(TRY(cross3(w, d1))));
    PyValue length = TRY(norm3(d1));
    if (!is_normal_float(length) || !is_finite_float(across)) {
      // A direction so short or so long that its squares leave the normal
      // floats: the same quotient on the direction scaled by a power of two,
      // which the quotient does not depend on.
      const PyValue u1 = scaled_to_unit_order(d1);
      across = TRY(norm3(TRY(cross3(w, u1))));
      length = TRY(norm3(u1));
    }
    distance = TRY(py_truediv(across, length));
    parallel = "yes";
  } else {
    // The projection of w onto the common normal.
    PyValue n = TRY(cross3(d1, d2));
    PyValue length = TRY(norm3(n));
    PyValue along = TRY(py_abs(TRY(dot3(w, n))));
    if (!is_normal_float(length) || !is_finite_float(along)) {
      // A normal whose squares leave the normal floats: the directions and
      // then the normal scaled by powers of two, which only scale the normal.
      n = scaled_to_unit_order(TRY(cross3(scaled_to_unit_order(d1), scaled_to_unit_order(d2))));
      length = TRY(norm3(n));
      along = TRY(py_abs(TRY(dot3(w, n))));
    }
    // Directions so nearly parallel that their float cross product cancels
    // to zero, though the decimals' is not: no float quotient; the exact
    // distance below stands for it.
    distance = py_eq(length, integer(0)) ? num(std::numeric_limits<double>::quiet_NaN())
                                         : TRY(py_truediv(along, length));
    parallel = "no";
  }
  distance = scaled_items(distance, -k);
  // Nearly parallel directions, nearly intersecting lines or nearby points:
  // a float cross product, dot product or difference of the solve cancels to
  // a few of its digits (the inputs' own half units are its whole error); the
  // squared distance is then taken exactly, on the decimals the inputs print
  // as, and its root once.
  if (skew_cancels(p1, d1, p2, d2, parallel == "yes")) {
    if (const std::optional<mpq_class> square = exact_skew_square(p1, d1, p2, d2, parallel == "yes"))
      distance = num(rational_sqrt(*square));
  } else if (skew_ball_carries(distance, p1, d1, p2, d2, parallel == "yes")) {
    // The distance's own bound in doubles shows its digits: the exact one
    // could not change it.
  } else if (const std::optional<mpq_class> square = exact_skew_square(p1, d1, p2, d2, parallel == "yes")) {
    // Elsewhere the exact distance stands where the float one does not carry
    // its 12 digits: directions of very different magnitudes whose scaled
    // cross product loses a component below the floats.
    distance = carried(distance, rational_sqrt(*square));
  }
  if (!is_finite_float(distance)) return refuse_beyond_float("p1 and p2", "distance", msg::skew_distance_bound);
  return result_dict({{"distance", distance}, {"parallel", text(parallel)}});
}

namespace {

// The connecting vector w0 + s D1 - t D2 (left to right per component), and
// the reported distance against its length, relative to |w0| and 1.0 at the
// least.
PyResult skew_gap(const PyValue& outputs, const PyValue& w0, const PyValue& D1, const PyValue& D2, const PyValue& s,
                  const PyValue& t) {
  std::vector<PyValue> connecting;
  for (std::int64_t i = 0; i < 3; ++i) {
    const PyValue near = TRY(py_add(TRY(py_getitem(w0, integer(i))), TRY(py_mul(s, TRY(py_getitem(D1, integer(i)))))));
    connecting.push_back(TRY(py_sub(near, TRY(py_mul(t, TRY(py_getitem(D2, integer(i))))))));
  }
  const PyValue dist = TRY(norm3(tuple_of(std::move(connecting))));
  const PyValue gap = TRY(py_abs(TRY(py_sub(TRY(item(outputs, "distance")), dist))));
  const PyValue w0_length = TRY(norm3(w0));
  return py_truediv(gap, TRY(max_of({num(1.0), w0_length})));
}

// The reported distance against the closest points found from the normal
// equations of P1 + s D1 and P2 + t D2.
PyResult skew_residual_by_normal_equations(const PyValue& inputs, const PyValue& outputs) {
  // The inputs as they are bound.
  const PyValue P1 = TRY(as_tuple(TRY(item(inputs, "p1"))));
  const PyValue D1 = TRY(as_tuple(TRY(item(inputs, "d1"))));
  const PyValue P2 = TRY(as_tuple(TRY(item(inputs, "p2"))));
  const PyValue D2 = TRY(as_tuple(TRY(item(inputs, "d2"))));
  // The normal equations of the closest points P1 + s D1 and P2 + t D2.
  const PyValue w0 = TRY(sub3(P1, P2));
  const PyValue a = TRY(dot3(D1, D1));
  const PyValue b = TRY(dot3(D1, D2));
  const PyValue c = TRY(dot3(D2, D2));
  const PyValue d = TRY(dot3(D1, w0));
  const PyValue e = TRY(dot3(D2, w0));
  const PyValue denom = TRY(py_sub(TRY(py_mul(a, c)), TRY(py_mul(b, b))));
  // Parallel lines: P1 against its foot on line 2.
  PyValue s;
  PyValue t;
  if (py_eq(TRY(item(outputs, "parallel")), text("yes"))) {
    s = num(0.0);
    t = TRY(py_truediv(e, c));
  } else {
    s = TRY(py_truediv(TRY(py_sub(TRY(py_mul(b, e)), TRY(py_mul(c, d)))), denom));
    t = TRY(py_truediv(TRY(py_sub(TRY(py_mul(a, e)), TRY(py_mul(b, d)))), denom));
  }
  return skew_gap(outputs, w0, D1, D2, s, t);
}

// The same comparison with the closest points found from the common normal,
// on directions (and a normal) scaled by powers of two: the normal equations
// cancel for nearly parallel directions (a c - b^2 loses every digit) and
// their products leave the floats for directions of extreme magnitude, where
// the cross products keep their digits.
PyResult skew_residual_by_common_normal(const PyValue& inputs, const PyValue& outputs) {
  const PyValue P1 = TRY(as_tuple(TRY(item(inputs, "p1"))));
  const PyValue D1 = scaled_to_unit_order(TRY(as_tuple(TRY(item(inputs, "d1")))));
  const PyValue P2 = TRY(as_tuple(TRY(item(inputs, "p2"))));
  const PyValue D2 = scaled_to_unit_order(TRY(as_tuple(TRY(item(inputs, "d2")))));
  const PyValue w0 = TRY(sub3(P1, P2));
  PyValue s = num(0.0);
  PyValue t;
  if (py_eq(TRY(item(outputs, "parallel")), text("yes"))) {
    // P1 against its foot on line 2.
    t = TRY(py_truediv(TRY(dot3(D2, w0)), TRY(dot3(D2, D2))));
  } else {
    // s = ((P2 - P1) x D2).n / n.n and t = ((P2 - P1) x D1).n / n.n, with
    // one n of each product scaled by the same power of two (m), which the
    // quotients do not depend on, so that n.m stays a normal float.
    const PyValue n = TRY(cross3(D1, D2));
    const PyValue m = scaled_to_unit_order(n);
    const PyValue nm = TRY(dot3(n, m));
    s = TRY(py_neg(TRY(py_truediv(TRY(dot3(TRY(cross3(w0, D2)), m)), nm))));
    t = TRY(py_neg(TRY(py_truediv(TRY(dot3(TRY(cross3(w0, D1)), m)), nm))));
  }
  return skew_gap(outputs, w0, D1, D2, s, t);
}

}  // namespace

namespace {

PyResult skew_residual(PyValue inputs, PyValue outputs) {
  // The normal equations judge every answer they can; the common normal
  // judges the ones where they fail or cancel.
  PyResult plain = skew_residual_by_normal_equations(inputs, outputs);
  if (within_threshold(plain)) return plain;
  return skew_residual_by_common_normal(inputs, outputs);
}

// The vector input as a tuple of its exact decimals; none unless it holds
// three finite floats or ints.
std::optional<std::array<mpq_class, 3>> decimal_input(const PyValue& inputs, std::string_view key) {
  PyResult v = item(inputs, key);
  if (v.is_error()) return std::nullopt;
  PyResult t = as_tuple(v.value());
  if (t.is_error()) return std::nullopt;
  return decimal_vector(t.value());
}

// The skew check's comparison with the closest points found from the normal
// equations in exact rationals: the reported distance against the length of
// w0 + s D1 - t D2, relative to |w0| and 1.0 at the least. None when an input
// is not three finite numbers or the reported distance is not a float.
std::optional<double> skew_gap_exactly(const PyValue& inputs, const PyValue& outputs) {
  const auto p1 = decimal_input(inputs, "p1"), d1 = decimal_input(inputs, "d1");
  const auto p2 = decimal_input(inputs, "p2"), d2 = decimal_input(inputs, "d2");
  PyResult distance = item(outputs, "distance");
  PyResult parallel = item(outputs, "parallel");
  if (!p1 || !d1 || !p2 || !d2 || distance.is_error() || parallel.is_error()) return std::nullopt;
  const std::optional<double> reported = float_operand(distance.value());
  if (!reported) return std::nullopt;
  const auto dot = [](const std::array<mpq_class, 3>& u, const std::array<mpq_class, 3>& v) {
    return mpq_class(u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
  };
  const std::array<mpq_class, 3> w0{(*p1)[0] - (*p2)[0], (*p1)[1] - (*p2)[1], (*p1)[2] - (*p2)[2]};
  const mpq_class a = dot(*d1, *d1), b = dot(*d1, *d2), c = dot(*d2, *d2), d = dot(*d1, w0), e = dot(*d2, w0);
  mpq_class s, t;
  const bool is_parallel = parallel.value().is_str() && parallel.value().as_str() == "yes";
  const mpq_class den = a * c - b * b;
  if (is_parallel || sgn(den) == 0) {
    if (sgn(c) == 0) return std::nullopt;
    t = e / c;
  } else {
    s = (b * e - c * d) / den;
    t = (a * e - b * d) / den;
  }
  std::array<mpq_class, 3> connecting;
  for (std::size_t i = 0; i < 3; ++i) connecting[i] = w0[i] + s * (*d1)[i] - t * (*d2)[i];
  const double length = rational_sqrt(dot(connecting, connecting));
  const double w0_length = rational_sqrt(dot(w0, w0));
  return std::fabs(*reported - length) / std::fmax(1.0, w0_length);
}

constexpr Degree kSkewPoints[] = {{"p1", 1}, {"p2", 1}};
constexpr Degree kSkewDistance[] = {{"distance", 1}};

}  // namespace

PyResult check_skew_lines_distance(PyValue inputs, PyValue outputs) {
  // Nearly parallel directions that are not exactly parallel: the float
  // cross product and the normal equations keep few digits of the common
  // normal (the directions' own half units are its whole error), and would
  // confirm a distance as far off as they are; the exact normal equations
  // judge alone.
  {
    PyResult d1 = item(inputs, "d1"), d2 = item(inputs, "d2"), parallel = item(outputs, "parallel");
    if (d1.has_value() && d2.has_value() && parallel.has_value() && parallel.value().is_str() &&
        parallel.value().as_str() == "no") {
      PyResult u1 = as_tuple(d1.value()), u2 = as_tuple(d2.value());
      if (u1.has_value() && u2.has_value() && directions_nearly_parallel(u1.value(), u2.value())) {
        if (const std::optional<double> exact = skew_gap_exactly(inputs, outputs)) return num(*exact);
      }
    }
  }
  PyResult plain = skew_residual(inputs, outputs);
  if (!takes_second_look(plain)) return plain;
  // Points whose difference's squares leave the floats: the same comparisons
  // with both points scaled by the power of two that brings that difference
  // into [1, 2), never taking the distance of at least 1 below 1.
  const PyValue w0 = TRY(sub3(TRY(as_tuple(TRY(item(inputs, "p1")))), TRY(as_tuple(TRY(item(inputs, "p2"))))));
  const int k = kept_above_one(unit_exponent(largest_magnitude(w0), 0), outputs, kSkewDistance);
  if (k != 0) {
    PyResult at_scale = skew_residual(scaled_entries(inputs, kSkewPoints, k), scaled_entries(outputs, kSkewDistance, k));
    if (!takes_second_look(at_scale)) return at_scale;
  }
  // Nearly parallel directions of decimals that are no doubles (3.000000001):
  // the float cross product and the normal equations keep fewer digits than
  // the distance shows. The normal equations again, exactly, on the decimals
  // the inputs print as.
  const std::optional<double> exact = skew_gap_exactly(inputs, outputs);
  return exact ? num(*exact) : plain;
}

// ---- solid_angle_cone ----

PyResult solid_angle_cone(PyValue half_angle) {
  // The half-angle a with 0 < a <= 180, chained: the upper bound is compared only above 0.
  const PyValue a = TRY(require_finite(half_angle, text("half_angle")));
  const bool in_range = py_truthy(TRY(py_lt(integer(0), a))) && py_truthy(TRY(py_le(a, integer(180))));
  if (!in_range) return refuse(std::string(msg::cone_half_angle_range));
  // The solid angle 4 pi sin^2(a/2): no cancellation for small a, unlike 2 pi (1 - cos a).
  const PyValue s = TRY(py_math_call("sin", TRY(py_truediv(TRY(py_math_call("radians", a)), integer(2)))));
  const PyValue four_pi = TRY(py_mul(integer(4), pi()));
  const PyValue square = TRY(py_pow(s, integer(2)));
  PyValue solid_angle = TRY(py_mul(four_pi, square));
  // From the unrounded solid angle.
  PyValue fraction = TRY(py_truediv(solid_angle, TRY(py_mul(integer(4), pi()))));
  if (const std::optional<double> sq = float_operand(square); sq && *sq != 0.0 && !std::isnormal(*sq)) {
    // A square below the normal floats keeps only the bits above 2^-1074:
    // the solid angle as (4 pi s) s and the fraction as s s, each rounded
    // once into the subnormals. No work step: the same products' values.
    const double sine = s.as_float();
    solid_angle = num(four_pi.as_float() * sine * sine);
    fraction = num(sine * sine);
  }
  return result_dict({{"solid_angle", solid_angle}, {"fraction_of_sphere", fraction}});
}

PyResult check_solid_angle_cone(PyValue inputs, PyValue outputs) {
  // The cosine form, on the half-angle as bound.
  const PyValue h = TRY(item(inputs, "half_angle"));
  const PyValue one_minus_cos = TRY(py_sub(integer(1), TRY(py_math_call("cos", TRY(py_math_call("radians", h))))));
  const PyValue reference = TRY(py_mul(TRY(py_mul(integer(2), pi())), one_minus_cos));
  // The fraction times 4 pi is the solid angle.
  const PyValue solid_angle = TRY(item(outputs, "solid_angle"));
  const PyValue whole = TRY(py_mul(TRY(py_mul(TRY(item(outputs, "fraction_of_sphere")), integer(4))), pi()));
  return max_rel_diff_of({{solid_angle, reference}, {whole, solid_angle}});
}

// ---- point_plane_distance ----

namespace {

// The power of two that brings the largest of a, b, c into [1, 2) when it
// lies outside [2^-256, 2^256] (balancing_exponent of that coefficient); 0
// inside, or for a value that is not a finite float or int.
int normal_balancing_exponent(const PyValue& a, const PyValue& b, const PyValue& c) {
  const PyValue* largest = &a;
  double magnitude = -1.0;
  for (const PyValue* v : {&a, &b, &c}) {
    const std::optional<double> x = float_operand(*v);
    if (!x || !std::isfinite(*x)) return 0;
    if (std::fabs(*x) > magnitude) {
      magnitude = std::fabs(*x);
      largest = v;
    }
  }
  return balancing_exponent(*largest, *largest);
}

// Whether the float value s of a x + b y + c z + d has lost more than three
// bits to cancellation: below an eighth of the sum of its terms' magnitudes.
// Counts no work: it only chooses the route.
bool equation_cancels(const PyValue& s, std::span<const PyValue> coefficients, std::span<const PyValue> point) {
  const std::optional<double> value = float_operand(s);
  if (!value) return false;
  double terms = 0.0;
  auto c = coefficients.begin();
  for (auto p = point.begin(); p != point.end() && c != coefficients.end(); ++p, ++c) {
    const std::optional<double> x = float_operand(*c);
    const std::optional<double> y = float_operand(*p);
    if (!x || !y) return false;
    terms += std::fabs(*x * *y);
  }
  return std::fabs(*value) < 0.125 * terms;
}

}  // namespace

PyResult point_plane_distance(PyValue px, PyValue py, PyValue pz, PyValue a, PyValue b, PyValue c, PyValue d) {
  // Each coordinate under its own name.
  px = TRY(require_finite(px, text("px")));
  py = TRY(require_finite(py, text("py")));
  pz = TRY(require_finite(pz, text("pz")));
  // The plane; a zero normal is refused.
  {
    auto plane = TRY(unpack<4>(TRY(require_plane(a, b, c, d, text("plane")))));
    a = std::move(plane[0]);
    b = std::move(plane[1]);
    c = std::move(plane[2]);
    d = std::move(plane[3]);
  }
  // The plane's equation at P, exactly, for a point nearly on the plane.
  const PyValue given_a = a, given_b = b, given_c = c, given_d = d;
  // A normal whose squares leave the normal floats: the same plane with its
  // coefficients scaled by a power of two.
  const int e = normal_balancing_exponent(a, b, c);
  if (e != 0) {
    a = times_power_of_two(a, e);
    b = times_power_of_two(b, e);
    c = times_power_of_two(c, e);
    d = times_power_of_two(d, e);
    if (!std::isfinite(d.as_float()))
      return refuse_beyond_float("the point and the plane", "distance", msg::plane_distance_bound);
  }
  // The normal's squared length.
  const PyValue k = TRY(py_add(TRY(py_add(TRY(py_mul(a, a)), TRY(py_mul(b, b)))), TRY(py_mul(c, c))));
  // The plane's equation at P: ((a px + b py) + c pz) + d.
  const PyValue apx_bpy = TRY(py_add(TRY(py_mul(a, px)), TRY(py_mul(b, py))));
  PyValue s = TRY(py_add(TRY(py_add(apx_bpy, TRY(py_mul(c, pz)))), d));
  // A point nearly on the plane: the sum cancels to a few of its digits (the
  // inputs' own half units are its whole error), and the exact value of the
  // decimals the inputs print as, at the plane's scale, stands for it.
  const std::array<PyValue, 4> plane{a, b, c, d};
  const std::array<PyValue, 4> homogeneous{px, py, pz, num(1.0)};
  if (equation_cancels(s, plane, homogeneous)) {
    std::optional<mpq_class> exact = mpq_class(0);
    const PyValue coefficients[] = {given_a, given_b, given_c, given_d};
    const PyValue point[] = {px, py, pz, integer(1)};
    for (std::size_t i = 0; i < 4 && exact; ++i) {
      const std::optional<mpq_class> x = decimal_rational(coefficients[i]);
      const std::optional<mpq_class> y = decimal_rational(point[i]);
      if (!x || !y) exact.reset();
      else *exact += *x * *y;
    }
    if (exact) {
      if (const std::optional<mpq_class> q = py_to_rational(exact_times_power_of_two(py_fraction_new(*exact), e)))
        s = num(mpq_to_nearest_double(*q));
    }
  }
  // The distance |s| / |n|.
  PyValue distance = TRY(py_truediv(TRY(py_abs(s)), TRY(sqrt_of(k))));
  // P - (n s) / k per coordinate, then + 0.0 against a negative zero.
  const auto foot = [&](const PyValue& p, const PyValue& coefficient) -> PyResult {
    const PyValue shift = TRY(py_truediv(TRY(py_mul(coefficient, s)), k));
    return py_add(TRY(py_sub(p, shift)), num(0.0));
  };
  PyValue fx = TRY(foot(px, a));
  PyValue fy = TRY(foot(py, b));
  PyValue fz = TRY(foot(pz, c));
  // The distance and the foot exactly, on the decimals, where the floats
  // lost digits: a plane whose normal nearly lies along one axis, of
  // coefficients of very different sizes, leaves a coordinate of the foot a
  // small difference of large ones, and a product a px beyond the floats
  // leaves s infinite although the distance and the foot are not.
  bool kept = false;
  {
    // Where the measures' own bounds in doubles show the float values'
    // digits, the exact ones could not change them.
    std::array<FloatBall, 7> v;
    const PyValue given[] = {given_a, given_b, given_c, given_d, px, py, pz};
    bool read = true;
    for (std::size_t i = 0; i < 7 && read; ++i) {
      const std::optional<FloatBall> b = decimal_ball(given[i]);
      if (b) v[i] = *b;
      read = b.has_value();
    }
    if (read) {
      const FloatBall k_ball = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
      const FloatBall s_ball = v[0] * v[4] + v[1] * v[5] + v[2] * v[6] + v[3];
      const FloatBall along = s_ball / k_ball;
      kept = carries_ball(distance, abs(s_ball) / sqrt(k_ball)) && carries_ball(fx, v[4] - v[0] * along) &&
             carries_ball(fy, v[5] - v[1] * along) && carries_ball(fz, v[6] - v[2] * along);
    }
  }
  if (!kept) {
    const PyValue given[] = {given_a, given_b, given_c, given_d, px, py, pz};
    std::array<mpq_class, 7> q;
    bool exact = true;
    for (std::size_t i = 0; i < 7 && exact; ++i) {
      const std::optional<mpq_class> x = decimal_rational(given[i]);
      if (x) q[i] = *x;
      exact = exact && x.has_value();
    }
    if (exact) {
      const mpq_class k_exact = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
      const mpq_class s_exact = q[0] * q[4] + q[1] * q[5] + q[2] * q[6] + q[3];
      const mpq_class along = s_exact / k_exact;
      distance = carried(distance, rational_sqrt(s_exact * along));
      fx = carried(fx, mpq_to_nearest_double(q[4] - q[0] * along));
      fy = carried(fy, mpq_to_nearest_double(q[5] - q[1] * along));
      fz = carried(fz, mpq_to_nearest_double(q[6] - q[2] * along));
    }
  }
  for (const PyValue* v : std::initializer_list<const PyValue*>{&distance, &fx, &fy, &fz}) {
    if (!std::isfinite(v->as_float()))
      return refuse_beyond_float("the point and the plane", "distance", msg::plane_distance_bound);
  }
  return result_dict({{"distance", distance}, {"fx", fx}, {"fy", fy}, {"fz", fz}});
}

namespace {

PyResult point_plane_residual(PyValue inputs, PyValue outputs) {
  // The inputs and the reported foot, as vectors; the plane scaled as the
  // solve scaled it.
  const PyValue P = TRY(input_tuple(inputs, {"px", "py", "pz"}));
  PyValue n = TRY(input_tuple(inputs, {"a", "b", "c"}));
  const PyValue F = TRY(input_tuple(outputs, {"fx", "fy", "fz"}));
  PyValue d = TRY(item(inputs, "d"));
  const auto [a, b, c] = TRY(unpack<3>(n));
  if (const int e = normal_balancing_exponent(a, b, c); e != 0) {
    n = tuple_of({times_power_of_two(a, e), times_power_of_two(b, e), times_power_of_two(c, e)});
    d = times_power_of_two(d, e);
  }
  // At least 1.0, and at least the plane's distance from the origin.
  const PyValue abs_x = TRY(py_abs(TRY(py_getitem(P, integer(0)))));
  const PyValue abs_y = TRY(py_abs(TRY(py_getitem(P, integer(1)))));
  const PyValue abs_z = TRY(py_abs(TRY(py_getitem(P, integer(2)))));
  const PyValue largest = TRY(max_of({abs_x, abs_y, abs_z}));
  const PyValue origin_gap = TRY(py_truediv(TRY(py_abs(d)), TRY(norm3(n))));
  const PyValue scale = TRY(max_of({num(1.0), largest, origin_gap}));
  // The foot is on the plane.
  const PyValue on_plane = TRY(py_abs(TRY(py_add(TRY(dot3(n, F)), d))));
  const PyValue e1 = TRY(py_truediv(on_plane, TRY(py_mul(TRY(norm3(n)), scale))));
  // P - F is parallel to the normal.
  const PyValue sideways = TRY(norm3(TRY(cross3(TRY(sub3(P, F)), n))));
  const PyValue e2 = TRY(py_truediv(sideways, TRY(py_mul(TRY(norm3(n)), scale))));
  // The distance is the length from P to the rounded foot.
  const PyValue gap = TRY(py_sub(TRY(item(outputs, "distance")), TRY(py_math_dist(P, F))));
  const PyValue e3 = TRY(py_truediv(TRY(py_abs(gap)), scale));
  // The largest of the three errors.
  return max_of({e1, e2, e3});
}

constexpr Degree kPointPlaneLengths[] = {{"px", 1}, {"py", 1}, {"pz", 1}, {"d", 1}};
constexpr Degree kPointPlaneMeasures[] = {{"distance", 1}, {"fx", 1}, {"fy", 1}, {"fz", 1}};

}  // namespace

PyResult check_point_plane_distance(PyValue inputs, PyValue outputs) {
  PyResult plain = point_plane_residual(inputs, outputs);
  if (!takes_second_look(plain)) return plain;
  // Coordinates or a foot whose squares leave the floats: the same
  // comparisons on the figure's lengths scaled by the power of two that
  // brings the largest of them into [1, 2), but never so far down that the
  // check's own scale, max(|P|, |d| / |n|), goes below 1: each error is
  // divided by it (at least 1), and stays the same relative error.
  const std::optional<double> d = float_operand(TRY(item(inputs, "d")));
  const std::optional<double> a = float_operand(TRY(item(inputs, "a")));
  const std::optional<double> b = float_operand(TRY(item(inputs, "b")));
  const std::optional<double> c = float_operand(TRY(item(inputs, "c")));
  // The normal's length; 0 (no scale of its own) when a coefficient is not a float.
  const double n = a && b && c ? std::hypot(*a, *b, *c) : 0.0;
  const double point = largest_magnitude(TRY(input_tuple(inputs, {"px", "py", "pz"})));
  const double figure = std::fmax(point, largest_magnitude(TRY(input_tuple(outputs, {"distance", "fx", "fy", "fz"}))));
  double own_scale = point;
  if (d && n > 0.0) own_scale = std::fmax(own_scale, std::fabs(*d) / n);
  int k = unit_exponent(figure, 0);
  if (k < 0 && own_scale >= 1.0 && std::isfinite(own_scale)) k = std::max(k, -std::ilogb(own_scale));
  if (k >= 0) return plain;
  return point_plane_residual(scaled_entries(inputs, kPointPlaneLengths, k), scaled_entries(outputs, kPointPlaneMeasures, k));
}

// ---- plane_through_points ----

namespace {

// 0 when the exact squared length converts to a normal float; otherwise the
// e for which 2^-e times the largest of the exact components lies within a
// factor 2 of 1.
int normal_exponent(const PyValue& squares, std::span<const PyValue> components) {
  PyResult as_float = py_float(squares);
  if (as_float.has_value() && std::isnormal(as_float.value().as_float())) return 0;
  long largest = std::numeric_limits<long>::min();
  for (const PyValue& c : components) {
    const std::optional<mpq_class> q = py_to_rational(c);
    if (!q || sgn(*q) == 0) continue;
    // |c| = n / d lies in [2^(bits(n) - bits(d) - 1), 2^(bits(n) - bits(d) + 1)).
    const long e = static_cast<long>(mpz_sizeinbase(q->get_num_mpz_t(), 2)) -
                   static_cast<long>(mpz_sizeinbase(q->get_den_mpz_t(), 2));
    largest = std::max(largest, e);
  }
  if (largest == std::numeric_limits<long>::min()) return 0;
  return static_cast<int>(largest);
}

}  // namespace

PyResult plane_through_points(PyValue points) {
  // Exactly three points.
  const PyValue pts = TRY(read_points_3d(points, text("points"), integer(3)));
  // Exact copies, on the decimals the coordinates print as.
  std::vector<PyValue> exact;
  for (const PyValue& p : TRY(py_iter_collect(pts))) exact.push_back(TRY(to_fraction3(p)));
  // (B - A) x (C - A), exact.
  PyValue n = TRY(cross3(TRY(sub3(exact[1], exact[0])), TRY(sub3(exact[2], exact[0]))));
  // Collinear in decimal terms: (0.1, 0.2, 0.3), (0.4, 0.5, 0.6),
  // (0.7, 0.8, 0.9) is refused, though its float differences are not in line.
  if (py_eq(n, zero3())) return refuse(std::string(msg::plane_points_collinear));
  // The sign rule on the exact normal: its first nonzero component is made
  // positive, so any order of the points gives the same plane.
  {
    auto [n0, n1, n2] = TRY(unpack<3>(n));
    for (const PyValue* component : {&n0, &n1, &n2}) {
      if (py_eq(*component, integer(0))) continue;
      if (py_truthy(TRY(py_lt(*component, integer(0))))) {
        PyValue m0 = TRY(py_neg(n0));
        PyValue m1 = TRY(py_neg(n1));
        PyValue m2 = TRY(py_neg(n2));
        n = tuple_of({std::move(m0), std::move(m1), std::move(m2)});
      }
      break;
    }
  }
  const auto [n0, n1, n2] = TRY(unpack<3>(n));
  // The squared length summed exactly, one conversion, a float root.
  const PyValue squares =
      TRY(py_add(TRY(py_add(TRY(py_pow(n0, integer(2))), TRY(py_pow(n1, integer(2))))), TRY(py_pow(n2, integer(2)))));
  // The unit normal does not depend on the normal's length: where the
  // squared length is no normal float (points far out, or close together),
  // every exact value is taken times the power of two 2^-e that brings the
  // normal's largest component near 1 (within a factor 2), exactly, before
  // its conversion. Elsewhere e is 0; scaled or not, the quotients are the
  // same floats.
  const int e = normal_exponent(squares, std::array<PyValue, 3>{n0, n1, n2});
  const PyValue L = TRY(sqrt_of(TRY(py_float(exact_times_power_of_two(squares, -2 * e)))));
  // d = -n.A, exact.
  const auto [A0, A1, A2] = TRY(unpack<3>(exact[0]));
  const PyValue n0A0 = TRY(py_mul(n0, A0));
  const PyValue n1A1 = TRY(py_mul(n1, A1));
  const PyValue n2A2 = TRY(py_mul(n2, A2));
  const PyValue d = TRY(py_neg(TRY(py_add(TRY(py_add(n0A0, n1A1)), n2A2))));
  // Each exact value converted first, then divided by L.
  const auto unit = [&](const PyValue& q) -> PyResult {
    return py_add(TRY(py_truediv(TRY(py_float(exact_times_power_of_two(q, -e))), L)), num(0.0));
  };
  const PyValue a = TRY(unit(n0));
  const PyValue b = TRY(unit(n1));
  const PyValue c = TRY(unit(n2));
  const PyValue d_unit = TRY(unit(d));
  return result_dict({{"a", a}, {"b", b}, {"c", c}, {"d", d_unit}});
}

namespace {

// The check's value: the largest of the unit-length error, each point's
// distance from the plane and the sign-convention term.
PyResult plane_through_points_terms(const PyValue& inputs, const PyValue& outputs) {
  // The points, and the reported normal as a vector.
  const PyValue pts = TRY(read_points_3d(TRY(item(inputs, "points")), text("points"), integer(3)));
  const PyValue n = TRY(input_tuple(outputs, {"a", "b", "c"}));
  // The leading component: the first that is not zero, as the solve's sign
  // rule reads its exact normal. A component of 1e-15 is no round-off here:
  // the solve converts exact values, and keeps it.
  PyValue lead = num(0.0);
  for (const PyValue& component : TRY(py_iter_collect(n))) {
    if (py_truthy(TRY(py_lt(num(0.0), TRY(py_abs(component)))))) {
      lead = component;
      break;
    }
  }
  // The scale: the largest coordinate magnitude, 1.0 at the least.
  const std::vector<PyValue> points_list = TRY(py_iter_collect(pts));
  std::vector<PyValue> magnitudes;
  for (const PyValue& p : points_list)
    for (const PyValue& x : TRY(py_iter_collect(p))) magnitudes.push_back(TRY(py_abs(x)));
  const std::array<PyValue, 1> all{list_of(std::move(magnitudes))};
  const PyValue largest = TRY(py_min_max(all, true));
  const PyValue scale = TRY(max_of({num(1.0), largest}));
  // The terms: the normal's length against 1, each point's distance from the
  // plane, and the sign of the leading component.
  std::vector<PyValue> terms;
  terms.push_back(TRY(py_abs(TRY(py_sub(TRY(norm3(n)), integer(1))))));
  const PyValue d = TRY(item(outputs, "d"));
  for (const PyValue& p : points_list)
    terms.push_back(TRY(py_truediv(TRY(py_abs(TRY(py_add(TRY(dot3(n, p)), d)))), scale)));
  terms.push_back(num(py_truthy(TRY(py_lt(integer(0), lead))) ? 0.0 : 1.0));
  // The first of equal values.
  const std::array<PyValue, 1> args{list_of(std::move(terms))};
  return py_min_max(args, true);
}

}  // namespace

PyResult check_plane_through_points(PyValue inputs, PyValue outputs) {
  // The check scores its own value by the shared rules, so that the runner
  // takes the float it returns as the residual unchanged.
  return num(verdict_residual(plane_through_points_terms(inputs, outputs)));
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"angle_between_planes", solve_with<angle_between_planes>, run_check_angle_between_planes},
    {"line_plane_intersection", solve_with<line_plane_intersection>, check_line_plane_intersection},
    {"plane_through_points", solve_with<plane_through_points>, check_plane_through_points},
    {"point_plane_distance", solve_with<point_plane_distance>, check_point_plane_distance},
    {"skew_lines_distance", solve_with<skew_lines_distance>, check_skew_lines_distance},
    {"solid_angle_cone", solve_with<solid_angle_cone>, check_solid_angle_cone},
};

}  // namespace

std::span<const CapabilityProcedures> space_lines_procedures() { return kProcedures; }

}  // namespace merido
