#include "geometry/topics/transforms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pymethods.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/magnitudes.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/shown.hpp"

namespace merido {

using namespace frame;

namespace {

PyResult atan2_of(const PyValue& y, const PyValue& x) { return py_math_atan2(y, x); }

// d.get(key, fallback).
PyResult get_or(const PyValue& dict, std::string_view key, PyValue fallback) {
  const std::array<PyValue, 2> args{text(key), std::move(fallback)};
  return py_call_method(dict, "get", args);
}

// (cos(radians(angle)), sin(radians(angle))) of the angle as given: radians,
// cosine, radians again, sine.
PyResult angle_pair(const PyValue& angle) {
  const PyValue c = TRY(math1("cos", TRY(math1("radians", angle))));
  const PyValue s = TRY(math1("sin", TRY(math1("radians", angle))));
  return tuple_of({c, s});
}

// The exact (cosine, sine) of a whole quarter turn, looked up by the angle
// reduced modulo 360; any other reduced angle takes `fallback`. The table is
// made for each call, its keys matching by numeric equality.
PyResult quarter_turn(const PyValue& reduced, const PyValue& fallback) {
  const PyValue table = py_dict_new({
      {num(0.0), tuple_of({num(1.0), num(0.0)})},
      {num(90.0), tuple_of({num(0.0), num(1.0)})},
      {num(180.0), tuple_of({num(-1.0), num(0.0)})},
      {num(270.0), tuple_of({num(0.0), num(-1.0)})},
  });
  const std::array<PyValue, 2> args{reduced, fallback};
  return py_call_method(table, "get", args);
}

// A check that scores its own answer the way the common runner scores a
// check's value: an error 1.0 (the work limit's Unsupported error passes
// on), True 0.0, False or None 1.0, otherwise float() of it with NaN 1.0.
PyResult scored(PyResult answer) {
  if (answer.is_error()) {
    if (answer.error().kind == PyErrorKind::Unsupported) return answer;
    return num(1.0);
  }
  const PyValue v = answer.release_value();
  if (v.is_bool()) return num(v.as_bool() ? 0.0 : 1.0);
  if (v.is_none()) return num(1.0);
  const PyValue f = TRY(py_float(v));
  const double x = f.as_float();
  return num(x == x ? x : 1.0);
}

// Whether the product of two floats is a finite float, natively: a scale a
// check divides by, which takes no work step.
bool finite_product(const PyValue& x, const PyValue& y) {
  const std::optional<double> a = float_operand(x), b = float_operand(y);
  return a && b && std::isfinite(*a * *b);
}

bool is_finite(const PyValue& x) {
  const PyResult r = math1("isfinite", x);
  return r.has_value() && py_truthy(r.value());
}

// The larger of several numbers, in either instance.
template <class N>
N largest_of(std::initializer_list<N> xs) {
  N m = *xs.begin();
  for (const N& x : xs) m = larger(m, x);
  return m;
}

// A residual r / size held against the check's threshold, as r at most
// threshold times size (size > 0).
template <class N>
void within_threshold_of(ShownCheck<N>& c, const N& r, const N& size) {
  c.at_most(r, kResidualThreshold * size);
}

}  // namespace

// ---- rotate_point ----

PyResult rotate_point(PyValue px, PyValue py, PyValue angle, PyValue cx, PyValue cy) {
  // In parameter order; the first refusal stops the procedure.
  px = TRY(require_finite(px, text("px")));
  py = TRY(require_finite(py, text("py")));
  angle = TRY(require_finite(angle, text("angle")));
  cx = TRY(require_finite(cx, text("cx")));
  cy = TRY(require_finite(cy, text("cy")));
  // Floor modulo: -90 reduces to 270.0, -0.0 to 0.0; the computed pair
  // comes from the unreduced angle and is made before the lookup.
  const PyValue reduced = TRY(py_mod(angle, num(360.0)));
  const PyValue fallback = TRY(angle_pair(angle));
  const auto [c, s] = TRY(unpack<2>(TRY(quarter_turn(reduced, fallback))));
  // The offset from the centre, and the snapping scale.
  const PyValue dx = TRY(py_sub(px, cx));
  const PyValue dy = TRY(py_sub(py, cy));
  const PyValue scale = TRY(max_of({TRY(py_abs(px)), TRY(py_abs(py)), TRY(py_abs(cx)), TRY(py_abs(cy))}));
  // (cx + dx c) - dy s and (cy + dx s) + dy c, snapped where the image
  // lies within round-off of an axis.
  const PyValue xs = TRY(py_sub(TRY(py_add(cx, TRY(py_mul(dx, c)))), TRY(py_mul(dy, s))));
  const PyValue x = TRY(snap_to_zero(xs, scale));
  const PyValue ys = TRY(py_add(TRY(py_add(cy, TRY(py_mul(dx, s)))), TRY(py_mul(dy, c))));
  const PyValue y = TRY(snap_to_zero(ys, scale));
  return result_dict({{"x", x}, {"y", y}});
}

template <class N>
void rotate_point_values(ShownValues<N>& s) {
  const N px = s.number("px"), py = s.number("py"), cx = s.number("cx"), cy = s.number("cy");
  const Turn<N> t = s.turn_degrees("angle");
  const N dx = px - cx, dy = py - cy;
  const double scale = s.magnitude({"px", "py", "cx", "cy"});
  s.snapped("x", cx + dx * t.cos - dy * t.sin, scale);
  s.snapped("y", cy + dx * t.sin + dy * t.cos, scale);
}
// The check's relation: the turn as a complex product with the cosine and
// sine of the angle itself, the error relative to the offset's length, 1 and
// the centre's coordinates.
template <class N>
void rotate_point_relation(ShownCheck<N>& c) {
  const N cx = c.number("cx"), cy = c.number("cy");
  const N zx = c.number("px") - cx, zy = c.number("py") - cy;
  const N wx = c.output("x") - cx, wy = c.output("y") - cy;
  const Turn<N> t = c.turn_degrees("angle");
  const N err = hypot2(wx - (zx * t.cos - zy * t.sin), wy - (zx * t.sin + zy * t.cos));
  within_threshold_of(c, err, largest_of<N>({hypot2(zx, zy), N(1.0), abs(cx), abs(cy)}));
}
constexpr ShownFormulas kRotatePointShown{rotate_point_values<FloatBall>,
                                          rotate_point_values<ExactNumber>,
                                          nullptr,
                                          {rotate_point_relation<FloatBall>, rotate_point_relation<ExactNumber>}};

PyResult check_rotate_point(PyValue inputs, PyValue outputs) {
  // The turn as a complex product, always with the computed cosine and sine:
  // the quarter-turn table is the solve's, not the check's.
  const PyValue cx = TRY(get_or(inputs, "cx", num(0.0)));
  const PyValue cy = TRY(get_or(inputs, "cy", num(0.0)));
  const PyValue z = TRY(py_complex(TRY(py_sub(TRY(item(inputs, "px")), cx)), TRY(py_sub(TRY(item(inputs, "py")), cy))));
  const PyValue w =
      TRY(py_complex(TRY(py_sub(TRY(item(outputs, "x")), cx)), TRY(py_sub(TRY(item(outputs, "y")), cy))));
  const PyValue t = TRY(math1("radians", TRY(item(inputs, "angle"))));
  const PyValue turn = TRY(py_complex(TRY(math1("cos", t)), TRY(math1("sin", t))));
  const PyValue err = TRY(py_abs(TRY(py_sub(w, TRY(py_mul(z, turn))))));
  const PyValue size = TRY(max_of({TRY(py_abs(z)), num(1.0), TRY(py_abs(cx)), TRY(py_abs(cy))}));
  return py_truediv(err, size);
}

// ---- reflect_point_line ----

PyResult reflect_point_line(PyValue px, PyValue py, PyValue a, PyValue b, PyValue c) {
  // The point, then the line; a zero normal is refused.
  px = TRY(require_finite(px, text("px")));
  py = TRY(require_finite(py, text("py")));
  auto [la, lb, lc] = TRY(unpack<3>(TRY(require_line(a, b, c, text("line")))));
  // s = ((a px + b py) + c) / (a a + b b): the signed distance over |n|.
  PyValue numerator = TRY(py_add(TRY(py_add(TRY(py_mul(la, px)), TRY(py_mul(lb, py)))), lc));
  PyValue denominator = TRY(py_add(TRY(py_mul(la, la)), TRY(py_mul(lb, lb))));
  const std::optional<double> plain_denominator = float_operand(denominator);
  if (plain_denominator && !std::isnormal(*plain_denominator)) {
    // a a + b b leaves the normal floats: the same line with every
    // coefficient scaled by a power of two, which leaves the image unchanged.
    const int k = balancing_exponent(la, lb);
    la = times_power_of_two(la, k);
    lb = times_power_of_two(lb, k);
    lc = times_power_of_two(lc, k);
    numerator = TRY(py_add(TRY(py_add(TRY(py_mul(la, px)), TRY(py_mul(lb, py)))), lc));
    denominator = TRY(py_add(TRY(py_mul(la, la)), TRY(py_mul(lb, lb))));
  }
  const PyValue s = TRY(py_truediv(numerator, denominator));
  // The point alone sets the snapping scale; the line's coefficients do not.
  const PyValue scale = TRY(max_of({TRY(py_abs(px)), TRY(py_abs(py))}));
  // P - 2 s (a, b).
  const PyValue x = TRY(snap_to_zero(TRY(py_sub(px, TRY(py_mul(TRY(py_mul(integer(2), la)), s)))), scale));
  const PyValue y = TRY(snap_to_zero(TRY(py_sub(py, TRY(py_mul(TRY(py_mul(integer(2), lb)), s)))), scale));
  return result_dict({{"x", x}, {"y", y}});
}

// The image on the decimals, P - 2 t (a, b) with t = (a px + b py + c) /
// (a^2 + b^2), snapped at the point's scale as the solve snaps it (the
// line's scaling by a power of two leaves the image as it is).
template <class N>
void reflect_point_line_values(ShownValues<N>& s) {
  const N px = s.number("px"), py = s.number("py");
  const N a = s.number("a"), b = s.number("b"), c = s.number("c");
  const N t = (a * px + b * py + c) / (a * a + b * b);
  const double scale = s.magnitude({"px", "py"});
  s.snapped("x", px - 2.0 * a * t, scale);
  s.snapped("y", py - 2.0 * b * t, scale);
}
// The check's relation: the midpoint on the line and the displacement along
// its normal, both relative to the normal's length times the scale of the
// point and its image.
template <class N>
void reflect_point_line_relation(ShownCheck<N>& c) {
  const N px = c.number("px"), py = c.number("py");
  const N a = c.number("a"), b = c.number("b"), cc = c.number("c");
  const N x = c.output("x"), y = c.output("y");
  const N size = hypot2(a, b) * largest_of<N>({N(1.0), abs(px), abs(py), abs(x), abs(y)});
  within_threshold_of(c, abs(a * ((px + x) / 2.0) + b * ((py + y) / 2.0) + cc), size);
  within_threshold_of(c, abs((x - px) * b - (y - py) * a), size);
}
constexpr ShownFormulas kReflectPointLineShown{
    reflect_point_line_values<FloatBall>,
    reflect_point_line_values<ExactNumber>,
    nullptr,
    {reflect_point_line_relation<FloatBall>, reflect_point_line_relation<ExactNumber>}};

PyResult check_reflect_point_line(PyValue inputs, PyValue outputs) {
  const PyValue a = TRY(item(inputs, "a"));
  const PyValue b = TRY(item(inputs, "b"));
  const PyValue c = TRY(item(inputs, "c"));
  // The midpoint must lie on the line, the displacement along its normal.
  const PyValue mx = TRY(py_truediv(TRY(py_add(TRY(item(inputs, "px")), TRY(item(outputs, "x")))), integer(2)));
  const PyValue my = TRY(py_truediv(TRY(py_add(TRY(item(inputs, "py")), TRY(item(outputs, "y")))), integer(2)));
  const PyValue dx = TRY(py_sub(TRY(item(outputs, "x")), TRY(item(inputs, "px"))));
  const PyValue dy = TRY(py_sub(TRY(item(outputs, "y")), TRY(item(inputs, "py"))));
  // The normal's length, and the scale of the point and its image, 1.0 at the
  // least.
  const std::array<PyValue, 2> normal{a, b};
  const PyValue n = TRY(py_math_hypot(normal));
  const PyValue scale = TRY(max_of({num(1.0), TRY(py_abs(TRY(item(inputs, "px")))), TRY(py_abs(TRY(item(inputs, "py")))),
                                   TRY(py_abs(TRY(item(outputs, "x")))), TRY(py_abs(TRY(item(outputs, "y"))))}));
  // The midpoint's distance from the line.
  const PyValue on_line = TRY(py_add(TRY(py_add(TRY(py_mul(a, mx)), TRY(py_mul(b, my)))), c));
  const PyValue e1 = TRY(py_truediv(TRY(py_abs(on_line)), TRY(py_mul(n, scale))));
  // The displacement crossed with the normal: zero when they are parallel.
  const PyValue cross = TRY(py_sub(TRY(py_mul(dx, b)), TRY(py_mul(dy, a))));
  const PyValue e2 = TRY(py_truediv(TRY(py_abs(cross)), TRY(py_mul(n, scale))));
  // The larger of the two errors; a normal's length times the scale that
  // leaves the floats judges nothing (every error over it is 0), so the
  // float check fails there and its relation decides on the exact values.
  const PyValue worst = TRY(max_of({e1, e2}));
  if (!finite_product(n, scale)) return num(std::numeric_limits<double>::quiet_NaN());
  return worst;
}

// ---- dilate_point ----

PyResult dilate_point(PyValue px, PyValue py, PyValue k, PyValue cx, PyValue cy) {
  // In parameter order; the first refusal stops the procedure.
  px = TRY(require_finite(px, text("px")));
  py = TRY(require_finite(py, text("py")));
  k = TRY(require_finite(k, text("k")));
  cx = TRY(require_finite(cx, text("cx")));
  cy = TRY(require_finite(cy, text("cy")));
  // == with the int 0, so -0.0 is refused as well.
  if (py_eq(k, integer(0))) return refuse(std::string(msg::scale_factor_zero));
  // C + k (P - C); + 0.0 turns a -0.0 into 0.0.
  const PyValue x = TRY(py_add(TRY(py_add(cx, TRY(py_mul(k, TRY(py_sub(px, cx)))))), num(0.0)));
  const PyValue y = TRY(py_add(TRY(py_add(cy, TRY(py_mul(k, TRY(py_sub(py, cy)))))), num(0.0)));
  if (!std::isfinite(x.as_float()) || !std::isfinite(y.as_float()))
    return refuse_beyond_float("px, py, k, cx and cy", "image", msg::dilation_bound);
  return result_dict({{"x", x}, {"y", y}});
}

// The image on the decimals, C + k (P - C).
template <class N>
void dilate_point_values(ShownValues<N>& s) {
  const N k = s.number("k"), cx = s.number("cx"), cy = s.number("cy");
  s.value("x", cx + k * (s.number("px") - cx));
  s.value("y", cy + k * (s.number("py") - cy));
}
// The check's relation: the image's offset from the centre against k times
// the point's, relative to the figure's size.
template <class N>
void dilate_point_relation(ShownCheck<N>& c) {
  const N k = c.number("k"), cx = c.number("cx"), cy = c.number("cy");
  const N dx = c.number("px") - cx, dy = c.number("py") - cy;
  const N size = largest_of<N>({N(1.0), abs(dx), abs(dy)}) * larger(N(1.0), abs(k)) + abs(cx) + abs(cy);
  const N ex = abs(c.output("x") - cx - k * dx), ey = abs(c.output("y") - cy - k * dy);
  within_threshold_of(c, larger(ex, ey), size);
}
constexpr ShownFormulas kDilatePointShown{dilate_point_values<FloatBall>,
                                          dilate_point_values<ExactNumber>,
                                          nullptr,
                                          {dilate_point_relation<FloatBall>, dilate_point_relation<ExactNumber>}};

namespace {

PyResult dilate_point_residual(const PyValue& inputs, const PyValue& outputs) {
  // The inputs, the centre at the origin when it is not given.
  const PyValue cx = TRY(get_or(inputs, "cx", num(0.0)));
  const PyValue cy = TRY(get_or(inputs, "cy", num(0.0)));
  const PyValue px = TRY(item(inputs, "px"));
  const PyValue py = TRY(item(inputs, "py"));
  const PyValue k = TRY(item(inputs, "k"));
  // The size of the figure: the larger of the point's offset and 1,
  // stretched by the factor, plus the centre's distance from the axes.
  const PyValue offset = TRY(max_of({num(1.0), TRY(py_abs(TRY(py_sub(px, cx)))), TRY(py_abs(TRY(py_sub(py, cy))))}));
  const PyValue stretch = TRY(max_of({num(1.0), TRY(py_abs(k))}));
  const PyValue scale =
      TRY(py_add(TRY(py_add(TRY(py_mul(offset, stretch)), TRY(py_abs(cx)))), TRY(py_abs(cy))));
  // The image against C + k (P - C), per coordinate.
  const PyValue ex = TRY(py_abs(
      TRY(py_sub(TRY(py_sub(TRY(item(outputs, "x")), cx)), TRY(py_mul(k, TRY(py_sub(px, cx))))))));
  const PyValue ey = TRY(py_abs(
      TRY(py_sub(TRY(py_sub(TRY(item(outputs, "y")), cy)), TRY(py_mul(k, TRY(py_sub(py, cy))))))));
  // The larger error, relative to the size.
  return py_truediv(TRY(max_of({ex, ey})), scale);
}

}  // namespace

PyResult check_dilate_point(PyValue inputs, PyValue outputs) {
  // Its runner takes the value as the residual unchanged, so the check
  // scores itself: an error of the check 1.0, a NaN 1.0.
  return scored(dilate_point_residual(inputs, outputs));
}

// ---- rotate_point_3d ----

namespace {

// The components of a vector as a tuple of floats: float() of each, then the
// finiteness check under the vector's name.
PyResult finite_components(const PyValue& vector, std::string_view name) {
  const std::vector<PyValue> items = TRY(py_iter_collect(vector));
  std::vector<PyValue> out;
  out.reserve(items.size());
  for (const PyValue& item : items) out.push_back(TRY(require_finite(TRY(py_float(item)), text(name))));
  return tuple_of(std::move(out));
}

// [float(c) for c in vector]: the check reads the inputs unvalidated.
PyResult float_components(const PyValue& vector) {
  const std::vector<PyValue> items = TRY(py_iter_collect(vector));
  std::vector<PyValue> out;
  out.reserve(items.size());
  for (const PyValue& item : items) out.push_back(TRY(py_float(item)));
  return list_of(std::move(out));
}

// The axis scaled by the power of two that brings its largest component
// into [1, 2) when that lies outside [2^-250, 2^250], where its squared
// length leaves the normal floats or its smaller components' squares matter
// and underflow; the axis itself inside.
PyValue scaled_axis(const PyValue& axis) { return scaled_items(axis, unit_exponent(largest_magnitude(axis), 250)); }

// (a0 / n, a1 / n, a2 / n).
PyResult scaled_down(const PyValue& a, const PyValue& n) {
  const PyValue k0 = TRY(py_truediv(TRY(at(a, 0)), n));
  const PyValue k1 = TRY(py_truediv(TRY(at(a, 1)), n));
  const PyValue k2 = TRY(py_truediv(TRY(at(a, 2)), n));
  return tuple_of({k0, k1, k2});
}

// [v[i] - k[i] * dot3(k, v) for i in range(3)]: the part of v perpendicular
// to the unit axis k, the dot product taken anew for each i.
PyResult perpendicular_part(const PyValue& v, const PyValue& k) {
  std::vector<PyValue> out;
  out.reserve(3);
  for (std::int64_t i = 0; i < 3; ++i) {
    const PyValue along = TRY(py_mul(TRY(at(k, i)), TRY(dot3(k, v))));
    out.push_back(TRY(py_sub(TRY(at(v, i)), along)));
  }
  return list_of(std::move(out));
}


}  // namespace

PyResult rotate_point_3d(PyValue point, PyValue axis, PyValue angle) {
  // The point before the axis before the angle.
  const PyValue p = TRY(finite_components(point, "point"));
  const PyValue given_axis = TRY(finite_components(axis, "axis"));
  angle = TRY(require_finite(angle, text("angle")));
  // Only the axis's direction matters. An axis whose squared length would
  // leave the normal floats (overflowing, its unit vector collapses to
  // (0, 0, 0); in the subnormal range it keeps too few digits to be of length
  // 1) is taken scaled by a power of two into [1, 2), which keeps its
  // direction; only three zeros are the zero vector.
  const PyValue a = scaled_axis(given_axis);
  const PyValue n = TRY(norm3(a));
  if (py_eq(n, integer(0))) return refuse(std::string(msg::axis_zero));
  // The unit axis.
  const PyValue k = TRY(scaled_down(a, n));
  // Whole quarter turns take the exact pair.
  const PyValue reduced = TRY(py_mod(angle, num(360.0)));
  const PyValue general = TRY(angle_pair(angle));
  const auto [c, s] = TRY(unpack<2>(TRY(quarter_turn(reduced, general))));
  // k x p and k . p.
  const PyValue kxv = TRY(cross3(k, p));
  const PyValue kv = TRY(dot3(k, p));
  // Rodrigues: p c + (k x p) s + k (k . p)(1 - c), component by component.
  std::array<PyValue, 3> r;
  for (std::int64_t i = 0; i < 3; ++i) {
    const PyValue turned = TRY(py_add(TRY(py_mul(TRY(at(p, i)), c)), TRY(py_mul(TRY(at(kxv, i)), s))));
    const PyValue axial = TRY(py_mul(TRY(py_mul(TRY(at(k, i)), kv)), TRY(py_sub(integer(1), c))));
    r[static_cast<std::size_t>(i)] = TRY(py_add(turned, axial));
  }
  // Snapped where the image lies within round-off of an axis, at the scale of
  // the point's largest coordinate.
  const frame::Values magnitudes{
      list_of({TRY(py_abs(TRY(at(p, 0)))), TRY(py_abs(TRY(at(p, 1)))), TRY(py_abs(TRY(at(p, 2))))})};
  const PyValue scale = TRY(py_min_max(magnitudes, true));
  const PyValue x = TRY(snap_to_zero(r[0], scale));
  const PyValue y = TRY(snap_to_zero(r[1], scale));
  const PyValue z = TRY(snap_to_zero(r[2], scale));
  return result_dict({{"x", x}, {"y", y}, {"z", z}});
}

// Rodrigues' formula on the decimals, p cos + (k x p) sin + k (k . p)(1 -
// cos), with k the unit axis of the decimal axis (its scaling by a power of
// two changes no direction) and the angle reduced exactly; each component
// snapped at the point's largest coordinate as the solve snaps it.
template <class N>
void rotate_point_3d_values(ShownValues<N>& s) {
  const std::array<N, 3> p = s.vector3("point"), a = s.vector3("axis");
  const Turn<N> t = s.turn_degrees("angle");
  const N length = norm3(a);
  const std::array<N, 3> k{a[0] / length, a[1] / length, a[2] / length};
  const std::array<N, 3> across = cross3(k, p);
  const N along = dot3(k, p);
  const N versine = 1.0 - t.cos;
  const double scale = s.magnitude({"point"});
  static constexpr std::string_view kKeys[] = {"x", "y", "z"};
  for (std::size_t i = 0; i < 3; ++i)
    s.snapped(kKeys[i], p[i] * t.cos + across[i] * t.sin + k[i] * along * versine, scale);
}
// The check's relation: the image's part along the axis against the
// point's, and its part across the axis against the point's turned in its
// plane, both relative to the point's length, 1 at the least.
template <class N>
void rotate_point_3d_relation(ShownCheck<N>& c) {
  const std::array<N, 3> v = c.vector3("point"), a = c.vector3("axis");
  const std::array<N, 3> w{c.output("x"), c.output("y"), c.output("z")};
  const N length = norm3(a);
  const std::array<N, 3> k{a[0] / length, a[1] / length, a[2] / length};
  const N scale = larger(N(1.0), norm3(v));
  const auto across_axis = [&k](const std::array<N, 3>& p) {
    const N along = dot3(k, p);
    return std::array<N, 3>{p[0] - k[0] * along, p[1] - k[1] * along, p[2] - k[2] * along};
  };
  const std::array<N, 3> vp = across_axis(v), wp = across_axis(w);
  const Turn<N> t = c.turn_degrees("angle");
  const std::array<N, 3> kv = cross3(k, vp);
  const std::array<N, 3> e{vp[0] * t.cos + kv[0] * t.sin, vp[1] * t.cos + kv[1] * t.sin,
                           vp[2] * t.cos + kv[2] * t.sin};
  within_threshold_of(c, abs(dot3(k, w) - dot3(k, v)), scale);
  within_threshold_of(c, norm3(minus3(wp, e)), scale);
}
constexpr ShownFormulas kRotatePoint3dShown{
    rotate_point_3d_values<FloatBall>,
    rotate_point_3d_values<ExactNumber>,
    nullptr,
    {rotate_point_3d_relation<FloatBall>, rotate_point_3d_relation<ExactNumber>}};

PyResult check_rotate_point_3d(PyValue inputs, PyValue outputs) {
  // The point and the axis as floats, and the reported image.
  const PyValue v = TRY(float_components(TRY(item(inputs, "point"))));
  const PyValue a = TRY(float_components(TRY(item(inputs, "axis"))));
  const PyValue w = tuple_of({TRY(item(outputs, "x")), TRY(item(outputs, "y")), TRY(item(outputs, "z"))});
  // The unit axis, and the scale: the point's length, 1.0 at the least.
  const PyValue n = TRY(norm3(a));
  const PyValue k = TRY(scaled_down(a, n));
  const PyValue scale = TRY(max_of({num(1.0), TRY(norm3(v))}));
  // The parts perpendicular to the axis.
  const PyValue vp = TRY(perpendicular_part(v, k));
  const PyValue wp = TRY(perpendicular_part(w, k));
  // The point's perpendicular part turned in its plane, with the computed
  // cosine and sine for every angle: the quarter-turn table is the solve's.
  const PyValue theta = TRY(math1("radians", TRY(item(inputs, "angle"))));
  const PyValue cosine = TRY(math1("cos", theta));
  const PyValue sine = TRY(math1("sin", theta));
  std::vector<PyValue> e;
  e.reserve(3);
  for (std::int64_t i = 0; i < 3; ++i) {
    const PyValue along = TRY(py_mul(TRY(at(vp, i)), cosine));
    const PyValue across = TRY(py_mul(TRY(at(TRY(cross3(k, vp)), i)), sine));
    e.push_back(TRY(py_add(along, across)));
  }
  // Together the two terms bound any change of the point's length.
  const PyValue d1 = TRY(py_truediv(TRY(py_abs(TRY(py_sub(TRY(dot3(k, w)), TRY(dot3(k, v)))))), scale));
  const PyValue d2 = TRY(py_truediv(TRY(norm3(TRY(sub3(wp, list_of(std::move(e)))))), scale));
  // A point whose length leaves the floats leaves no scale to judge the image
  // by (every error over an infinite scale is 0): the float check fails
  // there, and its relation decides on the exact values.
  const PyValue worst = TRY(max_of({d1, d2}));
  if (!finite_product(scale, num(1.0))) return num(std::numeric_limits<double>::quiet_NaN());
  return worst;
}

// ---- points on the sphere ----

PyResult _unit(const PyValue& lat_r, const PyValue& lon_r) {
  const PyValue x = TRY(py_mul(TRY(math1("cos", lat_r)), TRY(math1("cos", lon_r))));
  const PyValue y = TRY(py_mul(TRY(math1("cos", lat_r)), TRY(math1("sin", lon_r))));
  const PyValue z = TRY(math1("sin", lat_r));
  return tuple_of({x, y, z});
}

namespace {

// _unit(*pair): the pair spread over the parameters lat_r and lon_r.
PyResult unit_spread(const PyValue& pair) {
  const std::vector<PyValue> args = TRY(py_iter_collect(pair));
  if (args.empty()) return PyError::type("_unit() missing argument lat_r");
  if (args.size() == 1) return PyError::type("_unit() missing argument lon_r");
  if (args.size() > 2) return PyError::type("_unit() takes fewer positional arguments");
  return _unit(args[0], args[1]);
}

PyValue named(std::string_view name, std::string_view tail) {
  std::string t(name);
  t += tail;
  return py_str_from_string(std::move(t));
}

// not (low <= x <= high), chained: x <= high is compared only when low <= x.
PyResultOf<bool> outside(std::int64_t low, const PyValue& x, std::int64_t high) {
  if (!py_truthy(TRY(py_le(integer(low), x)))) return true;
  return !py_truthy(TRY(py_le(x, integer(high))));
}

}  // namespace

PyResult latlon_radians(const PyValue& lat, const PyValue& lon, std::string_view name) {
  // Both finiteness tests before either range test.
  const PyValue flat = TRY(require_finite(lat, named(name, " latitude")));
  const PyValue flon = TRY(require_finite(lon, named(name, " longitude")));
  // Inclusive integer bounds; longitudes are not normalised.
  if (TRY(outside(-90, flat, 90))) return refuse(std::string(name) + std::string(msg::latitude_range));
  if (TRY(outside(-360, flon, 360))) return refuse(std::string(name) + std::string(msg::longitude_range));
  return tuple_of({TRY(math1("radians", flat)), TRY(math1("radians", flon))});
}

PyResult haversine_angle(const PyValue& p, const PyValue& q) {
  const auto [phi1, lambda1] = TRY(unpack<2>(p));
  const auto [phi2, lambda2] = TRY(unpack<2>(q));
  // hav(dphi) + cos phi1 cos phi2 hav(dlambda), as squared half-angle sines.
  const PyValue a = TRY(py_pow(TRY(math1("sin", TRY(py_truediv(TRY(py_sub(phi2, phi1)), integer(2))))), integer(2)));
  const PyValue cosines = TRY(py_mul(TRY(math1("cos", phi1)), TRY(math1("cos", phi2))));
  const PyValue s = TRY(math1("sin", TRY(py_truediv(TRY(py_sub(lambda2, lambda1)), integer(2)))));
  const PyValue b = TRY(py_mul(cosines, TRY(py_pow(s, integer(2)))));
  const PyValue sum = TRY(py_add(a, b));
  // Rounding can push the sum of near-antipodes a unit past 1; the clamp
  // keeps both square roots real.
  const PyValue h = TRY(min_of({num(1.0), TRY(max_of({num(0.0), sum}))}));
  // The central angle, 2 atan2(sqrt(h), sqrt(1 - h)).
  const PyValue rise = TRY(math1("sqrt", h));
  const PyValue run = TRY(math1("sqrt", TRY(py_sub(integer(1), h))));
  return py_mul(integer(2), TRY(atan2_of(rise, run)));
}


namespace {

// ---- the sphere on the decimals ----

// The central angle of two points given in degrees, as 2 atan2(sqrt h,
// sqrt h') with the haversine h = sin^2(dlat / 2) + cos lat1 cos lat2
// sin^2(dlon / 2) and its complement h' = sin^2((lat1 + lat2) / 2) + cos lat1
// cos lat2 cos^2(dlon / 2) = 1 - h: both sums of terms of one sign, so that
// nearly equal and nearly opposite points leave no difference of nearly
// equal values. In degrees (exact where h = h', a quarter turn) and in
// radians.
template <class N>
struct Central {
  N degrees, radians;
};
template <class N>
Central<N> central_of(const N& lat1, const N& lon1, const N& lat2, const N& lon2, const N& cos1, const N& cos2) {
  const Turn<N> step = turn_of_degrees((lat2 - lat1) * 0.5);
  const Turn<N> middle = turn_of_degrees((lat1 + lat2) * 0.5);
  const Turn<N> turn = turn_of_degrees((lon2 - lon1) * 0.5);
  const N cosines = cos1 * cos2;
  const N rise = sqrt(square(step.sin) + cosines * square(turn.sin));
  const N run = sqrt(square(middle.sin) + cosines * square(turn.cos));
  return {2.0 * atan2_degrees(rise, run), 2.0 * atan2(rise, run)};
}

// The unit vector of a point given in degrees.
template <class N>
std::array<N, 3> unit_of_degrees(const N& lat, const N& lon) {
  const Turn<N> f = turn_of_degrees(lat), l = turn_of_degrees(lon);
  return {f.cos * l.cos, f.cos * l.sin, f.sin};
}

}  // namespace

// ---- great_circle_distance ----

PyResult great_circle_distance(PyValue lat1, PyValue lon1, PyValue lat2, PyValue lon2, PyValue radius) {
  // Point 1 whole, then point 2, then the radius.
  const PyValue p1 = TRY(latlon_radians(lat1, lon1, "point 1"));
  const PyValue p2 = TRY(latlon_radians(lat2, lon2, "point 2"));
  radius = TRY(require_positive(radius, text("radius")));
  // The central angle in degrees, and the distance along the sphere.
  const PyValue c = TRY(haversine_angle(p1, p2));
  const PyValue degrees = TRY(math1("degrees", c));
  const PyValue distance = TRY(py_mul(radius, c));
  return result_dict({{"central_angle", degrees}, {"distance", distance}});
}

template <class N>
void great_circle_distance_values(ShownValues<N>& s) {
  const Central<N> c = central_of(s.number("lat1"), s.number("lon1"), s.number("lat2"), s.number("lon2"),
                                  s.turn_degrees("lat1").cos, s.turn_degrees("lat2").cos);
  s.value("central_angle", c.degrees);
  s.value("distance", s.number("radius") * c.radians);
}
constexpr ShownFormulas kGreatCircleDistanceShown{great_circle_distance_values<FloatBall>,
                                                  great_circle_distance_values<ExactNumber>};

PyResult check_great_circle_distance(PyValue inputs, PyValue outputs) {
  // The inputs as bound; the check validates nothing.
  const PyValue u =
      TRY(_unit(TRY(math1("radians", TRY(item(inputs, "lat1")))), TRY(math1("radians", TRY(item(inputs, "lon1"))))));
  const PyValue v =
      TRY(_unit(TRY(math1("radians", TRY(item(inputs, "lat2")))), TRY(math1("radians", TRY(item(inputs, "lon2"))))));
  // The rounded angle's cosine and sine against the angle the unit
  // vectors span.
  const PyValue t = TRY(math1("radians", TRY(item(outputs, "central_angle"))));
  const PyValue d1 = TRY(py_abs(TRY(py_sub(TRY(math1("cos", t)), TRY(dot3(u, v))))));
  const PyValue d2 = TRY(py_abs(TRY(py_sub(TRY(math1("sin", t)), TRY(norm3(TRY(cross3(u, v))))))));
  // The same default sphere as the solve when the request has no radius.
  const PyValue R = TRY(get_or(inputs, "radius", num(6371.0)));
  const PyValue d3 = TRY(rel_diff(TRY(item(outputs, "distance")), TRY(py_mul(R, t))));
  // The largest of the three errors.
  return max_of({d1, d2, d3});
}

// ---- initial_bearing ----

namespace {

// Whether two points in degrees are exactly opposite on the decimals they
// print as: opposite latitudes (their decimals are opposite exactly where
// their floats are) and a step in longitude of a half turn modulo a whole
// one, taken on the decimals as integers at their common scale. Two
// longitudes a half turn apart share their digits after the point, so where
// they need 16 or more of them (beyond the integers' range) one of the two
// would print with 18 significant digits, which no float does. Counts no
// work: it decides a refusal the floats cannot.
bool exactly_opposite(const PyValue& lat1, const PyValue& lon1, const PyValue& lat2, const PyValue& lon2) {
  const std::optional<double> a1 = float_operand(lat1), a2 = float_operand(lat2);
  const std::optional<double> o1 = float_operand(lon1), o2 = float_operand(lon2);
  if (!a1 || !a2 || !o1 || !o2 || *a2 != -*a1) return false;
  const std::optional<std::vector<std::int64_t>> steps = integer_frame({*o1, *o2, 180.0, 360.0});
  if (!steps) return false;
  const std::vector<std::int64_t>& v = *steps;
  return (v[1] - v[0] - v[2]) % v[3] == 0;
}

}  // namespace

PyResult initial_bearing(PyValue lat1, PyValue lon1, PyValue lat2, PyValue lon2) {
  // Both points are validated before anything else is tested.
  const PyValue p1 = TRY(latlon_radians(lat1, lon1, "point 1"));
  const PyValue p2 = TRY(latlon_radians(lat2, lon2, "point 2"));
  const auto [phi1, lambda1] = TRY(unpack<2>(p1));
  const auto [phi2, lambda2] = TRY(unpack<2>(p2));
  // Exactly at a pole, on the degrees as given: 89.999999 is an ordinary start.
  if (py_eq(TRY(py_abs(lat1)), integer(90))) return refuse(std::string(msg::start_at_pole));
  // `c < 1e-12 or c > pi - 1e-9`, the central angle evaluated afresh for
  // the second test.
  const PyValue central = TRY(haversine_angle(p1, p2));
  bool not_unique = py_truthy(TRY(py_lt(central, num(1e-12))));
  if (!not_unique) {
    const PyValue c = TRY(haversine_angle(p1, p2));
    not_unique = py_truthy(TRY(py_lt(TRY(py_sub(pi(), num(1e-09))), c)));
  }
  if (not_unique) return refuse(std::string(msg::bearing_not_unique));
  // Points exactly opposite in decimal terms, whose float central angle can
  // come out some 1e-8 short of pi: every great circle through the start
  // reaches the destination.
  if (exactly_opposite(lat1, lon1, lat2, lon2)) return refuse(std::string(msg::bearing_not_unique));
  // The forward azimuth.
  const PyValue dlambda = TRY(py_sub(lambda2, lambda1));
  const PyValue y = TRY(py_mul(TRY(math1("sin", dlambda)), TRY(math1("cos", phi2))));
  const PyValue east_of = TRY(py_mul(TRY(math1("cos", phi1)), TRY(math1("sin", phi2))));
  const PyValue sin_cos = TRY(py_mul(TRY(math1("sin", phi1)), TRY(math1("cos", phi2))));
  const PyValue tilt = TRY(py_mul(sin_cos, TRY(math1("cos", dlambda))));
  const PyValue x = TRY(py_sub(east_of, tilt));
  const PyValue theta = TRY(atan2_of(y, x));
  // The dividend lies in [180, 540]: the floor modulo gives [0, 360), a
  // sum that rounds to exactly 360.0 giving 0.0.
  const PyValue bearing = TRY(py_mod(TRY(py_add(TRY(math1("degrees", theta)), num(360.0))), num(360.0)));
  return result_dict({{"bearing", bearing}});
}

// The forward azimuth on the decimals, atan2(sin dlon cos lat2, sin(lat2 -
// lat1) + 2 sin lat1 cos lat2 sin^2(dlon / 2)) in degrees: the same x as cos
// lat1 sin lat2 - sin lat1 cos lat2 cos dlon, without its difference of
// nearly equal products for points close together. East of north it is the
// angle itself, west of it the angle plus a whole turn; on the meridian
// north or south as x says.
template <class N>
void initial_bearing_values(ShownValues<N>& s) {
  const Turn<N> f1 = s.turn_degrees("lat1"), f2 = s.turn_degrees("lat2");
  const N step = s.number("lon2") - s.number("lon1");
  const N y = turn_of_degrees(step).sin * f2.cos;
  const N x = turn_of_degrees(s.number("lat2") - s.number("lat1")).sin +
              2.0 * f1.sin * f2.cos * square(turn_of_degrees(step * 0.5).sin);
  const int side = s.sign(y);
  if (side > 0) {
    s.value("bearing", atan2_degrees(y, x));
  } else if (side < 0) {
    s.value("bearing", atan2_degrees(y, x) + 360.0);
  } else {
    s.value("bearing", s.sign(x) > 0 ? N(0.0) : N(180.0));
  }
}
// The check's relation: the direction of the bearing in the tangent plane at
// the start against the great circle's tangent toward the destination, the
// cosine's gap from 1 plus the sine, as the gap times the tangent's length.
template <class N>
void initial_bearing_relation(ShownCheck<N>& c) {
  const Turn<N> f1 = c.turn_degrees("lat1"), l1 = c.turn_degrees("lon1");
  const Turn<N> b = turn_of_degrees(c.output("bearing"));
  const std::array<N, 3> u = unit_of_degrees(c.number("lat1"), c.number("lon1"));
  const std::array<N, 3> east{-l1.sin, l1.cos, N(0.0)};
  const std::array<N, 3> north{-f1.sin * l1.cos, -f1.sin * l1.sin, f1.cos};
  std::array<N, 3> dir;
  for (std::size_t i = 0; i < 3; ++i) dir[i] = b.sin * east[i] + b.cos * north[i];
  const std::array<N, 3> v = unit_of_degrees(c.number("lat2"), c.number("lon2"));
  const N uv = dot3(u, v);
  const std::array<N, 3> tangent{v[0] - uv * u[0], v[1] - uv * u[1], v[2] - uv * u[2]};
  const N n = norm3(tangent);
  within_threshold_of(c, abs(dot3(dir, tangent) - n) + norm3(cross3(dir, tangent)), n);
}
constexpr ShownFormulas kInitialBearingShown{initial_bearing_values<FloatBall>,
                                             initial_bearing_values<ExactNumber>,
                                             nullptr,
                                             {initial_bearing_relation<FloatBall>, initial_bearing_relation<ExactNumber>}};

namespace {

// How far the direction `dir` is from the tangent t: the gap of the cosine of
// the angle between them from 1, plus its sine.
PyResult bearing_gap(const PyValue& dir, const PyValue& t) {
  const PyValue n = TRY(norm3(t));
  const PyValue cosine_gap = TRY(py_abs(TRY(py_sub(TRY(py_truediv(TRY(dot3(dir, t)), n)), integer(1)))));
  const PyValue sine = TRY(py_truediv(TRY(norm3(TRY(cross3(dir, t)))), n));
  return py_add(cosine_gap, sine);
}

}  // namespace

PyResult check_initial_bearing(PyValue inputs, PyValue outputs) {
  // The inputs and the reported bearing in radians, and the start as a unit
  // vector.
  const PyValue phi1 = TRY(math1("radians", TRY(item(inputs, "lat1"))));
  const PyValue lambda1 = TRY(math1("radians", TRY(item(inputs, "lon1"))));
  const PyValue phi2 = TRY(math1("radians", TRY(item(inputs, "lat2"))));
  const PyValue lambda2 = TRY(math1("radians", TRY(item(inputs, "lon2"))));
  const PyValue b = TRY(math1("radians", TRY(item(outputs, "bearing"))));
  const PyValue u = TRY(_unit(phi1, lambda1));
  // The tangent plane at the start: east and north, the sine negated
  // before the products.
  const PyValue east = tuple_of({TRY(py_neg(TRY(math1("sin", lambda1)))), TRY(math1("cos", lambda1)), num(0.0)});
  const PyValue minus_sin_phi1 = TRY(py_neg(TRY(math1("sin", phi1))));
  const PyValue north_x = TRY(py_mul(minus_sin_phi1, TRY(math1("cos", lambda1))));
  const PyValue north_y = TRY(py_mul(TRY(py_neg(TRY(math1("sin", phi1)))), TRY(math1("sin", lambda1))));
  const PyValue north = tuple_of({north_x, north_y, TRY(math1("cos", phi1))});
  // The direction of the rounded bearing.
  std::vector<PyValue> d;
  d.reserve(3);
  for (std::int64_t i = 0; i < 3; ++i) {
    const PyValue e = TRY(py_mul(TRY(math1("sin", b)), TRY(at(east, i))));
    const PyValue n = TRY(py_mul(TRY(math1("cos", b)), TRY(at(north, i))));
    d.push_back(TRY(py_add(e, n)));
  }
  const PyValue dir = list_of(std::move(d));
  // The great circle's tangent toward the destination, not normalised.
  const PyValue v = TRY(_unit(phi2, lambda2));
  std::vector<PyValue> tangent;
  tangent.reserve(3);
  for (std::int64_t i = 0; i < 3; ++i) {
    tangent.push_back(TRY(py_sub(TRY(at(v, i)), TRY(py_mul(TRY(dot3(u, v)), TRY(at(u, i)))))));
  }
  return bearing_gap(dir, list_of(std::move(tangent)));
}

// ---- spherical_triangle_area ----

// The excess on the decimals, 2 atan2(|u1 . (u2 x u3)|, 1 + u1 . u2 + u2 . u3
// + u1 . u3) on the unit vectors of the vertices, in degrees (exact for the
// octant, where both arguments are 1) and times the radius squared.
template <class N>
void spherical_triangle_area_values(ShownValues<N>& s) {
  const std::vector<std::array<N, 2>> v = s.points2("points");
  if (v.size() != 3) return;
  const std::array<N, 3> u1 = unit_of_degrees(v[0][0], v[0][1]);
  const std::array<N, 3> u2 = unit_of_degrees(v[1][0], v[1][1]);
  const std::array<N, 3> u3 = unit_of_degrees(v[2][0], v[2][1]);
  const N triple = abs(dot3(u1, cross3(u2, u3)));
  const N den = 1.0 + dot3(u1, u2) + dot3(u2, u3) + dot3(u1, u3);
  const N radius = s.number("radius");
  s.value("excess", 2.0 * atan2_degrees(triple, den));
  s.value("area", 2.0 * atan2(triple, den) * radius * radius);
}
// The check's relation: the excess in radians against 2 atan2 of the triple
// product over 1 plus the dot products, and the area against the excess
// times the radius squared.
template <class N>
void spherical_triangle_area_relation(ShownCheck<N>& c) {
  const std::vector<std::array<N, 2>> v = c.points2("points");
  if (v.size() != 3) {
    c.holds(false);
    return;
  }
  const std::array<N, 3> a = unit_of_degrees(v[0][0], v[0][1]);
  const std::array<N, 3> b = unit_of_degrees(v[1][0], v[1][1]);
  const std::array<N, 3> cc = unit_of_degrees(v[2][0], v[2][1]);
  const N E = 2.0 * atan2(abs(dot3(a, cross3(b, cc))), 1.0 + dot3(a, b) + dot3(b, cc) + dot3(a, cc));
  const N radius = c.number("radius");
  c.close(c.output("excess") * (pi_of<N>() / 180.0), E);
  c.close(c.output("area"), E * (radius * radius));
}
constexpr ShownFormulas kSphericalTriangleAreaShown{
    spherical_triangle_area_values<FloatBall>,
    spherical_triangle_area_values<ExactNumber>,
    nullptr,
    {spherical_triangle_area_relation<FloatBall>, spherical_triangle_area_relation<ExactNumber>}};
constexpr BinderParam kSphericalTriangleAreaParams[] = {"points", "radius"};

PyResult spherical_triangle_area(PyValue points, PyValue radius) {
  // Exactly three (latitude, longitude) pairs of finite floats.
  const PyValue pts = TRY(read_points_2d(points, text("points"), integer(3), integer(3)));
  // Each vertex whole, in order, before the radius.
  const std::vector<PyValue> vertices = TRY(py_iter_collect(pts));
  std::vector<PyValue> rad;
  rad.reserve(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const auto [lat, lon] = TRY(unpack<2>(vertices[i]));
    rad.push_back(TRY(latlon_radians(lat, lon, "vertex " + std::to_string(i + 1))));
  }
  radius = TRY(require_positive(radius, text("radius")));
  // The vertices as unit vectors.
  const auto [p1, p2, p3] = TRY(unpack<3>(list_of(rad)));
  const PyValue u1 = TRY(unit_spread(p1));
  const PyValue u2 = TRY(unit_spread(p2));
  const PyValue u3 = TRY(unit_spread(p3));
  // The triple product vanishes for vertices on one great circle; a value
  // of exactly 1e-12 passes.
  const PyValue triple = TRY(py_abs(TRY(dot3(u1, TRY(cross3(u2, u3))))));
  if (py_truthy(TRY(py_lt(triple, num(1e-12))))) return refuse(std::string(msg::vertices_on_great_circle));
  // Side a faces vertex 1, b vertex 2, c vertex 3.
  const PyValue a = TRY(haversine_angle(p2, p3));
  const PyValue b = TRY(haversine_angle(p1, p3));
  const PyValue c = TRY(haversine_angle(p1, p2));
  // L'Huilier: tan(E/4)^2 = tan(s/2) tan((s-a)/2) tan((s-b)/2) tan((s-c)/2).
  const PyValue s = TRY(py_truediv(TRY(py_add(TRY(py_add(a, b)), c)), integer(2)));
  const auto half_tan = [](const PyValue& x) -> PyResult { return math1("tan", TRY(py_truediv(x, integer(2)))); };
  PyValue t = TRY(py_mul(TRY(half_tan(s)), TRY(half_tan(TRY(py_sub(s, a))))));
  t = TRY(py_mul(t, TRY(half_tan(TRY(py_sub(s, b))))));
  t = TRY(py_mul(t, TRY(half_tan(TRY(py_sub(s, c))))));
  // A product that rounding leaves at zero, negative or NaN gives E = 0.0.
  const PyValue E = TRY(py_mul(integer(4), TRY(math1("atan", TRY(math1("sqrt", TRY(max_of({num(0.0), t}))))))));
  // The excess in degrees, and the area E r^2.
  const PyValue excess = TRY(math1("degrees", E));
  const PyValue area = TRY(py_mul(TRY(py_mul(E, radius)), radius));
  if (!is_finite(area)) return refuse_beyond_float("radius", "area", msg::spherical_area_bound);
  // The area is at most 4 pi r^2, so only a radius past 3e153 can put it
  // beyond the floats; there the float excess of a thin triangle may be far
  // below the exact one, which decides.
  if (frame::float_operand(radius).value_or(0.0) > 3e153) {
    const std::array<PyValue, 2> given{points, radius};
    const std::vector<ShownRange> range =
        shown_ranges(kSphericalTriangleAreaShown, ShownInputs(kSphericalTriangleAreaParams, given), {"area"});
    if (range[0] == ShownRange::Beyond) return refuse_beyond_float("radius", "area", msg::spherical_area_bound);
  }
  return result_dict({{"excess", excess}, {"area", area}});
}


namespace {

PyResult spherical_triangle_answer(const PyValue& inputs, const PyValue& outputs) {
  // The vertices' ranges are not validated again.
  const PyValue pts = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), integer(3), integer(3)));
  const std::vector<PyValue> vertices = TRY(py_iter_collect(pts));
  std::vector<PyValue> units;
  units.reserve(vertices.size());
  for (const PyValue& pt : vertices) {
    const auto [lat, lon] = TRY(unpack<2>(pt));
    units.push_back(TRY(_unit(TRY(math1("radians", lat)), TRY(math1("radians", lon)))));
  }
  const auto [a, b, c] = TRY(unpack<3>(list_of(std::move(units))));
  // tan(E/2) = |a . (b x c)| / (1 + a.b + b.c + a.c); atan2 keeps the
  // large triangles whose denominator is negative.
  const PyValue trip = TRY(py_abs(TRY(dot3(a, TRY(cross3(b, c))))));
  const PyValue den =
      TRY(py_add(TRY(py_add(TRY(py_add(integer(1), TRY(dot3(a, b)))), TRY(dot3(b, c)))), TRY(dot3(a, c))));
  const PyValue E = TRY(py_mul(integer(2), TRY(atan2_of(trip, den))));
  // The excess in radians; the area against E R^2.
  const PyValue excess = TRY(math1("radians", TRY(item(outputs, "excess"))));
  const PyValue area = TRY(item(outputs, "area"));
  const PyValue area_ref =
      TRY(py_mul(E, TRY(py_pow(TRY(get_or(inputs, "radius", num(1.0))), integer(2)))));
  return max_rel_diff_of({{excess, E}, {area, area_ref}});
}

