// Word matching, capability scoring and the search hits. Match weights come
// from the matching rules; scores are worked out from the fixture pack's
// fields and idf values (ln 2 for a word in all 3 entries, ln 4 for one in 1),
// with the arithmetic written beside each case.
#include "engine/search/search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/base/utf8.hpp"
#include "tests/support/search_fixture.hpp"

namespace merido {
namespace {

using search_test::fixture_model;
using search_test::kFixturePack;

constexpr float kLn2 = 0.693147180559945f;
constexpr float kLn4 = 1.386294361119891f;

std::string describe(const MatchList& matches) {
  std::string out;
  for (const WordMatch& m : matches) {
    char weight[16];
    std::snprintf(weight, sizeof weight, "%.2f", static_cast<double>(m.weight));
    out += (out.empty() ? "" : " ") + m.word + ":" + weight;
  }
  return out;
}

TEST(MatchVocabulary, WeightsByLengthAndTyping) {
  const std::vector<std::string> vocabulary = {"angle", "arc", "are", "area", "radius", "triangle", "x", "xy"};
  struct Case {
    const char* word;
    bool typing;
    const char* matches;
  } cases[] = {
      {"x", false, "x:1.00"},
      {"x", true, "x:1.00"},  // one character: only itself
      {"ar", false, ""},      // two characters: prefixes only while typing
      {"ar", true, "arc:0.85 are:0.85 area:0.85"},
      {"are", false, "are:1.00 area:0.70"},
      {"are", true, "are:1.00 area:0.85"},
      {"arc", false, "arc:1.00"},  // no near misses below 4 characters
      {"radi", false, "radius:0.70"},
      {"radi", true, "radius:0.85"},
      {"radus", false, "radius:0.65"},  // distance 1, typing or not
      {"radus", true, "radius:0.65"},
      {"radiuss", false, "radius:0.65"},
      {"triangel", false, "triangle:0.50"},  // 8 characters allow distance 2
      {"angel", false, ""},                  // distance 2 is beyond a 5-character word's 1
      {"angles", true, "angle:0.65"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(match_vocabulary(vocabulary, c.word, c.typing)), c.matches)
        << c.word << (c.typing ? " (typing)" : "");
  }
  EXPECT_TRUE(match_vocabulary({}, "area", false).empty());
}

TEST(MatchVocabulary, FortyCharactersAndFortyMatches) {
  // Words that agree in their first 40 characters are at distance 0: 0.65.
  const std::string head(40, 'a');
  EXPECT_EQ(describe(match_vocabulary({head + "c"}, head + "b", false)), head + "c:0.65");

  // 45 prefix matches and a near miss: the exact word, then the prefixes in
  // byte order, cut at 40; the near miss (0.65) falls behind them.
  std::vector<std::string> vocabulary = {"abcd", "abce"};
  for (char a = 'a'; a <= 'c'; ++a) {
    for (char b = 'a'; b < 'a' + 15; ++b) vocabulary.push_back(std::string("abcd") + a + b);
  }
  std::sort(vocabulary.begin(), vocabulary.end());
  const MatchList matches = match_vocabulary(vocabulary, "abcd", false);
  ASSERT_EQ(matches.size(), 40u);
  EXPECT_EQ(matches[0].word, "abcd");
  EXPECT_EQ(matches[1].word, "abcdaa");
  EXPECT_EQ(matches[39].word, "abcdci");
  EXPECT_EQ(matches[39].weight, 0.7f);
}

// The plain Levenshtein distance over whole rows, of the first 40 characters
// of each word: the reference for the banded, filtered comparison.
std::size_t plain_distance(const std::string& a, const std::string& b) {
  std::u32string x, y;
  for (std::size_t pos = 0; pos < a.size() && x.size() < 40;) x += utf8_next(a, pos);
  for (std::size_t pos = 0; pos < b.size() && y.size() < 40;) y += utf8_next(b, pos);
  std::vector<std::size_t> above(y.size() + 1), row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) above[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      row[j] = std::min({row[j - 1] + 1, above[j] + 1, above[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
    }
    above = row;
  }
  return above[y.size()];
}

TEST(MatchVocabulary, NearMissesAgreeWithThePlainEditDistance) {
  // Random words over a few letters, so that many lie within two edits; "á"
  // (U+00E1) shares its letter bit with "a" (225 and 97 are equal mod 64),
  // and some words run past the 40 characters that are compared.
  const std::vector<std::string> letters = {"a", "b", "c", "d", "\u00e1", "\u00e9"};
  const unsigned seed = 20240556;
  std::mt19937 random(seed);
  const auto word = [&](std::size_t low, std::size_t high) {
    std::string w;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(low, high)(random);
    for (std::size_t k = 0; k < n; ++k) w += letters[std::uniform_int_distribution<std::size_t>(0, 5)(random)];
    return w;
  };
  std::vector<std::string> vocabulary;
  for (int k = 0; k < 400; ++k) vocabulary.push_back(word(1, 10));
  for (int k = 0; k < 20; ++k) vocabulary.push_back(std::string(38, 'a') + word(0, 6));
  std::sort(vocabulary.begin(), vocabulary.end());
  vocabulary.erase(std::unique(vocabulary.begin(), vocabulary.end()), vocabulary.end());

  for (int round = 0; round < 300; ++round) {
    const std::string query = round % 10 == 0 ? std::string(38, 'a') + word(0, 6) : word(4, 10);
    const std::size_t chars = utf8_length(query);
    const std::size_t limit = chars <= 6 ? 1 : 2;
    // Only the near misses: the exact word and the words it begins are left
    // out of both lists.
    std::vector<std::string> expected;
    for (const std::string& v : vocabulary) {
      if (v == query || v.starts_with(query)) continue;
      const std::size_t d = plain_distance(query, v);
      if (d <= limit) expected.push_back(v + (d <= 1 ? ":0.65" : ":0.50"));
    }
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return a.ends_with(":0.65") && b.ends_with(":0.50");
    });
    const MatchList matches = match_vocabulary(vocabulary, query, false);
    if (matches.size() == kMatchListLimit) continue;  // perhaps cut at 40: compared only when whole
    std::vector<std::string> near;
    for (const WordMatch& m : matches) {
      if (m.weight == 0.65f || m.weight == 0.5f) near.push_back(describe({m}));
    }
    EXPECT_EQ(near, expected) << "query " << query << ", seed " << seed << ", round " << round;
  }
}

std::vector<std::string> keys_of(const ReaderIndex& index, const std::vector<CapabilityScore>& scores) {
  std::vector<std::string> keys;
  for (const CapabilityScore& s : scores) keys.push_back(index.entries[s.entry].key);
  return keys;
}

TEST(ScoreCapabilities, BestFieldTimesIdfAndTheExactNameBonus) {
  const ReaderIndex index = build_reader_index(fixture_model(kFixturePack));
  using Keys = std::vector<std::string>;

  // "area": rect's name (4.0), circle's output meaning (1.5), ohm's
  // assumption (0.7), each × idf ln 2; rect's name words area and rectangle
  // add 4.0 × ln 2 / (ln 2 + ln 4) for the exact area.
  const auto area = score_capabilities(index, {{{"area", 1.0f}}});
  EXPECT_EQ(keys_of(index, area), (Keys{"rect_area", "circle_measures", "ohm_law"}));
  EXPECT_EQ(area[0].score, (4.0f * 1.0f) * kLn2 + (kLn2 * 4.0f) / (kLn2 + kLn4));
  EXPECT_EQ(area[1].score, (1.5f * 1.0f) * kLn2);
  EXPECT_EQ(area[2].score, (0.7f * 1.0f) * kLn2);

  // A prefix match never enters the exact set: no name bonus.
  const auto prefix = score_capabilities(index, {{{"area", 0.7f}}});
  EXPECT_EQ(prefix[0].score, (4.0f * 0.7f) * kLn2);

  // "circle" sits in four fields of circle_measures and counts once, with the
  // name's 4.0; both name words given exactly add 4.0 in all.
  const auto both = score_capabilities(index, {{{"circle", 1.0f}}, {{"measure", 1.0f}}});
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].score, ((4.0f * kLn4) + (4.0f * kLn4)) + 4.0f);

  // Of two matches for one word, the best pairing counts, not their sum:
  // circle's name at 0.7 beats radius's meaning at 1.0 (the exact radius is
  // no name word).
  const auto best = score_capabilities(index, {{{"circle", 0.7f}, {"radius", 1.0f}}});
  EXPECT_EQ(best[0].score, (4.0f * 0.7f) * kLn4);

  EXPECT_TRUE(score_capabilities(index, {}).empty());
  EXPECT_TRUE(score_capabilities(index, {{}, {{"absent", 1.0f}}}).empty());
}

