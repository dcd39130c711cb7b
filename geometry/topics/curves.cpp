#include "geometry/topics/curves.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pymethods.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/topics/procedures.hpp"

namespace merido {

using namespace frame;

namespace {

PyResult append(const PyValue& list, PyValue item) {
  const std::array<PyValue, 1> args{std::move(item)};
  return py_call_method(list, "append", args);
}

PyResult call1(const PyValue& f, const PyValue& x) {
  const std::array<PyValue, 1> args{x};
  return py_call(f, args);
}

// The positional arguments of a function value that takes exactly N, as a
// Python function of N parameters would insist.
template <std::size_t N>
PyStatus expect_arguments(std::span<const PyValue> args, std::string_view name) {
  if (args.size() == N) return {};
  return PyError::type(std::string(name) + "() takes " + std::to_string(N) + " positional arguments");
}

// x / y, or, where y is 0.0 (an underflow in the procedure's floats where
// the range decision found the exact quotient to be a float), the division's
// step taken and its value left to the shown values, which settle it from
// the exact quotient.
PyResult quotient_or_settled(const PyValue& x, const PyValue& y) {
  if (!py_eq(y, integer(0))) return py_truediv(x, y);
  TRY(work_tick());
  return num(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

// ---- ellipse_curvature ----

namespace {

// (a sin th)^2 + (b cos th)^2, the sine part on the left.
PyResult ellipse_speed_squared(const PyValue& a, const PyValue& b, const PyValue& sine, const PyValue& cosine) {
  const PyValue sa = TRY(py_mul(a, sine));
  const PyValue sa2 = TRY(py_pow(sa, integer(2)));
  const PyValue cb = TRY(py_mul(b, cosine));
  const PyValue cb2 = TRY(py_pow(cb, integer(2)));
  return py_add(sa2, cb2);
}

// The three relations on the rounded outputs for the semi-axes a, b and the
// parameter th in radians.
PyResult check_ellipse_curvature(const PyValue& outputs, const PyValue& a, const PyValue& b, const PyValue& th) {
  const PyValue k = TRY(item(outputs, "curvature"));
  const PyValue d = TRY(ellipse_speed_squared(a, b, TRY(math1("sin", th)), TRY(math1("cos", th))));
  // 1. The curvature times the cube of the speed is a b.
  const PyValue k_d = TRY(py_mul(k, TRY(py_pow(d, num(1.5)))));
  const PyValue ab = TRY(py_mul(a, b));
  // 2. The radius is the reciprocal of the curvature.
  const PyValue radius = TRY(item(outputs, "radius_of_curvature"));
  const PyValue rk = TRY(py_mul(radius, TRY(item(outputs, "curvature"))));
  // 3. The point lies on the ellipse (which point is not tested).
  const PyValue xa = TRY(py_pow(TRY(py_truediv(TRY(item(outputs, "x")), a)), integer(2)));
  const PyValue yb = TRY(py_pow(TRY(py_truediv(TRY(item(outputs, "y")), b)), integer(2)));
  const PyValue on_ellipse = TRY(py_add(xa, yb));
  return max_rel_diff_of({{k_d, ab}, {rk, num(1.0)}, {on_ellipse, num(1.0)}});
}

// Semi-axes beyond [2^-200, 2^200]: there the speed's squares and its power
// 3/2 leave the normal floats (a power that overflows, or a division by an
// underflowed 0.0). The ellipse is then taken scaled by the power of two that
// brings its larger semi-axis into [1, 2), and its measures scaled back:
// lengths by the inverse power, the curvature by the power itself.
constexpr int kCurveWindow = 200;

int curve_exponent(const PyValue& x, const PyValue& y) {
  const double mx = largest_magnitude(x), my = largest_magnitude(y);
  const double largest = std::fmax(mx, my);
  // A length outside the range beside one inside it (a = 1e-300, b = 1e-30):
  // their product leaves the floats as well.
  const double smallest = mx == 0.0 ? my : my == 0.0 ? mx : std::fmin(mx, my);
  if (unit_exponent(smallest, kCurveWindow) == 0) return unit_exponent(largest, kCurveWindow);
  return unit_exponent(largest, 0);
}

// Whether a semi-axis lies within [2^-200, 2^200].
bool within_curve_window(const PyValue& x) {
  const double m = largest_magnitude(x);
  return m >= std::ldexp(1.0, -kCurveWindow) && m <= std::ldexp(1.0, kCurveWindow);
}

// Whether a b and the larger of the legs a sin th and b cos th of the speed
// are normal floats, as the procedure's floats make them. Native, on
// doubles: the test only chooses where a refusal comes.
bool normal_legs(const PyValue& a, const PyValue& b, const PyValue& sine, const PyValue& cosine) {
  const std::optional<double> x = float_operand(a), y = float_operand(b);
  const std::optional<double> s = float_operand(sine), c = float_operand(cosine);
  if (!x || !y || !s || !c) return false;
  return std::isnormal(*x * *y) && std::isnormal(std::fmax(std::fabs(*x * *s), std::fabs(*y * *c)));
}

constexpr BinderParam kEllipseParams[] = {"a", "b", "t"};

// The curvature a b / d^(3/2) with d = (a sin t)^2 + (b cos t)^2, its
// reciprocal and the point (a cos t, b sin t), on the decimals, with the
// cosine and sine of t degrees reduced exactly by quarter turns.
template <class N>
void ellipse_curvature_values(ShownValues<N>& s) {
  const N a = s.number("a"), b = s.number("b");
  const Turn<N> t = s.turn_degrees("t");
  const N p = a * t.sin, q = b * t.cos;
  const N d = p * p + q * q;
  const N cubed = d * sqrt(d);
  s.value("curvature", a * b / cubed);
  s.value("radius_of_curvature", cubed / (a * b));
  s.value("x", a * t.cos);
  s.value("y", b * t.sin);
}
// The check's relation: the curvature times the cube of the speed against
// a b, the radius times the curvature against 1, the point on the ellipse,
// with the sine and cosine of t degrees. Far from the origin of the angle,
// or where a flat ellipse's speed is its small part, the floats of the
// radians miss the speed.
template <class N>
void ellipse_curvature_relation(ShownCheck<N>& c) {
  const N a = c.number("a"), b = c.number("b");
  const Turn<N> t = c.turn_degrees("t");
  const N k = c.output("curvature");
  const N d = square(a * t.sin) + square(b * t.cos);
  c.close(k * (d * sqrt(d)), a * b);
  c.close(c.output("radius_of_curvature") * k, N(1.0));
  c.close(square(c.output("x") / a) + square(c.output("y") / b), N(1.0));
}
constexpr ShownFormulas kEllipseShown{ellipse_curvature_values<FloatBall>,
                                      ellipse_curvature_values<ExactNumber>,
                                      nullptr,
                                      {ellipse_curvature_relation<FloatBall>, ellipse_curvature_relation<ExactNumber>}};

}  // namespace

PyResult ellipse_curvature(PyValue a, PyValue b, PyValue t) {
  a = TRY(require_positive(a, text("a")));
  b = TRY(require_positive(b, text("b")));
  t = TRY(require_finite(t, text("t")));
  // A curvature or a radius beyond the floats is refused, decided on the
  // exact values the reply would show: the floats of the parameter's radians
  // miss the speed by any factor near the ends of the long axis of a flat
  // ellipse (sin 180 degrees is 1.2e-16 in them). Semi-axes within [2^-200,
  // 2^200] need no decision: d lies between their squares, so the curvature
  // a b / d^(3/2) and its reciprocal lie within 2^600 of 1.
  const int k = curve_exponent(a, b);
  bool curvature_beyond = false, radius_beyond = false;
  if (k != 0 || !within_curve_window(a) || !within_curve_window(b)) {
    const std::array<PyValue, 3> given{a, b, t};
    const std::vector<ShownRange> range =
        shown_ranges(kEllipseShown, ShownInputs(kEllipseParams, given), {"curvature", "radius_of_curvature"});
    curvature_beyond = range[0] == ShownRange::Beyond;
    radius_beyond = range[1] == ShownRange::Beyond;
  }
  a = times_power_of_two(a, k);
  b = times_power_of_two(b, k);
  const PyValue th = TRY(math1("radians", t));
  const PyValue sine = TRY(math1("sin", th));
  const PyValue cosine = TRY(math1("cos", th));
  const PyValue d = TRY(ellipse_speed_squared(a, b, sine, cosine));
  const PyValue ab = TRY(py_mul(a, b));
  const PyValue cubed = TRY(py_pow(d, num(1.5)));
  const bool underflowed = py_eq(cubed, integer(0));
  // A cube of the speed that underflowed to 0.0 beside a product a b or legs
  // that are no normal floats either: a curvature far beyond the floats,
  // refused before the quotient's steps.
  if (underflowed && curvature_beyond && !normal_legs(a, b, sine, cosine)) {
    return refuse_beyond_float("a and b", "curvature", msg::ellipse_curvature_bound);
  }
  const PyValue curvature = TRY(quotient_or_settled(ab, cubed));
  // A quotient that underflowed to 0.0: a radius beyond the floats, refused
  // before the reciprocal's step.
  if (!underflowed && radius_beyond && py_eq(curvature, integer(0))) {
    return refuse_beyond_float("a and b", "radius of curvature", msg::ellipse_radius_bound);
  }
  const PyValue radius = TRY(quotient_or_settled(integer(1), curvature));
  // + 0.0 turns a -0.0 coordinate into 0.0.
  const PyValue x = TRY(py_add(TRY(py_mul(a, cosine)), num(0.0)));
  const PyValue y = TRY(py_add(TRY(py_mul(b, sine)), num(0.0)));
  if (curvature_beyond) return refuse_beyond_float("a and b", "curvature", msg::ellipse_curvature_bound);
  if (radius_beyond) return refuse_beyond_float("a and b", "radius of curvature", msg::ellipse_radius_bound);
  return result_dict({{"curvature", times_power_of_two(curvature, k)},
                      {"radius_of_curvature", times_power_of_two(radius, -k)},
                      {"x", times_power_of_two(x, -k)},
                      {"y", times_power_of_two(y, -k)}});
}

PyValue make_check_ellipse_curvature(PyValue outputs) {
  // The function value holds its own reference to the outputs dict and drops
  // it with its last reference.
  return py_function_new([outputs = std::move(outputs)](std::span<const PyValue> args) -> PyResult {
    TRY(expect_arguments<3>(args, "check_ellipse_curvature"));
    return check_ellipse_curvature(outputs, args[0], args[1], args[2]);
  });
}

PyResult run_check_ellipse_curvature(PyValue inputs, PyValue outputs) {
  const PyValue check = make_check_ellipse_curvature(std::move(outputs));
  const PyValue a = TRY(item(inputs, "a"));
  const PyValue b = TRY(item(inputs, "b"));
  // The check works in radians although the input is in degrees.
  const PyValue th = TRY(math1("radians", TRY(item(inputs, "t"))));
  const std::array<PyValue, 3> args{a, b, th};
  return py_call(check, args);
}

// ---- curvature_of_graph ----

namespace {

// The most coefficients accepted: degree 10.
constexpr std::int64_t kMaxCoefficients = 11;

// |y''| / (1 + y'^2)^(3/2), the square a product and the int 1 on the left.
PyResult graph_curvature(const PyValue& second, const PyValue& slope) {
  const PyValue bend = TRY(py_abs(second));
  const PyValue ss = TRY(py_mul(slope, slope));
  const PyValue den = TRY(py_pow(TRY(py_add(integer(1), ss)), num(1.5)));
  return py_truediv(bend, den);
}

constexpr BinderParam kGraphParams[] = {"coefficients", "x0"};

// The slope, the curvature and the radius of curvature on the decimals of the
// coefficients and x0: p'(x0) and p''(x0) by Horner's rule on the
// coefficients of the derivatives; a graph whose exact second derivative is 0
// at x0 is straight there, and has no radius.
template <class N>
void curvature_of_graph_values(ShownValues<N>& s) {
  const std::vector<N> c = s.numbers("coefficients");
  const N x = s.number("x0");
  N slope = 0.0, second = 0.0;
  const std::size_t n = c.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double power = static_cast<double>(n - 1 - i);
    slope = slope * x + c[i] * power;
    if (i + 2 < n) second = second * x + c[i] * (power * (power - 1.0));
  }
  const N rise = 1.0 + slope * slope;
  const N den = rise * sqrt(rise);
  s.value("curvature", abs(second) / den);
  if (s.sign(second) != 0) s.value("radius_of_curvature", den / abs(second));
  s.value("slope", slope);
}
// The derivative's coefficients and Horner's rule, as the check takes them:
// every coefficient but the last times its power, [0] for a constant.
template <class N>
std::vector<N> derivative_of(const std::vector<N>& c) {
  std::vector<N> d;
  for (std::size_t i = 0; i + 1 < c.size(); ++i) d.push_back(c[i] * static_cast<double>(c.size() - 1 - i));
  if (d.empty()) d.push_back(N(0.0));
  return d;
}
template <class N>
N horner(const std::vector<N>& c, const N& x) {
  N value = 0.0;
  for (const N& k : c) value = value * x + k;
  return value;
}

// The check's relation: the five-point second difference of the polynomial
// without its constant term, with the step 0.001 max(1, |x0|), must confirm
// the curvature to 1e-4 (relative above 1); then the slope against p'(x0),
// the curvature times (1 + p'^2)^(3/2) against |p''(x0)|, and, where the
// graph bends, the radius times the curvature against 1. Near a multiple
// root the floats of the derivatives cancel.
template <class N>
void curvature_of_graph_relation(ShownCheck<N>& c) {
  const std::vector<N> coefficients = c.numbers("coefficients");
  const N x0 = c.number("x0");
  const N h = 0.001 * larger(N(1.0), abs(x0));
  const N dp = horner(derivative_of(coefficients), x0);
  std::vector<N> bare = coefficients;
  if (!bare.empty()) bare.back() = N(0.0);
  const auto p = [&](const N& x) { return horner(bare, x); };
  const N fd = -p(x0 + 2.0 * h) + 16.0 * p(x0 + h) - 30.0 * p(x0) + 16.0 * p(x0 - h) - p(x0 - 2.0 * h);
  const N fd2 = fd / (12.0 * h * h);
  const N rise = 1.0 + dp * dp;
  const N rise_cubed = rise * sqrt(rise);
  const N k_fd = abs(fd2) / rise_cubed;
  const N k = c.output("curvature");
  c.at_most(abs(k - k_fd), 0.0001 * larger(N(1.0), k_fd));
  const N second = horner(derivative_of(derivative_of(coefficients)), x0);
  c.close(c.output("slope"), dp);
  c.close(k * rise_cubed, abs(second));
  if (c.sign(second) != 0) c.close(c.output("radius_of_curvature") * k, N(1.0));
}
constexpr ShownFormulas kGraphShown{curvature_of_graph_values<FloatBall>,
                                    curvature_of_graph_values<ExactNumber>,
                                    nullptr,
                                    {curvature_of_graph_relation<FloatBall>, curvature_of_graph_relation<ExactNumber>}};

}  // namespace

PyResult poly_derivative(const PyValue& coeffs) {
  const PyValue n = TRY(py_sub(TRY(py_len(coeffs)), integer(1)));
  const PyValue out = list_of({});
  // Every coefficient but the constant, times its power n - i.
  const PyValue head = TRY(py_getslice(coeffs, std::nullopt, -1, std::nullopt));
  PyIter it = TRY(py_iter(TRY(py_enumerate(head))));
  while (std::optional<PyValue> entry = py_iter_next(it)) {
    const auto [i, c] = TRY(unpack<2>(*entry));
    TRY(append(out, TRY(py_mul(c, TRY(py_sub(n, i))))));
  }
  if (py_truthy(out)) return out;
  return list_of({num(0.0)});
}

PyResult poly_eval(const PyValue& coeffs, const PyValue& x) {
  PyValue value = num(0.0);
  PyIter it = TRY(py_iter(coeffs));
  while (std::optional<PyValue> c = py_iter_next(it)) value = TRY(py_add(TRY(py_mul(value, x)), *c));
  return value;
}

PyResult curvature_of_graph(PyValue coefficients, PyValue x0) {
  const std::array<PyValue, 2> given{coefficients, x0};
  // Every coefficient converted and checked, in order, then x0.
  {
    const PyValue checked = list_of({});
    PyIter it = TRY(py_iter(coefficients));
    while (std::optional<PyValue> c = py_iter_next(it))
      TRY(append(checked, TRY(require_finite(TRY(py_float(*c)), text("coefficients")))));
    coefficients = checked;
  }
  x0 = TRY(require_finite(x0, text("x0")));
  // Leading zeros count: the limit is on the list, not the true degree.
  if (py_truthy(TRY(py_lt(integer(kMaxCoefficients), TRY(py_len(coefficients))))))
    return refuse(std::string(msg::polynomial_too_long));
  // The second derivative is derived twice from the coefficients.
  const PyValue d1 = TRY(poly_derivative(coefficients));
  const PyValue d2 = TRY(poly_derivative(TRY(poly_derivative(coefficients))));
  // The slope, the second derivative and the curvature at x0.
  const PyValue slope = TRY(poly_eval(d1, x0));
  const PyValue second = TRY(poly_eval(d2, x0));
  const PyValue curvature = TRY(graph_curvature(second, slope));
  // A second derivative beyond the floats (infinity, or NaN from the
  // differences of such terms) bounds no curvature at all.
  if (!std::isfinite(float_operand(second).value_or(0.0)))
    return refuse_beyond_float("coefficients and x0", "second derivative", msg::graph_second_bound);
  // A slope whose (1 + y'^2)^(3/2) is beyond the largest float: the curvature
  // would come out 0.0, a straight stretch, for a graph that bends; its
  // radius |y'|^3 / |y''| is beyond the floats unless y'' is as large.
  // Judged on doubles, as a choice of answer rather than a step.
  const double s = float_operand(slope).value_or(0.0);
  if (!std::isfinite(std::pow(1.0 + s * s, 1.5)) && !py_eq(second, integer(0)))
    return refuse_beyond_float("coefficients and x0", "radius of curvature", msg::graph_slope_bound);
  // A straight stretch has no radius of curvature (None, not infinity), and
  // a graph that bends so slightly that its curvature lies below the floats
  // has one beyond them: decided on the exact derivatives, whose floats may
  // cancel at x0 (near a multiple root) to a residue where the graph is
  // straight.
  const ShownRange radius_range =
      shown_ranges(kGraphShown, ShownInputs(kGraphParams, given), {"radius_of_curvature"}).front();
  if (radius_range == ShownRange::Beyond)
    return refuse_beyond_float("coefficients and x0", "radius of curvature", msg::graph_radius_bound);
  const PyValue radius =
      radius_range == ShownRange::Absent ? PyValue::none() : TRY(quotient_or_settled(integer(1), curvature));
  return result_dict({{"curvature", curvature}, {"radius_of_curvature", radius}, {"slope", slope}});
}

namespace {

// The coefficients with the constant term replaced by 0.0.
PyValue without_constant(const PyValue& c) {
  if (!c.is_list() || c.list_items().empty()) return c;
  std::vector<PyValue> items = c.list_items();
  items.back() = num(0.0);
  return list_of(std::move(items));
}

// p(x) of the check's coefficients, as the function value that the
// finite difference calls.
PyValue polynomial_function(PyValue c) {
  return py_function_new([c = std::move(c)](std::span<const PyValue> args) -> PyResult {
    TRY(expect_arguments<1>(args, "curvature_of_graph_nested1"));
    return poly_eval(c, args[0]);
  });
}

}  // namespace

PyResult check_curvature_of_graph(PyValue inputs, PyValue outputs) {
  // The coefficients as floats, not checked again.
  const PyValue c = list_of({});
  {
    PyIter it = TRY(py_iter(TRY(item(inputs, "coefficients"))));
    while (std::optional<PyValue> v = py_iter_next(it)) TRY(append(c, TRY(py_float(*v))));
  }
  const PyValue x0 = TRY(item(inputs, "x0"));
  // The step grows with |x0| so that x0 + h differs from x0.
  const frame::Values step_scale{num(1.0), TRY(py_abs(x0))};
  const PyValue h = TRY(py_mul(num(0.001), TRY(py_min_max(step_scale, true))));
  // The exact slope at x0, and p as a function for the differences. The
  // differences take p without its constant term, which no derivative sees:
  // a constant far larger than the bend over the steps (y = x^2 + 1e7) would
  // leave only its rounding in them.
  const PyValue dp = TRY(poly_eval(TRY(poly_derivative(c)), x0));
  const PyValue p = polynomial_function(without_constant(c));
  // The five-point second difference, summed left to right:
  // (-p(x0 + 2h) + 16 p(x0 + h) - 30 p(x0) + 16 p(x0 - h) - p(x0 - 2h)) / (12 h h).
  PyValue fd = TRY(py_neg(TRY(call1(p, TRY(py_add(x0, TRY(py_mul(integer(2), h))))))));
  fd = TRY(py_add(fd, TRY(py_mul(integer(16), TRY(call1(p, TRY(py_add(x0, h))))))));
  fd = TRY(py_sub(fd, TRY(py_mul(integer(30), TRY(call1(p, x0))))));
  fd = TRY(py_add(fd, TRY(py_mul(integer(16), TRY(call1(p, TRY(py_sub(x0, h))))))));
  fd = TRY(py_sub(fd, TRY(call1(p, TRY(py_sub(x0, TRY(py_mul(integer(2), h))))))));
  const PyValue divisor = TRY(py_mul(TRY(py_mul(integer(12), h)), h));
  const PyValue fd2 = TRY(py_truediv(fd, divisor));
  // The finite difference must confirm the curvature to 1e-4 (relative
  // above 1) before the exact comparisons count.
  const PyValue k_fd = TRY(graph_curvature(fd2, dp));
  const std::array<PyValue, 2> tolerance_scale{num(1.0), k_fd};
  const PyValue tolerance = TRY(py_mul(num(0.0001), TRY(py_min_max(tolerance_scale, true))));
  const PyValue miss = TRY(py_abs(TRY(py_sub(TRY(item(outputs, "curvature")), k_fd))));
  if (py_truthy(TRY(py_lt(tolerance, miss)))) return num(1.0);
  // The exact second derivative against the curvature times (1 + y'^2)^(3/2).
  const PyValue second = TRY(poly_eval(TRY(poly_derivative(TRY(poly_derivative(c)))), x0));
  const PyValue slope = TRY(item(outputs, "slope"));
  const PyValue k = TRY(item(outputs, "curvature"));
  const PyValue scaled = TRY(py_mul(k, TRY(py_pow(TRY(py_add(integer(1), TRY(py_mul(dp, dp)))), num(1.5)))));
  PyValue r = TRY(max_rel_diff(tuple_of({pair(slope, dp), pair(scaled, TRY(py_abs(second)))})));
  // The radius only where there is one.
  if (py_truthy(TRY(item(outputs, "curvature")))) {
    const PyValue radius = TRY(item(outputs, "radius_of_curvature"));
    const PyValue rk = TRY(py_mul(radius, TRY(item(outputs, "curvature"))));
    const frame::Values both{r, TRY(rel_diff(rk, num(1.0)))};
    r = TRY(py_min_max(both, true));
  }
  return r;
}

// ---- parabola_arc_length ----

namespace {

// F(u) = (u sqrt(1 + u^2) + asinh u) / 2, an antiderivative of sqrt(1 + u^2).
PyValue antiderivative_function() {
  return py_function_new([](std::span<const PyValue> args) -> PyResult {
    TRY(expect_arguments<1>(args, "parabola_arc_length_nested1"));
    const PyValue& u = args[0];
    const PyValue root = TRY(math1("sqrt", TRY(py_add(integer(1), TRY(py_mul(u, u))))));
    const PyValue u_root = TRY(py_mul(u, root));
    const PyValue sum = TRY(py_add(u_root, TRY(math1("asinh", u))));
    return py_truediv(sum, integer(2));
  });
}

// The 10-point Gauss-Legendre rule on [-1, 1]: the positive nodes with their
// weights. These literals are the rule's table as it is used, not the
// doubles nearest to the exact nodes and weights (five differ in the last
// places), so the quadrature's digits stay what they are.
constexpr double kGaussLegendre[5][2] = {
    {0.9739065285171717, 0.0666713443086881}, {0.8650633666889845, 0.1494513491505806},
    {0.6794095682990244, 0.219086362515982},  {0.4333953941292472, 0.2692667193099963},
    {0.1488743389816312, 0.2955242247147529},
};
constexpr std::int64_t kPanels = 64;

// [(-t, w) for (t, w) in rows].
PyResult negated_nodes(const PyValue& rows) {
  const PyValue out = list_of({});
  PyIter it = TRY(py_iter(rows));
  while (std::optional<PyValue> row = py_iter_next(it)) {
    const auto [t, w] = TRY(unpack<2>(*row));
    TRY(append(out, pair(TRY(py_neg(t)), w)));
  }
  return out;
}

// The length on the decimals: sqrt(1 + b^2) |x1 - x0| for a straight line,
// else |F(u1) - F(u0)| / |2 a| with u = 2 a x + b.
template <class N>
void parabola_arc_length_values(ShownValues<N>& s) {
  const N a = s.number("a"), b = s.number("b"), x0 = s.number("x0"), x1 = s.number("x1");
  if (s.sign(a) == 0) {
    s.value("length", sqrt(1.0 + b * b) * abs(x1 - x0));
    return;
  }
  const auto antiderivative = [](const N& u) { return (u * sqrt(1.0 + u * u) + asinh(u)) / 2.0; };
  const N u0 = 2.0 * a * x0 + b, u1 = 2.0 * a * x1 + b;
  s.value("length", abs((antiderivative(u1) - antiderivative(u0)) / (2.0 * a)));
}

}  // namespace

PyResult parabola_arc_length(PyValue a, PyValue b, PyValue x0, PyValue x1, PyValue c) {
  // Every input is checked, c too although it does not take part.
  a = TRY(require_finite(a, text("a")));
  b = TRY(require_finite(b, text("b")));
  x0 = TRY(require_finite(x0, text("x0")));
  x1 = TRY(require_finite(x1, text("x1")));
  c = TRY(require_finite(c, text("c")));
  // Exact: 0.0 and -0.0 are the same point.
  if (py_eq(x0, x1)) return refuse(std::string(msg::empty_interval));
  // A straight line: sqrt(1 + b^2) |x1 - x0|.
  if (py_eq(a, integer(0))) {
    const PyValue slant = TRY(math1("sqrt", TRY(py_add(integer(1), TRY(py_mul(b, b))))));
    return result_dict({{"length", TRY(py_mul(slant, TRY(py_abs(TRY(py_sub(x1, x0))))))}});
  }
  // u = 2 a x + b is the slope; the length is (F(u1) - F(u0)) / (2 a), whose
  // sign abs removes (either order of x0, x1, either sign of a).
  const PyValue u0 = TRY(py_add(TRY(py_mul(TRY(py_mul(integer(2), a)), x0)), b));
  const PyValue u1 = TRY(py_add(TRY(py_mul(TRY(py_mul(integer(2), a)), x1)), b));
  const PyValue F = antiderivative_function();
  const PyValue f1 = TRY(call1(F, u1));
  const PyValue f0 = TRY(call1(F, u0));
  const PyValue q = TRY(py_truediv(TRY(py_sub(f1, f0)), TRY(py_mul(integer(2), a))));
  return result_dict({{"length", TRY(py_abs(q))}});
}

namespace {

// The counted steps of the quadrature: per panel its midpoint (a sum, a
// product, a sum) and its share of the total (a product, a quotient, a sum),
// and per node x (a product, a quotient, a sum), the slope (two products and
// a sum), 1 + slope ** 2 and the weighted root.
constexpr std::uint64_t kStepsPerPanel = (3 + 3) * kOperatorSteps;
constexpr std::uint64_t kStepsPerNode = (3 + 3 + 1 + 1) * kOperatorSteps;
constexpr std::size_t kNodes = 10;

// The Gauss-Legendre nodes in the counted loop's order: the negated ones,
// then their negations.
std::array<std::array<double, 2>, kNodes> ordered_nodes() {
  std::array<std::array<double, 2>, kNodes> nodes{};
  for (std::size_t i = 0; i < 5; ++i) {
    nodes[i] = {-kGaussLegendre[i][0], kGaussLegendre[i][1]};
    nodes[i + 5] = {-nodes[i][0], kGaussLegendre[i][1]};
  }
  return nodes;
}

// The check's relation: the length against the 10-point Gauss-Legendre rule
// of the table on 64 equal panels of the interval, summed in the check's
// order. A short interval far from the origin, whose floats keep few digits
// of its width, and slopes whose squares leave the floats fail the float
// check on the right length.
template <class N>
void parabola_arc_length_relation(ShownCheck<N>& c) {
  const N a = c.number("a"), b = c.number("b"), x0 = c.number("x0"), x1 = c.number("x1");
  const N lo = smaller(x0, x1), hi = larger(x0, x1);
  const N h = (hi - lo) / static_cast<double>(kPanels);
  static const std::array<std::array<double, 2>, kNodes> nodes = ordered_nodes();
  N total = 0.0;
  for (std::int64_t k = 0; k < kPanels; ++k) {
    const N mid = lo + (static_cast<double>(k) + 0.5) * h;
    N sum = 0.0;
    for (const auto& [t, w] : nodes) {
      const N slope = 2.0 * a * (mid + t * h / 2.0) + b;
      sum = sum + w * sqrt(1.0 + square(slope));
    }
    total = total + sum * h / 2.0;
  }
  c.close(c.output("length"), total);
}
constexpr ShownFormulas kParabolaShown{parabola_arc_length_values<FloatBall>,
                                       parabola_arc_length_values<ExactNumber>,
                                       nullptr,
                                       {parabola_arc_length_relation<FloatBall>, parabola_arc_length_relation<ExactNumber>}};

// The panels of the check natively: every value by the same IEEE operations
// on the same operands as the counted loop (an int operand as its double, 2a
// as 2.0 * a, which is exact for an int of at most 2^52), each panel's terms
// summed as sum() sums floats, and the panels added in order. None when the
// stretches are off, when an operand is not a float or such an int (h always
// comes out a float), or when a value is not finite, which the counted loop
// then meets as it always did. Takes no work step.
std::optional<double> panels_total_native(const PyValue& a_value, const PyValue& b_value, const PyValue& lo_value,
                                          const PyValue& h_value) {
  if (!native_stretches || !h_value.is_float()) return std::nullopt;
  constexpr std::int64_t kDoubledExactly = std::int64_t{1} << 52;
  if (a_value.is_int() && (a_value.as_int() < -kDoubledExactly || a_value.as_int() > kDoubledExactly)) {
    return std::nullopt;
  }
  const std::optional<double> a = float_operand(a_value);
  const std::optional<double> b = float_operand(b_value);
  const std::optional<double> lo = float_operand(lo_value);
  if (!a || !b || !lo) return std::nullopt;
  const double h = h_value.as_float();
  const double two_a = 2.0 * *a;
  static const std::array<std::array<double, 2>, kNodes> nodes = ordered_nodes();
  double total = 0.0;
  for (std::int64_t k = 0; k < kPanels; ++k) {
    const double mid = *lo + (static_cast<double>(k) + 0.5) * h;
    std::array<double, kNodes> terms;
    for (std::size_t i = 0; i < kNodes; ++i) {
      const double x = mid + nodes[i][0] * h / 2.0;
      const std::optional<double> slope_sq = float_square(two_a * x + *b);
      if (!slope_sq) return std::nullopt;
      terms[i] = nodes[i][1] * std::sqrt(1.0 + *slope_sq);
      if (!std::isfinite(terms[i])) return std::nullopt;
    }
    total = total + float_sum(terms) * h / 2.0;
  }
  if (!std::isfinite(total)) return std::nullopt;
  return total;
}

}  // namespace

namespace {

// The reported length against the quadrature in x.
PyResult parabola_residual_over_x(const PyValue& inputs, const PyValue& outputs, const std::vector<PyValue>& nodes) {
  // c is not read: it does not change the length.
  const PyValue a = TRY(item(inputs, "a"));
  const PyValue b = TRY(item(inputs, "b"));
  const PyValue x0 = TRY(item(inputs, "x0"));
  const PyValue x1 = TRY(item(inputs, "x1"));
  // Equal panels over the interval in increasing order.
  const std::array<PyValue, 2> ends{x0, x1};
  const PyValue lo = TRY(py_min_max(ends, false));
  const PyValue hi = TRY(py_min_max(ends, true));
  const PyValue n = integer(kPanels);
  const PyValue h = TRY(py_truediv(TRY(py_sub(hi, lo)), n));
  if (const std::optional<double> native = panels_total_native(a, b, lo, h);
      native && take_work(kPanels * (kStepsPerPanel + kNodes * kStepsPerNode))) {
    return rel_diff(TRY(item(outputs, "length")), num(*native));
  }
  PyValue total = num(0.0);
  // Each panel's sum is the runtime's sum (compensated over floats).
  for (std::int64_t k = 0; k < kPanels; ++k) {
    const PyValue mid = TRY(py_add(lo, TRY(py_mul(TRY(py_add(integer(k), num(0.5))), h))));
    std::vector<PyValue> terms;
    terms.reserve(nodes.size());
    for (const PyValue& node : nodes) {
      const auto [t, w] = TRY(unpack<2>(node));
      const PyValue x = TRY(py_add(mid, TRY(py_truediv(TRY(py_mul(t, h)), integer(2)))));
      const PyValue slope = TRY(py_add(TRY(py_mul(TRY(py_mul(integer(2), a)), x)), b));
      const PyValue root = TRY(math1("sqrt", TRY(py_add(integer(1), TRY(py_pow(slope, integer(2)))))));
      terms.push_back(TRY(py_mul(w, root)));
    }
    const PyValue s = TRY(py_sum(list_of(std::move(terms))));
    total = TRY(py_iadd(total, TRY(py_truediv(TRY(py_mul(s, h)), integer(2)))));
  }
  // The reported length against the quadrature's.
  return rel_diff(TRY(item(outputs, "length")), total);
}

}  // namespace

PyResult check_parabola_arc_length(PyValue inputs, PyValue outputs) {
  // The ten nodes: the five negative ones, then their negations.
  std::vector<PyValue> rows;
  for (const auto& [t, w] : kGaussLegendre) rows.push_back(pair(num(t), num(w)));
  const PyValue table = TRY(negated_nodes(list_of(std::move(rows))));
  TRY(py_iadd(table, TRY(negated_nodes(table))));
  const std::vector<PyValue> nodes = TRY(py_iter_collect(table));
  return parabola_residual_over_x(inputs, outputs, nodes);
}

// ---- helix_measures ----

namespace {

// r^2 + c^2 as r * r + c * c.
PyResult square_sum(const PyValue& r, const PyValue& c) {
  const PyValue rr = TRY(py_mul(r, r));
  return py_add(rr, TRY(py_mul(c, c)));
}

// The rise per radian: p / (2 pi).
PyResult rise_per_radian(const PyValue& p) { return py_truediv(p, TRY(py_mul(integer(2), pi()))); }

PyResult check_helix_measures(const PyValue& outputs, const PyValue& r, const PyValue& c) {
  // Each pair reads its output first and forms r^2 + c^2 anew.
  const PyValue k_out = TRY(item(outputs, "curvature"));
  const PyValue k = TRY(py_mul(k_out, TRY(square_sum(r, c))));
  const PyValue tau_out = TRY(item(outputs, "torsion"));
  const PyValue tau = TRY(py_mul(tau_out, TRY(square_sum(r, c))));
  const PyValue length_sq = TRY(py_pow(TRY(item(outputs, "length_per_turn")), integer(2)));
  const PyValue four_pi_sq = TRY(py_mul(integer(4), TRY(py_pow(pi(), integer(2)))));
  const PyValue length_ref = TRY(py_mul(four_pi_sq, TRY(square_sum(r, c))));
  return max_rel_diff_of({{k, r}, {tau, c}, {length_sq, length_ref}});
}

constexpr BinderParam kHelixParams[] = {"radius", "pitch"};

// r / (r^2 + c^2), c / (r^2 + c^2) with c = p / (2 pi), and the hypotenuse of
// the legs 2 pi r and p, on the decimals.
template <class N>
void helix_measures_values(ShownValues<N>& s) {
  const N r = s.number("radius"), p = s.number("pitch");
  const N c = p / (2.0 * pi_of<N>());
  const N d = r * r + c * c;
  s.value("curvature", r / d);
  s.value("torsion", c / d);
  s.value("length_per_turn", hypot2(2.0 * pi_of<N>() * r, p));
}
// The check's relation: the curvature and the torsion times r^2 + c^2
// against r and c, the square of the length per turn against
// 4 pi^2 (r^2 + c^2), with c = p / (2 pi). Beyond the floats' squares the
// float check has nothing to compare.
template <class N>
void helix_measures_relation(ShownCheck<N>& c) {
  const N pi = pi_of<N>();
  const N r = c.number("radius");
  const N rise = c.number("pitch") / (2.0 * pi);
  const N d = r * r + rise * rise;
  c.close(c.output("curvature") * d, r);
  c.close(c.output("torsion") * d, rise);
  c.close(square(c.output("length_per_turn")), 4.0 * square(pi) * d);
}
constexpr ShownFormulas kHelixShown{helix_measures_values<FloatBall>,
                                    helix_measures_values<ExactNumber>,
                                    nullptr,
                                    {helix_measures_relation<FloatBall>, helix_measures_relation<ExactNumber>}};

// Whether every value is a finite float or int below 2^1020 in magnitude:
// a measure the procedure's floats carry within a few units in its last
// place, which no exact value beyond the floats can lie near.
bool well_inside_the_floats(std::initializer_list<const PyValue*> values) {
  for (const PyValue* v : values) {
    const std::optional<double> d = float_operand(*v);
    if (!d || !(std::fabs(*d) < 0x1p1020)) return false;
  }
  return true;
}

}  // namespace

PyResult helix_measures(PyValue radius, PyValue pitch) {
  const PyValue r_in = TRY(require_positive(radius, text("radius")));
  const PyValue p_in = TRY(require_finite(pitch, text("pitch")));
  // A radius and pitch beyond [2^-200, 2^200]: the helix scaled by a power of
  // two, as the ellipse is.
  const int k = curve_exponent(r_in, p_in);
  const PyValue r = times_power_of_two(r_in, k);
  const PyValue p = times_power_of_two(p_in, k);
  const PyValue c = TRY(rise_per_radian(p));
  // Zero only when both squares underflow; the division then fails (the
  // request computes nothing).
  const PyValue d = TRY(square_sum(r, c));
  const PyValue curvature = TRY(py_truediv(r, d));
  const PyValue torsion = TRY(py_truediv(c, d));
  // One turn unrolls into a right triangle of legs 2 pi r and p.
  const frame::Values legs{TRY(py_mul(TRY(py_mul(integer(2), pi())), r)), p};
  const PyValue length = TRY(py_math_hypot(legs));
  const PyValue kappa = times_power_of_two(curvature, k);
  const PyValue tau = times_power_of_two(torsion, k);
  const PyValue turn = times_power_of_two(length, -k);
  // A length per turn or a curvature beyond the floats is refused, decided
  // on the exact values where the floats come near the end of their range.
  if (!well_inside_the_floats({&kappa, &tau, &turn})) {
    const std::array<PyValue, 2> given{r_in, p_in};
    const std::vector<ShownRange> range = shown_ranges(kHelixShown, ShownInputs(kHelixParams, given),
                                                       {"length_per_turn", "curvature", "torsion"});
    if (range[0] == ShownRange::Beyond)
      return refuse_beyond_float("radius and pitch", "length per turn", msg::helix_bound);
    if (range[1] == ShownRange::Beyond || range[2] == ShownRange::Beyond)
      return refuse_beyond_float("radius and pitch", "curvature", msg::helix_bound);
  }
  return result_dict({{"curvature", kappa}, {"torsion", tau}, {"length_per_turn", turn}});
}

PyValue make_check_helix_measures(PyValue outputs) {
  return py_function_new([outputs = std::move(outputs)](std::span<const PyValue> args) -> PyResult {
    TRY(expect_arguments<2>(args, "check_helix_measures"));
    return check_helix_measures(outputs, args[0], args[1]);
  });
}

PyResult run_check_helix_measures(PyValue inputs, PyValue outputs) {
  const PyValue check = make_check_helix_measures(std::move(outputs));
  // The bound values as they are; the solve has validated them.
  const PyValue r = TRY(item(inputs, "radius"));
  const PyValue c = TRY(rise_per_radian(TRY(item(inputs, "pitch"))));
  const std::array<PyValue, 2> args{r, c};
  return py_call(check, args);
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"curvature_of_graph", solve_with<curvature_of_graph>, check_curvature_of_graph, std::nullopt, &kGraphShown},
    {"ellipse_curvature", solve_with<ellipse_curvature>, run_check_ellipse_curvature, std::nullopt, &kEllipseShown},
    {"helix_measures", solve_with<helix_measures>, run_check_helix_measures, std::nullopt, &kHelixShown},
    {"parabola_arc_length", solve_with<parabola_arc_length>, check_parabola_arc_length, std::nullopt,
     &kParabolaShown},
};

}  // namespace

std::span<const CapabilityProcedures> curves_procedures() { return kProcedures; }

}  // namespace merido
