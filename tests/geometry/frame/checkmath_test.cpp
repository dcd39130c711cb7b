#include "geometry/frame/checkmath.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue q(long n, long d) { return py_fraction_new(mpq_class(n, d)); }
PyValue none() { return PyValue::none(); }
PyValue tup(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
PyValue pair(PyValue a, PyValue b) { return tup({std::move(a), std::move(b)}); }

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

std::string show(const PyResult& r) { return r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()); }

TEST(RelDiff, MissingValuesAbsoluteAndRelative) {
  struct Row {
    PyValue a, b;
    std::string want;
  };
  const Row rows[] = {
      {none(), none(), "0.0"},
      {none(), f(0.0), "1.0"},
      {f(2.5), none(), "1.0"},
      {f(0.0), f(1e-12), "1e-12"},  // below 1 the denominator is 1.0
      {f(1000.0), f(1001.0), repr(f(1.0 / 1001.0))},
      {f(-3.0), f(3.0), "2.0"},
      {i(3), i(3), "0.0"},  // ints give the float 0.0
      {q(1, 2), q(1, 4), "0.25"},  // Fractions divided by the float 1.0
      // A NaN or an infinity on either side gives NaN.
      {f(kNan), f(1.0), "nan"},
      {f(1.0), f(kNan), "nan"},
      {f(kInf), f(1.0), "nan"},
      {f(1.0), f(-kInf), "nan"},
      {f(kInf), f(kInf), "nan"},
      {py_str_new("a"), f(1.0), "Type(\"unsupported operand for -\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(rel_diff(row.a, row.b)), row.want) << repr(row.a) << " " << repr(row.b);
}

// a - b, two < of the maximum over three values, and the division.
TEST(RelDiff, FourWorkSteps) {
  const auto before = work_count();
  ASSERT_FALSE(rel_diff(f(2.0), f(3.0)).is_error());
  EXPECT_EQ(work_count() - before, 4u);
  const auto again = work_count();
  ASSERT_FALSE(rel_diff(none(), f(3.0)).is_error());
  EXPECT_EQ(work_count() - again, 0u);
}

TEST(MaxRelDiff, LargestDifferenceAndTheNanRule) {
  struct Row {
    PyValue pairs;
    std::string want;
  };
  const Row rows[] = {
      {list({}), "0.0"},
      {list({pair(f(1.0), f(1.0)), pair(f(0.0), f(0.5)), pair(f(10.0), f(11.0))}), "0.5"},
      {list({pair(none(), f(1.0)), pair(f(0.0), f(0.5))}), "1.0"},
      // A NaN difference wins only when it stands first.
      {list({pair(f(kNan), f(1.0)), pair(f(0.0), f(0.5))}), "nan"},
      {list({pair(f(0.0), f(0.5)), pair(f(kNan), f(1.0))}), "0.5"},
      {list({pair(f(0.0), f(0.0)), pair(f(kNan), f(1.0))}), "0.0"},
      // Any iterable of two values is a pair.
      {list({list({f(1.0), f(1.25)})}), "0.2"},
      {tup({pair(f(2.0), f(2.0))}), "0.0"},
      // Unpacking.
      {list({tup({f(1.0)})}), "Value(\"unpack\")"},
      {list({tup({f(1.0), f(2.0), f(3.0)})}), "Value(\"unpack\")"},
      {list({f(1.0)}), "Type(\"object is not iterable\")"},
      {f(1.0), "Type(\"object is not iterable\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(max_rel_diff(row.pairs)), row.want) << repr(row.pairs);
}

// The pairs given in place: the residual, the error and the work steps of the
// same pairs as a list of tuples.
TEST(MaxRelDiff, PairsInPlaceAsTheList) {
  const PyValue a = f(0.0), b = f(0.5), c = f(kNan), d = f(1.0), s = py_str_new("s");
  const auto both = [](std::initializer_list<CheckPair> pairs) {
    std::vector<PyValue> tuples;
    for (const CheckPair& p : pairs) tuples.push_back(pair(p.value, p.reference));
    const auto before = work_count();
    const std::string listed = show(max_rel_diff(list(tuples)));
    const auto listed_work = work_count() - before;
    const auto again = work_count();
    const std::string in_place = show(max_rel_diff_of(pairs));
    EXPECT_EQ(in_place, listed);
    EXPECT_EQ(work_count() - again, listed_work);
    return in_place;
  };
  EXPECT_EQ(both({}), "0.0");
  EXPECT_EQ(both({{a, b}}), "0.5");
  EXPECT_EQ(both({{c, d}, {a, b}}), "nan");
  EXPECT_EQ(both({{a, b}, {c, d}, {d, d}}), "0.5");
  EXPECT_EQ(both({{none(), d}, {a, b}}), "1.0");
  EXPECT_EQ(both({{a, b}, {s, d}, {c, d}}), "Type(\"unsupported operand for -\")");
  // More pairs than the stack holds.
  EXPECT_EQ(both({{a, a}, {a, a}, {a, a}, {a, a}, {a, a}, {a, a}, {a, a}, {a, a}, {a, b}}), "0.5");
}

TEST(SnapToZero, ToleranceScaledFromOne) {
  struct Row {
    PyValue x, scale;
    std::string want;
  };
  const Row rows[] = {
      {f(1e-13), f(0.5), "0.0"},  // the scale raised to 1, and equality counts
      {f(-1e-13), f(0.5), "0.0"},
      {f(2e-13), f(1.0), "2e-13"},
      {f(5e-13), f(10.0), "0.0"},
      {f(-0.0), f(3.0), "0.0"},
      {i(-4), i(0), "-4.0"},  // an int becomes a float
      {f(kNan), f(1.0), "nan"},
      {f(1e-14), f(kNan), "0.0"},  // a NaN scale leaves 1.0
      {f(-7.5), f(1e10), "-7.5"},
      {f(1e-4), f(1e10), "0.0"},  // noise relative to large inputs
      {q(1, 3), i(1), "0.3333333333333333"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(snap_to_zero(row.x, row.scale)), row.want) << repr(row.x) << " " << repr(row.scale);
  }
}

TEST(VectorHelpers, ExactOnExactComponents) {
  EXPECT_EQ(show(dot3(list({i(1), i(2), i(3)}), list({i(4), i(5), i(6)}))), "32");
  EXPECT_EQ(show(dot3(tup({f(0.5), f(0), f(1)}), tup({f(2), f(9), f(0.25)}))), "1.25");
  EXPECT_EQ(show(norm3(list({f(3.0), f(4.0), f(12.0)}))), "13.0");
  EXPECT_EQ(show(norm3(list({i(2), i(3), i(6)}))), "7.0");
  EXPECT_EQ(show(cross3(list({i(1), i(0), i(0)}), list({i(0), i(1), i(0)}))), "(0, 0, 1)");
  EXPECT_EQ(show(cross3(list({i(1), i(2), i(3)}), list({i(4), i(5), i(6)}))), "(-3, 6, -3)");
  EXPECT_EQ(show(sub3(list({i(1), i(2), i(3)}), list({i(1), i(1), i(1)}))), "(0, 1, 2)");
  EXPECT_EQ(show(cross3(tup({q(1, 2), i(0), i(0)}), tup({i(0), q(1, 3), i(0)}))),
            "(Fraction(0, 1), Fraction(0, 1), Fraction(1, 6))");
  EXPECT_EQ(show(sub3(tup({q(1, 2), i(0), i(9)}), tup({q(1, 3), i(0), i(1)}))), "(Fraction(1, 6), 0, 8)");
  // Items beyond the third are ignored.
  EXPECT_EQ(show(dot3(list({i(1), i(1), i(1), i(100)}), list({i(1), i(1), i(1)}))), "3");
}

TEST(VectorHelpers, WorkSteps) {
  const PyValue p = list({i(1), i(2), i(3)}), v = list({i(4), i(5), i(6)});
  auto before = work_count();
  ASSERT_FALSE(dot3(p, v).is_error());
  EXPECT_EQ(work_count() - before, 5u);
  before = work_count();
  ASSERT_FALSE(cross3(p, v).is_error());
  EXPECT_EQ(work_count() - before, 9u);
  before = work_count();
  ASSERT_FALSE(sub3(p, v).is_error());
  EXPECT_EQ(work_count() - before, 3u);
}

TEST(VectorHelpers, RuntimeErrorsPassThrough) {
  const PyValue two = list({i(1), i(2)}), three = list({i(1), i(2), i(3)});
  EXPECT_EQ(show(dot3(two, three)), "Index");
  EXPECT_EQ(show(norm3(two)), "Index");
  EXPECT_EQ(show(cross3(three, two)), "Index");
  EXPECT_EQ(show(sub3(two, three)), "Index");
  EXPECT_EQ(show(sub3(i(1), three)), "Type(\"object is not subscriptable\")");
}

// ---- the native helpers against the runtime operations they stand for ----

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// x ** 2 as the runtime's power gives it: its value, or none for its error.
std::optional<double> power_square(double x) {
  const PyResult r = py_float_pow(x, 2.0);
  if (r.is_error()) return std::nullopt;
  return r.value().as_float();
}

// Doubles of every size: random significands at binary exponents from -1100
// to 1100 (subnormal, tiny, ordinary, beyond 2^400 and overflowing squares)
// of both signs.
std::vector<double> doubles_of_every_size(std::uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> exponent(-1100, 1100);
  std::uniform_real_distribution<double> significand(1.0, 2.0);
  std::vector<double> out;
  for (int k = 0; k < count; ++k) {
    const double x = std::ldexp(significand(rng), exponent(rng));
    out.push_back(k % 2 == 0 ? x : -x);
  }
  return out;
}

TEST(FloatSquare, ThePowersValueOnEveryKindOfDouble) {
  const std::uint64_t seed = 20261220;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<double> xs = doubles_of_every_size(seed, 200000);
  // The ends of the range the product decides, their neighbours, the square
  // roots of the overflow threshold and of the least normal, powers of two
  // (whose lower neighbour is nearer) and the specials.
  for (const double x : {0x1p-400, 0x1p400, 1.3407807929942596e154, 1.3407807929942597e154, 1.4916681462400413e-154,
                         1.0, 2.0, 0.5, 3.0, 0x1p-537, 0x1p-538, 0.0, -0.0, 5e-324, 1.7976931348623157e308,
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), kNan}) {
    xs.push_back(x);
    xs.push_back(std::nextafter(x, 0.0));
    xs.push_back(std::nextafter(x, kInf));
  }
  int pow_not_product = 0;
  for (const double x : xs) {
    const std::optional<double> want = power_square(x);
    const std::optional<double> got = float_square(x);
    ASSERT_EQ(got.has_value(), want.has_value()) << repr(f(x));
    if (!want) continue;
    ASSERT_EQ(bits(*got), bits(*want)) << repr(f(x)) << " gives " << repr(f(*got)) << ", the power " << repr(f(*want));
    if (std::isfinite(*want) && *want != x * x) ++pow_not_product;
  }
  // The sample holds squares where pow is not the rounded x * x, which a
  // square taken as x * x everywhere would get wrong.
  EXPECT_GT(pow_not_product, 0);
}

TEST(FloatSquare, ScaledSquaresAsEachSquareAndFalseOnOverflow) {
  const std::vector<double> factors = doubles_of_every_size(20261221, 4000);
  std::vector<double> bounded;
  for (const double x : factors) {
    if (std::fabs(x) < 1e100) bounded.push_back(x);
  }
  for (const double scale : {1.0, -3.25, 1e-30, 7e40, 0.0}) {
    std::vector<double> squares(bounded.size());
    ASSERT_TRUE(scaled_squares(scale, bounded, squares)) << scale;
    for (std::size_t k = 0; k < bounded.size(); ++k) {
      ASSERT_EQ(bits(squares[k]), bits(*power_square(scale * bounded[k]))) << scale << " " << repr(f(bounded[k]));
    }
  }
  // A square that overflows fails, first or last.
  std::vector<double> with_huge = {1.0, 2.0, 1e200};
  std::vector<double> squares(3);
  EXPECT_FALSE(scaled_squares(1.0, with_huge, squares));
  with_huge = {1e200, 2.0, 1.0};
  EXPECT_FALSE(scaled_squares(1.0, with_huge, squares));
}

// Sums that the two-sums decide and sums that they must leave to the exact
// partials: near rounding midpoints, with the offset below the last place of
// the errors' sum, with cancellation, subnormal, zero and beyond the range.
TEST(FloatFsum, MathFsumsValue) {
  const double u = 0x1p-53;
  std::vector<std::vector<double>> rows = {
      {},
      {0.0, -0.0},
      {-0.0, -0.0},
      {1.5, u},                       // an exact tie: rounds to even
      {1.5 + 2 * u, u},               // a tie to the even neighbour above
      {1.5, u, 0x1p-200},             // just above the tie, the offset lost in the errors' sum
      {1.5, u, -0x1p-200},            // just below it
      {1.5, u, 0x1p-80},              // above it, the offset kept
      {1.0, u, 0x1p-200},             // the same at a power of two
      {1.0, -u / 2, -0x1p-200},       // below a power of two, where the spacing halves
      {0x1p-1074, 0x1p-1074, 3e-320},  // subnormal
      {1e308, 1e308, -1e308},         // beyond 2^1000: the partials alone
      {1e16, 1.0, -1e16},             // cancellation to a small sum
      {0.1, 0.2, 0.3, -0.6},
      {1.0, 1e100, 1.0, -1e100},
      {4.0, 2.0},                     // a power of two
      {kInf, 1.0},
      {kNan, 1.0},
  };
  std::mt19937_64 rng(20261222);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int n : {3, 100, 4097}) {
    std::vector<double> positive, mixed, wide;
    for (int k = 0; k < n; ++k) {
      positive.push_back(unit(rng) * 8);
      mixed.push_back(unit(rng) - 0.5);
      wide.push_back(std::ldexp(unit(rng) - 0.5, static_cast<int>(unit(rng) * 120) - 60));
    }
    rows.insert(rows.end(), {positive, mixed, wide});
  }
  for (const std::vector<double>& row : rows) {
    const PyValue want = py_math_fsum(py_list_from_floats(row)).value();
    std::string shown;
    for (const double x : row) shown += (shown.empty() ? "" : ", ") + repr(f(x)).substr(0, 24);
    EXPECT_EQ(bits(float_fsum(row)), bits(want.as_float())) << "[" << shown.substr(0, 200) << "] gives "
                                                            << repr(f(float_fsum(row))) << ", fsum " << repr(want);
  }
}

TEST(FloatSum, TheBuiltinSumsFloatPhase) {
  std::mt19937_64 rng(20261223);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<std::vector<double>> rows = {{}, {1e16, 1.0, -1e16}, {0.1, 0.2, 0.3}, {-0.0}, {1e308, 1e308}};
  for (int n : {2, 10, 500}) {
    std::vector<double> row;
    for (int k = 0; k < n; ++k) row.push_back(std::ldexp(unit(rng), static_cast<int>(unit(rng) * 40)));
    rows.push_back(row);
  }
  for (const std::vector<double>& row : rows) {
    if (!row.empty()) {
      EXPECT_EQ(bits(float_sum(row)), bits(py_sum(py_list_from_floats(row)).value().as_float())) << row.size();
    }
    // After a leading int, which the exact phase adds first.
    std::vector<PyValue> items{i(7)};
    for (const double x : row) items.push_back(f(x));
    const PyValue want = py_sum(list(std::move(items))).value();
    if (want.is_float()) {
      EXPECT_EQ(bits(float_sum(row, 7.0)), bits(want.as_float())) << row.size();
    }
  }
}

// The scale of an equation: outside [2^-256, 2^256] the largest leading
// coefficient lands in [1, 2); inside it, and for zeros or other kinds,
// nothing moves. The scaled values are exact, and count no work.
TEST(BalancingExponent, BringsExtremeCoefficientsIntoOneToTwo) {
  struct Row {
    std::vector<PyValue> leading;
    int want;
  };
  const Row rows[] = {
      {{f(3.0), f(-4.0)}, 0},
      {{f(0x1p256), f(1.0)}, 0},
      {{f(0x1p-256), f(0.0)}, 0},
      {{f(0.0), i(0)}, 0},
      {{f(1e200), f(-3e200)}, -665},
      {{f(1e-200), f(0.0)}, 665},
      {{f(0.0), f(-1e-200)}, 665},
      {{f(5e-324), f(0.0)}, 1074},
      {{f(1.7e308), i(1)}, -1023},
      {{f(1e200), none()}, 0},
      {{f(1e200), f(kInf)}, 0},
  };
  for (const Row& row : rows) {
    const int k = balancing_exponent(row.leading[0], row.leading[1]);
    EXPECT_EQ(k, row.want) << repr(row.leading[0]) << " " << repr(row.leading[1]);
    if (k == 0) continue;
    double largest = 0.0;
    for (const PyValue& v : row.leading) largest = std::fmax(largest, std::fabs(std::ldexp(v.is_int() ? static_cast<double>(v.as_int()) : v.as_float(), k)));
    EXPECT_GE(largest, 1.0);
    EXPECT_LT(largest, 2.0);
  }
  const auto before = work_count();
  EXPECT_EQ(repr(times_power_of_two(f(1e200), -665)), repr(f(std::ldexp(1e200, -665))));
  EXPECT_EQ(std::ldexp(times_power_of_two(f(1e200), -665).as_float(), 665), 1e200);
  EXPECT_EQ(repr(times_power_of_two(i(3), 2)), "12.0");
  EXPECT_EQ(repr(times_power_of_two(i(3), 0)), "3");
  EXPECT_EQ(repr(times_power_of_two(none(), 5)), "None");
  EXPECT_EQ(work_count() - before, 0u);
}

// How far rounding to 12 digits can move a reported point: half a unit in
// the 12th digit of each coordinate, items that are no numbers counting 0.
TEST(RoundingAllowance, HalfAUnitOfEachCoordinate) {
  EXPECT_EQ(rounding_allowance(pair(f(-2.0), f(3.0))), 5e-12 * 5.0);
  EXPECT_EQ(rounding_allowance(pair(f(1.0), none())), 5e-12);
  EXPECT_EQ(rounding_allowance(f(1.0)), 0.0);
}

// The difference of two large areas is a reference with a known float error:
// that much is taken off before the relative difference, never more, and a
// value that is no finite number never passes.
TEST(RelDiffBeyond, TakesTheAllowanceOffTheDifference) {
  EXPECT_EQ(rel_diff_beyond(f(100.0), f(100.5), 1.0), 0.0);
  EXPECT_EQ(rel_diff_beyond(f(100.0), f(102.0), 1.0), 1.0 / 102.0);
  EXPECT_EQ(rel_diff_beyond(f(0.25), i(0), 0.0), 0.25);
  EXPECT_TRUE(std::isnan(rel_diff_beyond(f(kInf), f(kInf), 1.0)));
  EXPECT_TRUE(std::isnan(rel_diff_beyond(f(kNan), f(1.0), 1.0)));
  EXPECT_TRUE(std::isnan(rel_diff_beyond(none(), f(1.0), 1.0)));
}

// The second look of a check: the largest difference beyond each pair's own
// allowance, and a pair that is no finite number fails the whole look even
// after a larger difference.
TEST(MaxRelDiffBeyond, LargestBeyondEachAllowance) {
  EXPECT_EQ(max_rel_diff_beyond({}), 0.0);
  const PyValue a = f(100.0), b = f(100.5), c = f(3.0), d = f(3.5), e = f(104.0);
  // 0.5 apart within 1.0; 0.5 apart with none allowed; 4 apart beyond 2.
  EXPECT_EQ(max_rel_diff_beyond({{a, b, 1.0}, {c, d, 0.0}}), 0.5 / 3.5);
  EXPECT_EQ(max_rel_diff_beyond({{c, d, 0.0}, {a, e, 2.0}}), 0.5 / 3.5);
  EXPECT_EQ(max_rel_diff_beyond({{c, d, 1.0}, {a, e, 2.0}}), 2.0 / 104.0);
  const PyValue nan = f(kNan), missing = none();
  EXPECT_TRUE(std::isnan(max_rel_diff_beyond({{c, d, 0.0}, {nan, c, 1.0}})));
  EXPECT_TRUE(std::isnan(max_rel_diff_beyond({{a, e, 0.0}, {missing, c, 1.0}})));
}

// A residual stands when it is a float at or below 1e-9; an error, None or a
// NaN never does.
TEST(WithinThreshold, OnlyAFloatAtOrBelowTheThreshold) {
  EXPECT_TRUE(within_threshold(PyResult(f(0.0))));
  EXPECT_TRUE(within_threshold(PyResult(f(1e-9))));
  EXPECT_FALSE(within_threshold(PyResult(f(1.0000001e-9))));
  EXPECT_FALSE(within_threshold(PyResult(f(kNan))));
  EXPECT_FALSE(within_threshold(PyResult(none())));
  EXPECT_FALSE(within_threshold(PyResult(PyError::value("x"))));
}

// The scale of a figure whose products leave the floats: the power of two
// that brings its largest length into [1, 2) outside the window, nothing
// inside it; the lengths scaled through points and lists, exactly.
TEST(UnitExponent, BringsTheLargestLengthNearOneOutsideTheWindow) {
  EXPECT_EQ(unit_exponent(1e60, 200), 0);
  EXPECT_EQ(unit_exponent(1e150, 200), -498);
  EXPECT_EQ(unit_exponent(std::ldexp(1.0, 200), 200), 0);
  EXPECT_EQ(unit_exponent(std::ldexp(1.5, 201), 200), -201);
  EXPECT_EQ(unit_exponent(std::ldexp(1.0, -201), 200), 201);
  EXPECT_EQ(unit_exponent(-3e300, 200), -std::ilogb(3e300));
  EXPECT_EQ(unit_exponent(2.0, 0), -1);
  EXPECT_EQ(unit_exponent(0.0, 200), 0);
  EXPECT_EQ(unit_exponent(kInf, 200), 0);
  EXPECT_EQ(unit_exponent(kNan, 200), 0);
  const PyValue points = list({pair(f(-4e300), f(1.0)), pair(i(3), none())});
  EXPECT_EQ(largest_magnitude(points), 4e300);
  EXPECT_EQ(largest_magnitude(q(1, 2)), 0.0);
  const int k = unit_exponent(largest_magnitude(points), 200);
  EXPECT_EQ(repr(scaled_items(points, k)), repr(list({pair(f(std::ldexp(-4e300, k)), f(std::ldexp(1.0, k))),
                                                        pair(f(std::ldexp(3.0, k)), none())})));
  EXPECT_EQ(repr(scaled_items(scaled_items(points, k), -k)), repr(list({pair(f(-4e300), f(1.0)), pair(f(3.0), none())})));
  const PyValue dict = py_dict_new({{py_str_new("r"), f(3.0)}, {py_str_new("n"), i(6)}, {py_str_new("area"), f(2.0)}});
  EXPECT_EQ(repr(with_scaled(dict, {"r"}, 2)), "{'r': 12.0, 'n': 6, 'area': 2.0}");
  EXPECT_EQ(repr(with_scaled(dict, {"r", "n"}, 0)), "{'r': 3.0, 'n': 6, 'area': 2.0}");
}

// A second look follows a plain comparison that failed, never one that
// stood nor one that stopped on the work limit.
TEST(TakesSecondLook, OnlyAfterAFailedComparison) {
  EXPECT_FALSE(takes_second_look(PyResult(f(1e-9))));
  EXPECT_TRUE(takes_second_look(PyResult(f(2e-9))));
  EXPECT_TRUE(takes_second_look(PyResult(f(kNan))));
  EXPECT_TRUE(takes_second_look(PyResult(PyError::overflow())));
  EXPECT_FALSE(takes_second_look(PyResult(PyError::unsupported("work limit"))));
}

}  // namespace
}  // namespace merido
