/*
 * Tests the argument readers that turn runtime values into checked floats, exact fractions and
 * point lists. Each test compares a result's repr, or its error's debug text, with an expected
 * string. The tables fix both what is accepted and the order in which the checks run, since the
 * first failing check picks the message. Several tests read work_count() before and after a call
 * to pin the counted work a reader adds against the step figures the readers publish. One test
 * flips the global frame::native_stretches and sets it back to true when it ends.
 */
#include "geometry/frame/readers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyfrac.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/frame.hpp"

namespace merido {
namespace {

// One-letter builders keep the tables short, each wrapping the runtime constructor for an int,
// float, str, bool, Fraction, None or list.
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue b(bool x) { return PyValue::from_bool(x); }
PyValue q(long n, long d) { return py_fraction_new(mpq_class(n, d)); }
PyValue none() { return PyValue::none(); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
// Builds 10^e exactly as a big int, so magnitudes past 64 bits (10^30, 10^400) can reach the
// readers.
PyValue pow10(unsigned long e) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), 10, e);
  return py_int_from_big(std::move(z));
}
PyValue floats(const std::vector<double>& xs) { return py_list_from_floats(xs); }

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The repr of a result or its error's debug text: the repr tells 3 from 3.0
// and a tuple from a list.
std::string show(const PyResult& r) { return r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()); }

// Expected debug text of a Value error with the given message, e.g. refused("x") gives Value("x").
std::string refused(const std::string& text) { return "Value(\"" + text + "\")"; }

// ---- single numbers ----

TEST(RequireFinite, NumbersBecomeFloatsAndEverythingElseIsRefused) {
  // Every refused row shares this message; the "width" passed at the call is its prefix.
  const std::string finite = refused("width must be a finite number");
  struct Row {
    PyValue value;
    std::string want;
  };
  const Row rows[] = {
      {i(3), "3.0"},
      {f(-2.5), "-2.5"},
      {f(-0.0), "-0.0"},
      {pow10(30), "1e+30"},  // a big int within the float range
      {b(true), finite},     // a bool is no number here
      {q(1, 2), finite},
      {s("3"), finite},
      {none(), finite},
      {list({f(1.0)}), finite},
      {f(kInf), finite},
      {f(-kInf), finite},
      {f(kNan), finite},
      {pow10(400), finite},  // beyond the float range: infinite, refused
  };
  // The row's repr is streamed on failure so the offending input is named.
  for (const Row& row : rows) EXPECT_EQ(show(require_finite(row.value, s("width"))), row.want) << repr(row.value);
}

// The infinite, NaN and bool rows get the finiteness message rather than the positivity one, so
// finiteness is checked before the sign.
TEST(RequirePositive, FinitenessIsTestedFirst) {
  struct Row {
    PyValue value;
    std::string want;
  };
  const Row rows[] = {
      {i(5), "5.0"},
      {f(1e-300), "1e-300"},
      {i(0), refused("r must be positive")},
      {f(-0.0), refused("r must be positive")},  // -0.0 is not positive
      {i(-2), refused("r must be positive")},
      {f(kInf), refused("r must be a finite number")},
      {f(kNan), refused("r must be a finite number")},
      {b(true), refused("r must be a finite number")},
  };
  for (const Row& row : rows) EXPECT_EQ(show(require_positive(row.value, s("r"))), row.want) << repr(row.value);
}

// One successful call must count exactly one unit. The published kRequirePositiveSteps must equal
// that unit, so a change to the reader's work has to change both.
TEST(RequirePositive, OneComparisonOfWork) {
  const auto before = work_count();
  EXPECT_EQ(show(require_positive(f(2.0), s("r"))), "2.0");
  EXPECT_EQ(work_count() - before, 1u);
  EXPECT_EQ(work_count() - before, kRequirePositiveSteps);
}

