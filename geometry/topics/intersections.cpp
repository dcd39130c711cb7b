#include "geometry/topics/intersections.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/runtime/pysub.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/magnitudes.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/topics/triangle_coords.hpp"
#include "geometry/frame/vertex.hpp"

namespace merido {

using namespace frame;

namespace {


// max(iterable).
PyResult max_over(std::vector<PyValue> items) {
  const std::array<PyValue, 1> args{list_of(std::move(items))};
  return py_min_max(args, true);
}

PyResult hypot2(const PyValue& a, const PyValue& b) {
  const std::array<PyValue, 2> args{a, b};
  return py_math_hypot(args);
}
// x ** 2: no work step, exact on Fractions.
PyResult squared(const PyValue& x) { return py_pow(x, integer(2)); }

// a * b + c * d: the two products in this order, then the sum.
PyResult sum_of_products(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& d) {
  const PyValue first = TRY(py_mul(a, b));
  return py_add(first, TRY(py_mul(c, d)));
}

// a * b - c * d: the two products in this order, then the difference.
PyResult difference_of_products(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& d) {
  const PyValue first = TRY(py_mul(a, b));
  return py_sub(first, TRY(py_mul(c, d)));
}

// "x1", "y2", ...: the key of a reported point's coordinate.
std::string coordinate_key(char axis, std::int64_t i) { return std::string(1, axis) + std::to_string(i); }

// The reported points of an intersection result, in order: (x_i, y_i) for i =
// 1, 2 whenever x_i is not None.
PyResultOf<std::vector<PyValue>> reported_points(const PyValue& outputs) {
  std::vector<PyValue> pts;
  for (std::int64_t i = 1; i <= 2; ++i) {
    const PyValue x = TRY(item(outputs, coordinate_key('x', i)));
    if (x.is_none()) continue;
    pts.push_back(tuple_of({x, TRY(item(outputs, coordinate_key('y', i)))}));
  }
  return pts;
}

// ---- the point order on the exact values ----

// The doubles nearest to the lowest and the highest value of x (ties to
// even): a ball's ends moved one double outwards, as the facility reads them;
// nothing where x is not known to be finite.
std::optional<std::pair<double, double>> nearest_range(const FloatBall& x) {
  if (!x.finite()) return std::nullopt;
  if (x.exact()) return std::pair{x.mid, x.mid};
  const long double mid = x.mid;
  return std::pair{std::nextafter(static_cast<double>(mid - x.rad), -std::numeric_limits<double>::infinity()),
                   std::nextafter(static_cast<double>(mid + x.rad), std::numeric_limits<double>::infinity())};
}
std::optional<std::pair<double, double>> nearest_range(const ExactNumber& x) { return x.nearest_ends(); }

// sort_points_key's round(v, 9) of a double.
std::optional<double> rounded_key(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const PyResult k = py_round(PyValue::from_float(v), 9);
  if (k.is_error() || !k.value().is_float()) return std::nullopt;
  return k.value().as_float();
}

// The keys round(v, 9) of the doubles v nearest to the values of x, lowest
// and highest (round is monotone, so the two ends' keys bound them all).
template <class N>
std::optional<std::pair<double, double>> key_range(const N& x) {
  const std::optional<std::pair<double, double>> ends = nearest_range(x);
  if (!ends) return std::nullopt;
  const std::optional<double> low = rounded_key(ends->first), high = rounded_key(ends->second);
  if (!low || !high) return std::nullopt;
  return std::pair{*low, *high};
}

// -1, 0 or 1 as the key of p is below, equal to or above the key of q;
// nothing where this instance cannot tell.
template <class N>
std::optional<int> key_order(const N& p, const N& q) {
  const auto kp = key_range(p), kq = key_range(q);
  if (!kp || !kq) return std::nullopt;
  if (kp->second < kq->first) return -1;
  if (kp->first > kq->second) return 1;
  if (kp->first == kp->second && kq->first == kq->second && kp->first == kq->first) return 0;
  return std::nullopt;
}

// Two computed points (x1, y1) and (x2, y2) in the topic's point order, taken
// of their exact values: sort_points on the doubles nearest to them, the
// floats the procedure would have without its own rounding (by x rounded to
// 9 decimals, then by y rounded alike, p first where both agree). A point
// pair this instance cannot order leaves the evaluation to the next.
template <class N>
void ordered_points(ShownValues<N>& s, const std::array<N, 2>& p, const std::array<N, 2>& q) {
  std::optional<int> order = key_order(p[0], q[0]);
  if (order && *order == 0) order = key_order(p[1], q[1]);
  if (!order) s.leave_open();
  const bool swapped = order && *order > 0;
  const std::array<N, 2>& first = swapped ? q : p;
  const std::array<N, 2>& second = swapped ? p : q;
  s.value("x1", first[0]);
  s.value("y1", first[1]);
  s.value("x2", second[0]);
  s.value("y2", second[1]);
}

// ---- the checks' tests over the number types ----

// Whether a < b on this instance; nothing where it cannot tell.
template <class N>
std::optional<bool> less_than(const ShownCheck<N>& c, const N& a, const N& b) {
  const std::optional<int> s = c.known_sign(b - a);
  if (!s) return std::nullopt;
  return *s > 0;
}

// The test a < b.
template <class N>
void below(ShownCheck<N>& c, const N& a, const N& b) {
  const std::optional<bool> less = less_than(c, a, b);
  if (!less) {
    c.leave_open();
  } else {
    c.holds(*less);
  }
}

// A check that passes where any of its tests holds: it holds where one is
// known to, fails where every one is known not to, and is left open
// otherwise.
template <class N>
void any_of(ShownCheck<N>& c, std::initializer_list<std::optional<bool>> tests) {
  bool open = false;
  for (const std::optional<bool>& t : tests) {
    if (t && *t) return;
    if (!t) open = true;
  }
  if (open) {
    c.leave_open();
  } else {
    c.holds(false);
  }
}

// The reported points of an intersection as the answer shows them: how many
// have an x, and whether the first `count` of them all have one.
struct ShownPoints {
  std::int64_t listed = 0;
  bool leading = true;
  bool alike = false;
  PyValue first;
};

template <class N>
ShownPoints shown_points(const ShownCheck<N>& c, std::int64_t count) {
  ShownPoints out;
  const PyValue& x1 = c.shown_value("x1");
  const PyValue& x2 = c.shown_value("x2");
  out.listed = (x1.is_none() ? 0 : 1) + (x2.is_none() ? 0 : 1);
  if ((count >= 1 && x1.is_none()) || (count >= 2 && x2.is_none())) out.leading = false;
  if (!x1.is_none()) out.first = tuple_of({x1, c.shown_value("y1")});
  if (!x1.is_none() && !x2.is_none()) {
    const std::optional<double> a = float_operand(x1), b = float_operand(x2);
    const std::optional<double> p = float_operand(c.shown_value("y1")), q = float_operand(c.shown_value("y2"));
    out.alike = a && b && p && q && *a == *b && *p == *q;
  }
  return out;
}

// The shown count, or nothing where the answer shows no whole number (the
// check compares it with == to the number of points).
template <class N>
std::optional<std::int64_t> shown_count(const ShownCheck<N>& c) {
  const PyValue& v = c.shown_value("count");
  if (v.is_int()) return v.as_int();
  if (v.is_float() && (v.as_float() == 0.0 || v.as_float() == 1.0 || v.as_float() == 2.0))
    return static_cast<std::int64_t>(v.as_float());
  return std::nullopt;
}

// Point i (1 or 2) as the formulas give it.
template <class N>
std::array<N, 2> formula_point(const ShownCheck<N>& c, int i) {
  return {c.output(i == 1 ? "x1" : "x2"), c.output(i == 1 ? "y1" : "y2")};
}

}  // namespace

// ---- polyline_length ----

namespace {

// The coordinates of a flat list that read_points_2d reads without a refusal
// and with at least two points: every item a finite float, an even count. The
// native stretches work on this list itself, which holds each point once as
// two floats, instead of a list of point tuples (about a hundred bytes a
// point, twice over with the check's reading); nothing for any other list, or
// when the native stretches are off.
const std::vector<PyValue>* plain_coordinates(const PyValue& values) {
  if (!native_stretches || !values.is_list()) return nullptr;
  const std::vector<PyValue>& v = values.list_items();
  if (v.size() < 4 || v.size() % 2 != 0) return nullptr;
  for (const PyValue& c : v) {
    if (!c.is_float() || !std::isfinite(c.as_float())) return nullptr;
  }
  return &v;
}

}  // namespace

PyResult polyline_length(PyValue points) {
  PyValue length;
  std::int64_t count = 0;
  const std::vector<PyValue>* c = plain_coordinates(points);
  const std::uint64_t n = c ? c->size() / 2 : 0;
  // The reading, then edge_lengths of the open path.
  if (c && take_work(read_points_2d_steps(n, false) + edge_lengths_steps(n, false))) {
    std::vector<double> lengths(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const double dx = (*c)[2 * k + 2].as_float() - (*c)[2 * k].as_float();
      const double dy = (*c)[2 * k + 3].as_float() - (*c)[2 * k + 1].as_float();
      lengths[k] = hypot_of_two(dx, dy);
    }
    length = num(py_math_fsum_floats(lengths));
    count = static_cast<std::int64_t>(n);
  } else {
    const PyValue pts = TRY(read_points_2d(points, text("points"), integer(2), PyValue()));
    // The path is open: no segment back to the start.
    length = TRY(edge_lengths(pts, PyValue::from_bool(false)));
    count = TRY(py_len(pts)).as_int();
  }
  // A segment or the sum beyond the largest float: no length to give.
  if (!std::isfinite(length.as_float())) return refuse_beyond_float("points", "length", "a shorter path");
  const PyValue segments = TRY(py_sub(integer(count), integer(1)));
  return result_dict({{"length", length}, {"segments", segments}});
}

namespace {

// One segment of the check: the root of its squared differences, the x term
// first; where a square overflows (a difference above about 1.3e154), the
// scaled norm of the two differences, which holds the length.
double check_segment(double dx, double dy) {
  const PyResult ddx = py_float_pow(dx, 2.0);
  const PyResult ddy = py_float_pow(dy, 2.0);
  if (ddx.is_error() || ddy.is_error()) return hypot_of_two(dx, dy);
  const double s = ddx.value().as_float() + ddy.value().as_float();
  if (!std::isfinite(s)) return hypot_of_two(dx, dy);
  return std::sqrt(s);
}

// The check's comparisons: the total against the reported length, the
// reported segment count against the points' less one.
PyResult polyline_residual(const PyValue& outputs, const PyValue& total, std::int64_t points) {
  const PyValue L = TRY(item(outputs, "length"));
  const PyValue pair1 = tuple_of({L, total});
  const PyValue segments_out = TRY(item(outputs, "segments"));
  const PyValue pair2 = tuple_of({segments_out, TRY(py_sub(integer(points), integer(1)))});
  return max_rel_diff(tuple_of({pair1, pair2}));
}

// The work of one segment of check_polyline_length: its two differences and
// the sum of their squares (the powers and the root count none).
constexpr std::uint64_t kCheckSegmentSteps = 3 * kOperatorSteps;

PyResult check_polyline_length(const PyValue& outputs, const PyValue& pts) {
  // Each segment as the root of its squared differences (no scaling, unlike
  // math.dist), the x term first; added one after another, unlike fsum.
  // The pairs zip(pts, pts[1:]) are taken in place: neither the slice nor
  // the zip counts work, and each pair holds the two points as they are.
  std::vector<PyValue> segments;
  std::vector<PyValue> collected;
  if (!pts.is_list()) collected = TRY(py_iter_collect(pts));
  const std::vector<PyValue>& items = pts.is_list() ? pts.list_items() : collected;
  segments.reserve(items.empty() ? 0 : items.size() - 1);
  for (std::size_t k = 0; k + 1 < items.size(); ++k) {
    const PyValue& p = items[k];
    const PyValue& q = items[k + 1];
    const PyValue dx = TRY(py_sub(TRY(at(q, 0)), TRY(at(p, 0))));
    const PyValue dy = TRY(py_sub(TRY(at(q, 1)), TRY(at(p, 1))));
    // A square that overflows takes the segment to the scaled norm, after
    // the + that its sum would have taken.
    PyResult ddx = squared(dx);
    PyResult ddy = squared(dy);
    if ((ddx.is_error() && ddx.error().kind == PyErrorKind::Overflow) ||
        (ddy.is_error() && ddy.error().kind == PyErrorKind::Overflow)) {
      TRY(work_tick());
      segments.push_back(TRY(hypot2(dx, dy)));
      continue;
    }
    const PyValue s = TRY(py_add(TRY(std::move(ddx)), TRY(std::move(ddy))));
    segments.push_back(s.is_float() && std::isinf(s.as_float()) ? TRY(hypot2(dx, dy)) : TRY(sqrt_of(s)));
  }
  const PyValue total = TRY(py_sum(list_of(std::move(segments))));
  return polyline_residual(outputs, total, TRY(py_len(pts)).as_int());
}

// sum() of the check's segments natively: the float phase of the builtin from
// its start 0, a compensated sum (Neumaier's), with the same result.
double compensated_sum(const std::vector<PyValue>& c, std::uint64_t n) {
  FloatSum sum;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    sum.add(check_segment(c[2 * k + 2].as_float() - c[2 * k].as_float(),
                          c[2 * k + 3].as_float() - c[2 * k + 1].as_float()));
  }
  return sum.value();
}

}  // namespace

