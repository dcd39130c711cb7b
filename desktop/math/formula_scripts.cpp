#include "desktop/math/formula_scripts.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "desktop/math/formula_layout.hpp"
#include "desktop/math/formula_tags.hpp"
#include "engine/base/utf8.hpp"

namespace merido {
namespace {

const JsonValue kNull;

bool is_prime(std::string_view text) { return text == "′" || text == "″" || text == "‴"; }

// The prime that a superscript starts with, and what is left of it: [r, p]
// leaves nothing, [g, [[r, p], rest...]] leaves the group of the rest (nothing
// when the rest is empty). None when the superscript is not of either form.
struct Prime {
  std::string_view text;
  std::optional<JsonValue> rest;
};

std::optional<Prime> leading_prime(const JsonValue& superscript) {
  const std::optional<FormulaTag> tag = formula_tag(superscript);
  if (tag == FormulaTag::Roman) {
    const std::string_view p = formula_text(superscript, 1);
    if (is_prime(p)) return Prime{p, std::nullopt};
    return std::nullopt;
  }
  if (tag != FormulaTag::Group) return std::nullopt;
  const JsonValue* list = formula_arg(superscript, 1);
  if (list == nullptr || !list->is_array() || list->as_array().empty()) return std::nullopt;
  const std::vector<JsonValue>& nodes = list->as_array();
  if (formula_tag(nodes[0]) != FormulaTag::Roman || !is_prime(formula_text(nodes[0], 1))) return std::nullopt;
  Prime prime{formula_text(nodes[0], 1), std::nullopt};
  if (nodes.size() > 1) prime.rest = group_node(std::span(nodes).subspan(1));
  return prime;
}

bool is_integral(std::string_view op) {
  return op == "∫" || op == "∬" || op == "∭" || op == "∮" || op == "∯";
}

}  // namespace

JsonValue group_node(std::span<const JsonValue> nodes) {
  std::vector<JsonValue> items;
  items.push_back(JsonValue::string(std::string(formula_tag_text(FormulaTag::Group))));
  items.push_back(JsonValue::array(std::vector<JsonValue>(nodes.begin(), nodes.end())));
  return JsonValue::array(std::move(items));
}

FormulaBox layout_scripts(const LayoutContext& context, const JsonValue& base, const JsonValue* subscript,
                          const JsonValue* superscript, const LayoutStyle& style) {
  const float s = style.size;
  // Scripts on a large operator are its limits; its own limits are ignored.
  if (formula_tag(base) == FormulaTag::LargeOperator) {
    return layout_large_operator(context, formula_text(base, 1), subscript ? *subscript : kNull,
                                 superscript ? *superscript : kNull, style);
  }

  // The base in the current style.
  FormulaBox b = layout_formula(context, base, style);

  // Primes sit beside the base, a little raised, not as a superscript.
  std::optional<JsonValue> rest;  // holds what is left of a primed superscript group
  if (superscript != nullptr) {
    if (std::optional<Prime> prime = leading_prime(*superscript)) {
      FormulaBox p = layout_atom(context.fonts, prime->text, FontFamily::Math, 0.92f * s, context.math_colour);
      const float px = b.width + (b.single_italic ? 0.17f * s : 0.04f * s);
      const float p_width = p.width;
      append(b, std::move(p), px, -0.06f * s);
      b.width = px + p_width;
      rest = std::move(prime->rest);
      superscript = rest ? &*rest : nullptr;
      b.single_italic = false;
      if (superscript == nullptr && subscript == nullptr) return b;
    }
  }

  // The scripts in the script style.
  const LayoutStyle script = script_style(style);
  std::optional<FormulaBox> sb, sp;
  if (subscript != nullptr) sb = layout_formula(context, *subscript, script);
  if (superscript != nullptr) sp = layout_formula(context, *superscript, script);

  // u raises the superscript's baseline, v lowers the subscript's.
  float u = 0.0f, v = 0.0f;
  if (sp) u = std::fmax(std::fmax(0.42f * s, b.ascent - 0.3f * s), sp->descent + 0.25f * s);
  if (sb) v = std::fmax(std::fmax(0.18f * s, b.descent + 0.06f * s), sb->ascent - 0.55f * s);
  if (sp && sb) {
    v = std::fmax(v, 0.25f * s);
    const float gap = (u - sp->descent) - (sb->ascent - v);
    if (gap < 0.12f * s) v = v + (0.12f * s - gap);
  }

  // The scripts after the base, a superscript past the italic correction k; e
  // is the width they add.
  const float k = b.single_italic ? 0.06f * s : 0.02f * s;
  float e = 0.0f;
  if (sp) {
    e = std::fmax(k + sp->width, 0.0f);
    append(b, std::move(*sp), b.width + k, -u);
  }
  if (sb) {
    e = std::fmax(e, 0.02f * s + sb->width);
    append(b, std::move(*sb), b.width + 0.02f * s, v);
  }

  // The width covers the wider script and a small space after it; the whole is
  // no longer one italic letter.
  b.width = b.width + e + 0.04f * s;
  b.single_italic = false;
  return b;
}

FormulaBox layout_large_operator(const LayoutContext& context, std::string_view op, const JsonValue& lower,
                                 const JsonValue& upper, const LayoutStyle& style) {
  const float s = style.size;
  // The limits in the script style.
  const LayoutStyle script = script_style(style);
  std::optional<FormulaBox> lo, up;
  if (!lower.is_null()) lo = layout_formula(context, lower, script);
  if (!upper.is_null()) up = layout_formula(context, upper, script);

  FormulaBox o;
  bool beside = false;
  const bool integral = is_integral(op);
  if (utf8_length(op) > 1) {
    // A named operator keeps the size and takes its limits above and below.
    o = layout_atom(context.fonts, op, FontFamily::Math, s, context.math_colour);
  } else {
    // An enlarged sign, its vertical centre on the axis 0.3 × s above the baseline.
    const float f = style.display ? (integral ? 1.75f : 1.45f) : (integral ? 1.25f : 1.1f);
    FormulaBox g = layout_atom(context.fonts, op, FontFamily::Math, s * f, context.math_colour);
    const float a = (integral ? 0.93f : 0.77f) * s * f;
    const float dd = (integral ? 0.26f : 0.25f) * s * f;
    const float c = (a - dd) / 2.0f - 0.3f * s;
    o.width = g.width;
    append(o, std::move(g), 0.0f, c);
    o.ascent = a - c;
    o.descent = dd + c;
    // An integral, or any sign in text style, takes its limits at the side.
    beside = integral || !style.display;
  }

  FormulaBox box;
  const float o_width = o.width, o_ascent = o.ascent, o_descent = o.descent;
  if (!beside) {
    // Limits above and below, each centred.
    const float w = std::fmax(std::fmax(o_width, lo ? lo->width : 0.0f), up ? up->width : 0.0f);
    const float g = 0.12f * s;
    append(box, std::move(o), (w - o_width) / 2.0f, 0.0f);
    if (up) {
      const float dx = (w - up->width) / 2.0f, dy = -(o_ascent + g + up->descent);
      append(box, std::move(*up), dx, dy);
    }
    if (lo) {
      const float dx = (w - lo->width) / 2.0f, dy = o_descent + g + lo->ascent;
      append(box, std::move(*lo), dx, dy);
    }
    box.width = w + 0.1f * s;
  } else {
    // Limits at the side; an integral's lower limit tucks under its foot.
    append(box, std::move(o), 0.0f, 0.0f);
    float widest = 0.0f;
    if (up) {
      widest = std::fmax(widest, up->width);
      const float dx = o_width + (integral ? 0.0f : 0.04f * s);
      const float dy = -(o_ascent - 0.35f * s + std::fmin(up->descent, 0.1f * s));
      append(box, std::move(*up), dx, dy);
    }
    if (lo) {
      widest = std::fmax(widest, lo->width);
      const float dx = o_width - (integral ? 0.18f * s : 0.0f);
      const float dy = o_descent - 0.1f * s + 0.5f * lo->ascent;
      append(box, std::move(*lo), dx, dy);
    }
    box.width = o_width + widest + 0.12f * s;
  }
  // The operator with its limits is no longer one italic letter.
  box.single_italic = false;
  return box;
}

FormulaBox layout_accent(const LayoutContext& context, std::string_view name, const JsonValue& body,
                         const LayoutStyle& style) {
  const float s = style.size;
  // The body, and where the accent sits: centred over it, further right over an
  // italic letter.
  FormulaBox b = layout_formula(context, body, style);
  const float skew = b.single_italic ? 0.08f * s : 0.0f;
  const float y0 = b.ascent + 0.1f * s;  // the accent's base height
  const float w = std::fmax(0.05f * s, 1.0f);
  const float cx = b.width / 2.0f + skew;
  const float h = std::fmin(std::fmax(0.45f * b.width, 0.18f * s), 2.0f * s);  // half the accent's width

  // The accent's shape by its name; any other name draws a tilde.
  if (name == "hat") {
    add_item(b, Polyline{{{cx - h, -y0}, {cx, -y0 - 0.16f * s}, {cx + h, -y0}}, w});
  } else if (name == "bar") {
    add_item(b, FilledRect{{cx - h, -y0 - w}, {cx + h, -y0}});
  } else if (name == "vec") {
    const float yv = -y0 - 0.08f * s;
    add_item(b, Polyline{{{cx - h, yv}, {cx + h, yv}}, w});
    add_item(b, Polyline{{{cx + h - 0.12f * s, yv - 0.08f * s}, {cx + h, yv}, {cx + h - 0.12f * s, yv + 0.08f * s}}, w});
  } else if (name == "dot") {
    add_item(b, Dot{{cx, -y0 - 0.06f * s}, 0.055f * s});
  } else if (name == "ddot") {
    add_item(b, Dot{{cx - 0.12f * s, -y0 - 0.06f * s}, 0.055f * s});
    add_item(b, Dot{{cx + 0.12f * s, -y0 - 0.06f * s}, 0.055f * s});
  } else if (name == "ring") {
    add_item(b, Ring{{cx, -y0 - 0.09f * s}, 0.08f * s, 0.8f * w});
  } else {
    Polyline tilde{{}, w};
    for (int i = 0; i <= 12; ++i) {
      const float t = static_cast<float>(i);
      tilde.points.push_back({cx - h + 2.0f * h * t / 12.0f,
                              -y0 - 0.08f * s - 0.06f * s * std::sin(2.0f * std::numbers::pi_v<float> * t / 12.0f)});
    }
    add_item(b, std::move(tilde));
  }

  // Room above for the accent; the whole is no longer one italic letter.
  b.ascent = std::fmax(b.ascent, y0 + 0.22f * s);
  b.single_italic = false;
  return b;
}

}  // namespace merido
