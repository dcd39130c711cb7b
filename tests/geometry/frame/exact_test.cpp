#include "geometry/frame/exact.hpp"

#include <gtest/gtest.h>
#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue q(long n, long d) { return py_fraction_new(mpq_class(n, d)); }
PyValue tup(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue pt(double x, double y) { return tup({f(x), f(y)}); }
PyValue ip(std::int64_t x, std::int64_t y) { return tup({i(x), i(y)}); }

std::string show(const PyResult& r) { return r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()); }

// The result and the work steps it took.
template <class F>
std::pair<std::string, std::uint64_t> counted(F call) {
  const auto before = work_count();
  const std::string text = show(call());
  return {text, work_count() - before};
}

std::pair<std::string, std::uint64_t> outcome(const char* text, std::uint64_t work) { return {text, work}; }

// ---- the two cross products ----

TEST(Xcross, ExactOrientationAsAFraction) {
  struct Row {
    PyValue o, a, b;
    const char* want;
  };
  const Row rows[] = {
      {ip(0, 0), ip(1, 0), ip(0, 1), "Fraction(1, 1)"},
      {ip(0, 0), ip(0, 1), ip(1, 0), "Fraction(-1, 1)"},
      {ip(0, 0), ip(1, 1), ip(2, 2), "Fraction(0, 1)"},
      {ip(3, 4), ip(3, 4), ip(7, 1), "Fraction(0, 1)"},  // two equal points
      {pt(0.1, 0.2), pt(0.2, 0.5), pt(0.4, 1.1), "Fraction(0, 1)"},
      {pt(0.1, 0.2), pt(0.2, 0.5), pt(0.4, 1.2), "Fraction(1, 100)"},
      {tup({q(1, 3), q(0, 1)}), tup({q(2, 3), q(1, 3)}), ip(0, 1), "Fraction(4, 9)"},
      // Items beyond x and y are ignored.
      {tup({f(0), f(0), f(5)}), tup({f(2), f(0), f(-1)}), tup({f(0), f(2), f(7)}), "Fraction(4, 1)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(xcross(row.o, row.a, row.b)), row.want) << repr(row.o) << repr(row.a) << repr(row.b);
  }
}

// Points collinear as the decimals a user types are collinear for xcross,
// where the float evaluation leaves a residue.
TEST(Xcross, DecidesDecimalCollinearityWhereFloatsDoNot) {
  const PyValue a = pt(0.1, 0.2), b = pt(0.2, 0.5), c = pt(0.4, 1.1);
  EXPECT_EQ(show(cross2(a, b, c)), "1.3877787807814457e-17");
  EXPECT_EQ(show(xcross(a, b, c)), "Fraction(0, 1)");
  EXPECT_EQ(MUST(xcross_sign(a, b, c)), 0);
  EXPECT_EQ(show(on_segment(b, a, c)), "True");
  EXPECT_EQ(show(on_segment(c, a, b)), "False");  // on the line, beyond the end
  // A segment that ends on the middle point touches the one through the
  // outer two; one that lies on the same line past its end does not meet it.
  EXPECT_EQ(show(segments_intersect(a, c, b, pt(1.0, 0.0))), "True");
  // Floats alone would put b and (1, 0) strictly on one side of the line
  // through a and c, and miss the touching.
  const double side_b = MUST(cross2(a, c, b)).as_float();
  const double side_end = MUST(cross2(a, c, pt(1.0, 0.0))).as_float();
  EXPECT_NE(side_b, 0.0);
  EXPECT_GT(side_b * side_end, 0.0);
  EXPECT_EQ(show(segments_intersect(a, b, c, pt(0.5, 1.4))), "False");
  EXPECT_EQ(show(segments_intersect(a, c, b, pt(0.5, 1.4))), "True");  // collinear overlap
}

// The predicates on points of Fractions agree with xcross, and the in-circle
// sign is 0 exactly for four points on one circle.
TEST(FractionPoints, OrientationAndInCircleSigns) {
  const auto fp = [](long xn, long xd, long yn, long yd) { return tup({q(xn, xd), q(yn, yd)}); };
  // The predicates read the points' Fractions in place: the lists outlive
  // them.
  const std::vector<PyValue> mixed{fp(1, 3, 2, 5), pt(0.5, 1)}, short_point{tup({q(1, 2)})};
  EXPECT_FALSE(FractionPoints::of(mixed).has_value());
  EXPECT_FALSE(FractionPoints::of(short_point).has_value());
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<long> num(-6, 6), den(1, 3);
  std::vector<PyValue> random_points;
  for (int k = 0; k < 30; ++k) random_points.push_back(fp(num(rng), den(rng), num(rng), den(rng)));
  const std::optional<FractionPoints> r = FractionPoints::of(random_points);
  ASSERT_TRUE(r.has_value());
  for (std::size_t a = 0; a < 10; ++a) {
    for (std::size_t b = 10; b < 20; ++b) {
      for (std::size_t c = 20; c < 30; ++c) {
        const PyValue x = MUST(xcross(random_points[a], random_points[b], random_points[c]));
        EXPECT_EQ(r->orientation_sign(a, b, c), sgn(x.as_fraction())) << a << " " << b << " " << c;
      }
    }
  }
  // The circle x^2 + y^2 = 25 through (5, 0), (3, 4), (-4, 3), (0, -5); a
  // point a little off it inside and outside, and a, b swapped.
  const std::vector<PyValue> circle{fp(5, 1, 0, 1),  fp(3, 1, 4, 1),          fp(-4, 1, 3, 1),
                                    fp(0, 1, -5, 1), fp(0, 1, -4999, 1000), fp(0, 1, -5001, 1000)};
  const std::optional<FractionPoints> c = FractionPoints::of(circle);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->incircle_sign(0, 1, 2, 3), 0);
  const int inside = c->incircle_sign(0, 1, 2, 4);
  EXPECT_NE(inside, 0);
  EXPECT_EQ(c->incircle_sign(0, 1, 2, 5), -inside);
  EXPECT_EQ(c->incircle_sign(1, 0, 2, 4), -inside);
  // Three collinear points with d on their line: 0 too.
  const std::vector<PyValue> on_line{fp(0, 1, 0, 1), fp(1, 1, 1, 1), fp(3, 1, 3, 1), fp(7, 2, 7, 2)};
  const std::optional<FractionPoints> line = FractionPoints::of(on_line);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->incircle_sign(0, 1, 2, 3), 0);
  EXPECT_EQ(line->orientation_sign(0, 1, 3), 0);
}

