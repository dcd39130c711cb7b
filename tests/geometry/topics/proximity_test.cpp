#include "geometry/topics/proximity.hpp"

#include <gtest/gtest.h>
#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyjson.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/runtime/pysub.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/model/dispatch.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/exact_support.hpp"
#include "tests/support/shown_support.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/hull.hpp"
#include "geometry/frame/polygon.hpp"
#include "geometry/frame/readers.hpp"
#include "geometry/frame/check_runner.hpp"

namespace merido {
namespace {

using namespace capability_test;

using Coords = std::vector<double>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

PyValue f(double x) { return PyValue::from_float(x); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue floats(const Coords& xs) { return py_list_from_floats(xs); }
PyValue dict(std::initializer_list<std::pair<std::string_view, PyValue>> items) {
  std::vector<PyPair> pairs;
  for (const auto& [key, value] : items) pairs.emplace_back(py_str_new(key), value);
  return py_dict_new(std::move(pairs));
}

// The work steps that `run` takes.
template <class F>
std::uint64_t work_of(F&& run) {
  const std::uint64_t before = work_count();
  run();
  return work_count() - before;
}

// n points (k, k^2), k = 0 .. n - 1: every one a corner of the hull.
Coords on_parabola(int n) {
  Coords xs;
  for (int k = 0; k < n; ++k) {
    xs.push_back(k);
    xs.push_back(static_cast<double>(k) * k);
  }
  return xs;
}

// n points of full-precision coordinates in [-scale, scale].
Coords scattered(int n, std::uint32_t seed, double scale = 100.0) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-scale, scale);
  Coords xs;
  for (int k = 0; k < 2 * n; ++k) xs.push_back(u(gen));
  return xs;
}

// One documented case: the rounded outputs in the solve's order, and the
// bounds the check's residual stays within.
struct Row {
  std::string_view key;
  ProcedureInputs inputs;
  std::string outputs;
  double residual_low;
  double residual_high;
};

void expect_rows(std::span<const Row> rows) {
  for (const Row& row : rows) {
    const ProcedureResult r = dispatch_capability(row.key, row.inputs);
    EXPECT_EQ(outputs_text(r), row.outputs) << row.key;
    const double residual = residual_of(r);
    EXPECT_GE(residual, row.residual_low) << row.key << " " << row.outputs;
    EXPECT_LE(residual, row.residual_high) << row.key << " " << row.outputs;
  }
}

struct Refusal {
  std::string_view key;
  ProcedureInputs inputs;
  std::string expected;  // outputs_text of the result
};

void expect_refusals(std::span<const Refusal> rows) {
  for (const Refusal& row : rows) EXPECT_EQ(outputs_text(dispatch_capability(row.key, row.inputs)), row.expected);
}

TEST(Proximity, EveryCapabilityIsBuilt) {
  for (const char* key : {"closest_pair", "farthest_pair", "hausdorff_distance", "nearest_neighbor",
                          "point_in_polygon", "point_segment_distance", "segment_intersection"}) {
    const CapabilityEntry* entry = find_capability_entry(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_TRUE(entry->built()) << key;
  }
}

// ---- the shown values ----

// Figures where the floats alone show wrong digits or a wrong decision: a
// far set whose floats lie farther from their decimals than its distances
// have digits, near ties, points on an edge or on a line as decimals only,
// repeated points. Each reply, its residual and its work are the same with
// the float certificate off (every value from the exact instance).
TEST(ProximityShown, RepliesAreTheExactInstancesOnes) {
  const std::vector<std::pair<const char*, ProcedureInputs>> cases = {
      {"closest_pair", inputs_of({{"points", Coords{1e8, 1e8, 1e8 + 0.005, 1e8 + 0.005, 1e8 + 0.001, 1e8 + 0.001}}})},
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 5, 5, 2.88, -6.429, 2.88, -6.429000009309}}})},
      {"closest_pair", inputs_of({{"points", Coords{0.1, 0.2, 0.3, 0.4, 0.1, 0.2}}})},
      {"farthest_pair", inputs_of({{"points", Coords{1e9 + 0.1, 1e9, 1e9 + 0.3, 1e9 + 0.2, 1e9, 1e9 + 0.7}}})},
      {"farthest_pair", inputs_of({{"points", Coords{0.1, 0.1, 0.1, 0.1}}})},
      {"hausdorff_distance", inputs_of({{"a", Coords{1, 2, 3.5, 4, -2, 7}}, {"b", Coords{1.0000001, 2, 3.5, 4, -2, 7}}})},
      {"hausdorff_distance", inputs_of({{"a", Coords{0.1, 0.7, 0.3, 0.9}}, {"b", Coords{0.1, 0.7, 0.3, 0.9}}})},
      {"nearest_neighbor", inputs_of({{"px", 3.700000001}, {"py", 2}, {"points", Coords{0, 0, 3.7, 2, 5, 5}}})},
      {"nearest_neighbor", inputs_of({{"px", 0.1}, {"py", 0.1}, {"points", Coords{0.2, 0.1, 0.1, 0.2, 0, 0.1}}})},
      {"point_in_polygon", inputs_of({{"px", 0.3}, {"py", 0.6}, {"points", Coords{0.1, 0.2, 0.5, 1.0, 0.9, 0.2}}})},
      {"point_in_polygon", inputs_of({{"px", 0.25}, {"py", 0.3}, {"points", Coords{0.1, 0.2, 0.5, 1.0, 0.9, 0.2}}})},
      {"point_segment_distance", inputs_of({{"px", 1e8 + 0.3}, {"py", 1e8 + 0.1}, {"x1", 1e8}, {"y1", 1e8},
                                            {"x2", 1e8 + 0.7}, {"y2", 1e8 + 0.2}})},
      {"point_segment_distance", inputs_of({{"px", 0.3}, {"py", 0.6}, {"x1", 0.1}, {"y1", 0.2}, {"x2", 0.5},
                                            {"y2", 1.0}})},
      {"segment_intersection", inputs_of({{"points", Coords{9.5, 7.2, -11.2, -6.6, 12.2, 9, -9.4, -5.4}}})},
      {"segment_intersection", inputs_of({{"points", Coords{0.1, 0.2, 0.3, 0.6, 0.3, 0.6, 0.7, 0.1}}})},
      {"segment_intersection", inputs_of({{"points", Coords{10, 10, 10.000001, 10.000001, 10, 10.000001,
                                                            10.000001, 10}}})},
  };
  for (const auto& [key, inputs] : cases) {
    const std::string plain = reply_of(key, inputs, false);
    EXPECT_EQ(plain, reply_of(key, inputs, true)) << key;
    EXPECT_NE(plain.find("Computed"), std::string::npos) << key << " " << plain;
  }
}

// A decision is the decimals' own: a point on an edge as decimals (0.3, 0.6
// lies on the edge from (0.1, 0.2) to (0.5, 1.0)) is "boundary", and any
// other word is refused; the crossing of segments that meet only as
// decimals, and a nearest candidate that is not the earliest nearest.
TEST(ProximityShown, DecisionsAreTheDecimalsOnes) {
  const ProcedureInputs on_edge =
      inputs_of({{"px", 0.3}, {"py", 0.6}, {"points", Coords{0.1, 0.2, 0.5, 1.0, 0.9, 0.2}}});
  EXPECT_EQ(outputs_text(dispatch_capability("point_in_polygon", on_edge)), R"(location="boundary")");
  for (const char* word : {"inside", "outside"}) {
    EXPECT_GT(judged_residual("point_in_polygon", on_edge, dict({{"location", s(word)}})), 1e-9) << word;
  }
  // (0.3, 0.6) is the end of one segment and lies on the other.
  const ProcedureInputs touching = inputs_of({{"points", Coords{0.1, 0.2, 0.5, 1.0, 0.3, 0.6, 0.7, 0.1}}});
  EXPECT_EQ(outputs_text(dispatch_capability("segment_intersection", touching)), R"(status="point" x=0.3 y=0.6)");
  EXPECT_FALSE(judged_residual("segment_intersection", touching,
                               dict({{"status", s("none")}, {"x", PyValue::none()}, {"y", PyValue::none()}})) <= 1e-9);
  // (0.2, 0.1) and (0, 0.1) lie 0.1 from (0.1, 0.1) as decimals: the earliest.
  const ProcedureInputs tie = inputs_of({{"px", 0.1}, {"py", 0.1}, {"points", Coords{0.2, 0.1, 0.1, 0.25, 0, 0.1}}});
  EXPECT_EQ(outputs_text(dispatch_capability("nearest_neighbor", tie)), "index=1 distance=0.1 nx=0.2 ny=0.1");
  EXPECT_GT(judged_residual("nearest_neighbor", tie,
                            dict({{"index", i(3)}, {"distance", f(0.1)}, {"nx", f(0.0)}, {"ny", f(0.1)}})),
            1e-9);
}

