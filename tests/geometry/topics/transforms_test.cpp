#include "geometry/topics/transforms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "engine/base/json.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/model/dispatch.hpp"
#include "tests/support/shown_support.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/stretch_support.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/shown.hpp"

namespace merido {
namespace {

using namespace capability_test;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// One request: the outputs expected after rounding and, where a row states
// one, the band its residual must fall in (around the figure worked out by
// hand for it).
struct Case {
  std::string_view key;
  ProcedureInputs inputs;
  std::string want;
  double low = 0.0;
  double high = 1e-9;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const ProcedureResult r = dispatch_capability(c.key, c.inputs);
    EXPECT_EQ(outputs_text(r), c.want) << c.key << " row " << (&c - cases.data());
    if (c.want.starts_with("Refused") || c.want == "NotComputed") continue;
    const double residual = residual_of(r);
    EXPECT_GE(residual, c.low) << c.key << " row " << (&c - cases.data()) << ": " << c.want;
    EXPECT_LE(residual, c.high) << c.key << " row " << (&c - cases.data()) << ": " << c.want;
  }
}

Case rotation(double px, double py, double angle, std::string want, double low = 0.0, double high = 1e-9) {
  return {"rotate_point", inputs_of({{"px", px}, {"py", py}, {"angle", angle}}), std::move(want), low, high};
}

// ---- rotate_point ----

TEST(RotatePoint, QuarterTurnsAreExactAndOtherAnglesSnap) {
  expect_cases({
      // The worked example, through the table's entry for 90.0.
      rotation(3, 4, 90, "x=-4.0 y=3.0"),
      // Floor modulo: -90 is 270.0, 450 is 90.0; 360, -360, 720 and -0.0 are 0.0.
      rotation(3, 4, -90, "x=4.0 y=-3.0"),
      rotation(3, 4, 450, "x=-4.0 y=3.0"),
      // The check turns by the computed cosine of 2 pi, which is not 1.
      rotation(3, 4, 360, "x=3.0 y=4.0", 0.0, 1e-15),
      rotation(3, 4, -360, "x=3.0 y=4.0", 0.0, 1e-15),
      rotation(3, 4, 720, "x=3.0 y=4.0", 0.0, 1e-15),
      rotation(3, 4, -0.0, "x=3.0 y=4.0", 0.0, 0.0),
      // 0 * -... never shows as -0.0.
      rotation(2, 0, 180, "x=-2.0 y=0.0"),
      rotation(2, 0, 30, "x=1.73205080757 y=1.0"),
      rotation(2, 0, 181, "x=-1.99969539031 y=-0.0349048128746"),
      // An unrounded x of about 1.1e-16 is snapped to 0.0.
      rotation(1, 1, 45, "x=0.0 y=1.41421356237"),
      // The snap tolerance is 1e-13 x max(1, scale): tiny points collapse,
      // and the snapped 0s are the answer (the check's floor of 1 gives the
      // residual 1e-14).
      rotation(1e-14, 0, 0, "x=0.0 y=0.0", 1e-14, 1e-14),
      // Just beside a quarter turn the table is missed; the snap saves x.
      rotation(1, 0, 89.99999999999999, "x=0.0 y=1.0"),
      rotation(1, 0, 1e-20, "x=1.0 y=0.0"),
  });
}

TEST(RotatePoint, CentreDefaultsAndChecksInComplexArithmetic) {
  expect_cases({
      // Key 330.0 misses the table; the image (4.464101615137755, -0.99999999999999978).
      {"rotate_point", inputs_of({{"px", 5.0}, {"py", 1.0}, {"angle", -30.0}, {"cx", 1.0}, {"cy", 1.0}}),
       "x=4.46410161514 y=-1.0", 3e-13, 9e-13},
      {"rotate_point", inputs_of({{"px", 3.0}, {"py", 4.0}, {"angle", 37.0}, {"cx", 3.0}, {"cy", 4.0}}),
       "x=3.0 y=4.0", 0.0, 0.0},
      // Only cx given: cy is 0.0 in the solve and in the check.
      {"rotate_point", inputs_of({{"px", 0.0}, {"py", 0.0}, {"angle", 37.0}, {"cx", 2.0}}),
       "x=0.402728979905 y=-1.2036300463"},
      {"rotate_point",
       inputs_of({{"px", 123456.789}, {"py", -987654.321}, {"angle", 33.3}, {"cx", -5.5}, {"cy", 7.25}}),
       "x=645433.928936 y=-757703.947759", 2e-13, 9e-13},
  });
}

TEST(RotatePoint, RefusalsInParameterOrder) {
  expect_cases({
      {"rotate_point", inputs_of({{"px", kInf}, {"py", kNan}, {"angle", 0.0}}), "Refused px must be a finite number"},
      {"rotate_point", inputs_of({{"px", 1.0}, {"py", 1.0}, {"angle", kNan}, {"cx", kInf}}),
       "Refused angle must be a finite number"},
      {"rotate_point", inputs_of({{"px", 1.0}, {"py", 1.0}, {"angle", 0.0}, {"cx", kInf}}),
       "Refused cx must be a finite number"},
      {"rotate_point", inputs_of({{"px", 1.0}, {"py", 1.0}, {"angle", 0.0}, {"cy", -kInf}}),
       "Refused cy must be a finite number"},
      // A missing required input is a binding error: nothing computed.
      {"rotate_point", inputs_of({{"px", 1.0}, {"py", 1.0}}), "NotComputed"},
  });
}

// ---- reflect_point_line ----

Case reflection(double px, double py, double a, double b, double c, std::string want, double low = 0.0,
                double high = 1e-9) {
  return {"reflect_point_line", inputs_of({{"px", px}, {"py", py}, {"a", a}, {"b", b}, {"c", c}}), std::move(want),
          low, high};
}

TEST(ReflectPointLine, ImagesAcrossLinesAndAxes) {
  expect_cases({
      // y = x in three writings: s is -0.5, 0.5 and -0.25, the image the same.
      reflection(3, 4, 1, -1, 0, "x=4.0 y=3.0", 0.0, 0.0),
      reflection(3, 4, -1, 1, 0, "x=4.0 y=3.0", 0.0, 0.0),
      reflection(3, 4, 2, -2, 0, "x=4.0 y=3.0", 0.0, 0.0),
      reflection(1, 2, 1, 1, -5, "x=3.0 y=4.0"),
      reflection(1, 2, 1, 1, -6, "x=4.0 y=5.0"),
      // The x-axis either way round; x is 2 - (-0.0) = 2.0.
      reflection(2, -3, 0, 1, 0, "x=2.0 y=3.0", 0.0, 0.0),
      reflection(2, -3, 0, -1, 0, "x=2.0 y=3.0", 0.0, 0.0),
      reflection(2, -3, 1, 0, 0, "x=-2.0 y=-3.0", 0.0, 0.0),
      reflection(2, -3, 1, 0, -5, "x=8.0 y=-3.0", 0.0, 0.0),
      // A point on the line is its own image.
      reflection(1, 1, 1, -1, 0, "x=1.0 y=1.0", 0.0, 0.0),
      // The unrounded x 1.4000000000000004.
      reflection(5, 0, 3, 4, 0, "x=1.4 y=-4.8"),
      reflection(0, 0, 1, 2, 3, "x=-1.2 y=-2.4"),
      // The snap scale is the point's alone: the exact image (1e-14, 1e-14)
      // of the origin collapses, and so does the mirror image (-1e-14, 0) of
      // (1e-14, 0); the snapped 0s are the answer (residuals about 7.1e-15
      // and 5e-15 against the check's floor of 1).
      reflection(0, 0, 1, 1, -1e-14, "x=0.0 y=0.0", 7e-15, 7.1e-15),
      reflection(1e-14, 0, 1, 0, 0, "x=0.0 y=0.0", 5e-15, 5e-15),
  });
}

TEST(ReflectPointLine, RefusalsAndTheLimitsOfTheFloatRange) {
  expect_cases({
      reflection(1, 1, 0, 0, 1, "Refused line: a and b must not both be 0 (a*x + b*y + c = 0 is not a line)"),
      reflection(1, 1, -0.0, 0.0, 1, "Refused line: a and b must not both be 0 (a*x + b*y + c = 0 is not a line)"),
      reflection(1, 1, kInf, 1, 1, "Refused line a must be a finite number"),
      reflection(1, 1, 1, kNan, 1, "Refused line b must be a finite number"),
      reflection(1, 1, 1, 1, kInf, "Refused line c must be a finite number"),
      reflection(kNan, 1, 0, 0, kInf, "Refused px must be a finite number"),
      reflection(1, kNan, 0, 0, 0, "Refused py must be a finite number"),
      // a^2 + b^2 underflows to 0, or overflows: the same line with its
      // coefficients scaled by a power of two, in the solve and the check.
      reflection(1, 2, 1e-200, 1e-200, 0, "x=-2.0 y=-1.0", 0.0, 0.0),
      reflection(1, 2, 1e200, 1e200, 0, "x=-2.0 y=-1.0", 0.0, 0.0),
      reflection(1, 2, 1e200, -1e200, 3e200, "x=-1.0 y=4.0", 0.0, 1e-15),
  });
}

// ---- dilate_point ----

Case dilation(std::initializer_list<In> inputs, std::string want, double low = 0.0, double high = 1e-9) {
  return {"dilate_point", inputs_of(inputs), std::move(want), low, high};
}

TEST(DilatePoint, ImagesAboutTheCentre) {
  expect_cases({
      dilation({{"px", 2.0}, {"py", 3.0}, {"k", 3.0}}, "x=6.0 y=9.0", 0.0, 0.0),
      dilation({{"px", 6.0}, {"py", 4.0}, {"k", 0.5}, {"cx", 2.0}, {"cy", 2.0}}, "x=4.0 y=3.0", 0.0, 0.0),
      // The unrounded (3.333333333333333, 2.6666666666666665).
      dilation({{"px", 6.0}, {"py", 4.0}, {"k", 0.3333333333333333}, {"cx", 2.0}, {"cy", 2.0}},
               "x=3.33333333333 y=2.66666666667", 2e-13, 6e-13),
      // Only cx given: cy is 0.0.
      dilation({{"px", 7.0}, {"py", 4.0}, {"k", 0.5}, {"cx", 2.0}}, "x=4.5 y=2.0", 0.0, 0.0),
      // k -1 is the point reflection in the centre.
      dilation({{"px", 2.0}, {"py", 3.0}, {"k", -1.0}, {"cx", 1.0}, {"cy", 1.0}}, "x=0.0 y=-1.0", 0.0, 0.0),
      dilation({{"px", 3.0}, {"py", -4.0}, {"k", -2.5}, {"cx", -1.0}, {"cy", 0.5}}, "x=-11.0 y=11.75", 0.0, 0.0),
      dilation({{"px", 2.0}, {"py", 3.0}, {"k", 1.0}, {"cx", 5.0}, {"cy", -7.0}}, "x=2.0 y=3.0", 0.0, 0.0),
      dilation({{"px", 2.0}, {"py", 3.0}, {"k", 1e-300}}, "x=2e-300 y=3e-300"),
      // 333333333333333.3 is shown as 333333333333000.0, yet accepted.
      dilation({{"px", 1e15}, {"py", 2.0}, {"k", 0.3333333333333333}}, "x=333333333333000.0 y=0.666666666667", 1e-13,
               6e-13),
      // + 0.0: no -0.0 leaves the procedure.
      dilation({{"px", -0.0}, {"py", 0.0}, {"k", -1.0}, {"cx", -0.0}}, "x=0.0 y=0.0", 0.0, 0.0),
      // The largest images that are floats.
      dilation({{"px", 1e308}, {"py", 0.0}, {"k", 1.5}}, "x=1.5e+308 y=0.0", 0.0, 0.0),
      dilation({{"px", 8.9e307}, {"py", 0.0}, {"k", 2.0}}, "x=1.78e+308 y=0.0", 0.0, 0.0),
  });
}

TEST(DilatePoint, Refusals) {
  expect_cases({
      dilation({{"px", 2.0}, {"py", 3.0}, {"k", 0.0}}, "Refused the scale factor must not be 0"),
      dilation({{"px", 2.0}, {"py", 3.0}, {"k", -0.0}}, "Refused the scale factor must not be 0"),
      // Every input is checked before the factor's value.
      dilation({{"px", 2.0}, {"py", 3.0}, {"k", 0.0}, {"cy", kNan}}, "Refused cy must be a finite number"),
      dilation({{"px", 2.0}, {"py", kInf}, {"k", kNan}}, "Refused py must be a finite number"),
      dilation({{"px", 2.0}, {"py", 3.0}, {"k", kNan}}, "Refused k must be a finite number"),
      // An image beyond the largest float, in x or in y.
      dilation({{"px", 1e308}, {"py", 0.0}, {"k", 10.0}},
               "Refused px, py, k, cx and cy: the image exceeds the largest float (about 1.8e308); give a centre "
               "and a k (P - C) up to 8.9e307 in each coordinate"),
      dilation({{"px", 0.0}, {"py", 1e308}, {"k", -1.0}, {"cy", -1e308}},
               "Refused px, py, k, cx and cy: the image exceeds the largest float (about 1.8e308); give a centre "
               "and a k (P - C) up to 8.9e307 in each coordinate"),
  });
}

// The checks of dilate_point and spherical_triangle_area score themselves,
// since their runner takes the check's value as it is.
TEST(SelfScoredChecks, ErrorsScoreOneButTheWorkLimitPassesOn) {
  const PyValue outputs = py_dict_new({{py_str_new("x"), PyValue::from_float(6.0)}});
  const PyValue inputs = py_dict_new({{py_str_new("px"), PyValue::from_float(2.0)},
                                      {py_str_new("py"), PyValue::from_float(3.0)},
                                      {py_str_new("k"), PyValue::from_float(3.0)}});
  // A missing "y": the Key error inside becomes 1.0.
  PyResult r = check_dilate_point(inputs, outputs);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r.value().as_float(), 1.0);
  // A missing "excess" likewise.
  r = check_spherical_triangle_area(
      py_dict_new({{py_str_new("points"), py_list_from_floats(std::vector<double>{0, 0, 0, 90, 90, 0})}}),
      py_dict_new({{py_str_new("area"), PyValue::from_float(1.57079632679)}}));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r.value().as_float(), 1.0);
  // The work limit is not a failed check: its Unsupported error reaches the
  // runner, which makes it NaN.
  set_work_budget(work_count() + 3);
  r = check_dilate_point(inputs, outputs);
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().kind, PyErrorKind::Unsupported);
}

