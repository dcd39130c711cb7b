#include "geometry/topics/triangle_coords.hpp"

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
#include "geometry/frame/frame.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/shown.hpp"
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

// ---- the scale of a triangle's floats ----

namespace {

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

// Whether every value is a finite float.
bool all_finite(std::initializer_list<const PyValue*> values) {
  for (const PyValue* v : values) {
    if (!is_finite_float(*v)) return false;
  }
  return true;
}

// ---- the shown values' formulas ----
//
// Each formula reads the triangle as the decimals its coordinates print as.
// A triangle's lengths, areas, radii and angles do not change when it moves,
// which the facility uses for a small triangle far from the origin.

template <class N>
using Point2 = std::array<N, 2>;

// The vertices A, B, C of the `points` input; nothing for another count
// (the solve refuses it before any value is shown).
template <class N>
std::optional<std::array<Point2<N>, 3>> triangle_of(const ShownValues<N>& s) {
  const std::vector<Point2<N>> p = s.points2("points");
  if (p.size() != 3) return std::nullopt;
  return std::array<Point2<N>, 3>{p[0], p[1], p[2]};
}

// Twice the signed area of o, a, b: (a - o) x (b - o).
template <class N>
N twice_area(const Point2<N>& o, const Point2<N>& a, const Point2<N>& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// (a - o) . (b - o).
template <class N>
N dot_at(const Point2<N>& o, const Point2<N>& a, const Point2<N>& b) {
  return (a[0] - o[0]) * (b[0] - o[0]) + (a[1] - o[1]) * (b[1] - o[1]);
}

constexpr std::pair<std::string_view, int> kTrianglePoints[] = {{"points", 2}};

// ---- the checks' tests over the number types ----

// The three points of the check's reading, on their decimals.
template <class N>
std::optional<std::array<Point2<N>, 3>> vertices_of(const ShownCheck<N>& c) {
  const std::vector<Point2<N>> p = c.points2("points");
  if (p.size() != 3) return std::nullopt;
  return std::array<Point2<N>, 3>{p[0], p[1], p[2]};
}

// A formula's output point.
template <class N>
Point2<N> output_point(const ShownCheck<N>& c, std::string_view x, std::string_view y) {
  return {c.output(x), c.output(y)};
}

}  // namespace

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

}  // namespace

PyResult triangle_circumcircle(PyValue points) {
  const auto abc = TRY(unpack<3>(TRY(read_triangle(points))));
  const int k = triangle_exponent(abc[0], abc[1], abc[2]);
  const PyValue A = scaled_items(abc[0], k), B = scaled_items(abc[1], k), C = scaled_items(abc[2], k);
  // The other two vertices relative to the first: the centre is solved near
  // the origin, where the squares of the offsets lose the least.
  const PyValue dbx = TRY(py_sub(TRY(at(B, 0)), TRY(at(A, 0))));
  const PyValue dby = TRY(py_sub(TRY(at(B, 1)), TRY(at(A, 1))));
  const PyValue dcx = TRY(py_sub(TRY(at(C, 0)), TRY(at(A, 0))));
  const PyValue dcy = TRY(py_sub(TRY(at(C, 1)), TRY(at(A, 1))));
  const PyValue d = TRY(py_mul(integer(2), TRY(py_sub(TRY(py_mul(dbx, dcy)), TRY(py_mul(dby, dcx))))));
  if (!is_normal_float(d)) return exact_circumcircle(abc[0], abc[1], abc[2]);
  // The squared lengths are formed afresh in each coordinate, in this order.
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
  const PyValue cx = TRY(snap_to_zero(times_power_of_two(TRY(py_add(TRY(at(A, 0)), ox)), -k), scale));
  const PyValue cy = TRY(snap_to_zero(times_power_of_two(TRY(py_add(TRY(at(A, 1)), oy)), -k), scale));
  // The radius from the relative centre: the distance to A, before the centre
  // moves back and before any snapping.
  const std::array<PyValue, 2> offset{ox, oy};
  const PyValue radius = times_power_of_two(TRY(py_math_hypot(offset)), -k);
  // A float centre or radius beyond the floats (a d near the smallest
  // normal float): the circle on the decimals, where it is a float, as a
  // native stretch taking no work of its own.
  if (!all_finite({&cx, &cy, &radius})) return uncounted([&] { return exact_circumcircle(abc[0], abc[1], abc[2]); });
  return result_dict({{"cx", cx}, {"cy", cy}, {"radius", radius}});
}

