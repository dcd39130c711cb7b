/*
 * Supplies the transforms capability group with an empty list of procedures.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> transforms_procedures() { return {}; }

}  // namespace merido
