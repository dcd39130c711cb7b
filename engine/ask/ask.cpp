/*
 * Answers a typed question against an engine model with a JSON reply. `ask` checks the question's
 * size, tokenises it and takes the reader index and the documented forms from caches keyed by the
 * model's fingerprint. Documented questions are tried first; any match ends the call in
 * `form_reply`. Otherwise the question's words rank capabilities, relation and procedure readings
 * are built, sorted and given doubts, and `reply_for_readings` picks among five cases.
 * `CloseReadings` walks the readings after the first complete one to find rivals close enough to
 * make the question ambiguous.
 */
#include "engine/ask/ask.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>

#include "engine/ask/ask_reply.hpp"
#include "engine/ask/asked_output.hpp"
#include "engine/ask/forms.hpp"
#include "engine/ask/reader_kit.hpp"
#include "engine/ask/relation_reader.hpp"
#include "engine/ask/value_texts.hpp"
#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/search/search.hpp"
#include "engine/search/word_index.hpp"

namespace merido {
namespace {

// Matching of documented forms stops once 17 have matched, so `form_reply` compares at most 17
// matches.
constexpr std::size_t kFormMatchLimit = 17;
constexpr std::size_t kQuestionWordLimit = 60;
constexpr std::size_t kCandidateLimit = 12;
// Procedure readings are built only for capabilities scoring at least 30% of the top score: a top
// score of 10 gives a threshold of 3.
constexpr float kCandidateShare = 0.3f;
constexpr std::size_t kDebugLines = 8;
constexpr std::size_t kAlternativeLimit = 4;
// A complete reading is close to the first complete one f when its score times 1.2 reaches f's:
// with f at 12, a score of 10 qualifies (10 × 1.2 = 12).
constexpr float kCloseRatio = 1.2f;
// With the same target, or the same target words, a reading needs only half of f's score: with f
// at 12, a score of 6 qualifies.
constexpr float kSameTargetRatio = 2.0f;
constexpr float kCompleteRatio = 1.5f;
// Debug lines pad the key to 40 characters so that the scores line up.
constexpr std::size_t kDebugKeyWidth = 40;

// The words appear without apostrophes ("dont", "cant"); the first one in the question adds a
// doubt to every reading.
constexpr std::array<std::string_view, 27> kDirectionWords = {
    "no",      "not",     "nor",     "cant",     "dont",      "isnt",      "wont",          "omit",     "never",
    "arent",   "except",  "ignore",  "rather",   "cannot",    "doesnt",    "without",       "neither",  "instead",
    "neglect", "ignoring", "shouldnt", "omitting", "excluding", "clockwise", "neglecting", "anticlockwise",
    "counterclockwise"};

constexpr std::string_view kTooLong = "The question is longer than 2000 characters.";
constexpr std::string_view kTooManyTokens = "The question is too long to read.";
constexpr std::string_view kNoToken = "Type a question, e.g. one of the documented examples.";
constexpr std::string_view kNoWordMatch =
    "No capability of this model matches these words. Search the capabilities or use one of the documented "
    "examples.";
constexpr std::string_view kFormWithoutKey =
    "This documented question is not answered by the package: see the capability's guide for what it computes.";
constexpr std::string_view kFormsDisagree =
    "This question matches documented questions of different capabilities, or reads its values differently: "
    "choose one.";

// Sets a member in its place, or appends it.
void set_member(JsonValue& reply, std::string key, JsonValue value) {
  reply.as_object().insert(std::move(key), std::move(value));
}

// Rebuilds the object without every member named `key`; the other members keep their order.
void remove_member(JsonValue& reply, std::string_view key) {
  JsonObject kept;
  for (const auto& [name, value] : reply.as_object()) {
    if (name != key) kept.insert(name, value);
  }
  reply = JsonValue::object(std::move(kept));
}

// What tells matched forms apart: the capability a form answers, or, for a
// form without one, the outcome it states.
struct FormLabel {
  std::string key;      // empty for a form without a capability
  StatedOutcome outcome;  // compared only where there is no key

