// Plane figures II and conic sections: trapezoids, rectangles, rhombi,
// circular sectors and segments, the classification of a general
// second-degree equation and the perimeter of an ellipse.
//
// The solve procedures take the bound inputs and give their result dict or a
// refusal (a Value error whose message reaches the user); the checks take the
// inputs dict and the rounded outputs dict and give a residual or a verdict.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
// The inputs that keep every measure of a quadrilateral within the largest
// float.
inline constexpr std::string_view trapezoid_bound = "a height times a + b up to 3.5e308";
inline constexpr std::string_view rectangle_bound = "a length and a width up to 1.3e154";
inline constexpr std::string_view rhombus_bound = "diagonals up to 1.8e154";
// A sector or segment whose area or arc is beyond the largest float (a full
// turn's pi r^2 stays a float up to this radius).
inline constexpr std::string_view sector_area_bound = "a radius up to 7.5e153";
inline constexpr std::string_view ellipse_area_bound = "semi-axes whose product is up to 5.7e307";
}  // namespace msg

PyResult trapezoid_measures(PyValue a, PyValue b, PyValue height);
PyResult check_trapezoid_measures(PyValue inputs, PyValue outputs);

PyResult rectangle_measures(PyValue length, PyValue width);
PyResult check_rectangle_measures(PyValue inputs, PyValue outputs);

PyResult rhombus_measures(PyValue d1, PyValue d2);
PyResult check_rhombus_measures(PyValue inputs, PyValue outputs);

PyResult sector_measures(PyValue radius, PyValue angle);
PyResult check_sector_measures(PyValue inputs, PyValue outputs);

PyResult circular_segment(PyValue radius, PyValue angle);
// The segment's check is a function value made for one check: it captures the
// rounded outputs dict and is called with the radius and the central angle in
// radians (two positional arguments; an absent one is taken as None).
PyValue make_check_circular_segment(PyValue outputs);
// The check step of the segment: builds that function value around `outputs`,
// reads the radius and the angle from `inputs`, converts the angle to radians
// and calls it.
PyResult circular_segment_check_step(PyValue inputs, PyValue outputs);

PyResult conic_classify(PyValue A, PyValue B, PyValue C, PyValue D, PyValue E, PyValue F);
// The word of A x^2 + B xy + C y^2 + D x + E y + F = 0, decided exactly on the
// coefficients' shortest decimal texts; the coefficients are not validated.
PyResult classify_conic(const PyValue& A, const PyValue& B, const PyValue& C, const PyValue& D, const PyValue& E,
                        const PyValue& F);
PyResult check_conic_classify(PyValue inputs, PyValue outputs);

PyResult ellipse_perimeter(PyValue a, PyValue b);
PyResult check_ellipse_perimeter(PyValue inputs, PyValue outputs);

}  // namespace merido
