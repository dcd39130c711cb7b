/*
 * Reports the space_points capability's procedures as an empty span, listing none.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> space_points_procedures() { return {}; }

}  // namespace merido
