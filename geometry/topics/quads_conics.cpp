#include "geometry/topics/quads_conics.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pymethods.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/shown.hpp"

namespace merido {

using namespace frame;

namespace {



// lo < x followed, only when that holds, by x <= hi (or x < hi when `inclusive`
// is false): the chained comparison, which stops at the first false link.
PyResultOf<bool> angle_within(const PyValue& x, std::int64_t lo, std::int64_t hi, bool inclusive) {
  if (!py_truthy(TRY(py_lt(integer(lo), x)))) return false;
  const PyValue upper = inclusive ? TRY(py_le(x, integer(hi))) : TRY(py_lt(x, integer(hi)));
  return py_truthy(upper);
}

// The largest length of a circle figure (a radius) beyond [2^-200, 2^200]:
// there r * r leaves the normal floats, although an area r^2 theta / 2 of a
// small angle may not. The floats then work on the radius scaled by the power
// of two that brings it into [1, 2), lengths scaled back by its inverse and
// areas by its square.
constexpr int kRadiusWindow = 200;

int radius_exponent(const PyValue& r) { return unit_exponent(largest_magnitude(r), kRadiusWindow); }

bool all_finite(std::initializer_list<const PyValue*> values) {
  for (const PyValue* v : values) {
    if (!is_finite_float(*v)) return false;
  }
  return true;
}

// 1 - cos(theta) rounded once, as a float value; theta itself when it is no
// float, so that the check fails as it would have.
PyValue exact_one_minus_cos(const PyValue& theta) {
  const std::optional<double> t = float_operand(theta);
  if (!t || !std::isfinite(*t)) return theta;
  return num(one_minus_cos(*t));
}

// The power of two that brings an angle in radians below 2^-330 into
// [2^-31, 2^-30); 0 for any other angle.
int tiny_angle_exponent(const PyValue& theta) {
  const std::optional<double> t = float_operand(theta);
  if (!t || !(*t > 0.0) || !(*t < 0x1p-330)) return 0;
  return -31 - std::ilogb(*t);
}

// Whether an angle in degrees lies within a degree below a full turn. There
// theta / 2 lies within half a degree of pi, and the rounding of theta itself
// (a unit in the last place of 2 pi), like that of the angle's float, reaches
// the shown digits of sin(theta / 2): up to all of them as the angle nears
// 360. The sine of half the rest of the turn, 360 - angle (exact in floats
// there), keeps what the float angle holds; the shown digits are the exact
// value's, which the shown values settle on the angle's decimal.
bool near_full_turn(const PyValue& degrees) {
  const std::optional<double> d = float_operand(degrees);
  return d && *d > 359.0 && *d < 360.0;
}

// sin(theta / 2) of the angle in degrees and its radians theta; near a full
// turn the sine of half the rest of the turn, which is the same sine.
PyResult half_angle_sine(const PyValue& degrees, const PyValue& theta) {
  if (!near_full_turn(degrees)) return math1("sin", TRY(py_truediv(theta, integer(2))));
  const PyValue rest = TRY(math1("radians", TRY(py_sub(integer(360), degrees))));
  return math1("sin", TRY(py_truediv(rest, integer(2))));
}

// Whether 1 - math.cos(theta) may be off by more than 1e-12 of itself: its
// float error reaches half a unit of 1 (and the cosine's own half unit), so
// below 2^-13 it cannot vouch for the digits the chord or the height shows.
bool versine_cancels(const PyValue& theta) {
  const std::optional<double> t = float_operand(theta);
  return t && std::isfinite(*t) && std::fabs(1.0 - std::cos(*t)) < 0x1p-13;
}

// 1 - math.cos(theta), or the same rounded once where the difference
// cancels; that one takes the work step of the subtraction it stands for.
PyResult versine_of(const PyValue& theta) {
  if (!versine_cancels(theta)) return py_sub(integer(1), TRY(math1("cos", theta)));
  TRY(work_tick());
  return exact_one_minus_cos(theta);
}

}  // namespace

// ---- trapezoid_measures ----

PyResult trapezoid_measures(PyValue a, PyValue b, PyValue height) {
  const PyValue x = TRY(require_positive(a, text("a")));
  const PyValue y = TRY(require_positive(b, text("b")));
  const PyValue h = TRY(require_positive(height, text("height")));
  // (a + b) h / 2: the sum, the product with h, then the division.
  const PyValue area = TRY(py_truediv(TRY(py_mul(TRY(py_add(x, y)), h)), integer(2)));
  // The sum is formed anew for the midsegment.
  const PyValue midsegment = TRY(py_truediv(TRY(py_add(x, y)), integer(2)));
  if (!std::isfinite(area.as_float()) || !std::isfinite(midsegment.as_float()))
    return refuse_beyond_float("a, b and height", "area", msg::trapezoid_bound);
  return result_dict({{"area", area}, {"midsegment", midsegment}});
}

namespace {

// (a + b) h / 2 and (a + b) / 2 on the decimals.
template <class N>
void trapezoid_measures_values(ShownValues<N>& s) {
  const N sum = s.number("a") + s.number("b");
  s.value("area", sum * s.number("height") * 0.5);
  s.value("midsegment", sum * 0.5);
}
constexpr ShownFormulas kTrapezoidShown{trapezoid_measures_values<FloatBall>, trapezoid_measures_values<ExactNumber>};

}  // namespace

PyResult check_trapezoid_measures(PyValue inputs, PyValue outputs) {
  // The same formulas from the inputs: the residual measures only what the
  // twelve-digit rounding changed.
  const PyValue area = TRY(item(outputs, "area"));
  const PyValue a1 = TRY(item(inputs, "a"));
  const PyValue b1 = TRY(item(inputs, "b"));
  const PyValue sum1 = TRY(py_add(a1, b1));
  const PyValue area_ref = TRY(py_truediv(TRY(py_mul(sum1, TRY(item(inputs, "height")))), integer(2)));
  const PyValue midsegment = TRY(item(outputs, "midsegment"));
  const PyValue a2 = TRY(item(inputs, "a"));
  const PyValue b2 = TRY(item(inputs, "b"));
  const PyValue midsegment_ref = TRY(py_truediv(TRY(py_add(a2, b2)), integer(2)));
  return max_rel_diff_of({{area, area_ref}, {midsegment, midsegment_ref}});
}

// ---- rectangle_measures ----

PyResult rectangle_measures(PyValue length, PyValue width) {
  const PyValue l = TRY(require_positive(length, text("length")));
  const PyValue w = TRY(require_positive(width, text("width")));
  const PyValue area = TRY(py_mul(l, w));
  const PyValue perimeter = TRY(py_mul(integer(2), TRY(py_add(l, w))));
  // hypot scales, so the diagonal stays finite wherever the sides' squares
  // would overflow.
  const std::array<PyValue, 2> sides{l, w};
  const PyValue diagonal = TRY(py_math_hypot(sides));
  if (!std::isfinite(area.as_float())) return refuse_beyond_float("length and width", "area", msg::rectangle_bound);
  if (!std::isfinite(perimeter.as_float()))
    return refuse_beyond_float("length and width", "perimeter", msg::rectangle_bound);
  return result_dict({{"area", area}, {"perimeter", perimeter}, {"diagonal", diagonal}});
}

namespace {

// l w, 2 (l + w) and sqrt(l^2 + w^2) on the decimals.
template <class N>
void rectangle_measures_values(ShownValues<N>& s) {
  const N l = s.number("length"), w = s.number("width");
  s.value("area", l * w);
  s.value("perimeter", 2.0 * (l + w));
  s.value("diagonal", hypot2(l, w));
}
constexpr ShownFormulas kRectangleShown{rectangle_measures_values<FloatBall>, rectangle_measures_values<ExactNumber>};

// The rectangle's check on its sides and measures scaled by 2^k (the area by
// 2^2k).
PyResult rectangle_residual(const PyValue& inputs, const PyValue& outputs, int k) {
  const PyValue area = times_power_of_two(TRY(item(outputs, "area")), 2 * k);
  const PyValue l1 = times_power_of_two(TRY(item(inputs, "length")), k);
  const PyValue area_ref = TRY(py_mul(l1, times_power_of_two(TRY(item(inputs, "width")), k)));
  const PyValue perimeter = times_power_of_two(TRY(item(outputs, "perimeter")), k);
  const PyValue l2 = times_power_of_two(TRY(item(inputs, "length")), k);
  const PyValue sum = TRY(py_add(l2, times_power_of_two(TRY(item(inputs, "width")), k)));
  const PyValue perimeter_ref = TRY(py_mul(integer(2), sum));
  // The diagonal by its square, without a square root.
  const PyValue diagonal_sq = TRY(py_pow(times_power_of_two(TRY(item(outputs, "diagonal")), k), integer(2)));
  const PyValue l_sq = TRY(py_pow(times_power_of_two(TRY(item(inputs, "length")), k), integer(2)));
  const PyValue w_sq = TRY(py_pow(times_power_of_two(TRY(item(inputs, "width")), k), integer(2)));
  const PyValue diagonal_ref = TRY(py_add(l_sq, w_sq));
  return max_rel_diff_of({{area, area_ref}, {perimeter, perimeter_ref}, {diagonal_sq, diagonal_ref}});
}

}  // namespace

PyResult check_rectangle_measures(PyValue inputs, PyValue outputs) {
  PyResult residual = rectangle_residual(inputs, outputs, 0);
  if (!residual.is_error() && residual.value().as_float() <= 1e-9) return residual;
  // Sides whose squares leave the float range (the diagonal's square
  // overflows from about 1.3e154 on): the same comparisons at a scale where
  // they stay normal.
  const int k = balancing_exponent(TRY(item(inputs, "length")), TRY(item(inputs, "width")));
  if (k == 0) return residual;
  return rectangle_residual(inputs, outputs, k);
}

// ---- rhombus_measures ----

PyResult rhombus_measures(PyValue d1, PyValue d2) {
  const PyValue p = TRY(require_positive(d1, text("d1")));
  const PyValue q = TRY(require_positive(d2, text("d2")));
  // Half the norm of the full diagonals: the hypotenuse over the half-diagonals.
  const std::array<PyValue, 2> diagonals{p, q};
  const PyValue side = TRY(py_truediv(TRY(py_math_hypot(diagonals)), integer(2)));
  const PyValue area = TRY(py_truediv(TRY(py_mul(p, q)), integer(2)));
  // From the unrounded side.
  const PyValue perimeter = TRY(py_mul(integer(4), side));
  if (!std::isfinite(area.as_float())) return refuse_beyond_float("d1 and d2", "area", msg::rhombus_bound);
  if (!std::isfinite(perimeter.as_float())) return refuse_beyond_float("d1 and d2", "perimeter", msg::rhombus_bound);
  return result_dict({{"area", area}, {"side", side}, {"perimeter", perimeter}});
}

namespace {

// d1 d2 / 2, the side sqrt(d1^2 + d2^2) / 2 and four of it, on the decimals.
template <class N>
void rhombus_measures_values(ShownValues<N>& s) {
  const N p = s.number("d1"), q = s.number("d2");
  const N side = hypot2(p, q) * 0.5;
  s.value("area", p * q * 0.5);
  s.value("side", side);
  s.value("perimeter", 4.0 * side);
}
constexpr ShownFormulas kRhombusShown{rhombus_measures_values<FloatBall>, rhombus_measures_values<ExactNumber>};

// The rhombus's check on its diagonals and measures scaled by 2^k (the area
// by 2^2k).
PyResult rhombus_residual(const PyValue& inputs, const PyValue& outputs, int k) {
  const auto input = [&](std::string_view name) -> PyResult { return times_power_of_two(TRY(item(inputs, name)), k); };
  const auto output = [&](std::string_view name, int scale) -> PyResult {
    return times_power_of_two(TRY(item(outputs, name)), scale);
  };
  const PyValue area = TRY(output("area", 2 * k));
  const PyValue p1 = TRY(input("d1"));
  const PyValue area_ref = TRY(py_truediv(TRY(py_mul(p1, TRY(input("d2")))), integer(2)));
  // 4 s^2 against d1^2 + d2^2, that sum divided by 4 and multiplied back.
  const PyValue side_sq = TRY(py_pow(TRY(output("side", k)), integer(2)));
  const PyValue side_term = TRY(py_mul(integer(4), side_sq));
  const PyValue p_sq = TRY(py_pow(TRY(input("d1")), integer(2)));
  const PyValue q_sq = TRY(py_pow(TRY(input("d2")), integer(2)));
  const PyValue quarter = TRY(py_truediv(TRY(py_add(p_sq, q_sq)), integer(4)));
  const PyValue side_ref = TRY(py_mul(quarter, integer(4)));
  // The rounded perimeter against four times the rounded side.
  const PyValue perimeter = TRY(output("perimeter", k));
  const PyValue perimeter_ref = TRY(py_mul(integer(4), TRY(output("side", k))));
  return max_rel_diff_of({{area, area_ref}, {side_term, side_ref}, {perimeter, perimeter_ref}});
}

}  // namespace

PyResult check_rhombus_measures(PyValue inputs, PyValue outputs) {
  PyResult residual = rhombus_residual(inputs, outputs, 0);
  if (!residual.is_error() && residual.value().as_float() <= 1e-9) return residual;
  // Diagonals whose squares leave the float range: the same comparisons at a
  // scale where they stay normal.
  const int k = balancing_exponent(TRY(item(inputs, "d1")), TRY(item(inputs, "d2")));
  if (k == 0) return residual;
  return rhombus_residual(inputs, outputs, k);
}

// ---- sector_measures ----

PyResult sector_measures(PyValue radius, PyValue angle) {
  const PyValue r = TRY(require_positive(radius, text("radius")));
  const PyValue deg = TRY(require_finite(angle, text("angle")));
  // A full turn is a sector too: 360 is accepted.
  if (!TRY(angle_within(deg, 0, 360, true))) return refuse("the central angle must be between 0 and 360 degrees");
  const PyValue theta = TRY(math1("radians", deg));
  const int k = radius_exponent(r);
  const PyValue sr = times_power_of_two(r, k);
  const PyValue arc_length = times_power_of_two(TRY(py_mul(sr, theta)), -k);
  const PyValue sector_area = times_power_of_two(TRY(py_truediv(TRY(py_mul(TRY(py_mul(sr, sr)), theta)), integer(2))), -2 * k);
  const PyValue twice_r = TRY(py_mul(integer(2), sr));
  const PyValue half_sine = TRY(half_angle_sine(deg, theta));
  const PyValue chord = times_power_of_two(TRY(py_mul(twice_r, half_sine)), -k);
  if (!all_finite({&sector_area})) return refuse_beyond_float("radius and angle", "area", msg::sector_area_bound);
  if (!all_finite({&arc_length, &chord})) return refuse_beyond_float("radius and angle", "arc length", msg::sector_area_bound);
  return result_dict({{"arc_length", arc_length}, {"sector_area", sector_area}, {"chord", chord}});
}

namespace {

// The sector on the decimals: the arc r theta and the area r^2 theta / 2 of
// the angle's radians, the chord 2 r sin(angle / 2) of the half angle reduced
// exactly in degrees, so that a full turn's chord is 0.
template <class N>
void sector_measures_values(ShownValues<N>& s) {
  const N r = s.number("radius");
  const N angle = s.number("angle");
  const N theta = radians(angle);
  s.value("arc_length", r * theta);
  s.value("sector_area", r * r * theta * 0.5);
  s.value("chord", 2.0 * r * turn_of_degrees(angle * 0.5).sin);
}
// The check's relation: the arc against r theta, the area against the arc
// times r / 2, the chord's square against 2 r^2 (1 - cos theta) by the law of
// cosines. Near a full turn the floats of theta miss the chord's digits, and
// a radius beyond 1.3e154 has no float square.
template <class N>
void sector_measures_relation(ShownCheck<N>& c) {
  const N r = c.number("radius");
  const N theta = radians(c.number("angle"));
  const N arc = c.output("arc_length");
  c.close(arc, r * theta);
  c.close(c.output("sector_area"), arc * r / 2.0);
  c.close(square(c.output("chord")), 2.0 * square(r) * (1.0 - cos(theta)));
}
constexpr ShownFormulas kSectorShown{sector_measures_values<FloatBall>,
                                     sector_measures_values<ExactNumber>,
                                     nullptr,
                                     {sector_measures_relation<FloatBall>, sector_measures_relation<ExactNumber>}};

}  // namespace

PyResult check_sector_measures(PyValue inputs, PyValue outputs) {
  const PyValue arc = TRY(item(outputs, "arc_length"));
  const PyValue r1 = TRY(item(inputs, "radius"));
  const PyValue arc_ref = TRY(py_mul(r1, TRY(math1("radians", TRY(item(inputs, "angle"))))));
  // The area from the rounded arc length, not from the angle.
  const PyValue area = TRY(item(outputs, "sector_area"));
  const PyValue arc_out = TRY(item(outputs, "arc_length"));
  const PyValue area_ref = TRY(py_truediv(TRY(py_mul(arc_out, TRY(item(inputs, "radius")))), integer(2)));
  // The chord through its square by the law of cosines.
  const PyValue chord_sq = TRY(py_pow(TRY(item(outputs, "chord")), integer(2)));
  const PyValue r_sq = TRY(py_pow(TRY(item(inputs, "radius")), integer(2)));
  const PyValue twice_r_sq = TRY(py_mul(integer(2), r_sq));
  const PyValue theta = TRY(math1("radians", TRY(item(inputs, "angle"))));
  const PyValue chord_ref = TRY(py_mul(twice_r_sq, TRY(versine_of(theta))));
  return max_rel_diff_of({{arc, arc_ref}, {area, area_ref}, {chord_sq, chord_ref}});
}

// ---- circular_segment ----

PyResult circular_segment(PyValue radius, PyValue angle) {
  const PyValue r = TRY(require_positive(radius, text("radius")));
  const PyValue deg = TRY(require_finite(angle, text("angle")));
  if (!TRY(angle_within(deg, 0, 360, false)))
    return refuse("the central angle must be between 0 and 360 degrees (exclusive)");
  const PyValue theta = TRY(math1("radians", deg));
  // An angle below 2^-330 radians: theta^3 / 6 and sin(theta / 4)^2 leave
  // the normal floats (to 0.0 below about 2^-358 and 2^-513) although the
  // area r^2 theta^3 / 12 and the height r theta^2 / 8 of a large circle
  // may not. The series and the sine then work on theta scaled by 2^j into
  // [2^-31, 2^-30), where the series' higher terms and sin(x) - x are below
  // the floats' last place as they are for theta itself, and the area and
  // the height are scaled back by 2^-3j and 2^-2j, rounded once.
  const int j = tiny_angle_exponent(theta);
  const PyValue stheta = times_power_of_two(theta, j);
  // theta - sin(theta) cancels almost completely for small angles; below 0.1
  // the first five terms of its series stand in for it.
  PyValue d;
  if (py_truthy(TRY(py_lt(theta, num(0.1))))) {
    struct Term {
      std::int64_t power, factorial;
    };
    static constexpr Term kTerms[] = {{3, 6}, {5, 120}, {7, 5040}, {9, 362880}, {11, 39916800}};
    d = TRY(py_truediv(TRY(py_pow(stheta, integer(kTerms[0].power))), integer(kTerms[0].factorial)));
    for (std::size_t i = 1; i < std::size(kTerms); ++i) {
      const PyValue term = TRY(py_truediv(TRY(py_pow(stheta, integer(kTerms[i].power))), integer(kTerms[i].factorial)));
      d = (i % 2 == 1) ? TRY(py_sub(d, term)) : TRY(py_add(d, term));
    }
  } else {
    d = TRY(py_sub(theta, TRY(math1("sin", theta))));
  }
  // The lengths at the radius's scale 2^k, scaled back.
  const int k = radius_exponent(r);
  const PyValue sr = times_power_of_two(r, k);
  const PyValue area =
      times_power_of_two(TRY(py_truediv(TRY(py_mul(TRY(py_mul(sr, sr)), d)), integer(2))), -2 * k - 3 * j);
  const PyValue twice_r = TRY(py_mul(integer(2), sr));
  const PyValue chord = times_power_of_two(TRY(py_mul(twice_r, TRY(half_angle_sine(deg, theta)))), -k);
  const PyValue twice_r2 = TRY(py_mul(integer(2), sr));
  const PyValue quarter_sine = TRY(math1("sin", TRY(py_truediv(stheta, integer(4)))));
  const PyValue height =
      times_power_of_two(TRY(py_mul(twice_r2, TRY(py_pow(quarter_sine, integer(2))))), -k - 2 * j);
  const PyValue arc_length = times_power_of_two(TRY(py_mul(sr, theta)), -k);
  if (!all_finite({&area})) return refuse_beyond_float("radius and angle", "area", msg::sector_area_bound);
  if (!all_finite({&chord, &height, &arc_length}))
    return refuse_beyond_float("radius and angle", "arc length", msg::sector_area_bound);
  return result_dict({{"area", area}, {"chord", chord}, {"height", height}, {"arc_length", arc_length}});
}

namespace {

// Every value of [-1, 1], in either instance: an enclosure's unknown part.
template <class N>
N unit_interval() {
  if constexpr (std::is_same_v<N, FloatBall>) {
    return FloatBall(0.0, 1.0L);
  } else {
    return ExactNumber::interval(Real(-1L), Real(1L));
  }
}

// theta - sin theta, for theta in radians below 0.1 as the series theta^3 / 3!
// - theta^5 / 5! + ... to theta^11 / 11!, whose terms fall: what follows lies
// between -theta^13 / 13! and 0, kept in the enclosure. The series does not
// cancel, so a small angle's difference settles at the precision of its
// terms.
template <class N>
N sine_gap_series(const N& theta, const N& unit) {
  const N t2 = theta * theta;
  N power = theta * t2;
  N d = power / 6.0;
  power = power * t2;
  d = d - power / 120.0;
  power = power * t2;
  d = d + power / 5040.0;
  power = power * t2;
  d = d - power / 362880.0;
  power = power * t2;
  d = d + power / 39916800.0;
  power = power * t2;
  return d - power / 6227020800.0 * ((1.0 + unit) * 0.5);
}

// The segment on the decimals: the area r^2 (theta - sin theta) / 2 (the
// series below 5 degrees, where theta < 0.1), the chord 2 r sin(angle / 2),
// the height r (1 - cos(angle / 2)) as 2 r sin^2(angle / 4), which does not
// cancel, and the arc r theta; each sine of its angle reduced exactly in
// degrees.
template <class N>
void circular_segment_values(ShownValues<N>& s) {
  const N r = s.number("radius");
  const N angle = s.number("angle");
  const N theta = radians(angle);
  const N gap =
      s.sign(angle - 5.0) < 0 ? sine_gap_series(theta, unit_interval<N>()) : theta - s.turn_degrees("angle").sin;
  const N quarter_sine = turn_of_degrees(angle * 0.25).sin;
  s.value("area", r * r * gap * 0.5);
  s.value("chord", 2.0 * r * turn_of_degrees(angle * 0.5).sin);
  s.value("height", 2.0 * r * quarter_sine * quarter_sine);
  s.value("arc_length", r * theta);
}
// The check's relation: the segment and its triangle make the sector, the
// chord obeys the law of cosines, the height is r - r cos(theta / 2), the arc
// is r theta. Near a full turn the floats of theta miss the chord's digits,
// and a radius beyond 1.3e154 has no float square.
template <class N>
void circular_segment_relation(ShownCheck<N>& c) {
  const N r = c.number("radius");
  const N theta = radians(c.number("angle"));
  c.close(c.output("area") + r * r * sin(theta) / 2.0, r * r * theta / 2.0);
  c.close(square(c.output("chord")), 2.0 * r * r * (1.0 - cos(theta)));
  c.close(c.output("height"), r - r * cos(theta / 2.0));
  c.close(c.output("arc_length"), r * theta);
}
constexpr ShownFormulas kSegmentShown{circular_segment_values<FloatBall>,
                                      circular_segment_values<ExactNumber>,
                                      nullptr,
                                      {circular_segment_relation<FloatBall>, circular_segment_relation<ExactNumber>}};

// check_circular_segment(r, theta) over the captured outputs: the segment and
// its triangle make the sector, the chord obeys the law of cosines, the height
// is r - r cos(theta / 2), the arc is r theta.
PyResult check_circular_segment(const PyValue& outputs, const PyValue& r, const PyValue& theta) {
  const PyValue area = TRY(item(outputs, "area"));
  const PyValue rr_area = TRY(py_mul(r, r));
  const PyValue triangle = TRY(py_truediv(TRY(py_mul(rr_area, TRY(math1("sin", theta)))), integer(2)));
  const PyValue area_side = TRY(py_add(area, triangle));
  const PyValue sector = TRY(py_truediv(TRY(py_mul(TRY(py_mul(r, r)), theta)), integer(2)));
  const PyValue chord_sq = TRY(py_pow(TRY(item(outputs, "chord")), integer(2)));
  const PyValue rr = TRY(py_mul(TRY(py_mul(integer(2), r)), r));
  const PyValue chord_ref = TRY(py_mul(rr, TRY(versine_of(theta))));
  const PyValue height = TRY(item(outputs, "height"));
  const PyValue half_angle = TRY(py_truediv(theta, integer(2)));
  PyValue height_ref;
  if (versine_cancels(half_angle)) {
    // r (1 - cos(theta / 2)), the versine rounded once, standing for the
    // product and the difference of r - r cos(theta / 2).
    TRY(work_tick());
    height_ref = TRY(py_mul(r, exact_one_minus_cos(half_angle)));
  } else {
    height_ref = TRY(py_sub(r, TRY(py_mul(r, TRY(math1("cos", half_angle))))));
  }
  const PyValue arc = TRY(item(outputs, "arc_length"));
  const PyValue arc_ref = TRY(py_mul(r, theta));
  return max_rel_diff(tuple_of(
      {pair(area_side, sector), pair(chord_sq, chord_ref), pair(height, height_ref), pair(arc, arc_ref)}));
}

}  // namespace

PyValue make_check_circular_segment(PyValue outputs) {
  // The function value holds its own reference to the outputs dict and drops
  // it with its last reference.
  return py_function_new([outputs = std::move(outputs)](std::span<const PyValue> args) -> PyResult {
    if (args.size() > 2) return PyError::type("check_circular_segment() takes 2 positional arguments");
    const PyValue r = args.size() > 0 ? args[0] : PyValue::none();
    const PyValue theta = args.size() > 1 ? args[1] : PyValue::none();
    return check_circular_segment(outputs, r, theta);
  });
}

PyResult circular_segment_check_step(PyValue inputs, PyValue outputs) {
  const PyValue check = make_check_circular_segment(outputs);
  const PyValue r = TRY(item(inputs, "radius"));
  const PyValue angle = TRY(item(inputs, "angle"));
  // The check works in radians although the input is in degrees.
  const PyValue theta = TRY(math1("radians", angle));
  const std::array<PyValue, 2> args{r, theta};
  return py_call(check, args);
}

// ---- conic_classify ----

PyResult conic_classify(PyValue A, PyValue B, PyValue C, PyValue D, PyValue E, PyValue F) {
  // Each coefficient under its one-letter name, A to F; the floats that
  // require_finite gives are not kept: the classification reads the values as
  // they came.
  const PyValue names_values = TRY(py_zip(text("ABCDEF"), tuple_of({A, B, C, D, E, F})));
  PyIter it = TRY(py_iter(names_values));
  while (std::optional<PyValue> entry = py_iter_next(it)) {
    const std::vector<PyValue> parts = TRY(py_iter_collect(*entry));
    if (parts.size() != 2) return PyError::value(std::string(msg::unpack));
    TRY(require_finite(parts[1], parts[0]));
  }
  return result_dict({{"type", TRY(classify_conic(A, B, C, D, E, F))}});
}

PyResult classify_conic(const PyValue& A0, const PyValue& B0, const PyValue& C0, const PyValue& D0,
                        const PyValue& E0, const PyValue& F0) {
  // Exact rationals of the written coefficients: every product and test below
  // is exact, so 0.1 x^2 + 0.6 xy + 0.9 y^2 + x = 0 is a parabola.
  const PyValue A = TRY(to_fraction(A0));
  const PyValue B = TRY(to_fraction(B0));
  const PyValue C = TRY(to_fraction(C0));
  const PyValue D = TRY(to_fraction(D0));
  const PyValue E = TRY(to_fraction(E0));
  const PyValue F = TRY(to_fraction(F0));
  const PyValue zero = integer(0);
  if (py_eq(A, zero) && py_eq(B, zero) && py_eq(C, zero))
    return refuse("A, B and C are all 0: the equation is not quadratic");

  // delta: the upper-left 2 x 2 minor of the conic's matrix, A C - B^2 / 4.
  const PyValue ac = TRY(py_mul(A, C));
  const PyValue delta = TRY(py_sub(ac, TRY(py_truediv(TRY(py_mul(B, B)), integer(4)))));

  // det: the 3 x 3 determinant of (A, B/2, D/2; B/2, C, E/2; D/2, E/2, F),
  // expanded along its first row, term by term from the left.
  const PyValue cf = TRY(py_mul(C, F));
  const PyValue minor1 = TRY(py_sub(cf, TRY(py_truediv(TRY(py_mul(E, E)), integer(4)))));
  const PyValue term1 = TRY(py_mul(A, minor1));
  const PyValue half_b = TRY(py_truediv(B, integer(2)));
  const PyValue bf = TRY(py_mul(TRY(py_truediv(B, integer(2))), F));
  const PyValue minor2 = TRY(py_sub(bf, TRY(py_truediv(TRY(py_mul(E, D)), integer(4)))));
  const PyValue partial = TRY(py_sub(term1, TRY(py_mul(half_b, minor2))));
  const PyValue half_d = TRY(py_truediv(D, integer(2)));
  const PyValue be = TRY(py_truediv(TRY(py_mul(TRY(py_truediv(B, integer(2))), E)), integer(2)));
  const PyValue minor3 = TRY(py_sub(be, TRY(py_truediv(TRY(py_mul(C, D)), integer(2)))));
  const PyValue det = TRY(py_add(partial, TRY(py_mul(half_d, minor3))));

  // A zero determinant decides first, whatever the sign of delta.
  if (py_eq(det, zero)) return text("degenerate");
  if (py_truthy(TRY(py_lt(zero, delta)))) {
    if (py_truthy(TRY(py_lt(zero, TRY(py_mul(TRY(py_add(A, C)), det)))))) return text("empty");
    if (py_eq(A, C) && py_eq(B, zero)) return text("circle");
    return text("ellipse");
  }
  if (py_eq(delta, zero)) return text("parabola");
  return text("hyperbola");
}

namespace {

// The class of the conic by the exact signs of the determinant of its
// matrix, of delta = A C - B^2 / 4 and of (A + C) det, as the procedure
// decides it; the coefficients read on their decimals.
template <class N>
void conic_classify_values(ShownValues<N>& s) {
  const N A = s.number("A"), B = s.number("B"), C = s.number("C");
  const N D = s.number("D"), E = s.number("E"), F = s.number("F");
  if (s.sign(A) == 0 && s.sign(B) == 0 && s.sign(C) == 0) return;
  const N delta = A * C - B * B * 0.25;
  const N det = A * (C * F - E * E * 0.25) - B * 0.5 * (B * 0.5 * F - E * D * 0.25) +
                D * 0.5 * (B * 0.5 * E * 0.5 - C * D * 0.5);
  std::string_view word = "hyperbola";
  if (s.sign(det) == 0) {
    word = "degenerate";
  } else if (const int delta_sign = s.sign(delta); delta_sign > 0) {
    if (s.sign((A + C) * det) > 0) {
      word = "empty";
    } else if (s.sign(A - C) == 0 && s.sign(B) == 0) {
      word = "circle";
    } else {
      word = "ellipse";
    }
  } else if (delta_sign == 0) {
    word = "parabola";
  }
  s.label("type", word);
}
constexpr ShownFormulas kConicShown{conic_classify_values<FloatBall>, conic_classify_values<ExactNumber>};

}  // namespace

PyResult check_conic_classify(PyValue inputs, PyValue outputs) {
  // Another route: a conic with a centre is classified by its constant term
  // after the origin moves to the centre; the determinant is used only for
  // conics without one.
  std::vector<PyValue> k;
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) k.push_back(TRY(to_fraction(TRY(item(inputs, name)))));
  const PyValue &A = k[0], &B = k[1], &C = k[2], &D = k[3], &E = k[4], &F = k[5];
  const PyValue zero = integer(0);

