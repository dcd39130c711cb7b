#include "geometry/topics/proximity.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pymethods.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/hull.hpp"
#include "geometry/frame/polygon.hpp"
#include "geometry/topics/procedures.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/exact_number.hpp"
#include "geometry/frame/shown.hpp"

namespace merido {

using namespace frame;

// The point lists the solves read first (their checks read them alike).
constexpr PointCounts kSegmentEnds{4, 4};       // segment_intersection
constexpr PointCounts kFarthestPoints{2, 5000};  // farthest_pair
constexpr PointCounts kClosestPoints{2, 2000};   // closest_pair

namespace {

// ---- small pieces of the procedures ----



// max(a, b) and min(a, b): the first argument is kept unless the second is
// strictly greater (smaller).
PyResult max2(const PyValue& a, const PyValue& b) {
  const std::array<PyValue, 2> args{a, b};
  return py_min_max(args, true);
}
PyResult min2(const PyValue& a, const PyValue& b) {
  const std::array<PyValue, 2> args{a, b};
  return py_min_max(args, false);
}


// The coordinates of a point: the tuples that read_points_2d makes and the
// ones the procedures build themselves.
const PyValue& x_of(const PyValue& p) { return p.tuple_items()[0]; }
const PyValue& y_of(const PyValue& p) { return p.tuple_items()[1]; }

// (i + k) % n with the runtime's + and %: the + is a work step.
PyResult wrapped(std::int64_t i, std::int64_t k, const PyValue& n) {
  return py_mod(TRY(py_add(integer(i), integer(k))), n);
}


// x ** 2 of a float is the platform's pow(x, 2.0), which is not always the
// correctly rounded x * x: about one square in a thousand comes out one unit
// in the last place away. pow's error is documented as below 0.54 units in
// the last place, so when the exact square lies within 0.4 units of the
// correctly rounded one, the other neighbour is more than 0.6 units away and
// pow gives x * x as well. The exact square is x * x plus its rounding error,
// which fma gives exactly. Everything else (squares near a rounding midpoint,
// powers of two, tiny, subnormal, overflowing and non-finite squares) is left
// to pow. The result is the operator's in every case.
std::optional<double> square_as_pow_gives_it(double x) {
  const double hi = x * x;
  const auto bits = std::bit_cast<std::uint64_t>(hi);
  const std::uint64_t exponent = bits >> 52;  // hi is not negative
  const std::uint64_t mantissa = bits & 0xFFFFFFFFFFFFFULL;
  // A finite square of at least 2^-968 (so that its rounding error is a
  // double too) that is not a power of two.
  if (exponent <= 54 || exponent >= 0x7FF || mantissa == 0) return std::nullopt;
  // The spacing of the doubles at hi: 2^(e - 52) for hi in [2^e, 2^(e + 1)).
  const double ulp = std::bit_cast<double>((exponent - 52) << 52);
  const double error = std::fma(x, x, -hi);
  if (std::fabs(error) < 0.4 * ulp) return hi;
  return std::nullopt;
}

// The runtime's scaled norm of two magnitudes, collected as math.hypot and
// math.dist collect them.
double norm_of_two(double a, double b) { return hypot_of_two(a, b); }

// math.hypot(dx, dy), with the same shortcut for two floats. No work step.
PyResult hypot(const PyValue& dx, const PyValue& dy) {
  if (dx.is_float() && dy.is_float()) return num(norm_of_two(std::fabs(dx.as_float()), std::fabs(dy.as_float())));
  const std::array<PyValue, 2> args{dx, dy};
  return py_math_hypot(args);
}

// ---- distances on the decimals ----
//
// A float distance is within a few units in the last place of the
// coordinates' size of the distance between the decimals the coordinates
// print as (the rounding of the differences and of the norm, and the
// distance of each float from its decimal). Two points close together beside
// their size keep few digits of their distance (3.7 and 3.700000001 are 1e-9
// apart as decimals, 1.0000000827e-9 as floats), and candidates whose
// distances lie closer together than that error may be taken in the wrong
// order. The filters below keep every pair (or candidate) whose distance on
// the decimals may be the extreme one, from the floats and their error
// bounds; the shown values' formulas then measure only those exactly.

struct FloatPoint {
  double x, y;
};

// The points of a list of float pairs, or nothing.
std::optional<std::vector<FloatPoint>> float_points(const PyValue& pts) {
  if (!pts.is_list()) return std::nullopt;
  std::vector<FloatPoint> out;
  out.reserve(pts.list_items().size());
  for (const PyValue& v : pts.list_items()) {
    if (!is_float_pair(v)) return std::nullopt;
    out.push_back({x_of(v).as_float(), y_of(v).as_float()});
  }
  return out;
}

double float_distance(const FloatPoint& p, const FloatPoint& q) {
  return norm_of_two(std::fabs(p.x - q.x), std::fabs(p.y - q.y));
}

// How far the float distance d of two points p and q may lie from their
// decimals' distance: each float within a unit in the last place of itself
// of its decimal (half a unit, and the subnormals' spacing), each difference
// and the norm rounded, all within 8 units in the last place of the smaller
// magnitude m of the two points and 12 of d (the larger magnitude is at most
// m + d).
double distance_error(double m, double d) { return 8.0 * 0x1p-53 * m + 12.0 * 0x1p-53 * d + 0x1p-1070; }

double magnitude_of(const FloatPoint& p) { return std::max(std::fabs(p.x), std::fabs(p.y)); }

double pair_error(const FloatPoint& p, const FloatPoint& q, double d) {
  // Equal floats are equal decimals.
  if (d == 0.0 && p.x == q.x && p.y == q.y) return 0.0;
  return distance_error(std::min(magnitude_of(p), magnitude_of(q)), d);
}

// The float distances of many pairs of one point set, from the squares of
// the differences scaled by the power of two that brings the set's largest
// coordinate magnitude into [1, 2) (so that no square overflows, and one
// underflows only for a distance below 2^-450 of that size, which takes the
// scaled norm instead): the square root adds a unit in the last place or two,
// which the errors' 12 units of the distance hold.
class PairDistances {
 public:
  explicit PairDistances(double size) : unit_(size > 0.0 && std::isfinite(size) ? std::ldexp(1.0, -std::ilogb(size)) : 1.0) {}
  double operator()(const FloatPoint& p, const FloatPoint& q) const {
    const double dx = (p.x - q.x) * unit_, dy = (p.y - q.y) * unit_;
    const double square = dx * dx + dy * dy;
    if (square >= 0x1p-900 && std::isfinite(square)) return std::sqrt(square) / unit_;
    return float_distance(p, q);
  }

 private:
  double unit_;
};

double largest_of(const std::vector<FloatPoint>& p) {
  double size = 0.0;
  for (const FloatPoint& q : p) size = std::max(size, magnitude_of(q));
  return size;
}

// The pairs of a set of finite points whose float distance may be at most a
// bound, met in the order of the points sorted by x: the float difference of
// two x coordinates is at most (1 + 2^-40) of their pair's float distance
// (the differences, their squares, their sum and its root each round by half
// a unit in the last place), so a scan from a point ends where that
// difference passes the bound, and no pair of a distance within it is left
// out. `bound` is read again after each pair, so that it may shrink.
class PairsByX {
 public:
  explicit PairsByX(const std::vector<FloatPoint>& p) : p_(p), order_(p.size()) {
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return p[a].x < p[b].x || (p[a].x == p[b].x && a < b);
    });
  }
  // fn(i, j) for each such pair, i < j in the set's own order.
  template <class Fn>
  void for_each_within(const double& bound, Fn fn) const {
    for (std::size_t a = 0; a < order_.size(); ++a) {
      const double xa = p_[order_[a]].x;
      for (std::size_t b = a + 1; b < order_.size(); ++b) {
        if (p_[order_[b]].x - xa > bound * (1.0 + 0x1p-40) + 0x1p-1060) break;
        fn(std::min(order_[a], order_[b]), std::max(order_[a], order_[b]));
      }
    }
  }

 private:
  const std::vector<FloatPoint>& p_;
  std::vector<std::size_t> order_;
};

// The largest float distance d of a pair for which d - pair_error may be at
// most `limit`: pair_error is at most 8 units in the last place of the set's
// size, 12 of d and 2^-1070, so beyond this bound d - pair_error exceeds the
// limit (with room for the roundings of this bound and of d - pair_error).
double reach_of(double limit, double size) {
  return (limit + 8.0 * 0x1p-53 * size + 0x1p-1070) / (1.0 - 12.0 * 0x1p-53) * (1.0 + 0x1p-40);
}

// The pairs of a set of points whose distances on the decimals may be the
// smallest, in the set's order: the float distance d of each pair lies
// within pair_error of it, so the pair of the smallest float distance bounds
// the smallest one on the decimals from above (`reach`), and only a pair
// whose d - pair_error does not pass that bound may take it. Only the pairs
// near the smallest float distance are measured (PairsByX): every pair would
// give the same contenders. Nothing for points that are not finite, or
// whose every float distance is beyond the floats.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> closest_contenders(const std::vector<FloatPoint>& p) {
  if (p.size() < 2) return std::nullopt;
  for (const FloatPoint& q : p) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return std::nullopt;
  }
  const double size = largest_of(p);
  const PairDistances distance(size);
  const PairsByX pairs(p);
  // The smallest float distance, and the upper bound of its pair's distance
  // on the decimals.
  double found = std::numeric_limits<double>::infinity();
  std::pair<std::size_t, std::size_t> first{0, 0};
  pairs.for_each_within(found, [&](std::size_t i, std::size_t j) {
    const double d = distance(p[i], p[j]);
    if (d < found || (d == found && std::pair{i, j} < first)) {
      found = d;
      first = {i, j};
    }
  });
  if (!std::isfinite(found)) return std::nullopt;
  const double reach = found + pair_error(p[first.first], p[first.second], found);
  std::vector<std::pair<std::size_t, std::size_t>> contenders;
  pairs.for_each_within(reach_of(reach, size), [&](std::size_t i, std::size_t j) {
    const double d = distance(p[i], p[j]);
    if (!(d - pair_error(p[i], p[j], d) > reach)) contenders.emplace_back(i, j);
  });
  if (contenders.empty()) return std::nullopt;
  std::sort(contenders.begin(), contenders.end());
  return contenders;
}

// The pairs that may hold the directed distance from X to Y on the decimals
// (the largest, over X, of the distance to the nearest point of Y): the
// points of X whose nearest distance may be the largest, each with the
// points of Y that may be its nearest. Nothing for points that are not
// finite, or a nearest float distance beyond the floats.
using DirectedContenders = std::vector<std::pair<std::size_t, std::vector<std::size_t>>>;
std::optional<DirectedContenders> directed_contenders(const std::vector<FloatPoint>& xs, const std::vector<FloatPoint>& ys) {
  if (xs.empty() || ys.empty()) return std::nullopt;
  const std::size_t n = xs.size(), m = ys.size();
  // Each point's float distance to its nearest, with bounds on its decimals'
  // distance to its nearest (below: the least lower bound of a pair's; above:
  // the upper bound of the float nearest).
  // Only the points of Y near each point's nearest are measured, found by
  // a sweep along x from its place among them (see PairsByX): every point
  // of Y would give the same nearest and bounds.
  for (const std::vector<FloatPoint>* set : {&xs, &ys}) {
    for (const FloatPoint& q : *set) {
      if (!std::isfinite(q.x) || !std::isfinite(q.y)) return std::nullopt;
    }
  }
  const double size = std::max(largest_of(xs), largest_of(ys));
  const PairDistances distance(size);
  std::vector<std::size_t> by_x(m);
  for (std::size_t j = 0; j < m; ++j) by_x[j] = j;
  std::sort(by_x.begin(), by_x.end(), [&](std::size_t a, std::size_t b) {
    return ys[a].x < ys[b].x || (ys[a].x == ys[b].x && a < b);
  });
  // fn(j) for each point of Y whose x lies within (1 + 2^-40) `bound` of
  // p's (bound read again after each point, so that it may shrink).
  const auto near_in_x = [&](const FloatPoint& p, const double& bound, auto fn) {
    const auto start = std::lower_bound(by_x.begin(), by_x.end(), p.x,
                                        [&](std::size_t j, double x) { return ys[j].x < x; });
    const auto within = [&](double gap) { return gap <= bound * (1.0 + 0x1p-40) + 0x1p-1060; };
    for (auto it = start; it != by_x.end() && within(ys[*it].x - p.x); ++it) fn(*it);
    for (auto it = start; it != by_x.begin() && within(p.x - ys[*(it - 1)].x); --it) fn(*(it - 1));
  };
  std::vector<double> nearest(n), below(n), above(n);
  for (std::size_t i = 0; i < n; ++i) {
    const FloatPoint& p = xs[i];
    // The float nearest, the first of Y's order among equals.
    double least = std::numeric_limits<double>::infinity();
    std::size_t first = 0;
    near_in_x(p, least, [&](std::size_t j) {
      const double d = distance(p, ys[j]);
      if (d < least || (d == least && j < first)) {
        least = d;
        first = j;
      }
    });
    double low = std::numeric_limits<double>::infinity();
    near_in_x(p, reach_of(least, size), [&](std::size_t j) {
      const double d = distance(p, ys[j]);
      low = std::min(low, std::max(0.0, d - pair_error(p, ys[j], d)));
    });
    nearest[i] = least;
    below[i] = low;
    above[i] = least + pair_error(p, ys[first], least);
  }
  // The directed distance on the decimals lies between the largest lower
  // bound and the largest upper bound.
  const double floor = *std::max_element(below.begin(), below.end());
  if (!std::isfinite(*std::max_element(nearest.begin(), nearest.end()))) return std::nullopt;
  // The points of X whose decimals' nearest distance may be the largest, and
  // for each the points of Y that may be its nearest.
  DirectedContenders contenders;
  for (std::size_t i = 0; i < n; ++i) {
    if (above[i] < floor) continue;
    std::vector<std::size_t> near;
    near_in_x(xs[i], reach_of(above[i], size), [&](std::size_t j) {
      const double d = distance(xs[i], ys[j]);
      if (!(d - pair_error(xs[i], ys[j], d) > above[i])) near.push_back(j);
    });
    contenders.emplace_back(i, std::move(near));
  }
  if (contenders.empty()) return std::nullopt;
  return contenders;
}

// ---- the formulas' points ----

// The floats of a list input's points, for the float filters.
std::vector<FloatPoint> float_points_of(const std::vector<std::array<double, 2>>& p) {
  std::vector<FloatPoint> out;
  out.reserve(p.size());
  for (const std::array<double, 2>& q : p) out.push_back({q[0], q[1]});
  return out;
}

