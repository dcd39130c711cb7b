#include "geometry/topics/curves.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "engine/base/json.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyjson.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/model/dispatch.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/mpfr_support.hpp"
#include "tests/support/shown_support.hpp"
#include "tests/support/stretch_support.hpp"

namespace merido {
namespace {

using namespace capability_test;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// One capability call with what it must show and where its residual must lie.
struct Case {
  const char* key;
  ProcedureInputs inputs;
  const char* want;
  double low, high;  // the residual's bounds
};

void expect_cases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    const ProcedureResult r = dispatch_capability(c.key, c.inputs);
    EXPECT_EQ(outputs_text(r), c.want) << c.key;
    const double residual = residual_of(r);
    EXPECT_GE(residual, c.low) << c.key << " " << c.want;
    EXPECT_LE(residual, c.high) << c.key << " " << c.want;
  }
}

// Every refusal (or NotComputed) of a table, exactly.
struct Outcome {
  const char* key;
  ProcedureInputs inputs;
  const char* want;
};

void expect_outcomes(std::span<const Outcome> rows) {
  for (const Outcome& row : rows) EXPECT_EQ(outputs_text(dispatch_capability(row.key, row.inputs)), row.want) << row.want;
}

PyValue floats(std::vector<double> values) { return py_list_from_floats(values); }
PyValue f(double x) { return PyValue::from_float(x); }
PyValue i(std::int64_t n) { return PyValue::from_int(n); }

using stretch_test::dict_of;
using stretch_test::outputs_or;
// One call of a check natively or counted, and the comparison of the two.
using stretch_test::check_outcome;
using stretch_test::expect_same_check;

std::string repr_of(const PyResult& r) {
  if (r.is_error()) return "error " + r.error().message;
  return repr(r.value());
}

// A double as a reply shows it: its 12 significant digits, read back.
double twelve_digits(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", v);
  return std::strtod(text, nullptr) + 0.0;
}

// A work budget `extra` steps beyond the count so far, for one scope.
class WorkBudget {
 public:
  explicit WorkBudget(std::uint64_t extra) { set_work_budget(work_count() + extra); }
  ~WorkBudget() {
    set_work_budget(kNoWorkBudget);
    clear_work_exceeded();
  }
};

std::uint64_t work_of(std::string_view key, const ProcedureInputs& inputs) {
  const std::uint64_t before = work_count();
  const ProcedureResult r = dispatch_capability(key, inputs);
  EXPECT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << key;
  return work_count() - before;
}

// The check's relation on a request, on the formulas' values as they are or
// with each shifted by 2^-20 of itself (a fault planted in the formulas).
RelationVerdict relation_on(std::string_view key, const ProcedureInputs& inputs, bool planted) {
  const CapabilityEntry* entry = find_capability_entry(key);
  if (entry == nullptr || entry->shown == nullptr) return RelationVerdict::Fails;
  std::vector<PyPair> pairs;
  for (const auto& [name, value] : inputs) pairs.emplace_back(py_str_new(name), py_from_bound(value));
  const PyValue given = py_dict_new(std::move(pairs));
  shown_switches.plant_formula = planted;
  const RelationVerdict v = check_relation(*entry->shown, ShownInputs(entry->params(), given), py_dict_new({}));
  shown_switches.plant_formula = false;
  return v;
}

// The float check alone on the outputs a request shows.
double float_check_residual(std::string_view key, const ProcedureInputs& inputs) {
  const CapabilityEntry* entry = find_capability_entry(key);
  if (entry == nullptr) return kNan;
  return residual_of(run_check(entry->form, entry->check, shown_outputs(key, inputs), inputs));
}

TEST(Curves, RelationsDecideWhereTheFloatChecksFail) {
  // Right answers that the float checks refuse: the radians of t far out or
  // at a full turn of a flat ellipse, derivatives whose floats cancel,
  // squares beyond the floats, a short interval far out. Each check's
  // relation on the exact values passes them and refuses them shifted by
  // 2^-20.
  const struct {
    const char* key;
    ProcedureInputs inputs;
  } right[] = {
      {"ellipse_curvature", inputs_of({{"a", 1.4e154}, {"b", 0.5195664250081657}, {"t", 360.0}})},
      {"ellipse_curvature", inputs_of({{"a", 100000.0}, {"b", 99999.0}, {"t", 1e308}})},
      {"curvature_of_graph", inputs_of({{"coefficients", {1e164, 0.0, -3e-246, 0.0}}, {"x0", 1e-167}})},
      {"helix_measures", inputs_of({{"radius", 1e300}, {"pitch", 6.283185307179586e300}})},
      {"helix_measures", inputs_of({{"radius", 1.0}, {"pitch", 1e308}})},
      {"parabola_arc_length", inputs_of({{"a", 9.332}, {"b", 0.74389}, {"x0", 4449463.0}, {"x1", 4449463.001}})},
  };
  for (const auto& [key, inputs] : right) {
    SCOPED_TRACE(key + (" " + outputs_text(dispatch_capability(key, inputs))));
    EXPECT_GT(float_check_residual(key, inputs), 1e-9);
    EXPECT_LE(residual_of(dispatch_capability(key, inputs)), 1e-9);
    EXPECT_EQ(relation_on(key, inputs, false), RelationVerdict::Holds);
    EXPECT_EQ(relation_on(key, inputs, true), RelationVerdict::Fails);
  }
  // Where the check's own route misses the right answer, its relation does
  // too: the 64 panels in x of a steep parabola over a wide interval (1.1e-8
  // short), and the second difference of 1e28 x^10 at 1e-42 with the step
  // 0.001, which sees the bend over the step and not at x0.
  const struct {
    const char* key;
    ProcedureInputs inputs;
  } missed[] = {
      {"parabola_arc_length", inputs_of({{"a", 100.0}, {"b", 0.0}, {"x0", -50.0}, {"x1", 50.0}})},
      {"curvature_of_graph",
       inputs_of({{"coefficients", {1e28, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}}, {"x0", 1e-42}})},
  };
  for (const auto& [key, inputs] : missed) {
    SCOPED_TRACE(key);
    EXPECT_EQ(relation_on(key, inputs, false), RelationVerdict::Fails);
    EXPECT_GT(residual_of(dispatch_capability(key, inputs)), 1e-9);
  }
}

