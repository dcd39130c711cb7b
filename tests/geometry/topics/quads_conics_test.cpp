#include "geometry/topics/quads_conics.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <cmath>
#include <string>
#include <vector>

#include "engine/runtime/pyjson.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/model/dispatch.hpp"
#include "geometry/frame/frame.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/seed_support.hpp"
#include "tests/support/shown_support.hpp"

namespace merido {
namespace {

using capability_test::expect_relation_decides;

using frame::num;
using frame::result_dict;

ProcedureInputs numbers(std::initializer_list<std::pair<const char*, double>> values) {
  ProcedureInputs inputs;
  for (const auto& [name, x] : values) inputs.emplace(name, BoundValue{x});
  return inputs;
}

ProcedureInputs conic(double a, double b, double c, double d, double e, double f) {
  return numbers({{"A", a}, {"B", b}, {"C", c}, {"D", d}, {"E", e}, {"F", f}});
}

// The residual of a computed result; -1 when nothing was computed (no
// residual of these checks is negative).
double residual(std::string_view key, const ProcedureInputs& inputs) {
  const ProcedureResult r = dispatch_capability(key, inputs);
  if (const auto* c = std::get_if<ProcedureComputed>(&r)) return c->residual;
  return -1.0;
}

std::string describe(const ProcedureInputs& inputs) {
  std::string out;
  for (const auto& [name, value] : inputs) out += name + "=" + std::to_string(std::get<double>(value.value)) + " ";
  return out;
}




TEST(QuadsConics, ResidualsOfTheOtherRoutes) {
  // Sizes from the worked examples and edge cases of each capability; the
  // rounding to 12 digits is all that separates the routes unless a row says
  // the check cancels.
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    double low, high;
  } rows[] = {
      {"trapezoid_measures", numbers({{"a", 6.0}, {"b", 10.0}, {"height", 4.0}}), 0.0, 0.0},
      // The sum 0.30000000000000004 makes the outputs round.
      {"trapezoid_measures", numbers({{"a", 0.1}, {"b", 0.2}, {"height", 3.0}}), 5e-17, 6e-17},
      // Pair 3, the squared diagonal, dominates.
      {"rectangle_measures", numbers({{"length", 8.0}, {"width", 5.0}}), 7e-13, 7.5e-13},
      {"rectangle_measures", numbers({{"length", 6.0}, {"width", 8.0}}), 0.0, 0.0},
      {"rhombus_measures", numbers({{"d1", 6.0}, {"d2", 8.0}}), 0.0, 0.0},
      // The perimeter from the unrounded side against four times the rounded one.
      {"rhombus_measures", numbers({{"d1", 7.0}, {"d2", 8.0}}), 9e-13, 1.1e-12},
      {"sector_measures", numbers({{"radius", 6.0}, {"angle", 60.0}}), 2e-12, 2.2e-12},
      {"sector_measures", numbers({{"radius", 1.0}, {"angle", 360.0}}), 6e-14, 7e-14},
      // 1 - cos of a small angle cancels in floats: the check takes it rounded
      // once, which leaves only the rounding of the outputs (the float
      // difference once scored 1.06e-10 here, all of it its own error).
      {"sector_measures", numbers({{"radius", 1000.0}, {"angle", 0.01}}), 2.2e-12, 2.4e-12},
      {"sector_measures", numbers({{"radius", 10000.0}, {"angle", 0.01}}), 2.4e-12, 2.5e-12},
      {"circular_segment", numbers({{"radius", 10.0}, {"angle", 60.0}}), 3.2e-12, 3.4e-12},
      {"circular_segment", numbers({{"radius", 1000.0}, {"angle", 0.01}}), 4e-13, 5e-13},
      {"circular_segment", numbers({{"radius", 10000.0}, {"angle", 0.01}}), 2.4e-12, 2.5e-12},
      {"ellipse_perimeter", numbers({{"a", 2.0}, {"b", 2.0}}), 3.2e-12, 3.3e-12},
      {"ellipse_perimeter", numbers({{"a", 5.0}, {"b", 3.0}}), 9e-13, 1.1e-12},
      // 4096 angles over the turn are too few at the smallest axis ratios;
      // the second look, 4096 over a quarter turn, follows the ends.
      {"ellipse_perimeter", numbers({{"a", 1000.0}, {"b", 1.0}}), 1.1e-12, 1.2e-12},
      {"ellipse_perimeter", numbers({{"a", 1.0}, {"b", 0.0015}}), 8.3e-10, 8.5e-10},
      {"conic_classify", conic(1, 0, 4, 0, 0, -4), 0.0, 0.0},
  };
  for (const auto& row : rows) {
    const double r = residual(row.key, row.inputs);
    EXPECT_GE(r, row.low) << row.key << " " << describe(row.inputs);
    EXPECT_LE(r, row.high) << row.key << " " << describe(row.inputs);
  }
}

// "Refused <message>", or a word that no refusal reads.
std::string refusal_of(const ProcedureResult& r) {
  if (const auto* refused = std::get_if<ProcedureRefused>(&r)) return "Refused " + refused->message;
  return "not refused";
}

TEST(QuadsConics, OverflowInsideTheChecks) {
  // A measure beyond the largest float is refused with the inputs that keep
  // it in range.
  EXPECT_EQ(refusal_of(dispatch_capability("trapezoid_measures", numbers({{"a", 1e10}, {"b", 1e10}, {"height", 1e300}}))),
            "Refused a, b and height: the area exceeds the largest float (about 1.8e308); give a height times a + b "
            "up to 3.5e308");
  EXPECT_EQ(refusal_of(dispatch_capability("rectangle_measures", numbers({{"length", 1e200}, {"width", 1e200}}))),
            "Refused length and width: the area exceeds the largest float (about 1.8e308); give a length and a width "
            "up to 1.3e154");
  EXPECT_EQ(refusal_of(dispatch_capability("rectangle_measures", numbers({{"length", 1e308}, {"width", 1e-10}}))),
            "Refused length and width: the perimeter exceeds the largest float (about 1.8e308); give a length and a "
            "width up to 1.3e154");
  EXPECT_EQ(refusal_of(dispatch_capability("rhombus_measures", numbers({{"d1", 1e200}, {"d2", 1e200}}))),
            "Refused d1 and d2: the area exceeds the largest float (about 1.8e308); give diagonals up to 1.8e154");
  // Areas that are floats although the squares in the checks overflow: the
  // checks compare at a scale where the squares stay floats.
  EXPECT_LE(residual("rectangle_measures", numbers({{"length", 1e154}, {"width", 1e154}})), 1e-11);
  EXPECT_LE(residual("rectangle_measures", numbers({{"length", 1.3e154}, {"width", 1.3e154}})), 1e-11);
  EXPECT_LE(residual("rhombus_measures", numbers({{"d1", 1.5e154}, {"d2", 1e154}})), 1e-11);
  EXPECT_EQ(refusal_of(dispatch_capability("ellipse_perimeter", numbers({{"a", 1e200}, {"b", 1e200}}))),
            "Refused a and b: the area exceeds the largest float (about 1.8e308); give semi-axes whose product is "
            "up to 5.7e307");
  // Squares that overflow in the turn's rule: the second look takes the
  // semi-axes and the outputs scaled by a power of two.
  EXPECT_LE(residual("ellipse_perimeter", numbers({{"a", 2e155}, {"b", 2e152}})), 1e-11);
  EXPECT_LE(residual("ellipse_perimeter", numbers({{"a", 7.5e153}, {"b", 7.5e153}})), 1e-11);
}

TEST(QuadsConics, RefusalsInTheirOrder) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    std::string message;
  } rows[] = {
      {"trapezoid_measures", numbers({{"a", 1.0}, {"b", -1.0}, {"height", 0.0}}), "b must be positive"},
      {"trapezoid_measures", numbers({{"a", NAN}, {"b", -1.0}, {"height", 0.0}}), "a must be a finite number"},
      {"rectangle_measures", numbers({{"length", 0.0}, {"width", -1.0}}), "length must be positive"},
      {"rectangle_measures", numbers({{"length", 3.0}, {"width", INFINITY}}), "width must be a finite number"},
      {"rhombus_measures", numbers({{"d1", -0.0}, {"d2", NAN}}), "d1 must be positive"},
      {"sector_measures", numbers({{"radius", 0.0}, {"angle", 400.0}}), "radius must be positive"},
      {"sector_measures", numbers({{"radius", 1.0}, {"angle", NAN}}), "angle must be a finite number"},
      {"sector_measures", numbers({{"radius", 1.0}, {"angle", 360.0000000001}}),
       "the central angle must be between 0 and 360 degrees"},
      {"sector_measures", numbers({{"radius", 1.0}, {"angle", -0.0}}),
       "the central angle must be between 0 and 360 degrees"},
      {"circular_segment", numbers({{"radius", 1.0}, {"angle", 360.0}}),
       "the central angle must be between 0 and 360 degrees (exclusive)"},
      {"circular_segment", numbers({{"radius", INFINITY}, {"angle", 60.0}}), "radius must be a finite number"},
      // Every coefficient is tested for finiteness before the all-zero test.
      {"conic_classify", conic(0, 0, 0, 1, 1, NAN), "F must be a finite number"},
      {"conic_classify", conic(-0.0, 0, -0.0, 1, 1, 1), "A, B and C are all 0: the equation is not quadratic"},
      {"ellipse_perimeter", numbers({{"a", -1.0}, {"b", 0.0}}), "a must be positive"},
      {"ellipse_perimeter", numbers({{"a", 0.0009999999}, {"b", 1.0}}), "the axis ratio must be at least 0.001"},
  };
  for (const auto& row : rows) {
    const ProcedureResult r = dispatch_capability(row.key, row.inputs);
    ASSERT_TRUE(std::holds_alternative<ProcedureRefused>(r)) << row.key << " " << row.message;
    EXPECT_EQ(std::get<ProcedureRefused>(r).message, row.message) << row.key;
  }
  // A ratio of exactly 0.001 is accepted (then rejected by the check, above).
  EXPECT_TRUE(std::holds_alternative<ProcedureComputed>(
      dispatch_capability("ellipse_perimeter", numbers({{"a", 1000.0}, {"b", 1.0}}))));
  // A missing input is a binding error: nothing computed.
  EXPECT_TRUE(std::holds_alternative<ProcedureNotComputed>(
      dispatch_capability("conic_classify", numbers({{"A", 1.0}, {"B", 0.0}, {"C", 4.0}, {"D", 0.0}, {"E", 0.0}}))));
  EXPECT_TRUE(std::holds_alternative<ProcedureNotComputed>(
      dispatch_capability("trapezoid_measures", numbers({{"a", 6.0}, {"b", 10.0}}))));
}

