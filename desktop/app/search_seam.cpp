/*
 * Turns the engine's JSON search hits into display rows and remembers the rows of the last query
 * and limit. search_view checks that cache under its mutex, then parses engine_search output,
 * builds each row with make_search_row, sorts the rows, cuts them to the limit and stores them.
 * read_question hands any non-blank question to search_view for six rows.
 */
#include "desktop/app/search_seam.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "desktop/data/catalogue.hpp"
#include "engine/base/json.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

namespace {

// Advances one UTF-8 character at a time through utf8_next, so start only ever lands after a whole
// white-space character.
std::string_view trim_start(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t pos = start;
    if (!is_white_space(utf8_next(text, pos))) break;
    start = pos;
  }
  return text.substr(start);
}

// Gives an empty view when the member is missing or not a string; the view points into the JSON
// value and lives no longer than it.
std::string_view text_member(const JsonValue& object, std::string_view name) {
  const JsonValue* member = object.get(name);
  return member != nullptr && member->is_string() ? std::string_view(member->as_string()) : std::string_view();
}

struct SearchCache {
  std::mutex lock;
  std::string query;
  std::size_t limit = 0;
  std::vector<SearchRow> rows;
  bool filled = false;
};

SearchCache& search_cache() {
  static SearchCache cache;
  return cache;
}

}  // namespace

SearchRow make_search_row(std::string_view model_id, std::string_view key, std::string_view name, float score,
                          std::string_view topic) {
  SearchRow row;
  row.key = std::string(key);
  // The model_id argument only picks the index model for title and topic; the row's own id is
  // kServedModelId.
  row.model_id = kServedModelId;
  row.score = score;
  const IndexModel* model = find_index_model(model_id);
  row.model = model != nullptr ? model->display : std::string(model_id);
  std::optional<IndexCapability> found;
  if (model != nullptr) found = find_index_capability(*model, key);
  if (found) {
    row.title = found->cap->title;
    row.topic = found->topic->name;
  } else {
    // With no index entry, a hit with key "k" and no name gets the title "k".
    row.title = std::string(name.empty() ? key : name);
    row.topic = std::string(topic);
  }
  return row;
}

std::vector<SearchRow> search_view(std::string_view text, std::size_t limit) {
  if (trim_white_space(text).empty()) return {};
  // Only leading white space is dropped, so "ab " and "ab" are different cache keys.
  const std::string_view query = trim_start(text);
  SearchCache& cache = search_cache();
  {
    std::lock_guard<std::mutex> guard(cache.lock);
    // The lock is not held across the engine call; two callers may both search, and the last one
    // to store wins.
    if (cache.filled && cache.query == query && cache.limit == limit) return cache.rows;
  }
  std::vector<SearchRow> rows;
  Result<JsonValue, ErrorText> hits = json_parse(engine_search(query, limit));
  if (hits.has_value() && hits.value().is_array()) {
    for (const JsonValue& hit : hits.value().as_array()) {
      const JsonValue* key = hit.get("key");
      if (key == nullptr || !key->is_string()) continue;
      float score = 0.0f;
      if (const JsonValue* s = hit.get("score"); s != nullptr && s->is_number()) {
        const double v = std::strtod(s->number_text().c_str(), nullptr);
        if (std::isfinite(v)) score = static_cast<float>(v);
      }
      rows.push_back(make_search_row(kServedModelId, key->as_string(), text_member(hit, "name"), score,
                                     text_member(hit, "topic")));
    }
  }
  // Highest score first, ties by key: (0.9,"b"), (0.9,"a"), (0.5,"c") sort as a, b, c.
  std::stable_sort(rows.begin(), rows.end(), [](const SearchRow& a, const SearchRow& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.key < b.key;
  });
  if (rows.size() > limit) rows.resize(limit);
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.query = std::string(query);
  cache.limit = limit;
  cache.rows = rows;
  cache.filled = true;
  return rows;
}

QuestionResult read_question(std::string_view question) {
  const std::string_view trimmed = trim_white_space(question);
  // A blank question gets the prompt with no rows and runs no search.
  if (trimmed.empty()) return QuestionNotRead{"Type a question, e.g. one of the worked examples.", {}};
  return QuestionNotRead{
      "No model reads this question. Try other words, use a worked example's wording, or search on the left.",
      search_view(trimmed, 6)};
}

}  // namespace merido
