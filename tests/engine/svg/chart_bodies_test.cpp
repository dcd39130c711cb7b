#include "engine/svg/chart_bodies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/svg_support.hpp"

namespace merido {
namespace {

using svg_test::count_of;
using svg_test::elements_of;
using svg_test::texts_of;

using P = std::pair<double, double>;

ChartSeries line(std::string label, std::size_t n, double (*f)(double)) {
  ChartSeries s{std::move(label), {}};
  for (std::size_t i = 0; i < n; ++i) s.points.push_back(P{static_cast<double>(i), f(static_cast<double>(i))});
  return s;
}

double identity(double x) { return x; }

std::string line_chart(const std::vector<ChartSeries>& series, double x_min, double x_max,
                       std::optional<P> user = std::nullopt, std::string label = "", bool pad = false,
                       const std::vector<ShadeBand>& bands = {}) {
  return series_chart_body(series, bands, "x", x_min, x_max, "y", user, label, "", pad, false);
}

// The labels of the y ticks, bottom to top.
std::vector<std::string> y_ticks(const std::string& svg) {
  std::vector<std::string> out;
  for (const auto& t : elements_of(svg, "text", "mdp-t")) {
    if (t.attr("x") == "90") out.push_back(t.content);
  }
  return out;
}

TEST(SeriesChart, BandsWithoutAnyValue) {
  const std::vector<ShadeBand> bands = {{0, "acute"}, {1, "acute"}, {2, std::nullopt}, {3, "obtuse"}, {4, "obtuse"}};
  const std::string out = line_chart({ChartSeries{"s", {std::nullopt, std::nullopt}}}, 0, 4, std::nullopt, "", false, bands);
  // Runs [0, 1] and [3, 4]: edges at the list's ends and halfway to the
  // unlabelled band between them.
  const auto shades = elements_of(out, "rect");
  ASSERT_GE(shades.size(), 2u);
  EXPECT_EQ(shades[0].attr("class"), "mdp-s");
  EXPECT_EQ(shades[0].attr("x"), "96.0");
  EXPECT_EQ(shades[0].attr("width"), "153.0");  // 0 to 1.5 of 0..4 across 408 pixels
  EXPECT_EQ(shades[1].attr("class"), "mdp-s2");
  EXPECT_EQ(shades[1].attr("x"), "351.0");
  EXPECT_EQ(shades[1].attr("width"), "153.0");
  // The band legend: two rows ending at y 270.
  EXPECT_EQ(texts_of(out, "mdp-lt"), (std::vector<std::string>{"acute", "obtuse"}));
  EXPECT_EQ(elements_of(out, "text", "mdp-lt")[0].attr("y"), "254.0");
  // Each key shows its band's colour at full strength, since it stands over a
  // band of its own translucent colour or another's.
  const auto keys = elements_of(out, "rect");
  ASSERT_EQ(keys.size(), 5u);  // two bands, two keys, the frame
  EXPECT_EQ(keys[2].attr("class"), "mdp-d");
  EXPECT_EQ(keys[2].attr("x"), "104");
  EXPECT_EQ(keys[3].attr("class"), "mdp-d2");
  // No y axis, no clip group, no series legend.
  EXPECT_EQ(count_of(out, "x=\"90\""), 0u);
  EXPECT_EQ(count_of(out, "clipPath"), 0u);
  EXPECT_EQ(count_of(out, "y=\"28\""), 0u);
  EXPECT_EQ(elements_of(out, "rect", "mdp-f").size(), 1u);
  EXPECT_FALSE(elements_of(out, "text", "mdp-t").empty());
}

TEST(SeriesChart, DotsOnlyForShortSeriesOrWithPad) {
  const ChartSeries thirteen = line("s", 13, identity);
  EXPECT_TRUE(elements_of(line_chart({thirteen}, 0, 12), "circle").empty());
  EXPECT_EQ(elements_of(line_chart({thirteen}, 0, 12, std::nullopt, "", true), "circle").size(), 13u);
  EXPECT_EQ(elements_of(line_chart({line("s", 12, identity)}, 0, 11), "circle", "mdp-d").size(), 12u);
  EXPECT_EQ(elements_of(line_chart({line("s", 70, identity)}, 0, 69, std::nullopt, "", true), "circle").size(), 64u);
}

TEST(SeriesChart, ClipGroupAndSeriesLegend) {
  const std::string one = line_chart({line("a", 5, identity)}, 0, 4);
  EXPECT_NE(one.find("<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/></clipPath>"
                     "<g clip-path=\"url(#CLIPID)\"><path class=\"mdp-c\" d=\"M"),
            std::string::npos);
  EXPECT_EQ(count_of(one, "y=\"28\""), 0u);  // one series: no legend
  const std::string three = line_chart({line("a", 5, identity), line("", 5, identity), line("c", 5, identity)}, 0, 4);
  EXPECT_EQ(elements_of(three, "path", "mdp-c3").size(), 1u);
  const auto swatches = elements_of(three, "rect");
  std::vector<std::string> legend;
  for (const auto& r : swatches) {
    if (r.attr("y") == "28") legend.push_back(r.attr("class"));
  }
  // The unlabelled series gets no swatch; the others take the bar colours.
  EXPECT_EQ(legend, (std::vector<std::string>{"mdp-b3", "mdp-b"}));
}

TEST(SeriesChart, LogarithmicYAxisAndLinearBars) {
  const ChartSeries wide{"s", {P{0, 1}, P{1, 5000}}};
  const std::string out = line_chart({wide}, 0, 1);
  // (1 / 1.3, 5000 x 1.3): decades 1 to 1000.
  EXPECT_EQ(texts_of(out, "mdp-t"), (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8", "1", "1", "10", "100", "1000"}));
  // Ratio 5000 is below the bar chart's 10000: a linear axis from 0.
  const std::string bars = bar_chart_body({"a", "b"}, {BarSeries{"", {1.0, 5000.0}}}, {}, "", "", "");
  EXPECT_EQ(texts_of(bars, "mdp-t"),
            (std::vector<std::string>{"0", "1000", "2000", "3000", "4000", "5000", "a", "b"}));
}

TEST(SeriesChart, DecileCutKeepsTheUsersPoint) {
  ChartSeries spiky{"s", {}};
  for (int i = 1; i <= 11; ++i) spiky.points.push_back(P{static_cast<double>(i), static_cast<double>(i)});
  spiky.points.push_back(P{12, 1000});
  const std::string out = line_chart({spiky}, 1, 12, P{6, -50}, "you");
  // 13 values with the user's: deciles 1 and 11, so the range is cut to
  // (-9, 21) and widened to the user's -50; the spike at 1000 leaves the plot.
  const auto ticks = texts_of(out, "mdp-t");
  EXPECT_EQ(y_ticks(out), (std::vector<std::string>{"-40", "-20", "0", "20"}));
  const auto marker = elements_of(out, "circle", "mdp-m");
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_GT(marker[0].num("cy"), 44.0);
  EXPECT_LT(marker[0].num("cy"), 278.0);
  // Without the user's point: deciles 2 and 11 of the 12 values, so (1, 20).
  EXPECT_EQ(y_ticks(line_chart({spiky}, 1, 12)), (std::vector<std::string>{"0", "5", "10", "15", "20"}));
}

TEST(SeriesChart, LogarithmicXAxisWhenAllowed) {
  const ChartSeries s{"s", {P{1, 1}, P{1000, 2}}};
  const auto x_ticks = [](const std::string& svg) {
    std::vector<std::string> out;
    for (const auto& t : elements_of(svg, "text", "mdp-t")) {
      if (t.attr("y") == "298") out.push_back(t.content);
    }
    return out;
  };
  EXPECT_EQ(x_ticks(series_chart_body({s}, {}, "", 1, 1000, "", std::nullopt, "", "", false, true)),
            (std::vector<std::string>{"1", "10", "100", "1000"}));
  EXPECT_EQ(x_ticks(series_chart_body({s}, {}, "", 1, 1000, "", std::nullopt, "", "", false, false)).size(), 5u);
}

TEST(SeriesChart, ZeroWidthXRangeIsWidenedAndPadded) {
  const std::string out = line_chart({ChartSeries{"s", {P{0, 1}}}}, 0, 0);
  // (-1, 1) padded to (-1.12, 1.12): 0 sits in the middle.
  const auto grid = elements_of(out, "line", "mdp-g");
  EXPECT_EQ(grid[2].attr("x1"), "300.0");
  EXPECT_EQ(texts_of(out, "mdp-t")[0], "-1");
}

TEST(SeriesChart, UsersPointLabelAnchors) {
  struct Row {
    double x, y;
    std::string label, anchor, tx, ty;
  };
  // x 0..10 across 408 pixels; y 0..10 padded to (-0.6, 10.6).
  const std::vector<Row> rows = {
      {0.5, 5, std::string(40, 'a'), "start", "126.4", "151.0"},
      {9.5, 5, "abc", "end", "473.6", "151.0"},               // 483.6 + 10 + 27 passes 504
      {5.0, 5, std::string(40, 'a'), "middle", "300.0", "151.0"},  // too wide for either side
      {5.0, 10.5, "top", "start", "310.0", "78.5"},          // near the top (56.5): under the point
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.anchor);
    const std::string out = line_chart({ChartSeries{"s", {P{0, 0}, P{10, 10}}}}, 0, 10, P{r.x, r.y}, r.label);
    const auto text = elements_of(out, "text", "mdp-mt");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].attr("text-anchor"), r.anchor);
    EXPECT_EQ(text[0].attr("x"), r.tx);
    EXPECT_EQ(text[0].attr("y"), r.ty);
    EXPECT_EQ(text[0].content, r.label);
  }
}

TEST(BarChart, EmptyWithoutGroupsOrValues) {
  EXPECT_EQ(bar_chart_body({}, {BarSeries{"", {1.0}}}, {}, "", "", ""), "");
  EXPECT_EQ(bar_chart_body({"a"}, {BarSeries{"", {std::nullopt}}}, {}, "", "", ""), "");
}

TEST(BarChart, HighlightWithOneAndTwoSeries) {
  const std::vector<std::string> groups = {"a", "b", "c", "d"};
  const BarSeries s1{"one", {1.0, 2.0, 3.0, 4.0}};
  std::vector<std::string> classes;
  for (const auto& r : elements_of(bar_chart_body(groups, {s1}, {2}, "", "", ""), "rect")) classes.push_back(r.attr("class"));
  EXPECT_EQ(classes, (std::vector<std::string>{"mdp-f", "mdp-b4", "mdp-b4", "mdp-b", "mdp-b4"}));
  classes.clear();
  const BarSeries s2{"two", {4.0, 3.0}};  // shorter than the groups
  for (const auto& r : elements_of(bar_chart_body(groups, {s1, s2}, {2}, "", "", ""), "rect")) {
    if (r.attr("y") != "28") classes.push_back(r.attr("class"));
  }
  EXPECT_EQ(classes, (std::vector<std::string>{"mdp-f", "mdp-b", "mdp-b2", "mdp-b", "mdp-b2", "mdp-b", "mdp-b"}));
  // No highlighted group: colours by series even with one series.
  EXPECT_EQ(elements_of(bar_chart_body(groups, {s1}, {}, "", "", ""), "rect", "mdp-b").size(), 4u);
}

TEST(BarChart, NegativeValueUnderItsBar) {
  const std::string out = bar_chart_body({"up", "down"}, {BarSeries{"", {3.0, -2.0}}}, {}, "", "", "");
  const auto bars = elements_of(out, "rect", "mdp-b");
  const auto values = elements_of(out, "text", "mdp-bt");
  ASSERT_EQ(bars.size(), 2u);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].content, "3");
  EXPECT_EQ(values[0].attr("y"), "55.0");  // top - 4 would climb above 55
  EXPECT_EQ(values[1].content, "-2");
  EXPECT_DOUBLE_EQ(values[1].num("y"), std::round((bars[1].num("y") + bars[1].num("height") + 13.0) * 10) / 10);
  EXPECT_GT(values[1].num("y"), bars[1].num("y") + bars[1].num("height"));
}

