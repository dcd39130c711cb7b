// Reading a question against one procedure capability.
//
// `read_with_procedure` reads the whole tokenized question as a request for
// one procedure in a fixed chain of steps: explicit assignments (*r = 5 cm*,
// *n: 3*), lists, single numbers, choices written as words, the assembly of
// the inputs in the capability's order with the required inputs still
// missing, the target, the fit checks and the asked quantity. A token that one
// step used is never read again, a value placed is final, and every problem
// becomes a need, a doubt or an unread value: the reader never fails and
// never solves. The ask flow treats a reading without needs, doubts and
// unread values as complete.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/ask/reader_kit.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/pack.hpp"
#include "engine/search/word_index.hpp"
#include "engine/search/words.hpp"

namespace merido {

// One reading of a question by one capability.
struct Reading {
  std::string capability;            // the capability's key
  std::vector<RequestInput> inputs;  // in the capability's input order
  std::vector<std::string> needs;    // required inputs without a value, in input order
  std::vector<std::string> doubt;    // in the order found
  std::optional<std::string> target;
  std::size_t unread = 0;            // stated values that found no input
  float score = 0.0f;                // set by the ask flow: word score + reader_score
  float reader_score = 0.0f;         // how well the asked phrase names the target

  bool complete() const { return needs.empty() && doubt.empty() && unread == 0; }
};

// The position of the next unbound "choice" input at or after `from`.
std::optional<std::size_t> next_choice_slot(const Capability& capability, std::size_t from,
                                            const BindingMap& bindings);

// `procedure` is one of `model`'s procedures, `index` the model's word index,
// `question` the whole question as tokenize_question gave it.
Reading read_with_procedure(const ReaderIndex& index, const Capability& procedure, const TokenList& question,
                            const EngineModel& model);

}  // namespace merido
