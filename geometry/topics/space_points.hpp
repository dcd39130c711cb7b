// Solid coordinate geometry from points: the triangle and the tetrahedron that
// points in space span, the sphere through four points, and the solid angle a
// triangle subtends at the origin.
//
// Each capability takes one input, `points`, a flat list of coordinates (x, y
// and z of each point in turn), read with read_points_3d. Degenerate figures
// (collinear or coplanar points, a plane through the observer) are decided
// exactly, on the rationals of the coordinates' shortest decimal texts, with
// no tolerance; the measures are then computed in floats, except for the
// sphere, whose centre and squared radius are exact until the final
// conversion. What a reply shows of them is decided by the shown values
// facility (shown.hpp) from each capability's formulas on the decimals. Each
// check recomputes the outputs by another route from the points as re-read
// from the inputs and the rounded outputs:
//  - the triangle: twice the area against a cross product, the perimeter
//    against distances summed in another order;
//  - the tetrahedron: the squared volume against the Cayley-Menger
//    determinant, the surface against Heron's formula on every face;
//  - the sphere: each point's distance from the rounded centre against the
//    rounded radius;
//  - the solid angle: the spherical excess of the projected triangle by
//    L'Huilier's theorem.
// The checks of the triangle and the sphere are runtime function values that
// capture the rounded outputs and receive the re-read points; their
// `run_check_<key>` makes and calls them.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view triangle_points_collinear = "the three points are collinear";
inline constexpr std::string_view tetrahedron_points_coplanar =
    "the four points are coplanar: they do not form a tetrahedron";
inline constexpr std::string_view sphere_points_coplanar =
    "the four points are coplanar: no unique sphere passes through them";
inline constexpr std::string_view solid_angle_vertex_at_origin = "a vertex is at the origin (the observer)";
inline constexpr std::string_view solid_angle_plane_through_origin =
    "the triangle's plane passes through the origin: it subtends no solid angle";
// The inputs that keep every measure within the largest float.
inline constexpr std::string_view triangle_3d_bound = "coordinates up to 5.4e153 in magnitude";
inline constexpr std::string_view tetrahedron_bound = "coordinates up to 2.9e102 in magnitude";
inline constexpr std::string_view sphere_points_bound = "points nearer to each other, or farther from one plane";
}  // namespace msg

// ---- triangle_area_3d ----

// {"area", "perimeter"} of the triangle with the three vertices: Heron's
// formula in Kahan's arrangement on the float side lengths, at a power-of-two
// scale for coordinates beyond [2^-200, 2^200]. A needle whose float factor
// cancels (its float sides may even break the triangle inequality) takes
// Heron's formula on the exact squared sides instead. Areas and perimeters
// beyond the largest float are refused in the one range form.
PyResult triangle_area_3d(PyValue points);
// The check closure over the rounded outputs, of the one parameter P (the
// list of the three vertex tuples); a call without an argument reads None.
PyValue make_check_triangle_area_3d(PyValue outputs);
// Makes the closure, re-reads the points from the inputs and calls it.
PyResult run_check_triangle_area_3d(PyValue inputs, PyValue outputs);

// ---- tetrahedron_measures ----

// {"volume", "surface_area"}: the triple product over 6, the faces' cross
// products halved, at a power-of-two scale for coordinates beyond [2^-200,
// 2^200]. Measures beyond the largest float are refused in the one range
// form.
PyResult tetrahedron_measures(PyValue points);
PyResult check_tetrahedron_measures(PyValue inputs, PyValue outputs);
// The check's determinant: a function value of one parameter m (a square
// matrix as a list of rows), expanded along the first row, that reaches itself
// through `cell` for its minors. It captures the cell only; a call while the
// cell refers to no live function fails Unsupported. The check makes it, sets
// the cell to it and calls it once.
PyValue make_tetrahedron_measures_nested1(const PyCellRef& cell);

// ---- sphere_four_points ----

// {"cx", "cy", "cz", "radius"}: Cramer's rule on the exact 3 x 3 system of
// the sphere equations less the first one; floats only at the end.
PyResult sphere_four_points(PyValue points);
// The solve's 3 x 3 determinant along the first row: a function value of one
// parameter m, capturing nothing.
PyValue make_sphere_four_points_nested1();
// The check closure over the rounded outputs, of the one parameter pts (the
// list of the four point tuples).
PyValue make_check_sphere_four_points(PyValue outputs);
// Makes the closure, re-reads the points from the inputs and calls it.
PyResult run_check_sphere_four_points(PyValue inputs, PyValue outputs);

// ---- solid_angle_triangle ----

// {"solid_angle"}: the Van Oosterom-Strackee formula with a two-argument
// arctangent, so that angles beyond pi (a negative denominator) need no case.
PyResult solid_angle_triangle(PyValue points);
PyResult check_solid_angle_triangle(PyValue inputs, PyValue outputs);
// The check's angle between two directions u and v, atan2(|u x v|, u . v): a
// function value of two parameters, capturing nothing.
PyValue make_solid_angle_triangle_nested1();

}  // namespace merido
