/*
 * Reports the proximity capability's procedures as an empty span, listing none.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> proximity_procedures() { return {}; }

}  // namespace merido
