// The formula path of solve: relations solved for one quantity.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/answer.hpp"
#include "engine/coerce.hpp"
#include "engine/pack.hpp"

namespace merido {

// Answers a request for a relation: matches the inputs to its quantities,
// converts them to SI, fills in defaults, picks the quantity to compute and
// solves for it.
Answer solve_formula(const EngineModel& model, const Relation& relation, const std::vector<RequestInput>& inputs,
                     std::optional<std::string_view> target);

}  // namespace merido