// ---- ellipse_curvature ----

TEST(EllipseCurvature, WorkedExampleAndPointsAroundTheEllipse) {
  const Case cases[] = {
      // The end of the major axis; 1 / curvature is 1.7999999999999998 before rounding.
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", 0.0}}),
       "curvature=0.555555555556 radius_of_curvature=1.8 x=5.0 y=0.0", 5e-13, 1.2e-12},
      // The end of the minor axis: cos 90 degrees is 0, where the cosine of
      // its radians is 6.1e-17.
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", 90.0}}),
       "curvature=0.12 radius_of_curvature=8.33333333333 x=0.0 y=3.0", 0.0, 1e-11},
      // a is the semi-axis along x whatever its size.
      {"ellipse_curvature", inputs_of({{"a", 3.0}, {"b", 5.0}, {"t", 0.0}}),
       "curvature=0.12 radius_of_curvature=8.33333333333 x=3.0 y=0.0", 0.0, 1e-11},
      {"ellipse_curvature", inputs_of({{"a", 6.0}, {"b", 3.0}, {"t", 0.0}}),
       "curvature=0.666666666667 radius_of_curvature=1.5 x=6.0 y=0.0", 0.0, 1e-11},
      // Every rounded value is exact here: the check agrees exactly.
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 4.0}, {"t", 0.0}}),
       "curvature=0.3125 radius_of_curvature=3.2 x=5.0 y=0.0", 0.0, 0.0},
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", -30.0}}),
       "curvature=0.320019343976 radius_of_curvature=3.1248111054 x=4.33012701892 y=-1.5", 0.0, 1e-11},
      // t is not reduced to a range; sin 180 degrees is 0.
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", 180.0}}),
       "curvature=0.555555555556 radius_of_curvature=1.8 x=-5.0 y=0.0", 0.0, 1e-11},
      {"ellipse_curvature", inputs_of({{"a", 1.0}, {"b", 1.0}, {"t", 37.0}}),
       "curvature=1.0 radius_of_curvature=1.0 x=0.798635510047 y=0.601815023152", 0.0, 1e-11},
      // sin(-0.0) is -0.0; the added 0.0 makes it 0.0.
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", -0.0}}),
       "curvature=0.555555555556 radius_of_curvature=1.8 x=5.0 y=0.0", 5e-13, 1.2e-12},
  };
  expect_cases(cases);
}

TEST(EllipseCurvature, ParametersOfManyTurnsAndAxisEndsOfFlatEllipses) {
  const Case cases[] = {
      // Ten million turns and 30 degrees: the float radians of 3600000030
      // degrees lie 1.5e-9 from the angle, which moved every output from its
      // 9th digit (x 4.33012701694 and y 1.50000000206 from the float
      // radians); t is reduced by whole turns on its decimal, as at -30.
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", 3600000030.0}}),
       "curvature=0.320019343976 radius_of_curvature=3.1248111054 x=4.33012701892 y=1.5", 0.0, 1e-11},
      // The end of the minor axis of a very flat ellipse: b^2 times the float
      // residue of cos 90 degrees (3.7e-33) outweighs a^2 (6.3e-204); at 90
      // degrees exactly the curvature is b / a^2 (by hand, 4.9214501169e203).
      {"ellipse_curvature", inputs_of({{"a", 2.5127974001270534e-102}, {"b", 3.1074778065376876}, {"t", -90.0}}),
       "curvature=4.92145011692e+203 radius_of_curvature=2.03192143828e-204 x=0.0 y=-3.10747780654", 0.0, 1e-11},
      // The cube of the speed of such an ellipse, scaled to its long axis,
      // leaves the normal floats although its square does not: b / a^2 =
      // 1.6055135241394e106 and a / b^2 = 3.4833777536988e235 (mpmath; the
      // first came out 1.60695568182e+106, the second was not computed).
      {"ellipse_curvature", inputs_of({{"a", 22.078}, {"b", 7.825884360425959e+108}, {"t", -90.0}}),
       "curvature=1.60551352414e+106 radius_of_curvature=6.22853675765e-107 x=0.0 y=-7.82588436043e+108", 0.0,
       1e-11},
      {"ellipse_curvature", inputs_of({{"a", 0.0025114236186231363}, {"b", 8.4910168e-120}, {"t", 0.0}}),
       "curvature=3.4833777537e+235 radius_of_curvature=2.87077678824e-236 x=0.00251142361862 y=0.0", 0.0, 1e-11},
      // At the scale of the long semi-axis the curvature itself leaves the
      // floats (a / b^2 there is 2.5e308 and 1e556) although at its own
      // scale it is a float: 5.1861596070327e154 and 1.7789152879093e279
      // (mpmath; the first came out 1.80410772108e-262, the second was
      // refused for its radius).
      {"ellipse_curvature", inputs_of({{"a", 1.4e154}, {"b", 0.5195664250081657}, {"t", 360.0}}),
       "curvature=5.18615960703e+154 radius_of_curvature=1.9282090714e-155 x=1.4e+154 y=0.0", 0.0, 1e-11},
      {"ellipse_curvature", inputs_of({{"a", 0.023762737700327965}, {"b", 1.0044960094812677e+276}, {"t", 90.0}}),
       "curvature=1.77891528791e+279 radius_of_curvature=5.62140314829e-280 x=0.0 y=1.00449600948e+276", 0.0,
       1e-11},
  };
  expect_cases(cases);
  // A curvature beyond the floats (a / b^2 = 5e314) is refused as such, no
  // longer for its radius.
  const Outcome beyond[] = {
      {"ellipse_curvature", inputs_of({{"a", 64.0}, {"b", 3.567926082957826e-157}, {"t", 0.0}}),
       "Refused a and b: the curvature exceeds the largest float (about 1.8e308); give semi-axes with a / b^2 and b / "
       "a^2 up to 1.7e308"},
  };
  expect_outcomes(beyond);
  // The values of the float radians of 3600000030 degrees, which the
  // check's relations on the same radians pass, are refused: they are not the
  // digits of the exact values.
  const ProcedureInputs turns = inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", 3600000030.0}});
  const auto residual_for = [&](double k, double radius, double x, double y) {
    const PyValue outputs = py_dict_new({{py_str_new("curvature"), PyValue::from_float(k)},
                                         {py_str_new("radius_of_curvature"), PyValue::from_float(radius)},
                                         {py_str_new("x"), PyValue::from_float(x)},
                                         {py_str_new("y"), PyValue::from_float(y)}});
    return judged_residual("ellipse_curvature", turns, outputs);
  };
  EXPECT_LE(residual_for(0.320019343976, 3.1248111054, 4.33012701892, 1.5), 1e-11);
  EXPECT_GT(residual_for(0.32001934357, 3.12481110937, 4.33012701694, 1.50000000206), 1e-9);
}

