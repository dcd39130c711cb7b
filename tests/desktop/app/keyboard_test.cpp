// The keyboard through the window's frames without a window: topic headers as
// stops, where the focus goes after a press, About holding the keyboard, the
// focus rings and the tooltips' place, and a whole journey without the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <imgui_internal.h>

#include "desktop/app/bars.hpp"
#include "desktop/app/pages/answer_view.hpp"
#include "tests/support/app_headless.hpp"
#include "tests/support/imgui_headless.hpp"

namespace merido {
namespace {

using app_test::focus_stops;
using app_test::HeadlessApp;
using app_test::press;
using app_test::press_tab;
using app_test::tab_to;

const std::string kLight = "\xE2\x98\x80 Light";
const std::string kDark = "\xE2\x98\xBE Dark";
const std::string kClose = "\xC3\x97";  // About's close button

FrameKeys escape_keys() {
  FrameKeys keys;
  keys.escape = true;
  return keys;
}

// The stop that holds the keyboard focus in the last frame, or null.
const KitText* focused(const HeadlessApp& h) {
  for (const KitText* stop : focus_stops(h.recorder)) {
    if (stop->active) return stop;
  }
  return nullptr;
}

std::string focused_name(const HeadlessApp& h) {
  const KitText* stop = focused(h);
  if (stop == nullptr) return "(none)";
  return stop->kind == KitTextKind::TextBox ? "box " + stop->text : stop->text;
}

std::vector<const KitText*> of_kind(const TextRecorder& recorder, KitTextKind kind) {
  std::vector<const KitText*> out;
  for (const KitText& t : recorder.texts) {
    if (t.kind == kind) out.push_back(&t);
  }
  return out;
}

// The stop drawn right after `stop` in the last frame.
const KitText* stop_after(const HeadlessApp& h, const KitText* stop) {
  const std::vector<const KitText*> stops = focus_stops(h.recorder);
  const auto at = std::find(stops.begin(), stops.end(), stop);
  return at == stops.end() || at + 1 == stops.end() ? nullptr : *(at + 1);
}

// Ctrl+A in the focused box, then `text` typed over what it selected.
void type_over(HeadlessApp& h, std::string_view text) {
  ImGuiIO& io = ImGui::GetIO();
  constexpr int kA = 'A';
  io.KeyMap[ImGuiKey_A] = kA;
  io.KeyCtrl = true;
  io.KeysDown[kA] = true;
  h.frame();
  io.KeysDown[kA] = false;
  io.KeyCtrl = false;
  io.AddInputCharactersUTF8(std::string(text).c_str());
  h.frame();
  h.frame();
}

TEST(KeyboardTest, EveryTopicHeaderIsAStopThatEnterOrSpaceOpensAndCloses) {
  for (const bool space : {false, true}) {
    const char* key = space ? "Space" : "Enter";
    HeadlessApp h;
    h.frame();
    ASSERT_TRUE(of_kind(h.recorder, KitTextKind::Selectable).empty()) << "every topic is closed at first";
    const std::vector<IndexTopic>& topics = built_in_index().front().topics;
    const IndexTopic& topic = topics[1];
    tab_to(h, topic.name, KitTextKind::Header);
    press(h, space);
    const KitText* header = h.recorder.find(topic.name, KitTextKind::Header);
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->active) << key << " keeps the focus on the header";
    EXPECT_EQ(of_kind(h.recorder, KitTextKind::Selectable).size(), topic.caps.size()) << key << " opens it";
    const KitText* first = stop_after(h, header);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, KitTextKind::Selectable) << "its lines follow it";
    EXPECT_TRUE(topic.caps.front().title.starts_with(first->text.substr(0, 8))) << first->text;
    // Tab goes on into the topic's lines, Shift+Tab comes back.
    press_tab(h, 1);
    EXPECT_EQ(focused(h)->kind, KitTextKind::Selectable) << focused_name(h);
    press_tab(h, -1);
    EXPECT_EQ(focused_name(h), topic.name);
    press(h, space);
    EXPECT_TRUE(of_kind(h.recorder, KitTextKind::Selectable).empty()) << key << " closes it";
    EXPECT_EQ(focused_name(h), topic.name);
    press_tab(h, 1);
    EXPECT_EQ(focused_name(h), topics[2].name) << "the next header";
    EXPECT_TRUE(std::holds_alternative<HomePage>(h.app->page)) << "no page opened";
  }
}

