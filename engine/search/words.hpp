// Reading words: the question tokenizer, the word normaliser and the stop words
// that the word index, capability search and every question reader share.
//
// `tokenize_question` splits any text into Words, Numbers, Groups (a
// parenthesised list of numbers or a bracketed text) and single Symbols, after
// mapping typographic characters (dashes, curly quotes, the multiplication
// sign, ...) to plain ones. It reads at most the first 2000 characters and
// makes at most 400 tokens; the cut is silent, so a caller that must refuse a
// long question compares the character count and the token count itself. A
// malformed UTF-8 byte reads as one U+FFFD, so every token text is valid UTF-8.
//
// Nothing here fails, keeps state or reads model data: every text is accepted,
// and every result belongs to the caller. Character counts are Unicode scalar
// values; words are compared byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/text.hpp"

namespace merido {

enum class TokenKind : std::uint8_t {
  Word = 0,    // starts with a letter or "_"
  Number = 1,  // a decimal number, optionally signed, fraction and exponent optional
  Group = 2,   // "(" 2 to 2000 numbers ")", or a bracketed text "[...]"
  Symbol = 3,  // any other single character
};

struct Token {
  // Lower-cased (full Unicode mapping, final sigma included); a parenthesised
  // number group holds its rebuilt text "(1E5, 2)", not lower-cased.
  std::string text;
  std::string raw;    // as written, after the character mapping
  double value;       // the number of a Number token; NaN for every other kind
  bool space_before;  // first token, or white space right before it
  TokenKind kind;
};

using TokenList = std::vector<Token>;

inline constexpr std::size_t kQuestionCharLimit = 2000;
inline constexpr std::size_t kQuestionTokenLimit = 400;

// A set of words compared by exact bytes; its iteration order means nothing.
using WordSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
// Word -> weight (the idf map of the word index).
using WordWeights = std::unordered_map<std::string, float, TextHash, std::equal_to<>>;

// The 110 stop words, in their fixed order.
std::span<const std::string_view> stop_words();
// Whether `word` equals one of the stop words byte for byte.
bool is_stop_word(std::string_view word);

// The tokens of the first 2000 characters of `text`, at most 400.
TokenList tokenize_question(std::string_view text);

// The reading rules of tokenize_question over characters already mapped and
// cut (only the 400-token limit applies). tokenize_question is the mapping,
// the 2000-character cut and this; the group scans' reach of about 4000
// characters can only be seen through here.
TokenList tokenize_characters(std::u32string_view chars);

// Positions [start, end) into a token list.
struct TokenRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The question without its leading courtesy phrases ("please", "can you",
// "find", "the", ...; a phrase goes only when a token follows it) and its
// closing ".", "?" and "!". The list is not changed.
TokenRange trim_question(const TokenList& tokens);

// The normal form of one lower-case word: a Greek letter by its name, plural
// endings removed ("lines" -> "line", "properties" -> "property"); words of at
// most 3 characters, "times", and words ending in "ss", "us" or "is" stay.
std::string normalize_word(std::string_view word);

// The normalised content words of `text`, in order, repeats kept: the Word
// tokens without apostrophes that are stop words neither as written nor
// normalised, and the parts of a hyphenated word that are not stop words.
std::vector<std::string> content_words(std::string_view text);
// The same for a text already tokenized: content_words(text) is
// content_words(tokenize_question(text)).
std::vector<std::string> content_words(const TokenList& tokens);

// The first `n` characters of `text` (the whole text when it is shorter).
std::string take_chars(std::string_view text, std::size_t n);

// A copy of the tokens in [start, end).
TokenList clone_tokens(const TokenList& tokens, std::size_t start, std::size_t end);

// For each Word token, its lower-case text split at every "-", each non-empty
// piece without apostrophes: "counter-clockwise" gives "counter", "clockwise";
// "can't" gives "cant". Stop words stay.
std::vector<std::string> token_words(const TokenList& tokens);

// The full Unicode lower case of `text` (final sigma included), as the
// tokenizer lowers tokens; the text itself should it ever be too large to map.
std::string lower_case(std::string_view text);

// The non-empty pieces of `text` between any of the bytes in `separators`
// ("a--b" with "-" gives "a", "b").
std::vector<std::string_view> split_pieces(std::string_view text, std::string_view separators);

// `text` without its apostrophes "'".
std::string without_apostrophes(std::string_view text);

}  // namespace merido
