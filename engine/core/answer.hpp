// The engine's answer to one request, its outcome codes, and the constructors
// that every refusal and every result goes through.
//
// An answer is built once by one constructor and then only moved or copied; it
// owns all its texts, lists and JSON values and holds no runtime value, so it may
// cross threads. `request_key` names a request so that an answer computed for it
// can be found again in the per-thread answer slot.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/expr.hpp"
#include "engine/base/json.hpp"
#include "engine/core/pack.hpp"

namespace merido {

// The outcome of a request. Held as this enum everywhere inside the program
// and written as its text ("SOLVED", "NEEDS_INPUT", ...) only where a reply or
// report is written.
enum class Outcome : std::uint8_t {
  Solved,
  NeedsInput,
  InvalidInput,
  OutOfScope,
  UnrecognizedFormat,
  Ambiguous,
  InternalError,
};

// "SOLVED", "NEEDS_INPUT", "INVALID_INPUT", "OUT_OF_SCOPE",
// "UNRECOGNIZED_FORMAT", "AMBIGUOUS", "INTERNAL_ERROR".
std::string_view outcome_text(Outcome outcome);
// The outcome a text names, exactly as outcome_text writes it; none otherwise.
std::optional<Outcome> outcome_from_text(std::string_view text);

// An outcome as a model's data or a reply states it: one of the engine's codes,
// or a text outside that set kept as written (a documented question may name an
// outcome of its own; empty when it names none).
using StatedOutcome = std::variant<Outcome, std::string>;
// The engine's code when `text` names one, else the text itself.
StatedOutcome stated_outcome(std::string_view text);
// The code's text, or the text as stated.
std::string_view stated_outcome_text(const StatedOutcome& outcome);
// Whether `outcome` is the engine's code `code`.
inline bool is_outcome(const StatedOutcome& outcome, Outcome code) {
  const Outcome* held = std::get_if<Outcome>(&outcome);
  return held != nullptr && *held == code;
}

// A computed result passes its check when the residual is at most this (a NaN
// residual never does).
inline constexpr double kResidualThreshold = 1e-9;

// A computed output: the output's symbol, the value as the procedure returned
// it, and the unit of its kind.
struct AnswerValue {
  std::string name;
  JsonValue value;
  std::string unit;
};

// An input as bound: a number input has its SI value and an empty text; a text
// input has NaN and its text.
struct InputRecord {
  std::string name;
  std::string unit;
  double value = 0.0;
  std::string text;
};

// (symbol, SI value) of the number inputs, in the order they were first given.
using SiValues = std::vector<std::pair<std::string, double>>;

// Symbol -> text of the inputs bound to a text.
using TextInputs = std::map<std::string, std::string, std::less<>>;

// Fields in their fixed order; a default-constructed Answer is the empty answer.
struct Answer {
  std::optional<double> value;  // the primary output, only for a passed result
  Outcome outcome = Outcome::InternalError;  // the empty answer reports nothing as solved
  std::string message;  // empty for a passed result
  SiValues si;
  std::vector<AnswerValue> values;  // in the order the procedure returned them
  std::string phrase;
  std::vector<std::string> assumptions;
  std::string name;
  std::string equation;
  std::vector<InputRecord> input_records;
  std::optional<std::string> unit;
  std::optional<std::string> solved_for;
  std::optional<std::string> target;
  // The work steps of the runtime that its solve took (the counter's
  // difference, wrapping like the counter); no part of the reply.
  std::uint64_t work = 0;
};

Answer outcome_answer(Outcome outcome, std::string_view message);

// INVALID_INPUT "{name}: {reason}." for a refusal that concerns the capability.
Answer invalid_input_answer(const Capability& capability, const SiValues& si,
                            std::string_view reason);

Answer internal_error_answer();

// The unit of a quantity of `kind`: empty for "number" whatever the model says,
// else the model's unit of that kind, empty when the model has no such kind.
std::string default_unit_of_kind(const EngineModel& model, std::string_view kind);

// The dispatcher's outputs in order, each with the unit of the kind of the
// capability's output spec of the same symbol.
std::vector<AnswerValue> collect_outputs(std::vector<ProcedureOutput> outputs,
                                         const Capability& capability,
                                         const EngineModel& model);

// The last step of the procedure path: SOLVED with the primary value when the
// residual passes and every output can be shown (each number inside the values
// a finite double, a primary that is not of the kind "text" not null), else
// INTERNAL_ERROR without value and values; the describing fields and the input
// records either way.
Answer finish_answer(const Capability& capability, std::vector<AnswerValue> values, SiValues si, const std::vector<std::string>& given_names,
                     const FormulaBindings& numbers, const TextInputs& texts, double residual,
                     const EngineModel& model);

// The answer as one JSON object, members in this order: "outcome", "message",
// "value" (the shortest text that reads back as the same float; null when
// absent or not finite), "unit" (null when absent), then
// "solved_for", "si", "values", "target", "phrase", "assumptions", "name",
// "equation", each only when present or not empty. The question reader builds
// its reply on it; the request runner writes the same text straight from the
// answer (append_reply_text).
JsonValue reply_json(const Answer& answer);

// Whether every key and string inside `value` is valid UTF-8, so that the
// value can be written as JSON text.
bool json_writable(const JsonValue& value);

// The text of json_write(reply_json(answer)) appended to `out`, written
// straight from the answer; false, with `out` as it was, when the reply
// cannot be written (json_writable). The reply path of every request. With
// the capability that answered, its reply_description is written in place of
// the describing fields when they are its own.
bool append_reply_text(std::string& out, const Answer& answer, const Capability* capability = nullptr);

// The capability's reply_description: the "phrase" (its first output's
// meaning), "assumptions", "name" and "equation" (its method) members as
// append_reply_text writes them after "target", each only when not empty;
// empty when a text is not valid UTF-8.
std::string describing_reply_text(const Capability& capability);

// A finite double as the engine's JSON writes it (the shortest digits, minus
// zero as 0.0); null when it is not finite.
JsonValue float_json(double x);

// The compact JSON text of [key, inputs, target] of a request (a missing member
// or a request that is not an object counts as null); empty when a text of the
// request is not valid UTF-8 and so cannot be written.
std::string request_key(const JsonValue& request);

// An answer together with the work units (the thread's work count after its
// solve minus before it) that its solve took.
struct CachedAnswer {
  Answer answer;
  std::uint64_t work = 0;
};

// The calling thread's slot: at most one (request key, answer, work) entry,
// released when the thread ends. Nothing here is shared between threads.
void store_thread_answer(std::string key, Answer answer, std::uint64_t work = 0);
// A copy of the kept answer and its work when its key equals `key`.
std::optional<CachedAnswer> thread_answer_for(std::string_view key);
void clear_thread_answer();

}  // namespace merido