  const PyValue four_ac = TRY(py_mul(TRY(py_mul(integer(4), A)), C));
  const PyValue disc = TRY(py_sub(four_ac, TRY(py_mul(B, B))));
  std::string_view expected;
  if (!py_eq(disc, zero)) {
    // The centre solves 2 A x + B y + D = 0 and B x + 2 C y + E = 0.
    const PyValue be = TRY(py_mul(B, E));
    const PyValue xc = TRY(py_truediv(TRY(py_sub(be, TRY(py_mul(TRY(py_mul(integer(2), C)), D)))), disc));
    const PyValue bd = TRY(py_mul(B, D));
    const PyValue yc = TRY(py_truediv(TRY(py_sub(bd, TRY(py_mul(TRY(py_mul(integer(2), A)), E)))), disc));
    // The left-hand side at the centre, its six terms summed from the left.
    PyValue fc = TRY(py_mul(TRY(py_mul(A, xc)), xc));
    fc = TRY(py_add(fc, TRY(py_mul(TRY(py_mul(B, xc)), yc))));
    fc = TRY(py_add(fc, TRY(py_mul(TRY(py_mul(C, yc)), yc))));
    fc = TRY(py_add(fc, TRY(py_mul(D, xc))));
    fc = TRY(py_add(fc, TRY(py_mul(E, yc))));
    fc = TRY(py_add(fc, F));
    if (py_eq(fc, zero)) {
      expected = "degenerate";
    } else if (py_truthy(TRY(py_lt(zero, disc)))) {
      // No real points when the constant term has the sign of A (and of C).
      const bool fc_positive = py_truthy(TRY(py_lt(zero, fc)));
      const bool a_positive = py_truthy(TRY(py_lt(zero, A)));
      if (fc_positive == a_positive) {
        expected = "empty";
      } else if (py_eq(A, C) && py_eq(B, zero)) {
        expected = "circle";
      } else {
        expected = "ellipse";
      }
    } else {
      expected = "hyperbola";
    }
  } else {
    // No centre: the halves once each, then the determinant.
    const PyValue hb = TRY(py_truediv(B, integer(2)));
    const PyValue hd = TRY(py_truediv(D, integer(2)));
    const PyValue he = TRY(py_truediv(E, integer(2)));
    const PyValue cf = TRY(py_mul(C, F));
    const PyValue m1 = TRY(py_sub(cf, TRY(py_mul(he, he))));
    const PyValue t1 = TRY(py_mul(A, m1));
    const PyValue bf = TRY(py_mul(hb, F));
    const PyValue m2 = TRY(py_sub(bf, TRY(py_mul(he, hd))));
    const PyValue partial = TRY(py_sub(t1, TRY(py_mul(hb, m2))));
    const PyValue be = TRY(py_mul(hb, he));
    const PyValue m3 = TRY(py_sub(be, TRY(py_mul(C, hd))));
    const PyValue det = TRY(py_add(partial, TRY(py_mul(hd, m3))));
    expected = py_eq(det, zero) ? "degenerate" : "parabola";
  }
  return PyValue::from_bool(py_eq(TRY(item(outputs, "type")), text(expected)));
}

