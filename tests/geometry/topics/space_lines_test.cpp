#include "geometry/topics/space_lines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "engine/base/json.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyjson.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/model/dispatch.hpp"
#include "tests/support/shown_support.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/stretch_support.hpp"

namespace merido {
namespace {

using namespace capability_test;
using capability_test::outputs_text;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The ten inputs of line_plane_intersection, in pack order.
ProcedureInputs line_plane(double x0, double y0, double z0, double dx, double dy, double dz, double a, double b,
                           double c, double d) {
  return inputs_of(
      {{"x0", x0}, {"y0", y0}, {"z0", z0}, {"dx", dx}, {"dy", dy}, {"dz", dz}, {"a", a}, {"b", b}, {"c", c}, {"d", d}});
}
ProcedureInputs planes(double a1, double b1, double c1, double a2, double b2, double c2) {
  return inputs_of({{"a1", a1}, {"b1", b1}, {"c1", c1}, {"a2", a2}, {"b2", b2}, {"c2", c2}});
}
using V3 = std::vector<double>;
ProcedureInputs lines(V3 p1, V3 d1, V3 p2, V3 d2) {
  return inputs_of({{"p1", std::move(p1)}, {"d1", std::move(d1)}, {"p2", std::move(p2)}, {"d2", std::move(d2)}});
}
ProcedureInputs cone(double half_angle) { return inputs_of({{"half_angle", half_angle}}); }
ProcedureInputs point_plane(double px, double py, double pz, double a, double b, double c, double d) {
  return inputs_of({{"px", px}, {"py", py}, {"pz", pz}, {"a", a}, {"b", b}, {"c", c}, {"d", d}});
}
ProcedureInputs three_points(std::vector<double> points) { return inputs_of({{"points", std::move(points)}}); }

PyValue f(double x) { return PyValue::from_float(x); }

std::string outputs_text(const PyResult& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  return repr(r.value());
}

// ---- documented outputs and residuals ----

struct ValueRow {
  std::string_view key;
  ProcedureInputs inputs;
  std::string outputs;  // the rounded outputs, in the solve's order
  double low, high;     // the residual lies in [low, high]
};

// The outputs are the figures the capabilities document (or, where marked, a
// figure derived by hand); the residual bounds bracket the documented orders
// of magnitude. A row with low = high = 1.0 is an answer its check rejects by
// design.
TEST(SpaceLines, DocumentedOutputsAndResiduals) {
  const ValueRow rows[] = {
      // ---- line_plane_intersection ----
      // den = 6, num = -6, t = 1.
      {"line_plane_intersection", line_plane(1, 0, 0, 1, 2, 3, 1, 1, 1, -7), "x=2.0 y=2.0 z=3.0 t=1.0", 0, 0},
      // t = 5/6, converted once; the check sees the rounded point.
      {"line_plane_intersection", line_plane(2, 0, 0, 1, 2, 3, 1, 1, 1, -7),
       "x=2.83333333333 y=1.66666666667 z=2.5 t=0.833333333333", 1.5e-12, 2.1e-12},
      // den = -1e-7 exactly: answered, t = 1e7.
      {"line_plane_intersection", line_plane(0, 0, 0, 1, 1, 1, 0.1, 0.2, -0.3000001, 1),
       "x=10000000.0 y=10000000.0 z=10000000.0 t=10000000.0", 0, 1e-15},
      // The plane z = 0 through the point itself: t = 0 and no negative zero.
      {"line_plane_intersection", line_plane(1, -0.0, 0, 1, 2, 3, 0, 0, 1, 0), "x=1.0 y=0.0 z=0.0 t=0.0", 0, 0},
      // Answered exactly; every square of the normal underflows, so the
      // check divides by zero and takes its second look on the normal scaled
      // by a power of two.
      {"line_plane_intersection", line_plane(1, 0, 0, 1, 2, 3, 1e-200, 0, 0, -7),
       "x=7e+200 y=1.4e+201 z=2.1e+201 t=7e+200", 0, 0},

      // ---- angle_between_planes ----
      {"angle_between_planes", planes(0, 0, 1, 1, 0, 1), "angle=45.0", 1e-16, 2e-16},
      {"angle_between_planes", planes(1, 1, 1, 1, -1, 0), "angle=90.0", 0, 3e-16},
      {"angle_between_planes", planes(1, 1, 1, 1, -1, -1), "angle=70.5287793655", 1e-13, 2e-13},
      // Parallel planes, same or opposite normals, any lengths.
      {"angle_between_planes", planes(1, 2, 3, 2, 4, 6), "angle=0.0", 0, 1e-15},
      {"angle_between_planes", planes(0, 0, 1, 0, 0, -3), "angle=0.0", 0, 0},
      // A small angle keeps its digits.
      {"angle_between_planes", planes(0, 0, 1, 1e-9, 0, 1), "angle=5.72957795131e-8", 0, 1e-20},
      // The cross product's square would underflow: each normal is taken at
      // its own power-of-two scale, in the solve and in the check.
      {"angle_between_planes", planes(1e-150, 0, 0, 0, 1e-150, 0), "angle=90.0", 0, 1e-16},
      // A 5.7e-11 degree angle between normals of magnitude 1e-100, whose
      // cross product's squares underflow (degrees(atan(1e-12)) at 50
      // digits: 5.72957795131e-11). In the check they underflow too, and its
      // sine term is the angle's own sine, 1e-12.
      {"angle_between_planes", planes(0, 0, 1e-100, 1e-112, 0, 1e-100), "angle=5.72957795131e-11", 0, 1.1e-12},

      // ---- skew_lines_distance ----
      {"skew_lines_distance", lines({0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, 0}), "distance=1.0 parallel=\"no\"", 0, 0},
      {"skew_lines_distance", lines({0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {2, 0, 0}),
       "distance=1.41421356237 parallel=\"yes\"", 2e-12, 2.4e-12},
      // Parallel in decimal terms, though the float cross product is not zero.
      {"skew_lines_distance", lines({0, 0, 0}, {0.1, 0.2, 0.3}, {1, 0, 0}, {1, 2, 3}),
       "distance=0.963624111659 parallel=\"yes\"", 0, 1e-12},
      // Opposite directions are parallel (by hand: |w x d1| / |d1| =
      // |(1, 1, -1)| / |(1, 2, 3)| = sqrt(3/14)).
      {"skew_lines_distance", lines({0, 0, 0}, {1, 2, 3}, {0, 1, 1}, {-2, -4, -6}),
       "distance=0.462910049886 parallel=\"yes\"", 0, 1e-12},
      // Coincident lines.
      {"skew_lines_distance", lines({0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}), "distance=0.0 parallel=\"yes\"", 0, 0},
      // Lines that meet.
      {"skew_lines_distance", lines({0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}), "distance=0.0 parallel=\"no\"", 0, 0},
      // A short direction is no zero direction.
      {"skew_lines_distance", lines({0, 0, 0}, {1e-9, 0, 0}, {0, 1, 1}, {0, 1, 0}), "distance=1.0 parallel=\"no\"", 0,
       0},
      // Nearly parallel: the check's normal equations lose their digits,
      // then their denominator rounds to zero, and the common normal judges.
      {"skew_lines_distance", lines({0, 0, 0}, {1, 1e-6, 0}, {0, 1, 1}, {1, 0, 0}), "distance=1.0 parallel=\"no\"", 0,
       0},
      {"skew_lines_distance", lines({0, 0, 0}, {1, 1e-9, 0}, {0, 1, 1}, {1, 0, 0}), "distance=1.0 parallel=\"no\"", 0,
       0},
      // The normal's squares underflow in the solve and in the check.
      {"skew_lines_distance", lines({0, 0, 0}, {1, 1e-300, 0}, {0, 1, 1}, {1, 0, 0}), "distance=1.0 parallel=\"no\"",
       0, 0},
      // Directions whose products underflow or overflow, taken scaled.
      {"skew_lines_distance", lines({0, 0, 0}, {1e-170, 0, 0}, {0, 1, 1}, {0, 1e-170, 0}),
       "distance=1.0 parallel=\"no\"", 0, 0},
      // The float cross product cancels to zero (3 x 0.1 rounds to
      // 0.30000000000000004): no float quotient. The decimals' is (0, 0,
      // 4e-17): not parallel, and |w . n| / |n| is |w_z| = 1 (by hand).
      {"skew_lines_distance", lines({0, 0, 0}, {1, 3, 0}, {2, 1, 1}, {0.1, 0.30000000000000004, 0}),
       "distance=1.0 parallel=\"no\"", 0, 0},
      {"skew_lines_distance", lines({0, 0, 0}, {1e-170, 0, 0}, {0, 1, 1}, {2e-170, 0, 0}),
       "distance=1.41421356237 parallel=\"yes\"", 0, 3e-12},
      {"skew_lines_distance", lines({0, 0, 0}, {1e200, 0, 0}, {0, 1, 1}, {0, 1e200, 0}),
       "distance=1.0 parallel=\"no\"", 0, 0},

      // ---- solid_angle_cone ----
      {"solid_angle_cone", cone(60), "solid_angle=3.14159265359 fraction_of_sphere=0.25", 0, 1e-13},
      {"solid_angle_cone", cone(90), "solid_angle=6.28318530718 fraction_of_sphere=0.5", 0, 1e-13},
      {"solid_angle_cone", cone(180), "solid_angle=12.5663706144 fraction_of_sphere=1.0", 0, 4e-12},
      // The reference 1 - cos rounds to 0: the residual is the solid angle
      // itself, compared absolutely.
      {"solid_angle_cone", cone(1e-9), "solid_angle=9.56983848157e-22 fraction_of_sphere=7.61543549467e-23",
       9.56983848157e-22, 9.56983848157e-22},
      // The sine's square underflows.
      {"solid_angle_cone", cone(1e-200), "solid_angle=0.0 fraction_of_sphere=0.0", 0, 0},
      {"solid_angle_cone", cone(179.999999), "solid_angle=12.5663706144 fraction_of_sphere=1.0", 0, 4e-12},
      // The form's apex 181 degrees, halved by the reader (by hand:
      // 2 pi (1 - cos 90.5 degrees) = 2 pi (1 + sin 0.5 degrees)).
      {"solid_angle_cone", cone(90.5), "solid_angle=6.33801574681 fraction_of_sphere=0.504363267749", 0, 2e-12},

      // ---- point_plane_distance ----
      {"point_plane_distance", point_plane(1, 2, 3, 2, -1, 2, -3),
       "distance=1.0 fx=0.333333333333 fy=2.33333333333 fz=2.33333333333", 1.4e-12, 1.6e-12},
      {"point_plane_distance", point_plane(0, 0, 5, 0, 0, 1, -1), "distance=4.0 fx=0.0 fy=0.0 fz=1.0", 0, 0},
      // The same plane scaled by 2.
      {"point_plane_distance", point_plane(1, 2, 3, 4, -2, 4, -6),
       "distance=1.0 fx=0.333333333333 fy=2.33333333333 fz=2.33333333333", 1.4e-12, 1.6e-12},
      // A point on the plane is its own foot.
      {"point_plane_distance", point_plane(1, 1, 1, 1, 1, 1, -3), "distance=0.0 fx=1.0 fy=1.0 fz=1.0", 0, 0},
      // -0.0 with a zero coefficient: the foot is +0.0.
      {"point_plane_distance", point_plane(-0.0, -0.0, 5, 0, 0, 1, -1), "distance=4.0 fx=0.0 fy=0.0 fz=1.0", 0, 0},

      // ---- plane_through_points ----
      {"plane_through_points", three_points({1, 0, 0, 0, 1, 0, 0, 0, 1}),
       "a=0.57735026919 b=0.57735026919 c=0.57735026919 d=-0.57735026919", 5e-13, 8e-13},
      {"plane_through_points", three_points({0, 0, 2, 1, 0, 2, 0, 1, 2}), "a=0.0 b=0.0 c=1.0 d=-2.0", 0, 0},
      // The exact normal (0, 0, -1) is turned round.
      {"plane_through_points", three_points({0, 0, 0, 0, 1, 0, 1, 0, 0}), "a=0.0 b=0.0 c=1.0 d=0.0", 0, 0},
      {"plane_through_points", three_points({2, 0, 0, 0, 1, 0, 0, 0, 1}),
       "a=0.333333333333 b=0.666666666667 c=0.666666666667 d=-0.666666666667", 4e-13, 6e-13},
      // Far from collinear: the exact normal (1e-15, -1, 0) keeps its sign,
      // and the check reads the same first nonzero component as the lead.
      {"plane_through_points", three_points({0, 0, 0, 1, 1e-15, 0, 0, 0, 1}), "a=1e-15 b=-1.0 c=0.0 d=0.0", 0, 0},
  };
  for (const ValueRow& row : rows) {
    const ProcedureResult r = dispatch_capability(row.key, row.inputs);
    EXPECT_EQ(outputs_text(r), row.outputs) << row.key;
    const double residual = residual_of(r);
    EXPECT_GE(residual, row.low) << row.key << " " << row.outputs;
    EXPECT_LE(residual, row.high) << row.key << " " << row.outputs;
  }
}

// ---- refusals, in the order the tests run ----

TEST(SpaceLines, RefusalsInTheirOrder) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    std::string message;
  } rows[] = {
      // line_plane_intersection: point, direction, plane, normal, direction, parallel.
      {"line_plane_intersection", line_plane(1, 0, kNan, 0, 0, 0, 0, 0, 0, kInf), "point must be a finite number"},
      {"line_plane_intersection", line_plane(1, 0, 0, 0, kInf, 0, kNan, 0, 0, 0), "direction must be a finite number"},
      {"line_plane_intersection", line_plane(1, 0, 0, 1, 2, 3, 1, 1, 1, -kInf), "plane must be a finite number"},
      // A zero normal whatever d, reported before a zero direction.
      {"line_plane_intersection", line_plane(1, 0, 0, 0, 0, 0, 0, -0.0, 0, 5), "plane: a, b, c must not all be 0"},
      {"line_plane_intersection", line_plane(1, 0, 0, -0.0, 0, -0.0, 1, 1, 1, -7),
       "the direction vector must not be zero"},
      // Parallel and off the plane, then lying in it.
      {"line_plane_intersection", line_plane(0, 0, 0, 1, -1, 0, 1, 1, 1, -7),
       "the line is parallel to the plane (or lies in it): no single intersection point"},
      {"line_plane_intersection", line_plane(7, 0, 0, 1, -1, 0, 1, 1, 1, -7),
       "the line is parallel to the plane (or lies in it): no single intersection point"},
      // Parallel in decimal terms; the float dot product is about 5.55e-17.
      {"line_plane_intersection", line_plane(0, 0, 0, 1, 1, 1, 0.1, 0.2, -0.3, 1),
       "the line is parallel to the plane (or lies in it): no single intersection point"},

      // angle_between_planes: all six finite before either normal is tested.
      {"angle_between_planes", planes(kNan, 0, 0, 1, 1, 1), "plane 1 must be a finite number"},
      {"angle_between_planes", planes(0, 0, 0, 1, 1, kInf), "plane 2 must be a finite number"},
      {"angle_between_planes", planes(0, -0.0, 0, 1, 1, 1), "a plane's normal (a, b, c) must not be zero"},
      {"angle_between_planes", planes(1, 1, 1, 0, 0, 0), "a plane's normal (a, b, c) must not be zero"},

      // skew_lines_distance: all four vectors before the zero test.
      {"skew_lines_distance", lines({0, 0, kNan}, {0, 0, 0}, {0, 1, 1}, {0, 1, 0}), "p1 must be a finite number"},
      {"skew_lines_distance", lines({0, 0, 0}, {0, 0, 0}, {0, kInf, 1}, {0, 1, 0}), "p2 must be a finite number"},
      {"skew_lines_distance", lines({0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, -kInf}), "d2 must be a finite number"},
      {"skew_lines_distance", lines({0, 0, 0}, {0, 0, 0}, {0, 1, 1}, {0, 1, 0}), "a direction vector is zero"},
      {"skew_lines_distance", lines({0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {-0.0, 0, 0}), "a direction vector is zero"},

      // solid_angle_cone: 0 < a <= 180.
      {"solid_angle_cone", cone(kNan), "half_angle must be a finite number"},
      {"solid_angle_cone", cone(-kInf), "half_angle must be a finite number"},
      {"solid_angle_cone", cone(0), "the half-angle must be between 0 and 180 degrees"},
      {"solid_angle_cone", cone(-0.0), "the half-angle must be between 0 and 180 degrees"},
      {"solid_angle_cone", cone(-30), "the half-angle must be between 0 and 180 degrees"},
      {"solid_angle_cone", cone(180.5), "the half-angle must be between 0 and 180 degrees"},
      {"solid_angle_cone", cone(200), "the half-angle must be between 0 and 180 degrees"},

      // point_plane_distance: the point's own names, then the plane.
      {"point_plane_distance", point_plane(1, kNan, 3, 0, 0, 0, 0), "py must be a finite number"},
      {"point_plane_distance", point_plane(1, 2, kInf, 1, 1, 1, 0), "pz must be a finite number"},
      {"point_plane_distance", point_plane(1, 2, 3, 0, 0, 0, kNan), "plane must be a finite number"},
      {"point_plane_distance", point_plane(1, 2, 3, 0, 0, -0.0, 4), "plane: a, b, c must not all be 0"},

      // plane_through_points: every number, then the count, then collinear.
      {"plane_through_points", three_points({1, 0, 0, 0, 1, 0, 0, 0, kNan}), "points must be a finite number"},
      {"plane_through_points", three_points({1, 0, 0, 0, 1, 0, 0, 0}),
       "points: give exactly 3 points of three coordinates"},
      {"plane_through_points", three_points({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
       "points: give exactly 3 points of three coordinates"},
      {"plane_through_points", three_points({0, 0, 0, 1, 1, 1, 2, 2, 2}),
       "the three points are collinear: they do not determine a plane"},
      // Two equal points (the first check of the second documented form).
      {"plane_through_points", three_points({1, 0, 2, 1, 0, 2, 0, 1, 2}),
       "the three points are collinear: they do not determine a plane"},
      // In line in decimal terms, though the float differences are not.
      {"plane_through_points", three_points({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}),
       "the three points are collinear: they do not determine a plane"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(outputs_text(dispatch_capability(row.key, row.inputs)), "Refused " + row.message) << row.key;
  }
}

// A normal whose squares leave the floats: the same plane scaled by a power
// of two, in the solve and in the check; a distance beyond the largest float
// is refused. The values are the plane x = 7e200 (and x + y = 7e200) by hand.
TEST(SpaceLines, NormalsOfExtremeMagnitudeAreScaled) {
  const struct {
    ProcedureInputs inputs;
    std::string outputs;
  } rows[] = {
      // a^2 underflows, so unscaled the normal's length is 0.0.
      {point_plane(1, 2, 3, 1e-200, 0, 0, -7), "distance=7e+200 fx=7e+200 fy=2.0 fz=3.0"},
      {point_plane(1, 2, 3, 1e-200, 1e-200, 0, -7), "distance=4.94974746831e+200 fx=3.5e+200 fy=3.5e+200 fz=3.0"},
      // The plane x = 7e-200: the float foot 1 - 1 loses the 7e-200 as any
      // float sum with 1 does; the exact foot keeps it.
      {point_plane(1, 2, 3, 1e200, 0, 0, -7), "distance=1.0 fx=7e-200 fy=2.0 fz=3.0"},
      {point_plane(1, 2, 3, 1e-200, 0, 0, -1e300),
       "Refused the point and the plane: the distance exceeds the largest float (about 1.8e308); give coordinates "
       "and a d / |(a, b, c)| up to 8.9e307 in magnitude"},
  };
  for (const auto& row : rows) {
    const ProcedureResult r = dispatch_capability("point_plane_distance", row.inputs);
    EXPECT_EQ(outputs_text(r), row.outputs);
    if (std::holds_alternative<ProcedureComputed>(r)) {
      EXPECT_LE(residual_of(r), 1e-12) << row.outputs;
    }
  }
}

// Figures whose float formulas lose the digits they show: each answer is the
// value at 80 digits and more on the decimals the inputs print as (mpmath, in
// tests/e2e/solve/make_space_sweep.py, which writes them with many more into
// space_sweep.table), to the 12 digits shown. The float routes gave the
// values in the comments.
TEST(SpaceLines, ValuesOnTheDecimalsWhereTheFloatsLoseDigits) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    std::string outputs;
  } rows[] = {
      // A normal nearly along y, of coefficients 1e-126 to 1e296: the foot's
      // y is a small difference of large values (the floats gave
      // 1.13686837722e-13 for -1.24176997439e-296).
      {"point_plane_distance", point_plane(-3.68341208, 660.0, 17.0, -7.587e-126, -5.89801865114e+296, -9.9901332e-65,
                                           -7.3239824693934),
       "distance=660.0 fx=-3.68341208 fy=-1.24176997439e-296 fz=17.0"},
      // a px beyond the floats leaves s infinite; the distance and the foot
      // are not (the floats refused them as beyond the largest float).
      {"point_plane_distance", point_plane(-9.37922689e+284, 1.7622231656e-213, 12.0, -5.5e+53, -4.91e-280, -13.0,
                                           -5.728074387e-145),
       "distance=9.37922689e+284 fx=-5.23996477491e+179 fy=8.3730916418e-49 fz=2.216908174e+232"},
      // a s beyond the floats, the foot's x is not (refused likewise).
      {"point_plane_distance", point_plane(3493.18494592, 7.558444625e+245, -1.92755023840447e-61, 1.58735724532e+21,
                                           2.4340298e-81, 10.0, -9.339e+292),
       "distance=5.88336370249e+271 fx=5.88336370249e+271 fy=7.558444625e+245 fz=3.70638916969e+251"},
      // The float cross product of the directions cancels to zero, the
      // decimals' does not (the floats divided by zero).
      {"skew_lines_distance",
       lines({-7.0, 4.0, 9.0}, {-6.950149435631, 8.0, 3.7418010846}, {-1.0068002385305, -570.0, -8.514210860588},
             {24.325523024708502, -28.0, -13.0963037961}),
       "distance=227.323443947 parallel=\"no\""},
      // Directions of very different magnitudes: the scaled cross product
      // loses a component below the floats (the floats gave 4.8167398072).
      {"skew_lines_distance",
       lines({9.8167398072, -0.45973, -4.1283639e-116}, {9.743759, -3.135e+238, -6.99e+51},
             {5.0, 5.8812052419e+276, -323.52}, {2.555978762736529e+18, 8.826e+272, -1.0}),
       "distance=1.70317648964e+22 parallel=\"no\""},
      // sin^2 of the half-angle among the subnormals (the floats gave
      // 3.44516e-318, four subnormal units off).
      {"solid_angle_cone", cone(6e-158), "solid_angle=3.44514e-318 fraction_of_sphere=2.74157e-319"},
      // The angle's radians among the subnormals (the floats gave
      // 3.1575888e-316, seventeen units off).
      {"angle_between_planes",
       planes(7.425256124048e+136, 9.4097340109328e-208, 9.5811613213133e-259, -8.7098e+186, 4.8e-131, -1.29e-166),
       "angle=3.15758965e-316"},
  };
  for (const auto& row : rows) {
    const ProcedureResult r = dispatch_capability(row.key, row.inputs);
    EXPECT_EQ(outputs_text(r), row.outputs) << row.key;
    EXPECT_LE(residual_of(r), 1e-9) << row.key << " " << row.outputs;
  }
}

// ---- the checks' relations ----



// Figures whose float checks fail on the right answer: normals and planes
// whose squares or products leave the floats, nearly parallel directions
// whose normal equations cancel, points far apart in magnitude.
TEST(SpaceLinesShown, TheChecksRelationsDecideWhereTheirFloatsCannot) {
  const std::vector<std::pair<const char*, ProcedureInputs>> rows = {
      {"angle_between_planes",
       inputs_of({{"a1", 1e-150}, {"b1", 0.0}, {"c1", 0.0}, {"a2", 0.0}, {"b2", 1e-150}, {"c2", 0.0}})},
      {"line_plane_intersection", inputs_of({{"x0", 1.0}, {"y0", 0.0}, {"z0", 0.0}, {"dx", 1.0}, {"dy", 2.0},
                                             {"dz", 3.0}, {"a", 1e-200}, {"b", 0.0}, {"c", 0.0}, {"d", -7.0}})},
      {"plane_through_points", inputs_of({{"points", V3{1e57, 0, 0, 0, 1e-90, 0, 0, 1e284, 1e-151}}})},
      {"point_plane_distance", inputs_of({{"px", 1e250}, {"py", 2e250}, {"pz", 3e250}, {"a", 2.0}, {"b", -1.0},
                                          {"c", 2.0}, {"d", -3e250}})},
      {"point_plane_distance", inputs_of({{"px", 1.0}, {"py", 2.0}, {"pz", 3.0}, {"a", 2.0}, {"b", -1.0},
                                          {"c", 270.01}, {"d", 1e308}})},
      {"skew_lines_distance", inputs_of({{"p1", V3{0, 0, 0}}, {"d1", V3{1, 1e-6, 0}}, {"p2", V3{0, 1, 1}},
                                         {"d2", V3{1, 0, 0}}})},
  };
  for (const auto& [key, inputs] : rows) expect_relation_decides(key, inputs);
}

TEST(SpaceLines, UnderflowInTheSolveComputesNothing) {
  // A missing input is a binding error.
  ProcedureInputs missing = planes(0, 0, 1, 1, 0, 1);
  missing.erase("b2");
  EXPECT_EQ(outputs_text(dispatch_capability("angle_between_planes", missing)), "NotComputed");
}

TEST(SpaceLines, AnyOrderOfThePointsGivesThePlane) {
  // A swap negates the exact normal and the sign rule undoes it.
  std::array<int, 3> order{0, 1, 2};
  const double pts[3][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::optional<std::string> first;
  do {
    std::vector<double> flat;
    for (int i : order) flat.insert(flat.end(), pts[i], pts[i] + 3);
    const std::string out = outputs_text(dispatch_capability("plane_through_points", three_points(flat)));
    if (!first) first = out;
    EXPECT_EQ(out, *first) << order[0] << order[1] << order[2];
  } while (std::next_permutation(order.begin(), order.end()));
}

// ---- work counts ----

// The solves' fixed costs: only + - * / < <= count; the exact conversions,
// ==, unary minus, ** and the math functions count nothing.
TEST(SpaceLines, SolvesTakeTheirFixedWork) {
  std::uint64_t before = work_count();
  ASSERT_FALSE(line_plane_intersection(f(1), f(0), f(0), f(1), f(2), f(3), f(1), f(1), f(1), f(-7)).is_error());
  EXPECT_EQ(work_count() - before, 22u);  // 9 *, 12 +, 1 /

  before = work_count();
  ASSERT_FALSE(angle_between_planes(f(0), f(0), f(1), f(1), f(0), f(1)).is_error());
  EXPECT_EQ(work_count() - before, 19u);  // 12 *, 3 -, 4 +

  before = work_count();
  ASSERT_FALSE(point_plane_distance(f(1), f(2), f(3), f(2), f(-1), f(2), f(-3)).is_error());
  EXPECT_EQ(work_count() - before, 24u);  // 9 *, 8 +, 3 -, 4 /

  // The refusals before the exact part cost nothing.
  before = work_count();
  EXPECT_EQ(outputs_text(line_plane_intersection(f(1), f(0), f(0), f(0), f(0), f(0), f(1), f(1), f(1), f(-7))),
            R"(Value("the direction vector must not be zero"))");
  EXPECT_EQ(work_count() - before, 0u);
}

TEST(SpaceLines, AWorkLimitStopsTheSolve) {
  set_work_budget(work_count() + 21);
  const PyResult r = line_plane_intersection(f(1), f(0), f(0), f(1), f(2), f(3), f(1), f(1), f(1), f(-7));
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  EXPECT_EQ(outputs_text(r), R"(Unsupported("work limit"))");
}

// Each step of the solve, the rounding and the check can be the one that
// passes the budget: the solve's stop computes nothing, the check's stop
// leaves a NaN residual, and no stop turns into a refusal or an answer.
TEST(SpaceLines, AWorkLimitAtAnyStepStopsCleanly) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
  } rows[] = {
      {"line_plane_intersection", line_plane(2, 0, 0, 1, 2, 3, 1, 1, 1, -7)},
      {"angle_between_planes", planes(1, 1, 1, 1, -1, -1)},
      {"skew_lines_distance", lines({0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {0, 1, 0})},
      {"skew_lines_distance", lines({0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {2, 0, 0})},
      {"solid_angle_cone", cone(60)},
      {"point_plane_distance", point_plane(1, 2, 3, 2, -1, 2, -3)},
      {"plane_through_points", three_points({2, 0, 0, 0, 1, 0, 0, 0, 1})},
  };
  for (const auto& row : rows) {
    const std::uint64_t start = work_count();
    const std::string full = outputs_text(dispatch_capability(row.key, row.inputs));
    const std::uint64_t total = work_count() - start;
    ASSERT_GT(total, 0u) << row.key;
    bool check_stopped = false;
    for (std::uint64_t allowed = 0; allowed < total; ++allowed) {
      set_work_budget(work_count() + allowed);
      const ProcedureResult r = dispatch_capability(row.key, row.inputs);
      set_work_budget(kNoWorkBudget);
      clear_work_exceeded();
      if (std::holds_alternative<ProcedureNotComputed>(r)) {
        EXPECT_FALSE(check_stopped) << row.key << " allowed " << allowed;  // the solve runs first
        continue;
      }
      check_stopped = true;
      EXPECT_EQ(outputs_text(r), full) << row.key << " allowed " << allowed;
      EXPECT_TRUE(std::isnan(residual_of(r))) << row.key << " allowed " << allowed;
    }
    EXPECT_TRUE(check_stopped) << row.key;
  }
}

// ---- the closure check of the angle between planes ----

PyValue angle_outputs(double angle) { return py_dict_new({{py_str_new("angle"), f(angle)}}); }
PyValue normal(double a, double b, double c) { return py_tuple_new({f(a), f(b), f(c)}); }

TEST(SpaceLines, TheAngleCheckIsAClosureOverTheOutputs) {
  // The closure judges the angle it captured, not one it recomputes.
  const PyValue good = make_check_angle_between_planes(angle_outputs(45.0));
  const std::array<PyValue, 2> normals{normal(0, 0, 1), normal(1, 0, 1)};
  const PyResult r = py_call(good, normals);
  ASSERT_FALSE(r.is_error());
  EXPECT_LT(r.value().as_float(), 2e-16);
  const PyValue off = make_check_angle_between_planes(angle_outputs(45.1));
  EXPECT_GT(py_call(off, normals).value().as_float(), 1e-3);

  // A normal not given reads None, which the vector arithmetic refuses.
  const std::array<PyValue, 1> one{normal(0, 0, 1)};
  EXPECT_EQ(py_call(good, one).error().kind, PyErrorKind::Type);

  // The runner reads the normals from the inputs by name: a missing one is
  // the check's own error (scored 1 by the shared runner).
  const PyValue inputs = py_dict_new({{py_str_new("a1"), f(0)},
                                      {py_str_new("b1"), f(0)},
                                      {py_str_new("c1"), f(1)},
                                      {py_str_new("a2"), f(1)},
                                      {py_str_new("b2"), f(0)}});
  EXPECT_EQ(run_check_angle_between_planes(inputs, angle_outputs(45.0)).error().kind, PyErrorKind::Key);
}

// ---- the self-scoring check of the plane through points ----

PyValue plane_inputs() {
  return py_dict_new({{py_str_new("points"), py_list_new({f(1), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(1)})}});
}
PyValue plane_outputs(double a) {
  return py_dict_new({{py_str_new("a"), f(a)},
                      {py_str_new("b"), f(0.57735026919)},
                      {py_str_new("c"), f(0.57735026919)},
                      {py_str_new("d"), f(-0.57735026919)}});
}

TEST(SpaceLines, ThePlaneCheckScoresItsOwnValue) {
  MdDebug off(nullptr);
  // The residual is a float in every case, so the runner takes it as it is.
  const PyResult good = check_plane_through_points(plane_inputs(), plane_outputs(0.57735026919));
  ASSERT_TRUE(good.has_value() && good.value().is_float());
  EXPECT_GT(good.value().as_float(), 6e-13);  // the rounded unit normal's length is off by about 6.5e-13
  EXPECT_LT(good.value().as_float(), 7e-13);
  // A NaN value is scored 1, not passed on.
  EXPECT_EQ(outputs_text(check_plane_through_points(plane_inputs(), plane_outputs(kNan))), "1.0");
  // An error of the check is scored 1.
  EXPECT_EQ(outputs_text(check_plane_through_points(py_dict_new({}), plane_outputs(0.57735026919))), "1.0");
}

TEST(SpaceLines, AWorkLimitInThePlaneCheckIsNaNWithItsLine) {
  // The check passes the stop on as the error it is: the runner scores it
  // NaN with its line, and no judgement of the shown values stands for a
  // check that did not finish.
  {
    set_work_budget(work_count() + 5);
    const PyResult r = check_plane_through_points(plane_inputs(), plane_outputs(0.57735026919));
    set_work_budget(kNoWorkBudget);
    clear_work_exceeded();
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind, PyErrorKind::Unsupported);
  }
  MdDebug on("");
  set_work_budget(work_count() + 5);
  testing::internal::CaptureStderr();
  const double residual =
      judged_residual("plane_through_points", three_points({1, 0, 0, 0, 1, 0, 0, 0, 1}), plane_outputs(0.57735026919));
  const std::string err = testing::internal::GetCapturedStderr();
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  EXPECT_TRUE(std::isnan(residual));
  EXPECT_EQ(err, "check error: Unsupported(\"work limit\")\ncheck failed: residual NaN\n");
}

// ---- require_plane ----

TEST(SpaceLines, RequirePlaneChecksUnderOneName) {
  const PyValue name = py_str_new("the plane");
  EXPECT_EQ(outputs_text(require_plane(PyValue::from_int(1), f(-0.0), f(2.5), PyValue::from_int(-7), name)),
            "(1.0, -0.0, 2.5, -7.0)");
  // d is finite-checked though it takes no part in the zero test.
  EXPECT_EQ(outputs_text(require_plane(f(0), f(0), f(0), f(kNan), name)), R"(Value("the plane must be a finite number"))");
  EXPECT_EQ(outputs_text(require_plane(f(0), f(-0.0), f(0), f(3), name)), R"(Value("the plane: a, b, c must not all be 0"))");
  // A bool is no number.
  EXPECT_EQ(outputs_text(require_plane(PyValue::from_bool(true), f(0), f(1), f(0), name)),
            R"(Value("the plane must be a finite number"))");
}

// ---- values on the decimals, seeded ----
//
// Nearly parallel lines of decimals no double holds, and planes of tiny
// normals: each answer is the MPFR value at 256 bits on the decimals the
// inputs print as, to the 12 digits it shows, and a value moved by a few
// units of 1e-9 (or a decision turned over) is refused by the check and the
// judgement of the shown values together.

using stretch_test::dict_of;
using test::Big;
using test::DecimalInput;
using test::decimal;
using test::shown_digits_agree;

constexpr unsigned kSeed = 61;

// Nearly parallel lines.

TEST(ValuesOnTheDecimals, NearlyParallelLinesAgreeWithTheExactDistance) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> digits(-9999, 9999), tilt_digits(1, 99), along(1, 99);
  std::uniform_int_distribution<int> tilt(6, 10);
  for (int n = 0; n < 60; ++n) {
    // d1 = (1, 2, 3) and d2 = d1 + (e1, 0, e2) with e1, e2 = m1, m2 x 10^-t,
    // decimals that no double holds: the common normal runs along n0 = (2
    // m2, 3 m1 - m2, -2 m1), and the second point lies off the first along
    // both n0 and d1 x n0, so that the distance, s |n0|, depends on the
    // normal's direction to first order.
    const int t = tilt(gen);
    const auto power = static_cast<std::int64_t>(std::pow(10, t));
    const std::int64_t m1 = tilt_digits(gen), m2 = tilt_digits(gen);
    const DecimalInput d1x = decimal(1, 0), d1y = decimal(2, 0), d1z = decimal(3, 0);
    const DecimalInput d2x = decimal(power + m1, -t), d2y = decimal(2, 0), d2z = decimal(3 * power + m2, -t);
    const std::int64_t n0[3] = {2 * m2, 3 * m1 - m2, -2 * m1};
    const std::int64_t side[3] = {2 * n0[2] - 3 * n0[1], 3 * n0[0] - n0[2], n0[1] - 2 * n0[0]};  // d1 x n0
    const std::int64_t s1 = along(gen), s2 = along(gen);
    const std::int64_t mx = digits(gen), my = digits(gen), mz = digits(gen);
    const DecimalInput px = decimal(mx, -3), py = decimal(my, -3), pz = decimal(mz, -3);
    const DecimalInput qx = decimal(mx + s1 * n0[0] + s2 * side[0], -3), qy = decimal(my + s1 * n0[1] + s2 * side[1], -3),
                  qz = decimal(mz + s1 * n0[2] + s2 * side[2], -3);
    const ProcedureInputs inputs = {{"p1", BoundValue{std::vector<double>{px.value, py.value, pz.value}}},
                                    {"d1", BoundValue{std::vector<double>{d1x.value, d1y.value, d1z.value}}},
                                    {"p2", BoundValue{std::vector<double>{qx.value, qy.value, qz.value}}},
                                    {"d2", BoundValue{std::vector<double>{d2x.value, d2y.value, d2z.value}}}};
    const ProcedureResult r = dispatch_capability("skew_lines_distance", inputs);
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n) + " tilt 1e-" +
                              std::to_string(t);
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    // |w . (d1 x d2)| / |d1 x d2|, exactly until the root.
    const mpq_class wx = qx.exact - px.exact, wy = qy.exact - py.exact, wz = qz.exact - pz.exact;
    const mpq_class nx = d1y.exact * d2z.exact - d1z.exact * d2y.exact, ny = d1z.exact * d2x.exact - d1x.exact * d2z.exact,
                    nz = d1x.exact * d2y.exact - d1y.exact * d2x.exact;
    const mpq_class along = wx * nx + wy * ny + wz * nz;
    const Big want = sqrt(Big(mpq_class(along * along / (nx * nx + ny * ny + nz * nz))));
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(computed_output(r, 0), want)) << label << ": " << computed_output(r, 0) << " against " << want.to_double();
    // Moved by 3e-9 of the points' separation (the check's own scale), the
    // distance is refused.
    const double separation = std::hypot(qx.value - px.value, qy.value - py.value, qz.value - pz.value);
    const PyValue moved =
        dict_of({{"distance", f(want.to_double() + 3e-9 * std::fmax(1.0, separation))}, {"parallel", py_str_new("no")}});
    EXPECT_GT(judged_residual("skew_lines_distance", inputs, moved), 1e-9) << label;
    // Nor is the decision turned over: the same distance said to be of
    // parallel lines is refuted.
    const PyValue turned = dict_of({{"distance", f(computed_output(r, 0))}, {"parallel", py_str_new("yes")}});
    EXPECT_GT(judged_residual("skew_lines_distance", inputs, turned), 1e-9) << label;
  }
}

