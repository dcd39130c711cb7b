#include "geometry/topics/transforms.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmpxx.h>
#include <mpfr.h>

#include "engine/core/answer.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pymethods.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/float_ball.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/magnitudes.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/real.hpp"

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

bool is_finite(const PyValue& x) {
  const PyResult r = math1("isfinite", x);
  return r.has_value() && py_truthy(r.value());
}

// ---- the figures on the decimals, at 256 bits ----
//
// The float formulas lose digits where their terms cancel (an image near an
// axis, a point near a line, the mean of opposite curvatures), where an
// angle in degrees lies near a quarter turn (math.radians is off by half a
// unit of the angle, which is the whole of a cosine near 0) or is large (its
// radians keep nothing of its remainder modulo 360), and where two points on
// the sphere are nearly equal or nearly opposite. Each measure is therefore
// also computed at 256 bits on the decimals the inputs print as, the angles
// reduced modulo 360 exactly, and rounded once; the float value stands where
// it is within 2^-44 of that one (the shown 12 digits are then the same), and
// the reference is shown elsewhere. Native: the references count no work.


// A value whose terms may cancel: the value and the sum of its terms'
// magnitudes, whose product with 2^(8 - bits) bounds its error at `bits`.
struct Bounded {
  Real value, terms;
};

// The double of a Bounded value made by `f` at 256 bits, or at 1024, 4096 or
// 16384 where its error bound exceeds 2^-60 of it; 0.0 where it lies within
// `zero_below` of 0 beyond doubt (a value the solve snaps to 0), NaN where no
// precision settles it.
template <class F>
double settled(F f, double zero_below) {
  double out = std::numeric_limits<double>::quiet_NaN();
  for (const mpfr_prec_t bits : {256, 1024, 4096, 16384}) {
    const WorkingBits at(bits);
    const Bounded b = f();
    const Real bound = scaled(b.terms, 8 - static_cast<long>(bits));
    if (bound <= scaled(abs(b.value), -60)) {
      out = b.value.to_double();
      break;
    }
    if (abs(b.value) + bound <= Real(mpq_class(zero_below))) {
      out = 0.0;
      break;
    }
  }
  return out;
}

// A degree value's decimal brought into [0, 360), exactly.
mpq_class reduced_degrees(const mpq_class& d) {
  const mpq_class turns = d / 360;
  mpz_class whole;
  mpz_fdiv_q(whole.get_mpz_t(), turns.get_num_mpz_t(), turns.get_den_mpz_t());
  return d - 360 * mpq_class(whole);
}

// The radians of a degree decimal already in [0, 360).
Real radians_of(const mpq_class& reduced) { return Real(reduced) * Real::pi() / Real(180L); }

// The cosine and sine of a degree decimal: exact for the whole quarter turns,
// otherwise of its remainder modulo 360 at 256 bits.
struct CosSin {
  Real c, s;
};
CosSin degree_cos_sin(const mpq_class& degrees) {
  const mpq_class r = reduced_degrees(degrees);
  if (r == 0) return {Real(1L), Real(0L)};
  if (r == 90) return {Real(0L), Real(1L)};
  if (r == 180) return {Real(-1L), Real(0L)};
  if (r == 270) return {Real(0L), Real(-1L)};
  const Real x = radians_of(r);
  return {cos(x), sin(x)};
}

// The decimals of float or int values, in order; none when one is no finite
// number.
template <std::size_t N>
std::optional<std::array<mpq_class, N>> decimals_of(const std::array<const PyValue*, N>& values) {
  std::array<mpq_class, N> out;
  for (std::size_t i = 0; i < N; ++i) {
    const std::optional<mpq_class> q = decimal_rational(*values[i]);
    if (!q) return std::nullopt;
    out[i] = *q;
  }
  return out;
}

// snap_to_zero on a reference, natively: 0.0 within 1e-13 max(1, scale).
double snapped(double x, double scale) { return std::fabs(x) <= 1e-13 * std::fmax(1.0, scale) ? 0.0 : x + 0.0; }

// ---- the float routes' own bounds ----
//
// Where the float formula provably carries its 12 digits (see FloatBall), the
// reference on the decimals could not change the shown value and is not
// computed.

// The cosine and sine of an angle in degrees, as balls around the exact
// cosine and sine of its decimal: the exact pair where the float angle is a
// whole quarter turn modulo 360 (its remainder is exact), else math.cos and
// math.sin of its radians. None for an angle that is no finite number.
struct TurnBalls {
  FloatBall c, s;
};
std::optional<TurnBalls> turn_balls(const PyValue& angle) {
  const std::optional<FloatBall> a = decimal_ball(angle);
  if (!a) return std::nullopt;
  const double m = std::fmod(a->mid, 360.0);
  // The decimal lies within a->rad degrees of the float, so its cosine and
  // sine within that many radians (pi / 180 < 0.0175) of the float's.
  const long double moved = float_ball::up(a->rad * 0.0175L);
  if (m == 0.0) return TurnBalls{{1.0, moved}, {0.0, moved}};
  if (m == 90.0 || m == -270.0) return TurnBalls{{0.0, moved}, {1.0, moved}};
  if (m == 180.0 || m == -180.0) return TurnBalls{{-1.0, moved}, {0.0, moved}};
  if (m == 270.0 || m == -90.0) return TurnBalls{{0.0, moved}, {-1.0, moved}};
  const FloatBall radians = *a * degree_in_radians();
  return TurnBalls{cos(radians), sin(radians)};
}

template <std::size_t N>
std::optional<std::array<FloatBall, N>> balls_of(const std::array<const PyValue*, N>& values) {
  std::array<FloatBall, N> out;
  for (std::size_t i = 0; i < N; ++i) {
    const std::optional<FloatBall> b = decimal_ball(*values[i]);
    if (!b) return std::nullopt;
    out[i] = *b;
  }
  return out;
}

// Whether a shown float value is the one carried() would keep against the
// reference the ball encloses, snapped within 1e-13 max(1, scale) as the
// references of the rotations and reflections are.
bool carries_snapped(const PyValue& plain, const FloatBall& b, double scale) {
  const std::optional<double> f = float_operand(plain);
  return f && ball_carries_snapped(*f, b, 1e-13 * std::fmax(1.0, scale));
}

}  // namespace

// ---- rotate_point ----

namespace {

// A coordinate of the image of P about C on the decimals (px, py, angle,
// cx, cy): x = px - (px - cx) v - (py - cy) s and y = py + (px - cx) s -
// (py - cy) v, with v = 1 - cos = 2 sin^2 of half the angle, which holds no
// difference of nearly equal terms for small angles about a far centre.
Bounded rotated_coordinate(const std::array<mpq_class, 5>& q, bool first) {
  const auto& [px, py, angle, cx, cy] = q;
  const Real half = degree_cos_sin(mpq_class(angle / 2)).s;
  const Real v = Real(2L) * half * half;
  const Real s = degree_cos_sin(angle).s;
  const Real ox(mpq_class(px - cx)), oy(mpq_class(py - cy));
  const Real p(first ? px : py);
  const Real a = first ? ox * v : oy * v;
  const Real b = first ? oy * s : ox * s;
  const Real value = first ? p - a - b : p + b - a;
  return {value, abs(p) + abs(a) + abs(b)};
}

}  // namespace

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
  PyValue x = TRY(snap_to_zero(xs, scale));
  const PyValue ys = TRY(py_add(TRY(py_add(cy, TRY(py_mul(dx, s)))), TRY(py_mul(dy, c))));
  PyValue y = TRY(snap_to_zero(ys, scale));
  // The image on the decimals, where the floats lost digits: an image near
  // an axis (a difference of nearly equal products), an angle near a quarter
  // turn or a large one. Where the float image's own bound shows its digits
  // (an ordinary figure), the reference could not change it.
  const double size = scale.as_float();
  bool x_kept = false, y_kept = false;
  if (const auto b = balls_of<4>({&px, &py, &cx, &cy})) {
    if (const std::optional<TurnBalls> t = turn_balls(angle)) {
      const auto& [bpx, bpy, bcx, bcy] = *b;
      const FloatBall bdx = bpx - bcx, bdy = bpy - bcy;
      x_kept = carries_snapped(x, (bcx + bdx * t->c) - bdy * t->s, size);
      y_kept = carries_snapped(y, (bcy + bdx * t->s) + bdy * t->c, size);
    }
  }
  if (x_kept && y_kept) return result_dict({{"x", x}, {"y", y}});
  if (const auto q = decimals_of<5>({&px, &py, &angle, &cx, &cy})) {
    const double zero_below = 1e-13 * std::fmax(1.0, size);
    if (!x_kept) x = carried(x, snapped(settled([&] { return rotated_coordinate(*q, true); }, zero_below), size));
    if (!y_kept) y = carried(y, snapped(settled([&] { return rotated_coordinate(*q, false); }, zero_below), size));
  }
  return result_dict({{"x", x}, {"y", y}});
}

