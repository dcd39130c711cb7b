#include "engine/svg/chart_bodies.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/svg/figure_doc.hpp"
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

TEST(SeriesChart, BandsTakeTheColoursTheyAreGiven) {
  // The colours a plan's earlier figure gave: "inside" 2, "outside" 0,
  // "boundary" 1, met here in the order inside, boundary, outside.
  const std::vector<ShadeBand> bands = {{0, "inside", 2}, {1, "boundary", 1}, {2, "outside", 0}, {3, "outside", 0}};
  const std::string out = line_chart({ChartSeries{"s", {std::nullopt}}}, 0, 3, std::nullopt, "", false, bands);
  const auto rects = elements_of(out, "rect");
  ASSERT_EQ(rects.size(), 7u);  // three bands, three keys, the frame
  EXPECT_EQ(rects[0].attr("class"), "mdp-s3");
  EXPECT_EQ(rects[1].attr("class"), "mdp-s2");
  EXPECT_EQ(rects[2].attr("class"), "mdp-s");
  // The keys in the order of their colours.
  EXPECT_EQ(texts_of(out, "mdp-lt"), (std::vector<std::string>{"outside", "boundary", "inside"}));
  EXPECT_EQ(rects[3].attr("class"), "mdp-d");
  EXPECT_EQ(rects[4].attr("class"), "mdp-d2");
  EXPECT_EQ(rects[5].attr("class"), "mdp-d3");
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

TEST(BarChart, ValuesStayInsideThePlotClearOfTheFrame) {
  // A value stands 4 above its bar, or 13 under a negative bar's end, unless
  // that brings its digits (0.73 of 13 high) within 4 of the frame (44 to
  // 278): then it stands inside the bar at that end (13.49 below the top, 4
  // above the bottom), or, on a bar too short to hold it, at the frame's
  // distance (58). The range pads 6 %, so the greatest value ends at 56.54
  // and the least at 265.46, each 12.54 from the frame. Positions by hand.
  const struct Row {
    const char* what;
    std::vector<std::optional<double>> values;
    std::vector<std::string> want_y;
  } rows[] = {
      // (-0.18, 3.18): 1 ends at 195.82, its value 4 above.
      {"room above the lower bar", {3.0, 1.0}, {"70.0", "191.8"}},
      {"a negative bar to the bottom", {3.0, -2.0}, {"70.0", "261.5"}},
      // (-2.3, 3.3): -0.5 ends at 202.79, its value 13 under it.
      {"room under a short negative bar", {3.0, -0.5, -2.0}, {"70.0", "215.8", "261.5"}},
      // (-106.06, 7.06): the base at 58.61, the bar of 1 is 2.07 high.
      {"a bar too short to hold its value", {-100.0, 1.0}, {"261.5", "58.0"}},
      // (8e8 / 1.3, 5.027e17 x 1.3), by decades: the bars end at 46.95,
      // 262.16 and 275.05.
      {"a logarithmic axis", {5.027e17, 2.513e9, 8e8}, {"60.4", "258.2", "271.0"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> groups;
    for (std::size_t k = 0; k < r.values.size(); ++k) groups.push_back("g" + std::to_string(k));
    const std::string out = bar_chart_body(groups, {BarSeries{"", r.values}}, {}, "", "", "");
    const auto bars = elements_of(out, "rect", "mdp-b");
    const auto values = elements_of(out, "text", "mdp-bt");
    ASSERT_EQ(values.size(), r.want_y.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
      EXPECT_EQ(values[k].attr("y"), r.want_y[k]) << values[k].content;
      EXPECT_GE(values[k].num("y") - 0.73 * 13.0, 44.0 + 4.0 - 0.05) << values[k].content;
      EXPECT_LE(values[k].num("y"), 278.0 - 4.0) << values[k].content;
    }
  }
}

TEST(BarChart, GroupLabelsThatWouldMeetStandInTwoRows) {
  // Mono 14: 8.43 a character. Five slots of 81.6 hold 9 characters with half
  // a character between two; "dodecahedron" has 12.
  const auto label_rows = [](const std::vector<std::string>& groups, std::string_view x_title) {
    std::vector<std::optional<double>> values(groups.size(), 1.0);
    const std::string out = bar_chart_body(groups, {BarSeries{"", values}}, {}, x_title, "", "");
    std::vector<std::pair<std::string, std::string>> labels;  // (y, text)
    for (const auto& t : elements_of(out, "text", "mdp-t")) {
      if (t.attr("x") != "90") labels.emplace_back(t.attr("y"), t.content);
    }
    const auto title = elements_of(out, "text", "mdp-l");
    return std::pair{labels, title.empty() ? std::string() : title[0].attr("y")};
  };
  using Labels = std::vector<std::pair<std::string, std::string>>;
  const auto solids = label_rows({"tetrahedron", "cube", "octahedron", "dodecahedron", "icosahedron"}, "Which solid");
  EXPECT_EQ(solids.first, (Labels{{"298", "tetrahedron"}, {"314", "cube"}, {"298", "octahedron"},
                                  {"314", "dodecahedron"}, {"298", "icosahedron"}}));
  EXPECT_EQ(solids.second, "333");  // the x title moves under the second row
  // Labels that fit stay in one row, the x title where it was.
  const auto short_ones = label_rows({"cube", "octahedron", "prism"}, "Which solid");
  EXPECT_EQ(short_ones.first, (Labels{{"298", "cube"}, {"298", "octahedron"}, {"298", "prism"}}));
  EXPECT_EQ(short_ones.second, "326");
  // The names of values side by side, cut to 12 characters.
  const auto counts = label_rows({"triangles", "edges", "hull_vert...", "voronoi_v...", "unbounded..."}, "");
  EXPECT_EQ(counts.first[2], (std::pair<std::string, std::string>{"298", "hull_vert..."}));
  EXPECT_EQ(counts.first[3], (std::pair<std::string, std::string>{"314", "voronoi_v..."}));
  // Within a row, neighbours keep half a character apart.
  for (const auto& groups : {std::vector<std::string>{"interior_...", "exterior_...", "interior_sum", "diagonals"},
                             std::vector<std::string>{"tetrahedron", "cube", "octahedron", "dodecahedron", "icosahedron"}}) {
    const std::string out = bar_chart_body(groups, {BarSeries{"", std::vector<std::optional<double>>(groups.size(), 1.0)}},
                                           {}, "", "", "");
    std::map<std::string, double> right_end;  // per row
    for (const auto& t : elements_of(out, "text", "mdp-t")) {
      if (t.attr("x") == "90") continue;
      const double w = text_advance(t.content, TextFace::Mono, 14.0);
      const std::string row = t.attr("y");
      if (right_end.count(row)) {
        EXPECT_GE(t.num("x") - w / 2.0 - right_end[row], 7.0) << t.content;
      }
      right_end[row] = t.num("x") + w / 2.0;
    }
  }
}

TEST(BarChart, ManyGroupsLabelEverySecondInTwoRowsAndNoValues) {
  std::vector<std::string> groups;
  std::vector<std::optional<double>> values;
  for (int k = 0; k < 20; ++k) {
    groups.push_back("group" + std::to_string(k) + "x");
    values.push_back(k + 1.0);
  }
  const std::string out = bar_chart_body(groups, {BarSeries{"", values}}, {}, "", "", "");
  std::vector<std::string> labels;
  std::vector<std::string> rows;
  for (const auto& t : elements_of(out, "text", "mdp-t")) {
    if (t.attr("x") == "90") continue;
    labels.push_back(t.content);
    rows.push_back(t.attr("y"));
  }
  // Groups 0, 2, 4, ... cut to 6 characters, 40.8 apart: too close for 6
  // characters in one row, so every other one stands a row lower.
  ASSERT_EQ(labels.size(), 10u);
  EXPECT_EQ(labels[0], "gro...");
  EXPECT_EQ(rows, (std::vector<std::string>{"298", "314", "298", "314", "298", "314", "298", "314", "298", "314"}));
  EXPECT_TRUE(elements_of(out, "text", "mdp-bt").empty());  // 20 bars > 16
  EXPECT_EQ(elements_of(out, "rect", "mdp-b").size(), 20u);
  // 60 groups: a label every 5th group in one row would still be too close
  // (34 apart), so in two rows every 5th stays.
  groups.clear();
  values.clear();
  for (int k = 0; k < 60; ++k) {
    groups.push_back("g" + std::to_string(k) + "xxxxx");
    values.push_back(1.0);
  }
  std::size_t shown = 0;
  for (const auto& t : elements_of(bar_chart_body(groups, {BarSeries{"", values}}, {}, "", "", ""), "text", "mdp-t")) {
    if (t.attr("x") != "90") ++shown;
  }
  EXPECT_EQ(shown, 12u);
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

TEST(MatrixCells, ValuesFitTheirCells) {
  // Values are written no smaller than the labels, which their class draws
  // at 13: mono at 13 is 7.83 a character. 16 rows of 2 make square cells of
  // 15.9, high enough for digits of 9.5 and 2 to spare each side;
  // "-1.31e+04" needs 70.44 and 6 to spare, so the columns widen to 76.44 of
  // the 197 each may have.
  std::vector<std::vector<double>> hull;
  for (int k = 0; k < 16; ++k) hull.push_back({-13119.9 + 100 * k, 10509.6 - 50 * k});
  std::vector<std::string> numbers;
  for (int k = 1; k <= 16; ++k) numbers.push_back(std::to_string(k));
  const std::string out = matrix_cells_body(hull, numbers, {"1", "2"}, "");
  const auto all = svg_test::elements(out);
  std::size_t values = 0;
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (all[i].tag != "text" || all[i].attr("class") != "mdp-ht") continue;
    ++values;
    EXPECT_EQ(all[i].attr("font-size"), "13");
    const double w = text_advance(all[i].content, TextFace::Mono, all[i].num("font-size"));
    const double left = all[i - 1].num("x");
    EXPECT_GE(all[i].num("x") - w / 2.0, left + 2.0 - 0.05) << all[i].content;
    EXPECT_LE(all[i].num("x") + w / 2.0, left + all[i - 1].num("width") - 2.0 + 0.05) << all[i].content;
  }
  EXPECT_EQ(values, 32u);
  const auto cells = elements_of(out, "rect", "mdp-hn");
  ASSERT_FALSE(cells.empty());
  EXPECT_EQ(cells[0].attr("width"), "75.4");
  EXPECT_EQ(cells[0].attr("height"), "14.9");  // the rows keep their height
  // The row labels stand left of the widened grid, centred in 110 to 504.
  const auto labels = elements_of(out, "text", "mdp-lt");
  EXPECT_EQ(labels[0].attr("x"), svg_num1((394.0 - 2 * (9 * 1233.0 / 2048.0 * 13.0 + 6.0)) / 2.0 + 110.0 - 5.0));

  // Where three digits cannot fit even the widest cells, two are written; where
  // two cannot either, none. 6 columns may be 65.67 wide: "1.23e+03" needs
  // 68.6, "1.2e+03" 60.8.
  std::vector<std::vector<double>> wide(12, std::vector<double>(6, 1234.5));
  const auto two = texts_of(matrix_cells_body(wide, {}, {}, ""), "mdp-ht");
  ASSERT_EQ(two.size(), 72u);
  EXPECT_EQ(two[0], "1.2e+03");
  std::vector<std::vector<double>> wider(8, std::vector<double>(18, -1.23456e+104));
  EXPECT_TRUE(texts_of(matrix_cells_body(wider, {}, {}, ""), "mdp-ht").empty());
  // Rows must hold digits of 13 (9.49) and a unit above and below them in
  // their rect, 1 lower than the row: 20 rows hold them (12.7), 21 do not
  // (12.1). Their columns are as wide as the values need either way:
  // "-9.51" needs 39.15 and 6 to spare.
  for (const auto& [count, written] : {std::pair{20, true}, std::pair{21, false}, std::pair{40, false}}) {
    std::vector<std::vector<double>> many(static_cast<std::size_t>(count), {-9.5106, 2.0});
    const std::string body = matrix_cells_body(many, {}, {"1", "2"}, "");
    EXPECT_EQ(texts_of(body, "mdp-ht").size(), written ? 2u * count : 0u) << count << " rows";
    const auto rects = elements_of(body, "rect", "mdp-hn");
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].attr("width"), svg_num1(5 * 1233.0 / 2048.0 * 13.0 + 6.0 - 1.0)) << count << " rows";
    EXPECT_EQ(rects[0].attr("height"), svg_num1(254.0 / count - 1.0)) << count << " rows";
  }
}

TEST(MatrixCells, ValuesTakeTheTextColourOfTheirCells) {
  // Every value carries the dark text, which the dark rendering turns light;
  // the labels keep their class's grey.
  const std::string out = matrix_cells_body({{1, -2}, {0.5, 3}}, {"a", "b"}, {"c", "d"}, "");
  const auto values = elements_of(out, "text", "mdp-ht");
  ASSERT_EQ(values.size(), 4u);
  for (const auto& v : values) EXPECT_EQ(v.attr("style"), kCellValueStyle) << v.content;
  for (const auto& label : elements_of(out, "text", "mdp-lt")) EXPECT_EQ(label.attr("style"), "") << label.content;
}

TEST(MatrixCells, ColumnLabelsStandApart) {
  // Labels are drawn at 13 in the proportional face (a digit 8.27 wide) and
  // keep 4 units between neighbours. 16 rows of 16 make cells of 15.9: "16"
  // needs 16.5, so every second column is labelled; 8 columns of 49.25 label
  // every one.
  std::vector<std::string> numbers;
  for (int i = 1; i <= 16; ++i) numbers.push_back(std::to_string(i));
  const auto sixteen = texts_of(matrix_cells_body(std::vector<std::vector<double>>(16, std::vector<double>(16, 1.0)), {},
                                                  numbers, ""),
                                "mdp-lt");
  EXPECT_EQ(sixteen, (std::vector<std::string>{"1", "3", "5", "7", "9", "11", "13", "15"}));
  const std::vector<std::string> eight(numbers.begin(), numbers.begin() + 8);
  EXPECT_EQ(texts_of(matrix_cells_body(std::vector<std::vector<double>>(3, std::vector<double>(8, 1.0)), {}, eight, ""),
                     "mdp-lt"),
            eight);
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