// ---- the checks' relations ----



// Far, tiny and near-degenerate figures whose float checks fail on the right
// answer: distances near 1e-8 beside coordinates of 1e8 or 1e12, a nearest
// candidate beside a query of 1e272, a crossing and a foot beside
// coordinates of 1e4 and 1e8, segments collinear only as decimals.
TEST(ProximityShown, TheChecksRelationsDecideWhereTheirFloatsCannot) {
  const std::vector<std::pair<const char*, ProcedureInputs>> rows = {
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 5, 5, 2.88, -6.429, 2.88, -6.429000009309, 4.636, -3.698}}})},
      {"farthest_pair", inputs_of({{"points", Coords{-1e8, -1e8, -1e8, -99999999.996, -99999999.999, -1e8, -1e8, -1e8}}})},
      {"farthest_pair", inputs_of({{"points", Coords{-999999999999.0, -1e12, -1000000000000.5, -999999999999.134,
                                                     -1000000000000.5, -1000000000000.866}}})},
      {"hausdorff_distance", inputs_of({{"a", Coords{1e8, -1e8, 100000000.001, -1e8}},
                                        {"b", Coords{1e8, -1e8, 100000000.003, -99999999.996}}})},
      {"nearest_neighbor", inputs_of({{"px", 1e8}, {"py", 1e8}, {"points", Coords{100000000.12345679, 1e8}}})},
      {"nearest_neighbor", inputs_of({{"px", 2e182}, {"py", 3e272}, {"points", Coords{0, 0, 2e-123, 3e-99}}})},
      {"point_segment_distance", inputs_of({{"px", 100000000.003}, {"py", 100000000.004}, {"x1", 1e8}, {"y1", 1e8},
                                            {"x2", 100000000.006}, {"y2", 1e8}})},
      {"segment_intersection", inputs_of({{"points", Coords{10000, 10000, 10001, 10001, 10000, 10001, 10000.5, 10000}}})},
  };
  for (const auto& [key, inputs] : rows) expect_relation_decides(key, inputs);
  // An overlap shows no value: its relation decides the collinearity the
  // floats miss.
  expect_relation_decides("segment_intersection",
                          inputs_of({{"points", Coords{9.5, 7.2, -11.2, -6.6, 12.2, 9, -9.4, -5.4}}}), false);
}

// The pair capabilities measure exactly only the pairs their float filter
// keeps, and repeated points (one decimal) are 0 without the exact
// instance: 2,000 points with a repeat settle by the float certificate.
TEST(ProximityShown, RepeatsAndLargeSetsSettleByTheCertificate) {
  Coords many = scattered(2000, 7);
  many[2] = many[0];
  many[3] = many[1];
  const ShownAnswer closest = shown_answer("closest_pair", inputs_of({{"points", many}}), false);
  EXPECT_NE(closest.text.find("distance=0.0"), std::string::npos) << closest.text;
  EXPECT_EQ(closest.exact_settled, 0u);
  const Coords half(many.begin(), many.begin() + 600);
  const ShownAnswer itself = shown_answer("hausdorff_distance", inputs_of({{"a", half}, {"b", half}}), false);
  EXPECT_NE(itself.text.find("distance=0.0 from_a=0.0 from_b=0.0"), std::string::npos) << itself.text;
  EXPECT_EQ(itself.exact_settled, 0u);
}

// ---- the square of the checks ----

// The shortcut past pow must give pow's own answer: the same float, or the
// same Overflow. Random floats of every binade, and squares on both sides of
// rounding midpoints, where pow and x * x part ways.
TEST(Squared, IsThePowerOperatorsSquare) {
  const std::uint32_t seed = 20250611;
  SCOPED_TRACE(seed);
  std::mt19937_64 gen(seed);
  std::vector<double> xs = {0.0, -0.0, 1.0, -3.0, 0.5, 1e-170, 1e154, 1.35e154, -1e200, kInf, -kInf, kNan,
                            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
  for (int k = 0; k < 200000; ++k) xs.push_back(std::bit_cast<double>(gen()));
  std::uniform_int_distribution<int> binade(-60, 60);
  for (int k = 0; k < 300000; ++k) {
    const std::uint64_t bits = (gen() & 0x800FFFFFFFFFFFFFULL) | (static_cast<std::uint64_t>(1023 + binade(gen)) << 52);
    xs.push_back(std::bit_cast<double>(bits));
  }
  // Coordinate differences as the checks form them.
  std::uniform_int_distribution<int> milli(-1000000, 1000000);
  for (int k = 0; k < 100000; ++k) xs.push_back(milli(gen) / 1000.0 - milli(gen) / 1000.0);
  std::size_t differing = 0;
  for (const double x : xs) {
    const PyResult ours = squared(f(x));
    const PyResult pow = py_pow(f(x), i(2));
    ASSERT_EQ(ours.is_error(), pow.is_error()) << x;
    if (ours.is_error()) {
      EXPECT_EQ(ours.error().kind, pow.error().kind) << x;
      continue;
    }
    const double a = ours.value().as_float(), b = pow.value().as_float();
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << x;
    if (a == a && a != x * x) ++differing;
  }
  // pow really does differ from x * x on some of these, so the test reaches
  // the cases the shortcut must leave alone.
  EXPECT_GT(differing, 0u);
  // Ints, Fractions and bools are the operator's as well.
  EXPECT_EQ(show(squared(i(-7))), "49");
  EXPECT_EQ(show(squared(PyValue::from_bool(true))), "1");
  EXPECT_EQ(show(squared(MUST(to_fraction(f(0.1))))), "Fraction(1, 100)");
  EXPECT_EQ(show(squared(s("x"))), show(py_pow(s("x"), i(2))));
}

// ---- segment_intersection ----

TEST(SegmentIntersection, DocumentedCases) {
  const Row rows[] = {
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 4, 4, 0, 4, 4, 0}}}),
       "status=\"point\" x=2.0 y=2.0", 0.0, 0.0},
      // The lines meet at B, outside CD.
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 1, 1, 2, 0, 3, -1}}}),
       "status=\"none\" x=null y=null", 0.0, 0.0},
      // Touching counts: a T-junction, and collinear segments sharing an endpoint.
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 4, 0, 2, 0, 2, 3}}}),
       "status=\"point\" x=2.0 y=0.0", 0.0, 0.0},
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 2, 2, 2, 2, 3, 3}}}),
       "status=\"point\" x=2.0 y=2.0", 0.0, 0.0},
      // Overlaps, also with C and D in reverse order.
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 4, 4, 2, 2, 6, 6}}}),
       "status=\"overlap\" x=null y=null", 0.0, 0.0},
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 4, 0, 3, 0, 1, 0}}}),
       "status=\"overlap\" x=null y=null", 0.0, 0.0},
      // Collinear but apart; parallel lines apart.
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 1, 1, 2, 2, 3, 3}}}),
       "status=\"none\" x=null y=null", 0.0, 0.0},
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 1, 0, 0, 1, 1, 1}}}),
       "status=\"none\" x=null y=null", 0.0, 0.0},
      // C lies on AB in decimal terms, though not in binary floating point.
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 0.3, 0.9, 0.1, 0.3, 1, 0}}}),
       "status=\"point\" x=0.1 y=0.3", 0.0, 1e-15},
      // The exact 1/3, rounded to 12 digits.
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 1, 1, 0, 1, 0.5, 0}}}),
       "status=\"point\" x=0.333333333333 y=0.333333333333", 0.0, 1e-12},
      // A near miss: exactly none, and the check's crossing parameter lies
      // within 1e-9 of the segment, where the check takes the parameters in
      // exact rationals.
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 1, 0, 1.0000000001, -1, 1.0000000001, 1}}}),
       "status=\"none\" x=null y=null", 0.0, 0.0},
  };
  expect_rows(rows);
}