TEST(KeyboardTest, AButtonPressedFromTheKeyboardKeepsTheFocus) {
  for (const bool space : {false, true}) {
    const char* key = space ? "Space" : "Enter";
    HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
    h.run_jobs();
    h.frame();
    // The theme switch changes its label and keeps the focus; Tab goes on to
    // About, not back to the product name.
    tab_to(h, kLight, KitTextKind::Button);
    press(h, space);
    EXPECT_FALSE(h.app->dark) << key;
    EXPECT_EQ(focused_name(h), kDark) << key;
    press(h, space);
    EXPECT_TRUE(h.app->dark) << key;
    EXPECT_EQ(focused_name(h), kLight) << key;
    press_tab(h, 1);
    EXPECT_EQ(focused_name(h), "About") << key;
    // Copy, and Tab to the next row's Copy.
    tab_to(h, "Copy", KitTextKind::Button);
    const ImGuiID copy = focused(h)->id;
    press(h, space);
    EXPECT_EQ(focused(h)->id, copy) << key;
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), copy_text(capability_page(*h.app)->answer->rows.front()));
    press_tab(h, 1);
    EXPECT_EQ(focused_name(h), "Copy") << key;
    EXPECT_NE(focused(h)->id, copy) << key;
    // Reset, while its compute runs and after; Tab goes on to the first Copy.
    tab_to(h, "Reset", KitTextKind::Button);
    const std::uint64_t serial = h.app->serial;
    press(h, space);
    EXPECT_EQ(h.app->serial, serial + 1) << key;
    EXPECT_EQ(focused_name(h), "Reset") << key;
    h.run_jobs();
    h.frame();
    EXPECT_EQ(focused_name(h), "Reset") << key;
    press_tab(h, 1);
    EXPECT_EQ(focused(h)->id, copy) << key;
    // Compute is disabled while it runs: it keeps the focus, Enter presses
    // nothing, and Tab passes over it.
    tab_to(h, "Compute", KitTextKind::Button);
    press(h, space);
    EXPECT_EQ(h.app->serial, serial + 2) << key;
    const KitText* compute = h.recorder.find("Compute", KitTextKind::Button);
    EXPECT_FALSE(compute->enabled);
    EXPECT_TRUE(compute->active) << key;
    press(h, space);
    EXPECT_EQ(h.app->serial, serial + 2) << key << " on a disabled button";
    press_tab(h, 1);
    EXPECT_EQ(focused_name(h), "Reset") << key;
    press_tab(h, -1);
    EXPECT_EQ(focused(h)->kind, KitTextKind::TextBox) << "Shift+Tab passes over the disabled Compute";
    h.run_jobs();
    h.frame();
    EXPECT_TRUE(h.recorder.find("Compute", KitTextKind::Button)->enabled);
    // A stop that is no longer drawn hands the focus to the one in its place:
    // the rows' Copy buttons go, and Reset, the last stop left, takes it.
    tab_to(h, "Copy", KitTextKind::Button);
    capability_page(*h.app)->answer.reset();
    h.frame();
    h.frame();
    EXPECT_EQ(focused_name(h), "Reset") << key;
  }
}

TEST(KeyboardTest, APageOpenedFromTheKeyboardTakesTheFocusAtItsTop) {
  {  // The overview link: the overview's first link.
    HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
    h.frame();
    tab_to(h, "Overview \xC2\xB7 76 capabilities", KitTextKind::Link);
    press(h, false);
    ASSERT_TRUE(std::holds_alternative<OverviewPage>(h.app->page));
    const KitText* top = focused(h);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->kind, KitTextKind::Link);
    EXPECT_EQ(top->text, built_in_index().front().topics.front().caps.front().title);
    EXPECT_EQ(h.app->serial, 1u) << "Enter pressed the link only";
  }
  {  // A line of the tree and a link of the home page: the page's first field.
    struct Case {
      const char* name;
      std::string text;
      KitTextKind kind;
    };
    const Case cases[] = {
        {"tree line", "Convex hull of points in the plane", KitTextKind::Selectable},
        {"home link", "Convex hull of points in the plane", KitTextKind::Link},
    };
    for (const Case& c : cases) {
      HeadlessApp h;
      h.frame();
      if (c.kind == KitTextKind::Selectable) {
        tab_to(h, "Computational geometry", KitTextKind::Header);
        press(h, false);
      }
      tab_to(h, c.text, c.kind);
      press(h, false);
      h.frame();
      h.frame();  // a link of the page asks for the focus in the frame after it
      ASSERT_NE(capability_page(*h.app), nullptr) << c.name;
      EXPECT_EQ(capability_page(*h.app)->key, "convex_hull") << c.name;
      ASSERT_TRUE(h.text_input_focused()) << c.name;
      const std::vector<const KitText*> boxes = of_kind(h.recorder, KitTextKind::TextBox);
      ASSERT_GE(boxes.size(), 3u);
      EXPECT_TRUE(boxes[2]->active) << c.name << ": the first field, after the ask and search boxes";
      EXPECT_EQ(boxes[2]->text, capability_page(*h.app)->form.fields.front().value);
    }
  }
  {  // A click opens the page and leaves the keyboard alone.
    HeadlessApp h;
    h.frame();
    h.click("Convex hull of points in the plane", KitTextKind::Link);
    h.frame();
    ASSERT_NE(capability_page(*h.app), nullptr);
    EXPECT_FALSE(h.text_input_focused());
    EXPECT_EQ(focused(h), nullptr);
  }
}

