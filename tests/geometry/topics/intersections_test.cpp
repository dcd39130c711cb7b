#include "geometry/topics/intersections.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/pyjson.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/model/dispatch.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/seed_support.hpp"
#include "tests/support/shown_support.hpp"

namespace merido {
namespace {

using capability_test::MdDebug;
using capability_test::residual_of;
using capability_test::show;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

PyValue f(double x) { return PyValue::from_float(x); }
PyValue floats(std::vector<double> xs) { return py_list_from_floats(xs); }

// The bound inputs of a request: number inputs by name, in the given order.
ProcedureInputs numbers(std::vector<std::pair<const char*, double>> values) {
  ProcedureInputs inputs;
  for (const auto& [name, value] : values) inputs.emplace(name, BoundValue{value});
  return inputs;
}

ProcedureInputs path(std::vector<double> points) {
  ProcedureInputs inputs;
  inputs.emplace("points", BoundValue{std::move(points)});
  return inputs;
}

ProcedureInputs tangent(double cx, double cy, double r, double px, double py) {
  return numbers({{"cx", cx}, {"cy", cy}, {"r", r}, {"px", px}, {"py", py}});
}
ProcedureInputs circle_line(double cx, double cy, double r, double a, double b, double c) {
  return numbers({{"cx", cx}, {"cy", cy}, {"r", r}, {"a", a}, {"b", b}, {"c", c}});
}
ProcedureInputs two_lines(double a1, double b1, double c1, double a2, double b2, double c2) {
  return numbers({{"a1", a1}, {"b1", b1}, {"c1", c1}, {"a2", a2}, {"b2", b2}, {"c2", c2}});
}
ProcedureInputs two_circles(double x1, double y1, double r1, double x2, double y2, double r2) {
  return numbers({{"x1", x1}, {"y1", y1}, {"r1", r1}, {"x2", x2}, {"y2", y2}, {"r2", r2}});
}

// A dict of named values, as the check runner hands them to a check.
PyValue dict(std::vector<std::pair<const char*, PyValue>> items) {
  std::vector<PyPair> pairs;
  for (auto& [key, value] : items) pairs.emplace_back(py_str_new(key), std::move(value));
  return py_dict_new(std::move(pairs));
}
PyValue inputs_dict(const ProcedureInputs& inputs) {
  std::vector<PyPair> pairs;
  for (const auto& [name, value] : inputs) pairs.emplace_back(py_str_new(name), py_from_bound(value));
  return py_dict_new(std::move(pairs));
}
PyValue points_out(std::int64_t count, PyValue x1, PyValue y1, PyValue x2, PyValue y2) {
  return dict({{"count", PyValue::from_int(count)}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}});
}

// "Refused <message>", "NotComputed", or "Computed" with the outputs as JSON.
std::string show(const ProcedureResult& r) { return capability_test::result_text(r); }

struct Captured {
  ProcedureResult result;
  std::string err;
};

Captured dispatch_captured(std::string_view key, const ProcedureInputs& inputs) {
  testing::internal::CaptureStderr();
  ProcedureResult r = dispatch_capability(key, inputs);
  return {std::move(r), testing::internal::GetCapturedStderr()};
}

// ---- answers ----

TEST(Intersections, DocumentedAnswers) {
  // Each row is a documented case of its capability, the outputs after the
  // 12-digit rounding, and the residual bound the documentation gives (or the
  // acceptance bound 1e-9 where it gives none).
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    const char* expected;
    double bound;
  } rows[] = {
      {"polyline_length", path({0, 0, 3, 4, 3, 10}), "Computed length=11.0 segments=2", 0.0},
      {"polyline_length", path({1, 1, 4, 5, 10, 13}), "Computed length=15.0 segments=2", 0.0},
      {"polyline_length", path({0, 0, 0, 0}), "Computed length=0.0 segments=1", 0.0},
      // Back to the start only because the first point is repeated.
      {"polyline_length", path({0, 0, 1, 1, 0, 0}), "Computed length=2.82842712475 segments=2", 1e-9},
      {"polyline_length", path({0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 1.1, 1.3}), "Computed length=1.49192597744 segments=3",
       5e-12},

      {"tangent_from_point", tangent(0, 0, 3, 5, 0), "Computed length=4.0 x1=1.8 y1=-2.4 x2=1.8 y2=2.4", 1e-15},
      {"tangent_from_point", tangent(0, 0, 6, 0, 10), "Computed length=8.0 x1=-4.8 y1=3.6 x2=4.8 y2=3.6", 1e-15},
      // The first point has the smaller x although its y is the larger.
      {"tangent_from_point", tangent(0, 0, 3, 5, 1),
       "Computed length=4.12310562562 x1=1.25502627397 y1=2.72486863016 x2=2.20651218757 y2=-2.03256093786", 1e-11},
      {"tangent_from_point", tangent(0, 0, 5, 3, 4), "Computed length=0.0 x1=3.0 y1=4.0 x2=3.0 y2=4.0", 0.0},
      // In floats 1 + 1e-18 is 1 and the length would be 0.
      {"tangent_from_point", tangent(0, 0, 1, 1, 1e-9), "Computed length=1e-9 x1=1.0 y1=0.0 x2=1.0 y2=2e-9", 1e-15},
      // Nothing is snapped, and y2 is exactly 0 on the decimals: the floats'
      // -1.38777878078e-17 is no digit of it.
      {"tangent_from_point", tangent(-0.3, 0, 0.5, 0.2, 0.1),
       "Computed length=0.1 x1=0.161538461538 y1=0.192307692308 x2=0.2 y2=0.0", 1e-11},

      {"circle_line_intersection", circle_line(0, 0, 5, -1, 1, -1), "Computed count=2 x1=-4.0 y1=-3.0 x2=3.0 y2=4.0",
       0.0},
      {"circle_line_intersection", circle_line(0, 0, 5, 1, -1, 1), "Computed count=2 x1=-4.0 y1=-3.0 x2=3.0 y2=4.0",
       0.0},
      {"circle_line_intersection", circle_line(0, 0, 5, 3, 4, -25), "Computed count=1 x1=3.0 y1=4.0 x2=null y2=null",
       0.0},
      // (0, 5) on the decimals: the floats' x of 4.4408920985e-16 is no digit
      // of it.
      {"circle_line_intersection", circle_line(0, 0, 5, 3, 5, -25),
       "Computed count=2 x1=0.0 y1=5.0 x2=4.41176470588 y2=2.35294117647", 1e-12},
      {"circle_line_intersection", circle_line(0, 0, 5, 3, 4, -26), "Computed count=0 x1=null y1=null x2=null y2=null",
       0.0},
      {"circle_line_intersection", circle_line(1, -1, 2, 0, 1, -2), "Computed count=0 x1=null y1=null x2=null y2=null",
       0.0},
      {"circle_line_intersection", circle_line(0, 0, 5, 0, 1, 0), "Computed count=2 x1=-5.0 y1=0.0 x2=5.0 y2=0.0", 0.0},
      // Equal rounded x: y decides.
      {"circle_line_intersection", circle_line(0, 0, 5, 1, 0, 0), "Computed count=2 x1=0.0 y1=-5.0 x2=0.0 y2=5.0", 0.0},

      {"line_intersection", two_lines(2, 1, -5, 1, -1, -1), "Computed x=2.0 y=1.0", 0.0},
      {"line_intersection", two_lines(-2, 1, -1, 1, 1, -7), "Computed x=2.0 y=5.0", 0.0},
      {"line_intersection", two_lines(-2, 1, -2, 1, 1, -7), "Computed x=1.66666666667 y=5.33333333333", 1e-12},
      {"line_intersection", two_lines(1, -1, 0, 1, 1, 0), "Computed x=0.0 y=0.0", 0.0},
      // x about 1.42e-13 in floats, within 1e-13 * 3000.3 of zero.
      {"line_intersection", two_lines(1, 0.1, 1000.1, -1, 0.3, 3000.3), "Computed x=0.0 y=-10001.0", 1e-15},

      {"circle_circle_intersection", two_circles(0, 0, 5, 6, 0, 5), "Computed count=2 x1=3.0 y1=-4.0 x2=3.0 y2=4.0",
       0.0},
      {"circle_circle_intersection", two_circles(0, 0, 5, 0, 6, 5), "Computed count=2 x1=-4.0 y1=3.0 x2=4.0 y2=3.0",
       0.0},
      {"circle_circle_intersection", two_circles(1, 0, 5, 6, 0, 5),
       "Computed count=2 x1=3.5 y1=-4.33012701892 x2=3.5 y2=4.33012701892", 1e-12},
      // Touching from outside and from inside.
      {"circle_circle_intersection", two_circles(0, 0, 5, 8, 0, 3), "Computed count=1 x1=5.0 y1=0.0 x2=null y2=null",
       0.0},
      {"circle_circle_intersection", two_circles(0, 0, 5, 2, 0, 3), "Computed count=1 x1=5.0 y1=0.0 x2=null y2=null",
       0.0},
      // Apart, nested, concentric.
      {"circle_circle_intersection", two_circles(0, 0, 5, 9, 0, 3), "Computed count=0 x1=null y1=null x2=null y2=null",
       0.0},
      {"circle_circle_intersection", two_circles(0, 0, 5, 1, 0, 3), "Computed count=0 x1=null y1=null x2=null y2=null",
       0.0},
      {"circle_circle_intersection", two_circles(0, 0, 5, 0, 0, 3), "Computed count=0 x1=null y1=null x2=null y2=null",
       0.0},

      {"angle_between_lines", two_lines(1, -1, 1, 1, 1, -3), "Computed angle=90.0", 1e-15},
      {"angle_between_lines", two_lines(-2, 1, -1, -3, 1, 2), "Computed angle=8.13010235416", 1e-12},
      {"angle_between_lines", two_lines(-2, 1, -1, -4, 1, 2), "Computed angle=12.5288077092", 1e-12},
      // The constants take no part.
      {"angle_between_lines", two_lines(-2, 1, -1, -3, 1, 3), "Computed angle=8.13010235416", 1e-12},
      {"angle_between_lines", two_lines(-3, 1, -1, -3, 1, 2), "Computed angle=0.0", 1e-15},
      {"angle_between_lines", two_lines(1, 2, 0, -2, -4, 7), "Computed angle=0.0", 1e-15},
      {"angle_between_lines", two_lines(1, 0, 0, 0, 1, 0), "Computed angle=90.0", 1e-15},
      {"angle_between_lines", two_lines(1, 2, 0, 2, -1, 7), "Computed angle=90.0", 1e-15},
      {"angle_between_lines", two_lines(1, 0, 0, 1, 1, 0), "Computed angle=45.0", 1e-15},
      {"angle_between_lines", two_lines(3, 4, 0, 4, 3, 0), "Computed angle=16.2602047083", 1e-12},
  };
  for (const auto& row : rows) {
    const ProcedureResult r = dispatch_capability(row.key, row.inputs);
    EXPECT_EQ(show(r), row.expected) << row.key;
    EXPECT_LE(residual_of(r), row.bound) << row.key << " " << row.expected;
  }
}

