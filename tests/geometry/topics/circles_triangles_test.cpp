#include "geometry/topics/circles_triangles.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pyjson.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/model/dispatch.hpp"
#include "geometry/frame/check_runner.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/seed_support.hpp"
#include "tests/support/shown_support.hpp"

namespace merido {
namespace {

using capability_test::expect_relation_decides;

using capability_test::expect_reference_answer;
using capability_test::judged_residual;
using capability_test::outputs_text;
using capability_test::ReferenceCase;
using capability_test::reply_of;
using capability_test::residual_of;

ProcedureInputs numbers(std::initializer_list<std::pair<const char*, double>> values) {
  ProcedureInputs inputs;
  for (const auto& [name, x] : values) inputs.emplace(name, BoundValue{x});
  return inputs;
}

// The residual of a computed result; NaN when nothing was computed.
double residual(std::string_view key, const ProcedureInputs& inputs) {
  return residual_of(dispatch_capability(key, inputs));
}




TEST(CirclesAndAnnuli, ChecksTakeAnotherRoute) {
  // The two routes agree to rounding, and the check sees the rounded outputs.
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    double low, high;
  } rows[] = {
      {"circle_measures", numbers({{"radius", 3.0}}), 1e-12, 3e-12},
      {"annulus_area", numbers({{"outer", 5.0}, {"inner", 3.0}}), 5e-13, 1e-12},
      {"annulus_area", numbers({{"outer", 2.0}, {"inner", 1.0}}), 1e-14, 1e-13},
      // The difference of two areas near 3.1e12 and 3.1e16 loses digits (up
      // to 5.7e-9 of the area): the check passes it with what it kept, or
      // fails it, and the shown area, that of the decimals, is vouched for.
      {"annulus_area", numbers({{"outer", 1e6}, {"inner", 999999.0}}), 0.0, 1e-9},
      {"annulus_area", numbers({{"outer", 1e8}, {"inner", 99999999.0}}), 0.0, 1e-9},
      // The largest radius whose area is a float; a tiny one whose area
      // underflows to 0.0, as the check's does (the residual is the absolute
      // difference of the tiny circumferences, about 4e-313).
      {"circle_measures", numbers({{"radius", 7.5e153}}), 0.0, 3e-12},
      {"circle_measures", numbers({{"radius", 1e-300}}), 0.0, 1e-300},
  };
  for (const auto& row : rows) {
    const double r = residual(row.key, row.inputs);
    EXPECT_GE(r, row.low) << row.key;
    EXPECT_LE(r, row.high) << row.key;
  }
}

TEST(CirclesAndAnnuli, RefusalsInTheirOrder) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    std::string message;
  } rows[] = {
      {"circle_measures", numbers({{"radius", -0.0}}), "radius must be positive"},
      {"circle_measures", numbers({{"radius", INFINITY}}), "radius must be a finite number"},
      // pi r^2 overflows: the area does not exist in floats.
      {"circle_measures", numbers({{"radius", 1e200}}),
       "radius: the area exceeds the largest float (about 1.8e308); give a radius up to 7.5e153"},
      {"circle_measures", numbers({{"radius", 7.6e153}}),
       "radius: the area exceeds the largest float (about 1.8e308); give a radius up to 7.5e153"},
      {"annulus_area", numbers({{"outer", 0.0}, {"inner", NAN}}), "outer radius must be positive"},
      {"annulus_area", numbers({{"outer", 1.0}, {"inner", NAN}}), "inner radius must be a finite number"},
      {"annulus_area", numbers({{"outer", 2.0}, {"inner", 2.0}}),
       "the inner radius must be smaller than the outer radius"},
  };
  for (const auto& row : rows) {
    const ProcedureResult r = dispatch_capability(row.key, row.inputs);
    ASSERT_TRUE(std::holds_alternative<ProcedureRefused>(r)) << row.message;
    EXPECT_EQ(std::get<ProcedureRefused>(r).message, row.message);
  }
  // A missing input is a binding error: nothing computed.
  EXPECT_TRUE(std::holds_alternative<ProcedureNotComputed>(
      dispatch_capability("annulus_area", numbers({{"outer", 5.0}}))));
}

TEST(CirclesAndAnnuli, AreaIsPiTimesRTimesR) {
  // (pi r) r, not pi (r r): the two differ in the last bit for some radii,
  // though not after rounding to 12 digits.
  EXPECT_EQ(outputs_text(dispatch_capability("circle_measures", numbers({{"radius", 2.5}}))),
            "area=19.6349540849 circumference=15.7079632679 diameter=5.0");
}

