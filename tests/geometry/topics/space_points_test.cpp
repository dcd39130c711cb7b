#include "geometry/topics/space_points.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "engine/base/json.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/model/dispatch.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/seed_support.hpp"
#include "tests/support/shown_support.hpp"

namespace merido {
namespace {

using capability_test::expect_relation_decides;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

ProcedureInputs points_input(std::vector<double> coords) {
  ProcedureInputs inputs;
  inputs.emplace("points", BoundValue{std::move(coords)});
  return inputs;
}

using capability_test::judged_residual;
using capability_test::outputs_text;
using capability_test::residual_of;
using capability_test::show;

PyValue f(double x) { return PyValue::from_float(x); }
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue floats(std::vector<double> xs) { return py_list_from_floats(xs); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
PyValue tuple(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }

PyValue dict(std::vector<std::pair<std::string, double>> items) {
  std::vector<PyPair> pairs;
  for (const auto& [key, value] : items) pairs.emplace_back(py_str_new(key), f(value));
  return py_dict_new(std::move(pairs));
}

PyResult call(const PyValue& fn, std::vector<PyValue> args) { return py_call(fn, args); }

// ---- worked examples and documented cases ----

struct ValueRow {
  std::string_view key;
  std::vector<double> points;
  std::string outputs;  // the rounded outputs, in the solve's order
  double max_residual;  // the check's answer stays at or below this
};

// The bounds sit a little above the residuals the capabilities document.
TEST(SpacePoints, DocumentedOutputsAndResiduals) {
  const ValueRow rows[] = {
      // The worked example: sqrt(13) + sqrt(10) + sqrt(5); the exact cross
      // product is (6, 3, 2), of length 7.
      {"triangle_area_3d", {1, 0, 0, 0, 2, 0, 0, 0, 3}, "area=3.5 perimeter=9.00389691313", 2.5e-13},
      // Three sides sqrt(2): l1 - l2 is 0.0.
      {"triangle_area_3d", {1, 0, 0, 0, 1, 0, 0, 0, 1}, "area=0.866025403784 perimeter=4.24264068712", 5.2e-13},
      {"triangle_area_3d", {0, 0, 0, 3, 0, 0, 0, 4, 0}, "area=6.0 perimeter=12.0", 0.0},
      {"tetrahedron_measures",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
       "volume=0.166666666667 surface_area=2.36602540378",
       4.1e-12},
      {"tetrahedron_measures", {0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}, "volume=4.0 surface_area=20.8102496759", 3.3e-13},
      // Very flat: the squared volumes are compared on the floor 1e-06 s^2.
      {"tetrahedron_measures",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1e-9},
       "volume=1.66666666667e-10 surface_area=1.000000001",
       1e-15},
      {"tetrahedron_measures",
       {0, 0, 0, 1e51, 0, 0, 0, 1e51, 0, 0, 0, 1e51},
       "volume=1.66666666667e+152 surface_area=2.36602540378e+102",
       4.1e-12},
      {"sphere_four_points",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
       "cx=0.5 cy=0.5 cz=0.5 radius=0.866025403784",
       5.2e-13},
      {"sphere_four_points",
       {0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 6},
       "cx=1.0 cy=2.0 cz=3.0 radius=3.74165738677",
       1.1e-12},
      {"sphere_four_points",
       {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0},
       "cx=0.5 cy=1.0 cz=1.5 radius=1.87082869339",
       1.7e-12},
      // The centre far outside the tetrahedron: cz is exactly -1799/200.
      {"sphere_four_points",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.1, 0.1, 0.01},
       "cx=0.5 cy=0.5 cz=-8.995 radius=9.02275041215",
       3e-13},
      // Nearly flat, still accepted: cz is exactly 1/2000000000.
      {"sphere_four_points",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1e-9},
       "cx=0.5 cy=0.5 cz=5e-10 radius=0.707106781187",
       6.5e-13},
      // pi/2, from 2 atan2(1, 1); the length of a vertex and the order of
      // the vertices do not matter.
      {"solid_angle_triangle", {1, 0, 0, 0, 1, 0, 0, 0, 1}, "solid_angle=1.57079632679", 3.2e-12},
      {"solid_angle_triangle", {2, 0, 0, 0, 1, 0, 0, 0, 1}, "solid_angle=1.57079632679", 3.2e-12},
      {"solid_angle_triangle", {1, 0, 0, 0, 0, 1, 0, 1, 0}, "solid_angle=1.57079632679", 3.2e-12},
      {"solid_angle_triangle", {1, 1, 0, 0, 1, 0, 0, 0, 1}, "solid_angle=0.785398163397", 4.6e-13},
      // Below the observer: a negative denominator, an angle between pi and 2 pi.
      {"solid_angle_triangle", {1, 0, -0.1, -0.5, 0.866, -0.1, -0.5, -0.866, -0.1}, "solid_angle=5.25915740682", 1e-13},
      // Edge-on and thin: the check finds E = 0, so the residual is the
      // output itself, small enough here.
      {"solid_angle_triangle", {1, 0, 0, 0, 1, 0, 1, 1, 1e-9}, "solid_angle=5.85786437627e-10", 5.86e-10},
      // Almost the whole half-space, far enough from the pole of tan(s/2).
      {"solid_angle_triangle", {1, 0, 0, 0, 1, 0, -1, -1, 1e-6}, "solid_angle=6.28318189297", 1e-9},
      // Needles: the float sides 1, 1 and 2 make Heron's product 0.0, so the
      // area comes from the exact squared sides; the cross product of the
      // check agrees.
      {"triangle_area_3d", {0, 0, 0, 2, 0, 0, 1, 0, 1e-8}, "area=1e-8 perimeter=4.0", 0.0},
      {"triangle_area_3d", {0, 0, 0, 2, 0, 0, 0.3, 0, 1e-8}, "area=1e-8 perimeter=4.0", 0.0},
      {"triangle_area_3d", {0, 0, 0, 2, 0, 0, 1, 0, 1e-6}, "area=1e-6 perimeter=4.0", 3e-13},
      // The float sides 0.7, 0.07 and 0.63 break the triangle inequality (no
      // float area); the exact squared sides give 0.7 x 1e-12 / 2.
      {"triangle_area_3d", {0, 0, 0, 0.7, 0, 0, 0.07, 1e-12, 0}, "area=3.5e-13 perimeter=1.4", 1e-27},
      // The check's s ** 2 overflows; its second look, on the tetrahedron
      // scaled by a power of two, compares the same relative errors.
      {"tetrahedron_measures",
       {0, 0, 0, 2e51, 0, 0, 0, 2e51, 0, 0, 0, 2e51},
       "volume=1.33333333333e+153 surface_area=9.46410161514e+102",
       5e-12},
      // A vertex whose squared length underflows is no vertex at the observer:
      // each vertex is taken at its own power-of-two scale, which keeps its
      // direction.
      {"solid_angle_triangle", {1e-200, 0, 0, 0, 1, 0, 0, 0, 1}, "solid_angle=1.57079632679", 3.2e-12},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " " + row.outputs);
    const ProcedureResult r = dispatch_capability(row.key, points_input(row.points));
    EXPECT_EQ(outputs_text(r), row.outputs);
    EXPECT_LE(residual_of(r), row.max_residual);
  }
}

