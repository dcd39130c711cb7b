// Plane figures: circles, annuli and triangles. The solve procedures take the
// bound inputs and give their result dict or a refusal; the checks take the
// inputs and the rounded outputs and give a residual or a verdict.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view triangle_inequality =
    "the sides violate the triangle inequality (each side must be shorter than the sum of the other two)";
// A circle whose area is beyond the largest float (pi r^2 overflows from
// r = 7.56e153 on).
inline constexpr std::string_view circle_area_bound = "a radius up to 7.5e153";
// An annulus whose area is beyond the largest float.
inline constexpr std::string_view annulus_area_bound = "an outer radius up to 7.5e153";
// A triangle whose area b h / 2 is beyond the largest float.
inline constexpr std::string_view base_height_bound = "a base and a height whose product is up to 3.5e308";
}  // namespace msg

PyResult circle_measures(PyValue radius);
PyResult check_circle_measures(PyValue inputs, PyValue outputs);

PyResult annulus_area(PyValue outer, PyValue inner);
PyResult check_annulus_area(PyValue inputs, PyValue outputs);

// The sides a, b, c as the tuple of their floats, in the order given, once
// each is a finite positive number (checked in the order a, b, c) and the two
// shorter ones are together longer than the longest, compared exactly on the
// rationals of their shortest decimal texts.
PyResult validate_triangle_sides(const PyValue& a, const PyValue& b, const PyValue& c);

// {"by_sides", "by_angles"}: equilateral / isosceles / scalene and acute /
// right / obtuse, decided exactly.
PyResult triangle_classify(PyValue a, PyValue b, PyValue c);
// True when both words agree with the law of cosines on the exact sides.
PyResult check_triangle_classify(PyValue inputs, PyValue outputs);

// The three medians, altitudes and internal angle bisectors, each to the side
// named by its letter.
PyResult triangle_cevians(PyValue a, PyValue b, PyValue c);
// The largest relative difference of Stewart's theorem for each median and
// bisector and of side times altitude against twice a law-of-cosines area;
// 1.0 when a tested value is not finite.
PyResult check_triangle_cevians(PyValue inputs, PyValue outputs);

// {"area"}: b h / 2.
PyResult triangle_area_base_height(PyValue base, PyValue height);
PyResult check_triangle_area_base_height(PyValue inputs, PyValue outputs);

}  // namespace merido
