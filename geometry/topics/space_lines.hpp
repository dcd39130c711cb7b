// Solid coordinate geometry: lines and planes in space, and the solid angle of
// a cone.
//
// Each solve procedure takes its bound parameters in the capability's input
// order, validates them in that order (the first failure is the only refusal)
// and gives its result dict. Yes-or-no decisions (a line parallel to a plane,
// two parallel directions, three collinear points) are taken exactly, on the
// rationals of the coordinates' shortest decimal texts; measured quantities are
// floats. Each check takes the dict of bound inputs and the dict of rounded
// outputs and recomputes by another route. The check of the angle between
// planes is a runtime function value that captures the rounded outputs and
// receives the two normals; `run_check_angle_between_planes` makes and calls it.
//
// Normals, directions and differences whose squares would leave the normal
// floats are taken at a power-of-two scale, which the measures do not depend
// on or are scaled back from. Each shown value is the formula's value on the
// decimals the inputs print as (shown.hpp), listed beside the procedures.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
// Follows the plane's name.
inline constexpr std::string_view plane_normal_all_zero = ": a, b, c must not all be 0";
inline constexpr std::string_view line_direction_zero = "the direction vector must not be zero";
inline constexpr std::string_view line_parallel_to_plane =
    "the line is parallel to the plane (or lies in it): no single intersection point";
inline constexpr std::string_view plane_normal_zero = "a plane's normal (a, b, c) must not be zero";
// The inputs that keep a point's distance from a plane within the largest float.
inline constexpr std::string_view plane_distance_bound = "coordinates and a d / |(a, b, c)| up to 8.9e307 in magnitude";
inline constexpr std::string_view skew_direction_zero = "a direction vector is zero";
// The inputs that keep the distance between two lines within the largest float.
inline constexpr std::string_view skew_distance_bound = "points up to 8.9e307 in magnitude";
inline constexpr std::string_view cone_half_angle_range = "the half-angle must be between 0 and 180 degrees";
inline constexpr std::string_view plane_points_collinear =
    "the three points are collinear: they do not determine a plane";
}  // namespace msg

// The plane a x + b y + c z + d = 0 as the tuple (a, b, c, d) of floats: each
// coefficient finite (in this order, all under the one name), and a, b, c not
// all zero (-0.0 counts as zero; d takes no part). Refusals: name + " must be
// a finite number", name + ": a, b, c must not all be 0".
PyResult require_plane(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& d, const PyValue& name);

// ---- line_plane_intersection ----

// {"x", "y", "z", "t"}: where P0 + t v meets the plane, t and the point exact.
PyResult line_plane_intersection(PyValue x0, PyValue y0, PyValue z0, PyValue dx, PyValue dy, PyValue dz, PyValue a,
                                 PyValue b, PyValue c, PyValue d);
// The larger of the point's distance from the plane and from the line's
// point at t, both scaled by the coordinates' magnitude.
PyResult check_line_plane_intersection(PyValue inputs, PyValue outputs);

// ---- angle_between_planes ----

// {"angle"}: the acute angle between the planes, degrees, from their normals.
PyResult angle_between_planes(PyValue a1, PyValue b1, PyValue c1, PyValue a2, PyValue b2, PyValue c2);
// The check closure over the rounded outputs, of the parameters (n1, n2); a
// parameter without an argument reads None.
PyValue make_check_angle_between_planes(PyValue outputs);
// Makes the closure and calls it with the normals (a1, b1, c1) and (a2, b2, c2)
// read from the inputs as tuples.
PyResult run_check_angle_between_planes(PyValue inputs, PyValue outputs);

// ---- skew_lines_distance ----

// {"distance", "parallel"}: the shortest distance between two lines and
// "yes" or "no" for directions that are exactly parallel.
PyResult skew_lines_distance(PyValue p1, PyValue d1, PyValue p2, PyValue d2);
// The separation of the closest points found from the normal equations.
PyResult check_skew_lines_distance(PyValue inputs, PyValue outputs);

// ---- solid_angle_cone ----

// {"solid_angle", "fraction_of_sphere"} from the half-angle in degrees.
PyResult solid_angle_cone(PyValue half_angle);
// Recomputes the solid angle as 2 pi (1 - cos a).
PyResult check_solid_angle_cone(PyValue inputs, PyValue outputs);

// ---- point_plane_distance ----

// {"distance", "fx", "fy", "fz"}: the distance to the plane and the foot of
// the perpendicular.
PyResult point_plane_distance(PyValue px, PyValue py, PyValue pz, PyValue a, PyValue b, PyValue c, PyValue d);
PyResult check_point_plane_distance(PyValue inputs, PyValue outputs);

// ---- plane_through_points ----

// {"a", "b", "c", "d"}: the plane through three points with a unit normal
// whose first nonzero component is positive.
PyResult plane_through_points(PyValue points);
// Scores its own answer: a float, the residual itself, or NaN (after the
// "check error" line) when the check could not be evaluated; a stop on the
// work limit passes on as its error.
PyResult check_plane_through_points(PyValue inputs, PyValue outputs);

}  // namespace merido
