// The engine's one entry for answering a request, and its procedure path.
//
// `solve` looks the key up among the model's procedures first, then among its
// relations; every refusal is an Answer with an outcome and a message, never a
// failure. Everything a call works on is its own: any number of threads may
// solve at once against the shared read-only model.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/pack.hpp"

namespace merido {

// Answers one request: a capability key, the inputs in request order and an
// optional target (used by relations; a procedure always solves for its
// primary output). The answer carries the work steps the call took.
Answer solve(const EngineModel& model, std::string_view key, const std::vector<RequestInput>& inputs,
             std::optional<std::string_view> target);

// `solve` of a key that names `procedure`, the first of the model's procedures
// with that key (find_procedure): the same answer and work steps, for a caller
// that has already found the capability and keeps it for the reply.
Answer solve_found_procedure(const EngineModel& model, const Capability& procedure,
                             const std::vector<RequestInput>& inputs);

// The procedure path: binds the inputs to the capability's input specs, reports
// what is missing, checks the conditions, and computes through the model's
// dispatcher (native capabilities) or the outputs' expressions.
Answer solve_procedure(const EngineModel& model, std::string_view key, const std::vector<RequestInput>& inputs);

// A plain number input read without units: an Int or Float as it is, a JSON
// bool as 1 or 0, a text with white space removed and read as a decimal or as
// a quotient "a/b". Nothing when the value is not such a number.
std::optional<double> read_plain_number(const InputValue& v);

}  // namespace merido
