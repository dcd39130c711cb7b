// What the tests of the figure kinds for other models share: a declared input
// built by hand, a budget that allows an exact number of samples, and a
// planning context over the fixture model of figure_support.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/figures/plan_context.hpp"
#include "tests/support/figure_support.hpp"

namespace merido::figure_test {

// A declared input of `type` whose declaration coerce_input reads.
inline InputInfo declared(std::string name, std::string_view type, std::string unit = "") {
  InputInfo info;
  info.name = name;
  info.type = input_type_from_text(type);
  info.unit = std::move(unit);
  InputSpec spec;
  spec.symbol = std::move(name);
  spec.kind = "number";
  set_input_type(spec, type);
  info.declaration = std::move(spec);
  return info;
}

// The first answer came from the answer slot (2000 work units), so nothing is
// spent yet and the work allows every one of the `left` samples (at most 400).
inline SampleBudget budget_allowing(const EngineModel& model, std::string_view key, std::uint64_t left,
                                    const std::vector<RequestInput>& inputs) {
  SampleBudget budget = create_sample_budget(model, key, std::nullopt, left, std::nullopt, fake_clock);
  const CachedAnswer cached{outcome_answer(Outcome::Solved, ""), 2000};
  take_first_answer(budget, inputs, &cached);
  return budget;
}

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
