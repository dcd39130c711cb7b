/*
 * Resolves request inputs against the plan's declared inputs by name and reads their values
 * through coerce_input. Both readers go through declared_input, so a name declared twice always
 * resolves to its first declaration, and a refused value becomes an empty result rather than an
 * error.
 */
#include "engine/figures/kind_inputs.hpp"

#include "engine/core/coerce.hpp"

namespace merido {

const InputInfo* declared_input(const PlanContext& context, std::string_view name) {
  for (const InputInfo& info : context.input_infos) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

std::optional<BoundValue> read_declared(const PlanContext& context, const RequestInput& input) {
  const InputInfo* info = declared_input(context, input.name);
  if (!info || !info->declaration) return std::nullopt;
  auto bound = coerce_input(*info->declaration, input.value);
  if (bound.is_error()) return std::nullopt;
  return bound.release_value();
}

std::vector<TextInput> text_inputs(const PlanContext& context) {
  std::vector<TextInput> out;
  for (const RequestInput& in : context.inputs) {
    const InputInfo* info = declared_input(context, in.name);
    if (!info || info->type != InputType::Text) continue;
    // An input whose value gives no text is skipped, not kept with an empty text.
    if (auto text = input_value_text(in.value)) out.push_back(TextInput{in.name, std::move(*text)});
  }
  return out;
}

}  // namespace merido
