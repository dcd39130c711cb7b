#include "geometry/topics/enclosing.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>


#include "engine/runtime/num.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pymethods.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/runtime/pysub.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/exact_number.hpp"
#include "geometry/frame/float_ball.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/hull.hpp"
#include "geometry/frame/polygon.hpp"
#include "geometry/topics/polygons.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/frame/vertex.hpp"

namespace merido {

using namespace frame;

namespace msg {
inline constexpr std::string_view hull_no_area = "all points are collinear (or fewer than 3 distinct): the hull has no area";
inline constexpr std::string_view rectangle_no_area = "the points are collinear: the enclosing rectangle has no area";
inline constexpr std::string_view polygon_not_convex = ": the polygon is not convex";
inline constexpr std::string_view point_repeated = "a point is repeated";
inline constexpr std::string_view three_collinear = "three points are collinear: not in general position";
inline constexpr std::string_view four_concyclic = "four points are concyclic: the Delaunay triangulation is not unique";
inline constexpr std::string_view dist_two_arguments = "dist expected 2 arguments";
// The coordinates that keep an area, and a perimeter, within the largest float.
inline constexpr std::string_view extent_area_bound = "coordinates up to 1e153 in magnitude";
inline constexpr std::string_view extent_perimeter_bound = "coordinates up to 1e307 in magnitude";
}  // namespace msg

// The point lists the solves read first (their checks read them alike).
constexpr PointCounts kHullPoints{3, 5000};         // convex_hull, min_area_rectangle
constexpr PointCounts kTriangulatedPoints{3, 25};   // delaunay_voronoi_counts
constexpr PointCounts kEnclosedPoints{1, 2000};     // min_enclosing_circle

namespace {



// A point the point reader made of two floats: an (x, y) tuple.
bool float_pair(const PyValue& p) {
  return p.is_tuple() && p.tuple_items().size() == 2 && p.tuple_items()[0].is_float() && p.tuple_items()[1].is_float();
}

// (i + k) % n with the runtime's + and %: the + is a work step.
PyResult wrapped(std::int64_t i, std::int64_t k, const PyValue& n) {
  return py_mod(TRY(py_add(integer(i), integer(k))), n);
}


// max(a, b) and min(a, b) of two values, or of one iterable.
PyResult maximum(std::span<const PyValue> values) { return py_min_max(values, true); }
PyResult minimum(std::span<const PyValue> values) { return py_min_max(values, false); }
PyResult maximum_of(const PyValue& iterable) { return maximum(std::span<const PyValue>(&iterable, 1)); }
PyResult minimum_of(const PyValue& iterable) { return minimum(std::span<const PyValue>(&iterable, 1)); }

// ---- membership in a set of points ----
//
// The hull check asks, for every reported vertex, whether it is one of the
// distinct input points. A point tuple of two floats can only equal a tuple
// of two numbers with the same values, so a table by the coordinates (-0.0
// taken as 0.0, as == does) finds the one candidate; the answer is confirmed
// with ==, and anything that is not such a tuple is looked for the slow way.

std::optional<std::uint64_t> float_pair_key(const PyValue& v) {
  if (!v.is_tuple() || v.tuple_items().size() != 2) return std::nullopt;
  const PyValue& x = v.tuple_items()[0];
  const PyValue& y = v.tuple_items()[1];
  if (!x.is_float() || !y.is_float()) return std::nullopt;
  double dx = x.as_float(), dy = y.as_float();
  if (std::isnan(dx) || std::isnan(dy)) return std::nullopt;
  if (dx == 0.0) dx = 0.0;
  if (dy == 0.0) dy = 0.0;
  const std::uint64_t h = std::bit_cast<std::uint64_t>(dx) * 0x9E3779B97F4A7C15ULL;
  return h ^ (std::bit_cast<std::uint64_t>(dy) + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2));
}

class PointMembership {
 public:
  explicit PointMembership(const PyValue& set) : set_(set) {
    for (const PyValue& p : set.set_items()) {
      if (const auto key = float_pair_key(p)) {
        table_[*key].push_back(&p);
      } else {
        all_float_pairs_ = false;
      }
    }
  }

  // py_contains(set, v), which == decides; no work is counted either way.
  PyResultOf<bool> contains(const PyValue& v) const {
    const auto key = float_pair_key(v);
    if (!key || !all_float_pairs_) return py_truthy(TRY(py_contains(set_, v)));
    const auto found = table_.find(*key);
    if (found == table_.end()) return false;
    for (const PyValue* p : found->second) {
      if (py_eq(*p, v)) return true;
    }
    return false;
  }

 private:
  PyValue set_;
  bool all_float_pairs_ = true;
  std::unordered_map<std::uint64_t, std::vector<const PyValue*>> table_;
};

// ---- areas beyond the float range of their products ----
//
// A shoelace term x_i * y_j - x_j * y_i overflows once the coordinates pass
// about 1e154, although the area itself may still be a float (a thin polygon).
// The float computation then gives an infinity or a NaN. The same computation
// on the vertices scaled by a power of two that brings the largest coordinate
// into [1, 2) is exact in the scaling (but for a coordinate that falls into
// the subnormals) and gives the area the float computation has when its
// range does not end, scaled back by the same power.

bool finite_float(const PyValue& v) { return v.is_float() && std::isfinite(v.as_float()); }

// The exponent of the largest coordinate magnitude of a vertex list of floats.
std::optional<int> largest_exponent(const PyValue& vertices) {
  double largest = 0.0;
  for (const PyValue& v : vertices.list_items()) {
    const auto& xy = v.is_tuple() ? v.tuple_items() : v.list_items();
    if (xy.size() < 2 || !xy[0].is_float() || !xy[1].is_float()) return std::nullopt;
    largest = std::max({largest, std::fabs(xy[0].as_float()), std::fabs(xy[1].as_float())});
  }
  if (!(largest > 0.0) || !std::isfinite(largest)) return std::nullopt;
  return std::ilogb(largest);
}

// The vertices multiplied by 2^-k, each product a work step. Scaling up by
// more than 2^1000 (subnormal coordinates) takes two exact products, since
// 2^1074 is no float.
PyResult scaled_vertices(const PyValue& vertices, int k) {
  const int first = std::min(-k, 1000);
  const PyValue factor = num(std::ldexp(1.0, first));
  const std::optional<PyValue> second = -k > first ? std::optional(num(std::ldexp(1.0, -k - first))) : std::nullopt;
  const auto scaled_coordinate = [&](const PyValue& c) -> PyResult {
    const PyValue once = TRY(py_mul(c, factor));
    return second ? py_mul(once, *second) : once;
  };
  std::vector<PyValue> scaled;
  scaled.reserve(vertices.list_items().size());
  for (const PyValue& v : vertices.list_items()) {
    scaled.push_back(tuple_of({TRY(scaled_coordinate(TRY(at(v, 0)))), TRY(scaled_coordinate(TRY(at(v, 1))))}));
  }
  return list_of(std::move(scaled));
}

// abs(shoelace_area(vertices)); where that is not finite, the scaled area.
PyResult polygon_area_in_range(const PyValue& vertices) {
  const PyValue area = TRY(py_abs(TRY(shoelace_area(vertices))));
  if (!area.is_float() || std::isfinite(area.as_float()) || !vertices.is_list()) return area;
  const std::optional<int> k = largest_exponent(vertices);
  if (!k) return area;
  const PyValue back = num(std::ldexp(1.0, *k));
  const PyValue scaled = TRY(py_abs(TRY(shoelace_area(TRY(scaled_vertices(vertices, *k))))));
  return py_mul(TRY(py_mul(scaled, back)), back);
}

// ---- the hull as the shown values' formulas take it ----
//
// The hull capabilities show values of the hull's corners (its area, its
// perimeter, its smallest rectangle), so their formulas take the hull
// themselves, as the procedure does: the distinct points in (x, y) order,
// the first of equal points kept, then the monotone chain, every turn
// decided by the exact sign of its orientation (a turn the float
// certificate leaves open, three points on one line, on the exact numbers
// of the three).
// The hull is the procedure's, corner for corner.

using WrittenPoint = std::array<double, 2>;

// Below this many points the sieve of the extremes saves less than it costs.
constexpr std::size_t kHullSievedFrom = 32;

// The positions of the hull's strict corners in the point list,
// counterclockwise from the smallest point; fewer than three where the
// points lie on one line. A turn is read off the float filter of the
// orientation where it decides it, which it does for all but points on or
// next to one line.
// The sign of the orientation of o, a, b where filter_sign's bound decides
// it on the doubles (the exact sign of the decimals they stand for), 0 where
// it does not: the same bound, inline, for the loops over every point.
inline int bound_turn(const WrittenPoint& o, const WrittenPoint& a, const WrittenPoint& b) {
  const double det = (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  const double scale = (std::fabs(a[0]) + std::fabs(o[0]) + kFilterFloor) *
                           (std::fabs(b[1]) + std::fabs(o[1]) + kFilterFloor) +
                       (std::fabs(a[1]) + std::fabs(o[1]) + kFilterFloor) *
                           (std::fabs(b[0]) + std::fabs(o[0]) + kFilterFloor);
  if (!std::isfinite(det) || !std::isfinite(scale) || !(scale >= 0x1p-960)) return 0;
  const double bound = 8.0 * 0x1p-53 * scale;
  return det > bound ? 1 : det < -bound ? -1 : 0;
}

// Whether each point lies strictly inside the polygon of the points extreme
// in eight directions (least x, least x + y, least y, greatest x - y, ...,
// counterclockwise), every side's turn decided by bound_turn: such a point
// lies strictly inside the hull, so it is no corner. A point strictly left
// of every side of a closed polygon is wound around at least once, which
// puts it inside the hull of the polygon's corners whether or not the
// polygon is convex, so extremes chosen on rounded sums serve. Nothing is
// inside where fewer than three distinct extremes remain.
std::vector<unsigned char> inside_extremes(const std::vector<WrittenPoint>& at) {
  std::vector<unsigned char> inside(at.size(), 0);
  std::array<std::size_t, 8> best{};
  std::array<double, 8> reach;
  reach.fill(-std::numeric_limits<double>::infinity());
  for (std::size_t k = 0; k < at.size(); ++k) {
    const double x = at[k][0], y = at[k][1];
    const std::array<double, 8> r{-x, -x - y, -y, x - y, x, x + y, y, y - x};
    for (std::size_t d = 0; d < 8; ++d) {
      if (r[d] > reach[d]) {
        reach[d] = r[d];
        best[d] = k;
      }
    }
  }
  std::vector<WrittenPoint> corners;
  corners.reserve(8);
  for (const std::size_t k : best) {
    if (corners.empty() || corners.back() != at[k]) corners.push_back(at[k]);
  }
  while (corners.size() > 1 && corners.back() == corners.front()) corners.pop_back();
  if (corners.size() < 3) return inside;
  // bound_turn(o, a, q) > 0 for each side o -> a, with the parts that do not
  // depend on q computed once, the same doubles in the same order.
  struct Side {
    double ox, oy, dx, dy, sx, sy, ax, ay;
  };
  std::array<Side, 8> sides;
  const std::size_t count = corners.size();
  for (std::size_t i = 0; i < count; ++i) {
    const WrittenPoint& o = corners[i];
    const WrittenPoint& a = corners[i + 1 == count ? 0 : i + 1];
    sides[i] = {o[0],
                o[1],
                a[0] - o[0],
                a[1] - o[1],
                std::fabs(a[0]) + std::fabs(o[0]) + kFilterFloor,
                std::fabs(a[1]) + std::fabs(o[1]) + kFilterFloor,
                std::fabs(o[0]),
                std::fabs(o[1])};
  }
  for (std::size_t k = 0; k < at.size(); ++k) {
    const double qx = at[k][0], qy = at[k][1], mx = std::fabs(qx), my = std::fabs(qy);
    bool in = true;
    for (std::size_t i = 0; i < count && in; ++i) {
      const Side& e = sides[i];
      const double det = e.dx * (qy - e.oy) - e.dy * (qx - e.ox);
      const double scale = e.sx * (my + e.ay + kFilterFloor) + e.sy * (mx + e.ax + kFilterFloor);
      in = std::isfinite(det) && std::isfinite(scale) && scale >= 0x1p-960 && det > 8.0 * 0x1p-53 * scale;
    }
    inside[k] = in ? 1 : 0;
  }
  return inside;
}

template <class N>
std::vector<std::size_t> hull_positions(ShownValues<N>& s, const std::vector<WrittenPoint>& at) {
  // The points with their positions, sorted by (x, y) and then by position:
  // the order a stable sort by (x, y) gives, on contiguous records, the
  // first of equal points first. A NaN coordinate (an input that is no
  // float) orders nothing strictly, and such points take the stable sort
  // itself. Every turn is the exact sign of the decimals' orientation, so
  // the chain gives the hull's corners whichever points it sees; with no
  // NaN it sees only those outside the polygon of the extremes.
  struct Sorted {
    WrittenPoint p;
    std::size_t k;
  };
  bool ordered = true;
  for (const WrittenPoint& p : at) ordered = ordered && !std::isnan(p[0]) && !std::isnan(p[1]);
  std::vector<Sorted> order;
  if (ordered && at.size() >= kHullSievedFrom) {
    const std::vector<unsigned char> inside = inside_extremes(at);
    order.reserve(at.size());
    for (std::size_t k = 0; k < at.size(); ++k) {
      if (!inside[k]) order.push_back({at[k], k});
    }
  } else {
    order.resize(at.size());
    for (std::size_t k = 0; k < at.size(); ++k) order[k] = {at[k], k};
  }
  if (ordered) {
    std::sort(order.begin(), order.end(), [](const Sorted& a, const Sorted& b) {
      return a.p < b.p || (a.p == b.p && a.k < b.k);
    });
  } else {
    std::stable_sort(order.begin(), order.end(), [](const Sorted& a, const Sorted& b) { return a.p < b.p; });
  }
  order.erase(std::unique(order.begin(), order.end(), [](const Sorted& a, const Sorted& b) { return a.p == b.p; }),
              order.end());
  std::vector<std::size_t> hull;
  if (order.size() < 3) {
    for (const Sorted& o : order) hull.push_back(o.k);
    return hull;
  }
  const auto cross = [](const auto& o, const auto& a, const auto& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  };
  // The turn at positions o, a, b of the sorted points. The first test is
  // filter_sign's own bound on the doubles, inline, which decides all but
  // the turns of points on or next to one line; those take filter_sign
  // whole, then the certificate and the exact points.
  const auto turn = [&](std::size_t o, std::size_t a, std::size_t b) {
    const WrittenPoint& po = order[o].p;
    const WrittenPoint& pa = order[a].p;
    const WrittenPoint& pb = order[b].p;
    if (const int d = bound_turn(po, pa, pb)) return d;
    if (const std::optional<int> d = filter_sign(po[0], po[1], pa[0], pa[1], pb[0], pb[1])) return *d;
    const std::size_t ko = order[o].k, ka = order[a].k, kb = order[b].k;
    return s.sign(cross(s.point2("points", ko), s.point2("points", ka), s.point2("points", kb)), [&] {
      return cross(s.exact_point2("points", ko), s.exact_point2("points", ka), s.exact_point2("points", kb));
    });
  };
  // The monotone chain over sorted positions, lower chain then upper.
  std::vector<std::size_t> chain;
  chain.reserve(2 * order.size());
  const auto half = [&](std::size_t first, std::size_t count, bool forward) {
    const std::size_t base = chain.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t it = forward ? first + i : first - i;
      while (chain.size() >= base + 2 && turn(chain[chain.size() - 2], chain.back(), it) <= 0) chain.pop_back();
      chain.push_back(it);
    }
    chain.pop_back();
  };
  half(0, order.size(), true);
  half(order.size() - 1, order.size(), false);
  hull.reserve(chain.size());
  for (const std::size_t i : chain) hull.push_back(order[i].k);
  return hull;
}

// A hull's corners as numbers, from its first corner: translating changes
// neither its area nor its sides, and the differences keep the digits of a
// small hull far from the origin.
template <class N>
std::vector<std::array<N, 2>> hull_corners(ShownValues<N>& s, const std::vector<std::size_t>& hull) {
  std::vector<std::array<N, 2>> c;
  c.reserve(hull.size());
  const std::array<N, 2> first = s.point2("points", hull[0]);
  for (const std::size_t k : hull) {
    const std::array<N, 2> p = s.point2("points", k);
    c.push_back({p[0] - first[0], p[1] - first[1]});
  }
  return c;
}

template <class N>
void convex_hull_values(ShownValues<N>& s) {
  const std::vector<WrittenPoint> at = s.floats2("points");
  const std::vector<std::size_t> hull = hull_positions(s, at);
  if (hull.size() < 3) return;
  std::vector<WrittenPoint> corners;
  corners.reserve(hull.size());
  for (const std::size_t k : hull) corners.push_back(at[k]);
  const std::vector<std::array<N, 2>> c = hull_corners(s, hull);
  N twice = 0.0, perimeter = 0.0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const std::array<N, 2>& a = c[i];
    const std::array<N, 2>& b = c[i + 1 == c.size() ? 0 : i + 1];
    twice = twice + (a[0] * b[1] - b[0] * a[1]);
    perimeter = perimeter + distance2(a, b);
  }
  s.points("hull", std::move(corners));
  s.decision("n_vertices", static_cast<std::int64_t>(hull.size()));
  s.value("area", twice * 0.5);
  s.value("perimeter", perimeter);
}

// Points of a list input relative to one of them: each difference taken
// exactly on the decimals, as this instance's number (rounded once for the
// float certificate, so a small figure far from the origin keeps its digits)
// and as its nearest double, which lies within half a unit in its last place
// of the exact difference (what the float filter of a turn assumes of its
// doubles). Turns, areas, lengths and projections are the same about any
// point.
template <class N>
struct RelativePoints {
  std::vector<std::array<ExactNumber, 2>> exact;
  std::vector<std::array<N, 2>> p;
  std::vector<WrittenPoint> at;
};