// The same answer for a small triangle, whose unit vectors are nearly equal:
// their triple product keeps only the digits beyond 2^-53 of a value the size
// of the excess. It is u1 . ((u2 - u1) x (u3 - u1)), taken on the chords
}  // namespace

PyResult check_spherical_triangle_area(PyValue inputs, PyValue outputs) {
  // Its runner takes the value as the residual unchanged, so the check
  // scores itself.
  return scored(spherical_triangle_answer(inputs, outputs));
}

// ---- surface_curvature ----

namespace {

// (2 A) x0 + B y0 + D and B x0 + (2 C) y0 + E: the slopes at the point.
PyResultOf<std::pair<PyValue, PyValue>> slopes(const PyValue& A, const PyValue& B, const PyValue& C,
                                               const PyValue& D, const PyValue& E, const PyValue& x0,
                                               const PyValue& y0) {
  const PyValue ax = TRY(py_mul(TRY(py_mul(integer(2), A)), x0));
  const PyValue fx = TRY(py_add(TRY(py_add(ax, TRY(py_mul(B, y0)))), D));
  const PyValue bx = TRY(py_mul(B, x0));
  const PyValue cy = TRY(py_mul(TRY(py_mul(integer(2), C)), y0));
  const PyValue fy = TRY(py_add(TRY(py_add(bx, cy)), E));
  return std::pair{fx, fy};
}

// The power of two 2^k (k <= 0) that brings slopes whose squares leave the
// floats into [1, 2); 0 for slopes of ordinary size.
int slope_exponent(const PyValue& fx, const PyValue& fy) { return std::min(0, balancing_exponent(fx, fy)); }

// The curvatures of a surface whose slopes are so steep that 1 + fx^2 + fy^2
// or its power 1.5 leaves the floats: the same formulas on the slopes scaled
// by s = 2^k, where w = s^-2 (s^2 + (s fx)^2 + (s fy)^2), so that K = hessian
// / w^2 is scaled back by s^4 and H by s.
PyResult steep_surface_curvature(const PyValue& fx, const PyValue& fy, const PyValue& fxx, const PyValue& fxy,
                                 const PyValue& fyy, const PyValue& hessian) {
  const int k = slope_exponent(fx, fy);
  const PyValue u = times_power_of_two(fx, k);
  const PyValue v = times_power_of_two(fy, k);
  const PyValue s2 = times_power_of_two(num(1.0), 2 * k);
  const PyValue w = TRY(py_add(TRY(py_add(s2, TRY(py_mul(u, u)))), TRY(py_mul(v, v))));
  const PyValue gaussian =
      TRY(py_add(times_power_of_two(TRY(py_truediv(hessian, TRY(py_mul(w, w)))), 4 * k), num(0.0)));
  const PyValue first = TRY(py_mul(TRY(py_add(s2, TRY(py_mul(v, v)))), fxx));
  const PyValue middle = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), u)), v)), fxy));
  const PyValue last = TRY(py_mul(TRY(py_add(s2, TRY(py_mul(u, u)))), fyy));
  const PyValue top = TRY(py_add(TRY(py_sub(first, middle)), last));
  const PyValue bottom = TRY(py_mul(integer(2), TRY(py_pow(w, num(1.5)))));
  const PyValue mean = TRY(py_add(times_power_of_two(TRY(py_truediv(top, bottom)), k), num(0.0)));
  return result_dict({{"gaussian", gaussian}, {"mean", mean}});
}

