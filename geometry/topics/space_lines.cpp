#include "geometry/topics/space_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/float_ball.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/magnitudes.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/shown.hpp"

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

// The meeting point on the decimals: t = -(n . P0 + d) / (n . v) and X = P0 +
// t v (the solve's own exact values, converted once).
template <class N>
void line_plane_intersection_values(ShownValues<N>& s) {
  const N x0 = s.number("x0"), y0 = s.number("y0"), z0 = s.number("z0");
  const N dx = s.number("dx"), dy = s.number("dy"), dz = s.number("dz");
  const N a = s.number("a"), b = s.number("b"), c = s.number("c");
  const N t = -(a * x0 + b * y0 + c * z0 + s.number("d")) / (a * dx + b * dy + c * dz);
  s.value("x", x0 + t * dx);
  s.value("y", y0 + t * dy);
  s.value("z", z0 + t * dz);
  s.value("t", t);
}
// The largest magnitude of a vector's components.
template <class N>
N largest_abs3(const std::array<N, 3>& v) {
  return larger(abs(v[0]), larger(abs(v[1]), abs(v[2])));
}

// The check's relation: the point on the plane, and on the line at its own
// parameter, each against the coordinates' scale.
template <class N>
void line_plane_intersection_relation(ShownCheck<N>& c) {
  const std::array<N, 3> X{c.output("x"), c.output("y"), c.output("z")};
  const std::array<N, 3> n{c.number("a"), c.number("b"), c.number("c")};
  const std::array<N, 3> p0{c.number("x0"), c.number("y0"), c.number("z0")};
  const std::array<N, 3> v{c.number("dx"), c.number("dy"), c.number("dz")};
  const N scale = larger(N(1.0), larger(largest_abs3(X), largest_abs3(p0)));
  const N on_plane = abs(dot3(n, X) + c.number("d"));
  c.at_most(on_plane, N(kResidualThreshold) * (norm3(n) * scale));
  const N t = c.output("t");
  const std::array<N, 3> q{p0[0] + t * v[0], p0[1] + t * v[1], p0[2] + t * v[2]};
  c.at_most(norm3(minus3(X, q)), N(kResidualThreshold) * scale);
}

constexpr ShownFormulas kLinePlaneIntersectionShown{
    line_plane_intersection_values<FloatBall>,
    line_plane_intersection_values<ExactNumber>,
    nullptr,
    {line_plane_intersection_relation<FloatBall>, line_plane_intersection_relation<ExactNumber>}};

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

}  // namespace

PyResult check_line_plane_intersection(PyValue inputs, PyValue outputs) {
  return line_plane_residual(inputs, outputs);
}

// ---- angle_between_planes ----

namespace {

// The power of two that brings a normal's largest coefficient into [1, 2)
// when it lies outside [2^-250, 2^250], where the products of two normals'
// coefficients and their squares would leave the normal floats; 0 inside.
int normal_scale(const PyValue& normal) { return unit_exponent(largest_magnitude(normal), 250); }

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
  const PyValue cosine_part = TRY(py_abs(TRY(dot3(m1, m2))));
  const PyValue angle = TRY(py_math_call("degrees", TRY(py_math_atan2(sine_part, cosine_part))));
  // Never -0.0, so no 0.0 is added.
  return result_dict({{"angle", angle}});
}

// The angle on the decimals, atan2(|n1 x n2|, |n1 . n2|) in degrees: exact
// for parallel and for perpendicular planes (0 and 90).
template <class N>
void angle_between_planes_values(ShownValues<N>& s) {
  const std::array<N, 3> n1{s.number("a1"), s.number("b1"), s.number("c1")};
  const std::array<N, 3> n2{s.number("a2"), s.number("b2"), s.number("c2")};
  s.value("angle", atan2_degrees(norm3(cross3(n1, n2)), abs(dot3(n1, n2))));
}
// The check's relation: the cosine and the sine of the angle against the
// ratios of the normals' dot and cross products to their lengths.
template <class N>
void angle_between_planes_relation(ShownCheck<N>& c) {
  const std::array<N, 3> n1{c.number("a1"), c.number("b1"), c.number("c1")};
  const std::array<N, 3> n2{c.number("a2"), c.number("b2"), c.number("c2")};
  const N lengths = norm3(n1) * norm3(n2);
  const Turn<N> turn = turn_of_degrees(c.output("angle"));
  c.near(turn.cos, abs(dot3(n1, n2)) / lengths, kResidualThreshold);
  c.near(turn.sin, norm3(cross3(n1, n2)) / lengths, kResidualThreshold);
}

