#include "engine/ask/asked_output.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/ask/reader_kit.hpp"
#include "engine/base/utf8.hpp"

namespace merido {
namespace {

constexpr std::array<std::string_view, 26> kDataSetNouns = {
    "set", "data", "list", "item", "value", "given", "score", "point", "these", "those", "above", "below", "entry",
    "group", "sample", "number", "series", "result", "figure", "record", "dataset", "reading", "following",
    "collection", "observation", "measurement"};

bool kept(const std::string& word) { return !is_stop_word(word) && !is_data_set_noun(word); }

// The asked words: each word of the asked phrase normalised, with the parts
// of a hyphenated one, stop words and data-set nouns dropped.
std::vector<std::string> asked_words(const TokenList& question) {
  std::vector<std::string> words;
  for (const std::string& w : find_asked_phrase(question)) {
    std::string whole = normalize_word(w);
    if (kept(whole)) words.push_back(std::move(whole));
    if (w.find('-') == std::string::npos) continue;
    for (const std::string_view part : split_pieces(w, "-")) {
      std::string normal = normalize_word(part);
      if (kept(normal)) words.push_back(std::move(normal));
    }
  }
  return words;
}

// The last word of the asked phrase of a text read whole, normalised; empty
// when the phrase is.
std::string phrase_head(const TokenList& tokens) {
  const AskedPhrase phrase = asked_quantity_phrase(tokens, 0, tokens.size());
  return phrase.words.empty() ? std::string() : normalize_word(phrase.words.back());
}

// Whether an output's words hold `word`: its meaning's content words, its
// symbol's parts and its whole symbol.
bool output_holds(const SlotWords& output, std::string_view word) {
  return output.words.contains(word) || word == output.symbol_word;
}

// Whether the words that the question word's clause is compared with hold
// `word`: the meaning's content words and the whole symbol.
bool clause_holds(const SlotWords& output, std::string_view word) {
  return output.meaning.words.contains(word) || word == output.symbol_word;
}

// The output that the last asked word h names and that most asked words
// support.
std::optional<std::string> by_asked_word(const Capability& procedure, const ProcedureWords& words,
                                         const std::vector<std::string>& asked, const std::string& h) {
  const std::vector<OutputSpec>& outputs = procedure.outputs;
  // The outputs that h names; all of them when it names none.
  std::vector<std::size_t> named;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const auto& parts = words.outputs[k].symbol_parts;
    if (phrase_head(words.outputs[k].meaning.tokens) == h || std::find(parts.begin(), parts.end(), h) != parts.end()) {
      named.push_back(k);
    }
  }
  if (named.empty()) {
    for (std::size_t k = 0; k < outputs.size(); ++k) named.push_back(k);
  }
  // Those that contain h, scored by the asked words they contain.
  std::optional<std::size_t> best;
  std::size_t best_score = 0;
  bool tie = false;
  for (const std::size_t k : named) {
    const SlotWords& output = words.outputs[k];
    if (!output_holds(output, h)) continue;
    const std::size_t score = static_cast<std::size_t>(
        std::count_if(asked.begin(), asked.end(), [&](const std::string& w) { return output_holds(output, w); }));
    if (!best || score > best_score) {
      best = k;
      best_score = score;
      tie = false;
    } else if (score == best_score) {
      tie = true;
    }
  }
  if (best) return tie ? std::nullopt : std::optional<std::string>(outputs[*best].symbol);
  // No output holds h: when h ends the capability's own name, its primary
  // output, else its only output.
  const std::string name_head = phrase_head(words.name.tokens);
  if (name_head.empty() || name_head != h || outputs.empty()) return std::nullopt;
  for (const OutputSpec& output : outputs) {
    if (output.symbol == procedure.primary) return output.symbol;
  }
  if (outputs.size() == 1) return outputs[0].symbol;
  return std::nullopt;
}

// No asked word of 2 characters or more: the words of the question word's
// clause against each output's meaning and symbol.
std::optional<std::string> by_clause(const std::vector<OutputSpec>& outputs, const ProcedureWords& words,
                                     const TokenList& question) {
  const QuestionWord q = find_question_word(question);
  WordSet clause;
  for (std::size_t k = q.index; k < q.sentence_end && k < question.size(); ++k) {
    if (question[k].kind != TokenKind::Word) continue;
    std::string word = normalize_word(without_apostrophes(question[k].text));
    if (kept(word)) clause.insert(std::move(word));
  }
  std::vector<std::pair<std::size_t, std::size_t>> counts;  // (count, output)
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const SlotWords& output = words.outputs[k];
    const auto shared = std::count_if(clause.begin(), clause.end(), [&](const std::string& w) { return clause_holds(output, w); });
    counts.emplace_back(static_cast<std::size_t>(shared), k);
  }
  if (counts.empty()) return std::nullopt;
  if (counts.size() == 1) return counts[0].first > 0 ? std::optional<std::string>(outputs[0].symbol) : std::nullopt;
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (counts[0].first > 0 && counts[0].first > counts[1].first) return outputs[counts[0].second].symbol;
  return std::nullopt;
}

}  // namespace

std::span<const std::string_view> data_set_nouns() { return kDataSetNouns; }

bool is_data_set_noun(std::string_view word) {
  return std::find(kDataSetNouns.begin(), kDataSetNouns.end(), word) != kDataSetNouns.end();
}

std::optional<std::string> choose_asked_output(const Capability& procedure, const TokenList& question) {
  return choose_asked_output(procedure, read_procedure_words(procedure), question);
}

std::optional<std::string> choose_asked_output(const Capability& procedure, const ProcedureWords& words,
                                               const TokenList& question) {
  const std::vector<std::string> asked = asked_words(question);
  // h: the last asked word of at least 2 characters.
  for (auto w = asked.rbegin(); w != asked.rend(); ++w) {
    if (utf8_length(*w) >= 2) return by_asked_word(procedure, words, asked, *w);
  }
  return by_clause(procedure.outputs, words, question);
}

}  // namespace merido
