#include "engine/runtime/pyjson.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {

void append_json_float(std::string& out, double d) {
  d += 0.0;  // -0.0 becomes +0.0
  if (d == 0.0) {
    out += "0.0";
    return;
  }
  char digits[32];
  int e = 0;
  const auto k = static_cast<int>(shortest_digits_into(std::fabs(d), digits, e));
  // At most 25 characters: "-0.0000" and 17 digits, or "-d.dddddddddddddddde-308".
  char text[40];
  char* p = text;
  if (d < 0) *p++ = '-';
  if (e >= -5 && e <= 15) {
    p = put_positional(p, digits, k, e);
    out.append(text, p);
    return;
  }
  *p++ = digits[0];
  if (k > 1) {
    *p++ = '.';
    std::memcpy(p, digits + 1, static_cast<std::size_t>(k - 1));
    p += k - 1;
  }
  *p++ = 'e';
  *p++ = e < 0 ? '-' : '+';
  const auto r = std::to_chars(p, text + sizeof text, e < 0 ? -e : e);
  out.append(text, r.ptr);
}

std::string json_float_text(double d) {
  std::string out;
  append_json_float(out, d);
  return out;
}

namespace {

JsonValue float_json(double d) {
  if (!std::isfinite(d)) return JsonValue::null();
  return *JsonValue::number_from_text(json_float_text(d));
}

}  // namespace

JsonValue py_to_json(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::None: return JsonValue::null();
    case PyKind::Bool: return JsonValue::boolean(v.as_bool());
    case PyKind::Int: return JsonValue::number_from_i64(v.as_int());
    case PyKind::BigInt: {
      auto text = py_bigint_text(v.as_big_int());
      if (text.is_error()) return JsonValue::null();
      return *JsonValue::number_from_text(text.release_value());
    }
    case PyKind::Float: return float_json(v.as_float());
    case PyKind::Complex: {
      JsonObject parts;
      parts.insert("re", float_json(v.complex_real()));
      parts.insert("im", float_json(v.complex_imag()));
      return JsonValue::object(std::move(parts));
    }
    case PyKind::Fraction: return float_json(MUST(py_as_f64(v)));
    case PyKind::Mpf: return float_json(mpf_to_f64(py_mpf_of(v)));
    case PyKind::Str: return JsonValue::string(v.as_str());
    case PyKind::List:
    case PyKind::Tuple:
    case PyKind::Set: {
      const auto& items = v.is_list() ? v.list_items() : v.is_tuple() ? v.tuple_items() : v.set_items();
      std::vector<JsonValue> out;
      out.reserve(items.size());
      for (const PyValue& item : items) out.push_back(py_to_json(item));
      return JsonValue::array(std::move(out));
    }
    case PyKind::Dict: {
      // Keys that share a text: the later value takes the earlier key's place.
      JsonObject out;
      for (const PyPair& pair : v.dict_pairs()) out.insert(py_to_str(pair.first), py_to_json(pair.second));
      return JsonValue::object(std::move(out));
    }
    case PyKind::Sym: {
      const SymExpr& e = py_sym_of(v);
      if (sym_free_symbols(e).empty()) {
        if (auto d = sym_eval_float(e, SymLookup())) return float_json(*d);
      }
      return JsonValue::string(sym_to_string(e));
    }
    case PyKind::Poly: return JsonValue::string(sym_to_string(poly_as_expr(py_poly_of(v))));
    case PyKind::Function:
    case PyKind::Pattern:
    case PyKind::Match: return JsonValue::null();
  }
  return JsonValue::null();
}

PyValue py_from_bound(const BoundValue& bound) {
  switch (bound.kind()) {
    case BoundValue::Float: return PyValue::from_float(std::get<double>(bound.value));
    case BoundValue::Int: return PyValue::from_int(std::get<std::int64_t>(bound.value));
    case BoundValue::Text: return py_str_new(std::get<std::string>(bound.value));
    case BoundValue::Bool: return PyValue::from_bool(std::get<bool>(bound.value));
    case BoundValue::Vector: return py_list_from_floats(std::get<std::vector<double>>(bound.value));
    case BoundValue::Matrix: {
      std::vector<PyValue> rows;
      for (const auto& row : std::get<std::vector<std::vector<double>>>(bound.value)) {
        rows.push_back(py_list_from_floats(row));
      }
      return py_list_new(std::move(rows));
    }
    case BoundValue::Edges: {
      std::vector<PyValue> edges;
      for (const Edge& e : std::get<std::vector<Edge>>(bound.value)) {
        std::vector<PyValue> parts = {py_str_new(e.u), py_str_new(e.v)};
        if (e.weight) parts.push_back(PyValue::from_float(*e.weight));
        edges.push_back(py_tuple_new(std::move(parts)));
      }
      return py_list_new(std::move(edges));
    }
  }
  return PyValue();
}

}  // namespace merido