TEST(QuadsConics, ConicDecisionTable) {
  // Every row of the classification's decision table; the check, which takes
  // the centre route, must reach the same word (residual 0.0).
  const struct {
    double a, b, c, d, e, f;
    const char* word;
  } rows[] = {
      {1, 0, 4, 0, 0, -4, "ellipse"},     // delta 4, det -16
      {1, 0, -1, 2, 0, -3, "hyperbola"},  // centre (-1, 0), Fc -4
      {2, 0, 2, -4, 8, -1, "circle"},
      {2, 0, 3, -4, 8, -1, "ellipse"},
      {1, 0, 1, 0, 0, 1, "empty"},     // (A + C) det = 2
      {-1, 0, -1, 0, 0, -1, "empty"},  // det -1, A + C = -2
      {1, 0, 1, 0, 0, -1, "circle"},
      {1, 1, 1, 0, 0, -1, "ellipse"},  // A equals C but B is not 0
      {1, 1, 1, 0, 0, 1, "empty"},
      {1, 0, 1, 0, 0, 0, "degenerate"},   // a single point
      {1, 0, -1, 0, 0, 0, "degenerate"},  // two crossing lines
      {1, 2, 1, 0, 0, 0, "degenerate"},   // a double line
      {0, 0, 1, 0, 0, 1, "degenerate"},   // no real points, zero determinant
      {0, 0, 1, 1, 0, 0, "parabola"},     // y^2 + x = 0
      {1, 2, 1, 1, 0, 0, "parabola"},     // x^2 + 2xy + y^2 + x = 0
      {1, 3, 1, 1, 0, 0, "hyperbola"},    // x^2 + 3xy + y^2 + x = 0
      {0, 1, 0, 0, 0, -1, "hyperbola"},   // xy = 1
      // Exact on the written decimals: 1/10 * 9/10 - (6/10)^2 / 4 is 0, while
      // the doubles leave about 1.4e-17.
      {0.1, 0.6, 0.9, 1, 0, 0, "parabola"},
      {0.1, 0.6, 0.9, 0, 0, 0, "degenerate"},
      {0.3, 0, 0.30000000000000004, 0, 0, -1, "ellipse"},
  };
  for (const auto& row : rows) {
    const PyResult word =
        classify_conic(num(row.a), num(row.b), num(row.c), num(row.d), num(row.e), num(row.f));
    ASSERT_TRUE(word.has_value()) << row.word;
    EXPECT_EQ(word.value().as_str(), row.word)
        << row.a << " " << row.b << " " << row.c << " " << row.d << " " << row.e << " " << row.f;
    EXPECT_EQ(residual("conic_classify", conic(row.a, row.b, row.c, row.d, row.e, row.f)), 0.0) << row.word;
  }
  // Ints and Fractions are classified as they are (the check reads the
  // inputs dict only by key).
  EXPECT_EQ(classify_conic(frame::integer(1), frame::integer(0), frame::integer(1), frame::integer(0),
                           frame::integer(0), frame::integer(-1))
                .value()
                .as_str(),
            "circle");
}

