/*
 * Connects the runtime's Python values to the symbolic engine: it wraps expressions and
 * polynomials as runtime objects, turns operands into exact expressions, and runs the binary
 * operators and the sympy-named functions on them. py_sym_binop and py_sympy_call each hold a
 * SymWorkScope around the work and pass the outcome through sym_entry_result. That step turns a
 * spent work allowance, or a result nested too deep, into an unsupported error. An operator with a
 * Poly operand first tries exact Poly arithmetic in that Poly's generator and falls back to
 * expressions. sympy_function picks its handler by name once a first argument exists.
 */
#include "engine/sym/pysym.hpp"

#include <cmath>
#include <limits>

#include "engine/base/text.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/sym/symread.hpp"

namespace merido {

PyValue py_from_sym(SymExpr e) { return make_object<SymObject>(std::move(e)); }

PyValue py_from_poly(Poly p) { return make_object<PolyObject>(std::move(p)); }

namespace {

// Checks the depth of a Sym result and of each expression coefficient of a Poly; a Poly with
// rational coefficients and every other kind pass unchecked.
bool too_deep(const PyValue& v) {
  if (v.is_sym()) return py_sym_of(v).depth() > kMaxSymDepth;
  if (v.is_poly() && py_poly_of(v).expr_coeffs) {
    for (const SymExpr& c : *py_poly_of(v).expr_coeffs) {
      if (c.depth() > kMaxSymDepth) return true;
    }
  }
  return false;
}

PyError not_an_expression(const PyValue& v) {
  return PyError::type(fill_format(msg::sym_not_an_expression, {py_kind_name(v.kind())}));
}

// The Expr of the operator on two expressions.
PyValue expression_rule(SymExpr a, SymExpr b, BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return py_from_sym(sym_add(std::move(a), std::move(b)));
    case BinaryOp::Sub: return py_from_sym(sym_sub(std::move(a), std::move(b)));
    case BinaryOp::Mul: return py_from_sym(sym_mul(std::move(a), std::move(b)));
    case BinaryOp::Div:
      // Whatever the dividend, a division by an exact zero is ComplexInfinity.
      if (b.is_zero()) return py_from_sym(SymExpr::complex_infinity());
      return py_from_sym(sym_div(std::move(a), std::move(b)));
    case BinaryOp::Pow: break;
  }
  return py_from_sym(sym_pow(std::move(a), std::move(b)));
}

// A whole exponent from 0 to 512 of a Poly power.
std::optional<std::uint32_t> poly_exponent(const PyValue& b) {
  auto e = py_sym_operand(b);
  if (!e || !e->is_rational()) return std::nullopt;
  const mpq_class& n = e->rational_value();
  if (n.get_den() != 1 || sgn(n) < 0 || n > kMaxPolyPower) return std::nullopt;
  // n is whole and between 0 and 512 here, so get_ui gives it exactly and it fits in 32 bits.
  return static_cast<std::uint32_t>(n.get_num().get_ui());
}

PyResult poly_binop(const PyValue& a, const PyValue& b, BinaryOp op) {
  // poly_binop is reached only when a or b is a Poly, so one of the two reads is valid; for 2 *
  // Poly(x**2, y) the generator is y.
  const std::string& gen = a.is_poly() ? py_poly_of(a).gen : py_poly_of(b).gen;
  if (op == BinaryOp::Add || op == BinaryOp::Sub || op == BinaryOp::Mul) {
    auto pa = py_to_poly(a, gen);
    // b is converted only when a converted; a failure on either side falls through to the
    // expression way below.
    auto pb = pa ? py_to_poly(b, gen) : std::nullopt;
    if (pa && pb) {
      if (op == BinaryOp::Add) return py_from_poly(poly_add(*pa, *pb));
      if (op == BinaryOp::Sub) return py_from_poly(poly_add(*pa, poly_neg(*pb)));
      return py_from_poly(poly_mul(*pa, *pb));
    }
  } else if (op == BinaryOp::Pow && a.is_poly()) {
    auto n = poly_exponent(b);
    auto pa = n ? py_to_poly(a, gen) : std::nullopt;
    if (pa) return py_from_poly(poly_pow(*pa, *n));
  }
  // A value that is not an expression returns its type error here instead of an
  // unsupported-operand error.
  SymExpr ea = TRY(py_to_sym(a));
  SymExpr eb = TRY(py_to_sym(b));
  return expression_rule(std::move(ea), std::move(eb), op);
}

PyResult expr_binop(const PyValue& a, const PyValue& b, BinaryOp op) {
  auto ea = py_sym_operand(a);
  auto eb = py_sym_operand(b);
  // Both operands must be a Sym, a float or a value py_to_rational converts; a Poly never reaches
  // here.
  if (!ea || !eb) return unsupported_operand(binary_op_text(op));
  return expression_rule(std::move(*ea), std::move(*eb), op);
}

}  // namespace

