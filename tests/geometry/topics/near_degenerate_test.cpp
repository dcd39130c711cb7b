// Near-degenerate figures, whose float formulas keep few of the digits they
// show: slivers, needles, near duplicates, polygons far smaller than the
// other's coordinates, axes of very different magnitudes, near ties. First the
// figures where the floats alone were wrong: each answer agrees with the value
// computed here on the decimals as written (GMP rationals, MPFR at 256 bits
// for roots), the check passes it and refuses the value the floats gave. Then
// seeded slivers and near duplicates against the same exact references.
// MERIDO_TEST_SEED changes the seed.
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"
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

// ---- exact references ----

double nearest(const mpq_class& q) {
  mpfr_t v;
  mpfr_init2(v, 256);
  mpfr_set_q(v, q.get_mpq_t(), MPFR_RNDN);
  const double d = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return d;
}

double root(const mpq_class& q) {
  mpfr_t v;
  mpfr_init2(v, 256);
  mpfr_set_q(v, q.get_mpq_t(), MPFR_RNDN);
  mpfr_sqrt(v, v, MPFR_RNDN);
  const double d = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return d;
}

std::vector<ExactPoint> exact(const std::vector<double>& flat) {
  std::vector<ExactPoint> p;
  for (std::size_t i = 0; i + 1 < flat.size(); i += 2) p.emplace_back(decimal_rational(flat[i]), decimal_rational(flat[i + 1]));
  return p;
}

mpq_class square(const ExactPoint& a, const ExactPoint& b) {
  const mpq_class dx = a.first - b.first, dy = a.second - b.second;
  return dx * dx + dy * dy;
}

mpq_class twice_area(const std::vector<ExactPoint>& h) {
  mpq_class twice = 0;
  for (std::size_t i = 0; i < h.size(); ++i) twice += turn({0, 0}, h[i], h[(i + 1) % h.size()]);
  return twice;
}

// The smallest rectangle area over the hull's edges and the (shorter, longer)
// sides of every edge that gives it, by brute force.
struct Rectangles {
  double area;
  std::vector<std::pair<double, double>> sides;
};
Rectangles rectangles(const std::vector<ExactPoint>& h) {
  std::vector<std::pair<mpq_class, std::pair<double, double>>> all;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const ExactPoint& a = h[i];
    const ExactPoint& b = h[(i + 1) % h.size()];
    const mpq_class ex = b.first - a.first, ey = b.second - a.second, l2 = ex * ex + ey * ey;
    std::optional<mpq_class> lo, hi, top;
    for (const ExactPoint& p : h) {
      const mpq_class along = p.first * ex + p.second * ey;
      const mpq_class across = ex * (p.second - a.second) - ey * (p.first - a.first);
      if (!lo || along < *lo) lo = along;
      if (!hi || along > *hi) hi = along;
      if (!top || across > *top) top = across;
    }
    const mpq_class w = *hi - *lo;
    const double sw = root(w * w / l2), st = root(*top * *top / l2);
    all.push_back({w * *top / l2, {std::min(sw, st), std::max(sw, st)}});
  }
  mpq_class least = all[0].first;
  for (const auto& r : all) least = std::min(least, r.first);
  Rectangles out{nearest(least), {}};
  for (const auto& r : all) {
    if (r.first == least) out.sides.push_back(r.second);
  }
  return out;
}

// ---- answers and checks ----

double unit_of(double v) { return std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 11); }

// Within one unit of the 12th significant digit of the reference; a
// reference below the normal floats is its nearest double.
bool agrees(double shown, double ref) {
  if (ref == 0.0 || std::fabs(ref) < 0x1p-1022) return shown == ref;
  return std::fabs(shown - ref) <= 1.0001 * unit_of(ref);
}

PyValue dict_of(std::initializer_list<std::pair<std::string, PyValue>> items) {
  std::vector<PyPair> pairs;
  for (const auto& [k, v] : items) pairs.emplace_back(frame::text(k), v);
  return py_dict_new(std::move(pairs));
}

PyValue floats(const std::vector<double>& v) { return py_list_from_floats(v); }

