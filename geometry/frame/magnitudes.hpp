// Figures at either end of the float range, and differences of nearly equal
// inputs.
//
// A figure whose lengths are all multiplied by a power of two 2^k has its
// lengths multiplied by 2^k, its areas by 2^2k and its volumes by 2^3k, and in
// float arithmetic every sum, product, quotient and square root of the scaled
// figure is exactly the scaled result of the original one, as long as neither
// overflows nor leaves the normal floats (a square root needs an even power,
// which a square always has). So a procedure whose intermediate values would
// overflow or underflow may work on the figure scaled towards 1 and scale its
// results back: where the original's intermediates were normal floats the
// results are the same bits, and elsewhere they are the values the plain
// formula would give with unbounded exponents, each rounded once. A check may
// judge the scaled figure in the same way. None of these helpers takes a work
// step: they stand for no step of a procedure, only for the choice of its
// scale.
//
// An input given as a decimal (45.0000001, 1.999999999) is a float within half
// a unit of it; where a formula subtracts two nearly equal inputs, those half
// units are the whole difference's error, and the exact difference of the
// decimals the inputs print as keeps every digit.
#pragma once

#include <gmpxx.h>

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/runtime/py.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/checkmath.hpp"
#include "geometry/frame/exact.hpp"

namespace merido::frame {

// The scale of a figure with these lengths (floats or ints, or tuples and
// lists of them at any depth): unit_exponent(largest, range) of their largest magnitude, so that
// the largest comes into [1, 2) when it lies outside [2^-range, 2^range]; 0
// inside, for a value that is not finite, and when scaling down would take a
// nonzero length out of the normal floats (a figure of mixed magnitudes,
// which is left to its plain formula).
int figure_exponent(std::span<const PyValue> lengths, int range);
inline int figure_exponent(std::initializer_list<PyValue> lengths, int range) {
  return figure_exponent(std::span<const PyValue>(lengths.begin(), lengths.size()), range);
}

// An exact value times 2^k, exactly: a Fraction or an int as a Fraction; any
// other value, and q itself for k = 0, unchanged.
PyValue exact_times_power_of_two(const PyValue& q, int k);

// The degree of a named value under the scale: 1 for a length, 2 for an area,
// 3 for a volume, -1 for a curvature, 0 for an angle (which is left as it is).
struct Degree {
  std::string_view key;
  int degree;
};

// A copy of a dict with the values under the named keys scaled by
// 2^(degree * k); the other items unchanged, in the dict's order. A value that
// is not a dict, and any dict for k = 0, comes back unchanged.
PyValue scaled_entries(const PyValue& dict, std::span<const Degree> degrees, int k);

// A scale down (k < 0) brought towards 0 so that every named value of the
// dict whose magnitude is at least 1 is still at least 1 once scaled by
// 2^(degree k) (values of degree 0 or below, and of other kinds, do not
// limit it); k >= 0 comes back unchanged. A check compares values below 1
// absolutely: a measure scaled below 1 would be judged more loosely than at
// its own size.
int kept_above_one(int k, const PyValue& dict, std::span<const Degree> degrees);

// The scale of a check's second look: the figure_exponent (range 0) of the
// inputs named in `lengths` (those the inputs hold), kept_above_one for
// those inputs and for the outputs named in `measures`.
int check_exponent(const PyValue& inputs, const PyValue& outputs, std::span<const Degree> lengths,
                   std::span<const Degree> measures);

// A check, and, where its plain answer does not stand (within_threshold),
// the same check on the inputs and the rounded outputs scaled by
// check_exponent: squares, cubes and products that overflowed or underflowed
// in the plain comparisons are then floats, and the comparisons are the same
// relative ones. The plain answer stands when the scale is 0 and when it is
// the work limit's error.
PyResult checked_at_scale(CheckFn check, const PyValue& inputs, const PyValue& outputs,
                          std::span<const Degree> lengths, std::span<const Degree> measures);

// exact_of as an optional: the exact rational of the decimal a finite float
// prints as, or of an int; none for anything else.
inline std::optional<mpq_class> decimal_rational(const PyValue& v) {
  if (!v.is_int() && !v.is_float()) return std::nullopt;
  PyResultOf<mpq_class> q = exact_of(v);
  if (q.is_error()) return std::nullopt;
  return q.release_value();
}

}  // namespace merido::frame