namespace {

// The cosine and sine of an angle in degrees: math.cos and math.sin of its
// radians, or, `on_decimal`, those of its decimal reduced modulo 360 exactly
// (to the double), which keep their digits near a quarter turn and for large
// angles, where the radians of the float keep few or none.
PyResult turn_pair(const PyValue& angle, bool on_decimal) {
  if (on_decimal) {
    if (const std::optional<mpq_class> q = decimal_rational(angle)) {
      const CosSin t = degree_cos_sin(*q);
      return tuple_of({num(t.c.to_double()), num(t.s.to_double())});
    }
  }
  const PyValue t = TRY(math1("radians", angle));
  return tuple_of({TRY(math1("cos", t)), TRY(math1("sin", t))});
}

// Whether the inputs' angle is a million degrees or more, where its float
// radians are off by more than 2^-32 of a turn. Counts no work: it only
// chooses the route.
bool large_angle(const PyValue& inputs) {
  const PyResult angle = item(inputs, "angle");
  if (angle.is_error()) return false;
  const std::optional<double> a = float_operand(angle.value());
  return a && std::fabs(*a) >= 0x1p20;
}

PyResult rotate_point_residual_with(const PyValue& inputs, const PyValue& outputs, bool on_decimal) {
  // The turn as a complex product, always with the computed cosine and sine:
  // the quarter-turn table is the solve's, not the check's.
  const PyValue cx = TRY(get_or(inputs, "cx", num(0.0)));
  const PyValue cy = TRY(get_or(inputs, "cy", num(0.0)));
  const PyValue z = TRY(py_complex(TRY(py_sub(TRY(item(inputs, "px")), cx)), TRY(py_sub(TRY(item(inputs, "py")), cy))));
  const PyValue w =
      TRY(py_complex(TRY(py_sub(TRY(item(outputs, "x")), cx)), TRY(py_sub(TRY(item(outputs, "y")), cy))));
  const auto [cosine, sine] = TRY(unpack<2>(TRY(turn_pair(TRY(item(inputs, "angle")), on_decimal))));
  const PyValue turn = TRY(py_complex(cosine, sine));
  const PyValue err = TRY(py_abs(TRY(py_sub(w, TRY(py_mul(z, turn))))));
  const PyValue size = TRY(max_of({TRY(py_abs(z)), num(1.0), TRY(py_abs(cx)), TRY(py_abs(cy))}));
  return py_truediv(err, size);
}

PyResult rotate_point_residual(PyValue inputs, PyValue outputs) { return rotate_point_residual_with(inputs, outputs, false); }
PyResult rotate_point_residual_on_decimal(PyValue inputs, PyValue outputs) {
  return rotate_point_residual_with(inputs, outputs, true);
}

constexpr Degree kPlanePointLengths[] = {{"px", 1}, {"py", 1}, {"cx", 1}, {"cy", 1}};
constexpr Degree kPlaneImage[] = {{"x", 1}, {"y", 1}};

}  // namespace

PyResult check_rotate_point(PyValue inputs, PyValue outputs) {
  // A figure far below 1, where the size's floor of 1 makes the comparison
  // absolute, is judged at its own size as well: a coordinate the solve
  // snapped to 0.0 that is no round-off of it is not confirmed.
  PyResult plain = checked_at_own_size(rotate_point_residual, inputs, outputs, kPlanePointLengths, kPlaneImage);
  if (!takes_second_look(plain) || !large_angle(inputs)) return plain;
  // A large angle, whose float radians keep nothing of the turn: the same
  // comparisons with the cosine and sine of its decimal.
  return checked_at_own_size(rotate_point_residual_on_decimal, inputs, outputs, kPlanePointLengths, kPlaneImage);
}

// ---- reflect_point_line ----

PyResult reflect_point_line(PyValue px, PyValue py, PyValue a, PyValue b, PyValue c) {
  // The point, then the line; a zero normal is refused.
  px = TRY(require_finite(px, text("px")));
  py = TRY(require_finite(py, text("py")));
  auto [la, lb, lc] = TRY(unpack<3>(TRY(require_line(a, b, c, text("line")))));
  const auto balls = balls_of<5>({&px, &py, &la, &lb, &lc});
  const PyValue given_a = la, given_b = lb, given_c = lc;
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
  PyValue x = TRY(snap_to_zero(TRY(py_sub(px, TRY(py_mul(TRY(py_mul(integer(2), la)), s)))), scale));
  PyValue y = TRY(snap_to_zero(TRY(py_sub(py, TRY(py_mul(TRY(py_mul(integer(2), lb)), s)))), scale));
  // The image on the decimals, exactly, where the floats lost digits: a
  // point near the line, or an image near an axis. Where the float image's
  // own bound shows its digits (an ordinary figure), the exact image could
  // not change it.
  const double size = scale.as_float();
  bool x_kept = false, y_kept = false;
  if (balls) {
    const auto& [bx, by, ba, bb, bc] = *balls;
    const FloatBall t = (ba * bx + bb * by + bc) / (ba * ba + bb * bb);
    x_kept = carries_snapped(x, bx - scaled(ba, 2.0) * t, size);
    y_kept = carries_snapped(y, by - scaled(bb, 2.0) * t, size);
  }
  if (x_kept && y_kept) return result_dict({{"x", x}, {"y", y}});
  if (const auto decimals = decimals_of<5>({&px, &py, &given_a, &given_b, &given_c})) {
    const auto& [qx, qy, qa, qb, qc] = *decimals;
    const mpq_class t = (qa * qx + qb * qy + qc) / (qa * qa + qb * qb);
    if (!x_kept) x = carried(x, snapped(mpq_to_nearest_double(qx - 2 * qa * t), size));
    if (!y_kept) y = carried(y, snapped(mpq_to_nearest_double(qy - 2 * qb * t), size));
  }
  return result_dict({{"x", x}, {"y", y}});
}

namespace {

// The midpoint on the line and the displacement along its normal, with the
// line's coefficients scaled by 2^k (the same line).
PyResult reflection_residual(const PyValue& inputs, const PyValue& outputs, int k) {
  const PyValue a = times_power_of_two(TRY(item(inputs, "a")), k);
  const PyValue b = times_power_of_two(TRY(item(inputs, "b")), k);
  const PyValue c = times_power_of_two(TRY(item(inputs, "c")), k);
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
  // The larger of the two errors.
  return max_of({e1, e2});
}

}  // namespace

namespace {

PyResult reflection_at_any_coefficients(PyValue inputs, PyValue outputs) {
  PyResult plain = reflection_residual(inputs, outputs, 0);
  if (within_threshold(plain)) return plain;
  // Coefficients whose products with the coordinates leave the floats:
  // judged on the same line at a scale where they do not.
  const int k = balancing_exponent(TRY(item(inputs, "a")), TRY(item(inputs, "b")));
  if (k == 0) return plain;
  return reflection_residual(inputs, outputs, k);
}

constexpr Degree kReflectionLengths[] = {{"px", 1}, {"py", 1}, {"c", 1}};

}  // namespace

PyResult check_reflect_point_line(PyValue inputs, PyValue outputs) {
  // A figure far below 1 is judged at its own size as well (see
  // check_rotate_point).
  return checked_at_own_size(reflection_at_any_coefficients, inputs, outputs, kReflectionLengths, kPlaneImage);
}

// ---- dilate_point ----

namespace {

// The coordinate c + k (p - c) of a dilation, `plain` as the floats gave it,
// or the float nearest to its exact value when the difference p - c or the
// sum has lost more than three bits to cancellation (p - c below an eighth
// of the larger of |p| and |c|, or the sum below an eighth of its larger
// term). Counts no work: the exact value is the same step's, its test only
// chooses it.
PyValue exact_dilation_if_cancelling(const PyValue& plain, const PyValue& p, const PyValue& k, const PyValue& c) {
  const std::optional<double> pf = float_operand(p), kf = float_operand(k), cf = float_operand(c);
  const std::optional<double> xf = float_operand(plain);
  if (!pf || !kf || !cf || !xf || !std::isfinite(*xf)) return plain;
  const double step = *kf * (*pf - *cf);
  const bool cancels = std::fabs(*pf - *cf) < 0.125 * std::fmax(std::fabs(*pf), std::fabs(*cf)) ||
                       std::fabs(*xf) < 0.125 * std::fmax(std::fabs(*cf), std::fabs(step));
  if (!cancels) return plain;
  const std::optional<mpq_class> ep = decimal_rational(p), ek = decimal_rational(k), ec = decimal_rational(c);
  if (!ep || !ek || !ec) return plain;
  const mpq_class image = *ec + *ek * (*ep - *ec);
  return num(mpq_to_nearest_double(image) + 0.0);
}

}  // namespace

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
  PyValue x = TRY(py_add(TRY(py_add(cx, TRY(py_mul(k, TRY(py_sub(px, cx)))))), num(0.0)));
  PyValue y = TRY(py_add(TRY(py_add(cy, TRY(py_mul(k, TRY(py_sub(py, cy)))))), num(0.0)));
  // A point near the centre, or an image near the origin: the difference or
  // the sum cancels to a few of its digits (the inputs' own half units are
  // its whole error), and the image is taken exactly, on the decimals the
  // inputs print as, and rounded once.
  x = exact_dilation_if_cancelling(x, px, k, cx);
  y = exact_dilation_if_cancelling(y, py, k, cy);
  if (!std::isfinite(x.as_float()) || !std::isfinite(y.as_float()))
    return refuse_beyond_float("px, py, k, cx and cy", "image", msg::dilation_bound);
  return result_dict({{"x", x}, {"y", y}});
}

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

