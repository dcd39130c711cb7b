// Expansion and substitution of symbolic expressions.
//
// Stand-ins until the calculus is built: expansion gives its argument back and
// substitution rebuilds the tree with the canonical constructors, leaving
// functions unevaluated.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/sym/sym.hpp"

namespace merido {

SymExpr sym_expand(SymExpr e);
SymExpr sym_substitute(SymExpr e, const std::vector<std::pair<std::string, SymExpr>>& replacements);

}  // namespace merido