// ---- rotate_point_3d ----

Case rotation3(std::vector<double> point, std::vector<double> axis, double angle, std::string want, double low = 0.0,
               double high = 1e-9) {
  return {"rotate_point_3d", inputs_of({{"point", std::move(point)}, {"axis", std::move(axis)}, {"angle", angle}}),
          std::move(want), low, high};
}

TEST(RotatePoint3d, RodriguesWithExactQuarterTurns) {
  const std::vector<double> z{0, 0, 1};
  expect_cases({
      // The check's own cos 90 degrees is not 0: a residual of about 6.1e-17.
      rotation3({1, 0, 0}, z, 90, "x=0.0 y=1.0 z=0.0", 3e-17, 1e-16),
      // Unrounded (3.0000000000000004, 1.0, 2.000000000000001).
      rotation3({1, 2, 3}, {1, 1, 1}, 120, "x=3.0 y=1.0 z=2.0", 1e-16, 1e-15),
      rotation3({1, 0, 0}, z, 91, "x=-0.0174524064373 y=0.999847695156 z=0.0", 2e-13, 6e-13),
      rotation3({1, 0, 0}, z, -90, "x=0.0 y=-1.0 z=0.0"),
      rotation3({1, 0, 0}, z, 270, "x=0.0 y=-1.0 z=0.0"),
      rotation3({1, 0, 0}, z, 450, "x=0.0 y=1.0 z=0.0"),
      rotation3({1, 0, 0}, z, 0, "x=1.0 y=0.0 z=0.0", 0.0, 0.0),
      rotation3({1, 0, 0}, z, 360, "x=1.0 y=0.0 z=0.0"),
      // The axis's sense turns the other way; its length does not matter.
      rotation3({1, 0, 0}, {0, 0, -1}, 90, "x=0.0 y=-1.0 z=0.0"),
      rotation3({1, 2, 3}, {0, 0, 2}, 180, "x=-1.0 y=-2.0 z=3.0"),
      // Points on the axis stay.
      rotation3({5, 0, 0}, {1, 0, 0}, 77, "x=5.0 y=0.0 z=0.0"),
      rotation3({0, 0, 0}, {2, 1, 1}, 33, "x=0.0 y=0.0 z=0.0", 0.0, 0.0),
      rotation3({3, 4, 12}, {2, 1, 1}, 120, "x=12.3284271247 y=-3.92462120246 z=1.26776695297", 1e-12, 5e-12),
      // The unrounded y 0.49999999999999994.
      rotation3({1, 0, 0}, z, 30, "x=0.866025403784 y=0.5 z=0.0"),
      // Below the snap bound only within 1e-13 x max(1, scale).
      rotation3({1, 0, 0}, z, 1e-9, "x=1.0 y=1.74532925199e-11 z=0.0"),
      // Collapsed by the snap: the snapped 0s are the answer.
      rotation3({1e-14, 0, 0}, z, 0, "x=0.0 y=0.0 z=0.0", 1e-14, 1e-14),
      rotation3({2e-13, 0, 0}, z, 0, "x=2e-13 y=0.0 z=0.0", 0.0, 0.0),
  });
}

