// Small point sets far from the origin, against references computed here on
// the decimals as written (exact rationals, MPFR at 256 bits for the roots):
// seeded figures of extent 1 down to 1e-6, moved by up to 1e12 in either
// direction, for each enclosing and proximity capability that reports a
// measure. Every answer the check accepts must agree with the reference to
// its last shown digit; the check must accept the reference rounded to 12
// digits and refuse it off by 4e-9 of the larger of itself and the figure's
// own size (a check that judges a far figure on the floats of its absolute
// coordinates lets both kinds of wrong value through). Set MERIDO_TEST_SEED
// to run other figures.
#include <gtest/gtest.h>
#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/topics/enclosing.hpp"
#include "geometry/topics/proximity.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/seed_support.hpp"
#include "tests/support/shown_support.hpp"

namespace merido {
namespace {

using capability_test::judged_check;
using capability_test::settled_result;
using frame::num;
using test::decimal_rational;
using test::exact_hull;
using test::ExactPoint;
using test::turn;

constexpr double kPerturbation = 4e-9;

// A reference value: the nearest double and what the exact value lies
// beyond it, enough for an agreement to 12 digits.
struct Ref {
  double near = 0.0, low = 0.0;
};

Ref ref_of(mpfr_srcptr v) {
  Ref r;
  r.near = mpfr_get_d(v, MPFR_RNDN);
  mpfr_t rest;
  mpfr_init2(rest, 256);
  mpfr_sub_d(rest, v, r.near, MPFR_RNDN);
  r.low = mpfr_get_d(rest, MPFR_RNDN);
  mpfr_clear(rest);
  return r;
}

Ref ref_of(const mpq_class& q) {
  mpfr_t v;
  mpfr_init2(v, 256);
  mpfr_set_q(v, q.get_mpq_t(), MPFR_RNDN);
  const Ref r = ref_of(v);
  mpfr_clear(v);
  return r;
}

// sqrt(q) for a square q >= 0.
Ref root_of(const mpq_class& q) {
  mpfr_t v;
  mpfr_init2(v, 256);
  mpfr_set_q(v, q.get_mpq_t(), MPFR_RNDN);
  mpfr_sqrt(v, v, MPFR_RNDN);
  const Ref r = ref_of(v);
  mpfr_clear(v);
  return r;
}

// The sum of sqrt(q) over the squares, rounded once.
Ref sum_of_roots(const std::vector<mpq_class>& squares) {
  mpfr_t sum, term;
  mpfr_inits2(256, sum, term, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_zero(sum, 1);
  for (const mpq_class& q : squares) {
    mpfr_set_q(term, q.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(term, term, MPFR_RNDN);
    mpfr_add(sum, sum, term, MPFR_RNDN);
  }
  const Ref r = ref_of(sum);
  mpfr_clears(sum, term, static_cast<mpfr_ptr>(nullptr));
  return r;
}

// Whether a shown value agrees with the reference to its 12th significant
// digit: within one unit there (a value a few units in its last bits from
// the reference may round one unit off).
bool agrees(double shown, const Ref& ref) {
  if (ref.near == 0.0) return shown == 0.0;
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(ref.near))) - 11);
  return std::fabs((shown - ref.near) - ref.low) <= 1.0001 * unit;
}

mpq_class square_distance(const ExactPoint& a, const ExactPoint& b) {
  const mpq_class dx = a.first - b.first, dy = a.second - b.second;
  return dx * dx + dy * dy;
}

mpq_class exact_area(const std::vector<ExactPoint>& h) {
  mpq_class twice = 0;
  for (std::size_t i = 0; i < h.size(); ++i) twice += turn({0, 0}, h[i], h[(i + 1) % h.size()]);
  return abs(twice) / 2;
}

// One seeded figure: its coordinates as the doubles of their decimal texts,
// the points those decimals stand for, and the figure's extent.
class Figures {
 public:
  explicit Figures(std::uint64_t seed) : rng_(seed) {}