TEST(QuadsConics, ConicCheckJudgesTheWord) {
  const PyValue inputs = result_dict({{"A", num(1)}, {"B", num(0)}, {"C", num(4)}, {"D", num(0)}, {"E", num(0)},
                                      {"F", num(-4)}});
  const PyValue right = check_conic_classify(inputs, result_dict({{"type", frame::text("ellipse")}})).value();
  ASSERT_TRUE(right.is_bool());
  EXPECT_TRUE(right.as_bool());
  const PyValue wrong = check_conic_classify(inputs, result_dict({{"type", frame::text("circle")}})).value();
  ASSERT_TRUE(wrong.is_bool());
  EXPECT_FALSE(wrong.as_bool());
  // A missing output is a Key error, which the runner scores 1.0.
  const PyResult missing = check_conic_classify(inputs, result_dict({}));
  ASSERT_TRUE(missing.is_error());
  EXPECT_EQ(missing.error().kind, PyErrorKind::Key);
}

TEST(QuadsConics, SegmentSeriesBelowTheThreshold) {
  // angle 5.729577951308232 gives theta == 0.1 exactly and takes theta - sin;
  // the next smaller double takes the series. The raw areas are compared with
  // the two formulas in plain doubles.
  const auto raw_area = [](double angle) {
    const PyValue result = circular_segment(num(1.0), num(angle)).value();
    return frame::item(result, "area").value().as_float();
  };
  const double at = 5.729577951308232;
  const double theta = at * 0.017453292519943295;
  ASSERT_EQ(theta, 0.1);
  EXPECT_EQ(raw_area(at), 1.0 * 1.0 * (theta - std::sin(theta)) / 2);
  const double below = std::nextafter(at, 0.0);
  const double t = below * 0.017453292519943295;
  ASSERT_LT(t, 0.1);
  const double series = (((std::pow(t, 3) / 6 - std::pow(t, 5) / 120) + std::pow(t, 7) / 5040) -
                         std::pow(t, 9) / 362880) + std::pow(t, 11) / 39916800;
  EXPECT_EQ(raw_area(below), 1.0 * 1.0 * series / 2);
  // Where theta - sin(theta) is exactly 0.0 the series still gives the area.
  const double tiny = 1e-6 * 0.017453292519943295;
  ASSERT_EQ(tiny - std::sin(tiny), 0.0);
  const ProcedureResult r = dispatch_capability("circular_segment", numbers({{"radius", 1.0}, {"angle", 1e-6}}));
  EXPECT_EQ(std::get<ProcedureComputed>(r).outputs[0].value.number_as_f64(), 4.43048077851e-25);
}