// The points of a list input that a filter keeps, each read once.
template <class N>
class KeptPoints {
 public:
  KeptPoints(const ShownValues<N>& s, std::string_view name) : s_(s), name_(name) {}
  const std::array<N, 2>& operator[](std::size_t k) {
    auto it = read_.find(k);
    if (it == read_.end()) it = read_.emplace(k, s_.point2(name_, k)).first;
    return it->second;
  }

 private:
  const ShownValues<N>& s_;
  std::string_view name_;
  std::map<std::size_t, std::array<N, 2>> read_;
};

template <class N>
N squared_distance(const std::array<N, 2>& p, const std::array<N, 2>& q) {
  const N dx = p[0] - q[0], dy = p[1] - q[1];
  return dx * dx + dy * dy;
}

// The same for points whose floats are fp and fq: 0 exactly where the floats
// are equal, which print as one decimal.
template <class N>
N pair_square(const std::array<N, 2>& p, const std::array<N, 2>& q, const FloatPoint& fp, const FloatPoint& fq) {
  if (fp.x == fq.x && fp.y == fq.y) return N(0.0);
  return squared_distance(p, q);
}

// Distances do not change when the set moves.
constexpr std::pair<std::string_view, int> kPointSet[] = {{"points", 2}};
constexpr std::string_view kDistanceMoves[] = {"distance"};
constexpr ShownMove kPointSetMove{{}, kPointSet, kDistanceMoves};

// ---- the extreme squared distance over all pairs ----
//
// `max` (or `min`) of the list
//   [(a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 for a, b in combinations(pts, 2)]
// and its square root, with the same value and the same work steps, but
// without the list of pairs and the list of squares, which for 5000 points
// would hold 12.5 million runtime values each. The squares are formed in the
// pairs' order with the runtime's operators (two subtractions and an addition,
// each a work step); the running extreme follows the builtin's rule (an item
// replaces it only when strictly greater, or smaller). The builtin compares
// only after the whole list is built, so its n(n - 1)/2 - 1 work steps for the
// comparisons are taken after the last square.
//
// Squares leave the double range for coordinates beyond about 1e154 (the power
// overflows) and for distances below about 1e-154 (the squares lose their
// digits, down to 0.0). Where that touches the answer (a square overflowed,
// or the extreme square is below the smallest normal double and does not come
// from equal points), the square root of the extreme square would be wrong or
// missing, so the distance is taken instead as the extreme of the pairs'
// scaled norms (math.dist's, which neither overflows nor underflows): the
// same pairs, the same work steps, and a distance the doubles can hold.

// The work of one pair's square: its two differences and their sum (the
// powers count none).
constexpr std::uint64_t kPairSquareSteps = 3 * kOperatorSteps;

// The coordinates of a list of float pairs; nothing for any other list, or
// when the native stretches are off.
std::optional<std::array<std::vector<double>, 2>> float_pairs(const std::vector<PyValue>& p) {
  if (!native_stretches) return std::nullopt;
  std::array<std::vector<double>, 2> xy;
  xy[0].reserve(p.size());
  xy[1].reserve(p.size());
  for (const PyValue& v : p) {
    if (!is_float_pair(v)) return std::nullopt;
    xy[0].push_back(x_of(v).as_float());
    xy[1].push_back(y_of(v).as_float());
  }
  return xy;
}

// The runtime's x ** 2 of a float whose square is finite.
double float_square(double x) {
  if (const std::optional<double> s = square_as_pow_gives_it(x)) return *s;
  return py_float_pow(x, 2.0).value().as_float();
}

constexpr double kSmallestNormal = 0x1p-1022;

// Whether the extreme square d2 gives the distance as its square root: it is
// a normal double, or it is 0.0 from points that are equal (for the minimum,
// a repeated point; for the maximum, every point the same).
bool square_holds_distance(double d2, bool equal_points) {
  return (std::isfinite(d2) && d2 >= kSmallestNormal) || (d2 == 0.0 && equal_points);
}

// The extreme distance over all pairs by the scaled norm of each pair. For the
// maximum, a pair is skipped when its plain square on the coordinates scaled
// by one power of two (exactly, so that the largest magnitude lies in [1, 2))
// is more than a relative 1e-9 below the square of the best distance so far:
// its norm cannot be greater.
double extreme_pair_distance_scaled(const std::vector<double>& xs, const std::vector<double>& ys, bool maximum) {
  const std::size_t n = xs.size();
  double best = maximum ? 0.0 : std::numeric_limits<double>::infinity();
  std::vector<double> sx(n), sy(n);
  std::vector<bool> exact(n);
  int e = 0;
  if (maximum) {
    double largest = 0.0;
    for (std::size_t k = 0; k < n; ++k) largest = std::max({largest, std::fabs(xs[k]), std::fabs(ys[k])});
    if (largest > 0.0) e = std::ilogb(largest);
    for (std::size_t k = 0; k < n; ++k) {
      sx[k] = std::ldexp(xs[k], -e);
      sy[k] = std::ldexp(ys[k], -e);
      // Scaling down can push a small coordinate below the normal range,
      // where it loses digits.
      const auto kept = [](double c, double scaled) { return c == 0.0 || std::fabs(scaled) >= kSmallestNormal; };
      exact[k] = kept(xs[k], sx[k]) && kept(ys[k], sy[k]);
    }
  }
  double best_scaled_square = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (maximum && best_scaled_square >= 0x1p-1000 && exact[i] && exact[j]) {
        const double dx = sx[i] - sx[j], dy = sy[i] - sy[j];
        if (dx * dx + dy * dy < best_scaled_square * (1.0 - 1e-9)) continue;
      }
      const double d = norm_of_two(std::fabs(xs[i] - xs[j]), std::fabs(ys[i] - ys[j]));
      if (maximum ? best < d : d < best) {
        best = d;
        const double scaled = std::ldexp(d, -e);
        best_scaled_square = scaled * scaled;
      }
    }
  }
  return best;
}

// extreme_pair_square on raw doubles, for at least one pair of float pairs
// whose coordinate differences square without overflow: the same squares in
// the same order, each by the runtime's power, and the same running extreme.
// A pair whose plain dx * dx + dy * dy is more than a relative 1e-12 on the
// losing side of the extreme so far cannot replace it (the power's square is
// within one unit in the last place of the plain one, and below 2^-1030 the
// absolute errors of squares that underflow stay under that margin), so its
// exact square is not formed. Also tells whether a pair of equal points was
// measured (for the minimum, every such pair is: nothing is smaller).
std::pair<double, bool> extreme_pair_square_native(const std::vector<double>& xs, const std::vector<double>& ys,
                                                   bool maximum) {
  const std::size_t n = xs.size();
  double best = 0.0;
  bool first = true, equal_pair = false;
  for (std::size_t i = 0; i < n; ++i) {
    const double ax = xs[i], ay = ys[i];
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dx = ax - xs[j], dy = ay - ys[j];
      const double plain = dx * dx + dy * dy;
      if (!first && best > 0x1p-1030 && (maximum ? plain * (1.0 + 1e-12) < best : plain * (1.0 - 1e-12) > best)) {
        continue;
      }
      if (dx == 0.0 && dy == 0.0) equal_pair = true;
      const double s = float_square(dx) + float_square(dy);
      if (first || (maximum ? best < s : s < best)) best = s;
      first = false;
    }
  }
  return {best, equal_pair};
}

// Whether x ** 2 overflows for the largest difference of the coordinates.
bool square_overflows(const std::vector<double>& c) {
  const auto [lo, hi] = std::minmax_element(c.begin(), c.end());
  const double spread = *hi - *lo;
  return !std::isfinite(spread) || py_float_pow(spread, 2.0).is_error();
}

bool all_equal(const std::vector<double>& xs, const std::vector<double>& ys) {
  for (std::size_t k = 1; k < xs.size(); ++k) {
    if (xs[k] != xs[0] || ys[k] != ys[0]) return false;
  }
  return true;
}

// The distance of the extreme pair, natively: nothing when the work steps do
// not fit the budget.
std::optional<double> extreme_pair_distance_native(const std::vector<double>& xs, const std::vector<double>& ys,
                                                   bool maximum) {
  const std::size_t n = xs.size();
  const std::uint64_t pairs = static_cast<std::uint64_t>(n) * (n - 1) / 2;
  if (!take_work(kPairSquareSteps * pairs + min_max_steps(pairs))) return std::nullopt;
  // A square overflows, or every square lies below the normal range: the
  // scaled norms decide, as they do on the counted path.
  double largest = 0.0;
  for (std::size_t k = 0; k < n; ++k) largest = std::max({largest, std::fabs(xs[k]), std::fabs(ys[k])});
  if (square_overflows(xs) || square_overflows(ys) || largest < 0x1p-516) {
    return extreme_pair_distance_scaled(xs, ys, maximum);
  }
  const auto [d2, equal_pair] = extreme_pair_square_native(xs, ys, maximum);
  if (square_holds_distance(d2, maximum ? all_equal(xs, ys) : equal_pair)) return std::sqrt(d2);
  return extreme_pair_distance_scaled(xs, ys, maximum);
}

// The distance of the extreme pair of a list of at least two points: the
// square root of the extreme square where that holds it, else the extreme
// scaled norm. A float.

// The square of d; an Overflow of the power counts as an infinite square and
// sets `overflowed`, so that a loop over pairs goes on and the scaled norms
// decide after it.
PyResult squared_or_infinite(const PyValue& d, bool& overflowed) {
  PyResult r = squared(d);
  if (r.is_error() && r.error().kind == PyErrorKind::Overflow) {
    overflowed = true;
    return num(std::numeric_limits<double>::infinity());
  }
  return r;
}

PyResult extreme_pair_distance(const PyValue& pts, bool maximum) {
  const std::vector<PyValue>& p = pts.list_items();
  const std::size_t n = p.size();
  if (n >= 2) {
    if (const auto xy = float_pairs(p)) {
      if (const std::optional<double> d = extreme_pair_distance_native((*xy)[0], (*xy)[1], maximum)) return num(*d);
    }
  }
  std::size_t pairs = 0;
  double best = 0.0;
  bool overflowed = false, equal_pair = false, unequal_pair = false;
  // The power's Overflow does not end the loop: that pair's square counts as
  // infinite, and the scaled norms decide below.
  const auto square_or_overflow = [&overflowed](const PyValue& d) { return squared_or_infinite(d, overflowed); };
  for (std::size_t i = 0; i < n; ++i) {
    const PyValue& ax = x_of(p[i]);
    const PyValue& ay = y_of(p[i]);
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::vector<PyValue>& b = p[j].tuple_items();
      const PyValue dx = TRY(py_sub(ax, b[0]));
      const PyValue dx2 = TRY(square_or_overflow(dx));
      const PyValue dy = TRY(py_sub(ay, b[1]));
      const PyValue dy2 = TRY(square_or_overflow(dy));
      const double s = TRY(py_add(dx2, dy2)).as_float();
      (py_eq(dx, num(0.0)) && py_eq(dy, num(0.0)) ? equal_pair : unequal_pair) = true;
      if (pairs == 0 || (maximum ? best < s : s < best)) best = s;
      ++pairs;
    }
  }
  if (pairs == 0) return py_min_max(std::array<PyValue, 1>{list_of({})}, maximum);  // the builtin's own error
  for (std::size_t k = 1; k < pairs; ++k) TRY(work_tick());
  if (!overflowed && square_holds_distance(best, maximum ? !unequal_pair : equal_pair)) return sqrt_of(num(best));
  std::vector<double> xs, ys;
  for (const PyValue& v : p) {
    xs.push_back(x_of(v).as_float());
    ys.push_back(y_of(v).as_float());
  }
  return num(extreme_pair_distance_scaled(xs, ys, maximum));
}

}  // namespace

// A float base goes straight to the runtime's float power, where the
// operator's dispatch would take it, so the square and its Overflow are the
// operator's own.
PyResult squared(const PyValue& v) {
  if (v.is_float()) {
    if (const std::optional<double> s = square_as_pow_gives_it(v.as_float())) return num(*s);
    return py_float_pow(v.as_float(), 2.0);
  }
  return py_pow(v, integer(2));
}

// ---- segment_intersection ----