TEST(RotatePoint3d, RefusalsAndAxesBeyondTheFloatRange) {
  const std::vector<double> z{0, 0, 1};
  expect_cases({
      rotation3({kInf, 0, 0}, {kNan, 0, 0}, 0, "Refused point must be a finite number"),
      rotation3({1, 0, 0}, {0, kNan, 1}, kInf, "Refused axis must be a finite number"),
      rotation3({1, 0, 0}, z, kNan, "Refused angle must be a finite number"),
      rotation3({1, 0, 0}, {0, 0, 0}, 90, "Refused the axis must not be the zero vector"),
      // An axis whose squared length underflows to 0 is no zero vector: it is
      // taken scaled by a power of two, which keeps its direction. The point
      // lies on it.
      rotation3({1, 0, 0}, {1e-200, 0, 0}, 90, "x=1.0 y=0.0 z=0.0"),
      // Overflowing, the unit axis would be (0, 0, 0), and (0, 1, 0) turned
      // by 90 degrees about the x direction would come out as (0, 0, 0); at
      // its scale it is the x direction.
      rotation3({0, 1, 0}, {1e200, 0, 0}, 90, "x=0.0 y=0.0 z=1.0"),
      // Within 5e-155 of the y direction: the point stays (the rest snaps).
      rotation3({0, 1, 0}, {0, 2e154, 1}, 45, "x=0.0 y=1.0 z=0.0"),
      rotation3({0, 1, 0}, {1e154, 0, 0}, 90, "x=0.0 y=0.0 z=1.0"),
      // A squared length in the subnormal range kept too few digits (the unit
      // axis of (3e-162, 1e-170, 0) came out about 0.95 long); at its scale
      // the axis tilts 1e-170 / 3e-162 from x, and (0, 1, 0) turns to (1e-8 /
      // 3, 0, 1) to 12 digits (Rodrigues' formula at 50 digits).
      rotation3({0, 1, 0}, {3e-162, 1e-170, 0}, 90, "x=3.33333333333e-9 y=0.0 z=1.0"),
      rotation3({0, 1, 0}, {1e-160, 0, 0}, 90, "x=0.0 y=0.0 z=1.0"),
      rotation3({0, 1, 0}, {1.5e-154, 0, 0}, 90, "x=0.0 y=0.0 z=1.0"),
  });
}

// ---- points on the sphere ----

TEST(SphereHelpers, UnitVectorsAndRadianPairs) {
  const auto text = [](PyResult r) { return r.has_value() ? repr(r.value()) : "error " + r.error().message; };
  const PyValue zero = PyValue::from_float(0.0);
  EXPECT_EQ(text(_unit(zero, zero)), "(1.0, 0.0, 0.0)");
  EXPECT_EQ(text(_unit(py_math_call("radians", PyValue::from_int(90)).value(), zero)),
            "(6.123233995736766e-17, 0.0, 1.0)");
  // Both bounds are inclusive; the name leads every refusal.
  EXPECT_EQ(text(latlon_radians(PyValue::from_int(-90), PyValue::from_int(360), "p")),
            "(-1.5707963267948966, 6.283185307179586)");
  EXPECT_EQ(text(latlon_radians(PyValue::from_bool(true), zero, "p")), "error p latitude must be a finite number");
  EXPECT_EQ(text(latlon_radians(PyValue::from_float(95.0), PyValue::from_float(kNan), "p")),
            "error p longitude must be a finite number");
  EXPECT_EQ(text(latlon_radians(zero, PyValue::from_float(-360.5), "p")),
            "error p: longitude must be between -360 and 360 degrees");
  // A pair of another length is refused by the unpacking.
  EXPECT_EQ(text(haversine_angle(frame::tuple_of({zero, zero, zero}), frame::tuple_of({zero, zero}))), "error unpack");
}


// ---- great_circle_distance ----

Case distance(double lat1, double lon1, double lat2, double lon2, std::string want, double low = 0.0,
              double high = 1e-9) {
  return {"great_circle_distance", inputs_of({{"lat1", lat1}, {"lon1", lon1}, {"lat2", lat2}, {"lon2", lon2}}),
          std::move(want), low, high};
}
Case distance_on(double lat1, double lon1, double lat2, double lon2, double radius, std::string want) {
  return {"great_circle_distance",
          inputs_of({{"lat1", lat1}, {"lon1", lon1}, {"lat2", lat2}, {"lon2", lon2}, {"radius", radius}}),
          std::move(want)};
}

TEST(GreatCircleDistance, AnglesAndDistances) {
  expect_cases({
      distance_on(0, 0, 0, 90, 1, "central_angle=90.0 distance=1.57079632679"),
      // No radius: the Earth's 6371.0, in the solve and in the check.
      distance(0, 0, 0, 90, "central_angle=90.0 distance=10007.543398"),
      distance(51.5074, -0.1278, 40.7128, -74.006, "central_angle=50.0942115601 distance=5570.22217974"),
      distance_on(51.5074, -0.1278, 40.7128, -74.006, 3958.8, "central_angle=50.0942115601 distance=3461.21418382"),
      // A pole is an ordinary point.
      distance(90, 0, 0, 45, "central_angle=90.0 distance=10007.543398"),
      distance(-90, 0, 90, 0, "central_angle=180.0 distance=20015.086796"),
      distance(0, 0, 0, 180, "central_angle=180.0 distance=20015.086796"),
      // The unclamped haversine can come out a unit above 1 here.
      distance(-82, -180, 82, 0, "central_angle=180.0 distance=20015.086796"),
      distance(10, 20, 10, 20, "central_angle=0.0 distance=0.0"),
      distance(90, 0, 90, 0, "central_angle=0.0 distance=0.0"),
  });
  // -360 and 360 name one meridian. The half-difference of their radians has
  // a sine of about 2.4e-16; the exact step between the decimals, 720
  // degrees, is a whole turn, and the points coincide.
  const ProcedureResult r =
      dispatch_capability("great_circle_distance", inputs_of({{"lat1", 0.0}, {"lon1", -360.0}, {"lat2", 0.0},
                                                              {"lon2", 360.0}}));
  ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r));
  EXPECT_EQ(json_write(std::get<ProcedureComputed>(r).outputs[0].value), "0.0");
  EXPECT_LE(residual_of(r), 1e-9);
}

