// Placing the values that a question states without naming their input.
//
// After the explicit assignments (*r = 5 cm*) the procedure reader places the
// remaining values of a question on the inputs of one procedure: `place_lists`
// puts lists (bracketed groups, and runs of three or more numbers such as
// *3, 4 and 5*) on the structured inputs ("vector", "matrix", "edges"), then
// `place_numbers` puts single numbers on the scalar inputs (no type,
// "number", "integer"). Where the words near the values tell which value goes
// where, they decide, each placement winning by a margin; where they do not,
// lists go to the inputs in their order and a lone number may go to the one
// required input left that is described only in general terms.
//
// A number with a power written after it ("10^3", "10³") is read as the
// power's value, never as the number alone; a power without a value (beyond
// the floats, or an exponent that is no number) is not placed and adds its
// doubt.
//
// Nothing fails: a value that finds no input adds to the unread count, a
// doubtful placement adds a doubt, and both make the reading incomplete. Both
// steps work on the one `ReadingState` of a reading and only read the model
// and the word index.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ask/reader_kit.hpp"
#include "engine/ask/value_texts.hpp"
#include "engine/core/pack.hpp"
#include "engine/search/word_index.hpp"
#include "engine/search/words.hpp"

namespace merido {

// The working state of one reading of a question by one procedure. A token
// whose used flag is set belongs to a value that a step has read or set aside;
// no later step reads it as a value.
struct ReadingState {
  explicit ReadingState(const TokenList& question)
      : tokens(question), used(question.size(), false), powers(read_powers(question)) {}

  const TokenList& tokens;
  std::vector<bool> used;
  QuestionPowers powers;  // the powers written after numbers
  BindingMap bindings;
  std::vector<std::string> doubt;  // in the order found
  std::size_t unread = 0;          // stated values that found no input
};

// Input classes by type, compared byte for byte.
bool is_scalar_type(InputType type);      // Unstated, Number, Integer
bool is_structured_type(InputType type);  // Vector, Matrix, Edges

// The position of the next input at or after `from` of its class whose symbol
// the binding map does not hold; the caller goes on at the position after it.
std::optional<std::size_t> next_structured_slot(const Capability& capability, std::size_t from,
                                                const BindingMap& bindings);
std::optional<std::size_t> next_scalar_slot(const Capability& capability, std::size_t from,
                                            const BindingMap& bindings);

// The content words of the input's meaning and the normalised "_" parts of
// its lower-cased symbol.
WordSet slot_word_set(const InputSpec& input);

// The model's quantity kind of that name; none when the model has no kinds or
// lacks it.
const QuantityKind* find_quantity_kind(const EngineModel& model, std::string_view kind);

// Lists onto the structured inputs, after the assignments are read.
void place_lists(ReadingState& state, const ReaderIndex& index, const Capability& capability);

// Single numbers onto the scalar inputs, after the lists are placed.
void place_numbers(ReadingState& state, const ReaderIndex& index, const Capability& capability,
                   const EngineModel& model);

}  // namespace merido