PyValue make_check_polyline_length(PyValue outputs) {
  // The function value holds its own reference to the outputs dict and drops
  // it with its last reference, when the check run ends.
  return py_function_new([outputs = std::move(outputs)](std::span<const PyValue> args) -> PyResult {
    if (args.size() != 1) return PyError::type("check_polyline_length() takes 1 positional argument");
    return check_polyline_length(outputs, args[0]);
  });
}

namespace {

PyResult polyline_plain_check(const PyValue& values, const PyValue& outputs) {
  // Natively on the flat list: the reading, then per segment its two
  // differences and their sum.
  const std::vector<PyValue>* c = plain_coordinates(values);
  const std::uint64_t n = c ? c->size() / 2 : 0;
  if (c && take_work(read_points_2d_steps(n, false) + kCheckSegmentSteps * (n - 1))) {
    return polyline_residual(outputs, num(compensated_sum(*c, n)), static_cast<std::int64_t>(n));
  }
  const PyValue check = make_check_polyline_length(outputs);
  const PyValue pts = TRY(read_points_2d(values, text("points"), integer(2), PyValue()));
  const std::array<PyValue, 1> args{pts};
  return py_call(check, args);
}

}  // namespace

PyResult run_check_polyline_length(PyValue inputs, PyValue outputs) {
  return polyline_plain_check(TRY(item(inputs, "points")), outputs);
}

namespace {

// The length is the sum of the segments' lengths; the segments are one fewer
// than the points.
template <class N>
void polyline_length_values(ShownValues<N>& s) {
  const std::vector<std::array<N, 2>> p = s.points2("points");
  if (p.size() < 2) return;
  N length = distance2(p[0], p[1]);
  for (std::size_t k = 2; k < p.size(); ++k) length = length + distance2(p[k - 1], p[k]);
  s.value("length", length);
  s.decision("segments", static_cast<std::int64_t>(p.size()) - 1);
}

constexpr std::pair<std::string_view, int> kPathPoints[] = {{"points", 2}};
constexpr std::string_view kPathMoves[] = {"length"};
constexpr ShownMove kPolylineMove{{}, kPathPoints, kPathMoves};
// The check's tests on the decimals and the formula's length: the length
// against the segments' roots of their squared differences added one after
// another, the shown segments against the points less one.
template <class N>
void polyline_length_relation(ShownCheck<N>& c) {
  const std::vector<std::array<N, 2>> p = c.points2("points");
  if (p.size() < 2) return c.holds(false);
  N total = hypot2(p[1][0] - p[0][0], p[1][1] - p[0][1]);
  for (std::size_t k = 2; k < p.size(); ++k) total = total + hypot2(p[k][0] - p[k - 1][0], p[k][1] - p[k - 1][1]);
  c.close(c.output("length"), total);
  c.close(c.shown("segments"), N(static_cast<double>(p.size() - 1)));
}

constexpr ShownFormulas kPolylineShown{polyline_length_values<FloatBall>, polyline_length_values<ExactNumber>,
                                       &kPolylineMove,
                                       {polyline_length_relation<FloatBall>, polyline_length_relation<ExactNumber>}};

}  // namespace