template <class N>
RelativePoints<N> relative_points(ShownValues<N>& s, std::string_view name, std::size_t count,
                                  const std::array<ExactNumber, 2>& origin) {
  RelativePoints<N> r;
  r.exact.reserve(count);
  r.p.reserve(count);
  r.at.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::array<ExactNumber, 2> e = s.exact_point2(name, k);
    r.exact.push_back({e[0] - origin[0], e[1] - origin[1]});
    r.p.push_back({s.from_exact(r.exact.back()[0]), s.from_exact(r.exact.back()[1])});
    r.at.push_back({nearest_double(r.exact.back()[0]), nearest_double(r.exact.back()[1])});
  }
  return r;
}

// The exact sign of the turn o -> a -> b among relative points: the float
// filter's where it decides, else on the exact differences.
template <class N>
int relative_turn(ShownValues<N>& s, const RelativePoints<N>& r, std::size_t o, std::size_t a, std::size_t b) {
  const std::vector<WrittenPoint>& at = r.at;
  if (const std::optional<int> d = filter_sign(at[o][0], at[o][1], at[a][0], at[a][1], at[b][0], at[b][1])) return *d;
  const auto cross = [](const auto& u, const auto& v, const auto& w) {
    return (v[0] - u[0]) * (w[1] - u[1]) - (v[1] - u[1]) * (w[0] - u[0]);
  };
  return s.sign(cross(r.p[o], r.p[a], r.p[b]), [&] { return cross(r.exact[o], r.exact[a], r.exact[b]); });
}

// The positions in the input of the points of a list output of [x, y]
// pairs, each by the first input point equal to it; nothing where one is
// no input point.
std::optional<std::vector<std::size_t>> input_positions(const PyValue& listed, const std::vector<WrittenPoint>& at) {
  if (!listed.is_list()) return std::nullopt;
  const auto key = [](double x, double y) { return std::pair{x == 0.0 ? 0.0 : x, y == 0.0 ? 0.0 : y}; };
  std::map<std::pair<double, double>, std::size_t> first;
  for (std::size_t k = 0; k < at.size(); ++k) first.emplace(key(at[k][0], at[k][1]), k);
  std::vector<std::size_t> out;
  out.reserve(listed.list_items().size());
  for (const PyValue& v : listed.list_items()) {
    const std::vector<PyValue>* xy = v.is_list() ? &v.list_items() : v.is_tuple() ? &v.tuple_items() : nullptr;
    if (!xy || xy->size() != 2) return std::nullopt;
    const std::optional<double> x = frame::float_operand((*xy)[0]), y = frame::float_operand((*xy)[1]);
    if (!x || !y) return std::nullopt;
    const auto found = first.find(key(*x, *y));
    if (found == first.end()) return std::nullopt;
    out.push_back(found->second);
  }
  return out;
}

// The check's relation on the decimals: the count, at least a triangle of
// input points, the smallest point first, a strict left turn at every
// vertex and no input point strictly right of an edge, each by its exact
// sign behind the float filter; then the area and the perimeter of the
// shown hull against the formula's, the area about the hull's first vertex
// (the same exact value as about the origin).
template <class N>
void convex_hull_relation(ShownCheck<N>& c) {
  const std::vector<WrittenPoint> at = c.floats2("points");
  const std::optional<std::vector<std::size_t>> hull = input_positions(c.shown_value("hull"), at);
  const PyValue& count = c.shown_value("n_vertices");
  if (!hull || !count.is_int() || count.as_int() != static_cast<std::int64_t>(hull->size()) || hull->size() < 3) {
    c.holds(false);
    return;
  }
  const std::vector<std::size_t>& v = *hull;
  const std::size_t h = v.size();
  c.holds(std::all_of(v.begin(), v.end(), [&](std::size_t k) { return !(at[k] < at[v[0]]); }));
  const RelativePoints<N> r = relative_points(c, "points", at.size(), c.exact_point2("points", v[0]));
  for (std::size_t i = 0; i < h; ++i) {
    const int turn = relative_turn(c, r, v[i], v[(i + 1) % h], v[(i + 2) % h]);
    if (c.undecided()) return;
    c.holds(turn > 0);
  }
  for (std::size_t k = 0; k < at.size(); ++k) {
    for (std::size_t i = 0; i < h; ++i) {
      const int side = relative_turn(c, r, v[i], v[i + 1 < h ? i + 1 : 0], k);
      if (c.undecided()) return;
      if (side < 0) {
        c.holds(false);
        return;
      }
    }
  }
  N twice = 0.0, perimeter = 0.0;
  for (std::size_t i = 0; i < h; ++i) {
    const std::array<N, 2>& a = r.p[v[i]];
    const std::array<N, 2>& b = r.p[v[i + 1 < h ? i + 1 : 0]];
    twice = twice + (a[0] * b[1] - b[0] * a[1]);
    perimeter = perimeter + distance2(a, b);
  }
  c.close(c.output("area"), abs(twice) / 2.0);
  c.close(c.output("perimeter"), perimeter);
}

constexpr std::pair<std::string_view, int> kHullPointLists[] = {{"points", 2}};
constexpr std::string_view kHullInvariant[] = {"area", "perimeter"};
constexpr ShownMove kHullMove{{}, kHullPointLists, kHullInvariant};
constexpr ShownFormulas kHullShown{convex_hull_values<FloatBall>, convex_hull_values<ExactNumber>, &kHullMove,
                                   {convex_hull_relation<FloatBall>, convex_hull_relation<ExactNumber>}};

}  // namespace

// ---- convex_hull ----

PyResult convex_hull(PyValue points) {
  // Between 3 and 5000 points, repeats counted.
  const PyValue pts = TRY(read_points_2d(points, text("points"), kHullPoints));
  // Counterclockwise from the smallest point, strict corners only; the
  // vertices are the input's own tuples.
  const PyValue hull = TRY(monotone_chain_hull(pts));
  // Fewer than three corners: the points lie on one line.
  if (TRY(lt(TRY(py_len(hull)), integer(3)))) return refuse(std::string(msg::hull_no_area));
  // The reported vertices are new [x, y] lists of the input floats, which
  // the rounding of the outputs leaves as they are.
  std::vector<PyValue> vertices;
  PyIter it = TRY(py_iter(hull));
  while (const std::optional<PyValue> v = py_iter_next(it)) {
    const auto [x, y] = TRY(unpack<2>(*v));
    vertices.push_back(list_of({x, y}));
  }
  const PyValue n_vertices = TRY(py_len(hull));
  // Positive already for a counterclockwise hull. Measures beyond the float
  // range are refused rather than reported as infinities.
  const PyValue area = TRY(polygon_area_in_range(hull));
  if (!finite_float(area)) return refuse_beyond_float("points", "hull's area", msg::extent_area_bound);
  const PyValue perimeter = TRY(edge_lengths(hull, truth(true)));
  if (!finite_float(perimeter)) return refuse_beyond_float("points", "hull's perimeter", msg::extent_perimeter_bound);
  return result_dict({{"hull", list_of(std::move(vertices))},
                      {"n_vertices", n_vertices},
                      {"area", area},
                      {"perimeter", perimeter}});
}

namespace {

// The containment loop of the hull check, pairs (point, edge) in order from
// (`from_point`, `from_edge`): per pair the step of i + 1, the exact turn and
// the step of side < 0; false at the first point strictly right of an edge.
constexpr std::uint64_t kPairSteps = kOperatorSteps + kOrientationSteps + kOperatorSteps;

PyResultOf<bool> counted_pair(const std::vector<PyValue>& vertices, const PyValue& p, std::size_t i) {
  TRY(work_tick());  // i + 1
  const PyValue& b = vertices[i + 1 < vertices.size() ? i + 1 : 0];
  const int side = TRY(xcross_sign(vertices[i], b, p));
  TRY(work_tick());  // side < 0
  return side >= 0;
}

PyResultOf<bool> counted_hull_contains(const std::vector<PyValue>& vertices, const std::vector<PyValue>& points,
                                       std::size_t from_point, std::size_t from_edge) {
  for (std::size_t k = from_point; k < points.size(); ++k) {
    for (std::size_t i = k == from_point ? from_edge : 0; i < vertices.size(); ++i) {
      if (!TRY(counted_pair(vertices, points[k], i))) return false;
    }
  }
  return true;
}

// The same loop with each point read once as doubles and the sign taken from
// the float filter of xcross_sign (under one scale for all the points, for
// magnitudes near either end of the float range), the pairs' steps taken
// together. A point equal to an end of the edge is on its line; a pair the
// doubles leave open is decided on the decimals as integers where they fit.
// A pair still open runs counted, and so does the rest of the loop from the
// first pair not yet paid for when the budget cannot take its steps.
PyResultOf<bool> hull_contains(const std::vector<PyValue>& vertices, const std::vector<PyValue>& points) {
  if (!frame::native_stretches) return counted_hull_contains(vertices, points, 0, 0);
  using Plain = std::optional<std::pair<double, double>>;
  std::vector<Plain> corners, spots;
  corners.reserve(vertices.size());
  spots.reserve(points.size());
  double largest = 0.0;
  const auto note = [&largest](const Plain& p) {
    if (p) largest = std::max({largest, std::fabs(p->first), std::fabs(p->second)});
  };
  for (const PyValue& v : vertices) note(corners.emplace_back(filter_point(v)));
  for (const PyValue& p : points) note(spots.emplace_back(filter_point(p)));
  const FilterScale scale(largest);
  const std::size_t h = vertices.size();
  std::vector<std::optional<EdgeSide>> edges(h);
  // The edges' parts of the filter side by side, for the run of pairs that the
  // filter finds strictly inside (the common case); an edge the filter cannot
  // read has NaN there, which stops every run.
  std::vector<double> ax(h, NAN), ay(h, NAN), ex(h, NAN), ey(h, NAN), sx(h, NAN), sy(h, NAN), fx(h, NAN), fy(h, NAN);
  for (std::size_t i = 0; i < h; ++i) {
    const Plain& a = corners[i];
    const Plain& b = corners[i + 1 < h ? i + 1 : 0];
    if (!a || !b) continue;
    const double x0 = scale.of(a->first), y0 = scale.of(a->second), x1 = scale.of(b->first), y1 = scale.of(b->second);
    edges[i].emplace(x0, y0, x1, y1, scale.floor());
    ax[i] = x0;
    ay[i] = y0;
    ex[i] = x1 - x0;
    ey[i] = y1 - y0;
    sx[i] = std::fabs(x1) + std::fabs(x0) + scale.floor();
    sy[i] = std::fabs(y1) + std::fabs(y0) + scale.floor();
    fx[i] = std::fabs(x0) + scale.floor();
    fy[i] = std::fabs(y0) + scale.floor();
  }
  // The first edge from `i` whose pair with the point is not certainly
  // strictly inside: EdgeSide's test, spelt out for the loop.
  const auto inside_run = [&](double px, double py, std::size_t i) {
    const double apx = std::fabs(px), apy = std::fabs(py);
    for (; i < h; ++i) {
      const double det = ex[i] * (py - ay[i]) - ey[i] * (px - ax[i]);
      const double bound = sx[i] * (apy + fy[i]) + sy[i] * (apx + fx[i]);
      if (!(det > 8.0 * 0x1p-53 * bound && bound >= 0x1p-960 && bound <= DBL_MAX)) break;
    }
    return i;
  };
  // The pairs from (paid_point, paid_edge) on have run natively without their steps.
  std::size_t paid_point = 0, paid_edge = 0;
  std::uint64_t owed = 0;
  auto settle = [&](std::size_t k, std::size_t i) {
    const bool paid = frame::take_work(owed);
    if (paid) {
      owed = 0;
      paid_point = k;
      paid_edge = i;
    }
    return paid;
  };
  // All the decimals as integers at one scale, made when the doubles first
  // leave a pair open (when they fit), so that each such pair takes a few
  // integer products: corners first, then the points.
  std::optional<std::optional<std::vector<std::int64_t>>> frame;
  const auto integer_side = [&](std::size_t i, std::size_t j, std::size_t k) -> std::optional<int> {
    if (!frame) {
      std::vector<double> all;
      all.reserve(2 * (h + points.size()));
      bool readable = true;
      for (const Plain& c : corners) {
        if (c) all.insert(all.end(), {c->first, c->second});
        else readable = false;
      }
      for (const Plain& c : spots) {
        if (c) all.insert(all.end(), {c->first, c->second});
        else readable = false;
      }
      frame.emplace(readable ? integer_frame(all) : std::nullopt);
    }
    if (!*frame) return std::nullopt;
    const std::vector<std::int64_t>& v = **frame;
    const std::size_t pk = 2 * (h + k);
    const __int128 det = static_cast<__int128>(v[2 * j] - v[2 * i]) * (v[pk + 1] - v[2 * i + 1]) -
                         static_cast<__int128>(v[2 * j + 1] - v[2 * i + 1]) * (v[pk] - v[2 * i]);
    return det > 0 ? 1 : det < 0 ? -1 : 0;
  };
  // The decimals of the corners and of the point at hand, read when a pair is
  // left open by the doubles and the integers at one scale do not fit.
  using Decimals = std::optional<std::pair<Decimal, Decimal>>;
  std::vector<Decimals> corner_decimals;
  const auto decimals_of = [](Decimals& slot, const std::pair<double, double>& xy) -> const std::pair<Decimal, Decimal>& {
    if (!slot) slot.emplace(decimal_of(xy.first), decimal_of(xy.second));
    return *slot;
  };
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Plain& p = spots[k];
    const double px = p ? scale.of(p->first) : NAN, py = p ? scale.of(p->second) : NAN;
    Decimals point_decimals;
    for (std::size_t i = 0; i < h; ++i) {
      const std::size_t run_end = inside_run(px, py, i);
      owed += kPairSteps * (run_end - i);
      i = run_end;
      if (i == h) break;
      std::optional<int> side;
      if (p && edges[i]) {
        const std::size_t j = i + 1 < h ? i + 1 : 0;
        const Plain& a = corners[i];
        const Plain& b = corners[j];
        side = *p == *a || *p == *b ? 0 : edges[i]->sign(px, py);
        if (!side) side = integer_side(i, j, k);
        if (!side) {
          if (corner_decimals.empty()) corner_decimals.resize(h);
          const auto& [dax, day] = decimals_of(corner_decimals[i], *a);
          const auto& [dbx, dby] = decimals_of(corner_decimals[j], *b);
          const auto& [dpx, dpy] = decimals_of(point_decimals, *p);
          side = decimal_sign({dax, day, dbx, dby, dpx, dpy});
        }
      }
      if (side) {
        owed += kPairSteps;
        if (*side >= 0) continue;
        if (!settle(k, i + 1)) return counted_hull_contains(vertices, points, paid_point, paid_edge);
        return false;
      }
      // Undecided: the steps so far, then this pair counted.
      if (!settle(k, i)) return counted_hull_contains(vertices, points, paid_point, paid_edge);
      if (!TRY(counted_pair(vertices, points[k], i))) return false;
      paid_edge = i + 1;
    }
  }
  if (!settle(points.size(), 0)) return counted_hull_contains(vertices, points, paid_point, paid_edge);
  return true;
}

}  // namespace

PyResult check_convex_hull(PyValue inputs, PyValue outputs) {
  // The points, read as the solve reads them.
  const PyValue pts = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), kHullPoints));
  // The reported vertices as tuples, comparable with the input points.
  std::vector<PyValue> vertices;
  PyIter it = TRY(py_iter(TRY(item(outputs, "hull"))));
  while (const std::optional<PyValue> v = py_iter_next(it)) vertices.push_back(tuple_of(TRY(py_iter_collect(*v))));
  const PyValue hull = list_of(vertices);
  // The distinct input points.
  const PyValue distinct = TRY(distinct_set(pts));
  // Structure: the count, at least a triangle, input points only, and the
  // smallest point first.
  const PyValue count = TRY(py_len(hull));
  if (!py_eq(TRY(item(outputs, "n_vertices")), count)) return truth(false);
  if (TRY(lt(count, integer(3)))) return truth(false);
  const PointMembership members(distinct);
  for (const PyValue& v : vertices) {
    if (!TRY(members.contains(v))) return truth(false);
  }
  if (!py_eq(vertices[0], TRY(minimum_of(hull)))) return truth(false);
  // A strict left turn at every vertex, exactly: a right turn, a straight
  // angle or a repeated vertex gives a turn <= 0. All turns are taken before
  // any is judged.
  const std::int64_t h = count.as_int();
  std::vector<int> turns;
  turns.reserve(vertices.size());
  for (std::int64_t i = 0; i < h; ++i) {
    const PyValue& a = vertices[static_cast<std::size_t>(i)];
    const PyValue b = TRY(py_getitem(hull, TRY(wrapped(i, 1, count))));
    const PyValue c = TRY(py_getitem(hull, TRY(wrapped(i, 2, count))));
    // Only the sign of the exact turn is looked at.
    turns.push_back(TRY(xcross_sign(a, b, c)));
  }
  for (const int turn : turns) {
    TRY(work_tick());  // turn <= 0
    if (turn <= 0) return truth(false);
  }
  // Containment: no distinct point strictly right of an edge. A point on
  // an edge or on its line gives 0 and passes.
  // This is the check's longest part (every distinct point against every
  // edge), so the edge's end hull[(i + 1) % h] is taken from the vertex list
  // with the work step of the + counted in its place: the same vertex and the
  // same count as the runtime's + and %, which cannot fail here otherwise.
  if (!TRY(hull_contains(vertices, distinct.set_items()))) return truth(false);
  // The measures against the recomputed ones, area first.
  const PyValue area_pair = tuple_of({TRY(item(outputs, "area")), TRY(polygon_area_in_range(hull))});
  const PyValue perimeter_pair = tuple_of({TRY(item(outputs, "perimeter")), TRY(edge_lengths(hull, truth(true)))});
  return max_rel_diff(list_of({area_pair, perimeter_pair}));
}

