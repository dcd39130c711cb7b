/*
 * Gives the table of curve procedures, which is empty.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> curves_procedures() { return {}; }

}  // namespace merido
