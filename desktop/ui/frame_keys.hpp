// The keys of one frame, as the window's event pump sorts them for the frame.
//
// ImGui 1.86 keeps no queue of key events and has no K key, so the pump
// writes what a frame needs into `FrameKeys`: every part of the window reads
// the keys from there. Ctrl+K, Ctrl+Enter and Tab are consumed by the frame
// (the pump withholds them from ImGui, whose own Tab stays inside one
// window); the other keys reach ImGui too.
#pragma once

namespace merido {

struct FrameKeys {
  bool ctrl_k = false;
  bool ctrl_enter = false;
  int enter = 0;  // presses of Enter with any modifiers; repeats are no presses
  int up = 0;
  int down = 0;
  bool escape = false;
  int tab = 0;  // +1 for Tab, -1 for Shift+Tab (a held key repeats)
  int space = 0;  // presses of Space without Ctrl, Alt or Super; repeats are no presses
  // The keys that scroll the page while no text box holds the focus (a held
  // key repeats).
  int page_up = 0;
  int page_down = 0;
  bool home = false;
  bool end = false;
};

}  // namespace merido
