#include "engine/relation.hpp"

namespace merido {

// Relation solving is not part of this build yet; no bundled model has
// relations.
Answer solve_formula(const EngineModel&, const Relation&, const std::vector<RequestInput>&,
                     std::optional<std::string_view>) {
  return internal_error_answer();
}

}  // namespace merido
