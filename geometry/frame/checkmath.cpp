#include "geometry/frame/checkmath.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/runtime/pysub.hpp"
#include "geometry/frame/frame.hpp"

namespace merido {

namespace {

PyResult item(const PyValue& v, std::int64_t i) { return py_getitem(v, PyValue::from_int(i)); }

// p[i] * q[j].
PyResult product(const PyValue& p, std::int64_t i, const PyValue& q, std::int64_t j) {
  const PyValue x = TRY(item(p, i));
  const PyValue y = TRY(item(q, j));
  return py_mul(x, y);
}

// p[i] * q[j] - p[k] * q[l].
PyResult product_difference(const PyValue& p, const PyValue& q, std::int64_t i, std::int64_t j, std::int64_t k,
                            std::int64_t l) {
  const PyValue first = TRY(product(p, i, q, j));
  const PyValue second = TRY(product(p, k, q, l));
  return py_sub(first, second);
}

// x * x when float_square may answer it without pow (see the header), else
// NaN. Written without a branch, so that a loop of them runs two squares at a
// time (the same IEEE operations in each lane).
inline double square_unless_near_midpoint(double x) {
  const double magnitude = std::fabs(x);
  const double hi = x * x;
  const double p = x * 134217729.0;  // 2^27 + 1
  const double high = p - (p - x);
  const double low = x - high;
  const double error = (((high * high - hi) + high * low) + high * low) + low * low;
  // For hi in [2^e, 2^(e + 1)): its binade 2^e (hi itself for a power of two)
  // and the spacing of the doubles there, 2^(e - 52).
  const auto bits = std::bit_cast<std::uint64_t>(hi);
  const std::uint64_t exponent_bits = bits & 0x7FF0000000000000ULL;
  const double binade = std::bit_cast<double>(exponent_bits);
  const double ulp = std::bit_cast<double>(exponent_bits - (std::uint64_t{52} << 52));
  const bool decided = (magnitude >= 0x1p-400) & (magnitude <= 0x1p400) & (hi != binade) &
                       (std::fabs(error) < 0.45 * ulp);
  return decided ? hi : std::numeric_limits<double>::quiet_NaN();
}

std::optional<double> square_by_pow(double x) {
  PyResult r = py_float_pow(x, 2.0);
  if (r.is_error()) return std::nullopt;
  return r.value().as_float();
}

// The correctly rounded sum of the values, when a running sum with the
// exact errors of its additions decides it; none otherwise. Each two-sum is
// exact while nothing overflows (values at most 2^1000 in magnitude, at most
// 2^20 of them), so the exact sum is s + (e_1 + ... + e_n). The plain sum c
// of the errors is within (n - 1) u (|e_1| + ... + |e_n|) of theirs (u =
// 2^-53; an addition rounds by at most u relative, subnormal sums exactly),
// which `bound` holds with room to spare. r + d = s + c exactly by one more
// two-sum. The exact sum then lies within |d| + bound of r, and when that is
// below half of r's unit in the last place it rounds to r (a strict
// inequality: no tie). A power of two (whose lower neighbour is nearer), a
// zero or subnormal r and every failure of these tests give none.
std::optional<double> rounded_sum_by_two_sums(std::span<const double> values) {
  if (values.size() > (std::size_t{1} << 20)) return std::nullopt;
  double s = 0.0, c = 0.0, magnitudes = 0.0;
  for (const double x : values) {
    if (!(std::fabs(x) <= 0x1p1000)) return std::nullopt;
    const double t = s + x;
    const double back = t - s;
    const double e = (s - (t - back)) + (x - back);
    s = t;
    c += e;
    magnitudes += std::fabs(e);
  }
  // 2 n u times the computed sum of magnitudes, and the least subnormal for
  // a product that underflows.
  const double bound = magnitudes * (static_cast<double>(values.size()) * 0x1p-52) + 0x1p-1074;
  const double r = s + c;
  const double back = r - s;
  const double d = (s - (r - back)) + (c - back);
  const auto bits = std::bit_cast<std::uint64_t>(std::fabs(r));
  const std::uint64_t exponent = bits >> 52;
  if (exponent < 54 || exponent >= 0x7FF || (bits & 0xFFFFFFFFFFFFFULL) == 0) return std::nullopt;
  const double half_ulp = std::bit_cast<double>((exponent - 53) << 52);
  // |d| <= half_ulp; the difference is exact from half_ulp / 2 on (Sterbenz)
  // and at least half_ulp / 2 below, so half of it is below the true margin.
  const double margin = half_ulp - std::fabs(d);
  if (!(bound < 0.5 * margin)) return std::nullopt;
  return r;
}

}  // namespace

std::optional<double> float_square(double x) {
  const double hi = square_unless_near_midpoint(x);
  if (hi == hi) return hi;
  return square_by_pow(x);
}

bool scaled_squares(double scale, std::span<const double> factors, std::span<double> squares) {
  for (std::size_t k = 0; k < factors.size(); ++k) squares[k] = square_unless_near_midpoint(scale * factors[k]);
  for (std::size_t k = 0; k < factors.size(); ++k) {
    if (squares[k] == squares[k]) continue;
    const std::optional<double> s = square_by_pow(scale * factors[k]);
    if (!s) return false;
    squares[k] = *s;
  }
  return true;
}

double float_sum(std::span<const double> values, double start) {
  FloatSum sum(start);
  for (const double x : values) sum.add(x);
  return sum.value();
}

double float_fsum(std::span<const double> values) {
  // math.fsum is correctly rounded (its exact partials, rounded half to even):
  // a sum that the two-sums decide is its value.
  if (const std::optional<double> r = rounded_sum_by_two_sums(values)) return *r;
  return py_math_fsum(py_list_from_floats(values)).value().as_float();
}

PyResult rel_diff(const PyValue& a, const PyValue& b) {
  // 1. A missing value on one side is a complete mismatch; two are a match.
  if (a.is_none() || b.is_none()) return PyValue::from_float(a.is_none() && b.is_none() ? 0.0 : 1.0);
  // 2. The float 1.0 stands first in the maximum, so the denominator is never
  // below 1 and a NaN never becomes it.
  const PyValue d = TRY(py_abs(TRY(py_sub(a, b))));
  const PyValue abs_a = TRY(py_abs(a));
  const PyValue abs_b = TRY(py_abs(b));
  const std::array<PyValue, 3> candidates{PyValue::from_float(1.0), abs_a, abs_b};
  const PyValue m = TRY(py_min_max(candidates, true));
  return py_truediv(d, m);
}

PyResult max_rel_diff_of(std::initializer_list<CheckPair> pairs) {
  // The differences live on the stack; a longer list than any check writes
  // goes to the general form's vector.
  constexpr std::size_t kInPlace = 8;
  if (pairs.size() > kInPlace) {
    std::vector<PyValue> diffs;
    diffs.reserve(pairs.size());
    for (const CheckPair& p : pairs) diffs.push_back(TRY(rel_diff(p.value, p.reference)));
    return py_min_max(diffs, true);
  }
  std::array<PyValue, kInPlace> diffs;
  std::size_t n = 0;
  for (const CheckPair& p : pairs) diffs[n++] = TRY(rel_diff(p.value, p.reference));
  if (n == 0) return PyValue::from_float(0.0);
  if (n == 1) return diffs[0];
  return py_min_max(std::span<const PyValue>(diffs.data(), n), true);
}

PyResult max_rel_diff(const PyValue& pairs) {
  std::vector<PyValue> diffs;
  PyIter it = TRY(py_iter(pairs));
  while (std::optional<PyValue> pair = py_iter_next(it)) {
    // A tuple of two is read in place; anything else is unpacked.
    if (pair->is_tuple() && pair->tuple_items().size() == 2) {
      diffs.push_back(TRY(rel_diff(pair->tuple_items()[0], pair->tuple_items()[1])));
      continue;
    }
    const std::vector<PyValue> values = TRY(py_iter_collect(*pair));
    if (values.size() != 2) return PyError::value(std::string(msg::pair_unpack));
    diffs.push_back(TRY(rel_diff(values[0], values[1])));
  }
  if (diffs.empty()) return PyValue::from_float(0.0);
  // max of the list: one item is its own maximum; max(a, b, ...) of the
  // items compares them as max of their list does.
  if (diffs.size() == 1) return diffs[0];
  return py_min_max(diffs, true);
}

PyResult snap_to_zero(const PyValue& x, const PyValue& scale) {
  const PyValue t = TRY(py_abs(x));
  const std::array<PyValue, 2> scales{PyValue::from_float(1.0), scale};
  const PyValue m = TRY(py_min_max(scales, true));
  const PyValue tol = TRY(py_mul(PyValue::from_float(1e-13), m));
  if (py_truthy(TRY(py_le(t, tol)))) return PyValue::from_float(0.0);
  return py_add(x, PyValue::from_float(0.0));
}

double rounding_allowance(const PyValue& point) {
  double sum = 0.0;
  if (!point.is_tuple()) return 0.0;
  for (const PyValue& v : point.tuple_items()) {
    if (const std::optional<double> x = frame::float_operand(v)) sum += std::fabs(*x);
  }
  return 5e-12 * sum;
}

double rel_diff_beyond(const PyValue& a, const PyValue& b, double allowance) {
  const std::optional<double> x = frame::float_operand(a);
  const std::optional<double> y = frame::float_operand(b);
  if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::numeric_limits<double>::quiet_NaN();
  const double miss = std::fmax(0.0, std::fabs(*x - *y) - allowance);
  return miss / std::fmax(1.0, std::fmax(std::fabs(*x), std::fabs(*y)));
}

bool within_threshold(const PyResult& residual) {
  if (!residual.has_value()) return false;
  const std::optional<double> x = frame::float_operand(residual.value());
  return x && *x <= kResidualThreshold;
}

bool takes_second_look(const PyResult& plain) {
  if (within_threshold(plain)) return false;
  return !(plain.is_error() && plain.error().kind == PyErrorKind::Unsupported);
}

double max_rel_diff_beyond(std::initializer_list<AllowedPair> pairs) {
  double largest = 0.0;
  for (const AllowedPair& p : pairs) {
    const double d = rel_diff_beyond(p.value, p.reference, p.allowance);
    if (std::isnan(d)) return d;
    largest = std::fmax(largest, d);
  }
  return largest;
}

int balancing_exponent(const PyValue& a, const PyValue& b) {
  double largest = 0.0;
  for (const PyValue* v : {&a, &b}) {
    const std::optional<double> x = frame::float_operand(*v);
    if (!x || !std::isfinite(*x)) return 0;
    largest = std::fmax(largest, std::fabs(*x));
  }
  if (largest == 0.0 || (largest >= 0x1p-256 && largest <= 0x1p256)) return 0;
  // largest = m 2^e with m in [0.5, 1): 2^(1 - e) brings it into [1, 2).
  int e = 0;
  std::frexp(largest, &e);
  return 1 - e;
}

PyValue times_power_of_two(const PyValue& x, int k) {
  if (k == 0) return x;
  const std::optional<double> v = frame::float_operand(x);
  if (!v) return x;
  return PyValue::from_float(std::ldexp(*v, k));
}

int unit_exponent(double largest, int window) {
  if (!std::isfinite(largest) || largest == 0.0) return 0;
  largest = std::fabs(largest);
  if (largest >= std::ldexp(1.0, -window) && largest <= std::ldexp(1.0, window)) return 0;
  int e = 0;
  std::frexp(largest, &e);
  return 1 - e;
}

double largest_magnitude(const PyValue& v) {
  if (const std::optional<double> x = frame::float_operand(v)) return std::fabs(*x);
  const std::vector<PyValue>* items = v.is_tuple() ? &v.tuple_items() : v.is_list() ? &v.list_items() : nullptr;
  if (items == nullptr) return 0.0;
  double largest = 0.0;
  for (const PyValue& item : *items) largest = std::fmax(largest, largest_magnitude(item));
  return largest;
}

PyValue scaled_items(const PyValue& v, int k) {
  if (k == 0) return v;
  if (v.is_tuple() || v.is_list()) {
    const std::vector<PyValue>& items = v.is_tuple() ? v.tuple_items() : v.list_items();
    std::vector<PyValue> out;
    out.reserve(items.size());
    for (const PyValue& item : items) out.push_back(scaled_items(item, k));
    return v.is_tuple() ? py_tuple_new(std::move(out)) : py_list_new(std::move(out));
  }
  return times_power_of_two(v, k);
}

PyValue with_scaled(const PyValue& dict, std::initializer_list<std::string_view> keys, int k) {
  if (k == 0 || !dict.is_dict()) return dict;
  std::vector<PyPair> pairs;
  for (const auto& [key, value] : dict.dict_pairs()) {
    bool listed = false;
    for (const std::string_view name : keys) listed = listed || (key.is_str() && key.as_str() == name);
    pairs.emplace_back(key, listed ? scaled_items(value, k) : value);
  }
  return py_dict_new(std::move(pairs));
}

PyResult dot3(const PyValue& p, const PyValue& q) {
  const PyValue x = TRY(product(p, 0, q, 0));
  const PyValue y = TRY(product(p, 1, q, 1));
  const PyValue xy = TRY(py_add(x, y));
  const PyValue z = TRY(product(p, 2, q, 2));
  return py_add(xy, z);
}

PyResult norm3(const PyValue& p) { return py_math_call("sqrt", TRY(dot3(p, p))); }

PyResult cross3(const PyValue& p, const PyValue& q) {
  PyValue x = TRY(product_difference(p, q, 1, 2, 2, 1));
  PyValue y = TRY(product_difference(p, q, 2, 0, 0, 2));
  PyValue z = TRY(product_difference(p, q, 0, 1, 1, 0));
  return py_tuple_new({std::move(x), std::move(y), std::move(z)});
}

PyResult sub3(const PyValue& p, const PyValue& q) {
  std::vector<PyValue> parts;
  for (std::int64_t i = 0; i < 3; ++i) parts.push_back(TRY(py_sub(TRY(item(p, i)), TRY(item(q, i)))));
  return py_tuple_new(std::move(parts));
}

}  // namespace merido
