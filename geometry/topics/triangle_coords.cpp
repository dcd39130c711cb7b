#include "geometry/topics/triangle_coords.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pysub.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/float_ball.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/vertex.hpp"

namespace merido {

using namespace frame;

// The vertices a triangle's solve reads first (read_triangle).
constexpr PointCounts kTriangleVertices{3, 3};

namespace {


// max(iterable).
PyResult max_over(const PyValue& iterable) {
  const std::array<PyValue, 1> args{iterable};
  return py_min_max(args, true);
}

// The float of an exact value, + 0.0; none when it lies beyond the largest
// float.
std::optional<PyValue> float_of_exact(const PyValue& q) {
  PyResult f = py_float(q);
  if (!f.has_value()) return std::nullopt;
  const std::optional<double> x = float_operand(f.value());
  if (!x || !std::isfinite(*x)) return std::nullopt;
  PyResult plus = py_add(f.value(), num(0.0));
  if (!plus.has_value()) return std::nullopt;
  return plus.value();
}

PyResult read_three_points(const PyValue& inputs) {
  return read_points_2d(TRY(item(inputs, "points")), text("points"), kTriangleVertices);
}

}  // namespace

// ---- shared by the topic ----

PyResult read_triangle(const PyValue& points) {
  const PyValue pts = TRY(read_points_2d(points, text("points"), kTriangleVertices));
  // Collinearity is decided on the decimals the user wrote, exactly: in floats
  // (0.1, 0.2), (0.3, 0.4), (0.5, 0.6) leave a residue of about -2.8e-17.
  const int cross = TRY(xcross_sign(TRY(at(pts, 0)), TRY(at(pts, 1)), TRY(at(pts, 2))));
  if (cross == 0) return refuse(std::string(msg::triangle_collinear));
  return pts;
}

PyResult coord_scale(const PyValue& points) {
  std::vector<PyValue> maxima;
  PyIter it = TRY(py_iter(points));
  while (std::optional<PyValue> p = py_iter_next(it)) {
    std::vector<PyValue> magnitudes;
    for (const PyValue& v : TRY(py_iter_collect(*p))) magnitudes.push_back(TRY(py_abs(v)));
    maxima.push_back(TRY(max_over(list_of(std::move(magnitudes)))));
  }
  return max_over(list_of(std::move(maxima)));
}

PyResult sort_points_key(const PyValue& p) {
  // Rounded to 9 decimals, so that two computations of one point that differ
  // in their last bits order by y, not by noise in x.
  const PyValue x = TRY(py_round(TRY(at(p, 0)), 9));
  const PyValue y = TRY(py_round(TRY(at(p, 1)), 9));
  return tuple_of({x, y});
}

PyResult sort_points(const PyValue& points) {
  const PyValue key = py_function_new([](std::span<const PyValue> args) -> PyResult {
    if (args.size() != 1) return PyError::type("sort_points_key() takes 1 positional argument");
    return sort_points_key(args[0]);
  });
  std::vector<PyValue> items = TRY(py_iter_collect(points));
  // Every key first, in order, as a sort by key does.
  std::vector<PyValue> keys;
  keys.reserve(items.size());
  for (const PyValue& p : items) {
    const std::array<PyValue, 1> arg{p};
    keys.push_back(TRY(py_call(key, arg)));
  }
  // A stable insertion sort: an item moves before another only when its key
  // is strictly smaller, so equal keys keep the caller's order. The callers
  // sort at most two points.
  std::vector<std::size_t> order;
  order.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::size_t at_pos = order.size();
    while (at_pos > 0) {
      const Ordering o = TRY(py_order(keys[i], keys[order[at_pos - 1]]));
      if (o != Ordering::Less) break;
      --at_pos;
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at_pos), i);
  }
  std::vector<PyValue> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(items[i]);
  return list_of(std::move(sorted));
}

PyResult pack_intersections(const PyValue& points) {
  const PyValue pts = TRY(sort_points(points));
  const PyValue n = TRY(py_len(pts));
  std::vector<PyPair> out;
  out.emplace_back(text("count"), n);
  for (std::int64_t i = 1; i <= 2; ++i) {
    const PyValue index = integer(i);
    PyValue q;
    if (py_truthy(TRY(py_le(index, n)))) {
      q = TRY(py_getitem(pts, TRY(py_sub(index, integer(1)))));
    } else {
      q = tuple_of({PyValue(), PyValue()});
    }
    const auto xy = TRY(unpack<2>(q));
    const std::string digit = std::to_string(i);
    out.emplace_back(text("x" + digit), xy[0]);
    out.emplace_back(text("y" + digit), xy[1]);
  }
  return py_dict_new(std::move(out));
}

bool strays_from_exact(double value, double exact) {
  return !(std::fabs(value - exact) <= 0x1p-46 * std::fabs(exact));
}

PyResult digits_verdict(PyResult plain, double exact_error) {
  if (!(exact_error == 0.0) && !within_threshold(plain)) return plain;
  return exact_verdict(std::move(plain), exact_error);
}

// ---- triangle_circumcircle ----

namespace {

// The circumcircle of vertices so nearly collinear, or so close together,
// that the solve's d rounds to zero or leaves the normal floats: the same
// rule on the to_fraction of each coordinate, where d is not zero (the exact
// collinearity test read the same values). The centre and its offset from A
// are rounded once each; a centre beyond the largest float is refused.
PyResult exact_circumcircle(const PyValue& A, const PyValue& B, const PyValue& C) {
  const PyValue ax = TRY(to_fraction(TRY(at(A, 0))));
  const PyValue ay = TRY(to_fraction(TRY(at(A, 1))));
  const PyValue dbx = TRY(py_sub(TRY(to_fraction(TRY(at(B, 0)))), ax));
  const PyValue dby = TRY(py_sub(TRY(to_fraction(TRY(at(B, 1)))), ay));
  const PyValue dcx = TRY(py_sub(TRY(to_fraction(TRY(at(C, 0)))), ax));
  const PyValue dcy = TRY(py_sub(TRY(to_fraction(TRY(at(C, 1)))), ay));
  const PyValue d = TRY(py_mul(integer(2), TRY(py_sub(TRY(py_mul(dbx, dcy)), TRY(py_mul(dby, dcx))))));
  const PyValue b2 = TRY(py_add(TRY(py_mul(dbx, dbx)), TRY(py_mul(dby, dby))));
  const PyValue c2 = TRY(py_add(TRY(py_mul(dcx, dcx)), TRY(py_mul(dcy, dcy))));
  const PyValue ox = TRY(py_truediv(TRY(py_sub(TRY(py_mul(dcy, b2)), TRY(py_mul(dby, c2)))), d));
  const PyValue oy = TRY(py_truediv(TRY(py_sub(TRY(py_mul(dbx, c2)), TRY(py_mul(dcx, b2)))), d));
  const std::optional<PyValue> cx = float_of_exact(TRY(py_add(ax, ox)));
  const std::optional<PyValue> cy = float_of_exact(TRY(py_add(ay, oy)));
  const std::optional<PyValue> fox = float_of_exact(ox);
  const std::optional<PyValue> foy = float_of_exact(oy);
  if (!cx || !cy || !fox || !foy) return refuse_beyond_float("points", "circumcentre", msg::circumcircle_bound);
  const std::array<PyValue, 2> offset{*fox, *foy};
  const PyValue radius = TRY(py_math_hypot(offset));
  if (!is_finite_float(radius)) return refuse_beyond_float("points", "circumradius", msg::circumcircle_bound);
  const PyValue scale = TRY(coord_scale(list_of({A, B, C})));
  return result_dict({{"cx", TRY(snap_to_zero(*cx, scale))}, {"cy", TRY(snap_to_zero(*cy, scale))}, {"radius", radius}});
}

// The largest coordinate difference of a triangle from its first vertex, on
// doubles: the lengths whose products the centres' formulas form (the
// circumcentre three of them, the incentre and the orthocentre two).
double largest_offset(const PyValue& A, const PyValue& B, const PyValue& C) {
  double largest = 0.0;
  for (const PyValue* P : {&B, &C}) {
    for (std::size_t i = 0; i < 2; ++i) {
      const std::optional<double> p = float_operand(P->tuple_items()[i]);
      const std::optional<double> a = float_operand(A.tuple_items()[i]);
      if (p && a) largest = std::fmax(largest, std::fabs(*p - *a));
    }
  }
  return largest;
}

// Offsets beyond [2^-200, 2^200] in magnitude: there a product of three of
// them leaves the normal floats (a centre 0.0 or inf for a triangle that has
// one). The triangle is then solved scaled by the power of two that brings
// its largest offset into [1, 2), every step the same on the scaled values,
// and its lengths are scaled back, which is exact.
constexpr int kTriangleWindow = 200;

int triangle_exponent(const PyValue& A, const PyValue& B, const PyValue& C) {
  return unit_exponent(largest_offset(A, B, C), kTriangleWindow);
}

// A residual of a triangle's outputs judged at the scale 2^k of its points.
using ScaledResidual = PyResult (*)(const PyValue& inputs, const PyValue& outputs, int k);

// The plain check, then, where it takes a second look (a triangle whose
// products of sides leave the normal floats), the same check again at the
// scale the solve took the triangle, which the ratios do not depend on.
PyResult checked_at_triangle_scale(ScaledResidual residual, const PyValue& inputs, const PyValue& outputs) {
  PyResult plain = residual(inputs, outputs, 0);
  if (!takes_second_look(plain)) return plain;
  const auto abc = TRY(unpack<3>(TRY(read_three_points(inputs))));
  const int k = triangle_exponent(abc[0], abc[1], abc[2]);
  if (k == 0) return plain;
  return uncounted([&] { return residual(inputs, outputs, k); });
}

// Whether a coordinate difference of the vertices from the first is below
// 2^-20 of the coordinates it comes from: its float then keeps fewer digits
// than the 12 shown, since each coordinate lies up to half a unit from its
// decimal.
bool offsets_lose_digits(const PyValue& A, const PyValue& B, const PyValue& C) {
  for (const PyValue* P : {&B, &C}) {
    for (std::size_t i = 0; i < 2; ++i) {
      const double p = float_operand(P->tuple_items()[i]).value_or(0.0);
      const double a = float_operand(A.tuple_items()[i]).value_or(0.0);
      if (p != a && std::fabs(p - a) < 0x1p-20 * std::fmax(std::fabs(p), std::fabs(a))) return true;
    }
  }
  return false;
}

// P[i] - A[i] at the scale 2^k: the float difference of the scaled
// coordinates, or, `exact`, the difference of their decimals rounded once.
// One work step either way.
PyResult offset(const PyValue& P, const PyValue& A, std::int64_t i, int k, bool exact) {
  if (!exact) return py_sub(TRY(at(scaled_items(P, k), i)), TRY(at(scaled_items(A, k), i)));
  const PyValue difference = TRY(py_sub(TRY(to_fraction(TRY(at(P, i)))), TRY(to_fraction(TRY(at(A, i))))));
  return float_times_power_of_two(difference, k);
}

// Whether every value is a finite float.
bool all_finite(std::initializer_list<const PyValue*> values) {
  for (const PyValue* v : values) {
    if (!is_finite_float(*v)) return false;
  }
  return true;
}

// ---- small triangles far from the origin ----
//
// The float formulas work on the coordinates as they are: far from the origin
// the shoelace products and the vertices' differences keep errors of the
// coordinates' own last places, which for a small triangle reach its shown
// digits. There the values are computed again exactly on the decimals and
// rounded once (a native stretch after the counted steps, taking no work of
// its own), and the check judges every shown digit against the same values.

// Whether the float route may be off beyond the shown digits.
bool far_triangle(const std::array<PyValue, 3>& abc) {
  const PyValue pts = list_of({abc[0], abc[1], abc[2]});
  return shoelace_loses_digits(pts) || vertices_lose_digits(pts);
}

// A triangle's exact vertices, squared sides (each opposite the vertex of
// its letter) and twice its signed area; nothing when a coordinate has no
// exact decimal.
struct ExactTriangle {
  std::vector<ExactPoint> p;
  mpq_class a2, b2, c2, twice;
};

mpq_class squared_distance(const ExactPoint& p, const ExactPoint& q) {
  const mpq_class dx = p[0] - q[0], dy = p[1] - q[1];
  return dx * dx + dy * dy;
}

std::optional<ExactTriangle> exact_triangle(const std::array<PyValue, 3>& abc) {
  PyResultOf<std::vector<ExactPoint>> read =
      uncounted([&] { return exact_points(list_of({abc[0], abc[1], abc[2]})); });
  if (read.is_error()) return std::nullopt;
  ExactTriangle t;
  t.p = read.release_value();
  t.a2 = squared_distance(t.p[1], t.p[2]);
  t.b2 = squared_distance(t.p[0], t.p[2]);
  t.c2 = squared_distance(t.p[0], t.p[1]);
  t.twice = exact_twice_signed_area(t.p);
  return t;
}

// A check's triangle, read again without counting its steps.
PyResultOf<std::array<PyValue, 3>> uncounted_triangle(const PyValue& inputs) {
  return uncounted([&]() -> PyResultOf<std::array<PyValue, 3>> {
    return unpack<3>(TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), kTriangleVertices)));
  });
}

