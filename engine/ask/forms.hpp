// Documented forms: the model's example questions as token patterns.
//
// `read_documented_form` turns one entry of the model pack's "forms" list into
// a `DocumentedForm`: the trimmed tokens of its question, in which a token
// becomes a value slot of an input only where the entry's own "checks"
// (variants of the question with other values) prove that the token carries
// that input's value; every other input stays fixed. A missing "checks" keeps
// every slot that the values themselves point to; "checks": [] keeps none, so
// the question then matches only word for word. An entry that cannot be read
// gives nothing, without a message.
//
// `match_documented_form` matches a trimmed question against a form token by
// token and gives the request inputs it reads, one per form input in the
// form's order, or nothing. Literal words match by lower-case text, except
// case-sensitive words (short ones and those with a capital inside, stop
// words never) and the tokens of a unit written after a slot, which match byte
// for byte.
//
// `documented_forms` hands out the forms of a model that read, in the model's
// order, from the question reader's own cache (a ModelCache, as the word
// index has); they are built once per model and only read afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/pack.hpp"
#include "engine/search/words.hpp"

namespace merido {

// How a slot's token gives its input's value.
struct SlotNumber {         // the token's number
  bool integer = false;     // the pack wrote the value as an integer
};
struct SlotPercent {};      // a number followed by "%": the number / 100
struct SlotQuantityText {   // text: the number as written and the unit
  std::string unit;
  bool negated = false;
};
struct SlotUnit {           // the number in the unit written after it, in SI
  std::string unit;
};
struct SlotElement {        // element `index` of a Group read as a list
  std::size_t index = 0;
  bool integer = false;
};
struct SlotList {};         // the Group read as a list
struct SlotListText {       // the Group's text
  bool brackets = false;    // the pack's text was written with "[" and "]"
};
using SlotReading =
    std::variant<SlotNumber, SlotPercent, SlotQuantityText, SlotUnit, SlotElement, SlotList, SlotListText>;

struct FormSlot {
  SlotReading reading;
  std::size_t position = 0;  // of its token in the form's tokens
};

struct FormInput {
  std::string name;
  std::variant<FormSlot, JsonValue> value;  // a slot, or a fixed JSON value

  const FormSlot* slot() const { return std::get_if<FormSlot>(&value); }
};

struct DocumentedForm {
  TokenList tokens;              // the question after trim_question
  std::vector<bool> unit_flags;  // per token: part of a unit written after a slot
  StatedOutcome outcome = std::string();  // the outcome the question gets, as the entry names it (empty: none)
  std::string key;               // empty unless SOLVED
  std::vector<FormInput> inputs; // in the entry's order; empty unless SOLVED
  std::optional<std::string> target;
};

// A form that a question matched, with the inputs read from the question. The
// form lives in the model's documented forms, which the ask flow holds for the
// whole call.
struct FormMatch {
  std::vector<RequestInput> inputs;
  const DocumentedForm* form = nullptr;
};

// The form of one pack entry, or nothing when the entry is to be ignored. A
// form whose key names one of `model`'s relations reads its values as
// quantities ({"si": number}) of that relation's symbols.
std::optional<DocumentedForm> read_documented_form(const JsonValue& entry, const EngineModel& model);

// The forms of `model` that read, in the model's order, from the cache or
// freshly read; the second form takes the model's fingerprint
// (model_fingerprint) from a caller that has it at hand.
std::shared_ptr<const std::vector<DocumentedForm>> documented_forms(const EngineModel& model);
std::shared_ptr<const std::vector<DocumentedForm>> documented_forms(const EngineModel& model,
                                                                    std::uint64_t fingerprint);

// The inputs that `question` (tokens after trim_question) gives `form`.
std::optional<std::vector<RequestInput>> match_documented_form(const DocumentedForm& form,
                                                               const TokenList& question);

// Whether a value read from a question agrees with the pack's: numbers within
// 1e-6 relative, texts and lists as lists of numbers (or token by token),
// objects' "si" numbers when `si`; anything else by exact JSON equality.
bool form_values_equal(const JsonValue& actual, const JsonValue& expected, bool si);

// Exact JSON equality: the same kinds, numbers by their texts (2 and 2.0
// differ), texts byte for byte, lists element by element, objects with the
// same keys and equal values in any order.
inline bool json_exactly_equal(const JsonValue& a, const JsonValue& b) { return a == b; }

}  // namespace merido
