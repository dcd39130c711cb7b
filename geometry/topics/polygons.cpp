#include "geometry/topics/polygons.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pymethods.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/float_ball.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/frame/hull.hpp"
#include "geometry/frame/polygon.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/vertex.hpp"

namespace merido {

using namespace frame;

namespace {

// ---- the small steps every vertex-list procedure takes ----

// The vertex list of the input `points`: at least 3 points, no upper bound
// (the validator has its own).
PyResult read_vertices(const PyValue& values) {
  return read_points_2d(values, text("points"), integer(3), PyValue::none());
}

// (i + 1) % n: the + is a counted step, the % is not.
PyResult next_index(const PyValue& i, const PyValue& n) { return py_mod(TRY(py_add(i, integer(1))), n); }

// p[k] of a point.
PyResult coord(const PyValue& p, std::int64_t k) { return py_getitem(p, integer(k)); }

// The vertex count of a list the reader made, for the counted loops.
std::int64_t count_of(const PyValue& n) { return n.as_int(); }

// A vertex list whose products leave the double range. The moments of the
// centroid multiply three coordinate differences and the angles two, so
// beyond some magnitude they overflow to inf and NaN, and below it they
// underflow to 0 (a centroid then collapses onto the first vertex). Scaled by a
// power of two, every step gives the same digits as on an unbounded exponent,
// and a centroid scales back exactly; angles do not change. `extent` is the
// largest difference the procedure multiplies: of each vertex from the first
// for the centroid, along each edge for the angles.
struct Scaled {
  PyValue points;
  double factor;  // the scaled coordinates are the given ones times this
};

std::optional<Scaled> scaled_when_beyond(const PyValue& pts, bool from_first, int limit) {
  const std::vector<PyValue>& v = pts.list_items();
  double largest = 0.0, extent = 0.0;
  for (std::size_t k = 0; k < v.size(); ++k) {
    const std::vector<PyValue>& p = v[k].tuple_items();
    const std::vector<PyValue>& q = v[from_first ? 0 : (k + 1) % v.size()].tuple_items();
    if (!p[0].is_float() || !p[1].is_float() || !q[0].is_float() || !q[1].is_float()) return std::nullopt;
    largest = std::max({largest, std::fabs(p[0].as_float()), std::fabs(p[1].as_float())});
    extent = std::max({extent, std::fabs(p[0].as_float() - q[0].as_float()),
                       std::fabs(p[1].as_float() - q[1].as_float())});
  }
  if (extent == 0.0 || (extent >= std::ldexp(1.0, -limit) && extent <= std::ldexp(1.0, limit))) return std::nullopt;
  const double factor = std::ldexp(1.0, -std::ilogb(largest));
  std::vector<PyValue> scaled;
  scaled.reserve(v.size());
  for (const PyValue& p : v) {
    scaled.push_back(tuple_of({num(p.tuple_items()[0].as_float() * factor), num(p.tuple_items()[1].as_float() * factor)}));
  }
  return Scaled{list_of(std::move(scaled)), factor};
}

// ---- exact decisions ----
//
// The float shoelace sum of a small polygon far from the origin, or of a thin
// one, may cancel to the wrong sign, and the float turn at a nearly straight
// vertex may take the wrong side. The words and counts a reply shows are
// decided exactly instead, natively, without work steps of their own.

// The orientation of a simple polygon on its decimals: 1 counterclockwise, -1
// clockwise. It is the turn at the lowest vertex (the leftmost of the
// lowest), a vertex of the hull where the boundary turns as it does around
// the whole polygon; that turn is never straight, since a straight one would
// have a neighbour lower, or level and further left. Floats order as the
// decimals they print as.
PyResultOf<int> exact_orientation(const PyValue& pts) {
  const std::vector<PyValue>& v = pts.list_items();
  const std::size_t n = v.size();
  const auto at = [&](std::size_t k, std::size_t axis) {
    return float_operand(v[k].tuple_items()[axis]).value_or(0.0);
  };
  std::size_t low = 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (at(k, 1) < at(low, 1) || (at(k, 1) == at(low, 1) && at(k, 0) < at(low, 0))) low = k;
  }
  const int turn = TRY(uncounted([&] { return xcross_sign(v[(low + n - 1) % n], v[low], v[(low + 1) % n]); }));
  return turn < 0 ? -1 : 1;
}

// The shown values of a vertex list are its points' decimals.
constexpr std::pair<std::string_view, int> kPolygonPoints[] = {{"points", 2}};

// ---- formulas over either number type ----

template <class N>
using Point2 = std::array<N, 2>;

// Twice the signed shoelace area, each vertex taken relative to the first:
// the same exact value, and a float certificate that keeps the digits of a
// polygon away from the origin.
template <class N>
N twice_signed_area(const std::vector<Point2<N>>& p) {
  const N x0 = p[0][0], y0 = p[0][1];
  N sum = 0.0;
  for (std::size_t k = 1; k + 1 < p.size(); ++k) {
    sum = sum + ((p[k][0] - x0) * (p[k + 1][1] - y0) - (p[k + 1][0] - x0) * (p[k][1] - y0));
  }
  return sum;
}

// |a - b| / max(1, |a|, |b|), the rel_diff a check scores a pair with.
template <class N>
N rel_of(const N& a, const N& b) {
  return abs(a - b) / larger(N(1.0), larger(abs(a), abs(b)));
}

}  // namespace

// ---- polygon_area ----

PyResult polygon_area(PyValue points) {
  const PyValue pts = TRY(read_vertices(points));
  TRY(validate_polygon(pts, text("points")));
  const PyValue signed_area = TRY(shoelace_area(pts));
  if (!std::isfinite(signed_area.as_float())) return refuse_beyond_float("points", "area", msg::area_bound);
  const PyValue area = TRY(py_abs(signed_area));
  const PyValue perimeter = TRY(edge_lengths(pts, PyValue::from_bool(true)));
  if (!is_finite_float(perimeter)) return refuse_beyond_float("points", "perimeter", msg::area_bound);
  // Validation refused a zero sum, so "clockwise" means a negative one. The
  // comparison is the procedure's step; the word is the exact orientation's,
  // which the float sum of a small polygon far out may get wrong.
  TRY(py_lt(integer(0), signed_area));
  const bool ccw = TRY(exact_orientation(pts)) > 0;
  const PyValue orientation = text(ccw ? "counterclockwise" : "clockwise");
  return result_dict({{"area", area}, {"perimeter", perimeter}, {"orientation", orientation}});
}

