#include "desktop/math/formula_delims.hpp"

#include <gtest/gtest.h>

#include "desktop/math/formula_layout.hpp"
#include "tests/support/fake_measurer.hpp"

namespace merido {
namespace {

using formula_test::FakeMeasurer;
using formula_test::items_of;
using formula_test::PlacedRun;
using formula_test::runs_of;
using formula_test::tree;

// Under the fake measurer (0.5 × s per code point, baseline 0.8 × s) at
// s = b = 20; the expected numbers follow from the delimiter and matrix rules
// by hand.
class Delimiters : public ::testing::Test {
 protected:
  FormulaBox lay_out(std::string_view json, LayoutStyle style = {20.0f, 20.0f, true}) {
    const JsonValue node = tree(json);
    return layout_formula(context, node, style);
  }

  FakeMeasurer fonts;
  LayoutContext context{fonts, 0xff111111u, 0xff222222u};
};

TEST_F(Delimiters, AShortBodyKeepsTextDelimiters) {
  const FormulaBox box = lay_out(R"j(["d", "(", ")", ["n", "1"]])j");
  const std::vector<PlacedRun> runs = runs_of(box);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "(");
  EXPECT_FLOAT_EQ(runs[1].pos.x, 10.8f);  // 0.04 × s between each side and the body
  EXPECT_FLOAT_EQ(runs[2].pos.x, 21.6f);
  EXPECT_FLOAT_EQ(box.width, 31.6f);
  EXPECT_TRUE(items_of<Polyline>(box).empty());
  EXPECT_EQ(fonts.families[0], FontFamily::Math);

  // An empty side is a 0.05 × s blank before the gap.
  EXPECT_FLOAT_EQ(runs_of(lay_out(R"j(["d", "", ")", ["i", "b"]])j"))[0].pos.x, 1.8f);
}

TEST_F(Delimiters, BarsAroundATallFractionAreStrokes) {
  // The display fraction of 1 over 2 reaches 24.95 up and 12.95 down.
  const FormulaBox box = lay_out(R"j(["d", "|", "|", ["f", ["n", "1"], ["n", "2"]]])j");
  const std::vector<Polyline> bars = items_of<Polyline>(box);
  ASSERT_EQ(bars.size(), 2u);
  const std::vector<Vec2> left = {{4.5f, -26.55f}, {4.5f, 14.55f}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(bars[0].points[i].x, left[i].x);
    EXPECT_FLOAT_EQ(bars[0].points[i].y, left[i].y);
  }
  EXPECT_FLOAT_EQ(bars[0].width, 1.5f);
  EXPECT_FLOAT_EQ(bars[1].points[0].x, 9.0f + 2.0f + 14.8f + 2.0f + 4.5f);  // gaps of 0.1 × s
  EXPECT_FLOAT_EQ(box.width, 9.0f + 2.0f + 14.8f + 2.0f + 9.0f);
  EXPECT_FLOAT_EQ(box.ascent, 26.55f);

  // A delimiter without a stroked shape stays text at s, however tall the body.
  const std::vector<PlacedRun> runs = runs_of(lay_out(R"j(["d", "<", ">", ["f", ["n", "1"], ["n", "2"]]])j"));
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "<");
  EXPECT_EQ(runs[0].size, 20.0f);
  EXPECT_EQ(runs[3].text, ">");
}

TEST_F(Delimiters, StretchedShapes) {
  const struct {
    const char* text;
    std::size_t strokes, points;
  } shapes[] = {{"[", 1, 4}, {"]", 1, 4}, {"⌈", 1, 3}, {"⌉", 1, 3}, {"⌊", 1, 3}, {"⌋", 1, 3}, {"|", 1, 2},
                {"‖", 2, 2}, {"⟨", 1, 3}, {"⟩", 1, 3}, {"(", 1, 17}, {")", 1, 17}, {"{", 1, 49}, {"}", 1, 49}};
  for (const auto& shape : shapes) {
    const FormulaBox box = stretched_delimiter(context, shape.text, 30.0f, 10.0f, 20.0f);
    const std::vector<Polyline> strokes = items_of<Polyline>(box);
    ASSERT_EQ(strokes.size(), shape.strokes) << shape.text;
    EXPECT_EQ(strokes[0].points.size(), shape.points) << shape.text;
    EXPECT_FLOAT_EQ(box.width, 9.0f) << shape.text;
    EXPECT_EQ(box.ascent, 30.0f);
    EXPECT_EQ(box.descent, 10.0f);
    EXPECT_FLOAT_EQ(strokes[0].points.front().y, -30.0f) << shape.text;
    EXPECT_FLOAT_EQ(strokes[0].points.back().y, 10.0f) << shape.text;
  }
  // Angle brackets point at the middle height; braces have hooks at 0.82 W
  // and their point at 0.08 W.
  EXPECT_FLOAT_EQ(items_of<Polyline>(stretched_delimiter(context, "⟨", 30, 10, 20))[0].points[1].y, -10.0f);
  const std::vector<Vec2> brace = items_of<Polyline>(stretched_delimiter(context, "{", 30, 10, 20))[0].points;
  EXPECT_FLOAT_EQ(brace[0].x, 0.82f * 9.0f);
  EXPECT_FLOAT_EQ(brace[24].x, 0.08f * 9.0f);
  EXPECT_FLOAT_EQ(brace[12].x, 0.45f * 9.0f);
  EXPECT_FLOAT_EQ(items_of<Polyline>(stretched_delimiter(context, "}", 30, 10, 20))[0].points[24].x, 0.92f * 9.0f);
  EXPECT_EQ(runs_of(stretched_delimiter(context, "((", 30, 10, 20))[0].text, "((");
}

