// The App's frames without a window: the keys record, the drain of job
// results, opening pages, the side panel and the top bar's About window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>
#include <variant>

#include <imgui_internal.h>

#include "desktop/app/bars.hpp"
#include "desktop/app/pages/answer_view.hpp"
#include "tests/support/app_headless.hpp"

namespace merido {
namespace {

using app_test::focus_stops;
using app_test::focused_stop;
using app_test::HeadlessApp;
using app_test::press;
using app_test::press_tab;
using app_test::tab_to;

// Builds a default key record and lets a captureless lambda, which converts to this function
// pointer, set the one field a test needs.
FrameKeys keys_with(void (*set)(FrameKeys&)) {
  FrameKeys keys;
  set(keys);
  return keys;
}

// Fabricates a result as a compute job would send it. solved follows from the outcome text, serial
// decides whether the drain accepts it, and dark records the theme its figures were drawn for.
ComputedResult computed(std::uint64_t serial, std::string outcome, bool dark = true) {
  ComputedResult result;
  result.view.outcome = answer_outcome_from_text(outcome);
  result.view.solved = result.view.outcome == AnswerOutcome(Outcome::Solved);
  result.serial = serial;
  result.dark = dark;
  return result;
}

// A question of twelve lines, as a shell passes it to --ask.
constexpr const char* kTwelveLines =
    "What is the volume\nof a cylinder\nwhose radius\nis given\nand whose height\nis also given\nbut I do not\n"
    "remember\nthe numbers\nso please\nhelp me\nwith this one";

// Collects pointers into recorder.texts for the text boxes, in recorded order. In these tests the
// ask box comes first and the search box second.
std::vector<const KitText*> text_boxes(const TextRecorder& recorder) {
  std::vector<const KitText*> boxes;
  for (const KitText& t : recorder.texts) {
    if (t.kind == KitTextKind::TextBox) boxes.push_back(&t);
  }
  return boxes;
}

// A figure with a 2 by 1 raster of eight bytes, four per pixel, all 255, so the drain has
// something to turn into a texture.
FigureImage figure_with_raster(std::string slug) {
  FigureImage image;
  image.slug = std::move(slug);
  auto raster = std::make_shared<FigureRaster>();
  raster->width = 2;
  raster->height = 1;
  raster->pixels.assign(8, 255);
  image.image = raster;
  return image;
}

TEST(FrameKeysTest, CtrlKMovesTheFocusToTheSearchBox) {
  HeadlessApp h;
  h.frame();
  EXPECT_FALSE(h.text_input_focused());
  // Ctrl+K sets focus_search; the side panel must consume it in the same frame.
  h.frame(keys_with([](FrameKeys& k) { k.ctrl_k = true; }));
  EXPECT_FALSE(h.app->focus_search) << "the side panel takes the request in the same frame";
  h.frame();
  h.frame();
  // The search box reports focus only after two more frames.
  EXPECT_TRUE(h.text_input_focused());
}

// Each compute raises serial by one and queues one job, so serial and the job count show whether
// Enter computed.
TEST(FrameKeysTest, EnterComputesOnlyOnACapabilityPageWithNothingFocused) {
  const FrameKeys enter = keys_with([](FrameKeys& k) { k.enter = 1; });
  {
    HeadlessApp h;  // Home
    h.frame(enter);
    // Home has no page to compute, so no compute starts.
    EXPECT_EQ(h.app->serial, 0u);
    EXPECT_TRUE(h.jobs.empty());
  }
  {
    // The app is built from the open, theme and ask options, as the command line would pass them.
    HeadlessApp h({"geometry/convex_hull", std::nullopt, std::nullopt});
    ASSERT_NE(capability_page(*h.app), nullptr);
    EXPECT_EQ(h.app->serial, 1u) << "--open computes the worked example";
    h.frame(enter);
    EXPECT_EQ(h.app->serial, 2u);
    EXPECT_EQ(h.jobs.size(), 2u);
  }
  {
    HeadlessApp h({"geometry/convex_hull", std::nullopt, std::nullopt});
    h.focus_search();
    ASSERT_TRUE(h.text_input_focused());
    h.frame(enter);
    EXPECT_EQ(h.app->serial, 1u) << "Enter in a box is the box's to handle";
    h.frame(keys_with([](FrameKeys& k) { k.ctrl_enter = true; }));
    EXPECT_EQ(h.app->serial, 2u) << "Ctrl+Enter computes even with a box focused";
  }
}

TEST(FrameKeysTest, CtrlEnterOnHomeAndOverviewIsSwallowed) {
  // Both the bare model, which opens the overview, and an unknown model, which falls back to Home,
  // have no form to compute.
  for (const char* open : {"geometry", "nowhere/convex_hull"}) {
    HeadlessApp h({open, std::nullopt, std::nullopt});
    h.frame(keys_with([](FrameKeys& k) { k.ctrl_enter = true; }));
    EXPECT_EQ(h.app->serial, 0u) << open;
    EXPECT_TRUE(h.jobs.empty()) << open;
  }
}

TEST(FrameKeysTest, TabAndShiftTabGoThroughEveryStopInReadingOrder) {
  // The top bar (the product name, the ask box, the theme, About: Ask is
  // disabled without a question), the side panel (the search box, the
  // overview link, each topic's header with the open topic's lines under
  // it), then the page (its fields row by row, Compute, Reset, each Copy);
  // round from the last to the first and back. Moving the focus asks nothing
  // and computes nothing.
  {  // With nothing focused, Shift+Tab starts from the last.
    // Run the worked example's job so that the Copy buttons exist.
    HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
    h.run_jobs();
    h.frame();
    // A negative direction presses Shift+Tab.
    press_tab(h, -1);
    const std::vector<const KitText*> stops = focus_stops(h.recorder);
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.back()->text, "Copy");
    EXPECT_TRUE(stops.back()->active);
  }
  HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
  h.run_jobs();
  h.frame();
  std::vector<ImGuiID> order;
  std::vector<std::string> names;
  for (const KitText* stop : focus_stops(h.recorder)) {
    order.push_back(stop->id);
    names.push_back(stop->kind == KitTextKind::TextBox ? "box" : stop->text);
  }
  // The five top-bar and panel stops: the product name, the ask box, the theme button's label,
  // About, then the search box.
  const std::vector<std::string> head{"MERIDO", "box", "\xE2\x98\x80 Light", "About", "box"};
  // Beyond the head there must be at least the overview link, headers and page stops.
  ASSERT_GE(names.size(), head.size() + 10);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5), head);
  EXPECT_TRUE(names[5].starts_with("Overview")) << names[5];
  // Each topic's header, in the index's order; dilate_point's topic is open,
  // its lines right under its header.
  std::vector<std::string> headers;
  for (const KitText* stop : focus_stops(h.recorder)) {
    if (stop->kind == KitTextKind::Header) headers.push_back(stop->text);
  }
  std::vector<std::string> topics;
  // Only the first model of the built-in index feeds the side panel's headers here.
  for (const IndexTopic& topic : built_in_index().front().topics) topics.push_back(topic.name);
  EXPECT_EQ(headers, topics);
  const std::vector<const KitText*> stops = focus_stops(h.recorder);
  // Stops at i + 1 < size, so each header can be compared with the stop after it. Only the open
  // topic's header is followed by its Selectable lines.
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    if (stops[i]->kind != KitTextKind::Header) continue;
    const bool open = stops[i]->text == capability_page(*h.app)->topic;
    EXPECT_EQ(stops[i + 1]->kind == KitTextKind::Selectable, open) << stops[i]->text;
  }
  const auto compute = std::find(names.begin(), names.end(), "Compute");
  ASSERT_NE(compute, names.end());
  // No box lies between the search box and the page, so every box from index 5 up to Compute is a
  // page field; dilate_point has five.
  EXPECT_EQ(std::count(names.begin() + 5, compute, "box"), 5) << "the page's five fields before Compute";
  EXPECT_EQ(*(compute + 1), "Reset");
  EXPECT_EQ(names.back(), "Copy");
  // Duplicate ids would make the focus order ambiguous, so all ids must differ.
  EXPECT_EQ(std::set<ImGuiID>(order.begin(), order.end()).size(), order.size()) << "every stop is its own";
  const std::uint64_t serial = h.app->serial;
  const int count = static_cast<int>(order.size());
  // count + 1 presses: the first Tab from nothing focused reaches stop 0, and the last wraps from
  // the final stop back to 0.
  for (int expected = 0; expected <= count; ++expected) {
    press_tab(h, 1);
    EXPECT_EQ(focused_stop(h.recorder, order), expected % count) << "Tab to " << names[expected % count];
  }
  // From stop 0, Shift+Tab wraps to the last stop and then walks backwards.
  for (const int expected : {count - 1, count - 2, count - 3}) {
    press_tab(h, -1);
    EXPECT_EQ(focused_stop(h.recorder, order), expected) << "Shift+Tab to " << names[expected];
  }
  // Moving the focus must not compute, read a question, or open About.
  EXPECT_EQ(h.app->serial, serial);
  EXPECT_FALSE(h.app->reading.has_value());
  EXPECT_FALSE(h.app->not_read.has_value());
  EXPECT_FALSE(h.app->about_open);
}