namespace {

PyResult polygon_area_residual(const PyValue& inputs, const PyValue& outputs) {
  const PyValue pts = TRY(read_vertices(TRY(item(inputs, "points"))));
  const PyValue n = TRY(py_len(pts));
  // 1. The signed area by trapezoids: -fsum((x_j - x_i)(y_i + y_j)) / 2.
  std::vector<PyValue> trapezoids;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const PyValue i = integer(k);
    const PyValue j = TRY(next_index(i, n));
    const auto [xi, yi] = TRY(unpack<2>(TRY(py_getitem(pts, i))));
    const auto [xj, yj] = TRY(unpack<2>(TRY(py_getitem(pts, j))));
    const PyValue dx = TRY(py_sub(xj, xi));
    const PyValue sy = TRY(py_add(yi, yj));
    trapezoids.push_back(TRY(py_mul(dx, sy)));
  }
  const PyValue negated = TRY(py_neg(TRY(py_math_fsum(list_of(std::move(trapezoids))))));
  const PyValue a = TRY(py_truediv(negated, integer(2)));
  // 2. The scale of the coordinates: far from the origin the shoelace terms
  // cancel, and the area can only be trusted to a millionth of this.
  std::vector<PyValue> magnitudes;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const auto [x, y] = TRY(unpack<2>(TRY(py_getitem(pts, integer(k)))));
    magnitudes.push_back(TRY(py_add(TRY(py_abs(x)), TRY(py_abs(y)))));
  }
  const PyValue total = TRY(py_math_fsum(list_of(std::move(magnitudes))));
  // Beyond about 1e151 the square overflows; (total / n) * total is the
  // same scale without it.
  PyResult square = py_pow(total, integer(2));
  const PyValue scale = square.is_error() && square.error().kind == PyErrorKind::Overflow
                            ? TRY(py_mul(TRY(py_truediv(total, n)), total))
                            : TRY(py_truediv(TRY(std::move(square)), n));
  // 3. The area's error.
  const PyValue area_gap = TRY(py_abs(TRY(py_sub(TRY(item(outputs, "area")), TRY(py_abs(a))))));
  const PyValue area_floor = TRY(max_of({num(1.0), TRY(py_abs(a)), TRY(py_mul(scale, num(1e-6)))}));
  const PyValue e_area = TRY(py_truediv(area_gap, area_floor));
  // 4. The perimeter by hypot, where the solve used dist.
  std::vector<PyValue> lengths;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const PyValue i = integer(k);
    const PyValue j = TRY(next_index(i, n));
    const auto [xi, yi] = TRY(unpack<2>(TRY(py_getitem(pts, i))));
    const auto [xj, yj] = TRY(unpack<2>(TRY(py_getitem(pts, j))));
    const frame::Values legs{TRY(py_sub(xj, xi)), TRY(py_sub(yj, yi))};
    lengths.push_back(TRY(py_math_hypot(legs)));
  }
  const PyValue p = TRY(py_math_fsum(list_of(std::move(lengths))));
  const PyValue e_perimeter = TRY(rel_diff(TRY(item(outputs, "perimeter")), p));
  // 5. The orientation word: wrong costs 1.
  const bool ccw = py_truthy(TRY(py_lt(integer(0), a)));
  const PyValue expected = text(ccw ? "counterclockwise" : "clockwise");
  const PyValue e_orientation = num(py_eq(TRY(item(outputs, "orientation")), expected) ? 0.0 : 1.0);
  return max_of({e_area, e_perimeter, e_orientation});
}

}  // namespace

PyResult check_polygon_area(PyValue inputs, PyValue outputs) { return polygon_area_residual(inputs, outputs); }

namespace {

// The area and perimeter on the decimals, and the orientation decided by
// the sign of the area. Both measures move with nothing.
template <class N>
void polygon_area_values(ShownValues<N>& s) {
  const std::vector<Point2<N>> p = s.points2("points");
  if (p.size() < 3) return;
  const N twice = twice_signed_area(p);
  const int side = s.sign(twice);
  if (side == 0) return;
  s.label("orientation", side > 0 ? "counterclockwise" : "clockwise");
  s.value("area", (side > 0 ? twice : -twice) / 2.0);
  N perimeter = distance2(p.back(), p[0]);
  for (std::size_t k = 0; k + 1 < p.size(); ++k) perimeter = perimeter + distance2(p[k], p[k + 1]);
  s.value("perimeter", perimeter);
}

// The check's relation on the decimals: the area by trapezoids against its
// floor of 1, itself and a millionth of the coordinates' scale, the perimeter
// edge by edge, the orientation by the trapezoids' sign. The trapezoids are
// taken with every y relative to the first vertex's, which changes none of
// their sum (the x steps of a closed polygon add up to 0) and keeps the
// digits of a small polygon far from the origin.
template <class N>
void polygon_area_relation(ShownCheck<N>& c) {
  const std::vector<Point2<N>> p = c.points2("points");
  const std::size_t n = p.size();
  if (n < 3) {
    c.holds(false);
    return;
  }
  const N y0 = p[0][1];
  N trapezoids = 0.0, total = 0.0, perimeter = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point2<N>& a = p[i];
    const Point2<N>& b = p[i + 1 == n ? 0 : i + 1];
    trapezoids = trapezoids + (b[0] - a[0]) * ((a[1] - y0) + (b[1] - y0));
    total = total + (abs(a[0]) + abs(a[1]));
    perimeter = perimeter + distance2(a, b);
  }
  const N a = -trapezoids / 2.0;
  const N scale = total * total / static_cast<double>(n);
  const N floor = larger(N(1.0), larger(abs(a), scale * 1e-6));
  c.at_most(abs(c.output("area") - abs(a)), N(kResidualThreshold) * floor);
  c.close(c.output("perimeter"), perimeter);
  const int side = c.sign(a);
  if (side == 0) return;
  const PyValue& shown = c.shown_value("orientation");
  c.holds(shown.is_str() && shown.as_str() == (side > 0 ? "counterclockwise" : "clockwise"));
}

constexpr std::string_view kAreaMoves[] = {"area", "perimeter"};
constexpr ShownMove kAreaMove{{}, kPolygonPoints, kAreaMoves};
constexpr ShownFormulas kPolygonAreaShown{polygon_area_values<FloatBall>, polygon_area_values<ExactNumber>,
                                          &kAreaMove,
                                          {polygon_area_relation<FloatBall>, polygon_area_relation<ExactNumber>}};

}  // namespace

// ---- polygon_centroid ----

PyResult polygon_centroid(PyValue points) {
  PyValue pts = TRY(read_vertices(points));
  TRY(validate_polygon(pts, text("points")));
  const PyValue given = pts;
  const PyValue n = TRY(py_len(pts));
  // Moments beyond the double range: the centroid of the scaled polygon,
  // scaled back.
  const std::optional<Scaled> scaled = scaled_when_beyond(pts, true, 333);
  if (scaled) pts = scaled->points;
  PyValue a = num(0.0), sx = num(0.0), sy = num(0.0);
  // The moments are taken relative to the first vertex, so that polygons far
  // from the origin keep their digits.
  const auto [x0, y0] = TRY(unpack<2>(TRY(py_getitem(pts, integer(0)))));
  std::vector<PyValue> shifted;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const auto [x, y] = TRY(unpack<2>(TRY(py_getitem(pts, integer(k)))));
    const PyValue rx = TRY(py_sub(x, x0));
    const PyValue ry = TRY(py_sub(y, y0));
    shifted.push_back(tuple_of({rx, ry}));
  }
  const PyValue rel = list_of(std::move(shifted));
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const PyValue i = integer(k);
    const PyValue j = TRY(next_index(i, n));
    const auto [xi, yi] = TRY(unpack<2>(TRY(py_getitem(rel, i))));
    const auto [xj, yj] = TRY(unpack<2>(TRY(py_getitem(rel, j))));
    const PyValue first = TRY(py_mul(xi, yj));
    const PyValue second = TRY(py_mul(xj, yi));
    const PyValue w = TRY(py_sub(first, second));
    a = TRY(py_iadd(a, w));
    sx = TRY(py_iadd(sx, TRY(py_mul(TRY(py_add(xi, xj)), w))));
    sy = TRY(py_iadd(sy, TRY(py_mul(TRY(py_add(yi, yj)), w))));
  }
  // Moments whose float sum of w comes out 0 (products that underflow or
  // cancel; the exact area is not 0, validation saw to that): after the
  // steps the two quotients would take, the first vertex stands in for the
  // centroid, whose shown digits are the exact centroid's (the shown values
  // replace every float whose digits are not those).
  if (py_eq(a, integer(0))) {
    for (int k = 0; k < 6; ++k) TRY(work_tick());
    const auto [gx, gy] = TRY(unpack<2>(TRY(py_getitem(given, integer(0)))));
    return result_dict({{"cx", gx}, {"cy", gy}});
  }
  // 3A is formed afresh for each coordinate; the first vertex comes back last.
  PyValue cx = TRY(py_add(TRY(py_truediv(sx, TRY(py_mul(integer(3), a)))), x0));
  PyValue cy = TRY(py_add(TRY(py_truediv(sy, TRY(py_mul(integer(3), a)))), y0));
  if (scaled) {
    cx = num(cx.as_float() / scaled->factor);
    cy = num(cy.as_float() / scaled->factor);
  }
  return result_dict({{"cx", cx}, {"cy", cy}});
}