// ---- triangles ----

TEST(TriangleClassify, WordsAreExactAndTheCheckAgreesExactly) {
  // Every accepted triple: the check reaches the same two words, a True that
  // the runner scores 0.0 (not the 1.0 of a plain float conversion of True).
  const struct {
    double a, b, c;
    const char* want;
  } rows[] = {
      {3, 4, 5, "by_sides=\"scalene\" by_angles=\"right\""},
      {5, 3, 4, "by_sides=\"scalene\" by_angles=\"right\""},
      {5, 5, 8, "by_sides=\"isosceles\" by_angles=\"obtuse\""},
      {7, 8, 9, "by_sides=\"scalene\" by_angles=\"acute\""},
      {4, 4, 5, "by_sides=\"isosceles\" by_angles=\"acute\""},
      {3, 5, 5, "by_sides=\"isosceles\" by_angles=\"acute\""},
      {2, 2, 2, "by_sides=\"equilateral\" by_angles=\"acute\""},
      {6, 5, 8, "by_sides=\"scalene\" by_angles=\"obtuse\""},
      // In doubles 0.5^2 + 1.2^2 - 1.3^2 is about -2.2e-16: obtuse.
      {0.5, 1.2, 1.3, "by_sides=\"scalene\" by_angles=\"right\""},
      // The exact square of the double nearest sqrt(2) exceeds 2.
      {1, 1, 1.4142135623730951, "by_sides=\"isosceles\" by_angles=\"obtuse\""},
  };
  for (const auto& row : rows) {
    const ProcedureResult r =
        dispatch_capability("triangle_classify", numbers({{"a", row.a}, {"b", row.b}, {"c", row.c}}));
    EXPECT_EQ(outputs_text(r), row.want) << row.a << " " << row.b << " " << row.c;
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r));
    EXPECT_EQ(std::get<ProcedureComputed>(r).residual, 0.0);
  }
}

TEST(TriangleClassify, WrongWordsOrAMissingWordAreRejected) {
  const ProcedureInputs inputs = numbers({{"a", 3.0}, {"b", 4.0}, {"c", 5.0}});
  const auto residual_for = [&](std::vector<std::pair<const char*, const char*>> words) {
    std::vector<PyPair> pairs;
    for (const auto& [k, v] : words) pairs.emplace_back(py_str_new(k), py_str_new(v));
    const ProcedureResult r = run_check(ResidualForm::PlainNumber, check_triangle_classify,
                                        py_dict_new(std::move(pairs)), inputs);
    return std::get<ProcedureComputed>(r).residual;
  };
  EXPECT_EQ(residual_for({{"by_sides", "scalene"}, {"by_angles", "right"}}), 0.0);
  EXPECT_EQ(residual_for({{"by_sides", "isosceles"}, {"by_angles", "right"}}), 1.0);
  EXPECT_EQ(residual_for({{"by_sides", "scalene"}, {"by_angles", "acute"}}), 1.0);
  // The side word is read only once the angle word agrees: a Key error, 1.0.
  EXPECT_EQ(residual_for({{"by_angles", "right"}}), 1.0);
  EXPECT_EQ(residual_for({{"by_sides", "scalene"}}), 1.0);
}

