#include "desktop/math/formula_layout.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_measurer.hpp"

namespace merido {
namespace {

using formula_test::FakeMeasurer;
using formula_test::items_of;
using formula_test::PlacedRun;
using formula_test::runs_of;
using formula_test::tree;

// Layout under the fake measurer: each code point 0.5 × s wide, baseline
// 0.8 × s, so every expected number below follows from the layout rules by
// hand.
class Layout : public ::testing::Test {
 protected:
  FormulaBox lay_out(std::string_view json, LayoutStyle style) {
    const JsonValue node = tree(json);
    return layout_formula(context, node, style);
  }
  // The x of each text run of a row, which is where the spacing shows.
  std::vector<float> run_xs(std::string_view json, LayoutStyle style) {
    std::vector<float> xs;
    for (const PlacedRun& run : runs_of(lay_out(json, style))) xs.push_back(run.pos.x);
    return xs;
  }

  FakeMeasurer fonts;
  LayoutContext context{fonts, 0xff111111u, 0xff222222u};
  static constexpr LayoutStyle kDisplay20{20.0f, 20.0f, true};
  static constexpr LayoutStyle kText20{20.0f, 20.0f, false};
};

struct RowCase {
  const char* json;
  LayoutStyle style;
  std::vector<float> xs;  // where each run starts
  float width;
};

TEST_F(Layout, RowSpacing) {
  const float eq_sub = 0.28f * 14.2f * 0.6f;  // "=" in a subscript: not full size, not display
  const RowCase cases[] = {
      // A binary minus: 0.22 × 20 = 4.4 on each side.
      {R"j(["g", [["n", "2"], ["o", "−"], ["n", "1"]]])j", kDisplay20, {0, 14.4f, 28.8f}, 38.8f},
      // Unary: first in the row, after an opening bracket, after a space.
      {R"j(["g", [["o", "−"], ["n", "1"]]])j", kDisplay20, {0, 10}, 20},
      {R"j(["g", [["r", "("], ["o", "−"], ["n", "1"], ["r", ")"]]])j", kDisplay20, {0, 10, 20, 30}, 40},
      {R"j(["g", [["n", "1"], ["s", 0.5], ["o", "+"], ["n", "1"]]])j", kDisplay20, {0, 20, 30}, 40},
      // A value that is not a node is skipped and leaves the class as it was.
      {R"j(["g", [["r", "("], 5, ["o", "−"], ["n", "1"]]])j", kDisplay20, {0, 10, 20}, 30},
      // Relations: 0.28 × s, whatever precedes; a two-character operator too.
      {R"j(["g", [["i", "x"], ["o", "="], ["n", "1"]]])j", kText20, {0, 15.6f, 31.2f}, 41.2f},
      {R"j(["g", [["o", "≤"], ["n", "1"]]])j", kDisplay20, {5.6f, 21.2f}, 31.2f},
      {R"j(["g", [["n", "1"], ["o", "->"], ["n", "2"]]])j", kDisplay20, {0, 15.6f, 41.2f}, 51.2f},
      {R"j(["g", [["i", "x"], ["o", "="], ["n", "1"]]])j", {14.2f, 20.0f, false},
       {0, 7.1f + eq_sub, 7.1f + eq_sub + 7.1f + eq_sub}, 7.1f * 3 + 2 * eq_sub},
      // Function names: 0.2 × s before and after; none before an opening bracket.
      {R"j(["g", [["n", "2"], ["r", "cos"], ["i", "θ"]]])j", kDisplay20, {0, 14, 48}, 58},
      {R"j(["g", [["r", "cos"], ["r", "("]]])j", kDisplay20, {0, 30}, 40},
      {R"j(["g", [["r", ")"], ["r", "sin"]]])j", kDisplay20, {0, 14}, 44},
      {R"j(["g", [["r", "c2"], ["i", "x"]]])j", kDisplay20, {0, 20}, 30},  // not all letters: no word
      // Punctuation in a group is followed by 0.17 × s.
      {R"j(["g", [["i", "x"], ["p", ","], ["i", "y"]]])j", kDisplay20, {0, 10, 23.4f}, 33.4f},
      // An unknown tag gives an empty box and keeps the pen where it was.
      {R"j(["g", [["n", "1"], ["x"], ["n", "2"]]])j", kDisplay20, {0, 10}, 20},
  };
  for (const RowCase& c : cases) {
    const FormulaBox box = lay_out(c.json, c.style);
    const std::vector<PlacedRun> runs = runs_of(box);
    ASSERT_EQ(runs.size(), c.xs.size()) << c.json;
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_FLOAT_EQ(runs[i].pos.x, c.xs[i]) << c.json << " run " << i;
    EXPECT_FLOAT_EQ(box.width, c.width) << c.json;
  }
}

TEST_F(Layout, OutsideAGroupNothingIsSpaced) {
  EXPECT_FLOAT_EQ(lay_out(R"j(["p", ","])j", kDisplay20).width, 10.0f);
  EXPECT_FLOAT_EQ(lay_out(R"j(["o", "="])j", kDisplay20).width, 10.0f);
}

TEST_F(Layout, AtomsTakeTheirFamilies) {
  lay_out(R"j(["g", [["i", "x"], ["k", "v"], ["n", "1"], ["o", "+"], ["p", ","], ["r", "d"], ["t", "if"]]])j",
          kDisplay20);
  EXPECT_EQ(fonts.families,
            (std::vector<FontFamily>{FontFamily::MathIt, FontFamily::MathBf, FontFamily::Math, FontFamily::Math,
                                     FontFamily::Math, FontFamily::Math, FontFamily::Proportional}));
  const FormulaBox prose = lay_out(R"j(["t", "if"])j", kDisplay20);
  const std::vector<PlacedRun> runs = runs_of(prose);
  EXPECT_FLOAT_EQ(runs[0].size, 18.8f);  // 0.94 of the size
  EXPECT_EQ(std::get<TextRun>(prose.items[0]).run->colour, 0xff222222u);  // the prose colour
  EXPECT_EQ(std::get<TextRun>(lay_out(R"j(["i", 7])j", kDisplay20).items[0]).run->text, "");  // not a string: empty
}

TEST_F(Layout, SingleItalicCountsCharacters) {
  EXPECT_TRUE(lay_out(R"j(["i", "θ"])j", kDisplay20).single_italic);  // two bytes, one character
  EXPECT_FALSE(lay_out(R"j(["i", "ab"])j", kDisplay20).single_italic);
  EXPECT_FALSE(lay_out(R"j(["i", ""])j", kDisplay20).single_italic);
  EXPECT_FALSE(lay_out(R"j(["r", "x"])j", kDisplay20).single_italic);
}

TEST_F(Layout, Spaces) {
  EXPECT_FLOAT_EQ(lay_out(R"j(["s", 1.0])j", {21.0f, 21.0f, true}).width, 21.0f);
  EXPECT_FLOAT_EQ(lay_out(R"j(["s", 0.17])j", kDisplay20).width, 3.4f);
  EXPECT_FLOAT_EQ(lay_out(R"j(["s", -0.5])j", kDisplay20).width, -10.0f);
  EXPECT_EQ(lay_out(R"j(["s", 1e400])j", kDisplay20).width, 0.0f);  // not finite
  EXPECT_EQ(lay_out(R"j(["s", "1"])j", kDisplay20).width, 0.0f);
  EXPECT_TRUE(lay_out(R"j(["s", 1.0])j", kDisplay20).items.empty());
}

// [f, [n, 1], [n, 2]] at 20 in display style: the parts stay at 20; t = 1.1,
// pad = 3.2, ext = 2.4, axis = 6, W = 2 × 2.4 + 10.
TEST_F(Layout, FractionInDisplayStyle) {
  const FormulaBox box = lay_out(R"j(["f", ["n", "1"], ["n", "2"]])j", kDisplay20);
  EXPECT_FLOAT_EQ(box.width, 14.8f);
  const std::vector<PlacedRun> runs = runs_of(box);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FLOAT_EQ(runs[0].size, 20.0f);
  // The numerator's baseline sits pad + its descent above the bar's top.
  EXPECT_FLOAT_EQ(runs[0].pos.x, 2.4f);
  EXPECT_FLOAT_EQ(runs[0].pos.y, -(6.0f + 0.55f + 3.2f + 0.4f) - 16.0f);
  EXPECT_FLOAT_EQ(runs[1].pos.y, 3.2f + 0.55f - 6.0f + 14.8f - 16.0f);
  const std::vector<FilledRect> bars = items_of<FilledRect>(box);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_FLOAT_EQ(bars[0].min_corner.x, 1.2f);
  EXPECT_FLOAT_EQ(bars[0].min_corner.y, -6.55f);
  EXPECT_FLOAT_EQ(bars[0].max_corner.x, 13.6f);
  EXPECT_FLOAT_EQ(bars[0].max_corner.y, -5.45f);
  EXPECT_TRUE(std::holds_alternative<FilledRect>(box.items.back()));  // the bar comes after the parts
  EXPECT_FLOAT_EQ(box.ascent, 14.8f + 10.15f);
  EXPECT_FLOAT_EQ(box.descent, 0.4f + 12.55f);
}

TEST_F(Layout, FractionOutsideDisplayShrinksItsParts) {
  // Numerator and denominator at max(0.71 × 20, 0.5 × 20) = 14.2, pad 0.1 × 20.
  const FormulaBox box = lay_out(R"j(["f", ["n", "1"], ["n", "2"]])j", kText20);
  const std::vector<PlacedRun> runs = runs_of(box);
  EXPECT_FLOAT_EQ(runs[0].size, 14.2f);
  EXPECT_FLOAT_EQ(box.width, 4.8f + 7.1f);
  EXPECT_FLOAT_EQ(runs[0].pos.y, -(6.0f + 0.55f + 2.0f + 0.02f * 14.2f) - 0.8f * 14.2f);

  // A fraction inside a display fraction is not display: its parts shrink.
  const FormulaBox nested = lay_out(R"j(["f", ["f", ["n", "1"], ["n", "2"]], ["n", "3"]])j", kDisplay20);
  const std::vector<PlacedRun> nested_runs = runs_of(nested);
  ASSERT_EQ(nested_runs.size(), 3u);
  EXPECT_FLOAT_EQ(nested_runs[0].size, 14.2f);
  EXPECT_FLOAT_EQ(nested_runs[2].size, 20.0f);
}

TEST_F(Layout, FractionBarOnlyWithoutAWholeZero) {
  const FormulaBox with_bar = lay_out(R"j(["f", ["i", "n"], ["i", "d"]])j", kDisplay20);
  const struct {
    const char* json;
    bool bar;
  } cases[] = {
      {R"j(["f", ["i", "n"], ["i", "d"], 0])j", false},
      {R"j(["f", ["i", "n"], ["i", "d"], -0])j", false},
      {R"j(["f", ["i", "n"], ["i", "d"], 0.0])j", true},  // not written as a whole number
      {R"j(["f", ["i", "n"], ["i", "d"], 2])j", true},
      {R"j(["f", ["i", "n"], ["i", "d"], "0"])j", true},
  };
  for (const auto& c : cases) {
    const FormulaBox box = lay_out(c.json, kDisplay20);
    EXPECT_EQ(items_of<FilledRect>(box).size(), c.bar ? 1u : 0u) << c.json;
    // The parts keep their places with or without the bar.
    const std::vector<PlacedRun> runs = runs_of(box);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].pos, runs_of(with_bar)[0].pos) << c.json;
    EXPECT_EQ(runs[1].pos, runs_of(with_bar)[1].pos) << c.json;
    EXPECT_EQ(box.width, with_bar.width);
  }
}

// [q, [n, 2]] at 20: the sign is 12.4 wide, A = 14.8 + 3.2, Dp = 0.4 + 0.8.
TEST_F(Layout, Root) {
  const FormulaBox box = lay_out(R"j(["q", ["n", "2"]])j", kDisplay20);
  const std::vector<Polyline> strokes = items_of<Polyline>(box);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_FLOAT_EQ(strokes[0].width, 1.2f);
  const std::vector<Vec2> expected = {{0, -5.4f}, {2.232f, -7.2f}, {5.952f, 1.2f}, {12.4f, -18}, {24.4f, -18}};
  ASSERT_EQ(strokes[0].points.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FLOAT_EQ(strokes[0].points[i].x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(strokes[0].points[i].y, expected[i].y) << i;
  }
  EXPECT_FLOAT_EQ(runs_of(box)[0].pos.x, 13.4f);
  EXPECT_FLOAT_EQ(box.width, 12.4f + 10.0f + 3.2f);
  EXPECT_FLOAT_EQ(box.ascent, 19.2f);
  EXPECT_FLOAT_EQ(box.descent, 1.2f);
  EXPECT_FALSE(box.single_italic);

  // A thin stroke never goes below one pixel.
  EXPECT_FLOAT_EQ(items_of<Polyline>(lay_out(R"j(["q", ["n", "2"]])j", {10.0f, 10.0f, true}))[0].width, 1.0f);
}

TEST_F(Layout, RootIndexTwoScriptLevelsDown) {
  // The index at max(0.71 × 14.2, 10) = 10.082: "3" is 5.041 wide and
  // overlaps the sign by up to 0.35 × 12.4.
  const FormulaBox box = lay_out(R"j(["q", ["n", "2"], ["n", "3"]])j", kDisplay20);
  const std::vector<PlacedRun> runs = runs_of(box);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FLOAT_EQ(runs[0].size, 10.082f);
  const float k = 5.041f - 0.35f * 12.4f;
  EXPECT_FLOAT_EQ(items_of<Polyline>(box)[0].points[0].x, k);
  EXPECT_FLOAT_EQ(runs[0].pos.y, -(2.0f + 0.15f * 18.0f + 0.02f * 10.082f) - 0.8f * 10.082f);
  EXPECT_FLOAT_EQ(box.width, k + 12.4f + 10.0f + 3.2f);

  // A narrow index does not push the sign.
  const FormulaBox narrow = lay_out(R"j(["q", ["n", "2"], ["s", 0.1]])j", kDisplay20);
  EXPECT_EQ(items_of<Polyline>(narrow)[0].points[0].x, 0.0f);
}

}  // namespace
}  // namespace merido
