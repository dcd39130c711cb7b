// Orientation and segment tests of plane geometry.
//
// The orientation of three points o, a, b is
//   (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x),
// twice the signed area of the triangle: positive when o -> a -> b turns
// counterclockwise (y axis up), negative clockwise, zero when the points are
// collinear or two coincide. cross2 evaluates it in the arithmetic of the
// coordinates given; xcross evaluates it on exact rationals, and every yes-or-no
// decision of the plane procedures (collinear, turning direction, crossing,
// touching) is taken on xcross.
//
// A point is anything the runtime subscripts with 0 and 1 (items beyond are
// ignored). Arguments are borrowed; every subscript, - * < <= is the runtime's
// operation, each - * < <= taking one work step (== takes none), and the first
// runtime error is returned unchanged.
#pragma once

#include <gmpxx.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/frame.hpp"

namespace merido {

// The work of one orientation (cross2, xcross, xcross_sign): five
// subtractions and two multiplications.
inline constexpr std::uint64_t kOrientationSteps = 7 * kOperatorSteps;

// The orientation in the runtime arithmetic of the coordinates: a float for
// floats, an int for ints, a Fraction for Fractions. Seven work steps.
PyResult cross2(const PyValue& o, const PyValue& a, const PyValue& b);

// The orientation on the to_fraction of each coordinate, as a Fraction. A float
// counts as the decimal it prints as, so points collinear in decimal terms
// (0.1, 0.2), (0.2, 0.5), (0.4, 1.1) give exactly 0 where float arithmetic
// leaves a residue. The coordinates are converted in the order o, a, b, x before
// y; seven work steps, as cross2.
PyResult xcross(const PyValue& o, const PyValue& a, const PyValue& b);

// The sign of xcross(o, a, b): -1, 0 or 1, with the same seven work steps and
// the same errors. For points of floats (or ints within 2^53) the sign is first
// read off the float evaluation when that is farther from zero than its error
// bound; the bound covers the float rounding and the distance between each
// float and the decimal it prints as (subnormals included), so the sign is the
// exact one. Near either end of the float range the evaluation runs on the
// coordinates scaled by a power of two, which keeps the sign. Two equal points
// give 0 at once. Only an undecided case (collinear or nearly so, or
// magnitudes too far apart for one scale) computes the rationals.
PyResultOf<int> xcross_sign(const PyValue& o, const PyValue& a, const PyValue& b);

// The float filter of xcross_sign on coordinates already read, for a native
// stretch that reads each point once: filter_point gives the doubles of a point
// when the filter takes it, filter_sign the sign when the float evaluation
// decides it. Where either gives nothing, xcross_sign computes the rationals.
// Neither takes a work step.
std::optional<std::pair<double, double>> filter_point(const PyValue& p);
std::optional<int> filter_sign(double ox, double oy, double ax, double ay, double bx, double by);

// The allowance of an unscaled coordinate: a subnormal float lies within
// 2^-1075 = u 2^-1022 of its decimal, u = 2^-53; two coordinates in a sum.
inline constexpr double kFilterFloor = 0x1p-1021;

// The bound of the filter on six doubles that stand for decimals, each within
// u (|c| + floor / 2) of its decimal: the differences, products and final
// difference round within u of their results, so with S_A = |a.x| + |o.x| +
// floor and so on for the four differences the float value lies within about
// 6u (S_A S_B + S_C S_D) of the exact one. The bound takes 8u for the rounding
// of the bound itself; it holds while nothing overflowed and the sum of the
// products is far from underflow (an underflowing product is then off by far
// less than the bound). The sign when the float value is beyond the bound.
std::optional<int> bounded_sign(double ox, double oy, double ax, double ay, double bx, double by, double floor);

// One power-of-two scale for a whole point set, chosen from its largest
// coordinate magnitude, so that near either end of the float range the filter
// decides without rescaling each triple (scaling keeps the orientation's
// sign). In the middle of the range it changes nothing. Scaling up is exact;
// scaling down may round a coordinate into the subnormals, which the larger
// allowance covers.
class FilterScale {
 public:
  explicit FilterScale(double largest);
  bool shifts() const { return shift_ != 0; }
  // c * 2^shift, correctly rounded: two exact factors, since 2^shift itself
  // may lie beyond the doubles when scaling up.
  double of(double c) const { return c * first_ * second_; }
  double floor() const { return floor_; }
  // A point's scaled doubles, when the filter reads it (as filter_point).
  std::optional<std::pair<double, double>> point(const PyValue& p) const;
  // The exact sign of the orientation of three points read by point(), or
  // nothing when the float evaluation leaves it open.
  std::optional<int> sign(double ox, double oy, double ax, double ay, double bx, double by) const;