TEST(BarChart, ManyGroupsLabelEverySecondAndNoValues) {
  std::vector<std::string> groups;
  std::vector<std::optional<double>> values;
  for (int k = 0; k < 20; ++k) {
    groups.push_back("group" + std::to_string(k) + "x");
    values.push_back(k + 1.0);
  }
  const std::string out = bar_chart_body(groups, {BarSeries{"", values}}, {}, "", "", "");
  std::vector<std::string> labels;
  for (const auto& t : elements_of(out, "text", "mdp-t")) {
    if (t.attr("y") == "298") labels.push_back(t.content);
  }
  ASSERT_EQ(labels.size(), 10u);
  EXPECT_EQ(labels[0], "gro...");
  EXPECT_EQ(labels[1], "gro...");
  EXPECT_TRUE(elements_of(out, "text", "mdp-bt").empty());  // 20 bars > 16
  EXPECT_EQ(elements_of(out, "rect", "mdp-b").size(), 20u);
}

TEST(MatrixCells, ThreeByThree) {
  const std::string out =
      matrix_cells_body({{1.23456, 2, 3}, {4, 5, 6}, {7, 8, -9}}, {"r1", "r2", "r3"}, {"c1", "c2", "c3"}, "m");
  const auto cells = elements_of(out, "rect");
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(cells[0].attr("x"), "202.0");  // (394 - 210) / 2 + 110
  EXPECT_EQ(cells[0].attr("y"), "52.0");
  EXPECT_EQ(cells[0].attr("width"), "69.0");
  EXPECT_EQ(cells[8].attr("class"), "mdp-hn");
  EXPECT_EQ(cells[8].attr("fill-opacity"), "0.90");
  const auto values = texts_of(out, "mdp-ht");
  ASSERT_EQ(values.size(), 9u);
  EXPECT_EQ(values[0], "1.23");
  EXPECT_EQ(elements_of(out, "text", "mdp-ht")[0].attr("font-size"), "14");
  EXPECT_EQ(texts_of(out, "mdp-lt"), (std::vector<std::string>{"r1", "r2", "r3", "c1", "c2", "c3"}));
  EXPECT_EQ(texts_of(out, "mdp-mt"), std::vector<std::string>{"m"});
}

