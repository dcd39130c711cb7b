#include "geometry/topics/space_points.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pyconv.hpp"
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


// m[r][c], the row fetched first.
PyResult at2(const PyValue& m, std::int64_t r, std::int64_t c) { return at(TRY(at(m, r)), c); }



// A figure of points in space is scaled when its largest coordinate lies
// outside [2^-200, 2^200]: the cross products' squares (degree 4) and the
// triple products (degree 3) of the figure's coordinates then stay normal
// floats.
constexpr int kPointsRange = 200;
constexpr Degree kPointsLength[] = {{"points", 1}};

// max(iterable).
PyResult max_in(const PyValue& iterable) { return py_min_max(std::span<const PyValue>(&iterable, 1), true); }

// The parameters of a function value's call: a parameter without an argument
// reads None, and surplus arguments are ignored.
template <std::size_t N>
std::array<PyValue, N> parameters(std::span<const PyValue> args) {
  std::array<PyValue, N> params;
  for (std::size_t i = 0; i < N && i < args.size(); ++i) params[i] = args[i];
  return params;
}

// A check closure: a function value holding one captured value, the dict of
// rounded outputs, and taking one positional parameter (the points).
using PointsCheckBody = PyResult (*)(const PyValue& outputs, const PyValue& points);

PyValue points_check_closure(PyValue outputs, PointsCheckBody body) {
  return py_function_new([outputs = std::move(outputs), body](std::span<const PyValue> args) -> PyResult {
    const auto [points] = parameters<1>(args);
    return body(outputs, points);
  });
}

// The closure form of a check: the closure over the outputs is made first,
// then the points are looked up in the inputs and read again, and the closure
// is called with them; an error of the reading is the check's error.
PyResult call_points_check(const PyValue& closure, const PyValue& inputs, std::int64_t count) {
  const PyValue values = TRY(item(inputs, "points"));
  const PyValue pts = TRY(read_points_3d(values, text("points"), integer(count)));
  const std::array<PyValue, 1> args{pts};
  return py_call(closure, args);
}

// Measures of points in space that came out infinite are beyond the largest
// float: refused in the one form, with the inputs that keep them in range.
// Where the figure lies outside the window of kPointsRange (taken at a
// power-of-two scale, or left as it is for a subnormal coordinate beside a
// large one), its float measures may have lost every digit (a needle's area
// 0.0 beside coordinates of 1e263, or an infinity for an area of 1e237): the
// range of each is then decided on the decimals, by the formulas of its shown
// values, whatever its float; a measure within the floats is shown as those
// formulas settle it.
PyResult within_float_range(PyResult measures, std::initializer_list<std::string_view> keys, std::string_view bound,
                            const ShownFormulas& shown, const PyValue& points) {
  if (measures.is_error()) return measures;
  std::vector<ShownRange> ranges;
  if (unit_exponent(largest_magnitude(points), kPointsRange) != 0) {
    constexpr BinderParam kParams[] = {"points"};
    const std::array<PyValue, 1> given{points};
    ranges = shown_ranges(shown, ShownInputs(kParams, given), keys);
  }
  std::size_t k = 0;
  for (std::string_view key : keys) {
    const PyValue v = TRY(item(measures.value(), key));
    const ShownRange range = k < ranges.size() ? ranges[k] : ShownRange::Open;
    ++k;
    const bool infinite = v.is_float() && !std::isfinite(v.as_float());
    if (range == ShownRange::Beyond || (range != ShownRange::Float && infinite)) {
      std::string quantity(key);
      std::replace(quantity.begin(), quantity.end(), '_', ' ');
      return refuse_beyond_float("points", quantity, bound);
    }
  }
  return measures;
}

// The vertex-index triples of the tetrahedron's four faces.
constexpr std::array<std::array<std::int64_t, 3>, 4> kFaces{{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}};

// The Kahan-stable Heron product of three sides sorted a >= b >= c:
// (a + (b + c)) (c - (a - b)) (c + (a - b)) (a + (b - c)), multiplied from
// the left, a - b formed twice.
PyResult heron_product(const PyValue& a, const PyValue& b, const PyValue& c) {
  const PyValue f1 = TRY(py_add(a, TRY(py_add(b, c))));
  const PyValue f2 = TRY(py_sub(c, TRY(py_sub(a, b))));
  const PyValue f12 = TRY(py_mul(f1, f2));
  const PyValue f3 = TRY(py_add(c, TRY(py_sub(a, b))));
  const PyValue f123 = TRY(py_mul(f12, f3));
  const PyValue f4 = TRY(py_add(a, TRY(py_sub(b, c))));
  return py_mul(f123, f4);
}

// True when Heron's factor l3 - (l1 - l2) of the sorted float sides is below
// 2^-10 l1: a needle triangle, whose sides, each within half a unit of
// their lengths, leave that factor with fewer than the digits the area is
// reported with (a height of 1e-8 on a base of 2 leaves none). Counts no
// work: it only chooses the route.
bool heron_cancels(const PyValue& l1, const PyValue& l2, const PyValue& l3) {
  const std::optional<double> x = float_operand(l1);
  const std::optional<double> y = float_operand(l2);
  const std::optional<double> z = float_operand(l3);
  if (!x || !y || !z) return false;
  return z.value() - (x.value() - y.value()) < 0x1p-10 * x.value();
}

// Heron's formula on the exact squared sides of the triangle of exact
// vertices A, B, C: 16 K^2 = 4 a^2 b^2 - (a^2 + b^2 - c^2)^2, which holds no
// rounding until its one square root, taken at the triangle's scale 2^k (16
// K^2 times 2^4k, exactly). `fallback` (the float route's area) stands where
// that is beyond the float range.
PyResult needle_area(const PyValue& A, const PyValue& B, const PyValue& C, const PyValue& fallback, int k) {
  const PyValue ab = TRY(sub3(B, A));
  const PyValue ac = TRY(sub3(C, A));
  const PyValue bc = TRY(sub3(C, B));
  const PyValue c_sq = TRY(dot3(ab, ab));
  const PyValue b_sq = TRY(dot3(ac, ac));
  const PyValue a_sq = TRY(dot3(bc, bc));
  const PyValue four_a_b = TRY(py_mul(integer(4), TRY(py_mul(a_sq, b_sq))));
  const PyValue mixed = TRY(py_sub(TRY(py_add(a_sq, b_sq)), c_sq));
  const PyValue sixteen_k_sq = TRY(py_sub(four_a_b, TRY(py_mul(mixed, mixed))));
  PyResult as_float = py_float(exact_times_power_of_two(sixteen_k_sq, 4 * k));
  if (as_float.is_error()) return fallback;
  return py_mul(num(0.25), TRY(sqrt_of(as_float.value())));
}

}  // namespace

