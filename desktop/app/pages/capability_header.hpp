// The capability header card (eyebrow, title, the formula in its inset box,
// the purpose and the conditions, each typeset when the descriptor has a
// well-formed tree for it) and the figure cards that close the page.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "desktop/ui/app.hpp"

namespace merido {

// "{display} · {topic}" upper-cased; the model id stands in for a model the
// index lacks.
std::string eyebrow_text(std::string_view model_id, std::string_view topic);

// A figure shown min(w, 0.8 × pixel width) wide, its proportions kept.
ImVec2 figure_size(float available, std::uint32_t pixel_width, std::uint32_t pixel_height);
// Figure cards a row: 2 from 900 points on, else 1.
int figure_columns(float available);

// The typeset form of condition `index`: its `cond_math` entry when there
// is one, it is not null and the tree check accepts it; else null, and the
// condition shows as its text.
const JsonValue* condition_tree(const CapData& cap, std::size_t index);

void capability_header(std::string_view model_id, const CapData* cap_data, std::string_view title,
                       std::string_view topic, const Palette& palette, const FontFamilies& fonts);

// The caption and the rows of figure cards.
void figures_section(std::span<const ShownFigure> figures, const Palette& palette);

}  // namespace merido
