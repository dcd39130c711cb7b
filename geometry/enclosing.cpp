/*
 * Gives the table of enclosing procedures, which is empty.
 */
#include "geometry/procedures.hpp"

namespace merido {

std::span<const CapabilityProcedures> enclosing_procedures() { return {}; }

}  // namespace merido
