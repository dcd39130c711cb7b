/*
 * Reports the polygons capability's procedures as an empty span, listing none.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> polygons_procedures() { return {}; }

}  // namespace merido