// ---- the shown values ----
//
// Each capability's shown values are written once, over the number type of
// the shown values facility (shown.hpp), on the points as the decimals their
// coordinates print as. Areas, lengths, volumes and the sphere's radius do not
// change when the figure moves, which the facility uses for a small figure far
// from the origin; the sphere's centre moves with it, and the solid angle is
// seen from the origin, so neither is moved.

namespace {

template <class N>
using Point3 = std::array<N, 3>;

constexpr std::pair<std::string_view, int> kSpacePoints[] = {{"points", 3}};

// The first n points of the `points` input; nothing for another count (the
// solve refuses it before any value is shown).
template <std::size_t Count, class N>
std::optional<std::array<Point3<N>, Count>> points_of(const ShownValues<N>& s) {
  const std::vector<Point3<N>> p = s.points3("points");
  if (p.size() != Count) return std::nullopt;
  std::array<Point3<N>, Count> out;
  for (std::size_t i = 0; i < Count; ++i) out[i] = p[i];
  return out;
}

// |q - p|.
template <class N>
N distance3(const Point3<N>& p, const Point3<N>& q) {
  return norm3(minus3(q, p));
}

// Half the length of the cross product of the edges from p to q and to r:
// the area of the triangle p, q, r.
template <class N>
N face_area(const Point3<N>& p, const Point3<N>& q, const Point3<N>& r) {
  return 0.5 * norm3(cross3(minus3(q, p), minus3(r, p)));
}

// Heron's product (a + b + c)(b + c - a)(a + c - b)(a + b - c) of three
// sides, as heron_product forms it on the sorted sides: on exact numbers the
// product is the same in any order.
template <class N>
N heron_of_sides(const N& a, const N& b, const N& s) {
  return (a + (b + s)) * (s - (a - b)) * (s + (a - b)) * (a + (b - s));
}

// The determinant of a square matrix by cofactors along the first row.
template <class N>
N cofactor_determinant(const std::vector<std::vector<N>>& m) {
  if (m.size() == 1) return m[0][0];
  N total = 0.0;
  for (std::size_t j = 0; j < m.size(); ++j) {
    std::vector<std::vector<N>> minor;
    for (std::size_t r = 1; r < m.size(); ++r) {
      std::vector<N> row = m[r];
      row.erase(row.begin() + static_cast<std::ptrdiff_t>(j));
      minor.push_back(std::move(row));
    }
    const N term = m[0][j] * cofactor_determinant(minor);
    total = j % 2 == 0 ? total + term : total - term;
  }
  return total;
}

}  // namespace

// ---- triangle_area_3d ----

namespace {

constexpr Degree kTriangleMeasures[] = {{"area", 2}, {"perimeter", 1}};

// The area |(B - A) x (C - A)| / 2 and the perimeter |BC| + |AC| + |AB|.
template <class N>
void triangle_area_3d_values(ShownValues<N>& s) {
  const auto t = points_of<3>(s);
  if (!t) return;
  const auto& [a, b, c] = *t;
  s.value("area", face_area(a, b, c));
  s.value("perimeter", distance3(b, c) + distance3(a, c) + distance3(a, b));
}

constexpr std::string_view kTriangleMoves[] = {"area", "perimeter"};
constexpr ShownMove kTriangleMove{{}, kSpacePoints, kTriangleMoves};
// The check's relation: twice the area against the length of the cross
// product of two edges, and the perimeter summed as |AB| + |BC| + |AC|.
template <class N>
void triangle_area_3d_relation(ShownCheck<N>& c) {
  const auto t = points_of<3>(c);
  if (!t) {
    c.holds(false);
    return;
  }
  const auto& [a, b, p] = *t;
  c.close(2.0 * c.output("area"), norm3(cross3(minus3(b, a), minus3(p, a))));
  c.close(c.output("perimeter"), distance3(a, b) + distance3(b, p) + distance3(a, p));
}
constexpr ShownFormulas kTriangleShown{triangle_area_3d_values<FloatBall>,
                                       triangle_area_3d_values<ExactNumber>,
                                       &kTriangleMove,
                                       {triangle_area_3d_relation<FloatBall>, triangle_area_3d_relation<ExactNumber>}};

PyResult triangle_area_3d_measures(const PyValue& points) {
  const PyValue P = TRY(read_points_3d(points, text("points"), integer(3)));
  const auto [A, B, C] = TRY(unpack<3>(P));
  // Collinearity exactly, on the decimal values; a repeated vertex is
  // collinear too.
  const PyValue fb = TRY(to_fraction3(B));
  const PyValue fa = TRY(to_fraction3(A));
  const PyValue u = TRY(sub3(fb, fa));
  const PyValue fc = TRY(to_fraction3(C));
  const PyValue fa_again = TRY(to_fraction3(A));
  const PyValue v = TRY(sub3(fc, fa_again));
  if (py_eq(TRY(cross3(u, v)), tuple_of({integer(0), integer(0), integer(0)})))
    return refuse(std::string(msg::triangle_points_collinear));
  // The triangle at a scale where its sides' fourth powers are floats.
  const int k = figure_exponent({P}, kPointsRange);
  const PyValue sA = scaled_items(A, k);
  const PyValue sB = scaled_items(B, k);
  const PyValue sC = scaled_items(C, k);
  // The sides facing A, B and C.
  const PyValue a = TRY(py_math_dist(sB, sC));
  const PyValue b = TRY(py_math_dist(sA, sC));
  const PyValue c = TRY(py_math_dist(sA, sB));
  const auto [l1, l2, l3] = TRY(unpack<3>(TRY(py_sorted(tuple_of({a, b, c}), true))));
  // Float sides that break the triangle inequality make the product negative:
  // such a needle has no float area, and takes the exact one.
  const PyValue product = TRY(heron_product(l1, l2, l3));
  PyValue area = num(0.0);
  if (!(product.is_float() && product.as_float() < 0.0)) area = TRY(py_mul(num(0.25), TRY(sqrt_of(product))));
  if (heron_cancels(l1, l2, l3)) area = TRY(needle_area(fa, fb, fc, area, k));
  const PyValue perimeter = TRY(py_add(TRY(py_add(a, b)), c));
  return scaled_entries(result_dict({{"area", area}, {"perimeter", perimeter}}), kTriangleMeasures, -k);
}

}  // namespace

PyResult triangle_area_3d(PyValue points) {
  return within_float_range(triangle_area_3d_measures(points), {"area", "perimeter"}, msg::triangle_3d_bound,
                            kTriangleShown, points);
}

