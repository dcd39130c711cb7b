// The request's inputs as the figure kinds for other models read them: the
// declared input of a name, an input read by its declaration, and the inputs
// declared as text that hold one.
//
// Reading never fails towards the caller: an input without a declaration, or
// one its declaration refuses, simply gives nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/bound_value.hpp"
#include "engine/figures/plan_context.hpp"

namespace merido {

// The first declared input of that name, or null.
const InputInfo* declared_input(const PlanContext& context, std::string_view name);

// The input bound by its declaration; nothing without a declaration or when it
// does not read.
std::optional<BoundValue> read_declared(const PlanContext& context, const RequestInput& input);

struct TextInput {
  std::string name;
  std::string text;
};

// The request's inputs declared as "text" whose value has a text, in request
// order.
std::vector<TextInput> text_inputs(const PlanContext& context);

}  // namespace merido