TEST(KeyboardTest, EnterAndEscapeInABoxKeepItsFocus) {
  HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
  h.run_jobs();
  h.frame();
  // Escape in a field.
  tab_to(h, capability_page(*h.app)->form.fields.front().value, KitTextKind::TextBox);
  const ImGuiID field = focused(h)->id;
  h.frame(escape_keys());
  h.frame();
  h.frame();
  ASSERT_NE(focused(h), nullptr);
  EXPECT_EQ(focused(h)->id, field);
  // The search box: Enter opens the chosen row, Escape empties the query.
  h.app->search_text = "convex hull";
  h.focus_search();
  press(h, false);
  h.frame();
  ASSERT_NE(capability_page(*h.app), nullptr);
  EXPECT_EQ(capability_page(*h.app)->key, "convex_hull");
  EXPECT_TRUE(of_kind(h.recorder, KitTextKind::TextBox)[1]->active) << "the search box after Enter";
  h.frame(escape_keys());
  h.frame();
  h.frame();
  EXPECT_EQ(h.app->search_text, "");
  EXPECT_TRUE(of_kind(h.recorder, KitTextKind::TextBox)[1]->active) << "the search box after Escape";
  // The ask box: Enter asks; an answered reading leaves the focus there.
  h.app->ask_text = "area of a circle with radius 3";
  tab_to(h, h.app->ask_text, KitTextKind::TextBox);
  press(h, false);
  h.frame();
  EXPECT_EQ(capability_page(*h.app)->key, "circle_measures");
  EXPECT_TRUE(of_kind(h.recorder, KitTextKind::TextBox)[0]->active) << "the ask box after Enter";
  // A reading that needs a value takes the focus to its field instead.
  h.app->ask_text = "annulus area with outer radius 7";
  tab_to(h, h.app->ask_text, KitTextKind::TextBox);
  press(h, false);
  h.frame();
  ASSERT_EQ(capability_page(*h.app)->key, "annulus_area");
  EXPECT_FALSE(of_kind(h.recorder, KitTextKind::TextBox)[0]->active);
  ASSERT_TRUE(h.text_input_focused());
  EXPECT_EQ(focused(h)->text, "") << "the empty field the reading asks for";
}

