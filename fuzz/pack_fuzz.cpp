// Any text, as a whole pack and in every position of a pack: the loader must give
// a model or an error text without crashing, and a loaded model must be usable
// by the answer constructors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/answer.hpp"
#include "engine/base/json.hpp"
#include "engine/core/pack.hpp"
#include "fuzz/template_fill.hpp"

namespace {

// Packs with one hole ('@') where the fuzzed JSON text goes, one for each place
// the loader reads a value of its own kind.
constexpr std::string_view kTemplates[] = {
    R"(@)",
    R"({"kinds": @, "relations": []})",
    R"({"kinds": {"k": @}, "relations": []})",
    R"({"kinds": {"k": {"dim": @, "unit": @, "difference": @}}, "relations": []})",
    R"({"kinds": {}, "relations": @})",
    R"({"kinds": {}, "relations": [@]})",
    R"({"kinds": {}, "relations": [{"key": "r", "symbols": @, "order": ["x"], "forms": {},
        "residual_terms": [], "residual_bounded": []}]})",
    R"({"kinds": {}, "relations": [{"key": "r", "symbols": {"x": @}, "order": ["x"],
        "forms": {}, "residual_terms": [], "residual_bounded": []}]})",
    R"({"kinds": {}, "relations": [{"key": "r", "symbols": {"x": {"default": @}}, "order": ["x"],
        "forms": {}, "residual_terms": [], "residual_bounded": []}]})",
    R"({"kinds": {}, "relations": [{"key": "r", "symbols": {"x": {"default": {"value": @,
        "unit": @, "assumption": @, "unless": @}}}, "order": @, "forms": {},
        "residual_terms": [], "residual_bounded": []}]})",
    R"({"kinds": {}, "relations": [{"symbols": {}, "forms": @, "residual_terms": [],
        "residual_bounded": []}]})",
    R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {"x": [@]}, "residual_terms": [],
        "residual_bounded": []}]})",
    R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {"x": [{"form": @, "alt": @,
        "variants": @, "terms": [], "bounded_terms": []}]}, "residual_terms": @,
        "residual_bounded": []}]})",
    R"({"kinds": {}, "relations": [], "procedures": @})",
    R"({"kinds": {}, "relations": [], "procedures": [@]})",
    R"({"kinds": {}, "relations": [], "procedures": [{"inputs": [@], "outputs": [@]}]})",
    R"({"kinds": {}, "relations": [], "procedures": [{"inputs": [{"min": @, "max": @,
        "min_length": @, "max_length": @, "required": @, "choices": @}]}]})",
    R"({"kinds": {}, "relations": [], "procedures": [{"outputs": [{"expr": @}],
        "conditions": [{"diff": @}], "equations": [{"lhs": @, "rhs": @}]}]})",
    R"({"kinds": {}, "relations": [], "labels": @, "terms": @, "forms": @, "model": @})",
    R"({"kinds": {}, "relations": [], "labels": {"a": @}})",
};

using merido::fuzz::fill;

void exercise(const merido::EngineModel& model) {
  for (const merido::Capability& c : model.procedures) {
    (void)merido::finish_answer(c, {}, {}, {}, {}, {}, 0.0, model);
    for (const merido::OutputSpec& out : c.outputs) (void)merido::default_unit_of_kind(model, out.kind);
  }
  for (const merido::Relation& r : model.relations) (void)merido::find_relation(model.relations, r.key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the position; the rest is the text.
  const std::string_view pattern = kTemplates[data[0] % std::size(kTemplates)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  // Any value in this position, also as a request.
  if (auto parsed = merido::json_parse(text); !parsed.is_error()) {
    (void)merido::request_key(parsed.value());
  }
  auto loaded = merido::load_model_pack(fill(pattern, text));
  if (!loaded.is_error()) exercise(loaded.value());
  return 0;
}