PyResult check_triangle_circumcircle(PyValue inputs, PyValue outputs) {
  // How far each vertex lies from the reported circle, relative to the
  // reported radius (no floor of 1: a small circle is judged at its own size).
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

namespace {

// The circumcentre relative to A, (ox, oy), solves 2 (B - A).O = |B - A|^2
// and 2 (C - A).O = |C - A|^2; the radius is its length. The centre is
// snapped at the largest coordinate, as the solve snaps it.
template <class N>
void triangle_circumcircle_values(ShownValues<N>& s) {
  const auto t = triangle_of(s);
  if (!t) return;
  const auto& [A, B, C] = *t;
  const N bx = B[0] - A[0], by = B[1] - A[1], cx = C[0] - A[0], cy = C[1] - A[1];
  const N d = 2.0 * (bx * cy - by * cx);
  const N b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const N ox = (cy * b2 - by * c2) / d, oy = (bx * c2 - cx * b2) / d;
  const double scale = s.magnitude({"points"});
  s.snapped("cx", A[0] + ox, scale);
  s.snapped("cy", A[1] + oy, scale);
  s.value("radius", hypot2(ox, oy));
}

// The check's test on the decimals and the formula's circle: each vertex at
// the radius from the centre, relative to the radius.
template <class N>
void triangle_circumcircle_relation(ShownCheck<N>& c) {
  const auto t = vertices_of(c);
  if (!t) return c.holds(false);
  const Point2<N> O = output_point(c, "cx", "cy");
  const N R = c.output("radius");
  for (const Point2<N>& P : *t) c.at_most(abs(distance2(O, P) - R), N(kResidualThreshold) * R);
}

constexpr std::string_view kCircumcircleMoves[] = {"radius"};
constexpr ShownMove kCircumcircleMove{{}, kTrianglePoints, kCircumcircleMoves};
constexpr ShownFormulas kCircumcircleShown{
    triangle_circumcircle_values<FloatBall>,
    triangle_circumcircle_values<ExactNumber>,
    &kCircumcircleMove,
    {triangle_circumcircle_relation<FloatBall>, triangle_circumcircle_relation<ExactNumber>}};

}  // namespace

// ---- barycentric_coordinates ----

namespace {

// The scale of a triangle with a point: its largest offset and the point's
// from the first vertex.
int barycentric_exponent(const std::array<PyValue, 3>& abc, const PyValue& P) {
  return unit_exponent(std::fmax(largest_offset(abc[0], abc[1], abc[2]), largest_offset(abc[0], P, abc[0])),
                       kTriangleWindow);
}

// The weights [PBC] / area, [APC] / area, [ABP] / area, each + 0.0, in the
// arithmetic of the points and the area.
PyResultOf<std::array<PyValue, 3>> weights_of(const std::array<PyValue, 3>& abc, const PyValue& P,
                                              const PyValue& area) {
  const PyValue l1 = TRY(py_add(TRY(py_truediv(TRY(cross2(P, abc[1], abc[2])), area)), num(0.0)));
  const PyValue l2 = TRY(py_add(TRY(py_truediv(TRY(cross2(abc[0], P, abc[2])), area)), num(0.0)));
  const PyValue l3 = TRY(py_add(TRY(py_truediv(TRY(cross2(abc[0], abc[1], P)), area)), num(0.0)));
  return std::array<PyValue, 3>{l1, l2, l3};
}

// The weights of a triangle whose float area is 0.0 although the exact test
// found it not collinear: the same ratios of the orientations on the
// decimals as written, each rounded once (a native stretch taking no work of
// its own); nothing where a weight lies beyond the floats.
std::optional<std::array<PyValue, 3>> exact_weights(const std::array<PyValue, 3>& abc, const PyValue& P) {
  const PyResultOf<std::array<PyValue, 3>> w = uncounted([&]() -> PyResultOf<std::array<PyValue, 3>> {
    const PyValue area = TRY(xcross(abc[0], abc[1], abc[2]));
    const PyValue cross[] = {TRY(xcross(P, abc[1], abc[2])), TRY(xcross(abc[0], P, abc[2])),
                             TRY(xcross(abc[0], abc[1], P))};
    std::array<PyValue, 3> out;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::optional<PyValue> f = float_of_exact(TRY(py_truediv(cross[i], area)));
      if (!f) return PyError::value("beyond the floats");
      out[i] = *f;
    }
    return out;
  });
  if (w.is_error()) return std::nullopt;
  return w.value();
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
  const std::array<PyValue, 3> scaled{scaled_items(abc[0], k), scaled_items(abc[1], k), scaled_items(abc[2], k)};
  const PyValue P = scaled_items(tuple_of({x, y}), k);
  // Ratios of signed areas: the orientation cancels, so a clockwise triangle
  // gives the same weights; + 0.0 turns a weight of -0.0 into 0.0.
  const PyValue area = TRY(cross2(scaled[0], scaled[1], scaled[2]));
  // A triangle so flat, or so small beside the point at their common scale,
  // that its float area is 0.0: the weights on the decimals, where they are
  // floats.
  if (py_eq(area, integer(0))) {
    const std::optional<std::array<PyValue, 3>> exact = exact_weights(abc, tuple_of({x, y}));
    if (!exact) return refuse_beyond_float("px, py and points", "largest weight", msg::barycentric_bound);
    return result_dict({{"l1", (*exact)[0]}, {"l2", (*exact)[1]}, {"l3", (*exact)[2]}});
  }
  const auto [l1, l2, l3] = TRY(weights_of(scaled, P, area));
  if (all_finite({&l1, &l2, &l3})) return result_dict({{"l1", l1}, {"l2", l2}, {"l3", l3}});
  // Float areas whose ratio leaves the floats: the weights on the decimals,
  // where they are floats.
  const std::optional<std::array<PyValue, 3>> exact = exact_weights(abc, tuple_of({x, y}));
  if (!exact) return refuse_beyond_float("px, py and points", "largest weight", msg::barycentric_bound);
  return result_dict({{"l1", (*exact)[0]}, {"l2", (*exact)[1]}, {"l3", (*exact)[2]}});
}

PyResult check_barycentric_coordinates(PyValue inputs, PyValue outputs) {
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

namespace {

// Each weight is the ratio of the signed area the point makes with the
// other two vertices to the triangle's own.
template <class N>
void barycentric_coordinates_values(ShownValues<N>& s) {
  const auto t = triangle_of(s);
  if (!t) return;
  const auto& [A, B, C] = *t;
  const Point2<N> P{s.number("px"), s.number("py")};
  const N area = twice_area(A, B, C);
  s.value("l1", twice_area(P, B, C) / area);
  s.value("l2", twice_area(A, P, C) / area);
  s.value("l3", twice_area(A, B, P) / area);
}

// The check's tests on the decimals, at the scale the check takes the figure,
// and the formula's weights: their sum against 1, relative to their size; the
// point rebuilt from them against P, relative to the coordinates' size.
template <class N>
void barycentric_coordinates_relation(ShownCheck<N>& c) {
  const auto t = vertices_of(c);
  if (!t) return c.holds(false);
  const std::vector<std::array<double, 2>> f = c.floats2("points");
  const std::array<PyValue, 3> read{tuple_of({num(f[0][0]), num(f[0][1])}), tuple_of({num(f[1][0]), num(f[1][1])}),
                                    tuple_of({num(f[2][0]), num(f[2][1])})};
  const int k = barycentric_exponent(read, tuple_of({num(c.float_number("px")), num(c.float_number("py"))}));
  // 2^k in two factors, each a double.
  const N half(std::ldexp(1.0, k / 2)), rest(std::ldexp(1.0, k - k / 2));
  const auto scaled = [&](const N& x) { return x * half * rest; };
  std::array<Point2<N>, 3> V;
  for (std::size_t i = 0; i < 3; ++i) V[i] = {scaled((*t)[i][0]), scaled((*t)[i][1])};
  const N px = scaled(c.number("px")), py = scaled(c.number("py"));
  N scale = larger(N(1.0), abs(V[0][0]));
  for (const Point2<N>& P : V) scale = larger(scale, larger(abs(P[0]), abs(P[1])));
  scale = larger(scale, larger(abs(px), abs(py)));
  const N l1 = c.output("l1"), l2 = c.output("l2"), l3 = c.output("l3");
  const N x = l1 * V[0][0] + l2 * V[1][0] + l3 * V[2][0];
  const N y = l1 * V[0][1] + l2 * V[1][1] + l3 * V[2][1];
  const N size = abs(l1) + abs(l2) + abs(l3);
  c.at_most(abs(l1 + l2 + l3 - N(1.0)), N(kResidualThreshold) * larger(N(1.0), size));
  c.at_most(abs(x - px), N(kResidualThreshold) * scale);
  c.at_most(abs(y - py), N(kResidualThreshold) * scale);
}

// The point moves with the triangle; the weights do not change.
constexpr std::pair<std::string_view, int> kBarycentricPoint[] = {{"px", 0}, {"py", 1}};
constexpr std::string_view kBarycentricMoves[] = {"l1", "l2", "l3"};
constexpr ShownMove kBarycentricMove{kBarycentricPoint, kTrianglePoints, kBarycentricMoves};
constexpr ShownFormulas kBarycentricShown{
    barycentric_coordinates_values<FloatBall>,
    barycentric_coordinates_values<ExactNumber>,
    &kBarycentricMove,
    {barycentric_coordinates_relation<FloatBall>, barycentric_coordinates_relation<ExactNumber>}};

}  // namespace

// ---- triangle_orthocenter ----

namespace {

// The orthocentre on the exact decimals, by the solve's altitudes and
// Cramer's rule on the to_fraction of each coordinate, each coordinate
// rounded once and snapped at `scale`; refused beyond the floats.
PyResult exact_orthocenter(const std::array<PyValue, 3>& abc, const PyValue& scale) {
  const PyValue ax = TRY(to_fraction(TRY(at(abc[0], 0))));
  const PyValue ay = TRY(to_fraction(TRY(at(abc[0], 1))));
  const PyValue bx = TRY(py_sub(TRY(to_fraction(TRY(at(abc[1], 0)))), ax));
  const PyValue by = TRY(py_sub(TRY(to_fraction(TRY(at(abc[1], 1)))), ay));
  const PyValue cx = TRY(py_sub(TRY(to_fraction(TRY(at(abc[2], 0)))), ax));
  const PyValue cy = TRY(py_sub(TRY(to_fraction(TRY(at(abc[2], 1)))), ay));
  const PyValue a1 = TRY(py_sub(cx, bx));
  const PyValue b1 = TRY(py_sub(cy, by));
  const PyValue k = TRY(py_add(TRY(py_mul(bx, cx)), TRY(py_mul(by, cy))));
  const PyValue det = TRY(py_sub(TRY(py_mul(a1, cy)), TRY(py_mul(b1, cx))));
  const PyValue ex = TRY(py_add(ax, TRY(py_truediv(TRY(py_mul(TRY(py_neg(b1)), k)), det))));
  const PyValue ey = TRY(py_add(ay, TRY(py_truediv(TRY(py_mul(a1, k)), det))));
  const std::optional<PyValue> fx = float_of_exact(ex);
  const std::optional<PyValue> fy = float_of_exact(ey);
  if (!fx || !fy) return refuse_beyond_float("points", "orthocentre", msg::orthocenter_bound);
  return result_dict({{"hx", TRY(snap_to_zero(*fx, scale))}, {"hy", TRY(snap_to_zero(*fy, scale))}});
}

}  // namespace

PyResult triangle_orthocenter(PyValue points) {
  const auto abc = TRY(unpack<3>(TRY(read_triangle(points))));
  const int scaling = triangle_exponent(abc[0], abc[1], abc[2]);
  const PyValue A = scaled_items(abc[0], scaling), B = scaled_items(abc[1], scaling),
                C = scaled_items(abc[2], scaling);
  // The origin at A.
  const PyValue bx = TRY(py_sub(TRY(at(B, 0)), TRY(at(A, 0))));
  const PyValue by = TRY(py_sub(TRY(at(B, 1)), TRY(at(A, 1))));
  const PyValue cx = TRY(py_sub(TRY(at(C, 0)), TRY(at(A, 0))));
  const PyValue cy = TRY(py_sub(TRY(at(C, 1)), TRY(at(A, 1))));
  // Two altitudes as linear equations in D = H - A:
  //    through A, D.(C - B) = 0;  through B, D.(C - A) = (B - A).(C - A).
  const PyValue a1 = TRY(py_sub(cx, bx));
  const PyValue b1 = TRY(py_sub(cy, by));
  const PyValue& a2 = cx;
  const PyValue& b2 = cy;
  const PyValue k = TRY(py_add(TRY(py_mul(bx, cx)), TRY(py_mul(by, cy))));
  // Cramer's rule with the first right-hand side 0.
  const PyValue det = TRY(py_sub(TRY(py_mul(a1, b2)), TRY(py_mul(b1, a2))));
  // The snapping judges the orthocentre at the triangle's own scale.
  const PyValue scale = TRY(coord_scale(list_of({abc[0], abc[1], abc[2]})));
  // A triangle so thin that det rounds to zero or leaves the normal floats:
  // the same rule on the exact decimals the exact collinearity test read,
  // where det is not zero.
  if (!is_normal_float(det)) return exact_orthocenter(abc, scale);
  const PyValue dx = TRY(py_truediv(TRY(py_mul(TRY(py_neg(b1)), k)), det));
  const PyValue dy = TRY(py_truediv(TRY(py_mul(a1, k)), det));
  const PyValue hx = TRY(snap_to_zero(times_power_of_two(TRY(py_add(TRY(at(A, 0)), dx)), -scaling), scale));
  const PyValue hy = TRY(snap_to_zero(times_power_of_two(TRY(py_add(TRY(at(A, 1)), dy)), -scaling), scale));
  // A float orthocentre beyond the floats (a det near the smallest normal
  // float): the one on the decimals, where it is a float, as a native
  // stretch taking no work of its own.
  if (!all_finite({&hx, &hy})) return uncounted([&] { return exact_orthocenter(abc, scale); });
  return result_dict({{"hx", hx}, {"hy", hy}});
}

PyResult check_triangle_orthocenter(PyValue inputs, PyValue outputs) {
  // The altitude condition at all three vertices, the one the solve did not
  // use included, made free of scale by the longest side.
  const auto abc = TRY(unpack<3>(TRY(read_three_points(inputs))));
  const PyValue& A = abc[0];
  const PyValue& B = abc[1];
  const PyValue& C = abc[2];
  const PyValue H = tuple_of({TRY(item(outputs, "hx")), TRY(item(outputs, "hy"))});
  const PyValue L = TRY(max_of({TRY(dist(A, B)), TRY(dist(B, C)), TRY(dist(A, C))}));
  PyValue worst = num(0.0);
  const std::array<std::array<const PyValue*, 3>, 3> turns{{{&A, &B, &C}, {&B, &C, &A}, {&C, &A, &B}}};
  for (const auto& turn : turns) {
    const PyValue& P = *turn[0];
    const PyValue& Q = *turn[1];
    const PyValue& R = *turn[2];
    const PyValue along_x =
        TRY(py_mul(TRY(py_sub(TRY(at(H, 0)), TRY(at(P, 0)))), TRY(py_sub(TRY(at(R, 0)), TRY(at(Q, 0))))));
    const PyValue along_y =
        TRY(py_mul(TRY(py_sub(TRY(at(H, 1)), TRY(at(P, 1)))), TRY(py_sub(TRY(at(R, 1)), TRY(at(Q, 1))))));
    const PyValue dot = TRY(py_add(along_x, along_y));
    const PyValue denominator = TRY(py_mul(L, TRY(max_of({L, TRY(dist(H, P))}))));
    const PyValue ratio = TRY(py_truediv(TRY(py_abs(dot)), denominator));
    worst = TRY(max_of({worst, ratio}));
  }
  return worst;
}

namespace {

// With D = H - A: D.(C - B) = 0 and D.(C - A) = (B - A).(C - A), solved by
// Cramer's rule; each coordinate snapped at the largest coordinate, as the
// solve snaps it.
template <class N>
void triangle_orthocenter_values(ShownValues<N>& s) {
  const auto t = triangle_of(s);
  if (!t) return;
  const auto& [A, B, C] = *t;
  const N bx = B[0] - A[0], by = B[1] - A[1], cx = C[0] - A[0], cy = C[1] - A[1];
  const N a1 = cx - bx, b1 = cy - by;
  const N k = bx * cx + by * cy;
  const N det = a1 * cy - b1 * cx;
  const double scale = s.magnitude({"points"});
  s.snapped("hx", A[0] - b1 * k / det, scale);
  s.snapped("hy", A[1] + a1 * k / det, scale);
}

// The check's test on the decimals and the formula's orthocentre: the
// altitude condition at each vertex, over the longest side and the larger of
// it and the distance from H.
template <class N>
void triangle_orthocenter_relation(ShownCheck<N>& c) {
  const auto t = vertices_of(c);
  if (!t) return c.holds(false);
  const auto& [A, B, C] = *t;
  const Point2<N> H = output_point(c, "hx", "hy");
  const N L = larger(larger(distance2(A, B), distance2(B, C)), distance2(A, C));
  const std::array<std::array<const Point2<N>*, 3>, 3> turns{{{&A, &B, &C}, {&B, &C, &A}, {&C, &A, &B}}};
  for (const auto& [P, Q, R] : turns) {
    const N dot = (H[0] - (*P)[0]) * ((*R)[0] - (*Q)[0]) + (H[1] - (*P)[1]) * ((*R)[1] - (*Q)[1]);
    c.at_most(abs(dot), N(kResidualThreshold) * L * larger(L, distance2(H, *P)));
  }
}

constexpr ShownFormulas kOrthocenterShown{
    triangle_orthocenter_values<FloatBall>,
    triangle_orthocenter_values<ExactNumber>,
    nullptr,
    {triangle_orthocenter_relation<FloatBall>, triangle_orthocenter_relation<ExactNumber>}};

}  // namespace

// ---- triangle_incircle ----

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
  const PyValue ix = TRY(weighted(0));
  const PyValue iy = TRY(weighted(1));
  const PyValue radius = times_power_of_two(TRY(py_truediv(TRY(py_mul(integer(2), K)), p)), -k);
  if (!all_finite({&ix, &iy, &radius})) return refuse_beyond_float("points", "incircle", msg::incircle_bound);
  return result_dict({{"ix", ix}, {"iy", iy}, {"radius", radius}});
}

PyResult check_triangle_incircle(PyValue inputs, PyValue outputs) {
  // The distance of the reported incentre from each side line against the
  // reported radius; the orientation's sign makes the inside positive, so an
  // incentre outside the triangle scores at least 1.
  const auto abc = TRY(unpack<3>(TRY(read_three_points(inputs))));
  const PyValue I = tuple_of({TRY(item(outputs, "ix")), TRY(item(outputs, "iy"))});
  const PyValue S = TRY(shoelace_area(list_of({abc[0], abc[1], abc[2]})));
  const PyValue sgn = py_truthy(TRY(py_lt(integer(0), S))) ? integer(1) : TRY(py_neg(integer(1)));
  PyValue worst = num(0.0);
  const std::array<std::array<const PyValue*, 2>, 3> sides{{{&abc[0], &abc[1]}, {&abc[1], &abc[2]}, {&abc[2], &abc[0]}}};
  for (const auto& side : sides) {
    const PyValue& P = *side[0];
    const PyValue& Q = *side[1];
    const PyValue d = TRY(py_truediv(TRY(py_mul(sgn, TRY(cross2(P, Q, I)))), TRY(dist(P, Q))));
    // A radius of 0.0 (an area that underflowed) fails here: a failed check.
    const PyValue off = TRY(py_abs(TRY(py_sub(d, TRY(item(outputs, "radius"))))));
    const PyValue ratio = TRY(py_truediv(off, TRY(item(outputs, "radius"))));
    worst = TRY(max_of({worst, ratio}));
  }
  return worst;
}

namespace {

// The incentre is the mean of the vertices weighted by the opposite sides,
// written as A plus the weighted offsets of B and C from it (the same value,
// whose float bound does not grow with the distance from the origin); the
// radius is twice the area over the perimeter. The centre is snapped at the
// largest coordinate, as the solve snaps it.
template <class N>
void triangle_incircle_values(ShownValues<N>& s) {
  const auto t = triangle_of(s);
  if (!t) return;
  const auto& [A, B, C] = *t;
  const N b = distance2(A, C), c = distance2(A, B);
  const N p = distance2(B, C) + b + c;
  const double scale = s.magnitude({"points"});
  s.snapped("ix", A[0] + (b * (B[0] - A[0]) + c * (C[0] - A[0])) / p, scale);
  s.snapped("iy", A[1] + (b * (B[1] - A[1]) + c * (C[1] - A[1])) / p, scale);
  s.value("radius", abs(twice_area(A, B, C)) / p);
}

// The check's test on the decimals and the formula's circle: the centre's
// distance from each side line, positive inside (the orientation's sign),
// against the radius.
template <class N>
void triangle_incircle_relation(ShownCheck<N>& c) {
  const auto t = vertices_of(c);
  if (!t) return c.holds(false);
  const auto& [A, B, C] = *t;
  const std::optional<int> orientation = c.known_sign(twice_area(A, B, C));
  if (!orientation) return c.leave_open();
  const N sgn(*orientation > 0 ? 1.0 : -1.0);
  const Point2<N> I = output_point(c, "ix", "iy");
  const N R = c.output("radius");
  const std::array<std::array<const Point2<N>*, 2>, 3> sides{{{&A, &B}, {&B, &C}, {&C, &A}}};
  for (const auto& [P, Q] : sides) {
    const N d = sgn * twice_area(*P, *Q, I) / distance2(*P, *Q);
    c.at_most(abs(d - R), N(kResidualThreshold) * R);
  }
}

constexpr std::string_view kIncircleMoves[] = {"radius"};
constexpr ShownMove kIncircleMove{{}, kTrianglePoints, kIncircleMoves};
constexpr ShownFormulas kIncircleShown{triangle_incircle_values<FloatBall>, triangle_incircle_values<ExactNumber>,
                                       &kIncircleMove,
                                       {triangle_incircle_relation<FloatBall>, triangle_incircle_relation<ExactNumber>}};

}  // namespace

// ---- triangle_coordinates ----

namespace {

// The angle in degrees opposite the side x, between the sides y and z, of the
// triangle of area K: tan = 4K / (y^2 + z^2 - x^2) by the laws of sines and
// cosines, so atan2 gives right (w == 0) and obtuse (w < 0) angles directly.
PyResult triangle_angle(const PyValue& K, const PyValue& x, const PyValue& y, const PyValue& z) {
  const PyValue t = TRY(py_mul(integer(4), K));
  const PyValue u = TRY(py_add(TRY(py_mul(y, y)), TRY(py_mul(z, z))));
  const PyValue w = TRY(py_sub(u, TRY(py_mul(x, x))));
  return py_math_call("degrees", TRY(py_math_atan2(t, w)));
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
  const PyValue angle_A = TRY(triangle_angle(K, a, b, c));
  const PyValue angle_B = TRY(triangle_angle(K, b, a, c));
  const PyValue angle_C = TRY(triangle_angle(K, c, a, b));
  // The lengths back at the triangle's own scale, the area at its square.
  const PyValue area = times_power_of_two(K, -2 * k);
  const PyValue length = times_power_of_two(perimeter, -k);
  const PyValue centroid_x = times_power_of_two(gx, -k);
  const PyValue centroid_y = times_power_of_two(gy, -k);
  if (!all_finite({&area})) return refuse_beyond_float("points", "area", msg::triangle_area_bound);
  if (!all_finite({&length, &centroid_x, &centroid_y, &angle_A, &angle_B, &angle_C}))
    return refuse_beyond_float("points", "perimeter", msg::incircle_bound);
  return result_dict({{"area", area},
                      {"perimeter", length},
                      {"gx", centroid_x},
                      {"gy", centroid_y},
                      {"angle_A", angle_A},
                      {"angle_B", angle_B},
                      {"angle_C", angle_C}});
}

PyResult check_triangle_coordinates(PyValue inputs, PyValue outputs) {
  const auto abc = TRY(unpack<3>(TRY(read_three_points(inputs))));
  const PyValue& A = abc[0];
  const PyValue& B = abc[1];
  const PyValue& C = abc[2];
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
  const PyValue twice_area = TRY(py_mul(integer(2), TRY(item(outputs, "area"))));
  const PyValue area_ref = TRY(py_mul(TRY(py_mul(b, c)), TRY(sin_of_degrees(TRY(item(outputs, "angle_A"))))));
  const PyValue pair2 = tuple_of({twice_area, area_ref});
  // The law of sines, multiplied out: a sin B = b sin A.
  const PyValue a_sin_b = TRY(py_mul(a, TRY(sin_of_degrees(TRY(item(outputs, "angle_B"))))));
  const PyValue b_sin_a = TRY(py_mul(b, TRY(sin_of_degrees(TRY(item(outputs, "angle_A"))))));
  const PyValue pair3 = tuple_of({a_sin_b, b_sin_a});
  // The perimeter and the centroid against the raw vertices.
  const PyValue pair4 = tuple_of({TRY(item(outputs, "perimeter")), TRY(py_add(TRY(py_add(a, b)), c))});
  const PyValue three_gx = TRY(py_mul(integer(3), TRY(item(outputs, "gx"))));
  const PyValue pair5 = tuple_of({three_gx, TRY(py_add(TRY(py_add(TRY(at(A, 0)), TRY(at(B, 0)))), TRY(at(C, 0))))});
  const PyValue three_gy = TRY(py_mul(integer(3), TRY(item(outputs, "gy"))));
  const PyValue pair6 = tuple_of({three_gy, TRY(py_add(TRY(py_add(TRY(at(A, 1)), TRY(at(B, 1)))), TRY(at(C, 1))))});
  return max_rel_diff(tuple_of({pair1, pair2, pair3, pair4, pair5, pair6}));
}

namespace {

// The area is half the absolute orientation, the perimeter the sum of the
// sides, the centroid the mean of the vertices. Each angle is atan2 of twice
// the area and the dot product of its two sides: the solve's tangent rule
// tan = 4K / (y^2 + z^2 - x^2) with both terms halved, the same angle.
template <class N>
void triangle_coordinates_values(ShownValues<N>& s) {
  const auto t = triangle_of(s);
  if (!t) return;
  const auto& [A, B, C] = *t;
  const N twice = abs(twice_area(A, B, C));
  s.value("area", twice * 0.5);
  s.value("perimeter", distance2(B, C) + distance2(A, C) + distance2(A, B));
  s.value("gx", (A[0] + B[0] + C[0]) / 3.0);
  s.value("gy", (A[1] + B[1] + C[1]) / 3.0);
  s.value("angle_A", atan2_degrees(twice, dot_at(A, B, C)));
  s.value("angle_B", atan2_degrees(twice, dot_at(B, A, C)));
  s.value("angle_C", atan2_degrees(twice, dot_at(C, A, B)));
}

// The check's pairs on the decimals and the formula's values: the angle sum,
// the area from two sides and the included angle, the law of sines, the
// perimeter and the centroid against the vertices' sums.
template <class N>
void triangle_coordinates_relation(ShownCheck<N>& c) {
  const auto t = vertices_of(c);
  if (!t) return c.holds(false);
  const auto& [A, B, C] = *t;
  const N a = distance2(B, C), b = distance2(A, C), cc = distance2(A, B);
  const N angle_A = c.output("angle_A"), angle_B = c.output("angle_B");
  const N sin_A = turn_of_degrees(angle_A).sin, sin_B = turn_of_degrees(angle_B).sin;
  c.close(angle_A + angle_B + c.output("angle_C"), N(180.0));
  c.close(2.0 * c.output("area"), b * cc * sin_A);
  c.close(a * sin_B, b * sin_A);
  c.close(c.output("perimeter"), a + b + cc);
  c.close(3.0 * c.output("gx"), A[0] + B[0] + C[0]);
  c.close(3.0 * c.output("gy"), A[1] + B[1] + C[1]);
}

constexpr std::string_view kCoordinatesMoves[] = {"area", "perimeter", "angle_A", "angle_B", "angle_C"};
constexpr ShownMove kCoordinatesMove{{}, kTrianglePoints, kCoordinatesMoves};
constexpr ShownFormulas kCoordinatesShown{
    triangle_coordinates_values<FloatBall>,
    triangle_coordinates_values<ExactNumber>,
    &kCoordinatesMove,
    {triangle_coordinates_relation<FloatBall>, triangle_coordinates_relation<ExactNumber>}};

}  // namespace

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"barycentric_coordinates", solve_with<barycentric_coordinates>, check_barycentric_coordinates, std::nullopt,
     &kBarycentricShown},
    {"triangle_circumcircle", solve_with<triangle_circumcircle>, check_triangle_circumcircle, kTriangleVertices,
     &kCircumcircleShown},
    {"triangle_coordinates", solve_with<triangle_coordinates>, check_triangle_coordinates, kTriangleVertices,
     &kCoordinatesShown},
    {"triangle_incircle", solve_with<triangle_incircle>, check_triangle_incircle, kTriangleVertices,
     &kIncircleShown},
    {"triangle_orthocenter", solve_with<triangle_orthocenter>, check_triangle_orthocenter, kTriangleVertices,
     &kOrthocenterShown},
};

}  // namespace

std::span<const CapabilityProcedures> triangle_coords_procedures() { return kProcedures; }

}  // namespace merido