namespace {

// The "point" answer at the exact (x, y): converted to floats once, at the
// end; + 0.0 turns a negative zero into 0.0.
PyResult point_answer(const PyValue& x, const PyValue& y) {
  const PyValue fx = TRY(py_add(TRY(py_float(x)), num(0.0)));
  const PyValue fy = TRY(py_add(TRY(py_float(y)), num(0.0)));
  return result_dict({{"status", text("point")}, {"x", fx}, {"y", fy}});
}

// The check's measure of how far the reported point P lies from the segment
// pq, in units of m = max(floor, scale): its distance from the line pq plus
// its detour through P, which is 0 exactly when P lies between p and q. The
// floor is 1.0, or 2^-e on the points scaled by 2^-e.
PyResult segment_intersection_nested1(const PyValue& P, const PyValue& scale, const PyValue& p, const PyValue& q,
                                      const PyValue& floor) {
  const PyValue m = TRY(max2(floor, scale));
  const PyValue pq = TRY(dist(p, q));
  const PyValue line = TRY(py_truediv(TRY(py_abs(TRY(cross2(p, q, P)))), TRY(py_mul(pq, m))));
  const PyValue through = TRY(py_sub(TRY(py_add(TRY(dist(p, P)), TRY(dist(P, q)))), TRY(dist(p, q))));
  const PyValue detour = TRY(py_truediv(TRY(max2(num(0.0), through)), m));
  return py_add(line, detour);
}

// The crossing parameters of the segments AB and CD in exact rationals of
// the written coordinates: true when the lines cross with t (along AB) or u
// (along CD) outside [0, 1], so that the segments miss each other; false
// when both lie within it (the ends included) or the lines are parallel.
PyResultOf<bool> crossing_outside_exactly(const PyValue& A, const PyValue& B, const PyValue& C, const PyValue& D) {
  std::array<PyValue, 8> f;
  const std::array<const PyValue*, 4> points{&A, &B, &C, &D};
  for (std::size_t i = 0; i < points.size(); ++i) {
    f[2 * i] = TRY(to_fraction(x_of(*points[i])));
    f[2 * i + 1] = TRY(to_fraction(y_of(*points[i])));
  }
  const PyValue rx = TRY(py_sub(f[2], f[0])), ry = TRY(py_sub(f[3], f[1]));
  const PyValue sx = TRY(py_sub(f[6], f[4])), sy = TRY(py_sub(f[7], f[5]));
  const PyValue den = TRY(py_sub(TRY(py_mul(rx, sy)), TRY(py_mul(ry, sx))));
  if (py_eq(den, integer(0))) return false;
  const PyValue dx = TRY(py_sub(f[4], f[0])), dy = TRY(py_sub(f[5], f[1]));
  const PyValue t = TRY(py_truediv(TRY(py_sub(TRY(py_mul(dx, sy)), TRY(py_mul(dy, sx)))), den));
  const PyValue u = TRY(py_truediv(TRY(py_sub(TRY(py_mul(dx, ry)), TRY(py_mul(dy, rx)))), den));
  for (const PyValue* p : {&t, &u}) {
    if (TRY(lt(*p, integer(0))) || TRY(lt(integer(1), *p))) return true;
  }
  return false;
}

// Where the closed segments AB and CD meet, on the decimals. With r = B - A,
// s = D - C, w = C - A and den = r x s: crossing lines meet at A + t r,
// t = (w x s) / den, where t and u = (w x r) / den both lie in [0, 1];
// parallel lines meet only where C lies on AB's line, over the common part
// [lo, hi] of AB's [0, 1] and the parameters along AB of C and D: one point
// where lo = hi, a piece where lo < hi.
template <class N>
void segment_intersection_values(ShownValues<N>& s) {
  const std::vector<std::array<N, 2>> p = s.points2("points");
  if (p.size() != 4) return;
  const N rx = p[1][0] - p[0][0], ry = p[1][1] - p[0][1];
  const N sx = p[3][0] - p[2][0], sy = p[3][1] - p[2][1];
  const N wx = p[2][0] - p[0][0], wy = p[2][1] - p[0][1];
  const N den = rx * sy - ry * sx;
  const auto none = [&s] {
    s.label("status", "none");
    s.absent("x");
    s.absent("y");
  };
  const auto point = [&](const N& t) {
    s.label("status", "point");
    s.value("x", p[0][0] + t * rx);
    s.value("y", p[0][1] + t * ry);
  };
  const int side = s.sign(den);
  if (side != 0) {
    const N tn = wx * sy - wy * sx, un = wx * ry - wy * rx;
    const auto within = [&](const N& n) { return s.sign(n) * side >= 0 && s.sign(den - n) * side >= 0; };
    if (!within(tn) || !within(un)) return none();
    return point(tn / den);
  }
  if (s.sign(rx * wy - ry * wx) != 0) return none();
  const N rr = rx * rx + ry * ry;
  const N t0 = (wx * rx + wy * ry) / rr;
  const N t1 = ((p[3][0] - p[0][0]) * rx + (p[3][1] - p[0][1]) * ry) / rr;
  const N lo = larger(N(0.0), smaller(t0, t1)), hi = smaller(N(1.0), larger(t0, t1));
  const int piece = s.sign(hi - lo);
  if (piece < 0) return none();
  if (piece == 0) return point(lo);
  s.label("status", "overlap");
  s.absent("x");
  s.absent("y");
}

// The orientation of o, a, b: (a - o) x (b - o).
template <class N>
N orientation(const std::array<N, 2>& o, const std::array<N, 2>& a, const std::array<N, 2>& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The check's relation. A point: its distance from each segment's line and
// its detour through the point, in units of the larger of 1 and the longer
// segment. An overlap: the lines parallel and C on AB's line up to 1e-12 of
// the squared scale. None: parallel lines apart, collinear pieces apart, or a
// crossing parameter outside [0, 1].
template <class N>
void segment_intersection_relation(ShownCheck<N>& c) {
  const std::vector<std::array<N, 2>> p = c.points2("points");
  if (p.size() != 4) return c.holds(false);
  const std::array<N, 2>&A = p[0], &B = p[1], &C = p[2], &D = p[3];
  const N rx = B[0] - A[0], ry = B[1] - A[1];
  const N sx = D[0] - C[0], sy = D[1] - C[1];
  const N den = rx * sy - ry * sx;
  const N scale = larger(hypot2(rx, ry), hypot2(sx, sy));
  const PyValue& status = c.shown_value("status");
  if (py_eq(status, text("point"))) {
    const std::array<N, 2> P{c.output("x"), c.output("y")};
    const N unit = larger(N(1.0), scale);
    for (const auto& [from, to] : {std::pair{&A, &B}, std::pair{&C, &D}}) {
      const N length = distance2(*from, *to);
      const N through = distance2(*from, P) + distance2(P, *to) - length;
      c.at_most(abs(orientation(*from, *to, P)) / length + larger(N(0.0), through), N(kResidualThreshold) * unit);
    }
    return;
  }
  const int parallel = c.sign(den);
  bool collinear = false;
  if (parallel == 0) collinear = c.sign(N(1e-12) * scale * scale - abs(orientation(A, B, C))) >= 0;
  if (c.undecided()) return;
  if (py_eq(status, text("overlap"))) return c.holds(parallel == 0 && collinear);
  if (parallel == 0) {
    if (!collinear) return;
    const N rr = rx * rx + ry * ry;
    const N t0 = ((C[0] - A[0]) * rx + (C[1] - A[1]) * ry) / rr;
    const N t1 = ((D[0] - A[0]) * rx + (D[1] - A[1]) * ry) / rr;
    const bool before = c.sign(larger(t0, t1)) < 0, after = c.sign(N(1.0) - smaller(t0, t1)) < 0;
    if (c.undecided()) return;
    return c.holds(before || after);
  }
  const N dx = C[0] - A[0], dy = C[1] - A[1];
  const N t = (dx * sy - dy * sx) / den, u = (dx * ry - dy * rx) / den;
  bool outside = false;
  for (const N* v : {&t, &u}) outside = c.sign(*v) < 0 || c.sign(*v - N(1.0)) > 0 || outside;
  if (c.undecided()) return;
  c.holds(outside);
}

constexpr ShownFormulas kSegmentIntersectionShown{
    segment_intersection_values<FloatBall>,
    segment_intersection_values<ExactNumber>,
    nullptr,
    {segment_intersection_relation<FloatBall>, segment_intersection_relation<ExactNumber>}};

}  // namespace

PyResult segment_intersection(PyValue points) {
  // Exactly four points: the ends of the two segments.
  const PyValue pts = TRY(read_points_2d(points, text("points"), kSegmentEnds));
  const PyValue p1 = pts.list_items()[0];
  const PyValue p2 = pts.list_items()[1];
  const PyValue p3 = pts.list_items()[2];
  const PyValue p4 = pts.list_items()[3];
  // A segment needs two distinct ends.
  if (py_eq(p1, p2) || py_eq(p3, p4)) return refuse(std::string(msg::segment_equal_endpoints));
  // The answer when they do not meet.
  PyValue answer = result_dict({{"status", text("none")}, {"x", PyValue::none()}, {"y", PyValue::none()}});
  // Closed segments, decided exactly: touching counts as meeting.
  if (!py_truthy(TRY(segments_intersect(p1, p2, p3, p4)))) return answer;
  // The coordinates as exact fractions.
  const PyValue x1 = TRY(to_fraction(x_of(p1))), y1 = TRY(to_fraction(y_of(p1)));
  const PyValue x2 = TRY(to_fraction(x_of(p2))), y2 = TRY(to_fraction(y_of(p2)));
  const PyValue x3 = TRY(to_fraction(x_of(p3))), y3 = TRY(to_fraction(y_of(p3)));
  const PyValue x4 = TRY(to_fraction(x_of(p4))), y4 = TRY(to_fraction(y_of(p4)));
  // The directions and their cross product; zero means parallel.
  const PyValue rx = TRY(py_sub(x2, x1)), ry = TRY(py_sub(y2, y1));
  const PyValue sx = TRY(py_sub(x4, x3)), sy = TRY(py_sub(y4, y3));
  const PyValue den = TRY(py_sub(TRY(py_mul(rx, sy)), TRY(py_mul(ry, sx))));
  // Lines not parallel: the one crossing point, exactly.
  if (!py_eq(den, integer(0))) {
    const PyValue dx3 = TRY(py_sub(x3, x1)), dy3 = TRY(py_sub(y3, y1));
    const PyValue t = TRY(py_truediv(TRY(py_sub(TRY(py_mul(dx3, sy)), TRY(py_mul(dy3, sx)))), den));
    const PyValue x = TRY(py_add(x1, TRY(py_mul(t, rx))));
    const PyValue y = TRY(py_add(y1, TRY(py_mul(t, ry))));
    return point_answer(x, y);
  }
  // Collinear and touching (as the exact test found): the parameters of C and
  // D along AB, the common interval clamped to AB.
  const PyValue rr = TRY(py_add(TRY(squared(rx)), TRY(squared(ry))));
  const PyValue dx3 = TRY(py_sub(x3, x1)), dy3 = TRY(py_sub(y3, y1));
  const PyValue t0 = TRY(py_truediv(TRY(py_add(TRY(py_mul(dx3, rx)), TRY(py_mul(dy3, ry)))), rr));
  const PyValue dx4 = TRY(py_sub(x4, x1)), dy4 = TRY(py_sub(y4, y1));
  const PyValue t1 = TRY(py_truediv(TRY(py_add(TRY(py_mul(dx4, rx)), TRY(py_mul(dy4, ry)))), rr));
  const PyValue lo = TRY(max2(TRY(py_fraction(integer(0))), TRY(min2(t0, t1))));
  const PyValue hi = TRY(min2(TRY(py_fraction(integer(1))), TRY(max2(t0, t1))));
  // One shared endpoint, or a shared piece (reported without coordinates).
  if (py_eq(lo, hi)) {
    const PyValue x = TRY(py_add(x1, TRY(py_mul(lo, rx))));
    const PyValue y = TRY(py_add(y1, TRY(py_mul(lo, ry))));
    return point_answer(x, y);
  }
  return result_dict({{"status", text("overlap")}, {"x", PyValue::none()}, {"y", PyValue::none()}});
}

namespace {

bool finite_float(const PyValue& v) { return v.is_float() && std::isfinite(v.as_float()); }

// The check on the four points and the reported point P (an empty tuple
// unless the status is "point"), with `floor` as the unit of the point's
// measure below which the segments' scale does not go. `overflowed` is set
// when a product or a sum left the float range (an infinity or a NaN), so
// that the verdict says nothing.
PyResult segment_check_at(const std::array<PyValue, 4>& pts, const PyValue& status, const PyValue& P,
                          const PyValue& floor, bool& overflowed) {
  const PyValue& A = pts[0];
  const PyValue& B = pts[1];
  const PyValue& C = pts[2];
  const PyValue& D = pts[3];
  const auto watched = [&overflowed](PyValue v) {
    if (v.is_float() && !std::isfinite(v.as_float())) overflowed = true;
    return v;
  };
  // The directions, their cross product and the scale of the segments.
  const PyValue rx = TRY(py_sub(x_of(B), x_of(A))), ry = TRY(py_sub(y_of(B), y_of(A)));
  const PyValue sx = TRY(py_sub(x_of(D), x_of(C))), sy = TRY(py_sub(y_of(D), y_of(C)));
  const PyValue den = watched(TRY(py_sub(TRY(py_mul(rx, sy)), TRY(py_mul(ry, sx)))));
  const PyValue scale = watched(TRY(max2(TRY(hypot(rx, ry)), TRY(hypot(sx, sy)))));
  // A point: how far the reported point lies from each segment.
  if (py_eq(status, text("point"))) {
    const PyValue f = py_function_new([P, scale, floor](std::span<const PyValue> args) -> PyResult {
      if (args.size() != 2) return PyError::type("segment_intersection_nested1() takes 2 positional arguments");
      return segment_intersection_nested1(P, scale, args[0], args[1], floor);
    });
    const std::array<PyValue, 2> ab{A, B};
    const std::array<PyValue, 2> cd{C, D};
    const PyValue on_ab = watched(TRY(py_call(f, ab)));
    const PyValue on_cd = watched(TRY(py_call(f, cd)));
    return max2(on_ab, on_cd);
  }
  // Collinear: parallel, and C on the line AB up to the scale's rounding.
  bool collinear = false;
  if (py_eq(den, integer(0))) {
    const PyValue bound = watched(TRY(py_mul(TRY(py_mul(num(1e-12), scale)), scale)));
    collinear = TRY(le(watched(TRY(py_abs(TRY(cross2(A, B, C))))), bound));
  }
  // Only the collinearity of an overlap is verified.
  if (py_eq(status, text("overlap"))) return truth(collinear);
  // "none": parallel lines apart, collinear pieces apart, or crossing
  // parameters outside [0, 1] by more than 1e-9.
  if (py_eq(den, integer(0))) {
    if (!collinear) return truth(true);
    const PyValue rr = watched(TRY(py_add(TRY(squared(rx)), TRY(squared(ry)))));
    const PyValue dcx = TRY(py_sub(x_of(C), x_of(A))), dcy = TRY(py_sub(y_of(C), y_of(A)));
    const PyValue t0 = watched(TRY(py_truediv(TRY(py_add(TRY(py_mul(dcx, rx)), TRY(py_mul(dcy, ry)))), rr)));
    const PyValue ddx = TRY(py_sub(x_of(D), x_of(A))), ddy = TRY(py_sub(y_of(D), y_of(A)));
    const PyValue t1 = watched(TRY(py_truediv(TRY(py_add(TRY(py_mul(ddx, rx)), TRY(py_mul(ddy, ry)))), rr)));
    if (TRY(lt(TRY(max2(t0, t1)), integer(0)))) return truth(true);
    return truth(TRY(lt(integer(1), TRY(min2(t0, t1)))));
  }
  const PyValue dx = TRY(py_sub(x_of(C), x_of(A))), dy = TRY(py_sub(y_of(C), y_of(A)));
  const PyValue t = watched(TRY(py_truediv(TRY(py_sub(TRY(py_mul(dx, sy)), TRY(py_mul(dy, sx)))), den)));
  const PyValue u = watched(TRY(py_truediv(TRY(py_sub(TRY(py_mul(dx, ry)), TRY(py_mul(dy, rx)))), den)));
  const PyValue below = TRY(py_neg(num(1e-9)));
  if (TRY(lt(t, below))) return truth(true);
  if (TRY(lt(TRY(py_add(integer(1), num(1e-9))), t))) return truth(true);
  if (TRY(lt(u, below))) return truth(true);
  if (TRY(lt(TRY(py_add(integer(1), num(1e-9))), u))) return truth(true);
  // Segments that miss each other by less than 1e-9 of a parameter, where
  // the floats cannot tell: the parameters in exact rationals.
  return truth(TRY(crossing_outside_exactly(A, B, C, D)));
}

// Whether a "none" or "overlap" answer holds, on the exact rationals of the
// four points: for "overlap", the segments lie on one line; for "none", they
// lie on parallel lines apart, on one line with their parameter intervals
// apart, or on crossing lines with a crossing parameter outside [0, 1].
PyResultOf<bool> no_point_exactly(const std::array<PyValue, 4>& pts, const PyValue& status) {
  std::array<PyValue, 8> f;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    f[2 * i] = TRY(to_fraction(x_of(pts[i])));
    f[2 * i + 1] = TRY(to_fraction(y_of(pts[i])));
  }
  const PyValue rx = TRY(py_sub(f[2], f[0])), ry = TRY(py_sub(f[3], f[1]));
  const PyValue sx = TRY(py_sub(f[6], f[4])), sy = TRY(py_sub(f[7], f[5]));
  const PyValue den = TRY(py_sub(TRY(py_mul(rx, sy)), TRY(py_mul(ry, sx))));
  const PyValue dx = TRY(py_sub(f[4], f[0])), dy = TRY(py_sub(f[5], f[1]));
  // C on the line AB.
  const bool on_line = py_eq(TRY(py_sub(TRY(py_mul(rx, dy)), TRY(py_mul(ry, dx)))), integer(0));
  const bool collinear = py_eq(den, integer(0)) && on_line;
  if (py_eq(status, text("overlap"))) return collinear;
  if (!py_eq(den, integer(0))) return crossing_outside_exactly(pts[0], pts[1], pts[2], pts[3]);
  if (!collinear) return true;
  const PyValue rr = TRY(py_add(TRY(py_mul(rx, rx)), TRY(py_mul(ry, ry))));
  const PyValue t0 = TRY(py_truediv(TRY(py_add(TRY(py_mul(dx, rx)), TRY(py_mul(dy, ry)))), rr));
  const PyValue ex = TRY(py_sub(f[6], f[0])), ey = TRY(py_sub(f[7], f[1]));
  const PyValue t1 = TRY(py_truediv(TRY(py_add(TRY(py_mul(ex, rx)), TRY(py_mul(ey, ry)))), rr));
  if (TRY(lt(TRY(max2(t0, t1)), integer(0)))) return true;
  return TRY(lt(integer(1), TRY(min2(t0, t1))));
}

}  // namespace