// The decimals of a point, an axis (tuples of three numbers) and an angle.
struct RotationDecimals {
  std::array<mpq_class, 3> point, axis;
  mpq_class angle;
};
std::optional<RotationDecimals> rotation_3d_decimals(const PyValue& point, const PyValue& axis, const PyValue& angle) {
  if (!point.is_tuple() || !axis.is_tuple() || point.tuple_items().size() != 3 || axis.tuple_items().size() != 3)
    return std::nullopt;
  const auto& p = point.tuple_items();
  const auto& a = axis.tuple_items();
  const auto q = decimals_of<7>({&p[0], &p[1], &p[2], &a[0], &a[1], &a[2], &angle});
  if (!q) return std::nullopt;
  return RotationDecimals{{(*q)[0], (*q)[1], (*q)[2]}, {(*q)[3], (*q)[4], (*q)[5]}, (*q)[6]};
}

// Component i of Rodrigues' formula on the decimals: p c + (k x p) s + k
// (k . p)(1 - c) written as p - (p - k (k . p)) v + (k x p) s, with the unit
// axis k and v = 1 - cos = 2 sin^2 of half the angle, which holds no
// difference of nearly equal terms for small angles. The zero axis gives NaN.
Bounded rodrigues_component(const RotationDecimals& q, std::size_t i) {
  std::array<Real, 3> p, k;
  Real length(0L);
  for (std::size_t j = 0; j < 3; ++j) {
    p[j] = Real(q.point[j]);
    k[j] = Real(q.axis[j]);
    length = length + k[j] * k[j];
  }
  length = sqrt(length);
  for (Real& c : k) c = c / length;
  const Real half = degree_cos_sin(mpq_class(q.angle / 2)).s;
  const Real v = Real(2L) * half * half;
  const Real s = degree_cos_sin(q.angle).s;
  const Real along = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
  const std::array<Real, 3> across{k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]};
  const Real axial = k[i] * along;
  const Real value = p[i] - (p[i] - axial) * v + across[i] * s;
  const Real along_terms = abs(k[0] * p[0]) + abs(k[1] * p[1]) + abs(k[2] * p[2]);
  const Real across_terms = abs(k[(i + 1) % 3] * p[(i + 2) % 3]) + abs(k[(i + 2) % 3] * p[(i + 1) % 3]);
  const Real terms = abs(p[i]) + (abs(p[i]) + abs(k[i]) * along_terms) * v + across_terms * abs(s);
  return {value, terms};
}

// Rodrigues' formula p c + (k x p) s + k (k . p)(1 - c) in doubles, each
// component a ball around its value on the decimals of the point, the axis
// and the angle (the unit axis k of the decimal axis). None where the inputs
// are not read as the decimals are.
std::optional<std::array<FloatBall, 3>> rotation_3d_balls(const PyValue& point, const PyValue& axis,
                                                          const PyValue& angle) {
  if (!point.is_tuple() || !axis.is_tuple() || point.tuple_items().size() != 3 || axis.tuple_items().size() != 3)
    return std::nullopt;
  const auto& pv = point.tuple_items();
  const auto& av = axis.tuple_items();
  const auto b = balls_of<6>({&pv[0], &pv[1], &pv[2], &av[0], &av[1], &av[2]});
  const std::optional<TurnBalls> t = turn_balls(angle);
  if (!b || !t) return std::nullopt;
  const std::array<FloatBall, 3> p{(*b)[0], (*b)[1], (*b)[2]};
  const FloatBall length = sqrt((*b)[3] * (*b)[3] + (*b)[4] * (*b)[4] + (*b)[5] * (*b)[5]);
  const std::array<FloatBall, 3> k{(*b)[3] / length, (*b)[4] / length, (*b)[5] / length};
  const std::array<FloatBall, 3> across{k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2],
                                        k[0] * p[1] - k[1] * p[0]};
  const FloatBall along = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
  const FloatBall versine = exact_ball(1.0) - t->c;
  std::array<FloatBall, 3> out;
  for (std::size_t i = 0; i < 3; ++i) out[i] = (p[i] * t->c + across[i] * t->s) + k[i] * along * versine;
  return out;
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
  PyValue x = TRY(snap_to_zero(r[0], scale));
  PyValue y = TRY(snap_to_zero(r[1], scale));
  PyValue z = TRY(snap_to_zero(r[2], scale));
  // The image on the decimals, where the floats lost digits: a component
  // near 0 (a sum of nearly opposite terms), an angle near a quarter turn or
  // a large one. Where the float image's own bound shows its digits (an
  // ordinary figure), the reference could not change it.
  const double size = scale.as_float();
  std::array<bool, 3> kept{};
  if (const auto b = rotation_3d_balls(p, given_axis, angle)) {
    kept = {carries_snapped(x, (*b)[0], size), carries_snapped(y, (*b)[1], size), carries_snapped(z, (*b)[2], size)};
  }
  if (kept[0] && kept[1] && kept[2]) return result_dict({{"x", x}, {"y", y}, {"z", z}});
  if (const auto q = rotation_3d_decimals(p, given_axis, angle)) {
    const double zero_below = 1e-13 * std::fmax(1.0, size);
    const auto component = [&](std::size_t i) {
      return snapped(settled([&] { return rodrigues_component(*q, i); }, zero_below), size);
    };
    if (!kept[0]) x = carried(x, component(0));
    if (!kept[1]) y = carried(y, component(1));
    if (!kept[2]) z = carried(z, component(2));
  }
  return result_dict({{"x", x}, {"y", y}, {"z", z}});
}

namespace {

PyResult rotation_3d_residual(const PyValue& inputs, const PyValue& outputs, bool axis_at_scale,
                              bool on_decimal = false) {
  // The point and the axis as floats, and the reported image.
  const PyValue v = TRY(float_components(TRY(item(inputs, "point"))));
  PyValue a = TRY(float_components(TRY(item(inputs, "axis"))));
  if (axis_at_scale) a = scaled_axis(tuple_of(TRY(py_iter_collect(a))));
  const PyValue w = tuple_of({TRY(item(outputs, "x")), TRY(item(outputs, "y")), TRY(item(outputs, "z"))});
  // The unit axis, and the scale: the point's length, 1.0 at the least.
  const PyValue n = TRY(norm3(a));
  const PyValue k = TRY(scaled_down(a, n));
  const PyValue scale = TRY(max_of({num(1.0), TRY(norm3(v))}));
  // The parts perpendicular to the axis.
  const PyValue vp = TRY(perpendicular_part(v, k));
  const PyValue wp = TRY(perpendicular_part(w, k));
  // The point's perpendicular part turned in its plane, with the computed
  // cosine and sine for every angle.
  const auto [cosine, sine] = TRY(unpack<2>(TRY(turn_pair(TRY(item(inputs, "angle")), on_decimal))));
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
  return max_of({d1, d2});
}

}  // namespace

namespace {

PyResult rotation_3d_at_any_axis_with(const PyValue& inputs, const PyValue& outputs, bool on_decimal) {
  PyResult plain = rotation_3d_residual(inputs, outputs, false, on_decimal);
  if (!takes_second_look(plain)) return plain;
  // An axis whose squared length leaves the floats: judged on the axis the
  // solve turned about, scaled by a power of two.
  return rotation_3d_residual(inputs, outputs, true, on_decimal);
}

PyResult rotation_3d_at_any_axis(PyValue inputs, PyValue outputs) {
  return rotation_3d_at_any_axis_with(inputs, outputs, false);
}
PyResult rotation_3d_on_decimal(PyValue inputs, PyValue outputs) {
  return rotation_3d_at_any_axis_with(inputs, outputs, true);
}

constexpr Degree kSpacePoint[] = {{"point", 1}};
constexpr Degree kSpaceImage[] = {{"x", 1}, {"y", 1}, {"z", 1}};

}  // namespace

