// Plane points and vectors.
#include "engine/svg/figure_kinds.hpp"

namespace merido {

// Not built yet: never applies.
std::optional<FigureDraft> plane_points_figure(const PlanContext&) { return std::nullopt; }

}  // namespace merido