namespace {

PyResult polygon_centroid_residual(const PyValue& inputs, const PyValue& outputs) {
  PyValue pts = TRY(read_vertices(TRY(item(inputs, "points"))));
  PyValue cx = TRY(item(outputs, "cx"));
  PyValue cy = TRY(item(outputs, "cy"));
  const PyValue n = TRY(py_len(pts));
  // Moments beyond the double range: the same test on the scaled polygon and
  // point, with the unit length scaled as well, so that the ratio is the
  // unscaled one.
  PyValue unit = num(1.0);
  if (const std::optional<Scaled> scaled = scaled_when_beyond(pts, true, 333); scaled && cx.is_float() && cy.is_float()) {
    pts = scaled->points;
    cx = num(cx.as_float() * scaled->factor);
    cy = num(cy.as_float() * scaled->factor);
    unit = num(scaled->factor);
  }
  PyValue a = num(0.0), sx = num(0.0), sy = num(0.0);
  // The reach of the polygon around the claimed point, in the larger axis.
  std::vector<PyValue> reaches;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const auto [x, y] = TRY(unpack<2>(TRY(py_getitem(pts, integer(k)))));
    const PyValue ax = TRY(py_abs(TRY(py_sub(x, cx))));
    const PyValue ay = TRY(py_abs(TRY(py_sub(y, cy))));
    reaches.push_back(TRY(max_of({ax, ay})));
  }
  const PyValue r = TRY(max_of({list_of(std::move(reaches))}));
  // The fan of triangles (claimed point, edge): its area and moments about
  // the claimed point.
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const PyValue i = integer(k);
    const PyValue j = TRY(next_index(i, n));
    const auto [xi, yi] = TRY(unpack<2>(TRY(py_getitem(pts, i))));
    const auto [xj, yj] = TRY(unpack<2>(TRY(py_getitem(pts, j))));
    const PyValue ux = TRY(py_sub(xi, cx));
    const PyValue uy = TRY(py_sub(yi, cy));
    const PyValue vx = TRY(py_sub(xj, cx));
    const PyValue vy = TRY(py_sub(yj, cy));
    const PyValue first = TRY(py_mul(ux, vy));
    const PyValue second = TRY(py_mul(vx, uy));
    const PyValue t = TRY(py_truediv(TRY(py_sub(first, second)), integer(2)));
    a = TRY(py_iadd(a, t));
    sx = TRY(py_iadd(sx, TRY(py_truediv(TRY(py_mul(TRY(py_add(ux, vx)), t)), integer(3)))));
    sy = TRY(py_iadd(sy, TRY(py_truediv(TRY(py_mul(TRY(py_add(uy, vy)), t)), integer(3)))));
  }
  // Sx / A and Sy / A are the fan centroid's offsets from the claimed point.
  const PyValue offset = TRY(max_of({TRY(py_abs(sx)), TRY(py_abs(sy))}));
  const PyValue denominator = TRY(py_mul(TRY(py_abs(a)), TRY(max_of({r, unit}))));
  return py_truediv(offset, denominator);
}

}  // namespace

PyResult check_polygon_centroid(PyValue inputs, PyValue outputs) { return polygon_centroid_residual(inputs, outputs); }

namespace {

// The centroid on the decimals: the area-weighted moments of the fan around
// the first vertex, over three times its area. The centroid moves with its
// polygon, so it takes no move: its digits are those of its own magnitude.
template <class N>
void polygon_centroid_values(ShownValues<N>& s) {
  const std::vector<Point2<N>> p = s.points2("points");
  if (p.size() < 3) return;
  const N x0 = p[0][0], y0 = p[0][1];
  N a = 0.0, sx = 0.0, sy = 0.0;
  for (std::size_t k = 1; k + 1 < p.size(); ++k) {
    const N xi = p[k][0] - x0, yi = p[k][1] - y0, xj = p[k + 1][0] - x0, yj = p[k + 1][1] - y0;
    const N w = xi * yj - xj * yi;
    a = a + w;
    sx = sx + (xi + xj) * w;
    sy = sy + (yi + yj) * w;
  }
  s.value("cx", x0 + sx / (3.0 * a));
  s.value("cy", y0 + sy / (3.0 * a));
}

// The check's relation: the fan of triangles from the claimed centroid to
// each edge has its own centroid there, its moments about that point within
// 1e-9 of its area times the polygon's reach around it (at least 1).
template <class N>
void polygon_centroid_relation(ShownCheck<N>& c) {
  const std::vector<Point2<N>> p = c.points2("points");
  const std::size_t n = p.size();
  if (n < 3) {
    c.holds(false);
    return;
  }
  const N cx = c.output("cx"), cy = c.output("cy");
  N reach = 0.0, a = 0.0, sx = 0.0, sy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point2<N>& q = p[i];
    const Point2<N>& r = p[i + 1 == n ? 0 : i + 1];
    const N ux = q[0] - cx, uy = q[1] - cy, vx = r[0] - cx, vy = r[1] - cy;
    reach = larger(reach, larger(abs(ux), abs(uy)));
    const N t = (ux * vy - vx * uy) / 2.0;
    a = a + t;
    sx = sx + (ux + vx) * t / 3.0;
    sy = sy + (uy + vy) * t / 3.0;
  }
  c.at_most(larger(abs(sx), abs(sy)), N(kResidualThreshold) * abs(a) * larger(reach, N(1.0)));
}

constexpr ShownFormulas kPolygonCentroidShown{polygon_centroid_values<FloatBall>,
                                              polygon_centroid_values<ExactNumber>,
                                              nullptr,
                                              {polygon_centroid_relation<FloatBall>,
                                               polygon_centroid_relation<ExactNumber>}};

}  // namespace

// ---- polygon_interior_angles ----