// ---- the values on the decimals as written ----
//
// Beside far triangles, the float formulas lose the shown digits of a
// triangle of mixed magnitudes (sides of 1e12 and 1e-3, whose products keep
// few digits of the small ones), of a nearly collinear one, and of a value
// small beside the coordinates it is formed from (a centre near the origin,
// a weight near an edge). Each solve computes its values exactly as well, a
// native stretch after the counted steps taking no work of its own, and a
// value that strays from its exact one is replaced by it; the checks judge
// every shown value against the same exact values.

// A centre coordinate computed exactly, snapped at the triangle's scale as
// the float one is, without steps.
PyResult snapped_centre(double exact, const PyValue& scale) {
  return uncounted([&] { return snap_to_zero(num(exact), scale); });
}

// The error of a shown centre coordinate against the exact one. The solve
// snaps it as it snaps the float one, and where the plain check passed the
// answer the snapped value is judged against the exact one snapped alike;
// otherwise, and for a far triangle, whose snapping floor can reach values
// of the figure's own size (an incentre 1 from the origin among coordinates
// of 1e15), only against the exact value itself: the exact look vouches on
// its own only for digits that are right.
PyResultOf<double> centre_error(const PyValue& shown, double exact, const std::array<PyValue, 3>& abc,
                                const PyResult& plain) {
  const double strict = shown_digits_error(shown, exact);
  if (!within_threshold(plain) || far_triangle(abc)) return strict;
  const PyValue scale = TRY(uncounted([&] { return coord_scale(list_of({abc[0], abc[1], abc[2]})); }));
  return std::fmin(strict, shown_digits_error(shown, TRY(snapped_centre(exact, scale)).as_float()));
}

// The float value, or the exact one where the triangle is far or the float
// one strays from it.
PyValue exact_where_strays(const PyValue& value, const PyValue& exact, bool far) {
  const std::optional<double> v = float_operand(value);
  const std::optional<double> e = float_operand(exact);
  if (far || !v || !e || strays_from_exact(*v, *e)) return exact;
  return value;
}

// ---- the float values' own bounds ----
//
// Each value that an exact route gives, computed again in doubles on the
// vertices by a formula equal to the exact route's on rationals, as a ball
// around the value that formula takes on the decimals (see FloatBall). Where
// the ball shows that the comparison with the reference would keep the float
// value (ball_keeps), the reference is not computed: the solve keeps its
// float values, and the check's look at the references would find every
// shown digit right. The references lie within 2^-49 of the exact values
// (rounded once from rationals, roots and sums of positive roots at 128 bits
// rounded once, angles by exact_atan2_degrees within 2^-49.8); the incentre's
// weighted mean at 128 bits is the one that may cancel (incentre_keeps). A
// far triangle takes the exact route as before. No step is taken.

using BallPoint = std::array<FloatBall, 2>;

// The vertices as balls around their decimals, where every coordinate has
// one (a finite float, an int within 2^53); exact_triangle then reads the
// same decimals.
std::optional<std::array<BallPoint, 3>> vertex_balls(const std::array<PyValue, 3>& abc) {
  std::array<BallPoint, 3> out;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!abc[i].is_tuple() || abc[i].tuple_items().size() != 2) return std::nullopt;
    for (std::size_t j = 0; j < 2; ++j) {
      const std::optional<FloatBall> b = close_decimal_ball(abc[i].tuple_items()[j]);
      if (!b) return std::nullopt;
      out[i][j] = *b;
    }
  }
  return out;
}

