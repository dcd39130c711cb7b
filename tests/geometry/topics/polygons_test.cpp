#include "geometry/topics/polygons.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/pyops.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/model/dispatch.hpp"
#include "geometry/frame/polygon.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/vertex.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/shown_support.hpp"

namespace merido {
namespace {

using capability_test::judged_residual;
using capability_test::reply_of;
using capability_test::residual_of;
using test::nearest;

ProcedureInputs points(std::vector<double> coordinates) {
  ProcedureInputs inputs;
  inputs.emplace("points", BoundValue{std::move(coordinates)});
  return inputs;
}

// The outputs as "name=json ..." and the residual, or the refusal, or
// "NotComputed".
struct Shown {
  std::string outputs;
  double residual = std::nan("");
};

Shown show(const ProcedureResult& r) {
  if (const auto* refused = std::get_if<ProcedureRefused>(&r)) return {"Refused " + refused->message};
  if (std::holds_alternative<ProcedureNotComputed>(r)) return {"NotComputed"};
  const auto& computed = std::get<ProcedureComputed>(r);
  std::string text;
  for (const ProcedureOutput& out : computed.outputs) {
    text += (text.empty() ? "" : " ") + out.name + "=" + json_write(out.value);
  }
  return {text, computed.residual};
}

Shown run(std::string_view key, const ProcedureInputs& inputs) { return show(dispatch_capability(key, inputs)); }

// The regular n-gon of radius 1e6 around the origin, counterclockwise, its
// vertices rounded to whole coordinates: for n up to a few hundred each edge
// bulges out by far more than the rounding, so the polygon stays strictly
// convex.
std::vector<double> ring(int n) {
  std::vector<double> out;
  for (int k = 0; k < n; ++k) {
    const double t = 2.0 * M_PI * k / n;
    out.push_back(std::round(1e6 * std::cos(t)));
    out.push_back(std::round(1e6 * std::sin(t)));
  }
  return out;
}

struct Row {
  std::string_view key;
  ProcedureInputs inputs;
  std::string outputs;
  // The residual must lie in [0, high]: each row says why its bound is what
  // it is when it is not simply "agrees to rounding".
  double high = 1e-12;
};

void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const Shown got = run(row.key, row.inputs);
    EXPECT_EQ(got.outputs, row.outputs) << row.key;
    EXPECT_GE(got.residual, 0.0) << row.key << " " << row.outputs;
    EXPECT_LE(got.residual, row.high) << row.key << " " << row.outputs;
  }
}

struct Refusal {
  std::string_view key;
  ProcedureInputs inputs;
  std::string message;
};

void expect_refusals(const std::vector<Refusal>& rows) {
  for (const Refusal& row : rows) EXPECT_EQ(run(row.key, row.inputs).outputs, "Refused " + row.message) << row.key;
}

// ---- polygon_area ----

TEST(PolygonArea, WorkedExamplesInEitherOrientation) {
  expect_rows({
      {"polygon_area", points({0, 0, 4, 0, 4, 3, 0, 3}), R"(area=12.0 perimeter=14.0 orientation="counterclockwise")"},
      {"polygon_area", points({0, 0, 0, 3, 4, 3, 4, 0}), R"(area=12.0 perimeter=14.0 orientation="clockwise")"},
      // The rounding of the perimeter 12 + 2 sqrt(13) shows in the residual.
      {"polygon_area", points({0, 0, 4, 0, 4, 4, 2, 1, 0, 4}),
       R"(area=10.0 perimeter=19.2111025509 orientation="counterclockwise")", 2e-12},
      {"polygon_area", points({1, 1, 5, 2, 4, 6, 0, 4}),
       R"(area=15.5 perimeter=15.8806248664 orientation="counterclockwise")", 2e-12},
      {"polygon_area", points({0, 0, 1, 0, 1.3, 1.1, 0, 1}),
       R"(area=1.2 perimeter=4.44401590614 orientation="counterclockwise")", 2e-12},
  });
}

TEST(PolygonArea, FarFromTheOriginTheMeasuresAreThoseOfTheDecimals) {
  // The shoelace terms near 1e12 cancel to about 1.2 with errors of whole
  // units in their last places: the float sum gives 1.20001220703 and the
  // float differences a perimeter of 4.44401590617. The decimals as written
  // are the figure "0 0, 1 0, 1.3 1.1, 0 1" moved by 1e6, whose area is 1.2
  // and perimeter 2 + sqrt(1.3) + sqrt(1.7) = 4.44401590614 (the row at the
  // origin in the e2e table).
  const Shown far =
      run("polygon_area", points({1000000, 1000000, 1000001, 1000000, 1000001.3, 1000001.1, 1000000, 1000001}));
  EXPECT_EQ(far.outputs, R"(area=1.2 perimeter=4.44401590614 orientation="counterclockwise")");
  EXPECT_LE(far.residual, 1e-9);
  // The answer is judged on every shown digit: the floats' values fail, each
  // alone, and so does a wrong orientation word.
  const ProcedureInputs inputs =
      points({1000000, 1000000, 1000001, 1000000, 1000001.3, 1000001.1, 1000000, 1000001});
  const auto residual = [&](double area, double perimeter, std::string_view word = "counterclockwise") {
    return judged_residual("polygon_area", inputs,
                           py_dict_new({{py_str_new("area"), PyValue::from_float(area)},
                                        {py_str_new("perimeter"), PyValue::from_float(perimeter)},
                                        {py_str_new("orientation"), py_str_new(word)}}));
  };
  EXPECT_LE(residual(1.2, 4.44401590614), 1e-9);
  EXPECT_GT(residual(1.20001220703, 4.44401590614), 1e-9);
  EXPECT_GT(residual(1.2, 4.44401590617), 1e-9);
  EXPECT_GT(residual(1.2, 4.44401590614, "clockwise"), 1e-9);
}

TEST(PolygonArea, FourHundredVerticesAnswerAndOneMoreIsRefused) {
  const Shown big = run("polygon_area", points(ring(400)));
  // CPython's shoelace sum and fsum of dist on the same vertices give
  // 3141463789844.0 and 6283121.04025 (to 12 digits).
  EXPECT_EQ(big.outputs, R"(area=3141463789840.0 perimeter=6283121.04025 orientation="counterclockwise")");
  EXPECT_LE(big.residual, 1e-11);
  EXPECT_EQ(run("polygon_area", points(ring(401))).outputs, "Refused points: at most 400 vertices");
}

