// The convex hull of a set of plane points by the monotone chain method: sort
// the distinct points, build the lower and the upper chain with an exact turn
// test, and join them.
//
// The result is a new list whose items are the input points themselves (the
// same values, neither copied nor converted):
// - three or more distinct points not all on one line: the strict corners of
//   the hull counterclockwise (y axis up), starting at the smallest point in
//   (x, y) order, each once; interior points, points on edges and the inner
//   points of collinear runs are left out;
// - three or more distinct points all on one line: the two extremes, the
//   smaller first;
// - fewer than three distinct points: those points in ascending order.
// Points are distinct when the runtime's == says they differ (the float 1.0
// equals the int 1); of equal points the first in input order is kept. Each
// caller decides what a result of fewer than three points means.
//
// The turns are decided by xcross, exactly; the sort compares the coordinates as
// given. Every step is the runtime's operation with its work steps, and the
// first runtime error is returned unchanged.
#pragma once

#include "engine/runtime/py.hpp"

namespace merido {

PyResult monotone_chain_hull(const PyValue& points);

// The runtime's set(iterable): the items in first-seen order, each dropped
// when it equals (==) one kept before it. Points (tuples or lists of numbers)
// are found through a hash of their coordinates' nearest floats, which equal
// numbers share across int, float and Fraction, so large point lists take
// linear time; any other items are compared with every kept item.
PyResult distinct_set(const PyValue& iterable);

}  // namespace merido
