#include "engine/ask/asked_target.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ask_fixture.hpp"

namespace merido {
namespace {

using ask_test::join_texts;
using ask_test::reader_model;
using ask_test::reader_procedure;

TEST(AskedTarget, WordsAndParts) {
  EXPECT_EQ(question_word_set(tokenize_question("What are the Circles' areas?")),
            (WordSet{"what", "are", "the", "circle", "area"}));
  EXPECT_EQ(hyphen_parts("half-areas"), (std::vector<std::string>{"half", "area"}));
  EXPECT_EQ(hyphen_parts("radius"), (std::vector<std::string>{"radius"}));
}

// The target and its doubts, then the score and its doubts, of one question.
TEST(AskedTarget, TheTargetAndHowWellTheQuestionNamesIt) {
  const struct {
    const char* key;
    const char* question;
    const char* target;  // "-" for none
    const char* target_doubts;
    float score;
    const char* score_doubts;
  } cases[] = {
      // The primary output: its shared words and the bonus of 1.5.
      {"tank", "What is the volume of the tank with radius 2 and height 3?", "volume", "", 3.5f, ""},
      {"circle_area", "What is the area of the circle with radius 2?", "area", "", 3.5f, ""},
      // A qualified output: doubted until the question says the qualifier.
      {"tank", "What is the surface area of the tank with radius 2 and height 3?", "inner_area",
       "the result is the 'inner' one, which the question does not say", 2.0f, ""},
      {"tank", "What is the inner surface area of the tank with radius 2 and height 3?", "inner_area", "", 3.0f, ""},
      // No output named: no target, no score, and the asked word is foreign.
      {"circle_area", "What is the weight of the circle with radius 2?", "-",
       "the question does not name a result this capability gives", 0.0f,
       "the asked 'weight' is not a word of this capability"},
      // A symbol for the quantity; an object that the capability never names.
      {"circle_area", "What is the r of the circle?", "area", "", 2.5f,
       "the asked quantity is written as the symbol 'r'"},
      {"circle_area", "What is the area of the square with radius 2?", "area", "", 2.5f,
       "the question asks about a result of 'square', which this capability does not name"},
  };
  for (const auto& c : cases) {
    const TokenList question = tokenize_question(c.question);
    const Capability& procedure = reader_procedure(c.key);
    const ProcedureWords words = read_procedure_words(procedure);
    const TargetReading reading = read_target(procedure, words, question, question_word_set(question));
    EXPECT_EQ(reading.target.value_or("-"), c.target) << c.question;
    EXPECT_EQ(join_texts(reading.doubts), c.target_doubts) << c.question;
    const AskedQuantityScore asked = score_asked_quantity(procedure, words, question, reading.target);
    EXPECT_FLOAT_EQ(asked.score, c.score) << c.question;
    EXPECT_EQ(join_texts(asked.doubts), c.score_doubts) << c.question;
  }
}

TEST(AskedTarget, APhraseThatNamesAnInputBetterIsDoubted) {
  // The asked words share more with the input "radius" than with the target;
  // the capability's own words (name, topic, keywords, target) lack it too.
  const Capability& procedure = reader_procedure("circle_area");
  const AskedQuantityScore asked = score_asked_quantity(procedure, read_procedure_words(procedure),
                                                        tokenize_question("What is the radius?"), std::string("area"));
  EXPECT_EQ(join_texts(asked.doubts),
            "the asked quantity is the input r | the asked 'radius' is not a word of this capability");
  EXPECT_FLOAT_EQ(asked.score, 1.5f);
}

}  // namespace
}  // namespace merido
