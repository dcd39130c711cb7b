// Which output a question asks for.
//
// `choose_asked_output` reads the words of the question's asked phrase (the
// "area" of "What is the area of ...") against each output's symbol and
// meaning and gives the symbol of the one output they single out, or nothing
// when the question names none or two equally; what nothing means is the
// caller's. The 26 data-set nouns ("value", "result", "number", "point", ...)
// name data in general, never a quantity, so they never decide. A pure
// function of the capability and the tokens.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/pack.hpp"
#include "engine/search/word_index.hpp"
#include "engine/search/words.hpp"

namespace merido {

// The 26 data-set nouns, in their order. "series" is among them as written,
// though a normalised word is never "series" (it normalises to "sery").
std::span<const std::string_view> data_set_nouns();
bool is_data_set_noun(std::string_view word);

// The asked output of `procedure` for the whole tokenized question (before
// trim_question).
std::optional<std::string> choose_asked_output(const Capability& procedure, const TokenList& question);
// The same with the procedure's texts as the word index read them.
std::optional<std::string> choose_asked_output(const Capability& procedure, const ProcedureWords& words,
                                               const TokenList& question);

}  // namespace merido
