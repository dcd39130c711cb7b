// The procedure reader and its value placement on a fixture pack written for
// the rules: lists by words and in input order, runs of numbers, numbers by
// dimension, integer and percent, the lone number, the result check,
// explicit assignments, choices, the assembly, and the doubts of the target,
// asked-quantity and fit steps.
#include "engine/ask/procedure_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/ask/placement.hpp"
#include "engine/search/word_index.hpp"
#include "tests/support/ask_fixture.hpp"

namespace merido {
namespace {

using ask_test::describe;
using ask_test::join_texts;
using ask_test::reader_model;
using ask_test::reader_procedure;

// Lists and then numbers placed: "a=json ...; doubt ...; unread n".
std::string placed(std::string_view key, std::string_view question) {
  const TokenList tokens = tokenize_question(question);
  const auto index = reader_index(reader_model());
  ReadingState state(tokens);
  place_lists(state, *index, reader_procedure(key));
  place_numbers(state, *index, reader_procedure(key), reader_model());
  std::string out;
  for (const auto& [name, value] : state.bindings) out += name + "=" + json_write(input_value_json(value)) + " ";
  return out + "; doubt " + join_texts(state.doubt) + "; unread " + std::to_string(state.unread);
}

Reading read(std::string_view key, std::string_view question) {
  const TokenList tokens = tokenize_question(question);
  return read_with_procedure(*reader_index(reader_model()), reader_procedure(key), tokens, reader_model());
}

struct Case {
  const char* key;
  const char* question;
  const char* expected;
};

TEST(ValuePlacement, Lists) {
  const Case cases[] = {
      // By the words before each list, whatever the input order.
      {"line_angle", "direction [1, 2] and normal [0, 1]", "direction=[1,2] normal=[0,1] ; doubt ; unread 0"},
      // No word for either: in input order, without a doubt.
      {"line_angle", "Angle of [1, 2] and [0, 1]", "direction=[0,1] normal=[1,2] ; doubt ; unread 0"},
      // Words for one list only: not placed by words; a doubt, then input order.
      {"line_angle", "normal [1, 2] and [0, 1]",
       "direction=[0,1] normal=[1,2] ; doubt which list is which is not clear from the words before them; unread 0"},
      // A matrix passes an optional vector input and stops at a required one.
      {"grid_loose", "Sum of [[1, 2], [3, 4]]", "m=[[1,2],[3,4]] ; doubt ; unread 0"},
      {"grid_strict", "Sum of [[1, 2], [3, 4]]", "; doubt ; unread 1"},
      // Runs of numbers: three or more make a list; "1, 2 and 3, 4" is a run of two.
      {"side_lengths", "sides 3, 4 and 5", "sides=[3.0,4.0,5.0] ; doubt ; unread 0"},
      {"side_lengths", "sides 3, 4, and 5", "sides=[3.0,4.0,5.0] ; doubt ; unread 0"},
      {"side_lengths", "sides 1, 2 and 3, 4", "; doubt ; unread 4"},
      // Without a structured input the numbers stay single numbers.
      {"halve", "sides 3, 4 and 5", "; doubt ; unread 3"},
      // Pairs: one doubt per group, each group still read as a list.
      {"side_lengths", "(0, 0) (4, 0) (0, 3)",
       "sides=[0,0] ; doubt points written as pairs are read only by a documented form | points written as pairs are "
       "read only by a documented form | points written as pairs are read only by a documented form; unread 2"},
      // A group that is no list of numbers is used up with its doubt.
      {"side_lengths", "sides [a, b]", "; doubt a list that is not a list of numbers; unread 0"},
      // A group without a structured input is read, and unread.
      {"halve", "half of (1, 2)", "; doubt ; unread 1"},
      // A power in a run is its value; its exponent starts no run of its own.
      {"side_lengths", "sides 3^2, 4 and 5", "sides=[9.0,4.0,5.0] ; doubt ; unread 0"},
      {"side_lengths", "sides 2^3, 4, 10**2 and 5", "sides=[8.0,4.0,100.0,5.0] ; doubt ; unread 0"},
      {"side_lengths", "sides 1\u00bd\u00b2, 2\u00bd and 3", "sides=[2.25,2.5,3.0] ; doubt ; unread 0"},
      // A power without a value ends the run before it and is refused.
      {"side_lengths", "sides 3, 4, 5 and 10^400",
       "sides=[3.0,4.0,5.0] ; doubt 10^400 is larger than the largest number this program can represent (about "
       "1.8e308); unread 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(placed(c.key, c.question), c.expected) << c.key << ": " << c.question;
}

TEST(ValuePlacement, Numbers) {
  const Case cases[] = {
      // By dimension: a length input takes a number with a length unit, as text.
      {"tank", "radius 2 cm and height 3 m", "height=\"3 m\" radius=\"2 cm\" ; doubt ; unread 0"},
      {"tank", "radius 2 and height 3", "; doubt ; unread 2"},
      // Integer: whole numbers only, bound as Int; a value beyond the range saturates.
      {"tank", "radius 2 cm, height 3 m and count 2.5", "height=\"3 m\" radius=\"2 cm\" ; doubt ; unread 1"},
      {"tank", "radius 2 cm, height 3 m and count 4", "count=4 height=\"3 m\" radius=\"2 cm\" ; doubt ; unread 0"},
      {"tank", "count 1e30", "count=9223372036854775807 ; doubt ; unread 0"},
      {"tank", "count 20 %", "; doubt ; unread 1"},
      // Percent: /100 unless the input's meaning says percent.
      {"tank", "fill rate 20 %", "rate=20.0 ; doubt ; unread 0"},
      {"tank", "share 20 %", "share=0.2 ; doubt ; unread 0"},
      // An exponent is no value.
      {"tank", "radius 2 cm with x^2", "radius=\"2 cm\" ; doubt ; unread 0"},
      // A number with a power is the power's value, its unit after the power;
      // a dimensioned value is written as the engine reads it.
      {"tank", "radius 10^-2 m and height 2\u00b3 m", "height=\"8.0 m\" radius=\"0.01 m\" ; doubt ; unread 0"},
      {"tank", "count 2**10", "count=1024 ; doubt ; unread 0"},
      {"tank", "fill rate 2^2 %", "rate=4.0 ; doubt ; unread 0"},
      {"tank", "share 2^2 %", "share=0.04 ; doubt ; unread 0"},
      {"tank", "count 2^0.5", "; doubt ; unread 1"},
      // Never the number alone: a power without a value is refused with why.
      {"halve", "Compute it for 10^10^10^10.",
       "; doubt 10^10^10^10 is larger than the largest number this program can represent (about 1.8e308); unread 0"},
      {"halve", "Compute it for 10^-400.",
       "; doubt 10^-400 is not zero, but smaller than the smallest number this program can represent (about 5e-324); "
       "unread 0"},
      {"halve", "Compute it for 0^-1.", "; doubt 0^-1 has no value: zero cannot be raised to a negative power; unread 0"},
      {"halve", "Compute it for 10^n.", "; doubt 10^n is a power whose exponent this reader does not read; unread 0"},
      {"halve", "Compute it for (-8)^0.5.",
       "; doubt (-8)^0.5 has no real value: a negative number is raised only to a whole power; unread 0"},
      {"halve", "Compute it for (-2)^3.", "x=-8.0 ; doubt ; unread 0"},
      // A mixed number with a power is the power of all of it; one with
      // anything else glued to it is refused with its text, never read in part.
      {"halve", "Compute it for 2\u00bd\u00b2.", "x=6.25 ; doubt ; unread 0"},
      {"halve", "Compute it for 10^2\u00bd.", "x=316.22776601683796 ; doubt ; unread 0"},
      {"halve", "Compute it for 2 \u00bd \u00bd.",
       "; doubt 2 \u00bd \u00bd is not read: a fraction character is read only after a whole number, as in 2\u00bd; "
       "unread 0"},
      {"halve", "Compute it for 1\u00bde2.", "; doubt 1\u00bde2 is a power whose exponent this reader does not read; unread 0"},
      {"tank", "radius 1\u00bd\u00b2 m and height 2\u00bd m", "height=\"2.5 m\" radius=\"2.25 m\" ; doubt ; unread 0"},
      // The lone number: no word for it, one required input described in
      // general terms; not when the words near it name an output.
      {"halve", "Compute it for 7.", "x=7.0 ; doubt ; unread 0"},
      {"halve", "What is half of 7?", "; doubt ; unread 1"},
      // The result check: the words before the number describe the output.
      {"circle_area", "the area of the circle of radius 5",
       "r=5.0 ; doubt the words before 5 describe a result, not r; unread 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(placed(c.key, c.question), c.expected) << c.key << ": " << c.question;
}

TEST(ProcedureReader, ExplicitAssignments) {
  const Case cases[] = {
      // With a unit of the input's kind: the text, its unit tokens used.
      {"tank", "What is the volume for radius: 5 cm, height = 2 m?",
       "inputs radius=\"5 cm\" height=\"2 m\"; needs ; doubt ; unread 0; target volume"},
      // Without one: a doubt, and the number stays free for the number step.
      {"tank", "What is the volume for radius = 5, height = 2 m?",
       "inputs height=\"2 m\"; needs radius; doubt radius needs a unit of its kind; unread 1; target volume"},
      // A pure number: "%" divides; a unit with a dimension is a doubt.
      {"halve", "Find the half, x = 5 %", "inputs x=0.05; needs ; doubt ; unread 0; target half"},
      {"halve", "Find the half, x = 5 cm",
       "inputs; needs x; doubt x is a pure number, but a unit is written after it; unread 1; target half"},
      // An integer input assigned explicitly reads a Float.
      {"tank", "What is the volume for count = 3, radius 1 m, height 2 m?",
       "inputs radius=\"1 m\" height=\"2 m\" count=3.0; needs ; doubt ; unread 0; target volume"},
      // A word for a choice input, ended by punctuation or "and"; more words are an expression.
      {"tank", "Take mode = upright, radius 1 m and height 2 m: what is the volume?",
       "inputs radius=\"1 m\" height=\"2 m\" mode=\"upright\"; needs ; doubt ; unread 0; target volume"},
      {"tank", "Take mode = very upright, radius 1 m and height 2 m: what is the volume?",
       "inputs radius=\"1 m\" height=\"2 m\" mode=\"upright\"; needs ; doubt mode is written as an expression this "
       "reader does not read; unread 0; target volume"},
      // A power is assigned as its value, with its unit; one without a value
      // is left to the number step, which refuses it.
      {"tank", "What is the volume for radius = 10^-1 m, height: 2\u00b2 m?",
       "inputs radius=\"0.1 m\" height=\"4.0 m\"; needs ; doubt ; unread 0; target volume"},
      {"halve", "Find the half, x = 2**-2", "inputs x=0.25; needs ; doubt ; unread 0; target half"},
      {"halve", "Find the half, x = 2\u00bd^2", "inputs x=6.25; needs ; doubt ; unread 0; target half"},
      {"halve", "Find the half, x = 2\u00bd\u00bd",
       "inputs; needs x; doubt 2\u00bd\u00bd is not read: a fraction character is read only after a whole number, as "
       "in 2\u00bd; unread 0; target half"},
      {"halve", "Find the half, x = 10^400",
       "inputs; needs x; doubt 10^400 is larger than the largest number this program can represent (about 1.8e308); "
       "unread 0; target half"},
      // Given twice: the later value, one doubt per repeat.
      {"halve", "Find the half, x = 2, x = 3 and x = 4",
       "inputs x=4.0; needs ; doubt x is given twice | x is given twice; unread 0; target half"},
      // An input of another capability: its value is used up and unread (and
      // its name is a word of that capability only).
      {"halve", "Find the half for normal = 4",
       "inputs; needs x; doubt the question asks about 'normal', which this capability does not mention | the "
       "question asks about a result of 'normal', which this capability does not name; unread 1; target half"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(read(c.key, c.question)), c.expected) << c.key << ": " << c.question;
}

TEST(ProcedureReader, ChoicesAndAssembly) {
  const Case cases[] = {
      {"tank", "Take radius 1 m and height 2 m, upright: what is the volume?",
       "inputs radius=\"1 m\" height=\"2 m\" mode=\"upright\"; needs ; doubt ; unread 0; target volume"},
      // Two choices written: "lying flat" holds "flat" as well.
      {"tank", "Take radius 1 m and height 2 m, lying flat: what is the volume?",
       "inputs radius=\"1 m\" height=\"2 m\"; needs ; doubt several values of mode are written; unread 0; target "
       "volume"},
      // A two-word choice only as the two words in a row.
      {"tank", "Take radius 1 m and height 2 m, flat lying: what is the volume?",
       "inputs radius=\"1 m\" height=\"2 m\" mode=\"flat\"; needs ; doubt ; unread 0; target volume"},
      // Inputs in the capability's order; a mentioned optional input is a doubt.
      {"tank", "Take height 2 m and radius 1 m at a fill rate: what is the volume?",
       "inputs radius=\"1 m\" height=\"2 m\"; needs ; doubt the question mentions 'fill' of the optional input rate, "
       "which is not read; unread 0; target volume"},
      {"tank", "What is the volume of a tank?",
       "inputs; needs radius | height; doubt ; unread 0; target volume"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(read(c.key, c.question)), c.expected) << c.key << ": " << c.question;
}

TEST(ProcedureReader, TargetAndFitDoubts) {
  const Case cases[] = {
      // A qualified output whose qualifier is not said.
      {"tank", "Take radius 1 m and height 2 m: what is the surface area?",
       "inputs radius=\"1 m\" height=\"2 m\"; needs ; doubt the result is the 'inner' one, which the question does "
       "not say; unread 0; target inner_area"},
      // No output named, and a capital word that another capability holds.
      {"halve", "Find the LCM of 12",
       "inputs x=12.0; needs ; doubt the question does not name a result this capability gives | the question asks "
       "about 'lcm', which this capability does not mention | the asked 'lcm' is not a word of this capability; "
       "unread 0; target -"},
      // An operator symbol and an operation word after the question word.
      {"halve", "What is the half of 8 / 2?",
       "inputs; needs x; doubt the question asks about '/', which this capability does not mention; unread 2; "
       "target half"},
      {"halve", "What is the ratio of 8?",
       "inputs x=8.0; needs ; doubt the question does not name a result this capability gives | the question asks "
       "about 'ratio', which this capability does not mention | the asked 'ratio' is not a word of this capability; "
       "unread 0; target -"},
      // Siblings with the same inputs, told apart by a word of the name.
      {"circle_rim", "What is the area of a circle with r = 5?",
       "inputs r=5.0; needs ; doubt the question does not name a result this capability gives | the question asks "
       "about 'area', which this capability does not mention | the question does not say 'rim', which tells this "
       "capability from Circle area | the asked 'area' is not a word of this capability; unread 0; target -"},
      {"circle_area", "What is the area of a circle with r = 5?",
       "inputs r=5.0; needs ; doubt ; unread 0; target area"},
      // An asked symbol.
      {"halve", "What is y, x = 4?",
       "inputs x=4.0; needs ; doubt the question does not name a result this capability gives | the asked quantity is "
       "written as the symbol 'y'; unread 0; target -"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(read(c.key, c.question)), c.expected) << c.key << ": " << c.question;
}

// The index holds the texts of the model's own records; a capability that is
// not one of them (a copy, perhaps changed) is read from its own texts.
TEST(ProcedureReader, ACapabilityOutsideTheIndexIsReadFromItsOwnTexts) {
  const auto index = reader_index(reader_model());
  const auto read_copy = [&](const Capability& copy, std::string_view question) {
    const TokenList tokens = tokenize_question(question);
    return read_with_procedure(*index, copy, tokens, reader_model());
  };
  // An unchanged copy reads as the record does.
  const Case same[] = {
      {"tank", "Take height 2 m and radius 1 m at a fill rate: what is the volume?", ""},
      {"tank", "Take radius 1 m and height 2 m: what is the surface area?", ""},
      {"circle_rim", "What is the area of a circle with r = 5?", ""},
      {"halve", "Compute it for 7.", ""},
      {"line_angle", "normal [1, 2] and [0, 1]", ""},
  };
  for (const Case& c : same) {
    const Capability copy = reader_procedure(c.key);
    const Reading from_copy = read_copy(copy, c.question);
    EXPECT_EQ(describe(from_copy), describe(read(c.key, c.question))) << c.key << ": " << c.question;
    EXPECT_EQ(from_copy.reader_score, read(c.key, c.question).reader_score) << c.key << ": " << c.question;
  }

  // A rate whose meaning no longer says percent takes 20 % as 0.2.
  const std::string_view filled = "Take radius 1 m, height 2 m and fill rate 20 %: what is the volume?";
  EXPECT_EQ(describe(read("tank", filled)),
            "inputs radius=\"1 m\" height=\"2 m\" rate=20.0; needs ; doubt ; unread 0; target volume");
  Capability tank = reader_procedure("tank");
  tank.inputs[3].meaning = "fill rate";
  EXPECT_EQ(describe(read_copy(tank, filled)),
            "inputs radius=\"1 m\" height=\"2 m\" rate=0.2; needs ; doubt ; unread 0; target volume");
  // A rim named like its sibling: the last word of its name, "area", is now
  // the asked word and names its primary output, the name's words are its
  // own, and no word of its name tells it from Circle area.
  Capability rim = reader_procedure("circle_rim");
  rim.name = "Circle area";
  EXPECT_EQ(describe(read_copy(rim, "What is the area of a circle with r = 5?")),
            "inputs r=5.0; needs ; doubt the question asks about 'area', which this capability does not mention; "
            "unread 0; target rim");
}

TEST(ProcedureReader, ReaderScore) {
  // The asked phrase names the primary output: its shared words + 1.5.
  EXPECT_FLOAT_EQ(read("circle_area", "What is the area of the circle with r = 2?").reader_score, 3.5f);
  EXPECT_FLOAT_EQ(read("halve", "Is it even, x = 2?").reader_score, 0.0f);
}

}  // namespace
}  // namespace merido