// Near a quarter turn the cosine or sine of the float radians is off in its
// leading digits (the radians of 89.9999 degrees lie 7.9e-17 from the
// angle, beside a cosine of 1.7e-6): the coordinates are the exact ones.
// The first three are a 5, b 3 at 89.9999, 89.99999999 and 270.0000000001
// degrees (mpmath at 60 digits: x 8.72664625996722e-6, 8.72664625997165e-10
// and 8.72664625997165e-12, the curvature at 89.9999 0.120000000000351),
// where x came out 8.72664626036e-06, 8.72664469316e-10 and
// 8.72543448845e-12; then seeded ellipses at k 90 +- 10^-j degrees, each
// coordinate against 5 cos t and 3 sin t at 256 bits on the decimal of t
// reduced exactly by quarter turns, and each reply the same with the float
// certificate of the shown values off.
TEST(EllipseCurvature, CoordinatesNearQuarterTurnsAreTheExactOnes) {
  const Case cases[] = {
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", 89.9999}}),
       "curvature=0.12 radius_of_curvature=8.33333333331 x=8.72664625997e-6 y=3.0", 0.0, 1e-11},
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", 89.99999999}}),
       "curvature=0.12 radius_of_curvature=8.33333333333 x=8.72664625997e-10 y=3.0", 0.0, 1e-11},
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", 270.0000000001}}),
       "curvature=0.12 radius_of_curvature=8.33333333333 x=8.72664625997e-12 y=-3.0", 0.0, 1e-11},
  };
  expect_cases(cases);
  const std::uint64_t seed = 20261217;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> axis(1, 2000);
  for (int k = -4; k <= 8; ++k) {
    for (int j = 1; j <= 12; ++j) {
      for (const char sign : {'+', '-'}) {
        // k 90 +- 10^-j as a decimal m 10^-j, and the semi-axes in hundredths.
        std::int64_t power = 1;
        for (int p = 0; p < j; ++p) power *= 10;
        const std::int64_t m = 90 * k * power + (sign == '+' ? 1 : -1);
        char t_text[64];
        std::snprintf(t_text, sizeof t_text, "%llde-%d", static_cast<long long>(m), j);
        const double t = std::strtod(t_text, nullptr);
        const mpq_class a_exact(axis(rng), 100), b_exact(axis(rng), 100);
        const double a = a_exact.get_d(), b = b_exact.get_d();
        const std::string label = std::string(t_text) + " a " + std::to_string(a) + " b " + std::to_string(b);
        // The double of t prints as k 90 +- 10^-j, or as the decimal of 17
        // digits nearest to it where that has more: the reference takes it.
        const mpq_class t_decimal = test::decimal_rational(t);
        const ProcedureInputs inputs = inputs_of({{"a", a}, {"b", b}, {"t", t}});
        const ProcedureResult r = dispatch_capability("ellipse_curvature", inputs);
        ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << label;
        const auto& outputs = std::get<ProcedureComputed>(r).outputs;
        const double x = test::times_turn(test::decimal_rational(a), t_decimal, false);
        const double y = test::times_turn(test::decimal_rational(b), t_decimal, true);
        EXPECT_EQ(std::stod(json_write(outputs[2].value)), twelve_digits(x)) << label << " x";
        EXPECT_EQ(std::stod(json_write(outputs[3].value)), twelve_digits(y)) << label << " y";
        EXPECT_LE(residual_of(r), 1e-9) << label;
        EXPECT_EQ(reply_of("ellipse_curvature", inputs, true), reply_of("ellipse_curvature", inputs, false)) << label;
      }
    }
  }
}

