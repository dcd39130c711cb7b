/*
 * Turns question and capability text into tokens and content words. tokenize_question decodes at
 * most kQuestionCharLimit code points, maps typographic characters to plain ones, and a Tokenizer
 * splits the result into number groups, bracket groups, numbers, words and one-character symbols,
 * stopping at kQuestionTokenLimit tokens. content_words keeps only word tokens, drops stop words,
 * reduces plurals and Greek letters with normalize_word, and adds the pieces of hyphenated words.
 * trim_question strips leading courtesy phrases and trailing sentence punctuation, and the
 * remaining functions are small text helpers shared with the word index.
 */
#include "engine/search/words.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/base/ascii.hpp"
#include "engine/base/unicode.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pymethods.hpp"

namespace merido {
namespace {

// Besides function words, the list holds question verbs such as "find" and "compute" and filler
// such as "value" and "answer", so none of these ever becomes an index or query word.
constexpr std::array<std::string_view, 110> kStopWords = {
    "a",        "an",      "the",     "of",      "in",        "on",       "at",      "to",
    "for",      "and",     "or",      "is",      "are",       "was",      "were",    "be",
    "been",     "by",      "with",    "from",    "as",        "that",     "this",    "these",
    "those",    "it",      "its",     "what",    "which",     "who",      "whom",    "find",
    "compute",  "calculate", "determine", "given", "give",    "using",    "use",     "how",
    "does",     "do",      "if",      "when",    "where",     "there",    "then",    "than",
    "into",     "per",     "has",     "have",    "had",       "will",     "would",   "can",
    "could",    "should",  "must",    "we",      "you",       "your",     "our",     "i",
    "me",       "my",      "they",    "their",   "he",        "she",      "his",     "her",
    "them",     "so",      "such",    "each",    "any",       "all",      "some",    "about",
    "after",    "before",  "over",    "under",   "between",   "through",  "during",  "out",
    "up",       "down",    "off",     "not",     "no",        "only",     "also",    "very",
    "just",     "please",  "evaluate", "obtain", "get",       "whats",    "what's",  "let",
    "suppose",  "assume",  "consider", "value",  "result",    "answer",
};

// The courtesy phrases of trim_question, tried in this order; the second word
// is empty for a phrase of one word.
struct Phrase {
  std::string_view first;
  std::string_view second;
};
// The loop in trim_question takes the first phrase that matches and then starts again from the
// top, so the order only decides which phrase goes first; "can you find the force" loses "can
// you", then "find", then "the".
constexpr std::array<Phrase, 19> kCourtesyPhrases = {{
    {"please", ""},   {"can", "you"},   {"could", "you"}, {"what", "is"},   {"what", "are"},
    {"what's", ""},   {"whats", ""},    {"find", ""},     {"compute", ""},  {"calculate", ""},
    {"determine", ""}, {"evaluate", ""}, {"give", ""},    {"get", ""},      {"obtain", ""},
    {"tell", "me"},   {"work", "out"},  {"me", ""},       {"the", ""},
}};

struct GreekName {
  std::string_view letter;
  std::string_view name;
};
// Both the Greek mu and the micro sign map to "mu", and both the lower-case and capital delta map
// to "delta".
constexpr std::array<GreekName, 12> kGreekNames = {{
    {"\u03C3", "sigma"}, {"\u03BC", "mu"},    {"\u00B5", "mu"},    {"\u03BB", "lambda"},
    {"\u03B1", "alpha"}, {"\u03B2", "beta"},  {"\u03C1", "rho"},   {"\u03B8", "theta"},
    {"\u03C9", "omega"}, {"\u03B4", "delta"}, {"\u0394", "delta"}, {"\u03C0", "pi"},
}};

bool is_white(char32_t c) { return is_white_space(c); }

// Beyond ASCII digits, any code point from U+00B2 upward whose general category is a number
// counts, so superscript digits and other numerals stay inside a word such as "x²".
bool is_numeric(char32_t c) {
  if (is_ascii_digit(c)) return true;
  return c >= 0xB2 && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}

// The character mapping of the tokenizer: typographic characters to plain
// ones. Every other character passes unchanged.
void append_mapped(std::u32string& out, char32_t c) {
  // The less-or-equal and greater-or-equal signs become two characters, so the mapped text can be
  // longer than the input.
  switch (c) {
    case 0x00A0: out += U' '; return;
    case 0x00B7: case 0x00D7: case 0x22C5: out += U'*'; return;
    case 0x2013: case 0x2014: case 0x2212: out += U'-'; return;
    case 0x2018: case 0x2019: out += U'\''; return;
    case 0x201C: case 0x201D: out += U'"'; return;
    case 0x2264: out += U"<="; return;
    case 0x2265: out += U">="; return;
    default: out += c; return;
  }
}

std::string utf8_of(std::u32string_view chars) {
  std::string out;
  // The character count is only a lower bound on the byte count; further growth happens as needed.
  out.reserve(chars.size());
  for (const char32_t c : chars) utf8_append(out, c);
  return out;
}

// Tokens that carry no numeric value hold NaN: words, symbols, groups and any number that
// parse_decimal rejects.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A piece of a parenthesised group: an optional sign, digits with at most one
// point (at least one digit in all), and an optional exponent of "e" or "E",
// an optional sign and at least one digit.
bool is_decimal_piece(std::u32string_view s) {
  // "-1.5e3", ".5" and "5." are pieces, since digits on either side of the point count; "e3", "1e"
  // and the empty text are not.
  std::size_t p = 0;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  std::size_t digits = 0;
  while (p < s.size() && is_ascii_digit(s[p])) ++p, ++digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && is_ascii_digit(s[p])) ++p, ++digits;
  }
  if (digits == 0) return false;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    std::size_t exponent_digits = 0;
    while (p < s.size() && is_ascii_digit(s[p])) ++p, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return p == s.size();
}