// An area beyond the largest float does not exist: refused with the range of
// coordinates that always answer; below that range the area is answered.
TEST(PolygonArea, AnAreaBeyondTheFloatsIsRefusedWithTheRange) {
  const std::string refusal = "points: the area exceeds the largest float (about 1.8e308); give coordinates up to 4e152 in magnitude";
  expect_refusals({
      {"polygon_area", points({0, 0, 1e200, 0, 1e200, 1e200, 0, 1e200}), refusal},
      {"pick_lattice_points", points({0, 0, 1e200, 0, 1e200, 1e200, 0, 1e200}), refusal},
  });
  expect_rows({
      // The floats of 1e152 are not its decimal: the rounding of the outputs
      // shows in the residual.
      {"polygon_area", points({0, 0, 1e152, 0, 1e152, 1e152, 0, 1e152}),
       R"(area=1e+304 perimeter=4e+152 orientation="counterclockwise")"},
      // The check's scale, the squared sum of 8e152, would overflow.
      {"polygon_area", points({1e152, 1e152, 3e152, 1e152, 3e152, 3e152, 1e152, 3e152}),
       R"(area=4e+304 perimeter=8e+152 orientation="counterclockwise")"},
  });
}

// The refusals of the point reader and the polygon validator, the same for
// every vertex-list capability.
TEST(PolygonRefusals, ReaderAndValidatorMessagesInTheirOrder) {
  for (const std::string_view key :
       {"polygon_area", "polygon_centroid", "polygon_interior_angles", "polygon_is_convex", "pick_lattice_points"}) {
    SCOPED_TRACE(key);
    expect_refusals({
        {key, points({0, 0, 1, 0, 1, 1, 0}), "points: give an x and a y for every point (an even count of numbers)"},
        {key, points({0, 0, 1, 0}), "points: needs at least 3 points"},
        {key, points({0, 0, 1, 0, INFINITY, 1}), "points must be a finite number"},
        {key, points({0, 0, 2, 2, 2, 0, 0, 2}), "points: the polygon is not simple (edges 1 and 3 meet)"},
        {key, points({0, 0, 4, 4, 4, 0, 0, 4}), "points: the polygon is not simple (edges 1 and 3 meet)"},
        {key, points({0, 0, 1, 0, 2, 0}), "points: the polygon is not simple (an edge doubles back)"},
        {key, points({0, 0, 2, 0, 4, 0}), "points: the polygon is not simple (an edge doubles back)"},
        {key, points({0, 0, 1, 0, 1, 1, 0, 0}), "points: a vertex is repeated"},
        // The repeat is found before the count limit.
        {key,
         [] {
           std::vector<double> v = ring(401);
           v[2] = v[0], v[3] = v[1];
           return points(v);
         }(),
         "points: a vertex is repeated"},
    });
  }
}

// ---- polygon_centroid ----

TEST(PolygonCentroid, WorkedExamples) {
  expect_rows({
      {"polygon_centroid", points({0, 0, 4, 0, 4, 2, 0, 2}), "cx=2.0 cy=1.0", 0.0},
      {"polygon_centroid", points({0, 0, 0, 2, 4, 2, 4, 0}), "cx=2.0 cy=1.0", 0.0},
      // 10/3 and 7/3.
      {"polygon_centroid", points({0, 0, 6, 0, 6, 6, 0, 3}), "cx=3.33333333333 cy=2.33333333333"},
      {"polygon_centroid", points({0, 0, 1, 0, 0, 1}), "cx=0.333333333333 cy=0.333333333333"},
      // Relative to the first vertex, the moments far from the origin lose nothing.
      {"polygon_centroid", points({1000000, 1000000, 1000004, 1000000, 1000004, 1000002, 1000000, 1000002}),
       "cx=1000002.0 cy=1000001.0", 0.0},
      // A centroid outside its polygon is still its centroid; 19/7 rounded
      // shows in the residual.
      {"polygon_centroid", points({0, 0, 6, 0, 6, 6, 4, 6, 4, 2, 2, 2, 2, 6, 0, 6}), "cx=3.0 cy=2.71428571429", 2e-12},
  });
}

// Moments of three lengths leave the double range for a polygon of about
// 1e110 or 1e-110 and beyond: the centroid of the polygon scaled by a power of
// two, scaled back. Unscaled, the tiny square's moments underflow to 0 and its
// centroid lands on its first vertex; the large one's overflow to NaN.
TEST(PolygonCentroid, BeyondTheRangeOfTheMoments) {
  expect_rows({
      {"polygon_centroid", points({0, 0, 4e-150, 0, 4e-150, 2e-150, 0, 2e-150}), "cx=2e-150 cy=1e-150", 0.0},
      {"polygon_centroid", points({0, 0, 4e150, 0, 4e150, 2e150, 0, 2e150}), "cx=2e+150 cy=1e+150", 0.0},
      {"polygon_centroid", points({0, 0, 4e300, 0, 4e300, 2e300, 0, 2e300}), "cx=2e+300 cy=1e+300", 0.0},
      {"polygon_centroid", points({1e300, 1e300, 1.6e301, 1e300, 1e300, 3.1e301}), "cx=6e+300 cy=1.1e+301", 1e-12},
  });
  // The check of a wrong centroid fails at those sizes too.
  const PyValue inputs = py_dict_new(
      {{py_str_new("points"), py_list_from_floats(std::vector<double>{0, 0, 4e150, 0, 4e150, 2e150, 0, 2e150})}});
  const PyValue outputs = py_dict_new(
      {{py_str_new("cx"), PyValue::from_float(2.1e150)}, {py_str_new("cy"), PyValue::from_float(1e150)}});
  EXPECT_NEAR(check_polygon_centroid(inputs, outputs).release_value().as_float(), 0.1 / 2.1, 1e-12);
}