TEST(SegmentIntersection, Refusals) {
  const Refusal rows[] = {
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 0, 0, 2, 0, 3, -1}}}),
       "Refused a segment has two equal endpoints"},
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 1, 1, 2, 0, 2, 0}}}),
       "Refused a segment has two equal endpoints"},
      // -0.0 equals 0.0.
      {"segment_intersection", inputs_of({{"points", Coords{-0.0, 0, 0, -0.0, 2, 0, 3, -1}}}),
       "Refused a segment has two equal endpoints"},
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 1, 1, kNan, 0, 3, -1}}}),
       "Refused points must be a finite number"},
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 1, 1, 2, 0, 3}}}),
       "Refused points: give an x and a y for every point (an even count of numbers)"},
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 1, 1, 2, 0}}}),
       "Refused points: needs at least 4 points"},
      {"segment_intersection", inputs_of({{"points", Coords{0, 0, 1, 1, 2, 0, 3, -1, 5, 5}}}),
       "Refused points: allows at most 4 points"},
      {"segment_intersection", inputs_of({{"x", 1.0}}), "NotComputed"},
  };
  expect_refusals(rows);
}

TEST(SegmentIntersection, CheckRejectsWrongAnswers) {
  const PyValue crossing = dict({{"points", floats({0, 0, 4, 4, 0, 4, 4, 0})}});
  const PyValue apart = dict({{"points", floats({0, 0, 1, 0, 0, 1, 1, 1})}});
  const PyValue none = dict({{"status", s("none")}, {"x", PyValue::none()}, {"y", PyValue::none()}});
  const PyValue overlap = dict({{"status", s("overlap")}, {"x", PyValue::none()}, {"y", PyValue::none()}});
  EXPECT_EQ(show(check_segment_intersection(crossing, none)), "False");
  EXPECT_EQ(show(check_segment_intersection(crossing, overlap)), "False");
  EXPECT_EQ(show(check_segment_intersection(apart, overlap)), "False");
  // A point off either segment is scored by its distance, in units of the
  // longer segment's length (here 5.66).
  const PyValue near = dict({{"status", s("point")}, {"x", f(2.0)}, {"y", f(2.001)}});
  const double off = MUST(check_segment_intersection(crossing, near)).as_float();
  EXPECT_GT(off, 1e-4);
  EXPECT_LT(off, 1e-3);
  const PyValue between = dict({{"status", s("point")}, {"x", f(0.5)}, {"y", f(0.5)}});
  EXPECT_GT(MUST(check_segment_intersection(apart, between)).as_float(), 0.5);
  // Segments that touch, or cross within 1e-9 of an end, do meet: the
  // exact look does not let "none" pass for them.
  const PyValue touching = dict({{"points", floats({0, 0, 1, 0, 1, -1, 1, 1})}});
  const PyValue just_inside = dict({{"points", floats({0, 0, 1, 0, 0.9999999999, -1, 0.9999999999, 1})}});
  const PyValue just_outside = dict({{"points", floats({0, 0, 1, 0, 1.0000000001, -1, 1.0000000001, 1})}});
  EXPECT_EQ(show(check_segment_intersection(touching, none)), "False");
  EXPECT_EQ(show(check_segment_intersection(just_inside, none)), "False");
  EXPECT_EQ(show(check_segment_intersection(just_outside, none)), "True");
  // Only collinearity is verified for an overlap, not the shared extent.
  const PyValue collinear_apart = dict({{"points", floats({0, 0, 1, 1, 2, 2, 3, 3})}});
  EXPECT_EQ(show(check_segment_intersection(collinear_apart, overlap)), "True");
}

// Segments of 1.4e-6 about (10, 10) cross at (10.0000005, 10.0000005)
// (by hand). The check's plain measure, in units of at least 1, passes a
// point moved by 1e-10, a ten-thousandth of the segments; the shown values
// are judged against the crossing on the decimals, which fails it, while
// the crossing itself passes.
TEST(SegmentIntersection, FarShortSegmentsAreJudgedAgainstTheExactCrossing) {
  const ProcedureInputs inputs = inputs_of({{"points", Coords{10, 10, 10.000001, 10.000001, 10, 10.000001, 10.000001, 10}}});
  const auto point = [](double x, double y) { return dict({{"status", s("point")}, {"x", f(x)}, {"y", f(y)}}); };
  EXPECT_EQ(outputs_text(dispatch_capability("segment_intersection", inputs)),
            R"(status="point" x=10.0000005 y=10.0000005)");
  EXPECT_LE(judged_residual("segment_intersection", inputs, point(10.0000005, 10.0000005)), 1e-9);
  EXPECT_GT(judged_residual("segment_intersection", inputs, point(10.0000005001, 10.0000005)), 1e-9);
  EXPECT_GT(judged_residual("segment_intersection", inputs, point(10.0000005, 10.0000004999)), 1e-9);
  // A status the decimals do not give is refused (a residual above the
  // threshold, or NaN).
  EXPECT_FALSE(judged_residual("segment_intersection", inputs,
                               dict({{"status", s("none")}, {"x", PyValue::none()}, {"y", PyValue::none()}})) <= 1e-9);
}

// ---- point_segment_distance ----

ProcedureInputs segment(double px, double py, double x1, double y1, double x2, double y2) {
  return inputs_of({{"px", px}, {"py", py}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}});
}

TEST(PointSegmentDistance, DocumentedCases) {
  const Row rows[] = {
      {"point_segment_distance", segment(3, 4, 0, 0, 6, 0), "distance=4.0 qx=3.0 qy=0.0", 0.0, 0.0},
      // The foot lies beyond B: Q is B.
      {"point_segment_distance", segment(8, 3, 0, 0, 4, 0), "distance=5.0 qx=4.0 qy=0.0", 0.0, 0.0},
      // sqrt(20) rounded.
      {"point_segment_distance", segment(8, 2, 0, 0, 4, 0), "distance=4.472135955 qx=4.0 qy=0.0", 0.0, 1e-13},
      // On the segment, at A, at B, before A.
      {"point_segment_distance", segment(3, 0, 0, 0, 6, 0), "distance=0.0 qx=3.0 qy=0.0", 0.0, 0.0},
      {"point_segment_distance", segment(0, 0, 0, 0, 6, 0), "distance=0.0 qx=0.0 qy=0.0", 0.0, 0.0},
      {"point_segment_distance", segment(6, 0, 0, 0, 6, 0), "distance=0.0 qx=6.0 qy=0.0", 0.0, 0.0},
      {"point_segment_distance", segment(-2, 1, 0, 0, 6, 0), "distance=2.2360679775 qx=0.0 qy=0.0", 0.0, 1e-12},
      // A vertical segment.
      {"point_segment_distance", segment(5, 2, 1, 0, 1, 4), "distance=4.0 qx=1.0 qy=2.0", 0.0, 0.0},
      // The endpoint (-0.0, 4) is reported with 0.0.
      {"point_segment_distance", segment(-3, 5, -0.0, 0, -0.0, 4), "distance=3.16227766017 qx=0.0 qy=4.0", 0.0,
       1e-12},
      // An endpoint with 13 significant digits no longer equals the rounded
      // qx, which stands for it within that rounding, and P lies beyond it.
      {"point_segment_distance", segment(-1, 0, 0.1234567890123, 0, 1, 0),
       "distance=1.12345678901 qx=0.123456789012 qy=0.0", 0.0, 1e-11},
      // A and B differ, but the squared length underflows to 0.0: the foot on
      // the direction scaled by a power of two, inside and beyond the end.
      {"point_segment_distance", segment(0, 1, 0, 0, 1e-170, 0), "distance=1.0 qx=0.0 qy=0.0", 0.0, 1e-12},
      {"point_segment_distance", segment(5e-301, 1, 0, 0, 1e-300, 0), "distance=1.0 qx=5e-301 qy=0.0", 0.0, 1e-12},
      {"point_segment_distance", segment(1, 1, 0, 0, 1e-160, 1e-160), "distance=1.41421356237 qx=1e-160 qy=1e-160",
       0.0, 1e-11},
  };
  expect_rows(rows);
}

