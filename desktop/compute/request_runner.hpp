// The request runner: one filled capability form answered on the calling
// thread, and the desktop's reading of the answer.
//
// The runner writes the engine request as compact JSON text (every input a
// string, blank values and the target field left out), reads it back as the
// engine's front door does, solves, writes the reply as JSON text and reads
// that back into the rows, heading, assumptions and explanation that the
// answer view shows. It never fails: every failure is an outcome code. A
// solved answer is kept in the thread's answer slot (with the work its solve
// took) for the figure request that follows on the same thread; any other
// outcome empties the slot. Nothing else is kept between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/data/catalogue.hpp"
#include "desktop/data/forms.hpp"
#include "engine/base/json.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/pack.hpp"

namespace merido {

struct ValueRow {
  std::string name;
  std::string label;      // what the value means; may be empty
  std::string text;       // the short text of the value
  std::string full_text;  // every digit
  std::string unit;       // empty when the unit is "1"
};

// Two outcomes that the answer view titles although the engine emits neither
// today.
enum class TitledOutcome : std::uint8_t { NoSolution, MissingInput };
// The outcome of an answer as the desktop reads it from the engine's reply.
using AnswerOutcome = std::variant<Outcome, TitledOutcome>;

// "SOLVED", ..., "INTERNAL_ERROR", "NO_SOLUTION", "MISSING_INPUT".
std::string_view answer_outcome_text(AnswerOutcome outcome);
// The outcome a reply's text names; any other text reads as an internal error,
// as a reply without an outcome does.
AnswerOutcome answer_outcome_from_text(std::string_view text);

struct AnswerView {
  AnswerOutcome outcome = Outcome::InternalError;  // InternalError when the reply names none
  std::string message;
  std::vector<ValueRow> rows;
  std::string heading;  // the capability name, with ": {equation}" when it differs
  std::vector<std::string> assumptions;
  std::optional<std::string> explanation;
  double elapsed_ms = 0.0;  // from the written request to the written reply
  bool solved = false;
  std::string request_text;  // the engine request, reused by the figure request
};

// The value of one input as the explanation reads it, from its trimmed text:
// a JSON boolean for true/false in any case in a boolean field; a whole
// number without leading zeros (keeping a minus sign, so "-0" stays minus
// zero); another finite decimal number as its shortest text; else the text.
JsonValue explanation_input_value(InputType kind, std::string_view trimmed_value);

// The engine request of a form: {"key", "inputs", "target"} as compact JSON.
std::string engine_request_text(const CapabilityForm& form);

// The view of an engine reply (a JSON value; anything but an object reads as
// a reply without members) for the request of `form`: outcome, message and,
// when solved, rows, heading, assumptions and explanation. The request text
// and the time are left empty.
AnswerView answer_view(const JsonValue& reply, const ModelDescriptor& descriptor, const CapabilityForm& form);

// Solves the engine request `request` (a JSON value) against `model` on the
// calling thread and keeps a solved answer in the thread's answer slot with
// the work its solve took; any other outcome empties the slot. The reply text.
std::string solve_and_keep(const EngineModel& model, const JsonValue& request);

// Answers `form` against `model`, reading labels, outputs and explanation
// templates from `descriptor`.
AnswerView run_request(const EngineModel& model, const ModelDescriptor& descriptor, const CapabilityForm& form);

// The same against a served model: its engine model (initialised on first
// use) and its descriptor.
AnswerView run_request(const ModelEntry& entry, const CapabilityForm& form);

}  // namespace merido
