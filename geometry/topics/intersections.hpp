// Coordinate geometry of paths, lines and circles: the length of a polyline,
// the tangents from a point to a circle, where a line meets a circle, where two
// lines meet, where two circles meet, and the angle between two lines.
//
// Whether a point lies on a circle, a line touches a circle, two lines are
// parallel or two circles touch is decided exactly, on the Fractions of the
// decimals the user wrote (to_fraction): in floats 0.1 + 0.2 is not 0.3, and a
// tangent line or two touching circles would come out a hair apart. The points
// themselves are computed in floats and reported in the topic's point order
// (sort_points: x, then y, each rounded to 9 decimals; stable). Only the
// intersection of two lines snaps round-off noise to 0.0; the other procedures
// report tiny coordinates as they come.
//
// Every step is the runtime's own operation on runtime values (each + - * / <
// <= takes its work step), in the order the comments give, because results are
// rounded to 12 digits and judged at 1e-9 and the work count is observable.
// Arguments are owned or borrowed as their signatures say; the first runtime
// error is returned unchanged. A refusal is a Value error whose message reaches
// the user.
//
// The checks take another route than the solves: they measure the reported
// (rounded) points against the defining relations instead of solving again.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view point_inside_circle = "the point is inside the circle: no tangent passes through it";
inline constexpr std::string_view lines_parallel =
    "the lines are parallel (or the same line): there is no single intersection point";
// The lines whose intersection point is a float.
inline constexpr std::string_view meeting_bound = "less nearly parallel lines or smaller constants";
inline constexpr std::string_view circles_coincide = "the circles coincide: they share infinitely many points";
// A tangent length beyond the largest float.
inline constexpr std::string_view tangent_bound = "a point and a centre up to 8.9e307 apart in each coordinate";
// Intersection points beyond the largest float: each lies within a radius of
// a centre.
inline constexpr std::string_view circle_points_bound = "centres and radii whose sums are up to 1.7e308 in magnitude";
}  // namespace msg

// ---- polyline_length ----

// {"length": the fsum of the segment lengths of the open path, "segments": the
// int count of segments}; at least two points, no upper bound.
PyResult polyline_length(PyValue points);
// The check as a function value holding the rounded outputs dict; called with
// the point list, it answers the larger relative difference of the length
// (square roots of squared differences, added left to right) and the count.
PyValue make_check_polyline_length(PyValue outputs);
// The check step: reads the points again and calls the function value.
PyResult run_check_polyline_length(PyValue inputs, PyValue outputs);

// ---- tangent_from_point ----

// {"length", "x1", "y1", "x2", "y2"}: the tangent length and the two touching
// points in point order; a point on the circle answers length 0.0 with both
// points at the point, a point inside is refused.
PyResult tangent_from_point(PyValue cx, PyValue cy, PyValue r, PyValue px, PyValue py);
PyResult check_tangent_from_point(PyValue inputs, PyValue outputs);

// ---- circle_line_intersection ----

// The intersection result {"count", "x1", "y1", "x2", "y2"} of the circle with
// centre (cx, cy) and radius r and the line a*x + b*y + c = 0.
PyResult circle_line_intersection(PyValue cx, PyValue cy, PyValue r, PyValue a, PyValue b, PyValue c);
PyResult check_circle_line_intersection(PyValue inputs, PyValue outputs);

// ---- line_intersection ----

// {"x", "y"}: the one point of a1*x + b1*y + c1 = 0 and a2*x + b2*y + c2 = 0;
// parallel lines (and one line given twice) are refused.
PyResult line_intersection(PyValue a1, PyValue b1, PyValue c1, PyValue a2, PyValue b2, PyValue c2);
// How far (x, y) misses a*x + b*y + c = 0, relative to the size of the terms:
// abs((a x + b y) + c) / max((abs(a x) + abs(b y)) + abs(c), 1e-300).
PyResult check_line_intersection(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& x,
                                 const PyValue& y);
// The check step: the larger of the residuals of line 1 and of line 2.
PyResult run_check_line_intersection(PyValue inputs, PyValue outputs);

// ---- circle_circle_intersection ----

// The intersection result of the circles (x1, y1, r1) and (x2, y2, r2); two
// identical circles are refused.
PyResult circle_circle_intersection(PyValue x1, PyValue y1, PyValue r1, PyValue x2, PyValue y2, PyValue r2);
PyResult check_circle_circle_intersection(PyValue inputs, PyValue outputs);

// ---- angle_between_lines ----

// {"angle"}: the acute (or right) angle between the two lines in degrees, 0.0
// to 90.0; the constants are checked but take no part.
PyResult angle_between_lines(PyValue a1, PyValue b1, PyValue c1, PyValue a2, PyValue b2, PyValue c2);
PyResult check_angle_between_lines(PyValue inputs, PyValue outputs);

}  // namespace merido
