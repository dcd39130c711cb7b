#include "geometry/topics/enclosing.hpp"

#include <gtest/gtest.h>
#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <random>
#include <optional>
#include <cstdio>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/model/dispatch.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/hull.hpp"
#include "geometry/frame/readers.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/shown_support.hpp"

namespace merido {
namespace {

PyValue f(double d) { return PyValue::from_float(d); }
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue pt(double x, double y) { return py_tuple_new({f(x), f(y)}); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
PyValue floats(const std::vector<double>& v) { return py_list_from_floats(v); }
PyValue dict(std::vector<PyPair> pairs) { return py_dict_new(std::move(pairs)); }

using capability_test::show;

ProcedureInputs vectors(std::initializer_list<std::pair<const char*, std::vector<double>>> values) {
  ProcedureInputs inputs;
  for (const auto& [name, v] : values) inputs.emplace(name, BoundValue{v});
  return inputs;
}
ProcedureInputs points(std::vector<double> v) { return vectors({{"points", std::move(v)}}); }

// The outputs of a computed result as one JSON object text, with the
// residual; the message of a refusal; "not computed".
struct Outcome {
  std::string text;
  double residual = std::nan("");
};
Outcome run(std::string_view key, const ProcedureInputs& inputs) {
  const ProcedureResult r = dispatch_capability(key, inputs);
  if (const auto* refused = std::get_if<ProcedureRefused>(&r)) return {"refused: " + refused->message};
  if (std::holds_alternative<ProcedureNotComputed>(r)) return {"not computed"};
  const auto& computed = std::get<ProcedureComputed>(r);
  JsonObject object;
  for (const ProcedureOutput& o : computed.outputs) object.insert(o.name, o.value);
  return {json_write(JsonValue::object(std::move(object))), computed.residual};
}

// n numbers repeating (0, 0), (1, 0), (0, 1).
std::vector<double> triangle_repeated(std::size_t n_points) {
  std::vector<double> v;
  for (std::size_t k = 0; k < n_points; ++k) {
    const double corner[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    v.push_back(corner[k % 3][0]);
    v.push_back(corner[k % 3][1]);
  }
  return v;
}

// The work steps one call takes.
template <class F>
std::uint64_t work_of(F&& call) {
  const std::uint64_t before = work_count();
  call();
  return work_count() - before;
}

// ---- convex_hull ----

TEST(ConvexHull, HullsThroughTheDispatcher) {
  const struct {
    std::vector<double> points;
    std::string want;
  } rows[] = {
      // The worked example: (2, 1) inside, (1, 2) on the edge from (2, 4) to (0, 0).
      {{0, 0, 2, 1, 4, 0, 3, 3, 1, 2, 2, 4},
       R"({"hull":[[0.0,0.0],[4.0,0.0],[3.0,3.0],[2.0,4.0]],"n_vertices":4,"area":9.0,"perimeter":13.0486271775})"},
      // Clockwise, and any other order: the same hull in the same order.
      {{2, 4, 1, 2, 3, 3, 4, 0, 2, 1, 0, 0},
       R"({"hull":[[0.0,0.0],[4.0,0.0],[3.0,3.0],[2.0,4.0]],"n_vertices":4,"area":9.0,"perimeter":13.0486271775})"},
      {{3, 3, 0, 0, 2, 4, 2, 1, 4, 0, 1, 2},
       R"({"hull":[[0.0,0.0],[4.0,0.0],[3.0,3.0],[2.0,4.0]],"n_vertices":4,"area":9.0,"perimeter":13.0486271775})"},
      // Start among equal x: the smaller y.
      {{0, 5, 0, 1, 3, 0, 3, 5},
       R"({"hull":[[0.0,1.0],[3.0,0.0],[3.0,5.0],[0.0,5.0]],"n_vertices":4,"area":13.5,"perimeter":15.1622776602})"},
      // A midpoint of an edge is no vertex.
      {{0, 0, 2, 0, 1, 0, 1, 1},
       R"({"hull":[[0.0,0.0],[2.0,0.0],[1.0,1.0]],"n_vertices":3,"area":1.0,"perimeter":4.82842712475})"},
      // Repeats count once.
      {{0, 0, 4, 0, 0, 0, 0, 4},
       R"({"hull":[[0.0,0.0],[4.0,0.0],[0.0,4.0]],"n_vertices":3,"area":8.0,"perimeter":13.6568542495})"},
      // The coordinates are reported unrounded; the measures carry 12 digits.
      {{1e-20, 0, 1, 1e-20, 0, 1},
       R"({"hull":[[0.0,1.0],[1e-20,0.0],[1.0,1e-20]],"n_vertices":3,"area":0.5,"perimeter":3.41421356237})"},
  };
  for (const auto& row : rows) {
    const Outcome got = run("convex_hull", points(row.points));
    EXPECT_EQ(got.text, row.want);
    EXPECT_LE(got.residual, 5e-12) << row.want;
  }
  // -0.0 and 0.0 are the same point and the first one given is the vertex
  // (the JSON of the outputs writes both as 0.0).
  EXPECT_EQ(show(convex_hull(floats({-0.0, 0, 4, 0, 0, 0, 0, 4}))),
            "{'hull': [[-0.0, 0.0], [4.0, 0.0], [0.0, 4.0]], 'n_vertices': 3, 'area': 8.0, "
            "'perimeter': 13.65685424949238}");
  EXPECT_EQ(show(convex_hull(floats({0, 0, 4, 0, -0.0, 0, 0, 4}))),
            "{'hull': [[0.0, 0.0], [4.0, 0.0], [0.0, 4.0]], 'n_vertices': 3, 'area': 8.0, "
            "'perimeter': 13.65685424949238}");
}

// Sets of 32 points and more, where the shown values' hull first drops the
// points strictly inside the polygon of the extremes: points on the hull's
// sides, repeated corners and points next to a side whose turn the float
// bound leaves open stay for the chain, which decides them exactly. The
// shown values are the same with the float certificate and without it.
TEST(ConvexHull, LargeSetsKeepEveryPointTheBoundCannotPlaceInside) {
  // n points of the square [4, 5.75]^2, inside every hull below.
  const auto filler = [](std::size_t n) {
    std::vector<double> v;
    for (std::size_t k = 0; k < n; ++k) {
      v.push_back(4.0 + 0.25 * static_cast<double>(k % 8));
      v.push_back(4.0 + 0.25 * static_cast<double>((k * 3) % 8));
    }
    return v;
  };
  const auto with = [&](std::vector<double> head) {
    const std::vector<double> tail = filler(32);
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  std::vector<double> grid;
  for (int x = 0; x <= 5; ++x) {
    for (int y = 0; y <= 5; ++y) {
      grid.push_back(x);
      grid.push_back(y);
    }
  }
  const struct {
    std::vector<double> points;
    std::int64_t corners;
    std::string_view area;
  } rows[] = {
      // A grid: every point of its sides lies on the polygon of the extremes.
      {grid, 4, "25.0"},
      // Corners given twice, interior points first.
      {with({0, 0, 10, 0, 10, 10, 0, 10, 0, 0, 10, 10}), 4, "100.0"},
      // A point 1e-300 below a side is a corner, one above it none; the
      // bound decides neither.
      {with({0, 0, 10, 0, 10, 10, 0, 10, 5, -1e-300}), 5, "100.0"},
      {with({0, 0, 10, 0, 10, 10, 0, 10, 5, 1e-300}), 4, "100.0"},
      // An octagon of extremes, with points just outside two of its sides.
      {with({0, 3, 3, 0, 7, 0, 10, 3, 10, 7, 7, 10, 3, 10, 0, 7, 1.4, 1.4, 8.6, 8.6}), 10, "82.6"},
  };
  for (const auto& row : rows) {
    std::string texts[2];
    for (const bool exact_values : {false, true}) {
      shown_switches.exact_values = exact_values;
      const Outcome got = run("convex_hull", points(row.points));
      shown_switches.exact_values = false;
      EXPECT_LE(got.residual, 5e-12) << got.text;
      texts[exact_values ? 1 : 0] = got.text;
    }
    EXPECT_EQ(texts[0], texts[1]);
    const std::string counted = "\"n_vertices\":" + std::to_string(row.corners) + ",\"area\":" + std::string(row.area) + ",";
    EXPECT_NE(texts[0].find(counted), std::string::npos) << texts[0];
  }
}

TEST(ConvexHull, RefusalsOfTheSolve) {
  const struct {
    std::vector<double> points;
    std::string want;
  } rows[] = {
      {{0, 0, 1, 1, 2, 2}, "all points are collinear (or fewer than 3 distinct): the hull has no area"},
      {{1, 1, 1, 1, 1, 1}, "all points are collinear (or fewer than 3 distinct): the hull has no area"},
      {{0, 0, 0, 0, 1, 1}, "all points are collinear (or fewer than 3 distinct): the hull has no area"},
      // Collinear as typed; the binary values make a slight left turn.
      {{0.1, 0.1, 0.2, 0.3, 0.3, 0.5}, "all points are collinear (or fewer than 3 distinct): the hull has no area"},
      {{0, 0, 1, 0, 1, 1, 0}, "points: give an x and a y for every point (an even count of numbers)"},
      {{0, 0, 1, NAN, 1, 1}, "points must be a finite number"},
      // The engine never passes fewer than six numbers; the procedure guards itself.
      {{0, 0, 1, 1}, "points: needs at least 3 points"},
      // Repeats count toward the limit.
      {triangle_repeated(5001), "points: allows at most 5000 points"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(show(convex_hull(floats(row.points))), "Value(\"" + row.want + "\")");
    EXPECT_EQ(run("convex_hull", points(row.points)).text, "refused: " + row.want);
  }
  // 5000 points are accepted, however many of them repeat.
  EXPECT_EQ(run("convex_hull", points(triangle_repeated(5000))).text,
            R"({"hull":[[0.0,0.0],[1.0,0.0],[0.0,1.0]],"n_vertices":3,"area":0.5,"perimeter":3.41421356237})");
}

TEST(ConvexHull, CheckRejectsWrongHulls) {
  const PyValue inputs = dict({{s("points"), floats({0, 0, 2, 1, 4, 0, 3, 3, 1, 2, 2, 4})}});
  auto outputs = [](std::vector<std::vector<double>> hull, std::int64_t n) {
    std::vector<PyValue> vertices;
    for (const auto& v : hull) vertices.push_back(floats(v));
    return dict({{s("hull"), list(std::move(vertices))}, {s("n_vertices"), i(n)}, {s("area"), f(9.0)},
                 {s("perimeter"), f(13.0486271775)}});
  };
  // The right hull passes with the rounding's residual.
  const PyResult right = check_convex_hull(inputs, outputs({{0, 0}, {4, 0}, {3, 3}, {2, 4}}, 4));
  ASSERT_TRUE(right.value().is_float());
  EXPECT_LT(right.value().as_float(), 5e-12);
  const struct {
    std::vector<std::vector<double>> hull;
    std::int64_t n;
    const char* why;
  } wrong[] = {
      {{{0, 0}, {4, 0}, {3, 3}, {2, 4}, {1, 2}}, 5, "an extra collinear vertex"},
      {{{0, 0}, {4, 0}, {3, 3}, {2, 4.5}}, 4, "a vertex that is no input point"},
      {{{0, 0}, {2, 4}, {3, 3}, {4, 0}}, 4, "clockwise"},
      {{{4, 0}, {3, 3}, {2, 4}, {0, 0}}, 4, "not starting at the smallest point"},
      {{{0, 0}, {4, 0}, {2, 4}}, 3, "a point left outside"},
      {{{0, 0}, {4, 0}, {3, 3}, {2, 4}}, 3, "a wrong count"},
      {{{0, 0}, {4, 0}}, 2, "no area"},
  };
  for (const auto& row : wrong) EXPECT_EQ(show(check_convex_hull(inputs, outputs(row.hull, row.n))), "False") << row.why;
  // A missing output is the runner's to score: 1.0.
  EXPECT_EQ(show(check_convex_hull(inputs, dict({}))), "Key(\"'hull'\")");
}

// ---- min_area_rectangle ----

TEST(MinAreaRectangle, FirstStrictlySmallestEdge) {
  const struct {
    std::vector<double> points;
    std::string want;
    double residual_high;
  } rows[] = {
      // The worked example, a square turned by 45 degrees.
      {{0, 0, 2, 2, 4, 0, 2, -2}, R"({"area":8.0,"width":2.82842712475,"length":2.82842712475})", 4e-12},
      {{0, 0, 4, 0, 4, 3, 0, 3, 2, 1}, R"({"area":12.0,"width":3.0,"length":4.0})", 0.0},
      // An exact tie: the first edge wins, not the 2.4 by 5 rectangle along
      // the hypotenuse, whose float product is 12.000000000000002.
      {{0, 0, 3, 0, 0, 4}, R"({"area":12.0,"width":3.0,"length":4.0})", 1e-15},
      // A tie broken by rounding: the hypotenuse gives 0.9999999999999998.
      {{0, 0, 1, 0, 0, 1}, R"({"area":1.0,"width":0.707106781187,"length":1.41421356237})", 1e-11},
      {{0, 0, 10, 0, 10, 1, 0, 1}, R"({"area":10.0,"width":1.0,"length":10.0})", 0.0},
  };
  for (const auto& row : rows) {
    const Outcome got = run("min_area_rectangle", points(row.points));
    EXPECT_EQ(got.text, row.want);
    EXPECT_LE(got.residual, row.residual_high) << row.want;
  }
  // Unrounded, the tie is visible in the last bit.
  EXPECT_EQ(show(min_area_rectangle(floats({0, 0, 1, 0, 0, 1}))),
            "{'area': 0.9999999999999998, 'width': 0.7071067811865475, 'length': 1.414213562373095}");
}

TEST(MinAreaRectangle, Refusals) {
  const char* collinear = "the points are collinear: the enclosing rectangle has no area";
  const struct {
    std::vector<double> points;
    std::string want;
  } rows[] = {
      {{0, 0, 1, 1, 2, 2}, collinear},
      {{3, 3, 3, 3, 3, 3}, collinear},
      {{0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, collinear},
      {{0.1, 0.1, 0.2, 0.3, 0.3, 0.5}, collinear},
      {{0, 0, 1, 0, 1, 1, 0}, "points: give an x and a y for every point (an even count of numbers)"},
      {triangle_repeated(5001), "points: allows at most 5000 points"},
  };
  for (const auto& row : rows) EXPECT_EQ(run("min_area_rectangle", points(row.points)).text, "refused: " + row.want);
  EXPECT_EQ(show(min_area_rectangle(floats({0, 0, 1, 1}))), "Value(\"points: needs at least 3 points\")");
}

TEST(MinAreaRectangle, CheckComparesAreaAndSides) {
  const PyValue inputs = dict({{s("points"), floats({0, 0, 4, 0, 4, 3, 0, 3})}});
  auto with = [&](double area, double width, double length) {
    return show(check_min_area_rectangle(inputs, dict({{s("area"), f(area)}, {s("width"), f(width)},
                                                       {s("length"), f(length)}})));
  };
  EXPECT_EQ(with(12.0, 3.0, 4.0), "0.0");
  // A larger area than the minimum, and sides whose product is not the area.
  EXPECT_EQ(with(13.0, 3.0, 4.0), "0.07692307692307693");
  EXPECT_EQ(with(12.0, 3.0, 5.0), "0.2");
}

// ---- convex_polygon_intersection ----

TEST(ConvexPolygonIntersection, AreasThroughTheDispatcher) {
  const std::vector<double> square{0, 0, 2, 0, 2, 2, 0, 2};
  const std::vector<double> big{0, 0, 10, 0, 10, 10, 0, 10};
  const std::vector<double> small{2, 2, 3, 2, 3, 3};
  const struct {
    std::vector<double> p, q;
    std::string want;
  } rows[] = {
      {square, {1, 1, 3, 1, 3, 3, 1, 3}, R"({"area":1.0})"},
      // Either polygon clockwise.
      {{0, 0, 0, 2, 2, 2, 2, 0}, {1, 1, 3, 1, 3, 3, 1, 3}, R"({"area":1.0})"},
      {square, {1, 1, 1, 3, 3, 3, 3, 1}, R"({"area":1.0})"},
      // Every vertex on a clip line counts as inside.
      {square, square, R"({"area":4.0})"},
      // One inside the other, both ways.
      {small, big, R"({"area":0.5})"},
      {big, small, R"({"area":0.5})"},
      // Disjoint, sharing an edge, sharing a corner.
      {{0, 0, 1, 0, 1, 1, 0, 1}, {5, 5, 6, 5, 6, 6, 5, 6}, R"({"area":0.0})"},
      {square, {2, 0, 4, 0, 4, 2, 2, 2}, R"({"area":0.0})"},
      {square, {2, 2, 4, 2, 4, 4, 2, 4}, R"({"area":0.0})"},
      // 0.04000000000000001 before rounding.
      {{0, 0, 0.3, 0, 0.3, 0.3, 0, 0.3}, {0.1, 0.1, 0.4, 0.1, 0.4, 0.4, 0.1, 0.4}, R"({"area":0.04})"},
      // A straight vertex is accepted and changes nothing.
      {{0, 0, 1, 0, 2, 0, 2, 2, 0, 2}, {1, 1, 3, 1, 3, 3, 1, 3}, R"({"area":1.0})"},
  };
  for (const auto& row : rows) {
    const Outcome got = run("convex_polygon_intersection", vectors({{"p", row.p}, {"q", row.q}}));
    EXPECT_EQ(got.text, row.want);
    EXPECT_LE(got.residual, 1e-9) << row.want;
  }
}

// The overlap of two convex polygons on their decimals, clipped on
// rationals (both counterclockwise), rounded once.
double decimal_overlap(const std::vector<double>& p, const std::vector<double>& q) {
  using Point = std::array<mpq_class, 2>;
  const auto exact = [](const std::vector<double>& v) {
    std::vector<Point> out;
    for (std::size_t k = 0; k < v.size(); k += 2)
      out.push_back({test::decimal_rational(v[k]), test::decimal_rational(v[k + 1])});
    return out;
  };
  const std::vector<Point> clipper = exact(p);
  std::vector<Point> shape = exact(q);
  for (std::size_t k = 0; k < clipper.size() && !shape.empty(); ++k) {
    const Point& a = clipper[k];
    const Point& b = clipper[(k + 1) % clipper.size()];
    const auto side = [&](const Point& c) -> mpq_class {
      return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    };
    std::vector<Point> out;
    for (std::size_t j = 0; j < shape.size(); ++j) {
      const Point& prev = shape[(j + shape.size() - 1) % shape.size()];
      const Point& cur = shape[j];
      const mpq_class sp = side(prev), sc = side(cur);
      if ((sgn(sp) >= 0) != (sgn(sc) >= 0)) {
        const mpq_class t = sp / (sp - sc);
        out.push_back({prev[0] + t * (cur[0] - prev[0]), prev[1] + t * (cur[1] - prev[1])});
      }
      if (sgn(sc) >= 0) out.push_back(cur);
    }
    shape = std::move(out);
  }
  mpq_class twice(0);
  for (std::size_t j = 0; j < shape.size(); ++j) {
    const Point& u = shape[j];
    const Point& w = shape[(j + 1) % shape.size()];
    twice += u[0] * w[1] - w[0] * u[1];
  }
  mpfr_t r;
  mpfr_init2(r, 53);
  const mpq_class area = abs(twice) / 2;
  mpfr_set_q(r, area.get_mpq_t(), MPFR_RNDN);
  const double d = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clear(r);
  return d;
}

// Seeded pairs of convex polygons (counterclockwise, 3-decimal vertices on
// circles): overlapping, one small inside the other, sharing or nearly
// sharing an edge, disjoint, and scaled so that the overlap lies within a few
// units in its last place of a boundary of the 12-digit rounding. The shown
// area is always the 12 digits of the exact overlap, whether the float area
// was kept without the exact one or not, and the check passes it.
TEST(ConvexPolygonIntersection, AFloatOverlapIsKeptOnlyWithTheExactOnesDigits) {
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const auto polygon = [&](int n, double cx, double cy, double r) {
    std::vector<double> angles;
    for (int k = 0; k < n; ++k) angles.push_back(M_PI * (unit(rng) + 1.0));
    std::sort(angles.begin(), angles.end());
    std::vector<double> v;
    for (const double t : angles) {
      v.push_back(std::round((cx + r * std::cos(t)) * 1000.0) / 1000.0);
      v.push_back(std::round((cy + r * std::sin(t)) * 1000.0) / 1000.0);
    }
    return v;
  };
  int checked = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    const int family = trial % 5;
    std::vector<double> p = polygon(3 + static_cast<int>(rng() % 6), unit(rng), unit(rng), 2.0 + std::fabs(unit(rng)));
    std::vector<double> q;
    if (family == 0) q = polygon(3 + static_cast<int>(rng() % 6), 2.0 * unit(rng), 2.0 * unit(rng), 2.0);
    if (family == 1) q = polygon(3 + static_cast<int>(rng() % 4), p[0] * 0.001, p[1] * 0.001, 0.01);
    if (family == 2) {
      // The same polygon moved along x by a little or not at all, or off by
      // 1e-9 in y.
      q = p;
      const double dx = rng() % 2 == 0 ? 0.0 : 0.5, dy = rng() % 2 == 0 ? 0.0 : 1e-9;
      for (std::size_t k = 0; k < q.size(); k += 2) {
        q[k] += dx;
        q[k + 1] += dy;
      }
    }
    if (family == 3) q = polygon(3 + static_cast<int>(rng() % 6), 7.0 + unit(rng), 0.0, 2.0);
    if (family == 4) {
      q = polygon(3 + static_cast<int>(rng() % 6), 2.0 * unit(rng), 2.0 * unit(rng), 2.0);
      const double area = decimal_overlap(p, q);
      if (area > 0.0) {
        const double u = std::pow(10.0, std::floor(std::log10(area)) - 11);
        const double s = std::sqrt(((std::floor(area / u) + 0.5) * u) / area);
        for (double& c : p) c *= s;
        for (double& c : q) c *= s;
      }
    }
    const ProcedureResult result = dispatch_capability("convex_polygon_intersection", vectors({{"p", p}, {"q", q}}));
    const auto* computed = std::get_if<ProcedureComputed>(&result);
    if (computed == nullptr) continue;  // a polygon made not convex by its rounding
    ++checked;
    ASSERT_EQ(computed->outputs.size(), 1u);
    EXPECT_EQ(computed->outputs[0].value.number_as_f64(), rounded_to_12_digits(decimal_overlap(p, q))) << trial;
    EXPECT_LE(computed->residual, 1e-9) << trial;
  }
  EXPECT_GT(checked, 1000);
}

TEST(ConvexPolygonIntersection, RefusalsNameThePolygon) {
  const std::vector<double> square{0, 0, 2, 0, 2, 2, 0, 2};
  const std::vector<double> dart{0, 0, 4, 0, 4, 4, 2, 1, 0, 4};
  std::vector<double> many;
  for (int k = 0; k < 401; ++k) {
    many.push_back(std::cos(2 * M_PI * k / 401));
    many.push_back(std::sin(2 * M_PI * k / 401));
  }
  const struct {
    std::vector<double> p, q;
    std::string want;
  } rows[] = {
      {dart, {1, 1, 3, 1, 3, 3}, "p: the polygon is not convex"},
      {square, dart, "q: the polygon is not convex"},
      // Both faulty: only p is reported.
      {dart, {0, 0, 1}, "p: the polygon is not convex"},
      {square, {0, 0, 1, 0, 1, 1, 0}, "q: give an x and a y for every point (an even count of numbers)"},
      {square, {0, 0, 1, 0}, "q: needs at least 3 points"},
      {square, many, "q: at most 400 vertices"},
      {{0, 0, 1, 0, 2, 0}, square, "p: the polygon is not simple (an edge doubles back)"},
      {{0, 0, 4, 4, 4, 0, 0, 4}, square, "p: the polygon is not simple (edges 1 and 3 meet)"},
      {{0, 0, 1, 0, 1, 1, 0, 0}, square, "p: a vertex is repeated"},
      {{0, 0, 1, 0, INFINITY, 1}, square, "p must be a finite number"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(run("convex_polygon_intersection", vectors({{"p", row.p}, {"q", row.q}})).text, "refused: " + row.want);
  }
  // A missing polygon is a binding error.
  EXPECT_EQ(run("convex_polygon_intersection", vectors({{"p", square}})).text, "not computed");
}

TEST(ConvexPolygonIntersection, ClippedPolygonsKeepTheirDegenerateVertices) {
  const PyValue square = list({pt(0, 0), pt(2, 0), pt(2, 2), pt(0, 2)});
  const struct {
    PyValue subject;
    std::string want;
  } rows[] = {
      // The documented form: the output starts with what the closing edge gives.
      {list({pt(1, 1), pt(3, 1), pt(3, 3), pt(1, 3)}), "[(1.0, 2.0), (1.0, 1.0), (2.0, 1.0), (2.0, 2.0)]"},
      // Touching along an edge and at a corner.
      {list({pt(2, 0), pt(4, 0), pt(4, 2), pt(2, 2)}), "[(2.0, 0.0), (2.0, 0.0), (2.0, 2.0), (2.0, 2.0)]"},
      {list({pt(2, 2), pt(4, 2), pt(4, 4), pt(2, 4)}), "[(2.0, 2.0), (2.0, 2.0), (2.0, 2.0), (2.0, 2.0)]"},
      {list({pt(5, 5), pt(6, 5), pt(6, 6), pt(5, 6)}), "[]"},
  };
  for (const auto& row : rows) EXPECT_EQ(show(convex_polygon_intersection_clip(row.subject, square)), row.want);
  // A clockwise polygon comes back reversed, a counterclockwise one as itself.
  const PyValue clockwise = list({pt(0, 0), pt(0, 2), pt(2, 2), pt(2, 0)});
  EXPECT_EQ(show(convex_polygon_intersection_require_convex(clockwise, s("p"))),
            "[(2.0, 0.0), (2.0, 2.0), (0.0, 2.0), (0.0, 0.0)]");
  EXPECT_TRUE(py_is(MUST(convex_polygon_intersection_require_convex(square, s("p"))), square));
}

TEST(ConvexPolygonIntersection, CheckFloors) {
  const PyValue inputs = dict({{s("p"), floats({0, 0, 2, 0, 2, 2, 0, 2})}, {s("q"), floats({1, 1, 3, 1, 3, 3, 1, 3})}});
  auto check = [&](double area) { return show(check_convex_polygon_intersection(inputs, dict({{s("area"), f(area)}}))); };
  EXPECT_EQ(check(1.0), "0.0");
  EXPECT_EQ(check(1.0 + 1e-12), "1.000088900582341e-12");
  // A missed overlap: difference and denominator are both the recomputed area.
  EXPECT_EQ(check(0.0), "1.0");
  // An overlap reported where there is none, against 1e-12 of the larger area.
  const PyValue apart = dict({{s("p"), floats({0, 0, 1, 0, 1, 1, 0, 1})}, {s("q"), floats({5, 5, 7, 5, 7, 7, 5, 7})}});
  EXPECT_EQ(show(check_convex_polygon_intersection(apart, dict({{s("area"), f(0.0)}}))), "0.0");
  EXPECT_EQ(show(check_convex_polygon_intersection(apart, dict({{s("area"), f(1e-9)}}))), "250.00000000000003");
}

// The overlap's shown area is the facility's: the clipping's float stands
// only where it shows the exact overlap's 12 digits. Each row gives the
// float the clipping finds (the procedure's own value), which the rule
// replaces, and the exact overlap; the check runner vouches for the exact
// digits and refuses the float ones.
TEST(ConvexPolygonIntersection, TheShownAreaIsTheExactOverlap) {
  const struct {
    const char* what;
    std::vector<double> p, q;
  } rows[] = {
      // A sliver 1e-10 high: the float cut points keep the area to 7 digits.
      {"sliver", {0, 0, 4, 0, 4, 1, 0, 1}, {1, 0.9999999999, 3, 0.9999999999, 3, 3, 1, 3}},
      // Triangles along one edge in opposite directions, a vertex of q on
      // p's edge as a decimal: they only touch, and the floats keep a crumb.
      {"crumb", {0.4, 0.1, 0.2, 0.7, -0.2, -0.1}, {0.35, 0.25, 0.9, 0.5, 0.2, 0.7}},
      // A small square across a larger one far from the origin.
      {"far", {1e8 + 0.25, 3e7, 1e8 + 0.2505, 3e7, 1e8 + 0.2505, 3e7 + 0.0005, 1e8 + 0.25, 3e7 + 0.0005},
       {1e8 + 0.2502, 3e7 + 0.0001, 1e8 + 0.2602, 3e7 + 0.0001, 1e8 + 0.2602, 3e7 + 0.0101, 1e8 + 0.2502,
        3e7 + 0.0101}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const PyValue inputs = dict({{s("p"), floats(row.p)}, {s("q"), floats(row.q)}});
    const PyValue plain = MUST(convex_polygon_intersection(floats(row.p), floats(row.q)));
    const PyValue settled = MUST(
        capability_test::settled_result("convex_polygon_intersection", inputs, convex_polygon_intersection(
                                                                                   floats(row.p), floats(row.q))));
    const double exact = rounded_to_12_digits(decimal_overlap(row.p, row.q));
    const double floats_gave = rounded_to_12_digits(MUST(frame::item(plain, "area")).as_float());
    EXPECT_NE(floats_gave, exact);
    EXPECT_EQ(show(MUST(frame::item(settled, "area"))), show(f(exact)));
    const ProcedureInputs request = vectors({{"p", row.p}, {"q", row.q}});
    EXPECT_LE(capability_test::judged_residual("convex_polygon_intersection", request, dict({{s("area"), f(exact)}})),
              1e-9);
    EXPECT_GT(
        capability_test::judged_residual("convex_polygon_intersection", request, dict({{s("area"), f(floats_gave)}})),
        1e-9);
    // Through the dispatcher, with the float certificate and without it.
    for (const bool exact_values : {false, true}) {
      shown_switches.exact_values = exact_values;
      const ProcedureResult result = dispatch_capability("convex_polygon_intersection", request);
      shown_switches.exact_values = false;
      const auto* computed = std::get_if<ProcedureComputed>(&result);
      ASSERT_NE(computed, nullptr);
      EXPECT_EQ(computed->outputs[0].value.number_as_f64(), exact) << exact_values;
      EXPECT_LE(computed->residual, 1e-9) << exact_values;
    }
  }
}

// An overlap beyond the floats is refused by its exact area, whatever the
// float clipping finds; one within them near the end of the range is shown.
TEST(ConvexPolygonIntersection, AnOverlapBeyondTheFloatsIsRefused) {
  const std::string beyond =
      "refused: p and q: the overlap's area exceeds the largest float (about 1.8e308); give coordinates up to 1e153 "
      "in magnitude";
  // Squares of side 1.6e267 and 2e267 near 1e283: the float cut points fall
  // together, and the exact overlap is 6.4e535.
  EXPECT_EQ(run("convex_polygon_intersection",
                vectors({{"p", {1e283, 1e283, 1.0000000000000018e283, 1e283, 1.0000000000000018e283,
                                1.0000000000000018e283, 1e283, 1.0000000000000018e283}},
                         {"q", {1.000000000000001e283, 1.000000000000001e283, 1.000000000000003e283,
                                1.000000000000001e283, 1.000000000000003e283, 1.000000000000003e283,
                                1.000000000000001e283, 1.000000000000003e283}}}))
                .text,
            beyond);
  EXPECT_EQ(run("convex_polygon_intersection", vectors({{"p", {0, 0, 4e154, 0, 4e154, 4e154, 0, 4e154}},
                                                        {"q", {1e154, 1e154, 5e154, 1e154, 5e154, 5e154, 1e154, 5e154}}}))
                .text,
            beyond);
  // 1e308 exactly: within the floats.
  EXPECT_EQ(run("convex_polygon_intersection", vectors({{"p", {0, 0, 2e154, 0, 2e154, 2e154, 0, 2e154}},
                                                        {"q", {1e154, 1e154, 2e154, 1e154, 2e154, 2e154, 1e154, 2e154}}}))
                .text,
            R"({"area":1e+308})");
}

// ---- delaunay_voronoi_counts ----

TEST(DelaunayVoronoiCounts, CountsAndRefusals) {
  std::vector<double> parabola, parabola26;
  for (int k = 0; k < 26; ++k) {
    if (k < 25) parabola.insert(parabola.end(), {double(k), double(k * k)});
    parabola26.insert(parabola26.end(), {double(k), double(k * k)});
  }
  const struct {
    std::vector<double> points;
    std::string want;
  } rows[] = {
      {{0, 0, 4, 0, 0, 3, 5, 4, 2, 1},
       R"({"triangles":4,"edges":8,"hull_vertices":4,"voronoi_vertices":4,"unbounded_cells":4})"},
      {{0, 0, 1, 0, 0, 1}, R"({"triangles":1,"edges":3,"hull_vertices":3,"voronoi_vertices":1,"unbounded_cells":3})"},
      {parabola, R"({"triangles":23,"edges":47,"hull_vertices":25,"voronoi_vertices":23,"unbounded_cells":25})"},
      // (1, 0), (2, 1) and (5, 4) lie on one line.
      {{1, 0, 4, 0, 0, 3, 5, 4, 2, 1}, "refused: three points are collinear: not in general position"},
      {{0, 0, 1, 0, 1, 1, 0, 1}, "refused: four points are concyclic: the Delaunay triangulation is not unique"},
      // Collinear as typed, not in binary.
      {{0, 0, 0.1, 0.3, 0.3, 0.9}, "refused: three points are collinear: not in general position"},
      {{0, 0, 1, 0, 0, 1, -0.0, 0.0}, "refused: a point is repeated"},
      // The first test that fails decides.
      {{0, 0, 0, 0, 1, 1, 2, 2}, "refused: a point is repeated"},
      {{0, 0, 1, 0, 1, 1, 0, 1, 2, 0}, "refused: three points are collinear: not in general position"},
      {parabola26, "refused: points: allows at most 25 points"},
      {{0, 0, 1, 0, 0}, "refused: points: give an x and a y for every point (an even count of numbers)"},
  };
  for (const auto& row : rows) {
    const Outcome got = run("delaunay_voronoi_counts", points(row.points));
    EXPECT_EQ(got.text, row.want);
    if (got.text[0] == '{') {
      EXPECT_EQ(got.residual, 0.0) << row.want;
    }
  }
  EXPECT_EQ(show(delaunay_voronoi_counts(floats({0, 0, 1, 1}))), "Value(\"points: needs at least 3 points\")");
}

TEST(DelaunayVoronoiCounts, ExactTestsCountTheirWork) {
  // 7 steps per triple, 29 per quadruple and 9 for the counts, beside the
  // point reader and the hull.
  const std::vector<double> rows[] = {
      {0, 0, 1, 0, 0, 1},
      {0, 0, 4, 0, 0, 3, 5, 4, 2, 1},
      {0, 0, 1, 1, 2, 4, 3, 9, 4, 16, 5, 25, 6, 36, 7, 49, 8, 64, 9, 81, 10, 100, 11, 121, 12, 144, 13, 169, 14, 196,
       15, 225, 16, 256, 17, 289, 18, 324, 19, 361, 20, 400, 21, 441, 22, 484, 23, 529, 24, 576},
  };
  for (const auto& row : rows) {
    const PyValue flat = floats(row);
    const std::uint64_t n = row.size() / 2;
    PyValue pts;
    const std::uint64_t reading =
        work_of([&] { pts = MUST(read_points_2d(flat, s("points"), i(3), i(25))); });
    const std::uint64_t hull = work_of([&] { (void)MUST(monotone_chain_hull(pts)); });
    const std::uint64_t solve = work_of([&] { (void)MUST(delaunay_voronoi_counts(flat)); });
    const std::uint64_t triples = n * (n - 1) * (n - 2) / 6;
    const std::uint64_t quadruples = n < 4 ? 0 : n * (n - 1) * (n - 2) * (n - 3) / 24;
    EXPECT_EQ(solve - reading - hull, 7 * triples + 29 * quadruples + 9) << n;
  }
}

TEST(DelaunayVoronoiCounts, CheckTestsEachRelation) {
  const PyValue inputs = dict({{s("points"), floats({0, 0, 4, 0, 0, 3, 5, 4, 2, 1})}});
  auto check = [&](std::int64_t t, std::int64_t e, std::int64_t h, std::int64_t v, std::int64_t u) {
    return show(check_delaunay_voronoi_counts(
        inputs, dict({{s("triangles"), i(t)}, {s("edges"), i(e)}, {s("hull_vertices"), i(h)},
                      {s("voronoi_vertices"), i(v)}, {s("unbounded_cells"), i(u)}})));
  };
  EXPECT_EQ(check(4, 8, 4, 4, 4), "True");
  EXPECT_EQ(check(5, 8, 4, 4, 4), "False");  // Euler
  EXPECT_EQ(check(4, 8, 5, 4, 5), "False");  // edges of the triangles (Euler holds)
  EXPECT_EQ(check(4, 8, 4, 5, 4), "False");  // Voronoi vertices
  EXPECT_EQ(check(4, 8, 4, 4, 3), "False");  // unbounded cells
  EXPECT_EQ(check(5, 9, 3, 5, 3), "False");  // the hull counted again
}

// The counts are decisions of the exact hull: a point a unit in the last
// place off a hull edge's line counts as the decimals place it, with the
// float certificate and without it, and the judgement refuses counts of
// another hull even where Euler's relations hold.
TEST(DelaunayVoronoiCounts, TheCountsAreDecisionsOfTheExactHull) {
  const struct {
    std::vector<double> points;
    std::int64_t hull;
  } rows[] = {
      {{0, 0, 2, 0, 1, 1e-16, 1, 5}, 3},
      {{0, 0, 2, 0, 1, -1e-16, 1, 5}, 4},
      {{1e8, 1e8, 1e8 + 2e-6, 1e8, 1e8 + 1e-6, 99999999.99999999, 1e8 + 1e-6, 1e8 + 5e-6}, 4},
      {{0.1, 0.1, 0.3, 0.1, 0.2, 0.10000000000000002, 0.2, 0.5, 0.19, 0.3}, 3},
  };
  for (const auto& row : rows) {
    const std::int64_t n = static_cast<std::int64_t>(row.points.size() / 2), h = row.hull;
    const auto counts = [&](std::int64_t hull) {
      return dict({{s("triangles"), i(2 * n - 2 - hull)}, {s("edges"), i(3 * n - 3 - hull)},
                   {s("hull_vertices"), i(hull)}, {s("voronoi_vertices"), i(2 * n - 2 - hull)},
                   {s("unbounded_cells"), i(hull)}});
    };
    const std::string want = "{\"triangles\":" + std::to_string(2 * n - 2 - h) + ",\"edges\":" +
                             std::to_string(3 * n - 3 - h) + ",\"hull_vertices\":" + std::to_string(h) +
                             ",\"voronoi_vertices\":" + std::to_string(2 * n - 2 - h) +
                             ",\"unbounded_cells\":" + std::to_string(h) + "}";
    for (const bool exact_values : {false, true}) {
      shown_switches.exact_values = exact_values;
      const Outcome got = run("delaunay_voronoi_counts", points(row.points));
      shown_switches.exact_values = false;
      EXPECT_EQ(got.text, want) << exact_values;
      EXPECT_EQ(got.residual, 0.0) << want;
    }
    EXPECT_EQ(capability_test::judged_residual("delaunay_voronoi_counts", points(row.points), counts(h)), 0.0);
    for (const std::int64_t other : {h - 1, h + 1}) {
      EXPECT_FALSE(capability_test::judged_residual("delaunay_voronoi_counts", points(row.points), counts(other)) <=
                   1e-9)
          << want << " with a hull of " << other;
    }
  }
}

// ---- seeded shuffle ----

TEST(SeededShuffle, PermutationsDependOnlyOnTheLength) {
  const std::vector<std::vector<std::int64_t>> table = {
      {},
      {0},
      {0, 1},
      {0, 1, 2},
      {0, 1, 3, 2},
      {1, 3, 0, 4, 2},
      {1, 3, 0, 4, 2, 5},
      {1, 3, 0, 6, 4, 2, 5},
      {6, 7, 3, 0, 1, 2, 4, 5},
  };
  for (std::size_t n = 0; n < table.size(); ++n) {
    for (int call = 0; call < 2; ++call) {
      // The items' values play no part: once ints, once strs.
      std::vector<PyValue> items;
      for (std::size_t k = 0; k < n; ++k) items.push_back(call == 0 ? i(k) : s(std::to_string(k)));
      const PyValue shuffled = list(std::move(items));
      const std::uint64_t work = work_of([&] { MUST(seeded_shuffle(shuffled)); });
      EXPECT_EQ(work, 0u);
      std::vector<std::int64_t> order;
      for (const PyValue& v : shuffled.list_items()) order.push_back(v.is_int() ? v.as_int() : std::stoll(v.as_str()));
      EXPECT_EQ(order, table[n]) << n;
    }
  }
}

TEST(SeededShuffle, LargeListsAndOtherKinds) {
  std::vector<PyValue> items;
  for (int k = 0; k < 2000; ++k) items.push_back(i(k));
  const PyValue big = list(items);
  const PyValue again = list(items);
  EXPECT_EQ(work_of([&] { MUST(seeded_shuffle(big)); }), 0u);
  MUST(seeded_shuffle(again));
  EXPECT_EQ(repr(big), repr(again));
  std::vector<std::int64_t> seen;
  for (const PyValue& v : big.list_items()) seen.push_back(v.as_int());
  std::sort(seen.begin(), seen.end());
  std::vector<std::int64_t> all(2000);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(seen, all);
  EXPECT_NE(repr(big), repr(list(items)));

  const PyValue tuple = py_tuple_new({i(1), i(2)});
  const PyResult as_tuple = [&]() -> PyResult {
    TRY(seeded_shuffle(tuple));
    return PyValue::none();
  }();
  EXPECT_EQ(show(as_tuple), "Type(\"shuffle needs a list\")");
  const PyResult as_dict = [&]() -> PyResult {
    TRY(seeded_shuffle(dict({{i(1), i(2)}})));
    return PyValue::none();
  }();
  EXPECT_EQ(show(as_dict), "Type(\"shuffle needs a list\")");
}

// ---- min_enclosing_circle ----

TEST(MinEnclosingCircle, CirclesThroughTheDispatcher) {
  std::vector<double> crowd;
  for (int k = 0; k < 2000; ++k) crowd.insert(crowd.end(), {std::cos(k * 0.7) * (k % 7), std::sin(k * 0.7) * (k % 7)});
  const struct {
    std::vector<double> points;
    std::string want;
    double residual;
  } rows[] = {
      {{5, 5}, R"({"cx":5.0,"cy":5.0,"radius":0.0})", 0.0},
      {{5, 5, 5, 5, 5, 5}, R"({"cx":5.0,"cy":5.0,"radius":0.0})", 0.0},
      // One point, the first kept, and the centre never -0.0.
      {{-0.0, 1, 0.0, 1}, R"({"cx":0.0,"cy":1.0,"radius":0.0})", 0.0},
      {{0, 0, 1, 0}, R"({"cx":0.5,"cy":0.0,"radius":0.5})", 0.0},
      // Obtuse: the circle on the longest side, its two support points half a
      // turn apart.
      {{0, 0, 4, 0, 2, 1}, R"({"cx":2.0,"cy":0.0,"radius":2.0})", 0.0},
      // Acute: the circumcircle.
      {{0, 0, 2, 0, 1, 2}, R"({"cx":1.0,"cy":0.75,"radius":1.25})", 0.0},
      {{0, 0, 2, 0, 2, 2}, R"({"cx":1.0,"cy":1.0,"radius":1.41421356237})", 0.0},
      {{0, 0, 1, 1, 2, 2, 3, 3}, R"({"cx":1.5,"cy":1.5,"radius":2.12132034356})", 0.0},
      {{0, 0, 4, 0, 2, 1, 1, 3}, R"({"cx":2.0,"cy":1.0,"radius":2.2360679775})", 0.0},
      // 2000 points within radius 6 of the origin, 285 of them on that circle
      // all around it: the circle of radius 6, whose centre on the points'
      // decimals lies within 1e-16 of the origin (the float loops put it at
      // -4.44e-16, 0.0).
      {crowd, R"({"cx":-2.35316113573e-17,"cy":6.28393831399e-17,"radius":6.0})", 0.0},
      // Within 1e-12 the loops count the second point as contained in the
      // first's point circle, which the check refuses for two distinct points.
      {{1, 0, 1.0000000000001, 0}, R"({"cx":1.0,"cy":0.0,"radius":0.0})", 1.0},
      // Points that are all small are measured in a unit that keeps the
      // allowance in proportion: 1e-13 apart, they get their own circle.
      {{0, 0, 1e-13, 0}, R"({"cx":5e-14,"cy":0.0,"radius":5e-14})", 0.0},
      {{1e-300, 1e-300, -1e-300, -1e-300, 1e-300, -1e-300}, R"({"cx":0.0,"cy":0.0,"radius":1.41421356237e-300})",
       0.0},
      // Huge ones: the circle through three points clear of overflow.
      {{1e300, 1e300, -1e300, 1e300, 1e300, -1.5e300}, R"({"cx":0.0,"cy":-2.5e+299,"radius":1.60078105936e+300})",
       0.0},
  };
  for (const auto& row : rows) {
    const Outcome got = run("min_enclosing_circle", points(row.points));
    EXPECT_EQ(got.text, row.want);
    EXPECT_EQ(got.residual, row.residual) << row.want;
  }
}

TEST(MinEnclosingCircle, Refusals) {
  std::vector<double> many = triangle_repeated(2001);
  EXPECT_EQ(run("min_enclosing_circle", points(many)).text, "refused: points: allows at most 2000 points");
  many.resize(4000);
  EXPECT_EQ(run("min_enclosing_circle", points(many)).text, R"({"cx":0.5,"cy":0.5,"radius":0.707106781187})");
  EXPECT_EQ(run("min_enclosing_circle", points({0, 0, 1})).text,
            "refused: points: give an x and a y for every point (an even count of numbers)");
  EXPECT_EQ(show(min_enclosing_circle(floats({}))), "Value(\"points: needs at least 1 points\")");
}

TEST(MinEnclosingCircle, HelpersAndTheirWork) {
  // Containment: r * (1 + 1e-12) + 1e-12 is still inside; 6 work steps.
  const PyValue unit = py_tuple_new({f(0.0), f(0.0), f(1.0)});
  const double bound = 1.0 * (1 + 1e-12) + 1e-12;
  EXPECT_EQ(show(min_enclosing_circle_contains(unit, pt(bound, 0))), "True");
  EXPECT_EQ(show(min_enclosing_circle_contains(unit, pt(std::nextafter(bound, 2.0), 0))), "False");
  EXPECT_EQ(work_of([&] { (void)MUST(min_enclosing_circle_contains(unit, pt(0, 0))); }), 6u);
  // The circle through three points: 30 steps, 8 when the points give none.
  EXPECT_EQ(show(min_enclosing_circle_circle3(pt(0, 0), pt(2, 0), pt(1, 2))), "(1.0, 0.75, 1.25)");
  EXPECT_EQ(work_of([&] { (void)MUST(min_enclosing_circle_circle3(pt(0, 0), pt(2, 0), pt(1, 2))); }), 30u);
  EXPECT_EQ(show(min_enclosing_circle_circle3(pt(0, 0), pt(1, 1), pt(3, 3))), "None");
  EXPECT_EQ(work_of([&] { (void)MUST(min_enclosing_circle_circle3(pt(0, 0), pt(1, 1), pt(3, 3))); }), 8u);
  // Whole solves: the reader (one + per point, two comparisons), the
  // containment tests (6), the circles on two points (5), the final
  // additions (2).
  EXPECT_EQ(work_of([] { (void)MUST(min_enclosing_circle(floats({5, 5}))); }), 3u + 2u);
  EXPECT_EQ(work_of([] { (void)MUST(min_enclosing_circle(floats({0, 0, 1, 0}))); }), 4u + 2 * 6 + 5 + 2);
  EXPECT_EQ(work_of([] { (void)MUST(min_enclosing_circle(floats({0, 0, 1, 0, 2, 0}))); }), 5u + 5 * 6 + 2 * 5 + 2);
}

TEST(MinEnclosingCircle, CheckJudgesTheSupportPoints) {
  const PyValue triangle = dict({{s("points"), floats({0, 0, 4, 0, 2, 1})}});
  auto check = [](const PyValue& inputs, double cx, double cy, double r) {
    return show(check_min_enclosing_circle(inputs, dict({{s("cx"), f(cx)}, {s("cy"), f(cy)}, {s("radius"), f(r)}})));
  };
  // Two support points exactly opposite: both gaps are a half turn.
  EXPECT_EQ(check(triangle, 2.0, 0.0, 2.0), "True");
  // Larger than necessary: no point on the circle.
  EXPECT_EQ(check(triangle, 2.0, 0.0, 2.5), "False");
  // A point missed by more than r * 1e-9.
  EXPECT_EQ(check(triangle, 2.0, 0.0, 1.9999999), "False");
  // Support points all on one side of a line through the centre.
  EXPECT_EQ(check(dict({{s("points"), floats({0, 0, 4, 0, 2, 1})}}), 2.0, -1.5, 2.5), "False");
  // A zero radius for one distinct point, repeats allowed; not for two
  // distinct points, even within the solve's allowance (1e-12) of each other,
  // whose circle on the decimals has the radius 5e-14.
  EXPECT_EQ(check(dict({{s("points"), floats({1, 1, 1, 1})}}), 1.0, 1.0, 0.0), "True");
  EXPECT_EQ(check(triangle, 2.0, 0.0, 0.0), "False");
  EXPECT_EQ(check(dict({{s("points"), floats({1, 0, 1.0000000000001, 0})}}), 1.0, 0.0, 0.0), "False");
  EXPECT_EQ(check(dict({{s("points"), floats({1, 0, 1.0000000000001, 0})}}), 1.0, 0.0, 5e-14), "True");
  EXPECT_EQ(check(dict({{s("points"), floats({1, 0, 1.00000001, 0})}}), 1.0, 0.0, 0.0), "False");
}

// The check decides the support the shown circle rests on by exact signs:
// the smallest circle of the points near its rim, which must hold every
// point; the shown digits are judged by the shown values' facility against
// that circle, and the runner combines the two.
TEST(MinEnclosingCircle, TheSupportIsDecidedExactly) {
  const auto judged = [](const std::vector<double>& flat, double cx, double cy, double r) {
    return capability_test::judged_residual(
        "min_enclosing_circle", points(flat), dict({{s("cx"), f(cx)}, {s("cy"), f(cy)}, {s("radius"), f(r)}}));
  };
  const auto checked = [](const std::vector<double>& flat, double cx, double cy, double r) {
    return show(check_min_enclosing_circle(dict({{s("points"), floats(flat)}}),
                                           dict({{s("cx"), f(cx)}, {s("cy"), f(cy)}, {s("radius"), f(r)}})));
  };
  // Four points on the circle x^2 + y^2 = 25 and one whose decimal lies
  // 1e-15 beyond it: the smallest circle is the one on (0, 5) and that point,
  // its centre at -5e-16; the support holds every point, and the centre
  // (0, 0) the float loops find is refused for its digits.
  const std::vector<double> cocircular{5, 0, -5, 0, 0, 5, 3, -4, 0, -5.000000000000001};
  EXPECT_EQ(checked({5, 0, -5, 0, 0, 5, 3, -4}, 0.0, 0.0, 5.0), "True");
  EXPECT_EQ(checked(cocircular, 0.0, 0.0, 5.0), "True");
  EXPECT_GT(judged(cocircular, 0.0, 0.0, 5.0), 1e-9);
  EXPECT_LE(judged(cocircular, 0.0, -5e-16, 5.0), 1e-9);
  EXPECT_EQ(run("min_enclosing_circle", points(cocircular)).text, R"({"cx":0.0,"cy":-5e-16,"radius":5.0})");
  // A small circle far from the origin, its centre rounded to 12 digits
  // (moved by up to 5e-9, against 1e-9 of the radius, 2e-12): the support
  // decides alone, and the digits are the facility's; a centre or a radius
  // moved by 1e-6 is refused, and so is a circle whose rim
  // carries two of the three points, whose own circle misses the third.
  const std::vector<double> cluster{1000.001, 1000.002, 1000.0037, 1000.0011, 1000.0023, 1000.0047};
  EXPECT_EQ(checked(cluster, 1000.00277021, 1000.00281064, 0.00194699452663), "True");
  EXPECT_LE(judged(cluster, 1000.00277021, 1000.00281064, 0.00194699452663), 1e-11);
  EXPECT_GT(judged(cluster, 1000.00277121, 1000.00281064, 0.00194699452663), 1e-4);
  EXPECT_GT(judged(cluster, 1000.00277021, 1000.00281064, 0.00194799452663), 1e-4);
  EXPECT_EQ(checked(cluster, 1000.001, 1000.002, 0.0001), "False");
}

// ---- the circle check against exact circles ----
//
// Small circles far from the origin: the reported centre's 12 digits carry an
// error (5e-12 of its magnitude) that may be larger than 1e-9 of the radius.
// The answer's judgement (the check combined with the shown values' facility)
// must still accept the exact circle rounded to 12 digits and reject a
// radius off by 3.5e-9 of itself, a few times what the shown digits and the
// residual's 1e-9 allow, both where the centre's rounding is below 1e-9 of
// the radius (the tests of the reported circle and its exact support decide,
// with that rounding allowed for) and where it is above (the support alone,
// the digits judged against the support's circle).
// The exact circle here is the smallest of the circles on two and through
// three of the points that holds them all, on the rationals of the decimals
// the floats print as (the decimals the points are written as).

using Exact = test::ExactCircle;

Exact exact_smallest_circle(const std::vector<double>& flat) {
  std::vector<test::ExactPoint> p;
  for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
    p.emplace_back(test::decimal_rational(flat[i]), test::decimal_rational(flat[i + 1]));
  }
  return test::smallest_circle(p);
}

// The exact circle's centre and radius as doubles (the radius through MPFR).
std::array<double, 3> exact_circle_doubles(const Exact& c) {
  mpfr_t r;
  mpfr_init2(r, 128);
  mpfr_set_q(r, c.r2.get_mpq_t(), MPFR_RNDN);
  mpfr_sqrt(r, r, MPFR_RNDN);
  const std::array<double, 3> out{c.x.get_d(), c.y.get_d(), mpfr_get_d(r, MPFR_RNDN)};
  mpfr_clear(r);
  return out;
}

// The residual of an answer with these shown values, as the runner judges it.
double check_residual(const std::vector<double>& flat, double cx, double cy, double r) {
  return capability_test::judged_residual("min_enclosing_circle", points(flat),
                                          dict({{s("cx"), f(cx)}, {s("cy"), f(cy)}, {s("radius"), f(r)}}));
}

// Whether two values agree to one unit of their twelfth significant digit.
bool agree_to_12_digits(double a, double b) {
  if (a == b) return true;
  const double larger = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= std::pow(10.0, std::floor(std::log10(larger)) - 11.0) * 1.001;
}

TEST(MinEnclosingCircle, CheckOfFarCirclesAgainstExactCircles) {
  const unsigned seed = 6101;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int exact_route = 0, support_route = 0;
  for (int n = 0; n < 60; ++n) {
    // Half the cases with the centre's rounding above 1e-9 of the radius
    // (centres 1e2 to 1e12 times the radius away), half just below it
    // (centres about 60 radii away).
    const bool far = n % 2 == 0;
    const double radius = std::pow(10.0, far ? -4.0 + 4.0 * unit(rng) : 0.0);
    const double distance = far ? radius * std::pow(10.0, 2.0 + 10.0 * unit(rng)) : radius * (45.0 + 20.0 * unit(rng));
    const double direction = 6.283185307179586 * unit(rng);
    const double ox = distance * std::cos(direction), oy = distance * std::sin(direction);
    std::vector<double> flat;
    const int count = 3 + n % 2;
    for (int k = 0; k < count; ++k) {
      const double t = 6.283185307179586 * unit(rng);
      const double reach = radius * (k < 2 ? 1.0 : 0.3 + 0.7 * unit(rng));
      flat.push_back(ox + reach * std::cos(t));
      flat.push_back(oy + reach * std::sin(t));
    }
    std::string text;
    for (const double v : flat) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.17g ", v);
      text += buf;
    }
    SCOPED_TRACE("points " + text);
    const std::array<double, 3> truth = exact_circle_doubles(exact_smallest_circle(flat));
    const double cx = rounded_to_12_digits(truth[0]), cy = rounded_to_12_digits(truth[1]);
    const double r = rounded_to_12_digits(truth[2]);
    ((5e-12 * (std::fabs(cx) + std::fabs(cy)) > 1e-9 * r) ? exact_route : support_route) += 1;

    // The solve gives the exact circle to its 12 digits.
    const Outcome solved = run("min_enclosing_circle", points(flat));
    const JsonValue got = json_parse(solved.text).release_value();
    ASSERT_TRUE(got.is_object()) << solved.text;
    EXPECT_LE(solved.residual, 1e-9);
    EXPECT_TRUE(agree_to_12_digits(*got.get("cx")->number_as_f64(), cx)) << solved.text << " cx " << cx;
    EXPECT_TRUE(agree_to_12_digits(*got.get("cy")->number_as_f64(), cy)) << solved.text << " cy " << cy;
    EXPECT_TRUE(agree_to_12_digits(*got.get("radius")->number_as_f64(), r)) << solved.text << " r " << r;

    // The exact circle passes; a radius off by 3.5e-9, or a centre moved by
    // 3.5e-9 of the radius beyond its rounding, does not.
    EXPECT_LE(check_residual(flat, cx, cy, r), 1e-9);
    for (const double factor : {1.0 + 3.5e-9, 1.0 - 3.5e-9}) {
      EXPECT_GT(check_residual(flat, cx, cy, r * factor), 1e-9) << "radius times " << factor;
    }
    // Beyond the unit of cx's twelfth digit the rule allows, and the half
    // unit by which cx itself may lie to the other side of the exact centre.
    const double unit_12 = std::pow(10.0, std::floor(std::log10(std::fabs(cx))) - 11.0);
    const double moved = 3.5e-9 * r + 1.51 * unit_12 + 8 * 0x1p-53 * std::fabs(cx);
    EXPECT_GT(check_residual(flat, cx + moved, cy, r), 1e-9) << "centre moved by " << moved;
  }
  EXPECT_EQ(exact_route, 30);
  EXPECT_EQ(support_route, 30);
}

// Seeded point sets: ordinary ones of 3-decimal coordinates, the corners of
// a square or a regular polygon with points inside (more than three points
// on the circle), right and nearly right triangles, and ordinary sets scaled
// so that the radius lies within a few units in its last place of a boundary
// of the 12-digit rounding. The shown circle is always the 12 digits of the
// exact one, whether the float circle was kept without it or not, and the
// check passes it.
TEST(MinEnclosingCircle, AFloatCircleIsKeptOnlyWithTheExactOnesDigits) {
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const auto nearest = [](const mpq_class& q) {
    mpfr_t r;
    mpfr_init2(r, 53);
    mpfr_set_q(r, q.get_mpq_t(), MPFR_RNDN);
    const double d = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clear(r);
    return d;
  };
  const auto three_decimals = [](double x) { return std::round(x * 1000.0) / 1000.0; };
  for (int trial = 0; trial < 1500; ++trial) {
    const int family = trial % 4;
    std::vector<double> flat;
    const double ox = three_decimals(5.0 * unit(rng)), oy = three_decimals(5.0 * unit(rng));
    if (family == 0 || family == 3) {
      for (int k = 0, n = 3 + static_cast<int>(rng() % 10); k < n; ++k) {
        flat.push_back(three_decimals(ox + 3.0 * unit(rng)));
        flat.push_back(three_decimals(oy + 3.0 * unit(rng)));
      }
    } else if (family == 1) {
      const int m = 4 + static_cast<int>(rng() % 5);
      for (int k = 0; k < m; ++k) {
        flat.push_back(m == 4 ? ox + (k == 1 || k == 2 ? -1.5 : 1.5) : ox + 2.0 * std::cos(2.0 * M_PI * k / m));
        flat.push_back(m == 4 ? oy + (k >= 2 ? -1.5 : 1.5) : oy + 2.0 * std::sin(2.0 * M_PI * k / m));
      }
      flat.push_back(ox + 0.3 * unit(rng));
      flat.push_back(oy + 0.3 * unit(rng));
    } else {
      const double off = rng() % 2 == 0 ? 0.0 : 1e-9 * unit(rng);
      flat = {ox, oy, ox + 2.0, oy, ox + 1.0 + off, oy + 1.0, ox + 1.0 + 0.5 * unit(rng), oy + 0.2};
    }
    std::vector<test::ExactPoint> exact;
    for (std::size_t k = 0; k < flat.size(); k += 2)
      exact.emplace_back(test::decimal_rational(flat[k]), test::decimal_rational(flat[k + 1]));
    test::ExactCircle c = test::smallest_circle(exact);
    if (family == 3) {
      // Scaled by the square root of the ratio of the nearest half unit of
      // the radius's 12th digit to the radius.
      const double r = std::sqrt(c.r2.get_d());
      const double u = std::pow(10.0, std::floor(std::log10(r)) - 11);
      const double scale = ((std::floor(r / u) + 0.5) * u) / r;
      for (double& v : flat) v *= scale;
      exact.clear();
      for (std::size_t k = 0; k < flat.size(); k += 2)
        exact.emplace_back(test::decimal_rational(flat[k]), test::decimal_rational(flat[k + 1]));
      c = test::smallest_circle(exact);
    }
    mpfr_t root;
    mpfr_init2(root, 128);
    mpfr_set_q(root, c.r2.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(root, root, MPFR_RNDN);
    const double radius = mpfr_get_d(root, MPFR_RNDN);
    mpfr_clear(root);
    const ProcedureResult result = dispatch_capability("min_enclosing_circle", points(flat));
    const auto* computed = std::get_if<ProcedureComputed>(&result);
    ASSERT_NE(computed, nullptr) << trial;
    ASSERT_EQ(computed->outputs.size(), 3u);
    EXPECT_EQ(computed->outputs[0].value.number_as_f64(), rounded_to_12_digits(nearest(c.x))) << trial;
    EXPECT_EQ(computed->outputs[1].value.number_as_f64(), rounded_to_12_digits(nearest(c.y))) << trial;
    EXPECT_EQ(computed->outputs[2].value.number_as_f64(), rounded_to_12_digits(radius)) << trial;
    EXPECT_LE(computed->residual, 1e-9) << trial;
  }
}

// ---- all five ----

// Figures far from the origin whose float checks fail on the right answer
// (a shoelace sum on coordinates near 1e9, projections of a small rectangle
// near 1e10, clipping near 1e11): the check's relation on the exact values
// passes it, with the residual 0.0, and refuses the same answer with every
// value its formulas give shifted by 2^-20 of itself.
TEST(EnclosingShapes, TheChecksRelationsDecideWhereTheirFloatChecksFail) {
  struct Case {
    std::string_view key;
    ProcedureInputs inputs;
    std::string outputs;
  };
  const auto points = [](std::vector<double> v) {
    ProcedureInputs in;
    in.emplace("points", BoundValue{std::move(v)});
    return in;
  };
  ProcedureInputs overlap;
  overlap.emplace("p", BoundValue{std::vector<double>{1e11, 1e11, 100000000002.0, 1e11, 100000000002.0,
                                                      100000000002.0, 1e11, 100000000002.0}});
  overlap.emplace("q", BoundValue{std::vector<double>{100000000001.0, 100000000001.0, 100000000004.0, 100000000001.0,
                                                      100000000003.0, 100000000003.0, 100000000001.0,
                                                      100000000003.0}});
  const std::vector<Case> cases{
      {"convex_hull",
       points({-1e9, -1e9, -999999998.0, -999999999.0, -999999996.0, -1e9, -999999997.0, -999999997.0, -999999999.0,
               -999999998.0, -999999998.0, -999999996.0}),
       "hull=[[-1000000000.0,-1000000000.0],[-999999996.0,-1000000000.0],[-999999997.0,-999999997.0],"
       "[-999999998.0,-999999996.0]] n_vertices=4 area=9.0 perimeter=13.0486271775"},
      {"min_area_rectangle",
       points({-10000000000.709999, -10000000000.500999, -10000000000.823, -10000000000.177999, -10000000000.742001,
               -10000000000.653, -10000000000.591999, -10000000000.165001}),
       "area=0.110778 width=0.216984970841 length=0.510533054757"},
      {"min_area_rectangle", points({0.0, 1e-142, 2e+269, 2e-268, 4e+155, 0.0, 2e+204, -2e-110}),
       "area=4e+159 width=2e-110 length=2e+269"},
      {"convex_polygon_intersection", overlap, "area=1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.outputs);
    const ProcedureResult plain = dispatch_capability(c.key, c.inputs);
    EXPECT_EQ(capability_test::outputs_text(plain), c.outputs);
    EXPECT_EQ(capability_test::residual_of(plain), 0.0);
    shown_switches.plant_formula = true;
    const ProcedureResult planted = dispatch_capability(c.key, c.inputs);
    shown_switches.plant_formula = false;
    EXPECT_GT(capability_test::residual_of(planted), 1e-9) << capability_test::outputs_text(planted);
  }
}

TEST(EnclosingShapes, WorkLimitComputesNothing) {
  // A budget that runs out inside the exact tests: the runtime's error passes
  // up unchanged and nothing is computed; with the budget lifted the same
  // request answers.
  const ProcedureInputs pts = points({0, 0, 4, 0, 0, 3, 5, 4, 2, 1});
  for (const char* key : {"convex_hull", "min_area_rectangle", "delaunay_voronoi_counts", "min_enclosing_circle"}) {
    set_work_budget(work_count() + 40);
    EXPECT_EQ(run(key, pts).text, "not computed") << key;
    set_work_budget(kNoWorkBudget);
    clear_work_exceeded();
    EXPECT_LE(run(key, pts).residual, 1e-9) << key;
  }
}

}  // namespace
}  // namespace merido
