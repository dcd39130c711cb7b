#include "geometry/topics/triangle_coords.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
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

using capability_test::judged_residual;
using capability_test::MdDebug;
using capability_test::residual_of;
using capability_test::show;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

PyValue floats(std::vector<double> xs) { return py_list_from_floats(xs); }
PyValue point(double x, double y) { return py_tuple_new({PyValue::from_float(x), PyValue::from_float(y)}); }

ProcedureInputs vertices(std::vector<double> points) {
  ProcedureInputs inputs;
  inputs.emplace("points", BoundValue{std::move(points)});
  return inputs;
}

ProcedureInputs point_in(double px, double py, std::vector<double> points) {
  ProcedureInputs inputs = vertices(std::move(points));
  inputs.emplace("px", BoundValue{px});
  inputs.emplace("py", BoundValue{py});
  return inputs;
}

// "Refused <message>", "NotComputed", or "Computed" with the outputs as JSON.
std::string show(const ProcedureResult& r) { return capability_test::result_text(r); }

// The residual of a computed result; NaN when nothing was computed.
double residual(std::string_view key, const ProcedureInputs& inputs) {
  return residual_of(dispatch_capability(key, inputs));
}

struct Captured {
  ProcedureResult result;
  std::string err;
};

Captured dispatch_captured(std::string_view key, const ProcedureInputs& inputs) {
  testing::internal::CaptureStderr();
  ProcedureResult r = dispatch_capability(key, inputs);
  return {std::move(r), testing::internal::GetCapturedStderr()};
}

// ---- the shared procedures ----

TEST(ReadTriangle, RefusalsInTheirOrder) {
  const struct {
    std::vector<double> values;
    const char* expected;
  } rows[] = {
      // In floats the orientation of these decimals is about -2.8e-17, not 0.
      {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, R"x(Value("the three points are collinear: they do not form a triangle"))x"},
      {{0, 0, 0, 0, 1, 2}, R"x(Value("the three points are collinear: they do not form a triangle"))x"},
      {{0, 0, 1, 1, 2, 2}, R"x(Value("the three points are collinear: they do not form a triangle"))x"},
      {{0, 0, 1, 1, 2}, R"x(Value("points: give an x and a y for every point (an even count of numbers)"))x"},
      {{0, 0, 1, 0, 0, 1, 5, 5}, R"x(Value("points: allows at most 3 points"))x"},
      {{0, 0, 1, 0}, R"x(Value("points: needs at least 3 points"))x"},
      // Every number is checked before any count.
      {{0, 0, 1, kInf, 2}, R"x(Value("points must be a finite number"))x"},
      {{0, 0, 1, 1, 2, kNan}, R"x(Value("points must be a finite number"))x"},
      // Accepted: the points as given, neither reordered nor re-oriented.
      {{0, 3, 4, 0, 0, 0}, "[(0.0, 3.0), (4.0, 0.0), (0.0, 0.0)]"},
  };
  for (const auto& row : rows) EXPECT_EQ(show(read_triangle(floats(row.values))), row.expected);
}

TEST(CoordScale, LargestAbsoluteCoordinate) {
  EXPECT_EQ(show(coord_scale(py_list_new({point(-7.5, 2.0), point(1.0, 3.0), point(0.0, 0.0)}))), "7.5");
  const PyResult zero = coord_scale(py_list_new({point(0.0, -0.0)}));
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero.value().as_float(), 0.0);
  EXPECT_FALSE(std::signbit(zero.value().as_float()));
}

TEST(SortPoints, RoundedXThenYAndStable) {
  // Both x round to 1.0 at 9 decimals, so y decides.
  EXPECT_EQ(show(sort_points(py_list_new({point(1.0, 5.0), point(1.0000000000001, 2.0)}))),
            "[(1.0000000000001, 2.0), (1.0, 5.0)]");
  EXPECT_EQ(show(sort_points(py_list_new({point(2.0, 0.0), point(-2.0, 0.0)}))), "[(-2.0, 0.0), (2.0, 0.0)]");
  // Equal keys keep the caller's order: the very values come back.
  const PyValue first = point(1.0, 1.0);
  const PyValue second = point(1.0, 1.0000000000001);
  const PyResult same = sort_points(py_list_new({first, second}));
  ASSERT_TRUE(same.has_value());
  EXPECT_TRUE(py_is(same.value().list_items()[0], first));
  EXPECT_TRUE(py_is(same.value().list_items()[1], second));
  EXPECT_EQ(show(sort_points_key(point(0.1234567894, -2.0000000004))), "(0.123456789, -2.0)");
  // Keys that cannot be ordered, and a point without a y, end the sort.
  EXPECT_EQ(show(sort_points(py_list_new({point(kNan, 0.0), point(1.0, 0.0)}))).rfind("Unsupported", 0), 0u);
  EXPECT_EQ(show(sort_points(py_list_new({py_tuple_new({PyValue::from_float(1.0)})}))), "Index");
}