// A point near a long segment: the float parameter (P - A).(B - A) / |B - A|^2
// keeps the foot only to 1e-16 of the segment's length, and A + t (B - A)
// loses the rest. The answer is the exact foot and distance, rounded once;
// the expected values here come from the rationals of the decimals the
// floats print as, which the points are written as (and MPFR for the square
// root), over seeded segments up to 1e18 times longer than P's distance from
// them: at 1e18 a float lies up to 64 from its decimal, so the rationals of
// the floats would describe another figure.
TEST(PointSegmentDistance, LongSegmentsAgainstTheExactFoot) {
  // By hand: the line from (-1e16, 0) to (1e16, 1) passes 0.5 below (1, 1)
  // (its slope 5e-17 moves the foot by less than the twelfth digit).
  EXPECT_EQ(outputs_text(dispatch_capability("point_segment_distance", segment(1, 1, -1e16, 0, 1e16, 1))),
            "distance=0.5 qx=1.0 qy=0.5");
  EXPECT_EQ(outputs_text(dispatch_capability("point_segment_distance", segment(3, 1, -1e17, 0, 1e17, 2))),
            "distance=3e-17 qx=3.0 qy=1.0");
  const unsigned seed = 6161;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int n = 0; n < 200; ++n) {
    const double length = std::pow(10.0, 3.0 + 15.0 * (unit(rng) + 1.0) / 2.0);
    const double ax = length * unit(rng), ay = length * unit(rng);
    const double bx = ax + length * unit(rng), by = ay + length * unit(rng);
    const double px = (ax + bx) / 2 + unit(rng), py = (ay + by) / 2 + unit(rng);
    SCOPED_TRACE(testing::Message() << std::hexfloat << px << " " << py << ", " << ax << " " << ay << ", " << bx
                                    << " " << by);
    const mpq_class Px = test::decimal_rational(px), Py = test::decimal_rational(py);
    const mpq_class Ax = test::decimal_rational(ax), Ay = test::decimal_rational(ay);
    const mpq_class Dx = test::decimal_rational(bx) - Ax, Dy = test::decimal_rational(by) - Ay;
    mpq_class t = ((Px - Ax) * Dx + (Py - Ay) * Dy) / (Dx * Dx + Dy * Dy);
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    const mpq_class qx = Ax + t * Dx, qy = Ay + t * Dy;
    const mpq_class d2 = (Px - qx) * (Px - qx) + (Py - qy) * (Py - qy);
    mpfr_t d;
    mpfr_init2(d, 128);
    mpfr_set_q(d, d2.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(d, d, MPFR_RNDN);
    const double distance = mpfr_get_d(d, MPFR_RNDN);
    mpfr_clear(d);
    const ProcedureResult r = dispatch_capability("point_segment_distance", segment(px, py, ax, ay, bx, by));
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << outputs_text(r);
    const auto& outputs = std::get<ProcedureComputed>(r).outputs;
    const auto shown = [&outputs](const char* name) {
      for (const ProcedureOutput& o : outputs) {
        if (o.name == name) return *o.value.number_as_f64();
      }
      return std::nan("");
    };
    // One unit of the twelfth digit, as the rounding of both sides allows.
    const auto agree = [](double got, double want) {
      if (got == want) return true;
      const double larger = std::max(std::fabs(got), std::fabs(want));
      return std::fabs(got - want) <= std::pow(10.0, std::floor(std::log10(larger)) - 11.0) * 1.001;
    };
    EXPECT_TRUE(agree(shown("distance"), distance)) << shown("distance") << " for " << distance;
    EXPECT_TRUE(agree(shown("qx"), qx.get_d())) << shown("qx") << " for " << qx.get_d();
    EXPECT_TRUE(agree(shown("qy"), qy.get_d())) << shown("qy") << " for " << qy.get_d();
  }
}

TEST(PointSegmentDistance, Refusals) {
  const Refusal rows[] = {
      {"point_segment_distance", segment(0, 0, 1, 2, 1, 2), "Refused the segment's endpoints coincide"},
      {"point_segment_distance", segment(0, 0, 0, -0.0, -0.0, 0), "Refused the segment's endpoints coincide"},
      // The first failing name, in the order px, py, x1, y1, x2, y2.
      {"point_segment_distance", segment(kInf, 0, 0, 0, 1, kNan), "Refused px must be a finite number"},
      {"point_segment_distance", segment(0, kNan, 0, 0, 1, 0), "Refused py must be a finite number"},
      {"point_segment_distance", segment(0, 0, 0, 0, -kInf, 0), "Refused x2 must be a finite number"},
  };
  expect_refusals(rows);
}

