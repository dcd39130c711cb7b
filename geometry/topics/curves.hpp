// Curves: the curvature of an ellipse and of a polynomial graph, the arc
// length of a parabola, and the curvature, torsion and length of a helix.
//
// The solve procedures take the bound inputs and give their result dict or a
// refusal. Two of the checks are function values made over the rounded
// outputs and called with values read from the inputs (the ellipse and the
// helix); the others take the inputs dict and the rounded outputs dict.
// Each capability writes the formula of its shown values once, over the float
// certificate and the exact instance (shown.hpp), the ellipse's parameter
// through the cosine and sine of its degrees reduced exactly; the procedures
// keep their float steps, and a value beyond the floats is refused in the one
// range form, decided on the exact values where the floats cannot tell.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view polynomial_too_long = "polynomials up to degree 10";
inline constexpr std::string_view empty_interval = "the interval is empty (x0 = x1)";
// An ellipse whose largest radius of curvature (a^2 / b or b^2 / a) is beyond
// the largest float.
inline constexpr std::string_view ellipse_radius_bound = "semi-axes with a^2 / b and b^2 / a up to 1.7e308";
// An ellipse whose largest curvature (a / b^2 or b / a^2) is beyond the
// largest float.
inline constexpr std::string_view ellipse_curvature_bound = "semi-axes with a / b^2 and b / a^2 up to 1.7e308";
// A graph whose slope makes (1 + y'^2)^(3/2) exceed the largest float.
inline constexpr std::string_view graph_slope_bound = "a slope at x0 up to 5.6e102 in magnitude";
// A graph that bends so slightly at x0 that its curvature lies below the
// smallest float, and its radius beyond the largest.
inline constexpr std::string_view graph_radius_bound =
    "a slope and a second derivative at x0 with (1 + y'^2)^(3/2) / |y''| up to 1.7e308";
// A graph whose second derivative at x0 is beyond the largest float.
inline constexpr std::string_view graph_second_bound = "a second derivative at x0 up to 1.7e308 in magnitude";
// A helix whose turn is longer than the largest float.
inline constexpr std::string_view helix_bound = "a radius up to 2.8e307 and a pitch up to 1.7e308";
}  // namespace msg

// ---- ellipse_curvature ----

// {"curvature", "radius_of_curvature", "x", "y"} of the ellipse
// (a cos t, b sin t) at t degrees: a b / (a^2 sin^2 t + b^2 cos^2 t)^(3/2).
PyResult ellipse_curvature(PyValue a, PyValue b, PyValue t);
// The check as a function value over the rounded outputs, called with
// (a, b, th), th in radians: the largest relative difference of
// k d^1.5 against a b, R k against 1 and (x/a)^2 + (y/b)^2 against 1.
PyValue make_check_ellipse_curvature(PyValue outputs);
// The check step: the function value called with a, b and radians(t) read
// from the inputs.
PyResult run_check_ellipse_curvature(PyValue inputs, PyValue outputs);

// ---- curvature_of_graph ----

// The coefficients of the derivative, highest power first; [0.0] for a
// constant (or an empty list). Leading zeros stay.
PyResult poly_derivative(const PyValue& coeffs);
// p(x) by Horner's rule, the running value starting at the float 0.0.
PyResult poly_eval(const PyValue& coeffs, const PyValue& x);
// {"curvature", "radius_of_curvature", "slope"} of y = p(x) at x0, from the
// exact derivatives; the radius is None where the curvature is 0.0.
PyResult curvature_of_graph(PyValue coefficients, PyValue x0);
// 1.0 when a five-point finite difference of p disagrees with the curvature
// by more than 1e-4 (relative above 1); else the largest relative difference
// of the slope, of the curvature against the exact y'' and of R k against 1.
PyResult check_curvature_of_graph(PyValue inputs, PyValue outputs);

// ---- parabola_arc_length ----

// {"length"} of y = a x^2 + b x + c from x0 to x1 in closed form; c is
// validated but does not take part.
PyResult parabola_arc_length(PyValue a, PyValue b, PyValue x0, PyValue x1, PyValue c);
// The relative difference between the length and a 64-panel 10-point
// Gauss-Legendre quadrature of sqrt(1 + (2 a x + b)^2).
PyResult check_parabola_arc_length(PyValue inputs, PyValue outputs);

// ---- helix_measures ----

// {"curvature", "torsion", "length_per_turn"} of the helix of radius r and
// pitch p: r / (r^2 + c^2), c / (r^2 + c^2), sqrt((2 pi r)^2 + p^2) with
// c = p / (2 pi).
PyResult helix_measures(PyValue radius, PyValue pitch);
// The check as a function value over the rounded outputs, called with (r, c):
// curvature and torsion times r^2 + c^2 against r and c, and the squared
// length against 4 pi^2 (r^2 + c^2).
PyValue make_check_helix_measures(PyValue outputs);
// The check step: the function value called with the radius and
// pitch / (2 pi) read from the inputs.
PyResult run_check_helix_measures(PyValue inputs, PyValue outputs);

}  // namespace merido
