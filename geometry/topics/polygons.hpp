// Polygons: area and orientation, centroid, interior angles, convexity and
// lattice points of a simple polygon given by its vertices in order, and the
// measures and angles of regular polygons.
//
// The vertex-list procedures take the flat coordinate list x1, y1, x2, y2, ...
// and refuse, through the frame's point reader and polygon validator, anything
// that is not a simple polygon of 3 to 400 distinct vertices with nonzero
// area; every refusal message starts with "points". The solve procedures give
// their result dict or a refusal; the checks take the inputs and the rounded
// outputs and give a residual (a float) or a verdict (a bool).
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view pick_needs_integers = "Pick's theorem needs integer (lattice) coordinates";
inline constexpr std::string_view n_must_be_whole = "n must be a whole number";
inline constexpr std::string_view regular_polygon_sides = "a regular polygon has between 3 and 200 sides here";
inline constexpr std::string_view polygon_sides = "a polygon has between 3 and 1000 sides here";
// An area beyond the largest float; follows the input's name.
inline constexpr std::string_view area_bound = "coordinates up to 4e152 in magnitude";
// A regular polygon whose area is beyond the largest float: n s^2 / (4
// tan(pi / n)) stays a float for every n up to 200 below this side.
inline constexpr std::string_view regular_area_bound = "a side up to 2.3e152";
}  // namespace msg

// {"area", "perimeter", "orientation"}: the shoelace area, the closed edge
// sum and "counterclockwise" or "clockwise".
PyResult polygon_area(PyValue points);
// The area by trapezoids (its error relative to a scale that grows with the
// coordinates), the perimeter by hypot, the orientation word.
PyResult check_polygon_area(PyValue inputs, PyValue outputs);

// {"cx", "cy"}: the area-weighted moments, taken relative to the first vertex.
PyResult polygon_centroid(PyValue points);
// The offset of the centroid of the triangle fan around the claimed point.
PyResult check_polygon_centroid(PyValue inputs, PyValue outputs);

// {"angles", "angle_sum", "reflex_vertices"}: each angle rounded here, since
// the binder does not look inside lists.
PyResult polygon_interior_angles(PyValue points);
// Every angle again by acos, and the counts and sums of the outputs.
PyResult check_polygon_interior_angles(PyValue inputs, PyValue outputs);

// {"convex": "yes" or "no"}: the exact turn signs, straight vertices ignored.
// Also the convexity requirement of the convex polygon intersection.
PyResult polygon_is_convex(PyValue points);
// True when the verdict agrees with "the exact area equals the exact area of
// the hull".
PyResult check_polygon_is_convex(PyValue inputs, PyValue outputs);

// {"area", "boundary_points", "interior_points"} of a lattice polygon, on
// exact ints.
PyResult pick_lattice_points(PyValue points);
// The area by trapezoids, the boundary recounted edge by edge, Pick's relation.
PyResult check_pick_lattice_points(PyValue inputs, PyValue outputs);

// {"area", "perimeter", "apothem", "circumradius"} of a regular n-gon.
PyResult regular_polygon_measures(PyValue n, PyValue side);
// The right triangle of apothem, half side and circumradius, and the other
// relations of the outputs.
PyResult check_regular_polygon_measures(PyValue inputs, PyValue outputs);

// {"interior_angle", "exterior_angle", "interior_sum", "diagonals"}.
PyResult regular_polygon_angles(PyValue n);
// The angles through their relations to each other, the diagonals as the
// pairs of vertices less the sides.
PyResult check_regular_polygon_angles(PyValue inputs, PyValue outputs);

}  // namespace merido
