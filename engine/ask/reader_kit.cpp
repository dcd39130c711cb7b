/*
 * Shared helpers for the question readers, with no state of their own. A question's tokens go to
 * find_question_word, which finds the asked part, and asked_quantity_phrase reads the asked words
 * from there. value_context_words collects the words around each stated value, and context_score
 * scores them against an input's words. assign_values_to_inputs takes those scores as a matrix and
 * places values on inputs greedily. Placed values go into BindingMap, keyed by input name.
 */
#include "engine/ask/reader_kit.hpp"

#include <algorithm>
#include <array>
#include <cmath>


namespace merido {
namespace {

// find_question_word only tests whether a word is in this list, so the order of its entries does
// not matter; when several appear, the last one wins.
constexpr std::array<std::string_view, 14> kQuestionWords = {
    "how", "what", "find", "give", "which", "state", "obtain", "compute", "express", "predict",
    "estimate", "evaluate", "calculate", "determine"};

// Used only when the question has no question word: a first token from this list means the
// question asks nothing by name.
constexpr std::array<std::string_view, 50> kOpeningWords = {
    "verify", "check", "show", "prove", "decide", "test", "confirm", "is", "are", "does",
    "do", "can", "will", "would", "should", "could", "if", "given", "suppose", "assume",
    "consider", "let", "use", "using", "with", "for", "in", "a", "an", "there",
    "we", "i", "you", "they", "it", "here", "this", "that", "these", "those",
    "imagine", "assess", "tell", "say", "on", "at", "after", "when", "two", "three"};

// Skipped only before the first phrase word; after it, these words are kept unless they are also
// phrase stops.
constexpr std::array<std::string_view, 29> kPhraseFillers = {
    "a", "is", "an", "be", "are", "was", "the", "its", "new", "were",
    "this", "that", "will", "much", "many", "their", "these", "would", "value", "exact",
    "total", "values", "needed", "required", "expected", "resulting", "numerical", "approximate",
    "corresponding"};

constexpr std::array<std::string_view, 55> kPhraseStops = {
    "given", "with", "when", "if", "where", "using", "that", "which", "whose", "assuming",
    "for", "from", "of", "in", "at", "to", "by", "on", "after", "before",
    "under", "between", "while", "as", "than", "and", "or", "is", "are", "was",
    "were", "be", "will", "does", "do", "would", "should", "can", "could", "must",
    "has", "have", "had", "about", "around", "over", "across", "among", "within", "per",
    "versus", "vs", "into", "onto", "through"};

// Only the token right after the phrase words is checked, by its text, so an object phrase must
// follow the asked words directly.
constexpr std::array<std::string_view, 5> kConnectors = {"of", "in", "for", "about", "around"};

// Checked before the phrase stops, so "of", "for" and "this" inside an object phrase are passed
// over rather than ending it.
constexpr std::array<std::string_view, 10> kObjectFillers = {"a", "an", "of", "the", "its",
                                                             "for", "this", "each", "these", "their"};

constexpr std::size_t kPhraseWords = 8;
constexpr std::size_t kObjectWords = 6;
constexpr std::size_t kWordsBefore = 6;
constexpr std::size_t kWordsAfter = 3;

bool is_sentence_end(const Token& token) {
  return token.kind == TokenKind::Symbol &&
         (token.raw == "." || token.raw == "?" || token.raw == "!" || token.raw == ";");
}

// "and" is tested by text alone, so it breaks the context whatever kind its token has.
bool breaks_context(const Token& token) {
  if (token.kind == TokenKind::Number || token.kind == TokenKind::Group) return true;
  if (token.text == "and") return true;
  return token.kind == TokenKind::Symbol && (is_sentence_end(token) || token.raw == ",");
}

// The normalised parts of a context word, stop words dropped.
void append_context(const Token& token, float weight, std::vector<ContextWord>& out) {
  // A hyphenated token can add several context words, all with the same weight.
  for (const std::string_view part : split_pieces(token.text, "-")) {
    std::string word = normalize_word(without_apostrophes(part));
    if (!is_stop_word(word)) out.push_back({std::move(word), weight});
  }
}

// The greatest score of `cells` other than the one at `skip`, from 0, NaN
// ignored.
template <class Cell>
float runner_up(std::size_t count, std::size_t skip, Cell cell) {
  // Starting at 0 means negative or zero neighbours give no rival, so a lone positive cell always
  // meets its margin.
  float best = 0.0f;
  for (std::size_t k = 0; k < count; ++k) {
    if (k == skip) continue;
    const float v = cell(k);
    if (!std::isnan(v) && v > best) best = v;
  }
  return best;
}

}  // namespace

std::span<const std::string_view> question_words() { return kQuestionWords; }
std::span<const std::string_view> opening_words() { return kOpeningWords; }
std::span<const std::string_view> phrase_fillers() { return kPhraseFillers; }
std::span<const std::string_view> phrase_stops() { return kPhraseStops; }
std::span<const std::string_view> connectors() { return kConnectors; }
std::span<const std::string_view> object_fillers() { return kObjectFillers; }

bool in_word_list(std::span<const std::string_view> list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

QuestionWord find_question_word(const TokenList& tokens) {
  QuestionWord found;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].kind == TokenKind::Word && in_word_list(kQuestionWords, tokens[k].text)) found.index = k;
  }
  found.sentence_end = tokens.size();
  for (std::size_t k = found.index + 1; k < tokens.size(); ++k) {
    if (is_sentence_end(tokens[k])) {
      found.sentence_end = k;
      break;
    }
  }
  return found;
}

