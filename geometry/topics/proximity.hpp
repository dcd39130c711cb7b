// Computational geometry: proximity and intersection queries. Segments that
// meet, the distance from a point to a segment, the farthest and the closest
// pair of a point set, the location of a point in a polygon, the nearest of a
// list of candidates and the Hausdorff distance of two point sets.
//
// The solve procedures take the bound inputs and give their result dict or a
// refusal (a Value error); the checks take the dict of all bound inputs and the
// dict of rounded outputs and give a verdict or a residual. Yes-or-no
// decisions (meeting, touching, on the boundary, inside, the nearest
// candidate) are exact on the decimals the coordinates print as; measures
// are computed in floats, and what a reply shows of them is settled on the
// decimals by the shown values facility (each capability's formulas).
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view segment_equal_endpoints = "a segment has two equal endpoints";
inline constexpr std::string_view segment_endpoints_coincide = "the segment's endpoints coincide";
// The coordinates that keep every distance within the largest float.
inline constexpr std::string_view distance_bound = "coordinates up to 6e307 in magnitude";
}  // namespace msg

// Whether the closed segments AB and CD of `points` (xA yA xB yB xC yC xD yD)
// meet: {"status": "point", "x", "y"} for one common point, "overlap" for a
// common piece of line, "none"; x and y are None unless the status is "point".
PyResult segment_intersection(PyValue points);
PyResult check_segment_intersection(PyValue inputs, PyValue outputs);

// The point Q of the segment from (x1, y1) to (x2, y2) nearest to (px, py):
// {"distance", "qx", "qy"}. An endpoint answer is the endpoint itself.
PyResult point_segment_distance(PyValue px, PyValue py, PyValue x1, PyValue y1, PyValue x2, PyValue y2);
PyResult check_point_segment_distance(PyValue inputs, PyValue outputs);

// The largest distance between two of 2 to 5000 points: {"distance"}, taken
// over the pairs of the convex hull's vertices.
PyResult farthest_pair(PyValue points);
PyResult check_farthest_pair(PyValue inputs, PyValue outputs);

// "inside", "outside" or "boundary" of (px, py) against a simple polygon:
// {"location"}.
PyResult point_in_polygon(PyValue px, PyValue py, PyValue points);
PyResult check_point_in_polygon(PyValue inputs, PyValue outputs);

// The smallest distance between two of 2 to 2000 points: {"distance"}, by a
// sweep in x that stops each scan at the best distance so far.
PyResult closest_pair(PyValue points);
PyResult check_closest_pair(PyValue inputs, PyValue outputs);

// The candidate nearest to (px, py), the earliest of equally near ones:
// {"index" (from 1), "distance", "nx", "ny"}.
PyResult nearest_neighbor(PyValue px, PyValue py, PyValue points);
PyResult check_nearest_neighbor(PyValue inputs, PyValue outputs);

// The Hausdorff distance of the point sets a and b and both directed
// distances: {"distance", "from_a", "from_b"}.
PyResult hausdorff_distance(PyValue a, PyValue b);
PyResult check_hausdorff_distance(PyValue inputs, PyValue outputs);

// v ** 2, the squares of the checks and of nearest_neighbor's search: the
// value and the error of the runtime's ** with the int 2, no work step. A
// float's square is mostly found without calling the platform's pow (see the
// definition), which is why it has its own test.
PyResult squared(const PyValue& v);

}  // namespace merido