// The solve's result with every value rounded as the binder rounds it.
PyValue answered(const PyResult& result) {
  EXPECT_FALSE(result.is_error());
  if (result.is_error()) return dict_of({});
  std::vector<PyPair> pairs;
  for (const auto& [k, v] : result.value().dict_pairs()) pairs.emplace_back(k, round_outputs(v).value());
  return py_dict_new(std::move(pairs));
}

// The outputs with one value replaced (rounded to 12 digits).
PyValue with(const PyValue& outputs, const std::string& name, double v) {
  std::vector<PyPair> pairs;
  for (const auto& [k, old] : outputs.dict_pairs()) {
    pairs.emplace_back(k, k.as_str() == name ? num(rounded_to_12_digits(v)) : old);
  }
  return py_dict_new(std::move(pairs));
}

double shown(const PyValue& outputs, const std::string& name) {
  const PyResult v = frame::item(outputs, name);
  if (v.is_error() || !(v.value().is_int() || v.value().is_float())) {
    ADD_FAILURE() << "no number " << name;
    return std::nan("");
  }
  return v.value().is_int() ? static_cast<double>(v.value().as_int()) : v.value().as_float();
}

std::string word(const PyValue& outputs, const std::string& name) {
  const PyResult v = frame::item(outputs, name);
  if (v.is_error() || !v.value().is_str()) {
    ADD_FAILURE() << "no text " << name;
    return "";
  }
  return v.value().as_str();
}

double residual(const PyResult& r) {
  if (r.is_error()) return 1.0;
  if (r.value().is_bool()) return r.value().as_bool() ? 0.0 : 1.0;
  return r.value().as_float();
}

// Whether the engine refuses a residual: anything but one of at most 1e-9
// (NaN included).
bool refused(double residual) { return !(residual <= 1e-9); }

using Check = std::function<PyResult(PyValue, PyValue)>;

// The proximity capabilities' checks as the dispatcher runs them, with the
// shown values facility's judgement.
const Check kNearest = judged_check("nearest_neighbor", check_nearest_neighbor);
const Check kClosest = judged_check("closest_pair", check_closest_pair);
const Check kHausdorff = judged_check("hausdorff_distance", check_hausdorff_distance);
const Check kSegments = judged_check("segment_intersection", check_segment_intersection);
const Check kHull = judged_check("convex_hull", check_convex_hull);
const Check kRectangle = judged_check("min_area_rectangle", check_min_area_rectangle);
const Check kOverlap = judged_check("convex_polygon_intersection", check_convex_polygon_intersection);

// The answer shows each reference; the check passes it, and refuses it with
// each of `floats_gave` in place (the value the float formulas gave).
void expect_exact(const PyValue& inputs, const PyValue& outputs, const Check& check,
                  const std::vector<std::pair<std::string, double>>& refs,
                  const std::vector<std::pair<std::string, double>>& floats_gave) {
  for (const auto& [name, ref] : refs) EXPECT_TRUE(agrees(shown(outputs, name), ref)) << name << " " << shown(outputs, name) << " for " << ref;
  EXPECT_LE(residual(check(inputs, outputs)), 1e-9);
  for (const auto& [name, v] : floats_gave) {
    EXPECT_TRUE(refused(residual(check(inputs, with(outputs, name, v))))) << name << " " << v << " passed";
  }
}

// ---- the figures where the floats alone were wrong ----

TEST(NearDegenerate, SliverHullsTakeTheAreaOfTheirDecimals) {
  // Three points 1e-10 off one line: the shoelace products cancel to the
  // area's sixth digit.
  const std::vector<double> sliver{0.1, 0.2, 3.3, 6.6000000001, 7.9, 15.8};
  const PyValue inputs = dict_of({{"points", floats(sliver)}});
  const PyValue out = answered(settled_result("convex_hull", inputs, convex_hull(floats(sliver))));
  const std::vector<ExactPoint> h = exact_hull(exact(sliver));
  expect_exact(inputs, out, kHull, {{"area", nearest(abs(twice_area(h)) / 2)}},
               {{"area", 3.89997811823e-10}});
  EXPECT_EQ(shown(out, "area"), 3.9e-10);
  // Four points on y = x and one 1e-12 off it.
  const std::vector<double> line{0, 0, 1, 1, 2, 2.000000000001, 3, 3, 4, 4};
  const PyValue line_inputs = dict_of({{"points", floats(line)}});
  const PyValue on_line = answered(settled_result("convex_hull", line_inputs, convex_hull(floats(line))));
  expect_exact(line_inputs, on_line, kHull, {{"area", 2e-12}},
               {{"area", 2.00017780116e-12}});
}