PyResult check_rotate_point_3d(PyValue inputs, PyValue outputs) {
  // A figure far below 1 is judged at its own size as well (see
  // check_rotate_point).
  PyResult plain = checked_at_own_size(rotation_3d_at_any_axis, inputs, outputs, kSpacePoint, kSpaceImage);
  if (!takes_second_look(plain) || !large_angle(inputs)) return plain;
  // A large angle, whose float radians keep nothing of the turn: the same
  // comparisons with the cosine and sine of its decimal.
  return checked_at_own_size(rotation_3d_on_decimal, inputs, outputs, kSpacePoint, kSpaceImage);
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

// Points closer together than this central angle (about 1.8 degrees), or
// closer than it to each other's antipode, lose digits in the radians of
// nearly equal latitudes and longitudes (about 2^-53 over the angle, and the
// decimals' own half units over their difference), in the haversine's 1 - h
// near antipodes, and in the forward azimuth's x (cos f1 sin f2 - sin f1 cos
// f2 cos dl, a difference of nearly equal products).
constexpr double kCloseAngle = 0x1p-5;

// The steps from point 1 to point 2 in degrees, lat2 - lat1 and lon2 - lon1
// (the latter within (-180, 180]), each the float nearest to the exact
// difference of the decimals the inputs print as; towards the antipode of
// point 2, (-lat2, lon2 + 180), with `antipode`. None for inputs that are not
// finite floats or ints.
struct DegreeSteps {
  double dlat = 0.0;
  double dlon = 0.0;
};

std::optional<DegreeSteps> decimal_steps(const PyValue& lat1, const PyValue& lon1, const PyValue& lat2,
                                         const PyValue& lon2, bool antipode) {
  const std::optional<mpq_class> a1 = decimal_rational(lat1);
  const std::optional<mpq_class> o1 = decimal_rational(lon1);
  const std::optional<mpq_class> a2 = decimal_rational(lat2);
  const std::optional<mpq_class> o2 = decimal_rational(lon2);
  if (!a1 || !o1 || !a2 || !o2) return std::nullopt;
  const mpq_class dlat = antipode ? mpq_class(-*a2 - *a1) : mpq_class(*a2 - *a1);
  mpq_class dlon = antipode ? mpq_class(*o2 - *o1 + 180) : mpq_class(*o2 - *o1);
  // The step in longitude brought into (-180, 180] exactly: a half step near
  // 180 degrees would keep the sine of a nearly whole turn.
  while (dlon > 180) dlon -= 360;
  while (dlon <= -180) dlon += 360;
  return DegreeSteps{mpq_to_nearest_double(dlat), mpq_to_nearest_double(dlon)};
}

// The central angle in radians, in [0, pi], of two points given in degrees
// and as their radian pairs p and q: haversine_angle, except for points
// closer together than kCloseAngle, where the haversine is taken on the
// decimal steps, and for points closer than that to antipodes, where it is pi
// less the same angle to the antipode of the second point.
PyResult central_angle(const PyValue& lat1, const PyValue& lon1, const PyValue& lat2, const PyValue& lon2,
                       const PyValue& p, const PyValue& q) {
  const PyValue plain = TRY(haversine_angle(p, q));
  // Decided natively: the test only chooses the route.
  const double c = plain.as_float();
  if (!(c < kCloseAngle || c > pi().as_float() - kCloseAngle)) return plain;
  const bool antipode = c > 1.0;
  const std::optional<DegreeSteps> steps = decimal_steps(lat1, lon1, lat2, lon2, antipode);
  if (!steps) return plain;
  const auto [phi1, lambda1] = TRY(unpack<2>(p));
  const auto [phi2, lambda2] = TRY(unpack<2>(q));
  const PyValue two = integer(2);
  const PyValue a = TRY(py_pow(TRY(math1("sin", TRY(py_truediv(TRY(math1("radians", num(steps->dlat))), two)))), two));
  const PyValue cosines = TRY(py_mul(TRY(math1("cos", phi1)), TRY(math1("cos", phi2))));
  const PyValue sl = TRY(math1("sin", TRY(py_truediv(TRY(math1("radians", num(steps->dlon))), two))));
  const PyValue h = TRY(min_of({num(1.0), TRY(max_of({num(0.0), TRY(py_add(a, TRY(py_mul(cosines, TRY(py_pow(sl, two))))))}))}));
  const PyValue angle = TRY(py_mul(two, TRY(atan2_of(TRY(math1("sqrt", h)), TRY(math1("sqrt", TRY(py_sub(integer(1), h))))))));
  return antipode ? py_sub(pi(), angle) : angle;
}

}  // namespace

// ---- references on the sphere ----