namespace {

PyResult check_triangle_area_3d(const PyValue& out, const PyValue& P) {
  // Twice the area is the length of the cross product of two edges, taken in
  // floats on the vertices as read.
  const PyValue t = TRY(py_mul(integer(2), TRY(item(out, "area"))));
  const PyValue e1 = TRY(sub3(TRY(at(P, 1)), TRY(at(P, 0))));
  const PyValue e2 = TRY(sub3(TRY(at(P, 2)), TRY(at(P, 0))));
  const PyValue n = TRY(norm3(TRY(cross3(e1, e2))));
  // The perimeter summed as |AB| + |BC| + |AC|.
  const PyValue p = TRY(item(out, "perimeter"));
  const PyValue ab = TRY(py_math_dist(TRY(at(P, 0)), TRY(at(P, 1))));
  const PyValue bc = TRY(py_math_dist(TRY(at(P, 1)), TRY(at(P, 2))));
  const PyValue ac = TRY(py_math_dist(TRY(at(P, 0)), TRY(at(P, 2))));
  const PyValue s = TRY(py_add(TRY(py_add(ab, bc)), ac));
  return max_rel_diff_of({{t, n}, {p, s}});
}

}  // namespace

PyValue make_check_triangle_area_3d(PyValue outputs) {
  return points_check_closure(std::move(outputs), check_triangle_area_3d);
}

namespace {

PyResult triangle_area_3d_residual(PyValue inputs, PyValue outputs) {
  const PyValue closure = make_check_triangle_area_3d(std::move(outputs));
  return call_points_check(closure, inputs, 3);
}

}  // namespace

PyResult run_check_triangle_area_3d(PyValue inputs, PyValue outputs) {
  return checked_at_scale(triangle_area_3d_residual, inputs, outputs, kPointsLength, kTriangleMeasures);
}

// ---- tetrahedron_measures ----

namespace {

constexpr Degree kTetrahedronMeasures[] = {{"volume", 3}, {"surface_area", 2}};

// The volume |(B - A) . ((C - A) x (D - A))| / 6 and the four faces' areas
// summed.
template <class N>
void tetrahedron_measures_values(ShownValues<N>& s) {
  const auto t = points_of<4>(s);
  if (!t) return;
  const auto& p = *t;
  s.value("volume", abs(dot3(minus3(p[1], p[0]), cross3(minus3(p[2], p[0]), minus3(p[3], p[0])))) / 6.0);
  N surface = 0.0;
  for (const auto& [i, j, k] : kFaces)
    surface = surface + face_area(p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)],
                                  p[static_cast<std::size_t>(k)]);
  s.value("surface_area", surface);
}

constexpr std::string_view kTetrahedronMoves[] = {"volume", "surface_area"};
constexpr ShownMove kTetrahedronMove{{}, kSpacePoints, kTetrahedronMoves};
// The check's relation: the squared volume against the Cayley-Menger
// determinant of the squared distances over 288, on the scale of the
// longest edge cubed, at least 1; the surface against Heron on every face,
// clamped at 0.
template <class N>
void tetrahedron_measures_relation(ShownCheck<N>& c) {
  const auto t = points_of<4>(c);
  if (!t) {
    c.holds(false);
    return;
  }
  const auto& p = *t;
  std::vector<std::vector<N>> m(5, std::vector<N>(5, N(1.0)));
  m[0][0] = 0.0;
  N longest = 0.0;
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t j = 0; j < 4; ++j) {
      const Point3<N> d = minus3(p[i], p[j]);
      m[i + 1][j + 1] = dot3(d, d);
      longest = larger(longest, m[i + 1][j + 1]);
    }
  }
  const N v2 = cofactor_determinant(m) / 288.0;
  N surface = 0.0;
  for (const auto& [i, j, k] : kFaces) {
    const auto pt = [&p](std::int64_t n) -> const Point3<N>& { return p[static_cast<std::size_t>(n)]; };
    const N product = heron_of_sides(distance3(pt(j), pt(k)), distance3(pt(i), pt(k)), distance3(pt(i), pt(j)));
    surface = surface + 0.25 * sqrt(larger(N(0.0), product));
  }
  const N v_sq = square(c.output("volume"));
  const N floor = larger(longest, N(1.0));
  c.at_most(abs(v_sq - v2), kResidualThreshold * larger(v_sq, 1e-06 * (floor * floor * floor)));
  c.close(c.output("surface_area"), surface);
}
constexpr ShownFormulas kTetrahedronShown{
    tetrahedron_measures_values<FloatBall>,
    tetrahedron_measures_values<ExactNumber>,
    &kTetrahedronMove,
    {tetrahedron_measures_relation<FloatBall>, tetrahedron_measures_relation<ExactNumber>}};

PyResult tetrahedron_solve(const PyValue& points) {
  const PyValue P = TRY(read_points_3d(points, text("points"), integer(4)));
  std::vector<PyValue> exact;
  for (const PyValue& p : TRY(py_iter_collect(P))) exact.push_back(TRY(to_fraction3(p)));
  const PyValue F = list_of(std::move(exact));
  // The triple product of the edges from the first vertex, B - A, C - A and
  // D - A: exactly for the coplanarity test, then in floats for the volume.
  const auto triple = [](const PyValue& V) -> PyResult {
    const PyValue v1 = TRY(sub3(TRY(at(V, 1)), TRY(at(V, 0))));
    const PyValue v2 = TRY(sub3(TRY(at(V, 2)), TRY(at(V, 0))));
    const PyValue v3 = TRY(sub3(TRY(at(V, 3)), TRY(at(V, 0))));
    return dot3(v1, TRY(cross3(v2, v3)));
  };
  const PyValue exact_triple = TRY(triple(F));
  if (py_eq(exact_triple, integer(0))) return refuse(std::string(msg::tetrahedron_points_coplanar));
  // The measures at a scale where the cross products' squares are floats.
  const int scale = figure_exponent({P}, kPointsRange);
  const PyValue S = scaled_items(P, scale);
  const PyValue t = TRY(triple(S));
  std::vector<PyValue> areas;
  for (const auto& [i, j, k] : kFaces) {
    const PyValue e1 = TRY(sub3(TRY(at(S, j)), TRY(at(S, i))));
    const PyValue e2 = TRY(sub3(TRY(at(S, k)), TRY(at(S, i))));
    areas.push_back(TRY(py_truediv(TRY(norm3(TRY(cross3(e1, e2)))), integer(2))));
  }
  const PyValue surface = TRY(py_sum(list_of(std::move(areas))));
  const PyValue volume = TRY(py_truediv(TRY(py_abs(t)), integer(6)));
  return scaled_entries(result_dict({{"volume", volume}, {"surface_area", surface}}), kTetrahedronMeasures, -scale);
}

}  // namespace

