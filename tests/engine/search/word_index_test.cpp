// The word index of a model: fields, idf, vocabulary, name words, input
// symbols, signatures, the fingerprint and the cache. Expected words are read
// off the fixture pack by the content-word rules; idf values are ln(N/df + 1)
// in 32-bit floats, given as the nearest float to the real logarithm.
#include "engine/search/word_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/search_fixture.hpp"

namespace merido {
namespace {

using search_test::fixture_model;
using search_test::kFixturePack;
using Words = std::vector<std::string>;

constexpr float kLn2 = 0.693147180559945f;  // a word in all 3 entries
constexpr float kLn4 = 1.386294361119891f;  // a word in 1 of 3 entries

Words sorted_words(const WordSet& set) {
  Words words(set.begin(), set.end());
  std::sort(words.begin(), words.end());
  return words;
}

std::vector<float> weights(const IndexEntry& entry) {
  std::vector<float> out;
  for (const WordField& field : entry.fields) out.push_back(field.weight);
  return out;
}

TEST(ReaderIndex, EntriesFieldsAndTopics) {
  const ReaderIndex index = build_reader_index(fixture_model(kFixturePack));
  ASSERT_EQ(index.entries.size(), 3u);
  // Relations first, then procedures, each in pack order.
  const IndexEntry& ohm = index.entries[0];
  const IndexEntry& circle = index.entries[1];
  const IndexEntry& rect = index.entries[2];
  EXPECT_EQ(ohm.key, "ohm_law");
  EXPECT_EQ(ohm.kind, CapabilityKind::Formula);
  EXPECT_EQ(ohm.topic, "formulas");
  EXPECT_EQ(circle.kind, CapabilityKind::Procedure);
  EXPECT_EQ(circle.topic, "plane figures");
  EXPECT_EQ(rect.topic, "other");

  EXPECT_EQ(weights(ohm), (std::vector<float>{4.0f, 3.5f, 2.0f, 1.5f, 1.0f, 0.7f}));
  EXPECT_EQ(weights(circle), (std::vector<float>{4.0f, 3.5f, 3.0f, 2.0f, 1.5f, 1.0f, 0.7f}));

  // Relation: name, key, family (none), "{desc} {kind}" per symbol, examples,
  // assumptions.
  EXPECT_EQ(sorted_words(ohm.fields[0].words), (Words{"law", "ohm"}));
  EXPECT_EQ(sorted_words(ohm.fields[1].words), (Words{"law", "ohm"}));
  EXPECT_TRUE(ohm.fields[2].words.empty());
  EXPECT_EQ(sorted_words(ohm.fields[3].words), (Words{"current", "resistance", "voltage"}));
  EXPECT_EQ(sorted_words(ohm.fields[4].words), (Words{"carry", "resistor", "v"}));
  EXPECT_EQ(sorted_words(ohm.fields[5].words), (Words{"area", "uniform", "wire"}));
  // Procedure: name, key ("_" read as a space), keywords, topic, input then
  // output meanings, templates then questions, method.
  EXPECT_EQ(sorted_words(circle.fields[1].words), (Words{"circle", "measure"}));
  EXPECT_EQ(sorted_words(circle.fields[2].words), (Words{"disc", "round", "\u00e9clair"}));
  EXPECT_EQ(sorted_words(circle.fields[3].words), (Words{"figure", "plane"}));
  EXPECT_EQ(sorted_words(circle.fields[4].words), (Words{"area", "circle", "perimeter", "radius"}));
  EXPECT_EQ(sorted_words(circle.fields[5].words), (Words{"area", "centred", "circle", "r", "radius", "x"}));
  EXPECT_EQ(sorted_words(circle.fields[6].words), (Words{"pi", "r"}));
  EXPECT_TRUE(rect.fields[3].words.empty());

  EXPECT_EQ(ohm.snippets, (Words{"A resistor carries 2 A at 10 V.", "V = I\u00b7R"}));
  EXPECT_EQ(ohm.method, "V = I\u00b7R");
  EXPECT_EQ(circle.snippets, (Words{"Circle of radius {in:R} centred at x.",
                                    "What is the area of a circle with radius 3?", "A = pi r^2"}));
  EXPECT_EQ(rect.snippets, (Words{"Area of a 3 by 4 rectangle.", "A = w h"}));
}

TEST(ReaderIndex, VocabularyIdfAndNameWords) {
  const ReaderIndex index = build_reader_index(fixture_model(kFixturePack));
  // Byte order: a text before the longer texts it begins, "é" after ASCII.
  EXPECT_EQ(index.vocabulary,
            (Words{"aligned", "area",    "axis",     "axis-aligned", "box",   "carry",      "centred",
                   "circle",  "current", "disc",     "figure",       "h",     "height",     "itself",
                   "law",     "measure", "ohm",      "perimeter",    "pi",    "plane",      "r",
                   "radius",  "rect",    "rectangle", "resistance",  "resistor", "round",   "uniform",
                   "v",       "voltage", "w",        "width",        "wire",  "x",          "\u00e9clair"}));
  EXPECT_EQ(index.idf.size(), index.vocabulary.size());
  EXPECT_EQ(index.idf_of("area"), kLn2);
  EXPECT_EQ(index.idf_of("circle"), kLn4);
  EXPECT_EQ(index.idf_of("absent"), 0.0f);

  ASSERT_EQ(index.name_words.size(), 3u);
  EXPECT_EQ(index.name_words[0].words, (Words{"law", "ohm"}));
  EXPECT_EQ(index.name_words[1].words, (Words{"circle", "measure"}));
  EXPECT_EQ(index.name_words[2].words, (Words{"area", "rectangle"}));
  EXPECT_EQ(index.name_words[1].idf_total, kLn4 + kLn4);
  EXPECT_EQ(index.name_words[2].idf_total, kLn2 + kLn4);

  EXPECT_EQ(std::set<std::string>(index.input_symbols.begin(), index.input_symbols.end()),
            (std::set<std::string>{"v", "i", "r", "w", "h"}));
}

TEST(ReaderIndex, Signatures) {
  const ReaderIndex index = build_reader_index(fixture_model(kFixturePack));
  const InputSlot marker{"*", "all"};
  const std::map<InputSignature, Words> expected = {
      {{{"number", "length"}}, {"circle_measures"}},
      {{{"number", "length"}, marker}, {"circle_measures"}},
      // h is optional; its empty type counts as "number".
      {{{"integer", "length"}}, {"rect_area"}},
      {{{"integer", "length"}, {"number", "length"}, marker}, {"rect_area"}},
  };
  EXPECT_EQ(index.signatures, expected);

  // Two procedures with the same inputs in another order share both
  // signatures; one without required inputs has the empty one.
  const EngineModel& model = fixture_model(R"({"kinds": {}, "relations": [], "procedures": [
    {"key": "b", "inputs": [{"symbol": "p", "kind": "k", "type": "vector"}, {"symbol": "q", "kind": "k"}]},
    {"key": "a", "inputs": [{"symbol": "q", "kind": "k", "type": "number"}, {"symbol": "p", "kind": "k", "type": "vector"}]},
    {"key": "c", "inputs": [{"symbol": "z", "kind": "k", "required": false}]}]})");
  const ReaderIndex shared = build_reader_index(model);
  const InputSignature two = {{"number", "k"}, {"vector", "k"}};
  InputSignature two_full = two;
  two_full.push_back(marker);
  EXPECT_EQ(shared.signatures.at(two), (Words{"b", "a"}));
  EXPECT_EQ(shared.signatures.at(two_full), (Words{"b", "a"}));
  EXPECT_EQ(shared.signatures.at(InputSignature{}), (Words{"c"}));
}