PyResult monge_curvatures(const PyValue& A, const PyValue& B, const PyValue& C, const PyValue& D,
                          const PyValue& E, const PyValue& x0, const PyValue& y0, const PyValue& F) {
  // Every parameter is checked, F too, though F bends nothing; the floats
  // the checks give are not kept.
  const std::pair<std::string_view, const PyValue*> params[] = {{"A", &A}, {"B", &B},   {"C", &C},   {"D", &D},
                                                                {"E", &E}, {"x0", &x0}, {"y0", &y0}, {"F", &F}};
  for (const auto& [name, value] : params) TRY(require_finite(*value, text(name)));
  // The slopes at (x0, y0), and the second derivatives, which are constant.
  const auto [fx, fy] = TRY(slopes(A, B, C, D, E, x0, y0));
  const PyValue fxx = TRY(py_mul(integer(2), A));
  const PyValue fxy = B;
  const PyValue fyy = TRY(py_mul(integer(2), C));
  // w = 1 + fx^2 + fy^2, squares as products.
  const PyValue w = TRY(py_add(TRY(py_add(integer(1), TRY(py_mul(fx, fx)))), TRY(py_mul(fy, fy))));
  // K = (fxx fyy - fxy^2) / w^2.
  const PyValue hessian = TRY(py_sub(TRY(py_mul(fxx, fyy)), TRY(py_mul(fxy, fxy))));
  const PyValue gaussian = TRY(py_add(TRY(py_truediv(hessian, TRY(py_mul(w, w)))), num(0.0)));
  // H = ((1 + fy^2) fxx - 2 fx fy fxy + (1 + fx^2) fyy) / (2 w^1.5); the
  // power is the one step that can fail (Overflow for a finite w). Where w
  // or its power leaves the floats, both are taken on scaled slopes.
  const std::optional<double> plain_w = float_operand(w);
  if (plain_w && !std::isfinite(*plain_w)) return steep_surface_curvature(fx, fy, fxx, fxy, fyy, hessian);
  const PyResult powered = py_pow(w, num(1.5));
  if (!powered.has_value()) return steep_surface_curvature(fx, fy, fxx, fxy, fyy, hessian);
  const PyValue first = TRY(py_mul(TRY(py_add(integer(1), TRY(py_mul(fy, fy)))), fxx));
  const PyValue middle = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), fx)), fy)), fxy));
  const PyValue last = TRY(py_mul(TRY(py_add(integer(1), TRY(py_mul(fx, fx)))), fyy));
  const PyValue top = TRY(py_add(TRY(py_sub(first, middle)), last));
  const PyValue bottom = TRY(py_mul(integer(2), powered.value()));
  const PyValue mean = TRY(py_add(TRY(py_truediv(top, bottom)), num(0.0)));
  return result_dict({{"gaussian", gaussian}, {"mean", mean}});
}

}  // namespace

