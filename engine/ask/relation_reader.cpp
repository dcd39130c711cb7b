#include "engine/ask/relation_reader.hpp"

namespace merido {

// Relations are not read yet: no readings and no notes.
RelationReadings read_with_relation(const ReaderIndex&, const TokenList&, const std::vector<CapabilityScore>&,
                                    const EngineModel&) {
  return {};
}

}  // namespace merido
