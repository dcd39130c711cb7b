// The geometry procedures' readers of numbers and point lists.
//
// Every number a geometry procedure takes in passes one of these: the
// validators of single numbers and of line coefficients, the makers of exact
// rationals for the exact geometric decisions, and the readers that turn a
// flat list of coordinates (x1, y1, x2, y2, ... or x1, y1, z1, ...) into a
// list of point tuples.
//
// They are plain functions with positional arguments. Arguments are borrowed
// runtime values and every step is the runtime's own operation, so ints and
// Fractions keep Python's semantics and each counted operator (+ - * / < <=)
// takes its work step. A refusal is a Value error whose message starts with
// the input's name: the dispatcher shows it to the user as the reason, so the
// texts below are part of the interface. Any other runtime error is returned
// unchanged at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
// Each follows the input's name.
inline constexpr std::string_view must_be_finite = " must be a finite number";
inline constexpr std::string_view must_be_positive = " must be positive";
inline constexpr std::string_view line_not_a_line = ": a and b must not both be 0 (a*x + b*y + c = 0 is not a line)";
inline constexpr std::string_view points_odd_count = ": give an x and a y for every point (an even count of numbers)";
inline constexpr std::string_view points_needs_at_least = ": needs at least ";
inline constexpr std::string_view points_allows_at_most = ": allows at most ";
inline constexpr std::string_view points_give_exactly = ": give exactly ";
// Closes the two count messages above, for every count (1 included).
inline constexpr std::string_view points_count_end = " points";
// Closes the give-exactly message.
inline constexpr std::string_view points_of_three_end = " points of three coordinates";
// A result that does not exist in floats, in one form for every capability:
// "<inputs>: the <quantity>" + this + "<the inputs that keep it in range>".
inline constexpr std::string_view beyond_float_range = " exceeds the largest float (about 1.8e308); give ";
}  // namespace msg

// The refusal of a result beyond the largest float: "<inputs>: the
// <quantity> exceeds the largest float (about 1.8e308); give <bound>", where
// the bound names inputs that keep it in range ("coordinates up to 1e153 in
// magnitude", "a radius up to 7.5e153").
PyError refuse_beyond_float(std::string_view inputs, std::string_view quantity, std::string_view bound);

// The value as a float, when it is an int, a big int or a float and finite.
// A bool is refused although the runtime otherwise counts it as an int, and
// so is every other kind (Fraction, str, None, ...): name + " must be a finite
// number". A big int beyond the float range counts as infinite.
PyResult require_finite(const PyValue& value, const PyValue& name);

// require_finite, then value <= 0 refused with name + " must be positive"
// (-0.0 is not positive).
PyResult require_positive(const PyValue& value, const PyValue& name);
// Its work: the <= (require_finite takes none).
inline constexpr std::uint64_t kRequirePositiveSteps = kOperatorSteps;

// The line a*x + b*y + c = 0 as the tuple (a, b, c) of checked floats. The
// coefficients are checked in the order a, b, c under the names "<name> a",
// "<name> b", "<name> c"; a and b both zero is no line.
PyResult require_line(const PyValue& a, const PyValue& b, const PyValue& c, const PyValue& name);

// The exact rational an exact test works on. A float becomes the Fraction of
// the shortest decimal text that reads back to it (0.1 is 1/10, not its binary
// value; -0.0 is 0); an infinity or NaN fails as that text fails the Fraction
// reader. Every other kind is the runtime's Fraction of it.
PyResult to_fraction(const PyValue& x);

// A tuple with the to_fraction of each item of p, in order; no length test.
PyResult to_fraction3(const PyValue& p);

// The counts of points a procedure's point list may hold: at least `least`
// and at most `most`.
struct PointCounts {
  std::int64_t least;
  std::int64_t most;
};

// A new list of (x, y) tuples of floats from a flat coordinate list. Every
// coordinate is converted with float() and checked finite first, then the
// count must be even, then the number of points at least `minimum` and, unless
// `maximum` is None, at most `maximum`.
PyResult read_points_2d(const PyValue& values, const PyValue& name, const PyValue& minimum,
                        const PyValue& maximum);

// The same within counts.least and counts.most points.
inline PyResult read_points_2d(const PyValue& values, const PyValue& name, PointCounts counts) {
  return read_points_2d(values, name, PyValue::from_int(counts.least), PyValue::from_int(counts.most));
}

// Whether read_points_2d, given a list of `numbers` finite coordinates and
// these counts, refuses it as holding more than counts.most points: an even
// count of numbers, at least counts.least points and more than counts.most.
// Decided from the count alone, so that an oversized list is refused before
// its points are made; the reading's work up to that refusal (both count
// tests) is then taken here at once. False when the reading would not refuse
// so, when the native stretches are off (the reading runs step by step), or
// when the budget cannot take those steps (the reading then fails at its own
// step).
bool refuses_too_many_points(std::size_t numbers, PointCounts counts);

// That refusal: "<name>: allows at most <most> points".
PyError too_many_points_refusal(std::string_view name, std::int64_t most);

// The work of read_points_2d on `count` points up to its last count test: the
// + of each pair, the comparison with the minimum and, with a maximum, the one
// with it.
constexpr std::uint64_t read_points_2d_steps(std::uint64_t count, bool with_maximum) {
  return count * kOperatorSteps + kOperatorSteps + (with_maximum ? kOperatorSteps : 0);
}

// A new list of `count` (x, y, z) tuples of floats from a flat coordinate list
// holding exactly 3 * count numbers, each converted and checked as above.
PyResult read_points_3d(const PyValue& values, const PyValue& name, const PyValue& count);

}  // namespace merido
