// The palettes and theme, the window's sorting of key events into the
// frame's keys record, and the kit's texts.
#include <gtest/gtest.h>

#include "desktop/app/bars.hpp"
#include "desktop/app/shell.hpp"
#include "desktop/ui/app.hpp"
#include "desktop/ui/theme.hpp"
#include "desktop/ui/ui_kit.hpp"
#include "tests/support/imgui_headless.hpp"

namespace merido {
namespace {

TEST(PaletteTest, BothThemesHoldTheirTenColours) {
  // Source: the palette table of the window.
  const Palette& dark = palette(true);
  const Palette& light = palette(false);
  const std::pair<Rgba, Rgba> expected[] = {
      {dark.background, {18, 17, 23}},  {dark.panel, {23, 22, 29}},     {dark.card, {29, 28, 37}},
      {dark.border, {48, 46, 59}},      {dark.text, {232, 230, 239}},   {dark.muted, {160, 157, 172}},
      {dark.accent, {255, 92, 147}},    {dark.good, {61, 214, 155}},    {dark.bad, {255, 138, 122}},
      {dark.inset, {20, 19, 26}},       {light.background, {245, 244, 248}}, {light.panel, {238, 236, 243}},
      {light.card, {255, 255, 255}},    {light.border, {224, 222, 232}}, {light.text, {29, 27, 38}},
      {light.muted, {107, 104, 120}},   {light.accent, {224, 48, 111}}, {light.good, {18, 138, 94}},
      {light.bad, {180, 58, 42}},       {light.inset, {250, 249, 252}},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(expected[i].first, expected[i].second) << "colour " << i;
  }
}

TEST(PaletteTest, TranslucentAccents) {
  // 255 * 0.45 + 0.5 = 115.25, truncated; alpha is scaled too.
  EXPECT_EQ(scaled(palette(true).accent, 0.45f), (Rgba{115, 41, 66, 115}));
  EXPECT_EQ(scaled(palette(false).accent, 0.25f), (Rgba{56, 12, 28, 64}));
  EXPECT_EQ(row_highlight(palette(true), true), (Rgba{56, 20, 32, 56}));
  EXPECT_EQ(row_highlight(palette(false), false), (Rgba{22, 5, 11, 26}));
  EXPECT_EQ(scaled(Rgba{200, 200, 200, 200}, 2.0f), (Rgba{255, 255, 255, 255})) << "clamped";
}

TEST(ThemeTest, ApplyThemeTakesThePaletteAndKeepsTheSpacing) {
  ImGuiContext* context = ImGui::CreateContext();
  for (bool dark : {true, false}) {
    ImGuiStyle style;
    apply_theme(style, dark);
    const Palette& p = palette(dark);
    auto same = [](ImVec4 a, ImVec4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; };
    EXPECT_TRUE(same(style.Colors[ImGuiCol_Text], p.text.vec4())) << dark;
    EXPECT_TRUE(same(style.Colors[ImGuiCol_FrameBg], p.inset.vec4())) << dark;
    EXPECT_TRUE(same(style.Colors[ImGuiCol_WindowBg], p.card.vec4())) << dark;
    EXPECT_TRUE(same(style.Colors[ImGuiCol_Border], p.border.vec4())) << dark;
    EXPECT_TRUE(same(style.Colors[ImGuiCol_TextSelectedBg], scaled(p.accent, dark ? 0.45f : 0.25f).vec4()));
    EXPECT_EQ(style.FrameRounding, 6.0f);
    EXPECT_EQ(style.WindowRounding, 10.0f);
    EXPECT_EQ(style.FrameBorderSize, 1.0f);
    EXPECT_EQ(style.ItemSpacing.x, 8.0f);
    EXPECT_EQ(style.ItemSpacing.y, 7.0f);
    EXPECT_EQ(style.FramePadding.x, 10.0f);
    EXPECT_EQ(style.FramePadding.y, 5.0f);
  }
  ImGui::DestroyContext(context);
}

TEST(ThemeTest, OnlyExactNamesChooseATheme) {
  EXPECT_TRUE(decide_theme("dark", false));
  EXPECT_FALSE(decide_theme("light", true));
  EXPECT_TRUE(decide_theme("Light", true));
  EXPECT_FALSE(decide_theme("Dark", false));
  EXPECT_TRUE(decide_theme(std::nullopt, true));
}

SDL_Event key_event(Uint32 type, SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.sym = sym;
  event.key.keysym.scancode = code;
  event.key.keysym.mod = mod;
  event.key.repeat = repeat ? 1 : 0;
  return event;
}

TEST(WindowTest, OpensInsideTheUsableAreaOfItsScreen) {
  // Each row: the usable area, then where the window opens.
  struct Case {
    SDL_Rect usable, expected;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, {300, 110, 1320, 860}},   // room to spare: its own size, centred
      {{0, 0, 1320, 860}, {0, 0, 1320, 860}},        // exactly its size
      {{0, 0, 1024, 600}, {0, 0, 1024, 600}},        // a small screen: the whole area
      {{0, 27, 1024, 573}, {0, 27, 1024, 573}},      // below a top panel
      {{64, 0, 1216, 800}, {64, 0, 1216, 800}},      // beside a dock, wider than high
      {{0, 0, 1280, 1024}, {0, 82, 1280, 860}},      // narrower only
      {{0, 0, 700, 480}, {0, 0, 760, 520}},          // below the minimum: the minimum, at the top left
      {{1920, 0, 1024, 600}, {1920, 0, 1024, 600}},  // a second screen to the right
  };
  const WindowOptions options;
  for (const Case& c : cases) {
    const SDL_Rect got = opening_rect(options, c.usable);
    EXPECT_EQ(std::vector<int>({got.x, got.y, got.w, got.h}),
              std::vector<int>({c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
        << c.usable.x << "," << c.usable.y << " " << c.usable.w << "x" << c.usable.h;
  }
}

TEST(KeyPumpTest, SortsOneBatch) {
  const SDL_Event enter_down = key_event(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN);
  const SDL_Event enter_repeat = key_event(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, true);
  const SDL_Event enter_up = key_event(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN);
  const SDL_Event ctrl_k = key_event(SDL_KEYDOWN, SDLK_k, SDL_SCANCODE_K, KMOD_LCTRL);
  const SDL_Event ctrl_enter = key_event(SDL_KEYDOWN, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RCTRL);
  const SDL_Event k_down = key_event(SDL_KEYDOWN, SDLK_k, SDL_SCANCODE_K);
  const SDL_Event down = key_event(SDL_KEYDOWN, SDLK_DOWN, SDL_SCANCODE_DOWN);
  const SDL_Event down_repeat = key_event(SDL_KEYDOWN, SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, true);
  const SDL_Event escape = key_event(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);

  {  // A press and its release in one batch: the release waits a frame.
    const SDL_Event batch[] = {enter_down, enter_up};
    KeyBatch sorted = sort_key_events(batch);
    EXPECT_EQ(sorted.keys.enter, 1);
    EXPECT_EQ(sorted.for_imgui.size(), 1u);
    ASSERT_EQ(sorted.deferred.size(), 1u);
    EXPECT_EQ(sorted.deferred[0].type, static_cast<Uint32>(SDL_KEYUP));
    KeyBatch next = sort_key_events(sorted.deferred);
    EXPECT_EQ(next.for_imgui.size(), 1u) << "a release alone goes through";
    EXPECT_EQ(next.keys.enter, 0);
  }
  {  // Holding Enter: the repeats are no presses.
    const SDL_Event batch[] = {enter_repeat, enter_repeat, enter_repeat};
    EXPECT_EQ(sort_key_events(batch).keys.enter, 0);
  }
  {  // Ctrl+K and Ctrl+Enter are the frame's; a plain K is ImGui's. One key
     // press a frame: the second waits with what follows it.
    const SDL_Event batch[] = {ctrl_k, ctrl_enter, k_down};
    KeyBatch sorted = sort_key_events(batch);
    EXPECT_TRUE(sorted.keys.ctrl_k);
    EXPECT_FALSE(sorted.keys.ctrl_enter);
    EXPECT_TRUE(sorted.for_imgui.empty());
    ASSERT_EQ(sorted.deferred.size(), 2u);
    KeyBatch next = sort_key_events(sorted.deferred);
    EXPECT_TRUE(next.keys.ctrl_enter);
    EXPECT_EQ(next.keys.enter, 0) << "Ctrl+Enter is no plain Enter";
    KeyBatch last = sort_key_events(next.deferred);
    ASSERT_EQ(last.for_imgui.size(), 1u);
    EXPECT_EQ(last.for_imgui[0].key.keysym.mod, KMOD_NONE);
  }
  {  // A modifier's press does not count as the frame's key.
    const SDL_Event ctrl = key_event(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    const SDL_Event batch[] = {ctrl, ctrl_k};
    KeyBatch sorted = sort_key_events(batch);
    EXPECT_TRUE(sorted.keys.ctrl_k);
    EXPECT_EQ(sorted.for_imgui.size(), 1u);
    EXPECT_TRUE(sorted.deferred.empty());
  }
  {  // Ctrl+A as a quick chord sends it: Ctrl's release comes before A's.
     // A is seen with Ctrl held; both releases wait a frame.
    const SDL_Event ctrl_down = key_event(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
    const SDL_Event ctrl_a = key_event(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
    const SDL_Event ctrl_up = key_event(SDL_KEYUP, SDLK_LCTRL, SDL_SCANCODE_LCTRL);
    const SDL_Event a_up = key_event(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A);
    for (bool split : {false, true}) {  // Ctrl's press in the same batch or in the one before
      std::vector<SDL_Event> batch{ctrl_a, ctrl_up, a_up};
      if (!split) batch.insert(batch.begin(), ctrl_down);
      KeyBatch sorted = sort_key_events(batch);
      ASSERT_EQ(sorted.for_imgui.size(), split ? 1u : 2u) << split;
      EXPECT_EQ(sorted.for_imgui.back().key.keysym.sym, SDLK_a) << split;
      EXPECT_EQ(sorted.modifiers, std::optional<Uint16>(KMOD_LCTRL)) << split;
      ASSERT_EQ(sorted.deferred.size(), 2u) << split;
      KeyBatch next = sort_key_events(sorted.deferred);
      EXPECT_EQ(next.for_imgui.size(), 2u) << "the releases go through together";
      EXPECT_EQ(next.modifiers, std::optional<Uint16>(KMOD_NONE));
    }
    EXPECT_FALSE(sort_key_events(std::vector<SDL_Event>{}).modifiers.has_value());
  }
  {  // Tab and Shift+Tab are the frame's (ImGui's own Tab stays inside one
     // window); holding Tab walks on; Ctrl+Tab is ImGui's.
    const SDL_Event tab = key_event(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB);
    const SDL_Event tab_repeat = key_event(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, true);
    const SDL_Event shift_tab = key_event(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT);
    const SDL_Event ctrl_tab = key_event(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LCTRL);
    const std::pair<SDL_Event, int> cases[] = {{tab, 1}, {tab_repeat, 1}, {shift_tab, -1}, {ctrl_tab, 0}};
    for (const auto& [event, step] : cases) {
      const SDL_Event batch[] = {event};
      const KeyBatch sorted = sort_key_events(batch);
      EXPECT_EQ(sorted.keys.tab, step) << step;
      EXPECT_EQ(sorted.for_imgui.size(), step == 0 ? 1u : 0u) << step;
    }
  }
  {  // Arrows count their repeats: holding ArrowDown walks the list.
    const SDL_Event first[] = {down};
    const SDL_Event held[] = {down_repeat};
    EXPECT_EQ(sort_key_events(first).keys.down, 1);
    EXPECT_EQ(sort_key_events(held).keys.down, 1);
    const SDL_Event batch[] = {escape};
    EXPECT_TRUE(sort_key_events(batch).keys.escape);
  }
}

TEST(TextTest, LinksWrapAndASeparatorNeverStartsALine) {
  formula_test::HeadlessImGui imgui;
  TextRecorder recorder;
  set_text_recorder(&recorder);
  const std::string words = "a link of many words that is wider than the row it is drawn in";
  std::string full;  // as wide as the row can hold on one line
  imgui.frame(300.0f, [&] {
    while (text_width(full + "x", kBodyStyle) <= 300.0f) full += "x";
    WrapRow row;
    row.link(full, 0xffffffff);
    row.trailing("\xC2\xB7", kBodyStyle, 0xffffffff);
    row.link("next", 0xffffffff);
    link(words, 0xffffffff);
  });
  set_text_recorder(nullptr);
  const KitText* filled = recorder.find(full);
  const KitText* dot = recorder.find("\xC2\xB7");
  const KitText* next = recorder.find("next");
  const KitText* wrapped = recorder.find(words);
  ASSERT_TRUE(filled && dot && next && wrapped);
  EXPECT_EQ(dot->min.y, filled->min.y) << "the dot stays on the full line";
  EXPECT_EQ(next->min.x, filled->min.x) << "the next link starts a line";
  EXPECT_GT(next->min.y, filled->min.y);
  EXPECT_LE(wrapped->max.x - wrapped->min.x, 300.0f);
  EXPECT_GE(wrapped->max.y - wrapped->min.y, 2.0f * ImGui::GetFontSize() - 0.5f) << "on two lines at least";
}

TEST(TextTest, OneLineMakesEveryLineBreakASpace) {
  const std::pair<const char*, const char*> cases[] = {
      {"one line", "one line"},
      {"a\nb", "a b"},
      {"a\r\nb", "a b"},  // CR LF is one break
      {"a\rb\n\nc", "a b  c"},
      {"a\vb\fc", "a b c"},
      {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", "a b c d"},  // NEL, LS, PS
      {"\xC2\xB0 and \xE2\x80\xA6", "\xC2\xB0 and \xE2\x80\xA6"},  // other characters stay
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(one_line(text), expected) << text;
}

TEST(TextTest, TitlesAreFittedAtAWord) {
  formula_test::HeadlessImGui imgui;
  imgui.frame(300.0f, [] {});
  const TextSize style = kBodyStyle;
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string title = "Farthest pair of points (diameter of a point set)";
  const float whole = text_width(title, style);
  EXPECT_EQ(fit_at_word(title, style, whole).text, title);
  EXPECT_FALSE(fit_at_word(title, style, whole).cut);
  // The width of a head and the ellipsis: that head exactly, or the one
  // word shorter when a point less.
  const auto width_of = [&](const std::string& head) { return text_width(head + ellipsis, style); };
  const FittedText cut = fit_at_word(title, style, width_of("Farthest pair of points (diameter of a"));
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.text, "Farthest pair of points (diameter of a" + ellipsis);
  EXPECT_EQ(fit_at_word(title, style, width_of("Farthest pair of points (diameter of a") - 1.0f).text,
            "Farthest pair of points (diameter of" + ellipsis);
  // The blanks and a comma or colon before the cut go.
  EXPECT_EQ(fit_at_word("Triangle from vertex coordinates: area, perimeter", style,
                        width_of("Triangle from vertex coordinates: area,"))
                .text,
            "Triangle from vertex coordinates: area" + ellipsis);
  EXPECT_EQ(fit_at_word("Delaunay triangulation and Voronoi diagram: counts", style,
                        width_of("Delaunay triangulation and Voronoi diagram:"))
                .text,
            "Delaunay triangulation and Voronoi diagram" + ellipsis);
  // A first word too long is cut inside, keeping at least one character.
  EXPECT_EQ(fit_at_word("Circumcircle: the circle", style, width_of("Circ")).text, "Circ" + ellipsis);
  EXPECT_EQ(fit_at_word("Circumcircle", style, 1.0f).text, "C" + ellipsis);
}

TEST(TextTest, UpperCasingIsTheFullMapping) {
  EXPECT_EQ(upper_case("Holds when"), "HOLDS WHEN");
  EXPECT_EQ(upper_case("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(upper_case("Geometry \xC2\xB7 Computational geometry"), "GEOMETRY \xC2\xB7 COMPUTATIONAL GEOMETRY");
}

}  // namespace
}  // namespace merido
