#include "engine/search/search.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "engine/base/json.hpp"
#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/pyjson.hpp"

namespace merido {
namespace {

constexpr std::size_t kCompareChars = kNearMissChars;

// The first 40 characters of a word, decoded.
struct Head {
  std::array<char32_t, kCompareChars> chars{};
  std::size_t size = 0;

  explicit Head(std::string_view word) {
    std::size_t pos = 0;
    while (pos < word.size() && size < kCompareChars) chars[size++] = utf8_next(word, pos);
  }
};

// The Levenshtein distance of a and b when it is at most `limit`; limit + 1
// for any greater distance. Only the cells within `limit` of the diagonal can
// lie on a path of cost at most `limit`, so only they are worked out, each
// capped at limit + 1 (every cell outside counts as limit + 1): capping keeps
// every value of at most `limit` exact.
std::size_t bounded_distance(const Head& a, const Head& b, std::size_t limit) {
  const std::size_t over = limit + 1;
  if (a.size > b.size + limit || b.size > a.size + limit) return over;
  std::array<std::size_t, kCompareChars + 1> first{};
  std::array<std::size_t, kCompareChars + 1> second{};
  std::size_t* above = first.data();
  std::size_t* row = second.data();
  for (std::size_t j = 0; j <= b.size; ++j) above[j] = std::min(j, over);
  for (std::size_t i = 1; i <= a.size; ++i) {
    const std::size_t low = i > limit ? i - limit : 0;
    const std::size_t high = std::min(b.size, i + limit);
    std::size_t smallest = over;
    std::size_t j = low;
    if (low == 0) {
      row[0] = std::min(i, over);
      smallest = row[0];
      j = 1;
    } else {
      row[low - 1] = over;
    }
    for (; j <= high; ++j) {
      const std::size_t replace = above[j - 1] + (a.chars[i - 1] == b.chars[j - 1] ? 0 : 1);
      const std::size_t cell = std::min({row[j - 1] + 1, above[j] + 1, replace, over});
      row[j] = cell;
      smallest = std::min(smallest, cell);
    }
    // The next row reads this one just past its band.
    if (high < b.size) row[high + 1] = over;
    if (smallest > limit) return over;
    std::swap(above, row);
  }
  return above[b.size];
}

bool match_order(const WordMatch& a, const WordMatch& b) {
  if (a.weight != b.weight) return a.weight > b.weight;
  return a.word < b.word;
}

bool begins_longer(std::string_view v, std::string_view word) {
  return v.size() > word.size() && v.compare(0, word.size(), word) == 0;
}

void rank(std::vector<CapabilityScore>& scores, const ReaderIndex& index) {
  std::stable_sort(scores.begin(), scores.end(), [&](const CapabilityScore& a, const CapabilityScore& b) {
    if (a.score != b.score) return a.score > b.score;
    return index.entries[a.entry].key < index.entries[b.entry].key;
  });
}

// The snippet of a hit: its first text that shares a content word with the
// matched words (`matched` holds a flag per vocabulary position), else its
// method; cut to 160 characters.
std::string snippet_of(const IndexEntry& entry, const std::vector<bool>& matched) {
  const std::string* chosen = &entry.method;
  for (std::size_t k = 0; k < entry.snippets.size(); ++k) {
    const std::vector<std::uint32_t>& words = entry.snippet_words[k];
    if (std::any_of(words.begin(), words.end(), [&](std::uint32_t w) { return matched[w]; })) {
      chosen = &entry.snippets[k];
      break;
    }
  }
  std::string cut = take_chars(*chosen, kSnippetCharLimit);
  if (cut.size() < chosen->size()) cut += "\u2026";
  return cut;
}

// One hit appended as the JSON object {"key", "name", "kind", "topic",
// "score", "snippet"}, written compact as json_write writes it.
void append_hit(std::string& out, const IndexEntry& entry, float score, const std::vector<bool>& matched) {
  // Three decimals, halves away from zero, written as the engine writes floats.
  const double rounded = std::round(static_cast<double>(score) * 1000.0) / 1000.0;
  out += "{\"key\":";
  json_append_quoted(out, entry.key);
  out += ",\"name\":";
  json_append_quoted(out, entry.name);
  out += ",\"kind\":";
  json_append_quoted(out, capability_kind_text(entry.kind));
  out += ",\"topic\":";
  json_append_quoted(out, entry.topic);
  out += ",\"score\":";
  append_json_float(out, rounded);
  out += ",\"snippet\":";
  json_append_quoted(out, snippet_of(entry, matched));
  out += '}';
}

// What the near-miss test reads of a vocabulary word before comparing it.
struct WordShape {
  std::size_t chars = 0;      // its character count
  std::uint64_t letters = 0;  // its letter_mask
};

// match_vocabulary, with the shape of the vocabulary word at each position
// from `shape_at`.
template <class ShapeAt>
MatchList match_words(const std::vector<std::string>& vocabulary, std::string_view word, bool typing,
                      ShapeAt shape_at) {
  MatchList matches;
  if (vocabulary.empty()) return matches;
  const std::size_t c = utf8_length(word);
  const float prefix = typing ? 0.85f : 0.7f;
  const std::size_t limit = c <= 6 ? 1 : 2;
  const Head a(word);
  const std::uint64_t a_letters = letter_mask(word);
  for (std::size_t k = 0; k < vocabulary.size(); ++k) {
    const std::string& v = vocabulary[k];
    if (v == word) {
      matches.push_back({v, 1.0f});
    } else if (c <= 1) {
      continue;
    } else if (c <= 3) {
      // Short words get no near misses; a 2-character word is a prefix only
      // while it is being typed.
      if ((c == 3 || typing) && begins_longer(v, word)) matches.push_back({v, prefix});
    } else if (begins_longer(v, word)) {
      matches.push_back({v, prefix});
    } else {
      // The length filter first, on the character count of v's first 40,
      // then the letters that either word lacks.
      const WordShape shape = shape_at(k);
      const std::size_t b_size = std::min(shape.chars, kCompareChars);
      const std::size_t gap = a.size > b_size ? a.size - b_size : b_size - a.size;
      if (gap > limit) continue;
      if (static_cast<std::size_t>(std::popcount(a_letters & ~shape.letters)) > limit ||
          static_cast<std::size_t>(std::popcount(shape.letters & ~a_letters)) > limit) {
        continue;
      }
      const Head b(v);
      const std::size_t d = bounded_distance(a, b, limit);
      if (d <= limit) matches.push_back({v, d <= 1 ? 0.65f : 0.5f});
    }
  }
  if (matches.size() >= 2) {
    std::stable_sort(matches.begin(), matches.end(), match_order);
    if (matches.size() > kMatchListLimit) matches.resize(kMatchListLimit);
  }
  return matches;
}

// The matches of `word` over the index's vocabulary, whose character counts
// and letters the index holds.
MatchList match_index(const ReaderIndex& index, std::string_view word, bool typing) {
  return match_words(index.vocabulary, word, typing, [&index](std::size_t k) {
    return WordShape{index.vocabulary_chars[k], index.vocabulary_letters[k]};
  });
}

}  // namespace

MatchList match_vocabulary(const std::vector<std::string>& vocabulary, std::string_view word, bool typing) {
  return match_words(vocabulary, word, typing, [&vocabulary](std::size_t k) {
    return WordShape{utf8_length(vocabulary[k]), letter_mask(vocabulary[k])};
  });
}

std::vector<CapabilityScore> score_capabilities(const ReaderIndex& index, const std::vector<MatchList>& query) {
  std::vector<CapabilityScore> scores;
  if (index.entries.empty() || query.empty()) return scores;
  const std::size_t count = index.entries.size();
  std::vector<float> total(count, 0.0f);
  std::vector<float> best(count, 0.0f);
  std::vector<bool> reached(count, false);
  std::vector<std::uint32_t> touched;
  // Each query word counts once per entry, with its best pairing of match and
  // field: (field weight × match weight) × idf.
  for (const MatchList& list : query) {
    touched.clear();
    for (const WordMatch& match : list) {
      const auto found = index.word_positions.find(match.word);
      if (found == index.word_positions.end()) continue;
      const float idf = index.idf_of(match.word);
      for (const WordPosting& posting : index.postings[found->second]) {
        const float v = (posting.weight * match.weight) * idf;
        if (!reached[posting.entry]) {
          reached[posting.entry] = true;
          touched.push_back(posting.entry);
        }
        best[posting.entry] = std::max(best[posting.entry], v);
      }
    }
    for (const std::uint32_t e : touched) {
      total[e] = total[e] + best[e];
      best[e] = 0.0f;
      reached[e] = false;
    }
  }
  for (std::size_t e = 0; e < count; ++e) {
    if (total[e] > 0.0f) scores.push_back({e, total[e]});
  }
  rank(scores, index);

  // Name bonus, from exact matches only: an entry whose name words were all
  // given exactly gains 4.0.
  WordSet exact;
  for (const MatchList& list : query) {
    for (const WordMatch& match : list) {
      if (match.weight >= 1.0f) exact.insert(match.word);
    }
  }
  if (exact.empty()) return scores;
  for (CapabilityScore& score : scores) {
    const NameWords& name = index.name_words[score.entry];
    if (!(name.idf_total > 0.0f)) continue;
    float m = 0.0f;
    for (const std::string& word : name.words) {
      if (exact.contains(word)) m += index.idf_of(word);
    }
    score.score = score.score + (m * 4.0f) / name.idf_total;
  }
  rank(scores, index);
  return scores;
}

std::string search_capabilities(const EngineModel& model, std::string_view text, std::size_t limit) {
  if (limit == 0) return "[]";
  const std::shared_ptr<const ReaderIndex> held = reader_index(model);
  const ReaderIndex& index = *held;

  // The cut text; it is being typed unless it ends in white space.
  const std::string cut = take_chars(text, kSearchCharLimit);
  bool typing = true;
  if (!cut.empty()) {
    std::size_t last = cut.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(cut[last]) & 0xC0) == 0x80) --last;
    std::size_t pos = last;
    typing = !is_white_space(utf8_next(cut, pos));
  }

  // The query words: Word tokens, lower-case, without apostrophes, 12 at most.
  std::vector<std::string> words;
  for (const Token& token : tokenize_question(cut)) {
    if (token.kind != TokenKind::Word) continue;
    if (words.size() == kQueryWordLimit) break;
    words.push_back(without_apostrophes(token.text));
  }

  // One match list per searched word, then one per part of it. A typed key
  // such as "convex_hull" is one word that matches nothing whole, so its parts
  // at "_" are searched as those at "-" are.
  std::vector<MatchList> lists;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string& w = words[k];
    const bool prefix_word = typing && k + 1 == words.size();
    // Stop words are tested before normalising.
    if (is_stop_word(w) && !prefix_word) continue;
    lists.push_back(match_index(index, normalize_word(w), prefix_word));
    if (w.find_first_of("-_") == std::string::npos) continue;
    for (const std::string_view part : split_pieces(w, "-_")) {
      if (part.size() >= 2) lists.push_back(match_index(index, normalize_word(part), false));
    }
  }

  // The lowered query.
  const std::string lowered = lower_case(trim_white_space(cut));
  const std::string lowered_key = replace_all(lowered, " ", "_");
  const std::size_t lowered_chars = utf8_length(lowered);

  // The matched words, each with the best weight any list gives it, and a
  // flag per vocabulary position for the snippets.
  WordWeights matched;
  std::vector<bool> matched_positions(index.vocabulary.size(), false);
  for (const MatchList& list : lists) {
    for (const WordMatch& match : list) {
      float& weight = matched[match.word];
      weight = std::max(weight, match.weight);
      matched_positions[index.word_positions.find(match.word)->second] = true;
    }
  }

  // Scores and the bonuses for a spelled-out name or key.
  std::vector<CapabilityScore> scores = score_capabilities(index, lists);
  for (CapabilityScore& score : scores) {
    const IndexEntry& entry = index.entries[score.entry];
    const NameWords& name = index.name_words[score.entry];
    if (!name.words.empty() && !lists.empty()) {
      float sum = 0.0f;
      for (const std::string& word : name.words) {
        const auto found = matched.find(word);
        sum += found == matched.end() ? 0.0f : found->second;
      }
      score.score = score.score + (sum * 3.0f) / static_cast<float>(name.words.size());
    }
    if (lowered.empty()) continue;
    if (entry.key_lower == lowered_key) {
      score.score = score.score + 10.0f;
    } else if (lowered_chars >= 3 && entry.name_lower.find(lowered) != std::string::npos) {
      score.score = score.score + 3.0f;
    }
  }
  // Ranked again.
  rank(scores, index);

  // The hits.
  std::string hits = "[";
  const std::size_t n = std::min(limit, scores.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) hits += ',';
    append_hit(hits, index.entries[scores[k].entry], scores[k].score, matched_positions);
  }
  hits += ']';
  return hits;
}

}  // namespace merido