TEST(EllipseCurvature, RefusalsInTheirOrderAndTinySemiAxes) {
  const Outcome rows[] = {
      {"ellipse_curvature", inputs_of({{"a", 0.0}, {"b", kNan}, {"t", kInf}}), "Refused a must be positive"},
      {"ellipse_curvature", inputs_of({{"a", -kInf}, {"b", -1.0}, {"t", 0.0}}), "Refused a must be a finite number"},
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", -0.0}, {"t", kNan}}), "Refused b must be positive"},
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}, {"t", kInf}}), "Refused t must be a finite number"},
      // a b and d underflow in floats: the ellipse is taken scaled by a power
      // of two, a / b^2 = 1e-240 and 1 / a = 1e200 at t = 0 (by hand).
      {"ellipse_curvature", inputs_of({{"a", 1e-300}, {"b", 1e-30}, {"t", 0.0}}),
       "curvature=1e-240 radius_of_curvature=1e+240 x=1e-300 y=0.0"},
      {"ellipse_curvature", inputs_of({{"a", 1e-200}, {"b", 1e-200}, {"t", 0.0}}),
       "curvature=1e+200 radius_of_curvature=1e-200 x=1e-200 y=0.0"},
      {"ellipse_curvature", inputs_of({{"a", 5.0}, {"b", 3.0}}), "NotComputed"},
  };
  expect_outcomes(rows);
}

TEST(EllipseCurvature, CheckClosureJudgesTheRoundedOutputs) {
  const auto outputs = [](double k, double radius, double x, double y) {
    return py_dict_new({{py_str_new("curvature"), PyValue::from_float(k)},
                        {py_str_new("radius_of_curvature"), PyValue::from_float(radius)},
                        {py_str_new("x"), PyValue::from_float(x)},
                        {py_str_new("y"), PyValue::from_float(y)}});
  };
  const std::array<PyValue, 3> at_zero{PyValue::from_float(5.0), PyValue::from_float(3.0), PyValue::from_float(0.0)};
  // The exact values agree to the last bit of 5/9.
  const PyValue good = make_check_ellipse_curvature(outputs(5.0 / 9.0, 1.8, 5.0, 0.0));
  EXPECT_LE(py_call(good, at_zero).value().as_float(), 1e-15);
  // Another point of the ellipse passes the third relation: only that the
  // point lies on the ellipse is tested.
  const PyValue elsewhere = make_check_ellipse_curvature(outputs(5.0 / 9.0, 1.8, 0.0, 3.0));
  EXPECT_LE(py_call(elsewhere, at_zero).value().as_float(), 1e-15);
  // A point off the ellipse: (4/5)^2 misses 1 by 0.36.
  const PyValue off = make_check_ellipse_curvature(outputs(5.0 / 9.0, 1.8, 4.0, 0.0));
  EXPECT_NEAR(py_call(off, at_zero).value().as_float(), 0.36, 1e-15);
  // A wrong radius: 2 (5/9) misses 1 by 1/9, relative to 10/9.
  const PyValue wrong_radius = make_check_ellipse_curvature(outputs(5.0 / 9.0, 2.0, 5.0, 0.0));
  EXPECT_NEAR(py_call(wrong_radius, at_zero).value().as_float(), 0.1, 1e-15);
  // The check takes exactly three positional arguments.
  const std::array<PyValue, 2> two{PyValue::from_float(5.0), PyValue::from_float(3.0)};
  EXPECT_EQ(py_call(good, two).error().kind, PyErrorKind::Type);
}

// ---- curvature_of_graph ----

TEST(CurvatureOfGraph, DerivativesAndHornerOnCoefficientLists) {
  EXPECT_EQ(repr_of(poly_derivative(floats({1, 0, -2, 0}))), "[3.0, 0.0, -2.0]");
  // Leading zeros stay; a constant and an empty list both give [0.0].
  EXPECT_EQ(repr_of(poly_derivative(floats({0.0, 1.0, 2.0}))), "[0.0, 1.0]");
  EXPECT_EQ(repr_of(poly_derivative(floats({5.0}))), "[0.0]");
  EXPECT_EQ(repr_of(poly_derivative(floats({}))), "[0.0]");
  EXPECT_EQ(repr_of(poly_eval(floats({1, 0, -2, 0}), PyValue::from_float(2.0))), "4.0");
  // The running value starts at the float 0.0: an empty polynomial is 0.0, not 0.
  EXPECT_EQ(repr_of(poly_eval(floats({}), PyValue::from_int(3))), "0.0");
  EXPECT_EQ(repr_of(poly_eval(py_list_new({PyValue::from_int(2), PyValue::from_int(1)}), PyValue::from_int(3))),
            "7.0");
}