TEST(PolygonCentroid, TheCheckMeasuresTheClaimedPoint) {
  const PyValue inputs =
      py_dict_new({{py_str_new("points"), py_list_from_floats(std::vector<double>{0, 0, 4, 0, 4, 2, 0, 2})}});
  const auto claimed = [&](double cx, double cy) {
    const PyValue outputs =
        py_dict_new({{py_str_new("cx"), PyValue::from_float(cx)}, {py_str_new("cy"), PyValue::from_float(cy)}});
    return check_polygon_centroid(inputs, outputs).release_value().as_float();
  };
  EXPECT_EQ(claimed(2.0, 1.0), 0.0);
  // Off by 0.01 in x: the fan's centroid is 0.01 away, relative to the
  // polygon's reach of 2.01 from the claimed point.
  EXPECT_NEAR(claimed(2.01, 1.0), 0.01 / 2.01, 1e-12);
}

// The centroid of a vertex list on its decimals, each coordinate rounded once.
std::pair<double, double> decimal_centroid(const std::vector<double>& v) {
  const std::size_t n = v.size() / 2;
  mpq_class a(0), sx(0), sy(0);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t j = (k + 1) % n;
    const mpq_class xi = test::decimal_rational(v[2 * k]), yi = test::decimal_rational(v[2 * k + 1]);
    const mpq_class xj = test::decimal_rational(v[2 * j]), yj = test::decimal_rational(v[2 * j + 1]);
    const mpq_class w = xi * yj - xj * yi;
    a += w;
    sx += (xi + xj) * w;
    sy += (yi + yj) * w;
  }
  return {nearest(mpq_class(sx / (3 * a))), nearest(mpq_class(sy / (3 * a)))};
}

// Seeded star-shaped polygons: ordinary ones of 3-decimal coordinates, thin
// ones, ones with a nearly straight vertex, and ones moved so that their
// centroid lies within a few units in its last place of a boundary of the
// 12-digit rounding, where a float centroid that is kept without the exact
// one must round as the exact one does. Every shown coordinate is the
// 12 digits of the exact centroid's, and the check passes it.
TEST(PolygonCentroid, AFloatCentroidIsKeptOnlyWithTheExactOnesDigits) {
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = 3 + static_cast<int>(rng() % 6);
    std::vector<double> angles;
    for (int k = 0; k < n; ++k) angles.push_back(M_PI * (unit(rng) + 1.0));
    std::sort(angles.begin(), angles.end());
    const double r = 1.0 + 9.0 * std::fabs(unit(rng)), ox = 10.0 * unit(rng), oy = 10.0 * unit(rng);
    const int family = trial % 4;
    std::vector<double> v;
    for (const double t : angles) {
      const double rr = r * (0.4 + 0.6 * std::fabs(unit(rng)));
      double x = ox + rr * std::cos(t), y = oy + rr * std::sin(t);
      if (family == 1) y = oy + 1e-9 * rr * std::sin(t);
      v.push_back(std::round(x * 1000.0) / 1000.0);
      v.push_back(family == 1 ? y : std::round(y * 1000.0) / 1000.0);
    }
    if (family == 2) {
      // A vertex within 1e-10 of the edge from the first to the second.
      const double t = 0.25 + 0.5 * std::fabs(unit(rng));
      v.insert(v.begin() + 2, {v[0] + t * (v[2] - v[0]), v[1] + t * (v[3] - v[1]) + 1e-10 * unit(rng)});
    }
    if (family == 3) {
      // Moved by the distance of the centroid to the nearest half unit of
      // its 12th digit.
      const auto [cx, cy] = decimal_centroid(v);
      const auto boundary = [](double c) {
        const double u = std::pow(10.0, std::floor(std::log10(std::fabs(c))) - 11);
        return (std::floor(c / u) + 0.5) * u - c;
      };
      const double dx = boundary(cx), dy = boundary(cy);
      for (std::size_t k = 0; k < v.size(); k += 2) {
        v[k] += dx;
        v[k + 1] += dy;
      }
    }
    const std::pair<double, double> exact = decimal_centroid(v);
    const ProcedureResult result = dispatch_capability("polygon_centroid", points(v));
    const auto* computed = std::get_if<ProcedureComputed>(&result);
    if (computed == nullptr) continue;  // a polygon that is not simple
    ASSERT_EQ(computed->outputs.size(), 2u);
    EXPECT_EQ(computed->outputs[0].value.number_as_f64(), rounded_to_12_digits(exact.first)) << trial;
    EXPECT_EQ(computed->outputs[1].value.number_as_f64(), rounded_to_12_digits(exact.second)) << trial;
    EXPECT_LE(computed->residual, 1e-9) << trial;
  }
}

// ---- polygon_interior_angles ----

TEST(PolygonInteriorAngles, WorkedExamples) {
  expect_rows({
      {"polygon_interior_angles", points({0, 0, 4, 0, 4, 4, 0, 4}),
       "angles=[90.0,90.0,90.0,90.0] angle_sum=360.0 reflex_vertices=0", 0.0},
      {"polygon_interior_angles", points({0, 0, 0, 4, 4, 4, 4, 0}),
       "angles=[90.0,90.0,90.0,90.0] angle_sum=360.0 reflex_vertices=0", 0.0},
      {"polygon_interior_angles", points({0, 0, 4, 0, 4, 4, 2, 1, 0, 4}),
       "angles=[90.0,90.0,33.690067526,292.619864948,33.690067526] angle_sum=540.0 reflex_vertices=1", 0.0},
      {"polygon_interior_angles", points({0, 0, 2, 0, 2, 2, 1, 1, 0, 2}),
       "angles=[90.0,90.0,45.0,270.0,45.0] angle_sum=540.0 reflex_vertices=1", 0.0},
      // Backwards: the same angle at each vertex, in the new order.
      {"polygon_interior_angles", points({0, 4, 2, 1, 4, 4, 4, 0, 0, 0}),
       "angles=[33.690067526,292.619864948,33.690067526,90.0,90.0] angle_sum=540.0 reflex_vertices=1", 0.0},
      {"polygon_interior_angles", points({0, 0, 4, 0, 0, 3}),
       "angles=[90.0,36.8698976458,53.1301023542] angle_sum=180.0 reflex_vertices=0", 1e-15},
      // A vertex inside a straight edge is 180 degrees and not reflex.
      {"polygon_interior_angles", points({0, 0, 2, 0, 4, 0, 4, 4, 0, 4}),
       "angles=[90.0,180.0,90.0,90.0,90.0] angle_sum=540.0 reflex_vertices=0", 0.0},
      // 180.00000000000574 rounds to 180.0 before the reflex test.
      {"polygon_interior_angles", points({0, 0, 1, 0, 2, -1e-13, 2, 2, 0, 2}),
       "angles=[90.0,180.0,90.0,90.0,90.0] angle_sum=540.0 reflex_vertices=0", 1e-13},
  });
}