  // A new offset and scale: |offset| 10^4 to 10^12 (each axis its own sign,
  // or 0), extent 10^-s for s of 0, 3 or 6.
  void next_place() {
    static constexpr int kExponents[] = {4, 6, 8, 10, 12};
    static constexpr int kScales[] = {0, 3, 6};
    const int o = kExponents[pick(5)];
    places_ = 3 + kScales[pick(3)];
    for (std::string& sign : signs_) sign = std::vector<std::string>{"", "-", "0"}[pick(3)];
    offset_ = "1" + std::string(static_cast<std::size_t>(o), '0');
  }

  // A coordinate on a grid of 1000 steps across the figure, as its text's
  // double.
  double coordinate(int axis) {
    const std::string k = std::to_string(pick(1001));
    const std::string fraction = std::string(static_cast<std::size_t>(places_) - std::min(k.size(), static_cast<std::size_t>(places_)), '0') + k;
    const std::string& sign = signs_[axis];
    const std::string text = (sign == "0" ? "" : sign) + (sign == "0" ? "0" : offset_) + "." + fraction;
    return std::strtod(text.c_str(), nullptr);
  }

  std::vector<double> points(std::size_t count) {
    std::vector<double> flat;
    for (std::size_t i = 0; i < count; ++i) {
      flat.push_back(coordinate(0));
      flat.push_back(coordinate(1));
    }
    return flat;
  }

  // Whether both axes of the current place are at 0: the figure lies within
  // the unit square, where the checks compare a value below 1 absolutely.
  bool at_origin() const { return signs_[0] == "0" && signs_[1] == "0"; }

  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937_64 rng_;
  std::string offset_ = "10000";
  std::array<std::string, 2> signs_{"", ""};
  int places_ = 3;
};

std::vector<ExactPoint> exact_points(const std::vector<double>& flat) {
  std::vector<ExactPoint> p;
  for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
    p.emplace_back(decimal_rational(flat[i]), decimal_rational(flat[i + 1]));
  }
  return p;
}

// The larger side of the bounding box of the doubles.
double extent_of(const std::vector<double>& flat) {
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (std::size_t i = 0; i < flat.size(); ++i) {
    lo[i % 2] = std::min(lo[i % 2], flat[i]);
    hi[i % 2] = std::max(hi[i % 2], flat[i]);
  }
  return std::max(hi[0] - lo[0], hi[1] - lo[1]);
}

// The outputs dict of a result with each value rounded as the binder rounds
// it, and with one value replaced.
PyValue rounded_outputs(const PyValue& result) {
  std::vector<PyPair> pairs;
  for (const auto& [k, v] : result.dict_pairs()) pairs.emplace_back(k, round_outputs(v).value());
  return py_dict_new(std::move(pairs));
}

PyValue with_value(const PyValue& outputs, const std::string& name, double v) {
  std::vector<PyPair> pairs;
  for (const auto& [k, old] : outputs.dict_pairs()) {
    pairs.emplace_back(k, k.as_str() == name ? num(rounded_to_12_digits(v)) : old);
  }
  return py_dict_new(std::move(pairs));
}

double residual(const PyResult& r) {
  if (r.is_error()) return 1.0;
  if (r.value().is_bool()) return r.value().as_bool() ? 0.0 : 1.0;
  return r.value().as_float();
}

double shown(const PyValue& outputs, const std::string& name) {
  const PyValue v = frame::item(outputs, name).value();
  return v.is_int() ? static_cast<double>(v.as_int()) : v.as_float();
}

// A measured output: its name, its reference, and the power of the figure's
// size it scales with (1 for a length, 2 for an area).
struct Measure {
  std::string name;
  Ref ref;
  int power = 1;
  // A measure whose check compares it only through another (the width and
  // length of a rectangle through their product) is not perturbed alone.
  bool perturbed = true;
};

