/*
 * Holds the engine's front door: it reads a request value into a key, a target and inputs, solves
 * it, and writes replies as JSON text. solve_engine_request and answer_request_text both go
 * through read_engine_request. A request that is not an object, or that lacks members, therefore
 * reaches solve with an empty key and no inputs instead of failing.
 */
#include "desktop/compute/runner.hpp"

#include <cmath>
#include <utility>

#include "engine/core/solve.hpp"
#include "engine/runtime/pyjson.hpp"

namespace merido {

JsonValue float_json(double x) {
  // A non-finite double, or text that does not read back as a number, becomes null.
  if (!std::isfinite(x)) return JsonValue();
  auto number = JsonValue::number_from_text(json_float_text(x));
  return number ? std::move(*number) : JsonValue();
}

EngineRequest read_engine_request(const JsonValue& request) {
  EngineRequest out;
  // Anything but an object gives the empty request.
  if (!request.is_object()) return out;
  if (const JsonValue* key = request.get("key"); key && key->is_string()) out.key = key->as_string();
  if (const JsonValue* target = request.get("target"); target && target->is_string()) {
    out.target = target->as_string();
  }
  const JsonValue* inputs = request.get("inputs");
  if (inputs == nullptr) return out;
  if (inputs->is_object()) {
    // Inputs are taken by name from an object, or from an array of [name, value] pairs.
    for (const auto& [name, value] : inputs->as_object()) out.inputs.push_back({name, input_from_json(value)});
  } else if (inputs->is_array()) {
    for (const JsonValue& element : inputs->as_array()) {
      // A pair that is malformed or short still adds an input, with an empty name or a null value.
      RequestInput input{"", input_from_json(JsonValue())};
      if (element.is_array()) {
        const auto& pair = element.as_array();
        if (!pair.empty() && pair[0].is_string()) input.name = pair[0].as_string();
        if (pair.size() > 1) input.value = input_from_json(pair[1]);
      }
      out.inputs.push_back(std::move(input));
    }
  }
  return out;
}

std::string write_reply(const Answer& answer) {
  const JsonValue reply = reply_json(answer);
  // A reply that cannot be written becomes the empty string.
  if (!json_writable(reply)) return "";
  return json_write(reply);
}

std::string unrecognized_request_reply(std::string_view reader_error) {
  JsonObject reply;
  reply.insert("outcome", JsonValue::string(std::string(outcome_text(Outcome::UnrecognizedFormat))));
  std::string message = "not a JSON request: ";
  message += reader_error;
  reply.insert("message", JsonValue::string(std::move(message)));
  return json_write(JsonValue::object(std::move(reply)));
}

Answer solve_engine_request(const EngineModel& model, const JsonValue& request) {
  const EngineRequest read = read_engine_request(request);
  std::optional<std::string_view> target;
  // The view points into read, which lives until solve returns.
  if (read.target) target = *read.target;
  return solve(model, read.key, read.inputs, target);
}

std::string answer_request_text(const EngineModel& model, std::string_view request_text) {
  EngineRequest request;
  {
    // The parsed text goes before the request is solved: for a long point
    // list it is a copy of the whole request.
    auto parsed = json_parse(request_text);
    if (parsed.is_error()) return unrecognized_request_reply(parsed.error().text);
    request = read_engine_request(parsed.value());
  }
  std::optional<std::string_view> target;
  // The view points into request, which outlives the solve call.
  if (request.target) target = *request.target;
  return write_reply(solve(model, request.key, request.inputs, target));
}

}  // namespace merido