namespace {

// Lengths beyond [2^-200, 2^200] in magnitude: there the squares that the
// circle procedures take leave the normal floats. The floats then work on the
// figure scaled by the power of two that brings its largest length into
// [1, 2), and the points are scaled back, which is exact; the exact decisions
// keep the values as written.
constexpr int kCircleWindow = 200;

int circle_exponent(std::initializer_list<double> lengths) {
  double largest = 0.0;
  for (const double l : lengths) largest = std::fmax(largest, std::fabs(l));
  return unit_exponent(largest, kCircleWindow);
}

double as_double(const PyValue& v) { return float_operand(v).value_or(0.0); }

constexpr std::string_view kCentres = "the centres and radii";
constexpr std::string_view kCircleAndLine = "the circle and the line";

// Whether every coordinate of the points is a finite float.
bool finite_points(std::initializer_list<const PyValue*> coordinates) {
  for (const PyValue* c : coordinates) {
    if (!is_finite_float(*c)) return false;
  }
  return true;
}

}  // namespace

// ---- tangent_from_point ----

PyResult tangent_from_point(PyValue cx, PyValue cy, PyValue r, PyValue px, PyValue py) {
  // 1. The inputs in this order; the first refusal stops.
  cx = TRY(require_finite(cx, text("cx")));
  cy = TRY(require_finite(cy, text("cy")));
  r = TRY(require_positive(r, text("r")));
  px = TRY(require_finite(px, text("px")));
  py = TRY(require_finite(py, text("py")));
  // 2. Inside, on or outside, exactly on the written decimals: in floats the
  // point (-0.7, -0.5) lies at squared distance 0.9999999999999999 from
  // (0.1, 0.1), although it is on the unit circle around it.
  const PyValue ex = TRY(squared(TRY(py_sub(TRY(to_fraction(px)), TRY(to_fraction(cx))))));
  const PyValue ey = TRY(squared(TRY(py_sub(TRY(to_fraction(py)), TRY(to_fraction(cy))))));
  const PyValue E = TRY(py_add(ex, ey));
  const PyValue D = TRY(py_sub(E, TRY(squared(TRY(to_fraction(r))))));
  // 3. Inside (the centre included): no tangent.
  if (py_truthy(TRY(py_lt(D, integer(0))))) return refuse(std::string(msg::point_inside_circle));
  // 4. On the circle: the tangent touches at the point itself.
  if (py_eq(D, integer(0))) return result_dict({{"length", num(0.0)}, {"x1", px}, {"y1", py}, {"x2", px}, {"y2", py}});
  // 5. Outside. The squared distance and the length from the exact values: the
  // root of the exact difference keeps a tiny length that d2 - r*r in floats
  // would cancel to 0. The floats at the figure's scale 2^k.
  const int k = circle_exponent({as_double(px) - as_double(cx), as_double(py) - as_double(cy), as_double(r)});
  const PyValue scx = times_power_of_two(cx, k), scy = times_power_of_two(cy, k), sr = times_power_of_two(r, k);
  const PyValue dx = TRY(py_sub(times_power_of_two(px, k), scx));
  const PyValue dy = TRY(py_sub(times_power_of_two(py, k), scy));
  const PyValue d2 = TRY(float_times_power_of_two(E, 2 * k));
  const PyValue L = TRY(sqrt_of(TRY(float_times_power_of_two(D, 2 * k))));
  // 6. The two ratios r^2/d^2 and rL/d^2.
  const PyValue a = TRY(py_truediv(TRY(py_mul(sr, sr)), d2));
  const PyValue b = TRY(py_truediv(TRY(py_mul(sr, L)), d2));
  // 7. T = C + a (P - C) +- b perp(P - C), perp(x, y) = (-y, x): T1 left of the
  // direction from C to P, T2 right of it. Nothing is snapped.
  const auto along = [&](const PyValue& c, const PyValue& d) -> PyResult { return py_add(c, TRY(py_mul(a, d))); };
  const PyValue t1x = times_power_of_two(TRY(py_sub(TRY(along(scx, dx)), TRY(py_mul(b, dy)))), -k);
  const PyValue t1y = times_power_of_two(TRY(py_add(TRY(along(scy, dy)), TRY(py_mul(b, dx)))), -k);
  const PyValue t2x = times_power_of_two(TRY(py_add(TRY(along(scx, dx)), TRY(py_mul(b, dy)))), -k);
  const PyValue t2y = times_power_of_two(TRY(py_sub(TRY(along(scy, dy)), TRY(py_mul(b, dx)))), -k);
  const PyValue length = times_power_of_two(L, -k);
  if (!finite_points({&length})) return refuse_beyond_float("cx, cy, r, px and py", "tangent length", msg::tangent_bound);
  if (!finite_points({&t1x, &t1y, &t2x, &t2y}))
    return refuse_beyond_float("cx, cy, r, px and py", "touching point", msg::circle_points_bound);
  // 8. In point order, T1 handed over first.
  const PyValue pts = TRY(sort_points(list_of({tuple_of({t1x, t1y}), tuple_of({t2x, t2y})})));
  const PyValue first = TRY(at(pts, 0));
  const PyValue second = TRY(at(pts, 1));
  return result_dict({{"length", length},
                      {"x1", TRY(at(first, 0))},
                      {"y1", TRY(at(first, 1))},
                      {"x2", TRY(at(second, 0))},
                      {"y2", TRY(at(second, 1))}});
}

namespace {

PyResult tangent_residual(const PyValue& inputs, const PyValue& outputs) {
  const PyValue C = tuple_of({TRY(item(inputs, "cx")), TRY(item(inputs, "cy"))});
  const PyValue P = tuple_of({TRY(item(inputs, "px")), TRY(item(inputs, "py"))});
  const PyValue r = TRY(item(inputs, "r"));
  const PyValue L = TRY(item(outputs, "length"));
  // The length relation L^2 + r^2 = |CP|^2, relative to |CP|^2.
  // The square first, as written: where it overflows, the product is not
  // taken (the operands of a call are not evaluated in one order by every
  // compiler).
  const PyValue L2 = TRY(squared(L));
  const PyValue sides = TRY(py_add(L2, TRY(py_mul(r, r))));
  const PyValue miss = TRY(py_abs(TRY(py_sub(sides, TRY(squared(TRY(dist(C, P))))))));
  PyValue worst = TRY(py_truediv(miss, TRY(squared(TRY(dist(C, P))))));
  for (std::int64_t i = 1; i <= 2; ++i) {
    const PyValue T =
        tuple_of({TRY(item(outputs, coordinate_key('x', i))), TRY(item(outputs, coordinate_key('y', i)))});
    // T on the circle.
    const PyValue e1 = TRY(py_truediv(TRY(py_abs(TRY(py_sub(TRY(dist(T, C)), r)))), r));
    // The radius CT perpendicular to the tangent segment TP.
    const PyValue along_x =
        TRY(py_mul(TRY(py_sub(TRY(at(T, 0)), TRY(at(C, 0)))), TRY(py_sub(TRY(at(T, 0)), TRY(at(P, 0))))));
    const PyValue along_y =
        TRY(py_mul(TRY(py_sub(TRY(at(T, 1)), TRY(at(C, 1)))), TRY(py_sub(TRY(at(T, 1)), TRY(at(P, 1))))));
    const PyValue dot = TRY(py_add(along_x, along_y));
    const PyValue e2 =
        TRY(py_truediv(TRY(py_abs(dot)), TRY(py_mul(r, TRY(max_of({TRY(item(outputs, "length")), r}))))));
    // The tangent segment PT of the reported length.
    const PyValue length = TRY(item(outputs, "length"));
    const PyValue e3 = TRY(py_truediv(TRY(py_abs(TRY(py_sub(TRY(dist(T, P)), length)))), TRY(max_of({length, r}))));
    worst = TRY(max_of({worst, e1, e2, e3}));
  }
  return worst;
}

}  // namespace

PyResult check_tangent_from_point(PyValue inputs, PyValue outputs) { return tangent_residual(inputs, outputs); }

