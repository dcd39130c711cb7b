/*
 * Checks the sweep range, sample position and coarse-to-fine order functions with table-driven
 * cases. Small helpers build a SweepInput with one field or flag set, and each row runs under
 * SCOPED_TRACE so a failure names its case. Range rows compare both ends exactly as doubles.
 * Position rows give a sample count and compare each value within 1e-12. The order test checks
 * exact index orders and that every index from 0 to n - 1 appears once.
 */
#include "engine/figures/sweep_range.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace merido {
namespace {

// Sets only the value, the whole flag and the optional limits; every other field keeps its
// default, and with_step, log_like and symmetric each start from this and set one more field.
SweepInput input(double v, bool whole = false, std::optional<double> min = std::nullopt,
                 std::optional<double> max = std::nullopt) {
  SweepInput s;
  s.value = v;
  s.whole = whole;
  s.min = min;
  s.max = max;
  return s;
}

SweepInput with_step(double v, double step) {
  SweepInput s = input(v);
  s.step = step;
  return s;
}

SweepInput log_like(double v) {
  SweepInput s = input(v);
  s.log_like = true;
  return s;
}

SweepInput symmetric(double v) {
  SweepInput s = input(v);
  s.symmetric = true;
  return s;
}

// Joins values with single spaces and no leading space, so a size mismatch prints what came back;
// std::to_string writes six decimals.
std::string text_of(const std::vector<double>& values) {
  std::string out;
  for (double v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
  return out;
}

TEST(SweepRange, Ranges) {
  const struct {
    const char* what;
    SweepInput in;
    double lo;
    double hi;
  } rows[] = {
      {"plain 4", input(4), 1, 7},
      {"plain -4", input(-4), -7, -1},
      {"plain 0", input(0), -1, 1},
      {"plain 4, min 2", input(4, false, 2.0), 2, 7},
      {"whole 3: lower end raised to 0", input(3, true), 0, 7},
      {"whole 12", input(12, true), -8, 32},
      {"whole 12, min 1", input(12, true, 1.0), 1, 32},
      {"whole -3", input(-3, true), -7, 1},
      {"whole -50 takes the rule of small values", input(-50, true), -88, -12},
      {"limits that cross, plain", input(5, false, 5.0, 5.0), 5, 6},
      {"limits that cross, whole", input(5, true, 5.0, 5.0), 5, 9},
      {"a step", with_step(2.5, 0.5), -1.5, 6.5},
      {"log-like", log_like(4), 0.4, 40},
      {"log-like needs v > 0", log_like(-4), -7, -1},
      {"symmetric 0", symmetric(0), -3, 3},
      {"symmetric -2", symmetric(-2), -6, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The result destructures into the lower and upper ends, so the rows state the expected
    // interval directly: "whole 12" gives [-8, 32], and a min of 1 raises only the lower end to 1.
    const auto [lo, hi] = sweep_range(row.in);
    EXPECT_DOUBLE_EQ(lo, row.lo);
    EXPECT_DOUBLE_EQ(hi, row.hi);
  }
}

TEST(SweepRange, Positions) {
  SweepInput explicit_values = input(20, true);
  // The expected positions leave out the NaN and keep the listed order, because v = 20 is already
  // among the values.
  explicit_values.explicit_values = std::vector<double>{10, 5, 15, std::nan(""), 20};
  SweepInput explicit_without_user = input(20, true);
  // Without v among them, the expected result is v appended and the whole list sorted: 5, 10, 15,
  // 20.
  explicit_without_user.explicit_values = std::vector<double>{10, 5, 15};
  SweepInput whole_80_120 = input(100, true, 80.0, 120.0);
  const struct {
    const char* what;
    SweepInput in;
    std::size_t count;
    std::vector<double> want;
  } rows[] = {
      {"plain, v already there", input(4), 5, {1, 2.5, 4, 5.5, 7}},
      {"plain, v appended", input(4), 4, {1, 3, 4, 5, 7}},
      {"whole (0, 7), step 1", input(3, true), 41, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"whole (80, 120), step 5", whole_80_120, 9, {80, 85, 90, 95, 100, 105, 110, 115, 120}},
      {"a step, at most 8 each side", with_step(2.5, 0.5), 41,
       {-1.5, -1, -0.5, 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5}},
      {"a step, c / 2 each side", with_step(2.5, 0.5), 4, {1.5, 2, 2.5, 3, 3.5}},
      {"log-like", log_like(1), 3, {0.1, 1, 10}},
      {"explicit values keep their order", explicit_values, 9, {10, 5, 15, 20}},
      {"explicit values sorted once v is added", explicit_without_user, 9, {5, 10, 15, 20}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<double> got = sweep_positions(row.in, row.count);
    ASSERT_EQ(got.size(), row.want.size()) << text_of(got);
    // A tolerance is used because steps of 0.5 and log-like values such as 0.1 need not come out
    // as exact doubles; the index is printed on failure.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], row.want[i], 1e-12) << i;
  }
  // At most 64 explicit values are taken.
  SweepInput many = input(0);
  // 100 equal zeros with a count of 9 still give 64 positions.
  many.explicit_values = std::vector<double>(100, 0.0);
  EXPECT_EQ(sweep_positions(many, 9).size(), 64u);
}

TEST(SweepRange, CoarseToFineOrder) {
  const struct {
    std::size_t n;
    std::vector<std::size_t> want;
  } rows[] = {
      {0, {}}, {1, {0}}, {2, {0, 1}}, {3, {0, 2, 1}}, {5, {0, 4, 2, 1, 3}},
      {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
  };
  // For 9, both ends come first, then the middle index 4, then the quarter points 2 and 6, then
  // the remaining odd indices.
  for (const auto& row : rows) EXPECT_EQ(coarse_to_fine_order(row.n), row.want) << row.n;
  // Every index exactly once, also for counts that are not 2^k + 1.
  for (std::size_t n : {4u, 7u, 41u, 100u}) {
    std::vector<std::size_t> order = coarse_to_fine_order(n);
    // Sorting and comparing with 0..n-1 proves the order is a permutation, with no index repeated
    // or skipped.
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(order[i], i) << n;
  }
}

}  // namespace
}  // namespace merido