namespace {

// log2 |x|, -infinity for 0.
double log2_of(double x) { return x == 0.0 ? -std::numeric_limits<double>::infinity() : std::log2(std::fabs(x)); }

// A product u v 2^k of a sum below.
struct ScaledProduct {
  double u, v;
  int k = 0;
};

// A lower bound of log2 |t1 + t2 + t3| of three products: the sum less 1e-15
// of its terms' magnitudes (which holds the decimals' distance from the floats
// and the rounding here), each product taken as m 2^e (frexp) and the three
// brought to the largest e, so that none leaves the floats; -infinity where
// the sum may be 0.
double least_log2_sum(const std::array<ScaledProduct, 3>& terms) {
  std::array<double, 3> m{};
  std::array<int, 3> e{};
  int top = std::numeric_limits<int>::min();
  for (std::size_t i = 0; i < 3; ++i) {
    const ScaledProduct& t = terms[i];
    if (t.u == 0.0 || t.v == 0.0) continue;
    int eu = 0, ev = 0;
    const double mu = std::frexp(t.u, &eu), mv = std::frexp(t.v, &ev);
    m[i] = mu * mv;
    e[i] = eu + ev + t.k;
    top = std::max(top, e[i]);
  }
  if (top == std::numeric_limits<int>::min()) return -std::numeric_limits<double>::infinity();
  double sum = 0.0, magnitude = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (m[i] == 0.0) continue;
    const double t = std::ldexp(m[i], e[i] - top);
    sum += t;
    magnitude += std::fabs(t);
  }
  const double least = std::fabs(sum) - 1e-15 * magnitude;
  if (!(least > 0.0)) return -std::numeric_limits<double>::infinity();
  return std::log2(least) + top;
}