// Products of two edges overflow beyond about 1e154 and underflow below about
// 1e-154 (where from about 1e-162 the validator's float area comes out 0 and
// the polygon is refused): the angles of the polygon scaled by a power of two, which are the
// same, in the solve and in the check.
TEST(PolygonInteriorAngles, BeyondTheRangeOfTheProducts) {
  for (const double scale : {1e-160, 1e200, 1e300}) {
    std::vector<double> v{0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3};
    for (double& c : v) c *= scale;
    expect_rows({{"polygon_interior_angles", points(v),
                  "angles=[90.0,90.0,90.0,90.0,270.0,270.0,90.0,90.0] angle_sum=1080.0 reflex_vertices=2", 0.0}});
  }
}

TEST(PolygonInteriorAngles, TheCheckRejectsInconsistentOutputs) {
  const PyValue inputs =
      py_dict_new({{py_str_new("points"), py_list_from_floats(std::vector<double>{0, 0, 2, 0, 2, 2, 1, 1, 0, 2})}});
  const auto residual = [&](std::vector<double> angles, double angle_sum, std::int64_t reflex) {
    const PyValue outputs = py_dict_new({{py_str_new("angles"), py_list_from_floats(angles)},
                                         {py_str_new("angle_sum"), PyValue::from_float(angle_sum)},
                                         {py_str_new("reflex_vertices"), PyValue::from_int(reflex)}});
    return check_polygon_interior_angles(inputs, outputs).release_value().as_float();
  };
  EXPECT_EQ(residual({90, 90, 45, 270, 45}, 540, 1), 0.0);
  EXPECT_EQ(residual({90, 90, 45, 270}, 540, 1), 1.0);
  EXPECT_EQ(residual({90, 90, 45, 270, 45}, 540, 0), 1.0);
  // The reflex vertex reported on the convex side: its difference of 180
  // degrees costs half a turn, more than the sums' error of 1/3.
  EXPECT_DOUBLE_EQ(residual({90, 90, 45, 90, 45}, 540, 0), 0.5);
  // Within 1e-7 degrees a vertex counts as agreeing.
  EXPECT_LT(residual({90, 90, 45.00000005, 270, 45}, 540, 1), 1e-9);
}

// The work of a step, in the runtime's counted operations.
template <class F>
std::uint64_t work_of(F&& step) {
  const std::uint64_t before = work_count();
  EXPECT_FALSE(step().is_error());
  return work_count() - before;
}

// What every vertex-list solve pays before its own steps: the reader and the
// validator.
std::uint64_t intake_work(const PyValue& flat) {
  const PyValue name = py_str_new("points");
  const PyValue pts = read_points_2d(flat, name, PyValue::from_int(3), PyValue()).release_value();
  return work_of([&] { return read_points_2d(flat, name, PyValue::from_int(3), PyValue()); }) +
         work_of([&] { return validate_polygon(pts, name); });
}

TEST(PolygonInteriorAngles, FifteenStepsPerVertex) {
  // Per vertex: the two index steps, four edge differences, the cross product
  // and its sign (three products, one difference), the dot product (two
  // products, one sum), 180 - turn and the rounding's + 0.0. Around the loop:
  // the shoelace area and its comparison, (n - 2) * 180, one comparison per
  // angle and one addition per reflex vertex.
  for (const auto& [coordinates, reflex] : {std::pair{std::vector<double>{0, 0, 4, 0, 4, 4, 0, 4}, 0},
                                            std::pair{std::vector<double>{0, 0, 4, 0, 4, 4, 2, 1, 0, 4}, 1}}) {
    const PyValue flat = py_list_from_floats(coordinates);
    const std::uint64_t n = coordinates.size() / 2;
    const PyValue pts = read_points_2d(flat, py_str_new("points"), PyValue::from_int(3), PyValue()).release_value();
    const std::uint64_t shoelace = work_of([&] { return shoelace_area(pts); });
    const std::uint64_t expected = intake_work(flat) + shoelace + 1 + 15 * n + 2 + n + reflex;
    EXPECT_EQ(work_of([&] { return polygon_interior_angles(flat); }), expected) << n;
  }
}

// ---- polygon_is_convex ----

TEST(PolygonIsConvex, ExactTurnsOnTheWrittenDecimals) {
  expect_rows({
      {"polygon_is_convex", points({0, 0, 4, 0, 4, 4, 2, 1, 0, 4}), R"(convex="no")", 0.0},
      {"polygon_is_convex", points({0, 0, 4, 0, 4, 4, 0, 4}), R"(convex="yes")", 0.0},
      {"polygon_is_convex", points({0, 0, 0, 4, 4, 4, 4, 0}), R"(convex="yes")", 0.0},
      {"polygon_is_convex", points({3, 1, -2, 7, -5, -4}), R"(convex="yes")", 0.0},
      // A straight vertex is no turn.
      {"polygon_is_convex", points({0, 0, 2, 0, 4, 0, 4, 4, 0, 4}), R"(convex="yes")", 0.0},
      // Straight on the decimals as written, a tiny right turn in floats.
      {"polygon_is_convex", points({0, 0.1, 0.1, 0.2, 0.2, 0.3, 0.2, 1, 0, 1}), R"(convex="yes")", 0.0},
      {"polygon_is_convex", points(ring(400)), R"(convex="yes")", 0.0},
  });
}

TEST(PolygonIsConvex, EachTurnIsTakenTwice) {
  // Per vertex, twice: the two index steps, the exact turn (five differences,
  // two products) and its comparison with 0; then the difference of the two
  // comparisons. At the end one comparison of the count of turn signs.
  const PyValue flat = py_list_from_floats(std::vector<double>{0, 0, 4, 0, 4, 4, 2, 1, 0, 4});
  EXPECT_EQ(work_of([&] { return polygon_is_convex(flat); }), intake_work(flat) + 21 * 5 + 1);
}