TEST(PointSegmentDistance, BindingAndCheckRunOfTheEntry) {
  MdDebug on("");
  // The first missing parameter in the order px, py, x1, y1, x2, y2.
  ProcedureInputs no_y2 = segment(3, 4, 0, 0, 6, 0);
  no_y2.erase("y2");
  testing::internal::CaptureStderr();
  EXPECT_EQ(outputs_text(dispatch_capability("point_segment_distance", no_y2)), "NotComputed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "internal error: Type(\"fn() missing argument y2\")\n");
  no_y2.erase("px");
  testing::internal::CaptureStderr();
  EXPECT_EQ(outputs_text(dispatch_capability("point_segment_distance", no_y2)), "NotComputed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "internal error: Type(\"fn() missing argument px\")\n");
  // An input that is no parameter reaches the check's dict, not the solve.
  ProcedureInputs extra = segment(3, 4, 0, 0, 6, 0);
  extra.emplace("zz", BoundValue{9.0});
  testing::internal::CaptureStderr();
  const ProcedureResult r = dispatch_capability("point_segment_distance", extra);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(outputs_text(r), "distance=4.0 qx=3.0 qy=0.0");
  EXPECT_EQ(residual_of(r), 0.0);
  // A check that fails with a Key error scores 1.0, with only the
  // check-failed line.
  const PyValue missing_qy = dict({{"distance", f(4.0)}, {"qx", f(3.0)}});
  testing::internal::CaptureStderr();
  const ProcedureResult k = run_check(ResidualForm::Verdict, check_point_segment_distance, missing_qy, extra);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "check failed: residual 1\n");
  EXPECT_EQ(residual_of(k), 1.0);
}

TEST(PointSegmentDistance, CheckRejectsWrongAnswers) {
  const PyValue in = dict({{"px", f(3)}, {"py", f(4)}, {"x1", f(0)}, {"y1", f(0)}, {"x2", f(6)}, {"y2", f(0)}});
  const auto check = [&](double d, double qx, double qy) {
    return MUST(check_point_segment_distance(in, dict({{"distance", f(d)}, {"qx", f(qx)}, {"qy", f(qy)}})))
        .as_float();
  };
  EXPECT_EQ(check(4.0, 3.0, 0.0), 0.0);
  // A distance that is not the distance to Q, divided by scale = |AB| = 6.
  EXPECT_NEAR(check(4.1, 3.0, 0.0), 0.1 / 6, 1e-12);
  // Farther than the nearer endpoint.
  EXPECT_EQ(check(5.5, 3.0, 0.0), 1.0);
  // An endpoint while the foot of the perpendicular lies inside.
  EXPECT_EQ(check(5.0, 0.0, 0.0), 1.0);
  // An interior point off the perpendicular: (1, 4) . (6, 0) / (6 * 6).
  EXPECT_NEAR(check(std::sqrt(17.0), 2.0, 0.0), 6.0 / 36, 1e-12);
}

// ---- farthest_pair ----

// The solve as written: every hull-vertex pair materialised by combinations,
// the distances as a list, then max.
PyResult literal_farthest_pair(const PyValue& points) {
  const PyValue pts = TRY(read_points_2d(points, s("points"), i(2), i(5000)));
  const PyValue distinct = TRY(py_set(pts));
  PyValue candidates;
  if (py_truthy(TRY(py_le(i(3), TRY(py_len(distinct))))))
    candidates = TRY(monotone_chain_hull(pts));
  else
    candidates = TRY(py_sorted(distinct));
  std::vector<PyValue> dists;
  const PyValue pairs = TRY(py_combinations(candidates, i(2)));
  for (const PyValue& pair : pairs.list_items())
    dists.push_back(TRY(py_math_dist(pair.tuple_items()[0], pair.tuple_items()[1])));
  const PyValue list = py_list_new(std::move(dists));
  const PyValue d = py_truthy(list) ? TRY(py_min_max(std::span<const PyValue>(&list, 1), true)) : f(0.0);
  return frame::result_dict({{"distance", d}});
}

// The squares of every pair of input points as a list, by the operators
// themselves, and their max or min.
PyResult literal_extreme_square(const PyValue& pts, bool maximum) {
  std::vector<PyValue> squares;
  const PyValue pairs = TRY(py_combinations(pts, i(2)));
  for (const PyValue& pair : pairs.list_items()) {
    const std::vector<PyValue>& a = pair.tuple_items()[0].tuple_items();
    const std::vector<PyValue>& b = pair.tuple_items()[1].tuple_items();
    const PyValue dx2 = TRY(py_pow(TRY(py_sub(a[0], b[0])), i(2)));
    const PyValue dy2 = TRY(py_pow(TRY(py_sub(a[1], b[1])), i(2)));
    squares.push_back(TRY(py_add(dx2, dy2)));
  }
  const PyValue list = py_list_new(std::move(squares));
  return py_min_max(std::span<const PyValue>(&list, 1), maximum);
}

// The check as written: the list of all squared distances.
PyResult literal_check_farthest_pair(const PyValue& inputs, const PyValue& outputs) {
  const PyValue pts = TRY(read_points_2d(TRY(py_getitem(inputs, s("points"))), s("points"), i(2), i(5000)));
  const PyValue best = TRY(py_math_call("sqrt", TRY(literal_extreme_square(pts, true))));
  const PyValue diff = TRY(py_abs(TRY(py_sub(TRY(py_getitem(outputs, s("distance"))), best))));
  const PyValue args[] = {best, f(1e-300)};
  return py_truediv(diff, TRY(py_min_max(args, true)));
}

TEST(FarthestPair, DocumentedCases) {
  const Row rows[] = {
      // (1, 1) lies on the hull's edge; 5 of 2 sqrt 2, 5 and sqrt 5.
      {"farthest_pair", inputs_of({{"points", Coords{0, 0, 3, 4, 1, 1, 2, 2}}}), "distance=5.0", 0.0, 0.0},
      {"farthest_pair", inputs_of({{"points", Coords{0, 0, 6, 8, 3, 3}}}), "distance=10.0", 0.0, 0.0},
      // Two points, one distinct point, a repeat, collinear points.
      {"farthest_pair", inputs_of({{"points", Coords{3, 4, 0, 0}}}), "distance=5.0", 0.0, 0.0},
      {"farthest_pair", inputs_of({{"points", Coords{0, 0, 0, 0}}}), "distance=0.0", 0.0, 0.0},
      {"farthest_pair", inputs_of({{"points", Coords{0, 0, 0, 0, 3, 4}}}), "distance=5.0", 0.0, 0.0},
      {"farthest_pair", inputs_of({{"points", Coords{0, 0, 1, 1, 2, 2, 5, 5}}}), "distance=7.07106781187", 0.0, 1e-12},
      // The check's square overflows, or every square underflows: the scaled
      // norms give the distance.
      {"farthest_pair", inputs_of({{"points", Coords{0, 0, 1e200, 0}}}), "distance=1e+200", 0.0, 0.0},
      {"farthest_pair", inputs_of({{"points", Coords{1e300, 0, -1e300, 0, 0, 1e300, 0, -1e300}}}), "distance=2e+300",
       0.0, 0.0},
      {"farthest_pair", inputs_of({{"points", Coords{1e-300, 2e-300, 3e-300, -1e-300, -2e-300, 5e-300}}}),
       "distance=7.81024967591e-300", 0.0, 1e-11},
  };
  expect_rows(rows);
}

TEST(FarthestPair, Refusals) {
  Coords many(10002, 1.0);
  for (std::size_t k = 0; k < many.size(); ++k) many[k] = static_cast<double>(k);
  Coords odd = many;
  odd.push_back(1.0);
  const Refusal rows[] = {
      {"farthest_pair", inputs_of({{"points", Coords{1, 2}}}), "Refused points: needs at least 2 points"},
      {"farthest_pair", inputs_of({{"points", many}}), "Refused points: allows at most 5000 points"},
      // The count's parity is tested before the count.
      {"farthest_pair", inputs_of({{"points", odd}}),
       "Refused points: give an x and a y for every point (an even count of numbers)"},
      {"farthest_pair", inputs_of({{"points", Coords{0, 0, kInf, 1}}}), "Refused points must be a finite number"},
      // A distance beyond the largest float.
      {"farthest_pair", inputs_of({{"points", Coords{-1.5e308, 0, 1.5e308, 0}}}), "Refused points: the distance exceeds the largest float (about 1.8e308); give coordinates up to 6e307 in magnitude"},
      {"farthest_pair", inputs_of({{"points", Coords{-1.5e308, 0, 1.5e308, 0, 0, 1}}}), "Refused points: the distance exceeds the largest float (about 1.8e308); give coordinates up to 6e307 in magnitude"},
  };
  expect_refusals(rows);
}

// The check compares with every pair of 5,000 points without a list of
// 12.5 million squares, which combinations would refuse beyond 10 million.
TEST(FarthestPair, AnswersAtFiveThousandPoints) {
  const ProcedureResult r = dispatch_capability("farthest_pair", inputs_of({{"points", scattered(5000, 7)}}));
  ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << outputs_text(r);
  EXPECT_LE(residual_of(r), 1e-11);
}

// 4473 and more corners of the hull are more pairs than a list of pairs could
// hold; taken one at a time they are answered like any other hull.
TEST(FarthestPair, EveryHullSizeTheInputAllowsIsAnswered) {
  for (const int n : {4473, 5000}) {
    const ProcedureResult r = dispatch_capability("farthest_pair", inputs_of({{"points", on_parabola(n)}}));
    ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r)) << n << ": " << outputs_text(r);
    EXPECT_LE(residual_of(r), 1e-11);
  }
}

// Pair by pair gives the list's value and the list's work, in the solve and in
// the check, on the error paths too.
TEST(FarthestPair, SameResultsAndWorkAsTheListsOfPairs) {
  const std::vector<Coords> sets = {
      {0, 0, 3, 4, 1, 1, 2, 2}, {0, 0, 0, 0}, {0, 0, 0, 0, 3, 4}, {0, 0, 1, 1, 2, 2, 5, 5},
      scattered(60, 1),         scattered(61, 2, 1e6),            on_parabola(40),
  };
  for (const Coords& set : sets) {
    SCOPED_TRACE(set.size());
    const PyValue points = floats(set);
    PyResult ours = PyValue(), literal = PyValue();
    const std::uint64_t our_work = work_of([&] { ours = farthest_pair(points); });
    const std::uint64_t literal_work = work_of([&] { literal = literal_farthest_pair(points); });
    EXPECT_EQ(show(ours), show(literal));
    EXPECT_EQ(our_work, literal_work);
    const PyValue inputs = dict({{"points", points}});
    for (const double reported : {5.0, 7.0710678118654755, 100.0}) {
      const PyValue outputs = dict({{"distance", f(reported)}});
      const std::uint64_t check_work = work_of([&] { ours = check_farthest_pair(inputs, outputs); });
      const std::uint64_t literal_check_work = work_of([&] { literal = literal_check_farthest_pair(inputs, outputs); });
      EXPECT_EQ(show(ours), show(literal));
      EXPECT_EQ(check_work, literal_check_work);
    }
  }
}

// A square that overflows no longer ends the check: every pair is squared, with
// the work of the whole list, and the distance is the largest scaled norm.
TEST(FarthestPair, CheckPastAnOverflowingSquare) {
  const PyValue inputs = dict({{"points", floats({0, 0, 1, 1, 2, 2, 1e200, 0, 3, 3})}});
  const PyValue same_size = dict({{"points", floats({0, 0, 1, 1, 2, 2, 7, 0, 3, 3})}});
  const PyValue outputs = dict({{"distance", f(1e200)}});
  PyResult ours = PyValue(), literal = PyValue();
  const std::uint64_t work = work_of([&] { ours = check_farthest_pair(inputs, outputs); });
  const std::uint64_t list_work = work_of([&] { literal = literal_check_farthest_pair(same_size, outputs); });
  EXPECT_EQ(show(ours), "0.0");
  EXPECT_EQ(work, list_work);
}

// ---- point_in_polygon ----

ProcedureInputs located(double px, double py, Coords points) {
  return inputs_of({{"px", px}, {"py", py}, {"points", std::move(points)}});
}