namespace {

// With E = |P - C|^2 the point lies outside, on or inside the circle as
// D = E - r^2 is positive, 0 or negative (inside is refused). Outside, the
// tangent length is sqrt(D) and the touching points are C + a (P - C) +-
// b perp(P - C) with a = r^2 / E, b = r sqrt(D) / E, perp(x, y) = (-y, x).
template <class N>
void tangent_from_point_values(ShownValues<N>& s) {
  const N cx = s.number("cx"), cy = s.number("cy"), r = s.number("r");
  const N px = s.number("px"), py = s.number("py");
  const N dx = px - cx, dy = py - cy;
  const N E = dx * dx + dy * dy;
  const N D = E - r * r;
  const int side = s.sign(D);
  if (side < 0) return;
  if (side == 0) {
    s.value("length", 0.0);
    s.value("x1", px);
    s.value("y1", py);
    s.value("x2", px);
    s.value("y2", py);
    return;
  }
  const N L = sqrt(D);
  const N a = r * r / E, b = r * L / E;
  s.value("length", L);
  ordered_points(s, {cx + a * dx - b * dy, cy + a * dy + b * dx}, {cx + a * dx + b * dy, cy + a * dy - b * dx});
}

// The length does not change when the circle and the point move together.
constexpr std::pair<std::string_view, int> kTangentCoordinates[] = {{"cx", 0}, {"cy", 1}, {"px", 0}, {"py", 1}};
constexpr std::string_view kTangentMoves[] = {"length"};
constexpr ShownMove kTangentMove{kTangentCoordinates, {}, kTangentMoves};
// The check's tests on the decimals and the formulas' values: L^2 + r^2 =
// |CP|^2, and each touching point T on the circle, with CT perpendicular to
// TP and |TP| = L.
template <class N>
void tangent_from_point_relation(ShownCheck<N>& c) {
  const std::array<N, 2> C{c.number("cx"), c.number("cy")}, P{c.number("px"), c.number("py")};
  const N r = c.number("r");
  const N L = c.output("length");
  const N E = square(distance2(C, P));
  c.at_most(abs(L * L + r * r - E), N(kResidualThreshold) * E);
  const N size = larger(L, r);
  for (int i = 1; i <= 2; ++i) {
    const std::array<N, 2> T = formula_point(c, i);
    c.at_most(abs(distance2(T, C) - r), N(kResidualThreshold) * r);
    const N dot = (T[0] - C[0]) * (T[0] - P[0]) + (T[1] - C[1]) * (T[1] - P[1]);
    c.at_most(abs(dot), N(kResidualThreshold) * r * size);
    c.at_most(abs(distance2(T, P) - L), N(kResidualThreshold) * size);
  }
}

constexpr ShownFormulas kTangentShown{tangent_from_point_values<FloatBall>, tangent_from_point_values<ExactNumber>,
                                      &kTangentMove,
                                      {tangent_from_point_relation<FloatBall>, tangent_from_point_relation<ExactNumber>}};

}  // namespace

// ---- circle_line_intersection ----

PyResult circle_line_intersection(PyValue cx, PyValue cy, PyValue r, PyValue a, PyValue b, PyValue c) {
  // The circle, then the line.
  cx = TRY(require_finite(cx, text("cx")));
  cy = TRY(require_finite(cy, text("cy")));
  r = TRY(require_positive(r, text("r")));
  // The line as written, for the exact decision, and its equation at a
  // scale where its squares stay normal floats, for the floats: the decimal
  // of a scaled coefficient is not the scaled decimal, and its constant may
  // leave the floats.
  const auto written = TRY(unpack<3>(TRY(require_line(a, b, c, text("line")))));
  {
    const int k = balancing_exponent(written[0], written[1]);
    a = times_power_of_two(written[0], k);
    b = times_power_of_two(written[1], k);
    c = times_power_of_two(written[2], k);
  }
  // Miss, touch or cut, exactly on the written decimals: disc =
  // r^2 (a^2 + b^2) - (a cx + b cy + c)^2 has the sign of r^2 - d^2. The line
  // 0.6x + 0.8y + 0.54 = 0 touches the circle (0, 0.2; 0.7) on paper, while
  // floats put it about 1.7e-16 outside.
  const PyValue A = TRY(to_fraction(written[0]));
  const PyValue B = TRY(to_fraction(written[1]));
  const PyValue C = TRY(to_fraction(written[2]));
  const PyValue X = TRY(to_fraction(cx));
  const PyValue Y = TRY(to_fraction(cy));
  const PyValue R = TRY(to_fraction(r));
  const PyValue num_ = TRY(squared(TRY(py_add(TRY(sum_of_products(A, X, B, Y)), C))));
  const PyValue ab2 = TRY(sum_of_products(A, A, B, B));
  const PyValue disc = TRY(py_sub(TRY(py_mul(TRY(py_mul(R, R)), ab2)), num_));
  // The line misses the circle.
  if (py_truthy(TRY(py_lt(disc, integer(0))))) return pack_intersections(list_of({}));
  // The floats at the figure's scale 2^e: the centre, the radius and the
  // line's constant scaled alike.
  const int e = circle_exponent({as_double(r), as_double(c), as_double(cx), as_double(cy)});
  const PyValue scx = times_power_of_two(cx, e), scy = times_power_of_two(cy, e);
  // The foot of the perpendicular from the centre, in floats.
  const PyValue s = TRY(py_add(TRY(sum_of_products(a, scx, b, scy)), times_power_of_two(c, e)));
  const PyValue nn = TRY(sum_of_products(a, a, b, b));
  const PyValue t = TRY(py_truediv(s, nn));
  const PyValue fx = TRY(py_sub(scx, TRY(py_mul(a, t))));
  const PyValue fy = TRY(py_sub(scy, TRY(py_mul(b, t))));
  // The line touches the circle at the foot.
  if (py_eq(disc, integer(0))) {
    const PyValue x = times_power_of_two(fx, -e), y = times_power_of_two(fy, -e);
    if (!finite_points({&x, &y})) return refuse_beyond_float(kCircleAndLine, "intersection point", msg::circle_points_bound);
    return pack_intersections(list_of({tuple_of({x, y})}));
  }
  // The half-chord sqrt(r^2 - d^2) from the exact quotient, converted once;
  // the step along the line's unit direction (-b, a).
  const PyValue h = TRY(sqrt_of(TRY(float_times_power_of_two(TRY(py_truediv(disc, ab2)), 2 * e))));
  const PyValue norm = TRY(sqrt_of(TRY(sum_of_products(a, a, b, b))));
  const PyValue k = TRY(py_truediv(h, norm));
  // The two points, each coordinate the product first; nothing is snapped.
  const PyValue p1x = times_power_of_two(TRY(py_sub(fx, TRY(py_mul(b, k)))), -e);
  const PyValue p1y = times_power_of_two(TRY(py_add(fy, TRY(py_mul(a, k)))), -e);
  const PyValue p2x = times_power_of_two(TRY(py_add(fx, TRY(py_mul(b, k)))), -e);
  const PyValue p2y = times_power_of_two(TRY(py_sub(fy, TRY(py_mul(a, k)))), -e);
  if (!finite_points({&p1x, &p1y, &p2x, &p2y}))
    return refuse_beyond_float(kCircleAndLine, "intersection point", msg::circle_points_bound);
  return pack_intersections(list_of({tuple_of({p1x, p1y}), tuple_of({p2x, p2y})}));
}

