// The question tokenizer, trimming, content words and the word normaliser.
// Expected tokens come from the reading rules (each row names the rule it
// shows); tokens are written "K:text" (W word, N number, G group, S symbol),
// "/raw" when the raw text differs, and "=value" for a number.
#include "engine/search/words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/runtime/num.hpp"

namespace merido {
namespace {

// Builds a one-line summary of a token list: a kind letter, a colon and the token text, then
// "/raw" only when the raw text differs, and "=value" only for numbers. For example "x<=-3"
// becomes "W:x S:< S:= N:-3=-3.0".
std::string describe(const TokenList& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (!out.empty()) out += ' ';
    // The letter is found by indexing "WNGS" with the kind's integer value, so this relies on
    // TokenKind holding Word, Number, Group and Symbol as 0 to 3 in that order; reordering or
    // adding a kind shifts every letter.
    out += "WNGS"[static_cast<int>(t.kind)];
    out += ':';
    out += t.text;
    if (t.raw != t.text) out += "/" + t.raw;
    // py_float_repr always shows a point or exponent, so 2000 is written "2000.0" and 0.0015 stays
    // "0.0015".
    if (t.kind == TokenKind::Number) out += "=" + py_float_repr(t.value);
  }
  return out;
}

// One row of the reading-rule table: the question, its expected describe() output, and the rule it
// shows, which is used only as the failure message.
struct TokenCase {
  const char* text;
  const char* tokens;
  const char* rule;
};

TEST(TokenizeQuestion, ReadingRules) {
  const TokenCase cases[] = {
      {"x \u2264 \u22123", "W:x S:< S:= N:-3=-3.0", "mapped <= and minus; a sign after white space"},
      {"x<=-3", "W:x S:< S:= N:-3=-3.0", "a sign after ="},
      {"a\u00b7b \u00d7 c\u22c5d", "W:a S:* W:b S:* W:c S:* W:d", "three products map to *"},
      {"a\u2013b c\u2014d", "W:a-b W:c-d", "dashes map to - and join words"},
      {"a\u2015b", "W:a S:\u2015 W:b", "U+2015 is not mapped"},
      {"\u2018x\u2019 \u201cy\u201d", "S:' W:x S:' S:\" W:y S:\"", "curly quotes"},
      {"a \u2265 1", "W:a S:> S:= N:1=1.0", ">= from U+2265"},
      {"(3,4)", "G:(3, 4)", "number group"},
      {"( 3 , 4 )", "G:(3, 4)", "pieces are trimmed"},
      {"(1E5,2)", "G:(1E5, 2)", "a number group's text is not lower-cased"},
      {"(-1.5, +.5e-3)", "G:(-1.5, +.5e-3)", "signs, points and exponents in pieces"},
      {"(3)", "S:( N:3=3.0 S:)", "one piece is no group"},
      {"(1, 2,)", "S:( N:1=1.0 S:, N:2=2.0 S:, S:)", "an empty piece"},
      {"(x, 4)", "S:( W:x S:, N:4=4.0 S:)", "a piece that is no number"},
      {"(1e, 2)", "S:( N:1=1.0 W:e S:, N:2=2.0 S:)", "an exponent without digits"},
      {"(1, (2, 3))", "S:( N:1=1.0 S:, G:(2, 3) S:)", "a \"(\" before the \")\""},
      {"[[1, 2], [3, 4]]", "G:[[1, 2], [3, 4]]", "bracket group with nesting"},
      {"[A, b]", "G:[a, b]/[A, b]", "a bracket group's text is lower-cased"},
      {"[1, 2", "S:[ N:1=1.0 S:, N:2=2.0", "an unclosed bracket"},
      {"1.5e-3", "N:1.5e-3=0.0015", "fraction and signed exponent"},
      {"2E+3", "N:2e+3/2E+3=2000.0", "an upper-case exponent"},
      {"1.2.3", "N:1.2=1.2 N:.3=0.3", "a second point starts a number"},
      {".5 +.5", "N:.5=0.5 N:+.5=0.5", "leading points, signed"},
      {"5.", "N:5=5.0 S:.", "a point without a digit after it"},
      {"2e5", "N:2e5=200000.0", "an exponent"},
      {"2e5m", "N:2=2.0 W:e5m", "an exponent followed by a letter"},
      {"3e", "N:3=3.0 W:e", "e without digits"},
      {"2-3", "N:2=2.0 S:- N:3=3.0", "a minus after a digit is a symbol"},
      {"x = -3", "W:x S:= N:-3=-3.0", "a sign after white space"},
      {"a,-1 (-2", "W:a S:, N:-1=-1.0 S:( N:-2=-2.0", "signs after , and ("},
      {"x-2", "W:x S:- N:2=2.0", "a dash followed by a digit ends a word"},
      {"well-known don't x2 h2o m\u00b2 _tmp", "W:well-known W:don't W:x2 W:h2o W:m\u00b2 W:_tmp",
       "letters, numeric characters, _ and joined dashes and apostrophes"},
      {"f'(x)", "W:f S:' S:( W:x S:)", "an apostrophe before a non-letter"},
      {"\u0398 \u03a3\u0391\u03a3", "W:\u03b8/\u0398 W:\u03c3\u03b1\u03c2/\u03a3\u0391\u03a3",
       "full lower case with final sigma"},
      {"a\xff" "b", "W:a S:\ufffd W:b", "a malformed byte reads as U+FFFD"},
  };
  // The rule and the input are streamed into the failure so that a broken row names itself.
  for (const TokenCase& c : cases) {
    EXPECT_EQ(describe(tokenize_question(c.text)), c.tokens) << c.rule << ": " << c.text;
  }
}

// The first token counts as preceded by space, and U+00A0 counts as white space just as an
// ordinary space does.
TEST(TokenizeQuestion, SpaceBefore) {
  const TokenList tokens = tokenize_question("a(b) c\u00a0d");
  std::vector<bool> flags;
  for (const Token& t : tokens) flags.push_back(t.space_before);
  // a starts the text; "(", "b" and ")" touch their neighbours; c follows a
  // space and d a no-break space.
  EXPECT_EQ(flags, (std::vector<bool>{true, false, false, false, true, true}));
}

TEST(TokenizeQuestion, GroupSpans) {
  // ")" may stand up to 4001 characters after "(" (4000 characters inside).
  const std::u32string inside_4000 = U"1," + std::u32string(3997, U' ') + U"1";
  // Input is given as code points, so lengths count characters directly: "1," (2) plus 3997 spaces
  // plus "1" is 4000 inside, which puts ")" 4001 after "(".
  EXPECT_EQ(describe(tokenize_characters(U"(" + inside_4000 + U")")), "G:(1, 1)");
  // One more space puts ")" 4002 after "(", past the limit, so nothing is grouped and the pieces
  // read singly.
  EXPECT_EQ(describe(tokenize_characters(U"(" + inside_4000 + U" )")), "S:( N:1=1.0 S:, N:1=1.0 S:)");
  // 2000 pieces are a group.
  std::u32string pieces = U"(1";
  // Starting from "(1", this adds 1999 more ",1", giving 2000 pieces in all.
  for (int k = 1; k < 2000; ++k) pieces += U",1";
  pieces += U")";
  const TokenList group = tokenize_characters(pieces);
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0].kind, TokenKind::Group);
  // "]" only up to 4000 characters after "[".
  const std::u32string inside_3999(3999, U'x');
  // With 3999 x's, "]" stands 4000 after "[", which is just inside the limit.
  const TokenList closed = tokenize_characters(U"[" + inside_3999 + U"]");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].kind, TokenKind::Group);
  // With 4000 x's the "]" is 4001 away, so the brackets become two symbols around a single word.
  const TokenList open = tokenize_characters(U"[" + inside_3999 + U"x]");
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[0].text, "[");
  EXPECT_EQ(open[1].kind, TokenKind::Word);
  EXPECT_EQ(open[2].text, "]");
}

