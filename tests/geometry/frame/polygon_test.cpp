#include "geometry/frame/polygon.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/runtime/pysub.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/vertex.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue tup(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue pt(double x, double y) { return tup({f(x), f(y)}); }
PyValue ip(std::int64_t x, std::int64_t y) { return tup({i(x), i(y)}); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }

std::string show(const PyResult& r) { return r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()); }
std::string refused(const std::string& text) { return "Value(\"" + text + "\")"; }

// n vertices of a circle of radius 10, counterclockwise.
std::vector<PyValue> circle(int n) {
  std::vector<PyValue> pts;
  for (int k = 0; k < n; ++k) {
    const double t = 2.0 * M_PI * k / n;
    pts.push_back(pt(10.0 * std::cos(t), 10.0 * std::sin(t)));
  }
  return pts;
}

TEST(ValidatePolygon, EveryMessage) {
  const std::string not_simple = "points: the polygon is not simple ";
  struct Row {
    PyValue points;
    std::string want;
  };
  const Row rows[] = {
      {list({ip(0, 0), ip(1, 0)}), refused("points: a polygon needs at least 3 vertices")},
      {list({}), refused("points: a polygon needs at least 3 vertices")},
      {list({ip(0, 0), ip(1, 0), ip(0, 0)}), refused("points: a vertex is repeated")},
      {list({ip(0, 0), ip(1, 0), pt(-0.0, 0)}), refused("points: a vertex is repeated")},  // -0.0 == 0
      {list({pt(1.0, 2.0), ip(3, 1), ip(1, 2)}), refused("points: a vertex is repeated")},  // 1.0 == 1
      // The bow-tie.
      {list({ip(0, 0), ip(1, 1), ip(1, 0), ip(0, 1)}), refused(not_simple + "(edges 1 and 3 meet)")},
      // The second edge folds back onto the first: an end point on an edge.
      {list({ip(0, 0), ip(2, 0), ip(1, 0), ip(1, 1)}), refused(not_simple + "(edges 1 and 3 meet)")},
      // The third edge ends on the first: touching counts as meeting.
      {list({ip(0, 0), ip(4, 0), ip(4, 4), ip(2, 0)}), refused(not_simple + "(edges 1 and 3 meet)")},
      {list({ip(0, 0), ip(4, 0), ip(4, 4), ip(0, 4), ip(2, -1), ip(2, 5)}), refused(not_simple + "(edges 1 and 4 meet)")},
      // The last edge against an earlier one that is not its neighbour.
      {list({ip(0, 0), ip(4, 0), ip(4, 4), ip(3, 4), ip(3, -1)}), refused(not_simple + "(edges 1 and 4 meet)")},
      {list({ip(0, 0), ip(4, 0), ip(4, 1), ip(1, 1), ip(1, -1)}), refused(not_simple + "(edges 1 and 4 meet)")},
      // A triangle on one line.
      {list({ip(0, 0), ip(1, 0), ip(2, 0)}), refused(not_simple + "(an edge doubles back)")},
      {list({ip(1, 0), ip(0, 0), ip(2, 0)}), refused(not_simple + "(an edge doubles back)")},
      // The exact tests pass; the float area underflows to 0.
      {list({pt(0, 0), pt(1e-200, 0), pt(0, 1e-200)}), refused("points: the polygon has zero area")},
      // Accepted.
      {list({ip(0, 0), ip(1, 0), ip(1, 1), ip(0, 1)}), "None"},
      {list({ip(0, 1), ip(1, 1), ip(1, 0), ip(0, 0)}), "None"},
      {list({ip(0, 0), ip(3, 0), ip(3, 3), ip(2, 3), ip(2, 1), ip(1, 1), ip(1, 3), ip(0, 3)}), "None"},
      {list({pt(0.1, 0.2), pt(1.0, 0.0), pt(0.4, 1.1), pt(0.2, 0.6)}), "None"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(validate_polygon(row.points, s("points"))), row.want) << repr(row.points);
  }
}

TEST(ValidatePolygon, TheNameStartsTheMessage) {
  EXPECT_EQ(show(validate_polygon(list({ip(0, 0), ip(1, 1), ip(1, 0), ip(0, 1)}), s("p"))),
            refused("p: the polygon is not simple (edges 1 and 3 meet)"));
  EXPECT_EQ(show(validate_polygon(list({ip(0, 0)}), s("q"))), refused("q: a polygon needs at least 3 vertices"));
}