namespace {

PyResult circle_line_residual(const PyValue& inputs, const PyValue& outputs) {
  // The inputs as they are.
  const PyValue cx = TRY(item(inputs, "cx"));
  const PyValue cy = TRY(item(inputs, "cy"));
  const PyValue r = TRY(item(inputs, "r"));
  // The line's equation at the scale the solve took it.
  const PyValue a_in = TRY(item(inputs, "a"));
  const PyValue b_in = TRY(item(inputs, "b"));
  const int k = balancing_exponent(a_in, b_in);
  const PyValue a = times_power_of_two(a_in, k);
  const PyValue b = times_power_of_two(b_in, k);
  const PyValue c = times_power_of_two(TRY(item(inputs, "c")), k);
  // The distance from the centre to the line, in floats.
  const PyValue d = TRY(py_truediv(TRY(py_abs(TRY(py_add(TRY(sum_of_products(a, cx, b, cy)), c)))), TRY(hypot2(a, b))));
  // The reported points must be as many as the count says, the first
  // `count` of them present.
  const std::vector<PyValue> pts = TRY(reported_points(outputs));
  const PyValue count = TRY(item(outputs, "count"));
  if (!py_eq(integer(static_cast<std::int64_t>(pts.size())), count)) return num(1.0);
  // The count now equals the number of reported points.
  for (std::int64_t i = 1; i <= static_cast<std::int64_t>(pts.size()); ++i)
    if (TRY(item(outputs, coordinate_key('x', i))).is_none()) return num(1.0);
  // No point: the line must lie outside. The factor lets a line that lies
  // outside by the least amount pass although d is computed in floats.
  if (py_eq(count, integer(0))) {
    const PyValue factor = TRY(py_sub(integer(1), num(1e-12)));
    return py_truthy(TRY(py_lt(TRY(py_mul(r, factor)), d))) ? num(0.0) : num(1.0);
  }
  // Each point on the circle and on the line; the line's miss relative to
  // the largest of 1.0, the point's coordinates and the radius.
  std::vector<PyValue> errors;
  const PyValue centre = tuple_of({cx, cy});
  for (const PyValue& p : pts) {
    const PyValue e1 = TRY(py_truediv(TRY(py_abs(TRY(py_sub(TRY(dist(p, centre)), r)))), r));
    const PyValue px = TRY(at(p, 0));
    const PyValue py = TRY(at(p, 1));
    const PyValue off = TRY(py_abs(TRY(py_add(TRY(sum_of_products(a, px, b, py)), c))));
    const PyValue norm = TRY(hypot2(a, b));
    const PyValue size = TRY(max_of({num(1.0), TRY(py_abs(px)), TRY(py_abs(py)), r}));
    const PyValue e2 = TRY(py_truediv(off, TRY(py_mul(norm, size))));
    errors.push_back(TRY(max_of({e1, e2})));
  }
  PyValue err = TRY(max_over(std::move(errors)));
  // A tangent: the line at distance r.
  if (py_eq(count, integer(1))) {
    err = TRY(max_of({err, TRY(py_truediv(TRY(py_abs(TRY(py_sub(d, r)))), r))}));
    return err;
  }
  // Two reported points that coincide (the rounding can merge them) are no
  // secant, unless the chord is shorter than the rounding of the points'
  // coordinates: then the rounding merged them.
  if (py_eq(TRY(dist(pts[0], pts[1])), integer(0))) {
    const double rr = float_operand(r).value_or(NAN);
    const double dd = float_operand(d).value_or(NAN);
    const double half_chord = std::sqrt(std::fmax(0.0, (rr - dd) * (rr + dd)));
    if (!(half_chord <= 2.0 * rounding_allowance(pts[0]))) return num(1.0);
  }
  return err;
}

}  // namespace

PyResult check_circle_line_intersection(PyValue inputs, PyValue outputs) { return circle_line_residual(inputs, outputs); }

namespace {

// The coordinates of the points an intersection does not have: None.
template <class N>
void no_points(ShownValues<N>& s, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) s.absent(key);
}

// The meeting points on the decimals: with d0 = a cx + b cy + c and n2 =
// a^2 + b^2, the line misses, touches or cuts the circle as r^2 n2 - d0^2 is
// negative, 0 or positive; the foot of the perpendicular from the centre is
// C - (a, b) d0 / n2, and the two points lie sqrt(r^2 n2 - d0^2) / n2 times
// (-b, a) to either side of it.
template <class N>
void circle_line_values(ShownValues<N>& s) {
  const N cx = s.number("cx"), cy = s.number("cy"), r = s.number("r");
  const N a = s.number("a"), b = s.number("b"), c = s.number("c");
  const N d0 = a * cx + b * cy + c;
  const N n2 = a * a + b * b;
  const N disc = r * r * n2 - d0 * d0;
  const int side = s.sign(disc);
  if (side < 0) {
    s.decision("count", 0);
    no_points(s, {"x1", "y1", "x2", "y2"});
    return;
  }
  const N fx = cx - a * d0 / n2, fy = cy - b * d0 / n2;
  if (side == 0) {
    s.decision("count", 1);
    s.value("x1", fx);
    s.value("y1", fy);
    no_points(s, {"x2", "y2"});
    return;
  }
  s.decision("count", 2);
  const N k = sqrt(disc) / n2;
  ordered_points(s, {fx - b * k, fy + a * k}, {fx + b * k, fy - a * k});
}
// The check's tests on the decimals and the formulas' points: as many points
// as the count; none where the line lies outside, d > r (1 - 1e-12); else
// each point on the circle and on the line, the tangent at distance r, and
// two shown points that coincide only for a chord below their rounding. The
// line's scale cancels in every test.
template <class N>
void circle_line_relation(ShownCheck<N>& c) {
  const N cx = c.number("cx"), cy = c.number("cy"), r = c.number("r");
  const N a = c.number("a"), b = c.number("b"), k = c.number("c");
  const N norm = hypot2(a, b);
  const N d = abs(a * cx + b * cy + k) / norm;
  const std::optional<std::int64_t> count = shown_count(c);
  if (!count) return c.holds(false);
  const ShownPoints shown = shown_points(c, *count);
  c.holds(shown.listed == *count && shown.leading);
  if (*count == 0) return below(c, r * N(1.0 - 1e-12), d);
  for (int i = 1; i <= *count && i <= 2; ++i) {
    const std::array<N, 2> p = formula_point(c, i);
    c.at_most(abs(distance2(p, {cx, cy}) - r), N(kResidualThreshold) * r);
    const N size = larger(larger(N(1.0), abs(p[0])), larger(abs(p[1]), r));
    c.at_most(abs(a * p[0] + b * p[1] + k), N(kResidualThreshold) * norm * size);
  }
  if (*count == 1) return c.at_most(abs(d - r), N(kResidualThreshold) * r);
  if (shown.alike) {
    c.at_most(sqrt(larger(N(0.0), (r - d) * (r + d))), N(2.0 * rounding_allowance(shown.first)));
  }
}

constexpr ShownFormulas kCircleLineShown{circle_line_values<FloatBall>, circle_line_values<ExactNumber>, nullptr,
                                         {circle_line_relation<FloatBall>, circle_line_relation<ExactNumber>}};

}  // namespace

// ---- line_intersection ----

namespace {

// The intersection of two lines on the decimals of their coefficients as
// written, Cramer's rule on Fractions, each coordinate rounded once (a
// native stretch taking no work of its own); nothing where a coordinate lies
// beyond the floats.
std::optional<std::pair<PyValue, PyValue>> exact_meeting(const std::array<PyValue, 6>& written) {
  PyResultOf<std::pair<PyValue, PyValue>> point = uncounted([&]() -> PyResultOf<std::pair<PyValue, PyValue>> {
    std::array<PyValue, 6> q;
    for (std::size_t i = 0; i < q.size(); ++i) q[i] = TRY(to_fraction(written[i]));
    const auto& [a1, b1, c1, a2, b2, c2] = q;
    const PyValue det = TRY(difference_of_products(a1, b2, a2, b1));
    const PyValue x = TRY(float_times_power_of_two(TRY(py_truediv(TRY(difference_of_products(b1, c2, b2, c1)), det)), 0));
    const PyValue y = TRY(float_times_power_of_two(TRY(py_truediv(TRY(difference_of_products(c1, a2, c2, a1)), det)), 0));
    return std::pair{x, y};
  });
  if (point.is_error() || !is_finite_float(point.value().first) || !is_finite_float(point.value().second))
    return std::nullopt;
  return point.release_value();
}

// The size of the constants that a meeting point's noise is measured
// against: the equation's constant with the larger of |a| and |b| brought
// into [1, 2) (first balanced as the solve balances it). The same for a line
// and for its equation times a power of two or 1e14. A size beyond the
// floats is taken as the largest float: it is at most twice the sum of the
// meeting point's magnitudes, and an infinite one would snap every
// coordinate to 0.
double unit_constant(const PyValue& a_in, const PyValue& b_in, const PyValue& c_in) {
  const int balance = balancing_exponent(a_in, b_in);
  const PyValue a = times_power_of_two(a_in, balance), b = times_power_of_two(b_in, balance);
  const PyValue c = times_power_of_two(c_in, balance);
  const int k = unit_exponent(std::fmax(std::fabs(as_double(a)), std::fabs(as_double(b))), 0);
  return std::fmin(std::fabs(as_double(times_power_of_two(c, k))), std::numeric_limits<double>::max());
}

}  // namespace