  // A keyed label never equals an unkeyed one; keyed labels compare keys only, unkeyed ones
  // compare outcomes only.
  bool operator==(const FormLabel& other) const {
    if (key.empty() != other.key.empty()) return false;
    return key.empty() ? outcome == other.outcome : key == other.key;
  }
};

FormLabel form_label(const DocumentedForm& form) {
  // The outcome stays empty here because `operator==` never reads it for a keyed label.
  if (!form.key.empty()) return {form.key, std::string()};
  return {std::string(), form.outcome};
}

// Two matches agree when they share the target and give the same inputs, name by name and value by
// exact JSON equality, in the same order.
bool matches_agree(const FormMatch& a, const FormMatch& b) {
  if (a.form->target != b.form->target || a.inputs.size() != b.inputs.size()) return false;
  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    if (a.inputs[k].name != b.inputs[k].name) return false;
    if (!json_exactly_equal(input_value_json(a.inputs[k].value), input_value_json(b.inputs[k].value))) return false;
  }
  return true;
}

// The reply to a question that matched documented questions.
JsonValue form_reply(const EngineModel& model, const ReaderIndex& index, const std::vector<FormMatch>& matches,
                     const TokenList& tokens) {
  // The distinct labels in first-seen order; a linear search suffices for at most 17 matches.
  std::vector<FormLabel> labels;
  for (const FormMatch& match : matches) {
    FormLabel label = form_label(*match.form);
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(std::move(label));
  }
  // The matches agree only when they share one label and each one reads the same target and inputs
  // as the first.
  const bool agree = labels.size() == 1 && std::all_of(matches.begin(), matches.end(), [&](const FormMatch& m) {
                       return matches_agree(matches.front(), m);
                     });
  const DocumentedForm& first = *matches.front().form;
  // One capability and one reading: the form's target stands unless the procedure is found, in
  // which case `choose_asked_output` picks the asked output from the question's words.
  if (agree && !first.key.empty()) {
    Reading reading;
    reading.capability = first.key;
    reading.inputs = clone_request_inputs(matches.front().inputs);
    reading.target = first.target;
    if (const Capability* procedure = find_procedure(model.procedures, first.key)) {
      ProcedureWords spare;
      reading.target = choose_asked_output(*procedure, procedure_words(index, *procedure, spare), tokens);
    }
    return compose_ask_reply(model, reading, ReadingLabel::Form, {});
  }
  JsonValue reply;
  if (agree) {
    // A form that states no outcome answers as an unrecognised format.
    const bool stated = !stated_outcome_text(first.outcome).empty();
    reply = error_reply(stated ? first.outcome : StatedOutcome(Outcome::UnrecognizedFormat), kFormWithoutKey);
  } else {
    // Disagreeing matches are ambiguous; only labels with a key yield alternatives, sorted, so
    // forms without a capability add none.
    reply = error_reply(Outcome::Ambiguous, kFormsDisagree);
    std::vector<std::string> keys;
    for (const FormLabel& label : labels) {
      if (!label.key.empty()) keys.push_back(label.key);
    }
    sort_texts(keys);
    set_member(reply, "alternatives", JsonValue::array(alternatives_json(model, keys)));
  }
  // Both error replies say they were read by a documented form.
  set_member(reply, "reading", JsonValue::string(std::string(reading_label_text(ReadingLabel::Form))));
  return reply;
}

// At most 60 distinct normalised words of the trimmed question that
// are not stop words, in question order.
std::vector<MatchList> query_words(const TokenList& tokens, TokenRange range) {
  // Each kept word becomes a one-entry match list of weight 1.0; `remaining` falls only for kept
  // words, so stop words and repeats do not use up the 60.
  std::vector<MatchList> query;
  WordSet given;
  std::size_t remaining = kQuestionWordLimit;
  for (std::size_t k = range.start; k < range.end && remaining > 0; ++k) {
    if (tokens[k].kind != TokenKind::Word) continue;
    std::string word = normalize_word(without_apostrophes(tokens[k].text));
    if (is_stop_word(word) || given.contains(word)) continue;
    given.insert(word);
    --remaining;
    query.push_back(MatchList{WordMatch{std::move(word), 1.0f}});
  }
  return query;
}

bool is_relation_key(const std::vector<Relation>& relations, std::string_view key) {
  return find_relation(relations, key) != nullptr;
}

// Only the exact value "1" turns debugging on; "true" or "01" do not.
bool ask_debug_enabled() {
  const char* value = std::getenv("MD_ASK_DEBUG");
  return value != nullptr && std::string_view(value) == "1";
}

// A text between double quotes, with the quote, the backslash and every
// control character (C0, DEL, C1) escaped, so that a user's words cannot
// drive the terminal.
void append_debug_text(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = utf8_next(text, pos);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
}

void append_debug_list(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (k > 0) out += ", ";
    append_debug_text(out, texts[k]);
  }
  out += ']';
}

