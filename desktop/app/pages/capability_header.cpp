/*
 * Draws the top card of a capability page and the figure cards that close it, with small sizing
 * and text helpers kept apart from the drawing. capability_header writes the eyebrow and title.
 * When a descriptor is given, it then draws the formula in an inset card, the purpose and each
 * condition. figures_section splits the figures into rows with group_sizes and draws each figure
 * in its own card. Everything draws into the current ImGui window and pushes IDs per row and per
 * item so that repeated widgets stay distinct.
 */
#include "desktop/app/pages/capability_header.hpp"

#include <algorithm>
#include <cstdint>

#include "desktop/math/formula_tree.hpp"
#include "desktop/math/formula_view.hpp"
#include "desktop/app/pages/page_view.hpp"

namespace merido {

namespace {

constexpr TextSize kCaptionStyle{FontFamily::Bold, 11.5f};

void figure_card(const ShownFigure& figure, const Palette& palette) {
  label(figure.image.title, {FontFamily::Bold, 15.0f}, palette.text.u32());
  // A figure without a texture still gets its title and caption, with a notice in the bad colour
  // where the image would be.
  if (!figure.texture) {
    label("This figure could not be drawn.", kBodyStyle, palette.bad.u32());
  } else {
    const ImVec2 size = figure_size(ImGui::GetContentRegionAvail().x, figure.texture.width(), figure.texture.height());
    // The handle is widened to uintptr_t before it is reinterpreted as ImTextureID.
    const auto id = static_cast<std::uintptr_t>(figure.texture.handle());
    ImGui::Image(reinterpret_cast<ImTextureID>(id), size);
  }
  if (!figure.image.caption.empty()) label(figure.image.caption, kBodyStyle, palette.muted.u32());
}

}  // namespace

std::string eyebrow_text(std::string_view model_id, std::string_view topic) {
  const IndexModel* model = find_index_model(model_id);
  // An id the index does not know still labels the page, because the id itself is used as the
  // name.
  const std::string name = model != nullptr ? model->display : std::string(model_id);
  return upper_case(name + " \xC2\xB7 " + std::string(topic));
}

ImVec2 figure_size(float available, std::uint32_t pixel_width, std::uint32_t pixel_height) {
  // A zero pixel width would divide by zero below, so such a figure takes no space.
  if (pixel_width == 0) return ImVec2(0.0f, 0.0f);
  // Example: 1000 by 500 pixels in a 600-point column gives min(600, 800) = 600 wide and 300 high;
  // in a 1000-point column it gives 800 by 400.
  const float width = std::min(available, 0.8f * static_cast<float>(pixel_width));
  return ImVec2(width, width * static_cast<float>(pixel_height) / static_cast<float>(pixel_width));
}

int figure_columns(float available) { return available >= 900.0f ? 2 : 1; }

const JsonValue* condition_tree(const CapData& cap, std::size_t index) {
  // An index past the end of cond_math, an absent entry or a JSON null all fall back to the
  // condition's plain text.
  if (index >= cap.cond_math.size() || !cap.cond_math[index] || cap.cond_math[index]->is_null()) return nullptr;
  // A tree that check_formula rejects is dropped too, so formula_frame only ever receives trees
  // that passed the check.
  return check_formula(*cap.cond_math[index]).has_value() ? &*cap.cond_math[index] : nullptr;
}

void capability_header(std::string_view model_id, const CapData* cap_data, std::string_view title,
                       std::string_view topic, const Palette& palette, const FontFamilies& fonts) {
  label(eyebrow_text(model_id, topic), kCaptionStyle, palette.muted.u32());
  label(title, {FontFamily::Bold, 24.0f}, palette.text.u32());
  // Without a descriptor the header stops at the eyebrow and title.
  if (cap_data == nullptr) return;
  // The inset box appears when there is equation text or a math tree; formula_widget receives the
  // whole descriptor.
  if (!cap_data->eq.empty() || cap_data->math) {
    vgap(4.0f);
    Card box("formula", palette, ImVec2(14.0f, 10.0f), 8.0f, palette.inset, palette.border);
    formula_widget(fonts, *cap_data, palette.text.u32());
  }
  if (!cap_data->purpose.empty()) {
    vgap(4.0f);
    label(cap_data->purpose);
  }
  if (!cap_data->conditions.empty()) {
    vgap(4.0f);
    caption_label("Holds when", palette.muted.u32());
    for (std::size_t i = 0; i < cap_data->conditions.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));  // a condition too wide for the column scrolls on its own
      formula_frame(fonts, palette.text.u32(), palette.accent.u32(), condition_tree(*cap_data, i),
                    cap_data->conditions[i]);
      ImGui::PopID();
    }
  }
}

void figures_section(std::span<const ShownFigure> figures, const Palette& palette) {
  caption_label("Figures for these inputs", palette.muted.u32());
  // The column count is read once from the width at the start of the section, so every row in this
  // frame uses the same count.
  const int n = figure_columns(ImGui::GetContentRegionAvail().x);
  std::size_t first = 0;
  for (const std::size_t size : group_sizes(figures.size(), n)) {
    // Each row is pushed under its first index and each card under its own index, which keeps
    // widget IDs unique across rows.
    ImGui::PushID(static_cast<int>(first));
    {
      Columns row("figure_row", n);
      for (std::size_t i = first; i < first + size; ++i) {
        row.next();
        ImGui::PushID(static_cast<int>(i));
        {
          Card card("figure_card", palette);
          figure_card(figures[i], palette);
        }
        ImGui::PopID();
      }
    }
    ImGui::PopID();
    vgap(8.0f);
    first += size;
  }
}

}  // namespace merido
