/*
 * Returns the EngineModel that current_model gives for a ModelSource pairing the geometry pack
 * text with dispatch_capability.
 */
#include "geometry/frame/model.hpp"

#include "assets/model_data.hpp"
#include "geometry/frame/dispatch.hpp"

namespace merido {

const EngineModel& geometry_model() {
  return current_model(ModelSource{geometry_pack_text(), dispatch_capability});
}

}  // namespace merido