TEST(MatrixCells, LargeGridHasNoValueTexts) {
  std::vector<std::vector<double>> rows(12, std::vector<double>(13, 1.0));
  const std::string out = matrix_cells_body(rows, {}, {}, "");
  EXPECT_EQ(elements_of(out, "rect").size(), 156u);
  EXPECT_TRUE(texts_of(out, "mdp-ht").empty());
}

TEST(MatrixCells, CellsWithoutValueAndZeros) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string out = matrix_cells_body({{1, nan, -2}, {inf, 0, 0}}, {}, {}, "");
  const auto cells = elements_of(out, "rect");
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(cells[1].attr("class"), "mdp-f");
  EXPECT_EQ(cells[1].attr("width"), "70.0");
  EXPECT_EQ(cells[3].attr("class"), "mdp-f");
  // The greatest magnitude is 2: NaN and infinity do not count.
  EXPECT_EQ(cells[0].attr("fill-opacity"), "0.51");
  EXPECT_EQ(cells[2].attr("fill-opacity"), "0.90");
  EXPECT_EQ(texts_of(out, "mdp-ht").size(), 4u);

  for (const auto& cell : elements_of(matrix_cells_body({{0, 0}, {0, 0}}, {}, {}, ""), "rect")) {
    EXPECT_EQ(cell.attr("class"), "mdp-hp");
    EXPECT_EQ(cell.attr("fill-opacity"), "0.12");
  }
}

TEST(MatrixCells, LabelSteps) {
  std::vector<std::vector<double>> rows(20, std::vector<double>(20, 1.0));
  std::vector<std::string> labels;
  for (int i = 0; i < 20; ++i) labels.push_back("label number " + std::to_string(i));
  const std::string out = matrix_cells_body(rows, labels, labels, "");
  const auto texts = elements_of(out, "text", "mdp-lt");
  // 20 rows: every second label; the column labels keep their tails.
  ASSERT_EQ(texts.size(), 20u);
  EXPECT_EQ(texts[0].content, "label n...");
  EXPECT_EQ(texts[1].content, "label n...");
  EXPECT_EQ(texts[10].content, "..0");  // cell 12.7, step 2: trunc(12.7 x 2 / 7.5) = 3 characters
}

}  // namespace
}  // namespace merido
