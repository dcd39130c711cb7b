#include "geometry/frame/vertex.hpp"

#include <cstdint>
#include <vector>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pysub.hpp"

namespace merido {

namespace {

// The index after i around a closed list of n: (i + 1) % n.
PyResult next_index(const PyValue& i, const PyValue& n) {
  const PyValue after = TRY(py_add(i, PyValue::from_int(1)));
  return py_mod(after, n);
}

}  // namespace

PyResult shoelace_area(const PyValue& points) {
  const PyValue n = TRY(py_len(points));
  std::vector<PyValue> terms;
  for (std::int64_t k = 0; k < n.as_int(); ++k) {
    const PyValue i = PyValue::from_int(k);
    const PyValue j = TRY(next_index(i, n));
    const PyValue pi = TRY(py_getitem(points, i));
    const PyValue pj = TRY(py_getitem(points, j));
    // x_i * y_j - x_j * y_i, the products in this order.
    const PyValue xi_yj = TRY(py_mul(TRY(py_getitem(pi, PyValue::from_int(0))), TRY(py_getitem(pj, PyValue::from_int(1)))));
    const PyValue xj_yi = TRY(py_mul(TRY(py_getitem(pj, PyValue::from_int(0))), TRY(py_getitem(pi, PyValue::from_int(1)))));
    terms.push_back(TRY(py_sub(xi_yj, xj_yi)));
  }
  // One exactly rounded sum: an exact term is rounded once, to a float, and
  // the order of the terms cannot change the result.
  const PyValue sum = TRY(py_math_fsum(py_list_new(std::move(terms))));
  return py_truediv(sum, PyValue::from_int(2));
}

PyResult edge_lengths(const PyValue& points, const PyValue& closed) {
  const PyValue n = TRY(py_len(points));
  const PyValue edges = py_truthy(closed) ? n : TRY(py_sub(n, PyValue::from_int(1)));
  std::vector<PyValue> lengths;
  for (std::int64_t k = 0; k < edges.as_int(); ++k) {
    const PyValue i = PyValue::from_int(k);
    const PyValue j = TRY(next_index(i, n));
    const PyValue from = TRY(py_getitem(points, i));
    const PyValue to = TRY(py_getitem(points, j));
    lengths.push_back(TRY(py_math_dist(from, to)));
  }
  return py_math_fsum(py_list_new(std::move(lengths)));
}

}  // namespace merido
