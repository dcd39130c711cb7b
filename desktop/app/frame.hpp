// One frame of the window: take the jobs' results, choose the palette,
// handle the global keys, then draw the top bar, the side panel, the central
// page and the About window, in that order.
//
// ImGui 1.86 keeps no queue of key events and has no K key, so the window's
// event pump writes what a frame needs into `FrameKeys`: every part of the
// window reads the keys from there. Ctrl+K and Ctrl+Enter are consumed by the
// frame (the pump withholds them from ImGui); the other keys reach ImGui too.
// The frame never waits and never asks for a repaint of its own.
#pragma once

#include "desktop/app/app.hpp"

namespace merido {

struct FrameKeys {
  bool ctrl_k = false;
  bool ctrl_enter = false;
  int enter = 0;  // presses of Enter with any modifiers; repeats are no presses
  int up = 0;
  int down = 0;
  bool escape = false;
};

// The heights and widths of the three panels.
inline constexpr float kTopBarHeight = 44.0f;  // margins 9 + a 26-point row
inline constexpr float kSidePanelWidth = 330.0f;
inline constexpr float kSidePanelMin = 250.0f;
inline constexpr float kSidePanelMax = 560.0f;

void frame_update(App& app, UiContext& ui, const FrameKeys& keys);

// The central page inside its scroll area.
void page_column(App& app, const Palette& palette, UiContext& ui, const FrameKeys& keys);

}  // namespace merido