// ---- min_area_rectangle ----

namespace {

// The extent max(values) - min(values) of a list of projections, the maximum
// taken first. The values are compared in place, as max and min compare the
// items of the list they would be given (a hull has at least three vertices,
// so there are always two or more).
PyResult extent(std::span<const PyValue> values) {
  if (values.size() < 2) {
    const PyValue list = list_of(std::vector<PyValue>(values.begin(), values.end()));
    const PyValue high = TRY(maximum_of(list));
    return py_sub(high, TRY(minimum_of(list)));
  }
  const PyValue high = TRY(maximum(values));
  const PyValue low = TRY(minimum(values));
  return py_sub(high, low);
}

// ---- the extents over a convex hull, edge by edge ----
//
// For each hull edge the rectangle steps project every hull vertex on the
// edge's direction and on its normal and take max - min of each list, which
// is quadratic in the hull size. Each projection is a float expression f(v)
// approximating an exact linear function E(v) of the vertex, |f(v) - E(v)| <=
// eps for every vertex. Around a strictly convex polygon E rises from its
// smallest vertex to its largest and falls back (possibly level on one edge at
// either end), so the vertices whose f can be the largest float, which all
// have E within 2 eps of the largest E, form one run around the largest E.
// The scan starts at a vertex near it (the previous edge's, as rotating
// calipers do) and walks both ways until a vertex is both below the best f by
// more than 4 eps (so outside that run) and past a certainly falling step
// (f below its neighbour's by more than 2 eps, so E falls there too): the run
// then lies between the two stops. The largest f found is the builtin max's
// value; the smallest is the largest of -f, negated. When the walks would
// meet, every vertex is evaluated. Where the error bound does not hold (a
// product that may overflow, a division by an edge so short that underflows
// would weigh) or the extent found is zero or not finite (where which zero or
// which NaN the builtins keep would show), the lists are scanned whole with
// the builtins' own rule: max keeps the first item that nothing after it
// exceeds, min likewise.
class HullExtents {
 public:
  // The vertices of a hull of finite float pairs; otherwise none are usable.
  explicit HullExtents(const std::vector<PyValue>& vertices) {
    double scale = 0.0;
    for (const PyValue& v : vertices) {
      if (!float_pair(v)) {
        return;
      }
      const double x = v.tuple_items()[0].as_float(), y = v.tuple_items()[1].as_float();
      if (!std::isfinite(x) || !std::isfinite(y)) return;
      scale = std::max({scale, std::fabs(x), std::fabs(y)});
      xs_.push_back(x);
      ys_.push_back(y);
    }
    scale_ = scale;
    // Every projection below is within a few units in the last place of
    // 3 * scale, and each of its underflows is off by at most 2^-1075.
    eps_ = 64.0 * 0x1p-53 * scale + 0x1p-1070;
    usable_ = frame::native_stretches && xs_.size() >= 3;
  }
  bool usable() const { return usable_; }

  // The extents w and h as floats, when the budget takes the steps of the
  // counted lists: `per_vertex` for each projection of each vertex, then the
  // max, the min and one - for each of the two lists. Otherwise w and h stay
  // None.
  void take(const std::array<double, 2>& extents, std::uint64_t per_vertex, PyValue& w, PyValue& h) const {
    const std::uint64_t n = xs_.size();
    if (!frame::take_work(2 * per_vertex * n + 2 * (2 * min_max_steps(n) + kOperatorSteps))) return;
    w = num(extents[0]);
    h = num(extents[1]);
  }

  // max - min of the solve's projections x * ux + y * uy and (-x) * uy + y * ux.
  std::array<double, 2> solve_extents(double ux, double uy) {
    const auto along = [&](std::size_t k) { return xs_[k] * ux + ys_[k] * uy; };
    const auto across = [&](std::size_t k) { return -xs_[k] * uy + ys_[k] * ux; };
    // No product or sum overflows while |ux|, |uy| <= 2 and the coordinates
    // stay below 2^1020.
    const bool bounded = scale_ <= 0x1p1020 && std::fabs(ux) <= 2.0 && std::fabs(uy) <= 2.0;
    return both(along, across, bounded, eps_);
  }

  // max - min of the check's projections ((x - xi) * ex + (y - yi) * ey) / length
  // and ((y - yi) * ex - (x - xi) * ey) / length.
  std::array<double, 2> check_extents(double xi, double yi, double ex, double ey, double length) {
    const auto along = [&](std::size_t k) { return ((xs_[k] - xi) * ex + (ys_[k] - yi) * ey) / length; };
    const auto across = [&](std::size_t k) { return ((ys_[k] - yi) * ex - (xs_[k] - xi) * ey) / length; };
    // Differences of at most 2^510 times edge components of at most as much
    // stay below 2^1022; an underflow in the numerator is off by 2^-1075,
    // which the division by the length magnifies.
    const bool bounded = scale_ <= 0x1p509 && length > 0.0 && std::isfinite(length) &&
                         std::fabs(ex) + std::fabs(ey) <= 2.0 * length;
    return both(along, across, bounded, bounded ? 2.0 * eps_ + 0x1p-1070 / length : 0.0);
  }

 private:
  template <class F, class G>
  std::array<double, 2> both(const F& along, const G& across, bool bounded, double eps) {
    if (bounded) {
      const auto neg_along = [&](std::size_t k) { return -along(k); };
      const auto neg_across = [&](std::size_t k) { return -across(k); };
      const double w = largest(along, hints_[0], eps) + largest(neg_along, hints_[1], eps);
      const double h = largest(across, hints_[2], eps) + largest(neg_across, hints_[3], eps);
      if (w > 0.0 && h > 0.0 && std::isfinite(w) && std::isfinite(h)) return {w, h};
    }
    return {builtin_extreme(along, true) - builtin_extreme(along, false),
            builtin_extreme(across, true) - builtin_extreme(across, false)};
  }

  // max(list) or min(list) of the values f(0), f(1), ... as the builtins
  // take them: the first item, replaced by each later one that is greater
  // (for max) or smaller (for min).
  template <class F>
  double builtin_extreme(const F& f, bool maximum) const {
    double best = f(0);
    for (std::size_t k = 1; k < xs_.size(); ++k) {
      const double v = f(k);
      if (maximum ? best < v : v < best) best = v;
    }
    return best;
  }

  template <class F>
  double largest(const F& f, std::size_t& hint, double eps) const {
    const std::size_t n = xs_.size();
    double best = f(hint);
    std::size_t at = hint;
    std::size_t scanned = 1;
    std::size_t stop = hint;
    // Forward, then backward from the start.
    for (int direction = 0; direction < 2; ++direction) {
      double previous = f(hint);
      std::size_t v = hint;
      for (;;) {
        if (scanned >= n) return every(f, hint);
        v = direction == 0 ? (v + 1 == n ? 0 : v + 1) : (v == 0 ? n - 1 : v - 1);
        if (direction == 1 && v == stop) return every(f, hint);
        const double fv = f(v);
        ++scanned;
        if (fv > best) {
          best = fv;
          at = v;
        }
        if (fv < best - 4.0 * eps && fv < previous - 2.0 * eps) break;
        previous = fv;
      }
      stop = v;
    }
    hint = at;
    return best;
  }

  template <class F>
  double every(const F& f, std::size_t& hint) const {
    double best = f(0);
    hint = 0;
    for (std::size_t k = 1; k < xs_.size(); ++k) {
      const double fk = f(k);
      if (fk > best) {
        best = fk;
        hint = k;
      }
    }
    return best;
  }

  std::vector<double> xs_, ys_;
  double scale_ = 0.0;
  double eps_ = 0.0;
  bool usable_ = false;
  std::array<std::size_t, 4> hints_{};
};

// ---- the smallest rectangle as the shown values' formulas take it ----
//
// On the hull's corners (hull_positions), the rectangle on the edge e from
// corner i has the extents W = max v.e - min v.e along it and H = max
// e x (v - v_i) across it, the area W H / |e|^2 and the sides W / |e| and
// H / |e|. Rotating calipers find each edge's three extreme corners in one
// turn around the hull: around a strictly convex polygon each projection
// rises to its largest value and falls back, level on at most one edge
// there, and the extremes follow one another counterclockwise as the edges
// do, so each is advanced while the next corner lies strictly beyond it.
//
// The area shown is the smallest. Edges whose areas the certificate cannot
// order against the smallest so far (a regular figure's edges, whose areas
// differ by their coordinates' rounding alone, or a tie by its symmetry) are
// all kept as candidates: the area is the smaller of theirs and the sides
// are a ball that holds every candidate's, so the value settles where they
// agree to the shown digits and is left to the exact instance elsewhere.
// Where edges tie exactly with other sides (every edge of an acute
// triangle), the float areas of the procedure chose among them, and the
// sides shown are those of the tied rectangle nearest to its reported width.

template <class N>
struct EdgeRectangle {
  N extent_along, extent_across, length2;
};

// A hull's corners as numbers of N, taken modulo their count, and its
// edges. An edge far shorter than its corners' coordinates (a fine hull of
// many points) is their difference taken exactly on the decimals and
// rounded once, since the difference of the corners' balls would carry
// both coordinates' distances from their decimals, large beside the edge.
template <class N>
class HullCorners {
 public:
  HullCorners(ShownValues<N>& s, const std::vector<std::size_t>& hull, const std::vector<WrittenPoint>& at)
      : s_(s), hull_(hull), at_(at), c_(hull_corners(s, hull)) {}
  std::size_t size() const { return c_.size(); }
  const std::array<N, 2>& at(std::size_t k) const { return c_[k % c_.size()]; }
  std::array<N, 2> edge(std::size_t i) const {
    const WrittenPoint& p = at_[hull_[i % hull_.size()]];
    const WrittenPoint& q = at_[hull_[(i + 1) % hull_.size()]];
    const double size = std::fmax(std::fmax(std::fabs(p[0]), std::fabs(p[1])), std::fmax(std::fabs(q[0]), std::fabs(q[1])));
    if (!(std::fmax(std::fabs(q[0] - p[0]), std::fabs(q[1] - p[1])) < 0x1p-8 * size)) {
      return {at(i + 1)[0] - at(i)[0], at(i + 1)[1] - at(i)[1]};
    }
    const std::array<ExactNumber, 2>& a = exact(i);
    const std::array<ExactNumber, 2>& b = exact(i + 1);
    return {s_.from_exact(b[0] - a[0]), s_.from_exact(b[1] - a[1])};
  }

 private:
  // Corner k's exact numbers, each read once.
  const std::array<ExactNumber, 2>& exact(std::size_t k) const {
    if (exact_.empty()) exact_.resize(hull_.size());
    std::optional<std::array<ExactNumber, 2>>& e = exact_[k % hull_.size()];
    if (!e) e = s_.exact_point2("points", hull_[k % hull_.size()]);
    return *e;
  }

  ShownValues<N>& s_;
  const std::vector<std::size_t>& hull_;
  const std::vector<WrittenPoint>& at_;
  std::vector<std::array<N, 2>> c_;
  mutable std::vector<std::optional<std::array<ExactNumber, 2>>> exact_;
};

// Each edge's rectangle by the calipers. An extreme is advanced while the
// next corner lies certainly beyond it, so it never passes the extreme
// corner (the steps up to it are not against it); the extent is the larger
// of its value and the next corner's where the step between them is not
// certainly against (a level step on a side parallel to the caliper, or one
// the certificate leaves open), and the step after must then be certainly
// against, so that the extreme corner is one of the two. Anything else
// leaves the evaluation to the exact instance, where every step's sign is
// known.
template <class N>
std::vector<EdgeRectangle<N>> edge_rectangles(ShownValues<N>& s, const HullCorners<N>& c) {
  const std::size_t h = c.size();
  std::vector<EdgeRectangle<N>> out;
  out.reserve(h);
  std::size_t hi = 1, top = 1, lo = 1;
  for (std::size_t i = 0; i < h; ++i) {
    const std::array<N, 2>& a = c.at(i);
    const std::array<N, 2> e = c.edge(i);
    const N& ex = e[0];
    const N& ey = e[1];
    const auto along = [&](std::size_t k) { return ex * c.at(k)[0] + ey * c.at(k)[1]; };
    const auto across = [&](std::size_t k) { return ex * (c.at(k)[1] - a[1]) - ey * (c.at(k)[0] - a[0]); };
    // The step from corner k to k + 1 along the edge, or across it.
    const auto step = [&](std::size_t k, bool sideways) -> N {
      const std::array<N, 2>& u = c.at(k);
      const std::array<N, 2>& v = c.at(k + 1);
      return sideways ? ex * (v[1] - u[1]) - ey * (v[0] - u[0]) : ex * (v[0] - u[0]) + ey * (v[1] - u[1]);
    };
    // Advances `at` while the step is certainly of sign `dir`; then the
    // extreme value there, with the next corner's where that step is not
    // certainly against.
    const auto extreme = [&](std::size_t& at, int dir, bool sideways, const auto& value) -> N {
      std::optional<int> d;
      for (std::size_t n = 0; n < h; ++n) {
        d = s.known_sign(step(at, sideways));
        if (!d || *d != dir) break;
        ++at;
      }
      const N best = value(at);
      if (d && *d == -dir) return best;
      // A level or open step: the extreme is this corner or the next, when
      // the step after is certainly against.
      const std::optional<int> after = s.known_sign(step(at + 1, sideways));
      if (!after || *after != -dir) s.leave_open();
      const N next = value(at + 1);
      return dir > 0 ? larger(best, next) : smaller(best, next);
    };
    hi = std::max(hi, i + 1);
    const N far = extreme(hi, 1, false, along);
    top = std::max(top, hi);
    const N high = extreme(top, 1, true, across);
    lo = std::max(lo, top);
    const N near = extreme(lo, -1, false, along);
    out.push_back({far - near, high, ex * ex + ey * ey});
  }
  return out;
}

template <class N>
void min_area_rectangle_values(ShownValues<N>& s) {
  const std::vector<WrittenPoint> at = s.floats2("points");
  const std::vector<std::size_t> hull = hull_positions(s, at);
  if (hull.size() < 3) return;
  const std::vector<EdgeRectangle<N>> edges = edge_rectangles(s, HullCorners<N>(s, hull, at));
  // W / |e|^2 first: W H alone may leave the floats where the area does not.
  const auto area = [](const EdgeRectangle<N>& r) { return r.extent_along / r.length2 * r.extent_across; };
  // The (shorter, longer) sides of an edge's rectangle.
  const auto sides = [](const EdgeRectangle<N>& r) -> std::array<N, 2> {
    const N length = sqrt(r.length2);
    return {smaller(r.extent_along, r.extent_across) / length, larger(r.extent_along, r.extent_across) / length};
  };
  // The sign of area i - area j, `difference` in N, where this instance
  // knows it: from the quotients, or, where every candidate so far ties
  // with j exactly, from W_i H_i |e_j|^2 - W_j H_j |e_i|^2, which is exact
  // for whole coordinates.
  bool ordered = true;
  const auto against = [&](const EdgeRectangle<N>& a, const EdgeRectangle<N>& b, const N& difference) {
    if (const std::optional<int> d = s.known_sign(difference)) return d;
    if (!ordered) return std::optional<int>();
    return s.known_sign(a.extent_along * a.extent_across * b.length2 - b.extent_along * b.extent_across * a.length2);
  };
  // The candidates for the smallest area in hull order: the first smallest
  // and every edge tied with it, or every edge not certainly larger.
  std::vector<std::size_t> least{0};
  N best = area(edges[0]);
  std::array<N, 2> held = sides(edges[0]);
  for (std::size_t i = 1; i < edges.size(); ++i) {
    const N a = area(edges[i]);
    const std::optional<int> order = against(edges[i], edges[least[0]], a - best);
    if (order && *order > 0) continue;
    const std::array<N, 2> w = sides(edges[i]);
    if (order && *order < 0) {
      least = {i};
      best = a;
      held = w;
      ordered = true;
      continue;
    }
    least.push_back(i);
    held = {joined(held[0], w[0]), joined(held[1], w[1])};
    if (!order) {
      ordered = false;
      best = smaller(best, a);
    }
  }
  std::array<N, 2> shown = held;
  if (least.size() > 1 && ordered) {
    // Exact ties: the sides of the first, where every tied rectangle has
    // them (tied areas with one side alike have both alike: the squared
    // sides W^2 / |e|^2 are compared); else those of the tied rectangle
    // nearest to the reported width.
    const EdgeRectangle<N>& first = edges[least[0]];
    const auto alike = [&](std::size_t i, const N& f) -> std::optional<bool> {
      const N& w = edges[i].extent_along;
      std::optional<int> d = s.known_sign(w / edges[i].length2 * w - f / first.length2 * f);
      if (!d) d = s.known_sign(w * w * first.length2 - f * f * edges[i].length2);
      if (!d) return std::nullopt;
      return *d == 0;
    };
    bool all_alike = true;
    for (std::size_t k = 1; k < least.size() && all_alike; ++k) {
      const std::optional<bool> x = alike(least[k], first.extent_along), y = alike(least[k], first.extent_across);
      if (!x || !y) s.leave_open();
      all_alike = x.value_or(false) || y.value_or(false);
    }
    std::size_t chosen = least[0];
    if (!all_alike) {
      const double width = frame::float_operand(s.reported("width")).value_or(0.0);
      double gap = std::numeric_limits<double>::infinity();
      for (const std::size_t i : least) {
        const double g = std::fabs(nearest_double(sides(edges[i])[0]) - width);
        if (g < gap) {
          gap = g;
          chosen = i;
        }
      }
    }
    shown = sides(edges[chosen]);
  }
  s.value("area", best);
  s.value("width", shown[0]);
  s.value("length", shown[1]);
}

// The corners of a hull where a projection of the check can be largest or
// smallest. The
// corners are given relative to the first (each difference exact on the
// decimals, rounded once), their doubles scaled by a power of two that brings
// the largest into [1, 2): each within a relative 2^-53 of its exact value,
// so every projection is within `eps` of its exact value, and the corners
// within 2 eps of the largest double hold every corner where the exact
// projection is largest. Where the scale cannot be trusted (differences
// beyond the floats or below 2^-900) every corner is a candidate.
class ProjectionCandidates {
 public:
  explicit ProjectionCandidates(const std::vector<WrittenPoint>& relative) {
    double largest = 0.0;
    for (const WrittenPoint& p : relative) largest = std::fmax(largest, std::fmax(std::fabs(p[0]), std::fabs(p[1])));
    usable_ = largest >= 0x1p-900 && std::isfinite(largest);
    const int shift = usable_ ? -std::ilogb(largest) : 0;
    for (const WrittenPoint& p : relative) {
      xs_.push_back(std::ldexp(p[0], shift));
      ys_.push_back(std::ldexp(p[1], shift));
    }
  }

