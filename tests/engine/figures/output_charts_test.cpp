/*
 * Checks the figures built only from computed outputs. First come the helpers json_complex,
 * format_complex, computed_title and json_number_rows. Then come whole drafts from
 * map_output_bars_figure, values_side_by_side_figure and list_chart_figure. The helpers json and
 * output make OutputEntry values from JSON text, and context_of wraps them in a PlanContext with a
 * fixed answer text. Each test checks whether a draft is made and then its title, caption and the
 * SVG elements of chosen classes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/figures/figure_kinds.hpp"
#include "tests/support/svg_support.hpp"

namespace merido {
namespace {

using svg_test::elements_of;
using svg_test::texts_of;

// A parse error is reported as a test failure, but a default JsonValue is still returned so the
// calling test can finish.
JsonValue json(std::string_view text) {
  auto parsed = json_parse(text);
  EXPECT_FALSE(parsed.is_error()) << text;
  return parsed.is_error() ? JsonValue() : parsed.release_value();
}

// OutputEntry takes name, unit, description and value in that order; unit and description default
// to empty.
OutputEntry output(std::string name, std::string_view value, std::string unit = "", std::string description = "") {
  return OutputEntry{std::move(name), std::move(unit), std::move(description), json(value)};
}

PlanContext context_of(std::vector<OutputEntry> outputs) {
  PlanContext c;
  c.outputs = std::move(outputs);
  // MapBars.TitleAndCaption expects this text back as the chart's mdp-mt text.
  c.answer_text = "area = 2";
  return c;
}

// Builds a JSON array of the whole numbers from `from` to `to` inclusive. numbers_list(1, 3) gives
// "[1,2,3]", and from > to gives "[]".
std::string numbers_list(int from, int to) {
  std::string s = "[";
  for (int k = from; k <= to; ++k) s += (k > from ? "," : "") + std::to_string(k);
  return s + "]";
}

// A complex value is a finite number, or an object with numeric re and im keys in any order and
// extra keys allowed. A missing key, a string part, an overflowing 1E400, a string, a list or null
// each give nullopt.
TEST(OutputCharts, JsonComplex) {
  using C = std::optional<std::pair<double, double>>;
  const std::vector<std::pair<std::string, C>> rows = {
      {R"({"re": 1, "im": 2})", C{{1, 2}}},
      {R"({"im": -0.5, "re": 0, "x": "y"})", C{{0, -0.5}}},
      {"3", C{{3, 0}}},
      {R"({"re": 1})", std::nullopt},
      {R"({"re": "1", "im": 2})", std::nullopt},
      {R"({"re": 1E400, "im": 0})", std::nullopt},  // not finite
      {"1E400", std::nullopt},
      {R"("2")", std::nullopt},
      {"[1, 2]", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(json_complex(json(text)), expected) << text;
}

TEST(OutputCharts, FormatComplexAndComputedTitle) {
  // A zero imaginary part is dropped even when it is -0.0. A negative one is written after " - ",
  // and each part keeps four significant digits, so 1.23456 becomes 1.235.
  EXPECT_EQ(format_complex(2, 0), "2");
  EXPECT_EQ(format_complex(0, -1), "0 - 1i");
  EXPECT_EQ(format_complex(1.5, -2), "1.5 - 2i");
  EXPECT_EQ(format_complex(1, -0.0), "1");
  EXPECT_EQ(format_complex(1.23456, 2e-7), "1.235 + 2e-07i");

  // A title starting with "the" and a blank, in any case, keeps its words, with a lowercase "the"
  // capitalised, and gains ", as computed". Other titles get "The computed" in front, with the
  // first letter lowered unless the word is all capitals, as GCD is.
  EXPECT_EQ(computed_title("The area"), "The area, as computed");
  EXPECT_EQ(computed_title("THE AREA"), "THE AREA, as computed");
  EXPECT_EQ(computed_title("the area"), "The area, as computed");
  EXPECT_EQ(computed_title("Area"), "The computed area");
  EXPECT_EQ(computed_title("Theta"), "The computed theta");  // "the" not followed by a blank
  EXPECT_EQ(computed_title("GCD of a and b"), "The computed GCD of a and b");
  // A long title is cut at a word, never inside one.
  EXPECT_EQ(computed_title("Area " + std::string(80, 'x')), "The computed area...");
  // The cut falls after "base", the last whole word before the long run of x's, and "..." is
  // appended.
  EXPECT_EQ(computed_title("Area of the base " + std::string(60, 'x')), "The computed area of the base...");
}

// A non-empty list of equal-length, non-empty number rows is accepted. The rows show a cap of 40
// on both the row count and the row length. Ragged rows, strings, a flat list and an object are
// refused.
TEST(OutputCharts, JsonNumberRows) {
  using Rows = std::vector<std::vector<double>>;
  std::vector<double> one_to_forty;
  for (int k = 1; k <= 40; ++k) one_to_forty.push_back(k);
  std::string forty = "[", forty_one = "[";
  // One loop fills both texts: forty stops at 40 "[1]" rows and forty_one gets 41.
  for (int i = 0; i < 41; ++i) {
    if (i < 40) forty += std::string(i ? "," : "") + "[1]";
    forty_one += std::string(i ? "," : "") + "[1]";
  }
  forty += "]";
  forty_one += "]";
  const std::vector<std::pair<std::string, std::optional<Rows>>> rows = {
      {"[[1, 2], [3, 4]]", Rows{{1, 2}, {3, 4}}},
      {"[[0.5]]", Rows{{0.5}}},
      {forty, Rows(40, std::vector<double>{1})},
      {forty_one, std::nullopt},
      {"[" + numbers_list(1, 40) + "]", Rows{one_to_forty}},
      {"[" + numbers_list(1, 41) + "]", std::nullopt},
      {"[]", std::nullopt},
      {"[[]]", std::nullopt},
      {"[[1, 2], [3]]", std::nullopt},
      {R"([[1, "a"]])", std::nullopt},
      {"[1, 2]", std::nullopt},
      {R"({"a": [1]})", std::nullopt},
  };
  for (const auto& [text, expected] : rows) {
    const auto got = json_number_rows(json(text));
    ASSERT_EQ(got.has_value(), expected.has_value()) << text;
    if (got) {
      EXPECT_EQ(*got, *expected) << text;
    }
  }
}

// Each row puts the object counts next to the number output n and passes a mode. The rows show
// that mode 2 needs two numeric entries, while mode 1 draws even one. Strings, booleans and null
// are skipped. A re/im object, an object of 31 keys and a 1E400 entry give no figure.
TEST(MapBars, WhichObjectsAreMaps) {
  struct Row {
    std::string value;
    int mode;
    std::size_t bars;  // 0: no figure
  };
  std::string thirty_one = "{";
  for (int i = 0; i < 31; ++i) thirty_one += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\": 1";
  thirty_one += "}";
  const std::vector<Row> rows = {
      {R"({"re": 1, "im": 2})", 1, 0},  // a complex number is no map
      {R"({"re": 1, "x": 2})", 2, 2},
      {thirty_one, 1, 0},
      {R"({"a": 1, "b": 2, "c": "x", "d": "y", "e": "z", "f": true, "g": null})", 2, 2},
      {R"({"a": 1, "c": "x"})", 2, 0},
      {R"({"a": 1, "c": "x"})", 1, 1},
      {R"({"a": 1E400, "b": 1})", 2, 0},
  };
  for (const Row& r : rows) {
    const auto draft = map_output_bars_figure(context_of({output("n", "3"), output("counts", r.value)}), r.mode);
    ASSERT_EQ(draft.has_value(), r.bars > 0) << r.value;
    if (draft) {
      EXPECT_EQ(elements_of(draft->body, "rect", "mdp-b").size(), r.bars) << r.value;
    }
  }
}

// The description gives the title and caption, and the unit joins the axis label. Caption values
// keep four significant digits, and the long key is cut to "a very ..." under its bar.
TEST(MapBars, TitleAndCaption) {
  const auto draft = map_output_bars_figure(
      context_of({output("counts", R"({"alpha": 1.23456, "a very long key": 2})", "m", "counts by letter")}), 2);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "The computed counts by letter");
  EXPECT_EQ(draft->caption, "Counts by letter for your inputs: alpha 1.235, a very long key 2.");
  EXPECT_EQ(texts_of(draft->body, "mdp-t").back(), "a very ...");
  EXPECT_EQ(texts_of(draft->body, "mdp-l"), std::vector<std::string>{"Counts by letter (m)"});
  EXPECT_EQ(texts_of(draft->body, "mdp-mt"), std::vector<std::string>{"area = 2"});
}

// The text output e is left out. The unit shared by most number outputs decides which outputs are
// drawn. With no description, the caption repeats each name in parentheses.
TEST(ValuesSideBySide, TheUnitOfMostOutputsWins) {
  const PlanContext c = context_of({output("a", "1", "m"), output("b", "2", "s"), output("c", "3", "m"),
                                    output("d", "4", "s"), output("e", R"("text")", "m")});
  const auto draft = values_side_by_side_figure(c, 2);
  ASSERT_TRUE(draft);
  // m and s both count 2: m comes first.
  EXPECT_EQ(draft->title, "The computed values side by side");
  EXPECT_EQ(draft->caption, "Every answer of one unit for your inputs: a (a) = 1; c (c) = 3.");
  std::vector<std::string> labels;
  for (const auto& t : elements_of(draft->body, "text", "mdp-t")) {
    // Bar labels are the mdp-t texts at y 298; the other mdp-t texts sit at other heights.
    if (t.attr("y") == "298") labels.push_back(t.content);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(texts_of(draft->body, "mdp-l"), std::vector<std::string>{"Value (m)"});
}

// Mode 2 refuses a single number output, while mode 1 draws it, titled from its description. A
// lone string output draws nothing in either mode.
TEST(ValuesSideBySide, ModesAndCaps) {
  const PlanContext one = context_of({output("area", "2.5", "", "area of the disc"), output("name", R"("disc")")});
  EXPECT_FALSE(values_side_by_side_figure(one, 2));
  const auto single = values_side_by_side_figure(one, 1);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->title, "The computed area of the disc");
  EXPECT_EQ(single->caption, "The answer for your inputs: area (area of the disc) = 2.5.");
  EXPECT_EQ(texts_of(single->body, "mdp-l"), std::vector<std::string>{"Value"});

  std::vector<OutputEntry> many;
  // 13 outputs of unit "1" check the cap: only the first 12 become bars and caption entries.
  for (int k = 1; k <= 13; ++k) many.push_back(output("value_number_" + std::to_string(k), std::to_string(k), "1"));
  const auto draft = values_side_by_side_figure(context_of(many), 2);
  ASSERT_TRUE(draft);
  EXPECT_EQ(elements_of(draft->body, "rect", "mdp-b").size(), 12u);
  EXPECT_EQ(svg_test::count_of(draft->caption, ") = "), 12u);
  EXPECT_NE(draft->caption.find("value_number_12 (value_number_12) = 12."), std::string::npos);
  EXPECT_EQ(texts_of(draft->body, "mdp-t").back(), "val...");  // 12 groups: labels of 6
  EXPECT_FALSE(values_side_by_side_figure(context_of({output("s", R"("x")")}), 1));
}

// A series is a list of 2 to 400 numbers. One entry, a mixed list, a list of pairs or 401 entries
// give no figure.
TEST(ListChart, WhichOutputsAreSeries) {
  EXPECT_FALSE(list_chart_figure(context_of({output("v", "[3]")})));
  EXPECT_FALSE(list_chart_figure(context_of({output("v", R"([3, "a"])")})));
  EXPECT_FALSE(list_chart_figure(context_of({output("hull", "[[0, 0], [1, 0], [0, 1]]")})));
  EXPECT_FALSE(list_chart_figure(context_of({output("v", numbers_list(1, 401))})));
  const auto two = list_chart_figure(context_of({output("v", "[3, 4]")}));
  ASSERT_TRUE(two);
  EXPECT_EQ(elements_of(two->body, "rect", "mdp-b").size(), 2u);
}

// A whole list t and a fractional list v of equal length give v plotted against t. Each point gets
// a dot and a vertical stem, one path joins the points, and the title capitalises both names.
TEST(ListChart, AgainstAnotherList) {
  const auto draft = list_chart_figure(context_of({output("t", "[1, 2, 3, 4]"), output("v", "[0.5, 1.5, 2.5, 3.5]")}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "V against T");
  EXPECT_EQ(draft->caption, "The computed v plotted against t (4 points, from your inputs).");
  const auto stems = elements_of(draft->body, "line", "mdp-g");
  const auto dots = elements_of(draft->body, "circle", "mdp-d");
  ASSERT_EQ(dots.size(), 4u);
  EXPECT_EQ(dots[0].attr("r"), "3.5");
  // x (1, 4) padded to (0.82, 4.18), y (0, 3.5) to (-0.21, 3.71): the first dot.
  EXPECT_EQ(dots[0].attr("cx"), "117.9");
  EXPECT_EQ(dots[0].attr("cy"), "235.6");
  std::size_t stem_count = 0;
  for (const auto& l : stems) {
    // A stem is vertical, so x1 equals x2, and it starts at y 265.5.
    if (l.attr("x1") == l.attr("x2") && l.attr("y1") == "265.5") ++stem_count;
  }
  EXPECT_EQ(stem_count, 4u);
  EXPECT_EQ(elements_of(draft->body, "path", "mdp-c").size(), 1u);
  EXPECT_EQ(svg_test::count_of(draft->body, "y=\"28\""), 0u);  // one y series: no legend
}

// Two series against t are titled "Value against T". The second series gets mdp-d2 dots, and the
// legend lists w before u.
TEST(ListChart, TwoYSeriesGetALegend) {
  const auto draft = list_chart_figure(context_of(
      {output("t", "[1, 2, 3, 4]"), output("u", "[0.5, 1, 2, 3]"), output("w", "[1.5, 1, 0, 1]")}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "Value against T");
  EXPECT_EQ(draft->caption, "The computed u and w plotted against t (4 points, from your inputs).");
  EXPECT_EQ(elements_of(draft->body, "circle", "mdp-d2").size(), 4u);
  EXPECT_EQ(texts_of(draft->body, "mdp-lt"), (std::vector<std::string>{"w", "u"}));
}

// Compared with AgainstAnotherList, making v whole turns points against t into bars grouped by
// entry.
TEST(ListChart, WholeListsFallToPositions) {
  const auto draft = list_chart_figure(context_of({output("t", "[1, 2, 3, 4]"), output("v", "[5, 6, 7, 8]")}));
  ASSERT_TRUE(draft);
  // Both whole, related (names under 3 bytes): drawn side by side by position.
  EXPECT_EQ(draft->title, "The computed t, v");
  EXPECT_EQ(draft->caption, "Every entry of t, v as computed for your inputs (4 entries, t first: 1, 2, 3, 4).");
  EXPECT_EQ(elements_of(draft->body, "rect", "mdp-b2").size(), 5u);  // 4 bars and a swatch
  EXPECT_EQ(texts_of(draft->body, "mdp-l"), (std::vector<std::string>{"Entry", "Value"}));
}

// 40 entries still draw as bars, and the title comes from the description. 41 entries switch to a
// line with a dot for every point, an Entry axis and a clip path.
TEST(ListChart, FortyAndFortyOneEntries) {
  const auto bars = list_chart_figure(context_of({output("angles", numbers_list(1, 40), "", "interior angles")}));
  ASSERT_TRUE(bars);
  EXPECT_EQ(elements_of(bars->body, "rect", "mdp-b").size(), 40u);
  std::vector<std::string> labels;
  for (const auto& t : elements_of(bars->body, "text", "mdp-t")) {
    if (t.attr("y") == "298") labels.push_back(t.content);
  }
  EXPECT_EQ(labels.front(), "1");
  EXPECT_EQ(labels[1], "4");  // every third of 40 groups
  EXPECT_EQ(bars->title, "The computed interior angles");

  const auto lines = list_chart_figure(context_of({output("angles", numbers_list(1, 41))}));
  ASSERT_TRUE(lines);
  EXPECT_EQ(elements_of(lines->body, "path", "mdp-c").size(), 1u);
  EXPECT_EQ(elements_of(lines->body, "circle", "mdp-d").size(), 41u);  // pad x dots every point
  EXPECT_EQ(texts_of(lines->body, "mdp-l").front(), "Entry");
  EXPECT_NE(lines->body.find("clipPath"), std::string::npos);
}

// The caption lists at most eight entries, each kept to four significant digits, and adds "..."
// when more follow.
TEST(ListChart, CaptionShowsEightEntries) {
  const auto nine = list_chart_figure(context_of({output("p", "[1, 2, 3, 4, 5, 6, 7, 8, 9.123456]")}));
  ASSERT_TRUE(nine);
  EXPECT_EQ(nine->caption, "Every entry of p as computed for your inputs (9 entries: 1, 2, 3, 4, 5, 6, 7, 8, ...).");
  const auto eight = list_chart_figure(context_of({output("p", "[1, 2, 3, 4, 5, 6, 7, 8.123456]")}));
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->caption, "Every entry of p as computed for your inputs (8 entries: 1, 2, 3, 4, 5, 6, 7, 8.123).");
}

// A string list of the same length replaces the entry numbers as bar labels. Each label is cut to
// fit, so "second vertex name" becomes "second ...".
TEST(ListChart, StringListGivesTheLabels) {
  const auto draft = list_chart_figure(context_of(
      {output("names", R"(["first", "second vertex name", "third"])"), output("angles", "[60, 60, 60]")}));
  ASSERT_TRUE(draft);
  std::vector<std::string> labels;
  for (const auto& t : elements_of(draft->body, "text", "mdp-t")) {
    if (t.attr("y") == "298") labels.push_back(t.content);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"first", "second ...", "third"}));
}

// Only side_a and side_b are grouped. other, sad with unit s, and a_side are not, and the shared
// unit m goes into the value axis label.
TEST(ListChart, RelatedSeries) {
  // Same length, unit, wholeness and related names (shared prefix or suffix).
  const auto draft = list_chart_figure(context_of({output("side_a", "[1.5, 2]", "m"), output("side_b", "[2.5, 3]", "m"),
                                                   output("other", "[1.5, 2]", "m"), output("sad", "[1.5, 2]", "s"),
                                                   output("a_side", "[1.5, 2]", "m")}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "The computed side_a, side_b");
  EXPECT_EQ(texts_of(draft->body, "mdp-l"), (std::vector<std::string>{"Entry", "Value (m)"}));
}

}  // namespace
}  // namespace merido