TEST(PointInPolygon, DocumentedCases) {
  const Coords square{0, 0, 5, 0, 5, 5, 0, 5};
  const Coords notch{0, 0, 4, 0, 4, 4, 2, 1.5, 0, 4};
  const Coords tenths{0, 0, 0.3, 0, 0, 0.3};
  const Row rows[] = {
      {"point_in_polygon", located(2, 3, square), "location=\"inside\"", 0.0, 0.0},
      {"point_in_polygon", located(3, 3, {0, 0, 4, 0, 0, 4}), "location=\"outside\"", 0.0, 0.0},
      // In the notch above (2, 1.5), and beside it.
      {"point_in_polygon", located(2, 2, notch), "location=\"outside\"", 0.0, 0.0},
      {"point_in_polygon", located(3, 2, notch), "location=\"inside\"", 0.0, 0.0},
      // On an edge, at a vertex, on an edge's line beyond its end.
      {"point_in_polygon", located(2, 0, square), "location=\"boundary\"", 0.0, 0.0},
      {"point_in_polygon", located(0, 0, square), "location=\"boundary\"", 0.0, 0.0},
      {"point_in_polygon", located(6, 0, square), "location=\"outside\"", 0.0, 0.0},
      // The ray passes through the vertices (4, 2) and (0, 2).
      {"point_in_polygon", located(1, 2, {2, 0, 4, 2, 2, 4, 0, 2}), "location=\"inside\"", 0.0, 0.0},
      // 1/10 + 2/10 = 3/10 exactly.
      {"point_in_polygon", located(0.1, 0.2, tenths), "location=\"boundary\"", 0.0, 0.0},
      {"point_in_polygon", located(0.1, 0.1, tenths), "location=\"inside\"", 0.0, 0.0},
      // Clockwise: the winding number is -1.
      {"point_in_polygon", located(2, 3, {0, 5, 5, 5, 5, 0, 0, 0}), "location=\"inside\"", 0.0, 0.0},
  };
  expect_rows(rows);
}

TEST(PointInPolygon, RefusalsPolygonFirst) {
  Coords circle;
  for (int k = 0; k < 401; ++k) {
    circle.push_back(std::round(1000 * std::cos(2 * M_PI * k / 401)));
    circle.push_back(std::round(1000 * std::sin(2 * M_PI * k / 401)));
  }
  Coords repeated = circle;
  repeated.push_back(circle[0]);
  repeated.push_back(circle[1]);
  const Refusal rows[] = {
      {"point_in_polygon", located(2, 2, {0, 0, 4, 4, 4, 0, 0, 4}),
       "Refused points: the polygon is not simple (edges 1 and 3 meet)"},
      {"point_in_polygon", located(2, 2, repeated), "Refused points: a vertex is repeated"},
      {"point_in_polygon", located(2, 2, circle), "Refused points: at most 400 vertices"},
      {"point_in_polygon", located(2, 2, {0, 0, 1, 1, 2, 2}),
       "Refused points: the polygon is not simple (an edge doubles back)"},
      {"point_in_polygon", located(2, 2, {0, 0, 1, 1}), "Refused points: needs at least 3 points"},
      // The polygon is reported before the point.
      {"point_in_polygon", located(kNan, 2, {0, 0, 4, 0, 0}),
       "Refused points: give an x and a y for every point (an even count of numbers)"},
      {"point_in_polygon", located(kNan, kInf, {0, 0, 4, 0, 0, 4}), "Refused px must be a finite number"},
      {"point_in_polygon", located(1, kInf, {0, 0, 4, 0, 0, 4}), "Refused py must be a finite number"},
      {"point_in_polygon", inputs_of({{"px", 1.0}, {"points", Coords{0, 0, 4, 0, 0, 4}}}), "NotComputed"},
  };
  expect_refusals(rows);
}

// The winding number of the check agrees with the crossing rule of the solve
// on every simple polygon: star-shaped ones with random corners, tested at
// random points, at their vertices and at the midpoints of their edges.
TEST(PointInPolygon, CheckAgreesWithSolveOnRandomPolygons) {
  const std::uint32_t seed = 4104;
  SCOPED_TRACE(seed);
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> corners(3, 12);
  std::uniform_int_distribution<int> radius(1, 20);
  std::uniform_int_distribution<int> coordinate(-22, 22);
  int inside = 0, outside = 0, boundary = 0;
  for (int polygon = 0; polygon < 60; ++polygon) {
    const int n = corners(gen);
    Coords pts;
    for (int k = 0; k < n; ++k) {
      const double angle = 2 * M_PI * (k + 0.5 * std::uniform_real_distribution<double>(0, 1)(gen)) / n;
      const int r = radius(gen);
      pts.push_back(std::round(r * std::cos(angle)));
      pts.push_back(std::round(r * std::sin(angle)));
    }
    std::vector<std::pair<double, double>> queries;
    for (int q = 0; q < 15; ++q) queries.emplace_back(coordinate(gen), coordinate(gen));
    for (int k = 0; k < n; ++k) {
      const int next = (k + 1) % n;
      queries.emplace_back(pts[2 * k], pts[2 * k + 1]);
      queries.emplace_back((pts[2 * k] + pts[2 * next]) / 2, (pts[2 * k + 1] + pts[2 * next + 1]) / 2);
    }
    for (const auto& [x, y] : queries) {
      const ProcedureResult r = dispatch_capability("point_in_polygon", located(x, y, pts));
      if (std::holds_alternative<ProcedureRefused>(r)) break;  // rounding made the polygon not simple
      const std::string text = outputs_text(r);
      EXPECT_EQ(residual_of(r), 0.0) << "polygon " << polygon << " at (" << x << ", " << y << "): " << text;
      inside += text == "location=\"inside\"";
      outside += text == "location=\"outside\"";
      boundary += text == "location=\"boundary\"";
    }
  }
  EXPECT_GT(inside, 50);
  EXPECT_GT(outside, 50);
  EXPECT_GT(boundary, 50);
}

// The crossing rule is half-open in y: an end at the point's height counts as
// below. Its work shows which edges it counted: per edge the + of the index
// and the two comparisons, per counted edge the six steps of the crossing's
// x and the comparison with it.
TEST(PointInPolygon, EndsAtThePointsHeightCountAsBelow) {
  const struct {
    Coords points;
    double px, py;
    std::uint64_t crossing_work;
  } rows[] = {
      // The vertex (0, 0) at the point's height with both neighbours above:
      // both of its edges count (and cross behind the point).
      {{0, 0, 4, 4, -4, 4}, 2, 0, 3 * 3 + 2 * 7},
      // The diamond's vertices (4, 2) and (0, 2) on the ray: the edges up from
      // them count, the ones down to them do not.
      {{2, 0, 4, 2, 2, 4, 0, 2}, 1, 2, 4 * 3 + 2 * 7},
      {{0, 0, 5, 0, 5, 5, 0, 5}, 2, 3, 4 * 3 + 2 * 7},
  };
  for (const auto& row : rows) {
    const PyValue pts = MUST(read_points_2d(floats(row.points), s("points"), i(3), PyValue::none()));
    const PyValue P = frame::tuple_of({f(row.px), f(row.py)});
    const std::size_t n = pts.list_items().size();
    std::uint64_t before_crossings = work_of([&] {
      (void)read_points_2d(floats(row.points), s("points"), i(3), PyValue::none());
      (void)validate_polygon(pts, s("points"));
    });
    for (std::size_t k = 0; k < n; ++k) {
      before_crossings += 1 + work_of([&] { (void)on_segment(P, pts.list_items()[k], pts.list_items()[(k + 1) % n]); });
    }
    PyResult r = PyValue();
    const std::uint64_t solving = work_of([&] { r = point_in_polygon(f(row.px), f(row.py), floats(row.points)); });
    EXPECT_EQ(show(r), row.px == 2 && row.py == 0 ? "{'location': 'outside'}" : "{'location': 'inside'}");
    EXPECT_EQ(solving - before_crossings, row.crossing_work) << row.px << " " << row.py;
  }
}

TEST(PointInPolygon, CheckRejectsWrongWords) {
  const PyValue in = dict({{"px", f(2)}, {"py", f(3)}, {"points", floats({0, 0, 5, 0, 5, 5, 0, 5})}});
  const PyValue on = dict({{"px", f(2)}, {"py", f(0)}, {"points", floats({0, 0, 5, 0, 5, 5, 0, 5})}});
  EXPECT_EQ(show(check_point_in_polygon(in, dict({{"location", s("inside")}}))), "True");
  EXPECT_EQ(show(check_point_in_polygon(in, dict({{"location", s("outside")}}))), "False");
  EXPECT_EQ(show(check_point_in_polygon(in, dict({{"location", s("boundary")}}))), "False");
  EXPECT_EQ(show(check_point_in_polygon(on, dict({{"location", s("inside")}}))), "False");
}

// ---- closest_pair ----