// The keys of the first `limit` scores, in ranking order.
std::vector<std::string> keys_of_scores(const ReaderIndex& index, const std::vector<CapabilityScore>& scores,
                                        std::size_t limit) {
  std::vector<std::string> keys;
  for (std::size_t k = 0; k < scores.size() && k < limit; ++k) keys.push_back(index.entries[scores[k].entry].key);
  return keys;
}

}  // namespace

// `readings` must already be sorted best first (`sort_readings`); `scores` serves only the first
// case.
JsonValue reply_for_readings(const EngineModel& model, const ReaderIndex& index, const std::vector<Reading>& readings,
                             const std::vector<QuestionNote>& notes, const std::vector<CapabilityScore>& scores) {
  // 1. Nothing reads the question.
  if (readings.empty()) {
    // Notes are joined in parentheses: two notes a and b give " (a; b)"; with no notes nothing is
    // added.
    const std::string why = notes.empty() ? std::string() : " (" + join_texts(note_texts(notes), "; ") + ")";
    JsonValue reply = error_reply(Outcome::OutOfScope, "No capability of this model reads this question" + why +
                                                           ". Search the capabilities, or use a documented example.");
    set_member(reply, "alternatives",
               JsonValue::array(alternatives_json(model, keys_of_scores(index, scores, kAlternativeLimit))));
    return reply;
  }
  const Reading& best = readings.front();
  const auto first_complete =
      std::find_if(readings.begin(), readings.end(), [](const Reading& r) { return r.complete(); });
  // 2. No complete reading: the best one says what is missing.
  if (first_complete == readings.end()) {
    // Up to four other readings' capabilities become alternatives, skipping those equal to the
    // best one's.
    std::vector<std::string> keys;
    for (std::size_t k = 1; k < readings.size() && keys.size() < kAlternativeLimit; ++k) {
      if (readings[k].capability != best.capability) keys.push_back(readings[k].capability);
    }
    return compose_ask_reply(model, best, ReadingLabel::Reader, alternatives_json(model, keys));
  }
  const Reading& f = *first_complete;
  // 3. Complete readings close to the first: several capabilities.
  CloseReadings walk(model, readings, static_cast<std::size_t>(first_complete - readings.begin()));
  std::vector<std::string> keys{f.capability};
  while (const Reading* close = next_close_reading(walk)) keys.push_back(close->capability);
  // Several close capabilities: f's reply keeps its reading and lists the others, but is marked
  // ambiguous, loses its answer and names every key in the message.
  if (keys.size() > 1) {
    JsonValue reply =
        compose_ask_reply(model, f, ReadingLabel::Reader,
                          alternatives_json(model, std::vector<std::string>(keys.begin() + 1, keys.end())));
    set_member(reply, "outcome", outcome_json(Outcome::Ambiguous));
    remove_member(reply, "answer");
    set_member(reply, "message",
               JsonValue::string("This question can be read by several capabilities (" + join_texts(keys, ", ") +
                                 "): choose one."));
    return reply;
  }
  // 4. The complete reading is the best, or not far behind it.
  if (f.capability == best.capability || best.score < f.score * kCompleteRatio) {
    return compose_ask_reply(model, f, ReadingLabel::Reader, {});
  }
  // 5. An incomplete reading far ahead of the complete one.
  JsonValue reply = compose_ask_reply(model, best, ReadingLabel::Reader, alternatives_json(model, {f.capability}));
  set_member(reply, "outcome", outcome_json(Outcome::Ambiguous));
  remove_member(reply, "answer");
  set_member(reply, "message",
             JsonValue::string("This could be " + capability_name_kind(model, best.capability).name + " or " +
                               capability_name_kind(model, f.capability).name + ": choose one."));
  return reply;
}

