#include "desktop/app/frame.hpp"

#include <algorithm>
#include <cmath>

#include "desktop/app/bars.hpp"
#include "desktop/app/pages/page_view.hpp"

namespace merido {

namespace {

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

// A panel window: fill, stroke (none when transparent) and inner margin.
bool begin_panel(const char* id, ImVec2 pos, ImVec2 size, Rgba fill, Rgba stroke, ImVec2 margin,
                 ImGuiWindowFlags flags) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size, flags & ImGuiWindowFlags_NoResize ? ImGuiCond_Always : ImGuiCond_Once);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.u32());
  ImGui::PushStyleColor(ImGuiCol_Border, stroke.u32());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, stroke.a == 0 ? 0.0f : 1.0f);
  const bool shown = ImGui::Begin(id, nullptr, kPanelFlags | flags);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  return shown;
}

// The page's scroll keys while no text box holds the focus: the arrows by a
// line, PageUp and PageDown by a view less a line, Home and End to either
// end. ImGui keeps the offset inside the page.
void scroll_keys(const FrameKeys& keys, bool typing) {
  if (typing) return;
  const float line = ImGui::GetTextLineHeightWithSpacing() * 2.0f;
  const float view = std::max(ImGui::GetWindowHeight() - line, line);
  const float step = static_cast<float>(keys.down - keys.up) * line + static_cast<float>(keys.page_down - keys.page_up) * view;
  if (keys.home) {
    ImGui::SetScrollY(0.0f);
  } else if (keys.end) {
    ImGui::SetScrollY(ImGui::GetScrollMaxY());
  } else if (step != 0.0f) {
    ImGui::SetScrollY(std::clamp(ImGui::GetScrollY() + step, 0.0f, ImGui::GetScrollMaxY()));
  }
}

void central_panel(App& app, UiContext& ui, const Palette& palette, const FrameKeys& keys, bool typing) {
  ImGui::BeginChild("central_scroll", ImVec2(0.0f, 0.0f), false);
  if (std::exchange(app.scroll_to_top, false)) ImGui::SetScrollY(0.0f);
  // A page that a key opened takes the focus at its top.
  if (std::exchange(app.focus_page_top, false)) focus_next_stop();
  scroll_keys(keys, typing);
  page_column(app, palette, ui, keys);
  ImGui::EndChild();
}

}  // namespace

void frame_update(App& app, UiContext& ui, const FrameKeys& keys) {
  // What the jobs finished.
  drain_results(app, ui);
  const Palette& p = palette(app.dark);
  // Keys. Tab and Shift+Tab: the text boxes, buttons, links and headers of
  // the top bar, the side panel and the page, in the order they are drawn,
  // or those of About while it is open; Enter and Space press the one that
  // holds the focus.
  focus_keys(keys);
  // About takes the keyboard while it is open: nothing behind it gets a key,
  // and Escape closes it.
  const FrameKeys behind = app.about_open ? FrameKeys{} : keys;
  if (app.about_open && keys.escape) app.about_open = false;
  if (behind.ctrl_k) app.focus_search = true;
  // Whether a widget holds the keyboard focus is what ImGui knew at the end
  // of the last frame: this frame's widgets have not run yet.
  const bool focused = ImGui::GetIO().WantTextInput;
  if (behind.ctrl_enter) {
    start_compute(app, ui);
  } else if (capability_page(app) != nullptr && !focused && !focus_on_stop() && behind.enter > 0) {
    start_compute(app, ui);
  }
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The top panel.
  if (begin_panel("top_panel", ImVec2(0, 0), ImVec2(display.x, kTopBarHeight), p.panel, p.border,
                  ImVec2(14.0f, 9.0f), ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar)) {
    top_panel(app, ui, p, behind);
  }
  ImGui::End();
  // The side panel, resizable at its right edge.
  const float below = std::max(display.y - kTopBarHeight, 1.0f);
  const float widest = std::max(std::min(kSidePanelMax, display.x - 1.0f), kSidePanelMin);
  ImGui::SetNextWindowSizeConstraints(ImVec2(kSidePanelMin, below), ImVec2(widest, below));
  float side_width = kSidePanelWidth;
  if (begin_panel("side_panel", ImVec2(0, kTopBarHeight), ImVec2(kSidePanelWidth, below), p.panel, p.border,
                  ImVec2(12.0f, 12.0f), ImGuiWindowFlags_NoScrollbar)) {
    side_width = ImGui::GetWindowWidth();
    search_panel(app, ui, p, behind);
  }
  ImGui::End();
  // The central panel.
  if (begin_panel("central_panel", ImVec2(side_width, kTopBarHeight),
                  ImVec2(std::max(display.x - side_width, 1.0f), below), p.background, Rgba{0, 0, 0, 0},
                  ImVec2(20.0f, 14.0f), ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar)) {
    central_panel(app, ui, p, behind, focused);
  }
  ImGui::End();
  // The About window; its close button clears the flag.
  if (app.about_open) {
    bool open = true;
    ImGui::SetNextWindowSizeConstraints(ImVec2(420.0f, 0.0f), ImVec2(420.0f, FLT_MAX));
    const std::string title = about_title() + "###about";
    // ImGui floors the height of a window fitted to its content, but not that
    // of its title bar: with a font of fractional size the content misses by
    // a fraction of a point and a scrollbar shows. The bar's padding is made
    // up to a whole height.
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const float bar = ImGui::GetFontSize() + pad.y * 2.0f;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad.x, pad.y + (std::ceil(bar) - bar) * 0.5f));
    const bool shown = ImGui::Begin(title.c_str(), &open,
                                    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleVar();
    if (shown) {
      keep_focus_here();
      if (close_button_stop()) open = false;
      about_window(p);
    }
    ImGui::End();
    app.about_open = open;
  }
}

}  // namespace merido