// Trims white space at both ends; a text of only white space becomes empty.
std::u32string_view trim_chars(std::u32string_view s) {
  std::size_t start = 0;
  std::size_t end = s.size();
  while (start < end && is_white(s[start])) ++start;
  while (end > start && is_white(s[end - 1])) --end;
  return s.substr(start, end - start);
}

// Holds only a view, so the characters must outlive run().
class Tokenizer {
 public:
  explicit Tokenizer(std::u32string_view c) : c_(c) {}

  TokenList run() {
    TokenList tokens;
    std::size_t i = 0;
    // White space is skipped between tokens; space_before records whether the token starts the
    // text or follows white space.
    while (i < c_.size() && tokens.size() < kQuestionTokenLimit) {
      if (is_white(c_[i])) {
        ++i;
        continue;
      }
      const bool space_before = i == 0 || is_white(c_[i - 1]);
      i = read_token(i, space_before, tokens);
    }
    return tokens;
  }

 private:
  // Reading past the end gives NUL, which is neither digit nor letter, so the look-ahead checks
  // need no bounds test.
  char32_t at(std::size_t i) const { return i < c_.size() ? c_[i] : U'\0'; }

  // Reads the token at i by the first rule that applies; gives the position
  // after it.
  std::size_t read_token(std::size_t i, bool space_before, TokenList& tokens) {
    const char32_t ch = c_[i];
    // A group that does not qualify falls through to the later rules, and "(" or "[" then becomes
    // a one-character symbol.
    if (ch == '(') {
      if (auto end = read_number_group(i, space_before, tokens)) return *end;
    } else if (ch == '[') {
      if (auto end = read_bracket_group(i, space_before, tokens)) return *end;
    }
    if (is_ascii_digit(ch) || (ch == '.' && is_ascii_digit(at(i + 1))) || is_signed_sign(i)) {
      return read_number(i, space_before, tokens);
    }
    if (is_alphabetic(ch) || ch == '_') return read_word(i, space_before, tokens);
    // Any other character becomes its own Symbol token, so "=" or "%" each yields one token.
    const std::string raw = utf8_of(c_.substr(i, 1));
    tokens.push_back(Token{lower_case(raw), raw, kNaN, space_before, TokenKind::Symbol});
    return i + 1;
  }

