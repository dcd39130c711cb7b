#include "engine/figures/figure_labels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

using figure_test::json;

TEST(FigureLabels, ShortTextValue) {
  const std::string s48(48, 'a');
  const std::string s49(49, 'a');
  const std::string accents48 = std::string(47, 'a') + "é";  // 48 characters, 49 bytes
  const struct {
    std::string json;
    std::optional<std::string> want;
  } rows[] = {
      {"true", "yes"},  {"false", "no"}, {"\"\"", std::nullopt}, {"\"" + s48 + "\"", s48},
      {"\"" + s49 + "\"", std::nullopt}, {"\"" + accents48 + "\"", accents48},
      {"3", std::nullopt}, {"null", std::nullopt}, {"[\"a\"]", std::nullopt}, {"{}", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(short_text_value(json(row.json)), row.want) << row.json;
}

TEST(FigureLabels, InputValueText) {
  const struct {
    InputValue value;
    std::optional<std::string> want;
  } rows[] = {
      {InputValue{std::int64_t{-7}}, "-7"},
      {InputValue{2.0}, "2.0"},
      {InputValue{0.1}, "0.1"},
      {InputValue{std::string()}, ""},
      {InputValue{std::string("5 cm")}, "5 cm"},
      {InputValue{json("false")}, "false"},
      {InputValue{json("\"x\"")}, "x"},
      {InputValue{json("[1, 2]")}, std::nullopt},
      {InputValue{json("null")}, std::nullopt},
      {InputValue{json("3")}, std::nullopt},
      {InputValue{json("{}")}, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(input_value_text(row.value), row.want) << row.want.value_or("none");
}

TEST(FigureLabels, OutputSummary) {
  const struct {
    std::string name;
    std::string unit;
    std::string json;
    std::optional<std::string> want;
  } rows[] = {
      {"r", "cm", "2.5", "r = 2.5 cm"},
      {"n", "1", "12", "n = 12"},  // a dimensionless unit is no unit
      {"x", "", "123456.7", "x = 1.235e+05"},
      {"v", "m", "[1, 2, 3, 4]", "v = [1, 2, 3, 4] m"},
      {"v", "m", "[1, 2, 3, 4, 5]", "v = [1, 2, 3, 4, ...] m"},
      {"v", "", "[1, \"a\"]", std::nullopt},
      {"v", "", "[]", std::nullopt},
      {"flag", "m", "true", "flag = yes"},  // texts carry no unit
      {"z", "m", "{\"re\": 1, \"im\": 2}", "z = 1 + 2i"},
      {"z", "", "{\"re\": 1.5, \"im\": -2}", "z = 1.5 - 2i"},
      {"z", "", "{\"re\": 2, \"im\": 0}", "z = 2"},
      {"z", "", "{\"re\": 2, \"im\": \"x\"}", std::nullopt},
      {"word", "", "\"acute\"", "word = acute"},
      {"big", "", "1e400", std::nullopt},
      {"none", "", "null", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(output_summary(OutputEntry{row.name, row.unit, "", json(row.json)}), row.want) << row.json;
  }
  // A list of 401 numbers is too long to summarise.
  std::string long_list = "[0";
  for (int i = 1; i <= 400; ++i) long_list += ",1";
  EXPECT_FALSE(output_summary(OutputEntry{"v", "", "", json(long_list + "]")}));
}

TEST(FigureLabels, CaseAdjustments) {
  const struct {
    std::string text;
    std::string capitalized;
    std::string lowered;
  } rows[] = {
      {"Area of the base", "Area of the base", "area of the base"},
      {"area of the base", "Area of the base", "area of the base"},
      {"GCD of a and b", "GCD of a and b", "GCD of a and b"},  // a second capital
      {"NaCl", "NaCl", "NaCl"},
      {"McKay", "McKay", "McKay"},
      {"X coordinate", "X coordinate", "X coordinate"},         // a one-letter word
      {"X2", "X2", "X2"},                                       // a digit
      {"Don't", "Don't", "Don't"},                              // an apostrophe
      {"3 sides", "3 sides", "3 sides"},
      {"  ", "  ", "  "},
      {" Area", " Area", " Area"},                              // begins with white space
      {"", "", ""},
      {"éclair", "Éclair", "éclair"},
      {"Éclair au café", "Éclair au café", "éclair au café"},
      {"ßeta", "SSeta", "ßeta"},                                // the full mapping, two characters
      {"Σigma", "Σigma", "σigma"},
      {"İstanbul", "İstanbul", "i\u0307stanbul"},               // no language's rules
      {"Ab\u00a0Cd", "Ab\u00a0Cd", "ab\u00a0Cd"},               // U+00A0 ends the first word
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(capitalize_first(row.text), row.capitalized);
    EXPECT_EQ(lowercase_first(row.text), row.lowered);
  }
}

TEST(FigureLabels, StripParenthetical) {
  const struct {
    std::string text;
    std::string want;
  } rows[] = {
      {"Area (m^2)", "Area"},
      {"Volume (in litres) (approx)", "Volume (in litres)"},
      {"f (x) value", "f (x) value"},
      {"(approx)", "(approx)"},
      {" (x)", ""},
      {"Area(m)", "Area(m)"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(strip_parenthetical(row.text), row.want) << row.text;
}

TEST(FigureLabels, OutputLabel) {
  const std::string sixty(60, 'd');
  const std::vector<OutputEntry> outputs = {
      {"area", "m^2", "area of the base", json("2")},
      {"n", "1", "", json("3")},
      {"roots", "", "roots of p", json("[1, 2]")},
      {"long", "s", sixty, json("1")},
      {"area", "cm", "a later entry", json("5")},
  };
  const struct {
    OutputRef ref;
    std::string want;
  } rows[] = {
      {OutputRef::whole("area"), "Area of the base (m^2)"},  // the first entry of the name
      {OutputRef::whole("n"), "N"},                          // unit "1": no suffix
      {OutputRef::entry("roots", 1), "Roots of p, entry 2"},
      {OutputRef::entry("roots", 0), "Roots of p, entry 1"},
      // 60 characters are cut to 45 and "..." before the unit is added.
      {OutputRef::whole("long"), "D" + std::string(44, 'd') + "... (s)"},
      {OutputRef::whole("unknown"), "Unknown"},              // no entry: the capitalised name
      {OutputRef::entry("unknown", 2), "Unknown, entry 3"},
  };
  for (const auto& row : rows) EXPECT_EQ(output_label(outputs, row.ref), row.want) << row.ref.name;
}

TEST(FigureLabels, ElementQuantityInputAndOutputNames) {
  EXPECT_EQ(element_label(OutputRef::whole("roots")), "roots");
  EXPECT_EQ(element_label(OutputRef::entry("roots", 1)), "roots[2]");

  SweepInput radius;
  radius.input_name = "r";
  radius.label = "radius";
  radius.unit = "m";
  EXPECT_EQ(quantity_label(radius), "Radius (m)");
  radius.unit = "1";
  EXPECT_EQ(quantity_label(radius), "Radius");
  radius.unit = "";
  radius.label = std::string(60, 'q');
  EXPECT_EQ(quantity_label(radius), "Q" + std::string(48, 'q') + "...");

  SweepInput a;
  a.input_name = "a";
  EXPECT_EQ(input_entry_label(a), "a");
  a.placement = SweepInput::Placement::ListEntry;
  a.entry_index = 5;
  EXPECT_EQ(input_entry_label(a), "a[6]");
  a.row_length = 3;
  EXPECT_EQ(input_entry_label(a), "a[2,3]");
  a.row_length = 0;  // counts as 1
  EXPECT_EQ(input_entry_label(a), "a[6,1]");
  SweepInput t;
  t.input_name = "t";
  t.text = "12 apples";
  EXPECT_EQ(input_entry_label(t), "the number in t");

  const std::vector<OutputEntry> outputs = {{"area", "m^2", "", JsonValue()}, {"p", "", "perimeter", JsonValue()},
                                            {"p", "", "second", JsonValue()}};
  EXPECT_EQ(output_display_name(outputs, "area"), "area");
  EXPECT_EQ(output_display_name(outputs, "p"), "perimeter");
  EXPECT_EQ(output_display_name(outputs, "none"), "none");
}

}  // namespace
}  // namespace merido