TEST(PackIntersections, FiveKeysWhateverTheCount) {
  EXPECT_EQ(show(pack_intersections(py_list_new({}))),
            "{'count': 0, 'x1': None, 'y1': None, 'x2': None, 'y2': None}");
  EXPECT_EQ(show(pack_intersections(py_list_new({point(2.0, 1.0)}))),
            "{'count': 1, 'x1': 2.0, 'y1': 1.0, 'x2': None, 'y2': None}");
  EXPECT_EQ(show(pack_intersections(py_list_new({point(3.0, 0.0), point(-3.0, 0.0)}))),
            "{'count': 2, 'x1': -3.0, 'y1': 0.0, 'x2': 3.0, 'y2': 0.0}");
  const PyValue three = py_tuple_new({PyValue::from_float(1.0), PyValue::from_float(2.0), PyValue::from_float(3.0)});
  EXPECT_EQ(show(pack_intersections(py_list_new({three}))), R"(Value("unpack"))");
}

// ---- binding and checking through the shared binder and runner ----

TEST(TriangleCapabilities, BindingErrorsComputeNothing) {
  MdDebug on("");
  const Captured missing = dispatch_captured("triangle_orthocenter", {});
  EXPECT_EQ(show(missing.result), "NotComputed");
  EXPECT_EQ(missing.err, "internal error: Type(\"fn() missing argument points\")\n");
  // The first missing parameter in order is the one named.
  ProcedureInputs only_points = vertices({0, 0, 4, 0, 0, 4});
  const Captured bary = dispatch_captured("barycentric_coordinates", only_points);
  EXPECT_EQ(bary.err, "internal error: Type(\"fn() missing argument px\")\n");

  // The call rules beyond what the dispatcher passes.
  const CapabilityEntry& entry = *find_capability_entry("triangle_incircle");
  const PyValue pts = floats({0, 0, 4, 0, 0, 3});
  const PyValue none = py_dict_new({});
  EXPECT_EQ(show(bind_call(entry.params(), entry.solve, py_tuple_new({pts, pts}), none)),
            R"(Type("fn() takes fewer positional arguments"))");
  const PyValue by_name = py_dict_new({{py_str_new("points"), pts}});
  EXPECT_EQ(show(bind_call(entry.params(), entry.solve, py_tuple_new({pts}), by_name)),
            R"(Type("fn() got an unexpected keyword argument"))");
  const PyValue extra = py_dict_new({{py_str_new("points"), pts}, {py_str_new("d"), pts}});
  EXPECT_EQ(show(bind_call(entry.params(), entry.solve, py_tuple_new({}), extra)),
            R"(Type("fn() got an unexpected keyword argument"))");
  EXPECT_EQ(show(bind_call(entry.params(), entry.solve, py_tuple_new({}), by_name)),
            "{'ix': 1.0, 'iy': 1.0, 'radius': 1.0}");
}

TEST(TriangleCapabilities, RefusalsReachTheUserSilently) {
  MdDebug on("");
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    const char* message;
  } rows[] = {
      {"triangle_circumcircle", vertices({0, 0, 1, 1, 2, 2}), "the three points are collinear: they do not form a triangle"},
      {"triangle_circumcircle", vertices({0, 0, 1, 0, 0, 1, 2, 2}), "points: allows at most 3 points"},
      {"triangle_orthocenter", vertices({0, 0, 1, 0}), "points: needs at least 3 points"},
      {"triangle_incircle", vertices({0, 0, 1, 0, 0}),
       "points: give an x and a y for every point (an even count of numbers)"},
      {"triangle_coordinates", vertices({0, 0, 1, 0, kInf, 1}), "points must be a finite number"},
      // The triangle is read before the point.
      {"barycentric_coordinates", point_in(kNan, 1, {0, 0, 1, 1, 2, 2}),
       "the three points are collinear: they do not form a triangle"},
      {"barycentric_coordinates", point_in(kNan, kInf, {0, 0, 4, 0, 0, 4}), "px must be a finite number"},
      {"barycentric_coordinates", point_in(1, -kInf, {0, 0, 4, 0, 0, 4}), "py must be a finite number"},
  };
  for (const auto& row : rows) {
    const Captured c = dispatch_captured(row.key, row.inputs);
    EXPECT_EQ(show(c.result), std::string("Refused ") + row.message) << row.key;
    EXPECT_EQ(c.err, "") << row.key;
  }
}

