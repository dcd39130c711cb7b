/*
 * Checks plane_points_figure, which draws either the rows of a two-column matrix input as points
 * or a few two-entry vectors as arrows from the origin. context_of turns declared inputs and
 * outputs, given as name, JSON text and unit, into a PlanContext. rows builds matrix texts of a
 * chosen size, and dot_classes lists each circle's class so tests can see the colouring. The tests
 * cover which matrices qualify, extra point sets drawn as squares, labels that colour points,
 * decision lines and stars, and which vectors are kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/figures/figure_kinds.hpp"
#include "tests/support/figure_kind_support.hpp"
#include "tests/support/svg_support.hpp"

namespace merido {
namespace {

using figure_test::declared;
using svg_test::elements_of;
using svg_test::texts_of;

struct Request {
  std::vector<std::pair<InputInfo, std::string>> inputs;
  std::vector<std::tuple<std::string, std::string, std::string>> outputs;  // name, JSON value, unit
};

// Inputs fill input_infos and inputs in parallel. Each output keeps its unit, and a JSON parse
// failure is reported and replaced by a default JsonValue.
PlanContext context_of(const Request& r) {
  PlanContext c;
  for (const auto& [info, text] : r.inputs) {
    c.input_infos.push_back(info);
    c.inputs.push_back(RequestInput{info.name, InputValue{text}});
  }
  for (const auto& [name, value, unit] : r.outputs) {
    auto parsed = json_parse(value);
    EXPECT_FALSE(parsed.is_error()) << value;
    c.outputs.push_back(OutputEntry{name, unit, "", parsed.is_error() ? JsonValue() : parsed.release_value()});
  }
  return c;
}

// A matrix text of `n` rows (k, k mod 3).
std::string rows(int n) {
  // rows(3) gives "0 0; 1 1; 2 2", so the second column repeats 0, 1, 2.
  std::string text;
  for (int k = 0; k < n; ++k) text += (k ? "; " : "") + std::to_string(k) + " " + std::to_string(k % 3);
  return text;
}

// Every circle is kept, in drawing order.
std::vector<std::string> dot_classes(const std::string& body) {
  std::vector<std::string> out;
  for (const auto& c : elements_of(body, "circle")) out.push_back(c.attr("class"));
  return out;
}

// Three to 400 rows draw as points, while 2 or 401 rows do not. For each accepted size the test
// also checks the clip rectangle and both axis labels.
TEST(PlanePoints, WhichMatricesArePoints) {
  const struct {
    int rows;
    bool figure;
  } cases[] = {{2, false}, {3, true}, {400, true}, {401, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    const auto draft = plane_points_figure(context_of({{{declared("m", "matrix"), rows(c.rows)}}, {}}));
    ASSERT_EQ(draft.has_value(), c.figure);
    if (!draft) continue;
    EXPECT_EQ(draft->title, "The points of m in the plane");
    EXPECT_EQ(draft->caption, "The " + std::to_string(c.rows) + " rows of m as points (first column across, second up).");
    EXPECT_EQ(elements_of(draft->body, "circle", "mdp-d").size(), static_cast<std::size_t>(c.rows));
    EXPECT_NE(draft->body.find("<clipPath id=\"CLIPID\"><rect x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>"
                               "</clipPath><g clip-path=\"url(#CLIPID)\">"),
              std::string::npos);
    EXPECT_EQ(texts_of(draft->body, "mdp-l"), (std::vector<std::string>{"First column", "Second column"}));
  }
  // An edges input belongs to the network figure.
  EXPECT_FALSE(plane_points_figure(context_of({{{declared("m", "matrix"), rows(3)}, {declared("g", "edges"), "A-B"}}, {}})));
}

// Besides the main matrix m, a pairs list output (hull) and an input matrix of up to 20 rows (q)
// add square markers of width 12: 3 + 20 = 23 squares. The 21-row matrix and the flat list add
// none. Each added set gets its own caption clause, hull first.
TEST(PlanePoints, SquaresFromOutputsAndSmallMatrices) {
  const auto draft = plane_points_figure(context_of(
      {{{declared("m", "matrix"), rows(5)}, {declared("q", "matrix"), rows(20)}, {declared("big", "matrix"), rows(21)}},
       {{"hull", "[[0, 0], [4, 0], [4, 2]]", ""}, {"flat", "[1, 2]", ""}}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->caption,
            "The 5 rows of m as points (first column across, second up). Squares: hull (3 points). Squares: q (20 "
            "points).");
  EXPECT_EQ(elements_of(draft->body, "rect", "mdp-k").size(), 23u);
  EXPECT_EQ(elements_of(draft->body, "rect", "mdp-k")[0].attr("width"), "12");
}

// A list with one label per point colours the points. The number vector side, of values 1, 2, 1,
// gives two classes and a legend listing "side 2" before "side 1".
TEST(PlanePoints, LabelsColourThePoints) {
  auto draft = plane_points_figure(
      context_of({{{declared("m", "matrix"), rows(6)}}, {{"cluster", R"(["a", "b", "c", "d", "e", "a"])", ""}}}));
  ASSERT_TRUE(draft);
  // Five distinct labels cycle the four dot classes, and no legend is drawn.
  EXPECT_EQ(dot_classes(draft->body), (std::vector<std::string>{"mdp-d", "mdp-d2", "mdp-d3", "mdp-d4", "mdp-d", "mdp-d"}));
  EXPECT_TRUE(texts_of(draft->body, "mdp-lt").empty());
  EXPECT_NE(draft->caption.find(", coloured by cluster."), std::string::npos);

  draft = plane_points_figure(
      context_of({{{declared("m", "matrix"), rows(3)}, {declared("side", "vector"), "1, 2, 1"}}, {}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(dot_classes(draft->body), (std::vector<std::string>{"mdp-d", "mdp-d2", "mdp-d"}));
  EXPECT_EQ(texts_of(draft->body, "mdp-lt"), (std::vector<std::string>{"side 2", "side 1"}));

  // A number label without a finite value counts as 0.
  draft = plane_points_figure(context_of({{{declared("m", "matrix"), rows(3)}}, {{"k", "[1E400, 0, 2]", ""}}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(dot_classes(draft->body), (std::vector<std::string>{"mdp-d", "mdp-d", "mdp-d2"}));
}

// w and b make the dashed decision line w.x + b = 0. s becomes a star marker and is named in the
// caption. Here w = (1, 1) and b = -1, so the line is y = 1 - x.
TEST(PlanePoints, DecisionLineAndStars) {
  const std::string points = "0 0; 2 2; 1 0; 0 2";
  auto draft = plane_points_figure(context_of({{{declared("m", "matrix"), points},
                                                {declared("w", "vector"), "1, 1"},
                                                {declared("b", "number"), "-1"},
                                                {declared("s", "vector"), "1.5, 0.5"}},
                                               {}}));
  ASSERT_TRUE(draft);
  const auto lines = elements_of(draft->body, "line", "mdp-c4");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].attr("stroke-dasharray"), "6 4");
  // From (xlow, 1 - xlow) to (xhigh, 1 - xhigh) of the plot's range.
  const auto [x, y] = equal_scale_axes({{0, 0}, {2, 2}, {1, 0}, {0, 2}, {1.5, 0.5}});
  EXPECT_EQ(lines[0].attr("x1"), "96.0");
  EXPECT_EQ(lines[0].attr("y1"), svg_num1(axis_map(y, 1 - x.min)));
  EXPECT_EQ(lines[0].attr("x2"), "504.0");
  EXPECT_EQ(lines[0].attr("y2"), svg_num1(axis_map(y, 1 - x.max)));
  EXPECT_EQ(elements_of(draft->body, "path", "mdp-m").size(), 1u);  // the star s; w is the line
  EXPECT_TRUE(draft->caption.ends_with(" Star: s = (1.5, 0.5). Line: where w.x + b = 0.")) << draft->caption;

  // w = (0, 0) has no line, and the caption says none.
  draft = plane_points_figure(context_of(
      {{{declared("m", "matrix"), points}, {declared("w", "vector"), "0, 0"}, {declared("b", "number"), "1"}}, {}}));
  ASSERT_TRUE(draft);
  EXPECT_TRUE(elements_of(draft->body, "line", "mdp-c4").empty());
  EXPECT_EQ(draft->caption.find("Line"), std::string::npos);
  // w = (2, 0): the vertical line x = 0.5.
  draft = plane_points_figure(context_of(
      {{{declared("m", "matrix"), points}, {declared("w", "vector"), "2, 0"}, {declared("b", "number"), "-1"}}, {}}));
  ASSERT_TRUE(draft);
  const auto vertical = elements_of(draft->body, "line", "mdp-c4");
  ASSERT_EQ(vertical.size(), 1u);
  EXPECT_EQ(vertical[0].attr("x1"), vertical[0].attr("x2"));
  // The vertical line starts at the bottom of the plot: 278.0 is the clip rectangle's 44 + 234.
  EXPECT_EQ(vertical[0].attr("y1"), "278.0");
}

// The input u and the answer r, both in unit m, are drawn as arrows from the origin. The input
// uses mdp-c4 with an mdp-d4 dot and the answer uses mdp-c2 with mdp-d2. The three-entry list is
// ignored, and no clip path is drawn.
TEST(PlaneVectors, InputAgainstAnswer) {
  const auto draft = plane_points_figure(
      context_of({{{declared("u", "vector", "m"), "1, 0"}}, {{"r", "[3, 4]", "m"}, {"list", "[1, 2, 3]", "m"}}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "The vectors in the plane");
  EXPECT_EQ(draft->caption, "Each vector drawn from the origin: u = (1, 0), r = (3, 4) (answers drawn bold).");
  const auto lines = elements_of(draft->body, "line");
  std::vector<std::string> arrows;
  for (const auto& l : lines) {
    // Grid lines carry mdp-g, so filtering them out leaves only the arrows.
    if (l.attr("class") != "mdp-g") arrows.push_back(l.attr("class"));
  }
  EXPECT_EQ(arrows, (std::vector<std::string>{"mdp-c4", "mdp-c2"}));
  EXPECT_EQ(dot_classes(draft->body), (std::vector<std::string>{"mdp-d4", "mdp-d2"}));
  EXPECT_EQ(texts_of(draft->body, "mdp-bt"), (std::vector<std::string>{"u (1, 0)", "r (3, 4)"}));
  EXPECT_EQ(texts_of(draft->body, "mdp-l"), (std::vector<std::string>{"First entry", "Second entry"}));
  EXPECT_EQ(draft->body.find("clipPath"), std::string::npos);
}

TEST(PlaneVectors, WhatIsLeftOut) {
  // Only input vectors: no figure.
  EXPECT_FALSE(plane_points_figure(
      context_of({{{declared("u", "vector"), "1, 0"}, {declared("v", "vector"), "0, 1"}}, {}})));
  // A zero answer vector is named, not drawn; alone with one vector, nothing.
  auto draft = plane_points_figure(context_of(
      {{{declared("u", "vector"), "1, 0"}}, {{"z", "[0, 0]", ""}, {"r", "[3, 4]", ""}}}));
  ASSERT_TRUE(draft);
  EXPECT_TRUE(draft->caption.ends_with(" Zero (not drawn): z.")) << draft->caption;
  EXPECT_FALSE(plane_points_figure(context_of({{{declared("u", "vector"), "1, 0"}}, {{"z", "[0, 0]", ""}}})));
  // Another unit than the first answer vector's is left out, input or answer.
  draft = plane_points_figure(context_of({{{declared("u", "vector", "s"), "1, 0"}, {declared("v", "vector", "m"), "0, 1"}},
                                          {{"r", "[3, 4]", "m"}, {"q", "[1, 1]", "s"}}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->caption, "Each vector drawn from the origin: v = (0, 1), r = (3, 4) (answers drawn bold).");
  // Seven vectors: the first five drawn and listed.
  draft = plane_points_figure(context_of({{{declared("a", "vector"), "1, 0"}, {declared("b", "vector"), "0, 1"},
                                           {declared("c", "vector"), "1, 1"}},
                                          {{"d", "[2, 0]", ""}, {"e", "[0, 2]", ""}, {"f", "[2, 2]", ""}, {"g", "[3, 3]", ""}}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(dot_classes(draft->body), (std::vector<std::string>{"mdp-d4", "mdp-d4", "mdp-d4", "mdp-d", "mdp-d2"}));  // answers at positions 3 and 4
  EXPECT_EQ(draft->caption,
            "Each vector drawn from the origin: a = (1, 0), b = (0, 1), c = (1, 1), d = (2, 0), e = (0, 2) (answers "
            "drawn bold).");
}

}  // namespace
}  // namespace merido
