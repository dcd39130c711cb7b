// The readers of truth assignments and boolean formulas.
#include "engine/svg/figure_kinds.hpp"

namespace merido {

// Not built yet: no text reads as either.
std::optional<std::vector<TruthAssignment>> parse_truth_assignments(std::string_view) { return std::nullopt; }
std::optional<BooleanFormula> parse_boolean_formula(std::string_view) { return std::nullopt; }

}  // namespace merido
