// The sweep plot: the target output drawn as one input runs over a range
// around the user's value while every other input stays as entered.
//
// The sweep visits its positions coarse to fine, so that a sweep cut short by
// the budget still spans its whole range; re-solves through solve_sample,
// asking before each solve whether the budget would refuse; refines once where
// answers exist; and tells the caption what was left out and why. It never
// fails: a sweep with nothing worth drawing gives no draft.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/figures/plan_records.hpp"
#include "engine/svg/figure_doc.hpp"

namespace merido {

// One position of a sweep: x, one optional value per plotted output (in the
// order of the plot refs) and an optional shading label. A sample is answered
// when it has a value or a label.
struct SweepSample {
  double x = 0.0;
  std::vector<std::optional<double>> values;
  std::optional<std::string> label;

  bool answered() const;
};

// Ascending by x; samples with equal x keep their order.
void sort_samples_by_x(std::vector<SweepSample>& samples);

// The sweep of `input` with about `count` samples, or none. Its shading takes
// the colours of the classes from `colours`, adding the ones it meets first;
// without `colours`, from the sweep's own order of first appearance.
std::optional<FigureDraft> sweep_figure(SampleBudget& budget, const PlanContext& context, const SweepInput& input,
                                        std::size_t count, CategoryColours& colours);
std::optional<FigureDraft> sweep_figure(SampleBudget& budget, const PlanContext& context, const SweepInput& input,
                                        std::size_t count);

}  // namespace merido