namespace {

// A point on the sphere in degrees: the cosine and sine of its latitude and
// longitude, at 256 bits on their decimals.
struct SpherePoint {
  CosSin lat, lon;
};
SpherePoint sphere_point(const mpq_class& lat, const mpq_class& lon) {
  return {degree_cos_sin(lat), degree_cos_sin(lon)};
}
std::array<Real, 3> unit_of(const SpherePoint& p) {
  return {p.lat.c * p.lon.c, p.lat.c * p.lon.s, p.lat.s};
}

// The central angle of two points in radians: the haversine on the decimal
// steps between them, 2 atan2(sqrt(h), sqrt(1 - h)).
Real central_on_decimals(const mpq_class& lat1, const mpq_class& lon1, const mpq_class& lat2, const mpq_class& lon2) {
  const Real half_lat = degree_cos_sin(mpq_class((lat2 - lat1) / 2)).s;
  const Real half_lon = degree_cos_sin(mpq_class((lon2 - lon1) / 2)).s;
  const Real h = half_lat * half_lat + degree_cos_sin(lat1).c * degree_cos_sin(lat2).c * half_lon * half_lon;
  return Real(2L) * atan2(sqrt(h), sqrt(Real(1L) - h));
}

// The initial bearing from point 1 to point 2 in degrees, in [0, 360), at
// 256 bits on the decimals: atan2(sin dl cos f2, sin(f2 - f1) + 2 sin f1 cos
// f2 sin^2(dl / 2)), which holds no difference of nearly equal terms for
// points close together; rounded once, a bearing that rounds to 360 being 0.
double bearing_on_decimals(const mpq_class& lat1, const mpq_class& lon1, const mpq_class& lat2,
                           const mpq_class& lon2) {
  const CosSin f1 = degree_cos_sin(lat1), f2 = degree_cos_sin(lat2);
  const mpq_class dl = lon2 - lon1;
  const Real half = degree_cos_sin(mpq_class(dl / 2)).s;
  const Real y = degree_cos_sin(dl).s * f2.c;
  const Real x = degree_cos_sin(mpq_class(lat2 - lat1)).s + Real(2L) * f1.s * f2.c * half * half;
  Real degrees = atan2(y, x) * Real(180L) / Real::pi();
  if (degrees.sign() < 0) degrees = degrees + Real(360L);
  const double b = degrees.to_double();
  return b == 360.0 ? 0.0 : b;
}

// The same sphere in doubles, as balls around the values on the decimals (the
// latitudes and longitudes in degrees).
std::array<FloatBall, 3> unit_ball(const FloatBall& lat, const FloatBall& lon) {
  const FloatBall phi = lat * degree_in_radians(), lambda = lon * degree_in_radians();
  const FloatBall c = cos(phi);
  return {c * cos(lambda), c * sin(lambda), sin(phi)};
}

FloatBall dot_ball(const std::array<FloatBall, 3>& a, const std::array<FloatBall, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The central angle in radians, 2 atan2(sqrt(h), sqrt(1 - h)) of the
// haversine on the steps between the points.
FloatBall central_ball(const FloatBall& lat1, const FloatBall& lon1, const FloatBall& lat2, const FloatBall& lon2) {
  const FloatBall half_lat = sin(scaled((lat2 - lat1) * degree_in_radians(), 0.5));
  const FloatBall half_lon = sin(scaled((lon2 - lon1) * degree_in_radians(), 0.5));
  const FloatBall h = half_lat * half_lat +
                      cos(lat1 * degree_in_radians()) * cos(lat2 * degree_in_radians()) * half_lon * half_lon;
  return scaled(atan2(sqrt(h), sqrt(exact_ball(1.0) - h)), 2.0);
}

// The initial bearing in degrees, in [0, 360), from the forward azimuth
// atan2(sin dl cos f2, cos f1 sin f2 - sin f1 cos f2 cos dl); nothing known
// near north, where the exact bearing may lie on either side of the turn.
FloatBall bearing_ball(const FloatBall& lat1, const FloatBall& lon1, const FloatBall& lat2, const FloatBall& lon2) {
  const FloatBall phi1 = lat1 * degree_in_radians(), phi2 = lat2 * degree_in_radians();
  const FloatBall dl = (lon2 - lon1) * degree_in_radians();
  const FloatBall cos_phi2 = cos(phi2);
  const FloatBall y = sin(dl) * cos_phi2;
  const FloatBall x = cos(phi1) * sin(phi2) - sin(phi1) * cos_phi2 * cos(dl);
  FloatBall b{0.0, float_ball::kInfinity};
  if (y.positive()) b = atan2(y, x) * radian_in_degrees();
  else if (y.negative()) b = atan2(y, x) * radian_in_degrees() + exact_ball(360.0);
  else if (x.negative()) b = atan2(-y, -x) * radian_in_degrees() + exact_ball(180.0);
  // A bearing that may round to 360 is shown as 0.
  if (!(b.mid + b.rad < 359.0)) return {b.mid, float_ball::kInfinity};
  return b;
}

}  // namespace

// ---- great_circle_distance ----

PyResult great_circle_distance(PyValue lat1, PyValue lon1, PyValue lat2, PyValue lon2, PyValue radius) {
  // Point 1 whole, then point 2, then the radius.
  const PyValue p1 = TRY(latlon_radians(lat1, lon1, "point 1"));
  const PyValue p2 = TRY(latlon_radians(lat2, lon2, "point 2"));
  radius = TRY(require_positive(radius, text("radius")));
  // The central angle in degrees, and the distance along the sphere.
  const PyValue c = TRY(central_angle(lat1, lon1, lat2, lon2, p1, p2));
  PyValue degrees = TRY(math1("degrees", c));
  PyValue distance = TRY(py_mul(radius, c));
  // On the decimals, where the floats lost digits: a point at a pole, whose
  // float cosine of the latitude is no 0. Where the haversine's own bound in
  // doubles shows the float values' digits (points neither close together
  // nor nearly opposite), the reference could not change them.
  if (const auto b = balls_of<5>({&lat1, &lon1, &lat2, &lon2, &radius})) {
    const FloatBall angle = central_ball((*b)[0], (*b)[1], (*b)[2], (*b)[3]);
    if (carries_ball(degrees, angle * radian_in_degrees()) && carries_ball(distance, (*b)[4] * angle))
      return result_dict({{"central_angle", degrees}, {"distance", distance}});
  }
  if (const auto q = decimals_of<5>({&lat1, &lon1, &lat2, &lon2, &radius})) {
    const Real angle = central_on_decimals((*q)[0], (*q)[1], (*q)[2], (*q)[3]);
    degrees = carried(degrees, (angle * Real(180L) / Real::pi()).to_double());
    distance = carried(distance, (Real((*q)[4]) * angle).to_double());
  }
  return result_dict({{"central_angle", degrees}, {"distance", distance}});
}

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

// The forward azimuth for points close together, or close to antipodes, in
// degrees in [0, 360): on the decimal steps, with x rewritten as sin(f2 - f1)
// + 2 sin f1 cos f2 sin^2(dl / 2), which holds no difference of nearly equal
// terms; y = sin dl cos f2 as before. Towards the antipode of point 2 the
// great circle is the same and the bearing turned by 180 degrees.
PyResult close_bearing(const PyValue& phi1, const PyValue& phi2, const DegreeSteps& steps, bool antipode) {
  const PyValue cos_phi2 = TRY(math1("cos", phi2));
  const PyValue dphi = TRY(math1("radians", num(steps.dlat)));
  const PyValue dl = TRY(math1("radians", num(steps.dlon)));
  const PyValue y = TRY(py_mul(TRY(math1("sin", dl)), cos_phi2));
  const PyValue half = TRY(math1("sin", TRY(py_truediv(dl, integer(2)))));
  const PyValue tilt = TRY(py_mul(TRY(py_mul(TRY(py_mul(integer(2), TRY(math1("sin", phi1)))), cos_phi2)),
                                  TRY(py_mul(half, half))));
  const PyValue x = TRY(py_add(TRY(math1("sin", dphi)), tilt));
  const PyValue theta = TRY(atan2_of(y, x));
  return py_mod(TRY(py_add(TRY(math1("degrees", theta)), num(antipode ? 540.0 : 360.0))), num(360.0));
}

// The result of the bearing the floats gave, or of the one on the decimals
// where the floats lost digits: a bearing near north, which the sum with
// 360 rounds to whole multiples of 2^-44 degrees, a destination at a pole or a
// start near one, a step of exactly 180 degrees in longitude.
PyResult bearing_result(const PyValue& bearing, const PyValue& lat1, const PyValue& lon1, const PyValue& lat2,
                        const PyValue& lon2) {
  // Where the forward azimuth's own bound in doubles shows the float
  // bearing's digits, the reference could not change it.
  if (const auto b = balls_of<4>({&lat1, &lon1, &lat2, &lon2});
      b && carries_ball(bearing, bearing_ball((*b)[0], (*b)[1], (*b)[2], (*b)[3])))
    return result_dict({{"bearing", bearing}});
  if (const auto q = decimals_of<4>({&lat1, &lon1, &lat2, &lon2}))
    return result_dict({{"bearing", carried(bearing, bearing_on_decimals((*q)[0], (*q)[1], (*q)[2], (*q)[3]))}});
  return result_dict({{"bearing", bearing}});
}

// Whether two points in degrees may be exactly opposite in decimal terms:
// false only where the floats rule it out (see initial_bearing).
bool may_be_opposite(const PyValue& lat1, const PyValue& lon1, const PyValue& lat2, const PyValue& lon2) {
  const std::optional<double> a1 = float_operand(lat1), a2 = float_operand(lat2);
  const std::optional<double> o1 = float_operand(lon1), o2 = float_operand(lon2);
  if (!a1 || !a2 || !o1 || !o2) return true;
  if (*a2 != -*a1) return false;
  if (!(std::fabs(*o1) <= 360.0 && std::fabs(*o2) <= 360.0)) return true;
  const double step = std::fmod(std::fabs(*o2 - *o1), 360.0);
  return std::fabs(step - 180.0) <= 1e-9;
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
  // Only where the floats say so: the latitudes' decimals are opposite
  // exactly where their floats are, and the longitudes' step, within 2^-40
  // of its float (both within 360 of 0), is a half turn only where the float
  // step is within 1e-9 of one.
  if (const auto q = may_be_opposite(lat1, lon1, lat2, lon2) ? decimals_of<4>({&lat1, &lon1, &lat2, &lon2})
                                                             : std::nullopt;
      q && (*q)[2] == -(*q)[0]) {
    const mpq_class step = reduced_degrees(mpq_class((*q)[3] - (*q)[1]));
    if (step == 180) return refuse(std::string(msg::bearing_not_unique));
  }
  // Close points and near antipodes, decided natively (the test only chooses
  // the route): the azimuth on the decimal steps.
  const double c = central.as_float();
  if (c < kCloseAngle || c > pi().as_float() - kCloseAngle) {
    const bool antipode = c > 1.0;
    const std::optional<DegreeSteps> steps = decimal_steps(lat1, lon1, lat2, lon2, antipode);
    if (steps) {
      const PyValue far_phi = antipode ? TRY(py_neg(phi2)) : phi2;
      return bearing_result(TRY(close_bearing(phi1, far_phi, *steps, antipode)), lat1, lon1, lat2, lon2);
    }
  }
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
  return bearing_result(bearing, lat1, lon1, lat2, lon2);
}

namespace {

// The chord v - u between the unit vectors of two points, on the decimal
// steps between them (far_phi the second point's latitude in radians), from
// the sums to products of its coordinates: cos f2 cos l2 - cos f1 cos l1 =
// cos f2 (cos l2 - cos l1) + (cos f2 - cos f1) cos l1, and the like, each
// difference of cosines or sines a product of sines of half steps. No
// difference of nearly equal terms remains, however close the points are.
//
// The tangent at the start toward the destination is then t = v - (u . v) u
// = (v - u) + (|v - u|^2 / 2) u; toward an antipode, minus the tangent
// toward the antipode of the destination.
PyResult stable_chord(const PyValue& phi1, const PyValue& lambda1, const PyValue& far_phi, const DegreeSteps& steps) {
  const PyValue dphi = TRY(math1("radians", num(steps.dlat)));
  const PyValue dl = TRY(math1("radians", num(steps.dlon)));
  const PyValue two = integer(2);
  const PyValue s_phi = TRY(py_mul(two, TRY(math1("sin", TRY(py_truediv(dphi, two))))));
  const PyValue s_lambda = TRY(py_mul(two, TRY(math1("sin", TRY(py_truediv(dl, two))))));
  const PyValue mid_phi = TRY(py_add(phi1, TRY(py_truediv(dphi, two))));
  const PyValue mid_lambda = TRY(py_add(lambda1, TRY(py_truediv(dl, two))));
  const PyValue cos_far = TRY(math1("cos", far_phi));
  // cos f2 - cos f1, and cos l2 - cos l1 and sin l2 - sin l1 over cos f2.
  const PyValue cos_step = TRY(py_neg(TRY(py_mul(s_phi, TRY(math1("sin", mid_phi))))));
  const PyValue wx = TRY(py_add(TRY(py_mul(cos_far, TRY(py_neg(TRY(py_mul(s_lambda, TRY(math1("sin", mid_lambda)))))))),
                                TRY(py_mul(cos_step, TRY(math1("cos", lambda1))))));
  const PyValue wy = TRY(py_add(TRY(py_mul(cos_far, TRY(py_mul(s_lambda, TRY(math1("cos", mid_lambda)))))),
                                TRY(py_mul(cos_step, TRY(math1("sin", lambda1))))));
  const PyValue wz = TRY(py_mul(s_phi, TRY(math1("cos", mid_phi))));
  return tuple_of({wx, wy, wz});
}

PyResult stable_tangent(const PyValue& phi1, const PyValue& lambda1, const PyValue& phi2, const PyValue& u,
                        const DegreeSteps& steps, bool antipode) {
  const PyValue far_phi = antipode ? TRY(py_neg(phi2)) : phi2;
  const PyValue w = TRY(stable_chord(phi1, lambda1, far_phi, steps));
  const PyValue two = integer(2);
  const PyValue half_sq = TRY(py_truediv(TRY(dot3(w, w)), two));
  std::vector<PyValue> t;
  for (std::int64_t i = 0; i < 3; ++i) {
    PyValue c = TRY(py_add(TRY(at(w, i)), TRY(py_mul(half_sq, TRY(at(u, i))))));
    t.push_back(antipode ? TRY(py_neg(c)) : c);
  }
  return tuple_of(std::move(t));
}

// The dot product of two float vector tuples, natively; none for anything
// else.
std::optional<double> float_dot(const PyValue& p, const PyValue& q) {
  if (!p.is_tuple() || !q.is_tuple() || p.tuple_items().size() != 3 || q.tuple_items().size() != 3)
    return std::nullopt;
  double sum = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<double> a = float_operand(p.tuple_items()[i]);
    const std::optional<double> b = float_operand(q.tuple_items()[i]);
    if (!a || !b) return std::nullopt;
    sum += *a * *b;
  }
  return sum;
}

// How far the direction `dir` is from the tangent t: the gap of the cosine of
// the angle between them from 1, plus its sine.
PyResult bearing_gap(const PyValue& dir, const PyValue& t) {
  const PyValue n = TRY(norm3(t));
  const PyValue cosine_gap = TRY(py_abs(TRY(py_sub(TRY(py_truediv(TRY(dot3(dir, t)), n)), integer(1)))));
  const PyValue sine = TRY(py_truediv(TRY(norm3(TRY(cross3(dir, t)))), n));
  return py_add(cosine_gap, sine);
}

}  // namespace