// Twice the signed area of o, a, b, on the differences from o: the same
// rational as the shoelace sum of the three points.
FloatBall twice_area_ball(const BallPoint& o, const BallPoint& a, const BallPoint& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

FloatBall distance_ball(const BallPoint& p, const BallPoint& q) {
  const FloatBall dx = p[0] - q[0], dy = p[1] - q[1];
  return sqrt(dx * dx + dy * dy);
}

// Whether a value is a number that ball_keeps keeps against the ball.
bool keeps(const PyValue& plain, const FloatBall& b) {
  const std::optional<double> f = float_operand(plain);
  return f && ball_keeps(*f, b);
}

// The same for a centre coordinate snapped at the triangle's scale, as
// snapped_centre snaps its reference: within 1e-13 max(1, scale), the same
// product of the same doubles.
bool keeps_snapped(const PyValue& plain, const FloatBall& b, const PyValue& scale) {
  const std::optional<double> f = float_operand(plain);
  const std::optional<double> s = float_operand(scale);
  return f && s && ball_keeps_snapped(*f, b, 1e-13 * std::fmax(1.0, *s));
}

// Whether a check's output `name` is a number whose digits the ball shows
// right: shown_digits_error against its reference is then 0.0.
bool shown_keeps(const PyValue& outputs, std::string_view name, const FloatBall& b) {
  const PyResult shown = item(outputs, name);
  if (!shown.has_value()) return false;
  const std::optional<double> s = float_operand(shown.value());
  return s && ball_shows_digits(*s, b);
}

// The circumcircle on the exact decimals: the centre rounded once in each
// coordinate, the radius as the root of its exact square (infinities beyond
// the floats).
std::optional<std::array<double, 3>> exact_circle(const std::array<PyValue, 3>& abc) {
  const std::optional<ExactTriangle> t = exact_triangle(abc);
  if (!t) return std::nullopt;
  const ExactPoint &a = t->p[0], &b = t->p[1], &c = t->p[2];
  const mpq_class bx = b[0] - a[0], by = b[1] - a[1], cx = c[0] - a[0], cy = c[1] - a[1];
  const mpq_class d = 2 * (bx * cy - by * cx);
  if (sgn(d) == 0) return std::nullopt;
  const mpq_class ox = (cy * t->c2 - by * t->b2) / d, oy = (bx * t->b2 - cx * t->c2) / d;
  const std::array<double, 3> v{mpq_to_nearest_double(a[0] + ox), mpq_to_nearest_double(a[1] + oy),
                                exact_root_sum({ox * ox + oy * oy})};
  return v;
}

// The circumcircle as exact_circle takes it: cx, cy and the radius; none
// where a vertex has no ball. Where d may be 0 on the decimals the balls are
// infinite.
std::optional<std::array<FloatBall, 3>> circle_balls(const std::array<PyValue, 3>& abc) {
  const std::optional<std::array<BallPoint, 3>> p = vertex_balls(abc);
  if (!p) return std::nullopt;
  const BallPoint &a = (*p)[0], &b = (*p)[1], &c = (*p)[2];
  const FloatBall bx = b[0] - a[0], by = b[1] - a[1], cx = c[0] - a[0], cy = c[1] - a[1];
  const FloatBall d = scaled(bx * cy - by * cx, 2.0);
  const FloatBall c2 = bx * bx + by * by, b2 = cx * cx + cy * cy;
  const FloatBall ox = (cy * c2 - by * b2) / d, oy = (bx * b2 - cx * c2) / d;
  return std::array<FloatBall, 3>{a[0] + ox, a[1] + oy, sqrt(ox * ox + oy * oy)};
}

}  // namespace

PyResult triangle_circumcircle(PyValue points) {
  const auto abc = TRY(unpack<3>(TRY(read_triangle(points))));
  const int k = triangle_exponent(abc[0], abc[1], abc[2]);
  const PyValue A = scaled_items(abc[0], k), B = scaled_items(abc[1], k), C = scaled_items(abc[2], k);
  // The other two vertices relative to the first: the centre is solved near
  // the origin, where the squares of the offsets lose the least. A small
  // triangle far from the origin has offsets that the floats' difference
  // rounds by up to half a unit of the coordinates: they are taken from the
  // decimals as written, each rounded once.
  const bool far = offsets_lose_digits(abc[0], abc[1], abc[2]) || far_triangle(abc);
  const PyValue dbx = TRY(offset(abc[1], abc[0], 0, k, far));
  const PyValue dby = TRY(offset(abc[1], abc[0], 1, k, far));
  const PyValue dcx = TRY(offset(abc[2], abc[0], 0, k, far));
  const PyValue dcy = TRY(offset(abc[2], abc[0], 1, k, far));
  const PyValue d = TRY(py_mul(integer(2), TRY(py_sub(TRY(py_mul(dbx, dcy)), TRY(py_mul(dby, dcx))))));
  if (!is_normal_float(d)) return exact_circumcircle(abc[0], abc[1], abc[2]);
  // The squared lengths are formed afresh in each coordinate, in this order.
  // Nearly collinear vertices that passed the exact test may still give d ==
  // 0.0: the division then fails and nothing is computed.
  const PyValue b2_x = TRY(py_add(TRY(py_mul(dbx, dbx)), TRY(py_mul(dby, dby))));
  const PyValue ox_first = TRY(py_mul(dcy, b2_x));
  const PyValue c2_x = TRY(py_add(TRY(py_mul(dcx, dcx)), TRY(py_mul(dcy, dcy))));
  const PyValue ox_second = TRY(py_mul(dby, c2_x));
  const PyValue ox = TRY(py_truediv(TRY(py_sub(ox_first, ox_second)), d));
  const PyValue c2_y = TRY(py_add(TRY(py_mul(dcx, dcx)), TRY(py_mul(dcy, dcy))));
  const PyValue oy_first = TRY(py_mul(dbx, c2_y));
  const PyValue b2_y = TRY(py_add(TRY(py_mul(dbx, dbx)), TRY(py_mul(dby, dby))));
  const PyValue oy_second = TRY(py_mul(dcx, b2_y));
  const PyValue oy = TRY(py_truediv(TRY(py_sub(oy_first, oy_second)), d));
  // The snapping judges the centre at the triangle's own scale.
  const PyValue scale = TRY(coord_scale(list_of({abc[0], abc[1], abc[2]})));
  PyValue cx = TRY(snap_to_zero(times_power_of_two(TRY(py_add(TRY(at(A, 0)), ox)), -k), scale));
  PyValue cy = TRY(snap_to_zero(times_power_of_two(TRY(py_add(TRY(at(A, 1)), oy)), -k), scale));
  // The radius from the relative centre: the distance to A, before the centre
  // moves back and before any snapping.
  const std::array<PyValue, 2> offset{ox, oy};
  PyValue radius = times_power_of_two(TRY(py_math_hypot(offset)), -k);
  // The exact circle where the balls leave a float value in doubt.
  const std::optional<std::array<FloatBall, 3>> balls = circle_balls(abc);
  const bool floats_kept = balls && keeps_snapped(cx, (*balls)[0], scale) && keeps_snapped(cy, (*balls)[1], scale) &&
                           keeps(radius, (*balls)[2]);
  if (const std::optional<std::array<double, 3>> exact = floats_kept ? std::nullopt : exact_circle(abc)) {
    cx = exact_where_strays(cx, TRY(snapped_centre((*exact)[0], scale)), false);
    cy = exact_where_strays(cy, TRY(snapped_centre((*exact)[1], scale)), false);
    radius = exact_where_strays(radius, num((*exact)[2]), false);
  }
  if (!all_finite({&cx, &cy})) return refuse_beyond_float("points", "circumcentre", msg::circumcircle_bound);
  if (!all_finite({&radius})) return refuse_beyond_float("points", "circumradius", msg::circumcircle_bound);
  return result_dict({{"cx", cx}, {"cy", cy}, {"radius", radius}});
}

namespace {

// How far each vertex lies from the reported circle, relative to the
// reported radius (no floor of 1: a small circle is judged at its own size).
PyResult circumcircle_residual(const PyValue& inputs, const PyValue& outputs) {
  const PyValue pts = TRY(read_three_points(inputs));
  std::vector<PyValue> errors;
  PyIter it = TRY(py_iter(pts));
  while (std::optional<PyValue> p = py_iter_next(it)) {
    const PyValue cx = TRY(item(outputs, "cx"));
    const PyValue centre = tuple_of({cx, TRY(item(outputs, "cy"))});
    const PyValue d = TRY(dist(centre, *p));
    const PyValue off = TRY(py_abs(TRY(py_sub(d, TRY(item(outputs, "radius"))))));
    errors.push_back(TRY(py_truediv(off, TRY(item(outputs, "radius")))));
  }
  return max_over(list_of(std::move(errors)));
}

// The second look: every shown value against the circumcircle computed
// exactly on the vertices as written, what lies beyond its 12-digit rounding
// measured against the radius. A small circle far from the origin has
// 12-digit coordinates that move it by more than the vertices' distances can
// resolve; this judges each digit instead. Counts no work.
PyResult exact_circumcircle_residual(const PyValue& inputs, const PyValue& outputs) {
  const auto abc = TRY(unpack<3>(TRY(read_three_points(inputs))));
  std::array<mpq_class, 6> q;
  for (std::size_t i = 0; i < 3; ++i) {
    q[2 * i] = TRY(exact_of(TRY(at(abc[i], 0))));
    q[2 * i + 1] = TRY(exact_of(TRY(at(abc[i], 1))));
  }
  const mpq_class bx = q[2] - q[0], by = q[3] - q[1], cx = q[4] - q[0], cy = q[5] - q[1];
  const mpq_class d = 2 * (bx * cy - by * cx);
  if (sgn(d) == 0) return num(1.0);
  const mpq_class b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const mpq_class ox = (cy * b2 - by * c2) / d, oy = (bx * c2 - cx * b2) / d;
  const mpq_class r2 = ox * ox + oy * oy;
  const mpq_class centre_x = q[0] + ox, centre_y = q[1] + oy;
  // Each value beyond its own rounding, against the radius: a centre that
  // 12 digits place within a few millionths of a circle of radius 0.0007 is
  // judged by what lies beyond those digits.
  const mpq_class zero(0), one(1);
  return num(worst_error({exact_error_beyond_rounding(TRY(item(outputs, "radius")), zero, one, r2, r2),
                          exact_error_beyond_rounding(TRY(item(outputs, "cx")), centre_x, zero, zero, r2),
                          exact_error_beyond_rounding(TRY(item(outputs, "cy")), centre_y, zero, zero, r2)}));
}

}  // namespace

namespace {

PyResult circumcircle_plain_check(const PyValue& inputs, const PyValue& outputs) {
  PyResult plain = circumcircle_residual(inputs, outputs);
  if (!takes_second_look(plain)) return plain;
  return uncounted([&] { return exact_circumcircle_residual(inputs, outputs); });
}

}  // namespace