// Each of a, b and c is checked for finiteness in that order, and only then is the a = b = 0 test
// made. The NaN-in-a-and-b row reports a, and the infinite-c row with both zeros reports c.
TEST(RequireLine, CoefficientsInOrderThenTheLineTest) {
  const std::string not_line = refused("line: a and b must not both be 0 (a*x + b*y + c = 0 is not a line)");
  struct Row {
    PyValue a, b, c, name;
    std::string want;
  };
  const Row rows[] = {
      {f(0.0), f(2.0), f(1.0), s("line"), "(0.0, 2.0, 1.0)"},
      {i(1), i(-1), i(0), s("line"), "(1.0, -1.0, 0.0)"},
      {f(0.0), f(0.0), f(7.0), s("line"), not_line},
      {f(-0.0), f(0.0), f(1.0), s("line"), not_line},  // zeros of either sign
      {f(1.0), f(kNan), f(0.0), s("line 2"), refused("line 2 b must be a finite number")},
      {f(kNan), f(kNan), f(0.0), s("line 1"), refused("line 1 a must be a finite number")},  // a first
      {f(0.0), f(0.0), f(kInf), s("line"), refused("line c must be a finite number")},  // before the line test
      {f(1.0), b(false), f(0.0), s("line"), refused("line b must be a finite number")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(require_line(row.a, row.b, row.c, row.name)), row.want)
        << repr(row.a) << " " << repr(row.b) << " " << repr(row.c);
  }
}

// ---- exact rationals ----