// Valid figures whose rounded outputs their checks cannot confirm: the engine
// does not accept these answers.
TEST(SpacePoints, ChecksThatCannotConfirmValidFiguresJudgeThemExactly) {
  struct Row {
    std::string_view key;
    std::vector<double> points;
    std::string outputs;
  };
  const Row rows[] = {
      // Edge-on: the float arcs give a + b = c exactly and E = 0.
      {"solid_angle_triangle", {1, 0, 0, 0, 1, 0, 1, 1, 1e-8}, "solid_angle=5.85786437627e-9"},
      // Just under 2 pi: tan(s/2) sits near its pole.
      {"solid_angle_triangle", {1, 0, 0, 0, 1, 0, -1, -1, 1e-8}, "solid_angle=6.28318527304"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " " + row.outputs);
    const ProcedureResult r = dispatch_capability(row.key, points_input(row.points));
    EXPECT_EQ(outputs_text(r), row.outputs);
    // The L'Huilier look rejects the figure; the shown values facility
    // vouches for every shown digit.
    EXPECT_EQ(residual_of(r), 0.0);
    // The value moved by a few units of its 12th digit is refused, with its
    // distance in those units.
    const double shown = *std::get<ProcedureComputed>(r).outputs[0].value.number_as_f64();
    const PyValue moved = py_dict_new({{py_str_new("solid_angle"), f(shown * (1 + 5e-11))}});
    EXPECT_GE(judged_residual(row.key, points_input(row.points), moved), 1.0);
  }
}

