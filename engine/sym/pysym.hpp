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
#include "engine/runtime/pyops.hpp"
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

// An arithmetic operator (+ - * / **) on symbolic operands:
// nothing when neither side is an Expr or a Poly (the caller goes on with its
// own cases). With a Poly on either side, + - * of operands that convert in its
// generator and ** of a whole exponent from 0 to 512 give a Poly; everything
// else goes the expression way, where a value that is not an expression fails
// Type "cannot use {} as an expression". With an Expr, a value that is not an
// exact number fails Type "unsupported operand for {}". A division by an exact
// zero is ComplexInfinity. Takes no work step of the runtime.
std::optional<PyResult> py_sym_binop(const PyValue& a, const PyValue& b, BinaryOp op);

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
// The bindings of a dict's items in order: each key through sym_variable_arg,
// each value through py_to_sym; the first failure is the result.
PyResultOf<std::vector<SubsBinding>> sym_subs(std::span<const PyPair> pairs);

// A function of the symbolic module by name with positional arguments: S, N,
// sqrt, the fifteen functions, diff, Poly, sign and prod; any other name fails
// Unsupported "sympy.{}", a function without its first argument Type
// "sympy.{}() missing an argument". diff takes counts up to 2**64 - 1 and
// stops once the expression is 0 or nan; a derivative that keeps changing
// ends at the symbolic work limit.
PyResult py_sympy_call(std::string_view name, std::span<const PyValue> args);

// The first argument of a function of the module that reads one, or Type
// "sympy.{}() missing an argument" filled with the name.
PyResultOf<PyValue> sympy_first_arg(std::string_view name, std::span<const PyValue> args);
// A Type error carrying a copy of the text.
PyError type_error(std::string_view message);

// Why strict evaluation gave no number; Uncertain when no precision within
// the work allowance vouches for one (symnum.hpp).
enum class EvalError : std::uint8_t { DivideByZero, NotNumeric, Domain, Uncertain };

// The numeric value behind N: log of an exact 0 is minus infinity and a value
// beyond the double range an infinity; a symbol without a value, zoo and nan
// are NotNumeric, a real function certainly outside its domain Domain, an
// exact zero divisor DivideByZero. The double is the plain one where doubles
// vouch for it, else correctly rounded (symnum.hpp).
Result<double, EvalError> sym_eval_strict(const SymExpr& e, const SymLookup& lookup);

PyError sign_unsupported_error();   // Unsupported "sign"
PyError poly_no_generator_error();  // Unsupported "Poly without a generator"
PyError eval_needs_point_error();   // Type "eval() needs a point"

}  // namespace merido
