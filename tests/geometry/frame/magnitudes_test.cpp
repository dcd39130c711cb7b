#include "geometry/frame/magnitudes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/frame.hpp"

namespace merido::frame {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

PyValue f(double x) { return PyValue::from_float(x); }
PyValue tup(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue dict(const std::vector<std::pair<const char*, PyValue>>& items) {
  std::vector<PyPair> pairs;
  for (const auto& [key, value] : items) pairs.emplace_back(py_str_new(key), value);
  return py_dict_new(std::move(pairs));
}

TEST(Magnitudes, FigureExponentBringsTheLargestIntoOneToTwoOutsideTheRange) {
  struct Row {
    std::vector<PyValue> lengths;
    int range;
    int want;
  };
  const Row rows[] = {
      // 2^-1000 and 1.5 x 2^-1000: the larger comes to 1.5.
      {{f(0x1p-1000), f(0x1.8p-1000)}, 256, 1000},
      {{f(0x1.8p700), f(3.0)}, 256, -700},
      // Inside [2^-256, 2^256]: no scale; the range 0 scales everything but [1, 1].
      {{f(0x1p-256), f(0x1p100)}, 256, 0},
      {{f(0x1p-256)}, 0, 256},
      {{f(1.0)}, 0, 0},
      // Nested tuples and lists count, zeros do not.
      {{py_list_new({tup({f(0.0), f(-0x1.4p-600)}), f(0.0)})}, 256, 600},
      // Scaling down would take 1e-300 into the subnormals: a figure of mixed
      // magnitudes stays as it is.
      {{f(1e300), f(1e-300)}, 256, 0},
      {{f(1e300), f(1e-5)}, 256, -996},
      // An infinity or NaN chooses no scale; nor do zeros alone.
      {{f(1e300), f(kInf)}, 0, 0},
      {{f(kNan)}, 0, 0},
      {{f(0.0), f(-0.0)}, 0, 0},
      // An int counts as its double.
      {{PyValue::from_int(1)}, 0, 0},
      {{PyValue::from_int(1 << 30)}, 16, -30},
  };
  for (const Row& row : rows) {
    std::string text;
    for (const PyValue& v : row.lengths) text += repr(v) + " ";
    EXPECT_EQ(figure_exponent(row.lengths, row.range), row.want) << text << row.range;
  }
}

TEST(Magnitudes, ScaledValuesAreExactOrRoundedOnce) {
  EXPECT_EQ(repr(scaled_items(f(3.0), 4)), "48.0");
  EXPECT_EQ(repr(scaled_items(PyValue::from_int(3), -1)), "1.5");
  // An int stays an int when nothing is scaled.
  EXPECT_EQ(repr(scaled_items(PyValue::from_int(3), 0)), "3");
  EXPECT_EQ(repr(scaled_items(tup({f(1.0), py_list_new({f(2.0)})}), 1)), "(2.0, [4.0])");
  EXPECT_EQ(repr(scaled_items(py_str_new("no"), 3)), "'no'");
  // Into the subnormals: one rounding, ties to even (3 x 2^-1075 is a tie).
  EXPECT_EQ(scaled_items(f(3.0), -1075).as_float(), 0x1p-1073);
  EXPECT_EQ(scaled_items(f(1.0), 2000).as_float(), kInf);
  // Exact rationals stay exact.
  EXPECT_EQ(repr(exact_times_power_of_two(py_fraction_new(mpq_class(3, 5)), -3)), "Fraction(3, 40)");
  EXPECT_EQ(repr(exact_times_power_of_two(PyValue::from_int(3), 2)), "Fraction(12, 1)");
  EXPECT_EQ(repr(exact_times_power_of_two(f(0.5), 2)), "0.5");
}

TEST(Magnitudes, ScaledEntriesByDegreeKeepTheOrder) {
  const PyValue d = dict({{"volume", f(8.0)}, {"shape", py_str_new("sphere")}, {"area", f(4.0)}, {"angle", f(1.0)}});
  const Degree degrees[] = {{"volume", 3}, {"area", 2}, {"angle", 0}};
  EXPECT_EQ(repr(scaled_entries(d, degrees, -1)),
            "{'volume': 1.0, 'shape': 'sphere', 'area': 1.0, 'angle': 1.0}");
  EXPECT_EQ(repr(scaled_entries(d, degrees, 0)), repr(d));
  EXPECT_EQ(repr(scaled_entries(f(2.0), degrees, 5)), "2.0");
}

TEST(Magnitudes, KeptAboveOneStopsAScaleDownBeforeAMeasureOfOneOrMoreGoesBelowOne) {
  const Degree degrees[] = {{"area", 2}, {"length", 1}, {"angle", 0}, {"curvature", -1}};
  struct Row {
    PyValue outputs;
    int k;
    int want;
  };
  const Row rows[] = {
      // 2^10 of degree 2 stays at least 1 down to k = -5; a length of 2^7 down to -7.
      {dict({{"area", f(0x1p10)}, {"length", f(0x1p7)}}), -100, -5},
      {dict({{"area", f(0x1.fp10)}}), -100, -5},
      {dict({{"area", f(0x1p11)}}), -100, -5},
      // Measures below 1 are compared absolutely anyway; angles and
      // curvatures grow or stay; scales up are not limited.
      {dict({{"area", f(0.5)}, {"angle", f(1e300)}, {"curvature", f(1e300)}}), -100, -100},
      {dict({{"area", f(1e300)}}), 100, 100},
      {dict({{"area", f(4.0)}}), -3, -1},
      {dict({{"length", f(1e300)}}), -3, -3},
  };
  for (const Row& row : rows) EXPECT_EQ(kept_above_one(row.k, row.outputs, degrees), row.want) << repr(row.outputs);
}

// A check with an overflowing intermediate and an absolute comparison below 1:
// max(rel_diff(d, sqrt(a a + b b)), rel_diff(area, c)).
PyResult hypotenuse_and_area(PyValue inputs, PyValue outputs) {
  const PyValue a = MUST(item(inputs, "a"));
  const PyValue b = MUST(item(inputs, "b"));
  const PyValue d_ref = TRY(sqrt_of(TRY(py_add(TRY(py_mul(a, a)), TRY(py_mul(b, b))))));
  return max_rel_diff_of({{MUST(item(outputs, "d")), d_ref}, {MUST(item(outputs, "area")), MUST(item(inputs, "c"))}});
}

TEST(Magnitudes, CheckedAtScaleJudgesTheScaledFigureRelatively) {
  const Degree lengths[] = {{"a", 1}, {"b", 1}, {"c", 2}};
  const Degree measures[] = {{"d", 1}, {"area", 2}};
  const auto residual = [&](double a, double b, double c, double d, double area) {
    const PyResult r = checked_at_scale(hypotenuse_and_area, dict({{"a", f(a)}, {"b", f(b)}, {"c", f(c)}}),
                                        dict({{"d", f(d)}, {"area", f(area)}}), lengths, measures);
    return r.value().as_float();
  };
  // a a overflows in the plain check; the scaled one confirms 5e200 and sees
  // 5.0001e200 off by 2e-5.
  EXPECT_LT(residual(3e200, 4e200, 1e300, 5e200, 1e300), 1e-15);
  EXPECT_NEAR(residual(3e200, 4e200, 1e300, 5.0001e200, 1e300), 2e-5, 1e-9);
  // Plain checks that stand are not looked at again.
  EXPECT_EQ(residual(3, 4, 1, 5, 1), 0.0);
  // An area of 1e10 that is 1e-6 off: scaled down to bring 4e200 into [1, 2)
  // it would be compared absolutely and pass; the scale stops where it is
  // still 1 or more, where a a still overflows, and the plain answer stands.
  EXPECT_FALSE(residual(3e200, 4e200, 1e10, 5e200, 1.000001e10) <= 1e-9);
}

TEST(Magnitudes, DecimalRationalsAreTheShortestDecimals) {
  EXPECT_EQ(decimal_rational(f(0.1))->get_str(), "1/10");
  EXPECT_EQ(decimal_rational(f(1.999999999))->get_str(), "1999999999/1000000000");
  EXPECT_EQ(decimal_rational(PyValue::from_int(-7))->get_str(), "-7");
  EXPECT_FALSE(decimal_rational(f(kInf)).has_value());
  EXPECT_FALSE(decimal_rational(py_str_new("1")).has_value());
}

}  // namespace
}  // namespace merido::frame