TEST(TriangleCevians, OutputsFollowTheSidesAsGiven) {
  const struct {
    double a, b, c;
    const char* want;
    double low, high;  // the check's residual
  } rows[] = {
      {3, 4, 5,
       "median_a=4.27200187266 median_b=3.60555127546 median_c=2.5 altitude_a=4.0 altitude_b=3.0 altitude_c=2.4 "
       "bisector_a=4.21637021356 bisector_b=3.35410196625 bisector_c=2.42436610693",
       1.5e-12, 2.5e-12},
      {5, 4, 3,
       "median_a=2.5 median_b=3.60555127546 median_c=4.27200187266 altitude_a=2.4 altitude_b=3.0 altitude_c=4.0 "
       "bisector_a=2.42436610693 bisector_b=3.35410196625 bisector_c=4.21637021356",
       1.5e-12, 2.5e-12},
      {13, 14, 15,
       "median_a=12.9711217711 median_b=12.1655250606 median_c=11.2361025271 altitude_a=12.9230769231 "
       "altitude_b=12.0 altitude_c=11.2 bisector_a=12.953773111 bisector_b=12.0933866224 bisector_c=11.2172706348",
       5e-12, 7e-12},
      // Isosceles: the three cevians to the base coincide.
      {4, 4, 5,
       "median_a=4.06201920232 median_b=4.06201920232 median_c=3.1224989992 altitude_a=3.903123749 "
       "altitude_b=3.903123749 altitude_c=3.1224989992 bisector_a=4.00616808385 bisector_b=4.00616808385 "
       "bisector_c=3.1224989992",
       0.0, 1e-11},
      // A thin triangle takes its lengths on the decimals of its sides (its
      // bisectors 0.001414212501713940 at 40 digits); the check's area from
      // the law of cosines cancels when the tiny angle lies between a and b,
      // and is then taken again with the sine factored.
      {1000, 1000, 0.001,
       "median_a=500.0 median_b=500.0 median_c=1000.0 altitude_a=0.001 altitude_b=0.001 altitude_c=1000.0 "
       "bisector_a=0.00141421250171 bisector_b=0.00141421250171 bisector_c=1000.0",
       0.5e-12, 1.5e-12},
      {0.001, 1000, 1000,
       "median_a=1000.0 median_b=500.0 median_c=500.0 altitude_a=1000.0 altitude_b=0.001 altitude_c=0.001 "
       "bisector_a=1000.0 bisector_b=0.00141421250171 bisector_c=0.00141421250171",
       0.5e-12, 1.5e-12},
      {100, 100, 0.01,
       "median_a=50.0000005 median_b=50.0000005 median_c=99.999999875 altitude_a=0.0099999999875 "
       "altitude_b=0.0099999999875 altitude_c=99.999999875 bisector_a=0.0141410750652 bisector_b=0.0141410750652 "
       "bisector_c=99.999999875",
       0.0, 1e-15},
      // Heron's product overflows (from 1e77) or underflows (1e-160), the
      // squares overflow (1e200) or underflow (1e-200): the lengths come from
      // the triangle scaled by a power of two, and the check, whose law of
      // cosines fails the same way, judges it at that scale. Every length of
      // an equilateral triangle of side s is s sqrt(3) / 2.
      {1e77, 1e77, 1e77,
       "median_a=8.66025403784e+76 median_b=8.66025403784e+76 median_c=8.66025403784e+76 altitude_a=8.66025403784e+76 "
       "altitude_b=8.66025403784e+76 altitude_c=8.66025403784e+76 bisector_a=8.66025403784e+76 "
       "bisector_b=8.66025403784e+76 bisector_c=8.66025403784e+76",
       0.0, 1e-12},
      {1e200, 1e200, 1e200,
       "median_a=8.66025403784e+199 median_b=8.66025403784e+199 median_c=8.66025403784e+199 "
       "altitude_a=8.66025403784e+199 altitude_b=8.66025403784e+199 altitude_c=8.66025403784e+199 "
       "bisector_a=8.66025403784e+199 bisector_b=8.66025403784e+199 bisector_c=8.66025403784e+199",
       0.0, 1e-12},
      {1e-160, 1e-160, 1e-160,
       "median_a=8.66025403784e-161 median_b=8.66025403784e-161 median_c=8.66025403784e-161 "
       "altitude_a=8.66025403784e-161 altitude_b=8.66025403784e-161 altitude_c=8.66025403784e-161 "
       "bisector_a=8.66025403784e-161 bisector_b=8.66025403784e-161 bisector_c=8.66025403784e-161",
       0.0, 1e-12},
      {1e-200, 1e-200, 1e-200,
       "median_a=8.66025403784e-201 median_b=8.66025403784e-201 median_c=8.66025403784e-201 "
       "altitude_a=8.66025403784e-201 altitude_b=8.66025403784e-201 altitude_c=8.66025403784e-201 "
       "bisector_a=8.66025403784e-201 bisector_b=8.66025403784e-201 bisector_c=8.66025403784e-201",
       0.0, 1e-12},
  };
  for (const auto& row : rows) {
    const ProcedureResult r =
        dispatch_capability("triangle_cevians", numbers({{"a", row.a}, {"b", row.b}, {"c", row.c}}));
    EXPECT_EQ(outputs_text(r), row.want) << row.a << " " << row.b << " " << row.c;
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r));
    const double residual = std::get<ProcedureComputed>(r).residual;
    EXPECT_GE(residual, row.low) << row.a << " " << row.b << " " << row.c;
    EXPECT_LE(residual, row.high) << row.a << " " << row.b << " " << row.c;
  }
}