  // The positions k where the projection of corner k on the edge from
  // corner i to corner `from` about corner i may be largest and smallest,
  // then those of its projection on the normal: four lists.
  std::array<std::vector<std::size_t>, 4> extremes(std::size_t i, std::size_t from) {
    const std::size_t h = xs_.size();
    std::array<std::vector<std::size_t>, 4> out;
    if (!usable_) {
      for (std::vector<std::size_t>& list : out) {
        for (std::size_t k = 0; k < h; ++k) list.push_back(k);
      }
      return out;
    }
    const double ex = xs_[from] - xs_[i], ey = ys_[from] - ys_[i];
    along_.resize(h);
    across_.resize(h);
    // Coordinates below 2, each within a relative 2^-53 of its exact value
    // (2^-1074 of a subnormal one, far less than this): every difference
    // within 2^-50, every product and sum within 2^-46 of its exact value.
    constexpr double eps = 0x1p-44;
    std::array<double, 4> best{-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    for (std::size_t k = 0; k < h; ++k) {
      const double dx = xs_[k] - xs_[i], dy = ys_[k] - ys_[i];
      along_[k] = dx * ex + dy * ey;
      across_[k] = dy * ex - dx * ey;
      if (along_[k] > best[0]) best[0] = along_[k];
      if (-along_[k] > best[1]) best[1] = -along_[k];
      if (across_[k] > best[2]) best[2] = across_[k];
      if (-across_[k] > best[3]) best[3] = -across_[k];
    }
    const std::array<double, 4> low{best[0] - 2.0 * eps, best[1] - 2.0 * eps, best[2] - 2.0 * eps,
                                    best[3] - 2.0 * eps};
    for (std::size_t k = 0; k < h; ++k) {
      if (!(along_[k] < low[0])) out[0].push_back(k);
      if (!(-along_[k] < low[1])) out[1].push_back(k);
      if (!(across_[k] < low[2])) out[2].push_back(k);
      if (!(-across_[k] < low[3])) out[3].push_back(k);
    }
    return out;
  }

 private:
  std::vector<double> xs_, ys_;
  std::vector<double> along_, across_;
  bool usable_ = false;
};

// The check's relation on the decimals: on the hull taken exactly, the
// rectangle along each edge from corner i back to corner i - 1, the corners
// projected about corner i on its direction and its normal over its length;
// the area against the smallest of theirs, then against the product of the
// sides. The largest and smallest projections are taken among the corners
// the doubles leave as candidates, the corners relative to the first.
template <class N>
void min_area_rectangle_relation(ShownCheck<N>& c) {
  const std::vector<WrittenPoint> at = c.floats2("points");
  const std::vector<std::size_t> hull = hull_positions(c, at);
  if (c.undecided()) return;
  const std::size_t h = hull.size();
  if (h < 3) {
    c.holds(false);
    return;
  }
  const std::array<ExactNumber, 2> origin = c.exact_point2("points", hull[0]);
  std::vector<std::array<N, 2>> corner;
  std::vector<WrittenPoint> relative;
  corner.reserve(h);
  relative.reserve(h);
  for (const std::size_t k : hull) {
    const std::array<ExactNumber, 2> e = c.exact_point2("points", k);
    const ExactNumber dx = e[0] - origin[0], dy = e[1] - origin[1];
    corner.push_back({c.from_exact(dx), c.from_exact(dy)});
    relative.push_back({nearest_double(dx), nearest_double(dy)});
  }
  ProjectionCandidates candidates(relative);
  N best = unknown_of<N>();
  for (std::size_t i = 0; i < h; ++i) {
    const std::size_t from = i == 0 ? h - 1 : i - 1;
    const std::array<N, 2> e = {corner[from][0] - corner[i][0], corner[from][1] - corner[i][1]};
    const N length = hypot2(e[0], e[1]);
    const auto projection = [&](std::size_t k, bool across) {
      const N dx = corner[k][0] - corner[i][0], dy = corner[k][1] - corner[i][1];
      return (across ? dy * e[0] - dx * e[1] : dx * e[0] + dy * e[1]) / length;
    };
    const std::array<std::vector<std::size_t>, 4> ks = candidates.extremes(i, from);
    const auto extreme = [&](const std::vector<std::size_t>& at_k, bool across, bool largest) {
      N value = projection(at_k[0], across);
      for (std::size_t m = 1; m < at_k.size(); ++m) {
        const N next = projection(at_k[m], across);
        value = largest ? larger(value, next) : smaller(value, next);
      }
      return value;
    };
    const N w = extreme(ks[0], false, true) - extreme(ks[1], false, false);
    const N height = extreme(ks[2], true, true) - extreme(ks[3], true, false);
    best = i == 0 ? w * height : smaller(best, w * height);
  }
  c.close(c.output("area"), best);
  c.close(c.output("area"), c.output("width") * c.output("length"));
}

constexpr std::string_view kRectangleInvariant[] = {"area", "width", "length"};
constexpr ShownMove kRectangleMove{{}, kHullPointLists, kRectangleInvariant};
constexpr ShownFormulas kRectangleShown{min_area_rectangle_values<FloatBall>, min_area_rectangle_values<ExactNumber>,
                                        &kRectangleMove,
                                        {min_area_rectangle_relation<FloatBall>,
                                         min_area_rectangle_relation<ExactNumber>}};

}  // namespace

PyResult min_area_rectangle(PyValue points) {
  // The points and their hull.
  const PyValue pts = TRY(read_points_2d(points, text("points"), kHullPoints));
  const PyValue hull = TRY(monotone_chain_hull(pts));
  // Fewer than three corners: no rectangle with an area.
  if (TRY(lt(TRY(py_len(hull)), integer(3)))) return refuse(std::string(msg::rectangle_no_area));
  // The smallest (area, width, length) so far.
  PyValue best;  // None before the first edge
  const PyValue n = TRY(py_len(hull));
  const std::vector<PyValue> vertices = TRY(py_iter_collect(hull));
  HullExtents extents(vertices);
  const PyValue x0 = integer(0), y1 = integer(1);
  // One side along each hull edge, from vertex i to vertex i + 1.
  for (std::int64_t i = 0; i < n.as_int(); ++i) {
    const PyValue ex = TRY(py_sub(TRY(py_getitem(TRY(py_getitem(hull, TRY(wrapped(i, 1, n)))), x0)),
                                  TRY(py_getitem(TRY(at(hull, i)), x0))));
    const PyValue ey = TRY(py_sub(TRY(py_getitem(TRY(py_getitem(hull, TRY(wrapped(i, 1, n)))), y1)),
                                  TRY(py_getitem(TRY(at(hull, i)), y1))));
    const std::array<PyValue, 2> e{ex, ey};
    const PyValue length = TRY(py_math_hypot(e));
    const PyValue ux = TRY(py_truediv(ex, length));
    const PyValue uy = TRY(py_truediv(ey, length));
    // The hull vertices projected on the edge's direction and on its normal:
    // 3 steps per vertex and projection, then max, min and - of each list.
    PyValue w, h;
    if (extents.usable() && ux.is_float() && uy.is_float()) {
      extents.take(extents.solve_extents(ux.as_float(), uy.as_float()), 3, w, h);
    }
    if (w.is_none()) {
      std::vector<PyValue> along, across;
      along.reserve(vertices.size());
      across.reserve(vertices.size());
      for (const PyValue& v : vertices) {
        const auto [x, y] = TRY(unpack<2>(v));
        along.push_back(TRY(py_add(TRY(py_mul(x, ux)), TRY(py_mul(y, uy)))));
      }
      for (const PyValue& v : vertices) {
        const auto [x, y] = TRY(unpack<2>(v));
        across.push_back(TRY(py_add(TRY(py_mul(TRY(py_neg(x)), uy)), TRY(py_mul(y, ux)))));
      }
      w = TRY(extent(along));
      h = TRY(extent(across));
    }
    // Strictly smaller only: of equal float areas the earlier edge stays.
    bool better = best.is_none();
    if (!better) better = TRY(lt(TRY(py_mul(w, h)), TRY(at(best, 0))));
    if (better) {
      const std::array<PyValue, 2> sides{w, h};
      best = tuple_of({TRY(py_mul(w, h)), TRY(minimum(sides)), TRY(maximum(sides))});
    }
  }
  // A rectangle whose measures leave the float range is refused rather than
  // reported as infinities.
  if (!finite_float(TRY(at(best, 0))) || !finite_float(TRY(at(best, 2)))) {
    return refuse_beyond_float("points", "rectangle's area", msg::extent_area_bound);
  }
  return result_dict({{"area", TRY(at(best, 0))}, {"width", TRY(at(best, 1))}, {"length", TRY(at(best, 2))}});
}

namespace {

// The check's search on a hull: the smallest w * h over its edges.
PyResult rectangle_check_best(const PyValue& hull) {
  PyValue best = num(INFINITY);
  // The same edges another way: from vertex i back to vertex i - 1 (the
  // last one for i = 0), measured from vertex i, divided per projection.
  const PyValue n = TRY(py_len(hull));
  const std::vector<PyValue> vertices = TRY(py_iter_collect(hull));
  HullExtents extents(vertices);
  const PyValue x0 = integer(0), y1 = integer(1);
  for (std::int64_t i = 0; i < n.as_int(); ++i) {
    const PyValue iv = integer(i);
    const PyValue ex = TRY(py_sub(TRY(py_getitem(TRY(py_getitem(hull, TRY(py_sub(iv, integer(1))))), x0)),
                                  TRY(py_getitem(TRY(py_getitem(hull, iv)), x0))));
    const PyValue ey = TRY(py_sub(TRY(py_getitem(TRY(py_getitem(hull, TRY(py_sub(iv, integer(1))))), y1)),
                                  TRY(py_getitem(TRY(py_getitem(hull, iv)), y1))));
    const std::array<PyValue, 2> e{ex, ey};
    const PyValue length = TRY(py_math_hypot(e));
    // Vertex i's coordinates, the same values for every term (subscripts of
    // the unchanged hull, which take no work step).
    const PyValue vertex = TRY(py_getitem(hull, iv));
    const PyValue xi = TRY(py_getitem(vertex, x0));
    const PyValue yi = TRY(py_getitem(vertex, y1));
    // 6 steps per vertex and projection, then max, min and - of each list.
    PyValue w, h;
    if (extents.usable() && xi.is_float() && yi.is_float() && ex.is_float() && ey.is_float() && length.is_float()) {
      extents.take(extents.check_extents(xi.as_float(), yi.as_float(), ex.as_float(), ey.as_float(), length.as_float()),
                   6, w, h);
    }
    if (w.is_none()) {
      std::vector<PyValue> along, across;
      along.reserve(vertices.size());
      across.reserve(vertices.size());
      for (const PyValue& v : vertices) {
        const auto [x, y] = TRY(unpack<2>(v));
        const PyValue dx_ex = TRY(py_mul(TRY(py_sub(x, xi)), ex));
        const PyValue dy_ey = TRY(py_mul(TRY(py_sub(y, yi)), ey));
        along.push_back(TRY(py_truediv(TRY(py_add(dx_ex, dy_ey)), length)));
      }
      for (const PyValue& v : vertices) {
        const auto [x, y] = TRY(unpack<2>(v));
        const PyValue dy_ex = TRY(py_mul(TRY(py_sub(y, yi)), ex));
        const PyValue dx_ey = TRY(py_mul(TRY(py_sub(x, xi)), ey));
        across.push_back(TRY(py_truediv(TRY(py_sub(dy_ex, dx_ey)), length)));
      }
      w = TRY(extent(along));
      h = TRY(extent(across));
    }
    const frame::Values candidates{best, TRY(py_mul(w, h))};
    best = TRY(minimum(candidates));
  }
  return best;
}

}  // namespace

PyResult check_min_area_rectangle(PyValue inputs, PyValue outputs) {
  // The hull again; the solve has already refused a collinear input.
  const PyValue pts = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), kHullPoints));
  const PyValue hull = TRY(monotone_chain_hull(pts));
  // The check's products of two coordinate differences overflow beyond
  // about 2^510, although the rectangle itself may be in range (a thin one),
  // and fall into the subnormals below about 2^-500, where they lose their
  // digits: there the steps run on the hull scaled by a power of two that
  // brings its largest coordinate into [1, 2), and the minimum is scaled back.
  PyValue best;
  const std::optional<int> k = largest_exponent(hull);
  if (k && (*k >= 510 || *k <= -500)) {
    const PyValue back = num(std::ldexp(1.0, *k));
    best = TRY(py_mul(TRY(py_mul(TRY(rectangle_check_best(TRY(scaled_vertices(hull, *k)))), back)), back));
  } else {
    best = TRY(rectangle_check_best(hull));
  }
  // The area against the recomputed minimum, then the sides through their
  // product.
  const PyValue area = TRY(item(outputs, "area"));
  const PyValue product = TRY(py_mul(TRY(item(outputs, "width")), TRY(item(outputs, "length"))));
  return max_rel_diff(list_of({tuple_of({area, best}), tuple_of({TRY(item(outputs, "area")), product})}));
}

// ---- convex_polygon_intersection ----

namespace {

// Whether a convex polygon runs counterclockwise, decided exactly: every
// nonzero turn of a convex polygon has the sign of its orientation, and a
// polygon that passed validation has one. Each turn takes its seven steps.
PyResultOf<bool> counterclockwise_exactly(const PyValue& points) {
  const std::vector<PyValue>& v = points.list_items();
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int turn = TRY(xcross_sign(v[(i + n - 1) % n], v[i], v[(i + 1) % n]));
    if (turn != 0) return turn > 0;
  }
  return false;
}

// Whether the float shoelace area of a list of float vertices may have the
// wrong sign: its magnitude within the error bound of its terms, 4 (n + 2) u
// times the sum of |x_i y_j| + |x_j y_i| (the rounding of the products and of
// their sum, and the distance of each float from the decimal it prints as).
// False for other kinds of values, whose area is exact.
bool shoelace_sign_unsure(const PyValue& points, const PyValue& signed_area) {
  if (!signed_area.is_float() || !points.is_list()) return false;
  const std::vector<PyValue>& v = points.list_items();
  double terms = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const PyValue& a = v[i];
    const PyValue& b = v[i + 1 < v.size() ? i + 1 : 0];
    if (!a.is_tuple() || !b.is_tuple() || a.tuple_items().size() < 2 || b.tuple_items().size() < 2) return false;
    const std::optional<double> ax = float_operand(a.tuple_items()[0]), ay = float_operand(a.tuple_items()[1]);
    const std::optional<double> bx = float_operand(b.tuple_items()[0]), by = float_operand(b.tuple_items()[1]);
    if (!ax || !ay || !bx || !by) return false;
    terms += std::fabs(*ax * *by) + std::fabs(*bx * *ay);
  }
  const double bound = 4.0 * static_cast<double>(v.size() + 2) * 0x1p-53 * terms;
  return std::fabs(signed_area.as_float()) <= bound;
}

}  // namespace

PyResult convex_polygon_intersection_require_convex(const PyValue& points, const PyValue& name) {
  // A simple polygon of 3 to 400 distinct vertices with nonzero area.
  TRY(validate_polygon(points, name));
  // The flat coordinates, x then y of each vertex.
  std::vector<PyValue> flat;
  PyIter vertices = TRY(py_iter(points));
  while (const std::optional<PyValue> v = py_iter_next(vertices)) {
    PyIter coordinates = TRY(py_iter(*v));
    while (const std::optional<PyValue> c = py_iter_next(coordinates)) flat.push_back(*c);
  }
  // The exact turn test of polygon_is_convex, which reads the vertices
  // again under its own name; they have passed already.
  const PyValue verdict = TRY(polygon_is_convex(list_of(std::move(flat))));
  // A polygon that turns both ways is refused by its name.
  if (!py_eq(TRY(item(verdict, "convex")), text("yes"))) {
    std::string message = TRY(py_format(name, ""));
    message += msg::polygon_not_convex;
    return refuse(std::move(message));
  }
  // Counterclockwise: the list itself, or a reversed copy (the area is
  // nonzero after validation). Where the shoelace products leave the float
  // range its sign says nothing, and the turns decide.
  const PyValue signed_area = TRY(shoelace_area(points));
  bool counterclockwise;
  if (finite_float(signed_area) || !signed_area.is_float() || !points.is_list()) {
    counterclockwise = TRY(lt(integer(0), signed_area));
    // A sign within the shoelace's own rounding (a small polygon far from
    // the origin, whose products cancel to whole units) says nothing either:
    // the turns decide, and the comparison above stands for them in the
    // count of work.
    if (shoelace_sign_unsure(points, signed_area)) {
      counterclockwise = TRY(frame::uncounted([&] { return counterclockwise_exactly(points); }));
    }
  } else {
    counterclockwise = TRY(counterclockwise_exactly(points));
  }
  if (counterclockwise) return points;
  return py_getslice(points, std::nullopt, std::nullopt, -1);
}