  // "(" 2 to 2000 decimal pieces separated by "," ")", the ")" being the first
  // parenthesis after the opening one and at most 4001 characters after it.
  std::optional<std::size_t> read_number_group(std::size_t i, bool space_before, TokenList& tokens) {
    // Clamping to the text's end means an unclosed "(" near the end simply fails to match.
    const std::size_t last = std::min(c_.size() - 1, i + 4001);
    std::size_t j = i + 1;
    while (j <= last && c_[j] != '(' && c_[j] != ')') ++j;
    // The scan stops at the first parenthesis of either kind, so a nested "(" rejects the group.
    if (j > last || c_[j] != ')') return std::nullopt;
    std::vector<std::u32string_view> pieces;
    const std::u32string_view inside = c_.substr(i + 1, j - i - 1);
    std::size_t begin = 0;
    for (;;) {
      const std::size_t comma = inside.find(U',', begin);
      // A search result of npos takes the rest of the inside as the last piece.
      pieces.push_back(trim_chars(inside.substr(begin, comma == std::u32string_view::npos ? comma : comma - begin)));
      if (pieces.size() > 2000) return std::nullopt;
      if (comma == std::u32string_view::npos) break;
      begin = comma + 1;
    }
    // "(3)" has one piece and is rejected, so the "(" is a symbol and 3 a number.
    if (pieces.size() < 2) return std::nullopt;
    // The text is rebuilt from the trimmed pieces, so "(1 ,2)" becomes "(1, 2)"; it is not
    // lower-cased, and its value is NaN.
    std::u32string text = U"(";
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (!is_decimal_piece(pieces[k])) return std::nullopt;
      if (k > 0) text += U", ";
      text += pieces[k];
    }
    text += U")";
    std::string utf8 = utf8_of(text);
    tokens.push_back(Token{utf8, utf8, kNaN, space_before, TokenKind::Group});
    return j + 1;
  }

  // "[" up to the "]" that brings the depth back to 0, within positions i to
  // i + 4000; the content may be anything.
  std::optional<std::size_t> read_bracket_group(std::size_t i, bool space_before, TokenList& tokens) {
    const std::size_t last = std::min(c_.size() - 1, i + 4000);
    std::size_t depth = 0;
    // The scan starts at the opening "[", which sets the depth to 1; "[a[b]c]" closes at the last
    // "]".
    for (std::size_t k = i; k <= last; ++k) {
      if (c_[k] == '[') {
        ++depth;
      } else if (c_[k] == ']') {
        --depth;
        if (depth == 0) {
          std::string raw = utf8_of(c_.substr(i, k - i + 1));
          tokens.push_back(Token{lower_case(raw), std::move(raw), kNaN, space_before, TokenKind::Group});
          return k + 1;
        }
      }
    }
    return std::nullopt;
  }

  // A "+" or "-" that a number follows, at the start, after white space or
  // after one of "([{,=:;<>".
  bool is_signed_sign(std::size_t i) const {
    if (c_[i] != '+' && c_[i] != '-') return false;
    // In "x-5" the "-" follows a letter and stays a symbol, while in "a=-5" and "(-5" it starts
    // the number.
    if (!(is_ascii_digit(at(i + 1)) || (at(i + 1) == '.' && is_ascii_digit(at(i + 2))))) return false;
    if (i == 0 || is_white(c_[i - 1])) return true;
    return std::u32string_view(U"([{,=:;<>").find(c_[i - 1]) != std::u32string_view::npos;
  }

  std::size_t read_number(std::size_t i, bool space_before, TokenList& tokens) {
    std::size_t p = i;
    if (c_[p] == '+' || c_[p] == '-') ++p;
    while (is_ascii_digit(at(p))) ++p;
    // A point belongs to the number only with a digit after it: "5." is 5 and ".".
    if (at(p) == '.' && is_ascii_digit(at(p + 1))) {
      ++p;
      while (is_ascii_digit(at(p))) ++p;
    }
    // An exponent belongs to the number unless a letter follows its digits:
    // "2e5" is one number, "2e5m" the number 2 and the word "e5m".
    if (at(p) == 'e' || at(p) == 'E') {
      std::size_t q = p + 1;
      if (at(q) == '+' || at(q) == '-') ++q;
      if (is_ascii_digit(at(q))) {
        std::size_t r = q;
        while (is_ascii_digit(at(r))) ++r;
        if (!is_alphabetic(at(r))) p = r;
      }
    }
    std::string raw = utf8_of(c_.substr(i, p - i));
    // Text that parse_decimal cannot read keeps NaN as its value.
    const double value = parse_decimal(raw).value_or(kNaN);
    tokens.push_back(Token{lower_case(raw), std::move(raw), value, space_before, TokenKind::Number});
    return p;
  }

  // Letters, numeric characters and "_"; a "-" or "'" after the first
  // character joins when a letter follows it ("well-known", "don't").
  std::size_t read_word(std::size_t i, bool space_before, TokenList& tokens) {
    std::size_t j = i + 1;
    while (j < c_.size()) {
      const char32_t ch = c_[j];
      if (is_alphabetic(ch) || is_numeric(ch) || ch == '_') {
        ++j;
      } else if ((ch == '-' || ch == '\'') && is_alphabetic(at(j + 1))) {
        // Jumping two positions takes the joiner and the letter after it; "a--b" ends the word at
        // "a".
        j += 2;
      } else {
        break;
      }
    }
    std::string raw = utf8_of(c_.substr(i, j - i));
    tokens.push_back(Token{lower_case(raw), std::move(raw), kNaN, space_before, TokenKind::Word});
    return j;
  }

  std::u32string_view c_;
};