PyResult line_intersection(PyValue a1, PyValue b1, PyValue c1, PyValue a2, PyValue b2, PyValue c2) {
  // Line 1 completely, then line 2. The coefficients as written decide
  // exactly; the floats work on each equation scaled by a power of two where
  // its coefficients are extreme, so that their products stay normal.
  std::array<PyValue, 6> written;
  const auto take_line = [&written](PyValue& a, PyValue& b, PyValue& c, std::string_view label,
                                    std::size_t at) -> PyResult {
    const auto abc = TRY(unpack<3>(TRY(require_line(a, b, c, text(label)))));
    for (std::size_t i = 0; i < 3; ++i) written[at + i] = abc[i];
    const int k = balancing_exponent(abc[0], abc[1]);
    a = times_power_of_two(abc[0], k);
    b = times_power_of_two(abc[1], k);
    c = times_power_of_two(abc[2], k);
    return PyValue::none();
  };
  TRY(take_line(a1, b1, c1, "line 1", 0));
  TRY(take_line(a2, b2, c2, "line 2", 3));
  // The constants of the equations written with the larger of |a| and |b|
  // in [1, 2): the size of the meeting point that the noise is measured
  // against, the same for a line and for its equation times 1e14.
  const PyValue u1 = num(unit_constant(written[0], written[1], written[2]));
  const PyValue u2 = num(unit_constant(written[3], written[4], written[5]));
  // Parallel (or one line twice), exactly on the written decimals: in
  // floats 0.1 * 0.9 - 0.3 * 0.3 is about 1.4e-17, not 0. The constants play
  // no part, so equal and parallel distinct lines are refused alike.
  const PyValue fa1 = TRY(to_fraction(written[0]));
  const PyValue fb2 = TRY(to_fraction(written[4]));
  const PyValue fa2 = TRY(to_fraction(written[3]));
  const PyValue fb1 = TRY(to_fraction(written[1]));
  if (py_eq(TRY(difference_of_products(fa1, fb2, fa2, fb1)), integer(0)))
    return refuse(std::string(msg::lines_parallel));
  // Cramer's rule in floats.
  const PyValue D = TRY(difference_of_products(a1, b2, a2, b1));
  PyValue x;
  PyValue y;
  if (py_eq(D, integer(0))) {
    // Not parallel, yet D rounds to 0.0: the point on the decimals, a work
    // step standing for each coordinate's division.
    TRY(work_tick());
    TRY(work_tick());
    const std::optional<std::pair<PyValue, PyValue>> exact = exact_meeting(written);
    if (!exact) return refuse_beyond_float("line 1 and line 2", "intersection point", msg::meeting_bound);
    x = exact->first;
    y = exact->second;
  } else {
    // Noise within 1e-13 of the constants' size is 0.0; -0.0 never leaves.
    const PyValue scale = TRY(max_of({TRY(py_abs(u1)), TRY(py_abs(u2)), num(1.0)}));
    x = TRY(snap_to_zero(TRY(py_truediv(TRY(difference_of_products(b1, c2, b2, c1)), D)), scale));
    y = TRY(snap_to_zero(TRY(py_truediv(TRY(difference_of_products(c1, a2, c2, a1)), D)), scale));
  }
  // A meeting point beyond the largest float: the one on the decimals where
  // it is a float, else no answer.
  if (!std::isfinite(x.as_float()) || !std::isfinite(y.as_float())) {
    const std::optional<std::pair<PyValue, PyValue>> exact = exact_meeting(written);
    if (!exact) return refuse_beyond_float("line 1 and line 2", "intersection point", msg::meeting_bound);
    x = exact->first;
    y = exact->second;
  }
  return result_dict({{"x", x}, {"y", y}});
}

PyResult check_line_intersection(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& x,
                                 const PyValue& y) {
  const PyValue miss = TRY(py_abs(TRY(py_add(TRY(sum_of_products(a, x, b, y)), c))));
  // The products again, each taken absolute; the floor keeps the division
  // defined when the point and the constant are all zero.
  const PyValue ax = TRY(py_abs(TRY(py_mul(a, x))));
  const PyValue by = TRY(py_abs(TRY(py_mul(b, y))));
  const PyValue terms = TRY(py_add(TRY(py_add(ax, by)), TRY(py_abs(c))));
  return py_truediv(miss, TRY(max_of({terms, num(1e-300)})));
}

PyResult run_check_line_intersection(PyValue inputs, PyValue outputs) {
  // Each equation at the scale the solve took it.
  const auto residual_of = [&](std::string_view a, std::string_view b, std::string_view c) -> PyResult {
    const PyValue a_in = TRY(item(inputs, a));
    const PyValue b_in = TRY(item(inputs, b));
    const int k = balancing_exponent(a_in, b_in);
    const PyValue va = times_power_of_two(a_in, k);
    const PyValue vb = times_power_of_two(b_in, k);
    const PyValue vc = times_power_of_two(TRY(item(inputs, c)), k);
    const PyValue x = TRY(item(outputs, "x"));
    const PyValue y = TRY(item(outputs, "y"));
    return check_line_intersection(va, vb, vc, x, y);
  };
  const PyValue r1 = TRY(residual_of("a1", "b1", "c1"));
  const PyValue r2 = TRY(residual_of("a2", "b2", "c2"));
  return max_of({r1, r2});
}

namespace {

// Cramer's rule on the decimals; each coordinate snapped at the size of the
// constants the solve snaps it at (its magnitudes read as the solve reads
// them).
template <class N>
void line_intersection_values(ShownValues<N>& s) {
  const N a1 = s.number("a1"), b1 = s.number("b1"), c1 = s.number("c1");
  const N a2 = s.number("a2"), b2 = s.number("b2"), c2 = s.number("c2");
  const auto size = [&s](std::string_view a, std::string_view b, std::string_view c) {
    return unit_constant(num(s.magnitude({a})), num(s.magnitude({b})), num(s.magnitude({c})));
  };
  const double scale = std::fmax(std::fmax(size("a1", "b1", "c1"), size("a2", "b2", "c2")), 1.0);
  const N det = a1 * b2 - a2 * b1;
  s.snapped("x", (b1 * c2 - b2 * c1) / det, scale);
  s.snapped("y", (c1 * a2 - c2 * a1) / det, scale);
}

// The check's test on the decimals, each equation at the scale the check
// takes it, and the formula's point: the miss of each line relative to the
// size of its terms, with the floor 1e-300.
template <class N>
void line_intersection_relation(ShownCheck<N>& c) {
  const N x = c.output("x"), y = c.output("y");
  const auto line = [&](std::string_view a, std::string_view b, std::string_view k) {
    const int e = balancing_exponent(num(c.float_number(a)), num(c.float_number(b)));
    const N half(std::ldexp(1.0, e / 2)), rest(std::ldexp(1.0, e - e / 2));
    const N va = c.number(a) * half * rest, vb = c.number(b) * half * rest, vc = c.number(k) * half * rest;
    const N miss = abs(va * x + vb * y + vc);
    const N terms = abs(va * x) + abs(vb * y) + abs(vc);
    c.at_most(miss, N(kResidualThreshold) * larger(terms, N(1e-300)));
  };
  line("a1", "b1", "c1");
  line("a2", "b2", "c2");
}

constexpr ShownFormulas kLineIntersectionShown{
    line_intersection_values<FloatBall>, line_intersection_values<ExactNumber>, nullptr,
    {line_intersection_relation<FloatBall>, line_intersection_relation<ExactNumber>}};

}  // namespace

// ---- circle_circle_intersection ----