TEST(QuadsConics, RelationsDecideChordsNearAFullTurnAndSquaresBeyondTheFloats) {
  // Near a full turn the floats of theta miss the chord's digits of a large
  // circle, and beyond 1.3e154 the radius has no float square: the float
  // checks fail on the right values, and the relations on the exact values
  // pass them.
  for (const std::string_view key : {"sector_measures", "circular_segment"}) {
    expect_relation_decides(key, numbers({{"radius", 1e12}, {"angle", 359.999999999999}}));
    expect_relation_decides(key, numbers({{"radius", 1e155}, {"angle", 1e-10}}));
  }
  expect_relation_decides("sector_measures", numbers({{"radius", 1e12}, {"angle", 360.0}}));
}

TEST(QuadsConics, ChordsNearAFullTurn) {
  // Within a degree below 360 the chord 2 r sin(theta / 2) of the angle's
  // radians keeps only the digits that the roundings of theta and of the
  // angle leave: the chord shown is the one on the angle's decimal, its half
  // angle reduced exactly. `good` is 2 sin((360 - angle) pi / 360) at 40
  // digits (mpmath, on the decimal as written), rounded to 12; the formula on
  // theta gave 1.74532945942e-9, 1.74532925246e-7 and 1.74529508765e-11 for
  // the first three (the checks judge so small a chord against the radius).
  const struct {
    double angle, good;
  } rows[] = {
      {359.9999999, 1.74532925199e-9},   {359.99999, 1.74532925199e-7}, {359.999999999, 1.74532925199e-11},
      {359.5, 0.00872661856949},         {359.0000001, 0.0174530692515},
  };
  const auto chord_of = [](const ProcedureResult& r) {
    for (const ProcedureOutput& o : std::get<ProcedureComputed>(r).outputs) {
      if (o.name == "chord") return *o.value.number_as_f64();
    }
    return -1.0;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.angle);
    const ProcedureInputs inputs = numbers({{"radius", 1.0}, {"angle", row.angle}});
    EXPECT_EQ(chord_of(dispatch_capability("sector_measures", inputs)), row.good);
    EXPECT_EQ(chord_of(dispatch_capability("circular_segment", inputs)), row.good);
  }
}

