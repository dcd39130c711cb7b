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
std::string phrase_head(std::string_view text) {
  const TokenList tokens = tokenize_question(text);
  const AskedPhrase phrase = asked_quantity_phrase(tokens, 0, tokens.size());
  return phrase.words.empty() ? std::string() : normalize_word(phrase.words.back());
}

struct OutputWords {
  WordSet words;            // meaning's content words, symbol parts and the whole symbol
  WordSet clause_words;     // meaning's content words and the whole symbol
  std::vector<std::string> symbol_parts;  // normalised "_" parts of the lower-cased symbol
};

OutputWords output_words(const OutputSpec& output) {
  OutputWords out;
  const std::string symbol = lower_case(output.symbol);
  for (std::string& word : content_words(output.meaning)) {
    out.words.insert(word);
    out.clause_words.insert(std::move(word));
  }
  for (const std::string_view part : split_pieces(symbol, "_")) {
    out.symbol_parts.push_back(normalize_word(part));
    out.words.insert(out.symbol_parts.back());
  }
  out.words.insert(normalize_word(symbol));
  out.clause_words.insert(normalize_word(symbol));
  return out;
}

// The output that the last asked word h names and that most asked words
// support.
std::optional<std::string> by_asked_word(const Capability& procedure, const std::vector<OutputWords>& sets,
                                         const std::vector<std::string>& asked, const std::string& h) {
  const std::vector<OutputSpec>& outputs = procedure.outputs;
  // The outputs that h names; all of them when it names none.
  std::vector<std::size_t> named;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const auto& parts = sets[k].symbol_parts;
    if (phrase_head(outputs[k].meaning) == h || std::find(parts.begin(), parts.end(), h) != parts.end()) {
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
    if (!sets[k].words.contains(h)) continue;
    const std::size_t score = static_cast<std::size_t>(
        std::count_if(asked.begin(), asked.end(), [&](const std::string& w) { return sets[k].words.contains(w); }));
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
  const std::string name_head = phrase_head(procedure.name);
  if (name_head.empty() || name_head != h || outputs.empty()) return std::nullopt;
  for (const OutputSpec& output : outputs) {
    if (output.symbol == procedure.primary) return output.symbol;
  }
  if (outputs.size() == 1) return outputs[0].symbol;
  return std::nullopt;
}

// No asked word of 2 characters or more: the words of the question word's
// clause against each output's meaning and symbol.
std::optional<std::string> by_clause(const std::vector<OutputSpec>& outputs, const std::vector<OutputWords>& sets,
                                     const TokenList& question) {
  const QuestionWord q = find_question_word(question);
  WordSet clause;
  for (std::size_t k = q.index; k < q.sentence_end && k < question.size(); ++k) {
    if (question[k].kind != TokenKind::Word) continue;
    std::string word = normalize_word(without_apostrophes(question[k].text));
    if (kept(word)) clause.insert(std::move(word));
  }
  std::vector<std::pair<std::size_t, std::size_t>> counts;  // (count, output)
  for (std::size_t k = 0; k < outputs.size(); ++k) counts.emplace_back(count_shared_words(clause, sets[k].clause_words), k);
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
  const std::vector<std::string> asked = asked_words(question);
  std::vector<OutputWords> sets;
  for (const OutputSpec& output : procedure.outputs) sets.push_back(output_words(output));
  // h: the last asked word of at least 2 characters.
  for (auto w = asked.rbegin(); w != asked.rend(); ++w) {
    if (utf8_length(*w) >= 2) return by_asked_word(procedure, sets, asked, *w);
  }
  return by_clause(procedure.outputs, sets, question);
}

}  // namespace merido