// ---- ellipse_perimeter ----

PyResult ellipse_perimeter(PyValue a, PyValue b) {
  const PyValue x0 = TRY(require_positive(a, text("a")));
  const PyValue y0 = TRY(require_positive(b, text("b")));
  const std::array<PyValue, 2> axes{x0, y0};
  const PyValue big = TRY(py_min_max(axes, true));
  const PyValue small = TRY(py_min_max(axes, false));
  // A ratio of exactly 0.001 passes (1 / 1000 is the constant's double).
  if (py_truthy(TRY(py_lt(TRY(py_truediv(small, big)), num(0.001)))))
    return refuse("the axis ratio must be at least 0.001");
  // m: the parameter of E(m), the eccentricity squared, in [0, 1).
  const PyValue m = TRY(py_sub(integer(1), TRY(py_pow(TRY(py_truediv(small, big)), integer(2)))));

  // Gauss's arithmetic-geometric mean of 1 and sqrt(1 - m), accumulating the
  // weighted squares 2^(n-1) c_n^2 of the half-differences (c_0^2 = m).
  PyValue x = num(1.0);
  PyValue y = TRY(math1("sqrt", TRY(py_sub(integer(1), m))));
  PyValue s = TRY(py_truediv(m, integer(2)));
  PyValue p = num(0.5);
  // The loop ends when c falls below 1e-17; the means may settle one unit in
  // the last place apart, so it is also bounded.
  for (int n = 0; n < 40; ++n) {
    const PyValue c = TRY(py_truediv(TRY(py_sub(x, y)), integer(2)));
    const PyValue next_x = TRY(py_truediv(TRY(py_add(x, y)), integer(2)));
    const PyValue next_y = TRY(math1("sqrt", TRY(py_mul(x, y))));
    x = next_x;
    y = next_y;
    p = TRY(py_mul(p, integer(2)));
    s = TRY(py_iadd(s, TRY(py_mul(TRY(py_mul(p, c)), c))));
    if (py_truthy(TRY(py_lt(c, num(1e-17))))) break;
  }
  const PyValue scale = TRY(py_truediv(pi(), TRY(py_mul(integer(2), x))));
  const PyValue e = TRY(py_mul(scale, TRY(py_sub(integer(1), s))));
  const PyValue perimeter = TRY(py_mul(TRY(py_mul(integer(4), big)), e));
  // The area from the semi-axes in the order given.
  const PyValue area = TRY(py_mul(TRY(py_mul(pi(), x0)), y0));
  // Within the axis ratio the area leaves the floats before the perimeter.
  if (!std::isfinite(area.as_float())) return refuse_beyond_float("a and b", "area", msg::ellipse_area_bound);
  return result_dict({{"perimeter", perimeter}, {"area", area}});
}