 private:
  int shift_ = 0;
  double first_ = 1.0, second_ = 1.0;
  double floor_ = kFilterFloor;
};

// A coordinate as the decimal it prints as, mantissa x 10^scale: a float's
// shortest round-trip digits (at most 17, so the mantissa fits 64 bits), an int
// as itself. Zero has the mantissa 0.
struct Decimal {
  std::int64_t mantissa = 0;
  int scale = 0;
};
Decimal decimal_of(double x);

// The exact sign of the orientation of six decimals, computed on integers
// when the six mantissas brought to their smallest scale stay below 2^61 (so
// that the products fit 128 bits): the sign of the same rational as xcross,
// the common power of ten set aside. Nothing when they do not fit (decimals of
// very different scales or of 17 digits a unit apart in scale).
std::optional<int> decimal_sign(const std::array<Decimal, 6>& c);

// The decimals of a whole list of coordinates as integers at their smallest
// scale, each below 2^61 in magnitude, so that the orientation of any three
// points is exact in 128 bits (as decimal_sign computes it); nothing when one
// does not fit.
std::optional<std::vector<std::int64_t>> integer_frame(const std::vector<double>& coordinates);

// bounded_sign(a, b, p) for one directed edge a -> b and many points p, with
// the parts that depend on a and b alone computed once: the same difference
// and products in the same order, so the same decisions up to the rounding
// of the bound.
class EdgeSide {
 public:
  EdgeSide(double ax, double ay, double bx, double by, double floor)
      : ax_(ax),
        ay_(ay),
        ex_(bx - ax),
        ey_(by - ay),
        sx_(std::fabs(bx) + std::fabs(ax) + floor),
        sy_(std::fabs(by) + std::fabs(ay) + floor),
        fx_(std::fabs(ax) + floor),
        fy_(std::fabs(ay) + floor) {}

  std::optional<int> sign(double px, double py) const {
    const double det = ex_ * (py - ay_) - ey_ * (px - ax_);
    const double scale = sx_ * (std::fabs(py) + fy_) + sy_ * (std::fabs(px) + fx_);
    if (!std::isfinite(det) || !std::isfinite(scale) || !(scale >= 0x1p-960)) return std::nullopt;
    const double bound = 8.0 * 0x1p-53 * scale;
    if (det > bound) return 1;
    if (det < -bound) return -1;
    return std::nullopt;
  }

 private:
  double ax_, ay_, ex_, ey_, sx_, sy_, fx_, fy_;
};

// ---- the decimals as rationals ----
//
// For the procedures' own exact steps (a parameter whose float formula
// overflows, a general-position test): the rationals of the inputs as
// written.

// The exact rational of a number as to_fraction makes it (a float at its
// shortest decimal text); its error for a value that is no finite number.
PyResultOf<mpq_class> exact_of(const PyValue& x);

// The parameter c1 / (c1 - c2) at which the segment from p to q crosses the
// line from a to b, c1 and c2 being the orientations of (a, b, p) and of
// (a, b, q) on the exact rationals of the coordinates (as exact_of makes
// them, read in the order a, b, p, q), rounded once to the nearest double
// (an infinity beyond the floats); 0.0 where c1 = c2. A clipping step whose
// float orientations overflow takes its parameter here. Counts no work; the
// first error of a subscript or of exact_of is returned.
PyResultOf<double> exact_crossing_parameter(const PyValue& a, const PyValue& b, const PyValue& p, const PyValue& q);

// ---- exact predicates on points of Fractions ----
//
// A point of Fractions is an (x, y) tuple of two of the runtime's Fractions
// (the decimals of a float point, as to_fraction makes them). A native
// stretch that stands for a counted loop over such points decides with these
// what that loop's exact arithmetic would: the points are read once, and
// each predicate takes them by their positions in the list. They take no
// work step and cannot fail.
class FractionPoints {
 public:
  // The points of a list; nothing where an item is no point of Fractions.
  // Their Fractions are read in place: the list must outlive the result.
  static std::optional<FractionPoints> of(const std::vector<PyValue>& points);