TEST(FrameKeysTest, EnterAndSpacePressTheFocusedButtonOrLink) {
  // The same walk is run once with Enter and once with Space as the pressing key.
  for (const bool space : {false, true}) {
    const char* key = space ? "Space" : "Enter";
    HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
    h.run_jobs();
    h.frame();
    // About opens, and Escape closes it; the page computes nothing.
    const std::uint64_t serial = h.app->serial;
    tab_to(h, "About", KitTextKind::Button);
    press(h, space);
    EXPECT_TRUE(h.app->about_open) << key;
    EXPECT_EQ(h.app->serial, serial) << key << " presses the button, not the page's Compute";
    h.frame(keys_with([](FrameKeys& k) { k.escape = true; }));
    EXPECT_FALSE(h.app->about_open) << "Escape closes About";
    // The theme switch.
    const bool dark = h.app->dark;
    // The button offers the other theme, so its label depends on the theme now in force.
    tab_to(h, dark ? "\xE2\x98\x80 Light" : "\xE2\x98\xBE Dark", KitTextKind::Button);
    press(h, space);
    EXPECT_NE(h.app->dark, dark) << key;
    // Reset brings the worked example back and computes it.
    CapabilityPage& page = *capability_page(*h.app);
    // Changes the first field so Reset has something to undo; Reset must restore example_value and
    // compute exactly once.
    page.form.fields.front().value = "99";
    tab_to(h, "Reset", KitTextKind::Button);
    press(h, space);
    EXPECT_EQ(page.form.fields.front().value, page.form.fields.front().example_value) << key;
    EXPECT_EQ(h.app->serial, serial + 1) << key;
    // Runs the job and draws a frame so that the answer's rows and their Copy buttons exist.
    h.run_jobs();
    h.frame();
    // Copy puts the row's digits on the clipboard.
    ImGui::SetClipboardText("");
    tab_to(h, "Copy", KitTextKind::Button);
    press(h, space);
    ASSERT_TRUE(capability_page(*h.app)->answer.has_value());
    // Copy must place the text that copy_text builds for the first row.
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), copy_text(capability_page(*h.app)->answer->rows.front())) << key;
    // The overview link of the side panel.
    tab_to(h, "Overview \xC2\xB7 76 capabilities", KitTextKind::Link);
    press(h, space);
    EXPECT_TRUE(std::holds_alternative<OverviewPage>(h.app->page)) << key;
  }
  {  // A click takes the focus from a button: Enter computes again.
    HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
    h.frame();
    tab_to(h, "About", KitTextKind::Button);
    h.click("Reset", KitTextKind::Button);
    // Taken after the click, since the click on Reset itself computes once.
    const std::uint64_t serial = h.app->serial;
    h.frame(keys_with([](FrameKeys& k) { k.enter = 1; }));
    EXPECT_FALSE(h.app->about_open);
    EXPECT_EQ(h.app->serial, serial + 1);
  }
}