namespace {

// Whether a half-difference c of the means is past what the next step can
// add at this instance's precision: the next is c^2 / (4 x) with x >= 0.001,
// below the last place of a double once c < 2^-27, and of the exact
// instance's working precision once c < 2^-(bits / 2 + 8). Only the count of
// steps depends on it: the enclosure below holds after any number of steps.
bool negligible(const FloatBall& c) { return std::fabs(c.mid) + static_cast<double>(c.rad) <= 0x1p-27; }
bool negligible(const ExactNumber& c) { return c.within(std::ldexp(1.0, -static_cast<int>(working_bits() / 2 + 8))); }

// The arithmetic-geometric mean steps of the perimeter enclosed: from 1 and
// q = b / a (a the larger semi-axis) the means x_n >= M >= y_n bracket their
// limit M, and the perimeter is 2 pi a (1 - S) / M with S the sum of
// 2^(n-1) c_n^2, c_0^2 = 1 - q^2 and c_(n+1) = (x_n - y_n) / 2. Since c_(n+1)
// = c_n^2 / (4 x_(n+1)), c_n <= x_n and x_(n+1) >= x_n / 2, each term from
// the second on is at most half the one before it, so the terms after step
// n add up to at most twice the first of them, 2^(n+1) c_(n+1)^2: the mean
// and the tail are kept in the enclosure as intervals. Within the axis ratio
// 0.001 the relative gap of the means falls below 2^-27000 by the sixteenth
// step, past every working precision. The area is pi a b in the order given.
constexpr int kPerimeterMeans = 16;

template <class N>
void ellipse_perimeter_values(ShownValues<N>& s) {
  const N a = s.number("a"), b = s.number("b");
  const N big = larger(a, b);
  const N q = smaller(a, b) / big;
  N x = 1.0, y = q;
  N sum = (1.0 - q * q) * 0.5;
  N weight = 0.5;
  for (int n = 0; n < kPerimeterMeans; ++n) {
    const N c = (x - y) * 0.5;
    const N next_y = sqrt(x * y);
    x = (x + y) * 0.5;
    y = next_y;
    weight = weight * 2.0;
    sum = sum + weight * c * c;
    if (negligible(c)) break;
  }
  const N unit = unit_interval<N>();
  const N gap = (x - y) * 0.5;
  const N mean = (x + y) * 0.5 + gap * unit;
  const N tail = 2.0 * weight * gap * gap * (1.0 + unit);
  const N pi = pi_of<N>();
  s.value("perimeter", 2.0 * pi * big * (1.0 - sum - tail) / mean);
  s.value("area", pi * a * b);
}
constexpr ShownFormulas kEllipseShown{ellipse_perimeter_values<FloatBall>, ellipse_perimeter_values<ExactNumber>};

constexpr std::int64_t kPerimeterAngles = 4096;
// The counted steps of one angle: t twice (two products and a quotient
// each), the two products with the semi-axes and the sum of the squares.
constexpr std::uint64_t kStepsPerPerimeterAngle = (2 * 3 + 2 + 1) * kOperatorSteps;

// The angles t_k = ((2 pi) k) / 4096 of the perimeter check with math.sin
// and math.cos of each: the same for every ellipse, so they are made once.
// The angles are the counted loop's doubles; the sines and cosines are the
// runtime's own functions on them.
struct TurnAngles {
  std::vector<double> sin, cos;
};

const TurnAngles& turn_angles() {
  static const TurnAngles angles = [] {
    TurnAngles made;
    const double two_pi = 2.0 * pi().as_float();
    for (std::int64_t k = 0; k < kPerimeterAngles; ++k) {
      const PyValue t = num(two_pi * static_cast<double>(k) / static_cast<double>(kPerimeterAngles));
      made.sin.push_back(py_math_call("sin", t).value().as_float());
      made.cos.push_back(py_math_call("cos", t).value().as_float());
    }
    return made;
  }();
  return angles;
}

// The check's loop natively: sqrt((a sin t) ** 2 + (b cos t) ** 2) at each
// angle by the same IEEE operations on the same operands (the squares by the
// power's value), and their math.fsum. None when the stretches are off, when
// a or b is neither a float nor an int, or when a term is not finite, which
// the counted loop then meets as it always did. Takes no work step.
std::optional<double> perimeter_sum_native(const PyValue& a_value, const PyValue& b_value) {
  if (!native_stretches) return std::nullopt;
  const std::optional<double> a = float_operand(a_value);
  const std::optional<double> b = float_operand(b_value);
  if (!a || !b) return std::nullopt;
  const TurnAngles& angles = turn_angles();
  const std::size_t count = angles.sin.size();
  const auto sine_part = std::make_unique_for_overwrite<double[]>(count);
  const auto cosine_part = std::make_unique_for_overwrite<double[]>(count);
  if (!scaled_squares(*a, angles.sin, {sine_part.get(), count}) ||
      !scaled_squares(*b, angles.cos, {cosine_part.get(), count})) {
    return std::nullopt;
  }
  double* terms = sine_part.get();  // each term replaces its square
  for (std::size_t k = 0; k < count; ++k) {
    terms[k] = std::sqrt(sine_part[k] + cosine_part[k]);
    if (!std::isfinite(terms[k])) return std::nullopt;
  }
  return float_fsum({terms, count});
}

// The second look of the perimeter check, for ellipses the turn's rule
// cannot follow: near the ratio 0.001 the arc turns within about b / a of
// the ends of the major axis, where 4096 angles over the turn leave an error
// near 1e-8. By the ellipse's symmetry the same rule over a quarter turn at
// 4096 angles, the two ends taken half, is the rule at 16384 angles over the
// turn, exact to the floats there. Semi-axes whose squares leave the normal
// floats are taken scaled by a power of two, with the outputs scaled alike.
PyResult ellipse_perimeter_by_quarter_turn(const PyValue& inputs, const PyValue& outputs) {
  const int scale = balancing_exponent(TRY(item(inputs, "a")), TRY(item(inputs, "b")));
  const PyValue a = times_power_of_two(TRY(item(inputs, "a")), scale);
  const PyValue b = times_power_of_two(TRY(item(inputs, "b")), scale);
  const PyValue n = integer(kPerimeterAngles);
  const PyValue twice_n = integer(2 * kPerimeterAngles);
  std::vector<PyValue> terms;
  terms.reserve(kPerimeterAngles + 1);
  for (std::int64_t k = 0; k <= kPerimeterAngles; ++k) {
    const PyValue t = TRY(py_truediv(TRY(py_mul(pi(), integer(k))), twice_n));
    const PyValue sine_part = TRY(py_pow(TRY(py_mul(a, TRY(math1("sin", t)))), integer(2)));
    const PyValue cosine_part = TRY(py_pow(TRY(py_mul(b, TRY(math1("cos", t)))), integer(2)));
    PyValue term = TRY(math1("sqrt", TRY(py_add(sine_part, cosine_part))));
    if (k == 0 || k == kPerimeterAngles) term = TRY(py_mul(term, num(0.5)));
    terms.push_back(std::move(term));
  }
  const PyValue total = TRY(py_math_fsum(list_of(std::move(terms))));
  // Four quarters of (pi / 2) / n each: 2 pi / n.
  const PyValue perimeter_ref = TRY(py_truediv(TRY(py_mul(TRY(py_mul(total, integer(2))), pi())), n));
  const PyValue perimeter = times_power_of_two(TRY(item(outputs, "perimeter")), scale);
  const PyValue area = times_power_of_two(TRY(item(outputs, "area")), 2 * scale);
  const PyValue area_ref = TRY(py_mul(TRY(py_mul(pi(), a)), b));
  return max_rel_diff_of({{perimeter, perimeter_ref}, {area, area_ref}});
}

// The perimeter check over the whole turn.
PyResult ellipse_perimeter_over_turn(const PyValue& inputs, const PyValue& outputs) {
  // The arc length of (a cos t, b sin t) over one turn by the rectangle rule
  // at 4096 angles (for a periodic integrand the trapezoidal rule), summed
  // exactly rounded.
  const PyValue a = TRY(item(inputs, "a"));
  const PyValue b = TRY(item(inputs, "b"));
  const PyValue n = integer(kPerimeterAngles);
  PyValue total;
  if (const std::optional<double> sum = perimeter_sum_native(a, b);
      sum && take_work(kStepsPerPerimeterAngle * kPerimeterAngles)) {
    total = num(*sum);
  } else {
    std::vector<PyValue> terms;
    terms.reserve(kPerimeterAngles);
    for (std::int64_t k = 0; k < kPerimeterAngles; ++k) {
      const PyValue t1 = TRY(py_truediv(TRY(py_mul(TRY(py_mul(integer(2), pi())), integer(k))), n));
      const PyValue sine_part = TRY(py_pow(TRY(py_mul(a, TRY(math1("sin", t1)))), integer(2)));
      const PyValue t2 = TRY(py_truediv(TRY(py_mul(TRY(py_mul(integer(2), pi())), integer(k))), n));
      const PyValue cosine_part = TRY(py_pow(TRY(py_mul(b, TRY(math1("cos", t2)))), integer(2)));
      terms.push_back(TRY(math1("sqrt", TRY(py_add(sine_part, cosine_part)))));
    }
    total = TRY(py_math_fsum(list_of(std::move(terms))));
  }
  const PyValue perimeter_ref = TRY(py_truediv(TRY(py_mul(TRY(py_mul(total, integer(2))), pi())), n));
  const PyValue perimeter = TRY(item(outputs, "perimeter"));
  const PyValue area = TRY(item(outputs, "area"));
  const PyValue area_ref = TRY(py_mul(TRY(py_mul(pi(), a)), b));
  return max_rel_diff_of({{perimeter, perimeter_ref}, {area, area_ref}});
}

}  // namespace

