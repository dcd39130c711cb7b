/*
 * Holds the table that ties each tag's text to its argument bounds, word spacing, check and
 * layout, and answers lookups by tag or by text. Each check validates one node's own arguments and
 * hands child nodes back to check_formula; each layout reads its arguments leniently and passes
 * them on to the row, fraction, root, script, accent, delimiter or matrix layouts. A FormulaTag
 * indexes the table directly, which the static_assert keeps valid; text is matched by a linear
 * scan.
 */
#include "desktop/math/formula_tags.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "desktop/math/formula_delims.hpp"
#include "desktop/math/formula_layout.hpp"
#include "desktop/math/formula_scripts.hpp"
#include "desktop/math/formula_tree.hpp"
#include "engine/base/utf8.hpp"

namespace merido {
namespace {

using Status = Result<void, ErrorText>;
using Args = std::vector<JsonValue>;

// Static, so the references returned by arg_or_null and the empty row given to layout_group
// outlive the call.
const std::vector<JsonValue> kNoNodes;
const JsonValue kNull;

Status fail(std::string text) { return ErrorText{std::move(text)}; }

// The node must already be a node (an array starting with a string), since its tag text is read
// for the message; for example ["i", 3] gives "i: text".
Status text_fault(const JsonValue& node) { return fail(node.as_array()[0].as_string() + ": text"); }

// Each text argument in [first, last] must be a string (the caller has checked
// that they exist).
bool are_strings(const Args& node, std::size_t first, std::size_t last) {
  // The range is inclusive: are_strings(args, 1, 2) reads both the open and the close delimiter.
  for (std::size_t i = first; i <= last; ++i) {
    if (!node[i].is_string()) return false;
  }
  return true;
}

Status check_all(const Args& nodes) {
  // TRY returns at the first child that fails, so only the first fault is reported; an empty list
  // passes.
  for (const JsonValue& node : nodes) TRY(check_formula(node));
  return {};
}

// Argument `i`, or null when the node has no such argument.
const JsonValue& arg_or_null(const JsonValue& node, std::size_t i) {
  // A missing argument becomes a null value, which layout_formula lays out as an empty box because
  // it is not a node.
  const JsonValue* arg = formula_arg(node, i);
  return arg != nullptr ? *arg : kNull;
}

// The checks.

Status check_text(const JsonValue& node, std::size_t n) {
  // Text tags allow zero arguments, so n is tested before [1] is read; arguments after the first
  // are not checked.
  if (n < 1 || !node.as_array()[1].is_string()) return text_fault(node);
  return {};
}

// Every argument from the first to the `n`th is a node.
Status check_nodes(const JsonValue& node, std::size_t n) {
  // Only arguments 1 to n are checked; check_fraction and check_root pass a smaller n, so a flag
  // or later argument is not validated as a node.
  for (std::size_t i = 1; i <= n; ++i) TRY(check_formula(node.as_array()[i]));
  return {};
}

Status check_accent(const JsonValue& node, std::size_t) {
  if (!node.as_array()[1].is_string()) return text_fault(node);
  return check_formula(node.as_array()[2]);
}

Status check_delimited(const JsonValue& node, std::size_t) {
  // The delimiters are looked at before the body.
  if (!are_strings(node.as_array(), 1, 2)) return text_fault(node);
  // A bad delimiter is reported before any fault in the body.
  return check_formula(node.as_array()[3]);
}

// The third argument is the bar flag, read only by layout_fraction_node, so it is not checked.
Status check_fraction(const JsonValue& node, std::size_t) { return check_nodes(node, 2); }

Status check_group(const JsonValue& node, std::size_t n) {
  // An empty list passes: ["g", []] lays out as an empty row.
  if (n < 1 || !node.as_array()[1].is_array()) return fail("g: row");
  return check_all(node.as_array()[1].as_array());
}

Status check_large_operator(const JsonValue& node, std::size_t) {
  const Args& args = node.as_array();
  if (!args[1].is_string()) return text_fault(node);
  // A null limit means none and skips the check; any other value must be a node.
  if (!args[2].is_null()) TRY(check_formula(args[2]));
  if (!args[3].is_null()) TRY(check_formula(args[3]));
  return {};
}

// With two or more arguments the index is checked too; ["q", x] checks only the radicand.
Status check_root(const JsonValue& node, std::size_t n) { return check_nodes(node, n >= 2 ? 2 : 1); }

Status check_space(const JsonValue& node, std::size_t n) {
  if (n < 1 || !node.as_array()[1].is_number()) return fail("s: em");
  // The number must also be finite, since it becomes a width.
  if (!std::isfinite(*node.as_array()[1].number_as_f64())) return fail("s: em");
  return {};
}

Status check_matrix(const JsonValue& node, std::size_t) {
  // The cells are looked at before the delimiters, unlike "d".
  const Args& args = node.as_array();
  if (!args[1].is_array()) return fail("m: rows");
  for (const JsonValue& row : args[1].as_array()) {
    if (!row.is_array()) return fail("m: row");
    TRY(check_all(row.as_array()));
  }
  // The alignment, argument 4, is not checked here; layout_matrix_node tolerates any value.
  if (!are_strings(args, 2, 3)) return text_fault(node);
  return {};
}

// The layouts; the trees have passed the check, but a missing argument is laid
// out as null or empty text all the same.

FormulaBox layout_italic(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  const std::string_view text = formula_text(node, 1);
  FormulaBox box = layout_atom(context.fonts, text, FontFamily::MathIt, style.size, context.math_colour);
  // Only a single code point counts as one italic letter: "x" sets it, "sin" does not. Scripts and
  // accents use it for the italic correction and the accent's skew.
  box.single_italic = utf8_length(text) == 1;
  return box;
}

FormulaBox layout_bold(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  return layout_atom(context.fonts, formula_text(node, 1), FontFamily::MathBf, style.size, context.math_colour);
}

FormulaBox layout_upright(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  return layout_atom(context.fonts, formula_text(node, 1), FontFamily::Math, style.size, context.math_colour);
}

FormulaBox layout_prose(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  // Prose is set slightly smaller, at 0.94 of the size, and in the prose colour rather than the
  // math colour.
  return layout_atom(context.fonts, formula_text(node, 1), FontFamily::Proportional, 0.94f * style.size,
                     context.prose_colour);
}

FormulaBox layout_space(const LayoutContext&, const JsonValue& node, const LayoutStyle& style) {
  const JsonValue* em = formula_arg(node, 1);
  const std::optional<double> v = em != nullptr ? em->number_as_f64() : std::nullopt;
  // The width is em times the size: 0.5 at size 20 gives 10. A missing, non-numeric or non-finite
  // value gives zero width.
  return spacer(v && std::isfinite(*v) ? static_cast<float>(*v) * style.size : 0.0f);
}

FormulaBox layout_group(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  const JsonValue* list = formula_arg(node, 1);
  // A missing or non-array list lays out as an empty row.
  return layout_row(context, list != nullptr && list->is_array() ? list->as_array() : kNoNodes, style);
}

FormulaBox layout_fraction_node(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  const JsonValue* third = formula_arg(node, 3);
  // The bar is dropped only when the third argument is a number that reads as the integer 0; when
  // it is absent or holds anything else, the bar is kept.
  const bool bar = !(third != nullptr && third->is_number() && third->number_as_i64() == 0);
  return layout_fraction(context, arg_or_null(node, 1), arg_or_null(node, 2), bar, style);
}

FormulaBox layout_root_node(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  // The index goes on as a pointer, null when the node has no second argument, which layout_root
  // takes as no index.
  return layout_root(context, arg_or_null(node, 1), formula_arg(node, 2), style);
}

FormulaBox layout_superscript(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  return layout_scripts(context, arg_or_null(node, 1), nullptr, formula_arg(node, 2), style);
}

FormulaBox layout_subscript(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  return layout_scripts(context, arg_or_null(node, 1), formula_arg(node, 2), nullptr, style);
}

FormulaBox layout_both_scripts(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  return layout_scripts(context, arg_or_null(node, 1), formula_arg(node, 2), formula_arg(node, 3), style);
}

FormulaBox layout_accent_node(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  return layout_accent(context, formula_text(node, 1), arg_or_null(node, 2), style);
}

FormulaBox layout_large_operator_node(const LayoutContext& context, const JsonValue& node,
                                      const LayoutStyle& style) {
  return layout_large_operator(context, formula_text(node, 1), arg_or_null(node, 2), arg_or_null(node, 3), style);
}

FormulaBox layout_delimited_node(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  // The body is laid out first, in the current style, and handed over; the delimiters receive only
  // the size to match it against.
  FormulaBox body = layout_formula(context, arg_or_null(node, 3), style);
  return layout_delimited(context, formula_text(node, 1), formula_text(node, 2), std::move(body), style.size);
}

FormulaBox layout_matrix_node(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style) {
  // A missing or odd alignment centres, as "c" does.
  return layout_matrix(context, arg_or_null(node, 1), formula_text(node, 2), formula_text(node, 3),
                       formula_text(node, 4), style);
}

using T = FormulaTag;

// In the order of the enum.
constexpr std::array<FormulaTagEntry, 18> kTags{{
    {T::Italic, "i", 0, kAnyArgs, true, check_text, layout_italic},
    {T::Bold, "k", 0, kAnyArgs, true, check_text, layout_bold},
    {T::Number, "n", 0, kAnyArgs, true, check_text, layout_upright},
    {T::Operator, "o", 0, kAnyArgs, false, check_text, layout_upright},
    {T::Punctuation, "p", 0, kAnyArgs, false, check_text, layout_upright},
    {T::Roman, "r", 0, kAnyArgs, false, check_text, layout_upright},
    {T::Prose, "t", 0, kAnyArgs, false, check_text, layout_prose},
    {T::Superscript, "^", 2, 2, true, check_nodes, layout_superscript},
    {T::Subscript, "_", 2, 2, true, check_nodes, layout_subscript},
    {T::Scripts, "^_", 3, 3, true, check_nodes, layout_both_scripts},
    {T::Accent, "a", 2, 2, true, check_accent, layout_accent_node},
    {T::Delimited, "d", 3, 3, true, check_delimited, layout_delimited_node},
    {T::Fraction, "f", 2, kAnyArgs, true, check_fraction, layout_fraction_node},
    {T::Group, "g", 0, kAnyArgs, true, check_group, layout_group},
    {T::LargeOperator, "L", 3, 3, false, check_large_operator, layout_large_operator_node},
    {T::Root, "q", 1, kAnyArgs, true, check_root, layout_root_node},
    {T::Space, "s", 0, kAnyArgs, false, check_space, layout_space},
    {T::Matrix, "m", 3, kAnyArgs, false, check_matrix, layout_matrix_node},
}};

// formula_tag_entry indexes the table by the enum value, so a row out of order would return the
// wrong entry; the static_assert stops the build instead.
constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < kTags.size(); ++i) {
    if (static_cast<std::size_t>(kTags[i].tag) != i) return false;
  }
  return true;
}
static_assert(in_enum_order());

}  // namespace

const FormulaTagEntry& formula_tag_entry(FormulaTag tag) { return kTags[static_cast<std::size_t>(tag)]; }

std::string_view formula_tag_text(FormulaTag tag) { return formula_tag_entry(tag).text; }

// An empty array is not a node, so callers may read element 0 once this returns true.
bool is_formula_node(const JsonValue& value) {
  if (!value.is_array()) return false;
  const Args& items = value.as_array();
  return !items.empty() && items[0].is_string();
}

// Compares against each entry's text in turn; an unknown text or a non-node gives none, which
// callers treat as an unknown node.
std::optional<FormulaTag> formula_tag(const JsonValue& value) {
  if (!is_formula_node(value)) return std::nullopt;
  const std::string& text = value.as_array()[0].as_string();
  for (const FormulaTagEntry& entry : kTags) {
    if (entry.text == text) return entry.tag;
  }
  return std::nullopt;
}

}  // namespace merido
