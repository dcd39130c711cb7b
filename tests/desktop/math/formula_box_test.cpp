/*
 * These tests check the basic formula-box pieces against a fake measurer whose numbers are worked
 * out by hand. They cover how layout_atom gets ink extents and places its run, how append moves a
 * child's items and grows the parent's extents, and how script_style shrinks sizes. Negative y
 * lies above the baseline, and ascent and descent are measured up and down from it.
 */
#include "desktop/math/formula_box.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/fake_measurer.hpp"

namespace merido {
namespace {

using formula_test::FakeMeasurer;

// The expected extents of one atom text, as fractions of the size.
struct AtomCase {
  const char* text;
  float ascent;  // in em
  float descent;
};

// The ink estimates of single characters, from the atom's rules.
const AtomCase kAtoms[] = {
    {"x", 0.54f, 0.02f}, {"y", 0.54f, 0.22f}, {"Δ", 0.74f, 0.02f}, {"2", 0.74f, 0.02f},
    {"(", 0.74f, 0.22f}, {"", 0.54f, 0.02f},  {"∑", 0.74f, 0.02f}, {"β", 0.54f, 0.22f},
    {"ab", 0.74f, 0.02f},  // one tall letter is enough
    {"ä", 0.54f, 0.02f},   // lowercase beyond ASCII
    {"Ä", 0.74f, 0.02f},   // uppercase beyond ASCII, from the Unicode property
    {"٣", 0.54f, 0.02f},   // a digit, but not an ASCII one
};

TEST(LayoutAtom, ExtentsFromTheCharacters) {
  const FakeMeasurer fonts;
  const float s = 20.0f;
  for (const AtomCase& c : kAtoms) {
    // Each case is laid out at s = 20, so "y" expects ascent 0.54 × 20 = 10.8 and descent 0.22 ×
    // 20 = 4.4.
    const FormulaBox box = layout_atom(fonts, c.text, FontFamily::Math, s, 0xff00ff00u);
    EXPECT_FLOAT_EQ(box.ascent, c.ascent * s) << c.text;
    EXPECT_FLOAT_EQ(box.descent, c.descent * s) << c.text;
    EXPECT_FALSE(box.single_italic) << c.text;
  }
}

TEST(LayoutAtom, TheRunSitsOnTheBaseline) {
  const FakeMeasurer fonts;
  const FormulaBox x = layout_atom(fonts, "xy", FontFamily::MathIt, 20.0f, 0xff0000ffu);
  ASSERT_EQ(x.items.size(), 1u);
  const TextRun& run = std::get<TextRun>(x.items[0]);
  EXPECT_EQ(run.pos, (Vec2{0.0f, -16.0f}));  // the fake's baseline, 0.8 × 20
  // The fake gives each code point 0.5 × s, so the two code points of "xy" make 2 × 10 = 20.
  EXPECT_FLOAT_EQ(x.width, 20.0f);
  EXPECT_EQ(run.run->colour, 0xff0000ffu);
  EXPECT_EQ(fonts.families, std::vector<FontFamily>{FontFamily::MathIt});

  // Without a glyph the baseline is taken at 0.93 × size.
  const FormulaBox empty = layout_atom(fonts, "", FontFamily::Math, 20.0f, 0u);
  // 0.93 × 20 = 18.6, and the run's top sits that far above the baseline.
  EXPECT_EQ(std::get<TextRun>(empty.items[0]).pos, (Vec2{0.0f, -18.6f}));
  EXPECT_EQ(empty.width, 0.0f);
}

// Holds one item of each of the five kinds, so the test can check that append moves every kind.
FormulaBox box_with_every_item() {
  FormulaBox box;
  box.width = 7.0f;
  box.ascent = 10.0f;
  box.descent = 2.0f;
  add_item(box, TextRun{nullptr, {1.0f, -8.0f}});
  add_item(box, FilledRect{{0.0f, -1.0f}, {4.0f, 1.0f}});
  add_item(box, Polyline{{{0.0f, 0.0f}, {2.0f, -3.0f}}, 1.5f});
  add_item(box, Dot{{1.0f, 1.0f}, 0.5f});
  add_item(box, Ring{{2.0f, 2.0f}, 0.75f, 0.25f});
  return box;
}

TEST(Append, MovesEveryItemAndWidensTheExtents) {
  FormulaBox box;
  box.width = 3.0f;
  // The offset (10, −5) moves the child right by 10 and raises it by 5, so its ascent of 10
  // becomes 15.
  append(box, box_with_every_item(), 10.0f, -5.0f);
  EXPECT_EQ(box.width, 3.0f);  // the width is the construct's to set
  EXPECT_EQ(box.ascent, 15.0f);
  EXPECT_EQ(box.descent, 0.0f);  // 2 raised by 5 lies above the baseline
  ASSERT_EQ(box.items.size(), 5u);
  // (1, −8) + (10, −5) = (11, −13).
  EXPECT_EQ(std::get<TextRun>(box.items[0]).pos, (Vec2{11.0f, -13.0f}));
  EXPECT_EQ(std::get<FilledRect>(box.items[1]).min_corner, (Vec2{10.0f, -6.0f}));
  EXPECT_EQ(std::get<FilledRect>(box.items[1]).max_corner, (Vec2{14.0f, -4.0f}));
  EXPECT_EQ(std::get<Polyline>(box.items[2]).points, (std::vector<Vec2>{{10.0f, -5.0f}, {12.0f, -8.0f}}));
  EXPECT_EQ(std::get<Polyline>(box.items[2]).width, 1.5f);
  EXPECT_EQ(std::get<Dot>(box.items[3]).centre, (Vec2{11.0f, -4.0f}));
  EXPECT_EQ(std::get<Dot>(box.items[3]).radius, 0.5f);
  EXPECT_EQ(std::get<Ring>(box.items[4]).centre, (Vec2{12.0f, -3.0f}));
  EXPECT_EQ(std::get<Ring>(box.items[4]).width, 0.25f);

  FormulaBox lowered;
  // Lowering by 5 gives ascent 10 − 5 = 5 and descent 2 + 5 = 7.
  append(lowered, box_with_every_item(), 0.0f, 5.0f);
  EXPECT_EQ(lowered.ascent, 5.0f);
  EXPECT_EQ(lowered.descent, 7.0f);
}

// A child whose extents are NaN must leave the parent's ascent and descent unchanged.
TEST(Append, ANonNumberExtentLeavesTheBoxAsItWas) {
  FormulaBox box;
  box.ascent = 4.0f;
  box.descent = 1.0f;
  FormulaBox odd;
  odd.ascent = std::numeric_limits<float>::quiet_NaN();
  odd.descent = std::numeric_limits<float>::quiet_NaN();
  append(box, std::move(odd), 0.0f, 0.0f);
  EXPECT_EQ(box.ascent, 4.0f);
  EXPECT_EQ(box.descent, 1.0f);
}

// Each level is the larger of 0.71 × size and 0.5 × base size: 20 gives 14.2, then 10.082, then
// 0.71 × 10.082 ≈ 7.16, which is below 10, so the result is 10.
TEST(ScriptStyle, ShrinksToTheLargerOfTwoLimits) {
  const LayoutStyle one = script_style({20.0f, 20.0f, true});
  EXPECT_FLOAT_EQ(one.size, 14.2f);
  EXPECT_EQ(one.base_size, 20.0f);
  EXPECT_FALSE(one.display);
  EXPECT_FLOAT_EQ(script_style(one).size, 10.082f);
  EXPECT_FLOAT_EQ(script_style(script_style(one)).size, 10.0f);  // half the base size
}

}  // namespace
}  // namespace merido