PyResult literal_check_closest_pair(const PyValue& inputs, const PyValue& outputs) {
  const PyValue pts = TRY(read_points_2d(TRY(py_getitem(inputs, s("points"))), s("points"), i(2), i(2000)));
  const PyValue d2 = TRY(literal_extreme_square(pts, false));
  const PyValue distance = TRY(py_getitem(outputs, s("distance")));
  if (py_eq(d2, i(0))) return py_float(PyValue::from_bool(!py_eq(distance, i(0))));
  const PyValue diff = TRY(py_abs(TRY(py_sub(distance, TRY(py_math_call("sqrt", d2))))));
  const PyValue args[] = {TRY(py_math_call("sqrt", d2)), f(1e-300)};
  return py_truediv(diff, TRY(py_min_max(args, true)));
}

TEST(ClosestPair, DocumentedCases) {
  const Row rows[] = {
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 5, 5, 1, 1, 9, 2, 6, 6.5}}}), "distance=1.41421356237", 0.0,
       1e-11},
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 3, 4, 10, 0}}}), "distance=5.0", 0.0, 0.0},
      // A repeated point: the check's zero branch.
      {"closest_pair", inputs_of({{"points", Coords{1, 1, 2, 2, 1, 1}}}), "distance=0.0", 0.0, 0.0},
      {"closest_pair", inputs_of({{"points", Coords{3, 4, 0, 0}}}), "distance=5.0", 0.0, 0.0},
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 0, 1, 0, 3, 0, 7}}}), "distance=1.0", 0.0, 0.0},
      // hypot does not overflow, the check's square does; or the square
      // underflows to 0 against a distance that is not 0: the check takes the
      // scaled norms.
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 1e200, 0}}}), "distance=1e+200", 0.0, 0.0},
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 1e-170, 0}}}), "distance=1e-170", 0.0, 0.0},
      {"closest_pair", inputs_of({{"points", Coords{1e300, 0, -1e300, 0, 0, 1e300, 0, -1e300}}}),
       "distance=1.41421356237e+300", 0.0, 1e-11},
      // Subnormal: the distance as the doubles hold it (format(5e-320, ".12g")
      // reads back as 5e-320).
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 5e-320, 0, 1, 1}}}), "distance=5e-320", 0.0, 0.0},
      // The smallest square is normal but another one overflows.
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 3, 4, 1e200, 0}}}), "distance=5.0", 0.0, 0.0},
  };
  expect_rows(rows);
}

TEST(ClosestPair, Refusals) {
  const Refusal rows[] = {
      {"closest_pair", inputs_of({{"points", Coords{1, 2}}}), "Refused points: needs at least 2 points"},
      {"closest_pair", inputs_of({{"points", scattered(2001, 3)}}), "Refused points: allows at most 2000 points"},
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 1, 1, 2}}}),
       "Refused points: give an x and a y for every point (an even count of numbers)"},
      {"closest_pair", inputs_of({{"points", Coords{0, 0, 1, kNan}}}), "Refused points must be a finite number"},
      {"closest_pair", inputs_of({{"points", Coords{-1.5e308, 0, 1.5e308, 0}}}), "Refused points: the distance exceeds the largest float (about 1.8e308); give coordinates up to 6e307 in magnitude"},
  };
  expect_refusals(rows);
}

// The sweep's work: per point one + for the start of its scan, per measured
// pair a subtraction and the cut-off test, then a subtraction and the
// comparison with the best; a scan that is cut off costs the subtraction and
// the test.
TEST(ClosestPair, SweepMeasuresOnlyThePairsInsideTheGap) {
  const struct {
    Coords points;
    std::uint64_t sweep_work;
  } rows[] = {
      // Sorted (0, 0), (1, 1), (5, 5), (6, 6.5), (9, 2): two pairs measured,
      // four scans cut off: 5 + 2 * 4 + 4 * 2.
      {{0, 0, 5, 5, 1, 1, 9, 2, 6, 6.5}, 21},
      // One vertical line: nothing is cut off, all six pairs measured.
      {{0, 0, 0, 1, 0, 3, 0, 7}, 4 + 6 * 4},
      // A gap equal to the best distance ends the scan: (1, 0)-(2, 0) is
      // not measured after (0, 0)-(1, 0).
      {{0, 0, 1, 0, 2, 0}, 3 + 1 * 4 + 2 * 2},
  };
  for (const auto& row : rows) {
    const PyValue points = floats(row.points);
    const std::uint64_t reading = work_of([&] { (void)read_points_2d(points, s("points"), i(2), i(2000)); });
    const std::uint64_t solving = work_of([&] { (void)closest_pair(points); });
    EXPECT_EQ(solving - reading, row.sweep_work) << row.points.size();
  }
}

TEST(ClosestPair, CheckHasTheListsValueAndWork) {
  for (const Coords& set : {Coords{1, 1, 2, 2, 1, 1}, scattered(70, 5), scattered(3, 6), Coords{0, 0, 5, 5, 7, 0, 6, 6}}) {
    SCOPED_TRACE(set.size());
    const PyValue inputs = dict({{"points", floats(set)}});
    for (const double reported : {0.0, 1.0, 1.4142135623731}) {
      const PyValue outputs = dict({{"distance", f(reported)}});
      PyResult ours = PyValue(), literal = PyValue();
      const std::uint64_t our_work = work_of([&] { ours = check_closest_pair(inputs, outputs); });
      const std::uint64_t literal_work = work_of([&] { literal = literal_check_closest_pair(inputs, outputs); });
      EXPECT_EQ(show(ours), show(literal));
      EXPECT_EQ(our_work, literal_work);
    }
  }
}

// Squares out of the double range: the list's work, and the distance by the
// scaled norms in place of the square root of a square that overflowed or
// underflowed.
TEST(ClosestPair, CheckBeyondTheSquaresRange) {
  const struct {
    Coords points, same_size;
    double reported;
    const char* residual;
  } rows[] = {
      {{0, 0, 1e-170, 0}, {0, 0, 1, 0}, 1e-170, "0.0"},
      {{0, 0, 1e-170, 0}, {0, 0, 1, 0}, 2e-170, "1.0"},
      {{0, 0, 5, 5, 1e200, 0, 6, 6}, {0, 0, 5, 5, 7, 0, 6, 6}, 1.4142135623730951, "0.0"},
      {{0, 0, 5, 5, 1e200, 0, 6, 6}, {0, 0, 5, 5, 7, 0, 6, 6}, 1.0, "0.29289321881345254"},
  };
  for (const auto& row : rows) {
    const PyValue outputs = dict({{"distance", f(row.reported)}});
    PyResult ours = PyValue(), literal = PyValue();
    const std::uint64_t work = work_of([&] { ours = check_closest_pair(dict({{"points", floats(row.points)}}), outputs); });
    const std::uint64_t list_work =
        work_of([&] { literal = literal_check_closest_pair(dict({{"points", floats(row.same_size)}}), outputs); });
    EXPECT_EQ(show(ours), row.residual) << row.points.size() << " " << row.reported;
    EXPECT_EQ(work, list_work) << row.points.size();
  }
}

// ---- nearest_neighbor ----

ProcedureInputs query(double px, double py, Coords points) {
  return inputs_of({{"px", px}, {"py", py}, {"points", std::move(points)}});
}