namespace {

// The neighbours of vertex i: pts[i - 1] (the last one for i = 0), pts[i] and
// pts[(i + 1) % n]; both index steps are counted.
struct Corner {
  PyValue a, b, c;
};

PyResultOf<Corner> corner(const PyValue& pts, const PyValue& i, const PyValue& n) {
  PyValue a = TRY(py_getitem(pts, TRY(py_sub(i, integer(1)))));
  PyValue b = TRY(py_getitem(pts, i));
  PyValue c = TRY(py_getitem(pts, TRY(next_index(i, n))));
  return Corner{std::move(a), std::move(b), std::move(c)};
}

// 1 for a counterclockwise polygon, -1 for a clockwise one.
PyResult orientation_sign(const PyValue& pts) {
  const PyValue area = TRY(shoelace_area(pts));
  if (py_truthy(TRY(py_lt(integer(0), area)))) return integer(1);
  return py_neg(integer(1));
}

// The count of angles above 180 degrees: sum(1 for a in angles if 180 < a).
PyResult reflex_count(const PyValue& angles) {
  std::vector<PyValue> ones;
  PyIter it = TRY(py_iter(angles));
  while (std::optional<PyValue> a = py_iter_next(it)) {
    if (py_truthy(TRY(py_lt(integer(180), *a)))) ones.push_back(integer(1));
  }
  return py_sum(list_of(std::move(ones)));
}

// The smallest double that shows as more than 180 at 12 digits, and the
// midpoint below it: an exact angle is shown above 180 exactly when it lies
// above that midpoint (its nearest double is then that double or a larger
// one; exactly on it, which no angle of decimals is, it would round to even).
// The midpoint is the double below plus half the gap, a power of two: a sum
// each instance takes exactly, or within its ball.
struct ShownAbove180 {
  double below, half_gap;
};

ShownAbove180 shown_above_180() {
  double t = 180.0000000005;
  while (rounded_to_12_digits(t) > 180.0) t = std::nextafter(t, 0.0);
  while (rounded_to_12_digits(t) <= 180.0) t = std::nextafter(t, 400.0);
  const double below = std::nextafter(t, 0.0);
  return {below, (t - below) / 2.0};
}

// Whether a number is nearer to being positive than negative, for a choice
// between two forms of one value: a ball's middle, an exact number's ends.
bool leans_positive(const FloatBall& x) { return x.mid > 0.0; }
bool leans_positive(const ExactNumber& x) {
  const std::optional<std::pair<double, double>> e = x.nearest_ends();
  return e && e->first + e->second > 0.0;
}

// The interior angle at every vertex on the decimals: 180 less the turn from
// the edge arriving to the edge leaving, the turn positive towards the
// interior by the orientation's sign. Where the edges meet at less than a
// right angle, the same angle is taken as the turn from the reversed
// arriving edge, atan2(t, -d), and 360 more for a reflex vertex: so that no
// angle near 0 or 360 is the difference of 180 and a turn near it, and no
// atan2 is taken near its cut. Which of the two is taken decides nothing:
// they are the same number. The reflex count is of the angles shown above
// 180; the sum is (n - 2) 180.
template <class N>
void polygon_interior_angles_values(ShownValues<N>& s) {
  const std::vector<Point2<N>> p = s.points2("points");
  const std::size_t n = p.size();
  if (n < 3) return;
  const int orientation = s.sign(twice_signed_area(p));
  if (orientation == 0) return;
  static const ShownAbove180 above = shown_above_180();
  const N threshold = N(above.below) + N(above.half_gap);
  std::int64_t reflex = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Point2<N>& a = p[(k + n - 1) % n];
    const Point2<N>& b = p[k];
    const Point2<N>& c = p[(k + 1) % n];
    const N ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - b[0], vy = c[1] - b[1];
    const N cross = ux * vy - uy * vx;
    const N turning = orientation > 0 ? cross : -cross;
    const N dot = ux * vx + uy * vy;
    int side = 1;
    if (!leans_positive(dot)) {
      side = s.sign(turning);
      if (side == 0) return;
    }
    const N interior = leans_positive(dot) ? 180.0 - atan2_degrees(turning, dot)
                       : side > 0          ? atan2_degrees(turning, -dot)
                                           : 360.0 + atan2_degrees(turning, -dot);
    s.item("angles", k, interior);
    if (s.sign(interior - threshold) > 0) ++reflex;
  }
  s.value("angle_sum", 180.0 * static_cast<double>(n - 2));
  s.decision("reflex_vertices", reflex);
}

// The check's relation: as many angles as vertices, the reflex count of the
// angles shown above 180, both sums against (n - 2) 180, and every angle
// again from the cosine of the edges seen from its vertex, taken to the
// reflex side where the vertex turns away from the interior (a difference
// above 1e-7 degrees scored as its share of a full turn).
template <class N>
void polygon_interior_angles_relation(ShownCheck<N>& c) {
  const std::vector<Point2<N>> p = c.points2("points");
  const std::size_t n = p.size();
  const PyValue& listed = c.shown_value("angles");
  if (n < 3 || !listed.is_list() || listed.list_items().size() != n) {
    c.holds(false);
    return;
  }
  std::int64_t above = 0;
  for (const PyValue& angle : listed.list_items()) {
    if (frame::float_operand(angle).value_or(0.0) > 180.0) ++above;
  }
  const PyValue& reflex = c.shown_value("reflex_vertices");
  c.holds(reflex.is_int() && reflex.as_int() == above);
  const N expected = N(180.0 * static_cast<double>(n - 2));
  N sum = 0.0;
  for (std::size_t k = 0; k < n; ++k) sum = sum + c.output("angles", static_cast<std::int64_t>(k));
  c.at_most(rel_of(sum, expected) + rel_of(c.output("angle_sum"), expected), N(kResidualThreshold));
  const int orientation = c.sign(twice_signed_area(p));
  if (orientation == 0) return;
  for (std::size_t k = 0; k < n; ++k) {
    const Point2<N>& a = p[(k + n - 1) % n];
    const Point2<N>& b = p[k];
    const Point2<N>& d = p[(k + 1) % n];
    const N px = a[0] - b[0], py = a[1] - b[1], qx = d[0] - b[0], qy = d[1] - b[1];
    const N cosine = (px * qx + py * qy) / (hypot2(px, py) * hypot2(qx, qy));
    N angle = acos_degrees(larger(N(-1.0), smaller(N(1.0), cosine)));
    const int side = c.sign((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]));
    if (side * orientation < 0) angle = 360.0 - angle;
    c.at_most(abs(c.output("angles", static_cast<std::int64_t>(k)) - angle), N(kResidualThreshold) * 360.0);
  }
}

constexpr std::string_view kAngleMoves[] = {"angles"};
constexpr ShownMove kAngleMove{{}, kPolygonPoints, kAngleMoves};
constexpr ShownFormulas kInteriorAnglesShown{polygon_interior_angles_values<FloatBall>,
                                             polygon_interior_angles_values<ExactNumber>, &kAngleMove,
                                             {polygon_interior_angles_relation<FloatBall>,
                                              polygon_interior_angles_relation<ExactNumber>}};

}  // namespace

