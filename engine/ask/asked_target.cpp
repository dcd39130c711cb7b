#include "engine/ask/asked_target.hpp"

#include "engine/ask/asked_output.hpp"
#include "engine/ask/placement.hpp"
#include "engine/ask/reader_kit.hpp"
#include "engine/base/utf8.hpp"

namespace merido {
namespace {

constexpr float kPrimaryBonus = 1.5f;

bool is_plain_word(std::string_view word) { return is_stop_word(word) || is_data_set_noun(word); }

void insert_all(WordSet& set, std::vector<std::string> words) {
  for (std::string& w : words) set.insert(std::move(w));
}

// A part that neither the stop words nor the data-set nouns explain, of 3
// characters or more, that `known` lacks.
bool is_foreign(const std::string& part, const WordSet& known) {
  return utf8_length(part) >= 3 && !is_plain_word(part) && !known.contains(part);
}

}  // namespace

WordSet question_word_set(const TokenList& question) {
  WordSet words;
  for (const std::string& w : token_words(question)) words.insert(normalize_word(w));
  return words;
}

std::vector<std::string> hyphen_parts(std::string_view word) {
  std::vector<std::string> parts;
  for (const std::string_view part : split_pieces(word, "-")) parts.push_back(normalize_word(part));
  return parts;
}

TargetReading read_target(const Capability& capability, const TokenList& question) {
  TargetReading out;
  // The output that the question asks for; without one, a doubt.
  out.target = choose_asked_output(capability, question);
  if (!out.target) {
    out.doubts.emplace_back("the question does not name a result this capability gives");
    return out;
  }
  const OutputSpec* output = nullptr;
  for (const OutputSpec& o : capability.outputs) {
    if (o.symbol == *out.target) {
      output = &o;
      break;
    }
  }
  if (output == nullptr) return out;
  // The output's own phrase; its last word names the quantity itself.
  const TokenList meaning = tokenize_question(output->meaning);
  const std::vector<std::string> phrase = asked_quantity_phrase(meaning, 0, meaning.size()).words;
  if (phrase.size() < 2) return out;
  // The first qualifier part that the question does not say.
  const WordSet said = question_word_set(question);
  for (std::size_t k = 0; k + 1 < phrase.size(); ++k) {
    for (const std::string& part : hyphen_parts(phrase[k])) {
      if (is_foreign(part, said)) {
        out.doubts.push_back("the result is the '" + part + "' one, which the question does not say");
        return out;
      }
    }
  }
  return out;
}

AskedQuantityScore score_asked_quantity(const Capability& capability, const TokenList& question,
                                        const std::optional<std::string>& target) {
  AskedQuantityScore out;
  // The asked phrase, read after the question word.
  const QuestionWord q = find_question_word(question);
  const bool skip = q.index < question.size() && question[q.index].kind == TokenKind::Word &&
                    in_word_list(question_words(), question[q.index].text);
  AskedPhrase phrase;
  if (!find_asked_phrase(question).empty()) phrase = asked_quantity_phrase(question, q.index + (skip ? 1 : 0), q.sentence_end);
  if (phrase.words.empty()) out.doubts.emplace_back("the question does not say which quantity it asks for");
  // The asked set.
  WordSet asked;
  for (const auto* list : {&phrase.words, &phrase.object_words}) {
    for (const std::string& w : *list) {
      std::string n = normalize_word(w);
      if (!is_plain_word(n)) asked.insert(std::move(n));
    }
  }
  // With a target: the shared words score, and an input that the phrase
  // names better than the target is a doubt.
  const OutputSpec* output = nullptr;
  if (target) {
    WordSet target_words;
    for (const OutputSpec& o : capability.outputs) {
      if (o.symbol != *target) continue;
      if (output == nullptr) output = &o;
      insert_all(target_words, content_words(o.meaning));
    }
    target_words.insert(normalize_word(lower_case(*target)));
    const std::size_t shared = count_shared_words(asked, target_words);
    out.score = static_cast<float>(shared);
    if (*target == capability.primary) out.score += kPrimaryBonus;
    for (const InputSpec& input : capability.inputs) {
      if (count_shared_words(asked, slot_word_set(input)) > shared) {
        out.doubts.push_back("the asked quantity is the input " + input.symbol);
        break;
      }
    }
  }
  // The capability's vocabulary.
  WordSet vocabulary;
  insert_all(vocabulary, content_words(capability.name));
  insert_all(vocabulary, content_words(capability.topic));
  for (const std::string& keyword : capability.keywords) insert_all(vocabulary, content_words(keyword));
  if (output != nullptr) {
    insert_all(vocabulary, content_words(output->meaning));
    const std::string symbol = lower_case(output->symbol);
    for (const std::string_view part : split_pieces(symbol, "_")) vocabulary.insert(normalize_word(part));
    vocabulary.insert(normalize_word(symbol));
  }
  // The asked words against it.
  for (const std::string& w : phrase.words) {
    const std::string n = normalize_word(w);
    if (is_plain_word(n)) continue;
    if (utf8_length(n) < 3) {
      out.doubts.push_back("the asked quantity is written as the symbol '" + n + "'");
      break;
    }
    if (vocabulary.contains(n)) continue;
    if (w.find('-') != std::string::npos) {
      bool foreign = false;
      for (const std::string& part : hyphen_parts(w)) foreign = foreign || is_foreign(part, vocabulary);
      if (!foreign) continue;
    }
    out.doubts.push_back("the asked '" + n + "' is not a word of this capability");
    break;
  }
  // The object words against everything the capability names.
  if (!phrase.object_words.empty()) {
    WordSet names;
    insert_all(names, content_words(capability.name));
    for (const OutputSpec& o : capability.outputs) {
      insert_all(names, content_words(o.meaning));
      names.insert(normalize_word(lower_case(o.symbol)));
    }
    for (const InputSpec& input : capability.inputs) insert_all(names, content_words(input.meaning));
    for (const std::string& keyword : capability.keywords) insert_all(names, content_words(keyword));
    bool found = false;
    for (const std::string& w : phrase.object_words) {
      for (const std::string& part : hyphen_parts(w)) {
        if (is_plain_word(part) || names.contains(part)) continue;
        out.doubts.push_back("the question asks about a result of '" + part + "', which this capability does not name");
        found = true;
        break;
      }
      if (found) break;
    }
  }
  return out;
}

}  // namespace merido