TEST(NearestNeighbor, DocumentedCases) {
  const Row rows[] = {
      // The index is an int.
      {"nearest_neighbor", query(3, 3, {0, 0, 5, 5, 2, 3}), "index=3 distance=1.0 nx=2.0 ny=3.0", 0.0, 0.0},
      // Ties and repeats go to the earliest.
      {"nearest_neighbor", query(0, 0, {1, 0, 0, 1, -1, 0}), "index=1 distance=1.0 nx=1.0 ny=0.0", 0.0, 0.0},
      {"nearest_neighbor", query(0, 0, {5, 5, 1, 1, 1, 1}), "index=2 distance=1.41421356237 nx=1.0 ny=1.0", 0.0,
       1e-11},
      {"nearest_neighbor", query(2, 3, {0, 0, 2, 3}), "index=2 distance=0.0 nx=2.0 ny=3.0", 0.0, 0.0},
      {"nearest_neighbor", query(0, 0, {3, 4}), "index=1 distance=5.0 nx=3.0 ny=4.0", 0.0, 0.0},
      // Squares that overflow, and squares that underflow to a tie at 0.0:
      // the search compares the scaled norms, and the nearer candidate wins.
      {"nearest_neighbor", query(1e300, 0, {0, 0}), "index=1 distance=1e+300 nx=0.0 ny=0.0", 0.0, 0.0},
      {"nearest_neighbor", query(0, 0, {1e300, 0, 3e299, 1e299, 2e300, 0}),
       "index=2 distance=3.16227766017e+299 nx=3e+299 ny=1e+299", 0.0, 1e-11},
      {"nearest_neighbor", query(0, 0, {2e-170, 0, 1e-170, 0, 1, 1}), "index=2 distance=1e-170 nx=1e-170 ny=0.0", 0.0,
       0.0},
      // A coordinate of 13 or 17 significant digits is reported rounded, and
      // the check compares it so: the residual is the rounding of the distance
      // (3.0001001682933293e-13, from CPython's math.dist and format).
      {"nearest_neighbor", query(0, 0, {0.1234567890123, 0}), "index=1 distance=0.123456789012 nx=0.123456789012 ny=0.0",
       3.0001001682933293e-13, 3.0001001682933293e-13},
      {"nearest_neighbor", query(0.5, -1, {5, 5, 0.12345678901234567, -0.98765432109876543}),
       "index=2 distance=0.376745544802 nx=0.123456789012 ny=-0.987654321099", 0.0, 1e-11},
  };
  expect_rows(rows);
}

TEST(NearestNeighbor, Refusals) {
  Coords many(200002, 0.5);
  const Refusal rows[] = {
      // The query is read before the candidates.
      {"nearest_neighbor", query(kNan, 0, {0, 0, 1}), "Refused px must be a finite number"},
      {"nearest_neighbor", query(0, -kInf, {0, 0}), "Refused py must be a finite number"},
      {"nearest_neighbor", query(0, 0, {0, 0, 1}),
       "Refused points: give an x and a y for every point (an even count of numbers)"},
      {"nearest_neighbor", query(0, 0, many), "Refused points: allows at most 100000 points"},
      {"nearest_neighbor", query(0, 0, {}), "Refused points: needs at least 1 points"},
      // The nearest candidate is farther than the largest float.
      {"nearest_neighbor", query(1.5e308, 0, {-1.5e308, 0}), "Refused points: the distance exceeds the largest float (about 1.8e308); give coordinates up to 6e307 in magnitude"},
  };
  expect_refusals(rows);
}

TEST(NearestNeighbor, AnswersAtOneHundredThousandCandidates) {
  Coords many = scattered(100000, 8);
  many[2 * 76543] = 1.0;
  many[2 * 76543 + 1] = 2.0;
  const ProcedureResult r = dispatch_capability("nearest_neighbor", query(1.0, 2.0, many));
  EXPECT_EQ(outputs_text(r), "index=76544 distance=0.0 nx=1.0 ny=2.0");
  EXPECT_EQ(residual_of(r), 0.0);
}

TEST(NearestNeighbor, CheckRejectsWrongAnswers) {
  const PyValue in = dict({{"px", f(0)}, {"py", f(0)}, {"points", floats({5, 5, 1, 1, 1, 1})}});
  const auto check = [&](std::int64_t index, double d, double nx, double ny) {
    return show(check_nearest_neighbor(
        in, dict({{"index", i(index)}, {"distance", f(d)}, {"nx", f(nx)}, {"ny", f(ny)}})));
  };
  EXPECT_EQ(check(2, 1.4142135623731, 1, 1), show(rel_diff(f(1.4142135623731), f(std::sqrt(2.0)))));
  EXPECT_EQ(check(0, 1.4142135623731, 1, 1), "1.0");  // no position
  EXPECT_EQ(check(4, 1.4142135623731, 1, 1), "1.0");
  EXPECT_EQ(check(2, 1.4142135623731, 5, 5), "1.0");  // not that candidate's coordinates
  EXPECT_EQ(check(1, 7.0710678118655, 5, 5), "1.0");  // not the nearest
  EXPECT_EQ(check(3, 1.4142135623731, 1, 1), "1.0");  // not the earliest nearest
  EXPECT_EQ(check(2, 2.0, 1, 1), show(rel_diff(f(2.0), f(std::sqrt(2.0)))));
}

// ---- hausdorff_distance ----

ProcedureInputs sets(Coords a, Coords b) { return inputs_of({{"a", std::move(a)}, {"b", std::move(b)}}); }

TEST(HausdorffDistance, DocumentedCases) {
  const Row rows[] = {
      // sqrt(20) rounded to 12 digits against the recomputed root.
      {"hausdorff_distance", sets({0, 0, 1, 0}, {0, 0, 3, 4}),
       "distance=4.472135955 from_a=1.0 from_b=4.472135955", 5e-14, 2e-13},
      {"hausdorff_distance", sets({0, 0, 1, 2, 3, 1}, {3, 1, 0, 0, 1, 2}), "distance=0.0 from_a=0.0 from_b=0.0", 0.0,
       0.0},
      // A within B.
      {"hausdorff_distance", sets({0, 0, 1, 0}, {0, 0, 1, 0, 5, 0}), "distance=4.0 from_a=0.0 from_b=4.0", 0.0, 0.0},
      {"hausdorff_distance", sets({0, 0}, {3, 4}), "distance=5.0 from_a=5.0 from_b=5.0", 0.0, 0.0},
      // A repeat changes nothing; exchanging the sets exchanges the directions.
      {"hausdorff_distance", sets({0, 0, 1, 0, 1, 0}, {0, 0, 3, 4}),
       "distance=4.472135955 from_a=1.0 from_b=4.472135955", 5e-14, 2e-13},
      {"hausdorff_distance", sets({0, 0, 3, 4}, {0, 0, 1, 0}),
       "distance=4.472135955 from_a=4.472135955 from_b=1.0", 5e-14, 2e-13},
      // The check's square overflows, or underflows: the scaled norms.
      {"hausdorff_distance", sets({0, 0}, {1e200, 0}), "distance=1e+200 from_a=1e+200 from_b=1e+200", 0.0, 0.0},
      {"hausdorff_distance", sets({0, 0, 3e-170, 0}, {1e-170, 0}),
       "distance=2e-170 from_a=2e-170 from_b=1e-170", 0.0, 1e-11},
      // 1000 points in a set are accepted.
      {"hausdorff_distance", sets(on_parabola(1000), {0, 0}),
       "distance=998001.5 from_a=998001.5 from_b=0.0", 0.0, 1e-12},
      {"hausdorff_distance", sets({0, 0}, on_parabola(1000)),
       "distance=998001.5 from_a=0.0 from_b=998001.5", 0.0, 1e-12},
  };
  expect_rows(rows);
}

TEST(HausdorffDistance, Refusals) {
  const Refusal rows[] = {
      {"hausdorff_distance", sets(on_parabola(1001), {0, 0}), "Refused a: allows at most 1000 points"},
      // Only a is reported when both are faulty.
      {"hausdorff_distance", sets(on_parabola(1001), {0, 0, 1}), "Refused a: allows at most 1000 points"},
      {"hausdorff_distance", sets({0, 0}, {0, 0, 1}),
       "Refused b: give an x and a y for every point (an even count of numbers)"},
      {"hausdorff_distance", sets({0, kNan}, {0, 0}), "Refused a must be a finite number"},
      {"hausdorff_distance", sets({0, 0}, {}), "Refused b: needs at least 1 points"},
      {"hausdorff_distance", inputs_of({{"a", Coords{0, 0}}}), "NotComputed"},
      {"hausdorff_distance", sets({-1.5e308, 0}, {1.5e308, 0}),
       "Refused a and b: the distance exceeds the largest float (about 1.8e308); give coordinates up to 6e307 in magnitude"},
  };
  expect_refusals(rows);
}

// Each directed distance is evaluated twice: four evaluations of |X| |Y| - 1
// comparisons each (the minima and their maximum), and one for the larger.
TEST(HausdorffDistance, FourEvaluationsOfTheDirectedDistance) {
  const PyValue a = floats({0, 0, 1, 0});
  const PyValue b = floats({0, 0, 3, 4, 7, 1});
  const std::uint64_t reading = work_of([&] {
    (void)read_points_2d(a, s("a"), i(1), i(1000));
    (void)read_points_2d(b, s("b"), i(1), i(1000));
  });
  const std::uint64_t solving = work_of([&] { (void)hausdorff_distance(a, b); });
  EXPECT_EQ(solving - reading, 4u * (2 * 3 - 1) + 1);
}

}  // namespace
}  // namespace merido