PyResult check_segment_intersection(PyValue inputs, PyValue outputs) {
  // The four points, as the solve reads them.
  const PyValue read = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), kSegmentEnds));
  std::array<PyValue, 4> pts{read.list_items()[0], read.list_items()[1], read.list_items()[2], read.list_items()[3]};
  const PyValue status = TRY(item(outputs, "status"));
  PyValue P = tuple_of({});
  if (py_eq(status, text("point"))) P = tuple_of({TRY(item(outputs, "x")), TRY(item(outputs, "y"))});
  bool overflowed = false;
  PyResult first = segment_check_at(pts, status, P, num(1.0), overflowed);
  if (!overflowed || first.is_error()) return first;
  const PyValue plain = first.release_value();
  // Coordinates whose products leave the float range (beyond about 1e154).
  // "none" and "overlap" are then decided on the exact rationals of the
  // coordinates: no scale serves coordinates of very different sizes, whose
  // small ones a common scale would turn into zeros.
  if (!py_eq(status, text("point"))) return truth(TRY(no_point_exactly(pts, status)));
  // A point: the same measure on every point scaled by the power of two
  // 2^-e that brings the largest coordinate into [1, 2), which is exact but
  // for coordinates that fall into the subnormals (whose loss the measure, in
  // units of at least 2^-e, does not see), with the unit's floor of 1.0
  // scaled alike. A ratio of lengths is unchanged by a common scale.
  double largest = 0.0;
  for (const PyValue& p : pts) largest = std::max({largest, std::fabs(x_of(p).as_float()), std::fabs(y_of(p).as_float())});
  for (const PyValue& c : P.tuple_items()) {
    if (!finite_float(c)) return plain;
    largest = std::max(largest, std::fabs(c.as_float()));
  }
  if (!(largest > 0.0) || !std::isfinite(largest)) return plain;
  const PyValue factor = num(std::ldexp(1.0, -std::ilogb(largest)));
  std::array<PyValue, 4> scaled;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    scaled[i] = tuple_of({TRY(py_mul(x_of(pts[i]), factor)), TRY(py_mul(y_of(pts[i]), factor))});
  }
  PyValue scaled_P = P;
  if (!P.tuple_items().empty()) scaled_P = tuple_of({TRY(py_mul(x_of(P), factor)), TRY(py_mul(y_of(P), factor))});
  bool again = false;
  return segment_check_at(scaled, status, scaled_P, factor, again);
}

// ---- point_segment_distance ----

namespace {

// The nearest point Q of the segment AB to P on the decimals: with
// d = B - A, Q is A where (P - A).d <= 0, B where it reaches |d|^2, and
// A + t d with t = (P - A).d / |d|^2 between them; the distance is |P - Q|.
template <class N>
void point_segment_values(ShownValues<N>& s) {
  const N px = s.number("px"), py = s.number("py");
  const N ax = s.number("x1"), ay = s.number("y1"), bx = s.number("x2"), by = s.number("y2");
  const N dx = bx - ax, dy = by - ay;
  const N along = (px - ax) * dx + (py - ay) * dy;
  const N length2 = dx * dx + dy * dy;
  N qx = ax, qy = ay;
  if (s.sign(along) > 0) {
    if (s.sign(along - length2) >= 0) {
      qx = bx;
      qy = by;
    } else {
      const N t = along / length2;
      qx = ax + t * dx;
      qy = ay + t * dy;
    }
  }
  s.value("distance", hypot2(px - qx, py - qy));
  s.value("qx", qx);
  s.value("qy", qy);
}

// The distance does not change when the point and the segment move together.
constexpr std::pair<std::string_view, int> kPointSegmentCoordinates[] = {{"px", 0}, {"py", 1}, {"x1", 0},
                                                                         {"y1", 1}, {"x2", 0}, {"y2", 1}};
constexpr std::string_view kPointSegmentMoves[] = {"distance"};
constexpr ShownMove kPointSegmentMove{kPointSegmentCoordinates, {}, kPointSegmentMoves};
// Whether two points are equal: both coordinates' differences exactly 0.
template <class N>
bool same_point(ShownCheck<N>& c, const std::array<N, 2>& a, const std::array<N, 2>& b) {
  const int x = c.sign(a[0] - b[0]), y = c.sign(a[1] - b[1]);
  return x == 0 && y == 0;
}

// The check's relation: the foot Q on the line AB and within the segment, the
// distance against |PQ|, in units of the larger of 1, |AB| and |PA|; the
// distance no more than the nearer endpoint's; and PQ perpendicular to AB
// for a foot inside, or for an endpoint the perpendicular's foot not inside
// the segment beyond it.
template <class N>
void point_segment_relation(ShownCheck<N>& c) {
  const std::array<N, 2> P{c.number("px"), c.number("py")};
  const std::array<N, 2> A{c.number("x1"), c.number("y1")};
  const std::array<N, 2> B{c.number("x2"), c.number("y2")};
  const std::array<N, 2> Q{c.output("qx"), c.output("qy")};
  const N d = c.output("distance");
  const N L = distance2(A, B);
  const N scale = larger(N(1.0), larger(L, distance2(P, A)));
  const N through = distance2(A, Q) + distance2(Q, B) - L;
  c.at_most(abs(orientation(A, B, Q)) / L + larger(N(0.0), through), N(kResidualThreshold) * scale);
  c.at_most(abs(d - distance2(P, Q)), N(kResidualThreshold) * scale);
  c.at_most(d, smaller(distance2(P, A), distance2(P, B)) * N(1.0 + 1e-10) + N(1e-300));
  // A foot within the rounding of an endpoint's 12 digits stands for it, as
  // the check takes the answer's.
  const auto within_rounding = [&](std::string_view x, std::string_view y) {
    const double qx = nearest_double(Q[0]), qy = nearest_double(Q[1]);
    const double ex = c.float_number(x), ey = c.float_number(y);
    return std::hypot(qx - ex, qy - ey) <= 5e-12 * (std::fabs(qx) + std::fabs(qy)) + 5e-12 * (std::fabs(ex) + std::fabs(ey));
  };
  bool at_a = same_point(c, Q, A);
  bool at_b = !at_a && same_point(c, Q, B);
  if (c.undecided()) return;
  if (!at_a && !at_b) {
    at_a = within_rounding("x1", "y1");
    at_b = !at_a && within_rounding("x2", "y2");
  }
  const N qpx = P[0] - Q[0], qpy = P[1] - Q[1];
  if (!at_a && !at_b) {
    return c.at_most(abs(qpx * (B[0] - A[0]) + qpy * (B[1] - A[1])), N(kResidualThreshold) * (L * scale));
  }
  const std::array<N, 2>& E = at_a ? B : A;
  c.at_most(qpx * (E[0] - Q[0]) + qpy * (E[1] - Q[1]), N(1e-10) * L * scale);
}

constexpr ShownFormulas kPointSegmentShown{point_segment_values<FloatBall>, point_segment_values<ExactNumber>,
                                           &kPointSegmentMove,
                                           {point_segment_relation<FloatBall>, point_segment_relation<ExactNumber>}};

}  // namespace

PyResult point_segment_distance(PyValue px, PyValue py, PyValue x1, PyValue y1, PyValue x2, PyValue y2) {
  // Each coordinate finite, as a float.
  const PyValue P = tuple_of({TRY(require_finite(px, text("px"))), TRY(require_finite(py, text("py")))});
  const PyValue fx1 = TRY(require_finite(x1, text("x1")));
  const PyValue fy1 = TRY(require_finite(y1, text("y1")));
  const PyValue fx2 = TRY(require_finite(x2, text("x2")));
  const PyValue fy2 = TRY(require_finite(y2, text("y2")));
  const PyValue A = tuple_of({fx1, fy1});
  const PyValue B = tuple_of({fx2, fy2});
  // A segment needs two distinct ends.
  if (py_eq(A, B)) return refuse(std::string(msg::segment_endpoints_coincide));
  // The segment's direction.
  const PyValue dx = TRY(py_sub(x_of(B), x_of(A)));
  const PyValue dy = TRY(py_sub(y_of(B), y_of(A)));
  // The parameter of the foot of the perpendicular.
  const PyValue along = TRY(py_add(TRY(py_mul(TRY(py_sub(x_of(P), x_of(A))), dx)),
                                   TRY(py_mul(TRY(py_sub(y_of(P), y_of(A))), dy))));
  const PyValue length2 = TRY(py_add(TRY(py_mul(dx, dx)), TRY(py_mul(dy, dy))));
  PyValue t;
  const int k = balancing_exponent(dx, dy);
  if (k != 0 && !std::isnormal(length2.as_float())) {
    // A segment so short that its squared length leaves the normal floats:
    // the same quotient on the direction scaled by 2^k, whose products are
    // 2^k and 2^2k times the plain ones, so that the quotient is scaled back
    // by 2^k.
    const PyValue ux = times_power_of_two(dx, k);
    const PyValue uy = times_power_of_two(dy, k);
    const PyValue unit_along = TRY(py_add(TRY(py_mul(TRY(py_sub(x_of(P), x_of(A))), ux)),
                                          TRY(py_mul(TRY(py_sub(y_of(P), y_of(A))), uy))));
    const PyValue unit_length2 = TRY(py_add(TRY(py_mul(ux, ux)), TRY(py_mul(uy, uy))));
    t = times_power_of_two(TRY(py_truediv(unit_along, unit_length2)), k);
  } else {
    t = TRY(py_truediv(along, length2));
  }
  // Clamped to [0, 1]: -0.0 and a NaN become 0.0.
  t = TRY(min2(num(1.0), TRY(max2(num(0.0), t))));
  // An endpoint answer is the endpoint itself.
  PyValue Q;
  if (TRY(lt(integer(0), t)) && TRY(lt(t, integer(1)))) {
    Q = tuple_of({TRY(py_add(x_of(A), TRY(py_mul(t, dx)))), TRY(py_add(y_of(A), TRY(py_mul(t, dy))))});
  } else if (py_eq(t, integer(0))) {
    Q = A;
  } else {
    Q = B;
  }
  const PyValue distance = TRY(dist(P, Q));
  // + 0.0 turns a coordinate of -0.0 into a plain zero.
  const PyValue qx = TRY(py_add(x_of(Q), num(0.0)));
  const PyValue qy = TRY(py_add(y_of(Q), num(0.0)));
  return result_dict({{"distance", distance}, {"qx", qx}, {"qy", qy}});
}