PyResult polygon_interior_angles(PyValue points) {
  PyValue pts = TRY(read_vertices(points));
  TRY(validate_polygon(pts, text("points")));
  const PyValue given = pts;
  // Products of edges beyond the double range: the angles of the scaled
  // polygon, which are the same.
  if (const std::optional<Scaled> scaled = scaled_when_beyond(pts, false, 500)) pts = scaled->points;
  const PyValue n = TRY(py_len(pts));
  const PyValue s = TRY(orientation_sign(pts));
  // The orientation on the decimals, which a shoelace sum that cancels may
  // get wrong (every float angle is then on the wrong side of 180).
  const int exact_s = TRY(exact_orientation(given));
  std::vector<PyValue> angles;
  // Whether each vertex turns away from the interior, exactly.
  std::vector<bool> reflex_turn;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const Corner v = TRY(corner(pts, integer(k), n));
    // The edge arriving at b and the edge leaving it.
    const PyValue ux = TRY(py_sub(TRY(coord(v.b, 0)), TRY(coord(v.a, 0))));
    const PyValue uy = TRY(py_sub(TRY(coord(v.b, 1)), TRY(coord(v.a, 1))));
    const PyValue vx = TRY(py_sub(TRY(coord(v.c, 0)), TRY(coord(v.b, 0))));
    const PyValue vy = TRY(py_sub(TRY(coord(v.c, 1)), TRY(coord(v.b, 1))));
    const PyValue cross_a = TRY(py_mul(ux, vy));
    const PyValue cross_b = TRY(py_mul(uy, vx));
    const PyValue cross = TRY(py_sub(cross_a, cross_b));
    // The sign makes a turn towards the interior positive in either orientation.
    const PyValue turning = TRY(py_mul(s, cross));
    const PyValue dot_x = TRY(py_mul(ux, vx));
    const PyValue dot_y = TRY(py_mul(uy, vy));
    const PyValue dot = TRY(py_add(dot_x, dot_y));
    const PyValue turn = TRY(py_math_call("degrees", TRY(py_math_atan2(turning, dot))));
    const PyValue interior = TRY(py_sub(num(180.0), turn));
    // Rounded here: the binder leaves the items of a list as they are, and the
    // reflex count below reads the rounded angles.
    angles.push_back(TRY(round_outputs(interior)));
    const auto u = static_cast<std::size_t>(k);
    const std::vector<PyValue>& g = given.list_items();
    const std::size_t m = g.size();
    const int side = TRY(uncounted([&] { return xcross_sign(g[(u + m - 1) % m], g[u], g[(u + 1) % m]); }));
    reflex_turn.push_back(side * exact_s < 0);
  }
  const PyValue angle_list = list_of(std::move(angles));
  const PyValue angle_sum = TRY(py_float(TRY(py_mul(TRY(py_sub(n, integer(2))), integer(180)))));
  TRY(reflex_count(angle_list));
  // The count is of the angles shown above 180: the vertices that turn away
  // from the interior, exactly, but for one whose angle rounds to 180. A
  // float orientation or turn of the wrong sign (a shoelace sum that
  // cancels, a nearly straight vertex, edges that keep the coordinates' last
  // places far out) puts a float angle on the wrong side of 180; the shown
  // values replace it by the exact angle's digits.
  std::int64_t reflex = 0;
  bool doubt = false;
  for (std::size_t k = 0; k < reflex_turn.size(); ++k) {
    const bool above = frame::float_operand(angle_list.list_items()[k]).value_or(0.0) > 180.0;
    if (reflex_turn[k] && above) ++reflex;
    doubt = doubt || (reflex_turn[k] && !above);
  }
  PyValue result = result_dict({{"angles", angle_list}, {"angle_sum", angle_sum}, {"reflex_vertices", integer(reflex)}});
  if (!doubt) return result;
  // A vertex that turns away from the interior whose float angle is not
  // above 180 (a float turn or orientation of the wrong sign, products that
  // leave the floats): the count is read off the angles as they will be
  // shown, settled here as the reply settles them.
  static constexpr BinderParam kPoints[] = {"points"};
  const PyValue settled = settle_shown(kInteriorAnglesShown, ShownInputs(kPoints, std::span(&points, 1)), result);
  reflex = 0;
  for (const PyValue& a : TRY(item(settled, "angles")).list_items()) {
    if (frame::float_operand(a).value_or(0.0) > 180.0) ++reflex;
  }
  return result_dict({{"angles", angle_list}, {"angle_sum", angle_sum}, {"reflex_vertices", integer(reflex)}});
}

namespace {

PyResult interior_angles_residual(const PyValue& inputs, const PyValue& outputs) {
  PyValue pts = TRY(read_vertices(TRY(item(inputs, "points"))));
  if (const std::optional<Scaled> scaled = scaled_when_beyond(pts, false, 500)) pts = scaled->points;
  const PyValue n = TRY(py_len(pts));
  // 1. The counts must agree before any angle is compared.
  if (!py_eq(TRY(py_len(TRY(item(outputs, "angles")))), n)) return num(1.0);
  if (!py_eq(TRY(item(outputs, "reflex_vertices")), TRY(reflex_count(TRY(item(outputs, "angles")))))) {
    return num(1.0);
  }
  // 2. Both sums against (n - 2) 180.
  const PyValue listed_sum = TRY(py_sum(TRY(item(outputs, "angles"))));
  const PyValue expected_a = TRY(py_mul(TRY(py_sub(n, integer(2))), num(180.0)));
  const PyValue sum_error = TRY(rel_diff(listed_sum, expected_a));
  const PyValue stated = TRY(item(outputs, "angle_sum"));
  const PyValue expected_b = TRY(py_mul(TRY(py_sub(n, integer(2))), num(180.0)));
  const PyValue stated_error = TRY(rel_diff(stated, expected_b));
  PyValue err = TRY(py_add(sum_error, stated_error));
  // 3. Every angle again, from the cosine of the two edges seen from the
  // vertex, taken to the reflex side when the vertex turns away from the
  // interior.
  const PyValue s = TRY(orientation_sign(pts));
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const Corner v = TRY(corner(pts, integer(k), n));
    const PyValue px = TRY(py_sub(TRY(coord(v.a, 0)), TRY(coord(v.b, 0))));
    const PyValue py = TRY(py_sub(TRY(coord(v.a, 1)), TRY(coord(v.b, 1))));
    const PyValue qx = TRY(py_sub(TRY(coord(v.c, 0)), TRY(coord(v.b, 0))));
    const PyValue qy = TRY(py_sub(TRY(coord(v.c, 1)), TRY(coord(v.b, 1))));
    const PyValue dot_x = TRY(py_mul(px, qx));
    const PyValue dot_y = TRY(py_mul(py, qy));
    const PyValue dot = TRY(py_add(dot_x, dot_y));
    const std::array<PyValue, 2> p_legs{px, py};
    const std::array<PyValue, 2> q_legs{qx, qy};
    const PyValue lengths = TRY(py_mul(TRY(py_math_hypot(p_legs)), TRY(py_math_hypot(q_legs))));
    const PyValue cosine = TRY(py_truediv(dot, lengths));
    const PyValue low = TRY(py_neg(num(1.0)));
    const PyValue clamped = TRY(max_of({low, TRY(min_of({num(1.0), cosine}))}));
    PyValue angle = TRY(py_math_call("degrees", TRY(py_math_call("acos", clamped))));
    const PyValue side = TRY(py_mul(s, TRY(cross2(v.a, v.b, v.c))));
    if (py_truthy(TRY(py_lt(side, integer(0))))) angle = TRY(py_sub(integer(360), angle));
    const PyValue listed = TRY(py_getitem(TRY(item(outputs, "angles")), integer(k)));
    const PyValue d = TRY(py_abs(TRY(py_sub(listed, angle))));
    // Differences up to 1e-7 degrees are the rounding of the outputs.
    const PyValue term = py_truthy(TRY(py_lt(num(1e-7), d))) ? TRY(py_truediv(d, integer(360))) : num(0.0);
    err = TRY(max_of({err, term}));
  }
  return err;
}

}  // namespace

