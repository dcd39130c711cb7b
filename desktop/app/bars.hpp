// The top bar with the About window, and the side panel.
//
// The top bar leads home, asks in words, opens About and switches the theme;
// the side panel searches the model's capabilities as the user types (arrows
// choose a row, Enter opens it, Escape clears the query) or lists the model
// as a tree of topics. Both act on the App at once: opening a capability
// starts its compute job. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/app/frame.hpp"
#include "desktop/ui/app.hpp"

namespace merido {

void top_panel(App& app, UiContext& ui, const Palette& palette, const FrameKeys& keys);
void about_window(const Palette& palette);

// The About window's title, "About MERIDO Geometry".
std::string about_title();
// The catalogue line of the About window for the index as read.
std::string catalogue_line(std::span<const IndexModel> index);
// The decimal text with a comma before every group of three digits.
std::string group_thousands(std::uint64_t count);

void search_panel(App& app, UiContext& ui, const Palette& palette, const FrameKeys& keys);

// The highlight of the selected search row: a translucent accent, its
// channels premultiplied by its alpha.
Rgba row_highlight(const Palette& palette, bool dark);

}  // namespace merido