TEST(QuadsConics, TinyAnglesOnHugeCirclesAndFullTurnsOnLargeOnes) {
  const auto text_of = [](const char* key, double radius, double angle) {
    return capability_test::result_text(dispatch_capability(key, numbers({{"radius", radius}, {"angle", angle}})));
  };
  // theta = 3.9e-275: theta^3 / 6 and sin(theta / 4)^2 underflow to 0.0 in
  // floats, the area r^2 theta^3 / 12 and the height r theta^2 / 8 do not
  // (4.92234760806e-209 and 1.89588662806e-242 by mpmath; both were shown as
  // 0.0). Near 2^-1074 theta^3 kept a few digits: 2.59605455154e-13, not
  // 2.59348098552e-13.
  EXPECT_EQ(text_of("circular_segment", 1e308, 2.2313813948332676e-273),
            "Computed area=4.92234760806e-209 chord=3.89449522076e+33 height=1.89588662806e-242 "
            "arc_length=3.89449522076e+33");
  EXPECT_EQ(text_of("circular_segment", 1.5e154, 1.3758153369128729e-105).substr(0, 31),
            "Computed area=2.59605455154e-13");
  // A full turn and one just short of it on a large circle: a full turn's
  // chord is 0 (the float sine of 2 pi's half gave 423489758.055 here), and
  // the answers near it are shown.
  EXPECT_EQ(text_of("sector_measures", 1.7290281506053761e+24, 360.0),
            "Computed arc_length=1.08638042716e+25 sector_area=9.39191170412e+48 chord=0.0");
  EXPECT_EQ(text_of("sector_measures", 4.3674586695150235e+24, 359.9999999998984).substr(0, 8), "Computed");
  EXPECT_EQ(text_of("circular_segment", 1.7463339981860807e+41, 359.99999996843627).substr(0, 8), "Computed");
}

