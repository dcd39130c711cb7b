// Computational geometry: hulls, triangulation and enclosing shapes.
//
// Five capabilities on the frame's point reader, exact orientation test and
// monotone-chain hull: the convex hull, the minimum-area enclosing rectangle,
// the area common to two convex polygons, the Delaunay and Voronoi counts of
// points in general position, and the smallest enclosing circle. The solve
// procedures take the bound inputs and give their result dict or a refusal;
// the checks take the inputs and the rounded outputs and give a residual or a
// verdict.
//
// Every decision that must not depend on rounding (turns, collinearity,
// concyclicity) is taken exactly on the rationals of the coordinates' shortest
// decimal texts; measurements are floats. Every step is the runtime's own
// operation, each + - * / < <= taking its work step.
#pragma once

#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

// ---- convex_hull ----

// {"hull": [[x, y], ...] counterclockwise from the smallest (x, y),
//  "n_vertices", "area", "perimeter"}.
PyResult convex_hull(PyValue points);
// False when the reported hull is not the strictly convex, counterclockwise
// polygon on input points that contains every input point; else the largest
// relative difference of the area and the perimeter.
PyResult check_convex_hull(PyValue inputs, PyValue outputs);

// ---- min_area_rectangle ----

// {"area", "width", "length"}: the first hull edge (from the smallest point)
// along which the enclosing rectangle has the strictly smallest float area.
PyResult min_area_rectangle(PyValue points);
PyResult check_min_area_rectangle(PyValue inputs, PyValue outputs);

// ---- convex_polygon_intersection ----

// {"area"}: q clipped by the edges of p.
PyResult convex_polygon_intersection(PyValue p, PyValue q);
// The vertex list of a simple convex polygon, counterclockwise (the list
// itself, or a reversed copy); a polygon that is not convex is refused under
// `name`.
PyResult convex_polygon_intersection_require_convex(const PyValue& points, const PyValue& name);
// Sutherland-Hodgman: the part of `subject` on the inner side (left of or on)
// every edge of `clipper`, both counterclockwise and convex. A new list, which
// may hold repeated points or fewer than 3 of them.
PyResult convex_polygon_intersection_clip(const PyValue& subject, const PyValue& clipper);
// Where the subject edge p -> q crosses the line through a and b, as a tuple.
PyResult convex_polygon_intersection_cut_point(const PyValue& p, const PyValue& q, const PyValue& a,
                                               const PyValue& b);
// The area clipped the other way round, compared relative to itself with
// floors of 1e-12 of the larger polygon's area and 1e-300.
PyResult check_convex_polygon_intersection(PyValue inputs, PyValue outputs);

// ---- delaunay_voronoi_counts ----

// {"triangles", "edges", "hull_vertices", "voronoi_vertices",
//  "unbounded_cells"}, all ints, after an exact proof of general position.
PyResult delaunay_voronoi_counts(PyValue points);
// True when Euler's formula, the edge count, the duality and the hull count
// hold; the False of the first relation that fails.
PyResult check_delaunay_voronoi_counts(PyValue inputs, PyValue outputs);

// ---- min_enclosing_circle ----

// {"cx", "cy", "radius"} by Welzl's incremental algorithm over the distinct
// points in the fixed shuffled order.
PyResult min_enclosing_circle(PyValue points);
// Whether the point p lies in the circle c = (cx, cy, r), within
// r * 1e-12 + 1e-12: a bool.
PyResult min_enclosing_circle_contains(const PyValue& c, const PyValue& p);
// The circle (x, y, r) through three points, or None when their determinant
// is exactly zero.
PyResult min_enclosing_circle_circle3(const PyValue& a, const PyValue& b, const PyValue& c);
// True when every point is in the circle (relative 1e-9), at least two points
// lie on it and they leave no angular gap above a half turn, and the circle
// through the support the shown circle rests on holds every point, by exact
// signs; a zero radius only for a single distinct point. For a small circle
// far from the origin, whose shown centre cannot place it to 1e-9 of its
// radius, the support decides alone.
PyResult check_min_enclosing_circle(PyValue inputs, PyValue outputs);

// ---- the seeded shuffle ----

namespace msg {
inline constexpr std::string_view shuffle_needs_list = "shuffle needs a list";
inline constexpr std::string_view shuffle_too_long = "shuffle of more than 2^32 items";
}  // namespace msg

// Fisher-Yates in place, drawing from a Mersenne Twister (MT19937) seeded for
// this call by init_by_array with the one-word key [20261022]: the order
// depends only on the list's length, and the same for every call. No work is
// counted. Type "shuffle needs a list" for another kind; Unsupported "shuffle
// of more than 2^32 items" for 2^32 items or more; the list is then untouched.
PyStatus seeded_shuffle(const PyValue& items);

}  // namespace merido
