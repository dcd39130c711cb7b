/*
 * Turns one reading into the question reader's reply object, and writes the fixed-shape replies of
 * the failure cases. `compose_ask_reply` looks the key up with `capability_name_kind`, builds one
 * inputs object shared by the request and the reply, then ends either with "NEEDS_INPUT" and a
 * single joined message or with the outcome of `solve`. `alternatives_json` and `needs_json` build
 * the array members. Members appear in insertion order, so the order of the inserts fixes the
 * reply's layout.
 */
#include "engine/ask/ask_reply.hpp"

#include <optional>
#include <utility>

#include "engine/ask/value_texts.hpp"
#include "engine/base/text.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/solve.hpp"

namespace merido {
namespace {

// An absent text becomes JSON null, not an empty string, so a reading without target writes
// "target": null.
JsonValue text_or_null(const std::optional<std::string>& text) {
  return text ? JsonValue::string(*text) : JsonValue();
}

}  // namespace

// A key unknown to both lists gives an empty name and no kind; a key present in both reports the
// relation.
NameKind capability_name_kind(const EngineModel& model, std::string_view key) {
  if (const Relation* relation = find_relation(model.relations, key)) return {relation->name, CapabilityKind::Formula};
  if (const Capability* procedure = find_procedure(model.procedures, key)) {
    return {procedure->name, CapabilityKind::Procedure};
  }
  return {};
}

// An unknown key still yields an entry, with an empty "name".
std::vector<JsonValue> alternatives_json(const EngineModel& model, const std::vector<std::string>& keys) {
  std::vector<JsonValue> out;
  out.reserve(keys.size());
  for (const std::string& key : keys) {
    JsonObject alternative;
    alternative.insert("capability", JsonValue::string(key));
    alternative.insert("name", JsonValue::string(capability_name_kind(model, key).name));
    out.push_back(JsonValue::object(std::move(alternative)));
  }
  return out;
}

JsonValue needs_json(const std::vector<std::string>& needs) {
  std::vector<JsonValue> items;
  items.reserve(needs.size());
  for (const std::string& need : needs) items.push_back(JsonValue::string(need));
  return JsonValue::array(std::move(items));
}

JsonValue outcome_json(const StatedOutcome& outcome) {
  return JsonValue::string(std::string(stated_outcome_text(outcome)));
}

std::string_view reading_label_text(ReadingLabel label) { return label == ReadingLabel::Form ? "form" : "reader"; }

JsonValue error_reply(const StatedOutcome& outcome, std::string_view message) {
  JsonObject reply;
  reply.insert("outcome", outcome_json(outcome));
  reply.insert("capability", JsonValue());
  reply.insert("inputs", JsonValue::object(JsonObject()));
  reply.insert("target", JsonValue());
  reply.insert("message", JsonValue::string(std::string(message)));
  return JsonValue::object(std::move(reply));
}

JsonValue compose_ask_reply(const EngineModel& model, const Reading& reading, ReadingLabel label,
                            std::vector<JsonValue> alternatives) {
  // The capability's name and kind.
  const NameKind named = capability_name_kind(model, reading.capability);
  const bool formula = named.kind == CapabilityKind::Formula;
  // The request; a later input of the same name replaces the earlier
  // value in its place.
  JsonObject inputs;
  // The same inputs object feeds the request and, moved later, the reply; the move must stay after
  // the request is built, or the request would be read from a moved-from object.
  for (const RequestInput& input : reading.inputs) inputs.insert(input.name, input_value_json(input.value));
  JsonObject request;
  request.insert("key", JsonValue::string(reading.capability));
  request.insert("inputs", JsonValue::object(inputs));
  // Only a formula's request carries the target; a procedure's request has null here even when the
  // reply's own "target" shows one.
  request.insert("target", formula ? text_or_null(reading.target) : JsonValue());
  // The reply: what was read, the request that solves it and how it was read.
  JsonObject reply;
  reply.insert("capability", JsonValue::string(reading.capability));
  reply.insert("name", JsonValue::string(named.name));
  // An unknown key writes "kind" as an empty string rather than null.
  reply.insert("kind", JsonValue::string(named.kind ? std::string(capability_kind_text(*named.kind)) : std::string()));
  reply.insert("inputs", JsonValue::object(std::move(inputs)));
  reply.insert("target", text_or_null(reading.target));
  reply.insert("request", JsonValue::object(std::move(request)));
  reply.insert("reading", JsonValue::string(std::string(reading_label_text(label))));
  if (!alternatives.empty()) reply.insert("alternatives", JsonValue::array(std::move(alternatives)));
  // Incomplete: what is missing, in one message.
  if (!reading.complete()) {
    // With needs {"a", "b"} and unread 2 the parts are "it needs: a, b" and "2 stated value(s)
    // could not be placed", then each doubt, all joined by "; ".
    std::vector<std::string> parts;
    if (!reading.needs.empty()) parts.push_back("it needs: " + join_texts(reading.needs, ", "));
    if (reading.unread > 0) parts.push_back(std::to_string(reading.unread) + " stated value(s) could not be placed");
    for (const std::string& doubt : reading.doubt) parts.push_back(doubt);
    reply.insert("outcome", outcome_json(Outcome::NeedsInput));
    reply.insert("needs", needs_json(reading.needs));
    reply.insert("message", JsonValue::string("This looks like " + named.name +
                                              ", but the question could not be read completely (" +
                                              join_texts(parts, "; ") + "). Check the inputs and solve it from the form."));
    return JsonValue::object(std::move(reply));
  }
  // Complete: solved here; only a formula capability takes the target.
  std::optional<std::string_view> target;
  // A procedure is solved without a target even when the reading names one.
  if (formula && reading.target) target = *reading.target;
  const Answer answer = solve(model, reading.capability, reading.inputs, target);
  reply.insert("outcome", outcome_json(answer.outcome));
  // On success the message is just the capability's name and a full stop; otherwise it is the
  // solver's message.
  reply.insert("message", JsonValue::string(answer.outcome == Outcome::Solved ? named.name + "." : answer.message));
  JsonValue answer_json = reply_json(answer);
  // An answer that `json_writable` rejects is replaced by null, so the outcome and message still
  // reach the caller.
  reply.insert("answer", json_writable(answer_json) ? std::move(answer_json) : JsonValue());
  return JsonValue::object(std::move(reply));
}

// Returns the inputs by value, so the caller gets its own vector and the argument is left as it
// was.
std::vector<RequestInput> clone_request_inputs(const std::vector<RequestInput>& inputs) { return inputs; }

}  // namespace merido