// Two capabilities that differ only in key, the later key first in the pack;
// their snippets are 161 and 160 characters long (two-byte letters).
std::string kite_pack() {
  std::string long_text = "kite ";
  for (int k = 0; k < 155; ++k) long_text += "\u00e9";
  return R"({"kinds": {}, "relations": [], "procedures": [
    {"key": "kite_two", "name": "Kite", "method": "m", "templates": [")" + long_text + R"(x"]},
    {"key": "kite_one", "name": "Kite", "method": "m", "templates": [")" + long_text + R"("]}]})";
}

TEST(ScoreCapabilities, EqualScoresComeInKeyOrder) {
  const ReaderIndex index = build_reader_index(fixture_model(kite_pack()));
  const auto scores = score_capabilities(index, {{{"kite", 1.0f}}});
  ASSERT_EQ(scores.size(), 2u);
  EXPECT_EQ(scores[0].score, scores[1].score);
  EXPECT_EQ(keys_of(index, scores), (std::vector<std::string>{"kite_one", "kite_two"}));
}

std::vector<std::string> hit_keys(const std::string& hits) {
  std::vector<std::string> keys;
  const JsonValue json = MUST(json_parse(hits));
  for (const JsonValue& hit : json.as_array()) keys.push_back(hit.get("key")->as_string());
  return keys;
}

