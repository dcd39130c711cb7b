#include "geometry/frame/polygon.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pysub.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/hull.hpp"
#include "geometry/frame/vertex.hpp"

namespace merido {

namespace {

PyValue int_value(std::int64_t i) { return PyValue::from_int(i); }

PyResult failure(const PyValue& name, std::string_view tail) {
  std::string text = TRY(py_format(name, ""));
  text += tail;
  return PyError::value(std::move(text));
}

PyResult edges_meet(const PyValue& name, std::int64_t first, std::int64_t second) {
  std::string text = TRY(py_format(name, ""));
  text += msg::polygon_edges_meet;
  text += std::to_string(first);
  text += msg::polygon_edges_and;
  text += std::to_string(second);
  text += msg::polygon_edges_end;
  return PyError::value(std::move(text));
}

// (i + 1) % n: the + takes a step, the % none.
PyResult after(const PyValue& i, const PyValue& n) { return py_mod(TRY(py_add(i, int_value(1))), n); }
constexpr std::uint64_t kAfterSteps = kOperatorSteps;

// The counted steps of one pair of edges i and j (j > i): the two neighbour
// tests, the end of edge j and its segment test. The answer is whether the
// edges meet; nothing when they are neighbours.
PyResultOf<std::optional<bool>> counted_edge_pair(const PyValue& points, const PyValue& n, std::int64_t i,
                                                  std::int64_t j, const PyValue& a, const PyValue& b) {
  const PyValue iv = int_value(i);
  const PyValue jv = int_value(j);
  // Neighbouring edges share a vertex and are not tested: j = i + 1, and
  // the last edge with the first.
  if (py_eq(TRY(after(jv, n)), iv)) return std::optional<bool>();
  if (py_eq(jv, TRY(after(iv, n)))) return std::optional<bool>();
  const PyValue c = TRY(py_getitem(points, jv));
  const PyValue d = TRY(py_getitem(points, TRY(after(jv, n))));
  return std::optional<bool>(py_truthy(TRY(segments_intersect(a, b, c, d))));
}
// Its three `after`s: the two neighbour tests and the end of edge j.
constexpr std::uint64_t kEdgePairIndexSteps = 3 * kAfterSteps;

// The vertices as doubles for the native stretch of the meeting-edges test,
// all scaled by one power of two so that the largest magnitude lies in [1, 2)
// when it is outside [2^-400, 2^400] (scaling by a power of two is exact, and
// it multiplies every orientation by the same positive factor, so no sign
// changes). A vertex whose coordinates are not floats or ints the sign filter
// reads (a subnormal, a big int), or that scaling would make subnormal, is
// left to the counted path.
struct PlainVertices {
  std::vector<double> x, y;
  std::vector<bool> plain;
  // Any orientation of three plain vertices whose float value exceeds this
  // in magnitude has that value's sign exactly.
  double bound = 0.0;
};

// The doubles of a vertex for the sign filter: what the filter reads itself
// (finite floats, or zeros and normal ones, and ints within 2^53), and ints
// beyond 2^53, big ones included, as their nearest double, which lies within
// 2^-53 of the int relatively as a float lies within 2^-53 of its decimal.
std::optional<std::pair<double, double>> plain_point(const PyValue& p) {
  if (std::optional<std::pair<double, double>> f = filter_point(p)) return f;
  if (!p.is_tuple() || p.tuple_items().size() != 2) return std::nullopt;
  const auto as_double = [](const PyValue& c) -> std::optional<double> {
    double d = 0.0;
    if (c.is_int()) d = static_cast<double>(c.as_int());
    else if (c.is_big_int()) d = mpz_to_nearest_double(c.as_big_int());
    else if (c.is_float() && (c.as_float() == 0.0 || std::fabs(c.as_float()) >= 0x1p-1022)) d = c.as_float();
    else return std::nullopt;
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  };
  const std::optional<double> x = as_double(p.tuple_items()[0]);
  const std::optional<double> y = as_double(p.tuple_items()[1]);
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

PlainVertices plain_vertices(const PyValue& points) {
  const std::vector<PyValue>& items = points.list_items();
  const std::size_t n = items.size();
  PlainVertices v;
  v.x.resize(n);
  v.y.resize(n);
  v.plain.resize(n);
  double largest = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::optional<std::pair<double, double>> p = plain_point(items[k]);
    v.plain[k] = p.has_value();
    if (!p) continue;
    v.x[k] = p->first;
    v.y[k] = p->second;
    largest = std::max({largest, std::fabs(p->first), std::fabs(p->second)});
  }
  if (largest == 0.0) {
    std::fill(v.plain.begin(), v.plain.end(), false);
    return v;
  }
  if (largest < 0x1p-400 || largest > 0x1p400) {
    const int e = std::ilogb(largest);
    for (std::size_t k = 0; k < n; ++k) {
      if (!v.plain[k]) continue;
      v.x[k] = std::ldexp(v.x[k], -e);
      v.y[k] = std::ldexp(v.y[k], -e);
      const auto exact = [](double c) { return c == 0.0 || std::fabs(c) >= 0x1p-1022; };
      v.plain[k] = exact(v.x[k]) && exact(v.y[k]);
    }
    largest = std::ldexp(largest, -e);
  }
  // Each float is within 2^-53 of its shortest decimal, relatively, and each
  // of the orientation's five roundings within 2^-53 of its result: with every
  // magnitude at most M the float orientation lies within 48 * 2^-53 * M^2 of
  // the exact orientation of the decimals. Underflowing products add at most
  // 2^-1074 each, nothing beside M^2 >= 2^-800. 72 covers the rounding of the
  // bound itself.
  v.bound = 72.0 * 0x1p-53 * largest * largest;
  return v;
}

// The edge vectors b - a of every edge, in the order and with the rounding
// of the orientation's first difference, so that each orientation below is
// the same float as when it is written out.
struct Edges {
  std::vector<double> dx, dy;
};

Edges edge_vectors(const PlainVertices& v) {
  const std::size_t n = v.x.size();
  Edges e;
  e.dx.resize(n);
  e.dy.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    e.dx[k] = v.x[(k + 1) % n] - v.x[k];
    e.dy[k] = v.y[(k + 1) % n] - v.y[k];
  }
  return e;
}

// The sign of the orientation of edge k's start, end and the vertex p:
// (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x), when the float value
// decides it and is not zero; 0 when it does not.
inline int plain_sign(const PlainVertices& v, const Edges& e, std::size_t k, std::size_t p) {
  const double det = e.dx[k] * (v.y[p] - v.y[k]) - e.dy[k] * (v.x[p] - v.x[k]);
  if (det > v.bound) return 1;
  if (det < -v.bound) return -1;
  return 0;
}

// Whether edges i and j meet, natively, with the work steps of the counted
// path (its three index steps, the four sides of the segment test and the
// sign tests); steps 0 when a vertex is not plain or an orientation is zero
// or too close to zero for the filter, and the counted path decides.
inline std::pair<bool, std::uint64_t> native_edge_pair(const PlainVertices& v, const Edges& e, std::size_t i,
                                                       std::size_t i1, std::size_t j, std::size_t j1) {
  const int d1 = plain_sign(v, e, j, i);
  const int d2 = plain_sign(v, e, j, i1);
  const int d3 = plain_sign(v, e, i, j);
  const int d4 = plain_sign(v, e, i, j1);
  if (d1 == 0 || d2 == 0 || d3 == 0 || d4 == 0) return {false, 0};
  // No sign is zero, so no end touches the other segment: the segments meet
  // exactly when both pairs of ends are on opposite sides.
  const OppositeSigns first = opposite_signs_steps(d1, d2);
  const std::uint64_t steps = kEdgePairIndexSteps + kSegmentSidesSteps + first.steps;
  if (!first.opposite) return {false, steps};
  const OppositeSigns second = opposite_signs_steps(d3, d4);
  return {second.opposite, steps + second.steps};
}

// Step 4: the first pair of edges that are not neighbours and meet, as
// (i + 1, j + 1), or nothing. The inner loop runs natively where the sign
// filter decides every orientation of a pair; the steps of a run of such
// pairs are taken before the first answer they give is used. A pair the
// filter cannot decide goes through the counted steps, after the run before
// it; a run whose steps the budget cannot take is done again on the counted
// path, which fails at the same step.
PyResultOf<std::optional<std::pair<std::int64_t, std::int64_t>>> first_meeting_edges(const PyValue& points,
                                                                                    const PyValue& n) {
  using Pair = std::optional<std::pair<std::int64_t, std::int64_t>>;
  const std::int64_t count = n.as_int();
  const bool native = frame::native_stretches && points.is_list();
  const PlainVertices v = native ? plain_vertices(points) : PlainVertices{};
  const Edges e = native ? edge_vectors(v) : Edges{};
  for (std::int64_t i = 0; i < count; ++i) {
    const PyValue iv = int_value(i);
    const PyValue a = TRY(py_getitem(points, iv));
    const PyValue b = TRY(py_getitem(points, TRY(after(iv, n))));
    const PyValue start = TRY(py_add(iv, int_value(1)));
    const auto ui = static_cast<std::size_t>(i);
    const std::size_t ui1 = static_cast<std::size_t>((i + 1) % count);
    std::int64_t j = start.as_int();
    while (j < count) {
      if (native && v.plain[ui] && v.plain[ui1]) {
        // A run of pairs decided natively, from j on.
        const std::int64_t run_start = j;
        std::uint64_t steps = 0;
        bool met = false;
        for (; j < count; ++j) {
          const auto uj = static_cast<std::size_t>(j);
          const std::size_t uj1 = static_cast<std::size_t>((j + 1) % count);
          // A neighbour is found by the first test, or by the second after both.
          if (uj1 == ui) {
            steps += kAfterSteps;
            continue;
          }
          if (uj == ui1) {
            steps += 2 * kAfterSteps;
            continue;
          }
          if (!v.plain[uj] || !v.plain[uj1]) break;
          const auto [meets, pair_steps] = native_edge_pair(v, e, ui, ui1, uj, uj1);
          if (pair_steps == 0) break;
          steps += pair_steps;
          if (meets) {
            met = true;
            break;
          }
        }
        if (!frame::take_work(steps)) {
          // The counted path again from the run's start, where it fails.
          for (std::int64_t k = run_start; k < count; ++k) {
            if (TRY(counted_edge_pair(points, n, i, k, a, b)).value_or(false)) return Pair(std::pair{i + 1, k + 1});
          }
          break;
        }
        if (met) return Pair(std::pair{i + 1, j + 1});
        if (j >= count) break;
      }
      // The pair the run stopped at, or every pair without the stretch.
      if (TRY(counted_edge_pair(points, n, i, j, a, b)).value_or(false)) return Pair(std::pair{i + 1, j + 1});
      ++j;
    }
  }
  return Pair();
}

// Whether some vertex q has its neighbours p and r on one line through
// it, with the edge leaving q turning back along the edge arriving at q.
PyResultOf<bool> folds_back(const PyValue& points, const PyValue& n) {
  const PyValue zero = int_value(0);
  for (std::int64_t i = 0; i < n.as_int(); ++i) {
    const PyValue iv = int_value(i);
    const PyValue p = TRY(py_getitem(points, TRY(py_sub(iv, int_value(1)))));
    const PyValue q = TRY(py_getitem(points, iv));
    const PyValue r = TRY(py_getitem(points, TRY(after(iv, n))));
    // Collinear, exactly: the sign of the exact orientation, which a float
    // filter reads off without the rationals where it can, with the same
    // seven steps.
    if (TRY(xcross_sign(p, q, r)) != 0) continue;
    // The direction: the dot product of the two edges on the coordinates as
    // given, negative when they point against each other.
    const PyValue x0 = int_value(0), y1 = int_value(1);
    const PyValue qx = TRY(py_getitem(q, x0)), qy = TRY(py_getitem(q, y1));
    const PyValue dx_in = TRY(py_sub(qx, TRY(py_getitem(p, x0))));
    const PyValue dx_out = TRY(py_sub(TRY(py_getitem(r, x0)), qx));
    const PyValue x_product = TRY(py_mul(dx_in, dx_out));
    const PyValue dy_in = TRY(py_sub(qy, TRY(py_getitem(p, y1))));
    const PyValue dy_out = TRY(py_sub(TRY(py_getitem(r, y1)), qy));
    const PyValue y_product = TRY(py_mul(dy_in, dy_out));
    const PyValue dot = TRY(py_add(x_product, y_product));
    if (py_truthy(TRY(py_lt(dot, zero)))) return true;
  }
  return false;
}

}  // namespace