TEST(KeyboardTest, AboutTakesTheKeyboardWhileItIsOpen) {
  for (const bool space : {false, true}) {
    const char* key = space ? "Space" : "Enter";
    HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
    h.run_jobs();
    h.frame();
    h.app->search_text = "circle";
    const std::uint64_t serial = h.app->serial;
    tab_to(h, "About", KitTextKind::Button);
    press(h, space);
    ASSERT_TRUE(h.app->about_open) << key;
    EXPECT_EQ(focused_name(h), kClose) << "the close button takes the focus";
    // Tab and Shift+Tab stay on its one stop; nothing behind takes a key.
    for (const int step : {1, 1, -1, -1}) {
      press_tab(h, step);
      EXPECT_EQ(focused_name(h), kClose) << step;
      EXPECT_FALSE(h.text_input_focused()) << step;
    }
    FrameKeys others;
    others.ctrl_k = true;
    h.frame(others);
    h.frame();
    h.frame();
    EXPECT_FALSE(h.text_input_focused()) << "Ctrl+K waits for About";
    others = {};
    others.ctrl_enter = true;
    others.end = true;
    h.frame(others);
    EXPECT_EQ(h.app->serial, serial) << "Ctrl+Enter waits for About";
    // Escape closes it, and only that; the focus is back on About.
    h.frame(escape_keys());
    h.frame();
    EXPECT_FALSE(h.app->about_open);
    EXPECT_EQ(h.app->search_text, "circle");
    EXPECT_EQ(h.app->serial, serial);
    EXPECT_EQ(focused_name(h), "About");
    // Its close button, pressed, closes it too.
    press(h, space);
    ASSERT_TRUE(h.app->about_open);
    press(h, space);
    h.frame();
    EXPECT_FALSE(h.app->about_open) << key << " on the close button";
    EXPECT_EQ(focused_name(h), "About");
    EXPECT_EQ(h.app->serial, serial);
  }
  {  // About open, a click in the ask box behind it and a word typed there:
     // Escape closes About and leaves the box's text as typed.
    HeadlessApp h;
    h.app->ask_text = "circle";
    h.frame();
    h.click("About", KitTextKind::Button);
    ASSERT_TRUE(h.app->about_open);
    h.click("circle", KitTextKind::TextBox);
    ASSERT_TRUE(h.text_input_focused());
    ImGui::GetIO().AddInputCharactersUTF8(" area");
    h.frame();
    ASSERT_EQ(h.app->ask_text, "circle area");
    h.frame(escape_keys());
    h.frame();
    EXPECT_FALSE(h.app->about_open);
    EXPECT_EQ(h.app->ask_text, "circle area") << "not undone";
    press_tab(h, 1);
    press_tab(h, -1);
    EXPECT_NE(focused(h), nullptr);
  }
}

const ImGuiWindow* window_named(std::string_view part) {
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(w->Name).find(part) != std::string_view::npos) return w;
  }
  return nullptr;
}

TEST(KeyboardTest, EveryFocusRingIsDrawnWholeInsideItsListOrPanel) {
  // Each stop in turn, the topic of the page open in the tree, and About's
  // close button: the ring's outer edge inside the clip rectangle it is drawn
  // in, and its inner edge left of the stop's label, so that the side it
  // would lose at the list's edge shows.
  for (const ImVec2 display : {ImVec2(760.0f, 520.0f), ImVec2(1280.0f, 800.0f)}) {
    HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
    ImGui::GetIO().DisplaySize = display;
    h.run_jobs();
    h.frame();
    h.frame();
    const std::size_t count = focus_stops(h.recorder).size();
    int rings = 0;
    const auto check = [&](const char* where) {
      const KitText* stop = focused(h);
      ASSERT_NE(stop, nullptr) << where;
      if (stop->kind == KitTextKind::TextBox) return;
      ++rings;
      const std::string what = std::string(where) + " " + stop->text + " at " + std::to_string(display.x);
      EXPECT_GE(stop->ring_min.x, stop->clip_min.x) << what;
      EXPECT_GE(stop->ring_min.y, stop->clip_min.y) << what;
      EXPECT_LE(stop->ring_max.x, stop->clip_max.x) << what;
      EXPECT_LE(stop->ring_max.y, stop->clip_max.y) << what;
      EXPECT_LE(stop->ring_min.x + 2.0f, stop->text_min.x) << what << ": the ring's left side";
      EXPECT_LT(stop->ring_min.x, stop->ring_max.x) << what;
    };
    for (std::size_t i = 0; i < count; ++i) {
      press_tab(h, 1);
      check("tab");
    }
    EXPECT_GT(rings, 12);
    const ImGuiWindow* list = window_named("search_results");
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->InnerClipRect.Min.x, h.recorder.find("Overview \xC2\xB7 76 capabilities")->min.x - 3.0f)
        << "room for the link's ring";
    tab_to(h, "About", KitTextKind::Button);
    press(h, false);
    check("about");
  }
}

