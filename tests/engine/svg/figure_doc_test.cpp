/*
 * Tests the figure document helpers: four number formats, XML escaping, the fixed style sheet,
 * cycled class names, and push_figure. push_figure turns a draft into a numbered Figure whose SVG
 * holds the style sheet, an escaped title and a description. Across these cases, only a present
 * draft that is added advances the number, and a fifth draft is dropped. The CLIPID placeholder in
 * the body becomes an id scoped to the figure.
 */
#include "engine/svg/figure_doc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace merido {
namespace {

TEST(FigureDoc, NumberFormats) {
  // Expected texts: fixed notation of the exact binary value, ties to even.
  struct Row {
    double x;
    // Expected outputs of svg_num1, svg_num2, svg_whole and svg_plain, in that order.
    std::string one, two, whole, plain;
  };
  const std::vector<Row> rows = {
      {96.0, "96.0", "96.00", "96", "96"},
      {0.5, "0.5", "0.50", "0", "0.5"},             // 0.5 is exact: the whole tie goes to even
      {2.5, "2.5", "2.50", "2", "2.5"},
      {0.25, "0.2", "0.25", "0", "0.25"},           // exact tie at one decimal
      {0.35, "0.3", "0.35", "0", "0.35"},           // 0.35 is 0.34999999999999997779...
      {0.125, "0.1", "0.12", "0", "0.125"},
      {-3.75, "-3.8", "-3.75", "-4", "-3.75"},
      {1e20, "100000000000000000000.0", "100000000000000000000.00", "100000000000000000000", "100000000000000000000"},
      {1e-7, "0.0", "0.00", "0", "0.0000001"},      // never an exponent
      {161.0, "161.0", "161.00", "161", "161"},
  };
  for (const Row& r : rows) {
    // Labels each failure with the row's one-decimal text, so the failing row can be found.
    SCOPED_TRACE(r.one);
    EXPECT_EQ(svg_num1(r.x), r.one);
    EXPECT_EQ(svg_num2(r.x), r.two);
    EXPECT_EQ(svg_whole(r.x), r.whole);
    EXPECT_EQ(svg_plain(r.x), r.plain);
  }
  // The largest double is written out in full: 309 digits and one decimal.
  EXPECT_EQ(svg_num1(1.7976931348623157e308).size(), 311u);
}

TEST(FigureDoc, XmlEscapeOnlyTheFourCharacters) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"a < b & c", "a &lt; b &amp; c"},
      {"&lt;", "&amp;lt;"},  // escaped again, never taken for an entity
      {"it's \"x\" > y", "it's &quot;x&quot; &gt; y"},
      {"é → ∞", "é → ∞"},
      {"", ""},
  };
  // The input is printed on failure, since several rows look alike once escaped.
  for (const auto& [in, out] : rows) EXPECT_EQ(xml_escape(in), out) << in;
}

TEST(FigureDoc, StyleSheetIsThirtyRules) {
  // Length and brace count pin the sheet exactly, so any edit to a rule needs these numbers
  // updated with it.
  EXPECT_EQ(kFigureStyleSheet.size(), 1230u);
  EXPECT_EQ(std::count(kFigureStyleSheet.begin(), kFigureStyleSheet.end(), '}'), 30);
  EXPECT_EQ(kFigureStyleSheet.find_first_of(" \n\t"), std::string_view::npos);
  EXPECT_TRUE(kFigureStyleSheet.starts_with(".mdp-g{stroke:#8a879455;stroke-width:1}.mdp-f{"));
  EXPECT_TRUE(kFigureStyleSheet.ends_with(".mdp-ht{fill:#7f7c8a;font-family:ui-monospace,Menlo,Consolas,monospace}"));
  EXPECT_NE(kFigureStyleSheet.find(".mdp-c2,.mdp-c3,.mdp-c4{fill:none;stroke-width:2.4;"), std::string_view::npos);
}