// Figures whose float formulas lose the digits they show: each answer is the
// value at 80 digits and more on the decimals the inputs print as (mpmath, in
// tests/e2e/solve/make_space_sweep.py, which writes them with many more into
// space_sweep.table), to the 12 digits shown, and its check confirms it. The
// float routes gave the values in the comments.
TEST(SpacePoints, ValuesOnTheDecimalsWhereTheFloatsLoseDigits) {
  const ValueRow rows[] = {
      // A triangle of size 1e3 at 7.8e10 (the floats: area 814126.52179,
      // 3.6e3 units of the 12th digit off).
      {"triangle_area_3d",
       {77819998900.09993, 1000.0, 4193.205439789459, 77819999542.37003, 14.480883661390212, 4076.5196526681057,
        77819998890.75641, -1140.7574321812035, 4735.3726225},
       "area=814126.525376 perimeter=4871.4376277", 1e-9},
      // Coordinates from 1e-101 to 1e186: the floats' Heron product cancelled
      // to 0.0.
      {"triangle_area_3d",
       {-2.099998e+186, -2.012e+156, 3.09401512018, 0.0, -6.2609444e-101, -5.0, 4.5, -677.456, 589.373400100662},
       "area=9.46296923805e+188 perimeter=4.199996e+186", 1e-9},
      // A tetrahedron of size 20 at 9.5e8 (the floats: volume 65.3612413029).
      {"tetrahedron_measures",
       {10.097758188650241, 5.52891077554886, 954000004.3946918, 9.436455793846, 6.767141756550053, 954000007.6311744,
        -4.824876562028759, 4.983463671578617, 954000009.3889682, 10.603658784090182, -9.143941066267974,
        953999989.9536245},
       "volume=65.3612406893 surface_area=370.934877277", 1e-9},
      // Coordinates of very different sizes: the floats' volume was 0.0.
      {"tetrahedron_measures",
       {927.0, 9.570100786, -1.496191227323273, 9.90351217807284e+220, 2.4500756040206, 8.990376745971286,
        0.10477992795712, 948.69796522369, -12.0, 8.11891, -7.173067155282, -590.10898},
       "volume=9.12705269729e+225 surface_area=1.30980468136e+224", 1e-9},
      // A triangle of size 1e-6 at 5e8 from the observer (the floats:
      // 4.83e-18 for 1.9e-30).
      {"solid_angle_triangle",
       {316865721.4990651, 293820628.73917294, 279650694.9729013, 316865721.4990651, 293820628.7391717,
        279650694.972901, 316865721.4990646, 293820628.73917437, 279650694.9729},
       "solid_angle=1.89709145747e-30", 1e-9},
      // A plane nearly through the observer (the floats: 1.2e-15 for 2.19e-15).
      {"solid_angle_triangle",
       {510.2920362641674, -48.20392545150321, 527.1984946948932, 630.392954281925, -9.432422802640062,
        636.0363625088388, -726.440649852163, 242.82735295645222, -803.4898316047497},
       "solid_angle=2.19441896794e-15", 1e-9},
      // Two vertices nearly opposite: the denominator cancels to 1e-418 of
      // its terms, settled at 2048 bits (the floats gave 2 pi).
      {"solid_angle_triangle",
       {-5.8446278e-65, -715.9570518, 1.7798e+291, 3.513097983, -7.41564, 6.510195311285251e+210, 5.46314414,
        -4.699402000328, -6.855006e+299},
       "solid_angle=0.884842370211", 1e-9},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " " + row.outputs);
    const ProcedureResult r = dispatch_capability(row.key, points_input(row.points));
    EXPECT_EQ(outputs_text(r), row.outputs);
    EXPECT_LE(residual_of(r), row.max_residual);
  }
  // An area beyond the largest float is refused in the one form, not
  // answered 0.0.
  EXPECT_EQ(outputs_text(dispatch_capability(
                "triangle_area_3d", points_input({-3.2e-41, 9.7449925e+263, -803.0728662551, 0.13614, 504.5037,
                                                  -76.666687, 5.1896, 5.0, -4.07654545e+65}))),
            "Refused points: the area exceeds the largest float (about 1.8e308); give coordinates up to 5.4e153 in "
            "magnitude");
}