PyResult check_polygon_interior_angles(PyValue inputs, PyValue outputs) {
  return interior_angles_residual(inputs, outputs);
}

// ---- polygon_is_convex ----

PyResult polygon_is_convex(PyValue points) {
  const PyValue pts = TRY(read_vertices(points));
  TRY(validate_polygon(pts, text("points")));
  const PyValue n = TRY(py_len(pts));
  // The turn at a = pts[(i + 1) % n] on the way from o = pts[i] to b, exactly.
  // Only its sign is used, and the comparisons of the turn with 0 are those
  // of its sign; the turn is taken once for each of the two comparisons.
  const auto turn = [&](const PyValue& i) -> PyResult {
    const PyValue o = TRY(py_getitem(pts, i));
    const PyValue a = TRY(py_getitem(pts, TRY(next_index(i, n))));
    const PyValue b = TRY(py_getitem(pts, TRY(py_mod(TRY(py_add(i, integer(2))), n))));
    return integer(TRY(xcross_sign(o, a, b)));
  };
  std::vector<PyValue> signs;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const PyValue i = integer(k);
    const PyValue left = TRY(py_lt(integer(0), TRY(turn(i))));
    const PyValue right = TRY(py_lt(TRY(turn(i)), integer(0)));
    signs.push_back(TRY(py_sub(left, right)));
  }
  // Straight vertices do not count; all the other turns must agree.
  const PyValue kinds = TRY(py_set(list_of(std::move(signs))));
  const std::array<PyValue, 1> zero{integer(0)};
  TRY(py_call_method(kinds, "discard", zero));
  const bool convex = py_truthy(TRY(py_le(TRY(py_len(kinds)), integer(1))));
  return result_dict({{"convex", text(convex ? "yes" : "no")}});
}

namespace {

// Twice the absolute area of a polygon, exactly, on the decimals as written.
PyResult exact_twice_area(const PyValue& polygon) {
  const PyValue n = TRY(py_len(polygon));
  std::vector<PyValue> terms;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const PyValue i = integer(k);
    const PyValue j = TRY(next_index(i, TRY(py_len(polygon))));
    const PyValue here = TRY(py_getitem(polygon, i));
    const PyValue there = TRY(py_getitem(polygon, j));
    const PyValue xi = TRY(to_fraction(TRY(coord(here, 0))));
    const PyValue yj = TRY(to_fraction(TRY(coord(there, 1))));
    const PyValue xj = TRY(to_fraction(TRY(coord(there, 0))));
    const PyValue yi = TRY(to_fraction(TRY(coord(here, 1))));
    const PyValue first = TRY(py_mul(xi, yj));
    const PyValue second = TRY(py_mul(xj, yi));
    terms.push_back(TRY(py_sub(first, second)));
  }
  return py_abs(TRY(py_sum(list_of(std::move(terms)), integer(0))));
}

}  // namespace

PyResult check_polygon_is_convex(PyValue inputs, PyValue outputs) {
  const PyValue pts = TRY(read_vertices(TRY(item(inputs, "points"))));
  const PyValue area = py_function_new([](std::span<const PyValue> args) -> PyResult {
    if (args.size() != 1) return PyError::type("exact_twice_area() takes 1 positional argument");
    return exact_twice_area(args[0]);
  });
  const PyValue verdict = TRY(item(outputs, "convex"));
  // A simple polygon is convex exactly when it covers its own hull.
  const std::array<PyValue, 1> polygon{pts};
  const PyValue ap = TRY(py_call(area, polygon));
  const frame::Values hull{TRY(monotone_chain_hull(pts))};
  const PyValue ah = TRY(py_call(area, hull));
  const PyValue expected = text(py_eq(ap, ah) ? "yes" : "no");
  return PyValue::from_bool(py_eq(verdict, expected));
}

namespace {

// Convex when every turn that is not straight has one sign, exactly: the
// turn at each vertex between its neighbours, as the solve takes it.
template <class N>
void polygon_is_convex_values(ShownValues<N>& s) {
  const std::vector<Point2<N>> p = s.points2("points");
  const std::size_t n = p.size();
  if (n < 3) return;
  bool left = false, right = false;
  for (std::size_t k = 0; k < n; ++k) {
    const Point2<N>& o = p[k];
    const Point2<N>& a = p[(k + 1) % n];
    const Point2<N>& b = p[(k + 2) % n];
    const int side = s.sign((a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]));
    if (s.undecided()) return;
    left = left || side > 0;
    right = right || side < 0;
  }
  s.label("convex", left && right ? "no" : "yes");
}

constexpr ShownFormulas kPolygonIsConvexShown{polygon_is_convex_values<FloatBall>,
                                              polygon_is_convex_values<ExactNumber>};

}  // namespace

// ---- pick_lattice_points ----

namespace {

// [(int(x), int(y)) for (x, y) in pts].
PyResult lattice_vertices(const PyValue& pts) {
  std::vector<PyValue> out;
  PyIter it = TRY(py_iter(pts));
  while (std::optional<PyValue> p = py_iter_next(it)) {
    const auto [x, y] = TRY(unpack<2>(*p));
    out.push_back(tuple_of({TRY(py_int(x)), TRY(py_int(y))}));
  }
  return list_of(std::move(out));
}

}  // namespace

PyResult pick_lattice_points(PyValue points) {
  PyValue pts = TRY(read_vertices(points));
  // 1. Every coordinate must equal its own truncation: no tolerance, -0.0
  // counts, and so does every float from 2^52 up. All flags are taken before
  // the first is looked at.
  std::vector<bool> fractional;
  {
    PyIter it = TRY(py_iter(pts));
    while (std::optional<PyValue> p = py_iter_next(it)) {
      for (std::int64_t axis = 0; axis < 2; ++axis) {
        const PyValue c = TRY(coord(*p, axis));
        fractional.push_back(!py_eq(c, TRY(py_int(c))));
      }
    }
  }
  for (const bool flag : fractional) {
    if (flag) return refuse(std::string(msg::pick_needs_integers));
  }
  // 2. Exact ints from here on, of any size.
  pts = TRY(lattice_vertices(pts));
  TRY(validate_polygon(pts, text("points")));
  const PyValue n = TRY(py_len(pts));
  // 3. Twice the area, exactly, in either orientation.
  std::vector<PyValue> terms;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const PyValue i = integer(k);
    const PyValue j = TRY(next_index(i, n));
    const PyValue here = TRY(py_getitem(pts, i));
    const PyValue there = TRY(py_getitem(pts, j));
    const PyValue first = TRY(py_mul(TRY(coord(here, 0)), TRY(coord(there, 1))));
    const PyValue second = TRY(py_mul(TRY(coord(there, 0)), TRY(coord(here, 1))));
    terms.push_back(TRY(py_sub(first, second)));
  }
  const PyValue a2 = TRY(py_abs(TRY(py_sum(list_of(std::move(terms))))));
  // 4. The lattice points of each edge, its start counted and its end left to
  // the next edge.
  std::vector<PyValue> gcds;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const PyValue i = integer(k);
    const PyValue j = TRY(next_index(i, n));
    const PyValue here = TRY(py_getitem(pts, i));
    const PyValue there = TRY(py_getitem(pts, j));
    const PyValue dx = TRY(py_abs(TRY(py_sub(TRY(coord(there, 0)), TRY(coord(here, 0))))));
    const PyValue dy = TRY(py_abs(TRY(py_sub(TRY(coord(there, 1)), TRY(coord(here, 1))))));
    gcds.push_back(TRY(py_math_gcd(dx, dy)));
  }
  const PyValue b = TRY(py_sum(list_of(std::move(gcds))));
  // 5. Pick: A = I + B/2 - 1, so 2I = A2 - B + 2, always even here.
  PyResult halved = py_truediv(a2, integer(2));
  if (halved.is_error() && halved.error().kind == PyErrorKind::Overflow) {
    return refuse_beyond_float("points", "area", msg::area_bound);
  }
  const PyValue area = TRY(std::move(halved));
  const PyValue interior = TRY(py_floordiv(TRY(py_add(TRY(py_sub(a2, b)), integer(2))), integer(2)));
  return result_dict({{"area", area}, {"boundary_points", b}, {"interior_points", interior}});
}