PyResult check_point_segment_distance(PyValue inputs, PyValue outputs) {
  // The points and the reported answer.
  const PyValue P = tuple_of({TRY(item(inputs, "px")), TRY(item(inputs, "py"))});
  const PyValue A = tuple_of({TRY(item(inputs, "x1")), TRY(item(inputs, "y1"))});
  const PyValue B = tuple_of({TRY(item(inputs, "x2")), TRY(item(inputs, "y2"))});
  const PyValue Q = tuple_of({TRY(item(outputs, "qx")), TRY(item(outputs, "qy"))});
  const PyValue d = TRY(item(outputs, "distance"));
  // The scale: the segment's length and P's distance from A, 1.0 at the least.
  const PyValue L = TRY(dist(A, B));
  const PyValue PA = TRY(dist(P, A));
  const std::array<PyValue, 3> scale_args{num(1.0), L, PA};
  const PyValue scale = TRY(py_min_max(scale_args, true));
  // How far Q lies off the line AB, and outside the segment.
  const PyValue off_line = TRY(py_truediv(TRY(py_abs(TRY(cross2(A, B, Q)))), TRY(py_mul(L, scale))));
  const PyValue through = TRY(py_sub(TRY(py_add(TRY(dist(A, Q)), TRY(dist(Q, B)))), L));
  const PyValue outside = TRY(py_truediv(TRY(max2(num(0.0), through)), scale));
  PyValue err = TRY(py_add(off_line, outside));
  // The reported distance against the distance to the reported point.
  const PyValue PQ = TRY(dist(P, Q));
  err = TRY(max2(err, TRY(py_truediv(TRY(py_abs(TRY(py_sub(d, PQ)))), scale))));
  // Never farther than the nearer endpoint.
  const PyValue nearer = TRY(min2(TRY(dist(P, A)), TRY(dist(P, B))));
  const PyValue limit = TRY(py_add(TRY(py_mul(nearer, TRY(py_add(integer(1), num(1e-10))))), num(1e-300)));
  if (TRY(lt(limit, d))) return num(1.0);
  const PyValue qpx = TRY(py_sub(x_of(P), x_of(Q)));
  const PyValue qpy = TRY(py_sub(y_of(P), y_of(Q)));
  // An endpoint of more than 12 digits is reported rounded: a point within
  // that rounding of an endpoint stands for it.
  const auto within_rounding = [&](const PyValue& X) {
    const std::optional<double> qx = float_operand(x_of(Q)), qy = float_operand(y_of(Q));
    const std::optional<double> ex = float_operand(x_of(X)), ey = float_operand(y_of(X));
    if (!qx || !qy || !ex || !ey) return false;
    return std::hypot(*qx - *ex, *qy - *ey) <= rounding_allowance(Q) + rounding_allowance(X);
  };
  bool at_a = py_eq(Q, A);
  bool at_b = !at_a && py_eq(Q, B);
  if (!at_a && !at_b) {
    at_a = within_rounding(A);
    at_b = !at_a && within_rounding(B);
  }
  // An interior answer: PQ perpendicular to AB.
  if (!at_a && !at_b) {
    const PyValue along = TRY(py_add(TRY(py_mul(qpx, TRY(py_sub(x_of(B), x_of(A))))),
                                     TRY(py_mul(qpy, TRY(py_sub(y_of(B), y_of(A)))))));
    return max2(err, TRY(py_truediv(TRY(py_abs(along)), TRY(py_mul(L, scale)))));
  }
  // An endpoint answer: the foot of the perpendicular must not lie inside
  // the segment, beyond that endpoint towards the other one.
  const PyValue E = at_a ? B : A;
  const PyValue toward = TRY(py_add(TRY(py_mul(qpx, TRY(py_sub(x_of(E), x_of(Q))))),
                                    TRY(py_mul(qpy, TRY(py_sub(y_of(E), y_of(Q)))))));
  const PyValue bound = TRY(py_mul(TRY(py_mul(num(1e-10), L)), scale));
  if (TRY(lt(bound, toward))) return num(1.0);
  return err;
}

// ---- farthest_pair ----

namespace {

// The largest math.dist over all pairs of float pairs, in the pairs' order
// with the solve's rule (the first pair, then a strictly greater one). A pair
// whose plain squared distance, on the coordinates scaled by one power of two
// so that the largest magnitude lies in [1, 2), is more than a relative 1e-12
// below the scaled square of the best distance so far cannot give a greater
// distance (the scaled norm is within two units in the last place of the exact
// one), so it is not measured. Scaling is exact except where it pushes a small
// coordinate below the normal range; such a point's pairs are always measured.
double farthest_distance_native(const std::vector<double>& xs, const std::vector<double>& ys) {
  const std::size_t n = xs.size();
  double largest = 0.0;
  for (std::size_t k = 0; k < n; ++k) largest = std::max({largest, std::fabs(xs[k]), std::fabs(ys[k])});
  const int e = largest > 0.0 ? std::ilogb(largest) : 0;
  std::vector<double> sx(n), sy(n);
  std::vector<bool> exact(n);
  for (std::size_t k = 0; k < n; ++k) {
    sx[k] = std::ldexp(xs[k], -e);
    sy[k] = std::ldexp(ys[k], -e);
    const auto kept = [](double c, double scaled) { return c == 0.0 || std::fabs(scaled) >= kSmallestNormal; };
    exact[k] = kept(xs[k], sx[k]) && kept(ys[k], sy[k]);
  }
  double best = 0.0, best_scaled_square = 0.0;
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!first && best_scaled_square > 0x1p-1000 && exact[i] && exact[j]) {
        const double dx = sx[i] - sx[j], dy = sy[i] - sy[j];
        if ((dx * dx + dy * dy) * (1.0 + 1e-12) < best_scaled_square) continue;
      }
      const double d = norm_of_two(std::fabs(xs[i] - xs[j]), std::fabs(ys[i] - ys[j]));
      if (first || best < d) {
        best = d;
        const double scaled = std::ldexp(d, -e);
        best_scaled_square = scaled * scaled;
      }
      first = false;
    }
  }
  return best;
}

}  // namespace

namespace {

// The points of a set, each repeated point once (its first), in the order of
// the floats by x, then y: equal floats are one decimal.
std::vector<std::size_t> distinct_by_x(const std::vector<FloatPoint>& p) {
  std::vector<std::size_t> order(p.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return p[a].x < p[b].x || (p[a].x == p[b].x && (p[a].y < p[b].y || (p[a].y == p[b].y && a < b)));
  });
  order.erase(std::unique(order.begin(), order.end(),
                          [&](std::size_t a, std::size_t b) { return p[a].x == p[b].x && p[a].y == p[b].y; }),
              order.end());
  return order;
}

// The points of a set that may be corners of its convex hull on the
// decimals, in the order of the floats by x, then y: the monotone chains of
// Andrew's algorithm, dropping a point only where the turn it makes is
// certainly the wrong one on the decimals. On the coordinates scaled by the
// power of two that brings the largest into [1, 2) (exact, but for the
// subnormals' spacing), each lies within a unit in its last place (2^-52) of
// its decimal, which bounds the orientation's distance from the decimals'
// (see the bound below). A dropped point lies strictly inside
// a chord of two points of the set on the chain's side, within its span in
// x, so no corner of the hull is dropped, and the farthest pair, which are
// corners, are among the points kept. Repeated points are kept once.
std::vector<std::size_t> hull_candidates(const std::vector<FloatPoint>& p) {
  const double largest = largest_of(p);
  const double unit = largest > 0.0 ? std::ldexp(1.0, -std::ilogb(largest)) : 1.0;
  const std::vector<std::size_t> order = distinct_by_x(p);
  if (order.size() < 3) return order;
  const auto clockwise = [&](std::size_t a, std::size_t b, std::size_t c) {
    const double ax = p[a].x * unit, ay = p[a].y * unit;
    const double ux = p[b].x * unit - ax, uy = p[b].y * unit - ay;
    const double vx = p[c].x * unit - ax, vy = p[c].y * unit - ay;
    const double first = ux * vy, second = uy * vx;
    // Each difference within e = 2^-50 of the decimals' (two coordinates
    // and its own rounding), so each product within e of the sum of its
    // factors' magnitudes and e^2, and each product and the difference
    // rounded once.
    const double bound = 0x1p-49 * (std::fabs(ux) + std::fabs(uy) + std::fabs(vx) + std::fabs(vy)) +
                         0x1p-51 * (std::fabs(first) + std::fabs(second)) + 0x1p-98 + 0x1p-1000;
    return first - second < -bound;
  };
  std::vector<bool> kept(p.size(), false);
  for (const int side : {1, -1}) {
    std::vector<std::size_t> chain;
    for (const std::size_t k : order) {
      while (chain.size() >= 2 && (side > 0 ? clockwise(chain[chain.size() - 2], chain.back(), k)
                                            : clockwise(k, chain.back(), chain[chain.size() - 2]))) {
        chain.pop_back();
      }
      chain.push_back(k);
    }
    for (const std::size_t k : chain) kept[k] = true;
  }
  std::vector<std::size_t> out;
  for (const std::size_t k : order) {
    if (kept[k]) out.push_back(k);
  }
  return out;
}

// The pairs of the hull's candidates whose distance on the decimals may be
// the largest: those whose float distance plus its error reaches the largest
// float distance less its error. A pair whose plain square, on the scaled
// coordinates, lies a relative 2^-30 below the square of that bound less
// twice the largest error so far cannot reach it (the float distance is
// within 2^-40 of the plain root).
std::vector<std::pair<std::size_t, std::size_t>> farthest_contenders(const std::vector<FloatPoint>& p,
                                                                     const std::vector<std::size_t>& h) {
  const double size = largest_of(p);
  const PairDistances distance(size);
  const double unit = size > 0.0 ? std::ldexp(1.0, -std::ilogb(size)) : 1.0;
  double low = 0.0, skip_square = 0.0;
  std::vector<std::pair<std::size_t, std::size_t>> near;
  const auto raise = [&](double bound) {
    low = bound;
    // A pair of distance d' at most low has an error of at most E =
    // distance_error(size, low); below low - 2 E it cannot reach low.
    const double skip = std::max(0.0, (low - 2.0 * distance_error(size, low)) * unit);
    skip_square = skip * skip * (1.0 - 0x1p-30);
  };
  // A first bound from a pair found in two passes (the farthest from the
  // first candidate, then the farthest from that one), most often the
  // farthest pair itself, so that the scan below skips most pairs at once.
  if (!h.empty()) {
    const auto farthest_from = [&](std::size_t i) {
      std::size_t best = i;
      double most = -1.0;
      for (const std::size_t k : h) {
        const double d = distance(p[i], p[k]);
        if (d > most) {
          most = d;
          best = k;
        }
      }
      return best;
    };
    const std::size_t j = farthest_from(h.front());
    const std::size_t k = farthest_from(j);
    if (j != k) {
      const double d = distance(p[j], p[k]);
      raise(std::max(0.0, d - pair_error(p[j], p[k], d)));
    }
  }
  // The candidates' coordinates scaled, side by side, for the skip test.
  std::vector<double> hx(h.size()), hy(h.size());
  for (std::size_t a = 0; a < h.size(); ++a) {
    hx[a] = p[h[a]].x * unit;
    hy[a] = p[h[a]].y * unit;
  }
  for (std::size_t a = 0; a < h.size(); ++a) {
    const double ax = hx[a], ay = hy[a];
    for (std::size_t b = a + 1; b < h.size(); ++b) {
      const double dx = ax - hx[b], dy = ay - hy[b];
      if (dx * dx + dy * dy < skip_square) continue;
      const FloatPoint &u = p[h[a]], &v = p[h[b]];
      const double d = distance(u, v);
      const double err = pair_error(u, v, d);
      if (d + err < low) continue;
      near.emplace_back(std::min(h[a], h[b]), std::max(h[a], h[b]));
      if (d - err > low) raise(d - err);
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const auto& [i, j] : near) {
    const double d = distance(p[i], p[j]);
    if (!(d + pair_error(p[i], p[j], d) < low)) out.emplace_back(i, j);
  }
  return out;
}

// The largest distance on the decimals: the largest exact squared distance
// of the pairs that may hold it, and its root; 0 for a set of one point
// repeated.
template <class N>
void farthest_pair_values(ShownValues<N>& s) {
  const std::vector<FloatPoint> f = float_points_of(s.floats2("points"));
  if (f.size() < 2) return;
  for (const FloatPoint& q : f) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
  }
  const std::vector<std::size_t> h = hull_candidates(f);
  if (h.size() < 2) return s.value("distance", N(0.0));
  const std::vector<std::pair<std::size_t, std::size_t>> contenders = farthest_contenders(f, h);
  if (contenders.empty()) return;
  KeptPoints<N> p(s, "points");
  const auto square = [&](const std::pair<std::size_t, std::size_t>& ij) {
    return squared_distance(p[ij.first], p[ij.second]);
  };
  N most = square(contenders.front());
  for (std::size_t k = 1; k < contenders.size(); ++k) most = larger(most, square(contenders[k]));
  s.value("distance", sqrt(most));
}

// The check's relation: the distance against the root of the largest
// squared distance over every pair of the input points, relative to that
// root (kept off zero). Repeats add no distance, so the pairs are those of
// the distinct points, and the float filter keeps every pair whose distance
// on the decimals may be the largest: no list of all pairs is made.
template <class N>
void farthest_pair_relation(ShownCheck<N>& c) {
  const std::vector<FloatPoint> f = float_points_of(c.floats2("points"));
  for (const FloatPoint& q : f) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return c.holds(false);
  }
  if (f.size() < 2) return c.holds(false);
  const std::vector<std::size_t> distinct = distinct_by_x(f);
  N best(0.0);
  if (distinct.size() >= 2) {
    const std::vector<std::pair<std::size_t, std::size_t>> pairs = farthest_contenders(f, distinct);
    if (pairs.empty()) return c.holds(false);
    KeptPoints<N> p(c, "points");
    N most = squared_distance(p[pairs.front().first], p[pairs.front().second]);
    for (std::size_t k = 1; k < pairs.size(); ++k) most = larger(most, squared_distance(p[pairs[k].first], p[pairs[k].second]));
    best = sqrt(most);
  }
  c.at_most(abs(c.output("distance") - best), N(kResidualThreshold) * larger(best, N(1e-300)));
}

constexpr ShownFormulas kFarthestPairShown{farthest_pair_values<FloatBall>, farthest_pair_values<ExactNumber>,
                                           &kPointSetMove,
                                           {farthest_pair_relation<FloatBall>, farthest_pair_relation<ExactNumber>}};

PyResult farthest_pair_of(const PyValue& pts);

}  // namespace

PyResult farthest_pair(PyValue points) {
  // Between 2 and 5000 points.
  const PyValue pts = TRY(read_points_2d(points, text("points"), kFarthestPoints));
  return farthest_pair_of(pts);
}

namespace {

PyResult farthest_pair_of(const PyValue& pts) {
  // The farthest pair are hull vertices; one or two distinct points are
  // their own candidates.
  const PyValue distinct = TRY(distinct_set(pts));
  PyValue candidates;
  if (TRY(le(integer(3), TRY(py_len(distinct))))) {
    candidates = TRY(monotone_chain_hull(pts));
  } else {
    candidates = TRY(py_sorted(distinct));
  }
  // The largest distance over all pairs of candidates, or 0.0 for no
  // pair. The pairs are taken one at a time, never as a list, so a hull of any
  // size the input allows is answered (a list of the pairs of 4,473 or more
  // hull vertices would exceed the runtime's limit on combinations); the
  // distances count no work, so the comparisons are the only work steps.
  const std::vector<PyValue>& c = candidates.list_items();
  const std::size_t h = c.size();
  if (h >= 2) {
    if (const auto xy = float_pairs(c); xy && take_work(min_max_steps(static_cast<std::uint64_t>(h) * (h - 1) / 2))) {
      const double d = farthest_distance_native((*xy)[0], (*xy)[1]);
      if (!std::isfinite(d)) return refuse_beyond_float("points", "distance", msg::distance_bound);
      return result_dict({{"distance", num(d)}});
    }
  }
  PyValue D = num(0.0);
  bool first = true;
  for (std::size_t i = 0; i < h; ++i) {
    for (std::size_t j = i + 1; j < h; ++j) {
      const PyValue d = TRY(dist(c[i], c[j]));
      if (first || TRY(lt(D, d))) D = d;
      first = false;
    }
  }
  // Two points farther apart than the largest float: no distance to give.
  if (!std::isfinite(D.as_float())) return refuse_beyond_float("points", "distance", msg::distance_bound);
  return result_dict({{"distance", D}});
}

}  // namespace