TEST(FrameKeysTest, EnterInAFieldComputesAndKeepsTheFocusThere) {
  HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
  h.frame();
  std::vector<ImGuiID> order;
  for (const KitText* stop : focus_stops(h.recorder)) order.push_back(stop->id);
  // Text box index 2 is the first page field, after the ask and search boxes.
  const ImGuiID field = text_boxes(h.recorder).at(2)->id;  // after the ask and search boxes
  // The field is reached by its current value, which is the text the box was recorded with.
  tab_to(h, capability_page(*h.app)->form.fields.front().value, KitTextKind::TextBox);
  h.frame();  // ImGui reports a box focused from the frame after it took the focus
  ASSERT_TRUE(h.text_input_focused());
  const std::uint64_t serial = h.app->serial;
  // Two rounds show that Enter keeps computing while the focus stays on the same field.
  for (int round = 1; round <= 2; ++round) {
    // false selects Enter rather than Space.
    press(h, false);
    h.frame();
    h.frame();
    EXPECT_EQ(h.app->serial, serial + round) << "Enter computes";
    EXPECT_TRUE(h.text_input_focused()) << round;
    // focused_stop gives an index into order, and the id found there must still be the field's.
    EXPECT_EQ(order.at(static_cast<std::size_t>(focused_stop(h.recorder, order))), field) << round;
  }
}

// Returns the first ImGui window whose name contains central_scroll, or nullptr when there is
// none.
const ImGuiWindow* page_window() {
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(w->Name).find("central_scroll") != std::string_view::npos) return w;
  }
  return nullptr;
}

TEST(FrameKeysTest, TheScrollKeysMoveThePageWhileNoBoxHasTheFocus) {
  HeadlessApp h({"geometry/dilate_point", std::nullopt, std::nullopt});
  // A smaller display makes the page taller than its view, so it can scroll.
  ImGui::GetIO().DisplaySize = ImVec2(760.0f, 520.0f);
  h.run_jobs();
  // A few frames let the layout and the answer settle before the scroll range is read.
  for (int i = 0; i < 3; ++i) h.frame();
  const ImGuiWindow* page = page_window();
  ASSERT_NE(page, nullptr);
  const float most = page->ScrollMax.y;
  ASSERT_GT(most, 200.0f) << "the answer lies below the fold";
  const float view = page->Size.y;
  // One frame with the key and one without, so the scroll requested in the first frame has taken
  // effect when it is read.
  auto after = [&h, page](void (*set)(FrameKeys&)) {
    h.frame(keys_with(set));
    h.frame();
    return page->Scroll.y;
  };
  // A single Down moves by about one line, which lies between 20 and 80 pixels here.
  const float line = after([](FrameKeys& k) { k.down = 1; });
  EXPECT_GT(line, 20.0f);
  EXPECT_LT(line, 80.0f);
  EXPECT_EQ(after([](FrameKeys& k) { k.up = 1; }), 0.0f);
  EXPECT_EQ(after([](FrameKeys& k) { k.up = 1; }), 0.0f) << "not above the top";
  // Page Down moves by most of a view, but never past the view's height or the scroll range.
  const float down = after([](FrameKeys& k) { k.page_down = 1; });
  EXPECT_GT(down, view * 0.6f);
  EXPECT_LE(down, std::min(view, most));
  EXPECT_EQ(after([](FrameKeys& k) { k.end = true; }), page->ScrollMax.y);
  EXPECT_EQ(after([](FrameKeys& k) { k.page_down = 1; }), page->ScrollMax.y) << "not below the bottom";
  EXPECT_LT(after([](FrameKeys& k) { k.page_up = 1; }), page->ScrollMax.y);
  EXPECT_EQ(after([](FrameKeys& k) { k.home = true; }), 0.0f);
  // A box with the focus keeps the keys: the page stays.
  h.focus_search();
  ASSERT_TRUE(h.text_input_focused());
  EXPECT_EQ(after([](FrameKeys& k) { k.end = true; }), 0.0f);
  EXPECT_EQ(after([](FrameKeys& k) { k.page_down = 1; }), 0.0f);
}

TEST(FrameKeysTest, AnAskedQuestionOpensWithTheFocusedFieldInView) {
  // A long question, the window opened at its inner size and made the
  // smallest at once: the reading note and the header fill the view, and
  // the page scrolls to the field that needs a value.
  HeadlessApp h({std::nullopt, std::nullopt, std::string(kTwelveLines)});
  // Three frames at the default size first, then the window shrinks and three more frames settle
  // the scroll.
  for (int i = 0; i < 3; ++i) h.frame();
  ImGui::GetIO().DisplaySize = ImVec2(760.0f, 520.0f);
  for (int i = 0; i < 3; ++i) h.frame();
  const KitText* field = nullptr;
  // Keeps the last active box; that box is the field the reading left without a value.
  for (const KitText* box : text_boxes(h.recorder)) {
    if (box->active) field = box;
  }
  ASSERT_NE(field, nullptr) << "the field that needs a value holds the focus";
  const ImGuiWindow* page = nullptr;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(w->Name).find("central_scroll") != std::string_view::npos) page = w;
  }
  ASSERT_NE(page, nullptr);
  EXPECT_GT(page->Scroll.y, 0.0f) << "the field lies below the first view";
  // The whole field must lie inside the page's inner rectangle after scrolling.
  EXPECT_GE(field->min.y, page->InnerRect.Min.y);
  EXPECT_LE(field->max.y, page->InnerRect.Max.y);
}

TEST(DrainTest, OnlyTheLatestSerialIsAccepted) {
  HeadlessApp h({"geometry/convex_hull", std::nullopt, std::nullopt});
  // --open already started serial 1, so this second compute makes serial 2 the only one accepted.
  start_compute(*h.app, h.ui);  // serial 2 overtakes serial 1
  CapabilityPage* page = capability_page(*h.app);
  ASSERT_NE(page, nullptr);
  h.app->channel.sender.send(computed(1, "SOLVED"));
  h.frame();
  EXPECT_FALSE(page->answer.has_value()) << "a stale result changes nothing";
  // Ignoring the stale result also leaves the page busy.
  EXPECT_TRUE(page->busy);
  ComputedResult latest = computed(2, "INVALID_INPUT");
  latest.view.request_text = "{\"key\":\"convex_hull\"}";
  h.app->channel.sender.send(std::move(latest));
  // The stale result is sent after the latest one, so the same drain must apply serial 2 and
  // ignore serial 1.
  h.app->channel.sender.send(computed(1, "SOLVED"));
  h.frame();
  ASSERT_TRUE(page->answer.has_value());
  EXPECT_EQ(page->answer->outcome, AnswerOutcome(Outcome::InvalidInput));
  // The request text is taken from the accepted result's view.
  EXPECT_EQ(page->request_text, "{\"key\":\"convex_hull\"}");
  EXPECT_FALSE(page->busy);
  // The drain empties the channel even of results it ignores.
  EXPECT_FALSE(h.app->channel.receiver.try_receive().has_value()) << "the drain empties the channel";
}