// The crossing parameter on the decimals, where the float orientations
// overflow.
TEST(ExactCrossingParameter, OnTheDecimalsRoundedOnce) {
  // The segment from (0, -1) to (0, 3) crosses the x axis at a quarter.
  EXPECT_EQ(MUST(exact_crossing_parameter(pt(-1, 0), pt(1, 0), pt(0, -1), pt(0, 3))), 0.25);
  // The same figure at 1e200, where every float orientation is infinite.
  EXPECT_EQ(MUST(exact_crossing_parameter(pt(-1e200, 0), pt(1e200, 0), pt(0, -1e200), pt(0, 3e200))), 0.25);
  // 0.1 of the way as decimals, not as floats: one rounding of 1/10.
  EXPECT_EQ(MUST(exact_crossing_parameter(pt(0, 0.1), pt(1, 0.1), pt(0.5, 0), pt(0.5, 1))), 0.1);
  // Both ends on one side at the same distance: no crossing, 0.0.
  EXPECT_EQ(MUST(exact_crossing_parameter(pt(0, 0), pt(1, 0), pt(0, 1), pt(5, 1))), 0.0);
  // Ints are their own decimals; a point that is no point fails.
  EXPECT_EQ(MUST(exact_crossing_parameter(ip(0, 0), ip(3, 0), ip(1, -2), ip(1, 1))), 2.0 / 3.0);
  EXPECT_TRUE(exact_crossing_parameter(pt(0, 0), pt(1, 0), f(1), pt(0, 1)).is_error());
}

TEST(Cross2, ArithmeticOfTheCoordinatesGiven) {
  EXPECT_EQ(show(cross2(ip(0, 0), ip(3, 0), ip(0, 2))), "6");
  EXPECT_EQ(show(cross2(pt(0, 0), pt(3, 0), pt(0, 2))), "6.0");
  EXPECT_EQ(show(cross2(tup({q(1, 2), i(0)}), ip(1, 0), ip(0, 1))), "Fraction(1, 2)");
  EXPECT_EQ(show(cross2(ip(0, 0), ip(1, 0), tup({i(0), py_str_new("y")}))), "Type(\"unsupported operand for -\")");
}