PyResult check_triangle_circumcircle(PyValue inputs, PyValue outputs) {
  PyResult plain = circumcircle_plain_check(inputs, outputs);
  if (stopped_on_work(plain)) return plain;
  // The vertices' distances from the reported centre pass a centre off in
  // its shown digits where the triangle is small beside its coordinates or
  // of mixed magnitudes, and the exact look above lets a radius off in its
  // 11th digit through: every shown value is judged against its own 12th
  // digit as well.
  const std::array<PyValue, 3> abc = TRY(uncounted_triangle(inputs));
  if (const std::optional<std::array<FloatBall, 3>> balls = circle_balls(abc);
      balls && shown_keeps(outputs, "cx", (*balls)[0]) && shown_keeps(outputs, "cy", (*balls)[1]) &&
      shown_keeps(outputs, "radius", (*balls)[2]))
    return exact_verdict(std::move(plain), 0.0);
  const std::optional<std::array<double, 3>> exact = exact_circle(abc);
  if (!exact) return plain;
  const double error = worst_error({TRY(centre_error(TRY(item(outputs, "cx")), (*exact)[0], abc, plain)),
                                    TRY(centre_error(TRY(item(outputs, "cy")), (*exact)[1], abc, plain)),
                                    shown_digits_error(TRY(item(outputs, "radius")), (*exact)[2])});
  if (far_triangle(abc)) return exact_verdict(std::move(plain), error);
  return digits_verdict(std::move(plain), error);
}

// ---- barycentric_coordinates ----

namespace {

// The scale of a triangle with a point: its largest offset and the point's
// from the first vertex.
int barycentric_exponent(const std::array<PyValue, 3>& abc, const PyValue& P) {
  return unit_exponent(std::fmax(largest_offset(abc[0], abc[1], abc[2]), largest_offset(abc[0], P, abc[0])),
                       kTriangleWindow);
}

// Whether the weights' float areas may be off beyond the shown digits: a
// difference among the vertices, or between the point and a vertex, that
// keeps the coordinates' last places.
bool far_barycentric(const std::array<PyValue, 3>& abc, const PyValue& x, const PyValue& y) {
  return vertices_lose_digits(list_of({abc[0], abc[1], abc[2]})) ||
         vertices_lose_digits(list_of({tuple_of({x, y}), abc[0], abc[1], abc[2]}));
}

// The weights as ratios of the exact areas, each rounded once (a weight of
// 0 is 0.0, one beyond the floats an infinity).
std::optional<std::array<double, 3>> exact_weights(const std::array<PyValue, 3>& abc, const PyValue& x,
                                                   const PyValue& y) {
  const std::optional<ExactTriangle> t = exact_triangle(abc);
  if (!t || sgn(t->twice) == 0) return std::nullopt;
  PyResultOf<mpq_class> qx = uncounted([&] { return exact_of(x); });
  PyResultOf<mpq_class> qy = uncounted([&] { return exact_of(y); });
  if (qx.is_error() || qy.is_error()) return std::nullopt;
  const ExactPoint q{qx.release_value(), qy.release_value()};
  const auto twice = [](const ExactPoint& o, const ExactPoint& a, const ExactPoint& b) {
    return exact_twice_signed_area({o, a, b});
  };
  const ExactPoint &a = t->p[0], &b = t->p[1], &c = t->p[2];
  const std::array<double, 3> w{mpq_to_nearest_double(twice(q, b, c) / t->twice),
                                mpq_to_nearest_double(twice(a, q, c) / t->twice),
                                mpq_to_nearest_double(twice(a, b, q) / t->twice)};
  return w;
}

// The weights as exact_weights takes them; none where a coordinate has no
// ball. Where the triangle's area may be 0 on the decimals the balls are
// infinite.
std::optional<std::array<FloatBall, 3>> weight_balls(const std::array<PyValue, 3>& abc, const PyValue& x,
                                                     const PyValue& y) {
  const std::optional<std::array<BallPoint, 3>> p = vertex_balls(abc);
  const std::optional<FloatBall> qx = close_decimal_ball(x), qy = close_decimal_ball(y);
  if (!p || !qx || !qy) return std::nullopt;
  const BallPoint q{*qx, *qy};
  const BallPoint &a = (*p)[0], &b = (*p)[1], &c = (*p)[2];
  const FloatBall t = twice_area_ball(a, b, c);
  return std::array<FloatBall, 3>{twice_area_ball(q, b, c) / t, twice_area_ball(a, q, c) / t,
                                  twice_area_ball(a, b, q) / t};
}

}  // namespace

PyResult barycentric_coordinates(PyValue px, PyValue py, PyValue points) {
  // The triangle first: collinear vertices are reported even when the point
  // is not finite.
  const auto abc = TRY(unpack<3>(TRY(read_triangle(points))));
  const PyValue x = TRY(require_finite(px, text("px")));
  const PyValue y = TRY(require_finite(py, text("py")));
  // The weights are ratios of areas: a figure whose areas leave the normal
  // floats is taken scaled by a power of two, which leaves them unchanged.
  const int k = barycentric_exponent(abc, tuple_of({x, y}));
  const PyValue A = scaled_items(abc[0], k), B = scaled_items(abc[1], k), C = scaled_items(abc[2], k);
  const PyValue P = scaled_items(tuple_of({x, y}), k);
  // Ratios of signed areas: the orientation cancels, so a clockwise triangle
  // gives the same weights; + 0.0 turns a weight of -0.0 into 0.0.
  const PyValue area = TRY(cross2(A, B, C));
  // The weights on the decimals as written, each rounded once (a native
  // stretch after the counted steps, taking no work of its own).
  const auto weights_on_decimals = [&] {
    const std::optional<std::array<double, 3>> exact = exact_weights(abc, x, y);
    const bool fits = exact && all_finite_doubles({(*exact)[0], (*exact)[1], (*exact)[2]});
    return std::pair{exact, fits};
  };
  // A triangle so flat, or so small beside the point at their common scale,
  // that its float area is 0.0: the exact weights, where they are floats.
  if (py_eq(area, integer(0))) {
    const auto [exact, exact_fits] = weights_on_decimals();
    if (!exact_fits) return refuse_beyond_float("px, py and points", "largest weight", msg::barycentric_bound);
    return result_dict({{"l1", num((*exact)[0])}, {"l2", num((*exact)[1])}, {"l3", num((*exact)[2])}});
  }
  const PyValue l1 = TRY(py_add(TRY(py_truediv(TRY(cross2(P, B, C)), area)), num(0.0)));
  const PyValue l2 = TRY(py_add(TRY(py_truediv(TRY(cross2(A, P, C)), area)), num(0.0)));
  const PyValue l3 = TRY(py_add(TRY(py_truediv(TRY(cross2(A, B, P)), area)), num(0.0)));
  // The float weights where their balls show that the exact ones would
  // leave them: those are then finite, and so are the float ones.
  const bool far = far_barycentric(abc, x, y);
  if (!far) {
    const std::optional<std::array<FloatBall, 3>> balls = weight_balls(abc, x, y);
    if (balls && keeps(l1, (*balls)[0]) && keeps(l2, (*balls)[1]) && keeps(l3, (*balls)[2]))
      return result_dict({{"l1", l1}, {"l2", l2}, {"l3", l3}});
  }
  const auto [exact, exact_fits] = weights_on_decimals();
  if (!exact) {
    if (!all_finite({&l1, &l2, &l3}))
      return refuse_beyond_float("px, py and points", "largest weight", msg::barycentric_bound);
    return result_dict({{"l1", l1}, {"l2", l2}, {"l3", l3}});
  }
  if (!exact_fits) return refuse_beyond_float("px, py and points", "largest weight", msg::barycentric_bound);
  // The exact weights replace the float ones for a figure whose float areas
  // may be off beyond the shown digits, and any float weight that strays
  // from its own: a nearly collinear triangle, whose area keeps few digits,
  // a point near an edge, whose weight is a small difference, or float
  // areas beyond the floats.
  PyValue w[] = {l1, l2, l3};
  for (std::size_t i = 0; i < 3; ++i) {
    if (far || strays_from_exact(w[i].as_float(), (*exact)[i])) w[i] = num((*exact)[i]);
  }
  return result_dict({{"l1", w[0]}, {"l2", w[1]}, {"l3", w[2]}});
}