PyResult check_pick_lattice_points(PyValue inputs, PyValue outputs) {
  // The solve has accepted these coordinates as integers already.
  const PyValue pts = TRY(lattice_vertices(TRY(read_vertices(TRY(item(inputs, "points"))))));
  const PyValue n = TRY(py_len(pts));
  // 1. The area by trapezoids.
  std::vector<PyValue> terms;
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const PyValue i = integer(k);
    const PyValue j = TRY(next_index(i, n));
    const PyValue here = TRY(py_getitem(pts, i));
    const PyValue there = TRY(py_getitem(pts, j));
    const PyValue dx = TRY(py_sub(TRY(coord(there, 0)), TRY(coord(here, 0))));
    const PyValue sy = TRY(py_add(TRY(coord(here, 1)), TRY(coord(there, 1))));
    terms.push_back(TRY(py_mul(dx, sy)));
  }
  const PyValue area = TRY(py_truediv(TRY(py_abs(TRY(py_sum(list_of(std::move(terms)))))), integer(2)));
  // 2. The boundary recounted edge by edge. Of the steps t = 0 .. m - 1 along
  // an edge (dx, dy) with m = max(|dx|, |dy|), the lattice points are those
  // where m divides both t dx and t dy: the multiples of m / gcd(|dx|, |dy|),
  // gcd(|dx|, |dy|) of them. The count is taken as that gcd rather than by
  // walking the steps, which for coordinates near 1e15 would never end; the
  // work counted is that of the subtractions and the sum.
  PyValue b = integer(0);
  for (std::int64_t k = 0; k < count_of(n); ++k) {
    const PyValue i = integer(k);
    const PyValue j = TRY(next_index(i, n));
    const auto [x1, y1] = TRY(unpack<2>(TRY(py_getitem(pts, i))));
    const auto [x2, y2] = TRY(unpack<2>(TRY(py_getitem(pts, j))));
    const PyValue dx = TRY(py_sub(x2, x1));
    const PyValue dy = TRY(py_sub(y2, y1));
    b = TRY(py_iadd(b, TRY(py_math_gcd(TRY(py_abs(dx)), TRY(py_abs(dy))))));
  }
  // 3. Pick's relation, with the float b / 2.
  const PyValue interior_ref = TRY(py_add(TRY(py_sub(area, TRY(py_truediv(b, integer(2))))), integer(1)));
  return max_rel_diff(
      list_of({tuple_of({TRY(item(outputs, "area")), area}), tuple_of({TRY(item(outputs, "boundary_points")), b}),
               tuple_of({TRY(item(outputs, "interior_points")), interior_ref})}));
}

namespace {

// A number that is a whole number below 2^53 in magnitude, exactly, as an
// int; nothing for any other.
std::optional<std::int64_t> whole_of(const FloatBall& x) {
  if (!x.exact() || !(std::fabs(x.mid) < 0x1p53) || std::trunc(x.mid) != x.mid) return std::nullopt;
  return static_cast<std::int64_t>(x.mid);
}
std::optional<std::int64_t> whole_of(const ExactNumber& x) {
  if (!x.is_rational()) return std::nullopt;
  const std::optional<std::pair<double, double>> e = x.nearest_ends();
  if (!e || !(std::fabs(e->first) < 0x1p53) || std::trunc(e->first) != e->first) return std::nullopt;
  if ((x - ExactNumber(e->first)).sign() != 0) return std::nullopt;
  return static_cast<std::int64_t>(e->first);
}

// Where every coordinate is a whole number below 2^53, which is its own
// decimal: the area, and the lattice points of the boundary and of the
// interior by Pick's relation, the interior's where it stays within 63 bits.
// Larger floats are counted by the solve on their binary values, which their
// decimals need not be: there the check's recount vouches for the answer.
template <class N>
void pick_lattice_points_values(ShownValues<N>& s) {
  const std::vector<Point2<N>> p = s.points2("points");
  const std::size_t n = p.size();
  if (n < 3) return;
  std::vector<std::array<std::int64_t, 2>> w;
  w.reserve(n);
  for (const Point2<N>& q : p) {
    const std::optional<std::int64_t> x = whole_of(q[0]), y = whole_of(q[1]);
    if (!x || !y) return;
    w.push_back({*x, *y});
  }
  s.value("area", abs(twice_signed_area(p)) / 2.0);
  std::int64_t boundary = 0, twice = 0;
  bool fits = true;
  for (std::size_t k = 0; k < n; ++k) {
    const std::array<std::int64_t, 2>& i = w[k];
    const std::array<std::int64_t, 2>& j = w[(k + 1) % n];
    // Differences within 2^54, their gcds' sum within 400 2^54.
    boundary += std::gcd(j[0] - i[0], j[1] - i[1]);
    std::int64_t first = 0, second = 0, term = 0;
    fits = fits && !__builtin_mul_overflow(i[0], j[1], &first) && !__builtin_mul_overflow(j[0], i[1], &second) &&
           !__builtin_sub_overflow(first, second, &term) && !__builtin_add_overflow(twice, term, &twice);
  }
  s.decision("boundary_points", boundary);
  if (fits && twice != std::numeric_limits<std::int64_t>::min()) {
    s.decision("interior_points", ((twice < 0 ? -twice : twice) - boundary + 2) / 2);
  }
}

constexpr ShownFormulas kPickShown{pick_lattice_points_values<FloatBall>, pick_lattice_points_values<ExactNumber>};

}  // namespace

// ---- regular_polygon_measures ----

namespace {

// A float n must be whole and continues as the int of the same value; an int
// (or any other kind) is used as it is.
PyResult whole_sides(const PyValue& n) {
  if (!n.is_float()) return n;
  if (!py_eq(n, TRY(py_int(n)))) return refuse(std::string(msg::n_must_be_whole));
  return py_int(n);
}

// n < low or high < n.
PyResultOf<bool> outside(const PyValue& n, std::int64_t low, std::int64_t high) {
  if (py_truthy(TRY(py_lt(n, integer(low))))) return true;
  return py_truthy(TRY(py_lt(integer(high), n)));
}

}  // namespace