TEST(TriangleCapabilities, FloatDenominatorsOfZeroTakeTheExactDecimals) {
  // Each passes the exact collinearity test while its float det or area is
  // 0.0 (products that cancel, products that underflow): the centre or the
  // weights come from the exact decimals, judged by the usual check; beyond
  // the floats it is refused.
  MdDebug on("");
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    std::string_view shown;
  } rows[] = {
      // By hand (exact rationals): the centre (-5.445e16, 1.815e16).
      {"triangle_circumcircle", vertices({0, 0, 1.1, 3.3, 0.11000000000000001, 0.33}),
       "Computed cx=-5.445e+16 cy=1.815e+16 radius=5.73953395321e+16"},
      // By hand: twice the area is -3.3e-17, [PBC] 1.98, [APC] 0.22, [ABP] -2.2.
      {"barycentric_coordinates", point_in(1, 1, {0, 0, 1.1, 3.3, 0.11000000000000001, 0.33}),
       "Computed l1=-6e+16 l2=-6666666666670000.0 l3=6.66666666667e+16"},
      {"triangle_orthocenter", vertices({0.1, 0.2, 0.3, 0.4, 0.5, 0.6000000000000001}),
       "Computed hx=1600000000000000.0 hy=-1600000000000000.0"},
      // A right angle at the origin is its own orthocentre.
      {"triangle_orthocenter", vertices({0, 0, 1e-200, 0, 0, 1e-200}), "Computed hx=0.0 hy=0.0"},
      {"triangle_orthocenter", vertices({0, 0, 1e-160, 0, 1e160, 1e-200}),
       "Refused points: the orthocentre exceeds the largest float (about 1.8e308); give a less nearly collinear "
       "triangle or smaller coordinates"},
      {"triangle_circumcircle", vertices({0, 0, 1e-160, 0, 1e160, 1e-200}),
       "Refused points: the circumcentre exceeds the largest float (about 1.8e308); give a less nearly collinear "
       "triangle or smaller coordinates"},
  };
  for (const auto& row : rows) {
    const Captured c = dispatch_captured(row.key, row.inputs);
    EXPECT_EQ(show(c.result), row.shown) << row.key;
    EXPECT_EQ(c.err, "") << row.key;
  }
}

