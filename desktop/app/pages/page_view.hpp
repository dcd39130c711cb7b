// The central page: the content column, the model page with its topic cards,
// and the capability page with its cards in their fixed order.
//
// A page draws its content only and never computes while it is drawn: the
// form, the banner and the reading note raise requests (compute, restore the
// worked example, open a capability, open another reading) that the page
// carries out after its last card, so a frame never changes the page under
// the cards still being drawn. Every text and count is read from the index,
// the descriptor and the page in place. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/ui/app.hpp"
#include "desktop/ui/frame_keys.hpp"

namespace merido {

// The column: min(w − 14, 1180) wide, centred by its left margin.
struct ColumnLayout {
  float width;
  float margin;
};
ColumnLayout column_layout(float available);

// Columns of the model page's topic cards: floor(w / 360) within 1..3.
int model_columns(float available);

// How `count` items fill rows of `columns`: the row sizes, the last row
// holding the rest.
std::vector<std::size_t> group_sizes(std::size_t count, int columns);

// What the cards of a capability page ask for, carried out after drawing.
struct PageRequests {
  bool compute = false;
  bool restore = false;
  std::optional<PageRef> chosen_reading;  // another reading of the question
  std::optional<std::string> focus;       // the input to focus, taken from the App
};

// Every field back to its worked example, and the target too.
void restore_example(CapabilityForm& form);

// The central page inside its scroll area: the column and the page in it.
void page_column(App& app, const Palette& palette, UiContext& ui, const FrameKeys& keys);

void page_view(App& app, const Palette& palette, UiContext& ui, const FrameKeys& keys);
void model_page(App& app, UiContext& ui, const Palette& palette, std::string_view model_id);

}  // namespace merido