TEST(SpacePoints, Refusals) {
  struct Row {
    std::string_view key;
    std::vector<double> points;
    std::string_view message;
  };
  const Row rows[] = {
      // Every number is checked finite before the count is looked at.
      {"triangle_area_3d", {1, 0, 0, 0, 2, 0, 0, 0, kNan}, "points must be a finite number"},
      {"triangle_area_3d", {1, 0, 0, 0, 2, 0, 0, kInf}, "points must be a finite number"},
      {"triangle_area_3d", {1, 0, 0, 0, 2, 0, 0, 0}, "points: give exactly 3 points of three coordinates"},
      {"triangle_area_3d", {1, 0, 0, 0, 2, 0, 0, 0, 3, 4}, "points: give exactly 3 points of three coordinates"},
      {"tetrahedron_measures", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, -kInf}, "points must be a finite number"},
      {"tetrahedron_measures", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "points: give exactly 4 points of three coordinates"},
      {"sphere_four_points", {kNan, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5}, "points must be a finite number"},
      {"sphere_four_points",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5},
       "points: give exactly 4 points of three coordinates"},
      {"solid_angle_triangle", {1, 0, 0, 0, 1, 0, 0, 0, kInf}, "points must be a finite number"},
      {"solid_angle_triangle",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1},
       "points: give exactly 3 points of three coordinates"},

      // Collinear vertices, a repeated vertex, and decimals that are
      // collinear exactly although their float cross product is not zero.
      {"triangle_area_3d", {0, 0, 0, 1, 1, 1, 2, 2, 2}, "the three points are collinear"},
      {"triangle_area_3d", {1, 0, 0, 1, 0, 0, 0, 0, 3}, "the three points are collinear"},
      {"triangle_area_3d", {0, 0, 0, 0.1, 0.2, 0.3, 0.3, 0.6, 0.9}, "the three points are collinear"},

      {"tetrahedron_measures",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
       "the four points are coplanar: they do not form a tetrahedron"},
      {"tetrahedron_measures",
       {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
       "the four points are coplanar: they do not form a tetrahedron"},
      // On the plane x + y + z = 0.3 in decimal; the float triple product is
      // about -3.5e-18.
      {"tetrahedron_measures",
       {0.1, 0.1, 0.1, 0.3, 0, 0, 0, 0.3, 0, 0, 0, 0.3},
       "the four points are coplanar: they do not form a tetrahedron"},

      {"sphere_four_points",
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
       "the four points are coplanar: no unique sphere passes through them"},
      {"sphere_four_points",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1},
       "the four points are coplanar: no unique sphere passes through them"},
      // The same determinant in floats is about -2.8e-17.
      {"sphere_four_points",
       {0.1, 0.1, 0.1, 0.3, 0, 0, 0, 0.3, 0, 0, 0, 0.3},
       "the four points are coplanar: no unique sphere passes through them"},

      {"solid_angle_triangle",
       {1, 0, 0, 0, 1, 0, 1, 1, 0},
       "the triangle's plane passes through the origin: it subtends no solid angle"},
      // The vertex test comes first, although this plane contains the origin too.
      {"solid_angle_triangle", {0, 0, 0, 0, 1, 0, 1, 1, 0}, "a vertex is at the origin (the observer)"},
      // Collinear vertices, and two vertices on one ray from the observer.
      {"solid_angle_triangle",
       {1, 0, 1, 2, 0, 1, 3, 0, 1},
       "the triangle's plane passes through the origin: it subtends no solid angle"},
      {"solid_angle_triangle",
       {1, 1, 1, 2, 2, 2, 0, 1, 0},
       "the triangle's plane passes through the origin: it subtends no solid angle"},
      // In decimal 0.3 = 0.1 + 0.2, so the third vertex is the sum of the others.
      {"solid_angle_triangle",
       {0.1, 0, 1, 0.2, 1, 0, 0.3, 1, 1},
       "the triangle's plane passes through the origin: it subtends no solid angle"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " " + std::string(row.message));
    EXPECT_EQ(outputs_text(dispatch_capability(row.key, points_input(row.points))),
              "Refused " + std::string(row.message));
  }
}

// What the solves return before the binder rounds, where the figures are
// documented to the last digit.
TEST(SpacePoints, ValuesBeforeRounding) {
  struct Row {
    PyResult (*solve)(PyValue);
    std::vector<double> points;
    std::string_view result;
  };
  const Row rows[] = {
      // Heron's product is 12.000000000000002 here.
      {triangle_area_3d, {1, 0, 0, 0, 1, 0, 0, 0, 1}, "{'area': 0.8660254037844387, 'perimeter': 4.242640687119286}"},
      {tetrahedron_measures,
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
       "{'volume': 0.16666666666666666, 'surface_area': 2.3660254037844384}"},
      {tetrahedron_measures,
       {0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4},
       "{'volume': 4.0, 'surface_area': 20.810249675906654}"},
      {sphere_four_points,
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
       "{'cx': 0.5, 'cy': 0.5, 'cz': 0.5, 'radius': 0.8660254037844386}"},
      {sphere_four_points,
       {0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 6},
       "{'cx': 1.0, 'cy': 2.0, 'cz': 3.0, 'radius': 3.7416573867739413}"},
      {sphere_four_points,
       {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0},
       "{'cx': 0.5, 'cy': 1.0, 'cz': 1.5, 'radius': 1.8708286933869707}"},
      {sphere_four_points,
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.1, 0.1, 0.01},
       "{'cx': 0.5, 'cy': 0.5, 'cz': -8.995, 'radius': 9.022750412152606}"},
      {solid_angle_triangle, {1, 0, 0, 0, 1, 0, 0, 0, 1}, "{'solid_angle': 1.5707963267948966}"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(row.solve(floats(row.points))), row.result);
}

// The centre is exact until one conversion per coordinate: the nearest float
// of the Fraction, not the quotient of its numerator's and denominator's
// nearest floats.
TEST(SpacePoints, SphereCentreIsTheNearestFloatOfTheExactCentre) {
  const PyResult r =
      sphere_four_points(floats({-8.53, 6.976, 3.068, 1.66, -5.125, 0.608, 6.021, 9.2, -1.28, 7.951, -2.36, 9.132}));
  // cz is 11304083394697587/2083047838172000; its numerator lies above 2^53.
  const double quotient = 11304083394697587.0 / 2083047838172000.0;
  ASSERT_EQ(quotient, 5.426703692324994);
  EXPECT_EQ(show(r),
            "{'cx': 0.7655275135595456, 'cy': 3.7331327807662413, 'cz': 5.426703692324993, "
            "'radius': 10.123561757855333}");
  const ProcedureResult rounded = dispatch_capability(
      "sphere_four_points",
      points_input({-8.53, 6.976, 3.068, 1.66, -5.125, 0.608, 6.021, 9.2, -1.28, 7.951, -2.36, 9.132}));
  EXPECT_EQ(outputs_text(rounded), "cx=0.76552751356 cy=3.73313278077 cz=5.42670369232 radius=10.1235617579");
  EXPECT_LE(residual_of(rounded), 5e-12);
}