namespace {

PyResult barycentric_residual(const PyValue& inputs, const PyValue& outputs) {
  const auto read = TRY(unpack<3>(TRY(read_three_points(inputs))));
  // A figure far outside the ordinary sizes is judged at the scale the solve
  // took it: the floor of 1 on the coordinates' size would otherwise make
  // every point of a tiny figure match.
  const int k = barycentric_exponent(read, tuple_of({TRY(item(inputs, "px")), TRY(item(inputs, "py"))}));
  const PyValue A = scaled_items(read[0], k), B = scaled_items(read[1], k), C = scaled_items(read[2], k);
  const PyValue px = times_power_of_two(TRY(item(inputs, "px")), k);
  const PyValue py = times_power_of_two(TRY(item(inputs, "py")), k);
  const PyValue scale =
      TRY(max_of({num(1.0), TRY(coord_scale(list_of({A, B, C}))), TRY(py_abs(px)), TRY(py_abs(py))}));
  const PyValue l1 = TRY(item(outputs, "l1"));
  const PyValue l2 = TRY(item(outputs, "l2"));
  const PyValue l3 = TRY(item(outputs, "l3"));
  // The point rebuilt from the weights, coordinate by coordinate.
  const auto rebuilt = [&](std::int64_t i) -> PyResult {
    const PyValue first = TRY(py_mul(l1, TRY(at(A, i))));
    const PyValue second = TRY(py_mul(l2, TRY(at(B, i))));
    const PyValue partial = TRY(py_add(first, second));
    return py_add(partial, TRY(py_mul(l3, TRY(at(C, i)))));
  };
  const PyValue x = TRY(rebuilt(0));
  const PyValue y = TRY(rebuilt(1));
  // The weights' sum against 1, relative to their size; the rebuilt point
  // against P, relative to the coordinates' size.
  const PyValue total = TRY(py_add(TRY(py_add(l1, l2)), l3));
  const PyValue miss = TRY(py_abs(TRY(py_sub(total, integer(1)))));
  const PyValue size = TRY(py_add(TRY(py_add(TRY(py_abs(l1)), TRY(py_abs(l2)))), TRY(py_abs(l3))));
  const PyValue e1 = TRY(py_truediv(miss, TRY(max_of({num(1.0), size}))));
  const PyValue e2 = TRY(py_truediv(TRY(py_abs(TRY(py_sub(x, px)))), scale));
  const PyValue e3 = TRY(py_truediv(TRY(py_abs(TRY(py_sub(y, py)))), scale));
  return max_of({e1, e2, e3});
}

}  // namespace

PyResult check_barycentric_coordinates(PyValue inputs, PyValue outputs) {
  PyResult plain = barycentric_residual(inputs, outputs);
  if (stopped_on_work(plain)) return plain;
  // The rebuilt point passes weights off in their last shown digits where
  // the triangle is nearly flat or a weight is small beside the others: each
  // shown weight against the exact one as well.
  const std::array<PyValue, 3> abc = TRY(uncounted_triangle(inputs));
  const PyValue x = TRY(item(inputs, "px"));
  const PyValue y = TRY(item(inputs, "py"));
  if (const std::optional<std::array<FloatBall, 3>> balls = weight_balls(abc, x, y);
      balls && shown_keeps(outputs, "l1", (*balls)[0]) && shown_keeps(outputs, "l2", (*balls)[1]) &&
      shown_keeps(outputs, "l3", (*balls)[2]))
    return exact_verdict(std::move(plain), 0.0);
  const std::optional<std::array<double, 3>> exact = exact_weights(abc, x, y);
  if (!exact) return plain;
  const double error = worst_error({shown_digits_error(TRY(item(outputs, "l1")), (*exact)[0]),
                                    shown_digits_error(TRY(item(outputs, "l2")), (*exact)[1]),
                                    shown_digits_error(TRY(item(outputs, "l3")), (*exact)[2])});
  if (far_barycentric(abc, x, y)) return exact_verdict(std::move(plain), error);
  return digits_verdict(std::move(plain), error);
}

// ---- triangle_orthocenter ----

namespace {

// The orthocentre by the solve's altitudes and Cramer's rule on the
// to_fraction of each coordinate, as two exact values.
PyResultOf<std::pair<PyValue, PyValue>> exact_orthocenter(const PyValue& A, const PyValue& B, const PyValue& C) {
  const PyValue ax = TRY(to_fraction(TRY(at(A, 0))));
  const PyValue ay = TRY(to_fraction(TRY(at(A, 1))));
  const PyValue bx = TRY(py_sub(TRY(to_fraction(TRY(at(B, 0)))), ax));
  const PyValue by = TRY(py_sub(TRY(to_fraction(TRY(at(B, 1)))), ay));
  const PyValue cx = TRY(py_sub(TRY(to_fraction(TRY(at(C, 0)))), ax));
  const PyValue cy = TRY(py_sub(TRY(to_fraction(TRY(at(C, 1)))), ay));
  const PyValue a1 = TRY(py_sub(cx, bx));
  const PyValue b1 = TRY(py_sub(cy, by));
  const PyValue k = TRY(py_add(TRY(py_mul(bx, cx)), TRY(py_mul(by, cy))));
  const PyValue det = TRY(py_sub(TRY(py_mul(a1, cy)), TRY(py_mul(b1, cx))));
  const PyValue hx = TRY(py_add(ax, TRY(py_truediv(TRY(py_mul(TRY(py_neg(b1)), k)), det))));
  const PyValue hy = TRY(py_add(ay, TRY(py_truediv(TRY(py_mul(a1, k)), det))));
  return std::pair{hx, hy};
}

// The orthocentre on the exact decimals, each coordinate rounded once,
// without steps (infinities beyond the floats).
std::optional<std::pair<double, double>> exact_orthocentre(const std::array<PyValue, 3>& abc) {
  const std::optional<ExactTriangle> t = exact_triangle(abc);
  if (!t) return std::nullopt;
  const ExactPoint &a = t->p[0], &b = t->p[1], &c = t->p[2];
  const mpq_class bx = b[0] - a[0], by = b[1] - a[1], cx = c[0] - a[0], cy = c[1] - a[1];
  const mpq_class a1 = cx - bx, b1 = cy - by;
  const mpq_class k = bx * cx + by * cy;
  const mpq_class det = a1 * cy - b1 * cx;
  if (sgn(det) == 0) return std::nullopt;
  const double hx = mpq_to_nearest_double(a[0] + (-b1 * k) / det);
  const double hy = mpq_to_nearest_double(a[1] + (a1 * k) / det);
  return std::pair{hx, hy};
}

// The orthocentre as exact_orthocentre takes it; none where a vertex has no
// ball. Where det may be 0 on the decimals the balls are infinite.
std::optional<std::array<FloatBall, 2>> orthocentre_balls(const std::array<PyValue, 3>& abc) {
  const std::optional<std::array<BallPoint, 3>> p = vertex_balls(abc);
  if (!p) return std::nullopt;
  const BallPoint &a = (*p)[0], &b = (*p)[1], &c = (*p)[2];
  const FloatBall bx = b[0] - a[0], by = b[1] - a[1], cx = c[0] - a[0], cy = c[1] - a[1];
  const FloatBall a1 = cx - bx, b1 = cy - by;
  const FloatBall k = bx * cx + by * cy;
  const FloatBall det = a1 * cy - b1 * cx;
  return std::array<FloatBall, 2>{a[0] + (-b1 * k) / det, a[1] + (a1 * k) / det};
}

}  // namespace

PyResult triangle_orthocenter(PyValue points) {
  const auto abc = TRY(unpack<3>(TRY(read_triangle(points))));
  const int scaling = triangle_exponent(abc[0], abc[1], abc[2]);
  const PyValue A = scaled_items(abc[0], scaling), B = scaled_items(abc[1], scaling),
                C = scaled_items(abc[2], scaling);
  // 1. The origin at A.
  const PyValue bx = TRY(py_sub(TRY(at(B, 0)), TRY(at(A, 0))));
  const PyValue by = TRY(py_sub(TRY(at(B, 1)), TRY(at(A, 1))));
  const PyValue cx = TRY(py_sub(TRY(at(C, 0)), TRY(at(A, 0))));
  const PyValue cy = TRY(py_sub(TRY(at(C, 1)), TRY(at(A, 1))));
  // 2. Two altitudes as linear equations in D = H - A:
  //    through A, D.(C - B) = 0;  through B, D.(C - A) = (B - A).(C - A).
  const PyValue a1 = TRY(py_sub(cx, bx));
  const PyValue b1 = TRY(py_sub(cy, by));
  const PyValue& a2 = cx;
  const PyValue& b2 = cy;
  const PyValue k = TRY(py_add(TRY(py_mul(bx, cx)), TRY(py_mul(by, cy))));
  // 3. Cramer's rule with the first right-hand side 0. The exact collinearity
  // test is the only guard: a det of 0.0 in floats fails the division and
  // nothing is computed.
  const PyValue det = TRY(py_sub(TRY(py_mul(a1, b2)), TRY(py_mul(b1, a2))));
  // The snapping judges the orthocentre at the triangle's own scale.
  const PyValue scale = TRY(coord_scale(list_of({abc[0], abc[1], abc[2]})));
  PyValue hx, hy;
  if (!is_normal_float(det)) {
    // A triangle so thin that det rounds to zero or leaves the normal floats:
    // the same rule on the exact decimals the exact collinearity test read,
    // where det is not zero.
    const auto [ex, ey] = TRY(exact_orthocenter(abc[0], abc[1], abc[2]));
    const std::optional<PyValue> fx = float_of_exact(ex);
    const std::optional<PyValue> fy = float_of_exact(ey);
    if (!fx || !fy) return refuse_beyond_float("points", "orthocentre", msg::orthocenter_bound);
    hx = TRY(snap_to_zero(*fx, scale));
    hy = TRY(snap_to_zero(*fy, scale));
  } else {
    const PyValue dx = TRY(py_truediv(TRY(py_mul(TRY(py_neg(b1)), k)), det));
    const PyValue dy = TRY(py_truediv(TRY(py_mul(a1, k)), det));
    hx = TRY(snap_to_zero(times_power_of_two(TRY(py_add(TRY(at(A, 0)), dx)), -scaling), scale));
    hy = TRY(snap_to_zero(times_power_of_two(TRY(py_add(TRY(at(A, 1)), dy)), -scaling), scale));
  }
  // The exact orthocentre, snapped as the float one is, for a far triangle
  // and wherever a float coordinate may stray from it.
  const bool far = far_triangle(abc);
  const std::optional<std::array<FloatBall, 2>> balls = far ? std::nullopt : orthocentre_balls(abc);
  const bool floats_kept = balls && keeps_snapped(hx, (*balls)[0], scale) && keeps_snapped(hy, (*balls)[1], scale);
  if (const std::optional<std::pair<double, double>> exact = floats_kept ? std::nullopt : exact_orthocentre(abc)) {
    hx = exact_where_strays(hx, TRY(snapped_centre(exact->first, scale)), far);
    hy = exact_where_strays(hy, TRY(snapped_centre(exact->second, scale)), far);
  }
  if (!all_finite({&hx, &hy})) return refuse_beyond_float("points", "orthocentre", msg::orthocenter_bound);
  return result_dict({{"hx", hx}, {"hy", hy}});
}