TEST(ReaderIndex, EmptyModelAndStopWordNames) {
  const ReaderIndex empty = build_reader_index(fixture_model(R"({"kinds": {}, "relations": []})"));
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_TRUE(empty.vocabulary.empty());
  EXPECT_TRUE(empty.idf.empty());

  // A name of stop words has no name words; a word in one entry of 1 has ln 2.
  const ReaderIndex one = build_reader_index(
      fixture_model(R"({"kinds": {}, "relations": [], "procedures": [{"key": "k", "name": "What is it"}]})"));
  ASSERT_EQ(one.name_words.size(), 1u);
  EXPECT_TRUE(one.name_words[0].words.empty());
  EXPECT_EQ(one.name_words[0].idf_total, 0.0f);
  EXPECT_EQ(one.idf_of("k"), kLn2);
}

TEST(ReaderIndex, SipHashReferenceVectors) {
  // SipHash-2-4 with the key 00 01 .. 0f: the published vectors for the
  // messages "" and 00.
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(siphash(2, 4, k0, k1, std::string()), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, std::string(1, '\0')), 0x74f839c593dc67fdULL);
  // SipHash-1-3 with keys 0, as CPython 3.11 hashes bytes under
  // PYTHONHASHSEED=0: one byte, a whole block, a block and a 7-byte tail.
  std::string bytes;
  for (int k = 0; k < 15; ++k) bytes += static_cast<char>(k);
  EXPECT_EQ(siphash(1, 3, 0, 0, bytes.substr(0, 1)), 0x68a914128e01e473ULL);
  EXPECT_EQ(siphash(1, 3, 0, 0, bytes.substr(0, 8)), 0xead411e67ebe2eeaULL);
  EXPECT_EQ(siphash(1, 3, 0, 0, bytes), 0xf30eb725bb91c9eaULL);
  // The fingerprint of a model with no forms and no capabilities: its name
  // and version texts, each closed by 0xFF, and the form count 0 in 8 bytes
  // (CPython's hash of those bytes).
  EngineModel bare;
  bare.model = "fixture-search";
  bare.version = "1";
  EXPECT_EQ(model_fingerprint(bare), 0x6e54ccf0e2458b57ULL);
}