TEST(Intersections, ExactDecisionsThatFloatsMiss) {
  // Each case is decided on the written decimals; the float computation of the
  // same test, shown first, would decide the other way.
  {
    // (-0.7, -0.5) lies on the unit circle around (0.1, 0.1): 0.8^2 + 0.6^2 = 1.
    const double dx = -0.7 - 0.1, dy = -0.5 - 0.1;
    EXPECT_LT(dx * dx + dy * dy, 1.0);
    EXPECT_EQ(show(dispatch_capability("tangent_from_point", tangent(0.1, 0.1, 1.0, -0.7, -0.5))),
              "Computed length=0.0 x1=-0.7 y1=-0.5 x2=-0.7 y2=-0.5");
  }
  {
    const double dx = -1.5 - 0.1, dy = -1.1 - 0.1;
    EXPECT_GT(dx * dx + dy * dy, 4.0);
    EXPECT_EQ(show(dispatch_capability("tangent_from_point", tangent(0.1, 0.1, 2.0, -1.5, -1.1))),
              "Computed length=0.0 x1=-1.5 y1=-1.1 x2=-1.5 y2=-1.1");
  }
  {
    // The line 0.6x + 0.8y + 0.54 = 0 touches the circle (0, 0.2; 0.7).
    const double s = 0.6 * 0.0 + 0.8 * 0.2 + 0.54;
    EXPECT_LT(0.7 * 0.7 * (0.6 * 0.6 + 0.8 * 0.8) - s * s, 0.0);
    const ProcedureResult r = dispatch_capability("circle_line_intersection", circle_line(0, 0.2, 0.7, 0.6, 0.8, 0.54));
    EXPECT_EQ(show(r), "Computed count=1 x1=-0.42 y1=-0.36 x2=null y2=null");
    EXPECT_LE(residual_of(r), 1e-15);
  }
  {
    // 0.1x + 0.3y + 1 = 0 and 0.3x + 0.9y + 2 = 0 are parallel.
    EXPECT_NE(0.1 * 0.9 - 0.3 * 0.3, 0.0);
    EXPECT_EQ(show(dispatch_capability("line_intersection", two_lines(0.1, 0.3, 1, 0.3, 0.9, 2))),
              "Refused the lines are parallel (or the same line): there is no single intersection point");
  }
  {
    // Radii 0.1 and 0.2 at distance 0.3 touch: in floats 0.1 + 0.2 is more
    // than 0.3 and the circles would overlap in two points.
    EXPECT_GT(0.1 + 0.2, 0.3);
    const ProcedureResult r = dispatch_capability("circle_circle_intersection", two_circles(0, 0, 0.1, 0.3, 0, 0.2));
    EXPECT_EQ(show(r), "Computed count=1 x1=0.1 y1=0.0 x2=null y2=null");
    EXPECT_LE(residual_of(r), 1e-15);
    // The next float above 0.3: exactly apart, although in floats the
    // distance equals r1 + r2; the check confirms the empty answer within the
    // floats' resolution.
    const ProcedureResult apart =
        dispatch_capability("circle_circle_intersection", two_circles(0, 0, 0.1, 0.30000000000000004, 0, 0.2));
    EXPECT_EQ(show(apart), "Computed count=0 x1=null y1=null x2=null y2=null");
    EXPECT_EQ(residual_of(apart), 0.0);
  }
}

