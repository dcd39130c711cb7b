// The tags of a formula tree's nodes: one table of each tag's text, the
// numbers of arguments it may have, the check of its arguments and its layout.
//
// A node's tag is read from the JSON once per visit, as a `FormulaTag`; its
// text is written only where a tree is built or a message names it. The table
// is the only place that spells a tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "desktop/math/formula_box.hpp"
#include "engine/base/json.hpp"
#include "engine/base/result.hpp"

namespace merido {

enum class FormulaTag : std::uint8_t {
  Italic,         // "i": an italic letter or name
  Bold,           // "k": a bold letter
  Number,         // "n"
  Operator,       // "o": spaced as a binary or unary operator in a row
  Punctuation,    // "p": a thin space after it in a row
  Roman,          // "r": upright text; a word of letters is a function name
  Prose,          // "t": text in the prose font
  Superscript,    // "^": base, superscript
  Subscript,      // "_": base, subscript
  Scripts,        // "^_": base, subscript, superscript
  Accent,         // "a": accent name, body
  Delimited,      // "d": open, close, body
  Fraction,       // "f": numerator, denominator, and 0 for no bar
  Group,          // "g": a list of nodes side by side
  LargeOperator,  // "L": sign or name, lower limit, upper limit (null for none)
  Root,           // "q": radicand, and an index
  Space,          // "s": a width in em
  Matrix,         // "m": rows of cells, open, close, and an alignment
};

inline constexpr std::size_t kAnyArgs = std::numeric_limits<std::size_t>::max();

// The check of a node's arguments once its tag is known and its number of
// arguments `n` is within the tag's bounds; it checks the child nodes through
// `check_formula`.
using FormulaCheck = Result<void, ErrorText> (*)(const JsonValue& node, std::size_t n);
// The layout of a node of the tag; it lays the child nodes out through
// `layout_formula`.
using FormulaLayout = FormulaBox (*)(const LayoutContext& context, const JsonValue& node, const LayoutStyle& style);

struct FormulaTagEntry {
  FormulaTag tag;
  std::string_view text;
  // A node with fewer or more arguments is an unknown node.
  std::size_t min_args;
  std::size_t max_args;
  // Whether a function name beside a node of this tag is set off by a word space.
  bool word_spaced;
  FormulaCheck check;
  FormulaLayout layout;
};

const FormulaTagEntry& formula_tag_entry(FormulaTag tag);
std::string_view formula_tag_text(FormulaTag tag);

// Whether `value` is a node: an array whose first element is a string.
bool is_formula_node(const JsonValue& value);

// The tag of a node whose first element is one of the table's texts; none for
// any other value.
std::optional<FormulaTag> formula_tag(const JsonValue& value);

}  // namespace merido
