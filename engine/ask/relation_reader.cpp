/*
 * Turns one analysed question into relation readings. `read_with_relation` analyses the question
 * once, then hands that analysis to `read_one_relation` for each top-ranked capability that
 * resolves to a relation. Within one relation the steps run in a fixed order: choose the target,
 * check situations, score the stated quantities against the inputs, place them, fill implied
 * inputs, list what is still needed, then gather doubts. The `ImpliedTerm` records are rebuilt
 * from the model's terms on every reading.
 */
#include "engine/ask/relation_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/ask/asked_output.hpp"
#include "engine/base/text.hpp"
#include "engine/runtime/num.hpp"

namespace merido {
namespace {

// Counts positions in the ranked list, not relations: a ranked entry that is not a relation still
// uses up one of the 40.
constexpr std::size_t kRelationCandidates = 40;
constexpr float kRelationMargin = 1.25f;
// Added to a quantity's score when exactly one input shares its dimension, so that input can take
// the quantity even with no matching words nearby.
constexpr float kOnlyInputOfItsDimension = 1.0f;

void insert_all(WordSet& set, std::vector<std::string> words) {
  for (std::string& w : words) set.insert(std::move(w));
}

// Duplicates in `text` count once, because its words go through a set first.
std::size_t distinct_shared(std::string_view text, const WordSet& asked) {
  const WordSet words = word_set_from_list(content_words(text));
  return count_shared_words(words, asked);
}

// The symbol that the label names: by kind and role ("plain" takes any
// role), several told apart by the asked words in their descriptions.
const RelationSymbol* choose_target(const RelationQuestion& question, const Relation& relation) {
  // Precondition: the question has a label; `read_with_relation` calls this only in that case.
  const AskedLabel& label = *question.label;
  std::vector<std::pair<std::size_t, const RelationSymbol*>> candidates;  // (count, symbol)
  for (const RelationSymbol& symbol : relation.symbols) {
    if (symbol.kind == label.kind && (label.role == "plain" || symbol.role == label.role)) {
      candidates.emplace_back(0, &symbol);
    }
  }
  if (candidates.empty()) return nullptr;
  if (candidates.size() == 1) return candidates.front().second;
  // Description words are counted only when two or more symbols fit the label.
  for (auto& [count, symbol] : candidates) count = distinct_shared(symbol->desc, question.asked_set);
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // A unique best count wins. For example, counts 3 and 1 pick the first symbol. Counts 2 and 2,
  // or a best count of 0, pick none.
  if (candidates[0].first == 0 || candidates[1].first == candidates[0].first) return nullptr;
  return candidates.front().second;
}

const Dimension* kind_dimension(const EngineModel& model, std::string_view kind) {
  const auto found = model.kinds.find(kind);
  // Unknown kinds give null, so an input of such a kind never takes a stated quantity.
  return found == model.kinds.end() ? nullptr : &found->second.dimension;
}

struct ImpliedTerm {
  std::string phrase;
  std::string kind;
  std::string role = "plain";
  // Stays NaN when "value" is missing or not a number.
  double value = std::numeric_limits<double>::quiet_NaN();
  std::string unit;
};

std::vector<ImpliedTerm> implied_terms(const JsonValue& terms) {
  std::vector<ImpliedTerm> out;
  // A non-object `terms`, or an "implied" that is missing or not an array, gives no terms. Entries
  // that are not objects are skipped.
  const JsonValue* list = terms.is_object() ? terms.get("implied") : nullptr;
  if (list == nullptr || !list->is_array()) return out;
  for (const JsonValue& entry : list->as_array()) {
    if (!entry.is_object()) continue;
    ImpliedTerm term;
    term.phrase = member_text(entry, "phrase");
    term.kind = member_text(entry, "kind");
    if (const JsonValue* role = entry.get("role"); role && role->is_string()) term.role = role->as_string();
    if (const JsonValue* value = entry.get("value"); value && value->is_number()) {
      term.value = value->number_as_f64().value_or(std::numeric_limits<double>::quiet_NaN());
    }
    term.unit = member_text(entry, "unit");
    out.push_back(std::move(term));
  }
  return out;
}

}  // namespace

std::optional<Reading> read_one_relation(const RelationQuestion& question, const Relation& relation, float word_score,
                                         const WordWeights& idf, const EngineModel& model) {
  // The symbol that the question asks for; without one, no reading.
  const RelationSymbol* target = choose_target(question, relation);
  if (target == nullptr) return std::nullopt;
  // Situations.
  std::vector<std::string> doubts;
  // A missing required situation only adds a doubt. For example, the tag "low_speed" yields "the
  // situation 'low speed' is not stated".
  for (const std::string& tag : relation.requires_) {
    if (!question.context_tags.contains(tag)) {
      doubts.push_back("the situation '" + replace_all(tag, "_", " ") + "' is not stated");
    }
  }
  for (const std::string& tag : relation.excludes) {
    // A stated excluded situation rejects the relation outright.
    if (question.context_tags.contains(tag)) return std::nullopt;
  }
  // The inputs and their words: descriptions and the keys of the labels
  // of exactly their kind and role.
  std::vector<const RelationSymbol*> inputs;
  std::vector<WordSet> input_words;
  for (const RelationSymbol& symbol : relation.symbols) {
    // Symbols are matched by name, so the target is never an input. Inputs keep the relation's
    // symbol order.
    if (symbol.name == target->name) continue;
    inputs.push_back(&symbol);
    WordSet words = word_set_from_list(content_words(symbol.desc));
    // Only labels with exactly this kind and role add words. Unlike `choose_target`, "plain" does
    // not widen the match here.
    for (const auto& [key, kind_role] : model.labels) {
      if (kind_role.first == symbol.kind && kind_role.second == symbol.role) insert_all(words, content_words(key));
    }
    input_words.push_back(std::move(words));
  }
  // Stated quantities on inputs of their dimension; the only input of a
  // dimension takes its quantity without a word.
  ScoreMatrix matrix(question.quantities.size(), std::vector<float>(inputs.size(), 0.0f));
  if (!question.quantities.empty() && !inputs.empty() && !model.kinds.empty()) {
    for (std::size_t row = 0; row < question.quantities.size(); ++row) {
      const StatedQuantity& quantity = question.quantities[row];
      // Counts the inputs of this quantity's dimension, one count per quantity.
      std::size_t same = 0;
      for (const RelationSymbol* s : inputs) {
        const Dimension* d = kind_dimension(model, s->kind);
        if (d != nullptr && *d == quantity.dimension) ++same;
      }
      for (std::size_t col = 0; col < inputs.size(); ++col) {
        const Dimension* d = kind_dimension(model, inputs[col]->kind);
        // Cells for inputs of another dimension, or of a kind with no known dimension, stay 0.
        if (d == nullptr || *d != quantity.dimension) continue;
        matrix[row][col] = context_score(quantity.context, input_words[col], idf) +
                           (same == 1 ? kOnlyInputOfItsDimension : 0.0f);
      }
    }
  }
  // Every stated quantity placed, or no reading.
  const Assignment assignment = assign_values_to_inputs(matrix, kRelationMargin);
  // A single quantity left unplaced rejects the whole relation.
  if (!assignment.unplaced_rows.empty()) return std::nullopt;
  // The placed quantities become the inputs' values.
  BindingMap bindings;
  for (const auto& [row, col] : assignment.pairs) {
    // The value is the quantity's text as written, with its unit, not a parsed number.
    bindings.insert(inputs[col]->name, InputValue{question.quantities[row].text});
  }
  // Implied values never replace placed ones.
  for (const ImpliedTerm& term : implied_terms(model.terms)) {
    // An implied term applies only when its phrase occurs as a contiguous run of the question's
    // words.
    if (!phrase_occurs(term.phrase, question.words)) continue;
    for (const RelationSymbol* s : inputs) {
      // Each term fills at most the first input of its kind and role that has no value yet, so
      // placed quantities are never overwritten.
      if (s->kind != term.kind || s->role != term.role || bindings.find(s->name) != nullptr) continue;
      bindings.insert(s->name, InputValue{py_float_repr(term.value) + " " + term.unit});
      break;
    }
  }
  // An input without a value is needed, unless it has a default that no stated
  // situation overrides.
  Reading reading;
  reading.capability = relation.key;
  for (const RelationSymbol* s : inputs) {
    if (bindings.find(s->name) != nullptr) continue;
    // An input without a value is needed when it has no default, or when any of its default's
    // "unless" situations is stated.
    if (!s->default_value) {
      reading.needs.push_back(s->name);
      continue;
    }
    const std::vector<std::string>& unless = s->default_value->unless;
    if (std::any_of(unless.begin(), unless.end(), [&](const std::string& tag) { return question.context_tags.contains(tag); })) {
      reading.needs.push_back(s->name);
    }
  }
  // Draining the bindings in symbol order makes `reading.inputs` follow the relation's order
  // rather than the order of placement.
  for (const RelationSymbol& s : relation.symbols) {
    if (std::optional<InputValue> value = bindings.remove(s.name)) reading.inputs.push_back({s.name, std::move(*value)});
  }
  // The reading: the situations' doubts, the question's notes, the target and
  // the word score.
  reading.doubt = std::move(doubts);
  // Doubts come in this order: situation doubts, then the question's notes, then at most one
  // asked-word doubt.
  for (const QuestionNote& note : question.notes) reading.doubt.push_back(note_text(note));
  reading.target = target->name;
  reading.score = word_score;
  // The first asked word, in byte order, that the target does not explain.
  WordSet target_words = word_set_from_list(content_words(target->desc));
  // Splitting the kind and the role on "_" lets each of their parts explain an asked word.
  for (const std::string_view part : split_pieces(target->kind, "_")) target_words.insert(normalize_word(part));
  for (const std::string_view part : split_pieces(target->role, "_")) target_words.insert(normalize_word(part));
  // Because `remaining_asked` is in byte order, the doubt names the first unexplained word in byte
  // order. Data-set nouns never raise this doubt.
  for (const std::string& w : question.remaining_asked) {
    if (target_words.contains(w) || is_data_set_noun(w)) continue;
    reading.doubt.push_back("the asked '" + w + "' is not part of " + target->desc);
    break;
  }
  return reading;
}

RelationReadings read_with_relation(const ReaderIndex& index, const TokenList& question,
                                    const std::vector<CapabilityScore>& ranked, const EngineModel& model) {
  RelationReadings out;
  // The question is analysed once and the same analysis is reused for every relation tried.
  const RelationQuestion analysed = analyse_relation_question(question, model);
  // Without a label, no relation is read and the readings stay empty.
  if (analysed.label) {
    for (std::size_t k = 0; k < ranked.size() && k < kRelationCandidates; ++k) {
      const Relation* relation = find_relation(model.relations, index.entries[ranked[k].entry].key);
      if (relation == nullptr) continue;
      if (auto reading = read_one_relation(analysed, *relation, ranked[k].score, index.idf, model)) {
        out.readings.push_back(std::move(*reading));
      }
    }
  }
  out.notes = analysed.notes;
  // The "not named" note comes after the question's own notes.
  if (!analysed.label) out.notes.push_back({NoteKind::AskedNotNamed, {}});
  return out;
}

}  // namespace merido
