// Derivative, expansion and substitution: tree walks over a symbolic
// expression that rebuild their result through the canonical constructors, so
// every result is canonical.
//
// None fails and none changes its input. Each node that `sym_diff` and
// `sym_substitute` visit and each product of two expanded sums (len(a) x
// len(b), counted before the products are built) spend the symbolic work
// allowance (symwork.hpp); once it is spent they give Undefined, and the entry
// that called them fails. The walks recurse once per level; the runtime's
// entries keep every expression they hand out within 1000 levels, so the
// recursion over a runtime value stays within that depth.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/sym/sym.hpp"

namespace merido {

// The derivative of e in the variable `x` (a symbol of that exact name).
SymExpr sym_diff(const SymExpr& e, std::string_view x);

// Products of sums and whole powers (1 to 64) of sums multiplied out, also
// where multiplying two terms rebuilds such a product or power.
inline constexpr long kMaxExpandPower = 64;
SymExpr sym_expand(const SymExpr& e);
// The expanded product of two expanded expressions.
SymExpr expand_product(const SymExpr& a, const SymExpr& b);
// The terms of a sum as a list.
std::vector<SymExpr> sum_terms(const std::vector<SymExpr>& terms);

// One substitution: every symbol of this name is replaced by the expression.
struct SubsBinding {
  std::string name;
  SymExpr value;
};

// e with its symbols replaced, all bindings at once (a replacement is not
// searched again); the first binding of a name wins.
SymExpr sym_substitute(const SymExpr& e, const std::vector<SubsBinding>& bindings);
// Releases the names and expressions of a binding list, leaving it empty.
void drop_sym_bindings(std::vector<SubsBinding>& bindings);

}  // namespace merido
