// What the figure kinds see of the planner: the records (the planning context,
// the sampling budget, outputs, references and sweep inputs) and the
// operations that the kinds call back into: budgeted re-solving and the output
// readers, the input rewriters, the label operations, the sweep positions and
// the number reader. The one include of the planner for the kinds.
#pragma once

#include "engine/figures/figure_labels.hpp"
#include "engine/figures/plan_records.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/figures/sweep_candidates.hpp"
#include "engine/figures/sweep_range.hpp"