TEST(TriangleCevians, NearlyFlatTrianglesTakeTheirLengthsOnTheDecimals) {
  // b + c - a = 1.1e-7 of sides near 90: each float lies up to 7e-15 from
  // its decimal, which moves the area by 6e-8 of itself. The lengths are
  // those of the sides as written (mpmath at 40 digits, rounded to 12):
  // altitude_a 0.0013352438344170826, where the float formulas gave
  // 0.00133524384653 and the checks on the same floats passed it.
  const ProcedureInputs flat = numbers({{"a", 90.39999989}, {"b", 81.4}, {"c", 9.0}});
  const ProcedureResult r = dispatch_capability("triangle_cevians", flat);
  EXPECT_EQ(outputs_text(r),
            "median_a=36.2000000687 median_b=49.6999999 median_c=85.8999999421 altitude_a=0.00133524383442 "
            "altitude_b=0.0014828752148 altitude_c=0.0134117824983 bisector_a=0.00133524383732 "
            "bisector_b=16.3702212811 bisector_c=85.6642607161");
  EXPECT_LE(residual_of(r), 1e-11);
  // Every shown length is judged against the exact one: the float formulas'
  // altitude, which Stewart's theorem and the law of cosines on the same
  // floats pass, is refused.
  const auto outputs_with = [&](double altitude_a) {
    std::vector<PyPair> pairs;
    for (const ProcedureOutput& o : std::get<ProcedureComputed>(r).outputs) {
      const double v = o.name == "altitude_a" ? altitude_a : *o.value.number_as_f64();
      pairs.emplace_back(py_str_new(o.name), PyValue::from_float(v));
    }
    return py_dict_new(std::move(pairs));
  };
  EXPECT_LE(residual_of(run_check(ResidualForm::PlainNumber, check_triangle_cevians, outputs_with(0.00133524384653),
                                  flat)),
            1e-9);
  EXPECT_LE(judged_residual("triangle_cevians", flat, outputs_with(0.00133524383442)), 1e-11);
  EXPECT_GE(judged_residual("triangle_cevians", flat, outputs_with(0.00133524384653)), 1.0);
  // Floats that make no triangle although the decimals do (b as written is
  // 9.085779628466533e82, a + c exceeds it by 6e66): the roots of the float
  // formulas are of a negative number, and every length is the exact one.
  const ProcedureResult none = dispatch_capability(
      "triangle_cevians", numbers({{"a", 9.305566247240706e+81}, {"b", 9.085779628466533e+82}, {"c", 8.155223003742463e+82}}));
  EXPECT_EQ(outputs_text(none),
            "median_a=8.6205013161e+82 median_b=3.61233318951e+82 median_c=5.0081681266e+82 "
            "altitude_a=3.09113690743e+75 altitude_b=3.16591205682e+74 altitude_c=3.52716035578e+74 "
            "bisector_a=8.59538863414e+82 bisector_b=3.16591205682e+74 bisector_c=1.68820858452e+82");
  EXPECT_LE(residual_of(none), 1e-9);
}

TEST(CirclesAndAnnuli, NearlyEqualRadiiShowEveryDigit) {
  // Radii 2.8e-6 apart, relative: the floats' difference is off by 1.8e-11 of
  // itself. pi (R^2 - r^2) on the decimals is 11.824738605308866 (mpmath);
  // the float difference gives 11.8247386051, which the judgement of the
  // shown digits against the exact area refuses.
  const ProcedureInputs close = numbers({{"outer", 824.0}, {"inner", 823.997716058}});
  const ProcedureResult r = dispatch_capability("annulus_area", close);
  EXPECT_EQ(outputs_text(r), "area=11.8247386053");
  EXPECT_LE(residual_of(r), 1e-9);
  const auto judged = [&](double area) {
    return judged_residual("annulus_area", close, py_dict_new({{py_str_new("area"), PyValue::from_float(area)}}));
  };
  EXPECT_LE(judged(11.8247386053), 1e-9);
  EXPECT_GE(judged(11.8247386051), 1.0);
  // Radii beyond 1.3e154, whose squares overflow in the check, and whose ring
  // (pi 5e138 3e154) is a float.
  const ProcedureResult far = dispatch_capability("annulus_area", numbers({{"outer", 1.5e154}, {"inner", 1.4999999999999995e154}}));
  EXPECT_EQ(outputs_text(far), "area=4.71238898038e+293");
  EXPECT_LE(residual_of(far), 1e-11);
}