TEST(CrossProducts, SevenWorkStepsEach) {
  const PyValue a = pt(0.1, 0.2), b = pt(0.2, 0.5);
  // A clear turn is decided in floats; a collinear one and exact coordinates
  // take the rationals: the count is the same either way.
  const PyValue turns[] = {pt(0.4, 1.2), pt(0.4, 1.1), tup({q(1, 3), q(1, 7)}), ip(5, -2)};
  for (const PyValue& c : turns) {
    // cross2 of floats with a Fraction would count each mixed step twice, as
    // the runtime does for a Fraction met by a float.
    if (!c.tuple_items()[0].is_fraction()) {
      EXPECT_EQ(counted([&] { return cross2(a, b, c); }).second, 7u) << repr(c);
    }
    EXPECT_EQ(counted([&] { return xcross(a, b, c); }).second, 7u) << repr(c);
    const auto before = work_count();
    ASSERT_FALSE(xcross_sign(a, b, c).is_error());
    EXPECT_EQ(work_count() - before, 7u) << repr(c);
    // The native stretches count an orientation by its name.
    EXPECT_EQ(work_count() - before, kOrientationSteps) << repr(c);
  }
}

TEST(CrossProducts, RuntimeErrorsPassThrough) {
  EXPECT_EQ(show(xcross(ip(0, 0), tup({i(1)}), ip(0, 1))), "Index");
  EXPECT_EQ(show(cross2(ip(0, 0), tup({i(1)}), ip(0, 1))), "Index");
  EXPECT_EQ(show(xcross(ip(0, 0), i(1), ip(0, 1))), "Type(\"object is not subscriptable\")");
  EXPECT_EQ(show(xcross(pt(0, 0), pt(1, NAN), pt(0, 1))), "Value(\"Invalid literal for Fraction: 'nan'\")");
  EXPECT_EQ(show(xcross(ip(0, 0), tup({i(1), PyValue::none()}), ip(0, 1))),
            "Type(\"argument should be a string or a Rational instance\")");
  const PyResultOf<int> sign = xcross_sign(ip(0, 0), tup({f(INFINITY), f(0)}), ip(0, 1));
  ASSERT_TRUE(sign.is_error());
  EXPECT_EQ(py_error_debug_text(sign.error()), "Value(\"Invalid literal for Fraction: 'inf'\")");
}

// ---- the float filter of the sign ----

int exact_sign(const PyValue& o, const PyValue& a, const PyValue& b) {
  return sgn(MUST(xcross(o, a, b)).as_fraction());
}

// The filtered sign against the sign of the rationals, on the inputs where a
// wrong filter would show: decimals on a line and just off it, points a few
// ulps away from collinear, magnitudes near the ends of the float range,
// subnormals, and plain random points.
TEST(XcrossSign, AgreesWithTheExactSign) {
  const std::uint32_t seed = 4242;
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> small(-6, 6);
  std::uniform_int_distribution<int> ulps(-3, 3);
  const double scales[] = {1.0, 1e-3, 1e10, 1e150, 1e-150, 1e300, 1e-300, 1e-310};
  int checked = 0, undecided_cases = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const double scale = scales[trial % 8];
    PyValue o, a, b;
    switch (trial % 4) {
      case 0: {  // random points
        o = pt(unit(gen) * scale, unit(gen) * scale);
        a = pt(unit(gen) * scale, unit(gen) * scale);
        b = pt(unit(gen) * scale, unit(gen) * scale);
        break;
      }
      case 1: {  // short decimals on a line through them, often exactly collinear
        const double x0 = small(gen) / 10.0, y0 = small(gen) / 10.0;
        const int dx = small(gen), dy = small(gen), t1 = small(gen), t2 = small(gen);
        o = pt(x0 * scale, y0 * scale);
        a = pt((x0 + t1 * dx / 10.0) * scale, (y0 + t1 * dy / 10.0) * scale);
        b = pt((x0 + t2 * dx / 10.0) * scale, (y0 + t2 * dy / 10.0 + (trial % 3 == 0 ? 1e-16 : 0.0)) * scale);
        break;
      }
      case 2: {  // collinear floats nudged by a few ulps
        const double x0 = unit(gen) * scale, y0 = unit(gen) * scale, dx = unit(gen) * scale,
                     dy = unit(gen) * scale;
        double bx = x0 + 2.0 * dx, by = y0 + 2.0 * dy;
        for (int k = ulps(gen); k != 0; k += k > 0 ? -1 : 1) by = std::nextafter(by, k > 0 ? INFINITY : -INFINITY);
        o = pt(x0, y0);
        a = pt(x0 + dx, y0 + dy);
        b = pt(bx, by);
        break;
      }
      default: {  // small ints, exact as floats and as ints
        o = ip(small(gen), small(gen));
        a = pt(small(gen), small(gen));
        b = ip(small(gen), small(gen));
        break;
      }
    }
    const int want = exact_sign(o, a, b);
    const auto before = work_count();
    const int got = MUST(xcross_sign(o, a, b));
    ASSERT_EQ(got, want) << "seed " << seed << " trial " << trial << ": " << repr(o) << repr(a) << repr(b);
    ASSERT_EQ(work_count() - before, 7u);
    ++checked;
    if (want == 0) ++undecided_cases;
  }
  EXPECT_GT(undecided_cases, 100) << "the table should hold many exactly collinear rows";
  EXPECT_EQ(checked, 20000);
}