TEST(NearDegenerate, ThinAndTinyRectanglesAreTheSmallestOnTheDecimals) {
  // The rectangle around a sliver: 4.47e-11 wide, which the float
  // projections keep to five digits.
  const std::vector<double> thin{0.1, 0.2, 3.3, 6.6000000001, 7.9, 15.8, 5.5, 11};
  const Rectangles r = rectangles(exact_hull(exact(thin)));
  const PyValue thin_inputs = dict_of({{"points", floats(thin)}});
  const PyValue out = answered(settled_result("min_area_rectangle", thin_inputs, min_area_rectangle(floats(thin))));
  expect_exact(thin_inputs, out, kRectangle,
               {{"area", r.area}, {"width", r.sides[0].first}, {"length", r.sides[0].second}},
               {{"width", 4.47215597887e-11}, {"area", 7.8000349243e-10}});
  // Near 1e-248 every float area w h underflows to 0, so every edge ties and
  // the floats keep the first edge's sides; the smallest rectangle on the
  // decimals is another, and the check refuses the first one's sides, whose
  // product passes the float comparison.
  const std::vector<double> tiny{1.4267500541360786e-248, -1.5232754856806556e-248, -6.858290889222112e-249,
                                 1.3050207422318212e-248, 3.2442464954641549e-248, -5.751351681701287e-249,
                                 2.5952505518980275e-248, -1.9432178553434624e-248};
  const Rectangles t = rectangles(exact_hull(exact(tiny)));
  ASSERT_EQ(t.sides.size(), 1u);
  const PyValue tiny_inputs = dict_of({{"points", floats(tiny)}});
  const PyValue small = answered(settled_result("min_area_rectangle", tiny_inputs, min_area_rectangle(floats(tiny))));
  EXPECT_EQ(shown(small, "area"), 0.0);
  expect_exact(tiny_inputs, small, kRectangle, {{"width", t.sides[0].first}, {"length", t.sides[0].second}}, {});
  EXPECT_GT(residual(kRectangle(tiny_inputs, with(with(small, "width", 2.02352770821e-248), "length", 4.56590600751e-248))),
            1e-9);
}

TEST(NearDegenerate, OverlapsOfPolygonsOfVeryDifferentSizes) {
  const auto run = [](const std::vector<double>& p, const std::vector<double>& q, double area, double floats_gave) {
    SCOPED_TRACE(area);
    const PyValue inputs = dict_of({{"p", floats(p)}, {"q", floats(q)}});
    const PyValue out = answered(
        settled_result("convex_polygon_intersection", inputs, convex_polygon_intersection(floats(p), floats(q))));
    std::vector<std::pair<std::string, double>> gave;
    if (!std::isnan(floats_gave)) gave.emplace_back("area", floats_gave);
    expect_exact(inputs, out, kOverlap, {{"area", area}}, gave);
  };
  // A triangle of size 1e-100 inside a hexagon of size 3: the float cut
  // points keep errors of 1e-16, and the floats found no overlap. The
  // check's floor of 1e-12 of the larger polygon passed that 0.0.
  run({1e-100, 1e-100, 3e-100, 1e-100, 2e-100, 3e-100}, {-3, -1, -1, -3, 3, -3, 3, 2, 2, 3, -2, 3}, 2e-200, 0.0);
  run({1e-25, 1e-25, 3e-25, 1e-25, 2e-25, 3e-25}, {-1e254, -1e254, 1e254, -1e254, 1e254, 1e254, -1e254, 1e254}, 2e-50,
      0.0);
  // A sliver 1e-10 high.
  run({0, 0, 4, 0, 4, 1, 0, 1}, {1, 0.9999999999, 3, 0.9999999999, 3, 3, 1, 3}, 2e-10, 2.00000016548e-10);
  // A triangle of ordinary size and a quadrilateral reaching 1e298.
  const std::vector<double> p{0.9342245921541918, 0.93908630260349102, -0.081608539882014552, -0.93950365239965272,
                              -0.6180786464356556, 0.938889170069009};
  const std::vector<double> q{-2.0612102037379879e+298, -3.818234273939545e-274, -0.65975088355111766,
                              -0.9617807127170086,      4.596822431324391e+292,  0.24138095073005106,
                              -8.0121741132290778e+128, 0.9912734765536821};
  run(p, q, 1.45797050869, 2.27682456222e-18);
  // Squares touching along x = 0.3 as decimals: no overlap.
  run({0, 0, 0.3, 0, 0.3, 0.3, 0, 0.3}, {0.3, 0.1, 0.7, 0.1, 0.7, 0.2, 0.3, 0.2}, 0.0, std::nan(""));
}