AskedPhrase asked_quantity_phrase(const TokenList& tokens, std::size_t start, std::size_t limit) {
  AskedPhrase phrase;
  const std::size_t bound = std::min(limit, tokens.size());
  std::size_t pos = start;
  // 1. The phrase words.
  for (; pos < bound; ++pos) {
    const Token& token = tokens[pos];
    if (phrase.words.empty()) {
      // Before the first word, numbers and the "'" and "%" symbols are passed over; any other
      // non-word token ends the read with no words.
      if (token.kind == TokenKind::Number) continue;
      if (token.kind == TokenKind::Symbol && (token.raw == "'" || token.raw == "%")) continue;
      if (token.kind != TokenKind::Word) break;
      std::string word = without_apostrophes(token.text);
      // The first phrase word is taken even when it is a phrase stop.
      if (!in_word_list(kPhraseFillers, word)) phrase.words.push_back(std::move(word));
      continue;
    }
    if (token.kind != TokenKind::Word) break;
    std::string word = without_apostrophes(token.text);
    if (in_word_list(kPhraseStops, word)) break;
    phrase.words.push_back(std::move(word));
    if (phrase.words.size() == kPhraseWords) {
      // A break skips the loop's own increment, so this step moves pos past the eighth word; the
      // connector test then looks at the token after it.
      ++pos;
      break;
    }
  }
  // 2. The object words, after a connector.
  if (pos >= bound || !in_word_list(kConnectors, tokens[pos].text)) return phrase;
  for (++pos; pos < bound && phrase.object_words.size() < kObjectWords; ++pos) {
    const Token& token = tokens[pos];
    if (token.kind != TokenKind::Word) break;
    std::string word = without_apostrophes(token.text);
    // Fillers first: "of" and "for" are passed over here, not stops.
    if (in_word_list(kObjectFillers, word)) continue;
    if (in_word_list(kPhraseStops, word)) break;
    phrase.object_words.push_back(std::move(word));
  }
  return phrase;
}

std::vector<std::string> find_asked_phrase(const TokenList& tokens) {
  if (tokens.empty()) return {};
  const QuestionWord question = find_question_word(tokens);
  // index is 0 both when no question word exists and when the first token is one, so the word at
  // that position is tested again.
  const Token& at = tokens[question.index];
  if (at.kind == TokenKind::Word && in_word_list(kQuestionWords, at.text)) {
    return asked_quantity_phrase(tokens, question.index + 1, question.sentence_end).words;
  }
  // No question word: a question that opens like "Is ..." asks nothing by name.
  if (tokens[0].kind != TokenKind::Word || in_word_list(kOpeningWords, tokens[0].text)) return {};
  return asked_quantity_phrase(tokens, 0, question.sentence_end).words;
}

std::vector<ContextWord> value_context_words(const TokenList& tokens, std::size_t at, std::size_t extra) {
  std::vector<ContextWord> words;
  // 1. Before the value, nearest first.
  std::size_t counted = 0;
  // Only word tokens count toward the limit, even those whose parts are all stop words; symbols
  // other than "," and sentence ends are passed over.
  for (std::size_t k = at; k > 0 && counted < kWordsBefore; --k) {
    const Token& token = tokens[k - 1];
    if (breaks_context(token)) break;
    if (token.kind != TokenKind::Word) continue;
    append_context(token, counted < 2 ? 1.0f : 0.8f, words);
    ++counted;
  }
  // 2. After the value and its unit tokens.
  counted = 0;
  // The walk after the value starts past the value and its unit tokens: for "r = 5 cm", at is 2
  // and extra is 1, so it starts at token 4.
  for (std::size_t k = at + extra + 1; k < tokens.size() && counted < kWordsAfter; ++k) {
    const Token& token = tokens[k];
    if (breaks_context(token)) break;
    if (token.kind != TokenKind::Word) continue;
    append_context(token, counted == 0 ? 1.5f : 0.5f, words);
    ++counted;
  }
  return words;
}

