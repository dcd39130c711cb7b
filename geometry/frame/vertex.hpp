// Measures of a vertex list shared by the polygon, hull and triangle
// procedures: the signed shoelace area and the total length of the edges.
//
// Both add their terms with the runtime's exactly rounded float sum, so the
// result does not depend on where the list starts: a rotation of the list gives
// the identical area and closed edge sum, and a reversal the exactly negated
// area and the identical edge sums. Arguments are borrowed; every subscript and
// arithmetic step is the runtime's operation, each + - * / taking its work
// step, and the first runtime error is returned unchanged.
#pragma once

#include <cstdint>

#include "engine/runtime/py.hpp"

namespace merido {

// The signed area of the closed polygon through the points (items 0 and 1 of
// each): positive counterclockwise with the y axis up, negative clockwise. A
// float, also for exact coordinates; 0.0 for fewer than three vertices.
PyResult shoelace_area(const PyValue& points);

// The sum of the edge lengths: n edges when `closed` is true (the last vertex
// joined back to the first), n - 1 when it is false. A float.
PyResult edge_lengths(const PyValue& points, const PyValue& closed);

// The work of edge_lengths on `count` points (at least one): the - of an open
// path's edge count, then the + of each edge's next index; math.dist and fsum
// count none.
constexpr std::uint64_t edge_lengths_steps(std::uint64_t count, bool closed) {
  return closed ? count * kOperatorSteps : kOperatorSteps + (count - 1) * kOperatorSteps;
}

}  // namespace merido
