/*
 * Reports the quads_conics capability's procedures as an empty span, listing none.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> quads_conics_procedures() { return {}; }

}  // namespace merido