PyResult tetrahedron_measures(PyValue points) {
  return within_float_range(tetrahedron_solve(points), {"volume", "surface_area"}, msg::tetrahedron_bound,
                            kTetrahedronShown, points);
}

namespace {

// The determinant of m by cofactors along the first row; zero entries (of any
// kind) are skipped, and the minors are reached through the cell.
PyResult tetrahedron_determinant(const PyCellRef& cell, const PyValue& m) {
  const PyValue det = TRY(py_cell_get(cell));
  if (py_eq(TRY(py_len(m)), integer(1))) return at2(m, 0, 0);
  std::vector<PyValue> terms;
  const std::int64_t n = TRY(py_as_i64(TRY(py_len(m))));
  for (std::int64_t j = 0; j < n; ++j) {
    if (!py_truthy(TRY(at2(m, 0, j)))) continue;
    const PyValue sign = TRY(py_pow(TRY(py_neg(integer(1))), integer(j)));
    const PyValue coefficient = TRY(py_mul(sign, TRY(at2(m, 0, j))));
    // Each row below the first without column j: row[:j] + row[j + 1:].
    std::vector<PyValue> minor;
    for (const PyValue& row : TRY(py_iter_collect(TRY(py_getslice(m, 1, std::nullopt, std::nullopt))))) {
      const PyValue left = TRY(py_getslice(row, std::nullopt, j, std::nullopt));
      const PyValue next = TRY(py_add(integer(j), integer(1)));
      const PyValue right = TRY(py_getslice(row, TRY(py_as_i64(next)), std::nullopt, std::nullopt));
      minor.push_back(TRY(py_add(left, right)));
    }
    const std::array<PyValue, 1> args{list_of(std::move(minor))};
    terms.push_back(TRY(py_mul(coefficient, TRY(py_call(det, args)))));
  }
  return py_sum(list_of(std::move(terms)));
}

}  // namespace

namespace {

// An entry of the determinant natively: an int or a finite float, as the
// runtime holds it.
struct MatrixEntry {
  bool is_int = true;
  std::int64_t i = 0;
  double f = 0.0;

  double as_double() const { return is_int ? static_cast<double>(i) : f; }
  bool truthy() const { return is_int ? i != 0 : f != 0.0; }
};
using EntryRows = std::vector<std::vector<MatrixEntry>>;

// a * b as the runtime's *: two ints exactly, anything else as the product
// of the doubles. None for an int product that overflows (the runtime's
// would become a big int) and for a product that is not finite.
std::optional<MatrixEntry> entry_product(const MatrixEntry& a, const MatrixEntry& b) {
  if (a.is_int && b.is_int) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a.i, b.i, &r)) return std::nullopt;
    return MatrixEntry{true, r, 0.0};
  }
  const double r = a.as_double() * b.as_double();
  if (!std::isfinite(r)) return std::nullopt;
  return MatrixEntry{false, 0, r};
}

// sum(terms) as the builtin sums them: the leading ints exactly, a work step
// each, then the rest in its compensated float phase (no step). None where
// the runtime's total would become a big int or not finite.
std::optional<MatrixEntry> entry_sum(const std::vector<MatrixEntry>& terms, std::uint64_t& steps) {
  std::int64_t total = 0;
  std::size_t k = 0;
  for (; k < terms.size() && terms[k].is_int; ++k) {
    steps += kOperatorSteps;
    if (__builtin_add_overflow(total, terms[k].i, &total)) return std::nullopt;
  }
  if (k == terms.size()) return MatrixEntry{true, total, 0.0};
  std::vector<double> rest;
  for (; k < terms.size(); ++k) rest.push_back(terms[k].as_double());
  const double r = float_sum(rest, static_cast<double>(total));
  if (!std::isfinite(r)) return std::nullopt;
  return MatrixEntry{false, 0, r};
}

// tetrahedron_determinant natively: the same cofactors in the same order,
// the zero entries skipped, each product and sum as the runtime's, with the
// work steps the counted recursion takes added to `steps` (per cofactor its
// coefficient, per row of its minor the index sum and the concatenation, and
// its term; the sum's leading ints). None when a value leaves what MatrixEntry
// holds, which the counted recursion then meets as it always did.
std::optional<MatrixEntry> determinant_native(const EntryRows& m, std::uint64_t& steps) {
  const std::size_t n = m.size();
  if (n == 1) return m[0][0];
  std::vector<MatrixEntry> terms;
  for (std::size_t j = 0; j < n; ++j) {
    if (!m[0][j].truthy()) continue;
    const MatrixEntry sign{true, j % 2 == 0 ? 1 : -1, 0.0};
    steps += kOperatorSteps;
    const std::optional<MatrixEntry> coefficient = entry_product(sign, m[0][j]);
    if (!coefficient) return std::nullopt;
    EntryRows minor;
    for (std::size_t r = 1; r < n; ++r) {
      steps += 2 * kOperatorSteps;
      std::vector<MatrixEntry> row = m[r];
      row.erase(row.begin() + static_cast<std::ptrdiff_t>(j));
      minor.push_back(std::move(row));
    }
    const std::optional<MatrixEntry> d = determinant_native(minor, steps);
    if (!d) return std::nullopt;
    steps += kOperatorSteps;
    const std::optional<MatrixEntry> term = entry_product(*coefficient, *d);
    if (!term) return std::nullopt;
    terms.push_back(*term);
  }
  return entry_sum(terms, steps);
}

// The determinant of a square list of lists of ints and finite floats,
// natively, with the work steps the counted recursion takes; none for any
// other matrix, or when the stretches are off.
std::optional<std::pair<PyValue, std::uint64_t>> matrix_determinant_native(const PyValue& m) {
  if (!native_stretches || !m.is_list()) return std::nullopt;
  EntryRows entries;
  for (const PyValue& row : m.list_items()) {
    if (!row.is_list() || row.list_items().size() != m.list_items().size()) return std::nullopt;
    std::vector<MatrixEntry> read;
    for (const PyValue& v : row.list_items()) {
      if (v.is_int()) {
        read.push_back(MatrixEntry{true, v.as_int(), 0.0});
      } else if (v.is_float() && std::isfinite(v.as_float())) {
        read.push_back(MatrixEntry{false, 0, v.as_float()});
      } else {
        return std::nullopt;
      }
    }
    entries.push_back(std::move(read));
  }
  if (entries.empty()) return std::nullopt;
  std::uint64_t steps = 0;
  const std::optional<MatrixEntry> d = determinant_native(entries, steps);
  if (!d) return std::nullopt;
  return std::pair{d->is_int ? integer(d->i) : num(d->f), steps};
}

}  // namespace

