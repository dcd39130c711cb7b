#include "engine/ask/relation_question.hpp"

#include <algorithm>
#include <utility>

#include "engine/ask/value_texts.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"
#include "engine/search/word_index.hpp"

namespace merido {
namespace {

// A one-word "sign" or "refine" text of this many characters or more also
// counts where a word of the question begins with it ("approx" in
// "approximately").
constexpr std::size_t kPrefixLength = 6;

bool occurs_by_prefix(std::string_view text, const std::vector<std::string>& words) {
  const std::vector<std::string> parts = name_words(text);
  if (parts.size() != 1 || utf8_length(parts.front()) < kPrefixLength) return false;
  return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return w.starts_with(parts.front()); });
}

std::vector<std::string> question_words_of(const TokenList& tokens) {
  std::vector<std::string> words;
  for (const Token& token : tokens) {
    if (token.kind != TokenKind::Word) continue;
    for (const std::string_view part : split_pieces(token.text, "-")) {
      std::string w = without_apostrophes(part);
      if (!w.empty()) words.push_back(std::move(w));
    }
  }
  return words;
}

void note_unread_wordings(RelationQuestion& q, const JsonValue& terms) {
  for (const std::string& text : term_texts(terms, "unsupported")) {
    if (phrase_occurs(text, q.words)) q.notes.push_back({NoteKind::UnreadWording, text});
  }
  for (const std::string_view key : {"sign", "refine"}) {
    for (const std::string& text : term_texts(terms, key)) {
      if (phrase_occurs(text, q.words) || occurs_by_prefix(text, q.words)) {
        q.notes.push_back({NoteKind::UnreadWording, text});
      }
    }
  }
}

void read_quantities(RelationQuestion& q, const TokenList& tokens) {
  // A number with a power after it states the power's value; a power
  // without a value is noted and states nothing.
  const QuestionPowers powers = read_powers(tokens);
  std::size_t p = 0;
  while (p < tokens.size()) {
    const Token& token = tokens[p];
    if (token.kind == TokenKind::Group) q.notes.push_back({NoteKind::ValueList, {}});
    if (token.kind != TokenKind::Number || (p > 0 && tokens[p - 1].raw == "^") || powers.inside[p]) {
      ++p;
      continue;
    }
    StatedQuantity quantity;
    std::size_t last = p;
    quantity.text = token.raw;
    if (const std::optional<PowerReading>& power = powers.at[p]) {
      if (!power->value) {
        q.notes.push_back({NoteKind::PowerWithoutValue, power_doubt(*power)});
        p = power->end;
        continue;
      }
      last = power->end - 1;
      quantity.text = py_float_repr(*power->value);
    }
    std::size_t extra = last - p;
    if (const std::optional<UnitReading> unit = read_unit_text(tokens, last)) {
      quantity.text += " " + unit->text;
      quantity.dimension = unit->unit.dimension;
      extra += unit->tokens;
    }
    quantity.context = value_context_words(tokens, p, extra);
    q.quantities.push_back(std::move(quantity));
    p += extra + 1;
  }
}

// The longest label key that the asked list holds; a tie of two that name
// different (kind, role) pairs leaves none, until a longer one.
std::optional<AskedLabel> find_label(const EngineModel& model, const std::vector<std::string>& asked) {
  std::optional<AskedLabel> best;
  bool conflict = false;
  for (const auto& [key, kind_role] : model.labels) {
    std::vector<std::string> key_words = name_words(key);
    const std::size_t best_count = best ? best->key_words.size() : 0;
    if (key_words.size() < best_count || !holds_word_run(asked, key_words)) continue;
    if (key_words.size() > best_count) {
      best = AskedLabel{kind_role.first, kind_role.second, std::move(key_words)};
      conflict = false;
    } else if (kind_role.first != best->kind || kind_role.second != best->role) {
      conflict = true;
    }
  }
  if (conflict) return std::nullopt;
  return best;
}

}  // namespace