TEST(CurvatureOfGraph, DocumentedGraphsAndStraightOnes) {
  const Case cases[] = {
      {"curvature_of_graph", inputs_of({{"coefficients", {1, 0, 0}}, {"x0", 0.0}}),
       "curvature=2.0 radius_of_curvature=0.5 slope=0.0", 0.0, 0.0},
      {"curvature_of_graph", inputs_of({{"coefficients", {1, 0, -2, 0}}, {"x0", 1.0}}),
       "curvature=2.12132034356 radius_of_curvature=0.471404520791 slope=1.0", 0.0, 1e-11},
      {"curvature_of_graph", inputs_of({{"coefficients", {1, 0, -3, 0}}, {"x0", 1.0}}),
       "curvature=6.0 radius_of_curvature=0.166666666667 slope=0.0", 0.0, 1e-11},
      {"curvature_of_graph", inputs_of({{"coefficients", {1, 0, -2, 0}}, {"x0", 2.0}}),
       "curvature=0.0118222240421 radius_of_curvature=84.5864531444 slope=10.0", 0.0, 1e-11},
      // Eleven coefficients (degree 10) are accepted.
      {"curvature_of_graph", inputs_of({{"coefficients", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, {"x0", 1.0}}),
       "curvature=0.0886666803157 radius_of_curvature=11.2781937526 slope=10.0", 0.0, 1e-11},
      // No curvature, no radius: None, written as null.
      {"curvature_of_graph", inputs_of({{"coefficients", std::vector<double>{5}}, {"x0", 7.0}}),
       "curvature=0.0 radius_of_curvature=null slope=0.0", 0.0, 0.0},
      {"curvature_of_graph", inputs_of({{"coefficients", {2, 3}}, {"x0", -4.0}}),
       "curvature=0.0 radius_of_curvature=null slope=2.0", 0.0, 0.0},
      // Far out the check's step grows with x0 (h = 1000).
      {"curvature_of_graph", inputs_of({{"coefficients", {1, 0, 0}}, {"x0", 1e6}}),
       "curvature=2.5e-19 radius_of_curvature=4e+18 slope=2000000.0", 0.0, 1e-11},
      // A constant that no derivative sees leaves the finite difference
      // alone, however large: 1e6, 1e7 (where it once came out near 2.00126)
      // and 1e15.
      {"curvature_of_graph", inputs_of({{"coefficients", {1, 0, 1e6}}, {"x0", 0.0}}),
       "curvature=2.0 radius_of_curvature=0.5 slope=0.0", 0.0, 0.0},
      {"curvature_of_graph", inputs_of({{"coefficients", {1, 0, 1e7}}, {"x0", 0.0}}),
       "curvature=2.0 radius_of_curvature=0.5 slope=0.0", 0.0, 0.0},
      {"curvature_of_graph", inputs_of({{"coefficients", {1, 0, 1e15}}, {"x0", 0.0}}),
       "curvature=2.0 radius_of_curvature=0.5 slope=0.0", 0.0, 0.0},
  };
  expect_cases(cases);
}

TEST(CurvatureOfGraph, RefusalsInTheirOrder) {
  const std::vector<double> twelve{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  std::vector<double> twelve_with_nan = twelve;
  twelve_with_nan[5] = kNan;
  const Outcome rows[] = {
      // Leading zeros count.
      {"curvature_of_graph", inputs_of({{"coefficients", twelve}, {"x0", 1.0}}),
       "Refused polynomials up to degree 10"},
      // Finiteness is tested before the length.
      {"curvature_of_graph", inputs_of({{"coefficients", twelve_with_nan}, {"x0", 1.0}}),
       "Refused coefficients must be a finite number"},
      {"curvature_of_graph", inputs_of({{"coefficients", twelve}, {"x0", kInf}}), "Refused x0 must be a finite number"},
      {"curvature_of_graph", inputs_of({{"coefficients", {1, kInf}}, {"x0", kNan}}),
       "Refused coefficients must be a finite number"},
      // (1 + slope^2)^1.5 overflows although slope^2 does not: no refusal, nothing computed.
      {"curvature_of_graph", inputs_of({{"coefficients", {1e103, 0}}, {"x0", 0.0}}), "NotComputed"},
      {"curvature_of_graph", inputs_of({{"x0", 0.0}}), "NotComputed"},
  };
  expect_outcomes(rows);
}

TEST(CurvatureOfGraph, TermsThatCancelAtX0ShowTheExactDerivatives) {
  // (x - 1)^3 near its triple root: y' = 3 (x0 - 1)^2 = 1.2e-21 and y'' =
  // 6 (x0 - 1) = 1.2e-10 on the decimal of x0 (by hand), where Horner's rule
  // on the floats gave the slope 0.0 and the curvature 1.20000009929e-10.
  const ProcedureInputs root = inputs_of({{"coefficients", {1, -3, 3, -1}}, {"x0", 1.00000000002}});
  const Case cases[] = {
      {"curvature_of_graph", root, "curvature=1.2e-10 radius_of_curvature=8333333333.33 slope=1.2e-21", 0.0, 1e-11},
      // (x - 1/2)^6 expanded, a little off its root (mpmath on the decimals:
      // 3.1329850003273e-5, 31918.441993674, 2.0030766875487e-7).
      {"curvature_of_graph",
       inputs_of({{"coefficients", {1.0, -3.0, 3.75, -2.5, 0.9375, -0.1875, 0.015625}}, {"x0", 0.5319675435301998}}),
       "curvature=0.0000313298500033 radius_of_curvature=31918.4419937 slope=2.00307668755e-7", 0.0, 1e-9},
  };
  expect_cases(cases);
  // y = 0.1 x^3 - 0.3 x^2 is straight at 1 (y'' = 0.6 x - 0.6), where the
  // floats' y'' is 1.1e-16: no radius, and a curvature of 0.
  const Outcome straight[] = {
      {"curvature_of_graph", inputs_of({{"coefficients", {0.1, -0.3, 0, 0}}, {"x0", 1.0}}),
       "curvature=0.0 radius_of_curvature=null slope=-0.3"},
  };
  expect_outcomes(straight);
  // The shown values are judged against the exact derivatives: the float
  // ones, which the check's own float differences pass, are refused.
  const PyValue old = py_dict_new({{py_str_new("curvature"), PyValue::from_float(1.20000009929e-10)},
                                   {py_str_new("radius_of_curvature"), PyValue::from_float(8333332643.83)},
                                   {py_str_new("slope"), PyValue::from_float(0.0)}});
  EXPECT_LE(residual_of(run_check(ResidualForm::PlainNumber, check_curvature_of_graph, old, root)), 1e-9);
  EXPECT_GT(judged_residual("curvature_of_graph", root, old), 1e-9);
  // A curvature below the smallest float where the graph bends (y'' = 6e-79
  // under a slope of 2.3e84): its radius is beyond the largest float, not
  // absent.
  const Outcome rows[] = {
      {"curvature_of_graph",
       inputs_of({{"coefficients", {3.080052824067538e-79, 2.3342918147773284e+84, -1.46404889689e+83}},
                  {"x0", -2.028378985244519e-11}}),
       "Refused coefficients and x0: the radius of curvature exceeds the largest float (about 1.8e308); give a slope "
       "and a second derivative at x0 with (1 + y'^2)^(3/2) / |y''| up to 1.7e308"},
  };
  expect_outcomes(rows);
}

TEST(CurvatureOfGraph, CalledWithAnEmptyList) {
  // The model data requires a coefficient; called directly the procedure
  // still answers.
  const PyResult r = curvature_of_graph(floats({}), PyValue::from_float(2.0));
  EXPECT_EQ(repr_of(r), "{'curvature': 0.0, 'radius_of_curvature': None, 'slope': 0.0}");
}

// ---- parabola_arc_length ----

TEST(ParabolaArcLength, ClosedFormForEitherOrderAndSign) {
  const Case cases[] = {
      // (2 sqrt 5 + asinh 2) / 4 = 1.4789428575445975; the quadrature gives ...73.
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", 0.0}, {"x1", 1.0}}),
       "length=1.47894285754", 2.9e-12, 3.3e-12},
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", 1.0}, {"x1", 0.0}}),
       "length=1.47894285754", 2.9e-12, 3.3e-12},
      {"parabola_arc_length", inputs_of({{"a", -1.0}, {"b", 0.0}, {"x0", 0.0}, {"x1", 1.0}}),
       "length=1.47894285754", 2.9e-12, 3.3e-12},
      // The constant does not take part.
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", 0.0}, {"x1", 1.0}, {"c", 5.0}}),
       "length=1.47894285754", 2.9e-12, 3.3e-12},
      // Straight lines, -0.0 counting as zero.
      {"parabola_arc_length", inputs_of({{"a", 0.0}, {"b", 1.0}, {"x0", 0.0}, {"x1", 1.0}}),
       "length=1.41421356237", 0.0, 1e-11},
      {"parabola_arc_length", inputs_of({{"a", -0.0}, {"b", 0.0}, {"x0", 3.0}, {"x1", -1.0}}), "length=4.0", 0.0,
       1e-15},
      {"parabola_arc_length", inputs_of({{"a", 2.0}, {"b", -3.0}, {"x0", -1.0}, {"x1", 4.0}}),
       "length=28.112553817", 0.0, 1e-11},
      // Too steep over too wide an interval for the check's 64 panels in x:
      // the rule itself misses the right length by 1.1e-8 and 1.6e-8, on the
      // exact values too, and the check refuses it.
      {"parabola_arc_length", inputs_of({{"a", 100.0}, {"b", 0.0}, {"x0", -50.0}, {"x1", 50.0}}),
       "length=500000.052017", 1.1e-8, 1.2e-8},
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", -1000.0}, {"x1", 1000.0}}),
       "length=2000004.39702", 1.6e-8, 1.7e-8},
      // A tiny a beside a large b: F(u1) - F(u0) cancels in the floats, and
      // the shown length is the exact one (by hand, 100.004999885005749...).
      {"parabola_arc_length", inputs_of({{"a", 1e-8}, {"b", 100.0}, {"x0", 0.0}, {"x1", 1.0}}),
       "length=100.004999885", 0.0, 1e-12},
      {"parabola_arc_length", inputs_of({{"a", -1e-8}, {"b", -100.0}, {"x0", 0.0}, {"x1", 1.0}}),
       "length=100.004999885", 0.0, 1e-12},
  };
  for (const Case& c : cases) {
    const ProcedureResult r = dispatch_capability(c.key, c.inputs);
    if (c.want != nullptr) {
      EXPECT_EQ(outputs_text(r), c.want);
    }
    EXPECT_GE(residual_of(r), c.low) << outputs_text(r);
    EXPECT_LE(residual_of(r), c.high) << outputs_text(r);
  }
}