TEST(GreatCircleDistance, PointOneWholeThenPointTwoThenTheRadius) {
  expect_cases({
      distance(95, 0, 0, 45, "Refused point 1: latitude must be between -90 and 90 degrees"),
      distance(0, 0, 0, 360.5, "Refused point 2: longitude must be between -360 and 360 degrees"),
      // Finiteness before range, within a point.
      distance(95, kNan, 0, 0, "Refused point 1 longitude must be a finite number"),
      distance(95, 0, 100, 0, "Refused point 1: latitude must be between -90 and 90 degrees"),
      distance_on(95, 0, 0, 0, -1, "Refused point 1: latitude must be between -90 and 90 degrees"),
      distance(0, 0, kInf, 0, "Refused point 2 latitude must be a finite number"),
      distance_on(0, 0, 0, 90, 0, "Refused radius must be positive"),
      distance_on(0, 0, 0, 90, -1, "Refused radius must be positive"),
      distance_on(0, 0, 0, 90, kInf, "Refused radius must be a finite number"),
      {"great_circle_distance", inputs_of({{"lat1", 0.0}, {"lon1", 0.0}, {"lon2", 90.0}}), "NotComputed"},
  });
}

// ---- initial_bearing ----

Case bearing(double lat1, double lon1, double lat2, double lon2, std::string want, double low = 0.0,
             double high = 1e-9) {
  return {"initial_bearing", inputs_of({{"lat1", lat1}, {"lon1", lon1}, {"lat2", lat2}, {"lon2", lon2}}),
          std::move(want), low, high};
}

TEST(InitialBearing, ForwardAzimuthInZeroTo360) {
  expect_cases({
      bearing(0, 0, 0, 90, "bearing=90.0"),
      // theta -pi/2 plus 360.0.
      bearing(0, 0, 0, -90, "bearing=270.0"),
      bearing(0, 0, -10, 0, "bearing=180.0"),
      // Due north is 0.0, never 360.0.
      bearing(0, 0, 90, 0, "bearing=0.0"),
      bearing(0, 0, -90, 0, "bearing=180.0"),
      bearing(51.5074, -0.1278, 40.7128, -74.006, "bearing=288.329701594"),
      bearing(-33.8688, 151.2093, 51.5074, -0.1278, "bearing=319.171427069"),
      // Across the 180th meridian.
      bearing(0, 170, 0, -170, "bearing=90.0"),
      bearing(0, -170, 0, 170, "bearing=270.0"),
      // The checks of the documented form.
      bearing(1, 0, 0, 90, "bearing=90.0"),
      bearing(0, 1, 0, 90, "bearing=90.0"),
      bearing(0, 0, 0, 91, "bearing=90.0"),
      bearing(0, 0, 1, 90, "bearing=89.0"),
      // Only an exact pole is refused.
      bearing(89.999999, 0, 0, 0, "bearing=180.0"),
      // A central angle of about 1.75e-12 rad passes the uniqueness test.
      bearing(0, 0, 0, 1e-10, "bearing=90.0"),
      bearing(0, 0, 0, 179.9, "bearing=90.0"),
      // Close points take the azimuth on the decimal steps (35.26380042333 at
      // 50 digits; the plain formula gave ...4232).
      bearing(45, 10, 45.001, 10.001, "bearing=35.2638004233"),
      bearing(45, 10, 45.0000001, 10.0000001, "bearing=35.2643896238", 0.0, 1e-12),
  });
  // So close that the check's float tangent keeps few digits (its residual
  // for the right bearing is 3.8e-8): the judgement of the shown digits
  // decides. The bearing at 50 digits is 35.2643896238291; the plain
  // formula's 35.2643866289 is 5.2e-8 rad off, and is refused.
  const ProcedureInputs close =
      inputs_of({{"lat1", 45.0}, {"lon1", 10.0}, {"lat2", 45.0000001}, {"lon2", 10.0000001}});
  const auto judged = [&](double bearing) {
    return judged_residual("initial_bearing", close, py_dict_new({{py_str_new("bearing"), PyValue::from_float(bearing)}}));
  };
  EXPECT_EQ(judged(35.2643896238), 0.0);
  EXPECT_GT(judged(35.2643866289), 1e-9);
  EXPECT_GT(judged(35.26538968), 1e-9);
}

TEST(InitialBearing, Refusals) {
  const std::string pole =
      "Refused the start is at a pole: every direction is south (or north); the bearing is undefined";
  const std::string unique = "Refused the points coincide or are antipodal: the initial bearing is not unique";
  expect_cases({
      bearing(90, 0, 0, 0, pole),
      bearing(-90, 10, 0, 0, pole),
      bearing(10, 20, 10, 20, unique),
      bearing(0, 0, 0, -360, unique),
      bearing(0, 0, 1e-12, 0, unique),
      bearing(0, 0, 0, 180, unique),
      // The haversine rounds to 1.0: exactly pi.
      bearing(0, 0, 0, 179.9999999, unique),
      // The points are validated first.
      bearing(95, 0, 0, 0, "Refused point 1: latitude must be between -90 and 90 degrees"),
      bearing(90, 0, 0, 400, "Refused point 2: longitude must be between -360 and 360 degrees"),
  });
}

// ---- spherical_triangle_area ----

Case triangle(std::vector<double> points, std::string want, double low = 0.0, double high = 1e-9) {
  return {"spherical_triangle_area", inputs_of({{"points", std::move(points)}}), std::move(want), low, high};
}
Case triangle_on(std::vector<double> points, double radius, std::string want, double low = 0.0,
                 double high = 1e-9) {
  return {"spherical_triangle_area", inputs_of({{"points", std::move(points)}, {"radius", radius}}), std::move(want),
          low, high};
}

TEST(SphericalTriangleArea, LhuilierAgainstTheTripleProduct) {
  expect_cases({
      triangle_on({0, 0, 0, 90, 90, 0}, 1, "excess=90.0 area=1.57079632679", 1e-12, 6e-12),
      triangle_on({0, 0, 0, 90, 90, 0}, 6371, "excess=90.0 area=63758058.9887"),
      // No radius: 1.0 in the solve and in the check.
      triangle({0, 0, 0, 90, 90, 0}, "excess=90.0 area=1.57079632679", 1e-12, 6e-12),
      triangle({1, 0, 0, 90, 90, 0}, "excess=89.0 area=1.55334303427"),
      triangle_on({10, 20, 30, 40, -20, 60}, 2, "excess=12.7134360357 area=0.887565272261"),
      triangle({45, 0, 45, 120, 45, 240}, "excess=55.3891229016 area=0.966722564424"),
      triangle({-45, 0, -45, 120, -45, 240}, "excess=55.3891229016 area=0.966722564424"),
      // The check's denominator is negative here (about -0.364).
      triangle({10, 0, 10, 120, 10, 240}, "excess=259.562534836 area=4.53022084771", 5e-13, 5e-12),
      // A triple product of about 3.05e-12 passes the great-circle test.
      triangle({0, 0, 0, 0.0001, 0.0001, 0}, "excess=8.72664625998e-11 area=1.52308709893e-12"),
  });
}

