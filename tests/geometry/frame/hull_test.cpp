#include "geometry/frame/hull.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pymethods.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/runtime/pysub.hpp"
#include "geometry/frame/exact.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue q(long n, long d) { return py_fraction_new(mpq_class(n, d)); }
PyValue tup(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue pt(double x, double y) { return tup({f(x), f(y)}); }
PyValue ip(std::int64_t x, std::int64_t y) { return tup({i(x), i(y)}); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }

std::string show(const PyResult& r) { return r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()); }

TEST(MonotoneChainHull, CornersCounterclockwiseFromTheSmallestPoint) {
  struct Row {
    PyValue points;
    const char* want;
  };
  const Row rows[] = {
      // The interior point and the two edge midpoints are dropped.
      {list({ip(0, 0), ip(2, 0), ip(2, 2), ip(0, 2), ip(1, 1), ip(1, 0), ip(2, 1)}),
       "[(0, 0), (2, 0), (2, 2), (0, 2)]"},
      // The input order does not matter.
      {list({ip(2, 2), ip(0, 0), ip(2, 0), ip(0, 2)}), "[(0, 0), (2, 0), (2, 2), (0, 2)]"},
      // A clockwise triangle comes back counterclockwise.
      {list({ip(0, 0), ip(0, 1), ip(1, 0)}), "[(0, 0), (1, 0), (0, 1)]"},
      // Repeats count once.
      {list({ip(1, 1), ip(0, 0), ip(1, 1), ip(1, 0)}), "[(0, 0), (1, 0), (1, 1)]"},
      // All on one line: the two extremes.
      {list({ip(0, 0), ip(1, 1), ip(2, 2), ip(3, 3)}), "[(0, 0), (3, 3)]"},
      {list({pt(0, 0), pt(1, 0), pt(0, 0), pt(1, 0), pt(2, 0)}), "[(0.0, 0.0), (2.0, 0.0)]"},
      {list({ip(0, 3), ip(0, 1), ip(0, 2)}), "[(0, 1), (0, 3)]"},
      // Fewer than three distinct points: ascending.
      {list({ip(5, 1), ip(2, 7), ip(5, 1)}), "[(2, 7), (5, 1)]"},
      {list({ip(4, 4)}), "[(4, 4)]"},
      {list({}), "[]"},
      // The turn test is exact on the decimals: (0.2, 0.5) lies on the edge
      // from (0.1, 0.2) to (0.4, 1.1) and is no corner.
      {list({pt(0.1, 0.2), pt(0.2, 0.5), pt(0.4, 1.1), pt(1.0, 0.0)}), "[(0.1, 0.2), (1.0, 0.0), (0.4, 1.1)]"},
      // Numbers of different kinds sort and compare by value.
      {list({tup({q(1, 2), i(0)}), pt(0.0, 0.25), ip(1, 1), pt(0.0, 1.0)}),
       "[(0.0, 0.25), (Fraction(1, 2), 0), (1, 1), (0.0, 1.0)]"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(monotone_chain_hull(row.points)), row.want) << repr(row.points);
}

// The hull's items are the input points themselves, and of equal points the
// first in input order is the one kept.
TEST(MonotoneChainHull, ReturnsTheInputPointsThemselves) {
  const PyValue a = ip(0, 0), b = pt(1.0, 0.0), b_again = ip(1, 0), c = ip(0, 1), inner = pt(0.2, 0.2);
  const PyValue result = MUST(monotone_chain_hull(list({inner, a, b, b_again, c})));
  ASSERT_EQ(show(result), "[(0, 0), (1.0, 0.0), (0, 1)]");
  const std::vector<PyValue>& items = result.list_items();
  EXPECT_EQ(items[0].object(), a.object());
  EXPECT_EQ(items[1].object(), b.object());
  EXPECT_EQ(items[2].object(), c.object());
  // Also when there are too few for a hull.
  const PyValue few = MUST(monotone_chain_hull(list({b_again, a, b})));
  ASSERT_EQ(show(few), "[(0, 0), (1, 0)]");
  EXPECT_EQ(few.list_items()[1].object(), b_again.object());
}

TEST(MonotoneChainHull, RuntimeErrorsPassThrough) {
  EXPECT_EQ(show(monotone_chain_hull(i(5))), "Type(\"object is not iterable\")");
  EXPECT_EQ(show(monotone_chain_hull(list({ip(0, 0), tup({py_str_new("a"), i(0)}), ip(1, 1)}))),
            "Type(\"'<' not supported\")");
  EXPECT_EQ(show(monotone_chain_hull(list({ip(0, 0), tup({i(1)}), ip(2, 1), ip(0, 2)}))), "Index");
  EXPECT_EQ(show(monotone_chain_hull(list({pt(0, 0), pt(1, 0), tup({f(0.5), f(INFINITY)}), pt(0, 1)}))),
            "Value(\"Invalid literal for Fraction: 'inf'\")");
}

// ---- against the algorithm written out on the runtime's own operations ----

PyResult reference_half(const PyValue& seq) {
  const PyValue chain = py_list_new({});
  PyIter it = TRY(py_iter(seq));
  while (std::optional<PyValue> p = py_iter_next(it)) {
    while (py_truthy(TRY(py_le(i(2), TRY(py_len(chain)))))) {
      const PyValue turn = TRY(xcross(TRY(py_getitem(chain, i(-2))), TRY(py_getitem(chain, i(-1))), *p));
      if (!py_truthy(TRY(py_le(turn, i(0))))) break;
      TRY(py_call_method(chain, "pop", {}));
    }
    const PyValue args[] = {*p};
    TRY(py_call_method(chain, "append", args));
  }
  return chain;
}

PyResult reference_hull(const PyValue& points) {
  const PyValue pts = TRY(py_sorted(TRY(py_set(points)), false));
  if (py_truthy(TRY(py_lt(TRY(py_len(pts)), i(3))))) return pts;
  const PyValue lower = TRY(reference_half(pts));
  const PyValue upper = TRY(reference_half(TRY(py_reversed(pts))));
  return py_add(TRY(py_getslice(lower, std::nullopt, -1, std::nullopt)),
                TRY(py_getslice(upper, std::nullopt, -1, std::nullopt)));
}

// Random clouds of small integer and short decimal points, many of them
// repeated or collinear: the same hull and the same work steps.
TEST(MonotoneChainHull, MatchesTheWrittenOutAlgorithmAndItsWork) {
  const std::uint32_t seed = 31337;
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> coord(0, 6);
  std::uniform_int_distribution<int> size(0, 40);
  for (int trial = 0; trial < 600; ++trial) {
    std::vector<PyValue> pts;
    const int n = size(gen);
    for (int k = 0; k < n; ++k) {
      const int x = coord(gen), y = coord(gen);
      switch (trial % 3) {
        case 0: pts.push_back(ip(x, y)); break;
        case 1: pts.push_back(pt(x / 10.0, y * 0.3)); break;
        default: pts.push_back(k % 2 == 0 ? ip(x, y) : pt(x, y)); break;  // equal across kinds
      }
    }
    const PyValue points = list(pts);
    auto before = work_count();
    const std::string want = show(reference_hull(points));
    const auto want_work = work_count() - before;
    before = work_count();
    const std::string got = show(monotone_chain_hull(points));
    const auto got_work = work_count() - before;
    ASSERT_EQ(got, want) << "seed " << seed << " trial " << trial << ": " << repr(points);
    ASSERT_EQ(got_work, want_work) << "seed " << seed << " trial " << trial;
  }
}

// ---- distinct_set ----

// The hashed search keeps exactly the items that comparing with every kept
// item keeps, in the same order, across int, float, Fraction, bool, -0.0 and
// NaN coordinates, and for values it does not hash.
TEST(DistinctSet, SameItemsAsTheRuntimeSet) {
  const std::uint32_t seed = 5;
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> pick(0, 9);
  auto number = [&]() -> PyValue {
    switch (pick(gen)) {
      case 0: return i(1);
      case 1: return f(1.0);
      case 2: return q(2, 2);
      case 3: return PyValue::from_bool(true);
      case 4: return f(0.0);
      case 5: return f(-0.0);
      case 6: return i(0);
      case 7: return f(NAN);
      case 8: return q(1, 2);
      default: return f(0.5);
    }
  };
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<PyValue> items;
    for (int k = 0; k < 12; ++k) {
      if (trial % 5 == 4 && k == 6) items.push_back(py_str_new("x"));  // not hashed: the plain search
      else if (k % 3 == 0) items.push_back(number());
      else if (k % 3 == 1) items.push_back(tup({number(), number()}));
      else items.push_back(list({number(), number()}));
    }
    const PyValue all = list(items);
    const PyValue want = MUST(py_set(all));
    const PyValue got = MUST(distinct_set(all));
    ASSERT_TRUE(got.is_set());
    ASSERT_EQ(got.set_items().size(), want.set_items().size()) << "seed " << seed << " " << repr(all);
    for (std::size_t k = 0; k < want.set_items().size(); ++k) {
      const PyValue& w = want.set_items()[k];
      const PyValue& g = got.set_items()[k];
      ASSERT_EQ(repr(g), repr(w)) << "seed " << seed << " " << repr(all);
      if (w.holds_object()) {
        EXPECT_EQ(g.object(), w.object());
      }
    }
  }
}

TEST(DistinctSet, BigIntsAndFloatsOfTheSameValueAreOne) {
  mpz_class two_70 = mpz_class(1) << 70;
  const PyValue big = py_int_from_big(two_70);
  EXPECT_EQ(show(distinct_set(list({tup({big, i(0)}), tup({f(std::ldexp(1.0, 70)), i(0)})}))),
            "{(1180591620717411303424, 0)}");
  // An int beyond 2^53 equals the float it rounds to, as == decides.
  EXPECT_EQ(show(distinct_set(list({i((std::int64_t{1} << 53) + 1), f(std::ldexp(1.0, 53))}))), "{9007199254740993}");
}

}  // namespace
}  // namespace merido