TEST(TriangleAreaBaseHeight, RoundingIsAllTheCheckSees) {
  const struct {
    double base, height;
    const char* want;
    double low, high;
  } rows[] = {
      {10, 6, "area=30.0", 0.0, 0.0},
      {3, 5, "area=7.5", 0.0, 0.0},
      {0.3333333333333333, 1, "area=0.166666666667", 3e-13, 3.5e-13},
      {3, 0.7, "area=1.05", 0.0, 1e-15},  // 1.0499999999999998 before rounding
      // The product overflows, its half does not: the base is halved first.
      {1.5e308, 2, "area=1.5e+308", 0.0, 0.0},
  };
  for (const auto& row : rows) {
    const ProcedureResult r =
        dispatch_capability("triangle_area_base_height", numbers({{"base", row.base}, {"height", row.height}}));
    EXPECT_EQ(outputs_text(r), row.want) << row.base << " " << row.height;
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r));
    EXPECT_GE(std::get<ProcedureComputed>(r).residual, row.low) << row.base;
    EXPECT_LE(std::get<ProcedureComputed>(r).residual, row.high) << row.base;
  }
  // An area beyond the largest float has no answer.
  EXPECT_EQ(outputs_text(
                dispatch_capability("triangle_area_base_height", numbers({{"base", 1e200}, {"height", 1e200}}))),
            "Refused base and height: the area exceeds the largest float (about 1.8e308); give a base and a height "
            "whose product is up to 3.5e308");
}

TEST(Triangles, RefusalsInTheirOrder) {
  const std::string flat =
      "the sides violate the triangle inequality (each side must be shorter than the sum of the other two)";
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    std::string message;
  } rows[] = {
      // Exactly 1/10 + 2/10 == 3/10, so the triangle is flat.
      {"triangle_classify", numbers({{"a", 0.1}, {"b", 0.2}, {"c", 0.3}}), flat},
      {"triangle_classify", numbers({{"a", 1}, {"b", 2}, {"c", 3}}), flat},
      {"triangle_classify", numbers({{"a", 3}, {"b", 1}, {"c", 1}}), flat},
      {"triangle_classify", numbers({{"a", -0.0}, {"b", 4}, {"c", 5}}), "a must be positive"},
      // The first failing side only, each side finite before positive.
      {"triangle_classify", numbers({{"a", 0}, {"b", -1}, {"c", 5}}), "a must be positive"},
      {"triangle_classify", numbers({{"a", 3}, {"b", NAN}, {"c", -1}}), "b must be a finite number"},
      {"triangle_classify", numbers({{"a", 3}, {"b", 4}, {"c", -INFINITY}}), "c must be a finite number"},
      {"triangle_cevians", numbers({{"a", 2}, {"b", 3}, {"c", 9}}), flat},
      {"triangle_cevians", numbers({{"a", 0}, {"b", NAN}, {"c", NAN}}), "a must be positive"},
      {"triangle_cevians", numbers({{"a", 3}, {"b", 4}, {"c", 0}}), "c must be positive"},
      {"triangle_area_base_height", numbers({{"base", -0.0}, {"height", 6}}), "base must be positive"},
      {"triangle_area_base_height", numbers({{"base", 0}, {"height", -1}}), "base must be positive"},
      {"triangle_area_base_height", numbers({{"base", 10}, {"height", INFINITY}}), "height must be a finite number"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(outputs_text(dispatch_capability(row.key, row.inputs)), "Refused " + row.message) << row.key;
  }
  // A missing input is a binding error: nothing computed.
  EXPECT_EQ(outputs_text(dispatch_capability("triangle_area_base_height", numbers({{"base", 10}}))), "NotComputed");
  EXPECT_EQ(outputs_text(dispatch_capability("triangle_cevians", numbers({{"a", 3}, {"c", 5}}))), "NotComputed");
  EXPECT_EQ(outputs_text(dispatch_capability("triangle_classify", numbers({{"a", 3}, {"b", 4}}))), "NotComputed");
}

// ---- the shown values on the decimals ----

using capability_test::ShownReference;

mpq_class q_of(double x) { return test::decimal_rational(x); }