TEST(Intersections, ValuesBeforeRounding) {
  // The touching points tie on x (1.7999999999999998 twice), so y orders them.
  EXPECT_EQ(show(tangent_from_point(f(0), f(0), f(3), f(5), f(0))),
            "{'length': 4.0, 'x1': 1.7999999999999998, 'y1': -2.4, 'x2': 1.7999999999999998, 'y2': 2.4}");
  // Nothing is snapped: the exact y2 is 0.
  EXPECT_EQ(show(tangent_from_point(f(-0.3), f(0), f(0.5), f(0.2), f(0.1))),
            "{'length': 0.1, 'x1': 0.16153846153846152, 'y1': 0.1923076923076923, 'x2': 0.19999999999999996, "
            "'y2': -1.3877787807814457e-17}");
  // On the circle: the validated point twice, unsorted.
  EXPECT_EQ(show(tangent_from_point(f(0), f(0), f(5), f(3), f(4))),
            "{'length': 0.0, 'x1': 3.0, 'y1': 4.0, 'x2': 3.0, 'y2': 4.0}");

  EXPECT_EQ(show(circle_line_intersection(f(0), f(0), f(5), f(-1), f(1), f(-1))),
            "{'count': 2, 'x1': -3.9999999999999996, 'y1': -2.9999999999999996, 'x2': 2.9999999999999996, "
            "'y2': 3.9999999999999996}");
  EXPECT_EQ(show(circle_line_intersection(f(0), f(0), f(5), f(3), f(5), f(-25))),
            "{'count': 2, 'x1': 4.440892098500626e-16, 'y1': 5.0, 'x2': 4.411764705882353, 'y2': 2.3529411764705888}");

  // Cramer's rule gives x = -0.0 here; the snap adds 0.0.
  const PyResult origin = line_intersection(f(1), f(-1), f(0), f(1), f(1), f(0));
  ASSERT_TRUE(origin.has_value());
  for (const PyPair& pair : origin.value().dict_pairs()) {
    EXPECT_EQ(pair.second.as_float(), 0.0);
    EXPECT_FALSE(std::signbit(pair.second.as_float()));
  }
  EXPECT_EQ(show(line_intersection(f(1), f(0.1), f(1000.1), f(-1), f(0.3), f(3000.3))), "{'x': 0.0, 'y': -10001.0}");

  // The count and the segments stay ints.
  EXPECT_EQ(show(polyline_length(floats({0, 0, 3, 4, 3, 10}))), "{'length': 11.0, 'segments': 2}");
  EXPECT_EQ(show(circle_circle_intersection(f(0), f(0), f(5), f(9), f(0), f(3))),
            "{'count': 0, 'x1': None, 'y1': None, 'x2': None, 'y2': None}");
  EXPECT_EQ(show(angle_between_lines(f(-2), f(1), f(-1), f(-3), f(1), f(2))), "{'angle': 8.13010235415598}");
}

// ---- refusals and computations that stop ----

TEST(Intersections, RefusalsInTheirOrder) {
  // Non-finite numbers and short point lists cannot come through a request;
  // here they reach the procedures as bound values. Refusals write nothing.
  MdDebug on("");
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    const char* message;
  } rows[] = {
      {"polyline_length", path({0, 0, 1, 1, 2}),
       "points: give an x and a y for every point (an even count of numbers)"},
      {"polyline_length", path({0, 0}), "points: needs at least 2 points"},
      {"polyline_length", path({0, 0, kNan, 1, 2}), "points must be a finite number"},

      {"tangent_from_point", tangent(0, 0, 3, 1, 0), "the point is inside the circle: no tangent passes through it"},
      {"tangent_from_point", tangent(0, 0, 3, 0, 0), "the point is inside the circle: no tangent passes through it"},
      {"tangent_from_point", tangent(0, 0, 0, 5, 0), "r must be positive"},
      {"tangent_from_point", tangent(0, 0, -2, 5, 0), "r must be positive"},
      {"tangent_from_point", tangent(0, 0, kInf, 5, 0), "r must be a finite number"},
      // The first failing input in the order cx, cy, r, px, py.
      {"tangent_from_point", tangent(kInf, 0, 0, 5, 0), "cx must be a finite number"},
      {"tangent_from_point", tangent(0, 0, 3, 1, kNan), "py must be a finite number"},

      {"circle_line_intersection", circle_line(kNan, 0, 5, 1, 1, 0), "cx must be a finite number"},
      {"circle_line_intersection", circle_line(0, 0, 0, 1, 1, 0), "r must be positive"},
      {"circle_line_intersection", circle_line(0, 0, -1, 1, 1, 0), "r must be positive"},
      {"circle_line_intersection", circle_line(0, 0, 5, 1, 1, kInf), "line c must be a finite number"},
      {"circle_line_intersection", circle_line(0, 0, 5, 0, 0, 1),
       "line: a and b must not both be 0 (a*x + b*y + c = 0 is not a line)"},

      {"line_intersection", two_lines(1, 1, -1, 2, 2, -2),
       "the lines are parallel (or the same line): there is no single intersection point"},
      // Line 1 is refused before anything of line 2 is looked at.
      {"line_intersection", two_lines(0, 0, 1, kNan, 0, 1),
       "line 1: a and b must not both be 0 (a*x + b*y + c = 0 is not a line)"},
      {"line_intersection", two_lines(1, 1, 0, 1, 2, kInf), "line 2 c must be a finite number"},
      {"line_intersection", two_lines(1, 1, 0, 0, 0, 1),
       "line 2: a and b must not both be 0 (a*x + b*y + c = 0 is not a line)"},

      {"circle_circle_intersection", two_circles(0, 0, 2, 0, 0, 2),
       "the circles coincide: they share infinitely many points"},
      {"circle_circle_intersection", two_circles(0, 0, 0, 6, 0, 5), "r1 must be positive"},
      {"circle_circle_intersection", two_circles(0, 0, -1, 6, 0, 5), "r1 must be positive"},
      {"circle_circle_intersection", two_circles(kInf, 0, 0, 6, 0, 5), "x1 must be a finite number"},
      {"circle_circle_intersection", two_circles(0, 0, 5, 6, 0, -1), "r2 must be positive"},

      {"angle_between_lines", two_lines(0, 0, 1, 0, 0, 1),
       "line 1: a and b must not both be 0 (a*x + b*y + c = 0 is not a line)"},
      {"angle_between_lines", two_lines(1, 1, 0, 0, 0, 5),
       "line 2: a and b must not both be 0 (a*x + b*y + c = 0 is not a line)"},
      // c1 takes no part in the angle but is checked all the same.
      {"angle_between_lines", two_lines(1, 1, kInf, 1, 0, 0), "line 1 c must be a finite number"},
  };
  for (const auto& row : rows) {
    const Captured c = dispatch_captured(row.key, row.inputs);
    EXPECT_EQ(show(c.result), std::string("Refused ") + row.message) << row.key;
    EXPECT_EQ(c.err, "") << row.key;
  }
}

TEST(Intersections, BindingErrorsComputeNothing) {
  MdDebug on("");
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    const char* missing;
  } rows[] = {
      {"polyline_length", {}, "points"},
      {"tangent_from_point", numbers({{"cx", 0}, {"cy", 0}, {"r", 3}, {"px", 5}}), "py"},
      {"circle_line_intersection", numbers({{"cy", 0}, {"r", 5}, {"a", 1}, {"b", 1}, {"c", 0}}), "cx"},
      {"line_intersection", numbers({{"a1", 1}, {"b1", 1}, {"c1", 0}, {"a2", 1}, {"c2", 0}}), "b2"},
      {"circle_circle_intersection", numbers({{"x1", 0}, {"y1", 0}, {"x2", 6}}), "r1"},
      {"angle_between_lines", {}, "a1"},
  };
  for (const auto& row : rows) {
    const Captured c = dispatch_captured(row.key, row.inputs);
    EXPECT_EQ(show(c.result), "NotComputed") << row.key;
    EXPECT_EQ(c.err, std::string("internal error: Type(\"fn() missing argument ") + row.missing + "\")\n") << row.key;
  }
}

