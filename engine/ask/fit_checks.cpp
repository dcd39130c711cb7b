#include "engine/ask/fit_checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/ask/asked_output.hpp"
#include "engine/ask/reader_kit.hpp"
#include "engine/ask/value_texts.hpp"
#include "engine/base/ascii.hpp"
#include "engine/base/unicode.hpp"
#include "engine/base/utf8.hpp"

namespace merido {
namespace {

constexpr std::array<std::string_view, 30> kOperationWords = {
    "divided", "divide",  "ratio",    "times",      "plus",     "minus",       "multiplied", "multiply",
    "product", "squared", "square",   "root",       "twice",    "double",      "triple",     "half",
    "adding",  "add",     "subtract", "subtracting", "difference", "quotient", "reciprocal", "inverse",
    "percent", "percentage", "fraction", "proportion", "total", "combined"};

constexpr float kEntriesPerDistinctWord = 15.0f;
constexpr std::size_t kSiblingLimit = 64;

// A word written in capitals: 2 characters or more, each an upper-case
// letter or a digit (LCM, GCD, P1).
bool is_upper_case_word(const Token& token) {
  if (token.kind != TokenKind::Word || utf8_length(token.raw) < 2) return false;
  std::size_t pos = 0;
  while (pos < token.raw.size()) {
    const char32_t c = utf8_next(token.raw, pos);
    if (!is_uppercase(c) && !is_ascii_digit(c)) return false;
  }
  return true;
}

bool is_operation_word(std::string_view word) { return in_word_list(kOperationWords, word); }

bool is_operator_symbol(const Token& token) {
  return token.kind == TokenKind::Symbol &&
         (token.raw == "/" || token.raw == "+" || token.raw == "*" || token.raw == "|");
}

std::string asks_about(std::string_view what) {
  return "the question asks about '" + std::string(what) + "', which this capability does not mention";
}

const IndexEntry* find_entry(const ReaderIndex& index, std::string_view key) {
  for (const IndexEntry& entry : index.entries) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

bool kept_name_word(const std::string& w) {
  return utf8_length(w) >= 3 && w.find('-') == std::string::npos && !is_data_set_noun(w);
}

// The distinct words of `content` that content_words_without_data_nouns keeps,
// in byte order.
std::vector<std::string> kept_name_words(const std::vector<std::string>& content) {
  std::vector<std::string> kept;
  for (const std::string& w : content) {
    if (kept_name_word(w)) kept.push_back(w);
  }
  sort_texts(kept);
  dedup_texts(kept);
  return kept;
}

// The procedure of `key` in `procedures` (find_procedure), found through the
// index's positions when `procedures` is the list the index was read from.
const Capability* find_sibling(const ReaderIndex& index, const std::vector<Capability>& procedures,
                               std::string_view key) {
  const auto found = index.procedure_positions.find(key);
  if (found != index.procedure_positions.end() && found->second < procedures.size() &&
      index.procedure_words[found->second].source == &procedures[found->second]) {
    return &procedures[found->second];
  }
  return find_procedure(procedures, key);
}

}  // namespace


float distinction_threshold(const ReaderIndex& index) {
  return std::log(static_cast<float>(index.entries.size()) / kEntriesPerDistinctWord + 1.0f);
}

bool entry_has_word(const IndexEntry& entry, std::string_view word) {
  return std::any_of(entry.fields.begin(), entry.fields.end(),
                     [&](const WordField& field) { return field.words.contains(word); });
}

WordSet content_words_without_data_nouns(std::string_view text) {
  WordSet words;
  for (std::string& w : content_words(text)) {
    if (kept_name_word(w)) words.insert(std::move(w));
  }
  return words;
}

std::optional<std::string> check_asked_words(const ReaderIndex& index, const Capability& capability,
                                             const TokenList& question, float threshold) {
  const IndexEntry* entry = find_entry(index, capability.key);
  if (entry == nullptr) return std::nullopt;
  // 1. Words in capitals anywhere that the model knows and this entry lacks.
  for (const Token& token : question) {
    if (!is_upper_case_word(token)) continue;
    const std::string w = normalize_word(token.text);
    if (index.idf.contains(w) && !entry_has_word(*entry, w)) return asks_about(w);
  }
  // 2. The asked sentence: operators, operation words, capitals and
  // distinctive words that this entry lacks. The "*" of "10**3" and the "+"
  // of "10^+3" write a number's power, no operation.
  const QuestionWord q = find_question_word(question);
  const QuestionPowers powers = read_powers(question);
  for (std::size_t k = q.index; k < q.sentence_end && k < question.size(); ++k) {
    const Token& token = question[k];
    if (is_operator_symbol(token) && !powers.inside[k]) return asks_about(token.raw);
    if (token.kind != TokenKind::Word) continue;
    const bool upper = is_upper_case_word(token);
    for (const std::string_view piece : split_pieces(token.text, "-")) {
      const std::string part = normalize_word(without_apostrophes(piece));
      if (is_stop_word(part) || utf8_length(part) < 2) continue;
      if (entry_has_word(*entry, part)) continue;
      if (upper || is_operation_word(part)) return asks_about(part);
      const auto idf = index.idf.find(part);
      if (idf != index.idf.end() && idf->second >= threshold) return asks_about(part);
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_siblings(const ReaderIndex& index, const Capability& capability,
                                          const std::vector<Capability>& procedures, const WordSet& said) {
  // The capabilities with the same inputs, all or the required ones.
  InputSignature full = collect_input_slots(capability.inputs, false);
  full.push_back(InputSlot{"*", "all"});
  InputSignature required = collect_input_slots(capability.inputs, true);
  std::vector<const std::string*> siblings;
  for (const InputSignature* signature : {&full, &required}) {
    const auto found = index.signatures.find(*signature);
    if (found == index.signatures.end()) continue;
    for (const std::string& key : found->second) {
      if (std::none_of(siblings.begin(), siblings.end(), [&](const std::string* s) { return *s == key; })) {
        siblings.push_back(&key);
      }
    }
  }
  if (siblings.size() < 2) return std::nullopt;
  // The first sibling that only a word of this name tells apart, when the
  // question does not say that word. A word that the filter keeps in one
  // name is kept in any, so the sibling's name lacks it exactly when its
  // content words do; the words apart are met in byte order, so the first is
  // the one the message names.
  ProcedureWords spare;
  const std::vector<std::string> own = kept_name_words(procedure_words(index, capability, spare).name.content);
  std::size_t examined = 0;
  for (const std::string* key : siblings) {
    if (*key == capability.key) continue;
    if (examined++ == kSiblingLimit) break;
    const Capability* sibling = find_sibling(index, procedures, *key);
    if (sibling == nullptr) continue;
    const WordSet& other = procedure_words(index, *sibling, spare).name.words;
    const std::string* first_apart = nullptr;
    bool said_apart = false;
    for (const std::string& w : own) {
      if (other.contains(w)) continue;
      if (first_apart == nullptr) first_apart = &w;
      if (said.contains(w)) {
        said_apart = true;
        break;
      }
    }
    if (first_apart == nullptr || said_apart) continue;
    return "the question does not say '" + *first_apart + "', which tells this capability from " + sibling->name;
  }
  return std::nullopt;
}

}  // namespace merido
