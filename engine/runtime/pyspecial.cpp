/*
 * Runs a named method of a Pattern, Match, Sym or Poly receiver. py_call_special_method switches
 * on the receiver kind, and each helper checks the argument count and kinds before handing the
 * work to the regex or symbolic functions. Sym and Poly calls run inside a SymWorkScope and their
 * results pass through sym_entry_result. A name a receiver does not answer fails Unsupported
 * through unknown_method.
 */
#include "engine/runtime/pyspecial.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/text.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyre.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {

namespace {

PyError unknown_method(std::string_view prefix, std::string_view name, std::string_view suffix = {}) {
  // The name may be any text a caller passes: a message quotes its start.
  std::string message(prefix);
  message += cut_for_message(name);
  message += suffix;
  return PyError::unsupported(std::move(message));
}

// ---- re.Pattern ----

// pos and maxsplit: an integer read as a 64-bit one; 0 when not given.
PyResultOf<std::int64_t> optional_int_arg(std::span<const PyValue> args, std::size_t i) {
  if (i >= args.size()) return std::int64_t{0};
  const PyValue& v = args[i];
  if (v.is_bool() || v.is_int() || v.is_big_int()) return py_as_i64(v);
  return PyError::type("an integer is required");
}

// search, match, findall and split share the same checks: a str first argument and an optional
// integer second one. That integer is pos for the first three and maxsplit for split. The method
// name itself is the mode given to py_re_search. Any other name but sub, fullmatch included, fails
// Unsupported "re.{name}".
PyResult pattern_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  const PyPattern& pattern = py_pattern_of(receiver);
  const bool is_search = name == "search" || name == "match";
  if (is_search || name == "findall" || name == "split") {
    if (args.empty()) return PyError::type(std::string(name) + "()");
    if (!args[0].is_str()) return PyError::type("a str is required");
    const std::int64_t n = TRY(optional_int_arg(args, 1));
    if (is_search) return py_re_search(pattern, name, args[0], n);
    if (name == "findall") return re_findall(pattern, args[0], n);
    return re_split(pattern, args[0], n);
  }
  if (name == "sub") {
    // The argument order is (repl, text); only the text is checked here, repl is checked by
    // re_sub. Arguments past the second are not read.
    if (args.size() < 2) return PyError::type("sub()");
    if (!args[1].is_str()) return PyError::type("a str is required");
    return re_sub(pattern, args[0], args[1]);
  }
  return unknown_method("re.", name);
}

// ---- symbolic expressions ----

bool occurs_in(const SymExpr& e, const SymExpr& target) {
  // Descends depth-first into Add, Mul, Pow and Function nodes; a node of any other kind is only
  // compared as a whole against the target.
  if (sym_eq(e, target)) return true;
  switch (e.kind()) {
    case SymKind::Add:
    case SymKind::Mul:
    case SymKind::Pow:
    case SymKind::Function:
      for (const SymExpr& part : e.items()) {
        if (occurs_in(part, target)) return true;
      }
      return false;
    default: return false;
  }
}

// Takes either one dict of bindings or a variable and a value; with more than two arguments, only
// the first two are read.
PyResult expr_subs(const SymExpr& e, std::span<const PyValue> args) {
  if (args.empty()) return PyError::type(".subs() missing an argument");
  std::vector<SubsBinding> replacements;
  if (args.size() == 1) {
    if (!args[0].is_dict()) return PyError::type("subs() arguments");
    // Copy the pairs: the look-ups below must not see the dict change under them.
    const std::vector<PyPair> pairs = args[0].dict_pairs();
    replacements = TRY(sym_subs(pairs));
  } else {
    std::string name = TRY(sym_variable_arg(args[0]));
    SymExpr value = TRY(py_to_sym(args[1]));
    replacements.push_back({std::move(name), std::move(value)});
  }
  return py_from_sym(sym_substitute(e, replacements));
}