TEST(ParabolaArcLength, ShortIntervalsAndSlopesNearTheVertex) {
  // Each float lies up to half a unit from its decimal: where the interval
  // is short beside its ends, or the slope 2 a x + b nearly cancels, those
  // half units reach the shown digits of the floats, and the shown lengths
  // are the exact ones on the decimals (references by mpmath at 200 digits).
  const Case cases[] = {
      // 1.8e-10 long near -7.48: 1.7219028269660e-8 (the floats gave
      // 1.72190638826e-8).
      {"parabola_arc_length",
       inputs_of({{"a", 6.072556042978071}, {"b", -3.439}, {"x0", -7.480691252}, {"x1", -7.480691252182602}}),
       "length=1.72190282697e-8", 0.0, 1e-12},
      // 1.2e-4 long, F(u1) - F(u0) cancelling by 1e4: 0.0031923032331440.
      {"parabola_arc_length",
       inputs_of({{"a", -3.876916349253319}, {"b", 4.365787682107808}, {"x0", -2.959125360725581},
                  {"x1", -2.9592421703764575}}),
       "length=0.00319230323314", 0.0, 1e-12},
      // From the vertex of y = x^2 - 2x, where 2 x - 2 cancels: 1e-6 + 6.7e-19.
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", -2.0}, {"x0", 1.0}, {"x1", 1.000001}}), "length=1e-6",
       0.0, 1e-12},
      // A straight line over a short interval far out: sqrt(10) 1e-3. The
      // check's quadrature spans the floats' interval, 4.7e-8 of it longer,
      // which it compares absolutely below 1: about 1.5e-10.
      {"parabola_arc_length", inputs_of({{"a", 0.0}, {"b", 3.0}, {"x0", 1e6}, {"x1", 1000000.001}}),
       "length=0.00316227766017", 1e-10, 2e-10},
  };
  expect_cases(cases);
}

