// Where a swept input is sampled: the range around the user's value, the
// sample positions within it, and the order in which positions are visited so
// that a sweep cut short by the budget still spans its whole range.
//
// Pure functions of the sweep input's value, bounds, step, explicit values and
// flags; none fails. Positions always include the user's value.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/figures/plan_records.hpp"

namespace merido {

// The range (lo, hi) of the sweep, always lo < hi.
std::pair<double, double> sweep_range(const SweepInput& input);

// The sample positions for a count c (at least 2 at every use), ascending,
// except that explicit values keep their given order when the user's value is
// among them.
std::vector<double> sweep_positions(const SweepInput& input, std::size_t count);

// The indices 0 .. n-1, both ends first, then breadth-first midpoints.
std::vector<std::size_t> coarse_to_fine_order(std::size_t n);

}  // namespace merido