PyResult check_farthest_pair(PyValue inputs, PyValue outputs) {
  // The points, read as the solve reads them.
  const PyValue pts = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), kFarthestPoints));
  // Brute force over every pair of input points, repeats included; the
  // largest square is found pair by pair, so 5000 points need no list of 12.5
  // million squares.
  const PyValue best = TRY(extreme_pair_distance(pts, true));
  // The difference relative to the true distance, kept off zero.
  const PyValue diff = TRY(py_abs(TRY(py_sub(TRY(item(outputs, "distance")), best))));
  return py_truediv(diff, TRY(max2(best, num(1e-300))));
}

// ---- point_in_polygon ----

namespace {

// The location of P on the decimals: on an edge where P is collinear with
// its ends and inside their box; else inside where the ray towards +x
// crosses the edges an odd number of times, an edge counted where one end
// lies above P and the other not (half-open in y) and it crosses P's height
// to the right of P.
template <class N>
void point_in_polygon_values(ShownValues<N>& s) {
  const N X = s.number("px"), Y = s.number("py");
  const std::vector<std::array<N, 2>> v = s.points2("points");
  if (v.size() < 3) return;
  bool inside = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::array<N, 2>& a = v[i];
    const std::array<N, 2>& b = v[(i + 1) % v.size()];
    const N ex = b[0] - a[0], ey = b[1] - a[1];
    const N ux = X - a[0], uy = Y - a[1];
    if (s.sign(ex * uy - ey * ux) == 0 && s.sign(ux * (X - b[0])) <= 0 && s.sign(uy * (Y - b[1])) <= 0) {
      s.label("location", "boundary");
      return;
    }
    const int a_above = s.sign(-uy), b_above = s.sign(b[1] - Y);
    if ((a_above > 0) == (b_above > 0)) continue;
    // X < a.x + (Y - a.y) (b.x - a.x) / (b.y - a.y), multiplied out by the
    // sign of b.y - a.y.
    if (s.sign(ey * (a[0] - X) + uy * ex) * s.sign(ey) > 0) inside = !inside;
  }
  s.label("location", inside ? "inside" : "outside");
}

constexpr ShownFormulas kPointInPolygonShown{point_in_polygon_values<FloatBall>, point_in_polygon_values<ExactNumber>};

}  // namespace

PyResult point_in_polygon(PyValue px, PyValue py, PyValue points) {
  // The polygon first, so that a bad polygon is reported even when the
  // point is bad too.
  const PyValue pts = TRY(read_points_2d(points, text("points"), integer(3), PyValue::none()));
  TRY(validate_polygon(pts, text("points")));
  // The point, each coordinate finite.
  const PyValue P = tuple_of({TRY(require_finite(px, text("px"))), TRY(require_finite(py, text("py")))});
  const PyValue n = TRY(py_len(pts));
  const std::vector<PyValue>& v = pts.list_items();
  const std::int64_t count = n.as_int();
  // Every vertex and every point of every edge is boundary, exactly.
  for (std::int64_t i = 0; i < count; ++i) {
    const PyValue& a = v[static_cast<std::size_t>(i)];
    const PyValue b = TRY(py_getitem(pts, TRY(wrapped(i, 1, n))));
    if (py_truthy(TRY(on_segment(P, a, b)))) return result_dict({{"location", text("boundary")}});
  }
  // The point's coordinates as exact fractions.
  const PyValue X = TRY(to_fraction(x_of(P)));
  const PyValue Y = TRY(to_fraction(y_of(P)));
  bool inside = false;
  // Even-odd rule on the ray towards +x, half-open in y: an end at the
  // point's height counts as below, so horizontal edges never count.
  for (std::int64_t i = 0; i < count; ++i) {
    const PyValue& va = v[static_cast<std::size_t>(i)];
    const PyValue vb = TRY(py_getitem(pts, TRY(wrapped(i, 1, n))));
    const PyValue ax = TRY(to_fraction(x_of(va))), ay = TRY(to_fraction(y_of(va)));
    const PyValue bx = TRY(to_fraction(x_of(vb))), by = TRY(to_fraction(y_of(vb)));
    const bool a_above = TRY(lt(Y, ay));
    const bool b_above = TRY(lt(Y, by));
    if (a_above == b_above) continue;
    // Where the edge crosses the point's height; by != ay here.
    const PyValue product = TRY(py_mul(TRY(py_sub(Y, ay)), TRY(py_sub(bx, ax))));
    const PyValue xc = TRY(py_add(ax, TRY(py_truediv(product, TRY(py_sub(by, ay))))));
    // A crossing to the right of the point flips the answer.
    if (TRY(lt(X, xc))) inside = !inside;
  }
  return result_dict({{"location", text(inside ? "inside" : "outside")}});
}

PyResult check_point_in_polygon(PyValue inputs, PyValue outputs) {
  // The polygon is not validated again.
  const PyValue pts = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), integer(3), PyValue::none()));
  const PyValue ipx = TRY(item(inputs, "px"));
  const PyValue ipy = TRY(item(inputs, "py"));
  // The point's coordinates as exact fractions.
  const PyValue X = TRY(to_fraction(ipx));
  const PyValue Y = TRY(to_fraction(ipy));
  const PyValue location = TRY(item(outputs, "location"));
  const PyValue n = TRY(py_len(pts));
  const std::vector<PyValue>& v = pts.list_items();
  const std::int64_t count = n.as_int();
  // Every edge is tested before the answers are looked at.
  const PyValue point = tuple_of({ipx, ipy});
  std::vector<PyValue> on_edges;
  on_edges.reserve(v.size());
  for (std::int64_t i = 0; i < count; ++i) {
    const PyValue b = TRY(py_getitem(pts, TRY(wrapped(i, 1, n))));
    on_edges.push_back(TRY(on_segment(point, v[static_cast<std::size_t>(i)], b)));
  }
  for (const PyValue& on : on_edges) {
    if (py_truthy(on)) return truth(py_eq(location, text("boundary")));
  }
  // The winding number, exactly, on the vertices relative to the point.
  PyValue w = integer(0);
  const PyValue zero = integer(0);
  for (std::int64_t i = 0; i < count; ++i) {
    const PyValue& va = v[static_cast<std::size_t>(i)];
    const PyValue vb = TRY(py_getitem(pts, TRY(wrapped(i, 1, n))));
    const PyValue ax = TRY(py_sub(TRY(to_fraction(x_of(va))), X));
    const PyValue ay = TRY(py_sub(TRY(to_fraction(y_of(va))), Y));
    const PyValue bx = TRY(py_sub(TRY(to_fraction(x_of(vb))), X));
    const PyValue by = TRY(py_sub(TRY(to_fraction(y_of(vb))), Y));
    const PyValue c = TRY(py_sub(TRY(py_mul(ax, by)), TRY(py_mul(bx, ay))));
    // An upward edge with the point strictly left of it.
    if (TRY(le(ay, zero)) && TRY(lt(zero, by)) && TRY(lt(zero, c))) {
      w = TRY(py_add(w, integer(1)));
      // A downward edge with the point strictly right of it.
    } else if (TRY(le(by, zero)) && TRY(lt(zero, ay)) && TRY(lt(c, zero))) {
      w = TRY(py_sub(w, integer(1)));
    }
  }
  // Inside exactly where the winding number is not zero.
  const bool wound = !py_eq(w, zero);
  return truth(py_eq(location, text(wound ? "inside" : "outside")));
}

// ---- closest_pair ----

namespace {

// The smallest distance on the decimals: the least squared distance of the
// pairs that may hold it (closest_contenders, on the points' floats), taken
// exactly, and its root.
template <class N>
void closest_pair_values(ShownValues<N>& s) {
  const std::vector<FloatPoint> f = float_points_of(s.floats2("points"));
  const auto contenders = closest_contenders(f);
  if (!contenders) return;
  KeptPoints<N> p(s, "points");
  const auto square = [&](const std::pair<std::size_t, std::size_t>& ij) {
    return pair_square(p[ij.first], p[ij.second], f[ij.first], f[ij.second]);
  };
  N least = square(contenders->front());
  for (std::size_t k = 1; k < contenders->size(); ++k) least = smaller(least, square((*contenders)[k]));
  s.value("distance", sqrt(least));
}

// The check's relation: the least squared distance over every pair of the
// input points (the pairs the float filter keeps as those that may hold it);
// a repeated point asks for a distance of exactly 0, any other least one for
// the distance against its root, relative to that root (kept off zero).
template <class N>
void closest_pair_relation(ShownCheck<N>& c) {
  const std::vector<FloatPoint> f = float_points_of(c.floats2("points"));
  const auto pairs = closest_contenders(f);
  if (!pairs) return c.holds(false);
  KeptPoints<N> p(c, "points");
  const auto square = [&](const std::pair<std::size_t, std::size_t>& ij) {
    return pair_square(p[ij.first], p[ij.second], f[ij.first], f[ij.second]);
  };
  N least = square(pairs->front());
  for (std::size_t k = 1; k < pairs->size(); ++k) least = smaller(least, square((*pairs)[k]));
  const int repeated = c.sign(least);
  if (c.undecided()) return;
  const N distance = c.output("distance");
  if (repeated == 0) return c.near(distance, N(0.0), 0.0);
  const N best = sqrt(least);
  c.at_most(abs(distance - best), N(kResidualThreshold) * larger(best, N(1e-300)));
}

constexpr ShownFormulas kClosestPairShown{closest_pair_values<FloatBall>, closest_pair_values<ExactNumber>,
                                          &kPointSetMove,
                                          {closest_pair_relation<FloatBall>, closest_pair_relation<ExactNumber>}};

}  // namespace


namespace {

PyResult closest_pair_of(const PyValue& pts);

}  // namespace

PyResult closest_pair(PyValue points) {
  // Between 2 and 2000 points.
  const PyValue pts = TRY(read_points_2d(points, text("points"), kClosestPoints));
  return closest_pair_of(pts);
}

namespace {

PyResult closest_pair_of(const PyValue& pts) {
  // By x, then y; stable.
  const PyValue sorted_pts = TRY(py_sorted(pts));
  const std::vector<PyValue>& P = sorted_pts.list_items();
  const auto n = static_cast<std::int64_t>(P.size());
  // No pair measured yet.
  PyValue best = num(std::numeric_limits<double>::infinity());
  // Each scan ends at the first x-gap of at least the best distance so far;
  // the first pair is always measured, since no gap reaches infinity.
  for (std::int64_t i = 0; i < n; ++i) {
    const PyValue& xi = x_of(P[static_cast<std::size_t>(i)]);
    const PyValue& yi = y_of(P[static_cast<std::size_t>(i)]);
    const std::int64_t from = TRY(py_add(integer(i), integer(1))).as_int();
    for (std::int64_t j = from; j < n; ++j) {
      const PyValue& pj = P[static_cast<std::size_t>(j)];
      // Never negative: P is sorted by x.
      const PyValue dx = TRY(py_sub(x_of(pj), xi));
      if (TRY(le(best, dx))) break;
      const PyValue d = TRY(hypot(dx, TRY(py_sub(y_of(pj), yi))));
      if (TRY(lt(d, best))) best = d;
    }
  }
  // Every pair farther apart than the largest float: no distance to give.
  if (!std::isfinite(best.as_float())) return refuse_beyond_float("points", "distance", msg::distance_bound);
  return result_dict({{"distance", best}});
}

}  // namespace

PyResult check_closest_pair(PyValue inputs, PyValue outputs) {
  // The points, read as the solve reads them.
  const PyValue pts = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), kClosestPoints));
  // Brute force over every pair, on squared distances.
  const PyValue best = TRY(extreme_pair_distance(pts, false));
  const PyValue distance = TRY(item(outputs, "distance"));
  // A repeated point: the answer must be exactly 0.
  if (py_eq(best, integer(0))) return py_float(truth(!py_eq(distance, integer(0))));
  // The difference relative to the true distance, kept off zero.
  const PyValue diff = TRY(py_abs(TRY(py_sub(distance, best))));
  return py_truediv(diff, TRY(max2(best, num(1e-300))));
}

// ---- nearest_neighbor ----