TEST(ParabolaArcLength, QuadratureSumsEachPanelWithCompensation) {
  // The compensated sum of each panel gives 1.4789428575445973 exactly, so a
  // length of exactly that value scores 0.0 (plain left-to-right addition
  // would give ...75).
  const PyValue inputs = py_dict_new({{py_str_new("a"), PyValue::from_float(1.0)},
                                      {py_str_new("b"), PyValue::from_float(0.0)},
                                      {py_str_new("x0"), PyValue::from_float(0.0)},
                                      {py_str_new("x1"), PyValue::from_float(1.0)}});
  const auto check_with = [&](double length) {
    const PyValue outputs = py_dict_new({{py_str_new("length"), PyValue::from_float(length)}});
    return check_parabola_arc_length(inputs, outputs).value().as_float();
  };
  EXPECT_EQ(check_with(1.4789428575445973), 0.0);
  EXPECT_GT(check_with(1.4789428575445975), 0.0);
}

TEST(ParabolaArcLength, CheckPanelsNativelyAsTheCountedLoop) {
  const std::uint64_t seed = 20261226;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  struct Row {
    PyValue a, b, x0, x1;
  };
  std::vector<Row> rows;
  for (int k = 0; k < 6; ++k) rows.push_back({f(unit(rng) * 5), f(unit(rng) * 5), f(unit(rng) * 3), f(unit(rng) * 3)});
  const std::int64_t two_52 = std::int64_t{1} << 52;
  const Row fixed[] = {
      {i(1), i(0), i(0), i(1)},                    // the worked example, in ints
      {f(1.0), f(0.0), f(1.0), f(0.0)},            // the ends the other way round
      {i(two_52), f(1.0), f(0.0), f(1e-10)},       // 2 a exact in a double
      {i(two_52 + 1), f(1.0), f(0.0), f(1e-10)},   // beyond it: the counted loop alone
      {f(-0.25), i(3), i(-2), f(4.5)},
      {f(0.0), f(2.0), f(0.0), f(1.0)},            // a straight line
      {f(2.0), f(0.0), f(0.5), f(0.5)},            // an empty interval
      {f(1e-300), f(1e-300), f(0.0), f(1e-300)},   // squares that underflow
      {f(1e200), f(0.0), f(0.0), f(1.0)},          // squares that overflow
      {PyValue::from_bool(true), f(0.0), f(0.0), f(1.0)},
      {f(kNan), f(0.0), f(0.0), f(1.0)},
      {f(1.0), f(0.0), f(0.0), f(kInf)},
  };
  rows.insert(rows.end(), std::begin(fixed), std::end(fixed));
  const PyValue fallback = dict_of({{"length", f(1.0)}});
  for (const Row& row : rows) {
    const PyValue inputs = dict_of({{"a", row.a}, {"b", row.b}, {"x0", row.x0}, {"x1", row.x1}, {"c", f(0.0)}});
    expect_same_check(check_parabola_arc_length, inputs,
                outputs_or(parabola_arc_length(row.a, row.b, row.x0, row.x1, f(0.0)), fallback));
  }
  const PyValue example = dict_of({{"a", i(1)}, {"b", i(0)}, {"x0", i(0)}, {"x1", i(1)}, {"c", f(0.0)}});
  EXPECT_LT(std::stod(check_outcome(check_parabola_arc_length, example,
                          parabola_arc_length(i(1), i(0), i(0), i(1), f(0.0)).value(), true)
                          .answer),
            1e-13);
}

TEST(ParabolaArcLength, RefusalsAndTheDefaultConstant) {
  const Outcome rows[] = {
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", 2.0}, {"x1", 2.0}}),
       "Refused the interval is empty (x0 = x1)"},
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", 0.0}, {"x1", -0.0}}),
       "Refused the interval is empty (x0 = x1)"},
      // Every input is checked in the order a, b, x0, x1, c before the interval.
      {"parabola_arc_length", inputs_of({{"a", kNan}, {"b", kInf}, {"x0", 2.0}, {"x1", 2.0}}),
       "Refused a must be a finite number"},
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", kInf}, {"x0", kNan}, {"x1", 2.0}}),
       "Refused b must be a finite number"},
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", kNan}, {"x1", kNan}}),
       "Refused x0 must be a finite number"},
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", 1.0}, {"x1", -kInf}}),
       "Refused x1 must be a finite number"},
      // The constant is checked although it does not take part.
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", 1.0}, {"x1", 1.0}, {"c", kInf}}),
       "Refused c must be a finite number"},
      {"parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", 1.0}}), "NotComputed"},
  };
  expect_outcomes(rows);
  // Without c the solve receives the float 0.0, and the check does not look for "c".
  const ProcedureResult without = dispatch_capability("parabola_arc_length",
                                                      inputs_of({{"a", 2.0}, {"b", 1.0}, {"x0", -1.0}, {"x1", 3.0}}));
  const ProcedureResult with_zero = dispatch_capability(
      "parabola_arc_length", inputs_of({{"a", 2.0}, {"b", 1.0}, {"x0", -1.0}, {"x1", 3.0}, {"c", 0.0}}));
  EXPECT_EQ(outputs_text(without), outputs_text(with_zero));
  EXPECT_EQ(residual_of(without), residual_of(with_zero));
  EXPECT_LE(residual_of(without), 1e-11);
}