TEST(DrainTest, ResultsArrivingOnHomeAreDropped) {
  HeadlessApp h({"geometry/convex_hull", std::nullopt, std::nullopt});
  ComputedResult result = computed(1, "SOLVED");
  result.figures.push_back(figure_with_raster("a"));
  // The page changes to Home before the result arrives, so nothing holds the result.
  h.app->page = HomePage{};
  h.app->channel.sender.send(std::move(result));
  h.frame();
  EXPECT_FALSE(h.app->channel.receiver.try_receive().has_value());
  EXPECT_TRUE(h.textures.names.empty()) << "no texture is made for a dropped result";
}

TEST(DrainTest, FiguresBecomeTexturesAndAreReleasedWithThePage) {
  HeadlessApp h({"geometry/convex_hull", std::nullopt, std::nullopt});
  ComputedResult result = computed(1, "SOLVED");
  // One figure has a raster and one has none, so only the first should get a texture, named "fig-"
  // plus its slug.
  result.figures.push_back(figure_with_raster("convex-hull-1"));
  FigureImage unrendered;
  unrendered.slug = "convex-hull-2";
  result.figures.push_back(unrendered);
  h.app->channel.sender.send(std::move(result));
  h.frame();
  const CapabilityPage* page = capability_page(*h.app);
  ASSERT_EQ(page->figures.size(), 2u);
  EXPECT_TRUE(page->figures[0].texture);
  EXPECT_FALSE(page->figures[1].texture);
  EXPECT_EQ(h.textures.names, std::vector<std::string>{"fig-convex-hull-1"});
  EXPECT_EQ(h.textures.live, 1);
  // Replacing the page releases its textures, so the live count falls back to 0.
  h.app->page = HomePage{};
  EXPECT_EQ(h.textures.live, 0);
}

TEST(DrainTest, FiguresFollowTheThemeInForce) {
  HeadlessApp h({"geometry/convex_hull", std::nullopt, std::nullopt});
  // Drops the job queued by --open, so only jobs started by this test are counted.
  h.jobs.clear();
  // A switch while computing: the answer's figures were drawn for dark.
  switch_theme(*h.app, h.ui);
  EXPECT_TRUE(h.jobs.empty()) << "no figures yet, nothing to redraw";
  ComputedResult result = computed(1, "SOLVED", /*dark=*/true);
  result.figures.push_back(figure_with_raster("f"));
  h.app->channel.sender.send(std::move(result));
  h.frame();
  // The result was drawn for dark while light is in force, so one redraw job is queued.
  EXPECT_EQ(h.jobs.size(), 1u) << "figures of the other theme are drawn again";
  // A re-render of the theme no longer in force is not applied.
  RerenderedResult old_theme;
  old_theme.serial = 1;
  old_theme.dark = true;
  h.app->channel.sender.send(std::move(old_theme));
  h.frame();
  // A re-render for the theme not in force leaves the figure list as it was.
  EXPECT_EQ(capability_page(*h.app)->figures.size(), 1u);
  RerenderedResult light;
  light.serial = 1;
  light.dark = false;
  h.app->channel.sender.send(std::move(light));
  h.frame();
  // The light re-render carries no figures, and it replaces the page's list.
  EXPECT_TRUE(capability_page(*h.app)->figures.empty());
  EXPECT_FALSE(capability_page(*h.app)->figures_dark);
}

TEST(DrainTest, TheJobsTheWindowStartsAnswerThroughItsChannel) {
  HeadlessApp h({"geometry/convex_hull", std::nullopt, std::nullopt});
  ASSERT_EQ(h.jobs.size(), 1u);
  h.run_jobs();
  // The job asks for one repaint after sending its result.
  EXPECT_EQ(h.repaints, 1) << "a job asks for a frame after sending";
  h.frame();
  const CapabilityPage* page = capability_page(*h.app);
  ASSERT_TRUE(page->answer.has_value());
  EXPECT_EQ(page->answer->outcome, AnswerOutcome(Outcome::Solved));
  EXPECT_FALSE(page->busy);
  ASSERT_FALSE(page->figures.empty());
  EXPECT_TRUE(page->figures_dark);
  const std::size_t drawn = h.textures.names.size();
  // Each figure of the first answer became one texture.
  EXPECT_EQ(drawn, page->figures.size());
  switch_theme(*h.app, h.ui);
  ASSERT_EQ(h.jobs.size(), 1u) << "the figures are drawn again for light";
  h.run_jobs();
  EXPECT_EQ(h.repaints, 2);
  h.frame();
  EXPECT_FALSE(page->figures_dark);
  // The redraw made a second texture for each figure, and the dark ones were freed, so only one
  // set is live.
  EXPECT_EQ(h.textures.names.size(), 2 * drawn);
  EXPECT_EQ(h.textures.live, static_cast<int>(drawn)) << "the dark textures are released";
}