namespace {

// Whether the squared distances of the candidates from (qx, qy) leave the
// range where they compare the distances faithfully: a difference that
// overflows, or a candidate other than the query point itself whose plain
// square lies outside [2^-1000, 2^1020] (where the squares overflow, or
// underflow and lose their digits, down to ties at 0.0; the margins keep the
// power's own square, within a unit in the last place of the plain one, in
// range). Then the search and the check compare the candidates' scaled norms
// instead (math.hypot of the differences), which keep the order of the
// distances at any magnitude.
bool nearest_by_norms(double qx, double qy, const PyValue& pts) {
  for (const PyValue& p : pts.list_items()) {
    const double dx = x_of(p).as_float() - qx, dy = y_of(p).as_float() - qy;
    if (dx == 0.0 && dy == 0.0) continue;
    const double plain = dx * dx + dy * dy;
    if (!(plain >= 0x1p-1000 && plain <= 0x1p1020)) return true;
  }
  return false;
}

// The measure of candidate p from (qx, qy): its squared distance, with the
// solve's operations in its order (two differences, each squared by the power,
// then their sum), or its scaled norm (the two differences, then their
// math.hypot, which counts no step).
PyResult nearest_measure(const PyValue& p, const PyValue& qx, const PyValue& qy, bool by_norms) {
  if (by_norms) {
    const PyValue dx = TRY(py_sub(x_of(p), qx));
    const PyValue dy = TRY(py_sub(y_of(p), qy));
    return hypot(dx, dy);
  }
  const PyValue dx2 = TRY(squared(TRY(py_sub(x_of(p), qx))));
  const PyValue dy2 = TRY(squared(TRY(py_sub(y_of(p), qy))));
  return py_add(dx2, dy2);
}
// Its work: the two differences, and the sum of the squares.
constexpr std::uint64_t nearest_measure_steps(bool by_norms) {
  return by_norms ? 2 * kOperatorSteps : kPairSquareSteps;
}

// The measure of each candidate natively, the same float as nearest_measure
// gives: the squared distance with the runtime's power, or the scaled norm.
// Nothing unless every candidate is a float pair.
std::optional<std::vector<double>> nearest_measures(const PyValue& pts, double qx, double qy, bool by_norms) {
  if (!native_stretches) return std::nullopt;
  const std::vector<PyValue>& p = pts.list_items();
  std::vector<double> m;
  m.reserve(p.size());
  for (const PyValue& v : p) {
    if (!is_float_pair(v)) return std::nullopt;
    const double dx = x_of(v).as_float() - qx, dy = y_of(v).as_float() - qy;
    m.push_back(by_norms ? norm_of_two(std::fabs(dx), std::fabs(dy)) : float_square(dx) + float_square(dy));
  }
  return m;
}

// The position of the first smallest measure: min over the positions with the
// key (measure, position), whose comparisons replace the best only by a
// strictly smaller measure (an equal one loses on its later position).
std::size_t first_smallest(const std::vector<double>& m) {
  std::size_t best = 0;
  for (std::size_t k = 1; k < m.size(); ++k) {
    if (m[k] < m[best]) best = k;
  }
  return best;
}

// ---- the nearest candidate on the decimals ----
//
// The search compares the floats' distances (see "distances on the
// decimals"): candidates within their error of the smallest may be taken in
// the wrong order. The nearest candidate is the one of the smallest exact
// squared distance among those that may be the nearest, the earliest of
// equals.

// The candidates whose distance from q on the decimals may be the smallest,
// in their order: those whose float distance less its error does not pass
// the upper bound of the float nearest's. Nothing for no candidates or a
// point that is not finite.
std::vector<std::size_t> nearest_contenders(const std::vector<FloatPoint>& p, const FloatPoint& q) {
  if (p.empty() || !std::isfinite(q.x) || !std::isfinite(q.y)) return {};
  for (const FloatPoint& v : p) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return {};
  }
  const PairDistances measure(std::max(largest_of(p), magnitude_of(q)));
  std::vector<double> d, err;
  d.reserve(p.size());
  err.reserve(p.size());
  for (const FloatPoint& v : p) {
    d.push_back(measure(v, q));
    err.push_back(pair_error(v, q, d.back()));
  }
  std::size_t found = 0;
  for (std::size_t k = 1; k < d.size(); ++k) {
    if (d[k] < d[found]) found = k;
  }
  const double reach = d[found] + err[found];
  std::vector<std::size_t> contenders;
  for (std::size_t k = 0; k < d.size(); ++k) {
    if (!(d[k] - err[k] > reach)) contenders.push_back(k);
  }
  return contenders;
}

// The earliest nearest candidate on the decimals, by the exact squares of
// the contenders' distances; nothing where a point has no decimals.
std::optional<std::size_t> nearest_on_decimals(double qx, double qy, const PyValue& pts) {
  const std::optional<std::vector<FloatPoint>> p = float_points(pts);
  if (!p) return std::nullopt;
  const FloatPoint q{qx, qy};
  const std::vector<std::size_t> contenders = nearest_contenders(*p, q);
  if (contenders.size() <= 1) {
    if (contenders.empty()) return std::nullopt;
    return contenders.front();
  }
  // The squares on the decimals, exactly.
  const auto decimal = [](double v) -> std::optional<ExactNumber> {
    auto x = exact_of(num(v));
    if (x.is_error()) return std::nullopt;
    return ExactNumber(x.release_value());
  };
  const std::optional<ExactNumber> qx_ = decimal(q.x), qy_ = decimal(q.y);
  if (!qx_ || !qy_) return std::nullopt;
  const auto square = [&](std::size_t k) -> std::optional<ExactNumber> {
    if ((*p)[k].x == q.x && (*p)[k].y == q.y) return ExactNumber(0);
    const std::optional<ExactNumber> x = decimal((*p)[k].x), y = decimal((*p)[k].y);
    if (!x || !y) return std::nullopt;
    return squared_distance(std::array<ExactNumber, 2>{*x, *y}, std::array<ExactNumber, 2>{*qx_, *qy_});
  };
  std::size_t best = contenders.front();
  std::optional<ExactNumber> least = square(best);
  if (!least) return std::nullopt;
  for (std::size_t k = 1; k < contenders.size(); ++k) {
    const std::optional<ExactNumber> d2 = square(contenders[k]);
    if (!d2) return std::nullopt;
    if ((*d2 - *least).sign() < 0) {
      best = contenders[k];
      least = d2;
    }
  }
  return best;
}

// The nearest candidate on the decimals (nearest_contenders, then the exact
// squares), the index from 1, its distance and its own coordinates.
template <class N>
void nearest_neighbor_values(ShownValues<N>& s) {
  const std::vector<FloatPoint> f = float_points_of(s.floats2("points"));
  const FloatPoint fq{s.float_number("px"), s.float_number("py")};
  const std::vector<std::size_t> contenders = nearest_contenders(f, fq);
  if (contenders.empty()) return;
  KeptPoints<N> p(s, "points");
  const std::array<N, 2> q{s.number("px"), s.number("py")};
  std::size_t best = contenders.front();
  N least = pair_square(p[best], q, f[best], fq);
  for (std::size_t k = 1; k < contenders.size(); ++k) {
    const N d2 = pair_square(p[contenders[k]], q, f[contenders[k]], fq);
    if (s.sign(d2 - least) < 0) {
      best = contenders[k];
      least = d2;
    }
  }
  s.decision("index", static_cast<std::int64_t>(best) + 1);
  s.value("distance", sqrt(least));
  s.value("nx", p[best][0]);
  s.value("ny", p[best][1]);
}

constexpr std::pair<std::string_view, int> kQueryPoint[] = {{"px", 0}, {"py", 1}};
constexpr std::pair<std::string_view, int> kCandidates[] = {{"points", 2}};
constexpr ShownMove kNearestMove{kQueryPoint, kCandidates, kDistanceMoves};
// The check's relation: the reported index a position of the list, the
// reported coordinates that candidate's own, its squared distance the
// smallest and the earliest of the smallest (against the candidates the
// float filter keeps as those that may be the nearest: every other one is
// farther than the nearest of them), and the distance against its root.
template <class N>
void nearest_neighbor_relation(ShownCheck<N>& c) {
  const std::vector<FloatPoint> f = float_points_of(c.floats2("points"));
  const FloatPoint fq{c.float_number("px"), c.float_number("py")};
  const PyValue& index = c.shown_value("index");
  if (!index.is_int() || index.as_int() < 1 || index.as_int() > static_cast<std::int64_t>(f.size())) {
    return c.holds(false);
  }
  const auto i = static_cast<std::size_t>(index.as_int() - 1);
  KeptPoints<N> p(c, "points");
  c.near(c.output("nx"), p[i][0], 0.0);
  c.near(c.output("ny"), p[i][1], 0.0);
  const std::array<N, 2> q{c.number("px"), c.number("py")};
  const N own = pair_square(p[i], q, f[i], fq);
  const std::vector<std::size_t> contenders = nearest_contenders(f, fq);
  if (contenders.empty()) return c.holds(false);
  for (const std::size_t k : contenders) {
    if (k == i) continue;
    const int side = c.sign(pair_square(p[k], q, f[k], fq) - own);
    if (c.undecided()) return;
    c.holds(side > 0 || (side == 0 && k > i));
  }
  c.close(c.output("distance"), sqrt(own));
}

constexpr ShownFormulas kNearestShown{nearest_neighbor_values<FloatBall>, nearest_neighbor_values<ExactNumber>,
                                      &kNearestMove,
                                      {nearest_neighbor_relation<FloatBall>, nearest_neighbor_relation<ExactNumber>}};

}  // namespace

namespace {

// The answer for position i: the distance is math.dist's, not the root of
// the squared distance.
PyResult nearest_answer(const PyValue& q, const PyValue& pts, const PyValue& i) {
  const PyValue nearest = TRY(py_getitem(pts, i));
  const PyValue index = TRY(py_add(i, integer(1)));
  const PyValue distance = TRY(dist(q, nearest));
  // The nearest candidate farther away than the largest float: no distance.
  if (!std::isfinite(distance.as_float())) return refuse_beyond_float("points", "distance", msg::distance_bound);
  return result_dict({{"index", index}, {"distance", distance}, {"nx", x_of(nearest)}, {"ny", y_of(nearest)}});
}

}  // namespace

namespace {

PyResult nearest_neighbor_counted(PyValue px, PyValue py, PyValue points);

}  // namespace

PyResult nearest_neighbor(PyValue px, PyValue py, PyValue points) {
  PyValue answer = TRY(nearest_neighbor_counted(px, py, points));
  PyResult read = frame::uncounted([&]() -> PyResult {
    const PyValue qx = TRY(require_finite(px, text("px")));
    const PyValue qy = TRY(require_finite(py, text("py")));
    const PyValue pts = TRY(read_points_2d(points, text("points"), integer(1), integer(100000)));
    return tuple_of({qx, qy, pts});
  });
  if (read.is_error()) return answer;
  const PyValue qxy = read.release_value();
  const std::vector<PyValue>& q = qxy.tuple_items();
  // Candidates the floats may have taken in the wrong order: the earliest
  // nearest on the decimals, whose values the shown values settle.
  if (const std::optional<std::size_t> exact = nearest_on_decimals(q[0].as_float(), q[1].as_float(), q[2])) {
    const PyValue index = integer(static_cast<std::int64_t>(*exact) + 1);
    if (!py_eq(TRY(item(answer, "index")), index)) {
      const PyValue& nearest = q[2].list_items()[*exact];
      const PyValue distance = TRY(dist(tuple_of({q[0], q[1]}), nearest));
      answer = result_dict({{"index", index}, {"distance", distance}, {"nx", x_of(nearest)}, {"ny", y_of(nearest)}});
    }
  }
  return answer;
}

namespace {

PyResult nearest_neighbor_counted(PyValue px, PyValue py, PyValue points) {
  // The query point, each coordinate finite.
  const PyValue qx = TRY(require_finite(px, text("px")));
  const PyValue qy = TRY(require_finite(py, text("py")));
  const PyValue q = tuple_of({qx, qy});
  // Between 1 and 100000 candidates.
  const PyValue pts = TRY(read_points_2d(points, text("points"), integer(1), integer(100000)));
  const bool by_norms = nearest_by_norms(qx.as_float(), qy.as_float(), pts);
  const auto n = static_cast<std::size_t>(TRY(py_len(pts)).as_int());
  // Natively: per position the key's two differences and their sum, then
  // min's comparison of each key after the first.
  if (const auto m = nearest_measures(pts, qx.as_float(), qy.as_float(), by_norms);
      m && take_work(nearest_measure_steps(by_norms) * static_cast<std::uint64_t>(n) + min_max_steps(n))) {
    return nearest_answer(q, pts, integer(static_cast<std::int64_t>(first_smallest(*m))));
  }
  std::vector<PyValue> positions;
  positions.reserve(n);
  for (std::size_t k = 0; k < n; ++k) positions.push_back(integer(static_cast<std::int64_t>(k)));
  // The key of position k: (squared distance of candidate k, k), so that
  // of equal squared distances the earlier position is the smaller key.
  const PyValue key = py_function_new([pts, qx, qy, by_norms](std::span<const PyValue> args) -> PyResult {
    if (args.size() != 1) return PyError::type("nearest_neighbor_nested1() takes 1 positional argument");
    const PyValue p = TRY(py_getitem(pts, args[0]));
    return tuple_of({TRY(nearest_measure(p, qx, qy, by_norms)), args[0]});
  });
  // The builtin min evaluates the key once per position, in order.
  return nearest_answer(q, pts, TRY(py_min_max_key(list_of(std::move(positions)), key, false)));
}

}  // namespace

namespace {

PyResult check_nearest_neighbor_at(const PyValue& inputs, const PyValue& outputs);

}  // namespace

PyResult check_nearest_neighbor(PyValue inputs, PyValue outputs) { return check_nearest_neighbor_at(inputs, outputs); }

namespace {

PyResult check_nearest_neighbor_at(const PyValue& inputs, const PyValue& outputs) {
  // The query point as given, without a finiteness test.
  const PyValue px = TRY(item(inputs, "px"));
  const PyValue py = TRY(item(inputs, "py"));
  const PyValue pts = TRY(read_points_2d(TRY(item(inputs, "points")), text("points"), integer(1), integer(100000)));
  const PyValue n = TRY(py_len(pts));
  // The reported 1-based index as a position.
  const PyValue i = TRY(py_sub(TRY(item(outputs, "index")), integer(1)));
  // A position of the list.
  if (!TRY(le(integer(0), i)) || !TRY(lt(i, n))) return num(1.0);
  // The reported coordinates are the candidate's own as the outputs are
  // rounded: a coordinate of more than 12 significant digits is reported to 12,
  // so comparing it unrounded would refuse every such answer.
  const PyValue candidate = TRY(py_getitem(pts, i));
  const PyValue as_reported = tuple_of({num(rounded_to_12_digits(x_of(candidate).as_float())),
                                        num(rounded_to_12_digits(y_of(candidate).as_float()))});
  if (!py_eq(tuple_of({TRY(item(outputs, "nx")), TRY(item(outputs, "ny"))}), as_reported)) return num(1.0);
  // The squared distances with the solve's operations, in its order, so
  // that d2[i] equals the solve's key bit for bit; the scaled norms where the
  // solve compared those.
  const bool by_norms = px.is_float() && py.is_float() && nearest_by_norms(px.as_float(), py.as_float(), pts);
  // Natively: the measures' steps, then min's comparisons for each test
  // that is reached.
  const std::size_t count = pts.list_items().size();
  const std::uint64_t measure_steps = nearest_measure_steps(by_norms) * static_cast<std::uint64_t>(count);
  if (px.is_float() && py.is_float()) {
    if (const auto m = nearest_measures(pts, px.as_float(), py.as_float(), by_norms); m && take_work(measure_steps + min_max_steps(count))) {
      const double mi = (*m)[static_cast<std::size_t>(i.as_int())];
      const std::size_t first = first_smallest(*m);
      if (mi != (*m)[first]) return num(1.0);
      if (!take_work(min_max_steps(count))) {
        for (std::uint64_t k = 0; k < min_max_steps(count); ++k) TRY(work_tick());
      }
      if (first != static_cast<std::size_t>(i.as_int())) return num(1.0);
      return rel_diff(TRY(item(outputs, "distance")), by_norms ? num(mi) : TRY(sqrt_of(num(mi))));
    }
  }
  std::vector<PyValue> squares;
  squares.reserve(pts.list_items().size());
  for (const PyValue& p : pts.list_items()) squares.push_back(TRY(nearest_measure(p, px, py, by_norms)));
  const PyValue d2 = list_of(std::move(squares));
  const PyValue d2i = TRY(py_getitem(d2, i));
  // The smallest.
  if (!py_eq(d2i, TRY(min_of(d2)))) return num(1.0);
  // The earliest of the smallest.
  const frame::Values smallest{TRY(min_of(d2))};
  if (!py_eq(TRY(py_call_method(d2, "index", smallest)), i)) return num(1.0);
  // The distance against the nearest measure, as a root unless the norms were scaled.
  return rel_diff(TRY(item(outputs, "distance")), by_norms ? d2i : TRY(sqrt_of(d2i)));
}

}  // namespace

