/*
 * Turns text and spacing into formula boxes and merges boxes together. `layout_atom` measures a
 * run through the `TextMeasurer` and estimates its ascent and descent from the characters it
 * contains. `spacer` makes an empty box that has only a width. `append` shifts every item of one
 * box by an offset and moves them into another box. `script_style` shrinks a style by one script
 * level.
 */
#include "desktop/math/formula_box.hpp"

#include <cmath>
#include <type_traits>
#include <utility>

#include <unicode/uchar.h>

#include "engine/base/utf8.hpp"

namespace merido {
namespace {

bool contains_char(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

constexpr std::u32string_view kTallSigns = U"bdfhklt()[]{}|/∑∏∫√‖⌊⌋⌈⌉ℓ∂";
constexpr std::u32string_view kDescenders = U"gjpqyβγζημξρφχψ()[]{}|/,;∫⌊⌋";

void move_point(Vec2& p, float dx, float dy) {
  p.x += dx;
  p.y += dy;
}

}  // namespace

LayoutStyle script_style(const LayoutStyle& style) {
  // The size has a floor of half the base size. With base 20: 20 → 14.2 → 10.08 → 10.
  return {std::fmax(0.71f * style.size, 0.5f * style.base_size), style.base_size, false};
}

void append(FormulaBox& box, FormulaBox&& other, float dx, float dy) {
  // Extents are measured in the target box's frame. An ascent of 10 shifted by dy = −4 reaches 14
  // above the baseline.
  box.ascent = std::fmax(box.ascent, other.ascent - dy);
  box.descent = std::fmax(box.descent, other.descent + dy);
  box.items.reserve(box.items.size() + other.items.size());
  for (FormulaItem& item : other.items) {
    std::visit(
        [&](auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, TextRun>) {
            move_point(it.pos, dx, dy);
          } else if constexpr (std::is_same_v<T, FilledRect>) {
            move_point(it.min_corner, dx, dy);
            move_point(it.max_corner, dx, dy);
          } else if constexpr (std::is_same_v<T, Polyline>) {
            for (Vec2& p : it.points) move_point(p, dx, dy);
          } else {
            // Dot and Ring are the remaining alternatives, and both are placed by their centre.
            move_point(it.centre, dx, dy);
          }
        },
        item);
    box.items.push_back(std::move(item));
  }
  // Only the items are taken; `other` keeps its width and extents.
  other.items.clear();
}

FormulaBox layout_atom(const TextMeasurer& fonts, std::string_view text, FontFamily family, float size,
                       ImU32 colour) {
  TextRunHandle run = fonts.lay_out(text, family, size, colour);
  // A run with no baseline (no glyph or no font) falls back to 0.93 × size.
  const float baseline = run->baseline ? *run->baseline : 0.93f * size;
  FormulaBox box;
  box.width = run->width;
  bool tall = false;
  bool deep = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = utf8_next(text, pos);
    tall = tall || u_isUUppercase(static_cast<UChar32>(c)) || (c >= U'0' && c <= U'9') || contains_char(kTallSigns, c);
    deep = deep || contains_char(kDescenders, c);
  }
  box.ascent = (tall ? 0.74f : 0.54f) * size;
  box.descent = (deep ? 0.22f : 0.02f) * size;
  // `pos` is the top-left corner, so placing it at −baseline puts the baseline on y = 0.
  add_item(box, TextRun{std::move(run), {0.0f, -baseline}});
  return box;
}

FormulaBox spacer(float width) {
  FormulaBox box;
  box.width = width;
  return box;
}

}  // namespace merido