TEST(SphericalTriangleArea, Refusals) {
  const std::string flat = "Refused the vertices lie on one great circle (or two coincide): no spherical triangle";
  expect_cases({
      triangle({0, 0, 0, 30, 0, 60}, flat),
      triangle({0, 0, 0, 120, 0, 240}, flat),
      // Longitude 360 is accepted, and the first two vertices coincide.
      triangle({0, 0, 0, 360, 90, 0}, flat),
      triangle({90, 0, 90, 45, 0, 0}, flat),
      // The vertices in order before the radius.
      triangle_on({0, 0, 0, 90, 91, 0}, 0, "Refused vertex 3: latitude must be between -90 and 90 degrees"),
      triangle({0, 0, 0, 400, 91, 0}, "Refused vertex 2: longitude must be between -360 and 360 degrees"),
      triangle({kNan, 400, 0, 0, 0, 0}, "Refused points must be a finite number"),
      triangle_on({0, 0, 0, 90, 90, 0}, 0, "Refused radius must be positive"),
      triangle_on({0, 0, 0, 90, 90, 0}, kInf, "Refused radius must be a finite number"),
  });
  // The engine holds the count to six numbers; called directly, the solve
  // refuses other counts itself.
  const auto refusal = [](std::vector<double> values) {
    const PyResult r = spherical_triangle_area(py_list_from_floats(values), PyValue::from_float(1.0));
    return r.is_error() ? r.error().message.str() : "computed";
  };
  EXPECT_EQ(refusal({0, 0, 0, 90, 90}), "points: give an x and a y for every point (an even count of numbers)");
  EXPECT_EQ(refusal({0, 0, 0, 90}), "points: needs at least 3 points");
  EXPECT_EQ(refusal({0, 0, 0, 90, 90, 0, 1, 1}), "points: allows at most 3 points");
}

// ---- surface_curvature ----

Case surface(double A, double B, double C, double D, double E, double x0, double y0, std::string want,
             double low = 0.0, double high = 1e-9) {
  return {"surface_curvature",
          inputs_of({{"A", A}, {"B", B}, {"C", C}, {"D", D}, {"E", E}, {"x0", x0}, {"y0", y0}}), std::move(want), low,
          high};
}

TEST(SurfaceCurvature, MongePatchAgainstTheFundamentalForms) {
  expect_cases({
      surface(1, 0, 1, 0, 0, 0, 0, "gaussian=4.0 mean=2.0", 0.0, 0.0),
      surface(1, 0, 1, 0, 0, 1, 0, "gaussian=0.16 mean=0.5366563146", 3e-14, 3e-13),
      surface(1, 0, 1, 0, 0, 0, 1, "gaussian=0.16 mean=0.5366563146", 3e-14, 3e-13),
      surface(1, 0, -1, 2, 0, 1, 1, "gaussian=-0.00907029478458 mean=-0.124695937278", 1e-12, 5e-12),
      surface(1, 0, -1, 3, 0, 1, 1, "gaussian=-0.00444444444444 mean=-0.127801930085", 1e-12, 8e-12),
      surface(1, 0, -1, 2, 0, 2, 1, "gaussian=-0.00237953599048 mean=-0.121891716596", 3e-13, 2e-12),
      surface(1, 0, -1, 2, 0, 1, 2, "gaussian=-0.00367309458219 mean=0.0", 5e-13, 3e-12),
      // A plane, a parabolic cylinder, a saddle.
      surface(0, 0, 0, 1, 2, 3, 4, "gaussian=0.0 mean=0.0", 0.0, 0.0),
      surface(1, 0, 0, 0, 0, 0, 0, "gaussian=0.0 mean=1.0", 0.0, 0.0),
      surface(0, 1, 0, 0, 0, 1, 1, "gaussian=-0.111111111111 mean=-0.19245008973", 3e-13, 3e-12),
      // The upward normal makes the downward paraboloid's mean negative.
      surface(-1, 0, -1, 0, 0, 0, 0, "gaussian=4.0 mean=-2.0", 0.0, 0.0),
      surface(0.5, 0, 0.5, 0, 0, 0, 0, "gaussian=1.0 mean=1.0", 0.0, 0.0),
  });
}

TEST(SurfaceCurvature, FIsCheckedButBendsNothing) {
  for (const double F : {0.0, 5.0}) {
    const ProcedureResult r = dispatch_capability(
        "surface_curvature", inputs_of({{"A", 1.0}, {"B", 0.0}, {"C", 1.0}, {"D", 0.0}, {"E", 0.0}, {"x0", 0.0},
                                        {"y0", 0.0}, {"F", F}}));
    EXPECT_EQ(outputs_text(r), "gaussian=4.0 mean=2.0");
    EXPECT_EQ(residual_of(r), 0.0);
  }
  expect_cases({
      {"surface_curvature",
       inputs_of({{"A", 1.0}, {"B", 0.0}, {"C", 1.0}, {"D", 0.0}, {"E", 0.0}, {"x0", 0.0}, {"y0", 0.0}, {"F", kNan}}),
       "Refused F must be a finite number"},
      surface(kInf, 0, 1, 0, 0, kInf, 0, "Refused A must be a finite number"),
      surface(1, 0, 1, 0, 0, 0, -kInf, "Refused y0 must be a finite number"),
  });
}

TEST(SurfaceCurvature, SteepPointsAndTheFloatRange) {
  expect_cases({
      // The check's d = E G - F^2 cancels, then rounds to 0 (its residuals
      // 1.25e-9 and 1.0): the judgement of the shown digits vouches for them.
      surface(1, 0, 1, 0, 0, 1e4, 1e4, "gaussian=6.24999998438e-18 mean=0.0000353553390814", 0, 0),
      surface(1, 0, 1, 0, 0, 1e8, 1e8, "gaussian=6.25e-34 mean=3.53553390593e-9", 0, 0),
      // w ** 1.5 overflows for a finite w, then fx * fx is infinite: both
      // curvatures are taken on the slopes scaled by a power of two (K
      // underflows to 0, H is about 1 / (2 x0)).
      surface(1, 0, 1, 0, 0, 1e103, 0, "gaussian=0.0 mean=5e-104", 0, 0),
      surface(1, 0, 1, 0, 0, 1e200, 0, "gaussian=0.0 mean=5e-201", 0, 0),
      surface(1, 0, 1, 0, 0, -1e300, 1e300, "gaussian=0.0 mean=3.53553390593e-301", 0, 1e-11),
      // B^2 is beyond the largest float and so is w^2 = (1 + 1e200)^2: the
      // float K is NaN, but K = -B^2 / w^2 is -1 + 2e-200, a float, and shown.
      surface(0, 1e200, 0, 0, 0, 1e-100, 0, "gaussian=-1.0 mean=0.0"),
      // Infinite coefficients' products at a flat point: K is beyond the
      // largest float.
      surface(1e200, 0, 1e200, 0, 0, 0, 0,
              "Refused A, B and C: the Gaussian curvature exceeds the largest float (about 1.8e308); give A, B and C "
              "up to 6e153 in magnitude"),
  });
}

TEST(SurfaceCurvature, NonFiniteOutputsAreNotAccepted) {
  // An infinite curvature is refused by the solve in the range form.
  const ProcedureResult r = dispatch_capability(
      "surface_curvature",
      inputs_of({{"A", 1e200}, {"B", 0.0}, {"C", 1e200}, {"D", 0.0}, {"E", 0.0}, {"x0", 0.0}, {"y0", 0.0}}));
  EXPECT_TRUE(std::holds_alternative<ProcedureRefused>(r));
  // The check itself: NaN for a non-finite output, whatever the comparisons.
  const PyValue inputs = py_dict_new({{py_str_new("A"), PyValue::from_float(1.0)},
                                      {py_str_new("B"), PyValue::from_float(0.0)},
                                      {py_str_new("C"), PyValue::from_float(1.0)},
                                      {py_str_new("D"), PyValue::from_float(0.0)},
                                      {py_str_new("E"), PyValue::from_float(0.0)},
                                      {py_str_new("x0"), PyValue::from_float(0.0)},
                                      {py_str_new("y0"), PyValue::from_float(0.0)}});
  const auto check = [&](double g, double h) {
    const PyResult out = check_surface_curvature(
        inputs, py_dict_new({{py_str_new("gaussian"), PyValue::from_float(g)},
                             {py_str_new("mean"), PyValue::from_float(h)}}));
    return out.value().as_float();
  };
  EXPECT_EQ(check(4.0, 2.0), 0.0);
  EXPECT_TRUE(std::isnan(check(4.0, kNan)));
  EXPECT_TRUE(std::isnan(check(4.0, kInf)));
  EXPECT_TRUE(std::isnan(check(kInf, 2.0)));
}