// Coefficients whose squares and products leave the normal floats, and
// points far out beside small radii: each request is answered as the exact
// geometry has it, and its check passes.
TEST(Intersections, ExtremeCoefficientsAreAnsweredAndConfirmed) {
  MdDebug on("");
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    const char* expected;
  } rows[] = {
      // a*a + b*b underflows: the line x = 0 through the unit circle.
      {"circle_line_intersection", circle_line(0, 0, 1, 1e-170, 0, 0), "Computed count=2 x1=0.0 y1=-1.0 x2=0.0 y2=1.0"},
      // a*a + b*b overflows: the line x = 1 through the circle of radius 2.
      {"circle_line_intersection", circle_line(0, 0, 2, 1e200, 0, -1e200),
       "Computed count=2 x1=1.0 y1=-1.73205080757 x2=1.0 y2=1.73205080757"},
      // Two points x about 1000000 -+ 1.4e-8, merged by the rounding to 12
      // digits: the chord is shorter than that rounding.
      {"circle_line_intersection", circle_line(1000000, 0, 1, 0, 1, -0.9999999999999999),
       "Computed count=2 x1=1000000.0 y1=1.0 x2=1000000.0 y2=1.0"},
      // The determinant 1e-400 underflows, and 1e400 overflows: x = 1, y = 1.
      {"line_intersection", two_lines(1e-200, 0, -1e-200, 0, 1e-200, -1e-200), "Computed x=1.0 y=1.0"},
      {"line_intersection", two_lines(1e200, 0, -1e200, 0, 1e200, -1e200), "Computed x=1.0 y=1.0"},
      // Not parallel by about 1e-16, a determinant that rounds to 0.0 in
      // floats: the point on the exact decimals, about 1e16 out.
      {"line_intersection", two_lines(1.0000000000000002, 1, -1, 1, 0.9999999999999999, 0), "Computed x=1e+16 y=-1e+16"},
      // The normals' norms underflow or overflow: x = 0 and y = 0 are square.
      {"angle_between_lines", two_lines(1e-200, 0, 0, 0, 1e-200, 0), "Computed angle=90.0"},
      {"angle_between_lines", two_lines(1e200, 0, 0, 0, 1e200, 0), "Computed angle=90.0"},
      {"angle_between_lines", two_lines(1e200, 1e200, 0, 1e-200, 0, 0), "Computed angle=45.0"},
  };
  for (const auto& row : rows) {
    const Captured c = dispatch_captured(row.key, row.inputs);
    EXPECT_EQ(show(c.result), row.expected) << row.key;
    EXPECT_LE(residual_of(c.result), 1e-12) << row.key;
    EXPECT_EQ(c.err, "") << row.key;
  }
  // Two small circles far out: the 12-digit rounding of x moves the points by
  // about 2.5e-4 against radii of 0.001, so each shown digit is judged against
  // the exact points; y is sqrt(0.001^2 - 0.00025^2) on the decimals.
  const Captured far = dispatch_captured("circle_circle_intersection",
                                         two_circles(123456789.123, 0, 0.001, 123456789.1235, 0, 0.001));
  EXPECT_EQ(show(far.result),
            "Computed count=2 x1=123456789.123 y1=-0.000968245836552 x2=123456789.123 y2=0.000968245836552");
  EXPECT_LE(residual_of(far.result), 3e-12);
}

// Lines that meet beyond the largest float are refused with the inputs that
// keep the point in range, never answered with an infinity or a defect.
TEST(Intersections, AMeetingBeyondTheFloatsIsRefused) {
  const std::string refusal =
      "Refused line 1 and line 2: the intersection point exceeds the largest float (about 1.8e308); give less nearly "
      "parallel lines or smaller constants";
  // x = 1e300 and x + 1e-300 y = 0 meet at y = -1e600.
  EXPECT_EQ(show(dispatch_capability("line_intersection", two_lines(1, 0, -1e300, 1, 1e-300, 0))), refusal);
  // Not parallel by about 1e-16, a determinant that rounds to 0.0 in floats,
  // and a constant of 1e300: the lines meet about 1e316 out.
  EXPECT_EQ(
      show(dispatch_capability("line_intersection", two_lines(1.0000000000000002, 1, -1e300, 1, 0.9999999999999999, 0))),
      refusal);
}

// The work of one binder run (solve and rounding) of `key`.
std::uint64_t binder_work(std::string_view key, const ProcedureInputs& inputs) {
  const CapabilityEntry& entry = *find_capability_entry(key);
  const PyValue kwargs = capability_kwargs(entry, inputs);
  const std::uint64_t before = work_count();
  const PyResult r = bind_call(entry.params(), entry.solve, py_tuple_new({}), kwargs);
  EXPECT_TRUE(r.has_value());
  return work_count() - before;
}

TEST(Intersections, TheWorkLimitStopsALongPath) {
  // The path has no upper bound on its points; its work grows with them (a
  // counted index step per segment), so a work budget is what ends it.
  MdDebug on("");
  std::vector<double> points;
  for (int i = 0; i < 2000; ++i) {
    points.push_back(i);
    points.push_back(i % 2);
  }
  const ProcedureInputs inputs = path(points);
  const std::uint64_t solve = binder_work("polyline_length", inputs);
  EXPECT_GE(solve, 1999u);
  // One step short of the solve: nothing computed.
  set_work_budget(work_count() + solve - 1);
  const Captured in_solve = dispatch_captured("polyline_length", inputs);
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  EXPECT_EQ(show(in_solve.result), "NotComputed");
  EXPECT_EQ(in_solve.err, "internal error: Unsupported(\"work limit\")\n");
  // The solve completes and the check stops: the outputs with a NaN residual.
  set_work_budget(work_count() + solve + 1);
  const Captured in_check = dispatch_captured("polyline_length", inputs);
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  EXPECT_EQ(show(in_check.result), "Computed length=2827.01291118 segments=1999");
  EXPECT_TRUE(std::isnan(residual_of(in_check.result)));
  EXPECT_EQ(in_check.err, "check error: Unsupported(\"work limit\")\ncheck failed: residual NaN\n");
  // Without a budget the long path answers: the check's plain sum of 1999
  // equal roots drifts from the exactly rounded one only in the 12th digit.
  EXPECT_LE(residual_of(dispatch_capability("polyline_length", inputs)), 1e-11);
}

// ---- the checks on reported values ----

