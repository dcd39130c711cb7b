/*
 * Checks network_figure, which draws the graph of an edges input, or of an edges-shaped output, as
 * an SVG draft. The nodes sit on an ellipse or at coordinates from a matrix input. Each test
 * builds a PlanContext through context_of from declared inputs and JSON outputs, calls
 * network_figure, and reads the draft's title, caption and SVG elements through the svg_test
 * helpers. chain and pairs generate edge texts of chosen sizes to probe the node and edge caps.
 * node_classes reads each node's fill, so tests can see which nodes the answer or the inputs name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/figures/figure_kinds.hpp"
#include "tests/support/figure_kind_support.hpp"
#include "tests/support/svg_support.hpp"

namespace merido {
namespace {

using figure_test::declared;
using figure_test::json;
using svg_test::elements_of;
using svg_test::texts_of;

struct Request {
  std::vector<std::pair<InputInfo, std::string>> inputs;  // declared input and its text
  std::vector<std::pair<std::string, std::string>> outputs;  // name and JSON value
};

// Each input goes into input_infos and, under the same name, into inputs as its text, so the two
// lists stay parallel and in request order. Each output's JSON text is parsed by figure_test::json
// and stored with an empty unit and description.
PlanContext context_of(const Request& r) {
  PlanContext c;
  for (const auto& [info, text] : r.inputs) {
    c.input_infos.push_back(info);
    c.inputs.push_back(RequestInput{info.name, InputValue{text}});
  }
  for (const auto& [name, value] : r.outputs) c.outputs.push_back(OutputEntry{name, "", "", json(value)});
  return c;
}

// Builds the text of a path n0-n1, n1-n2, ..., which has edges + 1 nodes; weighted adds the weight
// 1.5 to every edge. For example, chain(2, true) gives "n0-n1 1.5, n1-n2 1.5".
std::string chain(int edges, bool weighted) {
  std::string text;
  for (int i = 0; i < edges; ++i) {
    text += (i ? ", " : "") + ("n" + std::to_string(i)) + "-n" + std::to_string(i + 1) + (weighted ? " 1.5" : "");
  }
  return text;
}

// Every pair of the first `nodes` nodes, `edges` of them.
std::string pairs(int nodes, int edges) {
  std::string text;
  int n = 0;
  // The counter n ends both loops once `edges` pairs are written. pairs(12, 60) stops 6 short of
  // the 66 pairs among 12 nodes, yet 0-11 is already written, so all 12 nodes appear.
  for (int i = 0; i < nodes && n < edges; ++i) {
    for (int j = i + 1; j < nodes && n < edges; ++j, ++n) text += (n ? ", " : "") + std::to_string(i) + "-" + std::to_string(j);
  }
  return text;
}

// The fill class of each node circle (not the rings), in node order.
std::vector<std::string> node_classes(const std::string& body) {
  std::vector<std::string> out;
  for (const auto& c : elements_of(body, "circle")) {
    // Ring circles carry the class mdp-k, as WhatTheInputsName shows, so skipping them leaves one
    // circle per node.
    if (c.attr("class") != "mdp-k") out.push_back(c.attr("class"));
  }
  return out;
}

// Two weighted edges give three nodes. The first node named is placed at the top and the others
// follow clockwise. Weights become mdp-vt texts in edge order and names become mdp-bt texts in
// node order. With no outputs every node keeps the plain mdp-d4 fill.
TEST(Network, EdgesOnTheEllipse) {
  const auto draft = network_figure(context_of({{{declared("g", "edges"), "A-B 4, B-C 2"}}, {}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "The network of g (3 nodes, 2 edges)");
  EXPECT_EQ(draft->caption, "The 2 edges as given (weights written on them), drawn with the nodes on a circle.");
  const auto nodes = elements_of(draft->body, "circle");
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].attr("cx"), "300.0");  // A at the top
  EXPECT_EQ(nodes[0].attr("cy"), "56.0");
  EXPECT_EQ(nodes[0].attr("r"), "13");
  EXPECT_GT(nodes[1].num("cx"), 300.0);  // then clockwise
  EXPECT_EQ(texts_of(draft->body, "mdp-vt"), (std::vector<std::string>{"4", "2"}));
  EXPECT_EQ(texts_of(draft->body, "mdp-bt"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(node_classes(draft->body), (std::vector<std::string>{"mdp-d4", "mdp-d4", "mdp-d4"}));
  EXPECT_EQ(elements_of(draft->body, "line", "mdp-k").size(), 2u);
}

// The rows trace the caps. 60 edges on 12 nodes draw but 61 do not. chain(31) has 32 nodes and
// draws, while chain(32) has 33 and does not. The node radius is 13 up to 16 nodes and 9 from 17
// nodes on.
TEST(Network, LimitsOnEdgesAndNodes) {
  struct Row {
    std::string edges;
    bool figure;
    std::string radius;
  };
  const std::vector<Row> rows = {
      {pairs(12, 60), true, "13"}, {pairs(12, 61), false, ""}, {chain(31, false), true, "9"},
      {chain(32, false), false, ""},  // 33 nodes
      {chain(15, false), true, "13"},  // 16 nodes
      {chain(16, false), true, "9"},   // 17 nodes
      {"A-B 4, B-C", false, ""},       // refused by the reader: passed over, nothing else to draw
  };
  for (const Row& r : rows) {
    // Long generated texts are cut to 40 characters to keep the failure message short.
    SCOPED_TRACE(r.edges.substr(0, 40));
    const auto draft = network_figure(context_of({{{declared("g", "edges"), r.edges}}, {}}));
    ASSERT_EQ(draft.has_value(), r.figure);
    if (draft) {
      EXPECT_EQ(elements_of(draft->body, "circle")[0].attr("r"), r.radius);
    }
  }
}

// Weights are written only up to 30 edges. At 31 the mdp-vt texts disappear and the caption loses
// its clause about weights.
TEST(Network, ThirtyOneWeightedEdgesWriteNoWeights) {
  auto draft = network_figure(context_of({{{declared("g", "edges"), chain(31, true)}}, {}}));
  ASSERT_TRUE(draft);
  EXPECT_TRUE(texts_of(draft->body, "mdp-vt").empty());
  EXPECT_EQ(draft->caption, "The 31 edges as given, drawn with the nodes on a circle.");
  draft = network_figure(context_of({{{declared("g", "edges"), chain(30, true)}}, {}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(texts_of(draft->body, "mdp-vt").size(), 30u);
}

// The outputs best_node, best, most and path fill the nodes they name with mdp-d, while result
// fills nothing. A path naming all four nodes fills none, and so does one that names X, which is
// not a node. The caption tail lists every name given, so best and most both naming C list C
// twice.
TEST(Network, WhatTheAnswerNames) {
  const auto g = std::make_pair(declared("g", "edges"), std::string("A-B, B-C, C-D"));
  struct Row {
    std::vector<std::pair<std::string, std::string>> outputs;
    std::vector<std::string> classes;
    std::string caption_tail;
  };
  const std::vector<Row> rows = {
      {{{"best_node", R"("C")"}}, {"mdp-d4", "mdp-d4", "mdp-d", "mdp-d4"}, " Filled: nodes named by the answer (C)."},
      {{{"result", R"("C")"}}, {"mdp-d4", "mdp-d4", "mdp-d4", "mdp-d4"}, ""},
      {{{"best", R"("C")"}, {"most", R"("C")"}}, {"mdp-d4", "mdp-d4", "mdp-d", "mdp-d4"},
       " Filled: nodes named by the answer (C, C)."},
      {{{"path", R"(["A", "C"])"}}, {"mdp-d", "mdp-d4", "mdp-d", "mdp-d4"}, " Filled: nodes named by the answer (A, C)."},
      {{{"path", R"(["A", "B", "C", "D"])"}}, {"mdp-d4", "mdp-d4", "mdp-d4", "mdp-d4"}, ""},
      {{{"path", R"(["A", "X"])"}}, {"mdp-d4", "mdp-d4", "mdp-d4", "mdp-d4"}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.outputs[0].first + " " + r.outputs[0].second);
    const auto draft = network_figure(context_of({{g}, r.outputs}));
    ASSERT_TRUE(draft);
    EXPECT_EQ(node_classes(draft->body), r.classes);
    EXPECT_EQ(draft->caption, "The 3 edges as given, drawn with the nodes on a circle." + r.caption_tail);
  }
}

// The numeric list dist has one entry per node and is written under each node to about three
// significant digits: 1.23456 gives 1.23 and 30000 gives 3e+04. The later list, other, is not
// used, and the caption names dist.
TEST(Network, NodeValues) {
  auto draft = network_figure(
      context_of({{{declared("g", "edges"), "A-B, B-C"}}, {{"dist", "[1.23456, 2, 30000]"}, {"other", "[5, 6, 7]"}}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(texts_of(draft->body, "mdp-vt"), (std::vector<std::string>{"1.23", "2", "3e+04"}));
  EXPECT_EQ(elements_of(draft->body, "text", "mdp-vt")[0].attr("y"), "84.0");  // 56 + 13 + 15
  EXPECT_TRUE(draft->caption.ends_with(" Under each node: its dist."));
  // Entries that name the nodes are neither values nor fills.
  draft = network_figure(context_of({{{declared("g", "edges"), "0-1, 1-2"}}, {{"order", "[0, 1, 2]"}}}));
  ASSERT_TRUE(draft);
  EXPECT_TRUE(texts_of(draft->body, "mdp-vt").empty());
  EXPECT_EQ(node_classes(draft->body), (std::vector<std::string>{"mdp-d4", "mdp-d4", "mdp-d4"}));
}

// A text or number input whose pieces name nodes rings them with an mdp-k circle of radius 18.0.
// The rows get no rings when the pieces are as many as the nodes, when one piece is not a node, or
// when the input is a choice.
TEST(Network, WhatTheInputsName) {
  struct Row {
    InputInfo info;
    std::string text;
    std::size_t rings;
  };
  const std::vector<Row> rows = {
      {declared("t", "text"), "A, B", 2}, {declared("t", "text"), "A; B B", 0} /* 3 pieces for 3 nodes */, {declared("t", "text"), "A, B, C", 0},
      {declared("t", "text"), "A, X", 0}, {declared("t", "number"), " B ", 1},  {declared("t", "choice"), "B", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const auto draft = network_figure(context_of({{{declared("g", "edges"), "A-B, B-C"}, {r.info, r.text}}, {}}));
    ASSERT_TRUE(draft);
    const auto rings = elements_of(draft->body, "circle", "mdp-k");
    EXPECT_EQ(rings.size(), r.rings);
    if (!rings.empty()) {
      EXPECT_EQ(rings[0].attr("r"), "18.0");
    }
  }
  // The ringed names appear in the caption in input order, B before A.
  const auto draft = network_figure(context_of({{{declared("g", "edges"), "A-B, B-C"}, {declared("t", "text"), "B, A"}}, {}}));
  ASSERT_TRUE(draft);
  EXPECT_TRUE(draft->caption.ends_with(" Ringed: nodes named in the inputs (B, A)."));
}