TEST(CreateAppTest, CommandLineRules) {
  struct Case {
    std::optional<std::string> open, theme, ask;
    const char* page;  // "home", "overview" or a capability key
    bool dark;
  };
  // "--theme" as the open value matches no page, so Home opens while "light" still sets the theme.
  // "Dark" with a capital is not a theme name and leaves the default dark theme. A trailing slash
  // after the model opens the overview.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, "home", true},
      {"geometry/convex_hull", std::nullopt, std::nullopt, "convex_hull", true},
      {"geometry", std::nullopt, std::nullopt, "overview", true},
      {"geometry/", std::nullopt, std::nullopt, "overview", true},
      {"Geometry/convex_hull", std::nullopt, std::nullopt, "home", true},
      {"geometry/no_such_key", std::nullopt, std::nullopt, "home", true},
      {"--theme", "light", std::nullopt, "home", false},
      {std::nullopt, "Dark", std::nullopt, "home", true},
      {std::nullopt, "light", std::nullopt, "home", false},
      // The question wins over --open: it is read as convex_hull.
      {"geometry/circle_measures", std::nullopt, "hull of some points", "convex_hull", true},
  };
  for (const Case& c : cases) {
    // The app is built from each case's three options, as the command line would pass them.
    HeadlessApp h({c.open, c.theme, c.ask});
    const std::string where = c.open.value_or("-") + " " + c.theme.value_or("-") + " " + c.ask.value_or("-");
    std::string shown = "home";
    // The overview check comes after the capability check; a capability page never holds an
    // overview, so the two checks cannot both match.
    if (const CapabilityPage* page = capability_page(*h.app)) shown = page->key;
    if (std::holds_alternative<OverviewPage>(h.app->page)) shown = "overview";
    EXPECT_EQ(shown, c.page) << where;
    EXPECT_EQ(h.app->dark, c.dark) << where;
    if (c.ask) {
      EXPECT_EQ(h.app->ask_text, *c.ask);
      // An asked question always leaves either a reading or a note that it was not read.
      EXPECT_TRUE(h.app->reading.has_value() || h.app->not_read.has_value()) << where;
    }
  }
}

// A reading of annulus_area with outer = 7 stated; circle_measures and
// dilate_point among its alternatives.
QuestionRead annulus_reading(bool answered, std::vector<std::string> needs) {
  QuestionRead reading;
  reading.row = make_search_row(kServedModelId, "annulus_area", "", 0.0f, "");
  // Each input is a triple of name, value and a third empty text.
  reading.inputs = {{"outer", "7", ""}};
  reading.alternatives = {make_search_row(kServedModelId, "circle_measures", "", 0.0f, ""),
                          make_search_row(kServedModelId, "dilate_point", "", 0.0f, "")};
  reading.answered = answered;
  reading.needs = std::move(needs);
  return reading;
}

TEST(OpenReadCapabilityTest, Rules) {
  struct Case {
    const char* name;
    QuestionRead reading;
    const char* open;
    std::vector<std::pair<std::string, std::string>> inputs;  // replaces the reading's
    bool computes;
    std::optional<std::string> focus;
    std::vector<std::string> values;  // the form's values afterwards
  };
  // Every case opens a key from the same annulus reading. The case decides whether the page
  // computes or, instead, which input gets the focus.
  std::vector<Case> cases;
  cases.push_back({"own page, answered", annulus_reading(true, {}), "annulus_area", {}, true, std::nullopt,
                   {"7", ""}});
  cases.push_back({"own page, a need named", annulus_reading(false, {"inner"}), "annulus_area", {}, false,
                   "inner", {"7", ""}});
  cases.push_back({"own page, the first empty required input", annulus_reading(false, {}), "annulus_area", {},
                   false, "inner", {"7", ""}});
  cases.push_back({"an alternative that no input fits: its worked example", annulus_reading(false, {}),
                   "circle_measures", {}, true, std::nullopt, {"3"}});
  cases.push_back({"an alternative with every required input", annulus_reading(false, {}), "dilate_point",
                   {{"px", "1"}, {"py", "2"}, {"k", "4"}}, true, std::nullopt, {"1", "2", "4", "", ""}});
  cases.push_back({"an alternative with a required input missing", annulus_reading(false, {}), "dilate_point",
                   {{"px", "1"}, {"k", "4"}}, false, "py", {"1", "", "4", "", ""}});
  for (Case& c : cases) {
    HeadlessApp h;
    // A case that lists inputs replaces the reading's own, so alternatives can be tried with other
    // values.
    if (!c.inputs.empty()) {
      c.reading.inputs.clear();
      for (const auto& [name, value] : c.inputs) c.reading.inputs.push_back({name, value, ""});
    }
    h.app->reading = c.reading;
    // Opening from the reading fills the form from its inputs and sets reading_page.
    open_read_capability(*h.app, h.ui, kServedModelId, c.open);
    const CapabilityPage* page = capability_page(*h.app);
    ASSERT_NE(page, nullptr) << c.name;
    EXPECT_EQ(page->key, c.open) << c.name;
    EXPECT_EQ(!h.jobs.empty(), c.computes) << c.name;
    EXPECT_EQ(h.app->focus_input, c.focus) << c.name;
    std::vector<std::string> values;
    for (const FormField& field : page->form.fields) values.push_back(field.value);
    EXPECT_EQ(values, c.values) << c.name;
    ASSERT_TRUE(h.app->reading_page.has_value());
    // reading_page must name the key that was opened.
    EXPECT_EQ(h.app->reading_page->key, std::optional<std::string>(c.open)) << c.name;
  }
}

TEST(OpenCapabilityTest, ClearsTheReadingPageAndAsksForAReveal) {
  HeadlessApp h;
  // A reading page is set first, so the test can see that opening a capability clears its key.
  h.app->reading_page = PageRef{"geometry", "annulus_area"};
  open_capability(*h.app, h.ui, "geometry", "convex_hull", false);
  // reading_page keeps a value, but its key becomes nullopt.
  EXPECT_EQ(h.app->reading_page->key, std::nullopt);
  ASSERT_TRUE(h.app->tree_reveal.has_value());
  EXPECT_EQ(h.app->tree_reveal->key, std::optional<std::string>("convex_hull"));
  // The page also asks the tree to reveal the new key and to scroll to the top.
  EXPECT_TRUE(h.app->scroll_to_top);
  EXPECT_EQ(capability_page(*h.app)->title, "Convex hull of points in the plane");
  EXPECT_EQ(capability_page(*h.app)->topic, "Computational geometry");
  // The last argument, false, asks for no compute, so no job is queued.
  EXPECT_TRUE(h.jobs.empty()) << "without the compute flag";
}

