/*
 * Supplies an empty procedure listing, so capability_procedures finds no solve or check here.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> intersections_procedures() { return {}; }

}  // namespace merido
