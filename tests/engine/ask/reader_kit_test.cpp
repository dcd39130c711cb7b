// The reader toolkit: question words, asked phrases, context words and their
// score, the placement of values on inputs, name words and the binding map.
// Expected values are worked by the toolkit's rules; the examples are the
// ones its rules are written around.
#include "engine/ask/reader_kit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace merido {
namespace {

using Words = std::vector<std::string>;

std::string join(const Words& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

TEST(ReaderKit, WordLists) {
  EXPECT_EQ(question_words().size(), 14u);
  EXPECT_EQ(opening_words().size(), 50u);
  EXPECT_EQ(phrase_fillers().size(), 29u);
  EXPECT_EQ(phrase_stops().size(), 55u);
  EXPECT_EQ(connectors().size(), 5u);
  EXPECT_EQ(object_fillers().size(), 10u);
  EXPECT_TRUE(in_word_list(phrase_stops(), "through"));
  EXPECT_FALSE(in_word_list(phrase_stops(), "Through"));
}

TEST(FindQuestionWord, LastQuestionWordAndItsSentence) {
  const TokenList two = tokenize_question("What is the area of the circle which has radius 3?");
  const QuestionWord which = find_question_word(two);
  EXPECT_EQ(two[which.index].text, "which");
  EXPECT_EQ(which.sentence_end, two.size() - 1);
  // A comma does not end a sentence; ";" does.
  const TokenList semi = tokenize_question("Find x, y; then z");
  EXPECT_EQ(find_question_word(semi).index, 0u);
  EXPECT_EQ(find_question_word(semi).sentence_end, 4u);
  // A question word at the last position: the sentence runs to the end.
  const TokenList last = tokenize_question("Tell me what");
  EXPECT_EQ(find_question_word(last).index, 2u);
  EXPECT_EQ(find_question_word(last).sentence_end, 3u);
  const QuestionWord none = find_question_word({});
  EXPECT_EQ(none.index, 0u);
  EXPECT_EQ(none.sentence_end, 0u);
}

TEST(AskedPhrase, Examples) {
  const std::pair<const char*, const char*> cases[] = {
      // The last question word counts, and the first phrase word is taken
      // even when it is a phrase stop; "radius" follows it as any word does.
      {"What is the area of the circle which has radius 3?", "has radius"},
      // "many" is a filler and "does" a stop.
      {"How many edges does a cube have?", "edges"},
      // No question word: an opening word asks nothing by name...
      {"Is 7 a prime?", ""},
      {"Check that 7 is prime.", ""},
      // ...any other first word starts the phrase.
      {"Area of a circle of radius 2", "area"},
      // Numbers, "'" and "%" are passed over before the first word; "(" ends it.
      {"What is 5 % growth", "growth"},
      {"What is (the area)", ""},
      // "it's" reads "its", a filler.
      {"What is it's area?", "area"},
      // At most 8 words.
      {"What is a b c d e f g h i j", "b c d e f g h i"},
      {"", ""},
  };
  for (const auto& [question, words] : cases) {
    EXPECT_EQ(join(find_asked_phrase(tokenize_question(question))), words) << question;
  }
}

TEST(AskedPhrase, ObjectWords) {
  const TokenList tokens = tokenize_question("What is the total area of the big triangle with sides 3 and 4?");
  const AskedPhrase phrase = asked_quantity_phrase(tokens, 1, tokens.size());
  EXPECT_EQ(join(phrase.words), "area");
  EXPECT_EQ(join(phrase.object_words), "big triangle");
  // At most 6 object words; "of" and "for" inside are fillers, not stops.
  const TokenList many = tokenize_question("area of u of v for w x y z q r");
  EXPECT_EQ(join(asked_quantity_phrase(many, 0, many.size()).object_words), "u v w x y z");
  // The limit bounds both walks.
  EXPECT_EQ(join(asked_quantity_phrase(many, 0, 3).object_words), "u");
  // After 8 words the object phrase starts at the 9th token.
  const TokenList long_phrase = tokenize_question("a1 a2 a3 a4 a5 a6 a7 a8 of box");
  EXPECT_EQ(join(asked_quantity_phrase(long_phrase, 0, long_phrase.size()).object_words), "box");
}

std::string context(const char* question, std::size_t at, std::size_t extra) {
  std::string out;
  for (const ContextWord& c : value_context_words(tokenize_question(question), at, extra)) {
    char weight[16];
    std::snprintf(weight, sizeof weight, "%.1f", static_cast<double>(c.weight));
    out += (out.empty() ? "" : " ") + c.word + ":" + weight;
  }
  return out;
}

TEST(ValueContextWords, WeightsAndStops) {
  // Before: the nearest two words 1.0, then 0.8, stop words dropped but
  // counted; after the unit "cm" the comma stops the walk.
  EXPECT_EQ(context("The side lengths is 5 cm, and more", 4, 1), "length:1.0 side:0.8");
  // Six words before at most; after: 1.5, then 0.5, three words at most.
  EXPECT_EQ(context("b1 b2 b3 b4 b5 b6 b7 9 apples pears plums figs", 7, 0),
            "b7:1.0 b6:1.0 b5:0.8 b4:0.8 b3:0.8 b2:0.8 apple:1.5 pear:0.5 plum:0.5");
  // A hyphenated word gives each part with its weight; "of" is dropped.
  EXPECT_EQ(context("height-of-box 3", 1, 0), "height:1.0 box:1.0");
  // Other symbols are passed over; "and", numbers, groups and marks stop.
  EXPECT_EQ(context("radius = 3", 2, 0), "radius:1.0");
  EXPECT_EQ(context("width and height 3 wide; deep", 3, 0), "height:1.0 wide:1.5");
  EXPECT_EQ(context("side 4 (1, 2) 3 apples", 3, 0), "apple:1.5");
  // A word whose parts are all stop words still takes a place.
  EXPECT_EQ(context("a b c d e the-of 3", 6, 0), "e:1.0 d:0.8 c:0.8 b:0.8");
}

TEST(ContextScore, EachWordOnceWithItsFirstWeight) {
  const std::vector<ContextWord> words = {{"radius", 1.0f}, {"circle", 0.8f}, {"radius", 1.5f}};
  const WordSet radius = word_set_from_list({"radius"});
  EXPECT_EQ(context_score(words, radius, {{"radius", 2.0f}}), 2.0f);
  EXPECT_EQ(context_score(words, radius, {{"radius", 0.3f}}), 0.5f);  // at least 0.5
  EXPECT_EQ(context_score(words, radius, {}), 1.0f);
  EXPECT_EQ(context_score(words, word_set_from_list({"radius", "circle"}), {{"circle", 1.0f}}), 1.0f + 0.8f);
  EXPECT_EQ(context_score(words, WordSet{}, {}), 0.0f);
  EXPECT_EQ(context_score({}, radius, {}), 0.0f);
}

std::string assignment(const ScoreMatrix& matrix, float factor) {
  const Assignment a = assign_values_to_inputs(matrix, factor);
  std::string out = "pairs";
  for (const auto& [r, c] : a.pairs) out += " " + std::to_string(r) + "-" + std::to_string(c);
  out += " | rows";
  for (const std::size_t r : a.unplaced_rows) out += " " + std::to_string(r);
  out += " | columns";
  for (const std::size_t c : a.unfilled_columns) out += " " + std::to_string(c);
  return out;
}

TEST(AssignValuesToInputs, MarginOverEveryOtherCell) {
  const float nan = std::nanf("");
  struct Case {
    ScoreMatrix matrix;
    const char* result;
    const char* why;
  } cases[] = {
      {{{2.0f, 1.7f}}, "pairs | rows 0 | columns 0 1", "2.0 < 1.25 × 1.7: the row is rejected"},
      {{{2.0f, 1.5f}}, "pairs 0-0 | rows | columns 1", "2.0 >= 1.875"},
      {{{2.0f, 1.5f}, {1.6f, 0.0f}}, "pairs 0-0 | rows 1 | columns 1", "1.25 × 1.6 = 2.0: a pick equal to its rival is placed"},
      {{{2.0f, 1.5f}, {1.7f, 0.0f}}, "pairs | rows 0 1 | columns 0 1",
       "column 0 rejected (2.125); then 1.5 at 0-1 loses to its row's 2.0, taken or not"},
      {{{0.4f}}, "pairs 0-0 | rows | columns", "a lone positive score"},
      {{{0.0f}}, "pairs | rows 0 | columns 0", "0 never places"},
      {{{nan}}, "pairs | rows 0 | columns 0", "NaN never places"},
      {{{nan, 1.0f}}, "pairs 0-1 | rows | columns 0", "a NaN rival is ignored"},
      {{{0.0f, 2.0f}, {2.0f, 0.0f}}, "pairs 0-1 1-0 | rows | columns", "equal best scores: the smaller row first"},
      {{{1.0f, 2.0f}, {3.0f, 1.0f}}, "pairs 1-0 0-1 | rows | columns", "the highest first"},
      {{}, "pairs | rows | columns", "no rows"},
      {{{}}, "pairs | rows 0 | columns", "no columns"},
  };
  for (const Case& c : cases) EXPECT_EQ(assignment(c.matrix, 1.25f), c.result) << c.why;
  // With factor 1.0 the first rejected case places, and of equal scores in
  // one row the smaller column goes first.
  EXPECT_EQ(assignment({{2.0f, 1.7f}}, 1.0f), "pairs 0-0 | rows | columns 1");
  EXPECT_EQ(assignment({{2.0f, 2.0f}}, 1.0f), "pairs 0-0 | rows | columns 1");
  // Equal scores never pass a margin above 1.
  EXPECT_EQ(assignment({{2.0f, 2.0f}}, 1.25f), "pairs | rows 0 | columns 0 1");
}

TEST(NameWords, AndWordSets) {
  EXPECT_EQ(name_words("Side_length"), (Words{"side", "length"}));
  EXPECT_EQ(name_words("can't"), (Words{"cant"}));
  EXPECT_EQ(name_words("circle-measures"), (Words{"circle", "measures"}));
  EXPECT_EQ(name_words("Polygon\u2014Area 2"), (Words{"polygon", "area"}));
  const WordSet a = word_set_from_list({"x", "y", "z", "x"});
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(count_shared_words(a, word_set_from_list({"y", "z", "w"})), 2u);
  EXPECT_EQ(count_shared_words(a, WordSet{}), 0u);
}

TEST(BindingMap, InsertReplacesAndRemoveTakes) {
  BindingMap map;
  EXPECT_FALSE(map.insert("r", InputValue{std::int64_t{3}}));
  const std::optional<InputValue> replaced = map.insert("r", InputValue{2.5});
  ASSERT_TRUE(replaced);
  EXPECT_EQ(std::get<std::int64_t>(replaced->value), 3);
  ASSERT_NE(map.find("r"), nullptr);
  EXPECT_EQ(std::get<double>(map.find("r")->value), 2.5);
  EXPECT_EQ(map.size(), 1u);
  const std::optional<InputValue> taken = map.remove("r");
  ASSERT_TRUE(taken);
  EXPECT_EQ(std::get<double>(taken->value), 2.5);
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.remove("r"));
}

}  // namespace
}  // namespace merido
