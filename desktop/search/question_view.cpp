/*
 * Turns a typed question into either a reading of one capability or a list of rows to choose from.
 * read_question trims the question and passes it to the ask service. A reply that names a
 * capability goes through reading, which gathers its scored row, inputs, target, alternatives,
 * outcome, answered flag, message and needs. Any other reply becomes a QuestionNotRead holding the
 * reply's alternatives, or search results when it lists none, capped at six rows, and a message.
 * read_input flattens each JSON input into a value text and a unit, splitting a string such as "3
 * kg".
 */
#include "desktop/search/question_view.hpp"

#include <algorithm>
#include <utility>

#include "desktop/data/catalogue.hpp"
#include "engine/base/ascii.hpp"
#include "engine/base/utf8.hpp"
#include "engine/ask/ask.hpp"
#include "geometry/model/model.hpp"

namespace merido {

namespace {

// Caps both the alternatives of a reading and the rows of a question that is not read.
constexpr std::size_t kRowLimit = 6;
// How many hits reading_score asks for; a capability ranked below them scores 0.
constexpr std::size_t kScoreSearchLimit = 20;

// The length of the number that opens `t`: a sign, digits and points, then an
// exponent only after a digit or point and only with a digit of its own.
// Zero when that number holds no digit.
std::size_t number_part_length(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t body = i;
  bool digit = false;
  while (i < t.size() && (is_ascii_digit(t[i]) || t[i] == '.')) {
    digit = digit || is_ascii_digit(t[i]);
    ++i;
  }
  // A lone sign or a run of points, such as "-.", gives 0, so split_text keeps the text whole.
  if (!digit) return 0;
  // An exponent counts only with a digit of its own: "1e5" gives 3, while "1e" gives 1 and leaves
  // the "e" to the unit.
  if (i > body && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    if (j < t.size() && is_ascii_digit(t[j])) {
      while (j < t.size() && is_ascii_digit(t[j])) ++j;
      i = j;
    }
  }
  return i;
}

// A text input: "3 kg" as 3 and kg; anything that is not a number, a blank
// and a unit stays whole.
ReadInput split_text(std::string name, std::string_view text) {
  const std::string_view t = trim_white_space(text);
  const std::size_t n = number_part_length(t);
  // A bare number such as "3" has n equal to the size and falls through to the whole-text return
  // with an empty unit.
  if (n > 0 && n < t.size()) {
    std::size_t after = n;
    // The character just after the number must be white space: "3 kg" gives "3" and "kg", but
    // "3kg" stays whole as the value.
    const bool blank_follows = is_white_space(utf8_next(t, after));
    const std::string_view unit = trim_white_space(t.substr(n));
    if (blank_follows && !unit.empty()) return {std::move(name), std::string(t.substr(0, n)), std::string(unit)};
  }
  return {std::move(name), std::string(t), ""};
}

// The values read_input may join into one comma list; an array that holds any array or object is
// written as JSON instead.
bool is_plain(const JsonValue& value) {
  return value.is_null() || value.is_bool() || value.is_number() || value.is_string();
}

// The rows of a reply's "alternatives" whose "capability" is text, in order.
std::vector<SearchRow> alternative_rows(const JsonValue& reply) {
  std::vector<SearchRow> rows;
  const JsonValue* alternatives = reply.get("alternatives");
  if (alternatives == nullptr || !alternatives->is_array()) return rows;
  for (const JsonValue& element : alternatives->as_array()) {
    const JsonValue* capability = element.get("capability");
    if (capability == nullptr || !capability->is_string()) continue;
    // Every row gets kServedModelId and a score of 0; only reading_score gives the main row a
    // score.
    rows.push_back(make_search_row(kServedModelId, capability->as_string(), string_or_empty(element.get("name")), 0.0f,
                                   ""));
  }
  return rows;
}

bool same_capability(const SearchRow& a, const SearchRow& b) { return is_row_of(a, b.model_id, b.key); }

// The score of `capability` among the first 20 hits of the question.
float reading_score(std::string_view question, const std::string& capability, const SearchFunction& search) {
  // The first hit with the key decides; a reply that does not parse or is not an array scores 0,
  // as does a matching hit whose score is not a number.
  auto hits = json_parse(search(question, kScoreSearchLimit));
  if (hits.is_error() || !hits.value().is_array()) return 0.0f;
  for (const JsonValue& hit : hits.value().as_array()) {
    const JsonValue* key = hit.get("key");
    if (key == nullptr || !key->is_string() || key->as_string() != capability) continue;
    const JsonValue* score = hit.get("score");
    if (score == nullptr || !score->is_number()) return 0.0f;
    return static_cast<float>(score->number_as_f64().value_or(0.0));
  }
  return 0.0f;
}

QuestionRead reading(std::string_view question, const JsonValue& reply, const std::string& capability,
                     const QuestionServices& services) {
  QuestionRead read;
  read.row = make_search_row(kServedModelId, capability, string_or_empty(reply.get("name")),
                             reading_score(question, capability, services.search), "");

  const JsonValue* request = reply.get("request");
  const JsonValue* inputs = request != nullptr ? request->get("inputs") : nullptr;
  // Inputs come from request.inputs when that is an object, otherwise from the reply's own inputs;
  // when neither is an object the list stays empty.
  if (inputs == nullptr || !inputs->is_object()) inputs = reply.get("inputs");
  if (inputs != nullptr && inputs->is_object()) {
    for (const auto& [name, value] : inputs->as_object()) read.inputs.push_back(read_input(name, value));
  }
  // The target is read only from the request, never from the reply itself.
  if (const JsonValue* target = request != nullptr ? request->get("target") : nullptr;
      target != nullptr && target->is_string()) {
    read.target = target->as_string();
  }

  // The reading's own capability and later duplicates are dropped before the cap, so up to six
  // distinct other rows remain, each in the first position it appeared.
  for (SearchRow& row : alternative_rows(reply)) {
    if (same_capability(row, read.row)) continue;
    const bool listed = std::any_of(read.alternatives.begin(), read.alternatives.end(),
                                    [&](const SearchRow& kept) { return same_capability(kept, row); });
    if (!listed) read.alternatives.push_back(std::move(row));
  }
  if (read.alternatives.size() > kRowLimit) read.alternatives.resize(kRowLimit);

  read.outcome = stated_outcome(string_or_empty(reply.get("outcome")));
  const JsonValue* answer = reply.get("answer");
  // An ambiguous outcome never counts as answered, even with an answer present; a missing or null
  // answer does not count either.
  read.answered = !is_outcome(read.outcome, Outcome::Ambiguous) && answer != nullptr && !answer->is_null();
  read.message = string_or_empty(reply.get("message"));
  if (const JsonValue* needs = reply.get("needs"); needs != nullptr && needs->is_array()) {
    for (const JsonValue& need : needs->as_array()) {
      // Needs that are not strings are skipped.
      if (need.is_string()) read.needs.push_back(need.as_string());
    }
  }
  return read;
}

}  // namespace

// Only a string can yield a unit. An array of plain values joins with ", ", a string element as
// its text and any other as json_write gives it; an object or a nested array becomes its
// json_write text.
ReadInput read_input(std::string name, const JsonValue& value) {
  if (value.is_null()) return {std::move(name), "", ""};
  if (value.is_bool()) return {std::move(name), value.as_bool() ? "true" : "false", ""};
  if (value.is_number()) return {std::move(name), value.number_text(), ""};
  if (value.is_string()) return split_text(std::move(name), value.as_string());
  if (value.is_array() && std::all_of(value.as_array().begin(), value.as_array().end(), is_plain)) {
    const std::vector<JsonValue>& elements = value.as_array();
    std::string joined;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) joined += ", ";
      joined += elements[i].is_string() ? elements[i].as_string() : json_write(elements[i]);
    }
    return {std::move(name), std::move(joined), ""};
  }
  return {std::move(name), json_write(value), ""};
}

