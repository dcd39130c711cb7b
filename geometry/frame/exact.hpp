// Orientation and segment tests of plane geometry.
//
// The orientation of three points o, a, b is
//   (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x),
// twice the signed area of the triangle: positive when o -> a -> b turns
// counterclockwise (y axis up), negative clockwise, zero when the points are
// collinear or two coincide. cross2 evaluates it in the arithmetic of the
// coordinates given; xcross evaluates it on exact rationals, and every yes-or-no
// decision of the plane procedures (collinear, turning direction, crossing,
// touching) is taken on xcross.
//
// A point is anything the runtime subscripts with 0 and 1 (items beyond are
// ignored). Arguments are borrowed; every subscript, - * < <= is the runtime's
// operation, each - * < <= taking one work step (== takes none), and the first
// runtime error is returned unchanged.
#pragma once

#include <optional>
#include <utility>

#include "engine/runtime/py.hpp"

namespace merido {

// The orientation in the runtime arithmetic of the coordinates: a float for
// floats, an int for ints, a Fraction for Fractions. Seven work steps.
PyResult cross2(const PyValue& o, const PyValue& a, const PyValue& b);

// The orientation on the to_fraction of each coordinate, as a Fraction. A float
// counts as the decimal it prints as, so points collinear in decimal terms
// (0.1, 0.2), (0.2, 0.5), (0.4, 1.1) give exactly 0 where float arithmetic
// leaves a residue. The coordinates are converted in the order o, a, b, x before
// y; seven work steps, as cross2.
PyResult xcross(const PyValue& o, const PyValue& a, const PyValue& b);

// The sign of xcross(o, a, b): -1, 0 or 1, with the same seven work steps and
// the same errors. For points of floats (or ints within 2^53) the sign is first
// read off the float evaluation when that is farther from zero than its error
// bound; the bound covers the float rounding and the distance between each
// float and the decimal it prints as, so the sign is the exact one. Only an
// undecided case (collinear or nearly so, or magnitudes out of the bound's
// range) computes the rationals.
PyResultOf<int> xcross_sign(const PyValue& o, const PyValue& a, const PyValue& b);

// The float filter of xcross_sign on coordinates already read, for a native
// stretch that reads each point once: filter_point gives the doubles of a point
// when the filter takes it, filter_sign the sign when the float evaluation
// decides it. Where either gives nothing, xcross_sign computes the rationals.
// Neither takes a work step.
std::optional<std::pair<double, double>> filter_point(const PyValue& p);
std::optional<int> filter_sign(double ox, double oy, double ax, double ay, double bx, double by);

// Whether p lies on the closed segment from a to b: collinear by xcross, then
// inside the bounding box of the segment, compared on the coordinates as given.
// A bool value.
PyResult on_segment(const PyValue& p, const PyValue& a, const PyValue& b);

// Whether the closed segments p1p2 and p3p4 have a point in common: a proper
// crossing, an end point on the other segment, a shared end point or a
// collinear overlap all count. A bool value.
PyResult segments_intersect(const PyValue& p1, const PyValue& p2, const PyValue& p3, const PyValue& p4);

}  // namespace merido
