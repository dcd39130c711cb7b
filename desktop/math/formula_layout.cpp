#include "desktop/math/formula_layout.hpp"

#include <cmath>
#include <string>
#include <utility>

#include <unicode/uchar.h>

#include "desktop/math/formula_tags.hpp"
#include "engine/base/utf8.hpp"

namespace merido {
namespace {

// The class of the previous item of a row, which decides the spacing of the
// next: none yet, an opening or closing bracket, or the item's tag (none for a
// node of an unknown tag).
struct RowClass {
  enum Kind { None, Open, Close, Tag } kind = None;
  std::optional<FormulaTag> tag;

  bool is(FormulaTag t) const { return kind == Tag && tag == t; }
};

// Whether a function name next to a node of `tag` gets its word space.
bool spaced_from_words(std::optional<FormulaTag> tag) { return tag && formula_tag_entry(*tag).word_spaced; }

// The only character of `text`, or none when it has zero or several.
std::optional<char32_t> single_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  const char32_t c = utf8_next(text, pos);
  if (pos != text.size()) return std::nullopt;
  return c;
}

constexpr std::u32string_view kBinaryOperators = U"+−·×÷±∓∩∪∖∧∨⊕⊗⊙∘∗∙⊔";

// A function name such as "cos" or "AGM": at least two characters, all
// alphabetic.
bool is_word(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    if (!u_isUAlphabetic(static_cast<UChar32>(utf8_next(text, pos)))) return false;
  }
  return count >= 2;
}

RowClass class_of(std::optional<FormulaTag> tag, const JsonValue& node) {
  if (tag == FormulaTag::Roman) {
    const std::string_view text = formula_text(node, 1);
    if (text == "(" || text == "[" || text == "{") return {RowClass::Open, tag};
    if (text == ")" || text == "]" || text == "}") return {RowClass::Close, tag};
  }
  return {RowClass::Tag, tag};
}

// Adds `part` at (x, 0) and moves the pen past it.
void place(FormulaBox& row, FormulaBox&& part, float& x) {
  const float width = part.width;
  append(row, std::move(part), x, 0.0f);
  x += width;
}

}  // namespace

const JsonValue* formula_arg(const JsonValue& node, std::size_t i) {
  if (!node.is_array() || i >= node.as_array().size()) return nullptr;
  return &node.as_array()[i];
}

std::string_view formula_text(const JsonValue& node, std::size_t i) {
  const JsonValue* arg = formula_arg(node, i);
  if (arg == nullptr || !arg->is_string()) return {};
  return arg->as_string();
}

FormulaBox layout_formula(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  const std::optional<FormulaTag> tag = formula_tag(node);
  if (!tag) return FormulaBox{};
  return formula_tag_entry(*tag).layout(context, node, style);
}

FormulaBox layout_row(const LayoutContext& context, const std::vector<JsonValue>& nodes, const LayoutStyle& style) {
  const float s = style.size;
  const bool full = s >= 0.99f * style.base_size || style.display;
  FormulaBox row;
  float x = 0.0f;
  RowClass previous;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const JsonValue& node = nodes[i];
    if (!is_formula_node(node)) continue;  // not a node: skipped, the class stays
    const std::optional<FormulaTag> tag = formula_tag(node);

    if (tag == FormulaTag::Operator) {
      const std::string_view text = formula_text(node, 1);
      const bool unary = previous.kind == RowClass::None || previous.kind == RowClass::Open || previous.is(FormulaTag::Operator) ||
                         previous.is(FormulaTag::Punctuation) || previous.is(FormulaTag::Space);
      const std::optional<char32_t> c = single_char(text);
      const bool binary = c && kBinaryOperators.find(*c) != std::u32string_view::npos;
      float w = (binary ? (unary ? 0.0f : 0.22f) : 0.28f) * s;
      if (!full) w = w * 0.6f;
      x += w;
      place(row, layout_atom(context.fonts, text, FontFamily::Math, s, context.math_colour), x);
      x += w;
      previous = {RowClass::Tag, tag};
      continue;
    }

    const bool word = tag == FormulaTag::Roman && is_word(formula_text(node, 1));
    if (word && (previous.kind == RowClass::Close || (previous.kind == RowClass::Tag && spaced_from_words(previous.tag)))) {
      x += 0.2f * s;
    }
    place(row, layout_formula(context, node, style), x);
    if (tag == FormulaTag::Punctuation) x += 0.17f * s;
    if (word && i + 1 < nodes.size() && spaced_from_words(formula_tag(nodes[i + 1]))) x += 0.2f * s;
    previous = class_of(tag, node);
  }
  row.width = x;
  return row;
}

FormulaBox layout_fraction(const LayoutContext& context, const JsonValue& numerator, const JsonValue& denominator,
                           bool bar, const LayoutStyle& style) {
  const float s = style.size;
  const LayoutStyle part = style.display ? LayoutStyle{s, style.base_size, false} : script_style(style);
  FormulaBox n = layout_formula(context, numerator, part);
  FormulaBox d = layout_formula(context, denominator, part);
  const float t = std::fmax(0.055f * s, 1.0f);  // bar thickness
  const float pad = style.display ? 0.16f * s : 0.1f * s;
  const float ext = 0.12f * s;
  const float axis = 0.3f * s;  // the bar's centre above the baseline
  const float w = 2.0f * ext + std::fmax(n.width, d.width);

  FormulaBox box;
  const float n_width = n.width;
  const float n_dy = -(axis + t / 2.0f + pad + n.descent);  // the numerator's ink ends pad above the bar
  append(box, std::move(n), (w - n_width) / 2.0f, n_dy);
  const float d_width = d.width;
  const float d_dy = pad + t / 2.0f - axis + d.ascent;  // the denominator's ink starts pad below it
  append(box, std::move(d), (w - d_width) / 2.0f, d_dy);
  if (bar) add_item(box, FilledRect{{ext / 2.0f, -axis - t / 2.0f}, {w - ext / 2.0f, t / 2.0f - axis}});
  box.width = w;
  return box;
}

FormulaBox layout_root(const LayoutContext& context, const JsonValue& radicand, const JsonValue* index,
                       const LayoutStyle& style) {
  const float s = style.size;
  FormulaBox r = layout_formula(context, radicand, style);
  const float s62 = 0.62f * s;            // width of the radical sign
  const float a = r.ascent + 0.16f * s;   // height of its top
  const float dp = r.descent + 0.04f * s; // depth of its lowest point

  FormulaBox box;
  float k = 0.0f;
  if (index != nullptr) {
    FormulaBox i = layout_formula(context, *index, script_style(script_style(style)));
    const float i_width = i.width;
    const float dy = -(0.1f * s + 0.15f * a + i.descent);
    append(box, std::move(i), 0.0f, dy);
    // The index overlaps the sign's left part by up to 0.35 of its width.
    k = std::fmax(i_width - 0.35f * s62, 0.0f);
  }
  const float w = std::fmax(0.06f * s, 1.0f);  // stroke width
  add_item(box, Polyline{{{k, -0.3f * a},
                                {k + 0.18f * s62, -0.4f * a},
                                {k + 0.48f * s62, dp},
                                {k + s62, -a},
                                {k + s62 + r.width + 0.1f * s, -a}},
                               w});
  const float r_width = r.width;
  append(box, std::move(r), k + s62 + 0.05f * s, 0.0f);
  box.ascent = std::fmax(box.ascent, a + w);
  box.descent = std::fmax(box.descent, dp);
  box.width = k + s62 + r_width + 0.16f * s;
  return box;
}

}  // namespace merido