namespace {

// p times 2^k, coordinate by coordinate.
PyValue scaled_point(const PyValue& p, int k) {
  if (k == 0 || !p.is_tuple() || p.tuple_items().size() != 2) return p;
  return tuple_of({times_power_of_two(p.tuple_items()[0], k), times_power_of_two(p.tuple_items()[1], k)});
}

// The altitude condition at all three vertices, the one the solve did not
// use included, made free of scale by the longest side; with every point
// scaled by 2^k, which the condition does not depend on.
PyResult orthocenter_residual(const PyValue& inputs, const PyValue& outputs, int k) {
  const auto abc = TRY(unpack<3>(TRY(read_three_points(inputs))));
  const PyValue A = scaled_point(abc[0], k), B = scaled_point(abc[1], k), C = scaled_point(abc[2], k);
  const PyValue H = scaled_point(tuple_of({TRY(item(outputs, "hx")), TRY(item(outputs, "hy"))}), k);
  const PyValue L = TRY(max_of({TRY(dist(A, B)), TRY(dist(B, C)), TRY(dist(A, C))}));
  PyValue worst = num(0.0);
  const std::array<std::array<const PyValue*, 3>, 3> turns{{{&A, &B, &C}, {&B, &C, &A}, {&C, &A, &B}}};
  for (const auto& [P, Q, R] : turns) {
    const PyValue along_x = TRY(py_mul(TRY(py_sub(TRY(at(H, 0)), TRY(at(*P, 0)))),
                                       TRY(py_sub(TRY(at(*R, 0)), TRY(at(*Q, 0))))));
    const PyValue along_y = TRY(py_mul(TRY(py_sub(TRY(at(H, 1)), TRY(at(*P, 1)))),
                                       TRY(py_sub(TRY(at(*R, 1)), TRY(at(*Q, 1))))));
    const PyValue dot = TRY(py_add(along_x, along_y));
    const PyValue denominator = TRY(py_mul(L, TRY(max_of({L, TRY(dist(H, *P))}))));
    const PyValue ratio = TRY(py_truediv(TRY(py_abs(dot)), denominator));
    worst = TRY(max_of({worst, ratio}));
  }
  return worst;
}

}  // namespace

namespace {

PyResult orthocenter_plain_check(const PyValue& inputs, const PyValue& outputs) {
  PyResult plain = orthocenter_residual(inputs, outputs, 0);
  if (within_threshold(plain)) return plain;
  // A triangle so small that the product of its sides leaves the normal
  // floats: judged scaled by the power of two that brings its longest side
  // near 1.
  const auto abc = TRY(unpack<3>(TRY(read_three_points(inputs))));
  const PyValue L = TRY(max_of({TRY(dist(abc[0], abc[1])), TRY(dist(abc[1], abc[2])), TRY(dist(abc[0], abc[2]))}));
  const int k = balancing_exponent(L, integer(0));
  if (k == 0) return plain;
  return orthocenter_residual(inputs, outputs, k);
}

}  // namespace

PyResult check_triangle_orthocenter(PyValue inputs, PyValue outputs) {
  PyResult plain = orthocenter_plain_check(inputs, outputs);
  if (stopped_on_work(plain)) return plain;
  // The altitude conditions pass a point off in its shown digits where the
  // triangle is far, thin or of mixed magnitudes: each shown coordinate is
  // judged against the exact one as well.
  const std::array<PyValue, 3> abc = TRY(uncounted_triangle(inputs));
  if (const std::optional<std::array<FloatBall, 2>> balls = orthocentre_balls(abc);
      balls && shown_keeps(outputs, "hx", (*balls)[0]) && shown_keeps(outputs, "hy", (*balls)[1]))
    return exact_verdict(std::move(plain), 0.0);
  const std::optional<std::pair<double, double>> exact = exact_orthocentre(abc);
  if (!exact) return plain;
  const double error = worst_error({TRY(centre_error(TRY(item(outputs, "hx")), exact->first, abc, plain)),
                                    TRY(centre_error(TRY(item(outputs, "hy")), exact->second, abc, plain))});
  if (far_triangle(abc)) return exact_verdict(std::move(plain), error);
  return digits_verdict(std::move(plain), error);
}

// ---- triangle_incircle ----

namespace {

// The incircle exactly: the vertices weighted by the opposite sides and
// twice the area over the perimeter, at 128 bits, each rounded once
// (infinities beyond the floats).
struct IncircleValues {
  double ix, iy, radius;
};

std::optional<IncircleValues> exact_incircle(const std::array<PyValue, 3>& abc) {
  const std::optional<ExactTriangle> t = exact_triangle(abc);
  if (!t) return std::nullopt;
  const std::vector<mpq_class> sides{t->a2, t->b2, t->c2};
  const IncircleValues v{exact_root_weighted_mean(sides, {t->p[0][0], t->p[1][0], t->p[2][0]}),
                         exact_root_weighted_mean(sides, {t->p[0][1], t->p[1][1], t->p[2][1]}),
                         exact_over_root_sum(abs(t->twice), sides)};
  return v;
}

// The incircle as exact_incircle takes it, the centre as A plus the mean of
// the other vertices' offsets weighted by the opposite sides (the same
// rational combination of the same roots); none where a vertex has no ball.
std::optional<std::array<FloatBall, 3>> incircle_balls(const std::array<PyValue, 3>& abc) {
  const std::optional<std::array<BallPoint, 3>> p = vertex_balls(abc);
  if (!p) return std::nullopt;
  const BallPoint &A = (*p)[0], &B = (*p)[1], &C = (*p)[2];
  const FloatBall b = distance_ball(A, C), c = distance_ball(A, B);
  const FloatBall perimeter = distance_ball(B, C) + b + c;
  const auto centre = [&](std::size_t i) { return A[i] + (b * (B[i] - A[i]) + c * (C[i] - A[i])) / perimeter; };
  return std::array<FloatBall, 3>{centre(0), centre(1), abs(twice_area_ball(A, B, C)) / perimeter};
}

// The largest coordinate magnitude of the vertices.
double largest_coordinate(const std::array<PyValue, 3>& abc) {
  double largest = 0.0;
  for (const PyValue& P : abc) {
    for (const PyValue& v : P.tuple_items()) largest = std::fmax(largest, std::fabs(float_operand(v).value_or(std::numeric_limits<double>::infinity())));
  }
  return largest;
}

// Whether the reference of an incentre coordinate, the weighted mean of the
// vertices at 128 bits, keeps a float coordinate. The mean's terms may
// cancel: at 128 bits it lies within 2^-124 M of the exact mean for
// coordinates up to M in magnitude, before its rounding to a double. For a
// coordinate that is no 0.0, and at least 2^-60 M, the ball that keeps it
// (or shows its digits) holds no x below |plain| / 2, so the reference lies
// within 2^-53 |x| + 2^-63 |x| of x, inside the 2^-49 that ball_keeps and
// ball_shows_digits take. A snapped 0.0
// is kept where every x lies within (1 - 2^-30) of the snapping floor
// 1e-13 max(1, M): the reference, within 2^-53 |x| + 2^-124 M of x, snaps
// too. `scale` is the snapping scale of a solve's coordinate, none for a
// check's shown one.
bool incentre_keeps(const PyValue& plain, const FloatBall& b, double M, const PyValue* scale) {
  const std::optional<double> f = float_operand(plain);
  if (!f || !std::isfinite(M)) return false;
  if (*f == 0.0) return scale && keeps_snapped(plain, b, *scale);
  if (!(std::fabs(*f) >= 0x1p-60 * M)) return false;
  return scale ? keeps_snapped(plain, b, *scale) : ball_shows_digits(*f, b);
}

}  // namespace

