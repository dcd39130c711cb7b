/*
 * Builds a capability's editable form from the engine model and the model descriptor.
 * capability_form looks the key up among the relations first, then among the procedures, and fills
 * one field per symbol or input spec. Each field goes through example_field, which pre-fills it
 * from the descriptor page's worked example and uses the kind's default unit when the example
 * gives no unit. The shown value and unit are also copied into example_value and example_unit, so
 * the example can be put back later.
 */
#include "desktop/data/forms.hpp"

#include <utility>

namespace merido {

namespace {

// The worked example's pair for one input name, when the page has one.
const ExampleValue* example_for(const CapData* page, std::string_view name) {
  // When the key has no descriptor page, every field starts with an empty value and the default
  // unit.
  if (page == nullptr) return nullptr;
  const auto found = page->example.find(name);
  return found == page->example.end() ? nullptr : &found->second;
}

// The fields shared by both kinds of form: the default unit, then the worked
// example's value and unit (the default unit standing in for an empty one).
FormField example_field(const EngineModel& model, const CapData* page, std::string name, std::string_view kind) {
  FormField field;
  field.default_unit = kind_default_unit(model, kind);
  if (const ExampleValue* example = example_for(page, name)) {
    field.value = example->value;
    // Example: the pair {"3", ""} on a kind whose unit is "m" gives the value "3" and the unit
    // "m".
    field.unit = example->unit.empty() ? field.default_unit : example->unit;
  } else {
    field.unit = field.default_unit;
  }
  // These are copied after both branches, so the kept example is whatever was shown first; it is
  // empty when there was no example.
  field.example_value = field.value;
  field.example_unit = field.unit;
  field.name = std::move(name);
  return field;
}

std::string underscores_as_spaces(std::string text) {
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  return text;
}

CapabilityForm relation_form(const EngineModel& model, const CapData* page, const Relation& relation) {
  CapabilityForm form;
  for (const RelationSymbol& symbol : relation.symbols) {
    FormField field = example_field(model, page, symbol.name, symbol.kind);
    // Example: kind "side_length" with an empty desc gives the label "side length".
    field.label = symbol.desc.empty() ? underscores_as_spaces(symbol.kind) : symbol.desc;
    field.kind = InputType::Number;
    // A symbol that has a default value may be left blank.
    field.required = !symbol.default_value.has_value();
    form.fields.push_back(std::move(field));
  }
  // The page's target counts only when it names one of the relation's symbols.
  std::string target = relation.lhs;
  if (page != nullptr && page->target) {
    for (const RelationSymbol& symbol : relation.symbols) {
      if (symbol.name == *page->target) {
        target = *page->target;
        break;
      }
    }
  }
  form.target = target;
  form.example_target = std::move(target);
  form.formula = true;
  return form;
}

CapabilityForm procedure_form(const EngineModel& model, const CapData* page, const Capability& procedure) {
  CapabilityForm form;
  for (const InputSpec& spec : procedure.inputs) {
    FormField field = example_field(model, page, spec.symbol, spec.kind);
    field.label = spec.meaning;
    // Number-like types all become Number; any other type is kept as it is.
    field.kind = is_number_type(spec.type) ? InputType::Number : spec.type;
    field.choices = spec.choices;
    field.required = spec.required;
    form.fields.push_back(std::move(field));
  }
  return form;
}

}  // namespace

std::string kind_default_unit(const EngineModel& model, std::string_view kind) {
  const auto found = model.kinds.find(kind);
  return found == model.kinds.end() ? std::string() : found->second.unit;
}

std::optional<CapabilityForm> capability_form(const EngineModel& model, const ModelDescriptor& descriptor,
                                              std::string_view model_id, std::string_view key) {
  const CapData* page = find_cap(descriptor, key);
  std::optional<CapabilityForm> form;
  // Relations are checked before procedures, so a key found in both gives a formula form.
  if (const Relation* relation = find_relation(model.relations, key)) {
    form = relation_form(model, page, *relation);
  } else {
    for (const Capability& procedure : model.procedures) {
      if (procedure.key == key) {
        form = procedure_form(model, page, procedure);
        break;
      }
    }
  }
  if (!form) return std::nullopt;
  form->key = std::string(key);
  form->model = std::string(model_id);
  return form;
}

std::optional<CapabilityForm> capability_form(std::string_view key) {
  // This takes the first served model; its engine model and descriptor are read on first use.
  const ModelEntry& entry = served_models().front();
  const EngineModel& model = entry.engine();
  return capability_form(model, model_descriptor(entry), entry.id, key);
}

}  // namespace merido