TEST(PolygonIsConvex, TheCheckIsAVerdict) {
  const PyValue inputs =
      py_dict_new({{py_str_new("points"), py_list_from_floats(std::vector<double>{0, 0, 4, 0, 4, 4, 2, 1, 0, 4})}});
  const auto verdict = [&](std::string_view word) {
    const PyValue outputs = py_dict_new({{py_str_new("convex"), py_str_new(word)}});
    const PyValue v = check_polygon_is_convex(inputs, outputs).release_value();
    return v.is_bool() && v.as_bool();
  };
  EXPECT_TRUE(verdict("no"));
  EXPECT_FALSE(verdict("yes"));
}

// ---- pick_lattice_points ----

TEST(PickLatticePoints, WorkedExamples) {
  expect_rows({
      {"pick_lattice_points", points({0, 0, 4, 0, 4, 3, 0, 3}), "area=12.0 boundary_points=14 interior_points=6", 0.0},
      {"pick_lattice_points", points({0, 0, 0, 3, 4, 3, 4, 0}), "area=12.0 boundary_points=14 interior_points=6", 0.0},
      {"pick_lattice_points", points({0, 0, 5, 0, 0, 5}), "area=12.5 boundary_points=15 interior_points=6", 0.0},
      // The slanted edge holds gcd(4, 6) = 2 of the points.
      {"pick_lattice_points", points({0, 0, 4, 0, 0, 6}), "area=12.0 boundary_points=12 interior_points=7", 0.0},
      {"pick_lattice_points", points({0, 0, 1, 0, 0, 1}), "area=0.5 boundary_points=3 interior_points=0", 0.0},
      {"pick_lattice_points", points({0, 0, 2, 0, 4, 0, 4, 3, 0, 3}), "area=12.0 boundary_points=14 interior_points=6",
       0.0},
      // -0.0 and 7.0 are integers.
      {"pick_lattice_points", points({-0.0, 0, 7.0, 0, 0, 7}), "area=24.5 boundary_points=21 interior_points=15", 0.0},
  });
  expect_refusals({
      {"pick_lattice_points", points({0, 0, 2.5, 0, 0, 2}), "Pick's theorem needs integer (lattice) coordinates"},
      // Integrality is tested before the vertex limit.
      {"pick_lattice_points",
       [] {
         std::vector<double> v = ring(401);
         v[1] = 0.5;
         return points(v);
       }(),
       "Pick's theorem needs integer (lattice) coordinates"},
  });
}

// Int vertices too large for floats: the validator's area test overflows,
// which is no zero area, and the counts stay exact.
TEST(PickLatticePoints, VerticesBeyondTheFloatsOfTheirProducts) {
  const Shown big = run("pick_lattice_points", points({0, 0, 1e152, 0, 0, 1e152}));
  // The float 1e152 is the int 10^152 + 4.6e135 (CPython's int(1e152)); each
  // of the three edges holds that many lattice points, 3 int(1e152) in all.
  EXPECT_EQ(big.outputs.substr(0, 34), "area=5e+303 boundary_points=300000");
  EXPECT_LE(big.residual, 1e-12);
}

TEST(PickLatticePoints, CoordinatesNear1e15AnswerAtOnce) {
  // The boundary recount of the check takes one gcd per edge; stepping along
  // these edges would take about 3e15 steps.
  const Shown big = run("pick_lattice_points", points({0, 0, 1e15, 0, 0, 2e15}));
  // Twice the area, 2e30, is far beyond 2^53: the area is its nearest float
  // over 2, the counts stay exact.
  EXPECT_EQ(big.outputs, "area=1e+30 boundary_points=4000000000000000 interior_points=999999999999998000000000000001");
  EXPECT_EQ(big.residual, 0.0);
}

TEST(PickLatticePoints, TheRecountsWorkDoesNotGrowWithTheCoordinates) {
  // The same triangle scaled by 1e14: the check does the same counted steps.
  const PyValue outputs = py_dict_new({{py_str_new("area"), PyValue::from_float(12.0)},
                                       {py_str_new("boundary_points"), PyValue::from_int(12)},
                                       {py_str_new("interior_points"), PyValue::from_int(7)}});
  const auto check_work = [&](std::vector<double> pts) {
    const PyValue inputs = py_dict_new({{py_str_new("points"), py_list_from_floats(pts)}});
    return work_of([&] { return check_pick_lattice_points(inputs, outputs); });
  };
  const std::uint64_t small = check_work({0, 0, 4, 0, 0, 6});
  EXPECT_EQ(check_work({0, 0, 4e14, 0, 0, 6e14}), small);
  EXPECT_LT(small, 100u);
}

// ---- regular polygons ----

ProcedureInputs sides(BoundValue n) {
  ProcedureInputs inputs;
  inputs.emplace("n", std::move(n));
  return inputs;
}
ProcedureInputs sides_and_length(BoundValue n, double side) {
  ProcedureInputs inputs = sides(std::move(n));
  inputs.emplace("side", BoundValue{side});
  return inputs;
}
BoundValue whole(std::int64_t n) { return BoundValue{n}; }
BoundValue decimal(double n) { return BoundValue{n}; }

TEST(RegularPolygonMeasures, WorkedExamples) {
  expect_rows({
      // The unrounded circumradius is 4.000000000000001.
      {"regular_polygon_measures", sides_and_length(whole(6), 4),
       "area=41.5692193817 perimeter=24.0 apothem=3.46410161514 circumradius=4.0", 1e-11},
      {"regular_polygon_measures", sides_and_length(whole(4), 5),
       "area=25.0 perimeter=20.0 apothem=2.5 circumradius=3.53553390593", 3e-12},
      {"regular_polygon_measures", sides_and_length(whole(8), 10),
       "area=482.842712475 perimeter=80.0 apothem=12.0710678119 circumradius=13.0656296488", 1e-11},
      // A whole float n is the int of the same value.
      {"regular_polygon_measures", sides_and_length(decimal(6.0), 4),
       "area=41.5692193817 perimeter=24.0 apothem=3.46410161514 circumradius=4.0", 1e-11},
  });
  for (const std::int64_t n : {3, 200}) {
    const Shown edge = run("regular_polygon_measures", sides_and_length(whole(n), 1));
    EXPECT_EQ(edge.outputs.rfind("area=", 0), 0u) << n;
    EXPECT_LE(edge.residual, 1e-10) << n;
  }
  expect_refusals({
      {"regular_polygon_measures", sides_and_length(whole(2), 4), "a regular polygon has between 3 and 200 sides here"},
      {"regular_polygon_measures", sides_and_length(whole(201), 4),
       "a regular polygon has between 3 and 200 sides here"},
      {"regular_polygon_measures", sides_and_length(decimal(6.5), 4), "n must be a whole number"},
      // Wholeness is tested before the range.
      {"regular_polygon_measures", sides_and_length(decimal(2.5), 4), "n must be a whole number"},
      {"regular_polygon_measures", sides_and_length(whole(6), -4), "side must be positive"},
      {"regular_polygon_measures", sides_and_length(whole(6), 0), "side must be positive"},
      {"regular_polygon_measures", sides_and_length(whole(6), NAN), "side must be a finite number"},
      // The range is tested before the side.
      {"regular_polygon_measures", sides_and_length(whole(2), -4),
       "a regular polygon has between 3 and 200 sides here"},
  });
  EXPECT_EQ(run("regular_polygon_measures", sides(whole(6))).outputs, "NotComputed");
}