TEST(ReaderIndex, FingerprintFollowsKeysNamesAndCounts) {
  EngineModel model = MUST(load_model_pack(kFixturePack));
  const std::uint64_t base = model_fingerprint(model);
  EXPECT_EQ(model_fingerprint(model), base);
  model.procedures[0].keywords.push_back("ignored");  // keywords are not fed
  EXPECT_EQ(model_fingerprint(model), base);
  model.procedures[0].templates.push_back("counted");
  EXPECT_NE(model_fingerprint(model), base);
  EngineModel renamed = MUST(load_model_pack(kFixturePack));
  renamed.version = "2";
  EXPECT_NE(model_fingerprint(renamed), base);
}

TEST(ReaderIndexCache, CallsShareOneIndex) {
  const EngineModel& model = fixture_model(kFixturePack);
  const auto first = reader_index(model);
  EXPECT_EQ(reader_index(model), first);
  EXPECT_EQ(first->entries.size(), 3u);
}

TEST(ReaderIndexCache, The65thFingerprintEvictsTheOldest) {
  // 65 models, each with its own address and fingerprint, kept alive here.
  std::vector<EngineModel> models;
  for (int k = 0; k < 65; ++k) {
    models.push_back(MUST(load_model_pack(kFixturePack)));
    models.back().version = "eviction " + std::to_string(k);
  }
  std::vector<std::shared_ptr<const ReaderIndex>> held;
  for (const EngineModel& model : models) held.push_back(reader_index(model));
  // The newest is still cached; the oldest was evicted and is built anew,
  // while the evicted index stays usable for the caller that holds it.
  EXPECT_EQ(reader_index(models[64]), held[64]);
  const auto rebuilt = reader_index(models[0]);
  EXPECT_NE(rebuilt, held[0]);
  EXPECT_EQ(held[0]->entries.size(), 3u);
  EXPECT_EQ(held[0]->vocabulary, rebuilt->vocabulary);
  // The same address with another fingerprint is another index.
  models[64].procedures[0].name = "Renamed";
  EXPECT_NE(reader_index(models[64]), held[64]);
}

TEST(ReaderIndexCache, ColdCacheUnderEightThreads) {
  EngineModel model = MUST(load_model_pack(kFixturePack));
  model.version = "cold";
  std::vector<std::shared_ptr<const ReaderIndex>> got(8);
  std::latch start(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      got[t] = reader_index(model);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& index : got) {
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->entries.size(), 3u);
    EXPECT_EQ(index->vocabulary.size(), 35u);
  }
  // Afterwards the model is served from the cache.
  const auto again = reader_index(model);
  EXPECT_EQ(reader_index(model), again);
}

}  // namespace
}  // namespace merido
