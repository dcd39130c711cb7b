#include "geometry/frame/magnitudes.hpp"

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pyconv.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/readers.hpp"

namespace merido::frame {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The larger of `so_far` and |v| for a float or an int, and over the items of
// a tuple or a list; NaN once a value is not finite. Other kinds leave it
// unchanged.
double fold_magnitude(double so_far, const PyValue& v) {
  if (v.is_tuple() || v.is_list()) {
    for (const PyValue& item : v.is_tuple() ? v.tuple_items() : v.list_items()) {
      so_far = fold_magnitude(so_far, item);
      if (std::isnan(so_far)) return so_far;
    }
    return so_far;
  }
  const std::optional<double> x = float_operand(v);
  if (!x) return so_far;
  if (!std::isfinite(*x)) return kNan;
  return std::fmax(so_far, std::fabs(*x));
}

// Whether v * 2^k is 0 or a normal float for v and every item of it.
bool stays_normal(const PyValue& v, int k) {
  if (v.is_tuple() || v.is_list()) {
    for (const PyValue& item : v.is_tuple() ? v.tuple_items() : v.list_items())
      if (!stays_normal(item, k)) return false;
    return true;
  }
  const std::optional<double> d = float_operand(v);
  return !d || *d == 0.0 || std::isnormal(std::ldexp(*d, k));
}

// The largest magnitude over the values (largest_magnitude of each); NaN once
// a value is not finite, so that no scale is chosen for it.
double largest_of(std::span<const PyValue> values) {
  double largest = 0.0;
  for (const PyValue& v : values) {
    largest = fold_magnitude(largest, v);
    if (std::isnan(largest)) return largest;
  }
  return largest;
}

}  // namespace

int figure_exponent(std::span<const PyValue> lengths, int range) {
  const int k = unit_exponent(largest_of(lengths), range);
  if (k >= 0) return k;
  // Scaling down: the smallest nonzero length must stay a normal float.
  for (const PyValue& v : lengths) {
    if (!stays_normal(v, k)) return 0;
  }
  return k;
}

PyValue exact_times_power_of_two(const PyValue& q, int k) {
  if (k == 0) return q;
  const std::optional<mpq_class> exact = py_to_rational(q);
  if (!exact) return q;
  mpq_class r = *exact;
  if (k > 0) mpq_mul_2exp(r.get_mpq_t(), r.get_mpq_t(), static_cast<unsigned long>(k));
  if (k < 0) mpq_div_2exp(r.get_mpq_t(), r.get_mpq_t(), static_cast<unsigned long>(-k));
  return py_fraction_new(std::move(r));
}

PyValue scaled_entries(const PyValue& dict, std::span<const Degree> degrees, int k) {
  if (k == 0 || !dict.is_dict()) return dict;
  std::vector<PyPair> pairs;
  for (const auto& [key, value] : dict.dict_pairs()) {
    int degree = 0;
    if (key.is_str()) {
      for (const Degree& d : degrees) {
        if (key.as_str() == d.key) degree = d.degree;
      }
    }
    pairs.emplace_back(key, scaled_items(value, degree * k));
  }
  return py_dict_new(std::move(pairs));
}

int kept_above_one(int k, const PyValue& dict, std::span<const Degree> degrees) {
  if (k >= 0 || !dict.is_dict()) return k;
  for (const Degree& d : degrees) {
    if (d.degree <= 0) continue;
    PyResult v = item(dict, d.key);
    if (v.is_error()) continue;
    const double largest = largest_magnitude(v.value());
    if (!(largest >= 1.0) || !std::isfinite(largest)) continue;
    // largest = f 2^e, f in [1, 2): scaled, it stays at least 1 while
    // e + degree k >= 0.
    const int e = std::ilogb(largest);
    k = std::max(k, -(e / d.degree));
  }
  return k;
}

int check_exponent(const PyValue& inputs, const PyValue& outputs, std::span<const Degree> lengths,
                   std::span<const Degree> measures) {
  std::vector<PyValue> given;
  for (const Degree& d : lengths) {
    PyResult v = item(inputs, d.key);
    if (v.has_value()) given.push_back(v.release_value());
  }
  return kept_above_one(kept_above_one(figure_exponent(given, 0), inputs, lengths), outputs, measures);
}

PyResult checked_at_scale(CheckFn check, const PyValue& inputs, const PyValue& outputs,
                          std::span<const Degree> lengths, std::span<const Degree> measures) {
  PyResult plain = check(inputs, outputs);
  if (!takes_second_look(plain)) return plain;
  const int k = check_exponent(inputs, outputs, lengths, measures);
  if (k == 0) return plain;
  return check(scaled_entries(inputs, lengths, k), scaled_entries(outputs, measures, k));
}

}  // namespace merido::frame