PyResult circle_circle_intersection(PyValue x1, PyValue y1, PyValue r1, PyValue x2, PyValue y2, PyValue r2) {
  // Each input completely before the next.
  x1 = TRY(require_finite(x1, text("x1")));
  y1 = TRY(require_finite(y1, text("y1")));
  r1 = TRY(require_positive(r1, text("r1")));
  x2 = TRY(require_finite(x2, text("x2")));
  y2 = TRY(require_finite(y2, text("y2")));
  r2 = TRY(require_positive(r2, text("r2")));
  // The decisions on the written decimals: the circles (0, 0; 0.1) and
  // (0.3, 0; 0.2) touch, although 0.1 + 0.2 is not 0.3 in floats.
  const PyValue X1 = TRY(to_fraction(x1));
  const PyValue Y1 = TRY(to_fraction(y1));
  const PyValue R1 = TRY(to_fraction(r1));
  const PyValue X2 = TRY(to_fraction(x2));
  const PyValue Y2 = TRY(to_fraction(y2));
  const PyValue R2 = TRY(to_fraction(r2));
  const PyValue D2 = TRY(py_add(TRY(squared(TRY(py_sub(X2, X1)))), TRY(squared(TRY(py_sub(Y2, Y1))))));
  // One centre: the same circle, or concentric circles that never meet.
  if (py_eq(D2, integer(0))) {
    if (py_eq(R1, R2)) return refuse(std::string(msg::circles_coincide));
    return pack_intersections(list_of({}));
  }
  // Apart, or one inside the other without touching.
  if (py_truthy(TRY(py_lt(TRY(squared(TRY(py_add(R1, R2)))), D2)))) return pack_intersections(list_of({}));
  if (py_truthy(TRY(py_lt(D2, TRY(squared(TRY(py_sub(R1, R2)))))))) return pack_intersections(list_of({}));
  // Q = a d and the squared half chord, exactly; H2 is 0 exactly when the
  // circles touch (from outside or inside).
  const PyValue Q = TRY(py_truediv(TRY(py_sub(TRY(py_add(D2, TRY(py_mul(R1, R1)))), TRY(py_mul(R2, R2)))), integer(2)));
  const PyValue H2 = TRY(py_sub(TRY(py_mul(R1, R1)), TRY(py_truediv(TRY(py_mul(Q, Q)), D2))));
  // The floats at the figure's scale 2^k.
  const int k = circle_exponent({as_double(x2) - as_double(x1), as_double(y2) - as_double(y1), as_double(r1),
                                 as_double(r2)});
  const PyValue sx1 = times_power_of_two(x1, k);
  const PyValue sy1 = times_power_of_two(y1, k);
  // The foot of the common chord on the centre line, in floats. The
  // direction from the exact differences, each rounded once: centres far
  // from the origin, whose floats lie up to half a unit from the decimals,
  // would tilt it by as much as their difference is off.
  const PyValue d = TRY(sqrt_of(TRY(float_times_power_of_two(D2, 2 * k))));
  const PyValue ux = TRY(py_truediv(TRY(float_times_power_of_two(TRY(py_sub(X2, X1)), k)), d));
  const PyValue uy = TRY(py_truediv(TRY(float_times_power_of_two(TRY(py_sub(Y2, Y1)), k)), d));
  const PyValue a = TRY(py_truediv(TRY(float_times_power_of_two(Q, 2 * k)), d));
  const PyValue mx = TRY(py_add(sx1, TRY(py_mul(a, ux))));
  const PyValue my = TRY(py_add(sy1, TRY(py_mul(a, uy))));
  // Touching circles meet at the foot.
  if (py_eq(H2, integer(0))) {
    const PyValue fx = times_power_of_two(mx, -k), fy = times_power_of_two(my, -k);
    if (!finite_points({&fx, &fy})) return refuse_beyond_float(kCentres, "intersection point", msg::circle_points_bound);
    return pack_intersections(list_of({tuple_of({fx, fy})}));
  }
  // Half the chord across the centre line, both ways; nothing snapped.
  const PyValue h = TRY(sqrt_of(TRY(float_times_power_of_two(H2, 2 * k))));
  const PyValue p1x = times_power_of_two(TRY(py_sub(mx, TRY(py_mul(h, uy)))), -k);
  const PyValue p1y = times_power_of_two(TRY(py_add(my, TRY(py_mul(h, ux)))), -k);
  const PyValue p2x = times_power_of_two(TRY(py_add(mx, TRY(py_mul(h, uy)))), -k);
  const PyValue p2y = times_power_of_two(TRY(py_sub(my, TRY(py_mul(h, ux)))), -k);
  if (!finite_points({&p1x, &p1y, &p2x, &p2y}))
    return refuse_beyond_float(kCentres, "intersection point", msg::circle_points_bound);
  return pack_intersections(list_of({tuple_of({p1x, p1y}), tuple_of({p2x, p2y})}));
}

PyResult check_circle_circle_intersection(PyValue inputs, PyValue outputs) {
  // The centres from the inputs, the points from the outputs (the same
  // names, each from its own dict).
  const PyValue c1 = tuple_of({TRY(item(inputs, "x1")), TRY(item(inputs, "y1"))});
  const PyValue c2 = tuple_of({TRY(item(inputs, "x2")), TRY(item(inputs, "y2"))});
  const std::vector<PyValue> pts = TRY(reported_points(outputs));
  const PyValue count = TRY(item(outputs, "count"));
  if (!py_eq(integer(static_cast<std::int64_t>(pts.size())), count)) return num(1.0);
  // No point: the circles must lie apart, nested or concentric, judged
  // in floats.
  const PyValue d = TRY(dist(c1, c2));
  if (py_eq(count, integer(0))) {
    const PyValue r1 = TRY(item(inputs, "r1"));
    const PyValue r2 = TRY(item(inputs, "r2"));
    if (py_truthy(TRY(py_lt(TRY(py_add(r1, r2)), d)))) return num(0.0);
    if (py_truthy(TRY(py_lt(d, TRY(py_abs(TRY(py_sub(r1, r2)))))))) return num(0.0);
    if (py_eq(d, integer(0)) && !py_eq(r1, r2)) return num(0.0);
    // Apart or nested by less than the floats resolve (the sum of the radii
    // 0.1 + 0.2 rounds to the distance 0.30000000000000004): the same factor
    // as a line that misses a circle by the least amount.
    const PyValue factor = TRY(py_sub(integer(1), num(1e-12)));
    if (py_truthy(TRY(py_lt(TRY(py_mul(TRY(py_add(r1, r2)), factor)), d)))) return num(0.0);
    if (py_truthy(TRY(py_lt(TRY(py_mul(d, factor)), TRY(py_abs(TRY(py_sub(r1, r2)))))))) return num(0.0);
    return num(1.0);
  }
  // Each point on both circles: the larger relative radius error.
  std::vector<PyValue> errors;
  for (const PyValue& p : pts) {
    const PyValue r1 = TRY(item(inputs, "r1"));
    const PyValue e1 = TRY(py_truediv(TRY(py_abs(TRY(py_sub(TRY(dist(p, c1)), r1)))), r1));
    const PyValue r2 = TRY(item(inputs, "r2"));
    const PyValue e2 = TRY(py_truediv(TRY(py_abs(TRY(py_sub(TRY(dist(p, c2)), r2)))), r2));
    errors.push_back(TRY(max_of({e1, e2})));
  }
  const PyValue err = TRY(max_over(std::move(errors)));
  const double r1 = float_operand(TRY(item(inputs, "r1"))).value_or(NAN);
  const double r2 = float_operand(TRY(item(inputs, "r2"))).value_or(NAN);
  // Two reported points that are one (merged by the rounding), unless the
  // chord is shorter than that rounding.
  if (py_eq(count, integer(2)) && py_eq(TRY(dist(pts[0], pts[1])), integer(0))) {
    const double dd = float_operand(d).value_or(NAN);
    const double foot = (dd * dd + r1 * r1 - r2 * r2) / (2.0 * dd);
    const double half_chord = std::sqrt(std::fmax(0.0, (r1 - foot) * (r1 + foot)));
    if (!(half_chord <= 2.0 * rounding_allowance(pts[0]))) return num(1.0);
  }
  return err;
}