namespace {

PyResult initial_bearing_residual(const PyValue& inputs, const PyValue& outputs) {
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
  // Points close together (or to each other's antipode), as the solve found
  // them: v - (u . v) u is a difference of nearly equal vectors that keeps
  // only the digits of the central angle beyond the floats' 2^-53, too few
  // to judge the bearing's; it is taken from the chord on the decimal steps
  // instead. Decided natively on the unit vectors: the test only chooses the
  // route.
  const std::optional<double> cosine = float_dot(u, v);
  if (cosine && std::fabs(*cosine) > std::cos(kCloseAngle)) {
    const bool antipode = *cosine < 0.0;
    const std::optional<DegreeSteps> steps = decimal_steps(TRY(item(inputs, "lat1")), TRY(item(inputs, "lon1")),
                                                           TRY(item(inputs, "lat2")), TRY(item(inputs, "lon2")),
                                                           antipode);
    if (steps) return bearing_gap(dir, TRY(stable_tangent(phi1, lambda1, phi2, u, *steps, antipode)));
  }
  std::vector<PyValue> tangent;
  tangent.reserve(3);
  for (std::int64_t i = 0; i < 3; ++i) {
    tangent.push_back(TRY(py_sub(TRY(at(v, i)), TRY(py_mul(TRY(dot3(u, v)), TRY(at(u, i)))))));
  }
  const PyValue t = list_of(std::move(tangent));
  PyResult plain = bearing_gap(dir, t);
  if (within_threshold(plain)) return plain;
  // Elsewhere the chord's tangent judges what the plain one does not confirm.
  const bool antipode = py_truthy(TRY(py_lt(TRY(dot3(u, v)), integer(0))));
  const std::optional<DegreeSteps> steps = decimal_steps(TRY(item(inputs, "lat1")), TRY(item(inputs, "lon1")),
                                                         TRY(item(inputs, "lat2")), TRY(item(inputs, "lon2")),
                                                         antipode);
  if (!steps) return plain;
  return bearing_gap(dir, TRY(stable_tangent(phi1, lambda1, phi2, u, *steps, antipode)));
}

}  // namespace

PyResult check_initial_bearing(PyValue inputs, PyValue outputs) {
  PyResult plain = initial_bearing_residual(inputs, outputs);
  if (!takes_second_look(plain)) return plain;
  // A start next to a pole, where the float east and north of the tangent
  // plane keep few digits: the shown bearing judged against the one on the
  // decimals, digit by digit.
  const PyValue lat1 = TRY(item(inputs, "lat1")), lon1 = TRY(item(inputs, "lon1"));
  const PyValue lat2 = TRY(item(inputs, "lat2")), lon2 = TRY(item(inputs, "lon2"));
  const auto q = decimals_of<4>({&lat1, &lon1, &lat2, &lon2});
  if (!q) return plain;
  return exact_verdict(std::move(plain), shown_digits_error(TRY(item(outputs, "bearing")),
                                                            bearing_on_decimals((*q)[0], (*q)[1], (*q)[2], (*q)[3])));
}

// ---- spherical_triangle_area ----

namespace {

// The excess of the triangle of three points (latitude and longitude
// decimals, in order) in radians at 256 bits: 2 atan2(|u1 . (u2 x u3)|,
// 1 + u1 . u2 + u2 . u3 + u1 . u3) on their unit vectors.
Real spherical_excess_on_decimals(const std::array<mpq_class, 7>& q) {
  const auto u1 = unit_of(sphere_point(q[0], q[1]));
  const auto u2 = unit_of(sphere_point(q[2], q[3]));
  const auto u3 = unit_of(sphere_point(q[4], q[5]));
  const auto dot = [](const std::array<Real, 3>& a, const std::array<Real, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const std::array<Real, 3> n{u2[1] * u3[2] - u2[2] * u3[1], u2[2] * u3[0] - u2[0] * u3[2],
                              u2[0] * u3[1] - u2[1] * u3[0]};
  const Real den = Real(1L) + dot(u1, u2) + dot(u2, u3) + dot(u1, u3);
  return Real(2L) * atan2(abs(dot(u1, n)), den);
}

}  // namespace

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
  const auto [lat1, lon1] = TRY(unpack<2>(vertices[0]));
  const auto [lat2, lon2] = TRY(unpack<2>(vertices[1]));
  const auto [lat3, lon3] = TRY(unpack<2>(vertices[2]));
  const PyValue a = TRY(central_angle(lat2, lon2, lat3, lon3, p2, p3));
  const PyValue b = TRY(central_angle(lat1, lon1, lat3, lon3, p1, p3));
  const PyValue c = TRY(central_angle(lat1, lon1, lat2, lon2, p1, p2));
  // L'Huilier: tan(E/4)^2 = tan(s/2) tan((s-a)/2) tan((s-b)/2) tan((s-c)/2).
  const PyValue s = TRY(py_truediv(TRY(py_add(TRY(py_add(a, b)), c)), integer(2)));
  const auto half_tan = [](const PyValue& x) -> PyResult { return math1("tan", TRY(py_truediv(x, integer(2)))); };
  PyValue t = TRY(py_mul(TRY(half_tan(s)), TRY(half_tan(TRY(py_sub(s, a))))));
  t = TRY(py_mul(t, TRY(half_tan(TRY(py_sub(s, b))))));
  t = TRY(py_mul(t, TRY(half_tan(TRY(py_sub(s, c))))));
  // A product that rounding leaves at zero, negative or NaN gives E = 0.0.
  const PyValue E = TRY(py_mul(integer(4), TRY(math1("atan", TRY(math1("sqrt", TRY(max_of({num(0.0), t}))))))));
  // The excess in degrees, and the area E r^2.
  PyValue excess = TRY(math1("degrees", E));
  PyValue area = TRY(py_mul(TRY(py_mul(E, radius)), radius));
  if (!is_finite(area)) return refuse_beyond_float("radius", "area", msg::spherical_area_bound);
  // On the decimals, where the floats lost digits: a small or thin triangle,
  // whose semi-perimeter less a side cancels in L'Huilier's product. Where
  // the excess's own bound in doubles shows the float values' digits, the
  // reference could not change them.
  if (const auto b = balls_of<7>({&lat1, &lon1, &lat2, &lon2, &lat3, &lon3, &radius})) {
    const auto& v = *b;
    const auto u1 = unit_ball(v[0], v[1]), u2 = unit_ball(v[2], v[3]), u3 = unit_ball(v[4], v[5]);
    const std::array<FloatBall, 3> n{u2[1] * u3[2] - u2[2] * u3[1], u2[2] * u3[0] - u2[0] * u3[2],
                                     u2[0] * u3[1] - u2[1] * u3[0]};
    const FloatBall den = exact_ball(1.0) + dot_ball(u1, u2) + dot_ball(u2, u3) + dot_ball(u1, u3);
    const FloatBall E = scaled(atan2(abs(dot_ball(u1, n)), den), 2.0);
    if (carries_ball(excess, E * radian_in_degrees()) && carries_ball(area, E * v[6] * v[6]))
      return result_dict({{"excess", excess}, {"area", area}});
  }
  if (const auto q = decimals_of<7>({&lat1, &lon1, &lat2, &lon2, &lat3, &lon3, &radius})) {
    const Real E_exact = spherical_excess_on_decimals(*q);
    const Real R((*q)[6]);
    const double exact_area = (E_exact * R * R).to_double();
    if (!std::isfinite(exact_area)) return refuse_beyond_float("radius", "area", msg::spherical_area_bound);
    excess = carried(excess, (E_exact * Real(180L) / Real::pi()).to_double());
    area = carried(area, exact_area);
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
// from the first vertex on the decimal steps.
PyResult small_spherical_triangle_answer(const PyValue& inputs, const PyValue& outputs) {
  const PyValue pts = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), integer(3), integer(3)));
  const std::vector<PyValue> vertices = TRY(py_iter_collect(pts));
  std::vector<PyValue> lat, lon, phi, lambda, units;
  for (const PyValue& pt : vertices) {
    const auto [la, lo] = TRY(unpack<2>(pt));
    lat.push_back(la);
    lon.push_back(lo);
    phi.push_back(TRY(math1("radians", la)));
    lambda.push_back(TRY(math1("radians", lo)));
    units.push_back(TRY(_unit(phi.back(), lambda.back())));
  }
  std::vector<PyValue> chords;
  for (std::size_t i = 1; i < 3; ++i) {
    const std::optional<DegreeSteps> steps = decimal_steps(lat[0], lon[0], lat[i], lon[i], false);
    if (!steps) return num(1.0);
    chords.push_back(TRY(stable_chord(phi[0], lambda[0], phi[i], *steps)));
  }
  const PyValue trip = TRY(py_abs(TRY(dot3(units[0], TRY(cross3(chords[0], chords[1]))))));
  const PyValue den = TRY(py_add(TRY(py_add(TRY(py_add(integer(1), TRY(dot3(units[0], units[1])))),
                                            TRY(dot3(units[1], units[2])))),
                                 TRY(dot3(units[0], units[2]))));
  const PyValue E = TRY(py_mul(integer(2), TRY(atan2_of(trip, den))));
  const PyValue excess = TRY(math1("radians", TRY(item(outputs, "excess"))));
  const PyValue area = TRY(item(outputs, "area"));
  const PyValue area_ref = TRY(py_mul(E, TRY(py_pow(TRY(get_or(inputs, "radius", num(1.0))), integer(2)))));
  return max_rel_diff_of({{excess, E}, {area, area_ref}});
}