TEST(TokenizeQuestion, CharacterAndTokenLimits) {
  // Characters, not bytes: 2500 two-byte letters give one word of 2000.
  std::string long_word;
  // Each "é" is two bytes in UTF-8, so the 2000-character cut leaves 4000 bytes in raw.
  for (int k = 0; k < 2500; ++k) long_word += "\u00e9";
  const TokenList word = tokenize_question(long_word);
  ASSERT_EQ(word.size(), 1u);
  EXPECT_EQ(word[0].raw.size(), 4000u);
  // The cut falls inside a number: only its first 2000 characters are read.
  const TokenList cut = tokenize_question(std::string(1999, ' ') + "12345");
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].raw, "1");
  // 1000 words give exactly 400 tokens, the 400th being the 400th word.
  std::string words;
  // Each "wK " yields one token, so the 400-token cap ends on w399.
  for (int k = 0; k < 1000; ++k) words += "w" + std::to_string(k) + " ";
  const TokenList capped = tokenize_question(words);
  ASSERT_EQ(capped.size(), 400u);
  EXPECT_EQ(capped.back().text, "w399");
}

// Joins the tokens in the half-open range [start, end) with single spaces, using the normalised
// text rather than the raw text.
std::string trimmed(const char* text) {
  const TokenList tokens = tokenize_question(text);
  const TokenRange range = trim_question(tokens);
  std::string out;
  for (std::size_t k = range.start; k < range.end; ++k) out += (out.empty() ? "" : " ") + tokens[k].text;
  return out;
}