bool ends_with(std::string_view s, std::string_view tail) {
  // Compares bytes, so a multi-byte ending must match byte for byte.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// Exposes the same words that is_stop_word tests.
std::span<const std::string_view> stop_words() { return kStopWords; }

bool is_stop_word(std::string_view word) {
  // Every query word and every word of every index text is tested.
  static const std::unordered_set<std::string_view> kSet(kStopWords.begin(), kStopWords.end());
  return kSet.contains(word);
}

std::vector<std::string_view> split_pieces(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  // Empty pieces are dropped: "a__b" gives "a" and "b", and an empty text gives none.
  while (begin <= text.size()) {
    std::size_t cut = text.find_first_of(separators, begin);
    if (cut == std::string_view::npos) cut = text.size();
    if (cut > begin) pieces.push_back(text.substr(begin, cut - begin));
    begin = cut + 1;
  }
  return pieces;
}

std::string lower_case(std::string_view text) {
  // Questions and capability texts are far below what the case mapping
  // refuses; the text stands in only if it ever did.
  auto lowered = text_lower(text);
  return lowered.is_error() ? std::string(text) : lowered.release_value();
}

// Removes only the ASCII apostrophe; the tokenizer has already mapped the curly quotes to it.
std::string without_apostrophes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    if (ch != '\'') out += ch;
  }
  return out;
}

TokenList tokenize_characters(std::u32string_view chars) { return Tokenizer(chars).run(); }

TokenList tokenize_question(std::string_view text) {
  std::u32string mapped;
  mapped.reserve(std::min(text.size(), kQuestionCharLimit));
  std::size_t pos = 0;
  // Stops after kQuestionCharLimit code points, so an overlong question is cut before tokenizing.
  for (std::size_t count = 0; pos < text.size() && count < kQuestionCharLimit; ++count) {
    append_mapped(mapped, utf8_next(text, pos));
  }
  return tokenize_characters(mapped);
}