TEST(RegularPolygonAngles, WorkedExamples) {
  expect_rows({
      {"regular_polygon_angles", sides(whole(3)),
       "interior_angle=60.0 exterior_angle=120.0 interior_sum=180.0 diagonals=0", 0.0},
      {"regular_polygon_angles", sides(whole(6)),
       "interior_angle=120.0 exterior_angle=60.0 interior_sum=720.0 diagonals=9", 0.0},
      {"regular_polygon_angles", sides(decimal(6.0)),
       "interior_angle=120.0 exterior_angle=60.0 interior_sum=720.0 diagonals=9", 0.0},
      {"regular_polygon_angles", sides(whole(7)),
       "interior_angle=128.571428571 exterior_angle=51.4285714286 interior_sum=900.0 diagonals=14", 5e-12},
      {"regular_polygon_angles", sides(whole(9)),
       "interior_angle=140.0 exterior_angle=40.0 interior_sum=1260.0 diagonals=27", 0.0},
      {"regular_polygon_angles", sides(whole(10)),
       "interior_angle=144.0 exterior_angle=36.0 interior_sum=1440.0 diagonals=35", 0.0},
      {"regular_polygon_angles", sides(whole(13)),
       "interior_angle=152.307692308 exterior_angle=27.6923076923 interior_sum=1980.0 diagonals=65", 5e-12},
      {"regular_polygon_angles", sides(whole(1000)),
       "interior_angle=179.64 exterior_angle=0.36 interior_sum=179640.0 diagonals=498500", 5e-12},
  });
  // The rounded outputs still check for every n.
  for (std::int64_t n = 3; n <= 1000; ++n)
    EXPECT_LE(run("regular_polygon_angles", sides(whole(n))).residual, 5e-12) << n;
  expect_refusals({
      {"regular_polygon_angles", sides(whole(2)), "a polygon has between 3 and 1000 sides here"},
      {"regular_polygon_angles", sides(whole(1001)), "a polygon has between 3 and 1000 sides here"},
      {"regular_polygon_angles", sides(decimal(2.0)), "a polygon has between 3 and 1000 sides here"},
      {"regular_polygon_angles", sides(decimal(2.5)), "n must be a whole number"},
      // True counts as 1.
      {"regular_polygon_angles", sides(BoundValue{true}), "a polygon has between 3 and 1000 sides here"},
  });
  // A text n cannot be compared: nothing computed.
  EXPECT_EQ(run("regular_polygon_angles", sides(BoundValue{std::string("six")})).outputs, "NotComputed");
}

// ---- the shown values ----

// A shown number of a computed answer: an output, or item `index` of a list.
double shown_number(const ProcedureResult& r, std::string_view name, int index = -1) {
  const auto* computed = std::get_if<ProcedureComputed>(&r);
  if (computed == nullptr) {
    ADD_FAILURE() << name << ": not computed";
    return std::nan("");
  }
  for (const ProcedureOutput& out : computed->outputs) {
    if (out.name != name) continue;
    const JsonValue& v = index < 0 ? out.value : out.value.as_array()[static_cast<std::size_t>(index)];
    return std::strtod(v.number_text().c_str(), nullptr);
  }
  ADD_FAILURE() << "no output " << name;
  return std::nan("");
}

bool within_a_unit(double shown, double exact) {
  if (exact == 0.0 || shown == 0.0) return shown == exact;
  return std::fabs(shown - exact) <= 1.0001 * test::unit_of(shown);
}

PyValue float_list(std::vector<double> v) { return py_list_from_floats(v); }

