#include "desktop/math/formula_scripts.hpp"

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

// Under the fake measurer every code point is 0.5 × s wide with its baseline
// 0.8 × s below the run's top; the expected numbers follow from the script,
// limit and accent rules by hand, at s = b = 20 unless a case says otherwise.
class Scripts : public ::testing::Test {
 protected:
  FormulaBox lay_out(std::string_view json, LayoutStyle style = kDisplay20) {
    const JsonValue node = tree(json);
    return layout_formula(context, node, style);
  }
  static void expect_run(const PlacedRun& run, const char* text, float size, float x, float baseline) {
    EXPECT_EQ(run.text, text);
    EXPECT_FLOAT_EQ(run.size, size) << text;
    EXPECT_FLOAT_EQ(run.pos.x, x) << text;
    EXPECT_FLOAT_EQ(run.pos.y, baseline - 0.8f * size) << text;  // the run's top from its baseline
  }

  FakeMeasurer fonts;
  LayoutContext context{fonts, 0xff111111u, 0xff222222u};
  static constexpr LayoutStyle kDisplay20{20.0f, 20.0f, true};
  static constexpr LayoutStyle kText20{20.0f, 20.0f, false};
};

TEST_F(Scripts, APrimeSitsBesideItsBase) {
  // 0.17 × s after a single italic, at 0.92 × s, raised 0.06 × s; no superscript.
  const FormulaBox box = lay_out(R"j(["^", ["i", "y"], ["r", "″"]])j");
  const std::vector<PlacedRun> runs = runs_of(box);
  ASSERT_EQ(runs.size(), 2u);
  expect_run(runs[0], "y", 20.0f, 0.0f, 0.0f);
  expect_run(runs[1], "″", 18.4f, 13.4f, -1.2f);
  EXPECT_FLOAT_EQ(box.width, 10.0f + 3.4f + 9.2f);
  EXPECT_FALSE(box.single_italic);

  // After anything but a single italic the prime is 0.04 × s away.
  const std::vector<PlacedRun> upright = runs_of(lay_out(R"j(["^", ["r", "f"], ["r", "′"]])j"));
  EXPECT_FLOAT_EQ(upright[1].pos.x, 10.8f);
}

