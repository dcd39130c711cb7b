// The runtime's symbolic values: the blocks that hold a `SymExpr` or a `Poly`,
// and the hooks through which operators, conversions and texts reach the
// symbolic algebra.
//
// Until the symbolic algebra is part of the build, the operator hook answers
// that it does not handle its operands and the symbolic functions are refused.
#pragma once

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

namespace merido {

struct SymObject final : PyObject {
  explicit SymObject(SymExpr e) : expr(std::move(e)) {}
  const SymExpr expr;
};

struct PolyObject final : PyObject {
  explicit PolyObject(Poly p) : poly(std::move(p)) {}
  const Poly poly;
};

inline const SymExpr& py_sym_of(const PyValue& v) { return static_cast<const SymObject*>(v.object())->expr; }
inline const Poly& py_poly_of(const PyValue& v) { return static_cast<const PolyObject*>(v.object())->poly; }

PyValue py_from_sym(SymExpr e);
PyValue py_from_poly(Poly p);

// An arithmetic operator ("+", "-", "*", "/", "**") on symbolic operands: nothing
// when neither side is a symbolic expression or a Poly (the caller goes on with
// its own cases). Takes no work step.
std::optional<PyResult> py_sym_binop(const PyValue& a, const PyValue& b, std::string_view op);

// A value as a symbolic operand: bools and ints as exact numbers, a float as
// its exact binary value (nothing for a NaN or an infinity), a Fraction as its
// rational, a symbolic expression as itself; nothing for any other kind.
std::optional<SymExpr> py_sym_operand(const PyValue& v);

// A variable name: the text of a str, or the name of a single-symbol expression.
PyResultOf<std::string> sym_variable_arg(const PyValue& v);
PyResultOf<SymExpr> py_to_sym(const PyValue& v);
PyResultOf<std::vector<std::pair<std::string, SymExpr>>> sym_subs(std::span<const PyPair> pairs);
PyResult py_sympy_call(std::string_view name, std::span<const PyValue> args);

}  // namespace merido