// Whether a curvature of the surface may lie beyond the largest float, by the
// bounds of its magnitude: with w = 1 + fx^2 + fy^2 >= max(1, fx^2, fy^2),
// |K| <= |4 A C - B^2| / w^2 <= 2 max(4 |A| |C|, B^2) / w^2, and |H| <= (2 |A|
// + |B| + 2 |C|) w / (2 w^1.5) <= 3 max(|A|, |B| / 2, |C|) / sqrt(w), in
// logarithms so that no product leaves the floats. Decided natively: it only
// tells a curvature beyond the floats from a float that a product on the way
// left non-finite (slopes whose squares leave the floats), whose shown value
// is the one on the decimals.
bool curvature_may_leave_floats(std::initializer_list<const PyValue*> inputs, bool gaussian) {
  std::array<double, 7> v{};
  std::size_t n = 0;
  for (const PyValue* x : inputs) {
    const std::optional<double> f = float_operand(*x);
    if (!f || !std::isfinite(*f) || n == v.size()) return true;
    v[n++] = *f;
  }
  if (n != v.size()) return true;
  const auto [a, b, c, d, e, x, y] = v;
  const double slope_x = least_log2_sum({{{a, x, 1}, {b, y}, {d, 1.0}}});
  const double slope_y = least_log2_sum({{{b, x}, {c, y, 1}, {e, 1.0}}});
  const double log2_w = std::max({0.0, 2.0 * slope_x, 2.0 * slope_y});
  // 1e308 is about 2^1023.1.
  if (gaussian) {
    const double top = 1.0 + std::max(2.0 + log2_of(a) + log2_of(c), 2.0 * log2_of(b));
    return top - 2.0 * log2_w >= 1023.0;
  }
  const double top = std::log2(3.0) + std::max({log2_of(a), log2_of(b) - 1.0, log2_of(c)});
  return top - 0.5 * log2_w >= 1023.0;
}

}  // namespace