// The nine lengths of the triangle with sides a, b, c on their decimals,
// each the root of its exact square rounded once.
std::vector<ShownReference> cevian_references(double a, double b, double c) {
  const mpq_class A = q_of(a), B = q_of(b), C = q_of(c);
  const mpq_class k16 = (A + B + C) * (B + C - A) * (A - B + C) * (A + B - C);
  const struct {
    std::string name;
    mpq_class x, y, z;
  } sides[] = {{"a", A, B, C}, {"b", B, A, C}, {"c", C, A, B}};
  std::vector<ShownReference> refs;
  for (const auto& s : sides)
    refs.push_back({"median_" + s.name, test::root_sum({mpq_class((2 * s.y * s.y + 2 * s.z * s.z - s.x * s.x) / 4)})});
  for (const auto& s : sides) refs.push_back({"altitude_" + s.name, test::root_sum({mpq_class(k16 / (4 * s.x * s.x))})});
  for (const auto& s : sides) {
    const mpq_class yz = s.y + s.z;
    refs.push_back({"bisector_" + s.name, test::root_sum({mpq_class(s.y * s.z * (yz * yz - s.x * s.x) / (yz * yz))})});
  }
  return refs;
}

bool makes_triangle(double a, double b, double c) {
  const mpq_class A = q_of(a), B = q_of(b), C = q_of(c);
  return A + B > C && A + C > B && B + C > A;
}

TEST(TriangleCevians, RelationDecidesWhereTheFloatCheckFails) {
  // Floats that make no triangle although the decimals do, a nearly flat
  // triangle whose floats' area is off, and sides whose products leave the
  // floats: the float check fails on the right lengths, and its relation on
  // the exact values (the first look, then the second at the unit scale with
  // the factored sine) passes them.
  expect_relation_decides("triangle_cevians", numbers({{"a", 9.305566247240706e+81},
                                                       {"b", 9.085779628466533e+82},
                                                       {"c", 8.155223003742463e+82}}));
  expect_relation_decides("triangle_cevians",
                          numbers({{"a", 60.5047}, {"b", 253.07140769206933}, {"c", 192.56670769206934}}));
  expect_relation_decides("triangle_cevians", numbers({{"a", 1e254}, {"b", 2e254}, {"c", 2.9999999999999995e254}}));
}

TEST(TriangleCevians, EveryLengthIsThatOfTheDecimals) {
  // Seeded triangles: ordinary ones of two decimals, nearly flat ones (the
  // longest side 10^-j short of the sum of the others), thin ones (one side
  // 10^-j of the others) and sides of mixed magnitudes. Every answer shows
  // each length of the decimals to its 12th digit, the lengths of the
  // decimals pass, and each moved by three units of its 12th digit does not.
  const std::uint64_t seed = test::test_seed(68101);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto two_places = [&](double lo, double hi) { return std::round((lo + (hi - lo) * unit(rng)) * 100) / 100; };
  int cases = 0, answered = 0;
  for (int i = 0; i < 40; ++i) {
    const double a = two_places(1, 1000), b = two_places(1, 1000);
    const double j = std::pow(10.0, -static_cast<double>(3 + i % 12));
    const double scale = std::pow(10.0, static_cast<double>(static_cast<int>(rng() % 41) - 20));
    const double triangles[][3] = {{a, b, two_places(std::fabs(a - b) + 0.01, a + b)},
                                   {a, b, (a + b) * (1 - j)},
                                   {a, a * (1 + j), a * j},
                                   {a * scale, b * scale, (a + b) * (1 - j) * scale}};
    for (const auto& t : triangles) {
      if (!makes_triangle(t[0], t[1], t[2])) continue;
      ++cases;
      ReferenceCase c{"triangle_cevians", numbers({{"a", t[0]}, {"b", t[1]}, {"c", t[2]}}),
                      cevian_references(t[0], t[1], t[2]), {}, ""};
      char text[96];
      std::snprintf(text, sizeof text, "%.17g %.17g %.17g", t[0], t[1], t[2]);
      c.text = text;
      answered += expect_reference_answer(c);
    }
  }
  EXPECT_EQ(answered, cases);
}

