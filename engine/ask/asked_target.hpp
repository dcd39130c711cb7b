// The target of a procedure reading and how well the question names it.
//
// `read_target` takes the output that the question asks for (the asked
// output) as the reading's target and doubts it when the question names no
// output, or when the output is a qualified one (*the inner angle*) whose
// qualifier the question does not say. `score_asked_quantity` compares the
// asked phrase with the target, the inputs and the capability's words: the
// shared words give the reader score (+1.5 for the primary output), and a
// phrase that rather names an input, writes a symbol, or uses words that the
// capability never uses gives a doubt. Pure functions of the capability and
// the tokens; nothing fails, every finding is a doubt.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/pack.hpp"
#include "engine/search/word_index.hpp"
#include "engine/search/words.hpp"

namespace merido {

// The normalised words of the whole question (token_words, normalize_word).
WordSet question_word_set(const TokenList& question);

// A word's "-" parts, each normalised; a word without "-" is its one part.
std::vector<std::string> hyphen_parts(std::string_view word);

struct TargetReading {
  std::optional<std::string> target;
  std::vector<std::string> doubts;  // at most one
};

// `words` are the capability's texts as the word index read them, `said` the
// question's word set.
TargetReading read_target(const Capability& capability, const ProcedureWords& words, const TokenList& question,
                          const WordSet& said);

struct AskedQuantityScore {
  float score = 0.0f;               // shared words, +1.5 for the primary output
  std::vector<std::string> doubts;  // at most four, in the order of the checks
};

AskedQuantityScore score_asked_quantity(const Capability& capability, const ProcedureWords& words,
                                        const TokenList& question, const std::optional<std::string>& target);

}  // namespace merido