PyResult triangle_incircle(PyValue points) {
  const auto abc = TRY(unpack<3>(TRY(read_triangle(points))));
  const int k = triangle_exponent(abc[0], abc[1], abc[2]);
  const PyValue A = scaled_items(abc[0], k), B = scaled_items(abc[1], k), C = scaled_items(abc[2], k);
  // Each side opposite the vertex of its letter.
  const PyValue a = TRY(dist(B, C));
  const PyValue b = TRY(dist(A, C));
  const PyValue c = TRY(dist(A, B));
  // Three distinct points (the exact test) make p positive: no division fails.
  const PyValue p = TRY(py_add(TRY(py_add(a, b)), c));
  const PyValue K = TRY(py_abs(TRY(shoelace_area(list_of({A, B, C})))));
  // The snapping judges the incentre at the triangle's own scale.
  const PyValue scale = TRY(coord_scale(list_of({abc[0], abc[1], abc[2]})));
  // The mean of the vertices weighted by the opposite sides.
  const auto weighted = [&](std::int64_t i) -> PyResult {
    const PyValue first = TRY(py_mul(a, TRY(at(A, i))));
    const PyValue second = TRY(py_mul(b, TRY(at(B, i))));
    const PyValue partial = TRY(py_add(first, second));
    const PyValue sum = TRY(py_add(partial, TRY(py_mul(c, TRY(at(C, i))))));
    return snap_to_zero(times_power_of_two(TRY(py_truediv(sum, p)), -k), scale);
  };
  PyValue ix = TRY(weighted(0));
  PyValue iy = TRY(weighted(1));
  PyValue radius = times_power_of_two(TRY(py_truediv(TRY(py_mul(integer(2), K)), p)), -k);
  // The exact incircle, its centre snapped as the float one is, for a far
  // triangle and wherever a float value may stray from it.
  const bool far = far_triangle(abc);
  const std::optional<std::array<FloatBall, 3>> balls = far ? std::nullopt : incircle_balls(abc);
  const double M = largest_coordinate(abc);
  const bool floats_kept = balls && incentre_keeps(ix, (*balls)[0], M, &scale) &&
                           incentre_keeps(iy, (*balls)[1], M, &scale) && keeps(radius, (*balls)[2]);
  if (const std::optional<IncircleValues> exact = floats_kept ? std::nullopt : exact_incircle(abc)) {
    ix = exact_where_strays(ix, TRY(snapped_centre(exact->ix, scale)), far);
    iy = exact_where_strays(iy, TRY(snapped_centre(exact->iy, scale)), far);
    radius = exact_where_strays(radius, num(exact->radius), far);
  }
  if (!all_finite({&ix, &iy, &radius})) return refuse_beyond_float("points", "incircle", msg::incircle_bound);
  return result_dict({{"ix", ix}, {"iy", iy}, {"radius", radius}});
}

namespace {

// The distance of the reported incentre from each side line against the
// reported radius, with every length scaled by 2^k; the orientation's sign
// makes the inside positive, so an incentre outside the triangle scores at
// least 1.
PyResult incircle_residual(const PyValue& inputs, const PyValue& outputs, int k) {
  const auto abc = TRY(unpack<3>(TRY(read_three_points(inputs))));
  const PyValue A = scaled_items(abc[0], k), B = scaled_items(abc[1], k), C = scaled_items(abc[2], k);
  const PyValue I = scaled_items(tuple_of({TRY(item(outputs, "ix")), TRY(item(outputs, "iy"))}), k);
  const PyValue radius = times_power_of_two(TRY(item(outputs, "radius")), k);
  const PyValue S = TRY(shoelace_area(list_of({A, B, C})));
  const PyValue sgn = py_truthy(TRY(py_lt(integer(0), S))) ? integer(1) : TRY(py_neg(integer(1)));
  PyValue worst = num(0.0);
  const std::array<std::array<const PyValue*, 2>, 3> sides{{{&A, &B}, {&B, &C}, {&C, &A}}};
  for (const auto& [P, Q] : sides) {
    const PyValue d = TRY(py_truediv(TRY(py_mul(sgn, TRY(cross2(*P, *Q, I)))), TRY(dist(*P, *Q))));
    // A radius of 0.0 (an area that underflowed) fails here: a failed check.
    const PyValue off = TRY(py_abs(TRY(py_sub(d, radius))));
    const PyValue ratio = TRY(py_truediv(off, radius));
    worst = TRY(max_of({worst, ratio}));
  }
  return worst;
}

}  // namespace

PyResult check_triangle_incircle(PyValue inputs, PyValue outputs) {
  PyResult plain = checked_at_triangle_scale(incircle_residual, inputs, outputs);
  if (stopped_on_work(plain)) return plain;
  // The side distances pass an incentre off in its shown digits where the
  // triangle is far or of mixed magnitudes: every shown value is judged
  // against the exact one as well (a snapped coordinate included).
  const std::array<PyValue, 3> abc = TRY(uncounted_triangle(inputs));
  if (const std::optional<std::array<FloatBall, 3>> balls = incircle_balls(abc); balls) {
    const double M = largest_coordinate(abc);
    const auto centre_kept = [&](std::string_view name, const FloatBall& b) {
      const PyResult shown = item(outputs, name);
      return shown.has_value() && incentre_keeps(shown.value(), b, M, nullptr);
    };
    if (centre_kept("ix", (*balls)[0]) && centre_kept("iy", (*balls)[1]) && shown_keeps(outputs, "radius", (*balls)[2]))
      return exact_verdict(std::move(plain), 0.0);
  }
  const std::optional<IncircleValues> exact = exact_incircle(abc);
  if (!exact) return plain;
  const double error = worst_error({TRY(centre_error(TRY(item(outputs, "ix")), exact->ix, abc, plain)),
                                    TRY(centre_error(TRY(item(outputs, "iy")), exact->iy, abc, plain)),
                                    shown_digits_error(TRY(item(outputs, "radius")), exact->radius)});
  if (far_triangle(abc)) return exact_verdict(std::move(plain), error);
  return digits_verdict(std::move(plain), error);
}

// ---- triangle_coordinates ----

namespace {

// The angle in degrees opposite the side x, between the sides y and z, of the
// triangle of area K: tan = 4K / (y^2 + z^2 - x^2) by the laws of sines and
// cosines, so atan2 gives right (w == 0) and obtuse (w < 0) angles directly.
PyResult triangle_coordinates_nested1(const PyValue& K, const PyValue& x, const PyValue& y, const PyValue& z) {
  const PyValue t = TRY(py_mul(integer(4), K));
  const PyValue u = TRY(py_add(TRY(py_mul(y, y)), TRY(py_mul(z, z))));
  const PyValue w = TRY(py_sub(u, TRY(py_mul(x, x))));
  return py_math_call("degrees", TRY(py_math_atan2(t, w)));
}

// The measures of triangle_coordinates, exactly, each rounded once: the
// angles by the same tangent rule on the exact area and squared sides
// (infinities beyond the floats).
struct CoordinateValues {
  double area, perimeter, gx, gy, angle_A, angle_B, angle_C;
};

std::optional<CoordinateValues> exact_coordinates(const std::array<PyValue, 3>& abc) {
  const std::optional<ExactTriangle> t = exact_triangle(abc);
  if (!t) return std::nullopt;
  const mpq_class four_k = 2 * abs(t->twice);
  const CoordinateValues v{mpq_to_nearest_double(abs(t->twice) / 2),
                           exact_root_sum({t->a2, t->b2, t->c2}),
                           mpq_to_nearest_double((t->p[0][0] + t->p[1][0] + t->p[2][0]) / 3),
                           mpq_to_nearest_double((t->p[0][1] + t->p[1][1] + t->p[2][1]) / 3),
                           exact_atan2_degrees(four_k, t->b2 + t->c2 - t->a2, false),
                           exact_atan2_degrees(four_k, t->a2 + t->c2 - t->b2, false),
                           exact_atan2_degrees(four_k, t->a2 + t->b2 - t->c2, false)};
  return v;
}

// The measures as exact_coordinates takes them: area, perimeter, gx, gy and
// the angles at A, B and C; none where a vertex has no ball. Each angle is
// atan2 of twice the area and the dot product of its sides, the same angle
// as the tangent rule's (both halves of 4K and y^2 + z^2 - x^2).
std::optional<std::array<FloatBall, 7>> coordinate_balls(const std::array<PyValue, 3>& abc) {
  const std::optional<std::array<BallPoint, 3>> p = vertex_balls(abc);
  if (!p) return std::nullopt;
  const BallPoint &A = (*p)[0], &B = (*p)[1], &C = (*p)[2];
  const FloatBall twice = abs(twice_area_ball(A, B, C));
  const auto angle_at = [&](const BallPoint& o, const BallPoint& q, const BallPoint& r) {
    const FloatBall dot = (q[0] - o[0]) * (r[0] - o[0]) + (q[1] - o[1]) * (r[1] - o[1]);
    return atan2(twice, dot) * radian_in_degrees();
  };
  const FloatBall three = exact_ball(3.0);
  return std::array<FloatBall, 7>{scaled(twice, 0.5),
                                  distance_ball(B, C) + distance_ball(A, C) + distance_ball(A, B),
                                  (A[0] + B[0] + C[0]) / three,
                                  (A[1] + B[1] + C[1]) / three,
                                  angle_at(A, B, C),
                                  angle_at(B, A, C),
                                  angle_at(C, A, B)};
}

}  // namespace