// Whether the second and third vertices lie within kCloseAngle of the first,
// by the cosines of their unit vectors, natively (the test only chooses the
// route); false for inputs that do not read as three points.
bool small_spherical_triangle(const PyValue& inputs) {
  PyResult points = item(inputs, "points");
  if (points.is_error() || !points.value().is_list() || points.value().list_items().size() != 6) return false;
  double v[6];
  for (std::size_t i = 0; i < 6; ++i) {
    const std::optional<double> x = float_operand(points.value().list_items()[i]);
    if (!x) return false;
    v[i] = *x * (std::numbers::pi / 180.0);
  }
  const auto unit = [&v](std::size_t k) {
    return std::array<double, 3>{std::cos(v[2 * k]) * std::cos(v[2 * k + 1]), std::cos(v[2 * k]) * std::sin(v[2 * k + 1]),
                                 std::sin(v[2 * k])};
  };
  const auto u = unit(0);
  for (std::size_t k = 1; k < 3; ++k) {
    const auto w = unit(k);
    if (!(u[0] * w[0] + u[1] * w[1] + u[2] * w[2] > std::cos(kCloseAngle))) return false;
  }
  return true;
}

PyResult spherical_triangle_scored(PyValue inputs, PyValue outputs) {
  // Its runner takes the value as the residual unchanged, so the check
  // scores itself. A small triangle, whose unit vectors' triple product
  // keeps too few digits to judge its excess, is judged on the chords; any
  // other takes them as a second look.
  if (small_spherical_triangle(inputs)) return scored(small_spherical_triangle_answer(inputs, outputs));
  PyResult plain = scored(spherical_triangle_answer(inputs, outputs));
  if (within_threshold(plain) || plain.is_error()) return plain;
  return scored(small_spherical_triangle_answer(inputs, outputs));
}

constexpr Degree kSphereRadius[] = {{"radius", 1}};
constexpr Degree kSphericalTriangleMeasures[] = {{"area", 2}};

}  // namespace

PyResult check_spherical_triangle_area(PyValue inputs, PyValue outputs) {
  // A radius whose square leaves the floats: judged on the sphere scaled by
  // a power of two, which scales the area and leaves the excess.
  PyResult plain =
      checked_at_scale(spherical_triangle_scored, inputs, outputs, kSphereRadius, kSphericalTriangleMeasures);
  if (!takes_second_look(plain)) return plain;
  // Vertices nearly opposite each other, where the unit vectors' sum 1 + u1 .
  // u2 + ... cancels: each shown value judged against the excess on the
  // decimals, digit by digit.
  PyResult points = item(inputs, "points");
  if (points.is_error() || !points.value().is_list() || points.value().list_items().size() != 6) return plain;
  const auto& v = points.value().list_items();
  const PyValue R = TRY(get_or(inputs, "radius", num(1.0)));
  const auto q = decimals_of<7>({&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &R});
  if (!q) return plain;
  // The check scores itself: outputs it cannot read keep the plain score.
  const PyResult excess = item(outputs, "excess"), area = item(outputs, "area");
  if (excess.is_error() || area.is_error()) return plain;
  const Real E = spherical_excess_on_decimals(*q);
  const Real radius((*q)[6]);
  return exact_verdict(std::move(plain),
                       worst_error({shown_digits_error(excess.value(), (E * Real(180L) / Real::pi()).to_double()),
                                    shown_digits_error(area.value(), (E * radius * radius).to_double())}));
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

}  // namespace