namespace {

// 0 <= cross2(a, b, p): whether p lies on or left of the directed line from
// a to b. Where the float products overflow (an infinity or a NaN, which would
// count as outside) the side is the exact one, with its seven steps.
PyResultOf<bool> inside_of(const PyValue& a, const PyValue& b, const PyValue& p) {
  const PyValue side = TRY(cross2(a, b, p));
  if (side.is_float() && !std::isfinite(side.as_float())) return TRY(xcross_sign(a, b, p)) >= 0;
  return le(integer(0), side);
}

}  // namespace

PyResult convex_polygon_intersection_cut_point(const PyValue& p, const PyValue& q, const PyValue& a,
                                               const PyValue& b) {
  // The sides again, not taken over from the caller.
  const PyValue c1 = TRY(cross2(a, b, p));
  const PyValue c2 = TRY(cross2(a, b, q));
  // Exactly one end is inside, so c1 - c2 is not zero. Sides whose float
  // products leave the range give the parameter on exact rationals, with the
  // steps of the - and the / it stands for.
  PyValue t;
  const PyValue span = TRY(py_sub(c1, c2));
  if (c1.is_float() && c2.is_float() && (!std::isfinite(c1.as_float()) || !std::isfinite(c2.as_float()) ||
                                         !std::isfinite(span.as_float()))) {
    TRY(work_tick());
    t = num(TRY(exact_crossing_parameter(a, b, p, q)));
  } else {
    t = TRY(py_truediv(c1, span));
  }
  // Along the subject edge from p.
  const PyValue x0 = integer(0), y1 = integer(1);
  const PyValue px = TRY(py_getitem(p, x0));
  const PyValue x = TRY(py_add(px, TRY(py_mul(t, TRY(py_sub(TRY(py_getitem(q, x0)), TRY(py_getitem(p, x0))))))));
  const PyValue py = TRY(py_getitem(p, y1));
  const PyValue y = TRY(py_add(py, TRY(py_mul(t, TRY(py_sub(TRY(py_getitem(q, y1)), TRY(py_getitem(p, y1))))))));
  return tuple_of({x, y});
}

PyResult convex_polygon_intersection_clip(const PyValue& subject, const PyValue& clipper) {
  // The subject itself is the first pass's input; it is never changed.
  PyValue out = subject;
  const PyValue n = TRY(py_len(clipper));
  // One pass per clipper edge, the last from the last vertex to the first.
  for (std::int64_t i = 0; i < n.as_int(); ++i) {
    const PyValue a = TRY(at(clipper, i));
    const PyValue b = TRY(py_getitem(clipper, TRY(wrapped(i, 1, n))));
    const PyValue input = out;
    out = list_of({});
    if (!py_truthy(input)) break;
    const std::int64_t m = TRY(py_len(input)).as_int();
    for (std::int64_t j = 0; j < m; ++j) {
      // The edge from prev to cur; for j = 0 the closing edge, from the last
      // vertex.
      const PyValue prev = TRY(py_getitem(input, TRY(py_sub(integer(j), integer(1)))));
      const PyValue cur = TRY(at(input, j));
      // On the clip line counts as inside (0.0 and -0.0 both).
      const bool prev_in = TRY(inside_of(a, b, prev));
      const bool cur_in = TRY(inside_of(a, b, cur));
      if (cur_in) {
        if (!prev_in) {
          const frame::Values cut{TRY(convex_polygon_intersection_cut_point(prev, cur, a, b))};
          TRY(py_call_method(out, "append", cut));
        }
        const std::array<PyValue, 1> keep{cur};
        TRY(py_call_method(out, "append", keep));
      } else if (prev_in) {
        const frame::Values cut{TRY(convex_polygon_intersection_cut_point(prev, cur, a, b))};
        TRY(py_call_method(out, "append", cut));
      }
    }
  }
  // What is left of the subject; empty when they do not overlap.
  return out;
}

namespace {

// abs(shoelace_area(C)) for a clipped polygon of at least 3 points, else 0.0.
PyResult clipped_area(const PyValue& clipped) {
  if (TRY(le(integer(3), TRY(py_len(clipped))))) return polygon_area_in_range(clipped);
  return num(0.0);
}

// ---- the overlap's shown area ----
//
// The clipping runs in floats: each cut point carries errors of the
// coordinates' own size, so an overlap small beside its polygons (a sliver
// where two edges nearly coincide, a small polygon inside a large one, a
// polygon far smaller than its coordinates) keeps few of its digits, and one
// that is empty may come out as a crumb of rounding. The shown area is the
// overlap on the decimals by Green's theorem: twice its area is the sum of
// P0 x P1 over the pieces P0 -> P1 of its boundary, which are the parts of
// p's edges inside q and of q's edges inside p. Each part is a parameter
// interval [lo, hi] of its edge s -> e cut by the other polygon's
// half-planes, computed from the original vertices alone (so the rationals
// stay small), and its term is (hi - lo) (s x e), with the larger of hi - lo
// and 0 for a part that is empty. The pieces close the boundary, so the sum
// is the same taken about any point: it is taken about p's first vertex,
// which keeps the terms of a polygon far from the origin at the figure's own
// size. An edge of q lying along an edge of p in the same direction is the
// same piece of boundary and is counted once, from p; along one in the other
// direction the two pieces cancel, as the polygons then only touch. Every
// side is decided by its exact sign.

constexpr BinderParam kOverlapParams[] = {"p", "q"};

template <class N>
using Vertex = std::array<N, 2>;

template <class N>
N cross_about(const Vertex<N>& o, const Vertex<N>& a, const Vertex<N>& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// A polygon as the formula reads it: its vertices, and their floats as
// written in the unit of the side filter.
template <class N>
struct Outline {
  std::vector<Vertex<N>> v;
  std::vector<std::array<double, 2>> at;
};

// The polygon counterclockwise, by the exact sign of its shoelace; nothing
// for one whose sign is 0 or left open.
template <class N>
std::optional<Outline<N>> counterclockwise(ShownValues<N>& s, Outline<N> polygon, const FilterScale& scale) {
  std::vector<Vertex<N>>& v = polygon.v;
  if (v.size() < 3 || v.size() != polygon.at.size()) return std::nullopt;
  N twice(0.0);
  for (std::size_t i = 1; i + 1 < v.size(); ++i) twice = twice + cross_about(v[0], v[i], v[i + 1]);
  const int side = s.sign(twice);
  if (side == 0) return std::nullopt;
  if (side < 0) {
    std::reverse(v.begin(), v.end());
    std::reverse(polygon.at.begin(), polygon.at.end());
  }
  for (auto& [x, y] : polygon.at) {
    x = scale.of(x);
    y = scale.of(y);
  }
  return polygon;
}

// The sign of the side of vertex i of `edges` against edge k of
// `half_planes`: from the float filter where it decides, else exactly.
template <class N>
int side_sign(ShownValues<N>& s, const Outline<N>& edges, std::size_t i, const Outline<N>& half_planes, std::size_t k,
              const FilterScale& scale) {
  const std::size_t l = k + 1 == half_planes.v.size() ? 0 : k + 1;
  const auto& [ax, ay] = half_planes.at[k];
  const auto& [bx, by] = half_planes.at[l];
  const auto& [px, py] = edges.at[i];
  if (const std::optional<int> filtered = scale.sign(ax, ay, bx, by, px, py)) return *filtered;
  return s.sign(cross_about(half_planes.v[k], half_planes.v[l], edges.v[i]));
}

// Twice the signed area, about o, of the parts of the edges of `edges` that
// lie inside `half_planes` (both counterclockwise and convex), the edges
// along an edge of `half_planes` in the same direction left out when
// `skip_shared`.
template <class N>
N inside_parts(ShownValues<N>& s, const Outline<N>& edges, const Outline<N>& half_planes, const Vertex<N>& o,
               const FilterScale& scale, bool skip_shared) {
  const std::size_t n = edges.v.size(), m = half_planes.v.size();
  // The side of every vertex of `edges` against every line of
  // `half_planes`, each sign taken once.
  std::vector<int> signs(n * m);
  for (std::size_t k = 0; k < m; ++k) {
    for (std::size_t i = 0; i < n; ++i) signs[k * n + i] = side_sign(s, edges, i, half_planes, k, scale);
    if (s.undecided()) return N(0.0);
  }
  N twice(0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    const Vertex<N>& from = edges.v[i];
    const Vertex<N>& to = edges.v[j];
    // The part from + t (to - from) with lo <= t <= hi inside every
    // half-plane.
    N lo(0.0), hi(1.0);
    bool empty = false, shared = false;
    for (std::size_t k = 0; k < m && !empty; ++k) {
      const int s0 = signs[k * n + i], s1 = signs[k * n + j];
      const Vertex<N>& a = half_planes.v[k];
      const Vertex<N>& b = half_planes.v[k + 1 == m ? 0 : k + 1];
      if (s0 == 0 && s1 == 0) {
        // Along this edge's line: the same boundary when in its direction.
        if (skip_shared && s.sign((b[0] - a[0]) * (to[0] - from[0]) + (b[1] - a[1]) * (to[1] - from[1])) > 0)
          shared = true;
        continue;
      }
      if (s0 >= 0 && s1 >= 0) continue;
      if (s0 < 0 && s1 < 0) {
        empty = true;
        continue;
      }
      const N f0 = cross_about(a, b, from), f1 = cross_about(a, b, to);
      const N t = f0 / (f0 - f1);
      if (s0 >= 0) {
        hi = smaller(hi, t);
      } else {
        lo = larger(lo, t);
      }
    }
    if (empty || shared) continue;
    twice = twice + larger(hi - lo, N(0.0)) * cross_about(o, from, to);
  }
  return twice;
}

template <class N>
void convex_polygon_intersection_values(ShownValues<N>& s) {
  Outline<N> p{s.points2("p"), s.floats2("p")}, q{s.points2("q"), s.floats2("q")};
  // One unit of the filter for both polygons, from their largest coordinate.
  double largest = 0.0;
  for (const Outline<N>* polygon : {&p, &q}) {
    for (const auto& [x, y] : polygon->at) largest = std::fmax(largest, std::fmax(std::fabs(x), std::fabs(y)));
  }
  const FilterScale scale(largest);
  const std::optional<Outline<N>> pc = counterclockwise(s, std::move(p), scale);
  if (!pc) return;
  const std::optional<Outline<N>> qc = counterclockwise(s, std::move(q), scale);
  if (!qc) return;
  const Vertex<N>& o = pc->v.front();
  const N twice = inside_parts(s, *pc, *qc, o, scale, false) + inside_parts(s, *qc, *pc, o, scale, true);
  if (s.undecided()) return;
  s.value("area", abs(twice) / 2.0);
}

// A vertex of a polygon being clipped: its numbers, the line of the edge
// arriving at it (by the positions of two vertices of p or of q), and, for a
// vertex of p itself, its position in p (for the float filter of its sides).
template <class N>
struct ClippedVertex {
  Vertex<N> v;
  bool of_q = false;
  std::size_t line = 0;
  std::optional<std::size_t> original;
};

// The check's relation on the decimals: p clipped by the half-planes of q's
// edges, Sutherland-Hodgman with a point on a clip line inside, every side
// by its exact sign; the area of what is left against the shown one,
// relative to itself with floors of 1e-12 of the larger polygon's area and
// 1e-300, two empty overlaps agreeing. Each cut point is taken from the two
// lines it lies on (an edge of p or a clip line of q, by their vertices), so
// no point is made of points cut before it.
template <class N>
void convex_polygon_intersection_relation(ShownCheck<N>& c) {
  // Both polygons relative to p's first vertex.
  const std::size_t np = c.floats2("p").size(), nq = c.floats2("q").size();
  if (np < 3 || nq < 3) {
    c.holds(false);
    return;
  }
  const std::array<ExactNumber, 2> origin = c.exact_point2("p", 0);
  RelativePoints<N> rp = relative_points(c, "p", np, origin), rq = relative_points(c, "q", nq, origin);
  Outline<N> p{std::move(rp.p), std::move(rp.at)}, q{std::move(rq.p), std::move(rq.at)};
  double largest = 0.0;
  for (const Outline<N>* polygon : {&p, &q}) {
    for (const auto& [x, y] : polygon->at) largest = std::fmax(largest, std::fmax(std::fabs(x), std::fabs(y)));
  }
  const FilterScale scale(largest);
  const std::optional<Outline<N>> pc = counterclockwise(c, std::move(p), scale);
  const std::optional<Outline<N>> qc = pc ? counterclockwise(c, std::move(q), scale) : std::nullopt;
  if (!pc || !qc) {
    if (!c.undecided()) c.holds(false);
    return;
  }
  const std::size_t n = pc->v.size(), m = qc->v.size();
  const auto line_ends = [&](bool of_q, std::size_t k) -> std::pair<const Vertex<N>&, const Vertex<N>&> {
    const std::vector<Vertex<N>>& v = of_q ? qc->v : pc->v;
    return {v[k], v[k + 1 == v.size() ? 0 : k + 1]};
  };
  // The point where the line of an edge meets clip line k.
  const auto cut = [&](const ClippedVertex<N>& arriving, std::size_t k) {
    const auto [a, b] = line_ends(true, k);
    const auto [u, w] = line_ends(arriving.of_q, arriving.line);
    const N f0 = cross_about(a, b, u), f1 = cross_about(a, b, w);
    const N t = f0 / (f0 - f1);
    return Vertex<N>{u[0] + t * (w[0] - u[0]), u[1] + t * (w[1] - u[1])};
  };
  std::vector<ClippedVertex<N>> out;
  out.reserve(n + m);
  for (std::size_t i = 0; i < n; ++i) out.push_back({pc->v[i], false, i == 0 ? n - 1 : i - 1, i});
  for (std::size_t k = 0; k < m && !out.empty(); ++k) {
    const auto [a, b] = line_ends(true, k);
    std::vector<int> inside(out.size());
    for (std::size_t j = 0; j < out.size(); ++j) {
      const ClippedVertex<N>& x = out[j];
      inside[j] = x.original ? side_sign(c, *pc, *x.original, *qc, k, scale) : c.sign(cross_about(a, b, x.v));
      if (c.undecided()) return;
    }
    std::vector<ClippedVertex<N>> next;
    next.reserve(out.size() + 2);
    for (std::size_t j = 0; j < out.size(); ++j) {
      const std::size_t before = j == 0 ? out.size() - 1 : j - 1;
      const bool cur_in = inside[j] >= 0, prev_in = inside[before] >= 0;
      if (cur_in) {
        if (!prev_in) next.push_back({cut(out[j], k), true, k, std::nullopt});
        next.push_back(out[j]);
      } else if (prev_in) {
        next.push_back({cut(out[j], k), out[j].of_q, out[j].line, std::nullopt});
      }
    }
    out = std::move(next);
  }
  N inter = 0.0;
  if (out.size() >= 3) {
    const Vertex<N>& o = pc->v.front();
    for (std::size_t j = 0; j + 1 < out.size(); ++j) inter = inter + cross_about(o, out[j].v, out[j + 1].v);
    inter = abs(inter + cross_about(o, out.back().v, out.front().v)) / 2.0;
  }
  const auto area_of = [](const std::vector<Vertex<N>>& v) {
    N twice = 0.0;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) twice = twice + cross_about(v[0], v[i], v[i + 1]);
    return abs(twice) / 2.0;
  };
  const N shown = c.output("area");
  const int empty = c.sign(inter);
  if (c.undecided()) return;
  if (empty == 0 && c.sign(shown) == 0) return;
  const N floor = larger(inter, larger(N(1e-12) * larger(area_of(pc->v), area_of(qc->v)), N(1e-300)));
  c.at_most(abs(shown - inter), N(kResidualThreshold) * floor);
}

constexpr std::pair<std::string_view, int> kOverlapPoints[] = {{"p", 2}, {"q", 2}};
constexpr std::string_view kOverlapMoves[] = {"area"};
constexpr ShownMove kOverlapMove{{}, kOverlapPoints, kOverlapMoves};
constexpr ShownFormulas kOverlapShown{convex_polygon_intersection_values<FloatBall>,
                                      convex_polygon_intersection_values<ExactNumber>, &kOverlapMove,
                                      {convex_polygon_intersection_relation<FloatBall>,
                                       convex_polygon_intersection_relation<ExactNumber>}};

// Below this coordinate magnitude the overlap, within a box of side twice
// that, has an area within the floats.
constexpr double kCoordinatesWithinArea = 1e153;

}  // namespace

PyResult convex_polygon_intersection(PyValue p, PyValue q) {
  // p is read, validated and tested completely before q is read.
  PyValue pp = TRY(read_points_2d(p, text("p"), integer(3), PyValue::none()));
  pp = TRY(convex_polygon_intersection_require_convex(pp, text("p")));
  PyValue qq = TRY(read_points_2d(q, text("q"), integer(3), PyValue::none()));
  qq = TRY(convex_polygon_intersection_require_convex(qq, text("q")));
  // q is the subject, p the clipper.
  const PyValue clipped = TRY(convex_polygon_intersection_clip(qq, pp));
  const PyValue area = TRY(clipped_area(clipped));
  // An overlap beyond the float range is refused rather than reported as an
  // infinity, decided on its exact range where the coordinates allow one:
  // float cut points far off a small overlap may leave the floats, or fall
  // together. One within the range is shown by its exact value, whatever the
  // float clipping gave.
  if (!finite_float(area) || std::fmax(largest_magnitude(pp), largest_magnitude(qq)) > kCoordinatesWithinArea) {
    const std::array<PyValue, 2> given{p, q};
    const ShownRange range = shown_ranges(kOverlapShown, ShownInputs(kOverlapParams, given), {"area"}).front();
    if (range == ShownRange::Beyond || (range != ShownRange::Float && !finite_float(area))) {
      return refuse_beyond_float("p and q", "overlap's area", msg::extent_area_bound);
    }
  }
  return result_dict({{"area", area}});
}

