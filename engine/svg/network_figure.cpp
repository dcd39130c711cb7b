// The network figure of an edge list.
#include "engine/svg/figure_kinds.hpp"

namespace merido {

// Not built yet: never applies.
std::optional<FigureDraft> network_figure(const PlanContext&) { return std::nullopt; }

}  // namespace merido