PyResult expr_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  const SymExpr& e = py_sym_of(receiver);
  // True when any Sym argument occurs in the expression; arguments of other kinds are skipped, and
  // no arguments gives False.
  if (name == "has") {
    for (const PyValue& arg : args) {
      if (arg.is_sym() && occurs_in(e, py_sym_of(arg))) return PyValue::from_bool(true);
    }
    return PyValue::from_bool(false);
  }
  if (name == "subs") return expr_subs(e, args);
  // e.diff(args) is forwarded as diff(e, args), the receiver first.
  if (name == "diff") {
    std::vector<PyValue> call_args;
    call_args.reserve(args.size() + 1);
    call_args.push_back(receiver);
    call_args.insert(call_args.end(), args.begin(), args.end());
    return py_sympy_call("diff", call_args);
  }
  // Any arguments are ignored; evalf is N(e).
  if (name == "evalf") {
    const PyValue call_args[] = {receiver};
    return py_sympy_call("N", call_args);
  }
  if (name == "expand") return py_from_sym(sym_expand(e));
  if (name == "as_expr") return py_from_sym(sym_clone(e));
  return unknown_method("expression method .", name);
}

// ---- polynomials ----

PyResult poly_eval(const Poly& q, std::span<const PyValue> args) {
  if (args.empty()) return eval_needs_point_error();
  const PyValue& x = args[0];
  if (!x.is_float()) {
    if (auto exact = py_sym_operand(x); exact && exact->kind() == SymKind::Rational) {
      return py_from_sym(SymExpr::rational(poly_eval_rational(q.coeffs, exact->rational_value())));
    }
  }
  const double point = TRY(py_as_f64(x));
  double acc = 0.0;
  for (auto it = q.coeffs.rbegin(); it != q.coeffs.rend(); ++it) {
    // A coefficient beyond the double range has no double: NaN.
    const double c = mpq_to_nearest_double(*it);
    // Once NaN enters acc, it stays, so the whole result is NaN.
    acc = acc * point + (std::isinf(c) ? std::nan("") : c);
  }
  return PyValue::from_float(acc);
}

PyResult irrational_poly_method(const Poly& q, std::string_view name) {
  if (name == "degree") return PyValue::from_int(static_cast<std::int64_t>(q.expr_coeffs->size()) - 1);
  if (name == "as_expr") return py_from_sym(poly_as_expr(q));
  return unknown_method("method .", name, " of a polynomial with irrational coefficients");
}

PyResult poly_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  const Poly& q = py_poly_of(receiver);
  // A polynomial with expression coefficients answers only degree and as_expr.
  if (q.expr_coeffs) return irrational_poly_method(q, name);
  if (name == "degree") {
    // The zero polynomial has no coefficients and degree -inf as a float; every other degree is an
    // int.
    if (q.coeffs.empty()) return PyValue::from_float(-std::numeric_limits<double>::infinity());
    return PyValue::from_int(static_cast<std::int64_t>(q.coeffs.size()) - 1);
  }
  if (name == "monic") return py_from_poly(poly_monic(q));
  if (name == "diff") return py_from_poly(poly_diff(q));
  if (name == "eval") return poly_eval(q, args);
  if (name == "as_expr") return py_from_sym(poly_as_expr(q));
  return unknown_method("polynomial method .", name);
}

}  // namespace

// Keyword arguments are accepted but never read. The SymWorkScope in the Sym and Poly cases lasts
// until sym_entry_result has shaped the result; Pattern and Match calls run outside one.
PyResult py_call_special_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args,
                                PyKwargs) {
  switch (receiver.kind()) {
    case PyKind::Pattern: return pattern_method(receiver, name, args);
    case PyKind::Match: return py_match_method(py_match_of(receiver), name, args);
    case PyKind::Sym: {
      SymWorkScope scope;
      return sym_entry_result(expr_method(receiver, name, args));
    }
    case PyKind::Poly: {
      SymWorkScope scope;
      return sym_entry_result(poly_method(receiver, name, args));
    }
    default: return unknown_method("method .", name);
  }
}

}  // namespace merido