TEST(TriangleCapabilities, SmallFiguresAreJudgedByTheirShownDigits) {
  MdDebug on("");
  // A tiny triangle far from the origin: the 12-digit rounding of the centre's
  // large x is a few millionths, against a radius below 0.001, so the vertices'
  // distances from the shown centre cannot confirm it; every shown digit is
  // the circle's on the decimals (radius sqrt(0.000355^2 + 0.00065^2), mpmath).
  const std::vector<double> far_points{1e6, 0, 1000000.00071, 0, 1e6, 0.0013};
  const Captured far = dispatch_captured("triangle_circumcircle", vertices(far_points));
  EXPECT_EQ(show(far.result), "Computed cx=1000000.00036 cy=0.00065 radius=0.000740624736287");
  EXPECT_EQ(std::get<ProcedureComputed>(far.result).residual, 0.0);
  EXPECT_EQ(far.err, "");
  const auto circle = [](double cx, double cy, double radius) {
    return py_dict_new({{py_str_new("cx"), PyValue::from_float(cx)},
                        {py_str_new("cy"), PyValue::from_float(cy)},
                        {py_str_new("radius"), PyValue::from_float(radius)}});
  };
  // The check alone cannot pass the right circle; the shown digits decide.
  const PyValue inputs = py_dict_new({{py_str_new("points"), floats(far_points)}});
  EXPECT_GT(check_triangle_circumcircle(inputs, circle(1000000.00036, 0.00065, 0.000740624736287)).value().as_float(),
            1e-4);
  EXPECT_EQ(judged_residual("triangle_circumcircle", vertices(far_points),
                            circle(1000000.00036, 0.00065, 0.000740624736287)),
            0.0);
  // A centre off by far more than its rounding, and the radius the floats'
  // differences of the coordinates give, are refused.
  EXPECT_GT(judged_residual("triangle_circumcircle", vertices(far_points),
                            circle(1000000.0004, 0.00065, 0.000740624736287)),
            1e-9);
  EXPECT_GT(judged_residual("triangle_circumcircle", vertices(far_points),
                            circle(1000000.00036, 0.00065, 0.000740624748554)),
            1e-9);
  // The same triangle at the origin passes its check, and writes nothing.
  const Captured near = dispatch_captured("triangle_circumcircle", vertices({0, 0, 0.00071, 0, 0, 0.0013}));
  EXPECT_LT(std::get<ProcedureComputed>(near.result).residual, 1e-12);
  EXPECT_EQ(near.err, "");

  // A triangle at 1e-200: solved scaled by a power of two; its incentre
  // (2.93e-201, 2.93e-201) lies within the snap's bound 1e-13 of the origin
  // and shows as 0, which the side distances cannot confirm but the snap's
  // rule does; the measures answer, the area below the smallest float shown
  // as 0.0.
  const Captured incircle = dispatch_captured("triangle_incircle", vertices({0, 0, 1e-200, 0, 0, 1e-200}));
  EXPECT_EQ(show(incircle.result), "Computed ix=0.0 iy=0.0 radius=2.92893218813e-201");
  EXPECT_EQ(std::get<ProcedureComputed>(incircle.result).residual, 0.0);
  EXPECT_EQ(incircle.err, "");
  const Captured measures = dispatch_captured("triangle_coordinates", vertices({0, 0, 1e-200, 0, 0, 1e-200}));
  EXPECT_EQ(show(measures.result),
            "Computed area=0.0 perimeter=3.41421356237e-200 gx=3.33333333333e-201 gy=3.33333333333e-201 "
            "angle_A=90.0 angle_B=45.0 angle_C=45.0");
  EXPECT_LE(std::get<ProcedureComputed>(measures.result).residual, 1e-9);
  EXPECT_EQ(measures.err, "");
  // An incentre the snap does not reach is judged by its digits: the origin
  // is no answer for it.
  const ProcedureInputs tiny = vertices({0, 0, 1e-200, 0, 0, 1e-200});
  const auto incircle_out = [](double ix, double iy, double radius) {
    return py_dict_new({{py_str_new("ix"), PyValue::from_float(ix)},
                        {py_str_new("iy"), PyValue::from_float(iy)},
                        {py_str_new("radius"), PyValue::from_float(radius)}});
  };
  EXPECT_EQ(judged_residual("triangle_incircle", tiny, incircle_out(0.0, 0.0, 2.92893218813e-201)), 0.0);
  EXPECT_GT(judged_residual("triangle_incircle", tiny, incircle_out(0.0, 0.0, 2.9289321882e-201)), 1e-9);
  EXPECT_GT(judged_residual("triangle_incircle", vertices({0, 0, 1e-10, 0, 0, 1e-10}),
                            incircle_out(0.0, 0.0, 2.92893218813e-11)),
            1e-9);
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

TEST(TriangleCapabilities, TheWorkLimitInTheSolveAndInTheCheck) {
  MdDebug on("");
  const ProcedureInputs inputs = vertices({0, 0, 4, 0, 0, 3});
  const std::uint64_t solve = binder_work("triangle_circumcircle", inputs);
  // One step short of the solve: nothing computed.
  set_work_budget(work_count() + solve - 1);
  const Captured in_solve = dispatch_captured("triangle_circumcircle", inputs);
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  EXPECT_EQ(show(in_solve.result), "NotComputed");
  EXPECT_EQ(in_solve.err, "internal error: Unsupported(\"work limit\")\n");
  // The solve completes and the check stops: the outputs with a NaN residual.
  set_work_budget(work_count() + solve + 1);
  const Captured in_check = dispatch_captured("triangle_circumcircle", inputs);
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  EXPECT_EQ(show(in_check.result), "Computed cx=2.0 cy=1.5 radius=2.5");
  EXPECT_TRUE(std::isnan(std::get<ProcedureComputed>(in_check.result).residual));
  EXPECT_EQ(in_check.err, "check error: Unsupported(\"work limit\")\ncheck failed: residual NaN\n");
}

// ---- values and residuals ----

TEST(TriangleCapabilities, DocumentedResiduals) {
  const struct {
    std::string_view key;
    ProcedureInputs inputs;
    double low, high;  // where they come from: the capability's documented figure
  } rows[] = {
      // Every vertex lies at distance 2.5 exactly.
      {"triangle_circumcircle", vertices({0, 0, 4, 0, 0, 3}), 0.0, 0.0},
      {"triangle_circumcircle", vertices({0.1, 0, -0.1, 0, 0, 0.3}), 0.0, 1e-11},
      {"triangle_orthocenter", vertices({0, 0, 4, 0, 1, 3}), 0.0, 0.0},
      {"triangle_orthocenter", vertices({0, 0, 1, 0, 0.5, 1e-9}), 0.0, 0.0},
      {"triangle_orthocenter", vertices({0, 1, 4, 0, 1, 3}), 0.0, 1e-12},
      {"triangle_incircle", vertices({0, 0, 4, 0, 0, 3}), 0.0, 0.0},
      {"triangle_incircle", vertices({0, 0, 6, 0, 0, 8}), 0.0, 0.0},
      // Clockwise: the check's sign keeps the side distances positive.
      {"triangle_incircle", vertices({0, 0, 0, 3, 4, 0}), 0.0, 0.0},
      {"triangle_incircle", vertices({1, 0, 4, 0, 0, 3}), 1e-12, 1e-11},
      {"triangle_coordinates", vertices({0, 0, 4, 0, 0, 3}), 1e-12, 5e-12},
      {"barycentric_coordinates", point_in(1, 1, {0, 0, 4, 0, 0, 4}), 0.0, 0.0},
      {"barycentric_coordinates", point_in(5, 5, {0, 0, 4, 0, 0, 4}), 0.0, 0.0},
  };
  for (const auto& row : rows) {
    const double r = residual(row.key, row.inputs);
    EXPECT_GE(r, row.low) << row.key << " " << show(dispatch_capability(row.key, row.inputs));
    EXPECT_LE(r, row.high) << row.key << " " << show(dispatch_capability(row.key, row.inputs));
  }
}

TEST(TriangleCapabilities, EveryDocumentedFormAndCheckPasses) {
  // The pack's solved forms and their checks, with the tighter bounds that the
  // orthocentre and the incircle promise for them.
  const auto bound_of = [](const std::string& key) {
    if (key == "triangle_orthocenter") return 1e-12;
    if (key == "triangle_incircle") return 1e-11;
    return 1e-9;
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
  std::size_t seen = 0;
  for (const JsonValue& form : geometry_model().forms) {
    const JsonValue* key = form.get("key");
    if (key == nullptr) continue;
    const std::string& k = key->as_string();
    if (k != "triangle_circumcircle" && k != "barycentric_coordinates" && k != "triangle_orthocenter" &&
        k != "triangle_incircle" && k != "triangle_coordinates")
      continue;
    std::vector<const JsonValue*> questions{&form};
    for (const JsonValue& check : form.get("checks")->as_array()) questions.push_back(&check);
    for (const JsonValue* q : questions) {
      ++seen;
      EXPECT_LE(residual(k, inputs_of(*q)), bound_of(k)) << q->get("q")->as_string();
    }
  }
  // 2 + 1 + 2 + 2 + 3 solved forms, each with its checks.
  EXPECT_EQ(seen, 14u + 9u + 14u + 14u + 21u);
}

TEST(TriangleCapabilities, ValuesBeforeRounding) {
  // The circumcentre's x is about -1.39e-17 in floats: snapped to 0.0 (12-digit
  // rounding alone would keep it).
  const PyResult circle = triangle_circumcircle(floats({0.1, 0, -0.1, 0, 0, 0.3}));
  ASSERT_TRUE(circle.has_value());
  EXPECT_EQ(repr(circle.value()), "{'cx': 0.0, 'cy': 0.13333333333333336, 'radius': 0.16666666666666669}");

  // A weight of 0.0 / -16.0 is -0.0; + 0.0 reports 0.0.
  const PyResult weights = barycentric_coordinates(PyValue::from_float(2), PyValue::from_float(2),
                                                   floats({0, 0, 0, 4, 4, 0}));
  ASSERT_TRUE(weights.has_value());
  EXPECT_EQ(repr(weights.value()), "{'l1': 0.0, 'l2': 0.5, 'l3': 0.5}");
  EXPECT_FALSE(std::signbit(weights.value().dict_pairs()[0].second.as_float()));

  // The right-angle vertex, without a -0.0.
  const PyResult right = triangle_orthocenter(floats({0, 0, 4, 0, 0, 3}));
  ASSERT_TRUE(right.has_value());
  for (const PyPair& pair : right.value().dict_pairs()) {
    EXPECT_EQ(pair.second.as_float(), 0.0);
    EXPECT_FALSE(std::signbit(pair.second.as_float()));
  }

  // Values far above 1e-13 are never snapped.
  const PyResult flat = triangle_incircle(floats({0, 0, 1, 0, 0.5, 1e-9}));
  ASSERT_TRUE(flat.has_value());
  EXPECT_NEAR(flat.value().dict_pairs()[1].second.as_float(), 5e-10, 1e-20);

  // The angles follow the vertex labels; w == 0 is exactly 90 degrees.
  const PyResult measures = triangle_coordinates(floats({0, 0, 4, 0, 0, 3}));
  ASSERT_TRUE(measures.has_value());
  EXPECT_EQ(measures.value().dict_pairs()[4].second.as_float(), 90.0);
}


// ---- the shown values against the exact ones ----

using capability_test::expect_reference_answer;
using capability_test::ReferenceCase;
using capability_test::shown_answer;
using capability_test::ShownAnswer;
using capability_test::ShownReference;

// Seeded figures: ordinary ones of a few decimals, and near-degenerate ones
// (slivers, a vertex beside another, a small triangle far from the origin,
// mixed magnitudes, a centre near an axis among large coordinates).
std::vector<double> random_triangle(std::mt19937_64& rng, int family) {
  std::uniform_real_distribution<double> u(-10.0, 10.0);
  const auto decimals = [&](double x) { return std::round(x * 1000.0) / 1000.0; };
  std::vector<double> v(6);
  switch (family) {
    case 0:
      for (double& x : v) x = decimals(u(rng));
      break;
    case 1: {
      const double e = std::pow(10.0, -4.0 - static_cast<double>(rng() % 12));
      const double x0 = u(rng), y0 = u(rng), dx = u(rng), dy = u(rng), t = 0.3;
      v = {x0, y0, x0 + dx, y0 + dy, x0 + t * dx + e * dy, y0 + t * dy - e * dx};
      break;
    }
    case 2: {
      const double e = std::pow(10.0, -5.0 - static_cast<double>(rng() % 11));
      const double x0 = u(rng), y0 = u(rng);
      v = {x0, y0, x0 + e, y0 - e / 3, u(rng), u(rng)};
      break;
    }
    case 3: {
      const double far = std::pow(10.0, 4.0 + static_cast<double>(rng() % 10)), size = 1e-3;
      for (double& x : v) x = far + size * u(rng);
      break;
    }
    case 4:
      for (double& x : v) x = u(rng) * std::pow(10.0, static_cast<double>(rng() % 25) - 12);
      break;
    case 5: {
      const double s = std::pow(10.0, static_cast<double>(rng() % 12));
      v = {s, 0.0, -s, decimals(u(rng)) * 1e-3, decimals(u(rng)), s * 1.5};
      break;
    }
    default: {
      // Coordinates up to 1000 whose sum cancels to 10^-1.8 to 10^-3 of
      // them, of a few decimals and of many: a centroid whose float value
      // lies near where its certificate stops deciding.
      const double s = decimals(u(rng) * 100.0);
      const double sum = s * std::pow(10.0, -1.8 - 1.2 * std::fabs(u(rng)) / 10.0);
      const double bx = -s * (1.0 + u(rng) * 1e-6);
      v = {s, decimals(u(rng)), bx, decimals(u(rng)), sum - s - bx, u(rng)};
      if (rng() % 2) std::swap(v[0], v[1]), std::swap(v[2], v[3]), std::swap(v[4], v[5]);
      break;
    }
  }
  return v;
}

TEST(TriangleCoords, TheFloatCertificateShowsWhatTheExactValuesShow) {
  // Every reply, residual and work count with the float certificate as with
  // the exact values alone; the values of ordinary figures are settled by the
  // certificate, short of the few whose bound reaches across a rounding of
  // their 12th digit (a point on an edge, whose weight there is a tiny
  // difference, takes the exact instance by design and is not counted).
  std::mt19937_64 rng(1216);
  const char* keys[] = {"triangle_circumcircle", "triangle_incircle", "triangle_orthocenter", "triangle_coordinates"};
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int ordinary = 0, ordinary_exact = 0, settled_exactly = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    const int family = trial % 2 == 0 ? 6 : trial % 12 / 2;
    const std::vector<double> v = random_triangle(rng, family);
    // A point at the centroid, near an edge, or anywhere.
    const double t = u(rng);
    const double px = trial % 3 == 0 ? (v[0] + v[2] + v[4]) / 3 : trial % 3 == 1 ? v[0] + t * (v[2] - v[0]) : v[0] + u(rng);
    const double py = trial % 3 == 0 ? (v[1] + v[3] + v[5]) / 3 : trial % 3 == 1 ? v[1] + t * (v[3] - v[1]) : v[1] - u(rng);
    std::vector<std::pair<std::string, ProcedureInputs>> requests;
    for (const char* key : keys) requests.emplace_back(key, vertices(v));
    requests.emplace_back("barycentric_coordinates", point_in(px, py, v));
    for (const auto& [key, inputs] : requests) {
      const ShownAnswer with = shown_answer(key, inputs, false);
      const ShownAnswer without = shown_answer(key, inputs, true);
      EXPECT_EQ(with.text, without.text) << key << " family " << family << " trial " << trial;
      EXPECT_EQ(with.work, without.work) << key << " family " << family << " trial " << trial;
      if (family == 0 && (key != "barycentric_coordinates" || trial % 3 != 1)) {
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

mpq_class dec(double x) { return test::decimal_rational(x); }

bool collinear(const std::vector<double>& v) {
  return (dec(v[2]) - dec(v[0])) * (dec(v[5]) - dec(v[1])) == (dec(v[3]) - dec(v[1])) * (dec(v[4]) - dec(v[0]));
}

// The five capabilities of a triangle v (and the point (px, py) for the
// weights), each value computed at 256 bits on the decimals as written: GMP
// rationals, MPFR for the roots and the angles. A centre is snapped within
// 1e-13 max(1, largest coordinate).
std::vector<ReferenceCase> triangle_references(const std::vector<double>& v, double px, double py) {
  const mpq_class ax = dec(v[0]), ay = dec(v[1]), bx = dec(v[2]), by = dec(v[3]), cx = dec(v[4]), cy = dec(v[5]);
  double scale = 0.0;
  for (double x : v) scale = std::fmax(scale, std::fabs(x));
  const double snap = 1e-13 * std::fmax(1.0, scale);
  const mpq_class a2 = (bx - cx) * (bx - cx) + (by - cy) * (by - cy);
  const mpq_class b2 = (ax - cx) * (ax - cx) + (ay - cy) * (ay - cy);
  const mpq_class c2 = (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
  const mpq_class twice = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  const mpq_class dbx = bx - ax, dby = by - ay, dcx = cx - ax, dcy = cy - ay;
  const auto base = [&](const char* key) {
    ReferenceCase k;
    k.key = key;
    k.inputs = vertices(v);
    k.text = capability_test::doubles_text(v);
    return k;
  };
  std::vector<ReferenceCase> cases;
  {
    ReferenceCase k = base("triangle_circumcircle");
    const mpq_class d = 2 * twice;
    const mpq_class ox = (dcy * c2 - dby * b2) / d, oy = (dbx * b2 - dcx * c2) / d;
    k.refs = {{"cx", test::nearest(ax + ox), snap},
              {"cy", test::nearest(ay + oy), snap},
              {"radius", test::root_sum({ox * ox + oy * oy})}};
    cases.push_back(std::move(k));
  }
  {
    ReferenceCase k = base("triangle_orthocenter");
    const mpq_class kk = dbx * dcx + dby * dcy, det = (dcx - dbx) * dcy - (dcy - dby) * dcx;
    k.refs = {{"hx", test::nearest(ax - (dcy - dby) * kk / det), snap},
              {"hy", test::nearest(ay + (dcx - dbx) * kk / det), snap}};
    cases.push_back(std::move(k));
  }
  {
    ReferenceCase k = base("triangle_incircle");
    k.refs = {{"ix", test::over_root_sum({a2, b2, c2}, {ax, bx, cx}), snap},
              {"iy", test::over_root_sum({a2, b2, c2}, {ay, by, cy}), snap},
              {"radius", test::over_root_sum({a2, b2, c2}, {}, abs(twice))}};
    cases.push_back(std::move(k));
  }
  {
    ReferenceCase k = base("triangle_coordinates");
    const mpq_class four_k = 2 * abs(twice);
    k.refs = {{"area", test::nearest(abs(twice) / 2)},
              {"perimeter", test::root_sum({a2, b2, c2})},
              {"gx", test::nearest((ax + bx + cx) / 3)},
              {"gy", test::nearest((ay + by + cy) / 3)},
              {"angle_A", test::degrees_of(four_k, b2 + c2 - a2)},
              {"angle_B", test::degrees_of(four_k, a2 + c2 - b2)},
              {"angle_C", test::degrees_of(four_k, a2 + b2 - c2)}};
    cases.push_back(std::move(k));
  }
  {
    ReferenceCase k = base("barycentric_coordinates");
    k.inputs = point_in(px, py, v);
    const mpq_class qx = dec(px), qy = dec(py);
    const auto cross = [](const mpq_class& ox, const mpq_class& oy, const mpq_class& ux, const mpq_class& uy,
                          const mpq_class& wx, const mpq_class& wy) {
      return mpq_class((ux - ox) * (wy - oy) - (uy - oy) * (wx - ox));
    };
    k.refs = {{"l1", test::nearest(cross(qx, qy, bx, by, cx, cy) / twice)},
              {"l2", test::nearest(cross(ax, ay, qx, qy, cx, cy) / twice)},
              {"l3", test::nearest(cross(ax, ay, bx, by, qx, qy) / twice)}};
    cases.push_back(std::move(k));
  }
  return cases;
}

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

// A triangle of the family, and a point for its weights.
struct TriangleFigure {
  std::vector<double> v;
  double px, py;
};

TriangleFigure nearly_collinear(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> t(0.1, 0.9), w(-1.0, 2.0), lift(-14.0, -5.0);
  const double ax = decimal(rng, 100, 3), ay = decimal(rng, 100, 3), bx = decimal(rng, 100, 3), by = decimal(rng, 100, 3);
  const double s = t(rng), h = std::pow(10.0, lift(rng));
  // C near the segment AB, lifted by h of its length; P anywhere near.
  const double cx = ax + s * (bx - ax) - h * (by - ay), cy = ay + s * (by - ay) + h * (bx - ax);
  const double l2 = w(rng), l3 = w(rng);
  return {{ax, ay, bx, by, cx, cy}, (1 - l2 - l3) * ax + l2 * bx + l3 * cx, (1 - l2 - l3) * ay + l2 * by + l3 * cy};
}

TriangleFigure mixed_magnitudes(std::mt19937_64& rng) {
  std::vector<double> v;
  for (int k = 0; k < 6; ++k) v.push_back(magnitude(rng, -12, 12));
  return {v, magnitude(rng, -6, 6), magnitude(rng, -6, 6)};
}

// A small triangle of three-place decimals scaled by 1, 1e-3 or 1e-6 and
// moved by 1e4 to 1e12 on one axis or both, the point inside it.
TriangleFigure far_small(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> scale_pick(0, 2), exponent(2, 6), sign(0, 5), place(-5000, 5000);
  const mpq_class scale(1, static_cast<unsigned long>(std::pow(1000, scale_pick(rng))));
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(2 * exponent(rng)));
  const auto offset = [&](int pick) { return pick == 0 ? mpq_class(0) : pick % 2 == 0 ? mpq_class(power) : mpq_class(-power); };
  const int sx = sign(rng), sy = sign(rng);
  const mpq_class ox = offset(sx), oy = offset(sx == 0 && sy == 0 ? 1 : sy);
  std::vector<mpq_class> shape;
  for (int k = 0; k < 6; ++k) shape.push_back(mpq_class(place(rng), 1000));
  std::vector<double> v;
  for (int k = 0; k < 6; ++k) v.push_back(test::nearest((k % 2 == 0 ? ox : oy) + scale * shape[k]));
  const mpq_class qx = (shape[0] + shape[2] + 2 * shape[4]) / 4, qy = (shape[1] + shape[3] + 2 * shape[5]) / 4;
  return {v, test::nearest(ox + scale * qx), test::nearest(oy + scale * qy)};
}

// A triangle of a few thousandths beside a coordinate of 1e5 to 1e8: the
// circumcircle whose 12 shown digits of x move it by more than its vertices'
// distances resolve.
TriangleFigure far_sliver(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> far(1e5, 1e8), near(-1e3, 1e3), step(-0.002, 0.002);
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", far(rng));
  const double x0 = std::strtod(text, nullptr);
  std::snprintf(text, sizeof text, "%.3f", near(rng));
  const double y0 = std::strtod(text, nullptr);
  std::vector<double> v{x0, y0};
  for (int k = 2; k < 6; ++k) {
    std::snprintf(text, sizeof text, "%.5f", (k % 2 == 0 ? x0 : y0) + step(rng));
    v.push_back(std::strtod(text, nullptr));
  }
  return {v, (v[0] + v[2] + v[4]) / 3, (v[1] + v[3] + v[5]) / 3};
}

TEST(TriangleCoords, EveryShownValueIsTheExactOne) {
  // Nearly collinear triangles, mixed magnitudes of 1e-12 to 1e12, small
  // triangles far from the origin: whatever the floats lose, every answer
  // shows the exact values, and the triangles that have values in floats
  // are answered.
  const struct {
    const char* name;
    TriangleFigure (*figure)(std::mt19937_64&);
    std::uint64_t seed;
  } families[] = {
      {"nearly collinear", nearly_collinear, 71302},
      {"mixed magnitudes", mixed_magnitudes, 71303},
      {"far and small", far_small, 61102},
      {"far sliver", far_sliver, 61002},
  };
  for (const auto& family : families) {
    const std::uint64_t seed = test::test_seed(family.seed);
    SCOPED_TRACE(std::string(family.name) + " seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    int figures = 0, answered = 0;
    for (int i = 0; i < 60; ++i) {
      const TriangleFigure f = family.figure(rng);
      if (collinear(f.v)) continue;
      ++figures;
      for (const ReferenceCase& c : triangle_references(f.v, f.px, f.py)) answered += expect_reference_answer(c);
    }
    EXPECT_EQ(answered, 5 * figures);
  }
}

// ---- the checks' relations on the exact values ----



TEST(TriangleCoords, TheChecksRelationsDecideWhereTheirFloatsCannot) {
  // Small triangles far from the origin and a nearly collinear one: the float
  // check on the shown digits refuses the right answer, its relation on the
  // decimals and the formulas' exact values holds, and a fault planted in the
  // formulas (every value shifted by 2^-20 of itself) is refused.
  const std::vector<std::pair<const char*, ProcedureInputs>> cases = {
      {"triangle_circumcircle", vertices({1e8, 1e8, 100000000.004, 1e8, 1e8, 100000000.003})},
      {"triangle_orthocenter", vertices({1e8, 1e8, 100000000.004, 1e8, 100000000.001, 100000000.003})},
      {"triangle_incircle", vertices({1e6, 1e6, 1000000.004, 1e6, 1e6, 1000000.003})},
      {"triangle_coordinates", vertices({1e8, 1e8, 100000000.004, 1e8, 1e8, 100000000.003})},
      {"barycentric_coordinates", point_in(1.0, 1.0, {0.0, 0.0, 1.1, 3.3, 0.11000000000000001, 0.33})},
  };
  for (const auto& [key, inputs] : cases) capability_test::expect_relation_decides(key, inputs);
}

}  // namespace
}  // namespace merido