TEST(ParabolaArcLength, WorkIsCountedStepByStep) {
  // The solve: u0 and u1 (3 each), F twice (5 each), the difference, 2 a and
  // the division; 1 rounding. The check: min and max (1 each), the step (2);
  // per panel its midpoint (3), 8 per node over 10 nodes, the sum (no work
  // in its float phase) and its share of the total (3); the rel_diff (4).
  const std::uint64_t check = 2 + 2 + 64 * (3 + 8 * 10 + 3) + 4;
  EXPECT_EQ(work_of("parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", 0.0}, {"x1", 1.0}})),
            19 + 1 + check);
  // The straight line: b b, 1 +, x1 - x0, the product.
  EXPECT_EQ(work_of("parabola_arc_length", inputs_of({{"a", 0.0}, {"b", 1.0}, {"x0", 0.0}, {"x1", 1.0}})),
            4 + 1 + check);
}

// ---- helix_measures ----

TEST(HelixMeasures, ClosedFormsAndTheirCheck) {
  const Case cases[] = {
      // c = 1: 2 pi sqrt 2 = 8.885765876316732 before rounding.
      {"helix_measures", inputs_of({{"radius", 1.0}, {"pitch", 6.283185307179586}}),
       "curvature=0.5 torsion=0.5 length_per_turn=8.88576587632", 5e-13, 9e-13},
      {"helix_measures", inputs_of({{"radius", 2.0}, {"pitch", 6.283185307179586}}),
       "curvature=0.4 torsion=0.2 length_per_turn=14.0496294621", 0.0, 1e-11},
      {"helix_measures", inputs_of({{"radius", 3.0}, {"pitch", 25.132741228718345}}),
       "curvature=0.12 torsion=0.16 length_per_turn=31.4159265359", 0.0, 1e-11},
      // No pitch: a circle.
      {"helix_measures", inputs_of({{"radius", 1.0}, {"pitch", 0.0}}),
       "curvature=1.0 torsion=0.0 length_per_turn=6.28318530718", 0.0, 1e-11},
      // Left-handed: only the torsion's sign changes.
      {"helix_measures", inputs_of({{"radius", 2.0}, {"pitch", -6.283185307179586}}),
       "curvature=0.4 torsion=-0.2 length_per_turn=14.0496294621", 0.0, 1e-11},
  };
  expect_cases(cases);
}

TEST(HelixMeasures, RefusalsAndATinyRadius) {
  const Outcome rows[] = {
      {"helix_measures", inputs_of({{"radius", 0.0}, {"pitch", 1.0}}), "Refused radius must be positive"},
      {"helix_measures", inputs_of({{"radius", -1.0}, {"pitch", 1.0}}), "Refused radius must be positive"},
      // The radius is validated before the pitch.
      {"helix_measures", inputs_of({{"radius", 0.0}, {"pitch", kNan}}), "Refused radius must be positive"},
      {"helix_measures", inputs_of({{"radius", kInf}, {"pitch", 1.0}}), "Refused radius must be a finite number"},
      {"helix_measures", inputs_of({{"radius", 1.0}, {"pitch", -kInf}}), "Refused pitch must be a finite number"},
      // r^2 and c^2 both underflow in floats: the helix is taken scaled by a
      // power of two, a circle of curvature 1 / r (by hand).
      {"helix_measures", inputs_of({{"radius", 1e-200}, {"pitch", 0.0}}),
       "curvature=1e+200 torsion=0.0 length_per_turn=6.28318530718e-200"},
      {"helix_measures", inputs_of({{"pitch", 1.0}}), "NotComputed"},
  };
  expect_outcomes(rows);
}

TEST(HelixMeasures, CheckClosureComparesThreeRelations) {
  const auto outputs = [](double k, double tau, double length) {
    return py_dict_new({{py_str_new("curvature"), PyValue::from_float(k)},
                        {py_str_new("torsion"), PyValue::from_float(tau)},
                        {py_str_new("length_per_turn"), PyValue::from_float(length)}});
  };
  const std::array<PyValue, 2> unit{PyValue::from_float(1.0), PyValue::from_float(1.0)};
  // r = c = 1: curvature and torsion 1/2; the length squared is 8 pi^2.
  const double length = 2 * 3.141592653589793 * std::sqrt(2.0);
  EXPECT_LE(py_call(make_check_helix_measures(outputs(0.5, 0.5, length)), unit).value().as_float(), 1e-15);
  // The torsion of the other hand is caught: -1 against 1 differs by 2.
  EXPECT_EQ(py_call(make_check_helix_measures(outputs(0.5, -0.5, length)), unit).value().as_float(), 2.0);
  const std::array<PyValue, 1> one{PyValue::from_float(1.0)};
  EXPECT_EQ(py_call(make_check_helix_measures(outputs(0.5, 0.5, length)), one).error().kind, PyErrorKind::Type);
}

TEST(HelixMeasures, WorkIsCountedStepByStep) {
  // The solve: the radius's comparison, c (2), r^2 + c^2 (3), two quotients,
  // 2 pi r (2); 3 roundings. The check: c (2), two pairs of 4, the length's
  // pair (1 + 3 + 1), three rel_diffs of 4 and 2 comparisons in the maximum.
  EXPECT_EQ(work_of("helix_measures", inputs_of({{"radius", 1.0}, {"pitch", 6.283185307179586}})),
            10u + 3u + (2u + 8u + 5u + 12u + 2u));
}

TEST(Curves, TheWorkLimitStopsAQuadrature) {
  // Enough for the solve and its rounding, not for the check: the outputs
  // are shown with a residual that the engine does not accept.
  const WorkBudget budget(20 + 100);
  const ProcedureResult r =
      dispatch_capability("parabola_arc_length", inputs_of({{"a", 1.0}, {"b", 0.0}, {"x0", 0.0}, {"x1", 1.0}}));
  EXPECT_EQ(outputs_text(r), "length=1.47894285754");
  EXPECT_FALSE(residual_of(r) <= 1e-9);
}

}  // namespace
}  // namespace merido