TEST(KeyboardTest, TooltipsStayInsideTheWindowAndShowTheValueAsItsRowDoes) {
  // A hull of 600 points on a parabola: its value row's text runs far past
  // the window, and its pointer may rest anywhere on it.
  std::string points;
  for (int x = -300; x < 300; ++x) {
    points += (points.empty() ? "" : ", ") + std::to_string(x) + " " + std::to_string(x * x);
  }
  for (const ImVec2 display : {ImVec2(1024.0f, 600.0f), ImVec2(760.0f, 520.0f)}) {
    HeadlessApp h({"geometry/convex_hull", std::nullopt, std::nullopt});
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = display;
    h.jobs.clear();
    capability_page(*h.app)->form.fields.front().value = points;
    start_compute(*h.app, h.ui);
    h.run_jobs();
    h.frame();
    h.frame();
    ASSERT_TRUE(capability_page(*h.app)->answer.has_value());
    const ValueRow& hull = capability_page(*h.app)->answer->rows.front();
    ASSERT_EQ(hull.name, "hull");
    const std::string shown = cut_value_text(hull.text);
    const KitText* value = h.recorder.find(shown, KitTextKind::Label);
    ASSERT_NE(value, nullptr) << "the row shows the value";
    const KitText* tip = h.recorder.find(shown, KitTextKind::Tooltip);
    ASSERT_NE(tip, nullptr) << "the tooltip shows it as the row does";
    EXPECT_EQ(shown.find(".0,"), std::string::npos) << shown.substr(0, 60);
    // The page scrolled to the row, and the pointer at the corners of the
    // part of the row in view.
    const ImGuiWindow* page = window_named("central_scroll");
    ASSERT_NE(page, nullptr);
    FrameKeys down;
    down.down = 1;
    for (int i = 0; i < 100 && tip->min.y > page->InnerClipRect.Max.y - 60.0f; ++i) {
      h.frame(down);
      tip = h.recorder.find(shown, KitTextKind::Tooltip);
      ASSERT_NE(tip, nullptr);
    }
    const ImVec2 lo(std::max(tip->min.x, page->InnerClipRect.Min.x) + 2.0f,
                    std::max(tip->min.y, page->InnerClipRect.Min.y) + 2.0f);
    const ImVec2 hi(std::min(tip->max.x, page->InnerClipRect.Max.x) - 2.0f,
                    std::min(tip->max.y, page->InnerClipRect.Max.y) - 2.0f);
    ASSERT_LT(lo.y, hi.y) << "the row is in view";
    for (const ImVec2 pointer : {lo, hi, ImVec2(hi.x, lo.y), ImVec2(lo.x, hi.y)}) {
      io.MousePos = pointer;
      for (int i = 0; i < 3; ++i) h.frame();
      const ImGuiWindow* shown_tip = nullptr;
      for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active) shown_tip = w;
      }
      const std::string where = std::to_string(display.x) + " at " + std::to_string(pointer.x) + "," +
                                std::to_string(pointer.y);
      ASSERT_NE(shown_tip, nullptr) << where;
      EXPECT_GE(shown_tip->Pos.x, 0.0f) << where;
      EXPECT_GE(shown_tip->Pos.y, 0.0f) << where;
      EXPECT_LE(shown_tip->Pos.x + shown_tip->Size.x, display.x) << where;
      EXPECT_LE(shown_tip->Pos.y + shown_tip->Size.y, display.y) << where;
      EXPECT_GT(shown_tip->Size.x, display.x * 0.5f) << where << ": wrapped to the window's width";
    }
  }
}

// The tooltip window shown in the last frame, or null.
const ImGuiWindow* shown_tooltip() {
  const ImGuiWindow* found = nullptr;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active) found = w;
  }
  return found;
}

TEST(TooltipTest, ATooltipIsPlacedAndWrappedInsideTheWindowOnEverySide) {
  // An item that fills the window and a pointer at each of its corners, with
  // a short text, a long one of many lines and one taller than the window
  // (a long list of pairs): each tooltip inside the window.
  std::string pairs;
  for (int x = -300; x < 300; ++x) {
    pairs += (pairs.empty() ? "[" : ", [") + std::to_string(x) + ", " + std::to_string(x * x) + "]";
  }
  const std::string texts[] = {"Switch theme", pairs.substr(0, 1500), pairs};
  for (const ImVec2 display : {ImVec2(760.0f, 520.0f), ImVec2(1024.0f, 600.0f)}) {
    for (const std::string& text : texts) {
      formula_test::HeadlessImGui imgui;
      ImGuiIO& io = ImGui::GetIO();
      io.DisplaySize = display;
      const ImVec2 lo(formula_test::HeadlessImGui::kLeft, formula_test::HeadlessImGui::kTop);
      const ImVec2 hi(display.x - 20.0f, display.y - 20.0f);
      for (const ImVec2 pointer : {ImVec2(lo.x + 2.0f, lo.y + 2.0f), ImVec2(hi.x - 2.0f, hi.y - 2.0f),
                                   ImVec2(hi.x - 2.0f, lo.y + 2.0f), ImVec2(lo.x + 2.0f, hi.y - 2.0f)}) {
        io.MousePos = pointer;
        for (int i = 0; i < 3; ++i) {
          imgui.frame(hi.x - lo.x, [&] {
            ImGui::Button("item", ImVec2(hi.x - lo.x, hi.y - lo.y));
            tooltip(text);
          });
        }
        const std::string where = std::to_string(display.x) + " " + std::to_string(text.size()) + " chars at " +
                                  std::to_string(pointer.x) + "," + std::to_string(pointer.y);
        const ImGuiWindow* tip = shown_tooltip();
        ASSERT_NE(tip, nullptr) << where;
        EXPECT_GE(tip->Pos.x, 0.0f) << where;
        EXPECT_GE(tip->Pos.y, 0.0f) << where;
        EXPECT_LE(tip->Pos.x + tip->Size.x, display.x) << where;
        EXPECT_LE(tip->Pos.y + tip->Size.y, display.y) << where;
      }
    }
  }
}

