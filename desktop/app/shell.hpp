// The window shell: one SDL2 window with an OpenGL 3.0 context, Dear ImGui
// over it, and the frame loop.
//
// Start-up: the font atlas, which needs no window, is built on a thread of
// its own (with the RGBA pixels that the OpenGL backend uploads) while the
// display, the window and its context come up. The window stays hidden until
// its first frame has been drawn, the frame that uploads the atlas and
// compiles the shaders; it is shown then, and the next frame, drawn at once,
// is the first one seen, so the window is never seen black.
//
// The shell writes nothing: ImGui keeps no ini or log file, Mesa's shader
// cache is switched off in the process before the context exists, and the
// fonts are the program's own bytes. The video driver is the one that
// SDL_VIDEODRIVER names, else X11, then Wayland. The loop sleeps in
// SDL_WaitEventTimeout and draws a few frames after every event, and every
// frame while the frame callback says it is animating (a page is busy); a job
// wakes it through `UiContext::repaint`, which may be called from any thread.
//
// Keys: ImGui 1.86 has no queue of key events, so the pump fills `FrameKeys`
// for each frame, keeps Ctrl+K and Ctrl+Enter from ImGui, and holds back to
// the next frame a key release whose press came in the same batch (else ImGui
// would never see the key down) and every event from a second key press on
// (else the order of the two is lost). A key's auto-repeat is no Enter press.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include <SDL2/SDL.h>

#include "desktop/app/frame.hpp"
#include "desktop/ui/app.hpp"

namespace merido {

struct WindowOptions {
  std::string title;
  std::string app_id;
  int width = 1320;
  int height = 860;
  int min_width = 760;
  int min_height = 520;
  std::span<const unsigned char> icon_png;  // empty: no icon
  // Installs the fonts into an atlas that belongs to no ImGui context yet; it
  // runs off the main thread, before the context exists. The creator finds
  // the families in `UiContext::fonts`, with `fonts_installed` set. Empty:
  // the creator installs the fonts itself.
  std::function<Result<FontFamilies, ErrorText>(ImFontAtlas&)> install_fonts;
};

// Where the window opens on a screen whose usable area (without panels and
// docks) is `usable`: at its own size where the area holds it, else as large
// as the area, never below the minimum size; centred in the area, and at the
// area's top left corner where even the minimum does not fit, so that the
// top bar is on the screen.
SDL_Rect opening_rect(const WindowOptions& options, const SDL_Rect& usable);

// One frame of the application; returns whether it animates (draw again
// without waiting for an event).
using FrameFn = std::function<bool(const FrameKeys&)>;
// Called once when the window and ImGui exist; gives the frame function.
using Creator = std::function<Result<FrameFn, ErrorText>(UiContext&)>;

// Opens the window and runs the loop until it is closed. None when it ran;
// the error text when the window could not be opened.
std::optional<std::string> run_shell(const WindowOptions& options, const Creator& creator);

// What the pump makes of one batch of events: the keys record, the events
// that ImGui sees now, the events held back for the next batch, and the
// modifiers that go with the keys ImGui sees now (those of the last key event
// among them; none without one).
//
// ImGui 1.86 keeps only which keys are down and which modifiers are held when
// the frame starts, so a press and any release after it in the same batch
// would be seen as never having overlapped: a release that follows the
// batch's key press waits for the next batch (Ctrl+A may come as Ctrl down,
// A down, Ctrl up, A up).
struct KeyBatch {
  FrameKeys keys;
  std::vector<SDL_Event> for_imgui;
  std::vector<SDL_Event> deferred;
  std::optional<Uint16> modifiers;
};
KeyBatch sort_key_events(std::span<const SDL_Event> events);

}  // namespace merido