TEST(QuadsConics, SegmentCheckWorksInRadians) {
  // The check step converts the input angle; the function value itself takes
  // radians, so handing it degrees makes every pair disagree.
  const PyValue outputs = result_dict({{"area", num(0.285398163397)},
                                       {"chord", num(1.41421356237)},
                                       {"height", num(0.292893218813)},
                                       {"arc_length", num(1.57079632679)}});
  const PyValue inputs = result_dict({{"radius", num(1.0)}, {"angle", num(90.0)}});
  const double step = circular_segment_check_step(inputs, outputs).value().as_float();
  EXPECT_LT(step, 1e-11);

  const PyValue check = make_check_circular_segment(outputs);
  const std::array<PyValue, 2> radians{num(1.0), num(1.5707963267948966)};
  EXPECT_EQ(py_call(check, radians).value().as_float(), step);
  const std::array<PyValue, 2> degrees{num(1.0), num(90.0)};
  EXPECT_GT(py_call(check, degrees).value().as_float(), 0.5);
}

TEST(QuadsConics, WorkCountsFollowTheWrittenOperations) {
  // Each + - * / < <= is one unit of work; ** and == are free. The counts
  // are those of the written procedures, step by step.
  const struct {
    const char* what;
    std::uint64_t expected;
    PyResult (*run)();
  } rows[] = {
      // 3 positivity tests; +, *, / for the area; +, / for the midsegment.
      {"trapezoid 6 10 4", 8, [] { return trapezoid_measures(num(6), num(10), num(4)); }},
      // 2 positivity tests; *; +, *; hypot is free.
      {"rectangle 8 5", 5, [] { return rectangle_measures(num(8), num(5)); }},
      // delta 4 operations, det 22, then 0 < delta, A + C, * det, 0 < that.
      {"conic worked example", 4 + 22 + 4, [] { return conic_classify(num(1), num(0), num(4), num(0), num(0), num(-4)); }},
      // 2 tests, max and min, the ratio test (/ <), m (/ -), 1 - m, m / 2:
      // 10; each iteration 10; E 4, perimeter 2, area 2: 8.
      {"ellipse 2 2: one iteration", 10 + 10 + 8, [] { return ellipse_perimeter(num(2), num(2)); }},
      {"ellipse 5 3: left in iteration 5", 10 + 50 + 8, [] { return ellipse_perimeter(num(5), num(3)); }},
      // The means settle one unit in the last place apart: all 40 run.
      {"ellipse 1 0.006: 40 iterations", 10 + 400 + 8, [] { return ellipse_perimeter(num(1), num(0.006)); }},
  };
  for (const auto& row : rows) {
    const std::uint64_t before = work_count();
    const PyResult r = row.run();
    const std::uint64_t used = work_count() - before;
    ASSERT_TRUE(r.has_value()) << row.what;
    EXPECT_EQ(used, row.expected) << row.what;
  }
}

TEST(QuadsConics, OutputsKeepTheirOrder) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    std::vector<std::string> names;
  } rows[] = {
      {"trapezoid_measures", numbers({{"a", 6.0}, {"b", 10.0}, {"height", 4.0}}), {"area", "midsegment"}},
      {"rectangle_measures", numbers({{"length", 8.0}, {"width", 5.0}}), {"area", "perimeter", "diagonal"}},
      {"rhombus_measures", numbers({{"d1", 6.0}, {"d2", 8.0}}), {"area", "side", "perimeter"}},
      {"sector_measures", numbers({{"radius", 6.0}, {"angle", 60.0}}), {"arc_length", "sector_area", "chord"}},
      {"circular_segment", numbers({{"radius", 10.0}, {"angle", 60.0}}), {"area", "chord", "height", "arc_length"}},
      {"conic_classify", conic(1, 0, 4, 0, 0, -4), {"type"}},
      {"ellipse_perimeter", numbers({{"a", 5.0}, {"b", 3.0}}), {"perimeter", "area"}},
  };
  for (const auto& row : rows) {
    const ProcedureResult r = dispatch_capability(row.key, row.inputs);
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << row.key;
    std::vector<std::string> names;
    for (const ProcedureOutput& o : std::get<ProcedureComputed>(r).outputs) names.push_back(o.name);
    EXPECT_EQ(names, row.names) << row.key;
  }
}