PyValue make_tetrahedron_measures_nested1(const PyCellRef& cell) {
  return py_function_new([cell](std::span<const PyValue> args) -> PyResult {
    const auto [m] = parameters<1>(args);
    return tetrahedron_determinant(cell, m);
  });
}

namespace {

PyResult tetrahedron_residual(PyValue inputs, PyValue outputs) {
  const PyValue P = TRY(read_points_3d(TRY(item(inputs, "points")), text("points"), integer(4)));
  // The squared distances, by powers: an edge beyond about 1.34e154 overflows.
  std::vector<PyValue> D;
  for (std::int64_t i = 0; i < 4; ++i) {
    std::vector<PyValue> row;
    for (std::int64_t j = 0; j < 4; ++j)
      row.push_back(TRY(py_pow(TRY(py_math_dist(TRY(at(P, i)), TRY(at(P, j)))), integer(2))));
    D.push_back(list_of(std::move(row)));
  }
  // The bordered Cayley-Menger matrix, every row joined by list concatenation.
  std::vector<PyValue> bordered;
  for (std::int64_t i = 0; i < 4; ++i) bordered.push_back(TRY(py_add(list_of({integer(1)}), D[i])));
  const PyValue top = list_of({list_of({integer(0), integer(1), integer(1), integer(1), integer(1)})});
  const PyValue M = TRY(py_add(top, list_of(std::move(bordered))));
  // The determinant calls itself through a cell that refers to it weakly, so
  // the two are freed together when the check ends.
  PyValue cm;
  if (auto native = matrix_determinant_native(M); native && take_work(native->second)) {
    cm = std::move(native->first);
  } else {
    const PyCellRef cell = py_cell_new();
    const PyValue det = make_tetrahedron_measures_nested1(cell);
    py_cell_set(cell, det);
    const std::array<PyValue, 1> args{M};
    cm = TRY(py_call(det, args));
  }
  const PyValue V2 = TRY(py_truediv(cm, integer(288)));
  // Heron on every face, clamped at 0, the sides recomputed from the points.
  PyValue surface = num(0.0);
  for (const auto& [i, j, k] : kFaces) {
    const PyValue jk = TRY(py_math_dist(TRY(at(P, j)), TRY(at(P, k))));
    const PyValue ik = TRY(py_math_dist(TRY(at(P, i)), TRY(at(P, k))));
    const PyValue ij = TRY(py_math_dist(TRY(at(P, i)), TRY(at(P, j))));
    const auto [a, b, c] = TRY(unpack<3>(TRY(py_sorted(tuple_of({jk, ik, ij}), true))));
    const PyValue zero = num(0.0);
    const PyValue product = TRY(heron_product(a, b, c));
    const PyValue face = TRY(py_mul(num(0.25), TRY(sqrt_of(TRY(max_of({zero, product}))))));
    surface = TRY(py_iadd(surface, face));
  }
  // The squared volumes compared on the scale of the longest edge cubed, at
  // least 1, so that a flat tetrahedron is judged absolutely.
  std::vector<PyValue> magnitudes;
  for (const PyValue& row : D)
    for (const PyValue& x : row.list_items()) magnitudes.push_back(TRY(py_abs(x)));
  const PyValue L = TRY(max_in(list_of(std::move(magnitudes))));
  const PyValue s = TRY(py_pow(TRY(max_of({L, num(1.0)})), num(1.5)));
  const PyValue v_sq = TRY(py_pow(TRY(item(outputs, "volume")), integer(2)));
  const PyValue v_diff = TRY(py_abs(TRY(py_sub(v_sq, V2))));
  const PyValue v_sq_again = TRY(py_pow(TRY(item(outputs, "volume")), integer(2)));
  const PyValue scale_floor = TRY(py_mul(num(1e-06), TRY(py_pow(s, integer(2)))));
  const PyValue volume_part = TRY(py_truediv(v_diff, TRY(max_of({v_sq_again, scale_floor}))));
  const PyValue surface_part = TRY(rel_diff(TRY(item(outputs, "surface_area")), surface));
  return max_of({volume_part, surface_part});
}

}  // namespace

PyResult check_tetrahedron_measures(PyValue inputs, PyValue outputs) {
  return checked_at_scale(tetrahedron_residual, inputs, outputs, kPointsLength, kTetrahedronMeasures);
}

// ---- sphere_four_points ----

namespace {

// The 3 x 3 determinant along the first row, each entry fetched afresh.
PyResult sphere_determinant(const PyValue& m) {
  const auto minor = [&m](std::int64_t c1, std::int64_t c2) -> PyResult {
    // m[1][c1] m[2][c2] - m[1][c2] m[2][c1]
    const PyValue first = TRY(py_mul(TRY(at2(m, 1, c1)), TRY(at2(m, 2, c2))));
    const PyValue second = TRY(py_mul(TRY(at2(m, 1, c2)), TRY(at2(m, 2, c1))));
    return py_sub(first, second);
  };
  const PyValue m00 = TRY(at2(m, 0, 0));
  const PyValue t1 = TRY(py_mul(m00, TRY(minor(1, 2))));
  const PyValue m01 = TRY(at2(m, 0, 1));
  const PyValue t2 = TRY(py_mul(m01, TRY(minor(0, 2))));
  const PyValue m02 = TRY(at2(m, 0, 2));
  const PyValue t3 = TRY(py_mul(m02, TRY(minor(0, 1))));
  return py_add(TRY(py_sub(t1, t2)), t3);
}

}  // namespace

PyValue make_sphere_four_points_nested1() {
  return py_function_new([](std::span<const PyValue> args) -> PyResult {
    const auto [m] = parameters<1>(args);
    return sphere_determinant(m);
  });
}

namespace {

// The float root of the exact squared radius: math.sqrt(float(r2)), which
// is correctly rounded twice; a square that leaves the normal floats (the
// points closer together than about 1.5e-154, or farther than 1.3e154) is
// taken at the power-of-four scale 4^k that brings it among them, its root
// scaled back by 2^-k: a native stretch that takes no work, as the exact
// conversion does not. With the centre a float the squared radius lies
// within [2^-2150, 2^2052], which eight scalings by up to 2^500 reach.
PyResult sphere_radius(const PyValue& r2) {
  PyResult plain = py_float(r2);
  if (plain.has_value() && std::isnormal(plain.value().as_float())) return sqrt_of(plain.value());
  if (plain.is_error() && plain.error().kind != PyErrorKind::Overflow) return plain;
  return uncounted([&]() -> PyResult {
    int k = 0;
    for (int tries = 0; tries < 8; ++tries) {
      const PyValue square = TRY(float_times_power_of_two(r2, 2 * k));
      const double x = square.as_float();
      if (std::isnormal(x)) return times_power_of_two(TRY(sqrt_of(square)), -k);
      if (std::isnan(x) || x < 0.0) break;
      k += std::isinf(x) ? -250 : 250;
    }
    return plain;
  });
}

}  // namespace