// In decimal terms the vertex (0.2, 0.5) lies on the first edge, from
// (0.1, 0.2) to (0.4, 1.1), and the boundary touches itself there. Float
// arithmetic puts it just to the right of that edge, on the side of both its
// neighbours, so a float test would find no meeting edges at all.
TEST(ValidatePolygon, TouchingIsDecidedOnTheDecimals) {
  const PyValue points = list({pt(0.1, 0.2), pt(0.4, 1.1), pt(2.0, 1.0), pt(0.2, 0.5), pt(1.0, -1.0)});
  EXPECT_EQ(show(validate_polygon(points, s("points"))),
            refused("points: the polygon is not simple (edges 1 and 3 meet)"));
  const PyValue& a = points.list_items()[0];
  const PyValue& b = points.list_items()[1];
  for (const int k : {2, 3, 4}) EXPECT_LT(MUST(cross2(a, b, points.list_items()[k])).as_float(), 0.0) << k;
}

TEST(ValidatePolygon, RepeatsAreFoundBeforeTheLimit) {
  std::vector<PyValue> pts = circle(401);
  EXPECT_EQ(show(validate_polygon(list(pts), s("points"))), refused("points: at most 400 vertices"));
  pts = circle(400);
  EXPECT_EQ(show(validate_polygon(list(pts), s("points"))), "None");
  pts.push_back(pts.front());
  EXPECT_EQ(show(validate_polygon(list(pts), s("points"))), refused("points: a vertex is repeated"));
  // However many vertices: the repeat search stays fast past the limit.
  std::vector<PyValue> many = circle(20000);
  many.push_back(pt(0.0, 0.0));
  EXPECT_EQ(show(validate_polygon(list(many), s("points"))), refused("points: at most 400 vertices"));
}

TEST(ValidatePolygon, RuntimeErrorsPassThrough) {
  EXPECT_EQ(show(validate_polygon(f(1.0), s("points"))), "Type(\"object has no len()\")");
  EXPECT_EQ(show(validate_polygon(list({ip(0, 0), tup({i(1)}), ip(0, 1)}), s("points"))), "Index");
  EXPECT_EQ(show(validate_polygon(list({ip(0, 0), pt(1, NAN), ip(0, 1)}), s("points"))),
            "Value(\"Invalid literal for Fraction: 'nan'\")");
}

// n < 3 and 400 < n (2); per i, (i + 1) % n and the start i + 1 (2); per j,
// (j + 1) % n (1) and, unless that already skips it, (i + 1) % n (1); per
// folding test, i - 1, (i + 1) % n and the exact cross product (9); and the
// area (13).
TEST(ValidatePolygon, WorkOfATriangle) {
  const auto before = work_count();
  EXPECT_EQ(show(validate_polygon(list({ip(0, 0), ip(1, 0), ip(0, 1)}), s("points"))), "None");
  EXPECT_EQ(work_count() - before, 53u);
}

// ---- against the validation written out on the runtime's own operations ----

PyResult reference_intersect(const PyValue& p1, const PyValue& p2, const PyValue& p3, const PyValue& p4) {
  const PyValue zero = i(0);
  const PyValue d1 = TRY(xcross(p3, p4, p1));
  const PyValue d2 = TRY(xcross(p3, p4, p2));
  const PyValue d3 = TRY(xcross(p1, p2, p3));
  const PyValue d4 = TRY(xcross(p1, p2, p4));
  auto gt = [&](const PyValue& d) -> PyResultOf<bool> { return py_truthy(TRY(py_lt(zero, d))); };
  auto lt = [&](const PyValue& d) -> PyResultOf<bool> { return py_truthy(TRY(py_lt(d, zero))); };
  auto opposite = [&](const PyValue& d, const PyValue& e) -> PyResultOf<bool> {
    if (TRY(gt(d)) && TRY(lt(e))) return true;
    if (TRY(lt(d)) && TRY(gt(e))) return true;
    return false;
  };
  if (TRY(opposite(d1, d2)) && TRY(opposite(d3, d4))) return PyValue::from_bool(true);
  if (py_eq(d1, zero) && py_truthy(TRY(on_segment(p1, p3, p4)))) return PyValue::from_bool(true);
  if (py_eq(d2, zero) && py_truthy(TRY(on_segment(p2, p3, p4)))) return PyValue::from_bool(true);
  if (py_eq(d3, zero) && py_truthy(TRY(on_segment(p3, p1, p2)))) return PyValue::from_bool(true);
  if (py_eq(d4, zero) && py_truthy(TRY(on_segment(p4, p1, p2)))) return PyValue::from_bool(true);
  return PyValue::from_bool(false);
}