TEST(QuadsConics, ShownValuesAreTheExactValuesDigits) {
  // References on the decimals as written, by mpmath at 60 digits
  // (tests/e2e/exact_values/check_quads.py: sines of degrees by sinpi on the
  // angle reduced exactly, the ellipse's perimeter by the complete elliptic
  // integral), rounded once to a double.
  using capability_test::ReferenceCase;
  const ReferenceCase rows[] = {
      // A full turn's chord is 0; the float sine of pi gave 2.44929359829e-16.
      {"sector_measures", numbers({{"radius", 1.0}, {"angle", 360.0}}),
       {{"arc_length", 6.283185307179586}, {"sector_area", 3.141592653589793}, {"chord", 0.0}}, {}, "full turn"},
      {"sector_measures", numbers({{"radius", 6.0}, {"angle", 90.000000000001}}),
       {{"arc_length", 9.424777960769484}, {"sector_area", 28.274333882308454}, {"chord", 8.485281374238644}}, {},
       "a quarter turn and 1e-12"},
      {"sector_measures", numbers({{"radius", 0.001}, {"angle", 179.99999999999}}),
       {{"arc_length", 0.0031415926535896185}, {"sector_area", 1.5707963267948094e-06}, {"chord", 0.002}}, {},
       "a half turn less 1e-11"},
      {"circular_segment", numbers({{"radius", 2.5}, {"angle", 269.999999}}),
       {{"area", 17.851215509160618}, {"chord", 3.5355339367860914}, {"height", 4.267766937539692},
        {"arc_length", 11.780972407328493}},
       {}, "three quarter turns less 1e-6"},
      // theta - sin theta of 1e-6 degrees cancels to about a 1e-25 part.
      {"circular_segment", numbers({{"radius", 1.0}, {"angle", 1e-6}}),
       {{"area", 4.43048077850649e-25}, {"chord", 1.7453292519943295e-08}, {"height", 3.8077177473338576e-17},
        {"arc_length", 1.7453292519943295e-08}},
       {}, "a tiny angle"},
      // theta - sin theta by its difference at 5 degrees, by its series just
      // below.
      {"circular_segment", numbers({{"radius", 3.0}, {"angle", 5.0}}),
       {{"area", 0.0004982393342623738}, {"chord", 0.261716324192016}, {"height", 0.002855335254426713},
        {"arc_length", 0.26179938779914946}},
       {}, "5 degrees"},
      {"circular_segment", numbers({{"radius", 3.0}, {"angle", 4.99999}}),
       {{"area", 0.0004982363455912174}, {"chord", 0.26171580109158943}, {"height", 0.0028553238349092167},
        {"arc_length", 0.26179886420037385}},
       {}, "just below 5 degrees"},
      {"circular_segment", numbers({{"radius", 1.0}, {"angle", 359.9999999}}),
       {{"area", 3.141592653589793}, {"chord", 1.7453292519943295e-09}, {"height", 2.0},
        {"arc_length", 6.283185305434257}},
       {}, "a full turn less 1e-7"},
      {"ellipse_perimeter", numbers({{"a", 5.0}, {"b", 3.0}}),
       {{"perimeter", 25.526998863398127}, {"area", 47.1238898038469}}, {}, "worked example"},
      {"ellipse_perimeter", numbers({{"a", 1000.0}, {"b", 1.0}}),
       {{"perimeter", 4000.015588104688}, {"area", 3141.5926535897934}}, {}, "the smallest axis ratio"},
      {"ellipse_perimeter", numbers({{"a", 1.0}, {"b", 0.0015}}),
       {{"perimeter", 4.000033248656233}, {"area", 0.00471238898038469}}, {}, "a thin ellipse"},
      {"ellipse_perimeter", numbers({{"a", 0.1}, {"b", 0.3}}),
       {{"perimeter", 1.3364893220555258}, {"area", 0.0942477796076938}}, {}, "the larger axis second"},
      // The float sum 3.2 + 7.0951e-7 leaves the 12th digit of the tie
      // 1.600000354755 on the wrong side; the exact value is the tie.
      {"trapezoid_measures", numbers({{"a", 3.2}, {"b", 7.095099999999999e-07}, {"height", 4.84144e-39}}),
       {{"area", 7.746305717525047e-39}, {"midsegment", 1.600000354755}}, {}, "a tie in the 13th digit"},
      {"rectangle_measures", numbers({{"length", 0.1}, {"width", 0.3}}),
       {{"area", 0.03}, {"perimeter", 0.8}, {"diagonal", 0.31622776601683794}}, {}, "decimals"},
      {"rhombus_measures", numbers({{"d1", 0.1}, {"d2", 0.2}}),
       {{"area", 0.01}, {"side", 0.11180339887498948}, {"perimeter", 0.4472135954999579}}, {}, "decimals"},
      // Decided on the decimals: 1/10 9/10 - (6/10)^2 / 4 is 0.
      {"conic_classify", conic(0.1, 0.6, 0.9, 1, 0, 0), {}, {{"type", frame::text("parabola")}}, "a parabola"},
      {"conic_classify", conic(0.1, 0.6, 0.9, 0, 0, 0), {}, {{"type", frame::text("degenerate")}}, "a double line"},
  };
  for (const ReferenceCase& row : rows) {
    EXPECT_TRUE(capability_test::expect_reference_answer(row)) << row.key << " " << row.text;
    EXPECT_EQ(capability_test::reply_of(row.key, row.inputs, true), capability_test::reply_of(row.key, row.inputs, false))
        << row.key << " " << row.text;
  }
  // A class the decimals do not have is refused.
  EXPECT_GT(capability_test::judged_residual("conic_classify", conic(0.1, 0.6, 0.9, 1, 0, 0),
                                             result_dict({{"type", frame::text("ellipse")}})),
            1e-9);
}

