/*
 * Keeps the two ten-colour palettes and the list of text sizes, and turns a theme into ImGui's
 * style. `apply_theme` starts from ImGui's built-in dark or light colours, then lays the chosen
 * palette over borders, text, selection, frames, windows and panels. It ends with
 * `set_text_styles`, so spacing is the same in both themes. `scaled` makes the translucent
 * accents, and `unpremultiplied` turns them back into straight alpha.
 */
#include "desktop/ui/theme.hpp"

#include <algorithm>
#include <cmath>

namespace merido {

namespace {

// The ten colours fill Palette's fields in declaration order (background, panel, card, border,
// text, muted, accent, good, bad, inset), so reordering the struct's fields would shift every
// colour.
constexpr Palette kDark{
    {18, 17, 23},    {23, 22, 29},    {29, 28, 37},  {48, 46, 59},   {232, 230, 239},
    {160, 157, 172}, {255, 92, 147},  {61, 214, 155}, {255, 138, 122}, {20, 19, 26},
};
constexpr Palette kLight{
    {245, 244, 248}, {238, 236, 243}, {255, 255, 255}, {224, 222, 232}, {29, 27, 38},
    {107, 104, 120}, {224, 48, 111},  {18, 138, 94},   {180, 58, 42},   {250, 249, 252},
};

// `create_app` hands this list to `install_fonts`, so each family and size here gets a font in the
// atlas.
constexpr TextSize kWindowTextSizes[] = {
    kBodyStyle,
    kHeadingStyle,
    kButtonStyle,
    kSmallStyle,
    kMonospaceStyle,
    {FontFamily::Bold, 11.5f},  // captions and eyebrows
    {FontFamily::Bold, 14.5f},  // bold body text
    {FontFamily::Bold, 14.0f},  // the "Compute" label
    {FontFamily::Bold, 15.0f},  // topic and figure titles
    {FontFamily::Bold, 17.0f},  // card titles
    {FontFamily::Bold, 19.0f},  // the product name, values
    {FontFamily::Bold, 24.0f},  // page and About titles
    {FontFamily::Bold, 26.0f},  // the model's name
    {FontFamily::Proportional, 13.5f},  // the model tree
    {FontFamily::Proportional, 16.0f},  // units
    {FontFamily::Monospace, 17.0f},     // value names
};

}  // namespace

const Palette& palette(bool dark) { return dark ? kDark : kLight; }

// Rounds by adding 0.5 before truncating; for example, accent {255,92,147,255} at 0.45 gives
// {115,41,66,115}.
Rgba scaled(Rgba colour, float factor) {
  auto channel = [factor](std::uint8_t c) {
    const float v = std::clamp(static_cast<float>(c) * factor + 0.5f, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(v);
  };
  return {channel(colour.r), channel(colour.g), channel(colour.b), channel(colour.a)};
}

Rgba unpremultiplied(Rgba colour) {
  if (colour.a == 0) return {0, 0, 0, 0};
  auto channel = [&colour](std::uint8_t c) {
    const float v = std::clamp(static_cast<float>(c) * 255.0f / static_cast<float>(colour.a) + 0.5f, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(v);
  };
  return {channel(colour.r), channel(colour.g), channel(colour.b), colour.a};
}

std::span<const TextSize> window_text_sizes() { return kWindowTextSizes; }

void set_text_styles(ImGuiStyle& style) {
  style.ItemSpacing = ImVec2(8.0f, 7.0f);
  style.FramePadding = ImVec2(10.0f, 5.0f);
}

void apply_theme(ImGuiStyle& style, bool dark) {
  const Palette& p = palette(dark);
  // A default-constructed style is the base, so corner radii or sizes from the previous theme
  // never carry over.
  ImGuiStyle fresh;
  if (dark) {
    ImGui::StyleColorsDark(&fresh);
  } else {
    ImGui::StyleColorsLight(&fresh);
  }
  // This copy also resets ItemSpacing and FramePadding, which is why `set_text_styles` must run
  // again at the end.
  style = fresh;
  ImVec4* c = style.Colors;
  // Strokes: every widget at rest gets a 1-point border, which the built-in
  // visuals do not have.
  style.FrameBorderSize = 1.0f;
  style.WindowBorderSize = 1.0f;
  style.ChildBorderSize = 1.0f;
  style.PopupBorderSize = 1.0f;
  c[ImGuiCol_Border] = p.border.vec4();
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_Text] = p.text.vec4();
  c[ImGuiCol_TextDisabled] = p.muted.vec4();
  style.FrameRounding = 6.0f;
  style.GrabRounding = 6.0f;
  style.PopupRounding = 6.0f;
  style.ScrollbarRounding = 6.0f;
  style.TabRounding = 6.0f;
  // The selection: a translucent accent.
  const Rgba selection = scaled(p.accent, dark ? 0.45f : 0.25f);
  c[ImGuiCol_TextSelectedBg] = selection.vec4();
  c[ImGuiCol_Header] = selection.vec4();
  c[ImGuiCol_HeaderHovered] = scaled(p.accent, dark ? 0.55f : 0.35f).vec4();
  c[ImGuiCol_HeaderActive] = scaled(p.accent, dark ? 0.65f : 0.45f).vec4();
  c[ImGuiCol_NavHighlight] = p.accent.vec4();
  c[ImGuiCol_CheckMark] = p.accent.vec4();
  // Text entries are inset; windows are cards; panels are the background.
  c[ImGuiCol_FrameBg] = p.inset.vec4();
  style.WindowRounding = 10.0f;
  c[ImGuiCol_WindowBg] = p.card.vec4();
  c[ImGuiCol_PopupBg] = p.card.vec4();
  // Child regions and scrollbar tracks are transparent, so the card or panel behind them shows
  // through.
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_MenuBarBg] = p.panel.vec4();
  c[ImGuiCol_TitleBg] = p.panel.vec4();
  c[ImGuiCol_TitleBgActive] = p.panel.vec4();
  c[ImGuiCol_TitleBgCollapsed] = p.panel.vec4();
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_Separator] = p.border.vec4();
  c[ImGuiCol_TableBorderLight] = p.border.vec4();
  c[ImGuiCol_TableBorderStrong] = p.border.vec4();
  set_text_styles(style);
}

}  // namespace merido
