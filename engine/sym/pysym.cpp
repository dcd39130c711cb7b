#include "engine/sym/pysym.hpp"

#include "engine/runtime/pyconv.hpp"

namespace merido {

PyValue py_from_sym(SymExpr e) { return PyValue::adopt_object(PyKind::Sym, new SymObject(std::move(e))); }

PyValue py_from_poly(Poly p) { return PyValue::adopt_object(PyKind::Poly, new PolyObject(std::move(p))); }

std::optional<PyResult> py_sym_binop(const PyValue&, const PyValue&, std::string_view) {
  return std::nullopt;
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

PyResultOf<std::string> sym_variable_arg(const PyValue& v) {
  if (v.is_str()) return v.as_str();
  if (v.is_sym() && py_sym_of(v).kind() == SymKind::Symbol) return py_sym_of(v).symbol_name();
  return PyError::type("a variable is expected");
}

PyResultOf<SymExpr> py_to_sym(const PyValue& v) {
  if (v.is_poly()) return poly_as_expr(py_poly_of(v));
  if (v.is_bool() || v.is_int() || v.is_big_int() || v.is_float() || v.is_fraction() || v.is_sym()) {
    if (auto e = py_sym_operand(v)) return std::move(*e);
  }
  std::string message = "cannot use ";
  message += py_kind_name(v.kind());
  message += " as an expression";
  return PyError::type(std::move(message));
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
