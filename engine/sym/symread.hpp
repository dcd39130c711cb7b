// The formula text reader: a formula written by a person ("2x^2 + 3x(x-1)",
// "sin²(x)", "[x+1]·π") into a canonical symbolic expression in x, y, z and t.
//
// The text is normalised into expression syntax (typographic characters into
// operators, brackets into parentheses, a power after a function name behind
// its call, juxtaposed factors joined by "*"), tokenized and parsed
// (symparse.hpp), limited in size and converted through the canonical
// constructors; a result holding zoo or nan is refused. Every refusal is a
// message meant for the user. The text's length (300 characters as
// received), the four rounds of the function-power rewrite and the node
// limit (160) bound the work of every call; the reader keeps no state.
#pragma once

#include <string>
#include <string_view>

#include "engine/base/result.hpp"
#include "engine/sym/sym.hpp"
#include "engine/sym/symparse.hpp"

namespace merido {

inline constexpr std::size_t kMaxFormulaChars = 300;
inline constexpr std::uint64_t kMaxFormulaNodes = 160;  // this many nodes or more are refused
inline constexpr int kFunctionPowerRounds = 4;
inline constexpr long kMaxFormulaExponent = 64;

// The expression of a parsed formula: numbers (a float by its shortest decimal
// text, so 0.1 is 1/10), the symbols x, y, z, t, the constants pi and e, + - *
// / ** and unary signs, and calls of the 19 function names with one plain
// argument. `text` is the formula as received; it only fills "unsupported
// syntax in {}".
Result<SymExpr, std::string> sym_from_syntax(const SyntaxNode& node, std::string_view text);

// True when the expression or a part of it is zoo or nan.
bool sym_contains_undefined(const SymExpr& e);

Result<SymExpr, std::string> parse_sym_expr(std::string_view text);

}  // namespace merido