TEST_F(Scripts, APrimeOpeningAGroupLeavesTheRestAsTheSuperscript) {
  // The prime widens the base to 22.6; the rest [g, [[g, [[n, 2]]]]] is set at
  // 14.2 with k = 0.02 × s, since the base no longer counts as one italic.
  const FormulaBox box = lay_out(R"j(["^", ["i", "y"], ["g", [["r", "′"], ["g", [["n", "2"]]]]]])j");
  const std::vector<PlacedRun> runs = runs_of(box);
  ASSERT_EQ(runs.size(), 3u);
  expect_run(runs[1], "′", 18.4f, 13.4f, -1.2f);
  expect_run(runs[2], "2", 14.2f, 22.6f + 0.4f, -8.4f);  // u = 0.42 × s wins
  EXPECT_FLOAT_EQ(box.width, 22.6f + 0.4f + 7.1f + 0.8f);

  // A lone prime in a group leaves no superscript at all.
  EXPECT_EQ(runs_of(lay_out(R"j(["^", ["i", "y"], ["g", [["r", "‴"]]]])j")).size(), 2u);
  // An apostrophe is an ordinary superscript.
  const std::vector<PlacedRun> apostrophe = runs_of(lay_out(R"j(["^", ["i", "y"], ["r", "'"]])j"));
  expect_run(apostrophe[1], "'", 14.2f, 11.2f, -8.4f);
}

TEST_F(Scripts, SubscriptAndBoth) {
  // [_, [i, p], [g, [[i, i]]]] at 20, b = 20: set at 14.2, lowered by
  // max(0.18 × s, p's descent 4.4 + 1.2, ...) = 5.6, at least 3.6.
  const FormulaBox sub = lay_out(R"j(["_", ["i", "p"], ["g", [["i", "i"]]]])j", kText20);
  const std::vector<PlacedRun> runs = runs_of(sub);
  expect_run(runs[1], "i", 14.2f, 10.4f, 5.6f);
  EXPECT_FLOAT_EQ(sub.width, 10.0f + 0.4f + 7.1f + 0.8f);

  // Both: v at least 0.25 × s; k = 0.06 × s after a single italic.
  const FormulaBox both = lay_out(R"j(["^_", ["i", "x"], ["n", "1"], ["n", "2"]])j");
  const std::vector<PlacedRun> b = runs_of(both);
  ASSERT_EQ(b.size(), 3u);
  expect_run(b[1], "2", 14.2f, 11.2f, -8.4f);  // the superscript comes first
  expect_run(b[2], "1", 14.2f, 10.4f, 5.0f);
  EXPECT_FLOAT_EQ(both.width, 10.0f + 1.2f + 7.1f + 0.8f);

  // Deep scripts: the gap between them is held at 0.12 × s by lowering the
  // subscript: gap = (8.4 − 3.124) − (10.508 − 5) = −0.232.
  const std::vector<PlacedRun> deep = runs_of(lay_out(R"j(["^_", ["i", "x"], ["r", "("], ["r", "("]])j"));
  EXPECT_FLOAT_EQ(deep[2].pos.y, 5.0f + (2.4f + 0.232f) - 0.8f * 14.2f);
}

TEST_F(Scripts, ScriptsOnALargeOperatorAreItsLimits) {
  for (LayoutStyle style : {kDisplay20, kText20}) {
    const FormulaBox scripted = lay_out(R"j(["_", ["L", "∑", ["n", "9"], null], ["g", [["i", "i"]]]])j", style);
    const FormulaBox limits = lay_out(R"j(["L", "∑", ["g", [["i", "i"]]], null])j", style);
    const std::vector<PlacedRun> a = runs_of(scripted), b = runs_of(limits);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text);
      EXPECT_EQ(a[i].pos, b[i].pos);
      EXPECT_EQ(a[i].size, b[i].size);
    }
    EXPECT_EQ(scripted.width, limits.width);
    EXPECT_EQ(scripted.ascent, limits.ascent);
    EXPECT_EQ(scripted.descent, limits.descent);
  }
}

TEST_F(Scripts, NamedOperatorsKeepTheirSizeAndTakeLimitsBelow) {
  for (LayoutStyle style : {kDisplay20, kText20}) {
    const FormulaBox box = lay_out(R"j(["L", "min", ["g", [["i", "k"]]], null])j", style);
    const std::vector<PlacedRun> runs = runs_of(box);
    ASSERT_EQ(runs.size(), 2u);
    expect_run(runs[0], "min", 20.0f, 0.0f, 0.0f);
    expect_run(runs[1], "k", 14.2f, (30.0f - 7.1f) / 2.0f, 0.4f + 2.4f + 10.508f);
    EXPECT_FLOAT_EQ(box.width, 32.0f);
  }
}

TEST_F(Scripts, SumSigns) {
  // Display: 1.45 × s, A = 22.33, Dd = 7.25, c = 1.54; limits above and below.
  const FormulaBox display = lay_out(R"j(["L", "∑", ["i", "i"], ["i", "n"]])j");
  const std::vector<PlacedRun> d = runs_of(display);
  ASSERT_EQ(d.size(), 3u);
  expect_run(d[0], "∑", 29.0f, 0.0f, 1.54f);
  expect_run(d[1], "n", 14.2f, 3.7f, -(20.79f + 2.4f + 0.284f));
  expect_run(d[2], "i", 14.2f, 3.7f, 8.79f + 2.4f + 7.668f);
  EXPECT_FLOAT_EQ(display.width, 16.5f);
  EXPECT_FLOAT_EQ(display.ascent, 20.79f + 2.4f + 0.284f + 7.668f);

  // Not display: 1.1 × s, c = −0.28; limits at the side.
  const FormulaBox text = lay_out(R"j(["L", "∑", ["i", "i"], ["i", "n"]])j", kText20);
  const std::vector<PlacedRun> t = runs_of(text);
  expect_run(t[0], "∑", 22.0f, 0.0f, -0.28f);
  expect_run(t[1], "n", 14.2f, 11.8f, -(17.22f - 7.0f + 0.284f));
  expect_run(t[2], "i", 14.2f, 11.0f, 5.22f - 2.0f + 3.834f);
  EXPECT_FLOAT_EQ(text.width, 11.0f + 7.1f + 2.4f);
}

TEST_F(Scripts, IntegralsAlwaysTakeTheirLimitsAtTheSide) {
  // 1.75 × s in display, 1.25 × s otherwise; A = 0.93, Dd = 0.26 of the size.
  struct {
    LayoutStyle style;
    float size;
  } cases[] = {{kDisplay20, 35.0f}, {kText20, 25.0f}};
  for (const auto& c : cases) {
    const FormulaBox box = lay_out(R"j(["L", "∫", ["n", "0"], ["n", "1"]])j", c.style);
    const std::vector<PlacedRun> runs = runs_of(box);
    ASSERT_EQ(runs.size(), 3u);
    const float a = 0.93f * 20.0f * (c.size / 20.0f), dd = 0.26f * 20.0f * (c.size / 20.0f);
    const float shift = (a - dd) / 2.0f - 6.0f;
    const float w = 0.5f * c.size;
    expect_run(runs[0], "∫", c.size, 0.0f, shift);
    expect_run(runs[1], "1", 14.2f, w, -(a - shift - 7.0f + 0.284f));
    expect_run(runs[2], "0", 14.2f, w - 3.6f, dd + shift - 2.0f + 0.5f * 10.508f);
    EXPECT_FLOAT_EQ(box.width, w + 7.1f + 2.4f);
  }
}

TEST_F(Scripts, AccentStrokes) {
  // Over x: skew 0.08 × s, y0 = 10.8 + 2, h = 0.45 × 10, stroke 1.
  const FormulaBox hat = lay_out(R"j(["a", "hat", ["i", "x"]])j");
  const std::vector<Polyline> strokes = items_of<Polyline>(hat);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].width, 1.0f);
  ASSERT_EQ(strokes[0].points.size(), 3u);
  EXPECT_FLOAT_EQ(strokes[0].points[0].x, 6.6f - 4.5f);
  EXPECT_FLOAT_EQ(strokes[0].points[1].x, 6.6f);
  EXPECT_FLOAT_EQ(strokes[0].points[1].y, -12.8f - 3.2f);
  EXPECT_FLOAT_EQ(hat.ascent, 12.8f + 4.4f);
  EXPECT_FLOAT_EQ(hat.width, 10.0f);
  // Not a single italic: no skew.
  EXPECT_FLOAT_EQ(items_of<Polyline>(lay_out(R"j(["a", "hat", ["i", "xy"]])j"))[0].points[1].x, 10.0f);

  // Each name's items; an unknown name and the empty name draw the tilde.
  struct {
    const char* name;
    std::size_t polylines, rects, dots, rings;
  } kinds[] = {{"hat", 1, 0, 0, 0}, {"bar", 0, 1, 0, 0}, {"vec", 2, 0, 0, 0}, {"dot", 0, 0, 1, 0},
               {"ddot", 0, 0, 2, 0}, {"ring", 0, 0, 0, 1}, {"tilde", 1, 0, 0, 0}, {"", 1, 0, 0, 0}};
  for (const auto& k : kinds) {
    const FormulaBox box = lay_out(std::string(R"j(["a", ")j") + k.name + R"j(", ["i", "x"]])j");
    EXPECT_EQ(items_of<Polyline>(box).size(), k.polylines) << k.name;
    EXPECT_EQ(items_of<FilledRect>(box).size(), k.rects) << k.name;
    EXPECT_EQ(items_of<Dot>(box).size(), k.dots) << k.name;
    EXPECT_EQ(items_of<Ring>(box).size(), k.rings) << k.name;
  }
  const std::vector<Polyline> tilde = items_of<Polyline>(lay_out(R"j(["a", "", ["i", "x"]])j"));
  ASSERT_EQ(tilde[0].points.size(), 13u);
  EXPECT_FLOAT_EQ(tilde[0].points[0].x, 2.1f);
  EXPECT_FLOAT_EQ(tilde[0].points[12].x, 11.1f);
  EXPECT_FLOAT_EQ(tilde[0].points[3].y, -12.8f - 1.6f - 1.2f);  // the crest, a quarter along
  const Ring ring = items_of<Ring>(lay_out(R"j(["a", "ring", ["i", "x"]])j"))[0];
  EXPECT_FLOAT_EQ(ring.radius, 1.6f);
  EXPECT_FLOAT_EQ(ring.width, 0.8f);
  EXPECT_FLOAT_EQ(items_of<Dot>(lay_out(R"j(["a", "dot", ["i", "x"]])j"))[0].radius, 1.1f);
}

TEST_F(Scripts, AccentWidthFrom036To4Em) {
  const FilledRect wide = items_of<FilledRect>(lay_out(R"j(["a", "bar", ["i", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"]])j"))[0];
  EXPECT_FLOAT_EQ(wide.max_corner.x - wide.min_corner.x, 80.0f);
  const FilledRect narrow = items_of<FilledRect>(lay_out(R"j(["a", "bar", ["s", 0]])j"))[0];
  EXPECT_FLOAT_EQ(narrow.max_corner.x - narrow.min_corner.x, 7.2f);
  EXPECT_FLOAT_EQ(narrow.min_corner.y, -2.0f - 1.0f);  // y0 = 0 + 0.1 × s, one stroke thick
}

TEST(GroupNode, CopiesTheNodes) {
  const JsonValue nodes = tree(R"j([["i", "x"], ["n", "2"]])j");
  EXPECT_EQ(json_write(group_node(nodes.as_array())), R"j(["g",[["i","x"],["n","2"]]])j");
  EXPECT_EQ(json_write(group_node({})), R"j(["g",[]])j");
}

}  // namespace
}  // namespace merido