PyResult sphere_four_points(PyValue points) {
  const PyValue pts = TRY(read_points_3d(points, text("points"), integer(4)));
  std::vector<PyValue> exact;
  for (const PyValue& p : TRY(py_iter_collect(pts))) exact.push_back(TRY(to_fraction3(p)));
  const PyValue P = list_of(std::move(exact));
  // |X - P_i|^2 = R^2 less the first equation: 2 (P_i - P_0) . X =
  // |P_i|^2 - |P_0|^2 for i = 1, 2, 3, all exact.
  std::vector<PyValue> rows;
  std::vector<PyValue> rhs;
  for (std::int64_t i = 1; i <= 3; ++i) {
    std::vector<PyValue> row;
    for (std::int64_t k = 0; k < 3; ++k)
      row.push_back(TRY(py_mul(integer(2), TRY(py_sub(TRY(at2(P, i, k)), TRY(at2(P, 0, k)))))));
    rows.push_back(list_of(std::move(row)));
  }
  for (std::int64_t i = 1; i <= 3; ++i) {
    std::vector<PyValue> terms;
    for (std::int64_t k = 0; k < 3; ++k) {
      const PyValue pi_sq = TRY(py_pow(TRY(at2(P, i, k)), integer(2)));
      const PyValue p0_sq = TRY(py_pow(TRY(at2(P, 0, k)), integer(2)));
      terms.push_back(TRY(py_sub(pi_sq, p0_sq)));
    }
    rhs.push_back(TRY(py_sum(list_of(std::move(terms)))));
  }
  const PyValue A = list_of(std::move(rows));
  const PyValue b = list_of(std::move(rhs));
  const PyValue det = make_sphere_four_points_nested1();
  const std::array<PyValue, 1> a_arg{A};
  const PyValue D = TRY(py_call(det, a_arg));
  // Coplanar points, a repeated one among them, leave the system singular.
  if (py_eq(D, integer(0))) return refuse(std::string(msg::sphere_points_coplanar));
  // Cramer's rule: column j of a fresh copy of A replaced by b.
  std::vector<PyValue> centre;
  for (std::int64_t j = 0; j < 3; ++j) {
    std::vector<PyValue> copy;
    for (const PyValue& row : TRY(py_iter_collect(A)))
      copy.push_back(TRY(py_getslice(row, std::nullopt, std::nullopt, std::nullopt)));
    const PyValue M = list_of(std::move(copy));
    for (std::int64_t r = 0; r < 3; ++r) TRY(py_setitem(TRY(at(M, r)), integer(j), TRY(at(b, r))));
    const std::array<PyValue, 1> m_arg{M};
    centre.push_back(TRY(py_truediv(TRY(py_call(det, m_arg)), D)));
  }
  std::vector<PyValue> squares;
  for (std::int64_t k = 0; k < 3; ++k)
    squares.push_back(TRY(py_pow(TRY(py_sub(TRY(at2(P, 0, k)), centre[static_cast<std::size_t>(k)])), integer(2))));
  const PyValue r2 = TRY(py_sum(list_of(std::move(squares))));
  // The only float steps: one correctly rounded conversion of each exact
  // value (+ 0.0 for the centre, so no -0.0), and one square root.
  // A centre or a radius beyond the floats (points nearly coplanar, or far
  // out) is the float conversion's Overflow.
  const auto beyond = [](PyResult r, std::string_view quantity) -> PyResult {
    if (r.is_error() && r.error().kind == PyErrorKind::Overflow)
      return refuse_beyond_float("points", quantity, msg::sphere_points_bound);
    if (r.has_value() && r.value().is_float() && std::isinf(r.value().as_float()))
      return refuse_beyond_float("points", quantity, msg::sphere_points_bound);
    return r;
  };
  const PyValue cx = TRY(py_add(TRY(beyond(py_float(centre[0]), "centre")), num(0.0)));
  const PyValue cy = TRY(py_add(TRY(beyond(py_float(centre[1]), "centre")), num(0.0)));
  const PyValue cz = TRY(py_add(TRY(beyond(py_float(centre[2]), "centre")), num(0.0)));
  const PyValue radius = TRY(beyond(sphere_radius(r2), "radius"));
  return result_dict({{"cx", cx}, {"cy", cy}, {"cz", cz}, {"radius", radius}});
}

namespace {

PyResult check_sphere_four_points(const PyValue& out, const PyValue& pts) {
  // Each point's distance from the rounded centre, relative to the rounded
  // radius itself.
  std::vector<PyValue> deviations;
  PyIter it = TRY(py_iter(pts));
  while (std::optional<PyValue> p = py_iter_next(it)) {
    const PyValue c = tuple_of({TRY(item(out, "cx")), TRY(item(out, "cy")), TRY(item(out, "cz"))});
    const PyValue d = TRY(py_math_dist(c, *p));
    const PyValue off = TRY(py_abs(TRY(py_sub(d, TRY(item(out, "radius"))))));
    deviations.push_back(TRY(py_truediv(off, TRY(item(out, "radius")))));
  }
  return max_in(list_of(std::move(deviations)));
}

}  // namespace

PyValue make_check_sphere_four_points(PyValue outputs) {
  return points_check_closure(std::move(outputs), check_sphere_four_points);
}

namespace {

constexpr Degree kSphereMeasures[] = {{"cx", 1}, {"cy", 1}, {"cz", 1}, {"radius", 1}};

PyResult sphere_four_points_residual(PyValue inputs, PyValue outputs) {
  const PyValue closure = make_check_sphere_four_points(std::move(outputs));
  return call_points_check(closure, inputs, 4);
}

}  // namespace

PyResult run_check_sphere_four_points(PyValue inputs, PyValue outputs) {
  return checked_at_scale(sphere_four_points_residual, inputs, outputs, kPointsLength, kSphereMeasures);
}