PyResult check_convex_polygon_intersection(PyValue inputs, PyValue outputs) {
  // The same reading and tests as the solve.
  const PyValue pp = TRY(convex_polygon_intersection_require_convex(
      TRY(read_points_2d(TRY(item(inputs, "p")), text("p"), integer(3), PyValue::none())), text("p")));
  const PyValue qq = TRY(convex_polygon_intersection_require_convex(
      TRY(read_points_2d(TRY(item(inputs, "q")), text("q"), integer(3), PyValue::none())), text("q")));
  // This time p is the subject and q the clipper.
  const PyValue clipped = TRY(convex_polygon_intersection_clip(pp, qq));
  // The area of the overlap found this way.
  const PyValue inter = TRY(clipped_area(clipped));
  // The larger polygon area sets the floor.
  const frame::Values areas{TRY(polygon_area_in_range(pp)), TRY(polygon_area_in_range(qq))};
  const PyValue scale = TRY(maximum(areas));
  // Two empty overlaps agree; the output is read here only when the
  // recomputed area is zero.
  if (!py_truthy(inter) && !py_truthy(TRY(item(outputs, "area")))) return num(0.0);
  // Relative to the recomputed area, never below 1e-12 of the larger
  // polygon nor below 1e-300.
  const PyValue difference = TRY(py_abs(TRY(py_sub(TRY(item(outputs, "area")), inter))));
  const frame::Values floors{inter, TRY(py_mul(num(1e-12), scale)), num(1e-300)};
  return py_truediv(difference, TRY(maximum(floors)));
}

// ---- delaunay_voronoi_counts ----

namespace {

// The general-position tests of delaunay_voronoi_counts on raw numbers: the
// first triple that is collinear or quadruple that is concyclic, in the
// combinations' order, and the work steps the counted loops take up to it (an
// orientation per triple, the in-circle determinant per quadruple, the failing
// one included).
//
// Each test is decided on doubles first: the points' floats differ from the
// decimals they stand for by at most half a unit in the last place, so the
// cross product and the in-circle determinant computed from them are within a
// small multiple of 1e-15 of the scale (M^2, M^4 for the largest coordinate
// magnitude M) of the exact ones. A value beyond 1e-10 M^2 (1e-9 M^4) is
// therefore not zero; anything closer is decided on the exact rationals. Far
// from 1, M is first brought near it by a power of two. Nothing here takes a
// work step or fails.
enum class Position : std::uint8_t { General, ThreeCollinear, FourConcyclic };

// The work of counted_general_position's in-circle determinant: per row two
// differences, the two again for the squares and their sum, then three 2 x 2
// minors (two products and a difference each), three terms and their
// difference and sum.
constexpr std::uint64_t kInCircleSteps = (3 * 5 + 3 * 3 + 3 + 2) * kOperatorSteps;
struct PositionScan {
  Position verdict = Position::General;
  std::uint64_t steps = 0;
};

std::optional<PositionScan> general_position_native(const PyValue& pts, const PyValue& exact) {
  if (!frame::native_stretches) return std::nullopt;
  const std::vector<PyValue>& floats = pts.list_items();
  const std::vector<PyValue>& fractions = exact.list_items();
  const std::size_t n = floats.size();
  const std::optional<FractionPoints> exact_points = FractionPoints::of(fractions);
  if (!exact_points || exact_points->size() != n) return std::nullopt;
  std::vector<double> x(n), y(n);
  double m = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const PyValue& p = floats[i];
    if (!float_pair(p)) return std::nullopt;
    x[i] = p.tuple_items()[0].as_float();
    y[i] = p.tuple_items()[1].as_float();
    m = std::max({m, std::fabs(x[i]), std::fabs(y[i])});
  }
  // Beyond that range the doubles are taken in a unit of a power of two that
  // brings m into [1, 2): the bounds are relative, so the same tests decide.
  // Scaling down may round a coordinate into the subnormals, by far less than
  // the bounds; scaling up is exact, but a subnormal coordinate is then off
  // its decimal by more than the relative half unit the bounds allow, so such
  // points keep their own unit.
  const auto subnormal = [](double c) { return c != 0.0 && std::fabs(c) < 0x1p-1022; };
  const bool tiny_with_subnormals =
      m < 1.0 && (std::any_of(x.begin(), x.end(), subnormal) || std::any_of(y.begin(), y.end(), subnormal));
  if (m > 0.0 && !(m > 1e-60 && m < 1e60) && !tiny_with_subnormals) {
    const int k = std::ilogb(m);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = std::ldexp(x[i], -k);
      y[i] = std::ldexp(y[i], -k);
    }
    m = std::ldexp(m, -k);
  }
  const bool filter_lines = m > 1e-100 && m < 1e100;
  const bool filter_circles = m > 1e-60 && m < 1e60;
  const double line_bound = 1e-10 * m * m;
  const double circle_bound = 1e-9 * m * m * m * m;
  PositionScan scan;
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      for (std::size_t c = b + 1; c < n; ++c) {
        scan.steps += kOrientationSteps;
        const double cross = (x[b] - x[a]) * (y[c] - y[a]) - (y[b] - y[a]) * (x[c] - x[a]);
        if (filter_lines && std::fabs(cross) > line_bound) continue;
        if (exact_points->orientation_sign(a, b, c) == 0) {
          scan.verdict = Position::ThreeCollinear;
          return scan;
        }
      }
    }
  }
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      for (std::size_t c = b + 1; c < n; ++c) {
        for (std::size_t d = c + 1; d < n; ++d) {
          scan.steps += kInCircleSteps;
          // The rows of a, b and c relative to d, and the expansion along
          // the first row.
          const double ax = x[a] - x[d], ay = y[a] - y[d], a2 = ax * ax + ay * ay;
          const double bx = x[b] - x[d], by = y[b] - y[d], b2 = bx * bx + by * by;
          const double cx = x[c] - x[d], cy = y[c] - y[d], c2 = cx * cx + cy * cy;
          const double det = ax * (by * c2 - b2 * cy) - ay * (bx * c2 - b2 * cx) + a2 * (bx * cy - by * cx);
          if (filter_circles && std::fabs(det) > circle_bound) continue;
          if (exact_points->incircle_sign(a, b, c, d) == 0) {
            scan.verdict = Position::FourConcyclic;
            return scan;
          }
        }
      }
    }
  }
  return scan;
}

PyStatus counted_general_position(const PyValue& exact);

}  // namespace

PyResult delaunay_voronoi_counts(PyValue points) {
  // Between 3 and 25 points.
  const PyValue pts = TRY(read_points_2d(points, text("points"), kTriangulatedPoints));
  // Two points repeat when both coordinates are equal (0.0 == -0.0).
  if (!py_eq(TRY(py_len(TRY(distinct_set(pts)))), TRY(py_len(pts)))) return refuse(std::string(msg::point_repeated));
  // Each coordinate as the decimal it prints as.
  std::vector<PyValue> exact_points;
  PyIter it = TRY(py_iter(pts));
  while (const std::optional<PyValue> p = py_iter_next(it)) {
    const auto xy = TRY(unpack<2>(*p));
    exact_points.push_back(tuple_of({TRY(to_fraction(xy[0])), TRY(to_fraction(xy[1]))}));
  }
  const PyValue exact = list_of(std::move(exact_points));
  const PyValue x0 = integer(0), y1 = integer(1), zero = integer(0);
  // No three on a line and no four on a circle: natively when the budget takes
  // their steps; the counted loops otherwise, which then fail at their own step.
  if (const auto scan = general_position_native(pts, exact); scan && take_work(scan->steps)) {
    if (scan->verdict == Position::ThreeCollinear) return refuse(std::string(msg::three_collinear));
    if (scan->verdict == Position::FourConcyclic) return refuse(std::string(msg::four_concyclic));
  } else {
    TRY(counted_general_position(exact));
  }
  // The counts follow from n and the hull's vertices by Euler's formula.
  const PyValue n = TRY(py_len(pts));
  const PyValue h = TRY(py_len(TRY(monotone_chain_hull(pts))));
  // The triangle count is computed twice: once as such, once as the
  // Voronoi vertices.
  const PyValue triangles = TRY(py_sub(TRY(py_sub(TRY(py_mul(integer(2), n)), integer(2))), h));
  const PyValue edges = TRY(py_sub(TRY(py_sub(TRY(py_mul(integer(3), n)), integer(3))), h));
  const PyValue voronoi = TRY(py_sub(TRY(py_sub(TRY(py_mul(integer(2), n)), integer(2))), h));
  return result_dict({{"triangles", triangles},
                      {"edges", edges},
                      {"hull_vertices", h},
                      {"voronoi_vertices", voronoi},
                      {"unbounded_cells", h}});
}

namespace {

// The general-position tests on the runtime's Fractions, each operation counted.
PyStatus counted_general_position(const PyValue& exact) {
  const PyValue x0 = integer(0), y1 = integer(1), zero = integer(0);
  // No three on a line: every triple before any quadruple.
  const PyValue triples = TRY(py_combinations(exact, integer(3)));
  for (const PyValue& triple : triples.list_items()) {
    const auto abc = TRY(unpack<3>(triple));
    const PyValue ax = TRY(py_getitem(abc[0], x0)), ay = TRY(py_getitem(abc[0], y1));
    const PyValue bx = TRY(py_getitem(abc[1], x0)), by = TRY(py_getitem(abc[1], y1));
    const PyValue cx = TRY(py_getitem(abc[2], x0)), cy = TRY(py_getitem(abc[2], y1));
    const PyValue first = TRY(py_mul(TRY(py_sub(bx, ax)), TRY(py_sub(cy, ay))));
    const PyValue second = TRY(py_mul(TRY(py_sub(by, ay)), TRY(py_sub(cx, ax))));
    if (py_eq(TRY(py_sub(first, second)), zero)) return refuse(std::string(msg::three_collinear));
  }
  // No four on a circle: the in-circle determinant with d as origin. As no
  // three points are collinear, it is zero exactly when d lies on the circle
  // through a, b and c.
  const PyValue two = integer(2);
  const PyValue quadruples = TRY(py_combinations(exact, integer(4)));
  for (const PyValue& quadruple : quadruples.list_items()) {
    const auto abcd = TRY(unpack<4>(quadruple));
    const PyValue dx = TRY(py_getitem(abcd[3], x0)), dy = TRY(py_getitem(abcd[3], y1));
    std::array<std::array<PyValue, 3>, 3> m;
    for (std::size_t row = 0; row < 3; ++row) {
      const PyValue px = TRY(py_getitem(abcd[row], x0)), py = TRY(py_getitem(abcd[row], y1));
      m[row][0] = TRY(py_sub(px, dx));
      m[row][1] = TRY(py_sub(py, dy));
      // The differences again, squared.
      const PyValue sx = TRY(py_pow(TRY(py_sub(px, dx)), two));
      const PyValue sy = TRY(py_pow(TRY(py_sub(py, dy)), two));
      m[row][2] = TRY(py_add(sx, sy));
    }
    // Expansion along the first row.
    const PyValue minor0 = TRY(py_sub(TRY(py_mul(m[1][1], m[2][2])), TRY(py_mul(m[1][2], m[2][1]))));
    const PyValue term0 = TRY(py_mul(m[0][0], minor0));
    const PyValue minor1 = TRY(py_sub(TRY(py_mul(m[1][0], m[2][2])), TRY(py_mul(m[1][2], m[2][0]))));
    const PyValue term1 = TRY(py_mul(m[0][1], minor1));
    const PyValue partial = TRY(py_sub(term0, term1));
    const PyValue minor2 = TRY(py_sub(TRY(py_mul(m[1][0], m[2][1])), TRY(py_mul(m[1][1], m[2][0]))));
    const PyValue term2 = TRY(py_mul(m[0][2], minor2));
    if (py_eq(TRY(py_add(partial, term2)), zero)) return refuse(std::string(msg::four_concyclic));
  }
  return {};
}

}  // namespace

namespace {

// The counts as decisions: Euler's formula on n and the hull's vertex count,
// the hull found by the monotone chain on the points as given, each turn by
// its exact sign (the float filter's where it decides). The floats of
// distinct points are ordered as their decimals are, so the chain sorts on
// them.
template <class N>
void delaunay_voronoi_counts_values(ShownValues<N>& s) {
  const std::vector<std::array<double, 2>> at = s.floats2("points");
  if (at.size() < 3) return;
  std::vector<std::size_t> order(at.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
  order.erase(std::unique(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a] == at[b]; }),
              order.end());
  const std::vector<Vertex<N>> p = s.points2("points");
  if (p.size() != at.size()) return;
  double largest = 0.0;
  for (const auto& [x, y] : at) largest = std::fmax(largest, std::fmax(std::fabs(x), std::fabs(y)));
  const FilterScale scale(largest);
  const auto turn = [&](std::size_t o, std::size_t a, std::size_t b) {
    const std::optional<int> filtered = scale.sign(scale.of(at[o][0]), scale.of(at[o][1]), scale.of(at[a][0]),
                                                   scale.of(at[a][1]), scale.of(at[b][0]), scale.of(at[b][1]));
    return filtered ? *filtered : s.sign(cross_about(p[o], p[a], p[b]));
  };
  // One half of the chain: left turns only, the middle point of every right
  // turn and straight run taken out; its last point is the other half's
  // first.
  const auto half = [&](auto first, auto last) {
    std::vector<std::size_t> chain;
    for (auto it = first; it != last; ++it) {
      while (chain.size() >= 2 && turn(chain[chain.size() - 2], chain.back(), *it) <= 0) chain.pop_back();
      chain.push_back(*it);
    }
    return chain.size() - 1;
  };
  const std::size_t corners = order.size() < 3 ? order.size() : half(order.begin(), order.end()) +
                                                                    half(order.rbegin(), order.rend());
  if (s.undecided()) return;
  const auto n = static_cast<std::int64_t>(p.size());
  const auto h = static_cast<std::int64_t>(corners);
  s.decision("triangles", 2 * n - 2 - h);
  s.decision("edges", 3 * n - 3 - h);
  s.decision("hull_vertices", h);
  s.decision("voronoi_vertices", 2 * n - 2 - h);
  s.decision("unbounded_cells", h);
}

constexpr ShownFormulas kCountsShown{delaunay_voronoi_counts_values<FloatBall>,
                                     delaunay_voronoi_counts_values<ExactNumber>};

}  // namespace

PyResult check_delaunay_voronoi_counts(PyValue inputs, PyValue outputs) {
  // The number of points, and the hull count reported.
  const PyValue n = TRY(py_floordiv(TRY(py_len(TRY(item(inputs, "points")))), integer(2)));
  const PyValue h = TRY(item(outputs, "hull_vertices"));
  // V - E + F = 2, the outer face counted.
  const PyValue vertices_less_edges = TRY(py_sub(n, TRY(item(outputs, "edges"))));
  const PyValue faces = TRY(py_add(TRY(item(outputs, "triangles")), integer(1)));
  if (!py_eq(TRY(py_add(vertices_less_edges, faces)), integer(2))) return truth(false);
  // Three edges per triangle: interior edges shared by two, hull edges by one.
  const PyValue sides = TRY(py_add(TRY(py_mul(integer(3), TRY(item(outputs, "triangles")))), h));
  if (!py_eq(sides, TRY(py_mul(integer(2), TRY(item(outputs, "edges")))))) return truth(false);
  // The dual.
  if (!py_eq(TRY(item(outputs, "voronoi_vertices")), TRY(item(outputs, "triangles")))) return truth(false);
  if (!py_eq(TRY(item(outputs, "unbounded_cells")), h)) return truth(false);
  // The hull counted again from the inputs.
  const PyValue pts = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), kTriangulatedPoints));
  return truth(py_eq(h, TRY(py_len(TRY(monotone_chain_hull(pts))))));
}

// ---- the seeded shuffle ----

namespace {

// MT19937 as in the reference code of its authors, seeded by init_by_array
// with a key of one word. Plain unsigned 32-bit arithmetic: the generator
// takes no work step and cannot fail.
class Mt19937 {
 public:
  explicit Mt19937(std::uint32_t key) {
    // init_genrand(19650218).
    mt_[0] = 19650218u;
    for (std::uint32_t i = 1; i < kN; ++i) mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + i;
    // init_by_array([key]): with one key word the index into the key stays 0,
    // so the key itself is added at every step.
    std::uint32_t i = 1;
    for (std::uint32_t k = 0; k < kN; ++k) {
      mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key;
      if (++i >= kN) {
        mt_[0] = mt_[kN - 1];
        i = 1;
      }
    }
    for (std::uint32_t k = 0; k < kN - 1; ++k) {
      mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - i;
      if (++i >= kN) {
        mt_[0] = mt_[kN - 1];
        i = 1;
      }
    }
    mt_[0] = 0x80000000u;
    index_ = kN;
  }

  // genrand_int32: the next tempered word.
  std::uint32_t next() {
    if (index_ >= kN) regenerate();
    std::uint32_t y = mt_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
  }

  // An integer below n (2 <= n < 2^32): the top bit_length(n) bits of a word,
  // drawn again until they fall below n.
  std::uint32_t below(std::uint32_t n) {
    const int k = std::bit_width(n);
    for (;;) {
      const std::uint32_t r = next() >> (32 - k);
      if (r < n) return r;
    }
  }

 private:
  static constexpr std::uint32_t kN = 624;
  static constexpr std::uint32_t kM = 397;

  // All 624 words anew, in ascending order, so that the words read behind
  // the current one are already the new ones.
  void regenerate() {
    auto mixed = [this](std::uint32_t upper, std::uint32_t lower) {
      const std::uint32_t y = (mt_[upper] & 0x80000000u) | (mt_[lower] & 0x7FFFFFFFu);
      return (y >> 1) ^ ((mt_[lower] & 1u) != 0 ? 0x9908B0DFu : 0u);
    };
    std::uint32_t kk = 0;
    for (; kk < kN - kM; ++kk) mt_[kk] = mt_[kk + kM] ^ mixed(kk, kk + 1);
    for (; kk < kN - 1; ++kk) mt_[kk] = mt_[kk + kM - kN] ^ mixed(kk, kk + 1);
    mt_[kN - 1] = mt_[kM - 1] ^ mixed(kN - 1, 0);
    index_ = 0;
  }