TEST(ParenPoints, BowOutward) {
  const std::array<Vec2, 17> open = paren_points(30.0f, 10.0f, 9.0f, false);
  const std::array<Vec2, 17> close = paren_points(30.0f, 10.0f, 9.0f, true);
  EXPECT_FLOAT_EQ(open[0].x, 6.3f);
  EXPECT_FLOAT_EQ(open[8].x, 6.3f - 4.05f);  // the opening one bows to the left
  EXPECT_FLOAT_EQ(close[8].x, 2.7f + 4.05f);
  EXPECT_FLOAT_EQ(open[8].y, -10.0f);
  EXPECT_FLOAT_EQ(open[16].y, 10.0f);
}

// A 2 × 2 matrix of x at 20: rows 14 + 4 (the minimums beat 10.8 and 0.4),
// H = 36 + 5.6 = 41.6, top = 6 + 20.8 = 26.8, columns 10 wide with a gap of 16.
TEST_F(Delimiters, MatrixOfLetters) {
  const FormulaBox box = lay_out(R"j(["m", [[["i", "x"], ["i", "x"]], [["i", "x"], ["i", "x"]]], "(", ")"])j");
  const std::vector<PlacedRun> runs = runs_of(box);
  ASSERT_EQ(runs.size(), 4u);
  const float grid_x = 9.0f + 3.6f;
  const float baselines[] = {-12.8f, 10.8f};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(runs[i].pos.x, grid_x + (i % 2 == 0 ? 0.0f : 26.0f)) << i;
    EXPECT_FLOAT_EQ(runs[i].pos.y, baselines[i / 2] - 16.0f) << i;
    EXPECT_EQ(runs[i].size, 20.0f);
  }
  const std::vector<Polyline> parens = items_of<Polyline>(box);
  ASSERT_EQ(parens.size(), 2u);
  EXPECT_FLOAT_EQ(parens[0].width, 1.5f);
  // T = top + 0.06 × s, D = (H − top) + 0.06 × s.
  EXPECT_FLOAT_EQ(parens[0].points.front().y, -28.0f);
  EXPECT_FLOAT_EQ(parens[0].points.back().y, 16.0f);
  EXPECT_FLOAT_EQ(parens[1].points.front().x, grid_x + 36.0f + 3.6f + 2.7f);
  EXPECT_FLOAT_EQ(box.width, 9.0f + 3.6f + 36.0f + 3.6f + 9.0f);

  // Digits are taller than the row minimum: rows 14.8 + 4.
  const FormulaBox digits = lay_out(R"j(["m", [[["n", "1"], ["n", "2"]], [["n", "3"], ["n", "4"]]], "(", ")"])j");
  const std::vector<PlacedRun> d = runs_of(digits);
  EXPECT_FLOAT_EQ(d[0].pos.y, -(6.0f + 21.6f) + 14.8f - 16.0f);
  EXPECT_FLOAT_EQ(d[2].pos.y, 18.8f + 5.6f - 27.6f + 14.8f - 16.0f);
}

TEST_F(Delimiters, MatrixAlignments) {
  // Columns 30, 20, 30, 20 wide; "rl": right, left, right, left with gaps s, 0, s.
  const char* rows = R"j([[["i", "a"], ["i", "bb"], ["i", "c"], ["i", "dd"]], [["i", "aaa"], ["i", "b"], ["i", "ccc"], ["i", "d"]]])j";
  const struct {
    const char* alignment;
    std::vector<float> first_row;
    float width;
  } cases[] = {
      {"rl", {20, 50, 90, 120}, 140},
      {"l", {0, 50, 90, 140}, 160},
      {"c", {10, 46, 92, 128}, 148},
      {"x", {10, 46, 92, 128}, 148},  // anything else centres
  };
  for (const auto& c : cases) {
    const FormulaBox box = lay_out(std::string(R"j(["m", )j") + rows + R"j(, "", "", ")j" + c.alignment + R"j("])j");
    const std::vector<PlacedRun> runs = runs_of(box);
    ASSERT_EQ(runs.size(), 8u);
    for (std::size_t j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(runs[j].pos.x, c.first_row[j]) << c.alignment << " " << j;
    EXPECT_FLOAT_EQ(box.width, c.width) << c.alignment;  // no delimiters, no spacers
    EXPECT_TRUE(items_of<Polyline>(box).empty());
  }
}

TEST_F(Delimiters, RaggedAndOddRows) {
  // A short row leaves its last columns empty; a row that is not a list has no
  // cells but still takes a row's height (0.7 × s + 0.2 × s).
  const FormulaBox box = lay_out(R"j(["m", [[["i", "x"], ["i", "y"]], 7, [["i", "z"]]], "", ""])j");
  const std::vector<PlacedRun> runs = runs_of(box);
  ASSERT_EQ(runs.size(), 3u);
  const float h = (14 + 4) + (14 + 4.4f) + (14 + 4) + 2 * 5.6f;
  const float top = 6.0f + h / 2.0f;
  EXPECT_FLOAT_EQ(runs[2].pos.y, (18.4f + 5.6f + 18.0f + 5.6f) - top + 14.0f - 16.0f);
  EXPECT_FLOAT_EQ(box.width, 10.0f + 16.0f + 10.0f);
}

}  // namespace
}  // namespace merido