TEST(Intersections, ChecksJudgeTheReportedValues) {
  const PyValue none;
  // Circle (0, 0; 5) and the line -x + y - 1 = 0, which cuts it twice.
  const PyValue cuts = inputs_dict(circle_line(0, 0, 5, -1, 1, -1));
  EXPECT_EQ(show(check_circle_line_intersection(cuts, points_out(2, f(-4), f(-3), f(3), f(4)))), "0.0");
  // A count that disagrees with the points, a first point missing while the
  // second is there, an empty answer for a line that cuts.
  EXPECT_EQ(show(check_circle_line_intersection(cuts, points_out(1, f(-4), f(-3), f(3), f(4)))), "1.0");
  EXPECT_EQ(show(check_circle_line_intersection(cuts, points_out(1, none, none, f(3), f(4)))), "1.0");
  EXPECT_EQ(show(check_circle_line_intersection(cuts, points_out(0, none, none, none, none))), "1.0");
  // One point of the secant reported as a tangent: on both, but d != r.
  const PyResult as_tangent = check_circle_line_intersection(cuts, points_out(1, f(3), f(4), none, none));
  ASSERT_TRUE(as_tangent.has_value());
  EXPECT_GT(as_tangent.value().as_float(), 0.8);
  // A line that lies outside by the least amount passes as a miss.
  const PyValue just_outside = inputs_dict(circle_line(0, 0, 5, 3, 4, -25.000000000001));
  EXPECT_EQ(show(check_circle_line_intersection(just_outside, points_out(0, none, none, none, none))), "0.0");
  EXPECT_EQ(show(check_circle_line_intersection(cuts, dict({{"count", PyValue::from_int(0)}}))), R"(Key("'x1'"))");

  const PyValue meet = inputs_dict(two_circles(0, 0, 5, 6, 0, 5));
  EXPECT_EQ(show(check_circle_circle_intersection(meet, points_out(2, f(3), f(-4), f(3), f(4)))), "0.0");
  EXPECT_EQ(show(check_circle_circle_intersection(meet, points_out(0, none, none, none, none))), "1.0");
  // The same point twice is no pair of points.
  EXPECT_EQ(show(check_circle_circle_intersection(meet, points_out(2, f(3), f(4), f(3), f(4)))), "1.0");
  // Concentric circles of different radii: empty is right.
  EXPECT_EQ(show(check_circle_circle_intersection(inputs_dict(two_circles(0, 0, 5, 0, 0, 3)),
                                                     points_out(0, none, none, none, none))),
            "0.0");

  const PyValue perpendicular = inputs_dict(two_lines(1, 0, 0, 0, 1, 0));
  EXPECT_EQ(show(check_angle_between_lines(perpendicular, dict({{"angle", f(90.0)}}))), "6.123233995736766e-17");
  // The angle's sine and cosine repeat outside 0 to 90; the range term does not.
  EXPECT_EQ(show(check_angle_between_lines(inputs_dict(two_lines(1, 0, 0, 1, 1, 0)), dict({{"angle", f(405.0)}}))),
            "1.0");

  EXPECT_EQ(show(check_line_intersection(f(1), f(1), f(0), f(0), f(0))), "0.0");
  EXPECT_EQ(show(check_line_intersection(f(2), f(1), f(-5), f(2), f(2))), "0.09090909090909091");
  EXPECT_EQ(show(run_check_line_intersection(inputs_dict(two_lines(2, 1, -5, 1, -1, -1)),
                                                dict({{"x", f(2)}, {"y", f(2)}}))),
            "0.2");

  const PyValue tangent_in = inputs_dict(tangent(0, 0, 3, 5, 0));
  const PyValue tangent_out = dict({{"length", f(4)}, {"x1", f(1.8)}, {"y1", f(-2.4)}, {"x2", f(1.8)}, {"y2", f(2.4)}});
  EXPECT_LE(check_tangent_from_point(tangent_in, tangent_out).value().as_float(), 1e-15);
  // A second point on the circle but not where the tangent touches.
  const PyValue wrong_point = dict({{"length", f(4)}, {"x1", f(1.8)}, {"y1", f(-2.4)}, {"x2", f(3)}, {"y2", f(0)}});
  EXPECT_GT(check_tangent_from_point(tangent_in, wrong_point).value().as_float(), 0.1);

  // The polyline's check is a function value holding the outputs; a wrong
  // count of segments is a relative difference like a wrong length.
  const PyValue pts =
      py_list_new({py_tuple_new({f(0), f(0)}), py_tuple_new({f(3), f(4)}), py_tuple_new({f(3), f(10)})});
  const PyValue right = make_check_polyline_length(dict({{"length", f(11)}, {"segments", PyValue::from_int(2)}}));
  const PyValue wrong = make_check_polyline_length(dict({{"length", f(11)}, {"segments", PyValue::from_int(3)}}));
  const std::array<PyValue, 1> arg{pts};
  EXPECT_EQ(show(py_call(right, arg)), "0.0");
  EXPECT_EQ(show(py_call(wrong, arg)), "0.3333333333333333");
  EXPECT_EQ(show(run_check_polyline_length(inputs_dict(path({0, 0, 3, 4, 3, 10})),
                                              dict({{"length", f(12)}, {"segments", PyValue::from_int(2)}}))),
            "0.08333333333333333");
}

TEST(Intersections, EveryDocumentedFormAndCheckPasses) {
  // The pack's solved forms and their checks, with the bounds the capabilities
  // promise for them.
  const auto bound_of = [](const std::string& key) {
    if (key == "circle_circle_intersection" || key == "angle_between_lines") return 1e-12;
    if (key == "polyline_length") return 1e-9;
    return 1e-11;
  };
  const auto inputs_of = [](const JsonValue& q) {
    ProcedureInputs inputs;
    for (const auto& [name, value] : q.get("inputs")->as_object()) {
      if (value.is_array()) {
        std::vector<double> xs;
        for (const JsonValue& x : value.as_array()) xs.push_back(*x.number_as_f64());
        inputs.emplace(name, BoundValue{std::move(xs)});
      } else {
        inputs.emplace(name, BoundValue{*value.number_as_f64()});
      }
    }
    return inputs;
  };
  const std::vector<std::string> keys{"polyline_length",   "tangent_from_point",         "circle_line_intersection",
                                      "line_intersection", "circle_circle_intersection", "angle_between_lines"};
  std::map<std::string, std::size_t> seen;
  for (const JsonValue& form : geometry_model().forms) {
    const JsonValue* key = form.get("key");
    if (key == nullptr) continue;
    const std::string& k = key->as_string();
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) continue;
    std::vector<const JsonValue*> questions{&form};
    for (const JsonValue& check : form.get("checks")->as_array()) questions.push_back(&check);
    for (const JsonValue* q : questions) {
      ++seen[k];
      const ProcedureResult r = dispatch_capability(k, inputs_of(*q));
      EXPECT_LE(residual_of(r), bound_of(k)) << q->get("q")->as_string() << " " << show(r);
    }
  }
  // Solved forms with their checks, per capability.
  EXPECT_EQ(seen["polyline_length"], 14u);
  EXPECT_EQ(seen["tangent_from_point"], 8u);
  EXPECT_EQ(seen["circle_line_intersection"], 15u);
  EXPECT_EQ(seen["line_intersection"], 7u);
  EXPECT_EQ(seen["circle_circle_intersection"], 10u);
  EXPECT_EQ(seen["angle_between_lines"], 9u);
}

TEST(Intersections, TheAngleQuestionHasItsForm) {
  // The question the question reader is asked about reads as the documented
  // form with its inputs.
  const std::string q = "Find the angle between the lines y = x + 1 and y = -x + 3.";
  const JsonValue* found = nullptr;
  for (const JsonValue& form : geometry_model().forms)
    if (form.get("q")->as_string() == q) found = &form;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->get("key")->as_string(), "angle_between_lines");
  EXPECT_EQ(found->get("outcome")->as_string(), "SOLVED");
  EXPECT_EQ(json_write(*found->get("inputs")), R"({"a1":-1.0,"a2":1.0,"b1":1.0,"b2":1.0,"c1":-1.0,"c2":-3.0})");
  bool documented = false;
  for (const Capability& c : geometry_model().procedures)
    if (c.key == "angle_between_lines")
      for (const std::string& question : c.questions) documented = documented || question == q;
  EXPECT_TRUE(documented);
}