// The solves' work steps, counted from their steps: read_points_3d takes
// 1 + 3n, a dot product 5, a cross product 9.
TEST(SpacePoints, SolvesTakeTheirWorkSteps) {
  struct Row {
    PyResult (*solve)(PyValue);
    std::vector<double> points;
    std::uint64_t steps;
  };
  const Row rows[] = {
      // Reading 10; three lengths 15; the exact triple product 14; the
      // lengths again 15; the numerator 14; the denominator 23; 2 atan2 1.
      {solid_angle_triangle, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 92},
      // Reading 13; A 18; b 18 (3 squares' differences and 3 additions of
      // sum, from the int 0, per row); four determinants of 14; three
      // divisions; r2 6; + 0.0 three times.
      {sphere_four_points, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 117},
      // Reading 10; the exact edges 6 and cross product 9; the sides are
      // distances (no steps); Heron 11 and 0.25 times 1; the perimeter 2.
      {triangle_area_3d, {1, 0, 0, 0, 2, 0, 0, 0, 3}, 39},
      // Reading 13; two triple products of 3 differences, a cross and a dot
      // (23 each); four faces of 2 differences, a cross, a norm and a
      // division (21 each); the float sum counts none; the volume 1.
      {tetrahedron_measures, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, 144},
  };
  for (const Row& row : rows) {
    const std::uint64_t before = work_count();
    const PyResult r = row.solve(floats(row.points));
    ASSERT_TRUE(r.has_value()) << show(r);
    EXPECT_EQ(work_count() - before, row.steps) << show(r);
  }
}

TEST(SpacePoints, BindingTakesOnePointsArgument) {
  const std::vector<double> coords{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 1};
  for (std::string_view key :
       {"triangle_area_3d", "tetrahedron_measures", "sphere_four_points", "solid_angle_triangle"}) {
    SCOPED_TRACE(key);
    const CapabilityEntry* entry = find_capability_entry(key);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->built());
    const bool four = key == "tetrahedron_measures" || key == "sphere_four_points";
    const std::vector<double> points(coords.begin(), coords.begin() + (four ? 12 : 9));
    const PyValue empty = py_dict_new({});
    // By position, as by keyword.
    const PyResult by_position = bind_call(entry->params(), entry->solve, tuple({floats(points)}), empty);
    const PyResult by_keyword =
        bind_call(entry->params(), entry->solve, tuple({}), py_dict_new({{py_str_new("points"), floats(points)}}));
    ASSERT_TRUE(by_position.has_value()) << show(by_position);
    EXPECT_EQ(show(by_position), show(by_keyword));
    EXPECT_EQ(show(bind_call(entry->params(), entry->solve, tuple({floats(points), floats(points)}), empty)),
              "Type(\"fn() takes fewer positional arguments\")");
    EXPECT_EQ(show(bind_call(entry->params(), entry->solve, tuple({}), empty)),
              "Type(\"fn() missing argument points\")");
    // A binding error computes nothing.
    EXPECT_EQ(outputs_text(dispatch_capability(key, {})), "NotComputed");
  }
}

// ---- the checks on their own ----

TEST(SpacePoints, TriangleCheckJudgesTheRoundedOutputsOnTheReReadPoints) {
  const PyValue P = list({tuple({f(1), f(0), f(0)}), tuple({f(0), f(2), f(0)}), tuple({f(0), f(0), f(3)})});
  // Twice 3.6 against the cross product's 7.0.
  const PyValue wrong = make_check_triangle_area_3d(dict({{"area", 3.6}, {"perimeter", 9.00389691313}}));
  const PyResult r = call(wrong, {P});
  ASSERT_TRUE(r.has_value()) << show(r);
  EXPECT_NEAR(r.value().as_float(), 0.2 / 7.2, 1e-15);
  // A call without the points reads None, which cannot be subscripted.
  EXPECT_EQ(show(call(wrong, {})), "Type(\"object is not subscriptable\")");
  // The closure's own missing key.
  EXPECT_EQ(show(call(make_check_triangle_area_3d(dict({{"area", 3.5}})), {P})), "Key(\"'perimeter'\")");
  // The runner reads the points from the inputs; without them the check fails.
  EXPECT_EQ(show(run_check_triangle_area_3d(py_dict_new({}), dict({{"area", 3.5}, {"perimeter", 9.0}}))),
            "Key(\"'points'\")");
}