// Rows where a filter that trusted the floats too far would give the wrong
// sign: subnormal coordinates whose decimals are off by a large part of their
// value (5e-324 is one unit of 4.94e-324, 4.4e-323 nine units, so the floats
// are collinear and the decimals are not), the same next to huge ones, and
// points whose products leave the range at either end (decided under a scale).
TEST(XcrossSign, SubnormalsAndBothEndsOfTheRange) {
  const double third = 1e300 / 9;  // 9 * third is 1e300 within a rounding
  const struct {
    const char* what;
    PyValue o, a, b;
  } rows[] = {
      {"subnormal units, collinear as floats", pt(0, 0), pt(5e-324, 1), pt(4.4e-323, 9)},
      {"the same the other way round", pt(0, 0), pt(4.4e-323, 9), pt(5e-324, 1)},
      {"subnormals beside 1e300", pt(0, 0), pt(4.4e-323, 1e300), pt(5e-324, third)},
      {"subnormals beside 1e300, mirrored", pt(0, 0), pt(5e-324, third), pt(4.4e-323, 1e300)},
      // Floats turning clockwise by a hundredth of the products, decimals
      // counterclockwise: 5e-324 * 8.91e300 > 1e300 * 4.4e-323.
      {"subnormals whose decimals turn the other way", pt(0, 0), pt(5e-324, 1e300), pt(4.4e-323, 8.91e300)},
      {"a circle of radius 1e-300", pt(1e-300, 0), pt(0, 1e-300), pt(-1e-300, 1.2246468e-316)},
      {"a circle of radius 1e300", pt(1e300, 0), pt(0, 1e300), pt(-1e300, 1.2246468e284)},
      {"collinear at 1e-300", pt(1e-300, 2e-300), pt(2e-300, 3e-300), pt(4e-300, 5e-300)},
      {"collinear at 1e300", pt(1e300, 2e300), pt(2e300, 3e300), pt(4e300, 5e300)},
      {"off the line at 1e300 by a unit in the last place", pt(1e300, 2e300), pt(2e300, 3e300),
       pt(4e300, std::nextafter(5e300, INFINITY))},
      {"products overflowing with a tiny turn", pt(-1.7e308, -1.7e308), pt(0, 1e-300), pt(1.7e308, 1.7e308)},
  };
  for (const auto& row : rows) {
    const int want = exact_sign(row.o, row.a, row.b);
    const auto before = work_count();
    EXPECT_EQ(MUST(xcross_sign(row.o, row.a, row.b)), want) << row.what;
    EXPECT_EQ(work_count() - before, 7u) << row.what;
  }
  // Rows where the decimals disagree with the floats.
  EXPECT_EQ(exact_sign(pt(0, 0), pt(5e-324, 1), pt(4.4e-323, 9)), 1);
  EXPECT_EQ(MUST(cross2(pt(0, 0), pt(5e-324, 1), pt(4.4e-323, 9))).as_float(), 0.0);
  EXPECT_EQ(exact_sign(pt(0, 0), pt(5e-324, 1e300), pt(4.4e-323, 8.91e300)), 1);
  EXPECT_LT(MUST(cross2(pt(0, 0), pt(5e-324, 1e300), pt(4.4e-323, 8.91e300))).as_float(), 0.0);
}

