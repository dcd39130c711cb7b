// Coordinate geometry of triangles given by their vertices: the circumcircle,
// the barycentric coordinates of a point, the orthocentre, the incircle and
// the measures of the triangle (area, perimeter, centroid, angles).
//
// The file also holds the small procedures that the whole coordinate-geometry
// topic shares (the tangent and intersection procedures use the last two):
// - read_triangle: a capability's `points` input as exactly three points, three
//   exactly collinear points refused;
// - coord_scale: the largest absolute coordinate of some points, the scale of
//   snap_to_zero and of the residuals;
// - sort_points / sort_points_key: the one order in which computed points are
//   reported (x, then y, each rounded to 9 decimals; stable);
// - pack_intersections: the result dict {count, x1, y1, x2, y2} of the
//   intersection capabilities, None for a point that is not there.
//
// Every step is the runtime's own operation on runtime values (each + - * / <
// <= takes its work step); arguments are borrowed and the first runtime error
// is returned unchanged. A refusal is a Value error whose message reaches the
// user.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view triangle_collinear = "the three points are collinear: they do not form a triangle";
// The bound of an orthocentre beyond the largest float.
inline constexpr std::string_view orthocenter_bound = "a less nearly collinear triangle or smaller coordinates";
// The bound of a circumcircle beyond the largest float.
inline constexpr std::string_view circumcircle_bound = "a less nearly collinear triangle or smaller coordinates";
// The bound of an incircle beyond the largest float: its centre and radius
// lie within the triangle, whose sides stay floats while the coordinates'
// differences do.
inline constexpr std::string_view incircle_bound = "coordinates up to 8.9e307 in magnitude";
// The bound of barycentric weights beyond the largest float.
inline constexpr std::string_view barycentric_bound = "a point nearer the triangle or a larger triangle";
// The bound of a triangle whose area is beyond the largest float: the area is
// at most 4 M^2 for coordinates up to M in magnitude.
inline constexpr std::string_view triangle_area_bound = "coordinates up to 6.7e153 in magnitude";
}  // namespace msg

// ---- shared by the topic ----

// The list of three (x, y) float tuples, in input order, that read_points_2d
// makes of a flat list of six numbers under the name "points"; refused with
// msg::triangle_collinear when the exact orientation of the three points (on the
// Fractions of their shortest decimal texts) is 0, two equal points included.
PyResult read_triangle(const PyValue& points);

// The largest abs() of any coordinate of any point of a non-empty iterable of
// points (max of the per-point maxima).
PyResult coord_scale(const PyValue& points);

// The tuple (round(p[0], 9), round(p[1], 9)) by which points are ordered.
PyResult sort_points_key(const PyValue& p);

// A new list of the same point values, stably sorted by sort_points_key; every
// key is made before the first comparison. A key that cannot be made or keys
// that cannot be compared (a NaN) end it with that error.
PyResult sort_points(const PyValue& points);

// {"count": len, "x1", "y1", "x2", "y2"} of at most two points in sorted
// order; None for both coordinates of a point that is not there. A point of
// other than two items fails Value "unpack".
PyResult pack_intersections(const PyValue& points);

// ---- the capabilities ----

PyResult triangle_circumcircle(PyValue points);
PyResult check_triangle_circumcircle(PyValue inputs, PyValue outputs);

PyResult barycentric_coordinates(PyValue px, PyValue py, PyValue points);
PyResult check_barycentric_coordinates(PyValue inputs, PyValue outputs);

PyResult triangle_orthocenter(PyValue points);
PyResult check_triangle_orthocenter(PyValue inputs, PyValue outputs);

PyResult triangle_incircle(PyValue points);
PyResult check_triangle_incircle(PyValue inputs, PyValue outputs);

PyResult triangle_coordinates(PyValue points);
PyResult check_triangle_coordinates(PyValue inputs, PyValue outputs);

}  // namespace merido