// Figures whose float formulas keep few of the digits they show: each shown
// value is that of the decimals (references computed here on rationals, or
// as the closed forms the comments give), the answer passes, and the value
// the floats gave is refused by the judgement of the shown digits.
TEST(PolygonShown, FiguresWhereTheFloatsAloneWereWrong) {
  {
    // 3e296 long in x, under 1 high: scaled by the power of two of its x
    // reach, the moments in y underflow, and the floats gave the first
    // vertex's y.
    const std::vector<double> long_thin{0, 0.35, -2.8e296, 0.2, 3.1e238, 0.9};
    mpq_class a = 0, sy = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t j = (k + 1) % 3;
      const mpq_class xi = test::decimal_rational(long_thin[2 * k]), yi = test::decimal_rational(long_thin[2 * k + 1]);
      const mpq_class xj = test::decimal_rational(long_thin[2 * j]), yj = test::decimal_rational(long_thin[2 * j + 1]);
      const mpq_class w = xi * yj - xj * yi;
      a += w;
      sy += (yi + yj) * w;
    }
    const ProcedureResult r = dispatch_capability("polygon_centroid", points(long_thin));
    const double cx = shown_number(r, "cx"), cy = shown_number(r, "cy");
    EXPECT_TRUE(within_a_unit(cy, nearest(mpq_class(sy / (3 * a))))) << cy;
    EXPECT_LE(residual_of(r), 1e-9);
    const auto judged = [&](double y) {
      return judged_residual("polygon_centroid", points(long_thin),
                             py_dict_new({{py_str_new("cx"), PyValue::from_float(cx)},
                                          {py_str_new("cy"), PyValue::from_float(y)}}));
    };
    EXPECT_GT(judged(0.35), 1e-9);
  }
  {
    // 180 less a turn near 180 keeps an absolute error of 1e-14 degree: the
    // floats gave 1.14567910714e-10 for the two sharp angles, whose tangent
    // is 2e-12, so each is degrees(atan(2e-12)) = 1.14591559026e-10.
    const std::vector<double> needle{0, 0, 1, 0, 0.5, 1e-12};
    const ProcedureResult r = dispatch_capability("polygon_interior_angles", points(needle));
    EXPECT_TRUE(within_a_unit(shown_number(r, "angles", 0), 1.14591559026e-10));
    EXPECT_TRUE(within_a_unit(shown_number(r, "angles", 1), 1.14591559026e-10));
    EXPECT_EQ(shown_number(r, "angles", 2), 180.0);
    EXPECT_LE(residual_of(r), 1e-9);
    const PyValue floats_gave =
        py_dict_new({{py_str_new("angles"), float_list({1.14567910714e-10, 1.14567910714e-10, 180.0})},
                     {py_str_new("angle_sum"), PyValue::from_float(180.0)},
                     {py_str_new("reflex_vertices"), PyValue::from_int(0)}});
    EXPECT_GT(judged_residual("polygon_interior_angles", points(needle), floats_gave), 1e-9);
  }
  {
    // A needle whose float cross products take the wrong sign at both sharp
    // vertices, which the floats made reflex.
    const std::vector<double> wrong_sign{-6.109825430386251, 11.912715486664704, -9.6379109443988308925099773,
                                         20.815712362759637, -9.521675030200772, 20.522395214724185};
    const ProcedureResult r = dispatch_capability("polygon_interior_angles", points(wrong_sign));
    EXPECT_TRUE(within_a_unit(shown_number(r, "angles", 0), 2.4181222589e-15));
    EXPECT_TRUE(within_a_unit(shown_number(r, "angles", 1), 7.09786602381e-14));
    EXPECT_EQ(shown_number(r, "reflex_vertices"), 0.0);
    EXPECT_LE(residual_of(r), 1e-9);
  }
  {
    // A vertex on a slanted straight edge: the check's acos of a cosine just
    // above -1 gives 179.9999988, and the right 180.0 stands.
    const Shown straight = run("polygon_interior_angles", points({2, -1, 1, 0, -1, 2, -1, 0, -2, -1}));
    EXPECT_EQ(straight.outputs, "angles=[45.0,180.0,45.0,225.0,45.0] angle_sum=540.0 reflex_vertices=1");
    EXPECT_LE(straight.residual, 1e-9);
  }
  {
    // Simple, with the area 4.75e-15 on its decimals, though its float
    // shoelace sum cancels to exactly 0 (the validator lets it through).
    const std::vector<double> thin{9.662886017599295,   -3.0149000614259016, -2.1295442459483009, 4.034663966318918,
                                   -1.7105056640511158, 3.784160953185906,   -2.475426249798751,  4.241433671773585};
    mpq_class twice = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t j = (k + 1) % 4;
      twice += test::decimal_rational(thin[2 * k]) * test::decimal_rational(thin[2 * j + 1]) -
               test::decimal_rational(thin[2 * j]) * test::decimal_rational(thin[2 * k + 1]);
    }
    ASSERT_NE(sgn(twice), 0);
    const ProcedureResult area = dispatch_capability("polygon_area", points(thin));
    EXPECT_TRUE(within_a_unit(shown_number(area, "area"), nearest(mpq_class(abs(twice) / 2))));
    EXPECT_NE(run("polygon_area", points(thin)).outputs.find(twice > 0 ? "\"counterclockwise\"" : "\"clockwise\""),
              std::string::npos);
    EXPECT_LE(residual_of(area), 1e-9);
    EXPECT_LE(run("polygon_centroid", points(thin)).residual, 1e-9);
    EXPECT_LE(run("polygon_interior_angles", points(thin)).residual, 1e-9);
    EXPECT_EQ(run("polygon_is_convex", points(thin)).outputs, R"(convex="no")");
  }
}

// With the float certificate off every value is settled by the exact
// instance: the replies, residuals and work are the same, for ordinary,
// far, tiny, huge, thin and lattice figures of every capability.
TEST(PolygonShown, TheExactInstanceGivesTheSameReplies) {
  const std::vector<std::vector<double>> figures{
      {0, 0, 4, 0, 4, 4, 2, 1, 0, 4},
      {0, 0.1, 0.1, 0.2, 0.2, 0.3, 0.2, 1, 0, 1},
      {1000000, 1000000, 1000001, 1000000, 1000001.3, 1000001.1, 1000000, 1000001},
      {1e12 + 0.001, -1e12, 1e12 + 0.004, -1e12, 1e12 + 0.004, -1e12 + 0.002, 1e12 + 0.002, -1e12 + 0.001},
      {0, 0, 4e-150, 0, 4e-150, 2e-150, 0, 2e-150},
      {1e300, 1e300, 1.6e301, 1e300, 1e300, 3.1e301},
      {0, 0, 1, 0, 0.5, 1e-12},
      {0, 0, 1, 0, 2, -1e-13, 2, 2, 0, 2},
      {0, 0, 6, 0, 6, 6, 4, 6, 4, 2, 2, 2, 2, 6, 0, 6},
  };
  for (const std::vector<double>& f : figures) {
    for (const std::string_view key :
         {"polygon_area", "polygon_centroid", "polygon_interior_angles", "polygon_is_convex", "pick_lattice_points"}) {
      EXPECT_EQ(reply_of(key, points(f), false), reply_of(key, points(f), true)) << key;
    }
  }
  for (const std::int64_t n : {3, 4, 6, 7, 13, 200}) {
    for (const double side : {1.0, 0.1, 4e-200, 3e150}) {
      const ProcedureInputs inputs = [&] {
        ProcedureInputs in;
        in.emplace("n", BoundValue{n});
        in.emplace("side", BoundValue{side});
        return in;
      }();
      EXPECT_EQ(reply_of("regular_polygon_measures", inputs, false), reply_of("regular_polygon_measures", inputs, true));
      EXPECT_EQ(reply_of("regular_polygon_angles", inputs, false), reply_of("regular_polygon_angles", inputs, true));
    }
  }
}