// At either end of the range the filter decides points in general position
// itself, under one scale for a whole point set, as it does near 1: random
// points on circles of radius 1e-300 and 1e300 (whose products underflow and
// overflow) leave none of their turns to the rationals, and every sign it gives
// is the exact one.
TEST(XcrossSign, OneScaleDecidesAtBothEndsOfTheRange) {
  std::mt19937_64 gen(777);
  std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
  for (const double radius : {1e-300, 1e-150, 1.0, 1e150, 1e300}) {
    std::vector<std::pair<double, double>> pts;
    for (int k = 0; k < 60; ++k) {
      const double t = angle(gen);
      pts.emplace_back(radius * std::cos(t), radius * std::sin(t));
    }
    const FilterScale scale(radius);
    int decided = 0;
    for (std::size_t k = 0; k + 2 < pts.size(); ++k) {
      const auto& [ox, oy] = pts[k];
      const auto& [ax, ay] = pts[k + 1];
      const auto& [bx, by] = pts[k + 2];
      const std::optional<int> sign = scale.sign(scale.of(ox), scale.of(oy), scale.of(ax), scale.of(ay),
                                                 scale.of(bx), scale.of(by));
      const std::optional<int> one = filter_sign(ox, oy, ax, ay, bx, by);
      const int want = exact_sign(pt(ox, oy), pt(ax, ay), pt(bx, by));
      if (sign) {
        ++decided;
        EXPECT_EQ(*sign, want) << "radius " << radius << " triple " << k;
      }
      if (one) {
        EXPECT_EQ(*one, want) << "radius " << radius << " triple " << k;
      }
    }
    EXPECT_EQ(decided, 58) << "radius " << radius;
  }
}

// Turns the doubles cannot tell from a straight line, decided on the decimals
// as integers: points of a parabola far from the origin (every turn 2, against
// products of 1e22), short decimals on a line and a hair off it; decimals too
// far apart in scale for 64 bits are left to the rationals.
TEST(DecimalSign, IntegersOfTheDecimalsDecideWhatTheDoublesLeaveOpen) {
  const auto sign_of = [](double ox, double oy, double ax, double ay, double bx, double by) {
    return decimal_sign({decimal_of(ox), decimal_of(oy), decimal_of(ax), decimal_of(ay), decimal_of(bx), decimal_of(by)});
  };
  const struct {
    const char* what;
    double ox, oy, ax, ay, bx, by;
    std::optional<int> want;  // from the rationals, or none where 64 bits do not hold the decimals
  } rows[] = {
      {"a parabola at 1e15, left turn", 1e15 + 1, 1, 1e15 + 2, 4, 1e15 + 3, 9, 1},
      {"a parabola at 1e15, right turn", 1e15 + 3, 9, 1e15 + 2, 4, 1e15 + 1, 1, -1},
      {"decimals on a line", 0.1, 0.2, 0.2, 0.5, 0.4, 1.1, 0},
      {"decimals a unit in the last place off the line", 0.1, 0.2, 0.2, 0.5, 0.4, 1.1000000000000003, 1},
      {"three equal points", 2.5, -1.25, 2.5, -1.25, 2.5, -1.25, 0},
      {"zeros only", 0.0, -0.0, 0.0, 0.0, -0.0, 0.0, 0},
      {"17 digits beside a large power", 0.12345678901234568, 1, 1e10, 1, 2e10, 1, std::nullopt},
      {"magnitudes far apart", 1e-300, 0, 1e300, 1, 0, 1, std::nullopt},
  };
  for (const auto& row : rows) {
    const std::optional<int> got = sign_of(row.ox, row.oy, row.ax, row.ay, row.bx, row.by);
    EXPECT_EQ(got, row.want) << row.what;
    if (got) {
      EXPECT_EQ(*got, exact_sign(pt(row.ox, row.oy), pt(row.ax, row.ay), pt(row.bx, row.by))) << row.what;
    }
  }
  // The parabola's turns are beyond the doubles' bound.
  EXPECT_EQ(filter_sign(1e15 + 1, 1, 1e15 + 2, 4, 1e15 + 3, 9), std::nullopt);
  // A whole set at one scale: 0.5 and 1.25 are 50 and 125 hundredths.
  EXPECT_EQ(integer_frame({0.5, 1.25, -3.0, 0.0}), (std::vector<std::int64_t>{50, 125, -300, 0}));
  EXPECT_EQ(integer_frame({0.12345678901234568, 1e10}), std::nullopt);
}