std::string hit_score(const std::string& hits, std::size_t k) {
  const JsonValue json = MUST(json_parse(hits));
  return json.as_array().at(k).get("score")->number_text();
}

TEST(SearchCapabilities, TextsThatSearchForNothing) {
  const EngineModel& model = fixture_model(kFixturePack);
  for (const char* text : {"", "   ", "\u3000\t", "3 4 (1, 2) + ?", "the of ", "the are ", "it's ", "pe "}) {
    EXPECT_EQ(search_capabilities(model, text, 10), "[]") << "'" << text << "'";
  }
  EXPECT_EQ(search_capabilities(model, "circle", 0), "[]");
}

TEST(SearchCapabilities, HitsAsJson) {
  const EngineModel& model = fixture_model(kFixturePack);
  // circle and measure exactly in the name (4.0 × ln 4 each), both name words
  // exact (+4.0), the full name share (+3.0) and the spelled-out key (+10.0),
  // in all 28.090355.
  EXPECT_EQ(search_capabilities(model, "circle measures", 60),
            R"([{"key":"circle_measures","name":"Circle measures","kind":"procedure","topic":"plane figures",)"
            R"("score":28.09,"snippet":"Circle of radius {in:R} centred at x."}])");
  // A formula capability; the snippet falls back to the equation, which
  // shares no content word with "ohm". 4 ln 4 + 2.0 (half the name given
  // exactly) + 1.5 (half the name share) + 3.0 ("ohm" inside "Ohm's law").
  EXPECT_EQ(search_capabilities(model, "ohm", 60),
            R"([{"key":"ohm_law","name":"Ohm's law","kind":"formula","topic":"formulas",)"
            R"("score":12.045,"snippet":"V = I)" "\u00b7" R"(R"}])");
}

TEST(SearchCapabilities, TypingFlagAndPrefixWord) {
  const EngineModel& model = fixture_model(kFixturePack);
  // A stop word as the last word while typing is a prefix word: "are" begins "area".
  EXPECT_EQ(hit_keys(search_capabilities(model, "the are", 10)),
            (std::vector<std::string>{"rect_area", "circle_measures", "ohm_law"}));
  // Typed "rec" begins rect and rectangle at 0.85, finished "rec " at 0.7:
  // rect's (4.0 × w) × ln 4 (rectangle in the name beats rect in the key),
  // + (w × 3.0) / 2 for the name share, + 3.0 ("rec" inside its name).
  EXPECT_EQ(hit_score(search_capabilities(model, "rec", 10), 0), "8.988");
  EXPECT_EQ(hit_score(search_capabilities(model, "rec ", 10), 0), "7.932");
  // A 2-character last word: prefixes only while typed.
  EXPECT_EQ(hit_keys(search_capabilities(model, "pe", 10)), (std::vector<std::string>{"circle_measures"}));
  // Words after the 12th are ignored; the 12th is the prefix word.
  const std::string eleven = "zq zq zq zq zq zq zq zq zq zq zq ";
  EXPECT_EQ(hit_keys(search_capabilities(model, eleven + "pe zq", 10)),
            (std::vector<std::string>{"circle_measures"}));
  EXPECT_EQ(search_capabilities(model, eleven + "pe zq ", 10), "[]");
  // Only the first 200 characters count, and the typing flag follows the
  // 200th: here "pe" and then a space, there "pe" as its last two.
  EXPECT_EQ(search_capabilities(model, std::string(197, ' ') + "pe zq", 10), "[]");
  EXPECT_EQ(hit_keys(search_capabilities(model, std::string(198, ' ') + "pe zq", 10)),
            (std::vector<std::string>{"circle_measures"}));
  // "it's" reads as the stop word "its": skipped unless typed, then a prefix
  // of "itself".
  EXPECT_EQ(hit_keys(search_capabilities(model, "it's", 10)), (std::vector<std::string>{"rect_area"}));
}

