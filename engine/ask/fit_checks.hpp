// Whether the question's words fit one procedure at all.
//
// A procedure can read every value of a question and still be the wrong one.
// `check_asked_words` doubts a reading whose question asks about a word the
// capability's index entry never holds: a word written in capitals (*LCM*)
// that the model knows, an operator symbol ("/", "+", "*", "|") or an
// operation word (*ratio*, *divided*) after the question word, or a
// distinctive word of the model there. `check_siblings` doubts a reading of a
// capability that shares its inputs with another and is told apart from it
// only by a word of its name that the question does not say. Each check adds
// at most one doubt; nothing fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pack.hpp"
#include "engine/search/word_index.hpp"
#include "engine/search/words.hpp"

namespace merido {

// The idf from which a word is distinctive: ln(N / 15 + 1) in 32-bit floats
// for an index of N entries, so a word of at most 15 entries is distinctive.
float distinction_threshold(const ReaderIndex& index);

// Whether any word field of the entry holds the word.
bool entry_has_word(const IndexEntry& entry, std::string_view word);

// The content words of `text` of 3 characters or more, without "-", that are
// not data-set nouns.
WordSet content_words_without_data_nouns(std::string_view text);

std::optional<std::string> check_asked_words(const ReaderIndex& index, const Capability& capability,
                                             const TokenList& question, float threshold);

// `said` is the question word set (question_word_set).
std::optional<std::string> check_siblings(const ReaderIndex& index, const Capability& capability,
                                          const std::vector<Capability>& procedures, const WordSet& said);

}  // namespace merido