// Ties in score order by key, comparing bytes as unsigned so that keys with UTF-8 bytes sort after
// ASCII ones.
void sort_readings(std::vector<Reading>& readings) {
  // A stable sort: equal scores and keys keep their order.
  std::stable_sort(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) {
    if (a.score != b.score) return a.score > b.score;
    return std::lexicographical_compare(
        a.capability.begin(), a.capability.end(), b.capability.begin(), b.capability.end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
}

CloseReadings::CloseReadings(const EngineModel& model, const std::vector<Reading>& readings,
                             std::size_t first_complete)
    : model_(model), readings_(readings), first_(first_complete), at_(first_complete + 1) {}

const Reading* CloseReadings::next() {
  const Reading& f = readings_[first_];
  while (at_ < readings_.size()) {
    const Reading& r = readings_[at_++];
    if (!r.complete()) continue;
    // 1. Close by score.
    if (r.score * kCloseRatio >= f.score) return &r;
    // `near` uses the looser ratio of the two cases below.
    const bool near = kSameTargetRatio * r.score >= f.score;
    // 2. The same target symbol.
    if (r.target && f.target && *r.target == *f.target) {
      if (near) return &r;
      continue;
    }
    // 3. Targets whose meanings ask for the same words.
    const auto r_words = target_words(model_.procedures, r);
    if (!r_words) continue;
    const auto f_words = target_words(model_.procedures, f);
    if (!f_words) continue;
    if (*r_words == *f_words && near) return &r;
  }
  return nullptr;
}

const Reading* next_close_reading(CloseReadings& walk) { return walk.next(); }

// The normalised words of the asked-quantity phrase in the meaning of the output that the reading
// targets; none when the procedure, the target, that output or the words are missing.
std::optional<std::vector<std::string>> target_words(const std::vector<Capability>& procedures,
                                                     const Reading& reading) {
  const Capability* procedure = find_procedure(procedures, reading.capability);
  if (procedure == nullptr || !reading.target) return std::nullopt;
  const auto output = std::find_if(procedure->outputs.begin(), procedure->outputs.end(),
                                   [&](const OutputSpec& o) { return o.symbol == *reading.target; });
  if (output == procedure->outputs.end()) return std::nullopt;
  const TokenList tokens = tokenize_question(output->meaning);
  std::vector<std::string> words = asked_quantity_phrase(tokens, 0, tokens.size()).words;
  if (words.empty()) return std::nullopt;
  for (std::string& w : words) w = normalize_word(w);
  return words;
}

void keep_relation_readings(std::vector<Reading>& readings, const std::vector<Relation>& relations) {
  // Drops every reading whose capability is not a relation, incomplete relation readings included.
  std::erase_if(readings, [&](const Reading& r) { return !is_relation_key(relations, r.capability); });
}

std::string reading_debug_line(const Reading& reading) {
  // Padding counts UTF-8 characters, not bytes; a key of 40 characters or more is left as it is.
  std::string line = reading.capability;
  const std::size_t width = utf8_length(line);
  if (width < kDebugKeyWidth) line.append(kDebugKeyWidth - width, ' ');
  char score[64];
  // The score is printed 7 wide with 3 decimals: 2.5 gives "  2.500".
  std::snprintf(score, sizeof score, "%7.3f", static_cast<double>(reading.score));
  line += " score ";
  line += score;
  line += " complete ";
  line += reading.complete() ? "true" : "false";
  line += " needs ";
  append_debug_list(line, reading.needs);
  line += " unread " + std::to_string(reading.unread);
  line += " doubt ";
  append_debug_list(line, reading.doubt);
  line += " target ";
  if (reading.target) {
    line += "Some(";
    append_debug_text(line, *reading.target);
    line += ")";
  } else {
    line += "None";
  }
  return line;
}

JsonValue ask(const EngineModel& model, std::string_view question) {
  // Limits.
  if (utf8_length(question) > kQuestionCharLimit) return error_reply(Outcome::InvalidInput, kTooLong);
  const TokenList tokens = tokenize_question(question);
  if (tokens.size() >= kQuestionTokenLimit) return error_reply(Outcome::InvalidInput, kTooManyTokens);
  // A question with no tokens is reported as unrecognised, not invalid.
  if (tokens.empty()) return error_reply(Outcome::UnrecognizedFormat, kNoToken);

  // The index and the forms are held until the call returns; both caches
  // know the model by one fingerprint.
  const std::uint64_t fingerprint = model_fingerprint(model);
  // The shared pointers keep the index and the forms alive for this call even if the caches
  // replace them.
  const std::shared_ptr<const ReaderIndex> held = reader_index(model, fingerprint);
  const ReaderIndex& index = *held;
  const std::shared_ptr<const std::vector<DocumentedForm>> forms = documented_forms(model, fingerprint);
  const TokenRange range = trim_question(tokens);

  // Documented questions first.
  if (!forms->empty()) {
    // Forms match the trimmed tokens, but `form_reply` still receives the whole question's tokens.
    const TokenList trimmed = clone_tokens(tokens, range.start, range.end);
    std::vector<FormMatch> matches;
    for (const DocumentedForm& form : *forms) {
      if (auto inputs = match_documented_form(form, trimmed)) {
        matches.push_back({std::move(*inputs), &form});
        if (matches.size() == kFormMatchLimit) break;
      }
    }
    // Any documented match ends the call here: no word scoring and no reader run.
    if (!matches.empty()) return form_reply(model, index, matches, tokens);
  }

  // The capabilities that the question's words reach.
  const std::vector<CapabilityScore> scores = score_capabilities(index, query_words(tokens, range));
  if (scores.empty()) return error_reply(Outcome::UnrecognizedFormat, kNoWordMatch);

  // Relations first.
  std::vector<Reading> readings;
  std::vector<QuestionNote> notes;
  // Only relation reading produces notes; they later reach procedure readings as doubts and the
  // out-of-scope message.
  if (!model.relations.empty()) {
    RelationReadings relation = read_with_relation(index, tokens, scores, model);
    readings = std::move(relation.readings);
    notes = std::move(relation.notes);
  }
  // The procedures among the best-ranked capabilities.
  const float threshold = kCandidateShare * scores.front().score;
  // Because the scores are ranked, the loop stops at the first one below the threshold and looks
  // at 12 at most.
  for (std::size_t k = 0; k < scores.size() && k < kCandidateLimit; ++k) {
    if (scores[k].score < threshold) break;
    const Capability* procedure = find_procedure(model.procedures, index.entries[scores[k].entry].key);
    // Keys that are not procedures (relations, for example) are skipped but still count toward the
    // 12.
    if (procedure == nullptr) continue;
    Reading reading = read_with_procedure(index, *procedure, tokens, model);
    // A procedure reading's score adds the reader's own score to the capability's word score.
    reading.score = scores[k].score + reading.reader_score;
    for (const QuestionNote& note : notes) {
      if (is_wording_note(note)) reading.doubt.push_back(note_text(note));
    }
    readings.push_back(std::move(reading));
  }
  // Best score first; equal scores by key.
  sort_readings(readings);
  // The first direction word changes every reading's meaning.
  for (const std::string& word : token_words(tokens)) {
    if (!in_word_list(kDirectionWords, word)) continue;
    const std::string doubt = "the word '" + word + "' changes the meaning in a way this reader does not read";
    for (Reading& reading : readings) reading.doubt.push_back(doubt);
    break;
  }
  // A complete relation reading wins over every procedure reading.
  if (std::any_of(readings.begin(), readings.end(), [&](const Reading& r) {
        return r.complete() && is_relation_key(model.relations, r.capability);
      })) {
    keep_relation_readings(readings, model.relations);
  }
  // With MD_ASK_DEBUG=1, the first readings on standard error.
  if (ask_debug_enabled()) {
    for (std::size_t k = 0; k < readings.size() && k < kDebugLines; ++k) {
      std::cerr << reading_debug_line(readings[k]) << '\n';
    }
    std::cerr.flush();
  }
  // The reply chosen among the ordered readings.
  return reply_for_readings(model, index, readings, notes, scores);
}

}  // namespace merido
