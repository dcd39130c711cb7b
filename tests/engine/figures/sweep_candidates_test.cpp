#include "engine/figures/sweep_candidates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/figures/sampling.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

using namespace figure_test;

TEST(SweepCandidates, ParseNumberText) {
  const struct {
    std::string text;
    std::optional<std::pair<double, std::string>> want;
  } rows[] = {
      {"5 cm", std::pair{5.0, std::string("cm")}},
      {"\u22122", std::pair{-2.0, std::string()}},  // U+2212 MINUS SIGN
      {"  1e3 ", std::pair{1000.0, std::string()}},
      {"2e", std::pair{2.0, std::string("e")}},     // no digit: no exponent
      {"2e+", std::pair{2.0, std::string("e+")}},
      {"+.5m", std::pair{0.5, std::string("m")}},
      {"7.", std::pair{7.0, std::string()}},
      {"3 m/s", std::pair{3.0, std::string("m/s")}},
      {"3*x", std::nullopt},                         // an expression, not a unit
      {"3 /s", std::nullopt},
      {"3 ^2", std::nullopt},
      {"3 -1", std::nullopt},
      {"(2)", std::nullopt},
      {"1.2.3", std::nullopt},                       // no float
      {"1e999", std::nullopt},                       // not finite
      {".", std::nullopt},
      {"", std::nullopt},
      {"cm", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_number_text(row.text), row.want) << row.text;
}

class Candidates : public ::testing::Test {
 protected:
  void SetUp() override { reset_dispatcher(); }

  std::vector<SweepInput> of(const std::string& key, const std::vector<RequestInput>& inputs) {
    const SampleBudget budget = create_sample_budget(model, key, std::nullopt, std::nullopt, std::nullopt, fake_clock);
    return sweep_candidates(inputs, capability_input_infos(model, key), budget);
  }

  EngineModel model = figure_model();
};

TEST_F(Candidates, NumbersAndIntegers) {
  const struct {
    std::string name;
    std::string text;
    bool candidate;
    double value;
    std::string unit;
  } rows[] = {
      {"x", "2.5", true, 2.5, ""},
      {"len", "5 cm", true, 5, "cm"},  // the typed unit is the axis unit
      {"len", "5", true, 5, "m"},      // else the unit of the input's kind
      {"x", "\u22122", true, -2, ""},
      {"x", "3*x", false, 0, ""},
      {"n", "12", true, 12, ""},
      {"n", "12 cm", false, 0, ""},    // an integer with a unit
      {"n", "2.5", false, 0, ""},      // not whole
      {"n", "2e15", false, 0, ""},     // beyond 1e15
      {"n", "1e15", true, 1e15, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name + "=" + row.text);
    const std::vector<SweepInput> got = of("line", {text_input(row.name, row.text)});
    ASSERT_EQ(got.size(), row.candidate ? 1u : 0u);
    if (!row.candidate) continue;
    EXPECT_EQ(got[0].value, row.value);
    EXPECT_EQ(got[0].unit, row.unit);
    EXPECT_EQ(got[0].whole, row.name == "n");
    EXPECT_TRUE(got[0].is_plain_input());
  }
  // The label is the meaning, else the name; bounds come from the declaration.
  const std::vector<SweepInput> k = of("line", {text_input("x", "1"), text_input("n", "2"), text_input("k", "3")});
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0].label, "the x value");
  EXPECT_EQ(k[1].label, "n");
  EXPECT_EQ(k[2].min, 1.0);
  EXPECT_EQ(k[2].max, 9.0);
  EXPECT_EQ(k[2].typed_unit, "");
  EXPECT_EQ(of("line", {text_input("len", "5 cm")})[0].typed_unit, "cm");
}

