// The runtime's symbolic values: the blocks that hold a `SymExpr` or a `Poly`,
// and the hooks through which operators, conversions, texts and methods reach
// the symbolic algebra.
//
// Every entry from the runtime (the operators here, the methods of Expr and
// Poly values, the functions of the symbolic module) runs under the symbolic
// work allowance (symwork.hpp) and refuses a result nested beyond 1000 levels,
// the depth of the runtime's comparisons, so that no later walk over a runtime
// value can exhaust the stack. Both refusals are Unsupported errors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"
#include "engine/sym/poly.hpp"
#include "engine/sym/sym.hpp"
#include "engine/sym/symcalc.hpp"
#include "engine/sym/sympow.hpp"
#include "engine/sym/symprint.hpp"
#include "engine/sym/symwork.hpp"

namespace merido {

struct SymObject final : PyObject {
  static constexpr PyKind kKind = PyKind::Sym;
  explicit SymObject(SymExpr e) : expr(std::move(e)) {}
  const SymExpr expr;
};

struct PolyObject final : PyObject {
  static constexpr PyKind kKind = PyKind::Poly;
  explicit PolyObject(Poly p) : poly(std::move(p)) {}
  const Poly poly;
};

inline const SymExpr& py_sym_of(const PyValue& v) { return static_cast<const SymObject*>(v.object())->expr; }
inline const Poly& py_poly_of(const PyValue& v) { return static_cast<const PolyObject*>(v.object())->poly; }

PyValue py_from_sym(SymExpr e);
PyValue py_from_poly(Poly p);

// The deepest expression an entry gives back.
inline constexpr std::uint32_t kMaxSymDepth = 1000;

// The outcome of an entry from the runtime: the work-limit error once the
// allowance is spent, the depth error for an Expr (or a Poly's expression
// coefficient) nested beyond kMaxSymDepth, otherwise the result itself.
PyResult sym_entry_result(PyResult result);

// An arithmetic operator ("+", "-", "*", "/", "**") on symbolic operands:
// nothing when neither side is an Expr or a Poly (the caller goes on with its
// own cases). With a Poly on either side, + - * of operands that convert in its
// generator and ** of a whole exponent from 0 to 512 give a Poly; everything
// else goes the expression way, where a value that is not an expression fails
// Type "cannot use {} as an expression". With an Expr, a value that is not an
// exact number fails Type "unsupported operand for {}". A division by an exact
// zero is ComplexInfinity. Takes no work step of the runtime.
std::optional<PyResult> py_sym_binop(const PyValue& a, const PyValue& b, std::string_view op);

// A value as an exact symbolic operand: bools and ints as exact numbers, a
// finite float as its exact binary value, a Fraction as its rational, an Expr
// as itself; nothing for any other kind (a NaN or infinite float included).
std::optional<SymExpr> py_sym_operand(const PyValue& v);

// A value as an expression: a Poly through its expression, else as
// py_sym_operand; any other kind fails Type "cannot use {} as an expression".
PyResultOf<SymExpr> py_to_sym(const PyValue& v);

SymExpr sym_add(SymExpr a, SymExpr b);
SymExpr sym_sub(SymExpr a, SymExpr b);

// A variable name: the text of a str, or the name of a single-symbol expression.
PyResultOf<std::string> sym_variable_arg(const PyValue& v);
PyResultOf<std::vector<std::pair<std::string, SymExpr>>> sym_subs(std::span<const PyPair> pairs);
PyResult py_sympy_call(std::string_view name, std::span<const PyValue> args);

}  // namespace merido