PyResult sym_entry_result(PyResult result) {
  // The spent check comes first, so an allowance exhausted midway reports the work limit, even
  // when the result is an error or a product cut short.
  if (sym_work_spent()) return PyError::unsupported(std::string(msg::sym_work_limit));
  if (!result.is_error() && too_deep(result.value())) return PyError::unsupported(std::string(msg::sym_nested_too_deep));
  return result;
}

std::optional<PyResult> py_sym_binop(const PyValue& a, const PyValue& b, BinaryOp op) {
  const bool poly = a.is_poly() || b.is_poly();
  // Neither operand symbolic: nothing, so the caller keeps its ordinary arithmetic.
  if (!poly && !a.is_sym() && !b.is_sym()) return std::nullopt;
  // The scope spans both the operation and the checks in sym_entry_result.
  SymWorkScope scope;
  return sym_entry_result(poly ? poly_binop(a, b, op) : expr_binop(a, b, op));
}

std::optional<SymExpr> py_sym_operand(const PyValue& v) {
  if (v.is_sym()) return py_sym_of(v);
  if (v.is_float()) {
    // A float becomes its exact ratio, so 0.5 becomes 1/2; a float that has no such ratio gives
    // nothing.
    auto q = py_as_integer_ratio(v.as_float());
    if (q.is_error()) return std::nullopt;
    return SymExpr::rational(q.release_value());
  }
  if (auto q = py_to_rational(v)) return SymExpr::rational(std::move(*q));
  return std::nullopt;
}

PyResultOf<SymExpr> py_to_sym(const PyValue& v) {
  // Unlike py_sym_operand, a Poly is accepted here, through its expression.
  if (v.is_poly()) return poly_as_expr(py_poly_of(v));
  if (auto e = py_sym_operand(v)) return std::move(*e);
  return not_an_expression(v);
}

SymExpr sym_add(SymExpr a, SymExpr b) { return sym_sum({std::move(a), std::move(b)}); }

SymExpr sym_sub(SymExpr a, SymExpr b) { return sym_sum({std::move(a), sym_neg(std::move(b))}); }

PyResultOf<std::string> sym_variable_arg(const PyValue& v) {
  if (v.is_str()) return v.as_str();
  if (v.is_sym() && py_sym_of(v).kind() == SymKind::Symbol) return py_sym_of(v).symbol_name();
  return type_error(msg::sym_variable_expected);
}

// Each key must name a variable (a str or a Symbol) and each value must convert to an expression;
// bindings keep the order of the pairs.
PyResultOf<std::vector<SubsBinding>> sym_subs(std::span<const PyPair> pairs) {
  std::vector<SubsBinding> out;
  for (const auto& [key, value] : pairs) {
    // A failure drops the bindings made so far with `out`.
    std::string name = TRY(sym_variable_arg(key));
    SymExpr replacement = TRY(py_to_sym(value));
    out.push_back({std::move(name), std::move(replacement)});
  }
  return out;
}

PyError type_error(std::string_view message) { return PyError::type(std::string(message)); }

PyResultOf<PyValue> sympy_first_arg(std::string_view name, std::span<const PyValue> args) {
  if (args.empty()) return type_error(fill_format(msg::sym_missing_argument, {cut_for_message(name)}));
  return args[0];
}