PyResult regular_polygon_measures(PyValue n, PyValue side) {
  n = TRY(whole_sides(n));
  if (TRY(outside(n, 3, 200))) return refuse(std::string(msg::regular_polygon_sides));
  const PyValue s = TRY(require_positive(side, text("side")));
  // side / (2 tan(pi / n)) and side / (2 sin(pi / n)).
  const PyValue apothem =
      TRY(py_truediv(s, TRY(py_mul(integer(2), TRY(py_math_call("tan", TRY(py_truediv(pi(), n))))))));
  const PyValue circumradius =
      TRY(py_truediv(s, TRY(py_mul(integer(2), TRY(py_math_call("sin", TRY(py_truediv(pi(), n))))))));
  // n s a / 2 from the left: the same float as perimeter * apothem / 2.
  const PyValue area = TRY(py_truediv(TRY(py_mul(TRY(py_mul(n, s)), apothem)), integer(2)));
  const PyValue perimeter = TRY(py_mul(n, s));
  if (!is_finite_float(area)) return refuse_beyond_float("n and side", "area", msg::regular_area_bound);
  return result_dict({{"area", area}, {"perimeter", perimeter}, {"apothem", apothem}, {"circumradius", circumradius}});
}

namespace {

PyResult regular_polygon_residual(const PyValue& inputs, const PyValue& outputs) {
  const PyValue two = integer(2);
  // The right triangle of the centre, an edge's midpoint and a vertex.
  const PyValue legs = TRY(py_add(TRY(py_pow(TRY(item(outputs, "apothem")), two)),
                                  TRY(py_pow(TRY(py_truediv(TRY(item(inputs, "side")), two)), two))));
  const PyValue hypotenuse = TRY(py_pow(TRY(item(outputs, "circumradius")), two));
  // The area as perimeter times apothem over two.
  const PyValue area = TRY(item(outputs, "area"));
  const PyValue area_ref =
      TRY(py_truediv(TRY(py_mul(TRY(item(outputs, "perimeter")), TRY(item(outputs, "apothem")))), two));
  // The perimeter from the inputs.
  const PyValue perimeter = TRY(item(outputs, "perimeter"));
  const PyValue perimeter_ref = TRY(py_mul(TRY(item(inputs, "n")), TRY(item(inputs, "side"))));
  // The side again from the circumradius.
  const PyValue angle = TRY(py_truediv(pi(), TRY(item(inputs, "n"))));
  const PyValue side =
      TRY(py_mul(TRY(py_mul(TRY(item(outputs, "circumradius")), TRY(py_math_call("sin", angle)))), two));
  const PyValue side_ref = TRY(item(inputs, "side"));
  return max_rel_diff_of({{legs, hypotenuse}, {area, area_ref}, {perimeter, perimeter_ref}, {side, side_ref}});
}

}  // namespace

PyResult check_regular_polygon_measures(PyValue inputs, PyValue outputs) {
  return regular_polygon_residual(inputs, outputs);
}

namespace {

// The measures on the decimals, the half angle at the centre 180 / n taken
// in degrees (reduced exactly): apothem s / (2 tan), circumradius s / (2 sin),
// area n s a / 2, perimeter n s.
template <class N>
void regular_polygon_measures_values(ShownValues<N>& s) {
  const N n = s.number("n"), side = s.number("side");
  const Turn<N> half = turn_of_degrees(180.0 / n);
  const N apothem = side * half.cos / (2.0 * half.sin);
  s.value("area", n * side * apothem / 2.0);
  s.value("perimeter", n * side);
  s.value("apothem", apothem);
  s.value("circumradius", side / (2.0 * half.sin));
}

constexpr ShownFormulas kRegularMeasuresShown{regular_polygon_measures_values<FloatBall>,
                                              regular_polygon_measures_values<ExactNumber>};

}  // namespace

// ---- regular_polygon_angles ----

PyResult regular_polygon_angles(PyValue n) {
  n = TRY(whole_sides(n));
  if (TRY(outside(n, 3, 1000))) return refuse(std::string(msg::polygon_sides));
  const PyValue interior_angle = TRY(py_truediv(TRY(py_mul(TRY(py_sub(n, integer(2))), integer(180))), n));
  const PyValue exterior_angle = TRY(py_truediv(integer(360), n));
  const PyValue interior_sum = TRY(py_float(TRY(py_mul(TRY(py_sub(n, integer(2))), integer(180)))));
  const PyValue diagonals = TRY(py_floordiv(TRY(py_mul(n, TRY(py_sub(n, integer(3))))), integer(2)));
  return result_dict({{"interior_angle", interior_angle},
                      {"exterior_angle", exterior_angle},
                      {"interior_sum", interior_sum},
                      {"diagonals", diagonals}});
}

PyResult check_regular_polygon_angles(PyValue inputs, PyValue outputs) {
  const PyValue ia = TRY(item(outputs, "interior_angle"));
  const PyValue ea = TRY(item(outputs, "exterior_angle"));
  const PyValue isum = TRY(item(outputs, "interior_sum"));
  const PyValue d = TRY(item(outputs, "diagonals"));
  const PyValue n = TRY(item(inputs, "n"));
  // Supplementary angles, a full turn of exterior angles, the sum of n
  // interior angles, and every pair of vertices less the n sides.
  const PyValue supplement = TRY(py_add(ia, ea));
  const PyValue turn = TRY(py_mul(ea, n));
  const PyValue total = TRY(py_mul(ia, n));
  const PyValue pairs = TRY(py_sub(TRY(py_comb2(TRY(py_int(n)))), TRY(py_int(n))));
  return max_rel_diff_of({{supplement, num(180.0)}, {turn, num(360.0)}, {isum, total}, {d, pairs}});
}

namespace {

// The angles in degrees are rational: (n - 2) 180 / n, 360 / n and
// (n - 2) 180; the diagonals are n (n - 3) / 2.
template <class N>
void regular_polygon_angles_values(ShownValues<N>& s) {
  const N n = s.number("n");
  s.value("interior_angle", (n - 2.0) * 180.0 / n);
  s.value("exterior_angle", 360.0 / n);
  s.value("interior_sum", (n - 2.0) * 180.0);
  if (const std::optional<std::int64_t> k = whole_of(n)) s.decision("diagonals", *k * (*k - 3) / 2);
}

constexpr ShownFormulas kRegularAnglesShown{regular_polygon_angles_values<FloatBall>,
                                            regular_polygon_angles_values<ExactNumber>};

}  // namespace

// ---- the listing ----

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"pick_lattice_points", solve_with<pick_lattice_points>, check_pick_lattice_points, std::nullopt, &kPickShown},
    {"polygon_area", solve_with<polygon_area>, check_polygon_area, std::nullopt, &kPolygonAreaShown},
    {"polygon_centroid", solve_with<polygon_centroid>, check_polygon_centroid, std::nullopt, &kPolygonCentroidShown},
    {"polygon_interior_angles", solve_with<polygon_interior_angles>, check_polygon_interior_angles, std::nullopt,
     &kInteriorAnglesShown},
    {"polygon_is_convex", solve_with<polygon_is_convex>, check_polygon_is_convex, std::nullopt,
     &kPolygonIsConvexShown},
    {"regular_polygon_angles", solve_with<regular_polygon_angles>, check_regular_polygon_angles, std::nullopt,
     &kRegularAnglesShown},
    {"regular_polygon_measures", solve_with<regular_polygon_measures>, check_regular_polygon_measures, std::nullopt,
     &kRegularMeasuresShown},
};

}  // namespace

std::span<const CapabilityProcedures> polygons_procedures() { return kProcedures; }

}  // namespace merido