TEST(NearDegenerate, NearDuplicatesAndNearTies) {
  // The query 1e-9 from a candidate as decimals; 3.700000001 and 3.7 are
  // 9.99999638651e-10 apart as floats.
  {
    const std::vector<double> pts{0, 0, 3.7, 2, 5, 5};
    const PyValue inputs = dict_of({{"px", num(3.700000001)}, {"py", num(2)}, {"points", floats(pts)}});
    const PyValue out = answered(settled_result("nearest_neighbor", inputs, nearest_neighbor(num(3.700000001), num(2), floats(pts))));
    expect_exact(inputs, out, kNearest, {{"index", 2}, {"distance", 1e-9}},
                 {{"distance", 9.99999638651e-10}});
  }
  // Two candidates whose distances from the query differ by 1e-23 of
  // themselves: the float squares tie and the floats kept the first.
  {
    const std::vector<double> pts{2.1446398837531216e-106, -6.157904963195291e-107, -3.105146927372312e-106,
                                  -5.1233338889796777e-107};
    const double qx = -1.0818591465167902e-84, qy = -3.8500303177498005e-83;
    const std::vector<ExactPoint> p = exact(pts);
    const ExactPoint q{decimal_rational(qx), decimal_rational(qy)};
    ASSERT_LT(square(p[1], q), square(p[0], q));
    const PyValue inputs = dict_of({{"px", num(qx)}, {"py", num(qy)}, {"points", floats(pts)}});
    const PyValue out = answered(settled_result("nearest_neighbor", inputs, nearest_neighbor(num(qx), num(qy), floats(pts))));
    expect_exact(inputs, out, kNearest, {{"index", 2}, {"distance", root(square(p[1], q))}}, {});
    const PyValue first = dict_of({{"index", frame::integer(1)},
                                   {"distance", num(shown(out, "distance"))},
                                   {"nx", num(rounded_to_12_digits(pts[0]))},
                                   {"ny", num(rounded_to_12_digits(pts[1]))}});
    EXPECT_GT(residual(kNearest(inputs, first)), 1e-9);
  }
  // Two points 9.309e-9 apart as decimals.
  {
    const std::vector<double> pts{0, 0, 5, 5, 2.88, -6.429, 2.88, -6.429000009309, 4.636, -3.698};
    const PyValue inputs = dict_of({{"points", floats(pts)}});
    const PyValue out = answered(settled_result("closest_pair", inputs, closest_pair(floats(pts))));
    expect_exact(inputs, out, kClosest, {{"distance", 9.309e-9}},
                 {{"distance", 9.30899979323e-09}});
  }
  // A set and the same set with one point moved by 1e-7.
  {
    const std::vector<double> a{1, 2, 3.5, 4, -2, 7}, b{1.0000001, 2, 3.5, 4, -2, 7};
    const PyValue inputs = dict_of({{"a", floats(a)}, {"b", floats(b)}});
    const PyValue out = answered(settled_result("hausdorff_distance", inputs, hausdorff_distance(floats(a), floats(b))));
    expect_exact(inputs, out, kHausdorff, {{"distance", 1e-7}, {"from_a", 1e-7}, {"from_b", 1e-7}},
                 {{"distance", 1.00000000058e-07}});
  }
}