PyResult surface_curvature(PyValue A, PyValue B, PyValue C, PyValue D, PyValue E, PyValue x0, PyValue y0,
                           PyValue F) {
  const PyValue curvatures = TRY(monge_curvatures(A, B, C, D, E, x0, y0, F));
  // A curvature beyond the largest float (an infinity, or the NaN of two of
  // them) is refused in the one form. A curvature whose bound keeps it within
  // the floats is answered as it is: its shown value is the one on the
  // decimals, and one that no precision settles is refused by the check.
  for (const auto& [key, quantity] : {std::pair<std::string_view, std::string_view>{"gaussian", "Gaussian curvature"},
                                      {"mean", "mean curvature"}}) {
    if (!is_finite(TRY(item(curvatures, key))) &&
        curvature_may_leave_floats({&A, &B, &C, &D, &E, &x0, &y0}, key == "gaussian"))
      return refuse_beyond_float("A, B and C", quantity, msg::surface_curvature_bound);
  }
  return curvatures;
}

// The curvatures on the decimals: the slopes fx = 2 A x0 + B y0 + D and fy =
// B x0 + 2 C y0 + E, w = 1 + fx^2 + fy^2, K = (4 A C - B^2) / w^2 and H =
// ((1 + fy^2) 2 A - 2 fx fy B + (1 + fx^2) 2 C) / (2 w^1.5). F moves the
// surface without bending it.
template <class N>
void surface_curvature_values(ShownValues<N>& s) {
  const N A = s.number("A"), B = s.number("B"), C = s.number("C"), D = s.number("D"), E = s.number("E");
  const N x = s.number("x0"), y = s.number("y0");
  const N fx = 2.0 * A * x + B * y + D;
  const N fy = B * x + 2.0 * C * y + E;
  const N w = 1.0 + fx * fx + fy * fy;
  s.value("gaussian", (4.0 * A * C - B * B) / (w * w));
  const N top = (1.0 + fy * fy) * 2.0 * A - 2.0 * fx * fy * B + (1.0 + fx * fx) * 2.0 * C;
  s.value("mean", top / (2.0 * w * sqrt(w)));
}
// The check's relation: the curvatures from the fundamental forms of (x, y,
// f(x, y)), EG - F^2 from the forms' coefficients, each relative to itself
// with a floor that grows with the coefficients.
template <class N>
void surface_curvature_relation(ShownCheck<N>& c) {
  const N A = c.number("A"), B = c.number("B"), C = c.number("C"), D = c.number("D"), E = c.number("E");
  const N x = c.number("x0"), y = c.number("y0");
  const N fx = 2.0 * A * x + B * y + D;
  const N fy = B * x + 2.0 * C * y + E;
  const N e1 = 1.0 + fx * fx, f1 = fx * fy, g1 = 1.0 + fy * fy;
  const N n = sqrt(1.0 + fx * fx + fy * fy);
  const N l = 2.0 * A / n, m = B / n, nn = 2.0 * C / n;
  const N d = e1 * g1 - f1 * f1;
  const N K = (l * nn - m * m) / d;
  const N H = (e1 * nn - 2.0 * f1 * m + g1 * l) / (2.0 * d);
  const N scale = largest_of<N>({N(1.0), abs(A), abs(B), abs(C)});
  within_threshold_of(c, abs(c.output("gaussian") - K), larger(abs(K), scale * scale * 1e-06));
  within_threshold_of(c, abs(c.output("mean") - H), larger(abs(H), scale * 1e-06));
}
constexpr ShownFormulas kSurfaceCurvatureShown{
    surface_curvature_values<FloatBall>,
    surface_curvature_values<ExactNumber>,
    nullptr,
    {surface_curvature_relation<FloatBall>, surface_curvature_relation<ExactNumber>}};

