#include "engine/sym/pysym.hpp"

#include "engine/base/text.hpp"
#include "engine/runtime/pyconv.hpp"

namespace merido {

PyValue py_from_sym(SymExpr e) { return make_object<SymObject>(std::move(e)); }

PyValue py_from_poly(Poly p) { return make_object<PolyObject>(std::move(p)); }

namespace {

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

PyError unsupported_operand(std::string_view op) { return PyError::type("unsupported operand for " + std::string(op)); }

// The Expr of the operator on two expressions.
PyValue expression_rule(SymExpr a, SymExpr b, std::string_view op) {
  if (op == "+") return py_from_sym(sym_add(std::move(a), std::move(b)));
  if (op == "-") return py_from_sym(sym_sub(std::move(a), std::move(b)));
  if (op == "*") return py_from_sym(sym_mul(std::move(a), std::move(b)));
  if (op == "/") {
    // Whatever the dividend, a division by an exact zero is ComplexInfinity.
    if (b.is_zero()) return py_from_sym(SymExpr::complex_infinity());
    return py_from_sym(sym_div(std::move(a), std::move(b)));
  }
  return py_from_sym(sym_pow(std::move(a), std::move(b)));
}

// A whole exponent from 0 to 512 of a Poly power.
std::optional<std::uint32_t> poly_exponent(const PyValue& b) {
  auto e = py_sym_operand(b);
  if (!e || !e->is_rational()) return std::nullopt;
  const mpq_class& n = e->rational_value();
  if (n.get_den() != 1 || sgn(n) < 0 || n > kMaxPolyPower) return std::nullopt;
  return static_cast<std::uint32_t>(n.get_num().get_ui());
}

PyResult poly_binop(const PyValue& a, const PyValue& b, std::string_view op) {
  const std::string& gen = a.is_poly() ? py_poly_of(a).gen : py_poly_of(b).gen;
  if (op == "+" || op == "-" || op == "*") {
    auto pa = py_to_poly(a, gen);
    auto pb = pa ? py_to_poly(b, gen) : std::nullopt;
    if (pa && pb) {
      if (op == "+") return py_from_poly(poly_add(*pa, *pb));
      if (op == "-") return py_from_poly(poly_add(*pa, poly_neg(*pb)));
      return py_from_poly(poly_mul(*pa, *pb));
    }
  } else if (op == "**" && a.is_poly()) {
    auto n = poly_exponent(b);
    auto pa = n ? py_to_poly(a, gen) : std::nullopt;
    if (pa) return py_from_poly(poly_pow(*pa, *n));
  }
  SymExpr ea = TRY(py_to_sym(a));
  SymExpr eb = TRY(py_to_sym(b));
  return expression_rule(std::move(ea), std::move(eb), op);
}

PyResult expr_binop(const PyValue& a, const PyValue& b, std::string_view op) {
  auto ea = py_sym_operand(a);
  auto eb = py_sym_operand(b);
  if (!ea || !eb) return unsupported_operand(op);
  return expression_rule(std::move(*ea), std::move(*eb), op);
}

}  // namespace

PyResult sym_entry_result(PyResult result) {
  if (sym_work_spent()) return PyError::unsupported(std::string(msg::sym_work_limit));
  if (!result.is_error() && too_deep(result.value())) return PyError::unsupported(std::string(msg::sym_nested_too_deep));
  return result;
}

std::optional<PyResult> py_sym_binop(const PyValue& a, const PyValue& b, std::string_view op) {
  const bool poly = a.is_poly() || b.is_poly();
  if (!poly && !a.is_sym() && !b.is_sym()) return std::nullopt;
  SymWorkScope scope;
  return sym_entry_result(poly ? poly_binop(a, b, op) : expr_binop(a, b, op));
}

std::optional<SymExpr> py_sym_operand(const PyValue& v) {
  if (v.is_sym()) return py_sym_of(v);
  if (v.is_float()) {
    auto q = py_as_integer_ratio(v.as_float());
    if (q.is_error()) return std::nullopt;
    return SymExpr::rational(q.release_value());
  }
  if (auto q = py_to_rational(v)) return SymExpr::rational(std::move(*q));
  return std::nullopt;
}

PyResultOf<SymExpr> py_to_sym(const PyValue& v) {
  if (v.is_poly()) return poly_as_expr(py_poly_of(v));
  if (auto e = py_sym_operand(v)) return std::move(*e);
  return not_an_expression(v);
}

SymExpr sym_add(SymExpr a, SymExpr b) { return sym_sum({std::move(a), std::move(b)}); }

SymExpr sym_sub(SymExpr a, SymExpr b) { return sym_sum({std::move(a), sym_neg(std::move(b))}); }

PyResultOf<std::string> sym_variable_arg(const PyValue& v) {
  if (v.is_str()) return v.as_str();
  if (v.is_sym() && py_sym_of(v).kind() == SymKind::Symbol) return py_sym_of(v).symbol_name();
  return PyError::type("a variable is expected");
}

PyResultOf<std::vector<std::pair<std::string, SymExpr>>> sym_subs(std::span<const PyPair> pairs) {
  std::vector<std::pair<std::string, SymExpr>> out;
  for (const auto& [key, value] : pairs) {
    std::string name = TRY(sym_variable_arg(key));
    SymExpr replacement = TRY(py_to_sym(value));
    out.emplace_back(std::move(name), std::move(replacement));
  }
  return out;
}

PyResult py_sympy_call(std::string_view, std::span<const PyValue>) {
  return PyError::unsupported(std::string(msg::sym_not_handled));
}

}  // namespace merido
