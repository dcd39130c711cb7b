#include "geometry/frame/checkmath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue q(long n, long d) { return py_fraction_new(mpq_class(n, d)); }
PyValue none() { return PyValue::none(); }
PyValue tup(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
PyValue pair(PyValue a, PyValue b) { return tup({std::move(a), std::move(b)}); }

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

std::string show(const PyResult& r) { return r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()); }

TEST(RelDiff, MissingValuesAbsoluteAndRelative) {
  struct Row {
    PyValue a, b;
    std::string want;
  };
  const Row rows[] = {
      {none(), none(), "0.0"},
      {none(), f(0.0), "1.0"},
      {f(2.5), none(), "1.0"},
      {f(0.0), f(1e-12), "1e-12"},  // below 1 the denominator is 1.0
      {f(1000.0), f(1001.0), repr(f(1.0 / 1001.0))},
      {f(-3.0), f(3.0), "2.0"},
      {i(3), i(3), "0.0"},  // ints give the float 0.0
      {q(1, 2), q(1, 4), "0.25"},  // Fractions divided by the float 1.0
      // A NaN or an infinity on either side gives NaN.
      {f(kNan), f(1.0), "nan"},
      {f(1.0), f(kNan), "nan"},
      {f(kInf), f(1.0), "nan"},
      {f(1.0), f(-kInf), "nan"},
      {f(kInf), f(kInf), "nan"},
      {py_str_new("a"), f(1.0), "Type(\"unsupported operand for -\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(rel_diff(row.a, row.b)), row.want) << repr(row.a) << " " << repr(row.b);
}

// a - b, two < of the maximum over three values, and the division.
TEST(RelDiff, FourWorkSteps) {
  const auto before = work_count();
  ASSERT_FALSE(rel_diff(f(2.0), f(3.0)).is_error());
  EXPECT_EQ(work_count() - before, 4u);
  const auto again = work_count();
  ASSERT_FALSE(rel_diff(none(), f(3.0)).is_error());
  EXPECT_EQ(work_count() - again, 0u);
}

TEST(MaxRelDiff, LargestDifferenceAndTheNanRule) {
  struct Row {
    PyValue pairs;
    std::string want;
  };
  const Row rows[] = {
      {list({}), "0.0"},
      {list({pair(f(1.0), f(1.0)), pair(f(0.0), f(0.5)), pair(f(10.0), f(11.0))}), "0.5"},
      {list({pair(none(), f(1.0)), pair(f(0.0), f(0.5))}), "1.0"},
      // A NaN difference wins only when it stands first.
      {list({pair(f(kNan), f(1.0)), pair(f(0.0), f(0.5))}), "nan"},
      {list({pair(f(0.0), f(0.5)), pair(f(kNan), f(1.0))}), "0.5"},
      {list({pair(f(0.0), f(0.0)), pair(f(kNan), f(1.0))}), "0.0"},
      // Any iterable of two values is a pair.
      {list({list({f(1.0), f(1.25)})}), "0.2"},
      {tup({pair(f(2.0), f(2.0))}), "0.0"},
      // Unpacking.
      {list({tup({f(1.0)})}), "Value(\"unpack\")"},
      {list({tup({f(1.0), f(2.0), f(3.0)})}), "Value(\"unpack\")"},
      {list({f(1.0)}), "Type(\"object is not iterable\")"},
      {f(1.0), "Type(\"object is not iterable\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(max_rel_diff(row.pairs)), row.want) << repr(row.pairs);
}

// The pairs given in place: the residual, the error and the work steps of the
// same pairs as a list of tuples.
TEST(MaxRelDiff, PairsInPlaceAsTheList) {
  const PyValue a = f(0.0), b = f(0.5), c = f(kNan), d = f(1.0), s = py_str_new("s");
  const auto both = [](std::initializer_list<CheckPair> pairs) {
    std::vector<PyValue> tuples;
    for (const CheckPair& p : pairs) tuples.push_back(pair(p.value, p.reference));
    const auto before = work_count();
    const std::string listed = show(max_rel_diff(list(tuples)));
    const auto listed_work = work_count() - before;
    const auto again = work_count();
    const std::string in_place = show(max_rel_diff_of(pairs));
    EXPECT_EQ(in_place, listed);
    EXPECT_EQ(work_count() - again, listed_work);
    return in_place;
  };
  EXPECT_EQ(both({}), "0.0");
  EXPECT_EQ(both({{a, b}}), "0.5");
  EXPECT_EQ(both({{c, d}, {a, b}}), "nan");
  EXPECT_EQ(both({{a, b}, {c, d}, {d, d}}), "0.5");
  EXPECT_EQ(both({{none(), d}, {a, b}}), "1.0");
  EXPECT_EQ(both({{a, b}, {s, d}, {c, d}}), "Type(\"unsupported operand for -\")");
  // More pairs than the stack holds.
  EXPECT_EQ(both({{a, a}, {a, a}, {a, a}, {a, a}, {a, a}, {a, a}, {a, a}, {a, a}, {a, b}}), "0.5");
}

TEST(SnapToZero, ToleranceScaledFromOne) {
  struct Row {
    PyValue x, scale;
    std::string want;
  };
  const Row rows[] = {
      {f(1e-13), f(0.5), "0.0"},  // the scale raised to 1, and equality counts
      {f(-1e-13), f(0.5), "0.0"},
      {f(2e-13), f(1.0), "2e-13"},
      {f(5e-13), f(10.0), "0.0"},
      {f(-0.0), f(3.0), "0.0"},
      {i(-4), i(0), "-4.0"},  // an int becomes a float
      {f(kNan), f(1.0), "nan"},
      {f(1e-14), f(kNan), "0.0"},  // a NaN scale leaves 1.0
      {f(-7.5), f(1e10), "-7.5"},
      {f(1e-4), f(1e10), "0.0"},  // noise relative to large inputs
      {q(1, 3), i(1), "0.3333333333333333"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(snap_to_zero(row.x, row.scale)), row.want) << repr(row.x) << " " << repr(row.scale);
  }
}

TEST(VectorHelpers, ExactOnExactComponents) {
  EXPECT_EQ(show(dot3(list({i(1), i(2), i(3)}), list({i(4), i(5), i(6)}))), "32");
  EXPECT_EQ(show(dot3(tup({f(0.5), f(0), f(1)}), tup({f(2), f(9), f(0.25)}))), "1.25");
  EXPECT_EQ(show(norm3(list({f(3.0), f(4.0), f(12.0)}))), "13.0");
  EXPECT_EQ(show(norm3(list({i(2), i(3), i(6)}))), "7.0");
  EXPECT_EQ(show(cross3(list({i(1), i(0), i(0)}), list({i(0), i(1), i(0)}))), "(0, 0, 1)");
  EXPECT_EQ(show(cross3(list({i(1), i(2), i(3)}), list({i(4), i(5), i(6)}))), "(-3, 6, -3)");
  EXPECT_EQ(show(sub3(list({i(1), i(2), i(3)}), list({i(1), i(1), i(1)}))), "(0, 1, 2)");
  EXPECT_EQ(show(cross3(tup({q(1, 2), i(0), i(0)}), tup({i(0), q(1, 3), i(0)}))),
            "(Fraction(0, 1), Fraction(0, 1), Fraction(1, 6))");
  EXPECT_EQ(show(sub3(tup({q(1, 2), i(0), i(9)}), tup({q(1, 3), i(0), i(1)}))), "(Fraction(1, 6), 0, 8)");
  // Items beyond the third are ignored.
  EXPECT_EQ(show(dot3(list({i(1), i(1), i(1), i(100)}), list({i(1), i(1), i(1)}))), "3");
}

TEST(VectorHelpers, WorkSteps) {
  const PyValue p = list({i(1), i(2), i(3)}), v = list({i(4), i(5), i(6)});
  auto before = work_count();
  ASSERT_FALSE(dot3(p, v).is_error());
  EXPECT_EQ(work_count() - before, 5u);
  before = work_count();
  ASSERT_FALSE(cross3(p, v).is_error());
  EXPECT_EQ(work_count() - before, 9u);
  before = work_count();
  ASSERT_FALSE(sub3(p, v).is_error());
  EXPECT_EQ(work_count() - before, 3u);
}

TEST(VectorHelpers, RuntimeErrorsPassThrough) {
  const PyValue two = list({i(1), i(2)}), three = list({i(1), i(2), i(3)});
  EXPECT_EQ(show(dot3(two, three)), "Index");
  EXPECT_EQ(show(norm3(two)), "Index");
  EXPECT_EQ(show(cross3(three, two)), "Index");
  EXPECT_EQ(show(sub3(two, three)), "Index");
  EXPECT_EQ(show(sub3(i(1), three)), "Type(\"object is not subscriptable\")");
}

}  // namespace
}  // namespace merido