namespace {

// With d2 = |C2 - C1|^2, Q = (d2 + r1^2 - r2^2) / 2 and H2 = r1^2 - Q^2 / d2,
// the circles meet in no, one or two points as H2 is negative, 0 or positive
// (concentric circles meet nowhere): the foot of the common chord is
// C1 + (Q / d2) (C2 - C1), and the points lie sqrt(H2 / d2) times
// perp(C2 - C1) = (-dy, dx) to either side of it.
template <class N>
void circle_circle_values(ShownValues<N>& s) {
  const N x1 = s.number("x1"), y1 = s.number("y1"), r1 = s.number("r1");
  const N x2 = s.number("x2"), y2 = s.number("y2"), r2 = s.number("r2");
  const N dx = x2 - x1, dy = y2 - y1;
  const N d2 = dx * dx + dy * dy;
  if (s.sign(d2) == 0) {
    s.decision("count", 0);
    no_points(s, {"x1", "y1", "x2", "y2"});
    return;
  }
  const N Q = (d2 + r1 * r1 - r2 * r2) * 0.5;
  const N H2 = r1 * r1 - Q * Q / d2;
  const int side = s.sign(H2);
  if (side < 0) {
    s.decision("count", 0);
    no_points(s, {"x1", "y1", "x2", "y2"});
    return;
  }
  const N q = Q / d2;
  const N fx = x1 + q * dx, fy = y1 + q * dy;
  if (side == 0) {
    s.decision("count", 1);
    s.value("x1", fx);
    s.value("y1", fy);
    no_points(s, {"x2", "y2"});
    return;
  }
  s.decision("count", 2);
  const N h = sqrt(H2 / d2);
  ordered_points(s, {fx - h * dy, fy + h * dx}, {fx + h * dy, fy - h * dx});
}

// The check's tests on the decimals and the formulas' points: as many points
// as the count; none where the circles lie apart, nested or concentric (by
// the least amount too); else each point on both circles, and two shown
// points that coincide only for a chord below their rounding.
template <class N>
void circle_circle_relation(ShownCheck<N>& c) {
  const N x1 = c.number("x1"), y1 = c.number("y1"), r1 = c.number("r1");
  const N x2 = c.number("x2"), y2 = c.number("y2"), r2 = c.number("r2");
  const N d2 = square(x2 - x1) + square(y2 - y1);
  const N d = sqrt(d2);
  const std::optional<std::int64_t> count = shown_count(c);
  if (!count) return c.holds(false);
  const ShownPoints shown = shown_points(c, *count);
  c.holds(shown.listed == *count);
  if (*count == 0) {
    const N factor(1.0 - 1e-12);
    const std::optional<int> apart = c.known_sign(d2);
    const std::optional<int> unequal = c.known_sign(r1 - r2);
    const std::optional<bool> concentric =
        apart && unequal ? std::optional<bool>(*apart == 0 && *unequal != 0) : std::nullopt;
    return any_of(c, {less_than(c, r1 + r2, d), less_than(c, d, abs(r1 - r2)), concentric,
                      less_than(c, (r1 + r2) * factor, d), less_than(c, d * factor, abs(r1 - r2))});
  }
  for (int i = 1; i <= *count && i <= 2; ++i) {
    const std::array<N, 2> p = formula_point(c, i);
    c.at_most(abs(distance2(p, {x1, y1}) - r1), N(kResidualThreshold) * r1);
    c.at_most(abs(distance2(p, {x2, y2}) - r2), N(kResidualThreshold) * r2);
  }
  if (*count == 2 && shown.alike) {
    const N foot = (d2 + r1 * r1 - r2 * r2) / (2.0 * d);
    c.at_most(sqrt(larger(N(0.0), (r1 - foot) * (r1 + foot))), N(2.0 * rounding_allowance(shown.first)));
  }
}

constexpr ShownFormulas kCircleCircleShown{circle_circle_values<FloatBall>, circle_circle_values<ExactNumber>,
                                           nullptr,
                                           {circle_circle_relation<FloatBall>, circle_circle_relation<ExactNumber>}};

}  // namespace

// ---- angle_between_lines ----

PyResult angle_between_lines(PyValue a1, PyValue b1, PyValue c1, PyValue a2, PyValue b2, PyValue c2) {
  // Line 1 completely, then line 2; the constants are checked and then
  // take no part.
  std::array<PyValue, 4> written;
  {
    const auto abc = TRY(unpack<3>(TRY(require_line(a1, b1, c1, text("line 1")))));
    written[0] = abc[0];
    written[1] = abc[1];
    const int k = balancing_exponent(abc[0], abc[1]);
    a1 = times_power_of_two(abc[0], k);
    b1 = times_power_of_two(abc[1], k);
  }
  {
    const auto abc = TRY(unpack<3>(TRY(require_line(a2, b2, c2, text("line 2")))));
    written[2] = abc[0];
    written[3] = abc[1];
    const int k = balancing_exponent(abc[0], abc[1]);
    a2 = times_power_of_two(abc[0], k);
    b2 = times_power_of_two(abc[1], k);
  }
  // The directions (b, -a): cross and dot written in the coefficients.
  // Both atan2 arguments are >= 0, so the angle is 0 to 90 and never -0.0.
  const PyValue cross = TRY(difference_of_products(a1, b2, a2, b1));
  const PyValue dot = TRY(sum_of_products(a1, a2, b1, b2));
  const PyValue angle = TRY(py_math_call("degrees", TRY(py_math_atan2(TRY(py_abs(cross)), TRY(py_abs(dot))))));
  return result_dict({{"angle", angle}});
}

PyResult check_angle_between_lines(PyValue inputs, PyValue outputs) {
  // Each line's coefficients at a scale where their norm is a normal float
  // (the angle does not depend on it), as the solve takes them.
  const PyValue a1_in = TRY(item(inputs, "a1"));
  const PyValue b1_in = TRY(item(inputs, "b1"));
  const PyValue a2_in = TRY(item(inputs, "a2"));
  const PyValue b2_in = TRY(item(inputs, "b2"));
  const int k1 = balancing_exponent(a1_in, b1_in);
  const int k2 = balancing_exponent(a2_in, b2_in);
  const PyValue a1 = times_power_of_two(a1_in, k1);
  const PyValue b1 = times_power_of_two(b1_in, k1);
  const PyValue a2 = times_power_of_two(a2_in, k2);
  const PyValue b2 = times_power_of_two(b2_in, k2);
  // The sine and cosine of the angle from the normalised cross and dot
  // products of the normals.
  const PyValue norm1 = TRY(hypot2(a1, b1));
  const PyValue norm2 = TRY(hypot2(a2, b2));
  const PyValue s =
      TRY(py_truediv(TRY(py_abs(TRY(difference_of_products(a1, b2, a2, b1)))), TRY(py_mul(norm1, norm2))));
  const PyValue c = TRY(py_truediv(TRY(py_abs(TRY(sum_of_products(a1, a2, b1, b2)))), TRY(py_mul(norm1, norm2))));
  // Against the sine and cosine of the reported angle: absolute errors,
  // both lie between 0 and 1.
  const PyValue angle = TRY(item(outputs, "angle"));
  const PyValue t = TRY(py_math_call("radians", angle));
  const PyValue e1 = TRY(py_abs(TRY(py_sub(TRY(py_math_call("sin", t)), s))));
  const PyValue e2 = TRY(py_abs(TRY(py_sub(TRY(py_math_call("cos", t)), c))));
  // The angle within 0 to 90 (the second comparison only when the first
  // holds).
  bool in_range = py_truthy(TRY(py_le(integer(0), angle)));
  if (in_range) in_range = py_truthy(TRY(py_le(angle, integer(90))));
  const PyValue range = in_range ? num(0.0) : num(1.0);
  return max_of({e1, e2, range});
}

namespace {

// The acute angle between the lines' normals (a, b): atan2 of the absolute
// cross and dot products, in degrees.
template <class N>
void angle_between_lines_values(ShownValues<N>& s) {
  const N a1 = s.number("a1"), b1 = s.number("b1"), a2 = s.number("a2"), b2 = s.number("b2");
  s.value("angle", atan2_degrees(abs(a1 * b2 - a2 * b1), abs(a1 * a2 + b1 * b2)));
}

constexpr ShownFormulas kAngleBetweenLinesShown{angle_between_lines_values<FloatBall>,
                                                angle_between_lines_values<ExactNumber>};

constexpr CapabilityProcedures kProcedures[] = {
    {"angle_between_lines", solve_with<angle_between_lines>, check_angle_between_lines, std::nullopt,
     &kAngleBetweenLinesShown},
    {"circle_circle_intersection", solve_with<circle_circle_intersection>, check_circle_circle_intersection,
     std::nullopt, &kCircleCircleShown},
    {"circle_line_intersection", solve_with<circle_line_intersection>, check_circle_line_intersection, std::nullopt,
     &kCircleLineShown},
    {"line_intersection", solve_with<line_intersection>, run_check_line_intersection, std::nullopt,
     &kLineIntersectionShown},
    {"polyline_length", solve_with<polyline_length>, run_check_polyline_length, std::nullopt, &kPolylineShown},
    {"tangent_from_point", solve_with<tangent_from_point>, check_tangent_from_point, std::nullopt, &kTangentShown},
};

}  // namespace

std::span<const CapabilityProcedures> intersections_procedures() { return kProcedures; }

}  // namespace merido
