// Scripts, primes, accents and large operators.
//
// Scripts are set in the script style and raised or lowered against their
// base; primes written as a superscript sit beside the base instead; scripts
// on a large operator become its limits; accents are strokes drawn above their
// body. Called from the dispatch of formula_layout with checked trees; nothing
// here fails.
#pragma once

#include <span>
#include <string_view>

#include "desktop/math/formula_box.hpp"
#include "engine/base/json.hpp"

namespace merido {

// "^" passes (base, none, superscript), "_" (base, subscript, none), "^_"
// (base, subscript, superscript); none is null.
FormulaBox layout_scripts(const LayoutContext& context, const JsonValue& base, const JsonValue* subscript,
                          const JsonValue* superscript, const LayoutStyle& style);

// A sum or integral sign, or a named operator such as "min"; a limit that is
// JSON null is absent.
FormulaBox layout_large_operator(const LayoutContext& context, std::string_view op, const JsonValue& lower,
                                 const JsonValue& upper, const LayoutStyle& style);

// "hat", "bar", "vec", "dot", "ddot", "ring"; any other name draws a tilde.
FormulaBox layout_accent(const LayoutContext& context, std::string_view name, const JsonValue& body,
                         const LayoutStyle& style);

// A new [g, [copies of the nodes]].
JsonValue group_node(std::span<const JsonValue> nodes);

}  // namespace merido
