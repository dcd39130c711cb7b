// Solids and polyhedra: spheres, caps, tori, cylinders, cones, frustums,
// spheroids, cuboids, pyramids, regular prisms and the Platonic solids.
//
// Each solve procedure takes its bound parameters in the capability's input
// order, validates them in that order (the first failure is the only refusal)
// and gives a dict of closed-form measures. Each check takes the dict of bound
// inputs and the dict of rounded outputs and recomputes the outputs by another
// route; its answer becomes the residual through the shared check runner. The
// checks of the cap, the frustum and the pyramid are runtime function values
// that capture the rounded outputs and receive the inputs as positional
// arguments; `run_check_<key>` makes and calls them.
//
// Each capability writes the formula of its shown values once, over the
// float certificate and the exact instance (shown.hpp); the procedures keep
// their plain float steps, and the shown values settle every digit. A
// measure beyond the largest float is refused in the one range form, decided
// on the exact measures where the floats cannot tell (an overflow on the
// way, or a measure near the end of their range).
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view cap_too_high = "the cap height cannot exceed the sphere's diameter";
inline constexpr std::string_view torus_not_ring = "the tube radius must be smaller than the major radius (a ring torus)";
inline constexpr std::string_view prism_n_not_whole = "n must be a whole number";
inline constexpr std::string_view prism_n_range = "the base has between 3 and 200 sides here";
// Followed by the table's names joined with ", ".
inline constexpr std::string_view platonic_solid_one_of = "solid must be one of ";
inline constexpr std::string_view platonic_table_released = "the Platonic solid table of this thread is already released";
// The inputs that keep every measure of a solid within the largest float.
inline constexpr std::string_view sphere_bound = "a radius up to 3.5e102";
inline constexpr std::string_view spheroid_bound = "a and c up to 3.5e102";
inline constexpr std::string_view platonic_bound = "an edge up to 2.8e102";
inline constexpr std::string_view cylinder_bound = "a radius and a height up to 3.8e102";
inline constexpr std::string_view cone_bound = "a radius and a height up to 5.5e102";
inline constexpr std::string_view frustum_bound = "radii and a height up to 3.8e102";
inline constexpr std::string_view torus_bound = "a major radius up to 2e102";
inline constexpr std::string_view cuboid_bound = "a length, a width and a height up to 5.6e102";
inline constexpr std::string_view pyramid_bound = "a length, a width and a height up to 8.1e102";
inline constexpr std::string_view prism_bound = "a side and a height up to 3.8e101";
}  // namespace msg

// ---- sphere, spherical cap, torus ----

PyResult sphere_measures(PyValue radius);
PyResult check_sphere_measures(PyValue inputs, PyValue outputs);

PyResult spherical_cap(PyValue radius, PyValue height);
// The check closure over the rounded outputs, of the parameters (radius, height).
PyValue make_check_spherical_cap(PyValue outputs);
PyResult run_check_spherical_cap(PyValue inputs, PyValue outputs);

PyResult torus_measures(PyValue major, PyValue minor);
PyResult check_torus_measures(PyValue inputs, PyValue outputs);

// ---- cylinder, cone, frustum ----

PyResult cylinder_measures(PyValue radius, PyValue height);
PyResult check_cylinder_measures(PyValue inputs, PyValue outputs);

PyResult cone_measures(PyValue radius, PyValue height);
PyResult check_cone_measures(PyValue inputs, PyValue outputs);

PyResult frustum_measures(PyValue r1, PyValue r2, PyValue height);
// The check closure over the rounded outputs, of the parameters (r1, r2, height).
PyValue make_check_frustum_measures(PyValue outputs);
PyResult run_check_frustum_measures(PyValue inputs, PyValue outputs);

// ---- spheroid ----

PyResult spheroid_measures(PyValue a, PyValue c);
// Scores its own answer: the residual as a float, or the Unsupported error
// (the work limit) that stopped it.
PyResult check_spheroid_measures(PyValue inputs, PyValue outputs);

// ---- cuboid, rectangular pyramid ----

PyResult cuboid_measures(PyValue length, PyValue width, PyValue height);
PyResult check_cuboid_measures(PyValue inputs, PyValue outputs);

PyResult pyramid_measures(PyValue length, PyValue width, PyValue height);
// The check closure over the rounded outputs, of the parameters (length, width, height).
PyValue make_check_pyramid_measures(PyValue outputs);
PyResult run_check_pyramid_measures(PyValue inputs, PyValue outputs);

// ---- regular prism ----

PyResult regular_prism(PyValue n, PyValue side, PyValue height);
PyResult check_regular_prism(PyValue inputs, PyValue outputs);

// ---- Platonic solids ----

// The calling thread's table: a dict from the five names, in the order
// tetrahedron, cube, octahedron, dodecahedron, icosahedron, to tuples
// (V, E, F, kV, kS, kR, kr) of three ints and four floats. Built at the
// thread's first use and released when the thread ends; a use after that
// fails with an Other error.
PyResult platonic_solid_table();

PyResult platonic_solid(PyValue solid, PyValue edge);
PyResult check_platonic_solid(PyValue inputs, PyValue outputs);

}  // namespace merido
