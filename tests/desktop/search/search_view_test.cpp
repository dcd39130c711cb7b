/*
 * Tests search_view, which sends a trimmed query and a limit to a search function, parses the
 * returned JSON hits into SearchRow values titled from the geometry index, sorts them, and keeps
 * the result in a SearchCache entry keyed by query and limit. FakeSearch returns fixed text and
 * records every call. When it is given the cache, it also notes whether the cache lock was free
 * during each search. The last test uses the two-argument overload against the geometry model's
 * own search.
 */
#include "desktop/search/search_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/data/catalogue.hpp"

namespace merido {
namespace {

// A stand-in for the engine search: a fixed answer, and every call it got.
struct FakeSearch {
  explicit FakeSearch(std::string_view a) : answer(a) {}
  std::string answer;
  std::vector<std::pair<std::string, std::size_t>> calls;
  SearchCache* cache = nullptr;
  // Starts true and is ANDed on every call, so a single search made under the lock leaves it
  // false.
  bool lock_free_during_search = true;

  // The closure captures this, so the FakeSearch must outlive every use of the returned function.
  SearchFunction function() {
    return [this](std::string_view text, std::size_t limit) {
      calls.emplace_back(std::string(text), limit);
      if (cache != nullptr) lock_free_during_search = lock_free_during_search && cache->lock_is_free();
      return answer;
    };
  }
};

std::vector<std::string> keys_of(const std::vector<SearchRow>& rows) {
  std::vector<std::string> keys;
  for (const SearchRow& row : rows) keys.push_back(row.key);
  return keys;
}

// The index lists these keys under their geometry titles and topics.
constexpr std::string_view kTiedHits =
    R"([{"key":"circle_measures","name":"engine name","score":2.5,"topic":"engine topic"},)"
    R"({"key":"sphere_cap","score":3},)"
    R"({"key":"annulus_area","name":"Annulus","score":2.5}])";

TEST(SearchView, EqualScoresInKeyOrderWhateverTheEngineGave) {
  SearchCache cache;
  FakeSearch fake(kTiedHits);
  const std::vector<SearchRow> rows = search_view("circle", 60, cache, fake.function());
  // Rows are sorted by descending score, and ties by ascending key: sphere_cap (3), then
  // annulus_area before circle_measures (both 2.5).
  EXPECT_EQ(keys_of(rows), (std::vector<std::string>{"sphere_cap", "annulus_area", "circle_measures"}));
  EXPECT_EQ(rows[0].score, 3.0f);
  EXPECT_EQ(rows[1].score, 2.5f);
  for (const SearchRow& row : rows) {
    EXPECT_EQ(row.model_id, "geometry") << row.key;
    EXPECT_EQ(row.model, "Geometry") << row.key;
  }
}

// A key the index lists takes the index title and topic. Otherwise the hit's name and topic are
// used when they are non-empty text. Failing that, the key becomes the title and the topic stays
// empty.
TEST(SearchView, TitlesAndTopicsFromTheIndexElseFromTheEngine) {
  SearchCache cache;
  FakeSearch fake(
      R"([{"key":"annulus_area","name":"engine name","score":3,"topic":"engine topic"},)"
      R"({"key":"no_such_cap","name":"A name","score":2,"topic":"Its topic"},)"
      R"({"key":"nameless","name":"","score":1},)"
      R"({"key":"untitled","score":0.5,"name":7,"topic":["not text"]}])");
  const std::vector<SearchRow> rows = search_view("area", 60, cache, fake.function());
  ASSERT_EQ(rows.size(), 4u);
  const IndexModel* geometry = find_index_model("geometry");
  ASSERT_NE(geometry, nullptr);
  const std::optional<IndexCapability> annulus = find_index_capability(*geometry, "annulus_area");
  ASSERT_TRUE(annulus.has_value());
  EXPECT_EQ(rows[0].title, annulus->cap->title);
  EXPECT_EQ(rows[0].topic, annulus->topic->name);
  EXPECT_NE(rows[0].title, "engine name");
  EXPECT_EQ(rows[1].title, "A name");
  EXPECT_EQ(rows[1].topic, "Its topic");
  EXPECT_EQ(rows[2].title, "nameless");
  EXPECT_EQ(rows[2].topic, "");
  EXPECT_EQ(rows[3].title, "untitled");
  EXPECT_EQ(rows[3].topic, "");
}

// Bad JSON or a non-list gives no rows, and a hit without a text key is dropped. A score that is
// text, missing, null or overflowing (1e999) becomes 0, so those rows sort by key after e's 0.25.
// Scores are stored as float, so 0.1 compares equal to 0.1f.
TEST(SearchView, UnsoundHitsGiveFewerRowsOrScoresOfZero) {
  const struct {
    const char* what;
    const char* answer;
    std::vector<std::string> keys;
    std::vector<float> scores;
  } cases[] = {
      {"not JSON", "[{", {}, {}},
      {"not a list", R"({"key":"annulus_area"})", {}, {}},
      {"no key, or a key that is no text", R"([{"score":9},{"key":3,"score":9},{"key":"b"}])", {"b"}, {0.0f}},
      {"a score that is text, missing, null or infinite",
       R"([{"key":"a","score":"9"},{"key":"b"},{"key":"c","score":null},{"key":"d","score":1e999},{"key":"e","score":0.25}])",
       {"e", "a", "b", "c", "d"},
       {0.25f, 0.0f, 0.0f, 0.0f, 0.0f}},
      {"a score rounded to 32 bits", R"([{"key":"a","score":0.1}])", {"a"}, {0.1f}},
  };
  for (const auto& c : cases) {
    SearchCache cache;
    FakeSearch fake(c.answer);
    const std::vector<SearchRow> rows = search_view("q", 60, cache, fake.function());
    EXPECT_EQ(keys_of(rows), c.keys) << c.what;
    std::vector<float> scores;
    for (const SearchRow& row : rows) scores.push_back(row.score);
    EXPECT_EQ(scores, c.scores) << c.what;
  }
}

// Leading white space, including an ideographic space, is stripped before both the cache lookup
// and the search. A trailing blank is kept and makes a different query.
TEST(SearchView, LeadingBlanksShareAnEntryATrailingBlankDoesNot) {
  SearchCache cache;
  FakeSearch fake(kTiedHits);
  const std::vector<SearchRow> first = search_view("  circle", 60, cache, fake.function());
  const std::vector<SearchRow> second = search_view("circle", 60, cache, fake.function());
  EXPECT_EQ(keys_of(first), keys_of(second));
  ASSERT_EQ(fake.calls.size(), 1u) << "the bare word is a cache hit";
  EXPECT_EQ(fake.calls[0].first, "circle") << "leading white space is not sent";
  search_view("\u3000circle ", 60, cache, fake.function());
  ASSERT_EQ(fake.calls.size(), 2u) << "a trailing blank is another query";
  EXPECT_EQ(fake.calls[1].first, "circle ");
}

// A blank query returns nothing without searching, and leaves the cached "circle" entry in place.
TEST(SearchView, AQueryOfWhiteSpaceAloneGivesNothingAndKeepsTheEntry) {
  SearchCache cache;
  FakeSearch fake(kTiedHits);
  search_view("circle", 60, cache, fake.function());
  for (const char* blank : {"", " ", "\t\n", "\u00a0\u2003\u3000"}) {
    EXPECT_TRUE(search_view(blank, 60, cache, fake.function()).empty()) << "[" << blank << "]";
  }
  search_view("circle", 60, cache, fake.function());
  EXPECT_EQ(fake.calls.size(), 1u) << "the blank queries neither searched nor replaced the entry";
}

// The ten hits tie at 1, so they are ordered by key, and limit 6 keeps k0 to k5. The calls go: 60
// misses, 6 misses, 6 hits, then 60 misses again because the limit-6 entry replaced it.
TEST(SearchView, AnotherLimitMissesAndReplacesTheEntry) {
  SearchCache cache;
  std::string many = "[";
  for (int i = 0; i < 10; ++i) many += std::string(i ? "," : "") + R"({"key":"k)" + std::to_string(i) + R"(","score":1})";
  FakeSearch fake(many + "]");
  EXPECT_EQ(search_view("circle", 60, cache, fake.function()).size(), 10u);
  const std::vector<SearchRow> six = search_view("circle", 6, cache, fake.function());
  EXPECT_EQ(keys_of(six), (std::vector<std::string>{"k0", "k1", "k2", "k3", "k4", "k5"}));
  search_view("circle", 6, cache, fake.function());
  search_view("circle", 60, cache, fake.function());
  ASSERT_EQ(fake.calls.size(), 3u);
  EXPECT_EQ(fake.calls[1].second, 6u);
  EXPECT_EQ(fake.calls[2].second, 60u) << "the limit-6 entry replaced the limit-60 one";
}

// The search checks lock_is_free from inside the call, so this fails if search_view holds the
// cache lock while searching.
TEST(SearchView, TheCacheLockIsNotHeldDuringTheSearch) {
  SearchCache cache;
  FakeSearch fake(kTiedHits);
  fake.cache = &cache;
  search_view("circle", 60, cache, fake.function());
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_TRUE(fake.lock_free_during_search);
}

// With no cache or function given, the real geometry search runs, and the limit still caps the
// rows.
TEST(SearchView, TheGeometryModelsOwnSearch) {
  const std::vector<SearchRow> rows = search_view("annulus", 60);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].key, "annulus_area");
  EXPECT_GT(rows[0].score, 0.0f);
  EXPECT_LE(search_view("area", 6).size(), 6u);
}

}  // namespace
}  // namespace merido
