#include "engine/svg/plot.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/svg_support.hpp"

namespace merido {
namespace {

using svg_test::count_of;
using svg_test::texts_of;

TEST(Plot, AxisTicks) {
  // Rows from the tick rule's edge cases; the accumulated values are the
  // doubles that repeated addition of the step gives.
  struct Row {
    double min, max;
    bool log;
    std::vector<double> ticks;
  };
  const std::vector<Row> rows = {
      {0.0, 10.0, false, {0, 2, 4, 6, 8, 10}},  // 10 comes in by the eps allowance
      {0.1, 0.7, false, {0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6, 0.7}},
      {-0.7, 0.5, false,
       {-0.6000000000000001, -0.4000000000000001, -0.20000000000000007, 0.0, 0.19999999999999996,
        0.39999999999999997}},  // the fourth value, about -5.6e-17, is written as exactly 0
      {-0.3, 0.3, false, {-0.2, -0.1, 0.0, 0.1, 0.2, 0.30000000000000004}},  // ceil(-0.3 / 0.1) is -2
      {3.0, 3.0, false, {3.0}},
      {5.0, 1.0, false, {5.0}},
      {0.0, std::numeric_limits<double>::infinity(), false, {0.0}},
      {0.5, 2000.0, true, {1, 10, 100, 1000}},
      {2.0, 8.0, true, {4.0}},  // no power of ten inside: the geometric middle
      {1e-20, 1e20, true, {1e-20, 1e-13, 1e-6, 10, 1e8, 1e15}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.min << " to " << r.max << (r.log ? " log" : ""));
    const std::vector<double> ticks = axis_ticks(PlotAxis{r.min, r.max, 96, 504, r.log});
    ASSERT_EQ(ticks.size(), r.ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], r.ticks[i]) << "tick " << i;
  }
  // Never more than 12 linear ticks, whatever the range.
  EXPECT_LE(axis_ticks(PlotAxis{-1e308, 1e308, 96, 504, false}).size(), 12u);
}

TEST(Plot, TickLabelsHaveFourDigits) {
  std::string out;
  plot_frame_and_axes(out, x_axis(0.1, 0.7), y_axis(-0.7, 0.5), "", "", "");
  const auto labels = texts_of(out, "mdp-t");
  const std::vector<std::string> expected = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7",
                                             "-0.6", "-0.4", "-0.2", "0", "0.2", "0.4"};
  EXPECT_EQ(labels, expected);
}

TEST(Plot, FrameAndTitles) {
  std::string out;
  plot_frame_and_axes(out, std::nullopt, std::nullopt, "Side <a>", "", "r = 3");
  EXPECT_EQ(out,
            "<rect class=\"mdp-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>"
            "<text class=\"mdp-l\" x=\"300.0\" y=\"326\" text-anchor=\"middle\">Side &lt;a&gt;</text>"
            "<text class=\"mdp-mt\" x=\"96\" y=\"20\">r = 3</text>");

  out.clear();
  plot_frame_and_axes(out, x_axis(0, 10), y_axis(0, 1), "", std::string(40, 'y'), "");
  EXPECT_TRUE(out.starts_with("<line class=\"mdp-g\" x1=\"96.0\" y1=\"44\" x2=\"96.0\" y2=\"278\"/>"
                              "<text class=\"mdp-t\" x=\"96.0\" y=\"298\" text-anchor=\"middle\">0</text>"));
  // y grid lines and labels, then the frame over them, then the cut title.
  EXPECT_NE(out.find("<line class=\"mdp-g\" x1=\"96\" y1=\"278.0\" x2=\"504\" y2=\"278.0\"/>"
                     "<text class=\"mdp-t\" x=\"90\" y=\"283.0\" text-anchor=\"end\">0</text>"),
            std::string::npos);
  EXPECT_TRUE(out.ends_with("<rect class=\"mdp-f\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>"
                            "<text class=\"mdp-l\" transform=\"translate(16,161.0) rotate(-90)\" "
                            "text-anchor=\"middle\">" + std::string(31, 'y') + "...</text>"));
  EXPECT_LT(out.rfind("mdp-g"), out.find("mdp-f"));
}