// Planes with tiny normals.

TEST(ValuesOnTheDecimals, DistancesToPlanesOfTinyNormalsAgreeWithExactValues) {
  std::mt19937_64 gen(kSeed);
  std::uniform_int_distribution<std::int64_t> digits(1, 9999);
  std::uniform_int_distribution<int> exponent(160, 300);
  for (int n = 0; n < 60; ++n) {
    const int e = -exponent(gen);
    const DecimalInput px = decimal(digits(gen), -3), py = decimal(digits(gen), -3), pz = decimal(digits(gen), -3);
    const DecimalInput a = decimal(digits(gen), e), b = decimal(digits(gen), e), c = decimal(digits(gen), e), d = decimal(-7, 0);
    const ProcedureInputs inputs = inputs_of(
        {{"px", px.value}, {"py", py.value}, {"pz", pz.value}, {"a", a.value}, {"b", b.value}, {"c", c.value}, {"d", d.value}});
    const ProcedureResult r = dispatch_capability("point_plane_distance", inputs);
    const std::string label = "seed " + std::to_string(kSeed) + " case " + std::to_string(n);
    const mpq_class s = a.exact * px.exact + b.exact * py.exact + c.exact * pz.exact + d.exact;
    const Big want = sqrt(Big(mpq_class(s * s / (a.exact * a.exact + b.exact * b.exact + c.exact * c.exact))));
    if (!std::isfinite(want.to_double())) continue;  // refused beyond the largest float
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
    EXPECT_LE(residual_of(r), 1e-9) << label;
    EXPECT_TRUE(shown_digits_agree(computed_output(r, 0), want)) << label;
    // Moved by 3e-9 of itself, the distance is refused.
    const PyValue moved = dict_of({{"distance", f(want.to_double() * (1 + 3e-9))},
                                   {"fx", f(computed_output(r, 1))},
                                   {"fy", f(computed_output(r, 2))},
                                   {"fz", f(computed_output(r, 3))}});
    EXPECT_GT(judged_residual("point_plane_distance", inputs, moved), 1e-9) << label;
  }
}

}  // namespace
}  // namespace merido