// A two-column matrix places node k at row k when every node name reads as a row index. "+0" is a
// node apart from "0" yet still lands on row 0. Both axes share one scale, and larger
// second-column values are drawn higher.
TEST(Network, CoordinatesFromAMatrix) {
  const auto draft = network_figure(
      context_of({{{declared("g", "edges"), "0-1, 1-2, 2-+0"}, {declared("m", "matrix"), "[[0, 0], [4, 0], [0, 3]]"}}, {}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->caption, "The 3 edges as given, drawn at the given coordinates.");
  const auto nodes = elements_of(draft->body, "circle");
  ASSERT_EQ(nodes.size(), 4u);  // "+0" is a node of its own, placed at row 0
  EXPECT_EQ(nodes[3].attr("cx"), nodes[0].attr("cx"));
  // One scale across and up: 4 units across and 3 up give pixels 4 : 3.
  const double across = nodes[1].num("cx") - nodes[0].num("cx");
  const double up = nodes[0].num("cy") - nodes[2].num("cy");
  EXPECT_NEAR(across / 4.0, up / 3.0, 0.1);
  // Rows 0 and 1 both have 0 in the second column, so their nodes share one cy.
  EXPECT_EQ(nodes[0].attr("cy"), nodes[1].attr("cy"));
  // A node named "a" sends every node to the ellipse.
  const auto ellipse = network_figure(
      context_of({{{declared("g", "edges"), "0-1, 1-a"}, {declared("m", "matrix"), "[[0, 0], [4, 0], [0, 3]]"}}, {}}));
  ASSERT_TRUE(ellipse);
  EXPECT_TRUE(ellipse->caption.ends_with("drawn with the nodes on a circle."));
  // A matrix of three columns places nothing.
  const auto wide = network_figure(
      context_of({{{declared("g", "edges"), "0-1"}, {declared("m", "matrix"), "[[0, 0, 1], [4, 0, 1]]"}}, {}}));
  ASSERT_TRUE(wide);
  EXPECT_TRUE(wide->caption.ends_with("drawn with the nodes on a circle."));
}

// With no inputs, an output named exactly edges whose entries are two- or three-item lists is
// drawn. Number items such as 2 become node names by their text. The test expects the title to
// name tree_edges, the empty list given after edges.
TEST(Network, EdgesFromTheOutputs) {
  auto draft = network_figure(context_of({{}, {{"edges", R"([["A", "B"], ["B", 2, 9]])"}, {"tree_edges", "[]"}}}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "The computed tree_edges as a graph");
  EXPECT_EQ(texts_of(draft->body, "mdp-bt"), (std::vector<std::string>{"A", "B", "2"}));
  EXPECT_TRUE(texts_of(draft->body, "mdp-vt").empty());  // edges of the outputs carry no weight
  // A single-item entry such as ["C"] refuses the whole output.
  EXPECT_FALSE(network_figure(context_of({{}, {{"edges", R"([["A", "B"], ["C"]])"}}})));
  EXPECT_FALSE(network_figure(context_of({{}, {{"Edges", R"([["A", "B"]])"}}})));  // the test is case-sensitive
  EXPECT_FALSE(network_figure(context_of({{}, {}})));
}

// Commas, semicolons and runs of blanks all separate names, and empty pieces are dropped, so a
// text of separators gives an empty list.
TEST(Network, SplitNodeNames) {
  EXPECT_EQ(split_node_names(" A, B;C  D ,, "), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_TRUE(split_node_names(" ; ").empty());
}

}  // namespace
}  // namespace merido
