/*
 * Reports the space_lines capability's procedures as an empty span, listing none.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> space_lines_procedures() { return {}; }

}  // namespace merido
