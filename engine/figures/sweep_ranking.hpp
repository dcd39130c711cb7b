// Which of the sweep candidates are worth sweeping, and how: each candidate is
// probed at a few values around the user's, the movement of the outputs is
// measured, and the candidates that move something are kept with what their
// sweep should plot and shade, marked when they behave in steps, symmetrically,
// over factors or in single whole-number steps, and sorted by how strongly they
// move the outputs.
//
// When fewer than 10 samples are left the probing is skipped: every candidate
// stays, with the same score, and scarce samples are steered to a few explicit
// values. Nothing here fails; running out of samples drops the candidates not
// yet probed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/figures/plan_records.hpp"

namespace merido {

// Below this many samples left the candidates are not probed.
inline constexpr std::uint64_t kProbeSamplesMin = 10;

// The probe windows of a candidate, in the order they are tried.
std::vector<SweepWindow> probe_windows(const SweepInput& candidate);

// The sweep list: the candidates that move an output, strongest first (equal
// scores keep their order), with their step, flags, plotted outputs and
// shading set.
std::vector<SweepInput> rank_sweep_inputs(std::vector<SweepInput> candidates, const PlanContext& context,
                                          SampleBudget& budget);

}  // namespace merido