// The regular polygon's angles are rational in degrees: each is shown as its
// rational's nearest double to 12 digits, for every n.
TEST(RegularPolygonAngles, EachAngleIsItsRationalRounded) {
  for (std::int64_t n = 3; n <= 1000; ++n) {
    ProcedureInputs inputs;
    inputs.emplace("n", BoundValue{n});
    const ProcedureResult r = dispatch_capability("regular_polygon_angles", inputs);
    const mpq_class interior((n - 2) * 180, n), exterior(360, n);
    EXPECT_EQ(shown_number(r, "interior_angle"), rounded_to_12_digits(nearest(mpq_class(interior)))) << n;
    EXPECT_EQ(shown_number(r, "exterior_angle"), rounded_to_12_digits(nearest(mpq_class(exterior)))) << n;
  }
}

// The counts are decisions: a count off by one is refused whatever the
// check makes of it, and so is a wrong word.
TEST(PolygonShown, WrongCountsAndWordsAreRefused) {
  const auto pick = [](std::int64_t boundary, std::int64_t interior) {
    return judged_residual("pick_lattice_points", points({0, 0, 4, 0, 0, 6}),
                           py_dict_new({{py_str_new("area"), PyValue::from_float(12.0)},
                                        {py_str_new("boundary_points"), PyValue::from_int(boundary)},
                                        {py_str_new("interior_points"), PyValue::from_int(interior)}}));
  };
  EXPECT_EQ(pick(12, 7), 0.0);
  EXPECT_GT(pick(13, 7), 1e-9);
  EXPECT_GT(pick(12, 6), 1e-9);
  const auto angles = [](std::int64_t reflex) {
    return judged_residual("polygon_interior_angles", points({0, 0, 2, 0, 2, 2, 1, 1, 0, 2}),
                           py_dict_new({{py_str_new("angles"), float_list({90, 90, 45, 270, 45})},
                                        {py_str_new("angle_sum"), PyValue::from_float(540.0)},
                                        {py_str_new("reflex_vertices"), PyValue::from_int(reflex)}}));
  };
  EXPECT_EQ(angles(1), 0.0);
  EXPECT_GT(angles(0), 1e-9);
  const auto convex = [](std::string_view word) {
    return judged_residual("polygon_is_convex", points({0, 0.1, 0.1, 0.2, 0.2, 0.3, 0.2, 1, 0, 1}),
                           py_dict_new({{py_str_new("convex"), py_str_new(word)}}));
  };
  EXPECT_EQ(convex("yes"), 0.0);
  EXPECT_GT(convex("no"), 1e-9);
}

// ---- the call rules, for a capability whose one parameter is points ----

// Figures whose float check fails on the right answer (cancelling
// trapezoids far out, moments of a needle, cosines of edges that keep few
// digits): the check's relation on the exact values passes it, with the
// residual 0.0, and refuses the same answer with every value its formulas
// give shifted by 2^-20 of itself.
TEST(PolygonShown, TheChecksRelationsDecideWhereTheirFloatChecksFail) {
  struct Case {
    std::string_view key;
    std::vector<double> points;
    std::string outputs;
  };
  const std::vector<Case> cases{
      {"polygon_area",
       {-3.622689252417108e+73, 1.3730309536624138e-30, 9.411840033557786e-116, -2.1221609359523622e-288,
        -8.186190419926929e+151, 7.4452796744622e+128},
       R"(area=1.3485967329e+202 perimeter=1.63723808399e+152 orientation="counterclockwise")"},
      {"polygon_centroid",
       {9.662886017599295, -3.0149000614259016, -2.1295442459483009, 4.034663966318918, -1.7105056640511158,
        3.784160953185906, -2.475426249798751, 4.241433671773585},
       "cx=1.90744031879 cy=1.621337745"},
      {"polygon_centroid",
       {1e+51, 1e-257, 1.000000001e+110, 1e-70, 1.000000001e+133, 1.000000001e-204, 9.999999999999999e+298,
        1.0000000010000002e+143},
       "cx=3.33333333333e+298 cy=3.33333333667e+142"},
      {"polygon_interior_angles",
       {-1e12, -1e12, -999999999996.0, -1e12, -999999999996.0, -999999999996.0, -1e12, -999999999996.0},
       "angles=[90.0,90.0,90.0,90.0] angle_sum=360.0 reflex_vertices=0"},
      {"polygon_interior_angles",
       {1000000.0, 1000000.0, 1000000.004, 1000000.0, 1000000.004, 1000000.001, 1000000.001, 1000000.001,
        1000000.001, 1000000.003, 1000000.0, 1000000.003},
       "angles=[90.0,90.0,90.0,270.0,90.0,90.0] angle_sum=720.0 reflex_vertices=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.outputs);
    const Shown plain = run(c.key, points(c.points));
    EXPECT_EQ(plain.outputs, c.outputs);
    EXPECT_EQ(plain.residual, 0.0);
    shown_switches.plant_formula = true;
    const Shown planted = run(c.key, points(c.points));
    shown_switches.plant_formula = false;
    EXPECT_GT(planted.residual, 1e-9) << planted.outputs;
  }
}

TEST(PolygonBinding, CallRulesOfAOneParameterCapability) {
  const BinderParam params[] = {"points"};
  const PyValue square = py_list_from_floats(std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1});
  const auto message = [&](std::vector<PyValue> args, std::vector<PyPair> kwargs) {
    PyResult r =
        bind_call(params, solve_with<polygon_area>, py_tuple_new(std::move(args)), py_dict_new(std::move(kwargs)));
    return r.is_error() ? r.error().message : std::string("bound");
  };
  EXPECT_EQ(message({}, {{py_str_new("points"), square}}), "bound");
  EXPECT_EQ(message({}, {{py_str_new("points"), square}, {py_str_new("side"), square}}),
            "fn() got an unexpected keyword argument");
  EXPECT_EQ(message({}, {{py_str_new("side"), square}}), "fn() missing argument points");
  EXPECT_EQ(message({square}, {{py_str_new("points"), square}}), "fn() got an unexpected keyword argument");
  EXPECT_EQ(message({square, square}, {}), "fn() takes fewer positional arguments");
}

}  // namespace
}  // namespace merido