// One case: the inputs, the answer, the check and the references.
struct Case {
  std::string label;
  PyValue inputs;
  PyResult answer;
  std::function<PyResult(PyValue, PyValue)> check;
  std::vector<Measure> measures;
  double size = 0.0;
  // The unit below which the check compares absolutely: the figure's own
  // size far from the origin, 1 within the unit square (the checks' floor).
  double floor = 0.0;
};

// Every case of one capability: the answer, when its check accepts it,
// agrees with every reference; the references pass the check, and each one
// perturbed does not. The number of accepted answers of the capability.
int judge(const Case& c) {
  SCOPED_TRACE(c.label);
  int accepted = 0;
  if (!c.answer.is_error()) {
    const PyValue outputs = rounded_outputs(c.answer.value());
    if (residual(c.check(c.inputs, outputs)) <= 1e-9) {
      ++accepted;
      for (const Measure& m : c.measures) {
        EXPECT_TRUE(agrees(shown(outputs, m.name), m.ref)) << m.name << " " << shown(outputs, m.name) << " for "
                                                           << m.ref.near;
      }
    }
    PyValue exact = outputs;
    for (const Measure& m : c.measures) exact = with_value(exact, m.name, m.ref.near);
    EXPECT_LE(residual(c.check(c.inputs, exact)), 1e-9);
    for (const Measure& m : c.measures) {
      if (!m.perturbed) continue;
      const double off = kPerturbation * std::max({std::fabs(m.ref.near), std::pow(c.size, m.power), c.floor});
      // A figure whose points coincide as floats has nothing to measure.
      if (!(c.size > 0.0)) continue;
      EXPECT_GT(residual(c.check(c.inputs, with_value(exact, m.name, m.ref.near + off))), 1e-9)
          << m.name << " off by " << off;
    }
  }
  return accepted;
}

std::string label_of(const std::vector<double>& flat) {
  std::string text;
  for (const double v : flat) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g ", v);
    text += buf;
  }
  return text;
}

PyValue dict_of(std::initializer_list<std::pair<std::string, PyValue>> items) {
  std::vector<PyPair> pairs;
  for (const auto& [k, v] : items) pairs.emplace_back(frame::text(k), v);
  return py_dict_new(std::move(pairs));
}

constexpr int kFigures = 60;