PyResult check_ellipse_perimeter(PyValue inputs, PyValue outputs) {
  PyResult plain = ellipse_perimeter_over_turn(inputs, outputs);
  if (within_threshold(plain)) return plain;
  return ellipse_perimeter_by_quarter_turn(inputs, outputs);
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"circular_segment", solve_with<circular_segment>, circular_segment_check_step, std::nullopt, &kSegmentShown},
    {"conic_classify", solve_with<conic_classify>, check_conic_classify, std::nullopt, &kConicShown},
    {"ellipse_perimeter", solve_with<ellipse_perimeter>, check_ellipse_perimeter, std::nullopt, &kEllipseShown},
    {"rectangle_measures", solve_with<rectangle_measures>, check_rectangle_measures, std::nullopt, &kRectangleShown},
    {"rhombus_measures", solve_with<rhombus_measures>, check_rhombus_measures, std::nullopt, &kRhombusShown},
    {"sector_measures", solve_with<sector_measures>, check_sector_measures, std::nullopt, &kSectorShown},
    {"trapezoid_measures", solve_with<trapezoid_measures>, check_trapezoid_measures, std::nullopt, &kTrapezoidShown},
};

}  // namespace

std::span<const CapabilityProcedures> quads_conics_procedures() { return kProcedures; }

}  // namespace merido
