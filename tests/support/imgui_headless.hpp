// A window-less ImGui context for tests: no ini or log file, the atlas built
// on the CPU, and one page window of a chosen width per frame.
#pragma once

#include <imgui.h>

namespace merido::formula_test {

class HeadlessImGui {
 public:
  // With ImGui's default font; a test that installs the formula fonts does so
  // on atlas() before the first frame.
  HeadlessImGui() : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1200.0f, 900.0f);
    io.DeltaTime = 1.0f / 60.0f;
  }
  ~HeadlessImGui() { ImGui::DestroyContext(context_); }
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  ImFontAtlas& atlas() { return *ImGui::GetIO().Fonts; }

  // One frame with a borderless window at (kLeft, kTop) whose content is
  // `content_width` wide (window padding 8 on each side); `body` runs inside.
  template <class Body>
  void frame(float content_width, Body&& body) {
    ImGuiIO& io = ImGui::GetIO();
    if (!io.Fonts->IsBuilt()) {
      unsigned char* pixels = nullptr;
      int w = 0, h = 0;
      io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(kLeft - 8.0f, kTop - 8.0f));
    ImGui::SetNextWindowSize(ImVec2(content_width + 16.0f, 800.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    body();
    ImGui::End();
    ImGui::Render();
  }

  static constexpr float kLeft = 40.0f;  // where the window's content starts
  static constexpr float kTop = 30.0f;

 private:
  ImGuiContext* context_;
};

}  // namespace merido::formula_test