TEST(SidePanelTest, TheRevealIsTakenOnceByTheTree) {
  HeadlessApp h({"geometry/convex_hull", std::nullopt, std::nullopt});
  // A search query is shown instead of the tree, so the tree cannot take the reveal yet.
  h.app->search_text = "circle";
  h.frame();
  EXPECT_TRUE(h.app->tree_reveal.has_value()) << "a query postpones the reveal";
  h.app->search_text.clear();
  // Once the query is cleared, the tree draws and takes the reveal in that frame.
  h.frame();
  EXPECT_FALSE(h.app->tree_reveal.has_value());
  EXPECT_NE(h.recorder.find("Overview \xC2\xB7 76 capabilities"), nullptr);
}

TEST(SidePanelTest, ArrowsClampAndEscapeShowsTheTreeAtOnce) {
  HeadlessApp h;
  h.app->search_text = "circle";
  h.focus_search();
  // The row count of the same query, as the panel lists it.
  const std::size_t rows = search_view("circle", 60).size();
  ASSERT_GT(rows, 2u);
  h.frame(keys_with([](FrameKeys& k) { k.up = 1; }));
  EXPECT_EQ(h.app->selected_row, 0u) << "ArrowUp on the first row stays";
  // rows + 3 presses of Down go past the last row, to show the selection stops at rows - 1.
  for (std::size_t i = 0; i < rows + 3; ++i) h.frame(keys_with([](FrameKeys& k) { k.down = 1; }));
  EXPECT_EQ(h.app->selected_row, rows - 1) << "ArrowDown on the last row stays";
  // Escape clears the query, and the tree comes back in the same frame.
  h.frame(keys_with([](FrameKeys& k) { k.escape = true; }));
  EXPECT_EQ(h.app->search_text, "");
  EXPECT_NE(h.recorder.find("Overview \xC2\xB7 76 capabilities"), nullptr) << "the tree in the same frame";
}

// The relative luminance of an sRGB colour, and the contrast of two.
double luminance(Rgba c) {
  // Linearises one channel, with a linear segment below 0.04045. For example, 255 gives 1, so
  // white has luminance 1.
  auto linear = [](std::uint8_t v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}
// Compares the lighter colour against the darker; white against black gives (1 + 0.05) / (0 +
// 0.05) = 21.
double contrast(Rgba a, Rgba b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// Shifts each channel down to the low byte, which the cast to uint8_t keeps, at the channel
// positions ImGui uses.
Rgba colour_of(ImU32 c) {
  return {static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
          static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_A_SHIFT)};
}
// `top` over the opaque `below` as ImGui blends it (straight alpha).
Rgba over(Rgba top, Rgba below) {
  const double a = top.a / 255.0;
  // Rounds the blended channel to the nearest integer; 255 at half alpha over 0 gives
  // lround(127.5) = 128.
  auto mix = [a](std::uint8_t t, std::uint8_t b) { return static_cast<std::uint8_t>(std::lround(t * a + b * (1 - a))); };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), 255};
}

TEST(SidePanelTest, TheSelectedRowStandsOutInBothThemes) {
  // Computed from the theme's colours as drawn over the panel: the outline
  // at least 3:1 against the panel (a visible boundary), the title at least
  // 4.5:1 on the fill, and the fill the accent at the highlight's strength.
  for (const bool dark : {true, false}) {
    HeadlessApp h({std::nullopt, std::string(dark ? "dark" : "light"), std::nullopt});
    const Palette& p = palette(dark);
    h.app->search_text = "circle";
    // Selects the second row, so rows 0 and 2 onwards must draw no fill and no outline.
    h.app->selected_row = 1;
    h.frame();
    std::vector<const KitText*> rows;
    for (const KitText& t : h.recorder.texts) {
      // Result rows are recorded as Card entries whose text is "row".
      if (t.kind == KitTextKind::Card && t.text == "row") rows.push_back(&t);
    }
    ASSERT_GT(rows.size(), 2u) << dark;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Rgba fill = colour_of(rows[i]->colour), stroke = colour_of(rows[i]->stroke);
      if (i != 1) {
        EXPECT_EQ(fill.a, 0) << dark << " row " << i;
        EXPECT_EQ(stroke.a, 0) << dark << " row " << i;
        continue;
      }
      // The fill is composited over the panel colour as ImGui draws it, before any contrast is
      // measured.
      const Rgba shown = over(fill, p.panel);
      EXPECT_GE(contrast(over(stroke, p.panel), p.panel), 3.0) << dark;
      EXPECT_GE(contrast(p.text, shown), 4.5) << dark;
      // The composited fill must equal the panel moved towards the accent by 0.22 in dark or 0.1
      // in light, within 1.5 for rounding.
      const double strength = dark ? 0.22 : 0.1;
      EXPECT_NEAR(shown.r, p.panel.r + (p.accent.r - p.panel.r) * strength, 1.5) << dark;
      EXPECT_NEAR(shown.g, p.panel.g + (p.accent.g - p.panel.g) * strength, 1.5) << dark;
      EXPECT_NEAR(shown.b, p.panel.b + (p.accent.b - p.panel.b) * strength, 1.5) << dark;
    }
  }
}