namespace {

// The centre A + O, where O solves 2 (P_i - A) . O = |P_i - A|^2 for the
// other three points P_i (the sphere equations less the first, with A at the
// origin), by Cramer's rule: O = (|d1|^2 d2 x d3 + |d2|^2 d3 x d1 + |d3|^2
// d1 x d2) / (2 d1 . (d2 x d3)) for d_i = P_i - A; the radius is |O|. The
// points are coplanar exactly where the determinant's sign is 0, which the
// solve refuses.
template <class N>
void sphere_four_points_values(ShownValues<N>& s) {
  const auto t = points_of<4>(s);
  if (!t) return;
  const auto& p = *t;
  const Point3<N> d1 = minus3(p[1], p[0]), d2 = minus3(p[2], p[0]), d3 = minus3(p[3], p[0]);
  const Point3<N> c23 = cross3(d2, d3), c31 = cross3(d3, d1), c12 = cross3(d1, d2);
  const N det = 2.0 * dot3(d1, c23);
  if (s.sign(det) == 0) return;
  const N w1 = dot3(d1, d1), w2 = dot3(d2, d2), w3 = dot3(d3, d3);
  Point3<N> o;
  for (std::size_t j = 0; j < 3; ++j) o[j] = (w1 * c23[j] + w2 * c31[j] + w3 * c12[j]) / det;
  s.value("cx", p[0][0] + o[0]);
  s.value("cy", p[0][1] + o[1]);
  s.value("cz", p[0][2] + o[2]);
  s.value("radius", norm3(o));
}

constexpr std::string_view kSphereMoves[] = {"radius"};
constexpr ShownMove kSphereMove{{}, kSpacePoints, kSphereMoves};
// The check's relation: each point's distance from the centre off the
// radius by at most the threshold's part of the radius.
template <class N>
void sphere_four_points_relation(ShownCheck<N>& c) {
  const auto t = points_of<4>(c);
  if (!t) {
    c.holds(false);
    return;
  }
  const Point3<N> centre{c.output("cx"), c.output("cy"), c.output("cz")};
  const N r = c.output("radius");
  for (const Point3<N>& p : *t) c.at_most(abs(distance3(centre, p) - r), kResidualThreshold * r);
}
constexpr ShownFormulas kSphereShown{sphere_four_points_values<FloatBall>,
                                     sphere_four_points_values<ExactNumber>,
                                     &kSphereMove,
                                     {sphere_four_points_relation<FloatBall>, sphere_four_points_relation<ExactNumber>}};

}  // namespace

// ---- solid_angle_triangle ----

namespace {

// A vertex's directions only take part in the solid angle: when a vertex's
// largest coordinate lies outside [2^-250, 2^250] (where its squared length
// or the triple products leave the normal floats), every vertex is scaled by
// its own power of two into [1, 2), which keeps its direction. The coordinates
// come in threes, as a flat list or as point tuples; the figure comes back in
// the same form, unchanged when no vertex is out of that range.
constexpr int kDirectionRange = 250;

// The largest magnitude of the three coordinates from index i.
double vertex_magnitude(const std::vector<PyValue>& coordinates, std::size_t i) {
  return std::fmax(largest_magnitude(coordinates[i]),
                   std::fmax(largest_magnitude(coordinates[i + 1]), largest_magnitude(coordinates[i + 2])));
}

bool directions_out_of_range(const std::vector<PyValue>& coordinates) {
  for (std::size_t i = 0; i + 2 < coordinates.size(); i += 3) {
    if (unit_exponent(vertex_magnitude(coordinates, i), kDirectionRange) != 0) return true;
  }
  return false;
}

std::vector<PyValue> directions_at_unit_scale(const std::vector<PyValue>& coordinates) {
  std::vector<PyValue> out;
  for (std::size_t i = 0; i + 2 < coordinates.size(); i += 3) {
    const int k = unit_exponent(vertex_magnitude(coordinates, i), 0);
    for (std::size_t j = i; j < i + 3; ++j) out.push_back(scaled_items(coordinates[j], k));
  }
  return out;
}

// The three vertex tuples of read_points_3d, each at its own scale.
PyValue vertices_at_unit_scale(const PyValue& pts) {
  if (!pts.is_list()) return pts;
  std::vector<PyValue> flat;
  for (const PyValue& p : pts.list_items()) {
    if (!p.is_tuple() || p.tuple_items().size() != 3) return pts;
    for (const PyValue& x : p.tuple_items()) flat.push_back(x);
  }
  if (!directions_out_of_range(flat)) return pts;
  const std::vector<PyValue> at_scale = directions_at_unit_scale(flat);
  std::vector<PyValue> vertices;
  for (std::size_t i = 0; i + 2 < at_scale.size(); i += 3)
    vertices.push_back(tuple_of({at_scale[i], at_scale[i + 1], at_scale[i + 2]}));
  return list_of(std::move(vertices));
}

}  // namespace

PyResult solid_angle_triangle(PyValue points) {
  const PyValue pts = TRY(read_points_3d(points, text("points"), integer(3)));
  const auto [given_a, given_b, given_c] = TRY(unpack<3>(pts));
  const auto [a, b, c] = TRY(unpack<3>(vertices_at_unit_scale(pts)));
  // A vertex at the observer by its float length, on the vertices at their
  // scales: only a vertex of three zeros is at the origin.
  const PyValue norm_a = TRY(norm3(a));
  const PyValue norm_b = TRY(norm3(b));
  const PyValue norm_c = TRY(norm3(c));
  if (py_truthy(TRY(py_contains(tuple_of({norm_a, norm_b, norm_c}), num(0.0)))))
    return refuse(std::string(msg::solid_angle_vertex_at_origin));
  // The plane through the observer exactly; this also refuses collinear
  // vertices and two vertices on one line through the origin.
  const PyValue A = TRY(to_fraction3(given_a));
  const PyValue B = TRY(to_fraction3(given_b));
  const PyValue C = TRY(to_fraction3(given_c));
  if (py_eq(TRY(dot3(A, TRY(cross3(B, C)))), integer(0)))
    return refuse(std::string(msg::solid_angle_plane_through_origin));
  const PyValue la = TRY(norm3(a));
  const PyValue lb = TRY(norm3(b));
  const PyValue lc = TRY(norm3(c));
  const PyValue numerator = TRY(py_abs(TRY(dot3(a, TRY(cross3(b, c))))));
  // ((la lb lc + (a.b) lc) + (a.c) lb) + (b.c) la, from the left.
  const PyValue abc = TRY(py_mul(TRY(py_mul(la, lb)), lc));
  const PyValue t1 = TRY(py_add(abc, TRY(py_mul(TRY(dot3(a, b)), lc))));
  const PyValue t2 = TRY(py_add(t1, TRY(py_mul(TRY(dot3(a, c)), lb))));
  const PyValue denominator = TRY(py_add(t2, TRY(py_mul(TRY(dot3(b, c)), la))));
  // A negative denominator puts the half angle past pi/2: angles beyond a
  // hemisphere come out directly.
  const PyValue solid_angle = TRY(py_mul(integer(2), TRY(py_math_atan2(numerator, denominator))));
  return result_dict({{"solid_angle", solid_angle}});
}