constexpr ShownFormulas kAngleBetweenPlanesShown{
    angle_between_planes_values<FloatBall>,
    angle_between_planes_values<ExactNumber>,
    nullptr,
    {angle_between_planes_relation<FloatBall>, angle_between_planes_relation<ExactNumber>}};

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
  return py_call(closure, normals);
}

// ---- skew_lines_distance ----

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
    // to zero, though the decimals' is not: no float quotient; the shown
    // value is the distance on the decimals.
    distance = py_eq(length, integer(0)) ? num(std::numeric_limits<double>::quiet_NaN())
                                         : TRY(py_truediv(along, length));
    parallel = "no";
  }
  distance = scaled_items(distance, -k);
  // A distance beyond the largest float is refused; the NaN of a normal that
  // cancelled to zero is no value of its own.
  if (const std::optional<double> f = float_operand(distance); f && std::isinf(*f))
    return refuse_beyond_float("p1 and p2", "distance", msg::skew_distance_bound);
  return result_dict({{"distance", distance}, {"parallel", text(parallel)}});
}

// The distance on the decimals, with the solve's exact decision: the lines
// are parallel exactly where the decimal directions' cross product n is 0,
// and then the distance is |(P2 - P1) x d1| / |d1|, elsewhere |(P2 - P1) .
// n| / |n|.
template <class N>
void skew_lines_distance_values(ShownValues<N>& s) {
  const std::array<N, 3> p1 = s.vector3("p1"), d1 = s.vector3("d1");
  const std::array<N, 3> w = minus3(s.vector3("p2"), p1);
  const std::array<N, 3> n = cross3(d1, s.vector3("d2"));
  const N squared = dot3(n, n);
  if (s.sign(squared) == 0) {
    s.label("parallel", "yes");
    s.value("distance", norm3(cross3(w, d1)) / norm3(d1));
  } else {
    s.label("parallel", "no");
    s.value("distance", abs(dot3(w, n)) / sqrt(squared));
  }
}
// The check's relation: the closest points from the normal equations of
// P1 + s D1 and P2 + t D2 (P1 against its foot on line 2 where the answer
// says the lines are parallel), and the distance against the length of the
// vector between them, relative to |P1 - P2| and 1 at the least.
template <class N>
void skew_lines_distance_relation(ShownCheck<N>& c) {
  const std::array<N, 3> d1 = c.vector3("d1"), d2 = c.vector3("d2");
  const std::array<N, 3> w0 = minus3(c.vector3("p1"), c.vector3("p2"));
  const N a = dot3(d1, d1), b = dot3(d1, d2), cc = dot3(d2, d2), d = dot3(d1, w0), e = dot3(d2, w0);
  N s(0.0), t(0.0);
  if (py_eq(c.shown_value("parallel"), text("yes"))) {
    t = e / cc;
  } else {
    const N denom = a * cc - b * b;
    s = (b * e - cc * d) / denom;
    t = (a * e - b * d) / denom;
  }
  const std::array<N, 3> between{w0[0] + s * d1[0] - t * d2[0], w0[1] + s * d1[1] - t * d2[1],
                                 w0[2] + s * d1[2] - t * d2[2]};
  c.at_most(abs(c.output("distance") - norm3(between)), N(kResidualThreshold) * larger(N(1.0), norm3(w0)));
}

constexpr ShownFormulas kSkewLinesDistanceShown{
    skew_lines_distance_values<FloatBall>,
    skew_lines_distance_values<ExactNumber>,
    nullptr,
    {skew_lines_distance_relation<FloatBall>, skew_lines_distance_relation<ExactNumber>}};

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

}  // namespace

PyResult check_skew_lines_distance(PyValue inputs, PyValue outputs) {
  return skew_residual_by_normal_equations(inputs, outputs);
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
  const PyValue solid_angle = TRY(py_mul(four_pi, square));
  // From the unrounded solid angle.
  const PyValue fraction = TRY(py_truediv(solid_angle, TRY(py_mul(integer(4), pi()))));
  return result_dict({{"solid_angle", solid_angle}, {"fraction_of_sphere", fraction}});
}

