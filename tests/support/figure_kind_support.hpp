// What the tests of the figure kinds for other models share: a planning
// context over the fixture model of tools/figure_fixture.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/figures/plan_context.hpp"
#include "tests/support/figure_support.hpp"

namespace merido::figure_test {

// The context of a request for `key` with its declared inputs.
inline PlanContext context_for(const EngineModel& model, std::string_view key, std::vector<RequestInput> inputs,
                               std::vector<OutputEntry> outputs) {
  PlanContext context;
  context.inputs = std::move(inputs);
  context.outputs = std::move(outputs);
  context.input_infos = capability_input_infos(model, key);
  context.answer_text = "marker";
  return context;
}

}  // namespace merido::figure_test
