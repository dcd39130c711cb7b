#include "geometry/frame/vertex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue b(bool x) { return PyValue::from_bool(x); }
PyValue q(long n, long d) { return py_fraction_new(mpq_class(n, d)); }
PyValue tup(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue pt(double x, double y) { return tup({f(x), f(y)}); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }

std::string show(const PyResult& r) { return r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()); }

TEST(ShoelaceArea, SignFollowsTheOrientation) {
  struct Row {
    PyValue points;
    const char* want;
  };
  const Row rows[] = {
      {list({pt(0, 0), pt(1, 0), pt(1, 1), pt(0, 1)}), "1.0"},  // counterclockwise
      {list({pt(0, 1), pt(1, 1), pt(1, 0), pt(0, 0)}), "-1.0"},  // clockwise
      {list({pt(0, 0), pt(4, 0), pt(0, 3)}), "6.0"},
      {list({}), "0.0"},
      {list({pt(2, 3)}), "0.0"},
      {list({pt(2, 3), pt(5, 7)}), "0.0"},
      // Exact coordinates give a float too.
      {list({tup({i(0), i(0)}), tup({i(3), i(0)}), tup({i(0), i(3)})}), "4.5"},
      {list({tup({q(0, 1), q(0, 1)}), tup({q(1, 3), q(0, 1)}), tup({q(0, 1), q(1, 1)})}), "0.16666666666666666"},
      // Items beyond x and y are not read.
      {list({tup({f(0), f(0), f(9)}), tup({f(2), f(0), f(9)}), tup({f(0), f(2), f(9)})}), "2.0"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(shoelace_area(row.points)), row.want) << repr(row.points);
}

TEST(EdgeLengths, ClosedAndOpen) {
  struct Row {
    PyValue points;
    PyValue closed;
    const char* want;
  };
  const PyValue triangle = list({pt(0, 0), pt(4, 0), pt(0, 3)});
  const Row rows[] = {
      {triangle, b(true), "12.0"},
      {triangle, b(false), "9.0"},  // without the closing edge of length 3
      {triangle, i(0), "9.0"},      // the flag by its truth value
      {list({}), b(true), "0.0"},
      {list({}), b(false), "0.0"},
      {list({pt(1, 1)}), b(true), "0.0"},
      {list({pt(1, 1)}), b(false), "0.0"},
      {list({pt(0, 0), pt(3, 4)}), b(true), "10.0"},  // there and back
      {list({pt(0, 0), pt(3, 4)}), b(false), "5.0"},
      {list({tup({f(0), f(0), f(0)}), tup({f(1), f(2), f(2)})}), b(false), "3.0"},  // whole points
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(edge_lengths(row.points, row.closed)), row.want) << repr(row.points) << " " << repr(row.closed);
  }
}

TEST(VertexMeasures, RuntimeErrorsPassThrough) {
  EXPECT_EQ(show(shoelace_area(list({pt(0, 0), tup({f(1)}), pt(0, 1)}))), "Index");
  EXPECT_EQ(show(shoelace_area(list({pt(0, 0), f(1), pt(0, 1)}))), "Type(\"object is not subscriptable\")");
  EXPECT_EQ(show(shoelace_area(f(1))), "Type(\"object has no len()\")");
  EXPECT_EQ(show(edge_lengths(list({pt(0, 0), tup({f(1), f(2), f(3)})}), b(false))),
            "Value(\"both points must have the same number of dimensions\")");
}

// Four work steps per vertex for the area ((i + 1) % n, two products and their
// difference) and one for the halving; one per edge for the lengths, and one
// for n - 1 of an open list.
TEST(VertexMeasures, WorkSteps) {
  const PyValue square = list({pt(0, 0), pt(1, 0), pt(1, 1), pt(0, 1)});
  auto before = work_count();
  ASSERT_FALSE(shoelace_area(square).is_error());
  EXPECT_EQ(work_count() - before, 17u);
  before = work_count();
  ASSERT_FALSE(edge_lengths(square, b(true)).is_error());
  EXPECT_EQ(work_count() - before, 4u);
  EXPECT_EQ(work_count() - before, edge_lengths_steps(4, true));
  before = work_count();
  ASSERT_FALSE(edge_lengths(square, b(false)).is_error());
  EXPECT_EQ(work_count() - before, 4u);
  EXPECT_EQ(work_count() - before, edge_lengths_steps(4, false));
  // The open path of two points: the - and one next index.
  before = work_count();
  ASSERT_FALSE(edge_lengths(list({pt(0, 0), pt(3, 4)}), b(false)).is_error());
  EXPECT_EQ(work_count() - before, edge_lengths_steps(2, false));
}

// The sums are exactly rounded, so the start vertex cannot change a bit of the
// result and a reversal exactly negates the area.
TEST(VertexMeasures, RotationAndReversalAreExact) {
  const std::uint32_t seed = 777;
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<PyValue> pts;
    for (int k = 0; k < 37; ++k) pts.push_back(pt(u(gen), u(gen) * 1e-6));
    const double area = shoelace_area(list(pts)).value().as_float();
    const double closed = edge_lengths(list(pts), b(true)).value().as_float();
    const double open = edge_lengths(list(pts), b(false)).value().as_float();
    for (std::size_t start = 1; start < pts.size(); start += 5) {
      std::vector<PyValue> turned = pts;
      std::rotate(turned.begin(), turned.begin() + static_cast<std::ptrdiff_t>(start), turned.end());
      EXPECT_EQ(shoelace_area(list(turned)).value().as_float(), area) << "seed " << seed << " start " << start;
      EXPECT_EQ(edge_lengths(list(turned), b(true)).value().as_float(), closed) << "seed " << seed;
    }
    std::vector<PyValue> reversed(pts.rbegin(), pts.rend());
    EXPECT_EQ(shoelace_area(list(reversed)).value().as_float(), -area) << "seed " << seed;
    EXPECT_EQ(edge_lengths(list(reversed), b(true)).value().as_float(), closed) << "seed " << seed;
    EXPECT_EQ(edge_lengths(list(reversed), b(false)).value().as_float(), open) << "seed " << seed;
  }
}

}  // namespace
}  // namespace merido
