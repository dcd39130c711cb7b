// The word and value operations that every question reader shares.
//
// - `find_question_word`: where the question word ("what", "how", "find",
//   ...) stands and where its sentence ends;
// - `asked_quantity_phrase`, `find_asked_phrase`: the words that name the
//   asked quantity ("the total area of the big triangle" gives "area", and
//   "big", "triangle" as the object it belongs to);
// - `value_context_words`, `context_score`: the words near a stated value,
//   weighted by distance, scored against the words of an input;
// - `assign_values_to_inputs`: the greedy placement of stated values on input
//   slots over a score matrix, each placement winning by a margin factor
//   against every other cell of its row and column;
// - `name_words`, `word_set_from_list`, `count_shared_words`: the words of a
//   name or key and plain word-set counting;
// - `BindingMap`: input name -> the value placed on it.
//
// The fixed word lists are compared by exact bytes. No operation keeps state
// or fails on any question; empty inputs give empty results. Positions passed
// in are positions of the question's tokens.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/coerce.hpp"
#include "engine/search/words.hpp"

namespace merido {

// The fixed word lists, each in its order.
std::span<const std::string_view> question_words();   // 14: "how", "what", "find", ...
std::span<const std::string_view> opening_words();    // 50: "verify", "check", "is", ...
std::span<const std::string_view> phrase_fillers();   // 29: skipped before an asked phrase
std::span<const std::string_view> phrase_stops();     // 55: end an asked or object phrase
std::span<const std::string_view> connectors();       // 5: "of", "in", "for", "about", "around"
std::span<const std::string_view> object_fillers();   // 10: skipped inside an object phrase

// Whether `word` is one of `list` byte for byte.
bool in_word_list(std::span<const std::string_view> list, std::string_view word);

struct QuestionWord {
  std::size_t index = 0;         // the last question word; 0 when there is none
  std::size_t sentence_end = 0;  // the first ".", "?", "!" or ";" after it, or the token count
};

QuestionWord find_question_word(const TokenList& tokens);

struct AskedPhrase {
  std::vector<std::string> words;         // at most 8, lower case, no apostrophes
  std::vector<std::string> object_words;  // at most 6, after a connector
};

// The asked phrase read from `start` up to min(limit, token count).
AskedPhrase asked_quantity_phrase(const TokenList& tokens, std::size_t start, std::size_t limit);

// The words of the whole question's asked phrase: after its question word,
// or from its first word when it has none and does not open like "Is ...",
// "Check ...".
std::vector<std::string> find_asked_phrase(const TokenList& tokens);

struct ContextWord {
  std::string word;  // normalised
  float weight = 0.0f;
};

// The words around the stated value at `at` (with `extra` unit tokens after
// it): up to 6 word tokens before it (the nearest two 1.0, then 0.8), then up
// to 3 after it (1.5, then 0.5); "and", numbers, groups and ".", "?", "!",
// ";", "," stop the walk. `at` must be a position of `tokens`.
std::vector<ContextWord> value_context_words(const TokenList& tokens, std::size_t at, std::size_t extra);

// The context words found in `words`, each counted once with its first
// weight, times max(weight of the word in `weights`, 0.5), or 1.0 for a word
// that `weights` lacks.
float context_score(const std::vector<ContextWord>& context, const WordSet& words, const WordWeights& weights);

// Rows are stated values, columns input slots; every row as long as the first.
// A score of 0 or less (or NaN) never places.
using ScoreMatrix = std::vector<std::vector<float>>;

struct Assignment {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (row, column), in placing order
  std::vector<std::size_t> unplaced_rows;                  // ascending
  std::vector<std::size_t> unfilled_columns;               // ascending
};

Assignment assign_values_to_inputs(const ScoreMatrix& matrix, float factor);

// The words of a name, key or phrase: lower case, "-" and "_" as spaces,
// apostrophes removed ("Side_length" gives side, length).
std::vector<std::string> name_words(std::string_view text);

WordSet word_set_from_list(std::vector<std::string> words);

// Whether `words` holds the non-empty `run` as a contiguous run, compared by
// exact bytes.
bool holds_word_run(const std::vector<std::string>& words, const std::vector<std::string>& run);

// How many words of `a` are in `b`.
std::size_t count_shared_words(const WordSet& a, const WordSet& b);

// Input name -> the value a reader placed on it, one entry per name.
class BindingMap {
 public:
  // Inserts or replaces; gives the value it replaced.
  std::optional<InputValue> insert(std::string name, InputValue value);
  // Takes the value of `name` out of the map.
  std::optional<InputValue> remove(std::string_view name);
  const InputValue* find(std::string_view name) const;
  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

 private:
  std::map<std::string, InputValue, std::less<>> values_;
};

}  // namespace merido