JsonValue engine_ask(std::string_view question) { return ask(geometry_model(), question); }

QuestionResult read_question(std::string_view question, const QuestionServices& services) {
  const std::string_view trimmed = trim_white_space(question);
  // A question of only white space never reaches the ask service.
  if (trimmed.empty()) return QuestionNotRead{std::string(kBlankQuestionMessage), {}};
  // The trimmed text is what is asked, scored and searched.
  const JsonValue reply = services.ask(trimmed);

  // A string capability alone makes the reply a reading, whatever its outcome says.
  if (const JsonValue* capability = reply.get("capability"); capability != nullptr && capability->is_string()) {
    return reading(trimmed, reply, capability->as_string(), services);
  }

  QuestionNotRead not_read;
  not_read.rows = alternative_rows(reply);
  const JsonValue* outcome = reply.get("outcome");
  const JsonValue* message = reply.get("message");
  // The reply's message is kept only for an ambiguous outcome; in every other case kNotReadMessage
  // fills it at the end.
  const bool ambiguous = outcome != nullptr && outcome->is_string() &&
                         is_outcome(stated_outcome(outcome->as_string()), Outcome::Ambiguous);
  if (ambiguous && message != nullptr && message->is_string()) {
    not_read.message = message->as_string();
  }
  // Searches only when the reply gave no row, using the services' cache when set and
  // search_cache() otherwise.
  if (not_read.rows.empty()) {
    not_read.rows = search_view(trimmed, kRowLimit, services.cache != nullptr ? *services.cache : search_cache(),
                                services.search);
  }
  // Rows taken from the reply are capped here but not deduplicated.
  if (not_read.rows.size() > kRowLimit) not_read.rows.resize(kRowLimit);
  if (not_read.message.empty()) not_read.message = std::string(kNotReadMessage);
  return not_read;
}

QuestionResult read_question(std::string_view question) { return read_question(question, QuestionServices{}); }

}  // namespace merido