// The solid angle on the decimal half-angle, 4 pi sin^2(a / 2), and its
// fraction of the sphere, sin^2(a / 2).
template <class N>
void solid_angle_cone_values(ShownValues<N>& s) {
  const N sine = turn_of_degrees(s.number("half_angle") * 0.5).sin;
  const N square = sine * sine;
  s.value("solid_angle", 4.0 * pi_of<N>() * square);
  s.value("fraction_of_sphere", square);
}
constexpr ShownFormulas kSolidAngleConeShown{solid_angle_cone_values<FloatBall>, solid_angle_cone_values<ExactNumber>};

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
  const PyValue s = TRY(py_add(TRY(py_add(apx_bpy, TRY(py_mul(c, pz)))), d));
  // The distance |s| / |n|.
  const PyValue distance = TRY(py_truediv(TRY(py_abs(s)), TRY(sqrt_of(k))));
  // P - (n s) / k per coordinate, then + 0.0 against a negative zero.
  const auto foot = [&](const PyValue& p, const PyValue& coefficient) -> PyResult {
    const PyValue shift = TRY(py_truediv(TRY(py_mul(coefficient, s)), k));
    return py_add(TRY(py_sub(p, shift)), num(0.0));
  };
  const PyValue fx = TRY(foot(px, a));
  const PyValue fy = TRY(foot(py, b));
  const PyValue fz = TRY(foot(pz, c));
  // A distance beyond the largest float is refused. Where only a product on
  // the way left the floats (a px, or a coefficient times s, beyond them
  // while the distance and the foot are not), the floats are answered as
  // they are: the shown values are those on the decimals, and a value that
  // has none within the floats is refused by the check.
  if (is_finite_float(s) && !is_finite_float(distance))
    return refuse_beyond_float("the point and the plane", "distance", msg::plane_distance_bound);
  return result_dict({{"distance", distance}, {"fx", fx}, {"fy", fy}, {"fz", fz}});
}

// The distance and the foot on the decimals: with s = a px + b py + c pz + d
// and k = a^2 + b^2 + c^2, the distance |s| / sqrt(k) and the foot P - n s /
// k (the plane's scaling by a power of two changes neither).
template <class N>
void point_plane_distance_values(ShownValues<N>& s) {
  const N px = s.number("px"), py = s.number("py"), pz = s.number("pz");
  const N a = s.number("a"), b = s.number("b"), c = s.number("c");
  const N k = a * a + b * b + c * c;
  const N value = a * px + b * py + c * pz + s.number("d");
  const N along = value / k;
  s.value("distance", abs(value) / sqrt(k));
  s.value("fx", px - a * along);
  s.value("fy", py - b * along);
  s.value("fz", pz - c * along);
}
// The check's relation: the foot on the plane, P - F parallel to the normal
// and the distance against |PF|, each in units of the larger of 1, P's
// largest coordinate and the plane's distance from the origin. The check
// scales a normal beyond the floats' squares by a power of two, which
// changes none of these ratios.
template <class N>
void point_plane_distance_relation(ShownCheck<N>& c) {
  const std::array<N, 3> P{c.number("px"), c.number("py"), c.number("pz")};
  const std::array<N, 3> n{c.number("a"), c.number("b"), c.number("c")};
  const std::array<N, 3> F{c.output("fx"), c.output("fy"), c.output("fz")};
  const N d = c.number("d");
  const N length = norm3(n);
  const N scale = larger(N(1.0), larger(largest_abs3(P), abs(d) / length));
  c.at_most(abs(dot3(n, F) + d), N(kResidualThreshold) * (length * scale));
  c.at_most(norm3(cross3(minus3(P, F), n)), N(kResidualThreshold) * (length * scale));
  c.at_most(abs(c.output("distance") - norm3(minus3(P, F))), N(kResidualThreshold) * scale);
}

constexpr ShownFormulas kPointPlaneDistanceShown{
    point_plane_distance_values<FloatBall>,
    point_plane_distance_values<ExactNumber>,
    nullptr,
    {point_plane_distance_relation<FloatBall>, point_plane_distance_relation<ExactNumber>}};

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

}  // namespace

PyResult check_point_plane_distance(PyValue inputs, PyValue outputs) { return point_plane_residual(inputs, outputs); }

// ---- plane_through_points ----

