// The analysis of a question for the relation reader on a fixture pack with
// every term: notes, context tags, stated quantities, asked words, the label
// walk and the remaining asked words.
#include "engine/ask/relation_question.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/ask_fixture.hpp"
#include "tests/support/relation_fixture.hpp"

namespace merido {
namespace {

using ask_test::join_texts;
using ask_test::relation_model;

RelationQuestion analysed(std::string_view question) {
  return analyse_relation_question(tokenize_question(question), relation_model());
}

std::string sorted(const WordSet& set) {
  std::vector<std::string> words(set.begin(), set.end());
  std::sort(words.begin(), words.end());
  return join_texts(words);
}

std::string label_of(const RelationQuestion& q) {
  return q.label ? q.label->kind + "/" + q.label->role + " " + join_texts(q.label->key_words) : "none";
}

TEST(RelationQuestion, Notes) {
  struct Case {
    const char* question;
    const char* notes;
  };
  const Case cases[] = {
      // "unsupported" only as whole words.
      {"What is the speed on average?", "the wording 'on average' is not read by this reader"},
      {"What is the speed on averages?", ""},
      // A one-word "sign" or "refine" text of 6 characters by prefix; of 5 only whole.
      {"What is approximately the speed?", "the wording 'approx' is not read by this reader"},
      {"What is roughly the speed?", ""},
      {"What is the rough speed, downward?",
       "the wording 'downward' is not read by this reader | the wording 'rough' is not read by this reader"},
      // One note per bracketed group.
      {"What is the speed for (1, 2) and [3, 4]?", "a list of values | a list of values"},
      // The role-default note once per listed stated tag: listed twice, twice.
      {"What is the speed while cruising?",
       "the wording sets which state a stated quantity belongs to | the wording sets which state a stated quantity "
       "belongs to"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_texts(note_texts(analysed(c.question).notes)), c.notes) << c.question;
}

TEST(RelationQuestion, ContextTagsAndQuantities) {
  // Tags from phrases, and from the dimension of a quantity of a kind with one.
  EXPECT_EQ(sorted(analysed("Dropped near the ground in a vacuum with 2 m/s^2").context_tags),
            "accelerating | no_air_resistance | uniform_gravity");
  // A bare number never states the tag of a dimensionless kind.
  EXPECT_EQ(sorted(analysed("What is the speed after 5?").context_tags), "");
  // A number after "^" is no stated quantity; units are read with the number.
  const RelationQuestion q = analysed("With x^2 after 3 s and 2 m/s^2, what is the speed?");
  ASSERT_EQ(q.quantities.size(), 2u);
  EXPECT_EQ(q.quantities[0].text, "3 s");
  EXPECT_EQ(q.quantities[1].text, "2 m/s^2");
  EXPECT_TRUE(is_dimensionless(analysed("after 5").quantities.at(0).dimension));
  std::string context;
  const RelationQuestion cart = analysed("a heavy cart rolling for 3 s downhill");
  for (const ContextWord& w : cart.quantities.at(0).context) {
    context += w.word + ":" + std::to_string(w.weight).substr(0, 3) + " ";
  }
  EXPECT_EQ(context, "rolling:1.0 cart:0.8 heavy:0.8 downhill:1.5 ");
}

// A number with a power states the power's value with the unit after it;
// a power without a value states nothing and is noted with its reason.
TEST(RelationQuestion, PowersOfNumbers) {
  const RelationQuestion q = analysed("After 10^2 s and 2\u00b3 m/s^2, what is the speed?");
  ASSERT_EQ(q.quantities.size(), 2u);
  EXPECT_EQ(q.quantities[0].text, "100.0 s");
  EXPECT_EQ(q.quantities[1].text, "8.0 m/s^2");
  EXPECT_TRUE(q.notes.empty());
  const RelationQuestion beyond = analysed("After 10^400 s, what is the speed?");
  EXPECT_TRUE(beyond.quantities.empty());
  EXPECT_EQ(join_texts(note_texts(beyond.notes)),
            "10^400 is larger than the largest number this program can represent (about 1.8e308)");
}

TEST(RelationQuestion, LabelWalk) {
  struct Case {
    const char* question;
    const char* label;
    const char* remaining;
  };
  const Case cases[] = {
      // The longest key run of the asked list wins.
      {"What is the final speed of the cart?", "speed/final final | speed", ""},
      {"What is the speed?", "speed/plain speed", ""},
      // Two keys of one length naming different (kind, role) pairs clear it;
      // a longer one after them restores it.
      {"What is the speed now top speed?", "none", ""},
      {"What is the top speed now?", "speed/peak top | speed | now", ""},
      // "How far": "how" leads the asked list, never the asked set.
      {"How far does it fall?", "length/plain how | far", ""},
      // Asked words that the key does not explain, in byte order.
      {"What is the vertical horizontal speed?", "speed/plain speed", "horizontal | vertical"},
      {"What is the colour?", "none", ""},
  };
  for (const Case& c : cases) {
    const RelationQuestion q = analysed(c.question);
    EXPECT_EQ(label_of(q), c.label) << c.question;
    EXPECT_EQ(join_texts(q.remaining_asked), c.remaining) << c.question;
  }
  EXPECT_FALSE(analysed("How far does it fall?").asked_set.contains("how"));
}

TEST(RelationQuestion, PhraseOccurrence) {
  const std::vector<std::string> words = {"counter", "clockwise", "from", "rest"};
  EXPECT_TRUE(phrase_occurs("from rest", words));
  EXPECT_TRUE(phrase_occurs("Counter-Clockwise", words));
  EXPECT_FALSE(phrase_occurs("rest from", words));
  EXPECT_FALSE(phrase_occurs("", words));
  EXPECT_FALSE(phrase_occurs("- _", words));
}

}  // namespace
}  // namespace merido