// ---- the shown values against the exact ones ----

using capability_test::expect_reference_answer;
using capability_test::judged_residual;
using capability_test::ReferenceCase;
using capability_test::shown_answer;
using capability_test::ShownAnswer;

// Seeded pairs of lines: ordinary ones of a few decimals and whole numbers,
// and near-degenerate ones (nearly parallel or perpendicular, meeting near
// the origin beside large constants, and normals whose cross product
// cancels to 10^-1.8 to 10^-3 of its terms, where the float angle and point
// lie near where their certificate stops deciding).
std::array<double, 6> random_lines(std::mt19937_64& rng, int family) {
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  const auto decimals = [&](double x) { return std::round(x * 1000.0) / 1000.0; };
  std::array<double, 6> v;
  switch (family) {
    case 0:
      for (double& x : v) x = decimals(u(rng));
      break;
    case 1:
      for (double& x : v) x = std::round(u(rng));
      break;
    case 2: {
      const double e = std::pow(10.0, -4.0 - static_cast<double>(rng() % 12));
      const double a = u(rng), b = u(rng);
      v = {a, b, u(rng), rng() % 2 ? a * (1 + e) : -b * (1 + e), rng() % 2 ? b : a, u(rng)};
      break;
    }
    case 3: {
      const double s = std::pow(10.0, 3.0 + static_cast<double>(rng() % 12));
      const double a1 = u(rng), b1 = u(rng), a2 = u(rng), b2 = u(rng), x = u(rng) * 1e-3, y = u(rng) * 1e-3;
      v = {a1 * s, b1 * s, -(a1 * x + b1 * y) * s, a2, b2, -(a2 * x + b2 * y)};
      break;
    }
    default: {
      const double a1 = decimals(u(rng)), b1 = u(rng), a2 = u(rng);
      const double ratio = std::pow(10.0, -1.8 - 1.2 * std::fabs(u(rng)) / 10.0);
      // a1 b2 - a2 b1 = ratio a2 b1.
      const double b2 = a2 * b1 * (1.0 + ratio) / a1;
      v = {a1, b1, decimals(u(rng)), a2, b2, u(rng)};
      break;
    }
  }
  return v;
}

TEST(Intersections, TheFloatCertificateShowsWhatTheExactValuesShow) {
  // Every reply, residual and work count with the float certificate as with
  // the exact values alone; the values of ordinary lines are settled by the
  // certificate, short of the few whose bound reaches across a rounding of
  // their 12th digit.
  std::mt19937_64 rng(1217);
  int ordinary = 0, ordinary_exact = 0, settled_exactly = 0;
  for (int trial = 0; trial < 30000; ++trial) {
    const int family = trial % 2 == 0 ? 4 : trial % 8 / 2;
    const auto [a1, b1, c1, a2, b2, c2] = random_lines(rng, family);
    for (const char* key : {"line_intersection", "angle_between_lines"}) {
      const ProcedureInputs inputs = two_lines(a1, b1, c1, a2, b2, c2);
      const ShownAnswer with = shown_answer(key, inputs, false);
      const ShownAnswer without = shown_answer(key, inputs, true);
      EXPECT_EQ(with.text, without.text) << key << " family " << family << " trial " << trial;
      EXPECT_EQ(with.work, without.work) << key << " family " << family << " trial " << trial;
      if (family <= 1) {
        ++ordinary;
        ordinary_exact += with.exact_settled > 0;
      } else {
        settled_exactly += with.exact_settled > 0;
      }
    }
  }
  EXPECT_LT(10 * ordinary_exact, ordinary);
  EXPECT_GT(settled_exactly, 0);
}

// ---- against references computed here ----
//
// Each value at 256 bits on the decimals as written (GMP rationals, MPFR for
// the roots and the angles), rounded once: every answer shows it to its 12th
// digit, the references as shown pass the check runner, and each moved by
// three units of its 12th digit does not.

mpq_class dec(double x) { return test::decimal_rational(x); }

// A decimal of `digits` places in [-bound, bound], as its double.
double decimal(std::mt19937_64& rng, double bound, int digits) {
  const double scale = std::pow(10.0, digits);
  std::uniform_int_distribution<std::int64_t> pick(static_cast<std::int64_t>(-bound * scale),
                                                    static_cast<std::int64_t>(bound * scale));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, static_cast<double>(pick(rng)) / scale);
  return std::strtod(buf, nullptr);
}

// A value of random sign and a magnitude of 10^lo to 10^hi, rounded to six
// significant digits.
double magnitude(std::mt19937_64& rng, int lo, int hi) {
  std::uniform_real_distribution<double> e(lo, hi);
  std::uniform_int_distribution<int> sign(0, 1);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", (sign(rng) ? -1.0 : 1.0) * std::pow(10.0, e(rng)));
  return std::strtod(buf, nullptr);
}

double as_decimal(const char* format, double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, x);
  return std::strtod(buf, nullptr);
}

ReferenceCase line_references(const std::string& key, const std::vector<double>& c) {
  ReferenceCase k;
  k.key = key;
  k.inputs = two_lines(c[0], c[1], c[2], c[3], c[4], c[5]);
  k.text = capability_test::doubles_text(c);
  const mpq_class a1 = dec(c[0]), b1 = dec(c[1]), c1 = dec(c[2]), a2 = dec(c[3]), b2 = dec(c[4]), c2 = dec(c[5]);
  if (key == "line_intersection") {
    const mpq_class D = a1 * b2 - a2 * b1;
    // The snap's bound: 1e-13 times the larger constant of the equations
    // with max(|a|, |b|) brought into [1, 2), at least 1.
    const auto unit = [](double a, double b, double cc) {
      return std::ldexp(std::fabs(cc), -std::ilogb(std::fmax(std::fabs(a), std::fabs(b))));
    };
    const double snap = 1e-13 * std::fmax(1.0, std::fmax(unit(c[0], c[1], c[2]), unit(c[3], c[4], c[5])));
    k.refs = {{"x", test::nearest((b1 * c2 - b2 * c1) / D), snap}, {"y", test::nearest((c1 * a2 - c2 * a1) / D), snap}};
  } else {
    k.refs = {{"angle", test::degrees_of(abs(a1 * b2 - a2 * b1), abs(a1 * a2 + b1 * b2))}};
  }
  return k;
}