// ---- torus_curvature ----

Case torus(double major, double minor, double v, std::string want, double low = 0.0, double high = 1e-9) {
  return {"torus_curvature", inputs_of({{"major", major}, {"minor", minor}, {"v", v}}), std::move(want), low, high};
}

TEST(TorusCurvature, PrincipalCurvaturesOfTheRing) {
  expect_cases({
      torus(3, 1, 0, "gaussian=0.25 mean=0.625 k1=1.0 k2=0.25", 0.0, 0.0),
      torus(3, 1, 180, "gaussian=-0.5 mean=0.25 k1=1.0 k2=-0.5"),
      // cos 90 degrees is 0 (the float cosine of its radians, 6.1e-17, is
      // no digit of it): the curvature along the ring vanishes.
      torus(3, 1, 90, "gaussian=0.0 mean=0.5 k1=1.0 k2=0.0"),
      torus(3, 1, -90, "gaussian=0.0 mean=0.5 k1=1.0 k2=0.0"),
      torus(3, 1, 270, "gaussian=0.0 mean=0.5 k1=1.0 k2=0.0"),
      torus(3, 1, 360, "gaussian=0.25 mean=0.625 k1=1.0 k2=0.25"),
      torus(3, 1, 720, "gaussian=0.25 mean=0.625 k1=1.0 k2=0.25"),
      torus(3, 1, -180, "gaussian=-0.5 mean=0.25 k1=1.0 k2=-0.5"),
      torus(4, 1, 0, "gaussian=0.2 mean=0.6 k1=1.0 k2=0.2"),
      torus(3, 2, 0, "gaussian=0.1 mean=0.35 k1=0.5 k2=0.2"),
      torus(3, 1, 1, "gaussian=0.249971441754 mean=0.624985720877 k1=1.0 k2=0.249971441754"),
      torus(4, 1, 180, "gaussian=-0.333333333333 mean=0.333333333333 k1=1.0 k2=-0.333333333333"),
      torus(3, 2, 180, "gaussian=-0.5 mean=-0.25 k1=0.5 k2=-1.0"),
      torus(3, 1, 181, "gaussian=-0.499885780065 mean=0.250057109967 k1=1.0 k2=-0.499885780065"),
      // Close to a horn torus: k2 is -1 / 0.001 = -1000 exactly, and the mean
      // (1 / 9.999 - 1000) / 2 = -499.9499949994999... (the floats, with k2
      // -1000.0000000005542, gave -499.949995).
      torus(10, 9.999, 180, "gaussian=-100.010001 mean=-499.949994999 k1=0.100010001 k2=-1000.0", 5e-13, 5e-12),
  });
}

TEST(TorusCurvature, RefusalsAndTheCheckOfMissingOutputs) {
  const std::string ring = "Refused the tube radius must be smaller than the major radius (a ring torus)";
  expect_cases({
      torus(3, 3, 0, ring),
      torus(2, 5, 0, ring),
      torus(0, 0, 0, "Refused major radius must be positive"),
      torus(3, 0, 0, "Refused minor radius must be positive"),
      torus(kNan, 1, 0, "Refused major radius must be a finite number"),
      // All three are validated before the ring test.
      torus(1, 3, kInf, "Refused v must be a finite number"),
  });
  // A missing output is the check's Key error: scored 1.0 by the runner.
  const PyValue inputs = py_dict_new({{py_str_new("major"), PyValue::from_float(3.0)},
                                      {py_str_new("minor"), PyValue::from_float(1.0)},
                                      {py_str_new("v"), PyValue::from_float(0.0)}});
  const PyValue partial = py_dict_new({{py_str_new("gaussian"), PyValue::from_float(0.25)}});
  const PyResult r = torus_curvature_check_step(inputs, partial);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().kind, PyErrorKind::Key);
}

// ---- values on the decimals ----
//
// Figures whose float formulas lose the digits they show: each answer is the
// value at 80 digits and more on the decimals the inputs print as (mpmath, in
// tests/e2e/solve/make_space_sweep.py, which writes them with many more into
// space_sweep.table), to the 12 digits shown, and its check confirms it. The
// float formulas gave the values in the comments.

TEST(ValuesOnTheDecimals, RotationsAndReflections) {
  using V = std::vector<double>;
  expect_cases({
      // An image near an axis: x a difference of nearly equal products (the
      // floats gave -5.94102544937e-12).
      {"rotate_point", inputs_of({{"px", 13.399464410236316}, {"py", 1.0396631527505305}, {"angle", 60.0},
                                  {"cx", -0.86}, {"cy", -6.2}}),
       "x=-5.94230129511e-12 y=9.76889"},
      // 1e20 degrees is 280 modulo 360; its float radians keep nothing of
      // that (the floats gave x 5.69333102462).
      {"rotate_point", inputs_of({{"px", -6.54664792}, {"py", 1.760994}, {"angle", 1e+20}}),
       "x=0.597427063073 y=6.75298302684"},
      // Near a quarter turn: math.radians is off by half a unit of 90, the
      // whole of the cosine's last digits (the floats gave -4.36166384108e-05).
      {"rotate_point", inputs_of({{"px", 1000.0}, {"py", 6.285478293884099}, {"angle", 89.999999999},
                                  {"cx", 1.28543465981469}, {"cy", 5.0}}),
       "x=-0.0000436166385515 y=1003.71456534"},
      // Turned 1e20 degrees about an axis in space.
      {"rotate_point_3d", inputs_of({{"point", V{-9.3637, -4.21, 9.770428}}, {"axis", V{-7.807916404, 680.0, -687.2}},
                                     {"angle", 1e+20}}),
       "x=-5.38102201526 y=-13.0768501204 z=0.951227623585"},
      // A point near the axis: its perpendicular part is a small difference.
      {"rotate_point_3d", inputs_of({{"point", V{33.913, 25.933440647353468, -1.016167829730022e-06}},
                                     {"axis", V{17.0, 13.0, 0.0}}, {"angle", 30.0}}),
       "x=33.9129977558 y=25.9334435821 z=-0.0000127719141575"},
      // Reflections with an image near an axis, and of a point near the line
      // (the floats gave 4.03410638228e-12 and 9.18972348217e-12).
      reflection(14.0, 20.0, 13.999999999995962, 19.78976, -297.9778995712, "x=4.038e-12 y=0.21024"),
      reflection(-5.0, 0.0, -1.8171025924689115, -2.8, -9.085512962326273, "x=-4.99999999999 y=9.18995420586e-12"),
      // A small angle about a far centre: the centre's magnitude is the snap's
      // scale, so the image (1.0, 1.98254670756) is snapped to the origin.
      {"rotate_point", inputs_of({{"px", 1.0}, {"py", 2.0}, {"angle", 1e-300}, {"cx", 1e300}, {"cy", 0.0}}),
       "x=0.0 y=0.0"},
  });
}

