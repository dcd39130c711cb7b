// What the relation reader needs to know about a question, found once before
// any relation is read.
//
// `analyse_relation_question` reads the question against the model's terms
// and labels: the wordings this reader does not read ("unsupported", "sign",
// "refine") and the bracketed lists as notes; the situation tags that the
// question states by its phrases ("context") and by the dimensions of the
// quantities written in it ("kind_tags"); every number written, with its unit
// and the words around it; the asked quantity's words; and the label whose
// key phrase names the asked quantity (the longest one; two of one length
// that name different kinds or roles leave none). Terms are read leniently: a
// missing or mistyped term counts as empty. Nothing fails, and the result
// depends only on the question and the model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ask/reader_kit.hpp"
#include "engine/core/pack.hpp"
#include "engine/core/units.hpp"
#include "engine/search/words.hpp"

namespace merido {

// One number written in the question.
struct StatedQuantity {
  std::string text;                  // the number as written, then " " and its unit when it has one
  Dimension dimension;               // of its unit; dimensionless without one
  std::vector<ContextWord> context;  // the words around the number and its unit
};

// The label that names the asked quantity.
struct AskedLabel {
  std::string kind;
  std::string role;
  std::vector<std::string> key_words;  // name_words of its key
};

// A note about the question as a whole, by what it says; its text is written
// only into a doubt or a reply. The notes about a wording also go to every
// procedure reading.
enum class NoteKind : std::uint8_t {
  UnreadWording,     // "the wording '{}' is not read by this reader"
  WordingSetsState,  // "the wording sets which state a stated quantity belongs to"
  ValueList,         // "a list of values"
  AskedNotNamed,     // "the asked quantity is not named"
  PowerWithoutValue, // a number's power that has no value, with its reason
};

struct QuestionNote {
  NoteKind kind = NoteKind::UnreadWording;
  std::string wording;  // the wording not read, or the text of a power without value; empty otherwise

  bool operator==(const QuestionNote&) const = default;
};

std::string note_text(const QuestionNote& note);
std::vector<std::string> note_texts(const std::vector<QuestionNote>& notes);
// Whether the note is about a wording: UnreadWording and WordingSetsState.
bool is_wording_note(const QuestionNote& note);

struct RelationQuestion {
  std::vector<std::string> words;        // each Word token's "-" parts, apostrophes removed
  std::vector<QuestionNote> notes;       // about the whole question, in the order made
  WordSet context_tags;                  // situations the question states
  std::vector<StatedQuantity> quantities;
  WordSet asked_set;                     // the asked words normalised, stop words removed
  std::optional<AskedLabel> label;
  std::vector<std::string> remaining_asked;  // asked_set words the label does not explain, byte order
};

// Whether the words of `phrase` (name_words, at least one) stand in `words`
// as a contiguous run.
bool phrase_occurs(std::string_view phrase, const std::vector<std::string>& words);

RelationQuestion analyse_relation_question(const TokenList& question, const EngineModel& model);

// The texts of the terms' array `key`, in order, elements of other types
// passed over (or read as the empty text when `keep_others`).
std::vector<std::string> term_texts(const JsonValue& terms, std::string_view key, bool keep_others = false);

}  // namespace merido