// The reported curvatures against the fundamental forms of (x, y, f(x, y)),
// relative to themselves with floors that grow with the coefficients.
PyResult check_surface_curvature(PyValue inputs, PyValue outputs) {
  // F is not read: it moves the surface without bending it.
  const PyValue A = TRY(item(inputs, "A"));
  const PyValue B = TRY(item(inputs, "B"));
  const PyValue C = TRY(item(inputs, "C"));
  const PyValue D = TRY(item(inputs, "D"));
  const PyValue E = TRY(item(inputs, "E"));
  const PyValue x0 = TRY(item(inputs, "x0"));
  const PyValue y0 = TRY(item(inputs, "y0"));
  // The first fundamental form of (x, y, f(x, y)).
  const auto [fx, fy] = TRY(slopes(A, B, C, D, E, x0, y0));
  const PyValue one = integer(1);
  const PyValue E1 = TRY(py_add(one, TRY(py_mul(fx, fx))));
  const PyValue F1 = TRY(py_mul(fx, fy));
  const PyValue G1 = TRY(py_add(one, TRY(py_mul(fy, fy))));
  // The second form, over the length of (-fx, -fy, 1).
  const PyValue n2 = TRY(py_add(TRY(py_add(one, TRY(py_mul(fx, fx)))), TRY(py_mul(fy, fy))));
  const PyValue n = TRY(math1("sqrt", n2));
  const PyValue L = TRY(py_truediv(TRY(py_mul(integer(2), A)), n));
  const PyValue M = TRY(py_truediv(B, n));
  const PyValue N = TRY(py_truediv(TRY(py_mul(integer(2), C)), n));
  // d is EG - F^2 from the form's coefficients, not 1 + fx^2 + fy^2.
  const PyValue d = TRY(py_sub(TRY(py_mul(E1, G1)), TRY(py_mul(F1, F1))));
  const PyValue K = TRY(py_truediv(TRY(py_sub(TRY(py_mul(L, N)), TRY(py_mul(M, M)))), d));
  const PyValue H_top =
      TRY(py_add(TRY(py_sub(TRY(py_mul(E1, N)), TRY(py_mul(TRY(py_mul(integer(2), F1)), M)))), TRY(py_mul(G1, L))));
  const PyValue H = TRY(py_truediv(H_top, TRY(py_mul(integer(2), d))));
  // Floors that grow with the coefficients: scale^2 for K, scale for H.
  const PyValue scale = TRY(max_of({num(1.0), TRY(py_abs(A)), TRY(py_abs(B)), TRY(py_abs(C))}));
  const PyValue g = TRY(item(outputs, "gaussian"));
  const PyValue eK = TRY(py_truediv(TRY(py_abs(TRY(py_sub(g, K)))),
                                    TRY(max_of({TRY(py_abs(K)), TRY(py_mul(TRY(py_mul(scale, scale)), num(1e-06)))}))));
  const PyValue h = TRY(item(outputs, "mean"));
  const PyValue eH =
      TRY(py_truediv(TRY(py_abs(TRY(py_sub(h, H)))), TRY(max_of({TRY(py_abs(H)), TRY(py_mul(scale, num(1e-06)))}))));
  // A curvature that is not a finite number is no answer, whatever the
  // comparisons say: max would drop a NaN that stands second.
  if (!is_finite(g) || !is_finite(h)) return num(std::numeric_limits<double>::quiet_NaN());
  // The larger of the two errors.
  return max_of({eK, eH});
}

