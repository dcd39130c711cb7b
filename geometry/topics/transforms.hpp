// Transformations, spherical geometry and surfaces.
//
// Rotations in the plane and in space, the reflection in a line, the dilation
// about a centre, the great-circle distance, the initial bearing and the area
// of a spherical triangle between points given by latitude and longitude, and
// the curvatures of a quadratic surface and of a ring torus. The solve
// procedures take the bound inputs and give their result dict or a refusal;
// the checks take the inputs and the rounded outputs and give a residual.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view scale_factor_zero = "the scale factor must not be 0";
// The inputs that keep a dilated point within the largest float.
inline constexpr std::string_view dilation_bound = "a centre and a k (P - C) up to 8.9e307 in each coordinate";
inline constexpr std::string_view axis_zero = "the axis must not be the zero vector";
// Follows a point's name.
inline constexpr std::string_view latitude_range = ": latitude must be between -90 and 90 degrees";
inline constexpr std::string_view longitude_range = ": longitude must be between -360 and 360 degrees";
inline constexpr std::string_view start_at_pole =
    "the start is at a pole: every direction is south (or north); the bearing is undefined";
inline constexpr std::string_view bearing_not_unique =
    "the points coincide or are antipodal: the initial bearing is not unique";
inline constexpr std::string_view vertices_on_great_circle =
    "the vertices lie on one great circle (or two coincide): no spherical triangle";
// The inputs that keep a spherical triangle's area within the largest float.
inline constexpr std::string_view spherical_area_bound = "a radius up to 5.3e153";
// The inputs that keep a torus's curvatures within the largest float.
inline constexpr std::string_view torus_curvature_bound = "a minor radius and a gap R - r of at least 1e-154 each";
// The inputs that keep a quadratic surface's curvatures within the largest float.
inline constexpr std::string_view surface_curvature_bound = "A, B and C up to 6e153 in magnitude";
inline constexpr std::string_view not_a_ring_torus =
    "the tube radius must be smaller than the major radius (a ring torus)";
}  // namespace msg

// ---- rotations, reflection, dilation ----

// {"x", "y"}: P turned by `angle` degrees counterclockwise about (cx, cy),
// exact for whole quarter turns.
PyResult rotate_point(PyValue px, PyValue py, PyValue angle, PyValue cx, PyValue cy);
// The distance of the rounded image from the point turned in complex
// arithmetic, relative to the larger of |P - C|, 1 and the centre.
PyResult check_rotate_point(PyValue inputs, PyValue outputs);

// {"x", "y"}: the mirror image of P in the line a x + b y + c = 0.
PyResult reflect_point_line(PyValue px, PyValue py, PyValue a, PyValue b, PyValue c);
// How far the midpoint of P and its image lies off the line, and how far the
// displacement is from the line's normal, both relative to the coordinates.
PyResult check_reflect_point_line(PyValue inputs, PyValue outputs);

// {"x", "y"}: C + k (P - C).
PyResult dilate_point(PyValue px, PyValue py, PyValue k, PyValue cx, PyValue cy);
// The larger error of P' - C against k (P - C), relative to the scale of the
// figure; scored by the check itself (an error 1.0, NaN 1.0).
PyResult check_dilate_point(PyValue inputs, PyValue outputs);

// {"x", "y", "z"}: the point turned by `angle` degrees about the axis through
// the origin (right-hand rule), by Rodrigues' formula; an axis beyond
// [2^-250, 2^250] is taken scaled by a power of two, which keeps its
// direction.
PyResult rotate_point_3d(PyValue point, PyValue axis, PyValue angle);
// The change of the part along the axis and the distance of the perpendicular
// part from the turned perpendicular part of the point.
PyResult check_rotate_point_3d(PyValue inputs, PyValue outputs);

// ---- points on the sphere ----

// The unit vector (cos lat cos lon, cos lat sin lon, sin lat) of a point
// given in radians.
PyResult _unit(const PyValue& lat_r, const PyValue& lon_r);

// The point (lat, lon) in degrees as its radian pair, once both are finite
// (latitude first) and within -90..90 and -360..360; the refusals start with
// `name`.
PyResult latlon_radians(const PyValue& lat, const PyValue& lon, std::string_view name);

// The central angle in radians, in [0, pi], of two radian pairs: the haversine
// formula in its atan2 form, the haversine clamped to [0, 1].
PyResult haversine_angle(const PyValue& p, const PyValue& q);

// {"central_angle" (degrees), "distance" (in the radius's unit)}: the
// haversine angle.
PyResult great_circle_distance(PyValue lat1, PyValue lon1, PyValue lat2, PyValue lon2, PyValue radius);
// The rounded angle against the dot and cross products of the unit vectors,
// and the distance against the radius times the angle.
PyResult check_great_circle_distance(PyValue inputs, PyValue outputs);

// {"bearing"}: degrees clockwise from north, in [0, 360), the forward
// azimuth; points exactly opposite on their decimals are refused as well.
PyResult initial_bearing(PyValue lat1, PyValue lon1, PyValue lat2, PyValue lon2);
// The direction of the rounded bearing in the tangent plane at the start
// against the tangent of the great circle toward the destination.
PyResult check_initial_bearing(PyValue inputs, PyValue outputs);

// {"excess" (degrees), "area"}: L'Huilier's theorem on the haversine sides;
// an area beyond the largest float is refused in the one range form.
PyResult spherical_triangle_area(PyValue points, PyValue radius);
// The excess again from the triple product of the unit vectors; scored by the
// check itself (an error 1.0, NaN 1.0, the work limit passed on).
PyResult check_spherical_triangle_area(PyValue inputs, PyValue outputs);

// ---- surfaces ----

// {"gaussian", "mean"} of z = A x^2 + B xy + C y^2 + D x + E y + F above
// (x0, y0), with the upward normal; slopes whose squares leave the floats
// taken at a power-of-two scale, and curvatures beyond the largest float
// refused in the one range form.
PyResult surface_curvature(PyValue A, PyValue B, PyValue C, PyValue D, PyValue E, PyValue x0, PyValue y0,
                           PyValue F);
// Both curvatures again from the fundamental forms of the Monge patch, with
// floors scaled by the quadratic coefficients; NaN when an output is not a
// finite number.
PyResult check_surface_curvature(PyValue inputs, PyValue outputs);

// {"gaussian", "mean", "k1", "k2"} of the ring torus at tube angle v degrees;
// curvatures beyond the largest float refused in the one range form.
PyResult torus_curvature(PyValue major, PyValue minor, PyValue v);
// The function value check_torus_curvature(R, r, c): it holds the rounded
// outputs and tests five relations between them and the torus, giving the
// largest relative difference.
PyValue make_check_torus_curvature(PyValue outputs);
// The capability's check: the function value made over the outputs, called
// with the radii and the cosine of the tube angle read from the inputs.
PyResult torus_curvature_check_step(PyValue inputs, PyValue outputs);

}  // namespace merido