TEST(FarPointSets, HullsAndRectanglesAgreeWithTheExactMeasures) {
  const std::uint64_t seed = test::test_seed(61201);
  SCOPED_TRACE("seed " + std::to_string(seed));
  Figures figures(seed);
  int hulls = 0, rectangles = 0;
  for (int n = 0; n < kFigures; ++n) {
    figures.next_place();
    const std::vector<double> flat = figures.points(4 + figures.pick(4));
    const std::vector<ExactPoint> h = exact_hull(exact_points(flat));
    if (h.size() < 3) continue;
    const PyValue points = py_list_from_floats(flat);
    const PyValue inputs = dict_of({{"points", points}});
    // Each answer with its shown values settled, judged as the runner
    // judges it.
    std::vector<mpq_class> sides;
    for (std::size_t i = 0; i < h.size(); ++i) sides.push_back(square_distance(h[i], h[(i + 1) % h.size()]));
    hulls += judge({"hull " + label_of(flat), inputs, settled_result("convex_hull", inputs, convex_hull(points)),
                    judged_check("convex_hull", check_convex_hull),
                    {{"area", ref_of(exact_area(h)), 2}, {"perimeter", sum_of_roots(sides), 1}}, extent_of(flat), figures.at_origin() ? 1.0 : 0.0});
    // The rectangle on each hull edge: its area W H / L^2 is rational; the
    // smallest, and its sides where every edge that gives it agrees on them.
    std::optional<mpq_class> best, best_w2, best_l2;
    bool unique_sides = true;
    for (std::size_t i = 0; i < h.size(); ++i) {
      const ExactPoint& a = h[i];
      const ExactPoint& b = h[(i + 1) % h.size()];
      const mpq_class ex = b.first - a.first, ey = b.second - a.second, l2 = ex * ex + ey * ey;
      std::optional<mpq_class> lo_along, hi_along, lo_across, hi_across;
      for (const ExactPoint& p : h) {
        const mpq_class along = (p.first - a.first) * ex + (p.second - a.second) * ey;
        const mpq_class across = (p.second - a.second) * ex - (p.first - a.first) * ey;
        if (!lo_along || along < *lo_along) lo_along = along;
        if (!hi_along || along > *hi_along) hi_along = along;
        if (!lo_across || across < *lo_across) lo_across = across;
        if (!hi_across || across > *hi_across) hi_across = across;
      }
      const mpq_class w = *hi_along - *lo_along, d = *hi_across - *lo_across;
      const mpq_class area = w * d / l2;
      const mpq_class s2 = std::min(w * w, d * d) / l2, t2 = std::max(w * w, d * d) / l2;
      if (!best || area < *best) {
        best = area;
        best_w2 = s2;
        best_l2 = t2;
        unique_sides = true;
      } else if (area == *best && (s2 != *best_w2 || t2 != *best_l2)) {
        unique_sides = false;
      }
    }
    std::vector<Measure> measures{{"area", ref_of(*best), 2}};
    if (unique_sides) {
      measures.push_back({"width", root_of(*best_w2), 1, false});
      measures.push_back({"length", root_of(*best_l2), 1, false});
    }
    rectangles += judge({"rectangle " + label_of(flat), inputs, settled_result("min_area_rectangle", inputs, min_area_rectangle(points)),
                         judged_check("min_area_rectangle", check_min_area_rectangle), measures, extent_of(flat), figures.at_origin() ? 1.0 : 0.0});
  }
  EXPECT_GT(hulls, kFigures / 2);
  EXPECT_GT(rectangles, kFigures / 2);
}

TEST(FarPointSets, EnclosingCirclesAndOverlapsAgreeWithTheExactOnes) {
  const std::uint64_t seed = test::test_seed(61202);
  SCOPED_TRACE("seed " + std::to_string(seed));
  Figures figures(seed);
  int circles = 0, overlaps = 0;
  for (int n = 0; n < kFigures; ++n) {
    figures.next_place();
    const std::vector<double> flat = figures.points(2 + figures.pick(5));
    const std::vector<ExactPoint> p = exact_points(flat);
    if (std::all_of(p.begin(), p.end(), [&p](const ExactPoint& q) { return q == p[0]; })) continue;
    const test::ExactCircle c = test::smallest_circle(p);
    const PyValue points = py_list_from_floats(flat);
    // The circle as a request answers and judges it: its shown values are
    // the facility's, and the runner combines the check with their judgement.
    ProcedureInputs request;
    request.emplace("points", BoundValue{flat});
    const auto judged = [request](const PyValue&, PyValue outputs) -> PyResult {
      return num(capability_test::judged_residual("min_enclosing_circle", request, std::move(outputs)));
    };
    circles += judge({"circle " + label_of(flat), dict_of({{"points", points}}),
                      capability_test::shown_outputs("min_enclosing_circle", request), judged,
                      {{"cx", ref_of(c.x), 1, false}, {"cy", ref_of(c.y), 1, false}, {"radius", root_of(c.r2), 1}},
                      extent_of(flat), figures.at_origin() ? 1.0 : 0.0});
    // Two rectangles, counterclockwise; their overlap is a rectangle too.
    std::vector<double> box = figures.points(4);
    const auto rectangle = [](double x0, double y0, double x1, double y1) {
      return std::vector<double>{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::min(y0, y1),
                                 std::max(x0, x1), std::max(y0, y1), std::min(x0, x1), std::max(y0, y1)};
    };
    const std::vector<double> pr = rectangle(box[0], box[1], box[2], box[3]);
    const std::vector<double> qr = rectangle(box[4], box[5], box[6], box[7]);
    const auto side = [](const std::vector<double>& r, int axis) {
      return std::pair(decimal_rational(r[static_cast<std::size_t>(axis)]),
                       decimal_rational(r[static_cast<std::size_t>(4 + axis)]));
    };
    mpq_class overlap = 1;
    for (int axis = 0; axis < 2; ++axis) {
      const auto [p0, p1] = side(pr, axis);
      const auto [q0, q1] = side(qr, axis);
      if (p0 == p1 || q0 == q1) overlap = -1;
      const mpq_class lo = std::max(p0, q0), hi = std::min(p1, q1);
      overlap *= hi > lo ? mpq_class(hi - lo) : mpq_class(0);
    }
    if (overlap <= 0) continue;
    const PyValue pp = py_list_from_floats(pr), qq = py_list_from_floats(qr);
    std::vector<double> both = pr;
    both.insert(both.end(), qr.begin(), qr.end());
    // The overlap as a request answers and judges it, as the circle above.
    ProcedureInputs pair;
    pair.emplace("p", BoundValue{pr});
    pair.emplace("q", BoundValue{qr});
    const auto judged_overlap = [pair](const PyValue&, PyValue outputs) -> PyResult {
      return num(capability_test::judged_residual("convex_polygon_intersection", pair, std::move(outputs)));
    };
    overlaps += judge({"overlap " + label_of(both), dict_of({{"p", pp}, {"q", qq}}),
                       capability_test::shown_outputs("convex_polygon_intersection", pair), judged_overlap,
                       {{"area", ref_of(overlap), 2}}, extent_of(both), figures.at_origin() ? 1.0 : 0.0});
  }
  EXPECT_GT(circles, kFigures / 2);
  EXPECT_GT(overlaps, kFigures / 8);
}