// The cycle is four long: index 0 gives the bare prefix, and 1 to 3 add the suffix 2 to 4. So
// index 4 is bare again, and 6 (6 mod 4 is 2) gives "mdp-d3".
TEST(FigureDoc, CycledClasses) {
  EXPECT_EQ(cycled_class("mdp-c", 0), "mdp-c");
  EXPECT_EQ(cycled_class("mdp-c", 1), "mdp-c2");
  EXPECT_EQ(cycled_class("mdp-b", 3), "mdp-b4");
  EXPECT_EQ(cycled_class("mdp-s", 4), "mdp-s");
  EXPECT_EQ(cycled_class("mdp-d", 6), "mdp-d3");
}

TEST(FigureDoc, FirstFigureDocument) {
  std::vector<Figure> figures;
  // The inputs sentence begins with a space because it is appended straight after the draft
  // caption, giving "It's round. Your inputs: r = 3.".
  push_figure(" Your inputs: r = 3.", "circle-measures", figures,
              FigureDraft{"a < b & c", "<clipPath id=\"CLIPID\"/><g clip-path=\"url(#CLIPID)\"></g>", "It's round."});
  ASSERT_EQ(figures.size(), 1u);
  const Figure& f = figures[0];
  EXPECT_EQ(f.slug, "circle-measures-live-1");
  EXPECT_EQ(f.title, "a < b & c");
  EXPECT_EQ(f.caption, "It's round. Your inputs: r = 3.");
  // Ids are "mdr-", the kind, the figure number and a suffix: -t for the title, -d for the
  // description and -k for the clip path that replaced CLIPID.
  const std::string expected =
      "<svg class=\"mdp\" viewBox=\"0 0 520 340\" role=\"img\" aria-labelledby=\"mdr-circle-measures-1-t\" "
      "aria-describedby=\"mdr-circle-measures-1-d\" xmlns=\"http://www.w3.org/2000/svg\" "
      "font-family=\"system-ui, sans-serif\" font-size=\"12\" width=\"520\" height=\"340\"><style>" +
      std::string(kFigureStyleSheet) +
      "</style><title id=\"mdr-circle-measures-1-t\">a &lt; b &amp; c</title>"
      "<desc id=\"mdr-circle-measures-1-d\">It's round. Your inputs: r = 3.</desc>"
      "<clipPath id=\"mdr-circle-measures-1-k\"/><g clip-path=\"url(#mdr-circle-measures-1-k)\"></g></svg>";
  EXPECT_EQ(f.svg, expected);
}

TEST(FigureDoc, AbsentAndFifthDraftsChangeNothing) {
  std::vector<Figure> figures;
  push_figure("", "k", figures, std::nullopt);
  EXPECT_TRUE(figures.empty());
  // Four present drafts fill the document; the fifth push below must be ignored.
  for (int i = 0; i < 4; ++i) push_figure("", "k", figures, FigureDraft{"t", "", "c"});
  push_figure("", "k", figures, std::nullopt);
  ASSERT_EQ(figures.size(), 4u);
  // The absent draft did not advance n: ids run 1 to 4.
  EXPECT_EQ(figures[3].slug, "k-live-4");
  // Copied so the fifth push can be shown to leave every existing SVG unchanged.
  const std::vector<Figure> before = figures;
  push_figure(" Your inputs: a = 1.", "k", figures, FigureDraft{"fifth", "<g/>", "c"});
  ASSERT_EQ(figures.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(figures[i].svg, before[i].svg);
  // With an empty inputs sentence the caption is the draft's own.
  EXPECT_EQ(figures[0].caption, "c");
  // A body without the placeholder is written unchanged.
  EXPECT_NE(figures[0].svg.find("</desc></svg>"), std::string::npos);
}

TEST(FigureDoc, ElementWriters) {
  std::string out;
  // Attributes are written in the order given. svg_text escapes its content, and svg_open leaves
  // its element unclosed for later children.
  svg_empty(out, "line", {{"class", "mdp-g"}, {"x1", "1.0"}});
  svg_text(out, "text", {{"x", "2"}}, "a<b");
  svg_open(out, "g", {});
  EXPECT_EQ(out, "<line class=\"mdp-g\" x1=\"1.0\"/><text x=\"2\">a&lt;b</text><g>");
}

}  // namespace
}  // namespace merido
