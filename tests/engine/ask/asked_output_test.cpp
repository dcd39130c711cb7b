// Which output a question asks for, on the geometry model's capabilities;
// each case names the rule that decides it, worked from the capability's
// output symbols and meanings.
#include "engine/ask/asked_output.hpp"

#include <gtest/gtest.h>

#include <string>

#include "geometry/model/model.hpp"

namespace merido {
namespace {

std::string asked(const char* key, const char* question) {
  // EXPECT_NE records a missing key without stopping, so the null check returns "?" and the case
  // fails on its output.
  const Capability* procedure = find_procedure(geometry_model().procedures, key);
  EXPECT_NE(procedure, nullptr) << key;
  if (procedure == nullptr) return "?";
  // A question with no chosen output compares as "none", which the table uses for ties and empty
  // clauses.
  return choose_asked_output(*procedure, tokenize_question(question)).value_or("none");
}

TEST(ChooseAskedOutput, GeometryCapabilities) {
  // Each case carries its deciding rule in why, and that text is printed with the question when
  // the case fails.
  struct Case {
    const char* key;
    const char* question;
    const char* output;
    const char* why;
  } cases[] = {
      {"circle_measures", "What is the circumference of a circle with diameter 10?", "circumference",
       "the asked word names the output by its symbol and by its meaning's phrase"},
      {"rectangle_measures", "Find the area and perimeter of a rectangle with length 8 and width 5.", "area",
       "the asked phrase stops at \"and\""},
      {"cone_measures", "Find the area of a cone with radius 3 and height 4.", "none",
       "lateral_area and total_area both hold \"area\" once: a tie"},
      {"sphere_measures", "What is the sphere with radius 2?", "volume",
       "no output holds \"sphere\", which ends the name's asked phrase: the primary output"},
      {"dilate_point", "Find y, the x of the image of (2, 3) under the dilation.", "none",
       "the asked word y has one character; the clause's x and image tie x with y"},
      {"dilate_point", "Find the image x of (2, 3) under the dilation.", "x",
       "the last asked word of 2 characters or more is \"image\": both outputs hold it, only x holds x too"},
      {"triangle_classify", "What is the number for a right triangle with sides 3, 4, 5?", "by_angles",
       "only a data-set noun is asked: the clause's \"right\" is in by_angles' meaning"},
      {"polygon_is_convex", "What is the result for a convex polygon?", "convex",
       "one output, reached by the clause"},
      {"triangle_classify", "What is the result?", "none", "the clause holds no output word"},
      {"great_circle_distance", "Find the great-circle distance between (0, 0) and (0, 90).", "distance",
       "a hyphenated asked word and its parts count towards the output that distance names"},
  };
  // Every case runs even after one fails, so one run shows all the rules that broke.
  for (const Case& c : cases) EXPECT_EQ(asked(c.key, c.question), c.output) << c.why << ": " << c.question;
}

TEST(ChooseAskedOutput, DataSetNouns) {
  // The noun list holds exactly 26 entries; adding or removing one changes this count.
  ASSERT_EQ(data_set_nouns().size(), 26u);
  EXPECT_TRUE(is_data_set_noun("measurement"));
  // Built as listed, though a normalised word never reads "series".
  EXPECT_TRUE(is_data_set_noun("series"));
  EXPECT_EQ(normalize_word("series"), "sery");
  // "area" is an output word, not a data-set noun, so it is not in the list.
  EXPECT_FALSE(is_data_set_noun("area"));
}

}  // namespace
}  // namespace merido