TEST(Plot, PolylinePath) {
  const PlotAxis x = x_axis(0, 4);
  const PlotAxis y = y_axis(-10, 10);
  struct Row {
    const char* what;
    std::vector<PlotPoint> points;
    PlotAxis x, y;
    std::string d;
  };
  using P = std::pair<double, double>;
  const std::vector<Row> rows = {
      {"a gap", {P{0, 1}, std::nullopt, P{2, 3}}, x, y, "M96.0,149.3 M300.0,125.9"},
      {"empty", {}, x, y, ""},
      {"only gaps", {std::nullopt, std::nullopt}, x, y, ""},
      // 16 units is 187.2 pixels across a sign change: a pole, a new subpath.
      {"pole", {P{0, 8}, P{1, -8}}, x, y, "M96.0,67.4 M198.0,254.6"},
      // 10 units is 117 pixels: a steep stretch that stays connected.
      {"steep", {P{0, 5}, P{1, -5}}, x, y, "M96.0,102.5 L198.0,219.5"},
      // The same jump without a sign change stays connected too.
      {"no sign change", {P{0, 9}, P{1, 1}}, x, y_axis(0, 10), "M96.0,67.4 L198.0,254.6"},
      {"log x cuts x <= 0", {P{1, 1}, P{0, 2}, P{-1, 3}, P{10, 4}}, x_axis(1, 10, true), y,
       "M96.0,149.3 M504.0,114.2"},
      {"log y cuts y <= 0", {P{1, 1}, P{2, -1}, P{3, 10}}, x, y_axis(1, 10, true), "M198.0,278.0 M402.0,44.0"},
      {"a pixel that is not finite", {P{1, 1}, P{std::numeric_limits<double>::infinity(), 1}, P{2, 1}}, x, y,
       "M198.0,149.3 M300.0,149.3"},
  };
  for (const Row& r : rows) EXPECT_EQ(polyline_path(r.points, r.x, r.y), r.d) << r.what;
}

TEST(Plot, LegendShowsTheLastFour) {
  std::string out;
  legend_swatch(out, {{"a", "mdp-b"}, {"bb", "mdp-b2"}, {"", "mdp-b3"}, {"c", "mdp-b4"}, {"d", "mdp-b"},
                      {std::string(30, 'e'), "mdp-b2"}});
  // Written right to left: the last entry first and rightmost; the empty label
  // is skipped, so "a" is the fifth and not shown.
  EXPECT_EQ(out,
            "<rect class=\"mdp-b2\" x=\"328.0\" y=\"28\" width=\"12\" height=\"10\"/>"
            "<text class=\"mdp-lt\" x=\"344.0\" y=\"37\">eeeeeeeeeeeeeeeeeee...</text>"
            "<rect class=\"mdp-b\" x=\"299.0\" y=\"28\" width=\"12\" height=\"10\"/>"
            "<text class=\"mdp-lt\" x=\"315.0\" y=\"37\">d</text>"
            "<rect class=\"mdp-b4\" x=\"270.0\" y=\"28\" width=\"12\" height=\"10\"/>"
            "<text class=\"mdp-lt\" x=\"286.0\" y=\"37\">c</text>"
            "<rect class=\"mdp-b2\" x=\"234.0\" y=\"28\" width=\"12\" height=\"10\"/>"
            "<text class=\"mdp-lt\" x=\"250.0\" y=\"37\">bb</text>");
  // Width counts characters, not bytes.
  out.clear();
  legend_swatch(out, {{"αβ", "mdp-b"}});
  EXPECT_EQ(count_of(out, "x=\"468.0\""), 1u);
}

TEST(Plot, MarkerText) {
  std::string out;
  marker_text(out, "");
  EXPECT_EQ(out, "");
  marker_text(out, "a\"b");
  EXPECT_EQ(out, "<text class=\"mdp-mt\" x=\"96\" y=\"20\">a&quot;b</text>");
}

TEST(Plot, ShortenLabel) {
  const struct {
    std::string text;
    std::size_t n;
    std::string want;
  } rows[] = {
      {"abcdefghij", 10, "abcdefghij"},           // exactly 10 characters
      {"abcdefghijk", 10, "abcdefg..."},          // 11 become 7 and "..."
      {"éééééééééé", 10, "éééééééééé"},           // multi-byte characters count once
      {"ééééééééééé", 10, "ééééééé..."},
      {"abc def   ghijk", 10, "abc def..."},      // nothing is trimmed before the dots
      {"abcdef   ghijk", 10, "abcdef ..."},
      {"", 4, ""},
  };
  for (const auto& row : rows) EXPECT_EQ(shorten_label(row.text, row.n), row.want) << row.text;
}

TEST(Plot, ShortenLabelTail) {
  EXPECT_EQ(shorten_label_tail("abcdefghij", 6), "..ghij");
  EXPECT_EQ(shorten_label_tail("abcdef", 6), "abcdef");
  EXPECT_EQ(shorten_label_tail("αβγδεζ", 4), "..εζ");
}

TEST(Plot, RangesWidenAndPad) {
  EXPECT_EQ(widen_range(0, 0), std::make_pair(-1.0, 1.0));
  EXPECT_EQ(widen_range(5, 5), std::make_pair(4.5, 5.5));
  EXPECT_DOUBLE_EQ(widen_range(-2, -3).first, -2.2);
  EXPECT_DOUBLE_EQ(widen_range(-2, -3).second, -2.8);
  EXPECT_EQ(widen_range(1, 2), std::make_pair(1.0, 2.0));
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_DOUBLE_EQ(widen_range(1, inf).first, 0.9);
  EXPECT_DOUBLE_EQ(pad_range(-1, 1).first, -1.12);
  EXPECT_DOUBLE_EQ(pad_range(-1, 1).second, 1.12);
}

}  // namespace
}  // namespace merido