TEST(SidePanelTest, LongTitlesAreCutAtAWordWithTheWholeTitleAsTheirTooltip) {
  // Opening a capability from Computational geometry expands that topic, so its titles are listed.
  HeadlessApp h({"geometry/convex_polygon_intersection", std::nullopt, std::nullopt});
  // A narrow display forces the longer titles to be cut.
  ImGui::GetIO().DisplaySize = ImVec2(760.0f, 520.0f);
  h.frame();
  h.frame();
  const IndexTopic* topic = nullptr;
  for (const IndexTopic& t : built_in_index().front().topics) {
    if (t.name == "Computational geometry") topic = &t;
  }
  ASSERT_NE(topic, nullptr);
  std::vector<const KitText*> items;
  for (const KitText& t : h.recorder.texts) {
    if (t.kind == KitTextKind::Selectable) items.push_back(&t);
  }
  ASSERT_EQ(items.size(), topic->caps.size()) << "the topic of the open page, opened";
  const ImGuiWindow* list = nullptr;
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(w->Name).find("search_results") != std::string_view::npos) list = w;
  }
  ASSERT_NE(list, nullptr);
  const std::string ellipsis = "\xE2\x80\xA6";
  int cut = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& title = topic->caps[i].title;
    const std::string& shown = items[i]->text;
    // Each shown title, measured at the side panel's proportional 13.5 size, must end inside the
    // list's clip rectangle.
    EXPECT_LE(items[i]->min.x + text_width(shown, {FontFamily::Proportional, 13.5f}), list->InnerClipRect.Max.x)
        << shown;
    // The tooltip, when there is one, is the next recorded entry; the bound check keeps the lookup
    // inside the vector.
    const KitText* tip = items[i] + 1 < h.recorder.texts.data() + h.recorder.texts.size() ? items[i] + 1 : nullptr;
    const bool has_tip = tip != nullptr && tip->kind == KitTextKind::Tooltip;
    if (shown == title) {
      EXPECT_FALSE(has_tip) << title;
      continue;
    }
    ++cut;
    ASSERT_TRUE(shown.ends_with(ellipsis)) << shown;
    // The head is what remains once the ellipsis bytes are removed from the end.
    const std::string head = shown.substr(0, shown.size() - ellipsis.size());
    ASSERT_TRUE(title.starts_with(head)) << shown;
    // The title must have a space right after the head, so no word is split.
    EXPECT_EQ(title[head.size()], ' ') << shown << ": cut at a word";
    ASSERT_TRUE(has_tip) << shown;
    EXPECT_EQ(tip->text, title);
  }
  EXPECT_GE(cut, 3) << "the intersection, Delaunay and farthest-pair titles are too long at 760";
  EXPECT_NE(h.recorder.find("Area of the intersection of two convex" + ellipsis, KitTextKind::Selectable), nullptr);
}

TEST(SidePanelTest, NothingMatchesAndBlankQueries) {
  HeadlessApp h;
  h.app->search_text = "zzzqqqxxy";
  h.frame();
  // A query that matches nothing shows a hint instead of results.
  EXPECT_NE(h.recorder.find("Nothing matches. Try fewer or shorter words."), nullptr);
  h.app->search_text = "   ";
  h.frame();
  // A query of spaces alone counts as no query, so the tree shows instead of the hint.
  EXPECT_EQ(h.recorder.find("Nothing matches. Try fewer or shorter words."), nullptr);
  EXPECT_NE(h.recorder.find("Overview \xC2\xB7 76 capabilities"), nullptr);
}

TEST(TopBarTest, AskIsEnabledOnlyForAQuestionAndAboutSaysWhatItCarries) {
  HeadlessApp h;
  // A question of spaces alone leaves Ask disabled.
  h.app->ask_text = "   ";
  h.frame();
  const KitText* ask = h.recorder.find("Ask");
  ASSERT_NE(ask, nullptr);
  EXPECT_FALSE(ask->enabled);
  EXPECT_NE(h.recorder.find("\xE2\x98\x80 Light"), nullptr) << "the dark theme offers light";
  h.app->ask_text = "area of a circle";
  // Opening About in the same frame lets its lines be found in the recorder.
  h.app->about_open = true;
  h.frame();
  EXPECT_TRUE(h.recorder.find("Ask")->enabled);
  EXPECT_NE(h.recorder.find("MERIDO Geometry"), nullptr);
  EXPECT_NE(h.recorder.find("Version 1.2.0"), nullptr);
  // Only the start of the catalogue line is matched.
  EXPECT_NE(h.recorder.find_prefix("76 capabilities in 13 topics (model version 1.0.3)."), nullptr);
  EXPECT_EQ(about_title(), "About MERIDO Geometry");
}

// The vertices drawn inside `item` in one of the colours.
int vertices_in(const KitText& item, std::initializer_list<ImU32> colours) {
  int count = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  // Scans every vertex of every draw list from the last frame. It counts those inside the item's
  // box, bounds included, whose colour matches one of the given colours exactly.
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.pos.x < item.min.x || v.pos.x > item.max.x || v.pos.y < item.min.y || v.pos.y > item.max.y) continue;
      if (std::find(colours.begin(), colours.end(), v.col) != colours.end()) ++count;
    }
  }
  return count;
}

TEST(TopBarTest, TheProductNameHasNoFillUnderThePointerOrPressed) {
  HeadlessApp h;
  h.frame();
  const KitText* brand = h.recorder.find("MERIDO", KitTextKind::Button);
  ASSERT_NE(brand, nullptr);
  // A copy, so the bounds stay those of this frame while later frames record again.
  const KitText at = *brand;
  // The theme's button fills at rest, hovered and active; none of them may be drawn under the
  // product name.
  const ImU32 fills[] = {ImGui::GetColorU32(ImGuiCol_Button), ImGui::GetColorU32(ImGuiCol_ButtonHovered),
                         ImGui::GetColorU32(ImGuiCol_ButtonActive)};
  const auto no_fill = [&](const char* state) {
    EXPECT_EQ(vertices_in(at, {fills[0], fills[1], fills[2]}), 0) << state;
    EXPECT_GT(vertices_in(at, {palette(true).accent.u32()}), 0) << state << ": the name itself shows";
  };
  no_fill("at rest");
  ImGuiIO& io = ImGui::GetIO();
  // Moves the pointer to the centre of the name. Two frames let ImGui register the hover.
  io.MousePos = ImVec2((at.min.x + at.max.x) * 0.5f, (at.min.y + at.max.y) * 0.5f);
  h.frame();
  h.frame();
  EXPECT_NE(ImGui::GetCurrentContext()->HoveredIdPreviousFrame, 0u) << "the name is under the pointer";
  no_fill("hovered");
  // The button stays held over two frames, to check the pressed look.
  io.MouseDown[0] = true;
  h.frame();
  h.frame();
  no_fill("pressed");
  // The other buttons keep the theme's fill: the test sees fills where they are.
  const KitText about = *h.recorder.find("About", KitTextKind::Button);
  // The About button does draw the rest fill, so a zero count under the name is not a blind spot
  // of vertices_in.
  EXPECT_GT(vertices_in(about, {fills[0]}), 0);
  io.MouseDown[0] = false;
  h.frame();
  // Releasing the mouse clicks the name, and the app stays on Home.
  EXPECT_TRUE(std::holds_alternative<HomePage>(h.app->page));
}

