/*
 * Chooses where a swept input is sampled. sweep_range takes the first matching rule (step,
 * log-like, symmetric, whole, plain) for a window around the user's value, clips it to min and
 * max, and forces lo < hi. sweep_positions lays out points in that window by the same flags and
 * adds the user's value when no point matches it. coarse_to_fine_order gives the order for
 * visiting those positions.
 */
#include "engine/figures/sweep_range.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace merido {

namespace {

// At most this many explicit values are taken; non-finite ones are skipped and do not count.
constexpr std::size_t kMaxExplicitPositions = 64;
constexpr std::size_t kInsertionSortMax = 20;

// Whether `p` stands for the user's value `v`: within 1e-12 relative, with a
// floor of 1e-300 so that a value of 0 is matched only by (nearly) 0.
bool is_user_value(double p, double v) { return std::fabs(p - v) <= std::max(std::fabs(v), 1e-300) * 1e-12; }

void sort_ascending(std::vector<double>& values) {
  if (values.size() <= kInsertionSortMax) {
    for (std::size_t i = 1; i < values.size(); ++i) {
      const double x = values[i];
      std::size_t j = i;
      while (j > 0 && values[j - 1] > x) {
        values[j] = values[j - 1];
        --j;
      }
      values[j] = x;
    }
  } else {
    std::stable_sort(values.begin(), values.end());
  }
}

}  // namespace

std::pair<double, double> sweep_range(const SweepInput& input) {
  const double v = input.value;
  double lo;
  double hi;
  if (input.step) {
    // Eight steps each side: v = 5 with step 0.5 gives [1, 9].
    lo = v - 8 * *input.step;
    hi = v + 8 * *input.step;
  } else if (input.log_like && v > 0) {
    lo = v / 10;
    hi = 10 * v;
  } else if (input.symmetric) {
    // The half-width is twice |v|, or 3 at zero: v = -2 gives [-6, 2].
    const double h = v == 0 ? 3.0 : 2 * std::fabs(v);
    lo = v - h;
    hi = v + h;
  } else if (input.whole && v >= 10) {
    // The test is on v itself: a large negative whole input takes the next rule.
    lo = v - 20;
    hi = v + 20;
  } else if (input.whole) {
    // The half-width is 0.75|v| rounded up, at least 4, and a non-negative v never goes below 0: v
    // = 3 gives [0, 7], and v = -10 gives [-18, -2].
    const double h = std::max(std::ceil(0.75 * std::fabs(v)), 4.0);
    lo = v - h;
    if (v >= 0 && lo < 0) lo = 0;
    hi = v + h;
  } else if (v != 0) {
    // min and max keep the order for negative v: v = -4 gives [-7, -1].
    lo = std::min(0.25 * v, 1.75 * v);
    hi = std::max(0.25 * v, 1.75 * v);
  } else {
    lo = -1;
    hi = 1;
  }
  if (input.min) lo = std::max(lo, *input.min);
  if (input.max) hi = std::min(hi, *input.max);
  // After clipping, an empty or inverted range is rebuilt from lo with width 4 for whole inputs,
  // or 1 otherwise.
  if (!(lo < hi)) hi = lo + (input.whole ? 4.0 : 1.0);
  return {lo, hi};
}

std::vector<double> sweep_positions(const SweepInput& input, std::size_t count) {
  // c is at least 2, so the divisions by c-1 below are never by zero.
  const std::size_t c = std::max<std::size_t>(count, 2);
  const double v = input.value;
  const auto [lo, hi] = sweep_range(input);
  std::vector<double> positions;
  if (input.explicit_values) {
    // Explicit values are taken as given: the range does not apply to them.
    for (const double x : *input.explicit_values) {
      if (positions.size() == kMaxExplicitPositions) break;
      if (std::isfinite(x)) positions.push_back(x);
    }
  } else if (input.step) {
    const double s = *input.step;
    // h is c/2, capped at 8 and at least 1: c = 24 gives k from -8 to 8, which is 17 positions
    // before the range check.
    const long h = static_cast<long>(std::max<std::size_t>(std::min<std::size_t>(c / 2, 8), 1));
    for (long k = -h; k <= h; ++k) {
      const double p = v + static_cast<double>(k) * s;
      if (p >= lo && p <= hi) positions.push_back(p);
    }
  } else if (input.whole) {
    // m counts the whole points in the range, and d is the stride for about c of them: lo 0, hi
    // 40, c 24 gives m = 41, d = 2 and 21 positions 0, 2, ..., 40.
    const double m = std::max(std::floor(hi - lo), 0.0) + 1;
    const double d = std::max(std::ceil(m / static_cast<double>(c)), 1.0);
    const double n = std::ceil(m / d);
    for (double i = 0; i < n; ++i) positions.push_back(lo + i * d);
  } else if (input.log_like && lo > 0) {
    for (std::size_t i = 0; i < c; ++i) {
      // Geometric spacing, from exactly lo at i = 0 to hi at i = c-1.
      positions.push_back(lo * std::pow(hi / lo, static_cast<double>(i) / static_cast<double>(c - 1)));
    }
  } else {
    for (std::size_t i = 0; i < c; ++i) {
      positions.push_back(lo + static_cast<double>(i) * (hi - lo) / static_cast<double>(c - 1));
    }
  }
  const bool has_user_value =
      std::any_of(positions.begin(), positions.end(), [v](double p) { return is_user_value(p, v); });
  // The user's value is appended and the list sorted, which also puts explicit values in ascending
  // order.
  if (!has_user_value) {
    positions.push_back(v);
    sort_ascending(positions);
  }
  return positions;
}

std::vector<std::size_t> coarse_to_fine_order(std::size_t n) {
  std::vector<std::size_t> order;
  if (n == 0) return order;
  order.reserve(n);
  order.push_back(0);
  if (n == 1) return order;
  order.push_back(n - 1);
  // Each interval of width 2 or more gives its midpoint once, breadth first, so every index
  // appears once and coarser points come first: n = 5 gives 0, 4, 2, 1, 3.
  std::deque<std::pair<std::size_t, std::size_t>> queue{{0, n - 1}};
  while (!queue.empty()) {
    const auto [a, b] = queue.front();
    queue.pop_front();
    const std::size_t m = (a + b) / 2;
    if (m != a && m != b) {
      order.push_back(m);
      queue.emplace_back(a, m);
      queue.emplace_back(m, b);
    }
  }
  return order;
}

}  // namespace merido