PyResult triangle_coordinates(PyValue points) {
  const auto abc = TRY(unpack<3>(TRY(read_triangle(points))));
  const int k = triangle_exponent(abc[0], abc[1], abc[2]);
  const PyValue A = scaled_items(abc[0], k), B = scaled_items(abc[1], k), C = scaled_items(abc[2], k);
  // The shoelace terms summed exactly rounded: large offsets keep the area.
  const PyValue s = TRY(shoelace_area(list_of({A, B, C})));
  const PyValue a = TRY(dist(B, C));
  const PyValue b = TRY(dist(A, C));
  const PyValue c = TRY(dist(A, B));
  const PyValue K = TRY(py_abs(s));
  const PyValue perimeter = TRY(py_add(TRY(py_add(a, b)), c));
  const PyValue gx = TRY(py_truediv(TRY(py_add(TRY(py_add(TRY(at(A, 0)), TRY(at(B, 0)))), TRY(at(C, 0)))), integer(3)));
  const PyValue gy = TRY(py_truediv(TRY(py_add(TRY(py_add(TRY(at(A, 1)), TRY(at(B, 1)))), TRY(at(C, 1)))), integer(3)));
  // The angles follow the vertex labels; the area ignores the orientation.
  const PyValue angle_A = TRY(triangle_coordinates_nested1(K, a, b, c));
  const PyValue angle_B = TRY(triangle_coordinates_nested1(K, b, a, c));
  const PyValue angle_C = TRY(triangle_coordinates_nested1(K, c, a, b));
  // The lengths back at the triangle's own scale, the area at its square.
  PyValue area = times_power_of_two(K, -2 * k);
  PyValue length = times_power_of_two(perimeter, -k);
  PyValue centroid_x = times_power_of_two(gx, -k);
  PyValue centroid_y = times_power_of_two(gy, -k);
  PyValue angles[] = {angle_A, angle_B, angle_C};
  // The exact measures for a far triangle and wherever a float value strays
  // from its exact one (an angle of a triangle of mixed magnitudes, whose
  // w = y^2 + z^2 - x^2 keeps few digits).
  const bool far = far_triangle(abc);
  const std::optional<std::array<FloatBall, 7>> balls = far ? std::nullopt : coordinate_balls(abc);
  const bool floats_kept = balls && keeps(area, (*balls)[0]) && keeps(length, (*balls)[1]) &&
                           keeps(centroid_x, (*balls)[2]) && keeps(centroid_y, (*balls)[3]) &&
                           keeps(angles[0], (*balls)[4]) && keeps(angles[1], (*balls)[5]) &&
                           keeps(angles[2], (*balls)[6]);
  if (const std::optional<CoordinateValues> exact = floats_kept ? std::nullopt : exact_coordinates(abc)) {
    area = exact_where_strays(area, num(exact->area), far);
    length = exact_where_strays(length, num(exact->perimeter), far);
    centroid_x = exact_where_strays(centroid_x, num(exact->gx), far);
    centroid_y = exact_where_strays(centroid_y, num(exact->gy), far);
    const double exact_angles[] = {exact->angle_A, exact->angle_B, exact->angle_C};
    for (std::size_t i = 0; i < 3; ++i) angles[i] = exact_where_strays(angles[i], num(exact_angles[i]), far);
  }
  if (!all_finite({&area})) return refuse_beyond_float("points", "area", msg::triangle_area_bound);
  if (!all_finite({&length, &centroid_x, &centroid_y, &angles[0], &angles[1], &angles[2]}))
    return refuse_beyond_float("points", "perimeter", msg::incircle_bound);
  return result_dict({{"area", area},
                      {"perimeter", length},
                      {"gx", centroid_x},
                      {"gy", centroid_y},
                      {"angle_A", angles[0]},
                      {"angle_B", angles[1]},
                      {"angle_C", angles[2]}});
}

namespace {

// The check's relations with every length scaled by 2^k (the area by 2^2k),
// which the relative differences do not depend on.
PyResult coordinates_residual(const PyValue& inputs, const PyValue& outputs, int k) {
  const auto abc = TRY(unpack<3>(TRY(read_three_points(inputs))));
  const PyValue A = scaled_items(abc[0], k), B = scaled_items(abc[1], k), C = scaled_items(abc[2], k);
  const auto output = [&](std::string_view name, int dimension) -> PyResult {
    return times_power_of_two(TRY(item(outputs, name)), dimension * k);
  };
  const PyValue a = TRY(dist(B, C));
  const PyValue b = TRY(dist(A, C));
  const PyValue c = TRY(dist(A, B));
  const auto sin_of_degrees = [](const PyValue& angle) -> PyResult {
    return py_math_call("sin", TRY(py_math_call("radians", angle)));
  };
  // The angle sum.
  const PyValue sum = TRY(py_add(TRY(py_add(TRY(item(outputs, "angle_A")), TRY(item(outputs, "angle_B")))),
                                 TRY(item(outputs, "angle_C"))));
  const PyValue pair1 = tuple_of({sum, num(180.0)});
  // The area as half the product of two sides and the included angle's sine.
  const PyValue twice_area = TRY(py_mul(integer(2), TRY(output("area", 2))));
  const PyValue area_ref = TRY(py_mul(TRY(py_mul(b, c)), TRY(sin_of_degrees(TRY(item(outputs, "angle_A"))))));
  const PyValue pair2 = tuple_of({twice_area, area_ref});
  // The law of sines, multiplied out: a sin B = b sin A.
  const PyValue a_sin_b = TRY(py_mul(a, TRY(sin_of_degrees(TRY(item(outputs, "angle_B"))))));
  const PyValue b_sin_a = TRY(py_mul(b, TRY(sin_of_degrees(TRY(item(outputs, "angle_A"))))));
  const PyValue pair3 = tuple_of({a_sin_b, b_sin_a});
  // The perimeter and the centroid against the raw vertices.
  const PyValue pair4 = tuple_of({TRY(output("perimeter", 1)), TRY(py_add(TRY(py_add(a, b)), c))});
  const PyValue three_gx = TRY(py_mul(integer(3), TRY(output("gx", 1))));
  const PyValue pair5 = tuple_of({three_gx, TRY(py_add(TRY(py_add(TRY(at(A, 0)), TRY(at(B, 0)))), TRY(at(C, 0))))});
  const PyValue three_gy = TRY(py_mul(integer(3), TRY(output("gy", 1))));
  const PyValue pair6 = tuple_of({three_gy, TRY(py_add(TRY(py_add(TRY(at(A, 1)), TRY(at(B, 1)))), TRY(at(C, 1))))});
  return max_rel_diff(tuple_of({pair1, pair2, pair3, pair4, pair5, pair6}));
}

}  // namespace

PyResult check_triangle_coordinates(PyValue inputs, PyValue outputs) {
  PyResult plain = checked_at_triangle_scale(coordinates_residual, inputs, outputs);
  if (stopped_on_work(plain)) return plain;
  // The relations pass values off in their shown digits where the triangle
  // is far or of mixed magnitudes: every shown value is judged against the
  // exact one as well.
  const std::array<PyValue, 3> abc = TRY(uncounted_triangle(inputs));
  if (const std::optional<std::array<FloatBall, 7>> balls = coordinate_balls(abc); balls) {
    const char* names[] = {"area", "perimeter", "gx", "gy", "angle_A", "angle_B", "angle_C"};
    bool all_kept = true;
    for (std::size_t i = 0; i < 7 && all_kept; ++i) all_kept = shown_keeps(outputs, names[i], (*balls)[i]);
    if (all_kept) return exact_verdict(std::move(plain), 0.0);
  }
  const std::optional<CoordinateValues> exact = exact_coordinates(abc);
  if (!exact) return plain;
  const auto e = [&](std::string_view name, double ref) -> PyResultOf<double> {
    return shown_digits_error(TRY(item(outputs, name)), ref);
  };
  const double error =
      worst_error({TRY(e("area", exact->area)), TRY(e("perimeter", exact->perimeter)), TRY(e("gx", exact->gx)),
                   TRY(e("gy", exact->gy)), TRY(e("angle_A", exact->angle_A)), TRY(e("angle_B", exact->angle_B)),
                   TRY(e("angle_C", exact->angle_C))});
  if (far_triangle(abc)) return exact_verdict(std::move(plain), error);
  return digits_verdict(std::move(plain), error);
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"barycentric_coordinates", solve_with<barycentric_coordinates>, check_barycentric_coordinates},
    {"triangle_circumcircle", solve_with<triangle_circumcircle>, check_triangle_circumcircle, kTriangleVertices},
    {"triangle_coordinates", solve_with<triangle_coordinates>, check_triangle_coordinates, kTriangleVertices},
    {"triangle_incircle", solve_with<triangle_incircle>, check_triangle_incircle, kTriangleVertices},
    {"triangle_orthocenter", solve_with<triangle_orthocenter>, check_triangle_orthocenter, kTriangleVertices},
};

}  // namespace

std::span<const CapabilityProcedures> triangle_coords_procedures() { return kProcedures; }

}  // namespace merido