TEST_F(Candidates, NumbersInsideTexts) {
  const std::vector<SweepInput> one = of("lists", {text_input("t", "12 apples and 3.5 pears and 1234567 nuts")});
  ASSERT_EQ(one.size(), 1u);  // 3.5 is a decimal and 1234567 has 7 digits
  EXPECT_EQ(one[0].value, 12);
  EXPECT_TRUE(one[0].whole);
  EXPECT_TRUE(one[0].in_text());
  EXPECT_EQ(one[0].span, (std::pair<std::size_t, std::size_t>{0, 2}));
  EXPECT_EQ(one[0].label, "the number 12 in t (12 apples and 3.5 pea...)");

  const std::vector<SweepInput> sign = of("lists", {text_input("t", "-4 degrees")});
  ASSERT_EQ(sign.size(), 1u);
  EXPECT_EQ(sign[0].value, 4);  // no sign
  EXPECT_EQ(sign[0].span, (std::pair<std::size_t, std::size_t>{1, 2}));

  // The first two numbers only; a text of 401 bytes gives none.
  EXPECT_EQ(of("lists", {text_input("t", "1 and 2 and 3")}).size(), 2u);
  EXPECT_TRUE(of("lists", {text_input("t", std::string(398, 'a') + " 12")}).empty());
  EXPECT_EQ(of("lists", {text_input("t", std::string(397, 'a') + " 12")}).size(), 1u);
}

TEST_F(Candidates, ListEntries) {
  const std::vector<SweepInput> ten = of("lists", {text_input("v", "1 2 3 4 5 6 7 8 9 10")});
  ASSERT_EQ(ten.size(), 6u);  // the first six entries
  EXPECT_EQ(ten[5].entry_index, 5u);
  EXPECT_EQ(ten[5].value, 6);
  EXPECT_EQ(ten[5].label, "the vector, entry 6");
  EXPECT_EQ(ten[5].values.size(), 10u);
  EXPECT_FALSE(ten[5].row_length);

  std::string long_vector;
  for (int i = 0; i < 65; ++i) long_vector += "1 ";
  EXPECT_TRUE(of("lists", {text_input("v", long_vector)}).empty());

  const std::vector<SweepInput> matrix = of("lists", {text_input("m", "1 2 3; 4 5 6; 7 8 9")});
  ASSERT_EQ(matrix.size(), 4u);
  EXPECT_EQ(matrix[0].label, "the matrix, row 1 column 1");
  EXPECT_EQ(matrix[2].label, "the matrix, row 1 column 3");
  EXPECT_EQ(matrix[3].label, "the matrix, row 2 column 1");
  EXPECT_EQ(matrix[3].row_length, 3u);
  EXPECT_EQ(matrix[3].value, 4);

  std::string big;  // 21 rows of 20: 420 cells
  for (int r = 0; r < 21; ++r) big += std::string(r ? "; " : "") + "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1";
  EXPECT_TRUE(of("lists", {text_input("m", big)}).empty());
}

TEST_F(Candidates, MergeOrder) {
  // Twelve number inputs: only the first ten.
  std::vector<RequestInput> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(text_input("x", std::to_string(i + 1)));
  const std::vector<SweepInput> first_ten = of("line", twelve);
  ASSERT_EQ(first_ten.size(), 10u);
  EXPECT_EQ(first_ten[9].value, 10);

  // Numbers first, then at most 7 entries of two vectors of 5.
  const std::vector<SweepInput> mixed = of("lists", {text_input("v", "1 2 3 4 5"), text_input("w", "7"),
                                                     text_input("v", "6 7 8 9 10")});
  ASSERT_EQ(mixed.size(), 9u);  // 1 number, then 8 of the 10 entries
  EXPECT_EQ(mixed[0].input_name, "w");
  EXPECT_EQ(mixed[8].value, 8);

  std::vector<RequestInput> three_and_vectors = {text_input("w", "1"), text_input("w", "2"), text_input("w", "3"),
                                                 text_input("v", "1 2 3 4 5"), text_input("v", "6 7 8 9 10")};
  const std::vector<SweepInput> seven = of("lists", three_and_vectors);
  ASSERT_EQ(seven.size(), 10u);  // 3 numbers and the first 7 entries
  EXPECT_EQ(seven[9].value, 7);

  // Matrix entries only when nothing else is a candidate.
  EXPECT_EQ(of("lists", {text_input("m", "1 2; 3 4"), text_input("w", "5")}).size(), 1u);
  EXPECT_EQ(of("lists", {text_input("m", "1 2; 3 4"), text_input("m", "5 6; 7 8")}).size(), 8u);
}

