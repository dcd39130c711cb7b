#include "geometry/topics/polygons.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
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

// A check's vertex list, read again from its inputs without counting steps.
PyResult uncounted_vertices(const PyValue& inputs) {
  return uncounted([&]() -> PyResult { return read_vertices(TRY(item(inputs, "points"))); });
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

// ---- small polygons far from the origin ----
//
// The float formulas work on the coordinates as they are: far from the origin
// the shoelace products and the edges' differences keep errors of the
// coordinates' own last places, which for a small polygon reach its shown
// digits. There the values are computed again exactly on the decimals and
// rounded once (a native stretch after the counted steps, taking no work of
// its own), and the check judges every shown digit against the same exact
// values.

// Whether the float route may be off beyond the shown digits: the shoelace
// sum or an edge's or an offset's difference loses digits.
bool far_polygon(const PyValue& pts) { return shoelace_loses_digits(pts) || vertices_lose_digits(pts); }

// The exact decimals of a vertex list, or nothing when a coordinate has
// none (the float route's values then stand, and so does the plain check).
std::optional<std::vector<ExactPoint>> exact_vertices(const PyValue& pts) {
  PyResultOf<std::vector<ExactPoint>> p = uncounted([&] { return exact_points(pts); });
  if (p.is_error()) return std::nullopt;
  return p.release_value();
}

// The squared lengths of the edges of the closed polygon.
std::vector<mpq_class> edge_squares(const std::vector<ExactPoint>& p) {
  std::vector<mpq_class> squares;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const ExactPoint& i = p[k];
    const ExactPoint& j = p[(k + 1) % p.size()];
    const mpq_class dx = j[0] - i[0], dy = j[1] - i[1];
    squares.push_back(dx * dx + dy * dy);
  }
  return squares;
}

// Area, perimeter and orientation of a polygon, exactly, each rounded once.
struct ExactMeasures {
  double area, perimeter;
  bool ccw;
};

std::optional<ExactMeasures> exact_measures(const PyValue& pts) {
  const std::optional<std::vector<ExactPoint>> p = exact_vertices(pts);
  if (!p) return std::nullopt;
  const mpq_class twice = exact_twice_signed_area(*p);
  const mpq_class area = abs(twice) / 2;
  const ExactMeasures m{mpq_to_nearest_double(area), exact_root_sum(edge_squares(*p)), sgn(twice) > 0};
  if (!all_finite_doubles({m.area, m.perimeter})) return std::nullopt;
  return m;
}

// The centroid of a polygon, exactly, each coordinate rounded once; nothing
// for a zero area (the validator refused it) or values beyond the floats.
std::optional<std::pair<double, double>> exact_centroid(const PyValue& pts) {
  const std::optional<std::vector<ExactPoint>> p = exact_vertices(pts);
  if (!p) return std::nullopt;
  mpq_class a(0), sx(0), sy(0);
  for (std::size_t k = 0; k < p->size(); ++k) {
    const ExactPoint& i = (*p)[k];
    const ExactPoint& j = (*p)[(k + 1) % p->size()];
    const mpq_class w = i[0] * j[1] - j[0] * i[1];
    a += w;
    sx += (i[0] + j[0]) * w;
    sy += (i[1] + j[1]) * w;
  }
  if (sgn(a) == 0) return std::nullopt;
  const double cx = mpq_to_nearest_double(sx / (3 * a)), cy = mpq_to_nearest_double(sy / (3 * a));
  if (!all_finite_doubles({cx, cy})) return std::nullopt;
  return std::pair{cx, cy};
}

// The centroid's coordinates as float balls on the decimals (see FloatBall):
// the moments relative to the first vertex, as the solve takes them, which
// are the exact centroid's moments on the decimals, the first vertex's
// decimal included. Nothing for a vertex without a ball or an area whose
// ball holds 0 (the quotients then know nothing).
std::optional<std::pair<FloatBall, FloatBall>> centroid_balls(const PyValue& pts) {
  if (!pts.is_list()) return std::nullopt;
  std::vector<std::array<FloatBall, 2>> v;
  v.reserve(pts.list_items().size());
  for (const PyValue& p : pts.list_items()) {
    if (!p.is_tuple() || p.tuple_items().size() != 2) return std::nullopt;
    const std::optional<FloatBall> x = decimal_ball(p.tuple_items()[0]), y = decimal_ball(p.tuple_items()[1]);
    if (!x || !y) return std::nullopt;
    v.push_back({*x, *y});
  }
  if (v.size() < 3) return std::nullopt;
  for (std::size_t k = v.size(); k-- > 0;) v[k] = {v[k][0] - v[0][0], v[k][1] - v[0][1]};
  FloatBall a = exact_ball(0.0), sx = exact_ball(0.0), sy = exact_ball(0.0);
  for (std::size_t k = 0; k < v.size(); ++k) {
    const std::array<FloatBall, 2>& i = v[k];
    const std::array<FloatBall, 2>& j = v[(k + 1) % v.size()];
    const FloatBall w = i[0] * j[1] - j[0] * i[1];
    a = a + w;
    sx = sx + (i[0] + j[0]) * w;
    sy = sy + (i[1] + j[1]) * w;
  }
  const FloatBall thrice = scaled(a, 3.0);
  if (!thrice.positive() && !thrice.negative()) return std::nullopt;
  const std::optional<FloatBall> x0 = decimal_ball(pts.list_items()[0].tuple_items()[0]);
  const std::optional<FloatBall> y0 = decimal_ball(pts.list_items()[0].tuple_items()[1]);
  return std::pair{sx / thrice + *x0, sy / thrice + *y0};
}

