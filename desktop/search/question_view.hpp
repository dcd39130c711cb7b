// The question view: a question typed in words, read for the desktop.
//
// `read_question` hands the trimmed question to the engine's question reader
// and turns its JSON reply into either a reading of one capability (its row
// with the search score of the question, the inputs as texts for the form's
// value and unit boxes, at most six other capabilities, the outcome, message,
// what is missing, the target, and whether the reply carried an answer) or a
// message with at most six rows to pick from instead. A blank question is
// answered without asking the reader. A reply that reads nothing shows its
// own message only when it is ambiguous; otherwise the fixed not-read message
// with the reply's alternatives or, without them, the closest search rows.
// Nothing fails towards the caller: whatever the reply lacks falls back to
// empty texts, no inputs, score 0 or no rows. No state of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/search/search_view.hpp"
#include "engine/base/json.hpp"
#include "engine/core/answer.hpp"

namespace merido {

// One input of a reading, as the form's value and unit boxes take it.
struct ReadInput {
  std::string name;
  std::string value;
  std::string unit;  // often empty
};

// The question was read as one capability.
struct QuestionRead {
  SearchRow row;
  std::vector<ReadInput> inputs;
  std::vector<SearchRow> alternatives;  // at most 6, score 0
  StatedOutcome outcome = std::string();  // the reply's; empty text when it names none
  std::string message;
  std::vector<std::string> needs;
  std::optional<std::string> target;
  bool answered = false;  // an answer came with the reply and it is not ambiguous
};

// Nothing was read.
struct QuestionNotRead {
  std::string message;  // never empty
  std::vector<SearchRow> rows;  // at most 6
};

using QuestionResult = std::variant<QuestionRead, QuestionNotRead>;

inline constexpr std::string_view kBlankQuestionMessage = "Type a question, e.g. one of the worked examples.";
inline constexpr std::string_view kNotReadMessage =
    "No model reads this question. Try other words, use a worked example's wording, or search on the left.";

// The engine's question reader as the view calls it: the reply to a trimmed
// question.
using AskFunction = std::function<JsonValue(std::string_view question)>;

// The geometry model's question reader (the model is loaded first).
JsonValue engine_ask(std::string_view question);

// The value and unit texts of one input's JSON value: a number's own text,
// "true"/"false", a list of plain values joined by ", ", a text split into a
// leading number and the unit after a blank, anything else as compact JSON.
ReadInput read_input(std::string name, const JsonValue& value);

// The engine calls of one reading, replaceable so that fixtures can stand in.
struct QuestionServices {
  AskFunction ask = engine_ask;
  SearchFunction search = engine_search;  // the reading's score (limit 20) and the rows (through the view)
  SearchCache* cache = nullptr;           // the view's cache; null for the process's
};

QuestionResult read_question(std::string_view question, const QuestionServices& services);
QuestionResult read_question(std::string_view question);

}  // namespace merido
