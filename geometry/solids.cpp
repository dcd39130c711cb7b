/*
 * Reports the solids capability's procedures as an empty span, listing none.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> solids_procedures() { return {}; }

}  // namespace merido