TEST_F(Candidates, NodeNamesAreNotSwept) {
  const std::vector<SweepInput> dropped =
      of("lists", {text_input("g", "1-3, 3-4"), text_input("w", "3"), text_input("v", "3 5"), text_input("t", "3")});
  // The number and the vector entry of value 3 name a node; the number in a
  // text is of another type and stays.
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].input_name, "v");
  EXPECT_EQ(dropped[0].value, 5);
  EXPECT_EQ(dropped[1].input_name, "t");

  // An integer input stays a candidate (keep_sweep_input with its own infos).
  const std::vector<InputInfo> infos = capability_input_infos(model, "line");
  SweepInput integer;
  integer.input_name = "n";
  integer.value = 3;
  SweepInput number = integer;
  number.input_name = "x";
  EXPECT_TRUE(keep_sweep_input({"3"}, infos, integer));
  EXPECT_FALSE(keep_sweep_input({"3"}, infos, number));
  number.value = 3.5;
  EXPECT_TRUE(keep_sweep_input({"3"}, infos, number));
  // Without a network input nothing is dropped.
  EXPECT_EQ(of("lists", {text_input("w", "3")}).size(), 1u);
}

TEST_F(Candidates, CutBySamplesLeft) {
  std::vector<RequestInput> six;
  for (int i = 0; i < 6; ++i) six.push_back(text_input("x", std::to_string(i + 1)));
  const struct {
    std::uint64_t cap;
    std::size_t kept;
  } rows[] = {{25, 2}, {5, 1}, {1, 1}, {60, 6}};
  for (const auto& row : rows) {
    const SampleBudget budget =
        create_sample_budget(model, "line", std::nullopt, row.cap, std::nullopt, fake_clock);
    EXPECT_EQ(sweep_candidates(six, capability_input_infos(model, "line"), budget).size(), row.kept) << row.cap;
  }
}

TEST_F(Candidates, InputInfos) {
  const std::vector<InputInfo> infos = capability_input_infos(model, "shapes");
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0].type, InputType::Choice);
  EXPECT_EQ(infos[0].choices, (std::vector<std::string>{"square", "circle", "hexagon"}));
  EXPECT_EQ(infos[1].choices, (std::vector<std::string>{"true", "false"}));
  EXPECT_EQ(infos[2].type, InputType::Number);  // no type given
  EXPECT_TRUE(infos[2].declaration);
  EXPECT_EQ(capability_input_infos(model, "line")[3].unit, "m");

  // A formula capability's symbols: numbers, the unit of their kind, 0 as
  // the least value of a signed symbol.
  Relation relation;
  relation.key = "ohm";
  relation.symbols = {RelationSymbol{"V", "length", "plain", SignDomain::Positive, "the voltage", std::nullopt},
                      RelationSymbol{"I", "number", "plain", SignDomain::Any, "", std::nullopt}};
  model.relations.push_back(relation);
  const std::vector<InputInfo> symbols = capability_input_infos(model, "ohm");
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[0].type, InputType::Number);
  EXPECT_EQ(symbols[0].unit, "m");
  EXPECT_EQ(symbols[0].min, 0.0);
  EXPECT_FALSE(symbols[1].min);
  EXPECT_FALSE(symbols[0].declaration);
  EXPECT_TRUE(capability_input_infos(model, "none").empty());
}

}  // namespace
}  // namespace merido