TEST(TrimQuestion, CourtesyPhrasesAndClosingMarks) {
  // "Can you find the" goes from the front and "?" from the end.
  EXPECT_EQ(trimmed("Can you find the area?"), "area");
  // The comma is no phrase: trimming at the start stops there.
  EXPECT_EQ(trimmed("Please, can you find the area?"), ", can you find the area");
  // A phrase goes only when a token follows it.
  EXPECT_EQ(trimmed("Find"), "find");
  // "?" follows the phrase, so the phrase is dropped and then the mark as well, leaving an empty
  // range.
  EXPECT_EQ(trimmed("What is ?"), "");
  // All of the trailing marks "!?." are removed.
  EXPECT_EQ(trimmed("Could you tell me the radius!?."), "radius");
  EXPECT_EQ(trimmed("What's the area"), "area");
  EXPECT_EQ(trimmed("work out the volume"), "volume");
  // Only the final "." goes; "please" at the end is kept, as is the comma.
  EXPECT_EQ(trimmed("Area, please."), "area , please");
  EXPECT_EQ(trimmed(""), "");
}

// The rows show that "-ies" becomes "-ie" in short words and "-y" in longer ones, while "ies"
// alone stays. Endings "-us", "-ss" and "-is" and the word "gas" keep their s. A lone Greek letter
// becomes its name, except γ, and "πs" is left whole.
TEST(NormalizeWord, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"times", "times"},   {"bus", "bus"},       {"ties", "tie"},          {"series", "sery"},
      {"focus", "focus"},   {"lines", "line"},    {"axes", "axe"},          {"properties", "property"},
      {"class", "class"},   {"radius", "radius"}, {"basis", "basis"},       {"gas", "gas"},
      {"pies", "pie"},      {"ies", "ies"},       {"", ""},                 {"\u03b8", "theta"},
      {"\u00b5", "mu"},     {"\u03bc", "mu"},     {"\u03b3", "\u03b3"},     {"\u0394", "delta"},
      {"\u03c3", "sigma"},  {"\u03c0", "pi"},     {"\u03c0s", "\u03c0s"},   {"caf\u00e9s", "caf\u00e9"},
  };
  // The input word is streamed into the failure message.
  for (const auto& [word, normal] : cases) EXPECT_EQ(normalize_word(word), normal) << word;
  // An upper-case theta reads as the word θ.
  EXPECT_EQ(normalize_word(tokenize_question("\u0398")[0].text), "theta");
}

TEST(ContentWords, Examples) {
  using Words = std::vector<std::string>;
  // A hyphenated word yields itself and then its parts, "'s" is dropped, and stop words such as
  // "what's", "the", "of" and "a" disappear.
  EXPECT_EQ(content_words("What's the well-known area of a circle's sector?"),
            (Words{"well-known", "well", "known", "area", "circle", "sector"}));
  // The parts are tested before normalising: "a" is a stop word.
  EXPECT_EQ(content_words("a-b"), (Words{"a-b", "b"}));
  // A question made only of stop words gives no content words.
  EXPECT_EQ(content_words("the of and"), Words{});
  // "values" is no stop word, its normal form "value" is.
  EXPECT_EQ(content_words("values of lines, lines 3 (1, 2)"), (Words{"line", "line"}));
}

TEST(Words, TakeCloneAndTokenWords) {
  // Counts characters, not bytes: "hé" is three bytes.
  EXPECT_EQ(take_chars("h\u00e9llo", 2), "h\u00e9");
  EXPECT_EQ(take_chars("abc", 10), "abc");
  EXPECT_EQ(take_chars("abc", 0), "");

  // Hyphenated words are split, the apostrophe in "can't" is dropped, and the number and the group
  // yield no words.
  const TokenList tokens = tokenize_question("Counter-clockwise can't 3 (1, 2) x-y");
  EXPECT_EQ(token_words(tokens), (std::vector<std::string>{"counter", "clockwise", "cant", "x", "y"}));
  // Copies the half-open range [1, 3), which holds "can't" and the number 3.
  const TokenList middle = clone_tokens(tokens, 1, 3);
  ASSERT_EQ(middle.size(), 2u);
  EXPECT_EQ(middle[0].raw, "can't");
  EXPECT_EQ(middle[1].kind, TokenKind::Number);
  EXPECT_TRUE(clone_tokens(tokens, 3, 3).empty());

  // Splits at any character of the set and drops the empty pieces, including those at both ends
  // and between "--".
  EXPECT_EQ(split_pieces("_a--b_", "-_"), (std::vector<std::string_view>{"a", "b"}));
}

TEST(StopWords, FixedList) {
  const auto words = stop_words();
  // The list has a fixed length, with "a" first and "answer" last.
  ASSERT_EQ(words.size(), 110u);
  EXPECT_EQ(words.front(), "a");
  EXPECT_EQ(words.back(), "answer");
  // Comparing the set size with 110 proves there are no duplicates.
  EXPECT_EQ(std::set<std::string_view>(words.begin(), words.end()).size(), 110u);
  EXPECT_TRUE(is_stop_word("what's"));
  // The form without the apostrophe is listed too.
  EXPECT_TRUE(is_stop_word("whats"));
  EXPECT_FALSE(is_stop_word("values"));
  // The lookup is case-sensitive, so callers must lower-case words first.
  EXPECT_FALSE(is_stop_word("The"));
}

}  // namespace
}  // namespace merido