TokenRange trim_question(const TokenList& tokens) {
  const std::size_t len = tokens.size();
  std::size_t start = 0;
  const auto word_at = [&](std::size_t k, std::string_view word) {
    return tokens[k].kind == TokenKind::Word && tokens[k].text == word;
  };
  for (bool matched = true; matched;) {
    matched = false;
    for (const Phrase& phrase : kCourtesyPhrases) {
      const std::size_t m = phrase.second.empty() ? 1 : 2;
      // A phrase goes only when at least one token follows it.
      if (m >= len - start) continue;
      if (!word_at(start, phrase.first)) continue;
      if (m == 2 && !word_at(start + 1, phrase.second)) continue;
      start += m;
      matched = true;
      break;
    }
  }
  std::size_t end = len;
  // Only trailing ".", "?" and "!" symbols go, for example the "?" after the last word.
  while (end > start && tokens[end - 1].kind == TokenKind::Symbol &&
         (tokens[end - 1].text == "." || tokens[end - 1].text == "?" || tokens[end - 1].text == "!")) {
    --end;
  }
  return {start, end};
}

// Examples: "densities" becomes "density", "forces" becomes "force", and "stress", "radius" and
// "analysis" stay as written.
std::string normalize_word(std::string_view word) {
  for (const GreekName& greek : kGreekNames) {
    // The names themselves end in none of the endings below.
    if (word == greek.letter) return std::string(greek.name);
  }
  // Keeps its final "s", which the plural rule below would otherwise strip to "time".
  if (word == "times") return std::string(word);
  const std::size_t n = utf8_length(word);
  // Counts code points; words of at most three characters, such as "gas" or "bus", are never
  // shortened.
  if (n <= 3) return std::string(word);
  // The length test keeps "lies" out of this rule; it falls to the plural rule and becomes "lie".
  if (n >= 5 && ends_with(word, "ies")) return std::string(word.substr(0, word.size() - 3)) + "y";
  if (ends_with(word, "s") && !ends_with(word, "ss") && !ends_with(word, "us") && !ends_with(word, "is")) {
    return std::string(word.substr(0, word.size() - 1));
  }
  return std::string(word);
}

std::vector<std::string> content_words(std::string_view text) { return content_words(tokenize_question(text)); }

// "Heat-transfers" yields "heat-transfer" and then the pieces "heat" and "transfers" reduced to
// "transfer", in that order.
std::vector<std::string> content_words(const TokenList& tokens) {
  std::vector<std::string> words;
  for (const Token& token : tokens) {
    if (token.kind != TokenKind::Word) continue;
    const std::string w = without_apostrophes(token.text);
    // The word is tested both as written and normalised; its parts only as
    // written.
    if (!is_stop_word(w)) {
      std::string normal = normalize_word(w);
      // A word can pass as written and fail once normalised: "values" becomes "value", a stop
      // word, and is dropped.
      if (!is_stop_word(normal)) words.push_back(std::move(normal));
    }
    if (w.find('-') == std::string::npos) continue;
    for (const std::string_view part : split_pieces(w, "-")) {
      if (!is_stop_word(part)) words.push_back(normalize_word(part));
    }
  }
  return words;
}

// Cuts after `n` code points and never inside a multi-byte character; a shorter text is returned
// whole.
std::string take_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < text.size() && count < n; ++count) pos += utf8_char_len(text, pos);
  return std::string(text.substr(0, pos));
}

TokenList clone_tokens(const TokenList& tokens, std::size_t start, std::size_t end) {
  // `end` is clamped to the list's size, and an empty range gives an empty list.
  end = std::min(end, tokens.size());
  if (start >= end) return {};
  return TokenList(tokens.begin() + static_cast<std::ptrdiff_t>(start),
                   tokens.begin() + static_cast<std::ptrdiff_t>(end));
}

// Unlike content_words, it keeps stop words and does not normalise, splitting "well-known" into
// "well" and "known" as written.
std::vector<std::string> token_words(const TokenList& tokens) {
  std::vector<std::string> words;
  for (const Token& token : tokens) {
    if (token.kind != TokenKind::Word) continue;
    for (const std::string_view piece : split_pieces(token.text, "-")) words.push_back(without_apostrophes(piece));
  }
  return words;
}

}  // namespace merido