namespace {

// fxx fyy - fxy^2 as the float nearest to the exact 4 A C - B^2 of the
// decimals A, B and C print as, when the float difference `plain` has lost
// more than three bits to cancellation (below an eighth of its terms); a
// nearly degenerate surface (B = 1.9999999 against A = C = 1) keeps none of
// its digits otherwise. Counts no work: the exact value is the same step's,
// its test only chooses it.
PyValue hessian_if_cancelling(const PyValue& plain, const PyValue& fxx, const PyValue& fxy, const PyValue& fyy,
                              const PyValue& A, const PyValue& B, const PyValue& C) {
  const std::optional<double> h = float_operand(plain), a = float_operand(fxx), b = float_operand(fxy),
                              c = float_operand(fyy);
  if (!h || !a || !b || !c || !std::isfinite(*h)) return plain;
  if (!(std::fabs(*h) < 0.125 * (std::fabs(*a * *c) + std::fabs(*b * *b)))) return plain;
  const std::optional<mpq_class> ea = decimal_rational(A), eb = decimal_rational(B), ec = decimal_rational(C);
  if (!ea || !eb || !ec) return plain;
  return num(mpq_to_nearest_double(4 * *ea * *ec - *eb * *eb));
}

PyResult surface_curvature_values(const PyValue& A, const PyValue& B, const PyValue& C, const PyValue& D,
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
  const PyValue hessian =
      hessian_if_cancelling(TRY(py_sub(TRY(py_mul(fxx, fyy)), TRY(py_mul(fxy, fxy)))), fxx, fxy, fyy, A, B, C);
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

// K and H on the decimals of A, B, C, D, E, x0 and y0: the slopes, w = 1 +
// fx^2 + fy^2, K = (4 A C - B^2) / w^2 and the numerator of H exactly, H =
// ((1 + fy^2) 2A - 2 fx fy B + (1 + fx^2) 2C) / (2 w^1.5) at 256 bits, each
// rounded once.
std::pair<double, double> surface_on_decimals(const std::array<mpq_class, 7>& q) {
  const auto& [a, b, c, d, e, x, y] = q;
  const mpq_class fx = 2 * a * x + b * y + d;
  const mpq_class fy = b * x + 2 * c * y + e;
  const mpq_class w = 1 + fx * fx + fy * fy;
  const mpq_class gaussian = (4 * a * c - b * b) / (w * w);
  const mpq_class top = (1 + fy * fy) * 2 * a - 2 * fx * fy * b + (1 + fx * fx) * 2 * c;
  const Real rw(w);
  return {mpq_to_nearest_double(gaussian), (Real(top) / (Real(2L) * rw * sqrt(rw))).to_double()};
}

}  // namespace

PyResult surface_curvature(PyValue A, PyValue B, PyValue C, PyValue D, PyValue E, PyValue x0, PyValue y0,
                           PyValue F) {
  PyValue curvatures = TRY(surface_curvature_values(A, B, C, D, E, x0, y0, F));
  // On the decimals, where the floats lost digits: a mean curvature of
  // nearly opposite bendings (its numerator a sum of nearly opposite terms),
  // a nearly parabolic point. Where the curvatures' own bounds in doubles
  // show the float values' digits, the references could not change them.
  bool kept = false;
  if (const auto b = balls_of<7>({&A, &B, &C, &D, &E, &x0, &y0})) {
    const auto& [a, bb, c, d, e, x, y] = *b;
    const FloatBall fx = scaled(a, 2.0) * x + bb * y + d;
    const FloatBall fy = bb * x + scaled(c, 2.0) * y + e;
    const FloatBall w = exact_ball(1.0) + fx * fx + fy * fy;
    const FloatBall gaussian = (scaled(a * c, 4.0) - bb * bb) / (w * w);
    const FloatBall top = (exact_ball(1.0) + fy * fy) * scaled(a, 2.0) - scaled(fx * fy * bb, 2.0) +
                          (exact_ball(1.0) + fx * fx) * scaled(c, 2.0);
    const FloatBall mean = top / (scaled(w, 2.0) * sqrt(w));
    const PyResult shown_gaussian = item(curvatures, "gaussian"), shown_mean = item(curvatures, "mean");
    kept = shown_gaussian.has_value() && shown_mean.has_value() && carries_ball(shown_gaussian.value(), gaussian) &&
           carries_ball(shown_mean.value(), mean);
  }
  if (const auto q = kept ? std::nullopt : decimals_of<7>({&A, &B, &C, &D, &E, &x0, &y0})) {
    const auto [gaussian, mean] = surface_on_decimals(*q);
    curvatures = result_dict({{"gaussian", carried(TRY(item(curvatures, "gaussian")), gaussian)},
                              {"mean", carried(TRY(item(curvatures, "mean")), mean)}});
  }
  // A curvature beyond the largest float (an infinity, or the NaN of two of
  // them) is refused in the one form.
  for (const auto& [key, quantity] : {std::pair<std::string_view, std::string_view>{"gaussian", "Gaussian curvature"},
                                      {"mean", "mean curvature"}}) {
    if (!is_finite(TRY(item(curvatures, key))))
      return refuse_beyond_float("A, B and C", quantity, msg::surface_curvature_bound);
  }
  return curvatures;
}

namespace {

// The reported curvatures against the fundamental forms of (x, y, f(x, y)),
// relative to themselves with floors that grow with the coefficients. With
// `steep` the slopes are scaled by 2^k (k <= 0, so that their squares stay
// floats) and EG - F^2 is taken as the squared length of the normal: for
// steep slopes the two products EG and F^2 agree to every digit and their
// difference keeps none.
PyResult surface_curvature_residual(const PyValue& inputs, const PyValue& outputs, bool steep) {
  // F is not read: it moves the surface without bending it.
  const PyValue A = TRY(item(inputs, "A"));
  const PyValue B = TRY(item(inputs, "B"));
  const PyValue C = TRY(item(inputs, "C"));
  const PyValue D = TRY(item(inputs, "D"));
  const PyValue E = TRY(item(inputs, "E"));
  const PyValue x0 = TRY(item(inputs, "x0"));
  const PyValue y0 = TRY(item(inputs, "y0"));
  // The first fundamental form of (x, y, f(x, y)).
  auto [fx, fy] = TRY(slopes(A, B, C, D, E, x0, y0));
  const int k = steep ? slope_exponent(fx, fy) : 0;
  PyValue one = integer(1);
  if (steep) {
    fx = times_power_of_two(fx, k);
    fy = times_power_of_two(fy, k);
    one = times_power_of_two(num(1.0), 2 * k);
  }
  const PyValue E1 = TRY(py_add(one, TRY(py_mul(fx, fx))));
  const PyValue F1 = TRY(py_mul(fx, fy));
  const PyValue G1 = TRY(py_add(one, TRY(py_mul(fy, fy))));
  // The second form, over the length of (-fx, -fy, 1).
  const PyValue n2 = TRY(py_add(TRY(py_add(one, TRY(py_mul(fx, fx)))), TRY(py_mul(fy, fy))));
  const PyValue n = TRY(math1("sqrt", n2));
  const PyValue L = TRY(py_truediv(TRY(py_mul(integer(2), A)), n));
  const PyValue M = TRY(py_truediv(B, n));
  const PyValue N = TRY(py_truediv(TRY(py_mul(integer(2), C)), n));
  // d is EG - F^2 from the form's coefficients, not 1 + fx^2 + fy^2, unless
  // the slopes are steep.
  const PyValue d = steep ? n2 : TRY(py_sub(TRY(py_mul(E1, G1)), TRY(py_mul(F1, F1))));
  PyValue K = TRY(py_truediv(TRY(py_sub(TRY(py_mul(L, N)), TRY(py_mul(M, M)))), d));
  const PyValue H_top =
      TRY(py_add(TRY(py_sub(TRY(py_mul(E1, N)), TRY(py_mul(TRY(py_mul(integer(2), F1)), M)))), TRY(py_mul(G1, L))));
  PyValue H = TRY(py_truediv(H_top, TRY(py_mul(integer(2), d))));
  if (steep) {
    // Scaled back: the forms' quotients are s^4 K and s H.
    K = times_power_of_two(K, 4 * k);
    H = times_power_of_two(H, k);
  }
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

}  // namespace

PyResult check_surface_curvature(PyValue inputs, PyValue outputs) {
  // The forms as they are judge every answer they can; those of the scaled
  // slopes judge the ones where EG - F^2 cancels or the squares overflow.
  PyResult plain = surface_curvature_residual(inputs, outputs, false);
  if (within_threshold(plain)) return plain;
  PyResult steep = surface_curvature_residual(inputs, outputs, true);
  if (!takes_second_look(steep)) return steep;
  // Coefficients of very different sizes, whose float forms lose their
  // products below or beyond the floats: each shown curvature judged against
  // the one on the decimals, digit by digit.
  std::array<PyValue, 7> given;
  const char* const keys[] = {"A", "B", "C", "D", "E", "x0", "y0"};
  for (std::size_t i = 0; i < 7; ++i) {
    PyResult v = item(inputs, keys[i]);
    if (v.is_error()) return steep;
    given[i] = v.release_value();
  }
  const auto q = decimals_of<7>({&given[0], &given[1], &given[2], &given[3], &given[4], &given[5], &given[6]});
  if (!q) return steep;
  const auto [gaussian, mean] = surface_on_decimals(*q);
  return exact_verdict(std::move(steep), worst_error({shown_digits_error(TRY(item(outputs, "gaussian")), gaussian),
                                                      shown_digits_error(TRY(item(outputs, "mean")), mean)}));
}

// ---- torus_curvature ----

namespace {

// The torus's curvatures at 256 bits on the decimals of R, r and v, each
// rounded once, with the cosine and the ring's radius R + r cos v they are
// made of.
struct TorusReference {
  double gaussian, mean, k1, k2, cosine, ring;
};
TorusReference torus_on_decimals(const std::array<mpq_class, 3>& q) {
  const Real R(q[0]), r(q[1]);
  const Real c = degree_cos_sin(q[2]).c;
  const Real ring = R + r * c;
  const Real k1 = Real(1L) / r;
  const Real k2 = c / ring;
  return {(k1 * k2).to_double(), ((k1 + k2) / Real(2L)).to_double(), k1.to_double(), k2.to_double(), c.to_double(),
          ring.to_double()};
}

}  // namespace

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
  PyValue gaussian = TRY(py_add(TRY(py_mul(k1, k2)), num(0.0)));
  PyValue mean = TRY(py_truediv(TRY(py_add(k1, k2)), integer(2)));
  PyValue k1_out = k1;
  PyValue k2_out = TRY(py_add(k2, num(0.0)));
  // The curvatures on the decimals, where the floats lost digits: v near a
  // quarter turn (the cosine near 0), a tube nearly as wide as the ring on
  // its inner side (R + r cos v a difference of nearly equal lengths), a mean
  // of nearly opposite curvatures. The whole odd quarter turns keep the float
  // cosine of their radians, as they always have. Where the curvatures' own
  // bounds in doubles show the float values' digits, the references could
  // not change them.
  bool kept = false;
  if (const auto b = balls_of<2>({&R, &r})) {
    if (const std::optional<TurnBalls> turn = turn_balls(v)) {
      const FloatBall bk1 = exact_ball(1.0) / (*b)[1];
      const FloatBall bk2 = turn->c / ((*b)[0] + (*b)[1] * turn->c);
      kept = carries_ball(gaussian, bk1 * bk2) && carries_ball(mean, scaled(bk1 + bk2, 0.5)) &&
             carries_ball(k1_out, bk1) && carries_ball(k2_out, bk2);
    }
  }
  if (const auto q = kept ? std::nullopt : decimals_of<3>({&R, &r, &v}); q && reduced_degrees((*q)[2]) != 90 &&
                                                                         reduced_degrees((*q)[2]) != 270) {
    const TorusReference t = torus_on_decimals(*q);
    gaussian = carried(gaussian, t.gaussian);
    mean = carried(mean, t.mean);
    k1_out = carried(k1_out, t.k1);
    k2_out = carried(k2_out, t.k2);
  }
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

namespace {

PyResult check_torus_curvature(const PyValue& out, const PyValue& R, const PyValue& r, const PyValue& c,
                               const PyValue* given_ring = nullptr) {
  // R + r c, the ring's radius at the point, formed afresh where it is used
  // (or the one given).
  const auto ring = [&]() -> PyResult {
    if (given_ring) return *given_ring;
    return py_add(R, TRY(py_mul(r, c)));
  };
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
  PyResult plain = py_call(check, args);
  if (!takes_second_look(plain)) return plain;
  // A tube nearly as wide as the ring on its inner side: the float R + r cos
  // v (below an eighth of R) keeps few of the digits the curvatures show. The
  // same relations with the cosine and the ring's radius taken on the
  // decimals.
  const auto q = decimals_of<3>({&R, &r, &v});
  if (!q) return plain;
  const TorusReference t = torus_on_decimals(*q);
  const std::optional<double> fR = float_operand(R), fr = float_operand(r), fc = float_operand(c);
  if (fR && fr && fc && std::fabs(*fR + *fr * *fc) < 0.125 * std::fabs(*fR)) {
    const PyValue ring = num(t.ring);
    PyResult on_ring = check_torus_curvature(outputs, R, r, num(t.cosine), &ring);
    if (!takes_second_look(on_ring)) return on_ring;
  }
  // Radii so large or so small that the curvatures leave the normal floats,
  // where the relations' products lose them: each shown curvature judged
  // against the one on the decimals, digit by digit.
  double worst = 0.0;
  const std::pair<const char*, double> curvatures[] = {
      {"gaussian", t.gaussian}, {"mean", t.mean}, {"k1", t.k1}, {"k2", t.k2}};
  for (const auto& [key, reference] : curvatures) {
    const PyResult shown = item(outputs, key);
    if (shown.is_error()) return plain;
    worst = worst_error({worst, shown_digits_error(shown.value(), reference)});
  }
  return exact_verdict(std::move(plain), worst);
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"dilate_point", solve_with<dilate_point>, check_dilate_point},
    {"great_circle_distance", solve_with<great_circle_distance>, check_great_circle_distance},
    {"initial_bearing", solve_with<initial_bearing>, check_initial_bearing},
    {"reflect_point_line", solve_with<reflect_point_line>, check_reflect_point_line},
    {"rotate_point", solve_with<rotate_point>, check_rotate_point},
    {"rotate_point_3d", solve_with<rotate_point_3d>, check_rotate_point_3d},
    {"spherical_triangle_area", solve_with<spherical_triangle_area>, check_spherical_triangle_area},
    {"surface_curvature", solve_with<surface_curvature>, check_surface_curvature},
    {"torus_curvature", solve_with<torus_curvature>, torus_curvature_check_step},
};

}  // namespace

std::span<const CapabilityProcedures> transforms_procedures() { return kProcedures; }

}  // namespace merido
