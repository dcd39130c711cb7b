// The geometry model: the bundled model pack loaded into the engine's current
// model once per process, with the geometry capability dispatcher attached.
#pragma once

#include "engine/core/pack.hpp"

namespace merido {

// The geometry EngineModel. The first call, from any thread, loads the pack
// (concurrent first callers wait for it); every call returns the same
// read-only model. A bundled pack that does not load stops the program with
// "the bundled model data is valid" and the loader's message.
const EngineModel& geometry_model();

}  // namespace merido