TEST(TopBarTest, TheAboutWindowFitsItsText) {
  HeadlessApp h;
  h.app->about_open = true;
  for (int i = 0; i < 4; ++i) h.frame();
  // The "###about" suffix makes ImGui key the window on "about", whatever its visible title.
  const ImGuiWindow* about = ImGui::FindWindowByName((about_title() + "###about").c_str());
  ASSERT_NE(about, nullptr);
  EXPECT_FALSE(about->ScrollbarY) << "the window is fitted to its text";
  EXPECT_EQ(about->Size.x, 420.0f);
  // The window must be at least as tall as its title bar, content and top and bottom padding.
  EXPECT_GE(about->Size.y, about->TitleBarHeight() + about->ContentSize.y + 2.0f * about->WindowPadding.y);
}

TEST(TopBarTest, CatalogueLineForNoneOrSeveralModels) {
  EXPECT_EQ(catalogue_line({}), "0 models, 0 capabilities.");
  std::vector<IndexModel> two(2);
  two[0].topics.resize(1);
  two[0].topics[0].caps.resize(1200);
  two[1].topics.resize(1);
  two[1].topics[0].caps.resize(34);
  // 1200 and 34 capabilities add up to 1,234, grouped with a comma.
  EXPECT_EQ(catalogue_line(two), "2 models, 1,234 capabilities.");
}

TEST(TopBarTest, GroupThousands) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"}, {100, "100"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {1000000, "1,000,000"},
      {18446744073709551615ull, "18,446,744,073,709,551,615"},
  };
  // The largest 64-bit value is included, so grouping is checked across every digit group.
  for (const auto& [count, text] : cases) EXPECT_EQ(group_thousands(count), text) << count;
}

TEST(TopBarTest, AQuestionOfManyLinesShowsOnTheOneLineOfTheAskBox) {
  // From the command line and set from outside alike: line breaks become
  // spaces, and the box draws nothing below its frame.
  HeadlessApp h({std::nullopt, std::nullopt, std::string(kTwelveLines)});
  // The question given at start-up was read as given, line breaks included.
  EXPECT_TRUE(h.app->reading.has_value()) << "the question was asked as given";
  h.frame();
  std::string one = kTwelveLines;
  // In the ask box each newline becomes one space.
  std::replace(one.begin(), one.end(), '\n', ' ');
  EXPECT_EQ(h.app->ask_text, one);
  // Each of the three break spellings in the list must become a single space, both in the box and
  // in ask_text.
  for (const char* text : {"two\r\nlines", "two\rlines", "two\xE2\x80\xA8lines"}) {
    h.app->ask_text = text;
    h.frame();
    const std::vector<const KitText*> boxes = text_boxes(h.recorder);
    ASSERT_FALSE(boxes.empty());
    const KitText& ask = *boxes.front();
    EXPECT_EQ(ask.text, "two lines");
    EXPECT_EQ(h.app->ask_text, "two lines");
    // The box's drawn ink may go at most 1 pixel past its frame.
    EXPECT_LE(ask.ink_max.y, ask.max.y + 1.0f) << "nothing under the box's edge";
  }
}

// Ctrl+V in the focused box, as ImGui reads the keys: one frame with V held.
void paste(HeadlessApp& h) {
  ImGuiIO& io = ImGui::GetIO();
  // Maps ImGuiKey_V to the KeysDown slot 'V', so ImGui reads Ctrl+V from the raw key array.
  constexpr int kV = 'V';
  io.KeyMap[ImGuiKey_V] = kV;
  io.KeyCtrl = true;
  io.KeysDown[kV] = true;
  // One frame with V and Ctrl held, then one frame with both released, so the paste happens once.
  h.frame();
  io.KeysDown[kV] = false;
  io.KeyCtrl = false;
  h.frame();
}

TEST(TopBarTest, APastedTextKeepsEachLineBreakAsOneSpace) {
  // ImGui drops the control characters of a paste into a one-line box; the
  // clipboard hands it the text with its breaks as spaces instead.
  const std::pair<const char*, const char*> cases[] = {
      {"circle\r\nwith radius 3?\r\nPlease", "circle with radius 3? Please"},
      {"circle\nwith radius 3?\nPlease", "circle with radius 3? Please"},
      {"circle\rwith radius 3?\rPlease", "circle with radius 3? Please"},
      {"two\n\nbreaks", "two  breaks"},
  };
  for (const auto& [pasted, shown] : cases) {
    HeadlessApp h;
    h.frame();
    // Two Tabs from nothing focused reach the ask box, the second stop.
    press_tab(h, 1);  // the product name,
    press_tab(h, 1);  // then the ask box
    ASSERT_TRUE(text_boxes(h.recorder).front()->active) << pasted;
    ImGui::SetClipboardText(pasted);
    paste(h);
    EXPECT_EQ(h.app->ask_text, shown) << pasted;
    // The search box pastes through the same clipboard.
    h.focus_search();
    paste(h);
    EXPECT_EQ(h.app->search_text, shown) << pasted;
  }
  // What the pasted question is read as: the circle, not a cap of "circlewith".
  HeadlessApp h;
  h.frame();
  press_tab(h, 1);
  press_tab(h, 1);
  ImGui::SetClipboardText("What is the area of a circle\r\nwith radius 3?\nPlease show the steps.");
  paste(h);
  // Breaks turned into spaces keep "circle" and "with" apart, so the question is read as
  // circle_measures.
  ask_in_words(*h.app, h.ui);
  ASSERT_NE(capability_page(*h.app), nullptr);
  EXPECT_EQ(capability_page(*h.app)->key, "circle_measures");
  // Copying still reaches the clipboard unchanged.
  ImGui::SetClipboardText("a\nb");
  EXPECT_STREQ(ImGui::GetClipboardText(), "a b");
}

TEST(TopBarTest, AskingABlankQuestionDoesNothing) {
  HeadlessApp h;
  h.app->ask_text = " \t ";
  // A question of blanks and a tab is not read, and no note is left.
  ask_in_words(*h.app, h.ui);
  EXPECT_FALSE(h.app->not_read.has_value());
  EXPECT_FALSE(h.app->reading.has_value());
}

}  // namespace
}  // namespace merido