TEST(SpacePoints, SphereCheckMeasuresFromTheRoundedCentreAndRadius) {
  const PyValue pts = list(
      {tuple({f(1), f(0), f(0)}), tuple({f(0), f(1), f(0)}), tuple({f(0), f(0), f(1)}), tuple({f(0), f(0), f(0)})});
  // Unrounded, the four distances agree with the radius; the dispatcher's
  // residual comes from rounding the radius to 0.866025403784.
  const PyResult exact =
      call(make_check_sphere_four_points(dict({{"cx", 0.5}, {"cy", 0.5}, {"cz", 0.5}, {"radius", 0.8660254037844386}})),
           {pts});
  EXPECT_EQ(show(exact), "0.0");
  const double rounded =
      residual_of(dispatch_capability("sphere_four_points", points_input({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})));
  EXPECT_NEAR(rounded, 5.065e-13, 1e-16);
  // A zero radius divides by zero; no floor protects it.
  EXPECT_EQ(show(call(make_check_sphere_four_points(dict({{"cx", 0}, {"cy", 0}, {"cz", 0}, {"radius", 0}})), {pts})),
            "ZeroDivision");
}

TEST(SpacePoints, TetrahedronDeterminantRecursesThroughItsCell) {
  const auto det = [](const PyValue& m) {
    const PyCellRef cell = py_cell_new();
    const PyValue fn = make_tetrahedron_measures_nested1(cell);
    py_cell_set(cell, fn);
    return show(call(fn, {m}));
  };
  // A 1 x 1 matrix gives its entry unchanged, an int included.
  EXPECT_EQ(det(list({list({i(7)})})), "7");
  EXPECT_EQ(det(list({list({f(2.5)})})), "2.5");
  // Zero entries are skipped; a first row of zeros sums nothing.
  EXPECT_EQ(det(list({list({i(0), f(0.0)}), list({i(1), i(2)})})), "0");
  EXPECT_EQ(det(list({list({i(1), i(2), i(3)}), list({i(0), i(1), i(4)}), list({i(5), i(6), i(0)})})), "1");
  // The Cayley-Menger matrix of the unit corner tetrahedron: 288 V^2 = 8.
  const auto row = [](std::vector<double> xs) {
    std::vector<PyValue> items{i(1)};
    for (double x : xs) items.push_back(f(x));
    return list(std::move(items));
  };
  const PyValue M = list({list({i(0), i(1), i(1), i(1), i(1)}), row({0, 1, 1, 1}), row({1, 0, 2, 2}), row({1, 2, 0, 2}),
                          row({1, 2, 2, 0})});
  EXPECT_EQ(det(M), "8.0");
  // A function whose cell refers to nothing cannot reach itself.
  const PyValue orphan = make_tetrahedron_measures_nested1(py_cell_new());
  EXPECT_EQ(show(call(orphan, {list({list({i(7)})})})),
            "Unsupported(\"a recursive inner function called after its scope ended\")");
}

TEST(SpacePoints, SphereDeterminant) {
  const PyValue det = make_sphere_four_points_nested1();
  const auto m = [](std::array<std::int64_t, 9> e) {
    return list(
        {list({i(e[0]), i(e[1]), i(e[2])}), list({i(e[3]), i(e[4]), i(e[5])}), list({i(e[6]), i(e[7]), i(e[8])})});
  };
  EXPECT_EQ(show(call(det, {m({1, 0, 0, 0, 1, 0, 0, 0, 1})})), "1");
  EXPECT_EQ(show(call(det, {m({1, 2, 3, 4, 5, 6, 1, 2, 3})})), "0");
  EXPECT_EQ(show(call(det, {m({1, 2, 3, 0, 1, 4, 5, 6, 0})})), "1");
  EXPECT_EQ(show(call(det, {m({0, 1, 4, 1, 2, 3, 5, 6, 0})})), "-1");
}

TEST(SpacePoints, AngleBetweenDirections) {
  const PyValue angle = make_solid_angle_triangle_nested1();
  const PyValue x = tuple({f(1), f(0), f(0)});
  EXPECT_EQ(show(call(angle, {x, x})), "0.0");
  EXPECT_EQ(call(angle, {x, tuple({f(-1), f(0), f(0)})}).value().as_float(), kPi);
  EXPECT_EQ(call(angle, {x, tuple({f(0), f(0), f(1)})}).value().as_float(), kPi / 2);
  // The second direction reads None.
  EXPECT_EQ(show(call(angle, {x})), "Type(\"object is not subscriptable\")");
}

// ---- the shown values against the exact ones ----

using capability_test::expect_reference_answer;
using capability_test::ReferenceCase;
using capability_test::reply_of;
using capability_test::ShownReference;

using Exact3 = std::array<mpq_class, 3>;

mpq_class dec(double x) { return test::decimal_rational(x); }
Exact3 point(const std::vector<double>& v, std::size_t i) { return {dec(v[3 * i]), dec(v[3 * i + 1]), dec(v[3 * i + 2])}; }
Exact3 sub(const Exact3& p, const Exact3& q) { return {p[0] - q[0], p[1] - q[1], p[2] - q[2]}; }
mpq_class dot(const Exact3& p, const Exact3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }
Exact3 cross(const Exact3& p, const Exact3& q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}
// The squared area of the triangle p, q, r: |(q - p) x (r - p)|^2 / 4.
mpq_class area_square(const Exact3& p, const Exact3& q, const Exact3& r) {
  const Exact3 n = cross(sub(q, p), sub(r, p));
  return dot(n, n) / 4;
}

