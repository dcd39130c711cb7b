#include "engine/ask/fit_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/ask/asked_target.hpp"
#include "tests/support/ask_fixture.hpp"

namespace merido {
namespace {

using ask_test::reader_model;
using ask_test::reader_procedure;

float fixture_threshold() { return distinction_threshold(*reader_index(reader_model())); }

std::string asked_words(const Capability& capability, std::string_view question, float threshold) {
  const auto index = reader_index(reader_model());
  return check_asked_words(*index, capability, tokenize_question(question), threshold).value_or("");
}

std::string siblings(std::string_view key, std::string_view question) {
  return check_siblings(*reader_index(reader_model()), reader_procedure(key), reader_model().procedures,
                        question_word_set(tokenize_question(question)))
      .value_or("");
}

std::string asks_about(const char* what) {
  return std::string("the question asks about '") + what + "', which this capability does not mention";
}

TEST(FitChecks, TheThresholdOfDistinctWords) {
  // Eight procedures: ln(8 / 15 + 1).
  EXPECT_FLOAT_EQ(fixture_threshold(), std::log(8.0f / 15.0f + 1.0f));
}

TEST(FitChecks, AskedWordsThatTheCapabilityNeverHolds) {
  const float threshold = fixture_threshold();
  const struct {
    const char* key;
    const char* question;
    std::string doubt;
  } cases[] = {
      {"circle_area", "What is the area of the circle with radius 2?", ""},
      // Capitals that the model knows, anywhere; the entry that holds the word
      // has no doubt.
      {"circle_area", "What is the LCM of the circle with radius 2?", asks_about("lcm")},
      {"circle_rim", "What is the LCM of the circle with radius 2?", ""},
      // Capitals the model does not know count only in the asked sentence.
      {"circle_area", "What is the XYZ area of the circle?", asks_about("xyz")},
      {"circle_area", "XYZ: what is the area of the circle?", ""},
      // Operators and operation words after the question word, also as a part
      // of a word with "-"; before it they are the values' own.
      {"circle_area", "What is the area / 2 for radius 3?", asks_about("/")},
      {"circle_area", "With r = 6 / 2, what is the area?", ""},
      {"circle_area", "What is the ratio of the area for radius 3?", asks_about("ratio")},
      {"circle_area", "What is the half-area of the circle?", asks_about("half")},
      // A distinctive word of another capability, in the asked sentence only.
      {"circle_area", "What is the volume of the circle with radius 2?", asks_about("volume")},
      {"circle_area", "The tank volume. What is the area of the circle?", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(asked_words(reader_procedure(c.key), c.question, threshold), c.doubt) << c.question;
  }

  // A word is distinctive only from the threshold on; capitals and operation
  // words are doubted whatever it is.
  EXPECT_EQ(asked_words(reader_procedure("circle_area"), "What is the volume of the circle?", 100.0f), "");
  EXPECT_EQ(asked_words(reader_procedure("circle_area"), "What is the ratio of the circle?", 100.0f),
            asks_about("ratio"));
  // A capability that the index does not hold is not doubted.
  Capability unknown = reader_procedure("circle_area");
  unknown.key = "not_in_the_model";
  EXPECT_EQ(asked_words(unknown, "What is the LCM / 2?", threshold), "");
}

TEST(FitChecks, SiblingsAreToldApartByAWordOfTheName) {
  const struct {
    const char* key;
    const char* question;
    const char* doubt;
  } cases[] = {
      // Same inputs: the word of each name that the other lacks.
      {"circle_area", "What is the area of the circle with radius 2?", ""},
      {"circle_area", "What does a circle of radius 2 give?",
       "the question does not say 'area', which tells this capability from Circle rim"},
      {"circle_rim", "What does a circle of radius 2 give?",
       "the question does not say 'rim', which tells this capability from Circle area"},
      // The full signatures match though the required ones differ.
      {"grid_loose", "the sum of cells [[1]]",
       "the question does not say 'loose', which tells this capability from Strict grid"},
      {"grid_strict", "the sum of cells [[1]]",
       "the question does not say 'strict', which tells this capability from Loose grid"},
      {"grid_loose", "the loose sum of cells [[1]]", ""},
      // No other capability has these inputs.
      {"side_lengths", "sides [1, 2, 3]", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(siblings(c.key, c.question), c.doubt) << c.key << ": " << c.question;
}

}  // namespace
}  // namespace merido