// ---- hausdorff_distance ----

namespace {

// The directed distance from X to Y on the decimals: over the pairs that may
// hold it (directed_contenders), the largest of each point's least exact
// squared distance, and its root; unknown where the filter finds none.
template <class N>
std::optional<N> directed_value(ShownValues<N>& s, std::string_view from, std::string_view to) {
  const std::vector<FloatPoint> xf = float_points_of(s.floats2(from)), yf = float_points_of(s.floats2(to));
  const std::optional<DirectedContenders> contenders = directed_contenders(xf, yf);
  if (!contenders) return std::nullopt;
  KeptPoints<N> xs(s, from), ys(s, to);
  std::optional<N> largest;
  for (const auto& [i, near] : *contenders) {
    N least = pair_square(xs[i], ys[near.front()], xf[i], yf[near.front()]);
    for (std::size_t k = 1; k < near.size(); ++k) least = smaller(least, pair_square(xs[i], ys[near[k]], xf[i], yf[near[k]]));
    largest = largest ? larger(*largest, least) : least;
  }
  return sqrt(*largest);
}

template <class N>
void hausdorff_values(ShownValues<N>& s) {
  const std::optional<N> from_a = directed_value(s, "a", "b"), from_b = directed_value(s, "b", "a");
  if (!from_a || !from_b) return;
  s.value("distance", larger(*from_a, *from_b));
  s.value("from_a", *from_a);
  s.value("from_b", *from_b);
}

constexpr std::pair<std::string_view, int> kTwoSets[] = {{"a", 2}, {"b", 2}};
constexpr std::string_view kHausdorffMoves[] = {"distance", "from_a", "from_b"};
constexpr ShownMove kHausdorffMove{{}, kTwoSets, kHausdorffMoves};
// The check's relation: each directed distance from the squares of the
// pairs that may hold it, one root of the largest least square, against its
// reported value, and the distance against the larger of the two.
template <class N>
void hausdorff_relation(ShownCheck<N>& c) {
  const std::optional<N> from_a = directed_value(c, "a", "b"), from_b = directed_value(c, "b", "a");
  if (!from_a || !from_b) return c.holds(false);
  c.close(c.output("from_a"), *from_a);
  c.close(c.output("from_b"), *from_b);
  c.close(c.output("distance"), larger(*from_a, *from_b));
}

constexpr ShownFormulas kHausdorffShown{hausdorff_values<FloatBall>, hausdorff_values<ExactNumber>, &kHausdorffMove,
                                        {hausdorff_relation<FloatBall>, hausdorff_relation<ExactNumber>}};

}  // namespace


namespace {

// The work steps of one evaluation of a directed distance over |X| x |Y|
// pairs: per pair `per_pair` steps for its measure, then the comparisons of
// each min over Y and of the max over X.
std::uint64_t directed_steps(std::size_t nx, std::size_t ny, std::uint64_t per_pair) {
  const std::uint64_t pairs = static_cast<std::uint64_t>(nx) * ny;
  return per_pair * pairs + nx * min_max_steps(ny) + min_max_steps(nx);
}

// The largest over X of the smallest over Y of measure(p, q), natively: the
// value the builtins' min and max give (equal floats are the same value, so
// which of them is kept does not show). A point of X whose running minimum
// falls below the largest minimum so far cannot raise it, so its scan stops
// there; and a pair whose plain square `plain(p, q)` exceeds the square of the
// running minimum by more than a relative 1e-12 cannot lower it, so it is not
// measured (`square` maps a measure to the plain square's scale; the test is
// made only while that lies in the normal range).
template <class Measure, class Plain, class Square>
double directed_native(const std::vector<double>& xx, const std::vector<double>& xy, const std::vector<double>& yx,
                       const std::vector<double>& yy, Measure measure, Plain plain, Square square) {
  double h = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < xx.size(); ++i) {
    double best = std::numeric_limits<double>::infinity();
    double best_square = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < yx.size(); ++j) {
      const double dx = xx[i] - yx[j], dy = xy[i] - yy[j];
      if (best_square >= 0x1p-1000 && best_square < std::numeric_limits<double>::infinity() &&
          plain(dx, dy) * (1.0 - 1e-12) > best_square) {
        continue;
      }
      const double m = measure(dx, dy);
      if (m < best) {
        best = m;
        best_square = square(m);
        if (best < h) break;
      }
    }
    if (h < best) h = best;
  }
  return h;
}

double plain_square(double dx, double dy) { return dx * dx + dy * dy; }

// math.dist of a pair of float pairs, from their differences.
double dist_of(double dx, double dy) { return norm_of_two(std::fabs(dx), std::fabs(dy)); }

double largest_magnitude(const std::vector<double>& a, const std::vector<double>& b) {
  double largest = 0.0;
  for (const double c : a) largest = std::max(largest, std::fabs(c));
  for (const double c : b) largest = std::max(largest, std::fabs(c));
  return largest;
}

// The max-min of the distances by math.dist's norm. Its scan skips pairs on
// squares taken on the differences scaled by a power of two (exactly), so
// that for coordinates of 1e-300 or 1e300 the squares stay in the normal
// range where the skipping test holds.
double directed_by_norms(const std::vector<double>& xx, const std::vector<double>& xy, const std::vector<double>& yx,
                         const std::vector<double>& yy) {
  const double largest = std::max(largest_magnitude(xx, xy), largest_magnitude(yx, yy));
  const double s = largest > 0.0 && (largest < 0x1p-400 || largest > 0x1p400) ? std::ldexp(1.0, -std::ilogb(largest)) : 1.0;
  return directed_native(
      xx, xy, yx, yy, dist_of, [s](double dx, double dy) { return plain_square(dx * s, dy * s); },
      [s](double d) { return (d * s) * (d * s); });
}

// h(X, Y): the largest, over the points of X, of the distance to the nearest
// point of Y. Each point's distances are collected and their min taken, then
// the max of the minima; natively when both are lists of float pairs.
PyResult directed_distance(const PyValue& X, const PyValue& Y) {
  const std::vector<PyValue>& xs = X.list_items();
  const std::vector<PyValue>& ys = Y.list_items();
  if (!xs.empty() && !ys.empty()) {
    const auto a = float_pairs(xs);
    const auto b = a ? float_pairs(ys) : std::nullopt;
    if (a && b && take_work(directed_steps(xs.size(), ys.size(), 0))) {
      return num(directed_by_norms((*a)[0], (*a)[1], (*b)[0], (*b)[1]));
    }
  }
  std::vector<PyValue> minima;
  minima.reserve(xs.size());
  for (const PyValue& p : xs) {
    std::vector<PyValue> to_y;
    to_y.reserve(ys.size());
    for (const PyValue& q : ys) to_y.push_back(TRY(dist(p, q)));
    minima.push_back(TRY(min_of(list_of(std::move(to_y)))));
  }
  return max_of(list_of(std::move(minima)));
}

// Whether (p.x - q.x) ** 2 overflows for some p of X and q of Y, and so for
// the largest difference.
bool cross_square_overflows(const std::vector<double>& a, const std::vector<double>& b) {
  const auto [alo, ahi] = std::minmax_element(a.begin(), a.end());
  const auto [blo, bhi] = std::minmax_element(b.begin(), b.end());
  for (const double d : {*ahi - *blo, *bhi - *alo}) {
    if (!std::isfinite(d) || py_float_pow(d, 2.0).is_error()) return true;
  }
  return false;
}

// The check's directed distance on doubles: the square root of the largest
// minimum square where that holds the distance (no square overflowed, and it
// is a normal double), else the same max-min over the pairs' scaled norms.
double directed_by_squares_native(const std::vector<double>& xx, const std::vector<double>& xy,
                                  const std::vector<double>& yx, const std::vector<double>& yy) {
  // Below 2^-516 every square lies below the normal range: the norms decide.
  const bool tiny = std::max(largest_magnitude(xx, xy), largest_magnitude(yx, yy)) < 0x1p-516;
  if (!tiny && !cross_square_overflows(xx, yx) && !cross_square_overflows(xy, yy)) {
    const double r2 = directed_native(
        xx, xy, yx, yy, [](double dx, double dy) { return float_square(dx) + float_square(dy); }, plain_square,
        [](double s) { return s; });
    if (std::isfinite(r2) && r2 >= kSmallestNormal) return std::sqrt(r2);
  }
  return directed_by_norms(xx, xy, yx, yy);
}

// The check's directed distance: from squared distances, one square root of
// the largest minimum. Squares that leave the double range hand the distance
// to the scaled norms, as above; an overflowing square counts as infinite
// meanwhile.
PyResult directed_by_squares(const PyValue& X, const PyValue& Y) {
  const std::vector<PyValue>& xs = X.list_items();
  const std::vector<PyValue>& ys = Y.list_items();
  const auto a = float_pairs(xs);
  const auto b = a ? float_pairs(ys) : std::nullopt;
  if (!xs.empty() && !ys.empty() && a && b && take_work(directed_steps(xs.size(), ys.size(), kPairSquareSteps))) {
    return num(directed_by_squares_native((*a)[0], (*a)[1], (*b)[0], (*b)[1]));
  }
  bool overflowed = false;
  const auto square_or_overflow = [&overflowed](const PyValue& d) { return squared_or_infinite(d, overflowed); };
  std::vector<PyValue> minima;
  minima.reserve(xs.size());
  for (const PyValue& p : xs) {
    std::vector<PyValue> to_y;
    to_y.reserve(ys.size());
    for (const PyValue& q : ys) {
      const PyValue dx2 = TRY(square_or_overflow(TRY(py_sub(x_of(p), x_of(q)))));
      const PyValue dy2 = TRY(square_or_overflow(TRY(py_sub(y_of(p), y_of(q)))));
      to_y.push_back(TRY(py_add(dx2, dy2)));
    }
    minima.push_back(TRY(min_of(list_of(std::move(to_y)))));
  }
  const PyValue r2 = TRY(max_of(list_of(std::move(minima))));
  if (!overflowed && std::isfinite(r2.as_float()) && r2.as_float() >= kSmallestNormal) return sqrt_of(r2);
  std::array<std::vector<double>, 2> xd, yd;
  for (const PyValue& p : xs) {
    xd[0].push_back(x_of(p).as_float());
    xd[1].push_back(y_of(p).as_float());
  }
  for (const PyValue& q : ys) {
    yd[0].push_back(x_of(q).as_float());
    yd[1].push_back(y_of(q).as_float());
  }
  return num(directed_by_norms(xd[0], xd[1], yd[0], yd[1]));
}

}  // namespace

PyResult hausdorff_distance(PyValue a, PyValue b) {
  // 1. b is read only once a is accepted.
  const PyValue A = TRY(read_points_2d(a, text("a"), integer(1), integer(1000)));
  const PyValue B = TRY(read_points_2d(b, text("b"), integer(1), integer(1000)));
  // 2. The directed distance, a function value of its two point lists.
  const PyValue h = py_function_new([](std::span<const PyValue> args) -> PyResult {
    if (args.size() != 2) return PyError::type("hausdorff_distance_nested1() takes 2 positional arguments");
    return directed_distance(args[0], args[1]);
  });
  const std::array<PyValue, 2> ab{A, B};
  const std::array<PyValue, 2> ba{B, A};
  // 3. Each directed distance is evaluated twice: once for the larger of the
  // two, once for its own output.
  const PyValue first = TRY(py_call(h, ab));
  const PyValue second = TRY(py_call(h, ba));
  const PyValue distance = TRY(max2(first, second));
  const PyValue from_a = TRY(py_call(h, ab));
  const PyValue from_b = TRY(py_call(h, ba));
  // A point farther from the other set than the largest float: no distance.
  if (!std::isfinite(distance.as_float())) return refuse_beyond_float("a and b", "distance", msg::distance_bound);
  return result_dict({{"distance", distance}, {"from_a", from_a}, {"from_b", from_b}});
}

PyResult check_hausdorff_distance(PyValue inputs, PyValue outputs) {
  // Between 1 and 1000 points in each set.
  const PyValue A = TRY(read_points_2d(TRY(item(inputs, "a")), text("a"), integer(1), integer(1000)));
  const PyValue B = TRY(read_points_2d(TRY(item(inputs, "b")), text("b"), integer(1), integer(1000)));
  // Each directed distance, by its squares.
  const PyValue sa = TRY(directed_by_squares(A, B));
  const PyValue sb = TRY(directed_by_squares(B, A));
  // Each reported distance against its recomputed value, the whole as the
  // larger.
  const PyValue pairs = list_of({tuple_of({TRY(item(outputs, "from_a")), sa}),
                                 tuple_of({TRY(item(outputs, "from_b")), sb}),
                                 tuple_of({TRY(item(outputs, "distance")), TRY(max2(sa, sb))})});
  return max_rel_diff(pairs);
}

namespace {

constexpr CapabilityProcedures kProcedures[] = {
    {"closest_pair", solve_with<closest_pair>, check_closest_pair, kClosestPoints, &kClosestPairShown},
    {"farthest_pair", solve_with<farthest_pair>, check_farthest_pair, kFarthestPoints, &kFarthestPairShown},
    {"hausdorff_distance", solve_with<hausdorff_distance>, check_hausdorff_distance, std::nullopt, &kHausdorffShown},
    {"nearest_neighbor", solve_with<nearest_neighbor>, check_nearest_neighbor, std::nullopt, &kNearestShown},
    {"point_in_polygon", solve_with<point_in_polygon>, check_point_in_polygon, std::nullopt, &kPointInPolygonShown},
    {"point_segment_distance", solve_with<point_segment_distance>, check_point_segment_distance, std::nullopt,
     &kPointSegmentShown},
    {"segment_intersection", solve_with<segment_intersection>, check_segment_intersection, kSegmentEnds,
     &kSegmentIntersectionShown},
};

}  // namespace

std::span<const CapabilityProcedures> proximity_procedures() { return kProcedures; }

}  // namespace merido