  std::array<std::uint32_t, kN> mt_{};
  std::uint32_t index_ = kN;
};

constexpr std::uint32_t kShuffleSeed = 20261022;

}  // namespace

PyStatus seeded_shuffle(const PyValue& items) {
  if (!items.is_list()) return PyError::type(std::string(msg::shuffle_needs_list));
  Mt19937 generator(kShuffleSeed);
  std::vector<PyValue>& list = items.list_items();
  if (list.size() < 2) return {};
  if (list.size() >= (std::uint64_t{1} << 32)) return PyError::unsupported(std::string(msg::shuffle_too_long));
  for (std::size_t i = list.size() - 1; i >= 1; --i) {
    const std::uint32_t j = generator.below(static_cast<std::uint32_t>(i + 1));
    if (j != i) std::swap(list[i], list[j]);
  }
  return {};
}

// ---- min_enclosing_circle ----

namespace {

// (1 + eps) with the int 1 on the left, computed anew at every use.
PyResult one_plus(double eps) { return py_add(integer(1), num(eps)); }

// The circle on two points as diameter.
PyResult circle_on(const PyValue& a, const PyValue& b) {
  const PyValue x0 = integer(0), y1 = integer(1), two = integer(2);
  const PyValue x = TRY(py_truediv(TRY(py_add(TRY(py_getitem(a, x0)), TRY(py_getitem(b, x0)))), two));
  const PyValue y = TRY(py_truediv(TRY(py_add(TRY(py_getitem(a, y1)), TRY(py_getitem(b, y1)))), two));
  const PyValue r = TRY(py_truediv(TRY(py_math_dist(a, b)), two));
  return tuple_of({x, y, r});
}
// Its work: two sums and three quotients (math.dist counts none).
constexpr std::uint64_t kCircleOnSteps = 5 * kOperatorSteps;

bool is_true(const PyValue& v) { return py_is(v, truth(true)); }

// The farthest of the three pairs of p, q and r; of equal distances the
// earliest pair.
PyResult farthest_pair(const PyValue& p, const PyValue& q, const PyValue& r) {
  const PyValue key = py_function_new([](std::span<const PyValue> args) -> PyResult {
    if (args.size() != 1) return PyError::type("min_enclosing_circle_nested1() takes 1 positional argument");
    const std::vector<PyValue> pair = TRY(py_iter_collect(args[0]));
    if (pair.size() != 2) return PyError::type(std::string(msg::dist_two_arguments));
    return py_math_dist(pair[0], pair[1]);
  });
  const PyValue pairs = tuple_of({tuple_of({p, q}), tuple_of({p, r}), tuple_of({q, r})});
  return py_min_max_key(pairs, key, true);
}

}  // namespace

PyResult min_enclosing_circle_contains(const PyValue& c, const PyValue& p) {
  // The distance from the centre to the point.
  const PyValue dx = TRY(py_sub(TRY(at(p, 0)), TRY(at(c, 0))));
  const PyValue dy = TRY(py_sub(TRY(at(p, 1)), TRY(at(c, 1))));
  const std::array<PyValue, 2> d{dx, dy};
  const PyValue h = TRY(py_math_hypot(d));
  // A relative and an absolute allowance, so that a zero radius still
  // takes points within 1e-12 of its centre.
  const PyValue bound = TRY(py_add(TRY(py_mul(TRY(at(c, 2)), TRY(one_plus(1e-12)))), num(1e-12)));
  return py_le(h, bound);
}
// Its work: the two differences, 1 + 1e-12, the product, the sum and the <=
// (math.hypot counts none).
constexpr std::uint64_t kContainsSteps = 6 * kOperatorSteps;

PyResult min_enclosing_circle_circle3(const PyValue& a, const PyValue& b, const PyValue& c) {
  // Relative to a.
  const PyValue bx = TRY(py_sub(TRY(at(b, 0)), TRY(at(a, 0))));
  const PyValue by = TRY(py_sub(TRY(at(b, 1)), TRY(at(a, 1))));
  const PyValue cx = TRY(py_sub(TRY(at(c, 0)), TRY(at(a, 0))));
  const PyValue cy = TRY(py_sub(TRY(at(c, 1)), TRY(at(a, 1))));
  // Only an exactly zero determinant gives no circle; nearly collinear
  // points give a large one.
  const PyValue d = TRY(py_mul(integer(2), TRY(py_sub(TRY(py_mul(bx, cy)), TRY(py_mul(by, cx))))));
  if (py_eq(d, integer(0))) return PyValue::none();
  // The sums of squares are computed anew in each coordinate.
  auto squares = [](const PyValue& u, const PyValue& v) -> PyResult {
    return py_add(TRY(py_mul(u, u)), TRY(py_mul(v, v)));
  };
  const PyValue ux_first = TRY(py_mul(cy, TRY(squares(bx, by))));
  const PyValue ux_second = TRY(py_mul(by, TRY(squares(cx, cy))));
  const PyValue ux = TRY(py_truediv(TRY(py_sub(ux_first, ux_second)), d));
  const PyValue uy_first = TRY(py_mul(bx, TRY(squares(cx, cy))));
  const PyValue uy_second = TRY(py_mul(cx, TRY(squares(bx, by))));
  const PyValue uy = TRY(py_truediv(TRY(py_sub(uy_first, uy_second)), d));
  // The centre back in place, and the radius.
  const PyValue x = TRY(py_add(TRY(at(a, 0)), ux));
  const PyValue y = TRY(py_add(TRY(at(a, 1)), uy));
  const std::array<PyValue, 2> u{ux, uy};
  return tuple_of({x, y, TRY(py_math_hypot(u))});
}
// Its work with a determinant that is not zero: the four differences, the
// determinant (three products and a difference), per coordinate of the centre
// two sums of squares (two products and a sum each), two products, a
// difference and a quotient, and the two sums that put the centre back.
constexpr std::uint64_t kCircle3Steps = (4 + 4 + 2 * (2 * 3 + 2 + 1 + 1) + 2) * kOperatorSteps;

namespace {

// The unit of Welzl's loops. The circle through three points computes
// products of three coordinate differences, which overflow for coordinates
// beyond about 1e100 and lose their digits in the subnormals below about
// 1e-100; and the containment test's absolute allowance of 1e-12 swallows
// whole point sets whose coordinates are small (every point within 1e-12 of
// the first gives the radius 0). So points whose largest coordinate magnitude
// is below 1 or above 2^256 are measured in a unit of a power of two that
// brings it into [1, 2): the loops then make the same decisions as on points
// of that size, and the circle comes back exactly, multiplied by the same
// power. Other point sets keep their own unit. Changing the unit counts no
// work step: it only re-expresses the same numbers.
class CircleUnit {
 public:
  explicit CircleUnit(const std::vector<PyValue>& points) {
    double largest = 0.0;
    for (const PyValue& p : points) {
      if (!float_pair(p)) {
        return;
      }
      largest = std::max({largest, std::fabs(p.tuple_items()[0].as_float()), std::fabs(p.tuple_items()[1].as_float())});
    }
    if (!(largest > 0.0) || !std::isfinite(largest) || (largest >= 1.0 && largest <= 0x1p256)) return;
    exponent_ = std::ilogb(largest);
  }

  // The largest distance within which the loops' containment test takes a
  // point outside a circle for inside, in the points' own unit: 1e-12 scaled.
  double allowance() const { return std::ldexp(1e-12, exponent_); }

  // The points in the loops' unit: the list itself, or new (x, y) tuples.
  PyValue points(const PyValue& pts) const {
    if (exponent_ == 0) return pts;
    std::vector<PyValue> scaled;
    scaled.reserve(pts.list_items().size());
    for (const PyValue& p : pts.list_items()) {
      scaled.push_back(tuple_of({num(std::ldexp(p.tuple_items()[0].as_float(), -exponent_)),
                                 num(std::ldexp(p.tuple_items()[1].as_float(), -exponent_))}));
    }
    return list_of(std::move(scaled));
  }

  // A circle (x, y, r) of floats back in the points' own unit.
  PyValue back(const PyValue& c) const {
    if (exponent_ == 0) return c;
    const auto& v = c.tuple_items();
    return tuple_of({num(std::ldexp(v[0].as_float(), exponent_)), num(std::ldexp(v[1].as_float(), exponent_)),
                     num(std::ldexp(v[2].as_float(), exponent_))});
  }

 private:
  int exponent_ = 0;
};

// Welzl's loops on raw doubles.
//
// Every point is a pair of floats and every circle the procedure builds is a
// triple of floats, and on floats the runtime's + - * / <= are the IEEE
// operations (an overflow is an infinity, a NaN compares false, nothing fails:
// the only division by a value that may be zero, in circle3, comes after the
// test that d is not zero). So the loops below give the same circles as the
// counted procedure when each step is the same IEEE operation in the same
// order. Each step group takes its work steps at once (a containment test 6,
// a circle on two points 5, a circle on three 30, or 8 when their determinant
// is zero), and when the budget cannot take a group the counted function runs
// instead and fails at its own step. The rare collinear case is always the
// counted one.
struct Circle {
  double x, y, r;
};

PyValue circle_value(const Circle& c) { return tuple_of({num(c.x), num(c.y), num(c.r)}); }
Circle circle_from(const PyValue& c) {
  return {c.tuple_items()[0].as_float(), c.tuple_items()[1].as_float(), c.tuple_items()[2].as_float()};
}

class NativeWelzl {
 public:
  explicit NativeWelzl(const std::vector<PyValue>& order) : order_(order) {
    xs_.reserve(order.size());
    ys_.reserve(order.size());
    for (const PyValue& p : order) {
      if (!float_pair(p)) {
        usable_ = false;
        return;
      }
      xs_.push_back(p.tuple_items()[0].as_float());
      ys_.push_back(p.tuple_items()[1].as_float());
    }
  }
  bool usable() const { return usable_; }

  PyResultOf<Circle> run() {
    const std::size_t n = order_.size();
    Circle c{};
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) i = TRY(first_outside(c, i, n));
      if (i == n) break;
      c = {xs_[i], ys_[i], 0.0};
      for (std::size_t j = TRY(first_outside(c, 0, i)); j < i; j = TRY(first_outside(c, j + 1, i))) {
        c = TRY(on_two(i, j));
        for (std::size_t k = TRY(first_outside(c, 0, j)); k < j; k = TRY(first_outside(c, k + 1, j))) {
          c = TRY(on_three(i, j, k));
        }
      }
    }
    return c;
  }

 private:
  // The first position in [begin, end) whose point c does not contain.
  // Points well inside (dx * dx + dy * dy below bound * bound * (1 - 1e-12):
  // the scaled norm, within two units in the last place, is then below the
  // bound) are passed in blocks without the norm.
  PyResultOf<std::size_t> first_outside(const Circle& c, std::size_t begin, std::size_t end) const {
    // As the counted test computes it: r * (1 + 1e-12) + 1e-12.
    const double bound = c.r * (1.0 + 1e-12) + 1e-12;
    const double limit = bound * bound * (1.0 - 1e-12);
    const bool fast = bound > 0.0 && std::isfinite(limit);
    std::size_t k = begin;
    while (k < end) {
      if (fast) {
        const std::size_t run = inside_run(c, limit, k, end);
        if (run > 0) {
          if (frame::take_work(kContainsSteps * run)) {
            k += run;
            continue;
          }
          if (!TRY(counted_contains(c, k))) return k;
          ++k;
          continue;
        }
      }
      if (!TRY(contains(c, k, bound))) return k;
      ++k;
    }
    return end;
  }

  std::size_t inside_run(const Circle& c, double limit, std::size_t k, std::size_t end) const {
    const double* xs = xs_.data();
    const double* ys = ys_.data();
    std::size_t at = k;
    constexpr std::size_t kBlock = 8;
    while (at + kBlock <= end) {
      bool all_inside = true;
      for (std::size_t b = 0; b < kBlock; ++b) {
        const double dx = xs[at + b] - c.x;
        const double dy = ys[at + b] - c.y;
        all_inside &= dx * dx + dy * dy < limit;
      }
      if (!all_inside) break;
      at += kBlock;
    }
    while (at < end) {
      const double dx = xs[at] - c.x;
      const double dy = ys[at] - c.y;
      if (!(dx * dx + dy * dy < limit)) break;
      ++at;
    }
    return at - k;
  }

  // min_enclosing_circle_contains: hypot(p - c) <= r * (1 + 1e-12) + 1e-12.
  // A point whose dx * dx + dy * dy exceeds bound * bound * (1 + 1e-12) is
  // outside without the norm, by the argument for the points inside.
  PyResultOf<bool> contains(const Circle& c, std::size_t k, double bound) const {
    if (!frame::take_work(kContainsSteps)) return counted_contains(c, k);
    const double dx = xs_[k] - c.x;
    const double dy = ys_[k] - c.y;
    const double far = bound * bound * (1.0 + 1e-12);
    if (bound > 0.0 && std::isfinite(far) && dx * dx + dy * dy > far) return false;
    return hypot_of_two(dx, dy) <= bound;
  }
  PyResultOf<bool> counted_contains(const Circle& c, std::size_t k) const {
    return is_true(TRY(min_enclosing_circle_contains(circle_value(c), order_[k])));
  }

  // circle_on(order[i], order[j]).
  PyResultOf<Circle> on_two(std::size_t i, std::size_t j) const {
    if (!frame::take_work(kCircleOnSteps)) return circle_from(TRY(circle_on(order_[i], order_[j])));
    return on_two_native(xs_[i], ys_[i], xs_[j], ys_[j]);
  }
  static Circle on_two_native(double ax, double ay, double bx, double by) {
    return {(ax + bx) / 2.0, (ay + by) / 2.0, hypot_of_two(ax - bx, ay - by) / 2.0};
  }

  // The circle through order[i], order[j] and order[k], or, for collinear
  // points, the circle on the two farthest apart.
  PyResultOf<Circle> on_three(std::size_t i, std::size_t j, std::size_t k) const {
    const double ax = xs_[i], ay = ys_[i];
    const double bx = xs_[j] - ax, by = ys_[j] - ay;
    const double cx = xs_[k] - ax, cy = ys_[k] - ay;
    const double d = 2.0 * (bx * cy - by * cx);
    if (d != 0.0 && frame::take_work(kCircle3Steps)) {
      const double b2 = bx * bx + by * by;
      const double c2 = cx * cx + cy * cy;
      const double ux = (cy * b2 - by * c2) / d;
      const double uy = (bx * c2 - cx * b2) / d;
      return Circle{ax + ux, ay + uy, hypot_of_two(ux, uy)};
    }
    // A zero determinant, or a budget too short: the counted steps.
    const PyValue &p = order_[i], &q = order_[j], &r = order_[k];
    PyValue t = TRY(min_enclosing_circle_circle3(p, q, r));
    if (t.is_none()) {
      const auto ab = TRY(unpack<2>(TRY(farthest_pair(p, q, r))));
      t = TRY(circle_on(ab[0], ab[1]));
    }
    return circle_from(t);
  }

  const std::vector<PyValue>& order_;
  std::vector<double> xs_, ys_;
  bool usable_ = true;
};

}  // namespace

PyResult min_enclosing_circle(PyValue points) {
  // 1. The bound counts every given point, repeats included.
  const PyValue given = TRY(read_points_2d(points, text("points"), kEnclosedPoints));
  // 2. The distinct points in first-seen order, each the tuple of its first
  // occurrence.
  const PyValue distinct = TRY(distinct_set(given));
  const PyValue pts = list_of(distinct.set_items());
  // 3. An order that depends only on how many points there are.
  TRY(seeded_shuffle(pts));
  // The loops run in a unit that keeps their arithmetic clear of the ends of
  // the float range and their absolute allowance of 1e-12 in proportion.
  const CircleUnit unit(pts.list_items());
  const PyValue points_in_unit = unit.points(pts);
  // 4. Welzl's loops: every point outside the current circle rebuilds it on
  // that point, then on it and an earlier point, then on three.
  const std::vector<PyValue> order = points_in_unit.list_items();
  PyValue c;  // None before the first point
  if (NativeWelzl native(order); frame::native_stretches && native.usable()) {
    c = circle_value(TRY(native.run()));
  } else {
    for (std::size_t i = 0; i < order.size(); ++i) {
      const PyValue& p = order[i];
      if (!c.is_none() && is_true(TRY(min_enclosing_circle_contains(c, p)))) continue;
      c = tuple_of({TRY(at(p, 0)), TRY(at(p, 1)), num(0.0)});
      for (std::size_t j = 0; j < i; ++j) {
        const PyValue q = TRY(at(points_in_unit, static_cast<std::int64_t>(j)));
        if (is_true(TRY(min_enclosing_circle_contains(c, q)))) continue;
        c = TRY(circle_on(p, q));
        for (std::size_t k = 0; k < j; ++k) {
          const PyValue r = TRY(at(points_in_unit, static_cast<std::int64_t>(k)));
          if (is_true(TRY(min_enclosing_circle_contains(c, r)))) continue;
          PyValue t = TRY(min_enclosing_circle_circle3(p, q, r));
          if (t.is_none()) {
            // Collinear support points: the circle on the two farthest apart.
            const auto ab = TRY(unpack<2>(TRY(farthest_pair(p, q, r))));
            t = TRY(circle_on(ab[0], ab[1]));
          }
          c = t;
        }
      }
    }
  }
  // 5. Back in the points' own unit, + 0.0 writes a centre coordinate of -0.0
  // as 0.0; the radius is never negative.
  c = unit.back(c);
  // The shown values are the circle through the support these loops found
  // (kCircleShown).
  return result_dict({{"cx", TRY(py_add(TRY(at(c, 0)), num(0.0)))},
                      {"cy", TRY(py_add(TRY(at(c, 1)), num(0.0)))},
                      {"radius", TRY(at(c, 2))}});
}