namespace {

PyResult solid_angle_between(const PyValue& u, const PyValue& v) {
  const PyValue n = TRY(norm3(TRY(cross3(u, v))));
  const PyValue d = TRY(dot3(u, v));
  return py_math_atan2(n, d);
}

}  // namespace

PyValue make_solid_angle_triangle_nested1() {
  return py_function_new([](std::span<const PyValue> args) -> PyResult {
    const auto [u, v] = parameters<2>(args);
    return solid_angle_between(u, v);
  });
}

namespace {

PyResult solid_angle_triangle_residual(PyValue inputs, PyValue outputs) {
  const PyValue P = TRY(read_points_3d(TRY(item(inputs, "points")), text("points"), integer(3)));
  // The vertices' directions, the length taken afresh for every coordinate.
  std::vector<PyValue> directions;
  for (const PyValue& p : TRY(py_iter_collect(P))) {
    std::vector<PyValue> unit;
    for (const PyValue& x : TRY(py_iter_collect(p))) unit.push_back(TRY(py_truediv(x, TRY(norm3(p)))));
    directions.push_back(tuple_of(std::move(unit)));
  }
  const PyValue U = list_of(std::move(directions));
  const PyValue angle = make_solid_angle_triangle_nested1();
  const auto arc = [&](std::int64_t i, std::int64_t j) -> PyResult {
    const frame::Values args{TRY(at(U, i)), TRY(at(U, j))};
    return py_call(angle, args);
  };
  // The sides of the spherical triangle, each facing its vertex.
  const PyValue a = TRY(arc(1, 2));
  const PyValue b = TRY(arc(0, 2));
  const PyValue c = TRY(arc(0, 1));
  const PyValue two = integer(2);
  const PyValue s = TRY(py_truediv(TRY(py_add(TRY(py_add(a, b)), c)), two));
  // L'Huilier: tan(E/4)^2 = tan(s/2) tan((s-a)/2) tan((s-b)/2) tan((s-c)/2).
  const auto tan_half = [&two](const PyValue& x) -> PyResult { return py_math_call("tan", TRY(py_truediv(x, two))); };
  PyValue product = TRY(tan_half(s));
  product = TRY(py_mul(product, TRY(tan_half(TRY(py_sub(s, a))))));
  product = TRY(py_mul(product, TRY(tan_half(TRY(py_sub(s, b))))));
  product = TRY(py_mul(product, TRY(tan_half(TRY(py_sub(s, c))))));
  // A product that is not positive (NaN included) gives E = 0.
  const PyValue root = TRY(sqrt_of(TRY(max_of({num(0.0), product}))));
  const PyValue E = TRY(py_mul(integer(4), TRY(py_math_call("atan", root))));
  return rel_diff(TRY(item(outputs, "solid_angle")), E);
}

}  // namespace

PyResult check_solid_angle_triangle(PyValue inputs, PyValue outputs) {
  PyResult plain = solid_angle_triangle_residual(inputs, outputs);
  if (!takes_second_look(plain)) return plain;
  // Vertices whose squared lengths leave the floats: the same check on each
  // vertex at its own scale, which keeps the directions it measures.
  PyResult points = item(inputs, "points");
  if (points.is_error() || !points.value().is_list()) return plain;
  const std::vector<PyValue>& coordinates = points.value().list_items();
  if (directions_out_of_range(coordinates)) {
    const PyValue at_scale = py_dict_new({{interned_name("points"), list_of(directions_at_unit_scale(coordinates))}});
    PyResult scaled_look = solid_angle_triangle_residual(at_scale, outputs);
    if (!takes_second_look(scaled_look)) return scaled_look;
  }
  return plain;
}

namespace {

// 2 atan2(|a . (b x c)|, |a||b||c| + (a . b)|c| + (a . c)|b| + (b . c)|a|),
// seen from the origin: the angle changes when the triangle moves, and
// nothing of it is moved.
template <class N>
void solid_angle_triangle_values(ShownValues<N>& s) {
  const auto t = points_of<3>(s);
  if (!t) return;
  const auto& [a, b, c] = *t;
  const N la = norm3(a), lb = norm3(b), lc = norm3(c);
  const N numerator = abs(dot3(a, cross3(b, c)));
  const N denominator = la * lb * lc + dot3(a, b) * lc + dot3(a, c) * lb + dot3(b, c) * la;
  s.value("solid_angle", 2.0 * atan2(numerator, denominator));
}

// The check's relation: the spherical triangle of the vertices' directions,
// its sides by atan2 of the cross and dot products, its excess by
// L'Huilier's theorem, 0 where the product is not positive.
template <class N>
void solid_angle_triangle_relation(ShownCheck<N>& c) {
  const auto t = points_of<3>(c);
  if (!t) {
    c.holds(false);
    return;
  }
  std::array<Point3<N>, 3> u;
  for (std::size_t i = 0; i < 3; ++i) {
    const N length = norm3((*t)[i]);
    for (std::size_t j = 0; j < 3; ++j) u[i][j] = (*t)[i][j] / length;
  }
  const auto arc = [&u](std::size_t i, std::size_t j) { return atan2(norm3(cross3(u[i], u[j])), dot3(u[i], u[j])); };
  const N a = arc(1, 2), b = arc(0, 2), e = arc(0, 1);
  const N s = (a + b + e) / 2.0;
  const N product = tan(s / 2.0) * tan((s - a) / 2.0) * tan((s - b) / 2.0) * tan((s - e) / 2.0);
  const N excess = 4.0 * atan(sqrt(larger(N(0.0), product)));
  c.close(c.output("solid_angle"), excess);
}
constexpr ShownFormulas kSolidAngleShown{
    solid_angle_triangle_values<FloatBall>,
    solid_angle_triangle_values<ExactNumber>,
    nullptr,
    {solid_angle_triangle_relation<FloatBall>, solid_angle_triangle_relation<ExactNumber>}};

}  // namespace

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"solid_angle_triangle", solve_with<solid_angle_triangle>, check_solid_angle_triangle, std::nullopt,
     &kSolidAngleShown},
    {"sphere_four_points", solve_with<sphere_four_points>, run_check_sphere_four_points, std::nullopt,
     &kSphereShown},
    {"tetrahedron_measures", solve_with<tetrahedron_measures>, check_tetrahedron_measures, std::nullopt,
     &kTetrahedronShown},
    {"triangle_area_3d", solve_with<triangle_area_3d>, run_check_triangle_area_3d, std::nullopt,
     &kTriangleShown},
};

}  // namespace

std::span<const CapabilityProcedures> space_points_procedures() { return kProcedures; }

}  // namespace merido