TEST(ToFraction, FloatsAreTheirShortestDecimals) {
  struct Row {
    PyValue x;
    const char* want;
  };
  // A float is read as its shortest repr decimal, and ints, bools, fractions and strings follow
  // Fraction's own rules. None, inf and NaN yield Fraction's own errors.
  const Row rows[] = {
      {f(0.1), "Fraction(1, 10)"},  // not the binary value 3602879701896397/36028797018963968
      {f(1e-05), "Fraction(1, 100000)"},
      {f(-0.0), "Fraction(0, 1)"},
      {f(0.0), "Fraction(0, 1)"},
      {f(2.5), "Fraction(5, 2)"},
      {i(7), "Fraction(7, 1)"},
      {b(true), "Fraction(1, 1)"},
      {q(-3, 4), "Fraction(-3, 4)"},
      {s("1/3"), "Fraction(1, 3)"},
      {none(), "Type(\"argument should be a string or a Rational instance\")"},
      {f(kInf), "Value(\"Invalid literal for Fraction: 'inf'\")"},
      {f(kNan), "Value(\"Invalid literal for Fraction: 'nan'\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(to_fraction(row.x)), row.want) << repr(row.x);
}

// Extreme floats must still give exact decimals. -1.5e300 is -15·10^299, and 5e-324 is 5/10^324,
// which reduces to 1/(2·10^323).
TEST(ToFraction, ExtremeMagnitudesStayExact) {
  mpz_class p299, p323;
  mpz_ui_pow_ui(p299.get_mpz_t(), 10, 299);
  mpz_ui_pow_ui(p323.get_mpz_t(), 10, 323);
  const PyResult huge = to_fraction(f(-1.5e300));
  ASSERT_FALSE(huge.is_error());
  EXPECT_EQ(huge.value().as_fraction(), mpq_class(-15 * p299));
  const PyResult tiny = to_fraction(f(5e-324));  // the smallest subnormal prints as 5e-324
  ASSERT_FALSE(tiny.is_error());
  EXPECT_EQ(tiny.value().as_fraction(), mpq_class(1, 2 * p323));
}

// A second code path: the Fraction reader applied to the repr text, for many
// floats of every magnitude, read twice so that the cached answer is checked
// as well as the fresh one.
TEST(ToFraction, AgreesWithReadingTheReprText) {
  // A fixed seed makes failures repeatable; the seed is printed in the failure messages.
  std::mt19937_64 gen(1234567);
  std::vector<double> xs = {0.3, 1.0 / 3.0, 123456789.125, 1e16, 1e22, 9007199254740993.0, 2.2250738585072014e-308,
                            // Around where the numerator or the denominator leaves 64 bits.
                            1e18, 9.223372036854775e18, 9.223372036854776e18, -9.223372036854776e18, 1e19, 1e-18,
                            1e-19, 1.2345678901234567e-18, 1.2345678901234567e-2, 0.12345678901234568};
  // Each of the 3000 rounds adds three values. The first is a random bit pattern, redrawn until
  // finite. The second is uniform in ±1000. The third is an integer in ±1e6 divided by 1000, so it
  // has at most three decimal places.
  for (int k = 0; k < 3000; ++k) {
    double d;
    do {
      d = std::bit_cast<double>(gen());
    } while (!std::isfinite(d));
    xs.push_back(d);
    xs.push_back(std::uniform_real_distribution<double>(-1000.0, 1000.0)(gen));
    xs.push_back(std::round(std::uniform_real_distribution<double>(-1e6, 1e6)(gen)) / 1000.0);
  }
  // The second pass reads the same floats again, so any answer kept from the first pass is
  // compared as well.
  for (int pass = 0; pass < 2; ++pass) {
    for (const double d : xs) {
      // The reference answer parses the float's repr text with the Fraction reader.
      const PyResult want = py_fraction_from_str(py_float_repr(d));
      const PyResult got = to_fraction(f(d));
      ASSERT_FALSE(got.is_error()) << "seed 1234567 " << py_float_repr(d);
      ASSERT_TRUE(got.value().is_fraction());
      // py_eq compares by value, so equal fractions match whatever their representation.
      ASSERT_TRUE(py_eq(got.value(), want.value())) << "seed 1234567 pass " << pass << " " << py_float_repr(d);
    }
  }
}

// Converting to a fraction must add nothing to the work count.
TEST(ToFraction, CountsNoWork) {
  const auto before = work_count();
  EXPECT_EQ(show(to_fraction(f(0.7))), "Fraction(7, 10)");
  EXPECT_EQ(show(to_fraction(i(3))), "Fraction(3, 1)");
  EXPECT_EQ(work_count() - before, 0u);
}

// Any length is accepted and each item becomes one fraction. The first failing item's error is
// returned, which is why None is reported before the NaN after it.
TEST(ToFraction3, OneFractionPerItemWhateverTheLength) {
  EXPECT_EQ(show(to_fraction3(floats({0.1, 2.0, -0.25}))), "(Fraction(1, 10), Fraction(2, 1), Fraction(-1, 4))");
  EXPECT_EQ(show(to_fraction3(list({}))), "()");
  EXPECT_EQ(show(to_fraction3(list({i(1), i(2), i(3), i(4), f(0.5)}))),
            "(Fraction(1, 1), Fraction(2, 1), Fraction(3, 1), Fraction(4, 1), Fraction(1, 2))");
  EXPECT_EQ(show(to_fraction3(list({f(1.0), none(), f(kNan)}))),
            "Type(\"argument should be a string or a Rational instance\")");  // the first error
  EXPECT_EQ(show(to_fraction3(i(3))), "Type(\"object is not iterable\")");
}

// ---- point readers ----

TEST(ReadPoints2d, PairsOfFloatsInOrder) {
  // The flat list is read as consecutive (x, y) pairs, with a minimum of 3 points and None for no
  // maximum.
  EXPECT_EQ(show(read_points_2d(list({i(0), i(0), i(1), i(0), i(0), i(1)}), s("points"), i(3), none())),
            "[(0.0, 0.0), (1.0, 0.0), (0.0, 1.0)]");
  // Whatever float() accepts is taken: a bool, a numeric text.
  EXPECT_EQ(show(read_points_2d(list({b(true), s(" 2.5 "), q(1, 4), i(-3)}), s("points"), i(1), none())),
            "[(1.0, 2.5), (0.25, -3.0)]");
}

TEST(ReadPoints2d, MessagesInTheOrderOfTheTests) {
  struct Row {
    PyValue values;
    PyValue minimum, maximum;
    std::string want;
  };
  // On min 3 and max 1 the minimum is reported first, and the count is always followed by "
  // points", even for 1.
  const Row rows[] = {
      // Parity, and a non-finite value reported before it.
      {floats({1, 2, 3, 4, 5}), i(1), none(),
       refused("points: give an x and a y for every point (an even count of numbers)")},
      {floats({1, 2, kNan, 4, 5}), i(1), none(), refused("points must be a finite number")},
      {floats({1, 2, 3, kInf}), i(9), i(1), refused("points must be a finite number")},
      // The minimum before the maximum; " points" whatever the number.
      {floats({0, 0, 1, 1, 2, 2, 3, 3}), i(3), i(3), refused("points: allows at most 3 points")},
      {floats({0, 0, 1, 1}), i(3), i(3), refused("points: needs at least 3 points")},
      {list({}), i(1), i(2000), refused("points: needs at least 1 points")},
      {floats({0, 0}), i(3), i(1), refused("points: needs at least 3 points")},
      // Errors of the runtime carry no name.
      {list({f(1.0), s("x")}), i(1), none(), "Value(\"could not convert string to float: 'x'\")"},
      {list({f(1.0), none()}), i(1), none(), "Type(\"a number is required\")"},
      {f(1.0), i(1), none(), "Type(\"object is not iterable\")"},
  };
  // On failure the input's repr is streamed.
  for (const Row& row : rows) {
    EXPECT_EQ(show(read_points_2d(row.values, s("points"), row.minimum, row.maximum)), row.want)
        << repr(row.values);
  }
}

// The name begins every message: directly before "must be", and with a colon before the other
// messages.
TEST(ReadPoints2d, NameStartsEveryMessage) {
  EXPECT_EQ(show(read_points_2d(floats({1, kNan}), s("a"), i(1), i(1000))), refused("a must be a finite number"));
  EXPECT_EQ(show(read_points_2d(floats({1}), s("q"), i(3), none())),
            refused("q: give an x and a y for every point (an even count of numbers)"));
}

// The maximum bound is inclusive. With no maximum, 100001 points are read. With a maximum of
// 100000, exactly 100000 pass and 100001 are refused.
TEST(ReadPoints2d, UpperBoundOnlyWhenGiven) {
  // 2·100001 numbers make 100001 points.
  const std::vector<double> many(2 * 100001, 0.5);
  const PyValue all = floats(many);
  const PyValue one_less = floats(std::vector<double>(2 * 100000, 0.5));
  const PyResult none_max = read_points_2d(all, s("points"), i(1), none());
  ASSERT_FALSE(none_max.is_error());
  EXPECT_EQ(none_max.value().list_items().size(), 100001u);
  const PyResult at_limit = read_points_2d(one_less, s("points"), i(1), i(100000));
  ASSERT_FALSE(at_limit.is_error());
  EXPECT_EQ(at_limit.value().list_items().size(), 100000u);
  EXPECT_EQ(show(read_points_2d(all, s("points"), i(1), i(100000))), refused("points: allows at most 100000 points"));
}

// The work that the native stretches name for the reading is its own, on a
// list it takes, with and without a maximum, and on one too long for its
// maximum (refused from its length on the native path, after the count tests
// on the counted one).
TEST(ReadPoints2d, WorkIsItsNamedCost) {
  struct Row {
    std::size_t count;
    PyValue maximum;
    bool refused;
  };
  const Row rows[] = {{3, none(), false}, {3, i(5), false}, {5, i(5), false}, {6, i(5), true}};
  for (const bool native : {true, false}) {
    // Both code paths run each row and must count the same named cost, including the refused
    // 6-points-for-5 row.
    frame::native_stretches = native;
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << row.count << " points, maximum " << repr(row.maximum) << ", native "
                                      << native);
      const PyValue values = floats(std::vector<double>(2 * row.count, 0.5));
      const auto before = work_count();
      const PyResult read = read_points_2d(values, s("points"), i(1), row.maximum);
      EXPECT_EQ(read.is_error(), row.refused);
      // The expected cost depends only on the point count and on whether a maximum was given.
      EXPECT_EQ(work_count() - before, read_points_2d_steps(row.count, !row.maximum.is_none()));
    }
  }
  // Restored to true so later tests run with native stretches on.
  frame::native_stretches = true;
}