// ---- on_segment ----

TEST(OnSegment, CollinearAndWithinTheEnds) {
  struct Row {
    PyValue p, a, b;
    const char* want;
  };
  const Row rows[] = {
      {ip(1, 1), ip(0, 0), ip(2, 2), "True"},
      {ip(0, 0), ip(0, 0), ip(2, 2), "True"},   // an end point
      {ip(3, 3), ip(0, 0), ip(2, 2), "False"},  // collinear, beyond an end
      {ip(1, 2), ip(0, 0), ip(2, 2), "False"},  // not collinear
      {ip(1, 0), ip(2, 0), ip(0, 0), "True"},   // ends in either order
      {ip(0, 3), ip(0, 0), ip(0, 2), "False"},  // a vertical segment: y decides
      {ip(5, 5), ip(5, 5), ip(5, 5), "True"},   // a one-point segment
      {tup({f(0.5), q(1, 2)}), ip(0, 0), ip(1, 1), "True"},  // box compared across kinds
  };
  for (const Row& row : rows) EXPECT_EQ(show(on_segment(row.p, row.a, row.b)), row.want) << repr(row.p);
}

// The exact test (7 steps), then per axis min (1), <= (1), max (1), <= (1).
TEST(OnSegment, WorkSteps) {
  EXPECT_EQ(counted([] { return on_segment(ip(1, 1), ip(0, 0), ip(2, 2)); }), outcome("True", 15));
  EXPECT_EQ(counted([] { return on_segment(ip(1, 2), ip(0, 0), ip(2, 2)); }), outcome("False", 7));
  EXPECT_EQ(counted([] { return on_segment(ip(3, 3), ip(0, 0), ip(2, 2)); }), outcome("False", 11));
  EXPECT_EQ(counted([] { return on_segment(ip(-1, -1), ip(0, 0), ip(2, 2)); }),
            outcome("False", 9));
}

// ---- segments_intersect ----

TEST(SegmentsIntersect, CrossingTouchingAndOverlap) {
  struct Row {
    PyValue p1, p2, p3, p4;
    const char* want;
  };
  const Row rows[] = {
      {ip(0, 0), ip(2, 2), ip(0, 2), ip(2, 0), "True"},   // a crossing
      {ip(0, 0), ip(2, 0), ip(1, 0), ip(1, 5), "True"},   // an end point on the other
      {ip(1, 0), ip(1, 5), ip(0, 0), ip(2, 0), "True"},   // the same, the other way round
      {ip(0, 0), ip(1, 0), ip(1, 0), ip(2, 3), "True"},   // a shared end point
      {ip(0, 0), ip(2, 0), ip(1, 0), ip(3, 0), "True"},   // collinear overlap
      {ip(0, 0), ip(2, 0), ip(2, 0), ip(3, 0), "True"},   // collinear, one point in common
      {ip(0, 0), ip(1, 0), ip(2, 0), ip(3, 0), "False"},  // collinear, apart
      {ip(0, 0), ip(1, 0), ip(0, 1), ip(1, 1), "False"},  // parallel
      {ip(0, 0), ip(2, 2), ip(3, 0), ip(3, 5), "False"},  // the lines cross outside
      {ip(1, 1), ip(1, 1), ip(0, 0), ip(2, 2), "True"},   // a one-point segment on the other
      {ip(1, 1), ip(1, 1), ip(1, 1), ip(1, 1), "True"},   // two equal one-point segments
      {ip(1, 1), ip(1, 1), ip(2, 2), ip(2, 2), "False"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(segments_intersect(row.p1, row.p2, row.p3, row.p4)), row.want)
        << repr(row.p1) << repr(row.p2) << " / " << repr(row.p3) << repr(row.p4);
  }
}

