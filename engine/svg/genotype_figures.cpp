// The genotype bars and the genotype grid.
#include "engine/svg/figure_kinds.hpp"

namespace merido {

// Not built yet: never applies.
std::vector<FigureDraft> genotype_figures(const PlanContext&, SampleBudget&) { return {}; }

}  // namespace merido