float context_score(const std::vector<ContextWord>& context, const WordSet& words, const WordWeights& weights) {
  if (context.empty() || words.empty()) return 0.0f;
  float score = 0.0f;
  WordSet counted;
  for (const ContextWord& c : context) {
    // Only the first occurrence of a word scores, and before-words come first, so a word on both
    // sides keeps its before weight.
    if (!words.contains(c.word) || !counted.insert(c.word).second) continue;
    const auto weight = weights.find(c.word);
    // Example: the context ("side", 1.0) and ("length", 1.0) with weights {side: 0.2} score
    // 1.0·0.5 + 1.0·1.0 = 1.5.
    const float factor = weight == weights.end() ? 1.0f : std::max(weight->second, 0.5f);
    score += c.weight * factor;
  }
  return score;
}

Assignment assign_values_to_inputs(const ScoreMatrix& matrix, float factor) {
  Assignment result;
  const std::size_t rows = matrix.size();
  const std::size_t columns = rows == 0 ? 0 : matrix[0].size();
  std::vector<bool> row_free(rows, true), row_rejected(rows, false);
  std::vector<bool> column_free(columns, true), column_rejected(columns, false);
  // Each pass either places a cell, which closes a row and a column, or rejects one row or one
  // column. So rows + columns passes are enough, and the loop stops early once no open positive
  // cell is left.
  const std::size_t passes = rows == 0 || columns == 0 ? 0 : rows + columns;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    // The highest score above 0 among open cells; the first of equal ones.
    float pick = 0.0f;
    std::optional<std::pair<std::size_t, std::size_t>> cell;
    for (std::size_t r = 0; r < rows; ++r) {
      if (!row_free[r] || row_rejected[r]) continue;
      for (std::size_t c = 0; c < columns; ++c) {
        if (!column_free[c] || column_rejected[c]) continue;
        // The strict comparison against a pick that starts at 0 keeps out scores of 0 or less and
        // NaN; on equal scores the first cell in row order wins.
        if (matrix[r][c] > pick) {
          pick = matrix[r][c];
          cell = {r, c};
        }
      }
    }
    if (!cell) break;
    const std::size_t r = cell->first;
    const std::size_t c = cell->second;
    // The margin counts every other cell of the row and the column, taken or not.
    const float row_rival = runner_up(columns, c, [&](std::size_t k) { return matrix[r][k]; }) * factor;
    const float column_rival = runner_up(rows, r, [&](std::size_t k) { return matrix[k][c]; }) * factor;
    // With factor 1.5 and the row [3, 2], the rival is 3 and 3 places; with [3, 2.5], the rival is
    // 3.75 and the row is rejected. A rejected row stays free and is reported as unplaced.
    if (pick < row_rival) {
      row_rejected[r] = true;
    } else if (pick < column_rival) {
      column_rejected[c] = true;
    } else {
      row_free[r] = false;
      column_free[c] = false;
      result.pairs.emplace_back(r, c);
    }
  }
  // Rejected rows and columns were never marked taken, so they are listed here next to those that
  // found no positive cell.
  for (std::size_t r = 0; r < rows; ++r) {
    if (row_free[r]) result.unplaced_rows.push_back(r);
  }
  for (std::size_t c = 0; c < columns; ++c) {
    if (column_free[c]) result.unfilled_columns.push_back(c);
  }
  return result;
}

std::vector<std::string> name_words(std::string_view text) {
  std::string spaced = lower_case(text);
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  return token_words(tokenize_question(spaced));
}

bool holds_word_run(const std::vector<std::string>& words, const std::vector<std::string>& run) {
  // An empty run, or one longer than the words, is never held.
  if (run.empty() || run.size() > words.size()) return false;
  for (std::size_t start = 0; start + run.size() <= words.size(); ++start) {
    if (std::equal(run.begin(), run.end(), words.begin() + static_cast<std::ptrdiff_t>(start))) return true;
  }
  return false;
}

WordSet word_set_from_list(std::vector<std::string> words) {
  WordSet set;
  for (std::string& word : words) set.insert(std::move(word));
  return set;
}

std::size_t count_shared_words(const WordSet& a, const WordSet& b) {
  if (b.empty()) return 0;
  return static_cast<std::size_t>(std::count_if(a.begin(), a.end(), [&](const std::string& w) { return b.contains(w); }));
}

std::optional<InputValue> BindingMap::insert(std::string name, InputValue value) {
  // The transparent std::less<> lets find, remove and insert search with a string_view without
  // building a string.
  const auto found = values_.find(name);
  if (found == values_.end()) {
    values_.emplace(std::move(name), std::move(value));
    return std::nullopt;
  }
  // The old value is moved out before the new one is stored, so the caller gets back what was
  // there.
  std::optional<InputValue> replaced = std::move(found->second);
  found->second = std::move(value);
  return replaced;
}

std::optional<InputValue> BindingMap::remove(std::string_view name) {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  std::optional<InputValue> taken = std::move(found->second);
  values_.erase(found);
  return taken;
}

// The pointer points into the map's node and stays valid until that entry is removed; inserting
// other names leaves it intact.
const InputValue* BindingMap::find(std::string_view name) const {
  const auto found = values_.find(name);
  return found == values_.end() ? nullptr : &found->second;
}

}  // namespace merido