// The work the native stretches name for the test, where no side is zero:
// the four sides, then the crossing test of the first pair and, when that
// holds, of the second; the signs come from xcross_sign, the expected work
// from the names, and the measured work from the test itself.
TEST(SegmentsIntersect, WorkIsTheNamedSidesAndSignTests) {
  struct Row {
    PyValue p1, p2, p3, p4;
    const char* what;
  };
  const Row rows[] = {
      {ip(0, 0), ip(2, 2), ip(0, 2), ip(2, 0), "a crossing: both pairs opposite"},
      {ip(2, 2), ip(0, 0), ip(2, 0), ip(0, 2), "the same crossing, every sign turned"},
      {ip(0, 0), ip(1, 0), ip(0, 1), ip(1, 1), "parallel: the first pair on one side"},
      {ip(0, 1), ip(1, 1), ip(0, 0), ip(1, 0), "parallel, the first pair negative"},
      {ip(0, 0), ip(2, 2), ip(3, 0), ip(3, 5), "the lines cross outside: the second pair on one side"},
      {ip(3, 0), ip(3, 5), ip(0, 0), ip(2, 2), "the same, the segments swapped"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int d1 = MUST(xcross_sign(row.p3, row.p4, row.p1)), d2 = MUST(xcross_sign(row.p3, row.p4, row.p2));
    const int d3 = MUST(xcross_sign(row.p1, row.p2, row.p3)), d4 = MUST(xcross_sign(row.p1, row.p2, row.p4));
    ASSERT_TRUE(d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0);
    const OppositeSigns first = opposite_signs_steps(d1, d2);
    const OppositeSigns second = opposite_signs_steps(d3, d4);
    const std::uint64_t named = kSegmentSidesSteps + first.steps + (first.opposite ? second.steps : 0);
    const auto [text, work] = counted([&] { return segments_intersect(row.p1, row.p2, row.p3, row.p4); });
    EXPECT_EQ(text, first.opposite && second.opposite ? "True" : "False");
    EXPECT_EQ(work, named);
  }
}

// The test written out on the runtime's operators alone, step by step: the
// four exact cross products as Fractions, the comparisons with 0 as < of the
// runtime, the touching tests through on_segment.
PyResult reference_intersect(const PyValue& p1, const PyValue& p2, const PyValue& p3, const PyValue& p4) {
  const PyValue zero = i(0);
  const PyValue d1 = TRY(xcross(p3, p4, p1));
  const PyValue d2 = TRY(xcross(p3, p4, p2));
  const PyValue d3 = TRY(xcross(p1, p2, p3));
  const PyValue d4 = TRY(xcross(p1, p2, p4));
  auto gt = [&](const PyValue& d) -> PyResultOf<bool> { return py_truthy(TRY(py_lt(zero, d))); };
  auto lt = [&](const PyValue& d) -> PyResultOf<bool> { return py_truthy(TRY(py_lt(d, zero))); };
  auto opposite = [&](const PyValue& d, const PyValue& e) -> PyResultOf<bool> {
    if (TRY(gt(d)) && TRY(lt(e))) return true;
    if (TRY(lt(d)) && TRY(gt(e))) return true;
    return false;
  };
  if (TRY(opposite(d1, d2)) && TRY(opposite(d3, d4))) return PyValue::from_bool(true);
  if (py_eq(d1, zero) && py_truthy(TRY(on_segment(p1, p3, p4)))) return PyValue::from_bool(true);
  if (py_eq(d2, zero) && py_truthy(TRY(on_segment(p2, p3, p4)))) return PyValue::from_bool(true);
  if (py_eq(d3, zero) && py_truthy(TRY(on_segment(p3, p1, p2)))) return PyValue::from_bool(true);
  if (py_eq(d4, zero) && py_truthy(TRY(on_segment(p4, p1, p2)))) return PyValue::from_bool(true);
  return PyValue::from_bool(false);
}

// Same answers and the same work steps as the written-out test, on a small
// grid (crossings, touchings, overlaps and near misses all occur) and on
// short decimals.
TEST(SegmentsIntersect, MatchesTheWrittenOutTestAndItsWork) {
  const std::uint32_t seed = 99;
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> coord(0, 4);
  int meeting = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    auto make = [&] {
      const int x = coord(gen), y = coord(gen);
      return trial % 2 == 0 ? ip(x, y) : pt(x / 10.0 + 0.1, y * 0.3);
    };
    const PyValue p1 = make(), p2 = make(), p3 = make(), p4 = make();
    const auto [want, want_work] = counted([&] { return reference_intersect(p1, p2, p3, p4); });
    const auto [got, got_work] = counted([&] { return segments_intersect(p1, p2, p3, p4); });
    ASSERT_EQ(got, want) << "seed " << seed << " trial " << trial << ": " << repr(p1) << repr(p2) << repr(p3)
                         << repr(p4);
    ASSERT_EQ(got_work, want_work) << "seed " << seed << " trial " << trial;
    if (want == "True") ++meeting;
  }
  EXPECT_GT(meeting, 1000);
  EXPECT_LT(meeting, 3000);
}

