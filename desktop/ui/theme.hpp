// The two colour themes of the window and the text styles of both.
//
// A palette is ten fixed colours per theme; the frame chooses one by the App's
// dark flag every frame, and `apply_theme` puts several of them into ImGui's
// style so that widgets and pages take their colours from one table. ImGui has
// one style, not one per theme: the text styles and spacing are the same in
// both, so `set_text_styles` is applied after every switch. Nothing here keeps
// state or touches a window.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <imgui.h>

#include "desktop/math/formula_fonts.hpp"

namespace merido {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
  ImU32 u32() const { return IM_COL32(r, g, b, a); }
  ImVec4 vec4() const { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
};

struct Palette {
  Rgba background;  // the central page
  Rgba panel;       // the top bar and the side panel
  Rgba card;        // cards on the pages
  Rgba border;      // 1-point strokes of panels and cards
  Rgba text;
  Rgba muted;
  Rgba accent;  // product name, About title, links, selection
  Rgba good;
  Rgba bad;
  Rgba inset;  // text entries and inset boxes
};

const Palette& palette(bool dark);

// Every channel (alpha included) times `factor`, + 0.5, clamped to 0..255 and
// truncated: the translucent accents of the selection and the search rows.
Rgba scaled(Rgba colour, float factor);

// A colour whose channels are premultiplied by its alpha (what `scaled` makes
// of an opaque colour) as the straight-alpha colour that ImGui blends: the
// colour channels divided by the alpha, rounded; so it covers a background
// with `alpha` of its opaque self. Transparent stays transparent.
Rgba unpremultiplied(Rgba colour);

// The fill of the "Compute" button, the same in both themes.
inline constexpr Rgba kComputeFill{224, 48, 111, 255};

// The shell's named text styles.
inline constexpr TextSize kHeadingStyle{FontFamily::Bold, 22.0f};
inline constexpr TextSize kBodyStyle{FontFamily::Proportional, 14.5f};
inline constexpr TextSize kButtonStyle{FontFamily::Proportional, 14.0f};
inline constexpr TextSize kSmallStyle{FontFamily::Proportional, 12.0f};
inline constexpr TextSize kMonospaceStyle{FontFamily::Monospace, 14.0f};

// Every text size the window draws, body text first (it becomes ImGui's
// default font): the five named styles and the sizes the bars and pages use.
std::span<const TextSize> window_text_sizes();

// Spacing: between items 8 x 7, inside buttons 10 x 5, widgets 26 high.
inline constexpr float kWidgetHeight = 26.0f;
void set_text_styles(ImGuiStyle& style);

// ImGui's built-in dark or light colours, then the palette's overrides:
// strokes, corner radii, the selection, text entries, windows and panels; and
// the text styles.
void apply_theme(ImGuiStyle& style, bool dark);

// The hyperlink colour of a theme.
inline Rgba link_colour(bool dark) { return palette(dark).accent; }

}  // namespace merido
