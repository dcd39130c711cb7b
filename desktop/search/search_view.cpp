/*
 * Turns a typed query into the ordered rows of the side panel. `search_view` drops blank text
 * before anything else, strips only leading white space, and looks the query up in a one-entry
 * cache. On a miss it calls the search function with the cache lock released, parses the JSON hits
 * with `search_rows`, and stores the result. `search_rows` builds each row with `make_search_row`,
 * which titles the row from the built-in index or from the hit itself, then sorts the rows and
 * cuts them to the limit.
 */
#include "desktop/search/search_view.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

#include "desktop/data/catalogue.hpp"
#include "engine/base/json.hpp"
#include "engine/base/utf8.hpp"
#include "engine/search/search.hpp"
#include "geometry/model/model.hpp"

namespace merido {

namespace {

// Gives an empty view for a missing member or one that is not a string, so a hit without a name
// falls back to its key in `make_search_row`.
std::string_view text_member(const JsonValue& object, std::string_view name) {
  const JsonValue* value = object.get(name);
  return value != nullptr && value->is_string() ? std::string_view(value->as_string()) : std::string_view();
}

// A JSON number as a 32-bit score; 0 for anything else and for a number that
// is not finite as a double.
float hit_score(const JsonValue* value) {
  if (value == nullptr || !value->is_number()) return 0.0f;
  // A number the JSON layer cannot give as a double scores 0, the same as a missing score.
  const std::optional<double> x = value->number_as_f64();
  if (!x || !std::isfinite(*x)) return 0.0f;
  return static_cast<float>(*x);
}

// Higher score first (equal scores, or a NaN, tie), then model id, then key.
bool row_before(const SearchRow& a, const SearchRow& b) {
  // Comparing both ways instead of using != lets rows with equal scores fall through to the model
  // id and key; e.g. two rows scoring 0.5 in one model order as key "area" before "circle", byte
  // by byte.
  if (a.score > b.score) return true;
  if (b.score > a.score) return false;
  if (a.model_id != b.model_id) return a.model_id < b.model_id;
  return a.key < b.key;
}

}  // namespace

SearchRow make_search_row(std::string_view model_id, std::string_view key, std::string_view name, float score,
                          std::string_view topic) {
  SearchRow row;
  row.key = std::string(key);
  // Only a view is kept, so `model_id` must outlive the row; `search_rows` passes
  // `kServedModelId`.
  row.model_id = model_id;
  row.score = score;
  const IndexModel* model = find_index_model(model_id);
  const std::optional<IndexCapability> listed =
      model == nullptr ? std::nullopt : find_index_capability(*model, key);
  if (listed) {
    row.title = listed->cap->title;
    row.topic = listed->topic->name;
  } else {
    row.title = std::string(name.empty() ? key : name);
    row.topic = std::string(topic);
  }
  // A model the index does not list shows its id as its display name.
  row.model = model == nullptr ? std::string(model_id) : model->display;
  return row;
}

std::string engine_search(std::string_view text, std::size_t limit) {
  return search_capabilities(geometry_model(), text, limit);
}

// Returns a copy made under the lock, so the caller may move from it while other threads use the
// entry.
std::optional<std::vector<SearchRow>> SearchCache::find(std::string_view query, std::size_t limit) {
  // A lock that cannot be taken means computing without the cache.
  try {
    // `lock_guard` can throw `std::system_error`; that is caught and counts as a miss.
    std::lock_guard lock(mutex_);
    if (filled_ && query_ == query && limit_ == limit) return rows_;
  } catch (const std::system_error&) {
  }
  return std::nullopt;
}

void SearchCache::store(std::string_view query, std::size_t limit, const std::vector<SearchRow>& rows) {
  try {
    std::lock_guard lock(mutex_);
    // Overwrites whatever is there, even an entry another thread stored for a different query
    // meanwhile; the last store wins.
    filled_ = true;
    query_ = std::string(query);
    limit_ = limit;
    rows_ = rows;
  } catch (const std::system_error&) {
  }
}

bool SearchCache::lock_is_free() {
  bool free = false;
  // The probe runs on its own thread because `try_lock` on a `std::mutex` the calling thread
  // already owns is undefined; from another thread it reports the lock's state.
  std::thread probe([&] {
    free = mutex_.try_lock();
    if (free) mutex_.unlock();
  });
  probe.join();
  return free;
}

SearchCache& search_cache() {
  static SearchCache* cache = new SearchCache;  // never destroyed: any thread may search until the end
  return *cache;
}

std::vector<SearchRow> search_rows(std::string_view hits_json, std::size_t limit) {
  std::vector<SearchRow> rows;
  auto parsed = json_parse(hits_json);
  // An answer that does not parse, or is not an array, gives no rows.
  if (!parsed.is_error() && parsed.value().is_array()) {
    for (const JsonValue& hit : parsed.value().as_array()) {
      const JsonValue* key = hit.get("key");
      // Hits without a text key are skipped, so the view may show fewer rows than the search
      // returned.
      if (key == nullptr || !key->is_string()) continue;
      // Every hit is attributed to the served model, whatever the hit says.
      rows.push_back(make_search_row(kServedModelId, key->as_string(), text_member(hit, "name"),
                                     hit_score(hit.get("score")), text_member(hit, "topic")));
    }
  }
  // The sort is stable, so two hits with the same score, model and key keep the order the search
  // gave them.
  std::stable_sort(rows.begin(), rows.end(), row_before);
  // The cut comes after the sort so the highest-ranked rows are kept; a limit of 0 gives none.
  if (rows.size() > limit) rows.resize(limit);
  return rows;
}

std::string_view trim_leading_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    // Decodes one code point at a time and stops at the first that is not white space; e.g. "
    // area" gives "area".
    if (!is_white_space(utf8_next(text, next))) break;
    start = next;
  }
  return text.substr(start);
}

std::vector<SearchRow> search_view(std::string_view text, std::size_t limit, SearchCache& cache,
                                   const SearchFunction& search) {
  // Blank text returns before the cache is consulted, so the previous entry stays in place.
  if (trim_white_space(text).empty()) return {};
  // The cache key keeps trailing white space, so "  ab" and "ab" share an entry while "ab " is a
  // different query.
  const std::string_view query = trim_leading_white_space(text);
  if (std::optional<std::vector<SearchRow>> kept = cache.find(query, limit)) return std::move(*kept);
  // The lock is not held here: a search may take a while.
  std::vector<SearchRow> rows = search_rows(search(query, limit), limit);
  cache.store(query, limit, rows);
  return rows;
}

std::vector<SearchRow> search_view(std::string_view text, std::size_t limit) {
  return search_view(text, limit, search_cache(), engine_search);
}

}  // namespace merido
