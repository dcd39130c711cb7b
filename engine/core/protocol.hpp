// The engine's request and reply texts.
//
// A request is one compact JSON object {"key", "inputs", "target"} whose inputs
// map each name to a value (the desktop sends every value as a string). A reply
// is one compact JSON object with "outcome", "message", "value" and "unit",
// followed by the optional members that the answer carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/core/coerce.hpp"
#include "engine/base/json.hpp"
#include "engine/core/pack.hpp"

namespace merido {

struct EngineRequest {
  std::string key;
  std::vector<RequestInput> inputs;
  std::optional<std::string> target;
};

// The request as the engine reads it: "inputs" as an object gives one input per
// member, as a list one per [name, value] element; the key is "" and the target
// none when missing or not strings.
EngineRequest read_engine_request(const JsonValue& request);

// The common request read straight from its text: one object of distinct
// members "key" (a string), "target" (a string or null) and "inputs" (an object
// of distinct names whose values are strings or numbers), its strings
// printable ASCII without escapes, JSON white space between the tokens. The
// same request as read_engine_request makes of the parsed text; none for any
// other text, which the caller parses whole.
std::optional<EngineRequest> read_common_request(std::string_view request_text);

// Solves a parsed request as `read_engine_request` reads it.
Answer solve_engine_request(const EngineModel& model, const JsonValue& request);

// The compact text of the reply (`reply_json`, engine/core/answer.hpp). An
// answer that cannot be written, such as one with a text that is not valid
// UTF-8, is a fault of the engine: its reply is the internal error's
// (`internal_error_answer`), outcome and message, which always can be.
std::string write_reply(const Answer& answer);

// The reply to a request text that is not JSON.
std::string unrecognized_request_reply(std::string_view reader_error);

// One request text answered end to end: read, solve against `model`, reply.
std::string answer_request_text(const EngineModel& model, std::string_view request_text);

// The same reply appended to `out` (the internal error's for an answer that
// cannot be written, as write_reply), so that a caller answering many requests
// writes them all into one buffer. Gives the work steps of its solve
// (Answer::work); 0 for a text that is not JSON, which is not solved.
std::uint64_t append_request_reply(std::string& out, const EngineModel& model, std::string_view request_text);

}  // namespace merido
