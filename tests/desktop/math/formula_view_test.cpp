#include "desktop/math/formula_view.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string>

#include "assets/model_data.hpp"
#include "desktop/math/formula_layout.hpp"
#include "tests/support/fake_measurer.hpp"
#include "tests/support/imgui_headless.hpp"

namespace merido {
namespace {

using formula_test::FakeMeasurer;
using formula_test::HeadlessImGui;
using formula_test::tree;

constexpr float kLeft = HeadlessImGui::kLeft;
constexpr float kTop = HeadlessImGui::kTop;

// Records what a widget paints, with the clip rectangle each call was under.
class Recorder final : public FormulaPainter {
 public:
  struct Text {
    std::string text;
    float size;
    Vec2 pos;
    ImU32 colour;
    float width;
  };
  struct Clip {
    Vec2 min, max;
  };
  void text(const LaidOutText& run, Vec2 top_left) override {
    texts.push_back({run.text, run.font_size, top_left, run.colour, run.width});
  }
  void filled_rect(Vec2 min, Vec2 max, ImU32 colour) override { log += "rect " + xy(min) + xy(max) + hex(colour); }
  void polyline(std::span<const Vec2> points, float width, ImU32 colour) override {
    log += "polyline";
    for (Vec2 p : points) log += xy(p);
    log += " w" + num(width) + hex(colour);
  }
  void dot(Vec2 centre, float radius, ImU32 colour) override { log += "dot " + xy(centre) + num(radius) + hex(colour); }
  void ring(Vec2 centre, float radius, float width, ImU32 colour) override {
    log += "ring " + xy(centre) + num(radius) + " w" + num(width) + hex(colour);
  }
  void push_clip(Vec2 min, Vec2 max) override {
    clips.push_back({min, max});
    ++depth;
  }
  void pop_clip() override { --depth; }

  std::vector<Text> texts;
  std::vector<Clip> clips;
  std::string log;
  int depth = 0;

 private:
  static std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
    return b;
  }
  static std::string xy(Vec2 p) { return " (" + num(p.x) + "," + num(p.y) + ")"; }
  static std::string hex(ImU32 c) {
    char b[16];
    std::snprintf(b, sizeof b, " #%08x;", c);
    return b;
  }
};

TEST(PaintFormula, EachItemMovedByTheOrigin) {
  auto run = std::make_shared<LaidOutText>();
  run->text = "x";
  run->colour = 0xff0000ffu;
  auto empty = std::make_shared<LaidOutText>();
  const std::vector<FormulaItem> items = {
      TextRun{run, {1, -8}},          FilledRect{{0, -1}, {4, 1}},          Polyline{{{0, 0}, {2, -3}}, 1.5f},
      Polyline{{{0, 0}, {9, 9}}, 0},  Polyline{{{0, 0}, {9, 9}}, -1},       Dot{{1, 1}, 0.5f},
      Ring{{2, 2}, 0.75f, 0.25f},     TextRun{empty, {5, 5}},
  };
  Recorder painter;
  paint_formula(painter, items, 0xff00ff00u, {100, 50});
  ASSERT_EQ(painter.texts.size(), 1u);  // an empty run draws nothing
  EXPECT_EQ(painter.texts[0].pos, (Vec2{101, 42}));
  EXPECT_EQ(painter.texts[0].colour, 0xff0000ffu);  // its own colour
  // Strokes of width 0 or less draw nothing; the rest take the formula colour.
  EXPECT_EQ(painter.log,
            "rect  (100,49) (104,51) #ff00ff00;"
            "polyline (100,50) (102,47) w1.5 #ff00ff00;"
            "dot  (101,51)0.5 #ff00ff00;"
            "ring  (102,52)0.75 w0.25 #ff00ff00;");
}

TEST(PaintFormula, OnADrawList) {
  HeadlessImGui ui;
  ui.frame(300.0f, [] {
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const int before = list.VtxBuffer.Size;
    const std::vector<FormulaItem> items = {FilledRect{{0, -1}, {4, 1}}, Polyline{{{0, 0}, {9, -9}, {18, 0}}, 1.0f},
                                            Dot{{1, 1}, 2.0f}, Ring{{2, 2}, 3.0f, 1.0f}};
    DrawListPainter painter(list);
    painter.push_clip({0, 0}, {200, 200});
    paint_formula(painter, items, IM_COL32_WHITE, {50, 50});
    painter.pop_clip();
    EXPECT_GT(list.VtxBuffer.Size, before);
    for (int i = before; i < list.VtxBuffer.Size; ++i) EXPECT_EQ(list.VtxBuffer[i].col & 0x00ffffffu, 0x00ffffffu);
  });
}

class Widget : public ::testing::Test {
 protected:
  CapData page_with(std::string_view math) {
    CapData page;
    page.math = tree(math);
    page.eq = {{"A = π (R", 0}, {"2", 1}, {" - r", 0}, {"i", 2}};
    return page;
  }
  Recorder show(const CapData& page, float width) {
    Recorder painter;
    ui.frame(width, [&] {
      ui_clip_max = ImGui::GetWindowDrawList()->GetClipRectMax();
      formula_widget(fonts, page, 0xff445566u, painter);
      after = ImGui::GetCursorScreenPos();
    });
    EXPECT_EQ(painter.depth, 0);
    return painter;
  }

