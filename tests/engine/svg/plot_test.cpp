#include "engine/svg/plot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "engine/base/utf8.hpp"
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
                            "text-anchor=\"middle\">" + std::string(30, 'y') + "...</text>"));
  EXPECT_LT(out.rfind("mdp-g"), out.find("mdp-f"));
}

TEST(Plot, TextsStayInsideTheImage) {
  // The width of a text as the rasteriser's faces draw it.
  EXPECT_DOUBLE_EQ(text_advance("0000", TextFace::Mono, 14.0), 4 * 1233.0 / 2048.0 * 14.0);
  EXPECT_DOUBLE_EQ(text_advance("iW", TextFace::Sans, 10.0), (569.0 + 2025.0) / 2048.0 * 10.0);
  EXPECT_GT(text_advance("W", TextFace::SansBold, 10.0), text_advance("W", TextFace::Sans, 10.0));
  EXPECT_GT(text_advance("é", TextFace::Sans, 10.0), text_advance("W", TextFace::SansBold, 10.0));
  EXPECT_EQ(fit_text("short", TextFace::Sans, 15.0, 100.0), "short");
  const std::string cut = fit_text(std::string(40, 'W'), TextFace::SansBold, 15.0, 200.0);
  EXPECT_TRUE(cut.ends_with("...")) << cut;
  EXPECT_LE(text_advance(cut, TextFace::SansBold, 15.0), 200.0);

  // The end labels of an x axis turn their anchor where they would pass an edge.
  std::string out;
  plot_frame_and_axes(out, x_axis(1e8, 7e8), std::nullopt, "", "", "");
  const auto ticks = svg_test::elements_of(out, "text", "mdp-t");
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.back().content, "7e+08");
  EXPECT_EQ(ticks.back().attr("x"), "518.0");
  EXPECT_EQ(ticks.back().attr("text-anchor"), "end");
  EXPECT_EQ(ticks.front().attr("text-anchor"), "middle");  // "1e+08" at 96 has room
  out.clear();
  plot_frame_and_axes(out, PlotAxis{-123456, 0, 2, 504, false}, std::nullopt, "", "", "");
  EXPECT_EQ(svg_test::elements_of(out, "text", "mdp-t").front().attr("text-anchor"), "start");

  // An x title of 62 wide characters is cut to the image's width and centred
  // inside it; a shorter one that fits stays centred under the plot.
  out.clear();
  plot_frame_and_axes(out, std::nullopt, std::nullopt, std::string(62, 'W'), "", "");
  const auto title = svg_test::elements_of(out, "text", "mdp-l").at(0);
  const double w = text_advance(title.content, TextFace::SansBold, 15.0);
  EXPECT_TRUE(title.content.ends_with("..."));
  EXPECT_GE(title.num("x") - w / 2.0, 2.0);
  EXPECT_LE(title.num("x") + w / 2.0, 518.0);
  out.clear();
  plot_frame_and_axes(out, std::nullopt, std::nullopt, std::string(28, 'W'), "", "");
  const auto moved = svg_test::elements_of(out, "text", "mdp-l").at(0);
  EXPECT_EQ(moved.content, std::string(28, 'W'));  // fits the image, not the plot: moved left
  EXPECT_LT(moved.num("x"), 300.0);
  EXPECT_LE(moved.num("x") + text_advance(moved.content, TextFace::SansBold, 15.0) / 2.0, 518.0);

  // A long answer line starts further left; one wider than the image is cut.
  const std::string line64 = "area = 5.027e+17; circumference = 2.513e+09; diameter = 8e+08 m";
  out.clear();
  marker_text(out, line64 + "x");
  const auto marker = svg_test::elements_of(out, "text", "mdp-mt").at(0);
  EXPECT_GE(marker.num("x"), 2.0);
  EXPECT_LE(marker.num("x") + text_advance(marker.content, TextFace::Mono, 15.0), 518.0);
  EXPECT_TRUE(marker.content.ends_with("...")) << marker.content;
  out.clear();
  marker_text(out, "area = 5.027e+17; circumference = 2.513e+09; d = 8e+08");
  const auto left = svg_test::elements_of(out, "text", "mdp-mt").at(0);
  EXPECT_LT(left.num("x"), 96.0);
  EXPECT_EQ(left.content, "area = 5.027e+17; circumference = 2.513e+09; d = 8e+08");

  // A legend of four long labels is cut so that its row starts inside the image.
  out.clear();
  legend_swatch(out, {{std::string(30, 'a'), "mdp-b"}, {std::string(30, 'b'), "mdp-b2"},
                      {std::string(30, 'c'), "mdp-b3"}, {std::string(30, 'd'), "mdp-b4"}});
  const auto keys = svg_test::elements_of(out, "rect");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_GE(keys.back().num("x"), 2.0);
}

