// Layout of a formula tree into a FormulaBox: the dispatch by tag through the
// table of formula_tags, rows with their operator and word spacing, fractions
// and roots. Scripts, accents and large operators are in formula_scripts,
// delimiters and matrices in formula_delims; they and the dispatch call each
// other.
//
// Layout is called only with trees that passed `check_formula` and reports no
// errors: an unknown tag or a node that is not a node gives an empty box, a
// text argument that is not a string is laid out as empty text. Nothing is
// cached; every call lays the tree out again.
#pragma once

#include <string_view>
#include <vector>

#include "desktop/math/formula_box.hpp"
#include "engine/base/json.hpp"

namespace merido {

FormulaBox layout_formula(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style);

// The list of a "g" node, side by side.
FormulaBox layout_row(const LayoutContext& context, const std::vector<JsonValue>& nodes, const LayoutStyle& style);

FormulaBox layout_fraction(const LayoutContext& context, const JsonValue& numerator, const JsonValue& denominator,
                           bool bar, const LayoutStyle& style);

// A radical over `radicand`, with `index` (null for none) in its crook.
FormulaBox layout_root(const LayoutContext& context, const JsonValue& radicand, const JsonValue* index,
                       const LayoutStyle& style);

// Argument `i` of a node (1 is the first after the tag); null when absent.
const JsonValue* formula_arg(const JsonValue& node, std::size_t i);
// Argument `i` as text: empty when it is absent or not a string.
std::string_view formula_text(const JsonValue& node, std::size_t i);

}  // namespace merido
