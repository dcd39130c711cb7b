// Capability search: a typed text against a model's word index, answered as a
// ranked JSON list of capabilities.
//
// `match_vocabulary` expands one query word into the vocabulary words it may
// stand for: itself (1.0), words it begins (0.85 while being typed, else 0.7;
// a 2-character word only while typed), and, for words of 4 or more
// characters, near misses at edit distance 1 (0.65) or, from 7 characters on,
// 2 (0.5). `score_capabilities` scores every entry by the best field pairing
// of each query word times its idf, adds up to 4.0 for name words given
// exactly, and ranks. `search_capabilities` reads the text into at most 12
// query words, scores them, adds the name-share, key and name bonuses and
// writes the hits.
//
// All weights and scores are 32-bit floats with 32-bit arithmetic in the
// stated order; ranked lists are sorted stably, score descending, ties by key
// in byte order. Nothing here fails: a text that reaches no capability gives
// "[]". The index is only read, so any number of threads may search at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pack.hpp"
#include "engine/search/word_index.hpp"

namespace merido {

struct WordMatch {
  std::string word;  // a vocabulary word
  float weight = 0.0f;
};

// The matches of one query word, best first, at most 40.
using MatchList = std::vector<WordMatch>;

struct CapabilityScore {
  std::size_t entry = 0;  // position in the index's entries
  float score = 0.0f;
};

inline constexpr std::size_t kMatchListLimit = 40;
inline constexpr std::size_t kQueryWordLimit = 12;
inline constexpr std::size_t kSearchCharLimit = 200;
inline constexpr std::size_t kSnippetCharLimit = 160;

// The vocabulary words that `word` (one normalised query word) may stand for,
// weight descending, ties by word; `typing` when the word may be incomplete.
MatchList match_vocabulary(const std::vector<std::string>& vocabulary, std::string_view word, bool typing);

// The entries that the query (one match list per query word) reaches, with
// their scores (all above 0) and the exact-name bonus, ranked.
std::vector<CapabilityScore> score_capabilities(const ReaderIndex& index, const std::vector<MatchList>& query);

// The JSON array (compact) of at most `limit` hits for `text` over the model's
// index: {"key", "name", "kind", "topic", "score" (3 decimals), "snippet" (160
// characters, then "…" when cut)}. A limit of 0 gives "[]".
std::string search_capabilities(const EngineModel& model, std::string_view text, std::size_t limit);

}  // namespace merido