namespace {

// The binary exponent of a nonzero exact value: ilogb of its float at a
// power-of-two scale where that float is normal (each scaling of the exact
// value is exact); INT_MIN for 0, or where none is found.
int exact_exponent(const PyValue& q) {
  int k = 0;
  for (int tries = 0; tries < 8; ++tries) {
    const PyResult f = float_times_power_of_two(q, k);
    if (f.is_error()) return INT_MIN;
    const double x = std::fabs(f.value().as_float());
    if (std::isnormal(x)) return std::ilogb(x) - k;
    if (std::isnan(x)) return INT_MIN;
    k += std::isinf(x) ? -1000 : 1000;
  }
  return INT_MIN;
}

// 0 when the exact squared length converts to a normal float; otherwise the
// e for which 2^-e times the largest of the exact components lies within a
// factor 2 of 1. Counts no work.
int normal_exponent(const PyValue& squares, std::span<const PyValue> components) {
  PyResult as_float = py_float(squares);
  if (as_float.has_value() && std::isnormal(as_float.value().as_float())) return 0;
  int largest = INT_MIN;
  // A zero component has no exponent (INT_MIN) and is passed over.
  for (const PyValue& c : components) largest = std::max(largest, exact_exponent(c));
  return largest == INT_MIN ? 0 : largest;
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

// The plane on the decimals: the normal n = (B - A) x (C - A) with its first
// nonzero component made positive (an exact sign, as the solve takes it), a,
// b, c = n / |n| and d = -n . A / |n|.
template <class N>
void plane_through_points_values(ShownValues<N>& s) {
  const std::vector<std::array<N, 3>> p = s.points3("points");
  if (p.size() != 3) return;
  std::array<N, 3> n = cross3(minus3(p[1], p[0]), minus3(p[2], p[0]));
  for (const N& component : n) {
    const int side = s.sign(component);
    if (side == 0) continue;
    if (side < 0) n = {-n[0], -n[1], -n[2]};
    break;
  }
  const N length = norm3(n);
  s.value("a", n[0] / length);
  s.value("b", n[1] / length);
  s.value("c", n[2] / length);
  s.value("d", -dot3(n, p[0]) / length);
}
// The check's relation: the normal of length 1, each point on the plane in
// units of the larger of 1 and the largest coordinate, and the first nonzero
// component of the normal positive.
template <class N>
void plane_through_points_relation(ShownCheck<N>& c) {
  const std::vector<std::array<N, 3>> p = c.points3("points");
  if (p.size() != 3) return c.holds(false);
  const std::array<N, 3> n{c.output("a"), c.output("b"), c.output("c")};
  int lead = 0;
  for (const N& component : n) {
    lead = c.sign(component);
    if (lead != 0) break;
  }
  if (c.undecided()) return;
  N scale(1.0);
  for (const std::array<N, 3>& q : p) scale = larger(scale, largest_abs3(q));
  c.at_most(abs(norm3(n) - N(1.0)), N(kResidualThreshold));
  const N d = c.output("d");
  for (const std::array<N, 3>& q : p) c.at_most(abs(dot3(n, q) + d), N(kResidualThreshold) * scale);
  c.holds(lead > 0);
}

constexpr ShownFormulas kPlaneThroughPointsShown{
    plane_through_points_values<FloatBall>,
    plane_through_points_values<ExactNumber>,
    nullptr,
    {plane_through_points_relation<FloatBall>, plane_through_points_relation<ExactNumber>}};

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
  // takes the float it returns as the residual unchanged. A stop on the work
  // limit passes on as the error it is (the runner scores it NaN as well),
  // so that the runner sees the check stopped and no judgement of the values
  // stands for it.
  PyResult terms = plane_through_points_terms(inputs, outputs);
  if (terms.is_error() && terms.error().kind == PyErrorKind::Unsupported) return terms;
  return num(verdict_residual(std::move(terms)));
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"angle_between_planes", solve_with<angle_between_planes>, run_check_angle_between_planes, std::nullopt,
     &kAngleBetweenPlanesShown},
    {"line_plane_intersection", solve_with<line_plane_intersection>, check_line_plane_intersection, std::nullopt,
     &kLinePlaneIntersectionShown},
    {"plane_through_points", solve_with<plane_through_points>, check_plane_through_points, std::nullopt,
     &kPlaneThroughPointsShown},
    {"point_plane_distance", solve_with<point_plane_distance>, check_point_plane_distance, std::nullopt,
     &kPointPlaneDistanceShown},
    {"skew_lines_distance", solve_with<skew_lines_distance>, check_skew_lines_distance, std::nullopt,
     &kSkewLinesDistanceShown},
    {"solid_angle_cone", solve_with<solid_angle_cone>, check_solid_angle_cone, std::nullopt, &kSolidAngleConeShown},
};

}  // namespace

std::span<const CapabilityProcedures> space_lines_procedures() { return kProcedures; }

}  // namespace merido