TEST(Intersections, NearlyParallelLinesShowTheirExactMeetingPointAndAngle) {
  const std::uint64_t seed = test::test_seed(71301);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> places(7, 12), kind(0, 2);
  int figures = 0, answered = 0;
  for (int i = 0; i < 80; ++i) {
    const double a1 = decimal(rng, 5, 6), b1 = decimal(rng, 5, 6);
    if (a1 == 0 && b1 == 0) continue;
    std::vector<double> c;
    switch (kind(rng)) {
      case 0: {
        // One coefficient a unit of its last written place away.
        const int d = places(rng);
        char format[16];
        std::snprintf(format, sizeof format, "%%.%df", d);
        c = {a1, b1, decimal(rng, 100, 2), as_decimal(format, a1 + std::pow(10.0, -d)), b1, decimal(rng, 100, 2)};
        break;
      }
      case 1:
        // Parallel on the decimals (ten times the first line), not in floats.
        c = {a1, b1, decimal(rng, 100, 2), a1 * 10, b1 * 10, decimal(rng, 100, 2)};
        break;
      default: {
        // Meeting at x0 near the origin, the constants of size 100.
        const double x0 = magnitude(rng, -12, -2), y0 = decimal(rng, 20, 3);
        const double a2 = decimal(rng, 5, 3), b2 = decimal(rng, 5, 3);
        c = {a1, b1, -(a1 * x0 + b1 * y0), a2, b2, -(a2 * x0 + b2 * y0)};
        break;
      }
    }
    const bool parallel = dec(c[0]) * dec(c[4]) == dec(c[3]) * dec(c[1]);
    figures += parallel ? 1 : 2;
    if (!parallel) answered += expect_reference_answer(line_references("line_intersection", c));
    answered += expect_reference_answer(line_references("angle_between_lines", c));
  }
  // Lines that are not parallel have a meeting point in floats, and every
  // pair an angle: each is answered.
  EXPECT_EQ(answered, figures);
}

TEST(Intersections, SmallStepsFarFromTheOriginShowTheExactLength) {
  const std::uint64_t seed = test::test_seed(71304);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> exponent(6, 15), count(2, 8), step(-999, 999);
  int answered = 0;
  for (int i = 0; i < 40; ++i) {
    // Points 0.001 apart on a grid around (o, -o / 3).
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(exponent(rng)));
    const mpq_class o(power);
    std::vector<double> v;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
      v.push_back(test::nearest(o + mpq_class(step(rng), 1000)));
      v.push_back(test::nearest(-o / 3 + mpq_class(step(rng), 1000)));
    }
    ReferenceCase c;
    c.key = "polyline_length";
    c.inputs = path(v);
    c.text = capability_test::doubles_text(v);
    std::vector<mpq_class> squares;
    for (int k = 0; k + 1 < n; ++k) {
      const mpq_class dx = dec(v[2 * k + 2]) - dec(v[2 * k]), dy = dec(v[2 * k + 3]) - dec(v[2 * k + 1]);
      squares.push_back(dx * dx + dy * dy);
    }
    c.refs = {{"length", test::root_sum(squares)}};
    c.exact_outputs = {{"segments", PyValue::from_int(n - 1)}};
    answered += expect_reference_answer(c);
  }
  EXPECT_EQ(answered, 40);
}

TEST(Intersections, TangentLinesWithExtremeCoefficientsTouchOnce) {
  const std::uint64_t seed = test::test_seed(71305);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  const int exponents[] = {-300, -250, -200, -120, 120, 200, 250, 290};
  std::uniform_int_distribution<int> pick(0, 7), tenths(-99, 99), radius(1, 99), side(0, 1);
  for (int i = 0; i < 40; ++i) {
    // The line 3x + 4y + c = 0 times 10^e, at distance r from the centre: it
    // touches the circle on the decimals, whatever e.
    const int e = exponents[pick(rng)];
    const int x10 = tenths(rng), y10 = tenths(rng), r10 = radius(rng);
    const int c10 = -(3 * x10 + 4 * y10) + (side(rng) ? 5 : -5) * r10;
    char a[32], b[32], cc[32];
    std::snprintf(a, sizeof a, "3e%d", e);
    std::snprintf(b, sizeof b, "4e%d", e);
    std::snprintf(cc, sizeof cc, "%de%d", c10, e - 1);
    ReferenceCase k;
    k.key = "circle_line_intersection";
    k.inputs = circle_line(x10 / 10.0, y10 / 10.0, r10 / 10.0, std::strtod(a, nullptr), std::strtod(b, nullptr),
                           std::strtod(cc, nullptr));
    k.text = std::string(a) + " " + b + " " + cc + " centre " + std::to_string(x10) + " " + std::to_string(y10) +
             " r " + std::to_string(r10) + " tenths";
    // The foot of the perpendicular: centre - 3 s / 25 (3, 4) for s the
    // line's value at the centre, in tenths.
    const mpq_class s(3 * x10 + 4 * y10 + c10, 10);
    k.refs = {{"x1", test::nearest(mpq_class(x10, 10) - 3 * s / 25)},
              {"y1", test::nearest(mpq_class(y10, 10) - 4 * s / 25)}};
    k.exact_outputs = {{"count", PyValue::from_int(1)}, {"x2", PyValue()}, {"y2", PyValue()}};
    EXPECT_TRUE(expect_reference_answer(k));
  }
}

// Two points of a reply named x1, y1 and x2, y2, from exact coordinates in
// either order: the order the reply's sort gives them (x, then y, rounded to
// 9 decimals).
std::vector<capability_test::ShownReference> point_references(std::array<double, 2> p, std::array<double, 2> q) {
  const auto key = [](const std::array<double, 2>& t) {
    return std::pair{std::round(t[0] * 1e9) / 1e9, std::round(t[1] * 1e9) / 1e9};
  };
  if (key(q) < key(p)) std::swap(p, q);
  return {{"x1", p[0]}, {"y1", p[1]}, {"x2", q[0]}, {"y2", q[1]}};
}

// base + coefficient sqrt(q), rounded once.
double plus_root(const mpq_class& base, const mpq_class& coefficient, const mpq_class& q) {
  test::ReferenceReal r(q), b(base), c(coefficient);
  mpfr_sqrt(r.get(), r.get(), MPFR_RNDN);
  mpfr_mul(r.get(), r.get(), c.get(), MPFR_RNDN);
  mpfr_add(r.get(), r.get(), b.get(), MPFR_RNDN);
  return r.to_double();
}

