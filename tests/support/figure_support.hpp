// What the figure tests share beyond the figure fixture (the fixture model,
// its dispatcher, the hand-moved clock and the input builders of
// tools/figure_fixture.hpp): a budget and planning context prepared as the
// planner prepares them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/figures/figures.hpp"
#include "engine/figures/sampling.hpp"
#include "tools/figure_fixture.hpp"

namespace merido::figure_test {

// What a figure kind is handed after planning started: a budget (on the
// still test clock) whose first answer came from the answer slot with 2000
// units of work, and the context the planner prepares from that answer. The
// dispatcher's call count starts again at 0.
struct CachedPlan {
  SampleBudget budget;
  PlanContext context;
  bool solved = false;
};

inline CachedPlan cached_plan(const EngineModel& model, const std::string& key,
                              const std::vector<RequestInput>& inputs, std::optional<std::uint64_t> cap,
                              const std::string& target_name) {
  CachedPlan plan;
  plan.budget = create_sample_budget(model, key, std::nullopt, cap, std::nullopt, fake_clock);
  const Answer first = solve(model, key, inputs, std::nullopt);
  const CachedAnswer cached{first, 2000};
  plan.solved = take_first_answer(plan.budget, inputs, &cached).has_value();
  dispatcher().calls = 0;
  PlanContext& context = plan.context;
  context.outputs = answer_outputs(model, key, first);
  context.target_name = target_name;
  context.target_refs = plan_target_refs(context.outputs, target_name);
  context.category_output = plan_category_output(context.outputs);
  context.input_infos = capability_input_infos(model, key);
  context.inputs = inputs;
  return plan;
}

}  // namespace merido::figure_test