TEST(FarPointSets, DistancesAgreeWithTheExactOnes) {
  const std::uint64_t seed = test::test_seed(61203);
  SCOPED_TRACE("seed " + std::to_string(seed));
  Figures figures(seed);
  int pairs = 0, sets = 0, neighbours = 0, feet = 0;
  for (int n = 0; n < kFigures; ++n) {
    figures.next_place();
    // The closest and the farthest pair of a few points.
    const std::vector<double> flat = figures.points(3 + figures.pick(4));
    const std::vector<ExactPoint> p = exact_points(flat);
    std::optional<mpq_class> lo, hi;
    for (std::size_t i = 0; i < p.size(); ++i) {
      for (std::size_t j = i + 1; j < p.size(); ++j) {
        const mpq_class d2 = square_distance(p[i], p[j]);
        if (!lo || d2 < *lo) lo = d2;
        if (!hi || d2 > *hi) hi = d2;
      }
    }
    const PyValue points = py_list_from_floats(flat);
    const PyValue inputs = dict_of({{"points", points}});
    const double size = extent_of(flat);
    if (*hi > 0) {
      pairs += judge({"farthest " + label_of(flat), inputs, settled_result("farthest_pair", inputs, farthest_pair(points)),
                      judged_check("farthest_pair", check_farthest_pair),
                      {{"distance", root_of(*hi), 1}}, size, figures.at_origin() ? 1.0 : 0.0});
    }
    if (*lo > 0) {
      judge({"closest " + label_of(flat), inputs, settled_result("closest_pair", inputs, closest_pair(points)),
             judged_check("closest_pair", check_closest_pair),
             {{"distance", root_of(*lo), 1}}, size, figures.at_origin() ? 1.0 : 0.0});
    }
    // The Hausdorff distance of the first points and a few more.
    const std::vector<double> other = figures.points(2 + figures.pick(3));
    const std::vector<ExactPoint> q = exact_points(other);
    const auto directed = [](const std::vector<ExactPoint>& from, const std::vector<ExactPoint>& to) {
      mpq_class worst = 0;
      for (const ExactPoint& a : from) {
        std::optional<mpq_class> nearest;
        for (const ExactPoint& b : to) {
          const mpq_class d2 = square_distance(a, b);
          if (!nearest || d2 < *nearest) nearest = d2;
        }
        worst = std::max(worst, *nearest);
      }
      return worst;
    };
    const mpq_class from_a = directed(p, q), from_b = directed(q, p);
    std::vector<double> both = flat;
    both.insert(both.end(), other.begin(), other.end());
    const PyValue b = py_list_from_floats(other);
    const PyValue sets_inputs = dict_of({{"a", points}, {"b", b}});
    sets += judge({"hausdorff " + label_of(both), sets_inputs,
                   settled_result("hausdorff_distance", sets_inputs, hausdorff_distance(points, b)),
                   judged_check("hausdorff_distance", check_hausdorff_distance),
                   {{"distance", root_of(std::max(from_a, from_b)), 1},
                    {"from_a", root_of(from_a), 1},
                    {"from_b", root_of(from_b), 1}},
                   extent_of(both), figures.at_origin() ? 1.0 : 0.0});
    // The nearest of the other points to the first point of the set.
    const double qx = flat[0], qy = flat[1];
    std::size_t index = 0;
    for (std::size_t k = 1; k < q.size(); ++k) {
      if (square_distance(p[0], q[k]) < square_distance(p[0], q[index])) index = k;
    }
    std::vector<double> with_query = other;
    with_query.insert(with_query.end(), {qx, qy});
    if (square_distance(p[0], q[index]) > 0) {
      const PyValue query_inputs = dict_of({{"px", num(qx)}, {"py", num(qy)}, {"points", b}});
      neighbours += judge({"nearest " + label_of(with_query), query_inputs,
                           settled_result("nearest_neighbor", query_inputs, nearest_neighbor(num(qx), num(qy), b)),
                           judged_check("nearest_neighbor", check_nearest_neighbor),
                           {{"distance", root_of(square_distance(p[0], q[index])), 1}}, extent_of(with_query), figures.at_origin() ? 1.0 : 0.0});
    }
    // The first point against the segment of the other two.
    if (p[1] != p[2]) {
      const ExactPoint& P = p[0];
      const ExactPoint& A = p[1];
      const ExactPoint& B = p[2];
      const mpq_class dx = B.first - A.first, dy = B.second - A.second;
      mpq_class t = ((P.first - A.first) * dx + (P.second - A.second) * dy) / (dx * dx + dy * dy);
      t = std::clamp(t, mpq_class(0), mpq_class(1));
      const ExactPoint foot{A.first + t * dx, A.second + t * dy};
      std::vector<Measure> measures{{"distance", root_of(square_distance(P, foot)), 1},
                                    {"qx", ref_of(foot.first), 1, false},
                                    {"qy", ref_of(foot.second), 1, false}};
      const PyValue segment_inputs = dict_of({{"px", num(flat[0])}, {"py", num(flat[1])}, {"x1", num(flat[2])},
                                              {"y1", num(flat[3])}, {"x2", num(flat[4])}, {"y2", num(flat[5])}});
      feet += judge({"segment " + label_of(flat), segment_inputs,
                     settled_result("point_segment_distance", segment_inputs,
                                    point_segment_distance(num(flat[0]), num(flat[1]), num(flat[2]), num(flat[3]),
                                                           num(flat[4]), num(flat[5]))),
                     judged_check("point_segment_distance", check_point_segment_distance), measures, size, figures.at_origin() ? 1.0 : 0.0});
    }
  }
  EXPECT_GT(pairs, kFigures / 2);
  EXPECT_GT(sets, kFigures / 2);
  EXPECT_GT(neighbours, kFigures / 2);
  EXPECT_GT(feet, kFigures / 2);
}

}  // namespace
}  // namespace merido
