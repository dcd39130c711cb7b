// SEAM, to be replaced by the search view and the question view of
// desktop/search once they are built: the rows that the side panel and the
// question banner show, and a question reading that reads nothing yet.
//
// `search_view` asks the engine's capability search and dresses each hit with
// the title and topic of the built-in index, best score first (then key);
// the last query and its rows are kept, since the side panel asks on every
// frame. `read_question` gives "Type a question, e.g. one of the worked
// examples." for a blank question and otherwise, until the question reader is
// in the program, the fixed not-read message with the closest six rows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace merido {

struct SearchRow {
  std::string key;
  std::string title;
  std::string topic;
  std::string model;      // display name of the row's model
  std::string_view model_id;  // the served model's constant id
  float score = 0.0f;
};

SearchRow make_search_row(std::string_view model_id, std::string_view key, std::string_view name, float score,
                          std::string_view topic);

std::vector<SearchRow> search_view(std::string_view text, std::size_t limit);

struct ReadInput {
  std::string name;
  std::string value;
  std::string unit;
};

struct QuestionRead {
  SearchRow row;
  std::vector<ReadInput> inputs;
  std::vector<SearchRow> alternatives;
  std::string outcome;
  std::string message;
  std::vector<std::string> needs;
  std::optional<std::string> target;
  bool answered = false;
};

struct QuestionNotRead {
  std::string message;
  std::vector<SearchRow> rows;
};

using QuestionResult = std::variant<QuestionRead, QuestionNotRead>;

QuestionResult read_question(std::string_view question);

// The engine's search hits for `text` (JSON text), over the geometry model.
std::string engine_search(std::string_view text, std::size_t limit);

}  // namespace merido