// The references of the capability `key` on the points v, computed here on
// the decimals the coordinates print as: exactly where the formula stays
// rational, at 256 bits for roots and angles, each rounded once. Nothing
// where the points are degenerate for it (the solve refuses them).
std::optional<ReferenceCase> space_reference(std::string_view key, const std::vector<double>& v) {
  ReferenceCase c;
  c.key = std::string(key);
  c.inputs = points_input(v);
  c.text = capability_test::doubles_text(v);
  if (key == "triangle_area_3d") {
    const Exact3 a = point(v, 0), b = point(v, 1), cc = point(v, 2);
    const mpq_class s = area_square(a, b, cc);
    if (s == 0) return std::nullopt;
    const Exact3 ab = sub(b, a), bc = sub(cc, b), ac = sub(cc, a);
    c.refs = {{"area", test::root_sum({s})}, {"perimeter", test::root_sum({dot(bc, bc), dot(ac, ac), dot(ab, ab)})}};
  } else if (key == "tetrahedron_measures") {
    const Exact3 p[] = {point(v, 0), point(v, 1), point(v, 2), point(v, 3)};
    const mpq_class triple = dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0])));
    if (triple == 0) return std::nullopt;
    c.refs = {{"volume", test::nearest(abs(triple) / 6)},
              {"surface_area", test::root_sum({area_square(p[0], p[1], p[2]), area_square(p[0], p[1], p[3]),
                                               area_square(p[0], p[2], p[3]), area_square(p[1], p[2], p[3])})}};
  } else if (key == "sphere_four_points") {
    // The centre X solves 2 (P_i - P_0) . X = |P_i|^2 - |P_0|^2, by
    // Cramer's rule on the full system.
    const Exact3 p[] = {point(v, 0), point(v, 1), point(v, 2), point(v, 3)};
    std::array<Exact3, 3> rows;
    Exact3 rhs;
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t k = 0; k < 3; ++k) rows[i][k] = 2 * (p[i + 1][k] - p[0][k]);
      rhs[i] = dot(p[i + 1], p[i + 1]) - dot(p[0], p[0]);
    }
    const mpq_class det = dot(rows[0], cross(rows[1], rows[2]));
    if (det == 0) return std::nullopt;
    Exact3 centre;
    for (std::size_t j = 0; j < 3; ++j) {
      std::array<Exact3, 3> m = rows;
      for (std::size_t r = 0; r < 3; ++r) m[r][j] = rhs[r];
      centre[j] = dot(m[0], cross(m[1], m[2])) / det;
    }
    const Exact3 d = sub(p[0], centre);
    c.refs = {{"cx", test::nearest(centre[0])},
              {"cy", test::nearest(centre[1])},
              {"cz", test::nearest(centre[2])},
              {"radius", test::root_sum({dot(d, d)})}};
  } else {
    const Exact3 a = point(v, 0), b = point(v, 1), cc = point(v, 2);
    const mpq_class triple = dot(a, cross(b, cc));
    if (triple == 0 || dot(a, a) == 0 || dot(b, b) == 0 || dot(cc, cc) == 0) return std::nullopt;
    using test::Big;
    const Big la = sqrt(Big(dot(a, a))), lb = sqrt(Big(dot(b, b))), lc = sqrt(Big(dot(cc, cc)));
    const Big den = la * lb * lc + Big(dot(a, b)) * lc + Big(dot(a, cc)) * lb + Big(dot(b, cc)) * la;
    c.refs = {{"solid_angle", (Big(2.0) * atan2(Big(abs(triple)), den)).to_double()}};
  }
  return c;
}

// Seeded figures of n points: ordinary ones of a few decimals, small ones far
// from the origin, coordinates of very different magnitudes, and thin ones
// (the last point near the line, or the plane, of the others).
std::vector<double> space_figure(std::mt19937_64& rng, int family, std::size_t n) {
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  const auto decimals = [&](double x) { return std::round(x * 1000.0) / 1000.0; };
  std::vector<double> v(3 * n);
  switch (family) {
    case 0:
      for (double& x : v) x = decimals(u(rng));
      break;
    case 1: {
      const double far = std::pow(10.0, 4.0 + static_cast<double>(rng() % 10));
      const double ox = far * u(rng), oy = far * u(rng), oz = far * u(rng);
      const double size = std::pow(10.0, -3.0 + static_cast<double>(rng() % 4));
      for (std::size_t i = 0; i < n; ++i) {
        v[3 * i] = ox + size * u(rng);
        v[3 * i + 1] = oy + size * u(rng);
        v[3 * i + 2] = oz + size * u(rng);
      }
      break;
    }
    case 2:
      for (double& x : v) x = u(rng) * std::pow(10.0, static_cast<double>(rng() % 25) - 12);
      break;
    default: {
      // The last point is a combination of the others (on their line or
      // plane), lifted by 10^-j along z.
      for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t k = 0; k < 3; ++k) v[3 * i + k] = decimals(u(rng));
      const double lift = std::pow(10.0, -4.0 - static_cast<double>(rng() % 10));
      const double t = 0.37, w = 0.21;
      for (std::size_t k = 0; k < 3; ++k) {
        double x = v[k] + t * (v[3 + k] - v[k]);
        if (n == 4) x += w * (v[6 + k] - v[k]);
        v[3 * (n - 1) + k] = x + (k == 2 ? lift : 0.0);
      }
      break;
    }
  }
  return v;
}