TEST(CirclesAndAnnuli, NearlyEqualRadiiShowTheAreaOfTheDecimals) {
  // Seeded rings of radii 1e3 to 1e9 less 0.01 to 5, two decimals each,
  // whose difference of areas cancels to 1e-12 of them: the shown area is
  // pi (R^2 - r^2) on the decimals, with pi itself.
  const std::uint64_t seed = test::test_seed(61004);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int answered = 0;
  for (int i = 0; i < 100; ++i) {
    const double outer = std::round(std::pow(10.0, 3 + 6 * unit(rng)) * 100) / 100;
    const double inner = std::round((outer - 0.01 - 5 * unit(rng)) * 100) / 100;
    const mpq_class R = q_of(outer), r = q_of(inner);
    ReferenceCase c{"annulus_area", numbers({{"outer", outer}, {"inner", inner}}),
                    {{"area", test::times_pi(R * R - r * r)}}, {}, std::to_string(outer) + " " + std::to_string(inner)};
    answered += expect_reference_answer(c);
  }
  EXPECT_EQ(answered, 100);
}

TEST(TriangleClassify, TheWordsAreDecidedOnTheDecimals) {
  // Sides whose floats leave the float filter undecided (0.5, 1.2, 1.3 is
  // right on its decimals, its doubles obtuse; equal decimals that are no
  // whole numbers) and sides it decides: the words of the decimals, and the
  // same reply with the float certificate off. Other words are refuted by
  // the judgement of the shown outputs, whatever the check says.
  const struct {
    double a, b, c;
    const char* sides;
    const char* angles;
  } rows[] = {
      {0.5, 1.2, 1.3, "scalene", "right"},       {0.3, 0.4, 0.5, "scalene", "right"},
      {0.1, 0.1, 0.15, "isosceles", "obtuse"},   {0.1, 0.1, 0.1, "equilateral", "acute"},
      {1, 1, 1.4142135623730951, "isosceles", "obtuse"}, {1.5, 2, 2.5, "scalene", "right"},
      {1e-300, 1e-300, 1e-300, "equilateral", "acute"}, {3e200, 4e200, 5e200, "scalene", "right"},
      {7, 8, 9, "scalene", "acute"},             {2.0000000000000004, 2, 2, "isosceles", "acute"},
  };
  const CapabilityEntry* entry = find_capability_entry("triangle_classify");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->shown, nullptr);
  for (const auto& row : rows) {
    const ProcedureInputs inputs = numbers({{"a", row.a}, {"b", row.b}, {"c", row.c}});
    SCOPED_TRACE(std::to_string(row.a) + " " + std::to_string(row.b) + " " + std::to_string(row.c));
    EXPECT_EQ(outputs_text(dispatch_capability("triangle_classify", inputs)),
              std::string("by_sides=\"") + row.sides + "\" by_angles=\"" + row.angles + "\"");
    EXPECT_EQ(reply_of("triangle_classify", inputs, true), reply_of("triangle_classify", inputs, false));
    const PyValue ins = frame::result_dict({{"a", PyValue::from_float(row.a)},
                                            {"b", PyValue::from_float(row.b)},
                                            {"c", PyValue::from_float(row.c)}});
    const auto judged = [&](const char* sides, const char* angles) {
      return judge_shown(*entry->shown, ShownInputs(entry->params(), ins),
                         py_dict_new({{py_str_new("by_sides"), py_str_new(sides)},
                                      {py_str_new("by_angles"), py_str_new(angles)}}))
          .kind;
    };
    EXPECT_EQ(judged(row.sides, row.angles), ShownJudgement::Kind::Vouches);
    const char* other_angle = std::string(row.angles) == "right" ? "acute" : "right";
    const char* other_side = std::string(row.sides) == "scalene" ? "isosceles" : "scalene";
    EXPECT_EQ(judged(row.sides, other_angle), ShownJudgement::Kind::Refutes);
    EXPECT_EQ(judged(other_side, row.angles), ShownJudgement::Kind::Refutes);
  }
}