TEST(ValuesOnTheDecimals, TheSphere) {
  expect_cases({
      // Nearly due north: the sum with 360 rounds the bearing to multiples of
      // 5.7e-14 (the floats gave 6.46878106636e-11).
      bearing(75.717, -153.0994078694, 77.199, -153.09940786939245, "bearing=6.46802930591e-11"),
      // A destination next to the pole (the floats gave 4.53790107713e-08).
      bearing(-27.98381846832, 325.896, 89.9999999, -10.48, "bearing=4.53789889735e-8"),
      // Over the pole along one meridian: a step of exactly 180 degrees.
      bearing(39.9, 202.88, 13.17043412, 22.879999999999995, "bearing=6.09036400885e-15"),
      // A start next to the pole, the destination at it: due north (the
      // check's float tangent plane cannot tell; the decimals can).
      bearing(89.9999999, 44.551479591461, 90.0, -26.589876658, "bearing=0.0"),
      // Exactly opposite in decimal terms, though the float central angle
      // comes out some 1e-8 short of pi.
      bearing(18.0, -47.0, -18.0, 133.0,
              "Refused the points coincide or are antipodal: the initial bearing is not unique"),
      // Two writings of the north pole are one point (the floats gave
      // 2.68517839827e-15 degrees).
      {"great_circle_distance", inputs_of({{"lat1", 90.0}, {"lon1", 0.0}, {"lat2", 90.0}, {"lon2", 45.0}}),
       "central_angle=0.0 distance=0.0"},
      // A thin triangle near a great circle (the floats gave the area
      // 5.47504081124e-08), a small one, and one with nearly opposite vertices.
      triangle_on({8.816872321291558e-11, -69.14070357621587, -9.861459710508535e-10, -66.25185937872244,
                   1.866220391817437e-09, -92.0546651786234},
                  8.71419, "excess=1.7186768287e-10 area=2.27785271377e-10"),
      triangle_on({-0.0, -100.0, -4.923745553630432e-07, -104.67000099103333, -7.226376195643231e-07, -104.7}, 9.0,
                  "excess=9.26062955648e-9 area=1.3091906602e-8"),
      triangle_on({45.514041, 158.56704674, -45.51403177398208, -21.43295935317262, -21.788, 340.4392709121}, 10.0,
                  "excess=58.2993623682 area=101.751582514"),
  });
}

TEST(ValuesOnTheDecimals, Surfaces) {
  expect_cases({
      // Nearly opposite bendings: the mean's numerator cancels (the floats
      // gave 2.6645352591e-15 for 3e-15).
      {"surface_curvature", inputs_of({{"A", -6.23214}, {"B", 0.006219244047142}, {"C", 6.232140000000003}, {"D", 0.0},
                                       {"E", 0.0}, {"x0", 0.0}, {"y0", 0.0}}),
       "gaussian=-155.358314597 mean=3e-15"},
      {"surface_curvature", inputs_of({{"A", -441.0}, {"B", -721.031877364}, {"C", -294.7204914165},
                                       {"D", -4.799927167130125}, {"E", -10.0}, {"x0", -67.80399551364246}, {"y0", 12.0}}),
       "gaussian=-1.11949117973e-21 mean=5.06351135914e-11"},
      // A tube nearly as wide as the ring: R - r is 2e-14 in decimal terms
      // (the floats gave k2 -49490105795300.0).
      torus(1.4319975492, 1.43199754919998, 180.0,
            "gaussian=-34916260874800.0 mean=-25000000000000.0 k1=0.698325217497 k2=-50000000000000.0"),
      // v near a quarter turn (the floats gave k2 -8.40834385159e-16).
      torus(5.5, 4.54457745910746, 269.9999999999997,
            "gaussian=-2.09479931277e-16 mean=0.110021229586 k1=0.220042459172 k2=-9.51997773815e-16"),
      // The mean of nearly opposite principal curvatures (the floats gave
      // -9.50628464835e-15).
      torus(8.44224, 4.77980615051765, 152.02047585285715,
            "gaussian=-0.0437702908521 mean=-9.53841193482e-15 k1=0.209213505425 k2=-0.209213505425"),
  });
}

// ---- values on the decimals, seeded ----
//
// Seeded figures around the ones whose float formulas lose digits: points on
// the sphere close together and nearly antipodal, lines of huge or tiny
// coefficients, small spherical triangles on large spheres, steep surfaces.
// Each answer is the MPFR value at 256 bits on the decimals the inputs print
// as, to the 12 digits it shows, and a value moved by a few units of 1e-9 is
// refused by the check and the judgement of the shown digits together.

using stretch_test::dict_of;
using test::Big;
using test::DecimalInput;
using test::decimal;
using test::pi;
using test::shown_digits_agree;

constexpr unsigned kSeed = 61;

PyValue f(double x) { return PyValue::from_float(x); }

// The initial bearing.

// The forward azimuth at 256 bits, degrees in [0, 360).
Big bearing_reference(const mpq_class& lat1, const mpq_class& lon1, const mpq_class& lat2, const mpq_class& lon2) {
  const Big p1 = radians(Big(lat1)), p2 = radians(Big(lat2)), dl = radians(Big(lon2) - Big(lon1));
  const Big y = sin(dl) * cos(p2);
  const Big x = cos(p1) * sin(p2) - sin(p1) * cos(p2) * cos(dl);
  Big b = atan2(y, x) * Big(180.0) / pi();
  if (b.to_double() < 0) b = b + Big(360.0);
  return b;
}

TEST(ValuesOnTheDecimals, BearingsOfClosePointsAndNearAntipodesAgreeWithMpfr) {
  std::mt19937_64 gen(kSeed);
  // Degrees in units of 1e-9, and steps of 1e-9 to 1e-2 degrees.
  std::uniform_int_distribution<std::int64_t> lat(-80000000000, 80000000000);
  std::uniform_int_distribution<std::int64_t> lon(-179000000000, 179000000000);
  std::uniform_int_distribution<int> power(0, 5);
  std::uniform_int_distribution<std::int64_t> step(-99, 99);
  int compared = 0;
  for (int n = 0; n < 240; ++n) {
    const bool antipode = n % 3 == 2;
    const std::int64_t m1 = lat(gen), o1 = lon(gen);
    const auto scale = static_cast<std::int64_t>(std::pow(10, power(gen)));
    const std::int64_t m2 = (antipode ? -m1 : m1) + step(gen) * scale;
    const std::int64_t o2 = o1 + (antipode ? (o1 < 0 ? 180000000000 : -180000000000) : 0) + step(gen) * scale;
    const DecimalInput a1 = decimal(m1, -9), b1 = decimal(o1, -9), a2 = decimal(m2, -9), b2 = decimal(o2, -9);
    const ProcedureInputs inputs =
        inputs_of({{"lat1", a1.value}, {"lon1", b1.value}, {"lat2", a2.value}, {"lon2", b2.value}});
    const ProcedureResult r = dispatch_capability("initial_bearing", inputs);
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n) + ": " + a1.text + " " +
                              b1.text + " -> " + a2.text + " " + b2.text;
    if (std::holds_alternative<ProcedureRefused>(r)) continue;  // coincident or antipodal within 1e-12 rad
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    const Big want = bearing_reference(a1.exact, b1.exact, a2.exact, b2.exact);
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(computed_output(r, 0), want)) << label << ": " << computed_output(r, 0) << " against "
                                                         << want.to_double();
    // Moved by 2e-9 rad, the bearing is refused, however close the points:
    // the judgement of its digits refutes it where the check's own float
    // tangent keeps too few digits to.
    const double moved = std::fmod(want.to_double() + 2e-9 * 180.0 / std::numbers::pi + 360.0, 360.0);
    EXPECT_GT(judged_residual("initial_bearing", inputs, dict_of({{"bearing", f(moved)}})), 1e-9) << label;
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

// Reflections in lines of huge or tiny coefficients.