PyResult validate_polygon(const PyValue& points, const PyValue& name) {
  // 1. Count.
  const PyValue n = TRY(py_len(points));
  if (py_truthy(TRY(py_lt(n, int_value(3))))) return failure(name, msg::polygon_too_few);
  // 2. Repeats, under ==: (1.0, 2.0) repeats (1, 2), and (-0.0, 0.0) repeats
  // (0.0, 0.0). This runs before the limit, on every vertex given.
  const PyValue distinct = TRY(distinct_set(points));
  if (!py_eq(TRY(py_len(distinct)), n)) return failure(name, msg::polygon_repeated);
  // 3. Upper limit.
  if (py_truthy(TRY(py_lt(int_value(400), n)))) return failure(name, msg::polygon_too_many);
  // 4. Meeting edges: touching counts, and the first pair in (i, j) order is
  // the one reported.
  if (const auto pair = TRY(first_meeting_edges(points, n))) return edges_meet(name, pair->first, pair->second);
  // 5. Folding back. With four or more vertices a fold also makes two edges
  // that are not neighbours meet, so only a triangle on one line gets here.
  if (TRY(folds_back(points, n))) return failure(name, msg::polygon_doubles_back);
  // 6. Area. A polygon that passed the exact tests has a nonzero exact area;
  // this catches a float sum that still comes out 0, as when the products of
  // tiny coordinates underflow. Int vertices too large for floats overflow the
  // sum instead: an area beyond the float range is not zero. Nor is the area
  // of a small polygon far from the origin, or of a thin one, whose float sum
  // cancels to 0: the procedures take its measures exactly.
  PyResult area = shoelace_area(points);
  if (area.is_error() && area.error().kind == PyErrorKind::Overflow) return PyValue::none();
  if (py_eq(TRY(std::move(area)), int_value(0)) && !vertices_lose_digits(points) && !shoelace_loses_digits(points))
    return failure(name, msg::polygon_zero_area);
  return PyValue::none();
}

}  // namespace merido
