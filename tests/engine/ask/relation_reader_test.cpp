// The relation reader on a fixture pack: targets by label, situations,
// placement by dimension, implied values, defaults, the asked-word doubt and
// a question without a label.
#include "engine/ask/relation_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/search/search.hpp"
#include "tests/support/ask_fixture.hpp"
#include "tests/support/relation_fixture.hpp"

namespace merido {
namespace {

using ask_test::describe;
using ask_test::relation_model;

// The reading of one relation, or "none".
std::string read(std::string_view key, std::string_view question) {
  const EngineModel& model = relation_model();
  const RelationQuestion q = analyse_relation_question(tokenize_question(question), model);
  const auto index = reader_index(model);
  const std::optional<Reading> reading = read_one_relation(q, *find_relation(model.relations, key), 2.5f, index->idf, model);
  return reading ? describe(*reading) : "none";
}

struct Case {
  const char* key;
  const char* question;
  const char* expected;
};

TEST(RelationReader, Targets) {
  const Case cases[] = {
      // One candidate.
      {"kinematics", "What is the final speed?", "inputs; needs u | a | t; doubt ; unread 0; target v"},
      // A plain label takes any role; several candidates go by their descriptions.
      {"cruise", "What is the mean speed?", "inputs; needs p | d1 | d2; doubt ; unread 0; target m"},
      // A tie, or no candidate: no reading.
      {"kinematics", "What is the speed?", "none"},
      {"free_fall", "What is the final speed?", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.key, c.question), c.expected) << c.key << ": " << c.question;
}

TEST(RelationReader, SituationsPlacementAndDefaults) {
  const Case cases[] = {
      // A required situation not stated is a doubt, with blanks for "_"; an
      // excluded one stated gives no reading.
      {"free_fall", "How far does a stone fall in 3 s near the ground?",
       "inputs t=\"3 s\"; needs ; doubt the situation 'no air resistance' is not stated; unread 0; target d"},
      {"free_fall", "How far does a stone fall in 3 s near the ground in a vacuum on the moon?", "none"},
      // The default stands unless one of its tags is stated.
      {"free_fall", "How far does a stone fall in 3 s near the ground in a vacuum on another planet?",
       "inputs t=\"3 s\"; needs g; doubt ; unread 0; target d"},
      // The only input of a dimension takes its quantity without a word; a
      // quantity that no input takes leaves no reading.
      {"kinematics", "What is the final speed after 4 s with 2 m/s^2 from rest?",
       "inputs u=\"0.0 m/s\" a=\"2 m/s^2\" t=\"4 s\"; needs ; doubt ; unread 0; target v"},
      {"kinematics", "What is the final speed after 4 s and 3 s?", "none"},
      {"kinematics", "What is the final speed after 4 m?", "none"},
      // An implied value never replaces a placed one; without a value it reads
      // "nan", without a unit a blank ends it.
      {"kinematics", "What is the final speed from rest with initial speed 3 m/s?",
       "inputs u=\"3 m/s\"; needs a | t; doubt ; unread 0; target v"},
      {"kinematics", "What is the final speed from a standing start?",
       "inputs u=\"nan \"; needs a | t; doubt ; unread 0; target v"},
      // By the words near each quantity where two inputs share a dimension.
      {"cruise", "What is the mean speed over a first leg of 3 m and a second leg of 5 m?",
       "inputs d1=\"3 m\" d2=\"5 m\"; needs p; doubt ; unread 0; target m"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.key, c.question), c.expected) << c.key << ": " << c.question;
}

TEST(RelationReader, AskedWordsAndNotes) {
  const Case cases[] = {
      // Only the first unexplained asked word, in byte order; data nouns never.
      {"kinematics", "What is the vertical total final speed value?",
       "inputs; needs u | a | t; doubt the asked 'total' is not part of the final speed; unread 0; target v"},
      // The question's notes go to every reading.
      {"kinematics", "What is the final speed on average?",
       "inputs; needs u | a | t; doubt the wording 'on average' is not read by this reader; unread 0; target v"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.key, c.question), c.expected) << c.key << ": " << c.question;
}

TEST(RelationReader, ReadWithRelation) {
  const EngineModel& model = relation_model();
  const auto index = reader_index(model);
  auto scores = [&](std::string_view question) {
    std::vector<MatchList> query;
    for (const std::string& w : content_words(question)) query.push_back({WordMatch{w, 1.0f}});
    return score_capabilities(*index, query);
  };
  // Readings in ranked order, each with its word score.
  const std::string question = "What is the final speed?";
  const RelationReadings read = read_with_relation(*index, tokenize_question(question), scores(question), model);
  ASSERT_EQ(read.readings.size(), 1u);
  EXPECT_EQ(read.readings[0].capability, "kinematics");
  EXPECT_GT(read.readings[0].score, 0.0f);
  EXPECT_TRUE(read.notes.empty());
  // No label: no readings, and the note.
  const std::string unnamed = "What is the colour of the free fall?";
  const RelationReadings none = read_with_relation(*index, tokenize_question(unnamed), scores(unnamed), model);
  EXPECT_TRUE(none.readings.empty());
  EXPECT_EQ(note_texts(none.notes), std::vector<std::string>{"the asked quantity is not named"});
}

}  // namespace
}  // namespace merido