// The count must match exactly: 8 or 12 numbers for 3 points are refused, and count 0 with an
// empty list gives [].
TEST(ReadPoints3d, TriplesOfExactlyCountPoints) {
  EXPECT_EQ(show(read_points_3d(floats({1, 2, 3, 4, 5, 6, 7, 8, 9}), s("points"), i(3))),
            "[(1.0, 2.0, 3.0), (4.0, 5.0, 6.0), (7.0, 8.0, 9.0)]");
  EXPECT_EQ(show(read_points_3d(list({}), s("points"), i(0))), "[]");
  EXPECT_EQ(show(read_points_3d(floats({1, 2, 3, 4, 5, 6, 7, 8}), s("points"), i(3))),
            refused("points: give exactly 3 points of three coordinates"));
  EXPECT_EQ(show(read_points_3d(floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), s("points"), i(3))),
            refused("points: give exactly 3 points of three coordinates"));
  // Four numbers cannot make four points, yet the infinite value is reported, so finiteness is
  // checked before the count.
  EXPECT_EQ(show(read_points_3d(floats({1, 2, kInf, 4}), s("points"), i(4))), refused("points must be a finite number"));
}

// Each point comes back as a tuple inside a new list, and the input list is left as it was.
TEST(ReadPoints, PointsAreNewTuples) {
  const PyValue values = floats({1, 2, 3, 4});
  const PyResult pts = read_points_2d(values, s("points"), i(1), none());
  ASSERT_FALSE(pts.is_error());
  ASSERT_TRUE(pts.value().is_list());
  for (const PyValue& p : pts.value().list_items()) EXPECT_TRUE(p.is_tuple());
  EXPECT_EQ(show(values), "[1.0, 2.0, 3.0, 4.0]");  // the input is left as it was
}

}  // namespace
}  // namespace merido
