// The App in a window-less ImGui context: the fonts and theme installed by
// create_app, frames of the window's size, textures and jobs that only
// record. A test runs a job body itself when it wants its result.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "desktop/app/frame.hpp"
#include "desktop/ui/app.hpp"
#include "desktop/ui/ui_kit.hpp"
#include "tests/support/fake_textures.hpp"

namespace merido::app_test {

class HeadlessApp {
 public:
  struct Args {
    std::optional<std::string> open, theme, ask;
  };

  explicit HeadlessApp(const Args& args = {}) : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1320.0f, 860.0f);
    io.DeltaTime = 1.0f / 60.0f;
    // What the window's event pump hands ImGui besides the keys record.
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    io.KeyMap[ImGuiKey_Escape] = kEscape;
    ui.textures = &textures;
    ui.repaint = [this] { repaints += 1; };
    ui.launch = [this](std::function<void()> body) {
      jobs.push_back(std::move(body));
      return true;
    };
    ui.warm_up = false;
    auto created = create_app(args.open, args.theme, args.ask, ui);
    if (created.is_error()) ADD_FAILURE() << created.release_error().text;
    if (!created.is_error()) app = created.release_value();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~HeadlessApp() {
    set_text_recorder(nullptr);
    app.reset();
    set_kit_fonts(nullptr);
    ImGui::DestroyContext(context_);
  }
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  // One frame with these keys (Enter and Escape held down in it, as ImGui
  // sees them); the recorder holds what it drew.
  void frame(const FrameKeys& keys = {}) {
    recorder.texts.clear();
    set_text_recorder(&recorder);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[kEnter] = keys.enter > 0;
    io.KeysDown[kEscape] = keys.escape;
    ImGui::NewFrame();
    frame_update(*app, ui, keys);
    ImGui::Render();
    set_text_recorder(nullptr);
  }

  // Clicks the middle of what the last frame drew with this text and kind:
  // a frame with the button pressed, then one with it released.
  void click(std::string_view text, KitTextKind kind) {
    const KitText* target = recorder.find(text, kind);
    if (target == nullptr) {
      ADD_FAILURE() << "nothing to click: " << text;
      return;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((target->min.x + target->max.x) * 0.5f, (target->min.y + target->max.y) * 0.5f);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
  }

  // Runs the recorded job bodies (in order) and forgets them.
  void run_jobs() {
    std::vector<std::function<void()>> waiting = std::move(jobs);
    jobs.clear();
    for (auto& job : waiting) job();
  }

  bool text_input_focused() const { return ImGui::GetIO().WantTextInput; }

  // Ctrl+K and the two frames after which ImGui reports the box focused.
  void focus_search() {
    frame();  // the panels exist from their first frame on
    FrameKeys keys;
    keys.ctrl_k = true;
    frame(keys);
    frame();
    frame();
  }

  FakeTextures textures;
  UiContext ui;
  std::unique_ptr<App> app;
  TextRecorder recorder;
  std::vector<std::function<void()>> jobs;
  int repaints = 0;

 private:
  static constexpr int kEnter = 13;
  static constexpr int kEscape = 27;
  ImGuiContext* context_;
};

// The stops of the keyboard focus as the last frame drew them: the text
// boxes, the enabled buttons, the links, the selectable lines and the topic
// headers.
inline std::vector<const KitText*> focus_stops(const TextRecorder& recorder) {
  std::vector<const KitText*> stops;
  for (const KitText& t : recorder.texts) {
    if (t.kind == KitTextKind::TextBox || (t.kind == KitTextKind::Button && t.enabled) ||
        t.kind == KitTextKind::Link || t.kind == KitTextKind::Selectable || t.kind == KitTextKind::Header) {
      stops.push_back(&t);
    }
  }
  return stops;
}

// The stop that holds the focus, by its place in `order`; -1 for none.
inline int focused_stop(const TextRecorder& recorder, const std::vector<ImGuiID>& order) {
  for (const KitText* stop : focus_stops(recorder)) {
    if (stop->active) return static_cast<int>(std::find(order.begin(), order.end(), stop->id) - order.begin());
  }
  return -1;
}

// Tab (or Shift+Tab) and the frame after it, in which a box holds the focus.
inline void press_tab(HeadlessApp& h, int step) {
  FrameKeys keys;
  keys.tab = step;
  h.frame(keys);
  h.frame();
}

// Enter or Space in one frame, Enter held as ImGui sees it.
inline void press(HeadlessApp& h, bool space) {
  FrameKeys keys;
  if (space) {
    keys.space = 1;
  } else {
    keys.enter = 1;
  }
  h.frame(keys);
  h.frame();
}

// Tab until the stop with this text and kind holds the focus.
inline void tab_to(HeadlessApp& h, std::string_view text, KitTextKind kind) {
  for (int i = 0; i < 200; ++i) {
    press_tab(h, 1);
    const KitText* stop = h.recorder.find(text, kind);
    if (stop != nullptr && stop->active) return;
  }
  ADD_FAILURE() << "Tab never reaches " << text;
}

}  // namespace merido::app_test