std::vector<std::string> term_texts(const JsonValue& terms, std::string_view key, bool keep_others) {
  std::vector<std::string> texts;
  const JsonValue* list = terms.is_object() ? terms.get(key) : nullptr;
  if (list == nullptr || !list->is_array()) return texts;
  for (const JsonValue& element : list->as_array()) {
    if (element.is_string()) {
      texts.push_back(element.as_string());
    } else if (keep_others) {
      texts.emplace_back();
    }
  }
  return texts;
}

std::string note_text(const QuestionNote& note) {
  switch (note.kind) {
    case NoteKind::UnreadWording: return "the wording '" + note.wording + "' is not read by this reader";
    case NoteKind::WordingSetsState: return "the wording sets which state a stated quantity belongs to";
    case NoteKind::ValueList: return "a list of values";
    case NoteKind::AskedNotNamed: return "the asked quantity is not named";
    case NoteKind::PowerWithoutValue: return note.wording;
  }
  return {};
}

std::vector<std::string> note_texts(const std::vector<QuestionNote>& notes) {
  std::vector<std::string> texts;
  texts.reserve(notes.size());
  for (const QuestionNote& note : notes) texts.push_back(note_text(note));
  return texts;
}

bool is_wording_note(const QuestionNote& note) {
  return note.kind == NoteKind::UnreadWording || note.kind == NoteKind::WordingSetsState;
}

bool phrase_occurs(std::string_view phrase, const std::vector<std::string>& words) {
  return holds_word_run(words, name_words(phrase));
}

RelationQuestion analyse_relation_question(const TokenList& question, const EngineModel& model) {
  RelationQuestion q;
  const JsonValue& terms = model.terms;
  q.words = question_words_of(question);
  // A note for each wording that this reader does not read.
  note_unread_wordings(q, terms);
  // Situations stated by phrases.
  if (const JsonValue* context = terms.is_object() ? terms.get("context") : nullptr; context && context->is_array()) {
    for (const JsonValue& entry : context->as_array()) {
      if (!entry.is_object()) continue;
      if (phrase_occurs(member_text(entry, "phrase"), q.words)) q.context_tags.insert(member_text(entry, "tag"));
    }
  }
  // The quantities stated with a unit.
  read_quantities(q, question);
  // Situations stated by the dimension of a quantity written.
  if (const JsonValue* kind_tags = terms.is_object() ? terms.get("kind_tags") : nullptr;
      kind_tags && kind_tags->is_object()) {
    for (const auto& [kind_name, tag] : kind_tags->as_object()) {
      const auto kind = model.kinds.find(kind_name);
      if (kind == model.kinds.end() || is_dimensionless(kind->second.dimension)) continue;
      const bool stated = std::any_of(q.quantities.begin(), q.quantities.end(), [&](const StatedQuantity& s) {
        return s.dimension == kind->second.dimension;
      });
      if (stated) q.context_tags.insert(string_or_empty(&tag));
    }
  }
  // A situation that decides which state a stated quantity belongs to is a
  // note.
  for (const std::string& tag : term_texts(terms, "role_default_tags", true)) {
    if (q.context_tags.contains(tag)) q.notes.push_back({NoteKind::WordingSetsState, {}});
  }
  // The asked list: "how" first for a "How ..." question.
  std::vector<std::string> asked;
  const QuestionWord qw = find_question_word(question);
  if (qw.index < question.size() && question[qw.index].text == "how") asked.emplace_back("how");
  for (const std::string& w : find_asked_phrase(question)) {
    for (const std::string_view part : split_pieces(w, "-")) asked.emplace_back(part);
  }
  for (const std::string& w : asked) {
    std::string n = normalize_word(w);
    if (!is_stop_word(n)) q.asked_set.insert(std::move(n));
  }
  // The label that the asked words name.
  q.label = find_label(model, asked);
  // The asked words that the label's key words do not explain, in byte order.
  if (q.label) {
    WordSet key_words;
    for (const std::string& w : q.label->key_words) key_words.insert(normalize_word(w));
    for (const std::string& w : q.asked_set) {
      if (!key_words.contains(w) && w != "how") q.remaining_asked.push_back(w);
    }
    sort_texts(q.remaining_asked);
  }
  return q;
}

}  // namespace merido
