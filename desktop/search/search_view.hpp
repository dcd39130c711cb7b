// The search view: a typed query as the ordered rows that the side panel shows.
//
// The view asks the engine's capability search, reads the hits out of its JSON
// text, titles each one from the built-in index of models, orders the rows
// (score, higher first; then model id; then key, byte by byte; stable) and
// keeps the first `limit`. Leading white space is not part of a query but
// trailing white space is, since the search reads the last word as a prefix
// only while the text does not end in white space. The last query, its limit
// and its rows are kept in a one-entry cache, because the side panel asks
// again on every frame; the cache's lock is never held during a search, so two
// threads may compute one query at once (the later store wins). A search
// answer that is not sound gives fewer rows or scores of 0, never an error.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merido {

struct SearchRow {
  std::string key;
  std::string title;
  std::string topic;           // may be empty
  std::string model;           // the display name of the row's model
  std::string_view model_id;   // the served model's constant id, never copied
  float score = 0.0f;          // 0 when the hit gives none
};

// One row for a capability of the model `model_id` (a constant text that
// outlives the row): title and topic from the built-in index when it lists
// the key, else the name (the key when the name is empty) and `topic`.
SearchRow make_search_row(std::string_view model_id, std::string_view key, std::string_view name, float score,
                          std::string_view topic);

// Whether `row` is the capability `key` of the model `model_id`.
inline bool is_row_of(const SearchRow& row, std::string_view model_id, std::string_view key) {
  return row.model_id == model_id && row.key == key;
}

// The engine search as the views call it: the hits of `text` as JSON text.
using SearchFunction = std::function<std::string(std::string_view text, std::size_t limit)>;

// The geometry model's capability search (the model is loaded first).
std::string engine_search(std::string_view text, std::size_t limit);

// The one-entry cache of the view.
class SearchCache {
 public:
  // The rows kept for exactly this query and limit; none otherwise.
  std::optional<std::vector<SearchRow>> find(std::string_view query, std::size_t limit);
  // Replaces the entry.
  void store(std::string_view query, std::size_t limit, const std::vector<SearchRow>& rows);
  // Whether the cache's lock is free now (for tests, from another thread).
  bool lock_is_free();

 private:
  std::mutex mutex_;
  bool filled_ = false;
  std::string query_;
  std::size_t limit_ = 0;
  std::vector<SearchRow> rows_;
};

// The process's cache.
SearchCache& search_cache();

// The rows of the hits in `hits_json` (the search's answer), ordered and cut
// to `limit`.
std::vector<SearchRow> search_rows(std::string_view hits_json, std::size_t limit);

// At most `limit` rows for `text`: none for a text of white space only
// (without touching the cache).
std::vector<SearchRow> search_view(std::string_view text, std::size_t limit, SearchCache& cache,
                                   const SearchFunction& search);
std::vector<SearchRow> search_view(std::string_view text, std::size_t limit);

// The leading white space (Unicode White_Space) removed.
std::string_view trim_leading_white_space(std::string_view text);

}  // namespace merido