TEST(KeyboardTest, AJourneyWithoutTheMouseLosesNothing) {
  // At the smallest window, in both themes: open a closed topic, open a
  // capability, type its points, compute; switch the theme and go on
  // tabbing; copy a value; open About, tab inside it, close it with Escape.
  for (const char* theme : {"dark", "light"}) {
    HeadlessApp h({std::nullopt, std::string(theme), std::nullopt});
    ImGui::GetIO().DisplaySize = ImVec2(760.0f, 520.0f);
    h.frame();
    h.frame();
    const bool dark = h.app->dark;
    tab_to(h, "Computational geometry", KitTextKind::Header);
    press(h, false);
    tab_to(h, "Convex hull of points in the plane", KitTextKind::Selectable);
    press(h, true);
    h.frame();
    ASSERT_NE(capability_page(*h.app), nullptr) << theme;
    ASSERT_EQ(capability_page(*h.app)->key, "convex_hull");
    ASSERT_TRUE(h.text_input_focused()) << theme << ": the points box";
    const std::string typed = "0 0, 4 0, 4 3, 0 3, 1 1";
    type_over(h, typed);
    EXPECT_EQ(capability_page(*h.app)->form.fields.front().value, typed);
    const std::uint64_t serial = h.app->serial;
    press(h, false);
    h.frame();
    EXPECT_EQ(h.app->serial, serial + 1) << "Enter in the box computes";
    h.run_jobs();
    h.frame();
    ASSERT_TRUE(capability_page(*h.app)->answer.has_value());
    EXPECT_TRUE(capability_page(*h.app)->answer->solved);
    EXPECT_TRUE(h.text_input_focused()) << "the box keeps the focus";
    // The theme, then the stop after it.
    tab_to(h, dark ? kLight : kDark, KitTextKind::Button);
    press(h, false);
    EXPECT_NE(h.app->dark, dark);
    EXPECT_EQ(focused_name(h), dark ? kDark : kLight);
    press_tab(h, 1);
    EXPECT_EQ(focused_name(h), "About");
    // The area's Copy.
    h.run_jobs();  // the figures drawn again for the theme
    h.frame();
    const std::vector<ValueRow>& rows = capability_page(*h.app)->answer->rows;
    const auto area = std::find_if(rows.begin(), rows.end(), [](const ValueRow& r) { return r.name == "area"; });
    ASSERT_NE(area, rows.end());
    tab_to(h, "Copy", KitTextKind::Button);
    for (auto row = rows.begin(); row != area; ++row) press_tab(h, 1);
    press(h, false);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), copy_text(*area));
    EXPECT_TRUE(copy_text(*area).starts_with("12")) << "the area of the 4 by 3 rectangle";
    // About, its one stop, and Escape.
    tab_to(h, "About", KitTextKind::Button);
    press(h, false);
    ASSERT_TRUE(h.app->about_open);
    press_tab(h, 1);
    EXPECT_EQ(focused_name(h), kClose);
    press_tab(h, -1);
    EXPECT_EQ(focused_name(h), kClose);
    h.frame(escape_keys());
    h.frame();
    EXPECT_FALSE(h.app->about_open);
    EXPECT_EQ(focused_name(h), "About");
    // Nothing was lost: the page, its points and its answer are as they were.
    ASSERT_NE(capability_page(*h.app), nullptr);
    EXPECT_EQ(capability_page(*h.app)->key, "convex_hull");
    EXPECT_EQ(capability_page(*h.app)->form.fields.front().value, typed);
    EXPECT_TRUE(capability_page(*h.app)->answer.has_value());
    EXPECT_EQ(h.app->serial, serial + 1) << "nothing computed again";
  }
}

}  // namespace
}  // namespace merido