// Under every work budget the test stops at the same step as the written-out
// one: the same error, and the same count of steps taken.
TEST(SegmentsIntersect, WorkLimitAtEveryStep) {
  const PyValue p1 = pt(0.1, 0.2), p2 = pt(0.4, 1.1), p3 = pt(0.2, 0.5), p4 = pt(1.0, 0.0);
  const auto total = counted([&] { return segments_intersect(p1, p2, p3, p4); }).second;
  ASSERT_EQ(total, counted([&] { return reference_intersect(p1, p2, p3, p4); }).second);
  for (std::uint64_t allowed = 0; allowed <= total; ++allowed) {
    std::pair<std::string, std::uint64_t> runs[2];
    const std::function<PyResult()> calls[2] = {[&] { return segments_intersect(p1, p2, p3, p4); },
                                                [&] { return reference_intersect(p1, p2, p3, p4); }};
    for (int k = 0; k < 2; ++k) {
      set_work_budget(work_count() + allowed);
      runs[k] = counted(calls[k]);
      set_work_budget(kNoWorkBudget);
      clear_work_exceeded();
    }
    EXPECT_EQ(runs[0], runs[1]) << "allowed " << allowed;
    EXPECT_EQ(runs[0].first, allowed < total ? "Unsupported(\"work limit\")" : "True") << "allowed " << allowed;
  }
}

TEST(SegmentsIntersect, RuntimeErrorsPassThrough) {
  EXPECT_EQ(show(segments_intersect(ip(0, 0), tup({i(1)}), ip(0, 1), ip(1, 1))), "Index");
  EXPECT_EQ(show(segments_intersect(ip(0, 0), ip(1, 1), ip(0, 1), pt(NAN, 1))),
            "Value(\"Invalid literal for Fraction: 'nan'\")");
}

// Exact values rounded once at a power-of-two scale, and 1 - cos of a small
// angle without its cancellation.
TEST(ExactReferences, ScaledFloatsAndTheVersine) {
  EXPECT_EQ(float_times_power_of_two(q(1, 3), 0).value().as_float(), 1.0 / 3.0);
  EXPECT_EQ(float_times_power_of_two(q(1, 3), -2000).value().as_float(), 0.0);
  EXPECT_EQ(float_times_power_of_two(py_fraction_new(mpq_class(mpz_class(1) << 1100)), -1000).value().as_float(),
            std::ldexp(1.0, 100));
  EXPECT_EQ(float_times_power_of_two(i(3), 2).value().as_float(), 12.0);
  EXPECT_EQ(float_times_power_of_two(f(3.0), -1).value().as_float(), 1.5);
  EXPECT_TRUE(std::isinf(float_times_power_of_two(q(3, 1), 1100).value().as_float()));
  // 1 - cos(1e-5) = 5e-11 - 4.2e-22: the float difference keeps about 5
  // digits of it, the rounded one all of them.
  EXPECT_EQ(one_minus_cos(1e-5), 4.999999999958334e-11);
  EXPECT_EQ(one_minus_cos(0.0), 0.0);
  // Near a whole turn and near 0 the cosine at 128 bits leaves too few bits
  // below 1 (1 - cos(2 pi) of the float 2 pi is 3e-32, 1 - cos(1e-17) is
  // 5e-35): taken as 2 sin^2(x / 2), each is its value rounded once (mpmath
  // at 60 digits).
  EXPECT_EQ(one_minus_cos(6.283185307179586), 2.999519565323715e-32);
  EXPECT_EQ(one_minus_cos(1e-17), 5.000000000000001e-35);
}

}  // namespace
}  // namespace merido
