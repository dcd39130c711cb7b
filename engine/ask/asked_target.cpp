#include "engine/ask/asked_target.hpp"

#include <algorithm>

#include "engine/ask/asked_output.hpp"
#include "engine/ask/placement.hpp"
#include "engine/ask/reader_kit.hpp"
#include "engine/base/utf8.hpp"

namespace merido {
namespace {

constexpr float kPrimaryBonus = 1.5f;

bool is_plain_word(std::string_view word) { return is_stop_word(word) || is_data_set_noun(word); }

// A part that neither the stop words nor the data-set nouns explain, of 3
// characters or more, that `known` lacks.
template <class Known>
bool is_foreign(const std::string& part, Known known) {
  return utf8_length(part) >= 3 && !is_plain_word(part) && !known(part);
}

bool in_any(const std::vector<ReadText>& texts, std::string_view word) {
  return std::any_of(texts.begin(), texts.end(), [&](const ReadText& t) { return t.words.contains(word); });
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

TargetReading read_target(const Capability& capability, const ProcedureWords& words, const TokenList& question,
                          const WordSet& said) {
  TargetReading out;
  // The output that the question asks for; without one, a doubt.
  out.target = choose_asked_output(capability, words, question);
  if (!out.target) {
    out.doubts.emplace_back("the question does not name a result this capability gives");
    return out;
  }
  const SlotWords* output = nullptr;
  for (std::size_t k = 0; k < capability.outputs.size(); ++k) {
    if (capability.outputs[k].symbol == *out.target) {
      output = &words.outputs[k];
      break;
    }
  }
  if (output == nullptr) return out;
  // The output's own phrase; its last word names the quantity itself.
  const TokenList& meaning = output->meaning.tokens;
  const std::vector<std::string> phrase = asked_quantity_phrase(meaning, 0, meaning.size()).words;
  if (phrase.size() < 2) return out;
  // The first qualifier part that the question does not say.
  const auto says = [&said](const std::string& w) { return said.contains(w); };
  for (std::size_t k = 0; k + 1 < phrase.size(); ++k) {
    for (const std::string& part : hyphen_parts(phrase[k])) {
      if (is_foreign(part, says)) {
        out.doubts.push_back("the result is the '" + part + "' one, which the question does not say");
        return out;
      }
    }
  }
  return out;
}

AskedQuantityScore score_asked_quantity(const Capability& capability, const ProcedureWords& words,
                                        const TokenList& question, const std::optional<std::string>& target) {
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
  // names better than the target is a doubt. The target's words are the
  // content words of the meanings of every output of that symbol and the
  // normalised symbol.
  const SlotWords* output = nullptr;
  if (target) {
    std::vector<const SlotWords*> targets;
    for (std::size_t k = 0; k < capability.outputs.size(); ++k) {
      if (capability.outputs[k].symbol == *target) targets.push_back(&words.outputs[k]);
    }
    if (!targets.empty()) output = targets.front();
    const std::string target_word = output != nullptr ? output->symbol_word : normalize_word(lower_case(*target));
    const std::size_t shared = static_cast<std::size_t>(std::count_if(asked.begin(), asked.end(), [&](const std::string& w) {
      return w == target_word ||
             std::any_of(targets.begin(), targets.end(), [&](const SlotWords* t) { return t->meaning.words.contains(w); });
    }));
    out.score = static_cast<float>(shared);
    if (*target == capability.primary) out.score += kPrimaryBonus;
    for (std::size_t k = 0; k < capability.inputs.size(); ++k) {
      if (count_shared_words(asked, words.inputs[k].words) > shared) {
        out.doubts.push_back("the asked quantity is the input " + capability.inputs[k].symbol);
        break;
      }
    }
  }
  // The capability's vocabulary: the content words of its name, topic and
  // keywords, and of the target's meaning with the target's symbol parts and
  // whole symbol.
  const auto in_vocabulary = [&](const std::string& w) {
    if (words.name.words.contains(w) || words.topic.words.contains(w) || in_any(words.keywords, w)) return true;
    return output != nullptr && (output->words.contains(w) || w == output->symbol_word);
  };
  // The asked words against it.
  for (const std::string& w : phrase.words) {
    const std::string n = normalize_word(w);
    if (is_plain_word(n)) continue;
    if (utf8_length(n) < 3) {
      out.doubts.push_back("the asked quantity is written as the symbol '" + n + "'");
      break;
    }
    if (in_vocabulary(n)) continue;
    if (w.find('-') != std::string::npos) {
      bool foreign = false;
      for (const std::string& part : hyphen_parts(w)) foreign = foreign || is_foreign(part, in_vocabulary);
      if (!foreign) continue;
    }
    out.doubts.push_back("the asked '" + n + "' is not a word of this capability");
    break;
  }
  // The object words against everything the capability names: the content
  // words of its name, of every output's meaning with the output's whole
  // symbol, of every input's meaning and of its keywords.
  if (!phrase.object_words.empty()) {
    const auto named = [&](const std::string& part) {
      if (words.name.words.contains(part) || in_any(words.keywords, part)) return true;
      for (const SlotWords& o : words.outputs) {
        if (o.meaning.words.contains(part) || part == o.symbol_word) return true;
      }
      for (const SlotWords& i : words.inputs) {
        if (i.meaning.words.contains(part)) return true;
      }
      return false;
    };
    bool found = false;
    for (const std::string& w : phrase.object_words) {
      for (const std::string& part : hyphen_parts(w)) {
        if (is_plain_word(part) || named(part)) continue;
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