TEST(Plot, TickLabelsNameOneTickEach) {
  // Axes whose ticks share a label at 4 digits get more digits; ticks closer
  // than 8 digits can tell apart keep one tick per label.
  const struct {
    double min, max;
    std::vector<std::string> labels;
  } rows[] = {
      {0.0, 10.0, {"0", "2", "4", "6", "8", "10"}},  // 4 digits are enough: unchanged
      {172.79, 172.81, {"172.79", "172.795", "172.8", "172.805", "172.81"}},
      {270.00005, 270.00025, {"270.00005", "270.0001", "270.00015", "270.0002", "270.00025"}},
      {172.8 - 1e-11, 172.8 + 1e-11, {"172.8"}},  // a range that is one value even at 8 digits
      {-1e-12, 1e-12, {"-1e-12", "-5e-13", "0", "5e-13", "1e-12"}},  // small but distinct at 4 digits
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << row.min << " to " << row.max);
    const std::vector<AxisTick> ticks = labelled_ticks(y_axis(row.min, row.max));
    std::vector<std::string> labels;
    for (const AxisTick& t : ticks) labels.push_back(t.label);
    EXPECT_EQ(labels, row.labels);
    for (const AxisTick& t : ticks) {
      EXPECT_GE(t.value, row.min - 1e-9 * std::fabs(row.min));
      EXPECT_LE(t.value, row.max + 1e-9 * std::fabs(row.max));
    }
  }
  // Of a run that shares one label, the tick nearest the labelled value stays.
  const std::vector<AxisTick> one = labelled_ticks(y_axis(172.8 - 1e-11, 172.8 + 1e-11));
  ASSERT_EQ(one.size(), 1u);
  for (double v : axis_ticks(y_axis(172.8 - 1e-11, 172.8 + 1e-11))) {
    EXPECT_LE(std::fabs(one[0].value - 172.8), std::fabs(v - 172.8));
  }
  // The labels drawn beside the y axis are those labelled ticks.
  std::string out;
  plot_frame_and_axes(out, std::nullopt, y_axis(270.00005, 270.00025), "", "", "");
  EXPECT_EQ(texts_of(out, "mdp-t"),
            (std::vector<std::string>{"270.00005", "270.0001", "270.00015", "270.0002", "270.00025"}));
  EXPECT_EQ(count_of(out, "class=\"mdp-g\""), 5u);
}

TEST(Plot, XTickLabelsDoNotRunTogether) {
  // Labels of up to seven characters every 2e-05 run together on 408 units:
  // only some are kept.
  const PlotAxis axis = x_axis(0.00003, 0.00017);
  const std::vector<AxisTick> dense = readable_ticks(axis);
  std::vector<std::string> labels;
  for (const AxisTick& t : dense) labels.push_back(t.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"4e-05", "8e-05", "0.00012", "0.00016"}));
  for (std::size_t i = 1; i < dense.size(); ++i) {
    const double gap = axis_map(axis, dense[i].value) - axis_map(axis, dense[i - 1].value);
    const double room = (text_advance(dense[i].label, TextFace::Mono, 14.0) +
                         text_advance(dense[i - 1].label, TextFace::Mono, 14.0)) / 2.0;
    EXPECT_GT(gap, room) << dense[i - 1].label << " and " << dense[i].label;
  }
  // Where 0 is a tick, the kept ones count from it.
  std::vector<std::string> from_zero;
  for (const AxisTick& t : readable_ticks(x_axis(-0.00002, 0.00012))) from_zero.push_back(t.label);
  EXPECT_EQ(from_zero, (std::vector<std::string>{"0", "4e-05", "8e-05", "0.00012"}));  // not -2e-05
  // Short labels with room between them are all kept.
  EXPECT_EQ(readable_ticks(x_axis(0, 10)).size(), 6u);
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
  // is skipped, so "a" is the fifth and not shown; a label is cut to 22
  // characters.
  EXPECT_EQ(texts_of(out, "mdp-lt"), (std::vector<std::string>{"eeeeeeeeeeeeeeeeeee...", "d", "c", "bb"}));
  const auto swatches = svg_test::elements_of(out, "rect");
  ASSERT_EQ(swatches.size(), 4u);
  EXPECT_EQ(swatches[0].attr("class"), "mdp-b2");
  EXPECT_EQ(swatches[3].attr("class"), "mdp-b2");
  // The rightmost label ends 8 short of 504: its advance and 2 to spare, then
  // the 6 of the gap.
  const auto labels = svg_test::elements_of(out, "text", "mdp-lt");
  EXPECT_NEAR(labels[0].num("x") + text_advance(labels[0].content, TextFace::Sans, 13.0), 504.0 - 8.0, 0.06);
}