TEST(QuadsConics, ChordsAtAndBesideTheQuarterTurns) {
  // Angles k 90 +- 10^-j degrees: the chord 2 r sin(angle / 2) against the
  // sine of the half angle's decimal reduced exactly (mpfr_support), the
  // answers with and without the float certificate the same.
  const std::uint64_t seed = test::test_seed(68031);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  const double radii[] = {1.0, 6.0, 0.001, 2.5e-7, 123.456, 1e12};
  for (int k = 0; k <= 4; ++k) {
    for (const int j : {0, 1, 3, 6, 9, 12, 14}) {
      for (const int side : {-1, 1}) {
        const double angle = j == 0 ? 90.0 * k : 90.0 * k + side * std::pow(10.0, -j);
        if (!(angle > 0.0 && angle <= 360.0)) continue;
        const double r = radii[rng() % std::size(radii)];
        const std::string label = "angle " + std::to_string(angle) + " radius " + std::to_string(r);
        const ProcedureInputs inputs = numbers({{"radius", r}, {"angle", angle}});
        const double chord = test::times_turn(mpq_class(2 * test::decimal_rational(r)),
                                              mpq_class(test::decimal_rational(angle) / 2), true);
        for (const char* key : {"sector_measures", "circular_segment"}) {
          if (std::string_view(key) == "circular_segment" && angle == 360.0) continue;
          const ProcedureResult answer = dispatch_capability(key, inputs);
          ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(answer)) << key << " " << label;
          const auto& computed = std::get<ProcedureComputed>(answer);
          EXPECT_LE(computed.residual, 1e-9) << key << " " << label;
          EXPECT_EQ(capability_test::shown_output(computed, "chord"), rounded_to_12_digits(chord)) << key << " " << label;
          EXPECT_EQ(capability_test::reply_of(key, inputs, true), capability_test::reply_of(key, inputs, false))
              << key << " " << label;
        }
      }
    }
  }
}

}  // namespace
}  // namespace merido
