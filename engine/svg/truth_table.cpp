// The truth table and Karnaugh map of an answer over truth values.
#include "engine/svg/figure_kinds.hpp"

namespace merido {

// Not built yet: never applies.
std::optional<FigureDraft> truth_table_figure(const PlanContext&, SampleBudget&) { return std::nullopt; }

}  // namespace merido