TEST(Plot, LegendLabelsKeepClearOfTheNextSwatch) {
  // Seven units a character is the least room; wider letters (DejaVu Sans at
  // 13 sets "boundary" in 63 units, not 56) take their advance widths, and
  // characters beyond ASCII more than any glyph.
  const struct {
    std::vector<std::string> labels;
  } rows[] = {
      {{"outside", "boundary", "inside"}},
      {{"WWWWWWWW", "mmmm", "x"}},
      {{"αβγ", "éé", "ñ"}},
      {{std::string(30, 'W'), std::string(30, 'M'), std::string(30, 'm'), std::string(30, 'w')}},
  };
  for (const auto& row : rows) {
    std::vector<LegendEntry> entries;
    for (const std::string& l : row.labels) entries.push_back({l, "mdp-b"});
    std::string out;
    legend_swatch(out, entries);
    const auto swatches = svg_test::elements_of(out, "rect");
    const auto labels = svg_test::elements_of(out, "text", "mdp-lt");
    ASSERT_EQ(swatches.size(), labels.size());
    // Right to left: label i stands left of the swatch of entry i - 1.
    for (std::size_t i = 1; i < labels.size(); ++i) {
      const double end = labels[i].num("x") + text_advance(labels[i].content, TextFace::Sans, 13.0);
      EXPECT_LE(end + 6.0, swatches[i - 1].num("x") + 0.06) << labels[i].content;
    }
    EXPECT_GE(swatches.back().num("x"), 2.0);  // the row starts inside the image
  }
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

TEST(Plot, ShortenTitleKeepsAClauseOrAWholeListOfSymbols) {
  const struct {
    std::string text;
    std::size_t n;
    std::string want;
  } rows[] = {
      // Whole when it fits, its list of symbols and its own "..." included.
      {"the points: x1 y1, x2 y2, ...", 29, "the points: x1 y1, x2 y2, ..."},
      // Cut at the colon: the symbols are left out, not cut into; no dots.
      {"integer vertices in order: x1 y1, x2 y2, ...", 41, "integer vertices in order"},
      {"the vertices: xA yA zA, xB yB zB, xC yC zC", 41, "the vertices"},
      {"the vertices as seen from the origin: x y z for each", 41, "the vertices as seen from the origin"},
      {"coefficients from the highest power down: a_n, ..., a_1, a_0", 41,
       "coefficients from the highest power down"},
      // Commas of a list before the colon are no clause ends: "A, B, C, D" stays whole.
      {"the endpoints A, B, C, D: xA yA, xB yB, xC yC, xD yD", 41, "the endpoints A, B, C, D"},
      {"the endpoints A, B, C, D: xA yA, xB yB, xC yC, xD yD", 20, "the endpoints A..."},
      // A bracket before the colon stays whole, or goes with what follows it.
      {"the vertices (lat lon): lat1 lon1, lat2 lon2, lat3 lon3, degrees", 41, "the vertices (lat lon)"},
      {"the vertices (lat lon): lat1 lon1, lat2 lon2, lat3 lon3, degrees", 20, "the vertices"},
      {"Polar radius (semi-axis along the axis)", 34, "Polar radius"},
      {"sphere radius (default 6371, the mean Earth radius in km)", 50, "sphere radius"},
      // A colon inside a bracket ends nothing.
      {"pitch p: rise per full turn (negative: left-handed)", 40, "pitch p"},
      {"scale factor (negative: through the centre) of the map", 40, "scale factor"},
      // The longest clause that fits, after a word.
      {"angle between the lines, degrees, 0 to 90", 40, "angle between the lines, degrees"},
      {"interior angle at each vertex, degrees, in the order given", 45, "interior angle at each vertex, degrees"},
      {"interior angle at each vertex, degrees, in the order given", 34, "interior angle at each vertex"},
      {"rotation angle in degrees, counterclockwise positive", 50, "rotation angle in degrees"},
      // No clause end that fits: a word cut, never past the colon.
      {"the vertices of the triangle in the plane: x1 y1, x2 y2", 20, "the vertices of..."},
      {"radius of the base", 13, "radius of..."},
      {std::string(30, 'q'), 10, "qqqqqqq..."},
      {"é é é é é é", 8, "é é é..."},  // characters, not bytes
  };
  for (const auto& row : rows) {
    const std::string got = shorten_title(row.text, row.n);
    EXPECT_EQ(got, row.want) << row.text << " to " << row.n;
    EXPECT_LE(utf8_length(got), row.n) << got;
  }
}

TEST(Plot, AxisTitlesAreCutAtAClauseNeverInsideABracket) {
  std::string out;
  plot_frame_and_axes(out, std::nullopt, y_axis(0, 1), "Equatorial radius (semi-axis in the equator)",
                      "Polar radius (semi-axis along the axis)", "");
  EXPECT_EQ(texts_of(out, "mdp-l"),
            (std::vector<std::string>{"Equatorial radius (semi-axis in the equator)", "Polar radius"}));
  // A y title of 34 characters that fits the room but not the image's height
  // is cut further, again at a clause.
  out.clear();
  plot_frame_and_axes(out, std::nullopt, y_axis(0, 1), "", "Width of the WWWWW, height of the WWW", "");
  EXPECT_EQ(texts_of(out, "mdp-l"), (std::vector<std::string>{"Width of the WWWWW"}));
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