  std::size_t size() const { return x_.size(); }
  // The sign of (b.x - a.x) (c.y - a.y) - (b.y - a.y) (c.x - a.x).
  int orientation_sign(std::size_t a, std::size_t b, std::size_t c) const;
  // The sign of the in-circle determinant of a, b and c with d as origin
  // (rows (p.x - d.x, p.y - d.y, (p.x - d.x)^2 + (p.y - d.y)^2) for p = a,
  // b, c): 0 exactly when the four points lie on one circle (or a, b and c
  // on one line through d).
  int incircle_sign(std::size_t a, std::size_t b, std::size_t c, std::size_t d) const;

 private:
  FractionPoints() = default;
  std::vector<const mpq_class*> x_, y_;
  // Scratch rationals, made once for the many predicates of one stretch.
  mutable mpq_class t1_, t2_, t3_;
  mutable std::array<std::array<mpq_class, 3>, 3> e_;
};

// float(q * 2^k) of an exact value, rounded once (an infinity beyond the
// largest float): the float a procedure working at a figure's scale 2^k
// takes of a square, a product or a quotient computed exactly (k then counts
// twice or once). An int or a Fraction is scaled exactly before the
// rounding, a float is times_power_of_two; other kinds fail as float() does.
// Counts no work, as float() does not.
PyResult float_times_power_of_two(const PyValue& q, int k);

// 1 - cos(x) of a double x, computed at 128 bits as 2 sin^2(x / 2) and
// rounded once: the law of cosines for a small angle (or one near a whole
// turn), where 1 - math.cos(x) keeps only the digits the cosine leaves
// below 1. Counts no work.
double one_minus_cos(double x);

// Whether p lies on the closed segment from a to b: collinear by xcross, then
// inside the bounding box of the segment, compared on the coordinates as given.
// A bool value.
PyResult on_segment(const PyValue& p, const PyValue& a, const PyValue& b);

// Whether the closed segments p1p2 and p3p4 have a point in common: a proper
// crossing, an end point on the other segment, a shared end point or a
// collinear overlap all count. A bool value.
PyResult segments_intersect(const PyValue& p1, const PyValue& p2, const PyValue& p3, const PyValue& p4);

// ---- vertices whose float formulas lose digits ----
//
// A figure small beside its coordinates loses digits in every coordinate
// difference and every shoelace product its float formulas take: each
// coordinate lies up to half a unit in its last place from its decimal, and
// that error stays absolute while the difference or the area is small. A
// polygon's validation asks these before it refuses a float area of 0.

// Whether the float differences of two points (x, y) may be off by more
// than 2^-45 of their separation: the points differ and their larger
// coordinate difference is below 2^-7 of their largest coordinate magnitude
// (each float within 2^-53 of its decimal, relative).
bool separation_loses_digits(std::pair<double, double> p, std::pair<double, double> q);

// Whether a vertex list (items of floats or ints) has two such points along
// an edge of the closed polygon or as a vertex and the first. Points of
// other kinds never do.
bool vertices_lose_digits(const PyValue& points);

// Whether the float shoelace sum of a vertex list may be off by more than
// 2^-44 of itself: the sum of the products' magnitudes is 2^7 times the
// magnitude of the sum or more (each product within 2^-51 of the exact one,
// counting the decimals of both factors and the rounding). Not for products
// that overflow or come near the underflow: the procedures' refusals and
// scaled routes take those.
bool shoelace_loses_digits(const PyValue& points);

// The work of segments_intersect's four sides, taken before any test.
inline constexpr std::uint64_t kSegmentSidesSteps = 4 * kOrientationSteps;

// The value of segments_intersect's test for a proper crossing of one pair of
// sides, (d > 0 and e < 0) or (d < 0 and e > 0) on their signs, with the work
// of its comparisons, evaluated left to right with short-circuits.
struct OppositeSigns {
  bool opposite = false;
  std::uint64_t steps = 0;
};
constexpr OppositeSigns opposite_signs_steps(int d, int e) {
  if (d > 0) return e < 0 ? OppositeSigns{true, 2 * kOperatorSteps} : OppositeSigns{false, 3 * kOperatorSteps};
  if (d < 0) return {e > 0, 3 * kOperatorSteps};
  return {false, 2 * kOperatorSteps};
}

}  // namespace merido