TEST(ValuesOnTheDecimals, ReflectionsInScaledLinesAgreeWithExactImages) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> digits(-999999, 999999);
  std::uniform_int_distribution<int> exponent(150, 300);
  for (int n = 0; n < 60; ++n) {
    const int e = (n % 2 ? 1 : -1) * exponent(gen);
    const DecimalInput px = decimal(digits(gen), -3), py = decimal(digits(gen), -3);
    const DecimalInput a = decimal(digits(gen) | 1, e - 6), b = decimal(digits(gen) | 1, e - 6), c = decimal(digits(gen), e - 6);
    const ProcedureInputs inputs =
        inputs_of({{"px", px.value}, {"py", py.value}, {"a", a.value}, {"b", b.value}, {"c", c.value}});
    const ProcedureResult r = dispatch_capability("reflect_point_line", inputs);
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n);
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    // P - 2 s (a, b), s = (a px + b py + c) / (a^2 + b^2), exactly.
    const mpq_class s = (a.exact * px.exact + b.exact * py.exact + c.exact) / (a.exact * a.exact + b.exact * b.exact);
    const Big x(px.exact - 2 * s * a.exact), y(py.exact - 2 * s * b.exact);
    EXPECT_LE(residual_of(r), 1e-9) << label;
    // A coordinate within the snap of 0 is 0.0 (round-off at this scale).
    const double scale = std::fmax(1.0, std::fmax(std::fabs(px.value), std::fabs(py.value)));
    if (std::fabs(x.to_double()) > 1e-13 * scale) {
      EXPECT_TRUE(shown_digits_agree(computed_output(r, 0), x)) << label;
    }
    if (std::fabs(y.to_double()) > 1e-13 * scale) {
      EXPECT_TRUE(shown_digits_agree(computed_output(r, 1), y)) << label;
    }
    const double off = 3e-9 * std::fmax(1.0, std::fmax(std::fabs(x.to_double()), std::fabs(y.to_double())));
    const PyValue moved = dict_of({{"x", f(x.to_double() + off)}, {"y", f(y.to_double())}});
    EXPECT_GT(judged_residual("reflect_point_line", inputs, moved), 1e-9) << label;
  }
}

// Small spherical triangles on large spheres.

Big unit_component(const Big& lat, const Big& lon, int i) {
  const Big p = radians(lat), l = radians(lon);
  if (i == 0) return cos(p) * cos(l);
  if (i == 1) return cos(p) * sin(l);
  return sin(p);
}

TEST(ValuesOnTheDecimals, SmallSphericalTrianglesAgreeWithMpfr) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> lat(-700000, 700000), lon(-1700000, 1700000);  // x 1e-4 degrees
  std::uniform_int_distribution<std::int64_t> step(1, 99);
  for (int n = 0; n < 40; ++n) {
    const std::int64_t a = lat(gen), o = lon(gen);
    const DecimalInput lat1 = decimal(a, -4), lon1 = decimal(o, -4);
    const DecimalInput lat2 = decimal(a + step(gen), -4), lon2 = decimal(o, -4);
    const DecimalInput lat3 = decimal(a, -4), lon3 = decimal(o + step(gen), -4);
    const DecimalInput radius = decimal(6371, 100);
    const ProcedureInputs inputs = {
        {"points", BoundValue{std::vector<double>{lat1.value, lon1.value, lat2.value, lon2.value, lat3.value, lon3.value}}},
        {"radius", BoundValue{radius.value}}};
    const ProcedureResult r = dispatch_capability("spherical_triangle_area", inputs);
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n);
    if (std::holds_alternative<ProcedureRefused>(r)) continue;  // the triple product below 1e-12
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    // tan(E / 2) = |u1 . (u2 x u3)| / (1 + u1.u2 + u2.u3 + u1.u3) at 256 bits.
    Big u[3][3];
    const DecimalInput* vertices[3][2] = {{&lat1, &lon1}, {&lat2, &lon2}, {&lat3, &lon3}};
    for (int v = 0; v < 3; ++v)
      for (int i = 0; i < 3; ++i) u[v][i] = unit_component(Big(vertices[v][0]->exact), Big(vertices[v][1]->exact), i);
    const auto dot = [&](int p, int q) { return u[p][0] * u[q][0] + u[p][1] * u[q][1] + u[p][2] * u[q][2]; };
    const Big triple = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                       u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    const Big excess = Big(2.0) * atan2(triple.to_double() < 0 ? -triple : triple, Big(1.0) + dot(0, 1) + dot(1, 2) + dot(0, 2));
    const Big area = excess * Big(radius.exact) * Big(radius.exact);
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(computed_output(r, 1), area)) << label << ": " << computed_output(r, 1) << " against " << area.to_double();
    const PyValue moved = dict_of({{"excess", f(computed_output(r, 0))}, {"area", f(area.to_double() * (1 + 3e-9))}});
    EXPECT_GT(judged_residual("spherical_triangle_area", inputs, moved), 1e-9) << label;
  }
}

// Steep quadratic surfaces.

TEST(ValuesOnTheDecimals, CurvaturesAtSteepPointsAgreeWithMpfr) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> digits(1, 9999);
  std::uniform_int_distribution<int> exponent(100, 300);
  for (int n = 0; n < 40; ++n) {
    const DecimalInput A = decimal(digits(gen), -3), B = decimal(digits(gen) - 5000, -3), C = decimal(digits(gen), -3);
    const DecimalInput x0 = decimal(digits(gen), exponent(gen)), y0 = decimal(-digits(gen), -3);
    const ProcedureResult r = dispatch_capability(
        "surface_curvature",
        inputs_of({{"A", A.value}, {"B", B.value}, {"C", C.value}, {"D", 0.0}, {"E", 0.0}, {"x0", x0.value}, {"y0", y0.value}}));
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n) + ": x0 " + x0.text;
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    const Big a(A.exact), b(B.exact), c(C.exact), x(x0.exact), y(y0.exact);
    const Big fx = Big(2.0) * a * x + b * y, fy = b * x + Big(2.0) * c * y;
    const Big w = Big(1.0) + fx * fx + fy * fy;
    const Big gaussian = (Big(4.0) * a * c - b * b) / (w * w);
    const Big mean = ((Big(1.0) + fy * fy) * Big(2.0) * a - Big(2.0) * fx * fy * b + (Big(1.0) + fx * fx) * Big(2.0) * c) /
                     (Big(2.0) * w * sqrt(w));
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(computed_output(r, 0), gaussian)) << label;
    EXPECT_TRUE(shown_digits_agree(computed_output(r, 1), mean)) << label << ": " << computed_output(r, 1) << " against " << mean.to_double();
  }
}


// Far points, huge angles, nearby points on the sphere and steep surfaces,
// whose float checks lose their digits: the relations decide them on the
// exact values.
TEST(ValuesOnTheDecimals, FarFiguresAreDecidedByTheChecksRelations) {
  using V = std::vector<double>;
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
  } rows[] = {
      {"rotate_point", inputs_of({{"px", 1e95}, {"py", 0.0}, {"angle", 7.19999999999e97}, {"cx", 1e95}, {"cy", -1e95}})},
      {"reflect_point_line", inputs_of({{"px", 3e232}, {"py", 4e217}, {"a", 1e211}, {"b", -1e153}, {"c", 0.0}})},
      {"dilate_point", inputs_of({{"px", 1000000001.0000001}, {"py", 1000000001.0}, {"k", 1100000000.0},
                                  {"cx", 1000000001.0}, {"cy", 1000000001.0}})},
      {"rotate_point_3d", inputs_of({{"point", V{1e31, 0.0, 0.0}}, {"axis", V{0.0, 0.0, 1e-126}}, {"angle", 9e190}})},
      {"initial_bearing", inputs_of({{"lat1", 45.0}, {"lon1", 10.0}, {"lat2", 45.0000001}, {"lon2", 10.0000001}})},
      {"spherical_triangle_area", inputs_of({{"points", V{10, 20, 10.0001, 20, 10, 20.0001}}, {"radius", 6371e100}})},
      {"surface_curvature", inputs_of({{"A", 10001.0}, {"B", 10000.0}, {"C", 10001.0}, {"D", 10000.0},
                                       {"E", 10000.0}, {"x0", 10001.0}, {"y0", 10000.0}})},
      {"torus_curvature", inputs_of({{"major", 1e111}, {"minor", 1e101}, {"v", -9.999999999999999e94}})},
  };
  for (const auto& row : rows) expect_relation_decides(row.key, row.inputs);
}

}  // namespace
}  // namespace merido
