/*
 * Passes the bundled geometry pack text and dispatch_capability to current_model as one
 * ModelSource.
 */
#include "geometry/model/model.hpp"

#include "assets/model_data.hpp"
#include "geometry/model/dispatch.hpp"

namespace merido {

const EngineModel& geometry_model() {
  return current_model(ModelSource{geometry_pack_text(), dispatch_capability});
}

}  // namespace merido