TEST(NearDegenerate, CirclesOnTheDecimals) {
  // As a request answers and judges them: the shown values are the
  // facility's, and the runner combines the check with their judgement.
  const auto request = [](const std::vector<double>& flat) {
    ProcedureInputs in;
    in.emplace("points", BoundValue{flat});
    return in;
  };
  const auto judged = [&](const std::vector<double>& flat) -> Check {
    return [in = request(flat)](const PyValue&, PyValue outputs) -> PyResult {
      return num(capability_test::judged_residual("min_enclosing_circle", in, std::move(outputs)));
    };
  };
  // Two distinct points 1e-13 apart, which the loops' allowance of 1e-12
  // makes one point circle of radius 0: the check refuses it (no circle of
  // two distinct points has radius 0), so 0.0 is never shown for 5e-14.
  const std::vector<double> close{1, 0, 1.0000000000001, 0};
  const PyValue out = answered(min_enclosing_circle(floats(close)));
  EXPECT_EQ(shown(out, "radius"), 0.0);
  EXPECT_TRUE(refused(residual(judged(close)(PyValue::none(), out))));
  // A circle of radius 7.7e111 whose centre is below 1 in y: the allowance
  // of 1e-12 of the radius left cy at -0.89999735178.
  const std::vector<double> wide{-0.2483874500745702, -0.8527853615477494, -0.54597612287528619,
                                 0.77036178982260672, 1.5466700620524862e+112, -0.9472093420119045};
  const test::ExactCircle c = test::smallest_circle(exact(wide));
  const PyValue big = capability_test::shown_outputs("min_enclosing_circle", request(wide)).value();
  expect_exact(dict_of({{"points", floats(wide)}}), big, judged(wide),
               {{"cx", nearest(c.x)}, {"cy", nearest(c.y)}, {"radius", root(c.r2)}}, {{"cy", -0.89999735178}});
}

TEST(NearDegenerate, APointOnAThinPolygonWhoseFloatAreaCancelsToZero) {
  // Simple, with the area 4.75e-15 on its decimals, though its float
  // shoelace sum cancels to exactly 0: validation took it for flat. (Its
  // measures are the polygon tests'.)
  const std::vector<double> thin{9.662886017599295,   -3.0149000614259016, -2.1295442459483009, 4.034663966318918,
                                 -1.7105056640511158, 3.784160953185906,   -2.475426249798751,  4.241433671773585};
  const PyValue where = answered(point_in_polygon(num(-2.0247846004740047), num(3.972038213035665), floats(thin)));
  EXPECT_LE(residual(judged_check("point_in_polygon", check_point_in_polygon)(
                dict_of({{"px", num(-2.0247846004740047)}, {"py", num(3.972038213035665)}, {"points", floats(thin)}}),
                where)),
            1e-9);
  EXPECT_EQ(word(where, "location"), "boundary");
}

TEST(NearDegenerate, SegmentsTheFloatsCannotTell) {
  const auto check = [](const std::vector<double>& pts, const std::string& status) {
    return residual(kSegments(
        dict_of({{"points", floats(pts)}}),
        dict_of({{"status", frame::text(status)}, {"x", PyValue::none()}, {"y", PyValue::none()}})));
  };
  // On one line as decimals, not quite as floats: the float cross product
  // refused the overlap.
  const std::vector<double> collinear{9.5, 7.2, -11.2, -6.6, 12.2, 9, -9.4, -5.4};
  EXPECT_EQ(word(answered(segment_intersection(floats(collinear))), "status"), "overlap");
  EXPECT_EQ(check(collinear, "overlap"), 0.0);
  EXPECT_GT(check(collinear, "none"), 1e-9);
  // Near 1e-183, where the check's products underflow and it divided by 0.
  const std::vector<double> tiny{-9.273596941519288e-184, 1.601136242759197e-183,  -2.059684299774965e-183,
                                 1.104790276571939e-183,  -5.075336420709242e-184, -1.600318063303451e-183,
                                 -4.533360681430904e-185, -3.02434712809599e-183};
  EXPECT_EQ(word(answered(segment_intersection(floats(tiny))), "status"), "none");
  EXPECT_EQ(check(tiny, "none"), 0.0);
  EXPECT_GT(check(tiny, "overlap"), 1e-9);
  // Reaching 5e268 beside coordinates of 1e-279: the check's products
  // overflow into a division by zero.
  const std::vector<double> wide{-3.664911021358868e-155, -3.0423876469720374e-279, 2.2667877738884201e-46,
                                 -5.220643390463717e+268, 2.020015890054052e-46,    -4.652302578353977e+268,
                                 4.1770294485325275e-203, 2.190340663151196e-110};
  EXPECT_EQ(word(answered(segment_intersection(floats(wide))), "status"), "none");
  EXPECT_EQ(check(wide, "none"), 0.0);
  // A point and a segment near 1e190, whose check products overflow.
  const double px = -7.4527725540268060250192e+189, py = -1.8206296157900196e+190;
  const double x1 = 7.329726312835958e+189, y1 = -3.1437462754553329e+190, x2 = 6.9402177485238774e+189,
               y2 = 6.988367099313168e+189;
  const PyValue inputs =
      dict_of({{"px", num(px)}, {"py", num(py)}, {"x1", num(x1)}, {"y1", num(y1)}, {"x2", num(x2)}, {"y2", num(y2)}});
  const PyValue out = answered(settled_result("point_segment_distance", inputs,
                                              point_segment_distance(num(px), num(py), num(x1), num(y1), num(x2), num(y2))));
  const Check judged = judged_check("point_segment_distance", check_point_segment_distance);
  EXPECT_LE(residual(judged(inputs, out)), 1e-9);
  const double d = shown(out, "distance");
  EXPECT_TRUE(refused(residual(judged(inputs, with(out, "distance", d * (1 + 1e-8))))));
}