TEST(CirclesAndTriangles, TheFloatCertificateChangesNoReply) {
  // Figures where the floats keep few of the shown digits, or where the
  // certificate leaves the value to the exact instance: the same reply,
  // residual and work with the certificate on and off.
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
  } rows[] = {
      {"circle_measures", numbers({{"radius", 1e-300}})},
      {"circle_measures", numbers({{"radius", 7.5e153}})},
      {"circle_measures", numbers({{"radius", 0.1}})},
      {"annulus_area", numbers({{"outer", 824.0}, {"inner", 823.997716058}})},
      {"annulus_area", numbers({{"outer", 1.5e154}, {"inner", 1.4999999999999995e154}})},
      {"annulus_area", numbers({{"outer", 1.0000000000000002}, {"inner", 1.0}})},
      {"triangle_area_base_height", numbers({{"base", 1.5e308}, {"height", 2}})},
      {"triangle_area_base_height", numbers({{"base", 1e-200}, {"height", 1e-120}})},
      {"triangle_cevians", numbers({{"a", 90.39999989}, {"b", 81.4}, {"c", 9.0}})},
      {"triangle_cevians", numbers({{"a", 9.305566247240706e+81}, {"b", 9.085779628466533e+82},
                                    {"c", 8.155223003742463e+82}})},
      {"triangle_cevians", numbers({{"a", 1e200}, {"b", 1e200}, {"c", 1e200}})},
      {"triangle_cevians", numbers({{"a", 1000}, {"b", 1000}, {"c", 0.001}})},
      {"triangle_classify", numbers({{"a", 0.5}, {"b", 1.2}, {"c", 1.3}})},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(reply_of(row.key, row.inputs, true), reply_of(row.key, row.inputs, false)) << row.key;
  }
}

// The work count is observable (the figure planner's budgets): each solve and
// check takes exactly the counted operations of its formulas, in the runtime's
// arithmetic, Fractions included.
TEST(CirclesAndTriangles, WorkSteps) {
  const auto f = [](double x) { return PyValue::from_float(x); };
  const auto steps = [](auto&& call) {
    const auto before = work_count();
    EXPECT_FALSE(call().is_error());
    return work_count() - before;
  };
  const auto dict = [](std::vector<std::pair<const char*, PyValue>> items) {
    std::vector<PyPair> pairs;
    for (auto& [k, v] : items) pairs.emplace_back(py_str_new(k), v);
    return py_dict_new(std::move(pairs));
  };
  // require_positive's <= ; (pi r) r, (2 pi) r, 2 r.
  EXPECT_EQ(steps([&] { return circle_measures(f(3)); }), 6u);
  // Three products and references, three rel_diffs of 4, the maximum's 2.
  EXPECT_EQ(steps([&] {
              return check_circle_measures(dict({{"radius", f(3)}}), dict({{"area", f(28.2743338823)},
                                                                           {"circumference", f(18.8495559215)},
                                                                           {"diameter", f(6)}}));
            }),
            18u);
  EXPECT_EQ(steps([&] { return annulus_area(f(5), f(3)); }), 7u);
  EXPECT_EQ(steps([&] {
              return check_annulus_area(dict({{"outer", f(5)}, {"inner", f(3)}}), dict({{"area", f(50.2654824574)}}));
            }),
            7u);
  // Three <=, the exact x + y <= z, the exact x x + y y - z z, and 0 < d
  // unless the triangle is right.
  EXPECT_EQ(steps([&] { return triangle_classify(f(3), f(4), f(5)); }), 10u);
  EXPECT_EQ(steps([&] { return triangle_classify(f(7), f(8), f(9)); }), 11u);
  const PyValue words = dict({{"by_sides", py_str_new("scalene")}, {"by_angles", py_str_new("acute")}});
  EXPECT_EQ(steps([&] { return check_triangle_classify(dict({{"a", f(7)}, {"b", f(8)}, {"c", f(9)}}), words); }),
            9u);
  // Validation 5, Heron 12, three medians of 8, three altitudes of 2, three
  // bisectors of 9.
  EXPECT_EQ(steps([&] { return triangle_cevians(f(3), f(4), f(5)); }), 74u);
  // Three sides of 27 (Stewart twice, the bisector's segments), the cosine 8,
  // the area 6, the altitude pairs 6, nine rel_diffs of 4, the maximum's 8.
  const PyValue cevians = MUST(triangle_cevians(f(3), f(4), f(5)));
  EXPECT_EQ(steps([&] { return check_triangle_cevians(dict({{"a", f(3)}, {"b", f(4)}, {"c", f(5)}}), cevians); }),
            145u);
  EXPECT_EQ(steps([&] { return triangle_area_base_height(f(10), f(6)); }), 4u);
  EXPECT_EQ(steps([&] {
              return check_triangle_area_base_height(dict({{"base", f(10)}, {"height", f(6)}}),
                                                     dict({{"area", f(30)}}));
            }),
            6u);
}

}  // namespace
}  // namespace merido