TEST(SearchCapabilities, HyphenAndUnderscoreParts) {
  const EngineModel& model = fixture_model(kFixturePack);
  // "x-axis" is searched whole (no match) and as "axis" (rect's keyword,
  // 3.0 × ln 4); the part "x" is too short, or circle's "x" would count.
  EXPECT_EQ(search_capabilities(model, "x-axis", 10),
            R"([{"key":"rect_area","name":"Rectangle area","kind":"procedure","topic":"other",)"
            R"("score":4.159,"snippet":"A = w h"}])");
  // A typed key: its parts at "_" find the capability, and the lowered query
  // equals the key, so it scores as the spelled-out name does.
  EXPECT_EQ(search_capabilities(model, "Circle_Measures", 10), search_capabilities(model, "circle measures", 10));
}

TEST(SearchCapabilities, KeyAndNameBonuses) {
  const EngineModel& model = fixture_model(kFixturePack);
  // "rect area" spells the key rect_area: +10.0 (it is no substring of
  // "rectangle area"). area exact in the name, rect exact in the key field
  // (its prefix match rectangle in the name scores less), the exact area of
  // the name, the name share of area (1.0) and rectangle (0.7):
  // 4 ln 2 + 3.5 ln 4 + 4 ln 2 / (ln 2 + ln 4) + 1.7 × 3 / 2 + 10 = 21.50795.
  EXPECT_EQ(hit_score(search_capabilities(model, "rect area", 10), 0), "21.508");
  // "rectangle ar" is inside the name: +3.0. rectangle exact (4 ln 4), ar
  // typed reaches area (4 × 0.85 × ln 2), the exact rectangle of the name
  // (4 ln 4 / (ln 2 + ln 4)), the name share (1.85 × 3 / 2): 16.34355.
  EXPECT_EQ(hit_keys(search_capabilities(model, "rectangle ar", 10)).front(), "rect_area");
  EXPECT_EQ(hit_score(search_capabilities(model, "rectangle ar", 10), 0), "16.344");
  // Two characters never gain the name bonus: "ci" typed is circle at 0.85:
  // (4.0 × 0.85) × ln 4 + (0.85 × 3.0) / 2.
  EXPECT_EQ(hit_score(search_capabilities(model, "ci", 10), 0), "5.988");
}

TEST(SearchCapabilities, LimitsSnippetsAndTies) {
  const EngineModel& model = fixture_model(kFixturePack);
  EXPECT_EQ(hit_keys(search_capabilities(model, "area", 1)), (std::vector<std::string>{"rect_area"}));
  EXPECT_EQ(hit_keys(search_capabilities(model, "area", 100)).size(), 3u);

  // Equal final scores in key order; a 160-character snippet whole, one of
  // 161 cut to 160 and "…".
  const EngineModel& kites = fixture_model(kite_pack());
  const JsonValue hits = MUST(json_parse(search_capabilities(kites, "kite ", 10)));
  ASSERT_EQ(hits.as_array().size(), 2u);
  const JsonValue& one = hits.as_array()[0];
  const JsonValue& two = hits.as_array()[1];
  EXPECT_EQ(one.get("key")->as_string(), "kite_one");
  EXPECT_EQ(two.get("key")->as_string(), "kite_two");
  EXPECT_EQ(one.get("score")->number_text(), two.get("score")->number_text());
  std::string snippet = "kite ";
  for (int k = 0; k < 155; ++k) snippet += "\u00e9";
  EXPECT_EQ(one.get("snippet")->as_string(), snippet);
  EXPECT_EQ(two.get("snippet")->as_string(), snippet + "\u2026");
}

}  // namespace
}  // namespace merido