PyResult reference_validate(const PyValue& points, const std::string& name) {
  auto fail = [&](const std::string& tail) -> PyResult { return PyError::value(name + tail); };
  const PyValue n = TRY(py_len(points));
  if (py_truthy(TRY(py_lt(n, i(3))))) return fail(": a polygon needs at least 3 vertices");
  if (!py_eq(TRY(py_len(TRY(py_set(points)))), n)) return fail(": a vertex is repeated");
  if (py_truthy(TRY(py_lt(i(400), n)))) return fail(": at most 400 vertices");
  auto after = [&](const PyValue& k) -> PyResult { return py_mod(TRY(py_add(k, i(1))), n); };
  for (std::int64_t a_ = 0; a_ < n.as_int(); ++a_) {
    const PyValue iv = i(a_);
    const PyValue a = TRY(py_getitem(points, iv));
    const PyValue b = TRY(py_getitem(points, TRY(after(iv))));
    for (std::int64_t j = TRY(py_add(iv, i(1))).as_int(); j < n.as_int(); ++j) {
      const PyValue jv = i(j);
      if (py_eq(TRY(after(jv)), iv) || py_eq(jv, TRY(after(iv)))) continue;
      const PyValue c = TRY(py_getitem(points, jv));
      const PyValue d = TRY(py_getitem(points, TRY(after(jv))));
      if (py_truthy(TRY(reference_intersect(a, b, c, d)))) {
        return fail(": the polygon is not simple (edges " + std::to_string(a_ + 1) + " and " + std::to_string(j + 1) +
                    " meet)");
      }
    }
  }
  for (std::int64_t k = 0; k < n.as_int(); ++k) {
    const PyValue kv = i(k);
    const PyValue p = TRY(py_getitem(points, TRY(py_sub(kv, i(1)))));
    const PyValue q = TRY(py_getitem(points, kv));
    const PyValue r = TRY(py_getitem(points, TRY(after(kv))));
    if (!py_eq(TRY(xcross(p, q, r)), i(0))) continue;
    auto at = [](const PyValue& v, int k) { return MUST(py_getitem(v, i(k))); };
    const PyValue x = TRY(py_mul(TRY(py_sub(at(q, 0), at(p, 0))), TRY(py_sub(at(r, 0), at(q, 0)))));
    const PyValue y = TRY(py_mul(TRY(py_sub(at(q, 1), at(p, 1))), TRY(py_sub(at(r, 1), at(q, 1)))));
    if (py_truthy(TRY(py_lt(TRY(py_add(x, y)), i(0))))) return fail(": the polygon is not simple (an edge doubles back)");
  }
  // A float sum of 0 is refused when its products underflow; one that cancels
  // to 0 leaves the area to the procedures' exact measures.
  if (py_eq(TRY(shoelace_area(points)), i(0))) {
    double magnitudes = 0.0;
    const std::size_t m = points.list_items().size();
    for (std::size_t k = 0; k < m; ++k) {
      const auto& a = points.list_items()[k].tuple_items();
      const auto& b = points.list_items()[(k + 1) % m].tuple_items();
      const auto d = [](const PyValue& v) { return v.is_int() ? static_cast<double>(v.as_int()) : v.as_float(); };
      magnitudes += std::fabs(d(a[0]) * d(b[1])) + std::fabs(d(b[0]) * d(a[1]));
    }
    if (magnitudes < 0x1p-900) return fail(": the polygon has zero area");
  }
  return PyValue::none();
}

// Random small polygons on a grid, most of them not simple: the same message
// (the same first pair of edges) and the same work steps.
TEST(ValidatePolygon, MatchesTheWrittenOutValidationAndItsWork) {
  const std::uint32_t seed = 2024;
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> coord(0, 5);
  std::uniform_int_distribution<int> size(3, 9);
  int accepted = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    std::vector<PyValue> pts;
    const int n = size(gen);
    for (int k = 0; k < n; ++k) {
      const int x = coord(gen), y = coord(gen);
      pts.push_back(trial % 2 == 0 ? ip(x, y) : pt(x * 0.1, y * 0.3));
    }
    const PyValue points = list(pts);
    auto before = work_count();
    const std::string want = show(reference_validate(points, "points"));
    const auto want_work = work_count() - before;
    before = work_count();
    const std::string got = show(validate_polygon(points, s("points")));
    const auto got_work = work_count() - before;
    ASSERT_EQ(got, want) << "seed " << seed << " trial " << trial << ": " << repr(points);
    ASSERT_EQ(got_work, want_work) << "seed " << seed << " trial " << trial << ": " << repr(points);
    if (want == "None") ++accepted;
  }
  EXPECT_GT(accepted, 50);
}

TEST(ValidatePolygon, ALargePolygonMatchesToo) {
  const PyValue points = list(circle(60));
  auto before = work_count();
  const std::string want = show(reference_validate(points, "points"));
  const auto want_work = work_count() - before;
  before = work_count();
  EXPECT_EQ(show(validate_polygon(points, s("points"))), want);
  EXPECT_EQ(work_count() - before, want_work);
  EXPECT_EQ(want, "None");
}

// Four hundred vertices, the limit: every pair of edges is tested, a fixed
// count of steps (the benchmark holds the time).
TEST(ValidatePolygon, FourHundredVerticesTakeTheirStepsOnce) {
  const PyValue points = list(circle(400));
  const std::int64_t before = work_count();
  EXPECT_EQ(show(validate_polygon(points, s("points"))), "None");
  EXPECT_EQ(work_count() - before, 2706402);
}

}  // namespace
}  // namespace merido