namespace {

// How far the check lets a point stray from the reported circle, beyond its
// relative 1e-9: the outputs are rounded to 12 significant digits, which moves
// the centre by up to 5e-12 of each coordinate's magnitude (by far more than
// 1e-9 of the radius when a small circle lies far from the origin) and, in
// the subnormals, by up to half their spacing of 2^-1074 in each value; and
// the solve's containment test takes a point within its absolute allowance of
// a circle as inside. All are measured on the reported values; they take no
// work step.
double circle_slack(const PyValue& cx, const PyValue& cy, const std::vector<PyValue>& points) {
  if (!cx.is_float() || !cy.is_float()) return 0.0;
  const double rounding = 5e-12 * (std::fabs(cx.as_float()) + std::fabs(cy.as_float())) + 0x1p-1073;
  return rounding + CircleUnit(points).allowance();
}

// A float value plus a slack that takes no work step (other values as they are).
PyValue loosened(const PyValue& v, double slack) { return v.is_float() ? num(v.as_float() + slack) : v; }

// The widest angle two neighbouring support points may leave around the
// reported centre beyond a half turn: each direction seen from a centre moved
// by the slack turns by at most (pi / 2) slack / (r - slack). A slack of half
// the radius or more leaves the directions undetermined, and the gap test
// passes.
double angle_slack(const PyValue& r, double slack) {
  if (!r.is_float() || slack <= 0.0) return 0.0;
  const double radius = r.as_float();
  if (!(slack < radius / 2.0)) return INFINITY;
  return 3.141592653589793 * slack / (radius - slack);
}

// Steps 4 and 5 of the check on doubles: whether a point lies outside, and
// else the directions of the points on the circle. Nothing when a value is
// not a float or the budget cannot take the containment's steps (the counted
// loops then run); the work-limit error at its own step when the budget runs
// out in the second loop.
struct CircleSupport {
  bool outside = false;
  std::vector<PyValue> angles;
};

PyResultOf<std::optional<CircleSupport>> enclosing_circle_support_native(const std::vector<PyValue>& points,
                                                                        const PyValue& cx, const PyValue& cy,
                                                                        const PyValue& r, double slack) {
  using Native = std::optional<CircleSupport>;
  if (!frame::native_stretches || !cx.is_float() || !cy.is_float() || !r.is_float()) return Native();
  for (const PyValue& p : points) {
    if (!float_pair(p)) {
      return Native();
    }
  }
  const double x = cx.as_float(), y = cy.as_float(), radius = r.as_float();
  const auto coordinate = [&](std::size_t k, std::size_t axis) { return points[k].tuple_items()[axis].as_float(); };
  // With reach = r * (1 + 1e-9), the test reach + slack < dist(centre, p):
  // 1 + 1e-9, the product and the < a point (adding the slack counts none).
  constexpr std::uint64_t kReachSteps = 3 * kOperatorSteps;
  if (!frame::take_work(kReachSteps * points.size())) return Native();
  CircleSupport support;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double reach = radius * (1.0 + 1e-9);
    support.outside |= reach + slack < hypot_of_two(x - coordinate(k, 0), y - coordinate(k, 1));
  }
  if (support.outside) return Native(std::move(support));
  // The test abs(dist - r) <= 1e-9 * r + slack (the difference, the product
  // and the <=) for each point, then the two differences of its direction.
  constexpr std::uint64_t kOnCircleSteps = 3 * kOperatorSteps;
  constexpr std::uint64_t kDirectionSteps = 2 * kOperatorSteps;
  std::uint64_t steps = kOnCircleSteps * points.size();
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double off = std::fabs(hypot_of_two(x - coordinate(k, 0), y - coordinate(k, 1)) - radius);
    if (!(off <= 1e-9 * radius + slack)) continue;
    support.angles.push_back(num(std::atan2(coordinate(k, 1) - y, coordinate(k, 0) - x)));
    steps += kDirectionSteps;
  }
  // Short of budget, the counted loop fails at one of these steps.
  if (!frame::take_work(steps)) {
    for (std::uint64_t k = 0; k < steps; ++k) TRY(work_tick());
  }
  return Native(std::move(support));
}

// ---- the shown circle ----
//
// The shown circle is the circle through its support: two points at the ends
// of a diameter, or three points on it that leave no gap of more than a half
// turn. Which points those are is a decision read back from the reported
// circle (taken): the distinct points within a margin of its rim, whose own
// smallest circle, found by Welzl's loops on them with every containment an
// exact sign, is the support's. The margin covers what a reported circle
// may be off from the smallest one (the loops' allowance moves it along the
// circle by more than the allowance, and the shown centre carries its 12
// digits); a reported circle with no point near its rim takes every point.
// The check vouches for the decision: by the same exact signs, the support's
// circle holds every point, and a circle that is the smallest of some of the
// points and holds all of them is theirs. Nothing here takes a work step.

constexpr BinderParam kCircleParams[] = {"points"};

template <class N>
using CirclePoint = std::array<N, 2>;

// A circle on 1 to 3 points, with its centre and squared radius, and its
// support points as written.
template <class N>
struct SupportCircle {
  CirclePoint<N> centre;
  N r2;
  std::array<WrittenPoint, 3> support{};
  std::size_t size = 0;
};

// The points a circle is looked for among: as numbers and as written.
template <class N>
struct CirclePoints {
  std::vector<CirclePoint<N>> p;
  std::vector<WrittenPoint> at;
};

template <class N>
SupportCircle<N> point_circle(const CirclePoints<N>& q, std::size_t i) {
  return {q.p[i], N(0.0), {q.at[i]}, 1};
}

template <class N>
SupportCircle<N> pair_circle(const CirclePoints<N>& q, std::size_t i, std::size_t j) {
  const CirclePoint<N>& a = q.p[i];
  const CirclePoint<N>& b = q.p[j];
  const N dx = b[0] - a[0], dy = b[1] - a[1];
  return {{(a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5}, (dx * dx + dy * dy) * 0.25, {q.at[i], q.at[j]}, 2};
}

// The circle through three points, relative to the first; for collinear
// points the circle on the two farthest apart.
template <class N>
SupportCircle<N> triangle_circle(ShownValues<N>& s, const CirclePoints<N>& q, std::size_t i, std::size_t j,
                                 std::size_t k) {
  const CirclePoint<N>& a = q.p[i];
  const N bx = q.p[j][0] - a[0], by = q.p[j][1] - a[1], cx = q.p[k][0] - a[0], cy = q.p[k][1] - a[1];
  const N d = 2.0 * (bx * cy - by * cx);
  if (s.sign(d) == 0) {
    SupportCircle<N> best = pair_circle(q, i, j);
    for (const auto& [u, v] : {std::pair{i, k}, std::pair{j, k}}) {
      SupportCircle<N> c = pair_circle(q, u, v);
      if (s.sign(c.r2 - best.r2) > 0) best = std::move(c);
    }
    return best;
  }
  const N b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const N ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
  return {{a[0] + ux, a[1] + uy}, ux * ux + uy * uy, {q.at[i], q.at[j], q.at[k]}, 3};
}

// Whether the circle holds a point: a point written as a support point is
// that point, on the circle; any other by the exact sign of r^2 - d^2 (a sign
// the instance cannot decide counts as held, and leaves the evaluation to
// the next instance).
template <class N>
bool holds(ShownValues<N>& s, const SupportCircle<N>& c, const CirclePoint<N>& p, const WrittenPoint& at) {
  for (std::size_t m = 0; m < c.size; ++m) {
    if (c.support[m] == at) return true;
  }
  const N dx = p[0] - c.centre[0], dy = p[1] - c.centre[1];
  return s.sign(c.r2 - (dx * dx + dy * dy)) >= 0;
}

// The smallest circle of the points, by Welzl's loops in a fixed
// pseudo-random order (a few points as they are: the order keeps the loops
// near linear only for many).
template <class N>
SupportCircle<N> smallest_circle_of(ShownValues<N>& s, const CirclePoints<N>& q) {
  std::vector<std::size_t> order(q.p.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (order.size() > 8) {
    std::minstd_rand shuffled(20261022);
    std::shuffle(order.begin(), order.end(), shuffled);
  }
  const auto held = [&](const SupportCircle<N>& c, std::size_t k) { return holds(s, c, q.p[k], q.at[k]); };
  SupportCircle<N> c = point_circle(q, order[0]);
  for (std::size_t a = 1; a < order.size(); ++a) {
    if (held(c, order[a])) continue;
    c = point_circle(q, order[a]);
    for (std::size_t b = 0; b < a; ++b) {
      if (held(c, order[b])) continue;
      c = pair_circle(q, order[a], order[b]);
      for (std::size_t e = 0; e < b; ++e) {
        if (!held(c, order[e])) c = triangle_circle(s, q, order[a], order[b], order[e]);
      }
    }
  }
  return c;
}

// The positions of the distinct points of `at` among those `keep` takes,
// each by its first occurrence, in the order of the list.
template <class Keep>
std::vector<std::size_t> distinct_points(const std::vector<WrittenPoint>& at, Keep&& keep) {
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < at.size(); ++k) {
    if (keep(k)) kept.push_back(k);
  }
  std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
  kept.erase(std::unique(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) { return at[a] == at[b]; }),
             kept.end());
  std::sort(kept.begin(), kept.end());
  return kept;
}

// The reported circle, as the formula reads it back.
template <class N>
std::optional<std::array<double, 3>> reported_circle(ShownValues<N>& s) {
  const std::optional<double> cx = frame::float_operand(s.taken("cx"));
  const std::optional<double> cy = frame::float_operand(s.taken("cy"));
  const std::optional<double> r = frame::float_operand(s.taken("radius"));
  if (!cx || !cy || !r) return std::nullopt;
  return std::array<double, 3>{*cx, *cy, *r};
}

// The circle through the support of the reported circle (cx, cy, r), on the
// points as written. A zero radius is the point circle of the point nearest
// the reported centre.
template <class N>
std::optional<SupportCircle<N>> support_circle(ShownValues<N>& s, const std::vector<WrittenPoint>& at) {
  const std::optional<std::array<double, 3>> reported = reported_circle(s);
  if (!reported || at.empty()) return std::nullopt;
  const double cx = (*reported)[0], cy = (*reported)[1], r = (*reported)[2];
  const auto gap = [&](std::size_t k) { return std::hypot(at[k][0] - cx, at[k][1] - cy); };
  std::vector<std::size_t> rim;
  if (r == 0.0) {
    std::size_t nearest = 0;
    for (std::size_t k = 1; k < at.size(); ++k) {
      if (gap(k) < gap(nearest)) nearest = k;
    }
    rim = {nearest};
  } else {
    // The margin: 2^-16 of the radius, ten times the 12 digits' rounding of
    // the centre, and 2^-40 of the largest coordinate for the floats'
    // distance from the decimals they are written as.
    double largest = std::fmax(std::fabs(cx), std::fabs(cy));
    for (const WrittenPoint& q : at) largest = std::fmax(largest, std::fmax(std::fabs(q[0]), std::fabs(q[1])));
    const double margin = r * 0x1p-16 + 5e-11 * (std::fabs(cx) + std::fabs(cy)) + 0x1p-40 * largest;
    rim = distinct_points(at, [&](std::size_t k) { return !(gap(k) < r - margin); });
    if (rim.empty()) rim = distinct_points(at, [](std::size_t) { return true; });
  }
  CirclePoints<N> q;
  q.p.reserve(rim.size());
  q.at.reserve(rim.size());
  for (const std::size_t k : rim) {
    q.p.push_back(s.point2("points", k));
    q.at.push_back(at[k]);
  }
  return smallest_circle_of(s, q);
}

template <class N>
void min_enclosing_circle_values(ShownValues<N>& s) {
  const std::optional<SupportCircle<N>> c = support_circle(s, s.floats2("points"));
  if (!c) return;
  s.value("cx", c->centre[0]);
  s.value("cy", c->centre[1]);
  s.value("radius", c->size == 1 ? N(0.0) : sqrt(c->r2));
}

constexpr ShownFormulas kCircleShown{min_enclosing_circle_values<FloatBall>, min_enclosing_circle_values<ExactNumber>};

// The check's decision on the support: whether its circle holds every point.
// Nothing where an instance leaves a sign undecided.
template <class N>
std::optional<bool> support_holds_all(ShownValues<N>& s) {
  const std::vector<WrittenPoint> at = s.floats2("points");
  const std::optional<SupportCircle<N>> c = support_circle(s, at);
  if (!c) return false;
  const std::vector<CirclePoint<N>> p = s.points2("points");
  bool all = p.size() == at.size();
  for (std::size_t k = 0; k < p.size() && all; ++k) all = holds(s, *c, p[k], at[k]);
  if (s.undecided()) return std::nullopt;
  return all;
}

// The same by exact predicates behind the float filter: the balls decide
// where every sign they take is certain, the rationals elsewhere (and
// everywhere when the float certificate is switched off).
bool support_holds(const PyValue& inputs, const PyValue& outputs) {
  const ShownInputs in(kCircleParams, inputs);
  if (!shown_switches.exact_values) {
    ShownValues<FloatBall> ball(in, outputs);
    if (const std::optional<bool> held = support_holds_all(ball)) return *held;
  }
  ShownValues<ExactNumber> exact(in, outputs);
  return support_holds_all(exact).value_or(false);
}

}  // namespace

PyResult check_min_enclosing_circle(PyValue inputs, PyValue outputs) {
  // Every given point, repeats included.
  const PyValue pts = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), kEnclosedPoints));
  const std::vector<PyValue> points = TRY(py_iter_collect(pts));
  const PyValue centre = tuple_of({TRY(item(outputs, "cx")), TRY(item(outputs, "cy"))});
  const PyValue r = TRY(item(outputs, "radius"));
  const double slack = circle_slack(TRY(item(outputs, "cx")), TRY(item(outputs, "cy")), points);
  // A point circle stands for one distinct point only: of two distinct points
  // within the solve's allowance of each other it is refused, as no circle of
  // theirs has radius 0.
  if (py_eq(r, integer(0))) return truth(py_eq(TRY(py_len(TRY(distinct_set(pts)))), integer(1)));
  // A circle that the reported centre cannot place to 1e-9 of its radius
  // (a small circle far from the origin): the tests of the reported circle
  // could not tell a radius that is right from one off by as much as the
  // slack, and the support decides alone.
  if (r.is_float() && r.as_float() > 0.0 && std::isfinite(r.as_float()) && slack > 1e-9 * r.as_float()) {
    return truth(support_holds(inputs, outputs));
  }
  // On raw doubles when every value is a float: the same IEEE steps, with
  // the 3 work steps per point of each loop and 2 per point on the circle
  // taken at once; the counted loops otherwise, or when the budget is short.
  std::optional<CircleSupport> native =
      TRY(enclosing_circle_support_native(points, TRY(item(outputs, "cx")), TRY(item(outputs, "cy")), r, slack));
  if (native && native->outside) return truth(false);
  std::vector<PyValue> angle_list;
  if (native) {
    angle_list = std::move(native->angles);
  } else {
    // Containment, every answer first.
    std::vector<bool> outside;
    outside.reserve(points.size());
    for (const PyValue& p : points) {
      const PyValue reach = TRY(py_mul(r, TRY(one_plus(1e-9))));
      outside.push_back(TRY(lt(loosened(reach, slack), TRY(py_math_dist(centre, p)))));
    }
    for (const bool o : outside) {
      if (o) return truth(false);
    }
    // The directions of the points on the circle.
    for (const PyValue& p : points) {
      const PyValue off = TRY(py_abs(TRY(py_sub(TRY(py_math_dist(centre, p)), r))));
      if (!TRY(le(off, loosened(TRY(py_mul(num(1e-9), r)), slack)))) continue;
      const PyValue dy = TRY(py_sub(TRY(at(p, 1)), TRY(at(centre, 1))));
      const PyValue dx = TRY(py_sub(TRY(at(p, 0)), TRY(at(centre, 0))));
      angle_list.push_back(TRY(py_math_atan2(dy, dx)));
    }
  }
  const PyValue angles = list_of(std::move(angle_list));
  // A circle with a radius rests on two points at least.
  if (TRY(lt(TRY(py_len(angles)), integer(2)))) return truth(false);
  // The gaps between neighbours around the centre, the wrap-around last.
  TRY(py_list_sort(angles));
  std::vector<PyValue> gap_list;
  const std::int64_t last = TRY(py_sub(TRY(py_len(angles)), integer(1))).as_int();
  for (std::int64_t i = 0; i < last; ++i) {
    const PyValue next = TRY(py_getitem(angles, TRY(py_add(integer(i), integer(1)))));
    gap_list.push_back(TRY(py_sub(next, TRY(at(angles, i)))));
  }
  const PyValue turn = TRY(py_mul(integer(2), pi()));
  gap_list.push_back(TRY(py_add(TRY(py_sub(turn, TRY(at(angles, -1)))), TRY(at(angles, 0)))));
  // No half-plane through the centre holds every support point.
  const PyValue widest = TRY(maximum_of(list_of(std::move(gap_list))));
  if (!TRY(le(widest, loosened(TRY(py_mul(pi(), TRY(one_plus(1e-9)))), angle_slack(r, slack))))) return truth(false);
  // The support the shown values rest on holds every point, exactly.
  return truth(support_holds(inputs, outputs));
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"convex_hull", solve_with<convex_hull>, check_convex_hull, kHullPoints, &kHullShown},
    {"convex_polygon_intersection", solve_with<convex_polygon_intersection>, check_convex_polygon_intersection,
     std::nullopt, &kOverlapShown},
    {"delaunay_voronoi_counts", solve_with<delaunay_voronoi_counts>, check_delaunay_voronoi_counts,
     kTriangulatedPoints, &kCountsShown},
    {"min_area_rectangle", solve_with<min_area_rectangle>, check_min_area_rectangle, kHullPoints, &kRectangleShown},
    {"min_enclosing_circle", solve_with<min_enclosing_circle>, check_min_enclosing_circle, kEnclosedPoints,
     &kCircleShown},
};

}  // namespace

std::span<const CapabilityProcedures> enclosing_procedures() { return kProcedures; }

}  // namespace merido