namespace {

std::optional<FunctionKind> function_kind_named(std::string_view name) {
  for (int k = 0; k < kFunctionKindCount; ++k) {
    const auto kind = static_cast<FunctionKind>(k);
    if (function_kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

// A count of diff: an int or a float truncated toward zero, negative values
// and NaN 0, beyond the unsigned 64-bit range the largest.
std::optional<std::uint64_t> diff_count(const PyValue& v) {
  // Examples: -3 gives 0, 2.9 gives 2, NaN gives 0 and 1e30 gives UINT64_MAX, since the bound is 2
  // to the 64th.
  if (v.is_int()) return v.as_int() < 0 ? 0 : static_cast<std::uint64_t>(v.as_int());
  if (!v.is_float()) return std::nullopt;
  const double d = std::trunc(v.as_float());
  if (!(d > 0.0)) return 0;  // NaN and what is not positive
  if (d >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(d);
}

PyResult sympy_diff(std::span<const PyValue> args) {
  // args[0] exists, because sympy_function took a first argument before calling this.
  SymExpr e = TRY(py_to_sym(args[0]));
  if (args.size() < 2) return type_error(msg::sym_diff_needs_variable);
  // Each variable may be followed by a count; an argument that is not an int or float is read as
  // the next variable, so diff(e, x, 2, y) differentiates twice in x, then once in y, and a count
  // of 0 leaves e as it is.
  for (std::size_t k = 1; k < args.size();) {
    const std::string variable = TRY(sym_variable_arg(args[k]));
    ++k;
    std::uint64_t count = 1;
    if (k < args.size()) {
      if (auto n = diff_count(args[k])) {
        count = *n;
        ++k;
      }
    }
    // Once the expression is 0 every further derivative is 0, and once it is
    // nan every further one is nan: the count may be as large as it likes.
    for (std::uint64_t d = 0; d < count && !e.is_zero() && e.kind() != SymKind::Undefined; ++d) {
      // Each derivative spends one unit; when that is refused the loop stops and sym_entry_result
      // reports the work limit.
      if (!sym_work_spend(1)) break;
      e = sym_diff(e, variable);
    }
  }
  return py_from_sym(std::move(e));
}

PyResult sympy_poly(std::span<const PyValue> args) {
  if (args.size() < 2) return poly_no_generator_error();
  std::string gen = TRY(sym_variable_arg(args[1]));
  const PyValue& x = args[0];
  // A Poly with rational coefficients takes the new generator as it stands;
  // one with expression coefficients is read again from its expression.
  if (x.is_poly() && !py_poly_of(x).expr_coeffs) return py_from_poly(poly_from_coeffs(std::move(gen), py_poly_of(x).coeffs));
  SymExpr e = TRY(py_to_sym(x));
  auto p = poly_from_expr(e, gen);
  if (!p.is_error()) return py_from_poly(p.release_value());
  // A polynomial with non-rational coefficients still becomes a Poly, holding them as expressions
  // with trailing zeros removed.
  if (p.error() == PolyFailure::NotPolynomial) return PyError::other(std::string(msg::sym_polynomial_error));
  // The expression coefficients are taken again; should this give nothing, the Poly keeps no
  // coefficients.
  CoeffList coeffs = sym_coefficients(e, gen).value_or(CoeffList{});
  while (!coeffs.empty() && coeffs.back().is_zero()) coeffs.pop_back();
  return py_from_poly(Poly{std::move(gen), {}, std::move(coeffs)});
}

PyResult sympy_sign(const PyValue& x) {
  auto e = py_sym_operand(x);
  if (!e) return type_error(msg::sym_sign_of_value);
  long s = 0;
  if (e->is_rational()) {
    s = sgn(e->rational_value());
  } else {
    // Only a sign that the numbers make certain: an expression whose value
    // is exactly 0 (other than the number 0) has none.
    auto v = sym_numeric_sign(*e);
    if (v.is_error()) return sign_unsupported_error();
    s = v.value();
  }
  return py_from_sym(SymExpr::integer(s));
}

PyResult sympy_prod(const PyValue& x) {
  const std::vector<PyValue> items = TRY(py_iter_collect(x));
  // Starting from the Sym 1 makes an empty iterable give the expression 1, and puts every step
  // through py_mul: prod([2, 3]) is 1*2, then 2*3, which is 6.
  PyValue acc = py_from_sym(SymExpr::integer(1));
  for (const PyValue& item : items) acc = TRY(py_mul(acc, item));
  return acc;
}

PyResult sympy_n(const PyValue& x) {
  // Plain numbers go straight to a float; a domain failure gives a complex NaN, and any other
  // failure a real NaN.
  if (x.is_int() || x.is_big_int() || x.is_float()) return PyValue::from_float(TRY(py_as_f64(x)));
  const SymExpr e = TRY(py_to_sym(x));
  auto v = sym_eval_strict(e, SymLookup());
  if (!v.is_error()) return PyValue::from_float(v.value());
  if (v.error() == EvalError::Domain) return PyValue::from_complex(NAN, NAN);
  return PyValue::from_float(NAN);
}

PyResult sympy_s(const PyValue& x) {
  // A string is parsed, and a parse failure becomes a ValueError carrying the parser's message; a
  // Poly passes through unchanged.
  if (x.is_str()) {
    auto e = parse_sym_expr(x.as_str());
    if (e.is_error()) return PyError::value(e.release_error());
    return py_from_sym(e.release_value());
  }
  if (x.is_poly()) return x;
  return py_from_sym(TRY(py_to_sym(x)));
}

bool is_sympy_name(std::string_view name) {
  return name == "S" || name == "N" || name == "sqrt" || name == "diff" || name == "Poly" || name == "sign" ||
         name == "prod" || function_kind_named(name).has_value();
}

PyResult sympy_function(std::string_view name, std::span<const PyValue> args) {
  if (!is_sympy_name(name)) {
    return PyError::unsupported(fill_format(msg::sym_unknown_function, {cut_for_message(name)}));
  }
  const PyValue x = TRY(sympy_first_arg(name, args));
  if (name == "S") return sympy_s(x);
  if (name == "N") return sympy_n(x);
  if (name == "sqrt") return py_from_sym(sym_sqrt(TRY(py_to_sym(x))));
  if (name == "diff") return sympy_diff(args);
  if (name == "Poly") return sympy_poly(args);
  if (name == "sign") return sympy_sign(x);
  if (name == "prod") return sympy_prod(x);
  // The function kind is present: is_sympy_name accepted the name and every other accepted name
  // returned above.
  return py_from_sym(sym_func(*function_kind_named(name), TRY(py_to_sym(x))));
}

}  // namespace

// The scope spans the call and the checks in sym_entry_result, as in py_sym_binop.
PyResult py_sympy_call(std::string_view name, std::span<const PyValue> args) {
  SymWorkScope scope;
  return sym_entry_result(sympy_function(name, args));
}

PyError sign_unsupported_error() { return PyError::unsupported(std::string(msg::sym_sign_unsupported)); }
PyError poly_no_generator_error() { return PyError::unsupported(std::string(msg::sym_poly_no_generator)); }
PyError eval_needs_point_error() { return PyError::type(std::string(msg::sym_eval_needs_point)); }

Result<double, EvalError> sym_eval_strict(const SymExpr& e, const SymLookup& lookup) {
  auto v = sym_numeric_value(e, lookup, NumRules::Strict);
  if (!v.is_error()) return v.value();
  // Each NumFailure maps to the EvalError of the same name; the return after the switch covers a
  // value outside the four listed.
  switch (v.error()) {
    case NumFailure::NotNumeric: return EvalError::NotNumeric;
    case NumFailure::DivideByZero: return EvalError::DivideByZero;
    case NumFailure::Domain: return EvalError::Domain;
    case NumFailure::Uncertain: return EvalError::Uncertain;
  }
  return EvalError::Uncertain;
}

}  // namespace merido
