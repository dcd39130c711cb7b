#include "geometry/frame/checkmath.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyops.hpp"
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

}  // namespace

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
