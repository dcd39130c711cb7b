// One frame of the window: take the jobs' results, choose the palette,
// handle the global keys (desktop/ui/frame_keys.hpp), then draw the top bar,
// the side panel, the central page and the About window, in that order.
// The frame never waits and never asks for a repaint of its own.
#pragma once

#include "desktop/ui/app.hpp"
#include "desktop/ui/frame_keys.hpp"

namespace merido {

// The heights and widths of the three panels.
inline constexpr float kTopBarHeight = 44.0f;  // margins 9 + a 26-point row
inline constexpr float kSidePanelWidth = 330.0f;
inline constexpr float kSidePanelMin = 250.0f;
inline constexpr float kSidePanelMax = 560.0f;

void frame_update(App& app, UiContext& ui, const FrameKeys& keys);

}  // namespace merido