// ---- seeded figures ----

// k / 1000 for a random k in [lo, hi], as the text of its three decimals.
std::string decimal(std::mt19937_64& rng, int lo, int hi) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", std::uniform_int_distribution<int>(lo, hi)(rng) / 1000.0);
  return text;
}

// A decimal text moved away from zero by d 10^-e in its last place (e > 3):
// "12.345" with e = 9 and d = 7 becomes "12.345000007".
std::string moved(const std::string& text, int e, int d) {
  return text + std::string(static_cast<std::size_t>(e - 4), '0') + std::to_string(d);
}

double value_of(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

TEST(NearDegenerate, SeededSliversAgreeWithTheirDecimals) {
  const std::uint64_t seed = test::test_seed(62101);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  int shown_hulls = 0;
  for (int n = 0; n < 40; ++n) {
    // Points of three decimals on a line, one of them moved off it by 10^-e.
    const int x0 = std::uniform_int_distribution<int>(-9999, 9999)(rng), y0 = std::uniform_int_distribution<int>(-9999, 9999)(rng);
    const int dx = std::uniform_int_distribution<int>(1, 999)(rng), dy = std::uniform_int_distribution<int>(-999, 999)(rng);
    const int e = std::uniform_int_distribution<int>(6, 12)(rng);
    const int count = std::uniform_int_distribution<int>(3, 6)(rng);
    std::vector<double> flat;
    for (int k = 0; k < count; ++k) {
      const int t = std::uniform_int_distribution<int>(-20, 20)(rng);
      char x[64], y[64];
      std::snprintf(x, sizeof x, "%.3f", (x0 + t * dx) / 1000.0);
      std::snprintf(y, sizeof y, "%.3f", (y0 + t * dy) / 1000.0);
      flat.push_back(value_of(x));
      flat.push_back(value_of(k == 1 ? moved(y, e, 1) : y));
    }
    const std::vector<ExactPoint> h = exact_hull(exact(flat));
    if (h.size() < 3) continue;
    std::string label;
    for (const double v : flat) label += std::to_string(v) + " ";
    SCOPED_TRACE(label);
    const PyValue inputs = dict_of({{"points", floats(flat)}});
    const PyValue hull_out = answered(settled_result("convex_hull", inputs, convex_hull(floats(flat))));
    EXPECT_TRUE(agrees(shown(hull_out, "area"), nearest(abs(twice_area(h)) / 2))) << shown(hull_out, "area");
    EXPECT_LE(residual(kHull(inputs, hull_out)), 1e-9);
    ++shown_hulls;
    const Rectangles r = rectangles(h);
    const PyValue rect = answered(settled_result("min_area_rectangle", inputs, min_area_rectangle(floats(flat))));
    EXPECT_TRUE(agrees(shown(rect, "area"), r.area)) << shown(rect, "area") << " for " << r.area;
    bool sides = false;
    for (const auto& [w, l] : r.sides) sides = sides || (agrees(shown(rect, "width"), w) && agrees(shown(rect, "length"), l));
    EXPECT_TRUE(sides) << shown(rect, "width") << " x " << shown(rect, "length");
    EXPECT_LE(residual(kRectangle(inputs, rect)), 1e-9);
  }
  EXPECT_GT(shown_hulls, 20);
}

TEST(NearDegenerate, SeededNearDuplicatesAgreeWithTheirDecimals) {
  const std::uint64_t seed = test::test_seed(62102);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  for (int n = 0; n < 40; ++n) {
    // Decimals of three places, and two copies of them moved by 7 10^-e in x
    // as decimals (the text's double, not the float sum).
    std::vector<std::string> xs, ys;
    const int count = std::uniform_int_distribution<int>(2, 8)(rng);
    for (int k = 0; k < count; ++k) {
      xs.push_back(decimal(rng, -99999, 99999));
      ys.push_back(decimal(rng, -99999, 99999));
    }
    std::vector<double> base;
    for (std::size_t k = 0; k < xs.size(); ++k) base.insert(base.end(), {value_of(xs[k]), value_of(ys[k])});
    std::vector<double> flat = base;
    const int e = std::uniform_int_distribution<int>(7, 12)(rng);
    for (int k = 0; k < 2; ++k) {
      const std::size_t i = std::uniform_int_distribution<std::size_t>(0, xs.size() - 1)(rng);
      flat.insert(flat.end(), {value_of(moved(xs[i], e, 7)), value_of(ys[i])});
    }
    std::string label;
    for (const double v : flat) label += std::to_string(v) + " ";
    SCOPED_TRACE(label);
    const std::vector<ExactPoint> p = exact(flat);
    // The closest pair.
    mpq_class least = square(p[0], p[1]);
    for (std::size_t i = 0; i < p.size(); ++i) {
      for (std::size_t j = i + 1; j < p.size(); ++j) least = std::min(least, square(p[i], p[j]));
    }
    const PyValue inputs = dict_of({{"points", floats(flat)}});
    const PyValue closest = answered(settled_result("closest_pair", inputs, closest_pair(floats(flat))));
    EXPECT_TRUE(agrees(shown(closest, "distance"), root(least))) << shown(closest, "distance") << " for " << root(least);
    EXPECT_LE(residual(kClosest(inputs, closest)), 1e-9);
    // The nearest candidate to the last point, among the others.
    const std::vector<double> others(flat.begin(), flat.end() - 2);
    const double qx = flat[flat.size() - 2], qy = flat.back();
    const ExactPoint q{decimal_rational(qx), decimal_rational(qy)};
    std::size_t best = 0;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
      if (square(p[i], q) < square(p[best], q)) best = i;
    }
    const PyValue near_inputs = dict_of({{"px", num(qx)}, {"py", num(qy)}, {"points", floats(others)}});
    const PyValue near = answered(settled_result("nearest_neighbor", near_inputs, nearest_neighbor(num(qx), num(qy), floats(others))));
    EXPECT_EQ(shown(near, "index"), static_cast<double>(best + 1));
    EXPECT_TRUE(agrees(shown(near, "distance"), root(square(p[best], q)))) << shown(near, "distance");
    EXPECT_LE(residual(kNearest(near_inputs, near)), 1e-9);
    // The base set against the whole set: the moved copies are the farthest.
    const std::vector<ExactPoint> a = exact(base);
    mpq_class farthest = 0;
    for (const ExactPoint& x : p) {
      mpq_class to_a = square(x, a[0]);
      for (const ExactPoint& y : a) to_a = std::min(to_a, square(x, y));
      farthest = std::max(farthest, to_a);
    }
    const PyValue hd_inputs = dict_of({{"a", floats(base)}, {"b", floats(flat)}});
    const PyValue hd = answered(settled_result("hausdorff_distance", hd_inputs, hausdorff_distance(floats(base), floats(flat))));
    EXPECT_TRUE(agrees(shown(hd, "from_b"), root(farthest))) << shown(hd, "from_b") << " for " << root(farthest);
    EXPECT_EQ(shown(hd, "from_a"), 0.0);
    EXPECT_LE(residual(kHausdorff(hd_inputs, hd)), 1e-9);
  }
}

}  // namespace
}  // namespace merido
