// Capability forms: the editable inputs of one capability, pre-filled with its
// worked example.
//
// A form has one field per input of the engine's capability, in the engine's
// order: a procedure's input specs, or a relation's symbols (a relation wins
// when a key names both). The worked example comes from the model descriptor;
// an input it does not name starts empty, and a key the engine does not know
// gives no form even when the descriptor has a page for it. Forms are built
// from read-only shared data and owned by the caller; building takes no lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/data/catalogue.hpp"
#include "engine/core/pack.hpp"

namespace merido {

struct FormField {
  std::string name;
  std::string label;
  std::string default_unit;  // "" or "1": the input is a plain number
  InputType kind = InputType::Number;  // the input's type; Number for an unstated one
  std::vector<std::string> choices;
  std::string value;  // what the user edits
  std::string unit;
  std::string example_value;  // the worked example, kept to put it back
  std::string example_unit;
  bool required = true;
};

struct CapabilityForm {
  std::string key;
  std::vector<FormField> fields;
  std::optional<std::string> target;  // none for a procedure
  std::optional<std::string> example_target;
  std::string model;
  bool formula = false;  // a relation (formula capability)
};

// The unit of the quantity kind `kind` in the model's kinds map, copied; ""
// when the map has no such kind. (Unlike the engine's own reading, "number"
// keeps the unit the pack gives it, "1" in the geometry pack.)
std::string kind_default_unit(const EngineModel& model, std::string_view kind);

// The form of `key` over the given engine model and descriptor, for the model
// id `model_id`; none when the key is neither a relation nor a procedure.
std::optional<CapabilityForm> capability_form(const EngineModel& model, const ModelDescriptor& descriptor,
                                              std::string_view model_id, std::string_view key);

// The form of `key` in the served model "geometry" (its engine model and its
// descriptor, both read on first use).
std::optional<CapabilityForm> capability_form(std::string_view key);

}  // namespace merido