  HeadlessImGui ui;
  FakeMeasurer fonts;
  ImVec2 ui_clip_max;
  ImVec2 after;
};

// Each word is 8 letters, 84 wide at 21 under the fake measurer; the space
// node is 21 wide, so the formula is 189 wide.
constexpr const char* kTwoWords = R"j(["g", [["i", "abcdefgh"], ["s", 1.0], ["i", "ijklmnop"]]])j";

TEST_F(Widget, BreaksAtWideSpacesWhenNarrow) {
  const Recorder narrow = show(page_with(kTwoWords), 150.0f);
  ASSERT_EQ(narrow.texts.size(), 2u);
  ASSERT_EQ(narrow.clips.size(), 2u);  // one allocation per line
  // "abcdefgh": ascent 0.74 × 21 = 15.54, descent 0.22 × 21 = 4.62; a line is
  // its ink plus 4, with its baseline 2 + ascent below the top.
  const float line = 15.54f + 4.62f + 4.0f;
  EXPECT_FLOAT_EQ(narrow.texts[0].pos.x, kLeft);
  EXPECT_FLOAT_EQ(narrow.texts[0].pos.y, kTop + 2.0f + 15.54f - 16.8f);
  EXPECT_FLOAT_EQ(narrow.texts[1].pos.x, kLeft);
  // The lines touch; ImGui starts each item on a whole pixel.
  EXPECT_FLOAT_EQ(narrow.texts[1].pos.y, std::floor(kTop + line) + 2.0f + 15.54f - 16.8f);
  EXPECT_EQ(narrow.texts[1].size, 21.0f);
  EXPECT_EQ(narrow.texts[0].colour, 0xff445566u);

  // With room for both words they share one line, 21 apart.
  const Recorder wide = show(page_with(kTwoWords), 200.0f);
  ASSERT_EQ(wide.clips.size(), 1u);
  EXPECT_FLOAT_EQ(wide.texts[1].pos.x, kLeft + 84.0f + 21.0f);
  EXPECT_FLOAT_EQ(wide.texts[1].pos.y, wide.texts[0].pos.y);
}

TEST_F(Widget, ALeadingWideSpaceIsNoBreak) {
  const Recorder r = show(page_with(R"j(["g", [["s", 1.0], ["i", "abcdefgh"], ["s", 1.0], ["i", "ijklmnop"]]])j"), 150.0f);
  ASSERT_EQ(r.clips.size(), 2u);
  EXPECT_FLOAT_EQ(r.texts[0].pos.x, kLeft + 21.0f);
  EXPECT_FLOAT_EQ(r.texts[1].pos.x, kLeft);

  // A space below 0.99 em never breaks: one line, shrunk to fit.
  const Recorder thin = show(page_with(R"j(["g", [["i", "abcdefgh"], ["s", 0.5], ["i", "ijklmnop"]]])j"), 150.0f);
  EXPECT_EQ(thin.clips.size(), 1u);
  EXPECT_FLOAT_EQ(thin.texts[0].size, 21.0f * (150.0f / 178.5f));
}

TEST_F(Widget, AnOverwideFormulaShrinksToSevenTenthsAndScrollsSideways) {
  // Not a group: one segment 210 wide, twice the room of 105; at 0.7 it is
  // still 147 wide, so it stands in a strip 105 wide that scrolls.
  const CapData page = page_with(R"j(["i", "abcdefghijklmnopqrst"])j");
  const Recorder r = show(page, 105.0f);
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_FLOAT_EQ(r.texts[0].size, 14.7f);
  EXPECT_FLOAT_EQ(r.texts[0].width, 147.0f);
  ASSERT_EQ(r.clips.size(), 1u);
  EXPECT_FLOAT_EQ(r.texts[0].pos.x, kLeft);
  EXPECT_FLOAT_EQ(r.clips[0].min.x, kLeft);
  EXPECT_FLOAT_EQ(r.clips[0].max.x, kLeft + 105.0f) << "the strip's width";
  EXPECT_FLOAT_EQ(r.clips[0].min.y, kTop) << "the strip's top";
  EXPECT_FLOAT_EQ(r.clips[0].max.y, kTop + 0.74f * 14.7f + 0.22f * 14.7f + 4.0f + 2.0f);
  EXPECT_GT(after.y, kTop + 0.96f * 14.7f + 4.0f + ImGui::GetStyle().ScrollbarSize - 0.5f) << "room for the bar";

  // The reader reaches its end: scrolled right over the strip, the last
  // letter comes inside the clip.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(kLeft + 50.0f, kTop + 5.0f);
  show(page, 105.0f);
  io.MouseWheelH = -20.0f;
  show(page, 105.0f);
  io.MouseWheelH = 0.0f;
  const Recorder scrolled = show(page, 105.0f);
  ASSERT_EQ(scrolled.texts.size(), 1u);
  ASSERT_EQ(scrolled.clips.size(), 1u);
  EXPECT_NEAR(scrolled.texts[0].pos.x, kLeft - 42.0f, 0.5f) << "moved by the hidden part";
  EXPECT_NEAR(scrolled.texts[0].pos.x + scrolled.texts[0].width, scrolled.clips[0].max.x, 0.5f);
  EXPECT_FLOAT_EQ(scrolled.clips[0].max.x, kLeft + 105.0f) << "the strip stays where it was";

  // A formula that fits has no strip: it is clipped to its own allocation.
  const Recorder fits = show(page, 400.0f);
  ASSERT_EQ(fits.clips.size(), 1u);
  EXPECT_FLOAT_EQ(fits.clips[0].min.x, kLeft - 2.0f);
  EXPECT_FLOAT_EQ(fits.clips[0].max.x, kLeft + 210.0f + 2.0f);
  EXPECT_FLOAT_EQ(fits.texts[0].size, 21.0f);
}

TEST_F(Widget, ABadOrMissingTreeShowsTheEqRuns) {
  for (const bool missing : {false, true}) {
    CapData page = page_with(R"j(["x"])j");
    if (missing) page.math.reset();
    const Recorder r = show(page, 400.0f);
    EXPECT_TRUE(r.clips.empty());
    std::string text;
    for (const Recorder::Text& t : r.texts) text += t.text;
    EXPECT_EQ(text, "A = π (R2 - ri");
    // Style 0 at 20; style 1 at 13.2 at the line's top; style 2 at its bottom.
    ASSERT_EQ(r.texts.size(), 9u);  // "A ", "= ", "π ", "(R", "2", " ", "- ", "r", "i"
    EXPECT_EQ(r.texts[0].size, 20.0f);
    EXPECT_EQ(r.texts[4].text, "2");
    EXPECT_EQ(r.texts[4].size, 13.2f);
    EXPECT_FLOAT_EQ(r.texts[4].pos.y, kTop);
    EXPECT_FLOAT_EQ(r.texts[8].pos.y, kTop + 20.0f - 13.2f);
    EXPECT_FLOAT_EQ(r.texts[0].pos.y, kTop);
  }
  // Narrow, the runs wrap after their blanks.
  const Recorder wrapped = show(page_with(R"j(["x"])j"), 30.0f);
  EXPECT_FLOAT_EQ(wrapped.texts[1].pos.x, kLeft);
  EXPECT_FLOAT_EQ(wrapped.texts[1].pos.y, kTop + 20.0f);
}

class Frame : public Widget {
 protected:
  // What the frame writes as labels, through ImGui's log.
  std::string labels_of(const JsonValue* formula, const JsonValue& condition, Recorder& painter, float width = 400.0f) {
    std::string logged;
    ui.frame(width, [&] {
      ImGui::LogToBuffer();
      bullet_width = ImGui::CalcTextSize("•").x;
      formula_frame(fonts, 0xff0000ffu, 0xff00ff00u, formula, condition, painter);
      logged = ImGui::GetCurrentContext()->LogBuffer.c_str();
      ImGui::LogFinish();
    });
    return logged;
  }
  float bullet_width = 0.0f;
};

TEST_F(Frame, WithoutATreeTheConditionsText) {
  Recorder painter;
  EXPECT_EQ(labels_of(nullptr, JsonValue::string("0 < inner < outer"), painter), "• 0 < inner < outer");
  EXPECT_TRUE(painter.texts.empty());
  const JsonValue odd = tree(R"j({"at least":[1,2.50]})j");
  EXPECT_EQ(labels_of(nullptr, odd, painter), R"j(• {"at least":[1,2.50]})j");
}

TEST_F(Frame, WithATreeTheFormulaAtFifteenAndAHalf) {
  Recorder painter;
  const JsonValue formula = tree(R"j(["g", [["n", "0"], ["o", "<"], ["i", "r"]]])j");
  EXPECT_EQ(labels_of(&formula, JsonValue::string("unused"), painter), "•");
  ASSERT_EQ(painter.texts.size(), 3u);
  EXPECT_EQ(painter.texts[0].size, 15.5f);
  EXPECT_EQ(painter.texts[0].colour, 0xff0000ffu);
  EXPECT_FLOAT_EQ(painter.texts[0].pos.y, kTop + 1.0f + 0.74f * 15.5f - 0.8f * 15.5f);
  ASSERT_EQ(painter.clips.size(), 1u);
  EXPECT_GT(painter.clips[0].min.x, kLeft);  // beside the bullet, on its row
}

TEST_F(Frame, ShrinksToFitButNotBelowElevenAndFiveEighths) {
  // 30 letters at 15.5 are 232.5 wide.
  const JsonValue formula = tree(R"j(["i", "abcdefghijklmnopqrstuvwxyzabcd"])j");
  Recorder fits;
  labels_of(&formula, JsonValue::null(), fits, 200.0f);
  const float room = 200.0f - bullet_width - ImGui::GetStyle().ItemSpacing.x;
  EXPECT_FLOAT_EQ(fits.texts[0].size, room * 15.5f / 232.5f);
  Recorder floor;
  labels_of(&formula, JsonValue::null(), floor, 120.0f);
  EXPECT_FLOAT_EQ(floor.texts[0].size, 11.625f);
  // Still wider than its room there (30 letters at 11.625 are 174.375): it
  // stands in a strip as wide as the room, which scrolls to its end.
  const float narrow_room = 120.0f - bullet_width - ImGui::GetStyle().ItemSpacing.x;
  ASSERT_EQ(floor.clips.size(), 1u);
  EXPECT_NEAR(floor.clips[0].max.x - floor.clips[0].min.x, narrow_room, 0.5f);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(floor.clips[0].min.x + 10.0f, kTop + 5.0f);
  Recorder settle, scrolled;
  labels_of(&formula, JsonValue::null(), settle, 120.0f);
  io.MouseWheelH = -20.0f;
  labels_of(&formula, JsonValue::null(), settle, 120.0f);
  io.MouseWheelH = 0.0f;
  labels_of(&formula, JsonValue::null(), scrolled, 120.0f);
  ASSERT_EQ(scrolled.texts.size(), 1u);
  EXPECT_NEAR(scrolled.texts[0].pos.x + scrolled.texts[0].width, scrolled.clips[0].max.x, 0.5f) << "its end shows";
}

TEST(TypesetCheck, Failures) {
  const FakeMeasurer fonts;
  const struct {
    const char* json;
    float size;
    const char* message;
  } cases[] = {
      {R"j(["g", []])j", 21.0f, "empty or not finite: 0 x 0+0"},
      // 32-bit arithmetic: 0.02 × (0.94 × 21) is 0.39479998 in floats.
      {R"j(["t", ""])j", 21.0f, "empty or not finite: 0 x 10.6596+0.39479998"},
      {R"j(["s", 1e38])j", 21.0f, "empty or not finite: inf x 0+0"},
      {R"j(["g", [["s", 1e38], ["s", -1e38]]])j", 21.0f, "empty or not finite: NaN x 0+0"},
      {R"j(["s", -1])j", 21.0f, "empty or not finite: -21 x 0+0"},
      {R"j(["x"])j", 21.0f, "unknown node x with 0 arguments"},
  };
  for (const auto& c : cases) {
    const Result<TypesetSize, ErrorText> r = typeset_check(fonts, tree(c.json), c.size);
    ASSERT_TRUE(r.is_error()) << c.json;
    EXPECT_EQ(r.error().text, c.message) << c.json;
  }
  const Result<TypesetSize, ErrorText> space = typeset_check(fonts, tree(R"j(["s", 0.5])j"), 21.0f);
  ASSERT_TRUE(space.has_value());
  EXPECT_FLOAT_EQ(space.value().width, 10.5f);
  EXPECT_EQ(space.value().ascent, 0.0f);
}

// The self-test's pass, on the real fonts: every built-in formula at 21 and
// every condition formula at 15.5, in display style, measures.
TEST(TypesetCheck, EveryBuiltInFormula) {
  ImFontAtlas atlas;
  Result<FontFamilies, ErrorText> installed = install_fonts(atlas, {});
  ASSERT_TRUE(installed.has_value());
  const FontFamilies& fonts = installed.value();
  const ModelDescriptor descriptor = descriptor_or_empty(geometry_descriptor_text());
  std::size_t formulas = 0, conditions = 0;
  for (const auto& [key, cap] : descriptor.caps) {
    ASSERT_TRUE(cap.math.has_value()) << key;
    const Result<TypesetSize, ErrorText> math = typeset_check(fonts, *cap.math, 21.0f);
    EXPECT_TRUE(math.has_value()) << key << ": " << math.error().text;
    formulas += math.has_value();
    for (const std::optional<JsonValue>& condition : cap.cond_math) {
      if (!condition) continue;
      const Result<TypesetSize, ErrorText> r = typeset_check(fonts, *condition, 15.5f);
      EXPECT_TRUE(r.has_value()) << key << " (condition): " << r.error().text;
      conditions += r.has_value();
    }
  }
  EXPECT_EQ(formulas, 76u);
  EXPECT_GT(conditions, 0u);
  // Real fonts measure the empty prose run as the fake does: no width.
  EXPECT_EQ(typeset_check(fonts, tree(R"j(["t", ""])j"), 21.0f).error().text,
            "empty or not finite: 0 x 10.6596+0.39479998");
}

}  // namespace
}  // namespace merido