TEST(SpacePoints, EveryShownValueIsTheExactOne) {
  // Whatever the floats lose (a small figure far from the origin, mixed
  // magnitudes, a thin figure), every answer shows the exact values, each
  // figure that has them in floats is answered, and the reply is the same
  // with the float certificate off.
  const struct {
    std::string_view key;
    std::size_t points;
  } capabilities[] = {
      {"triangle_area_3d", 3}, {"tetrahedron_measures", 4}, {"sphere_four_points", 4}, {"solid_angle_triangle", 3}};
  const char* const families[] = {"ordinary", "far and small", "mixed magnitudes", "thin"};
  for (const auto& capability : capabilities) {
    for (int family = 0; family < 4; ++family) {
      const std::uint64_t seed = test::test_seed(68100 + static_cast<std::uint64_t>(family));
      SCOPED_TRACE(std::string(capability.key) + " " + families[family] + " seed " + std::to_string(seed));
      std::mt19937_64 rng(seed);
      int figures = 0, answered = 0;
      for (int i = 0; i < 40; ++i) {
        const std::vector<double> v = space_figure(rng, family, capability.points);
        const std::optional<ReferenceCase> c = space_reference(capability.key, v);
        if (!c) continue;
        ++figures;
        answered += expect_reference_answer(*c);
        EXPECT_EQ(reply_of(c->key, c->inputs, false), reply_of(c->key, c->inputs, true)) << c->text;
      }
      EXPECT_EQ(answered, figures);
    }
  }
}

// Needles: a base of up to 1e6 along (1, 1, 1), in units of 1e-3, and an apex
// lifted off its line by 1e-3 to 1, so that the float sides cancel in
// Heron's product (the area is at least about 1). Each answer is the exact
// area to its 12 digits, and an area moved by 3e-9 of itself is refused,
// however the check's float cross product fares.
TEST(SpacePoints, NeedleTrianglesShowTheExactArea) {
  const std::uint64_t seed = test::test_seed(61);
  std::mt19937_64 gen(seed);
  std::uniform_int_distribution<std::int64_t> length(1, 999), rise(1, 999);
  for (int n = 0; n < 60; ++n) {
    const std::int64_t base = length(gen) * 1000000000, lift = rise(gen);
    const test::DecimalInput b = test::decimal(base, -3), h = test::decimal(base / 2, -3),
                             z = test::decimal(base / 2 + lift, -3);
    const std::vector<double> v{0, 0, 0, b.value, b.value, b.value, h.value, h.value, z.value};
    const std::optional<ReferenceCase> c = space_reference("triangle_area_3d", v);
    ASSERT_TRUE(c.has_value());
    SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(n) + ": base " + b.text + " apex z " +
                 z.text);
    const ProcedureResult r = dispatch_capability("triangle_area_3d", c->inputs);
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r));
    EXPECT_TRUE(expect_reference_answer(*c));
    const double area = c->refs[0].value, perimeter = c->refs[1].value;
    EXPECT_GT(judged_residual("triangle_area_3d", c->inputs,
                              dict({{"area", area * (1 + 3e-9)}, {"perimeter", rounded_to_12_digits(perimeter)}})),
              1e-9);
  }
}


// Far, huge and near-degenerate figures whose float checks lose their
// digits: the relations decide them on the exact values.
TEST(SpacePoints, FarFiguresAreDecidedByTheChecksRelations) {
  const struct {
    std::string_view key;
    std::vector<double> points;
  } rows[] = {
      {"triangle_area_3d", {0, 0, 0, 1e157, 1e157, 1e157, 2e157, 2e157, 2.000000000002e157}},
      {"tetrahedron_measures", {0, 0, 0, 9.999999999999999e-306, 0, 0, 0, 1e124, 0, 0, 0, 1.0000000000000001e68}},
      {"sphere_four_points",
       {-100000008.53, -99999993.024, -99999996.932, -99999998.34, -100000005.125, -99999999.392, -99999993.979,
        -99999990.8, -100000001.28, -99999992.049, -100000002.36, -99999990.868}},
      {"solid_angle_triangle", {1, 0, 0, 0, 1, 0, -1, -1, 1e-8}},
  };
  for (const auto& row : rows) expect_relation_decides(row.key, points_input(row.points));
}

}  // namespace
}  // namespace merido
