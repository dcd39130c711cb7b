// Formula boxes: what layout makes of a formula tree, and the text atom.
//
// A box holds drawable items placed against its own baseline: x grows to the
// right from the box's left edge, y grows downward, the baseline is y = 0, so a
// point above it has a negative y. All geometry is 32-bit floats in logical
// pixels. Every construct builds its box by laying out its parts, placing them
// with `append` and setting the width; the max and min of two lengths ignore an
// operand that is not a number (fmaxf, fminf), so a NaN never spreads through
// an extent.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <imgui.h>

#include "desktop/math/formula_fonts.hpp"

namespace merido {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// A run of text with its top-left corner at `pos`.
struct TextRun {
  TextRunHandle run;
  Vec2 pos;
};

// Filled in the formula colour, square corners, no outline.
struct FilledRect {
  Vec2 min_corner;
  Vec2 max_corner;
};

// An open path through `points`, stroked `width` wide.
struct Polyline {
  std::vector<Vec2> points;
  float width = 0.0f;
};

struct Dot {
  Vec2 centre;
  float radius = 0.0f;
};

// A circle outline `width` wide.
struct Ring {
  Vec2 centre;
  float radius = 0.0f;
  float width = 0.0f;
};

using FormulaItem = std::variant<TextRun, FilledRect, Polyline, Dot, Ring>;

// An empty box has no items and zero extents; a spacer is an empty box with a
// width.
struct FormulaBox {
  std::vector<FormulaItem> items;
  float width = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
  // True only for the box of an "i" node whose text is one character.
  bool single_italic = false;
};

struct LayoutStyle {
  float size = 0.0f;       // font size of the node
  float base_size = 0.0f;  // the size the whole formula was started at
  bool display = false;    // the top level of a page's main formula or of the self-test
};

// One level of scripts: max(0.71 × size, 0.5 × base size), not display.
LayoutStyle script_style(const LayoutStyle& style);

struct LayoutContext {
  const TextMeasurer& fonts;
  ImU32 math_colour;
  ImU32 prose_colour;
};

// Adds one item after the others. Built in place, which also spares GCC 12 a
// false "may be used uninitialized" on a variant moved from a temporary.
template <class Item>
void add_item(FormulaBox& box, Item&& item) {
  box.items.emplace_back(std::in_place_type<std::decay_t<Item>>, std::forward<Item>(item));
}

// Moves `other` by (dx, dy) into `box`: the extents grow to hold it, the items
// are moved (text runs are shared, never laid out again); the width is left to
// the caller.
void append(FormulaBox& box, FormulaBox&& other, float dx, float dy);

// One run of `text` in `family` at `size`, its baseline on y = 0. Ascent and
// descent are estimated from the characters, not from the font: 0.74 × size
// with an uppercase letter, an ASCII digit or a tall sign, else 0.54 × size;
// 0.22 × size with a descender, else 0.02 × size.
FormulaBox layout_atom(const TextMeasurer& fonts, std::string_view text, FontFamily family, float size, ImU32 colour);

// A box with only a width.
FormulaBox spacer(float width);

}  // namespace merido