// ---- torus_curvature ----

PyResult torus_curvature(PyValue major, PyValue minor, PyValue v) {
  // All three validated before the ring test; equal radii are refused.
  const PyValue R = TRY(require_positive(major, text("major radius")));
  const PyValue r = TRY(require_positive(minor, text("minor radius")));
  v = TRY(require_finite(v, text("v")));
  if (py_truthy(TRY(py_le(R, r)))) return refuse(std::string(msg::not_a_ring_torus));
  // The curvatures 1/r around the tube and cos v / (R + r cos v) along the ring; the
  // denominator is at least R - r > 0.
  const PyValue c = TRY(math1("cos", TRY(math1("radians", v))));
  const PyValue k1 = TRY(py_truediv(integer(1), r));
  const PyValue k2 = TRY(py_truediv(c, TRY(py_add(R, TRY(py_mul(r, c))))));
  // + 0.0 turns a -0.0 into 0.0.
  const PyValue gaussian = TRY(py_add(TRY(py_mul(k1, k2)), num(0.0)));
  const PyValue mean = TRY(py_truediv(TRY(py_add(k1, k2)), integer(2)));
  const PyValue k1_out = k1;
  const PyValue k2_out = TRY(py_add(k2, num(0.0)));
  const std::pair<std::string_view, const PyValue*> curvatures[] = {{"Gaussian curvature", &gaussian},
                                                                    {"mean curvature", &mean},
                                                                    {"curvature k1", &k1_out},
                                                                    {"curvature k2", &k2_out}};
  for (const auto& named : curvatures) {
    if (!is_finite(*named.second))
      return refuse_beyond_float("major and minor radius", named.first, msg::torus_curvature_bound);
  }
  return result_dict({{"gaussian", gaussian}, {"mean", mean}, {"k1", k1_out}, {"k2", k2_out}});
}

// The curvatures on the decimals: k1 = 1 / r and k2 = cos v / (R + r cos v),
// with v reduced exactly (cos 90 is 0), K = k1 k2 and H = (k1 + k2) / 2.
template <class N>
void torus_curvature_values(ShownValues<N>& s) {
  const N R = s.number("major"), r = s.number("minor");
  const N c = s.turn_degrees("v").cos;
  const N k1 = 1.0 / r;
  const N k2 = c / (R + r * c);
  s.value("gaussian", k1 * k2);
  s.value("mean", (k1 + k2) * 0.5);
  s.value("k1", k1);
  s.value("k2", k2);
}
// The check's relation: K r (R + r cos v) = cos v, k1 r = 1, k2 (R + r cos v)
// = cos v, 2 H = k1 + k2 and K = k1 k2.
template <class N>
void torus_curvature_relation(ShownCheck<N>& c) {
  const N R = c.number("major"), r = c.number("minor");
  const N cv = c.turn_degrees("v").cos;
  const N ring = R + r * cv;
  const N K = c.output("gaussian"), k1 = c.output("k1"), k2 = c.output("k2");
  c.close(K * r * ring, cv);
  c.close(k1 * r, N(1.0));
  c.close(k2 * ring, cv);
  c.close(2.0 * c.output("mean"), k1 + k2);
  c.close(K, k1 * k2);
}
constexpr ShownFormulas kTorusCurvatureShown{
    torus_curvature_values<FloatBall>,
    torus_curvature_values<ExactNumber>,
    nullptr,
    {torus_curvature_relation<FloatBall>, torus_curvature_relation<ExactNumber>}};

namespace {

PyResult check_torus_curvature(const PyValue& out, const PyValue& R, const PyValue& r, const PyValue& c) {
  // R + r c, the ring's radius at the point, formed afresh where it is used.
  const auto ring = [&]() -> PyResult { return py_add(R, TRY(py_mul(r, c))); };
  // 1. K r (R + r cos v) = cos v.
  const PyValue v1 = TRY(py_mul(TRY(py_mul(TRY(item(out, "gaussian")), r)), TRY(ring())));
  // 2. k1 r = 1.
  const PyValue v2 = TRY(py_mul(TRY(item(out, "k1")), r));
  // 3. k2 (R + r cos v) = cos v.
  const PyValue v3 = TRY(py_mul(TRY(item(out, "k2")), TRY(ring())));
  // 4. 2 H = k1 + k2.
  const PyValue v4 = TRY(py_mul(integer(2), TRY(item(out, "mean"))));
  const PyValue ref4 = TRY(py_add(TRY(item(out, "k1")), TRY(item(out, "k2"))));
  // 5. K = k1 k2.
  const PyValue v5 = TRY(item(out, "gaussian"));
  const PyValue ref5 = TRY(py_mul(TRY(item(out, "k1")), TRY(item(out, "k2"))));
  return max_rel_diff_of({{v1, c}, {v2, num(1.0)}, {v3, c}, {v4, ref4}, {v5, ref5}});
}

}  // namespace

PyValue make_check_torus_curvature(PyValue outputs) {
  // The function value holds its own reference to the outputs dict.
  return py_function_new([outputs = std::move(outputs)](std::span<const PyValue> args) -> PyResult {
    if (args.size() > 3) return PyError::type("check_torus_curvature() takes 3 positional arguments");
    const PyValue R = args.size() > 0 ? args[0] : PyValue::none();
    const PyValue r = args.size() > 1 ? args[1] : PyValue::none();
    const PyValue c = args.size() > 2 ? args[2] : PyValue::none();
    return check_torus_curvature(outputs, R, r, c);
  });
}

PyResult torus_curvature_check_step(PyValue inputs, PyValue outputs) {
  // The bound inputs, not validated again.
  const PyValue R = TRY(item(inputs, "major"));
  const PyValue r = TRY(item(inputs, "minor"));
  const PyValue v = TRY(item(inputs, "v"));
  // As in the solve.
  const PyValue c = TRY(math1("cos", TRY(math1("radians", v))));
  // The check function made for these outputs, called on R, r and cos v.
  const PyValue check = make_check_torus_curvature(outputs);
  const std::array<PyValue, 3> args{R, r, c};
  return py_call(check, args);
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"dilate_point", solve_with<dilate_point>, check_dilate_point, std::nullopt, &kDilatePointShown},
    {"great_circle_distance", solve_with<great_circle_distance>, check_great_circle_distance, std::nullopt,
     &kGreatCircleDistanceShown},
    {"initial_bearing", solve_with<initial_bearing>, check_initial_bearing, std::nullopt, &kInitialBearingShown},
    {"reflect_point_line", solve_with<reflect_point_line>, check_reflect_point_line, std::nullopt,
     &kReflectPointLineShown},
    {"rotate_point", solve_with<rotate_point>, check_rotate_point, std::nullopt, &kRotatePointShown},
    {"rotate_point_3d", solve_with<rotate_point_3d>, check_rotate_point_3d, std::nullopt, &kRotatePoint3dShown},
    {"spherical_triangle_area", solve_with<spherical_triangle_area>, check_spherical_triangle_area, std::nullopt,
     &kSphericalTriangleAreaShown},
    {"surface_curvature", solve_with<surface_curvature>, check_surface_curvature, std::nullopt,
     &kSurfaceCurvatureShown},
    {"torus_curvature", solve_with<torus_curvature>, torus_curvature_check_step, std::nullopt, &kTorusCurvatureShown},
};

}  // namespace

std::span<const CapabilityProcedures> transforms_procedures() { return kProcedures; }

}  // namespace merido