TEST(Intersections, SmallCirclesFarFromTheOriginShowTheirExactPoints) {
  // Circles of radii 1e-6 to 1 at offsets 1 to 1e12 from the origin, met by a
  // second circle, by a line through them, or seen from a point outside: the
  // points are the foot of a chord, rational on the decimals, plus and minus
  // a root along its normal.
  const std::uint64_t seed = test::test_seed(61001);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> offset(0, 12), size(0, 6), sign(0, 1);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), spread(0.2, 1.8), reach(1.05, 4.0);
  int figures = 0, answered = 0;
  for (int i = 0; i < 150; ++i) {
    const double at = std::pow(10.0, offset(rng)) * (sign(rng) ? -1 : 1);
    const int e = size(rng);
    const double r = std::pow(10.0, -e);
    // The figure's decimals: three places beyond the radius's first digit.
    const int places = e + 3;
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", places);
    const double cx = as_decimal(format, at + unit(rng)), cy = as_decimal(format, unit(rng) * 100);
    const double r1 = as_decimal(format, r * spread(rng)), r2 = as_decimal(format, r * spread(rng));
    const mpq_class x1 = dec(cx), y1 = dec(cy), R1 = dec(r1), R2 = dec(r2);
    ++figures;
    switch (i % 3) {
      case 0: {
        // A second circle whose centre lies between |r1 - r2| and r1 + r2 away.
        const double d = std::fabs(r1 - r2) + (r1 + r2 - std::fabs(r1 - r2)) * (0.1 + 0.8 * std::fabs(unit(rng)));
        const double angle = unit(rng) * 3.14159;
        const double x2 = as_decimal(format, cx + d * std::cos(angle)), y2 = as_decimal(format, cy + d * std::sin(angle));
        const mpq_class X2 = dec(x2), Y2 = dec(y2), dx = X2 - x1, dy = Y2 - y1, d2 = dx * dx + dy * dy;
        // Centres that the decimals merge, or circles that no longer cross.
        if (sgn(d2) == 0 || sgn(R1 * R1 * d2 * 4 - (d2 + R1 * R1 - R2 * R2) * (d2 + R1 * R1 - R2 * R2)) <= 0) {
          --figures;
          continue;
        }
        const mpq_class Q = (d2 + R1 * R1 - R2 * R2) / 2, H2 = R1 * R1 - Q * Q / d2;
        ReferenceCase k;
        k.key = "circle_circle_intersection";
        k.inputs = two_circles(cx, cy, r1, x2, y2, r2);
        k.text = capability_test::doubles_text({cx, cy, r1, x2, y2, r2});
        const mpq_class fx = x1 + Q / d2 * dx, fy = y1 + Q / d2 * dy, s2 = H2 / d2;
        k.refs = point_references({plus_root(fx, -dy, s2), plus_root(fy, dx, s2)},
                                  {plus_root(fx, dy, s2), plus_root(fy, -dx, s2)});
        k.exact_outputs = {{"count", PyValue::from_int(2)}};
        answered += expect_reference_answer(k);
        break;
      }
      case 1: {
        // A line of typed coefficients through the circle, its distance from
        // the centre below the radius.
        const double a = decimal(rng, 5, 2), b = decimal(rng, 5, 2) + 6;
        const double c = as_decimal(format, -(a * cx + b * cy) + 0.8 * unit(rng) * r1 * std::hypot(a, b));
        const mpq_class A = dec(a), B = dec(b), C = dec(c);
        const mpq_class d0 = A * x1 + B * y1 + C, n2 = A * A + B * B, disc = R1 * R1 * n2 - d0 * d0;
        if (sgn(disc) <= 0) {
          --figures;
          continue;
        }
        ReferenceCase k;
        k.key = "circle_line_intersection";
        k.inputs = circle_line(cx, cy, r1, a, b, c);
        k.text = capability_test::doubles_text({cx, cy, r1, a, b, c});
        const mpq_class fx = x1 - A * d0 / n2, fy = y1 - B * d0 / n2, s2 = disc / (n2 * n2);
        k.refs = point_references({plus_root(fx, -B, s2), plus_root(fy, A, s2)}, {plus_root(fx, B, s2), plus_root(fy, -A, s2)});
        k.exact_outputs = {{"count", PyValue::from_int(2)}};
        answered += expect_reference_answer(k);
        break;
      }
      default: {
        // A point 1.05 to 4 radii from the centre.
        const double f = reach(rng), angle = unit(rng) * 3.14159;
        const double px = as_decimal(format, cx + f * r1 * std::cos(angle)), py = as_decimal(format, cy + f * r1 * std::sin(angle));
        const mpq_class X = dec(px), Y = dec(py), dx = X - x1, dy = Y - y1, E = dx * dx + dy * dy, D = E - R1 * R1;
        if (sgn(D) <= 0) {
          --figures;
          continue;
        }
        ReferenceCase k;
        k.key = "tangent_from_point";
        k.inputs = tangent(cx, cy, r1, px, py);
        k.text = capability_test::doubles_text({cx, cy, r1, px, py});
        // T = C + (r^2 / E) (P - C) -+ (r sqrt(D) / E) perp(P - C).
        const mpq_class a = R1 * R1 / E, fx = x1 + a * dx, fy = y1 + a * dy, s2 = R1 * R1 * D / (E * E);
        k.refs = point_references({plus_root(fx, -dy, s2), plus_root(fy, dx, s2)}, {plus_root(fx, dy, s2), plus_root(fy, -dx, s2)});
        k.refs.push_back({"length", test::root_sum({D})});
        answered += expect_reference_answer(k);
        break;
      }
    }
  }
  // Every such figure has its points in floats, and is answered.
  EXPECT_EQ(answered, figures);
}

// ---- the checks' relations on the exact values ----


TEST(Intersections, TheChecksRelationsDecideWhereTheirFloatsCannot) {
  // Small figures far from the origin and lines of extreme coefficients: the
  // float check on the shown digits refuses the right answer, its relation on
  // the decimals and the formulas' exact values holds, and a fault planted in
  // the formulas (every value shifted by 2^-20 of itself) is refused.
  const std::vector<std::pair<const char*, ProcedureInputs>> cases = {
      {"circle_line_intersection", circle_line(51489.99999052, -36689999999.99999, 3.04e-06, -4.3, -2.5, -91724778593.00003)},
      {"circle_line_intersection", circle_line(-0.1, -10000000.5, 0.058, 1.0, 0.0, 0.0774)},
      {"circle_circle_intersection",
       two_circles(-0.0648791, 1000000000000.708252, 0.00072571, -0.06369904, 1000000000000.708252, 0.00045435)},
      {"tangent_from_point", tangent(-0.01, -100000000.4322, 0.2972, -269.99999999, -100000000.84127)},
      {"polyline_length", path({-100000000008.14153, -100000000004.35327, -100000000005.02716, -99999999998.97006,
                                -100000000007.8161, -99999999999.42546})},
      {"line_intersection", two_lines(-2e105, 1e-237, -2e-48, 1e-72, 1e57, -7e-293)},
  };
  for (const auto& [key, inputs] : cases) capability_test::expect_relation_decides(key, inputs);
}

TEST(Intersections, TwoPointsAreOrderedOnTheirExactValues) {
  // By x rounded to 9 decimals, then by y, on the doubles nearest to the
  // exact points: a chord of a few millionths far from the origin, whose
  // floats lie farther apart than its ends; rounded x equal on the decimals,
  // where y decides (the floats of the circles' points put the higher first);
  // exact x 2e5 apart that round to one double.
  struct Case {
    const char* key;
    ProcedureInputs inputs;
    std::vector<double> shown;
  };
  const std::vector<Case> cases = {
      {"circle_line_intersection", circle_line(51489.99999052, -36689999999.99999, 3.04e-06, -4.3, -2.5, -91724778593.00003),
       {51489.9999875, -36690000000.0, 51489.9999886, -36690000000.0}},
      {"circle_line_intersection", circle_line(5111.9999023, 5690000000000.0, 6.59e-05, 7.0, -0.5, 2844999964216.0005),
       {5111.99992413, 5690000000000.0, 5111.99993275, 5690000000000.0}},
      {"circle_line_intersection", circle_line(0.0, 0.0, 1.0, 1.0, 0.0, -5e-10), {5e-10, -1.0, 5e-10, 1.0}},
      {"circle_circle_intersection", two_circles(0.0, 0.0, 5e75, 1e308, 0.0, 1e308), {1.25e-157, -5e75, 1.25e-157, 5e75}},
      {"tangent_from_point", tangent(0.0, 0.0, 1.0000000000000001e+23, 1.0000000000000001e+23, 100000000000000.02),
       {1e23, 0.0, 1e23, 2e14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const ProcedureResult r = dispatch_capability(c.key, c.inputs);
    EXPECT_LE(residual_of(r), 1e-9) << show(r);
    const auto* computed = std::get_if<ProcedureComputed>(&r);
    ASSERT_NE(computed, nullptr);
    const char* names[] = {"x1", "y1", "x2", "y2"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(capability_test::shown_output(*computed, names[i]), c.shown[i]) << names[i];
  }
}

}  // namespace
}  // namespace merido