// A float value, unless its 12 digits differ from those of the exact value
// (rounded once): then the exact one.
PyValue shown_or_exact(const PyValue& computed, double exact) {
  if (computed.is_float() && rounded_to_12_digits(computed.as_float()) == rounded_to_12_digits(exact)) return computed;
  return num(exact);
}

// The interior angle at every vertex, exactly (180 - degrees(atan2(turn,
// dot)) of the exact edges, the turn signed by the exact orientation), each
// rounded once and then to the 12 digits the solve rounds its angles to.
std::optional<std::vector<double>> exact_interior_angles(const PyValue& pts) {
  const std::optional<std::vector<ExactPoint>> p = exact_vertices(pts);
  if (!p) return std::nullopt;
  const int s = sgn(exact_twice_signed_area(*p)) > 0 ? 1 : -1;
  const std::size_t n = p->size();
  std::vector<double> angles;
  for (std::size_t k = 0; k < n; ++k) {
    const ExactPoint& a = (*p)[(k + n - 1) % n];
    const ExactPoint& b = (*p)[k];
    const ExactPoint& c = (*p)[(k + 1) % n];
    const mpq_class ux = b[0] - a[0], uy = b[1] - a[1], vx = c[0] - b[0], vy = c[1] - b[1];
    const mpq_class turning = s * (ux * vy - uy * vx);
    // 180 - degrees(atan2(t, d)) is degrees(atan2(t, -d)) for t >= 0, and 360
    // more for t < 0: taken so, a sharp angle is not the small difference of
    // 180 and a turn near it, which keeps only the digits above the precision.
    const mpq_class reversed = -(ux * vx + uy * vy);
    const double from_reversed = exact_atan2_degrees(turning, reversed, false);
    const double interior = sgn(turning) < 0 ? 360.0 + from_reversed : from_reversed;
    if (!std::isfinite(interior)) return std::nullopt;
    angles.push_back(rounded_to_12_digits(interior));
  }
  return angles;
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
  // Validation refused a zero sum, so "clockwise" means a negative one.
  const bool ccw = py_truthy(TRY(py_lt(integer(0), signed_area)));
  if (far_polygon(pts)) {
    if (const std::optional<ExactMeasures> exact = exact_measures(pts)) {
      const PyValue turning = text(exact->ccw ? "counterclockwise" : "clockwise");
      return result_dict({{"area", num(exact->area)}, {"perimeter", num(exact->perimeter)}, {"orientation", turning}});
    }
  }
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

PyResult check_polygon_area(PyValue inputs, PyValue outputs) {
  PyResult plain = polygon_area_residual(inputs, outputs);
  if (stopped_on_work(plain)) return plain;
  // A polygon whose float recomputation may be off beyond the shown digits
  // is judged on its exact measures too, digit by digit; so is one whose
  // plain look fails, as where the trapezoid products leave the double range
  // that the shoelace products keep. A polygon without exact decimals keeps
  // the plain look.
  const PyValue pts = TRY(uncounted_vertices(inputs));
  if (!far_polygon(pts) && !takes_second_look(plain)) return plain;
  const std::optional<ExactMeasures> exact = exact_measures(pts);
  if (!exact) return plain;
  const PyValue turning = text(exact->ccw ? "counterclockwise" : "clockwise");
  const double e_orientation = py_eq(TRY(item(outputs, "orientation")), turning) ? 0.0 : 1.0;
  const double error = worst_error({shown_digits_error(TRY(item(outputs, "area")), exact->area),
                                    shown_digits_error(TRY(item(outputs, "perimeter")), exact->perimeter), e_orientation});
  return far_polygon(pts) ? exact_verdict(std::move(plain), error) : exact_look_verdict(std::move(plain), error);
}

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
  // cancel; the exact area is not 0, validation saw to that): the centroid
  // is the exact one, after the steps the two quotients would take.
  if (py_eq(a, integer(0))) {
    if (const std::optional<std::pair<double, double>> exact = exact_centroid(given)) {
      for (int k = 0; k < 6; ++k) TRY(work_tick());
      return result_dict({{"cx", num(exact->first)}, {"cy", num(exact->second)}});
    }
  }
  // 3A is formed afresh for each coordinate; the first vertex comes back last.
  PyValue cx = TRY(py_add(TRY(py_truediv(sx, TRY(py_mul(integer(3), a)))), x0));
  PyValue cy = TRY(py_add(TRY(py_truediv(sy, TRY(py_mul(integer(3), a)))), y0));
  if (scaled) {
    cx = num(cx.as_float() / scaled->factor);
    cy = num(cy.as_float() / scaled->factor);
  }
  // The offsets from the first vertex keep the coordinates' last places: a
  // small polygon far out takes its centroid exactly.
  if (vertices_lose_digits(given)) {
    if (const std::optional<std::pair<double, double>> exact = exact_centroid(given)) {
      return result_dict({{"cx", num(exact->first)}, {"cy", num(exact->second)}});
    }
  }
  // Elsewhere the moments may still cancel, or leave the double range in one
  // axis while the other keeps it (a polygon long in x and short in y, whose
  // scaled moments in y underflow): a coordinate whose 12 digits differ from
  // the exact centroid's takes the exact one. Where the balls of the exact
  // coordinates show that every reference they allow rounds to the float
  // values' 12 digits, the comparison keeps both, and the exact centroid is
  // not computed.
  if (const auto balls = centroid_balls(given); balls && cx.is_float() && cy.is_float() &&
                                                ball_rounds_alike(cx.as_float(), balls->first) &&
                                                ball_rounds_alike(cy.as_float(), balls->second)) {
    return result_dict({{"cx", cx}, {"cy", cy}});
  }
  if (const std::optional<std::pair<double, double>> exact = exact_centroid(given)) {
    cx = shown_or_exact(cx, exact->first);
    cy = shown_or_exact(cy, exact->second);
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

PyResult check_polygon_centroid(PyValue inputs, PyValue outputs) {
  PyResult plain = polygon_centroid_residual(inputs, outputs);
  if (stopped_on_work(plain)) return plain;
  // Each shown coordinate against the exact centroid. The fan's offsets are
  // measured against the polygon's reach in its larger axis, so they cannot
  // see the digits of a coordinate much smaller than that reach (a polygon
  // long in x and short in y), nor, for a small polygon far out, the
  // coordinates' last places that the fan keeps.
  const PyValue pts = TRY(uncounted_vertices(inputs));
  const auto verdict = [&](double error) {
    return vertices_lose_digits(pts) ? exact_verdict(std::move(plain), error) : exact_look_verdict(std::move(plain), error);
  };
  // Where the balls of the exact coordinates show both shown ones within a
  // unit of every reference they allow, the exact look finds no error. A
  // ball exists only for vertices with decimals and an area away from 0,
  // where the exact centroid exists too (within the floats, as the balls'
  // ends are).
  if (const auto balls = centroid_balls(pts)) {
    const PyResult shown_x = item(outputs, "cx"), shown_y = item(outputs, "cy");
    const std::optional<double> x = shown_x.has_value() ? float_operand(shown_x.value()) : std::nullopt;
    const std::optional<double> y = shown_y.has_value() ? float_operand(shown_y.value()) : std::nullopt;
    if (x && y && ball_shows_digits(*x, balls->first) && ball_shows_digits(*y, balls->second)) return verdict(0.0);
  }
  const std::optional<std::pair<double, double>> exact = exact_centroid(pts);
  if (!exact) return plain;
  const double error = worst_error({shown_digits_error(TRY(item(outputs, "cx")), exact->first),
                                    shown_digits_error(TRY(item(outputs, "cy")), exact->second)});
  return verdict(error);
}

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

// Whether a list of angles holds one within 0.1 degree of 0 or of 360. An
// angle near 0 is 180 less a turn of nearly 180: the subtraction keeps the
// turn's absolute error (some 1e-14 degree, half a unit in the last place of
// 180 among it), which reaches the 12 digits an angle that small shows. And
// the float cross product of two edges that nearly double back may take the
// wrong sign, which makes such a vertex reflex, just below 360.
bool has_sharp_angle(const PyValue& angles) {
  if (!angles.is_list()) return false;
  for (const PyValue& a : angles.list_items()) {
    const std::optional<double> x = frame::float_operand(a);
    if (x && (std::fabs(*x) < 0.1 || std::fabs(360.0 - *x) < 0.1)) return true;
  }
  return false;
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
  std::vector<PyValue> angles;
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
  }
  PyValue angle_list = list_of(std::move(angles));
  const PyValue angle_sum = TRY(py_float(TRY(py_mul(TRY(py_sub(n, integer(2))), integer(180)))));
  PyValue reflex = TRY(reflex_count(angle_list));
  // Edges whose differences keep the coordinates' last places, a sharp
  // vertex, or a shoelace sum that cancels (whose sign, the orientation that
  // tells a convex vertex from a reflex one, may then be wrong): the angles of
  // the exact edges, and the reflex count read off them.
  if (vertices_lose_digits(given) || has_sharp_angle(angle_list) || shoelace_loses_digits(given)) {
    if (const std::optional<std::vector<double>> exact = exact_interior_angles(given)) {
      std::vector<PyValue> values;
      std::int64_t above = 0;
      for (const double a : *exact) {
        values.push_back(num(a));
        if (a > 180.0) ++above;
      }
      angle_list = list_of(std::move(values));
      reflex = integer(above);
    }
  }
  return result_dict({{"angles", angle_list}, {"angle_sum", angle_sum}, {"reflex_vertices", reflex}});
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
  PyResult plain = interior_angles_residual(inputs, outputs);
  if (stopped_on_work(plain)) return plain;
  // Edges whose differences keep the coordinates' last places, a sharp
  // vertex, whose angle the cosine route cannot resolve to its shown digits,
  // or a shoelace sum that cancels, whose sign the cosine route relies on:
  // every shown angle against the exact one, the reflex count against the
  // exact angles' and the sum against (n - 2) 180 exactly. So too where the
  // plain look fails: its acos loses half the digits of an angle near 0 or
  // 180 (a vertex on a slanted straight edge), and the exact angles judge
  // the shown ones instead.
  const PyValue pts = TRY(uncounted_vertices(inputs));
  const PyResult shown = item(outputs, "angles");
  if (!vertices_lose_digits(pts) && !(shown.has_value() && has_sharp_angle(shown.value())) &&
      !shoelace_loses_digits(pts) && !takes_second_look(plain)) {
    return plain;
  }
  const std::optional<std::vector<double>> exact = exact_interior_angles(pts);
  if (!exact) return plain;
  const PyValue angles = TRY(item(outputs, "angles"));
  // Far vertices take the exact verdict; the other exact looks keep a plain
  // failure as it is.
  const auto verdict = [&](double error) {
    return vertices_lose_digits(pts) ? exact_verdict(std::move(plain), error) : exact_look_verdict(std::move(plain), error);
  };
  if (!angles.is_list() || angles.list_items().size() != exact->size()) return verdict(1.0);
  double worst = 0.0;
  std::int64_t above = 0;
  for (std::size_t k = 0; k < exact->size(); ++k) {
    worst = worst_error({worst, shown_digits_error(angles.list_items()[k], (*exact)[k])});
    if ((*exact)[k] > 180.0) ++above;
  }
  const auto n = static_cast<double>(exact->size());
  const double e_sum = shown_digits_error(TRY(item(outputs, "angle_sum")), (n - 2.0) * 180.0);
  const double e_reflex = py_eq(TRY(item(outputs, "reflex_vertices")), integer(above)) ? 0.0 : 1.0;
  return verdict(worst_error({worst, e_sum, e_reflex}));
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
  PyResult plain = regular_polygon_residual(inputs, outputs);
  if (!takes_second_look(plain)) return plain;
  // A side whose squares leave the normal floats: judged again on the
  // polygon scaled by the power of two that brings its side into [1, 2).
  const int k = unit_exponent(largest_magnitude(TRY(item(inputs, "side"))), 200);
  if (k == 0) return plain;
  return uncounted([&] {
    return regular_polygon_residual(
        with_scaled(inputs, {"side"}, k),
        with_scaled(with_scaled(outputs, {"perimeter", "apothem", "circumradius"}, k), {"area"}, 2 * k));
  });
}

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

// ---- the listing ----

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"pick_lattice_points", solve_with<pick_lattice_points>, check_pick_lattice_points},
    {"polygon_area", solve_with<polygon_area>, check_polygon_area},
    {"polygon_centroid", solve_with<polygon_centroid>, check_polygon_centroid},
    {"polygon_interior_angles", solve_with<polygon_interior_angles>, check_polygon_interior_angles},
    {"polygon_is_convex", solve_with<polygon_is_convex>, check_polygon_is_convex},
    {"regular_polygon_angles", solve_with<regular_polygon_angles>, check_regular_polygon_angles},
    {"regular_polygon_measures", solve_with<regular_polygon_measures>, check_regular_polygon_measures},
};

}  // namespace

std::span<const CapabilityProcedures> polygons_procedures() { return kProcedures; }

}  // namespace merido
