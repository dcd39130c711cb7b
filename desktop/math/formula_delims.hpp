// Delimiters and matrices.
//
// A "d" node stretches its delimiters when the body is taller than ordinary
// text (more than 1.15 × s); a matrix always draws its delimiters to the
// grid's height. Stretched delimiters are strokes, not glyphs; a text with no
// stroked shape stays a text atom. Nothing here fails.
#pragma once

#include <array>
#include <string_view>

#include "desktop/math/formula_box.hpp"
#include "engine/base/json.hpp"

namespace merido {

// `body` (already laid out) between `open` and `close`; an empty text leaves
// that side open, 0.05 × s wide.
FormulaBox layout_delimited(const LayoutContext& context, std::string_view open, std::string_view close,
                            FormulaBox&& body, float s);

// A delimiter reaching `t` above and `d` below the baseline, 0.45 × s wide.
FormulaBox stretched_delimiter(const LayoutContext& context, std::string_view text, float t, float d, float s);

// The 17 points of a curved parenthesis `w` wide from −t to d; the opening one
// bows to the left, the closing one to the right.
std::array<Vec2, 17> paren_points(float t, float d, float w, bool closing);

// `rows`: a list of rows, each a list of cells. Alignment "l", "rl" or
// anything else for centred columns.
FormulaBox layout_matrix(const LayoutContext& context, const JsonValue& rows, std::string_view open,
                         std::string_view close, std::string_view alignment, const LayoutStyle& style);

}  // namespace merido
