/*
 * Supplies the triangle_coords capability group with an empty list of procedures.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> triangle_coords_procedures() { return {}; }

}  // namespace merido
