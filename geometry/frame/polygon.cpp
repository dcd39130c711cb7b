#include "geometry/frame/polygon.hpp"

#include <cstdint>
#include <string>

#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pysub.hpp"
#include "geometry/frame/exact.hpp"
#include "geometry/frame/hull.hpp"
#include "geometry/frame/vertex.hpp"

namespace merido {

namespace {

PyValue int_value(std::int64_t i) { return PyValue::from_int(i); }

PyResult failure(const PyValue& name, std::string_view tail) {
  std::string text = TRY(py_format(name, ""));
  text += tail;
  return PyError::value(std::move(text));
}

PyResult edges_meet(const PyValue& name, std::int64_t first, std::int64_t second) {
  std::string text = TRY(py_format(name, ""));
  text += msg::polygon_edges_meet;
  text += std::to_string(first);
  text += msg::polygon_edges_and;
  text += std::to_string(second);
  text += msg::polygon_edges_end;
  return PyError::value(std::move(text));
}

// (i + 1) % n.
PyResult after(const PyValue& i, const PyValue& n) { return py_mod(TRY(py_add(i, int_value(1))), n); }

// Step 4: the first pair of edges that are not neighbours and meet, as
// (i + 1, j + 1), or nothing.
PyResultOf<std::optional<std::pair<std::int64_t, std::int64_t>>> first_meeting_edges(const PyValue& points,
                                                                                    const PyValue& n) {
  using Pair = std::optional<std::pair<std::int64_t, std::int64_t>>;
  const std::int64_t count = n.as_int();
  for (std::int64_t i = 0; i < count; ++i) {
    const PyValue iv = int_value(i);
    const PyValue a = TRY(py_getitem(points, iv));
    const PyValue b = TRY(py_getitem(points, TRY(after(iv, n))));
    const PyValue start = TRY(py_add(iv, int_value(1)));
    for (std::int64_t j = start.as_int(); j < count; ++j) {
      const PyValue jv = int_value(j);
      // Neighbouring edges share a vertex and are not tested: j = i + 1, and
      // the last edge with the first.
      if (py_eq(TRY(after(jv, n)), iv)) continue;
      if (py_eq(jv, TRY(after(iv, n)))) continue;
      const PyValue c = TRY(py_getitem(points, jv));
      const PyValue d = TRY(py_getitem(points, TRY(after(jv, n))));
      if (py_truthy(TRY(segments_intersect(a, b, c, d)))) return Pair(std::pair{i + 1, j + 1});
    }
  }
  return Pair();
}

// Step 5: whether some vertex q has its neighbours p and r on one line through
// it, with the edge leaving q turning back along the edge arriving at q.
PyResultOf<bool> folds_back(const PyValue& points, const PyValue& n) {
  const PyValue zero = int_value(0);
  for (std::int64_t i = 0; i < n.as_int(); ++i) {
    const PyValue iv = int_value(i);
    const PyValue p = TRY(py_getitem(points, TRY(py_sub(iv, int_value(1)))));
    const PyValue q = TRY(py_getitem(points, iv));
    const PyValue r = TRY(py_getitem(points, TRY(after(iv, n))));
    // Collinear, exactly.
    if (!py_eq(TRY(xcross(p, q, r)), zero)) continue;
    // The direction: the dot product of the two edges on the coordinates as
    // given, negative when they point against each other.
    const PyValue x0 = int_value(0), y1 = int_value(1);
    const PyValue qx = TRY(py_getitem(q, x0)), qy = TRY(py_getitem(q, y1));
    const PyValue dx_in = TRY(py_sub(qx, TRY(py_getitem(p, x0))));
    const PyValue dx_out = TRY(py_sub(TRY(py_getitem(r, x0)), qx));
    const PyValue x_product = TRY(py_mul(dx_in, dx_out));
    const PyValue dy_in = TRY(py_sub(qy, TRY(py_getitem(p, y1))));
    const PyValue dy_out = TRY(py_sub(TRY(py_getitem(r, y1)), qy));
    const PyValue y_product = TRY(py_mul(dy_in, dy_out));
    const PyValue dot = TRY(py_add(x_product, y_product));
    if (py_truthy(TRY(py_lt(dot, zero)))) return true;
  }
  return false;
}

}  // namespace

PyResult validate_polygon(const PyValue& points, const PyValue& name) {
  // 1. Count.
  const PyValue n = TRY(py_len(points));
  if (py_truthy(TRY(py_lt(n, int_value(3))))) return failure(name, msg::polygon_too_few);
  // 2. Repeats, under ==: (1.0, 2.0) repeats (1, 2), and (-0.0, 0.0) repeats
  // (0.0, 0.0). This runs before the limit, on every vertex given.
  const PyValue distinct = TRY(distinct_set(points));
  if (!py_eq(TRY(py_len(distinct)), n)) return failure(name, msg::polygon_repeated);
  // 3. Upper limit.
  if (py_truthy(TRY(py_lt(int_value(400), n)))) return failure(name, msg::polygon_too_many);
  // 4. Meeting edges: touching counts, and the first pair in (i, j) order is
  // the one reported.
  if (const auto pair = TRY(first_meeting_edges(points, n))) return edges_meet(name, pair->first, pair->second);
  // 5. Folding back. With four or more vertices a fold also makes two edges
  // that are not neighbours meet, so only a triangle on one line gets here.
  if (TRY(folds_back(points, n))) return failure(name, msg::polygon_doubles_back);
  // 6. Area. A polygon that passed the exact tests has a nonzero exact area;
  // this catches a float sum that still comes out 0, as when the products of
  // tiny coordinates underflow.
  if (py_eq(TRY(shoelace_area(points)), int_value(0))) return failure(name, msg::polygon_zero_area);
  return PyValue::none();
}

}  // namespace merido
