// The question reader's reply: one JSON object whose members stand in the
// order they are added.
//
// `compose_ask_reply` writes a reading as the capability, its inputs and
// target, the request it makes ({"key", "inputs", "target"}), and either the
// answer of that request, solved on the calling thread (a complete reading),
// or "NEEDS_INPUT" with one message saying what is missing and what is
// doubtful. `error_reply` writes the short replies of the failure cases. The
// answer object is the request runner's reply (`reply_json`), so the two
// faces of the engine write answers alike. Nothing here fails: what goes
// wrong while solving comes back as the answer's outcome and message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ask/procedure_reader.hpp"
#include "engine/base/json.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/pack.hpp"

namespace merido {

struct NameKind {
  std::string name;                   // empty when the model has no such key
  std::optional<CapabilityKind> kind;  // none when the model has no such key
};

// The capability's name and kind: relations are looked up first, then
// procedures, keys compared byte for byte.
NameKind capability_name_kind(const EngineModel& model, std::string_view key);

// {"capability": key, "name": name} per key, in order.
std::vector<JsonValue> alternatives_json(const EngineModel& model, const std::vector<std::string>& keys);

JsonValue needs_json(const std::vector<std::string>& needs);

// {"outcome", "capability": null, "inputs": {}, "target": null, "message"}.
JsonValue error_reply(const StatedOutcome& outcome, std::string_view message);

// The "outcome" member's value: the outcome's text.
JsonValue outcome_json(const StatedOutcome& outcome);

// What read the question: a documented question ("form") or the capability
// readers ("reader"). Written as its text only in the reply's "reading".
enum class ReadingLabel : std::uint8_t { Form, Reader };
std::string_view reading_label_text(ReadingLabel label);

// The reply to one reading, with its label and the alternatives (none: no
// "alternatives" member).
JsonValue compose_ask_reply(const EngineModel& model, const Reading& reading, ReadingLabel label,
                            std::vector<JsonValue> alternatives);

std::vector<RequestInput> clone_request_inputs(const std::vector<RequestInput>& inputs);

}  // namespace merido
