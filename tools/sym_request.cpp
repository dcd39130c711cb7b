/*
 * Answers one request line by parsing it as JSON, building a value from "expr", "text" or "call",
 * and then optionally applying "op" to it. Every step yields an Outcome variant, and any outcome
 * that is not a value stops the work and becomes the reply unchanged, so the first failure found
 * wins. Driver text is tokenized, parsed into a syntax tree and evaluated recursively with the
 * runtime's operators. Arguments recurse through arrays and dict pairs, and reply turns the final
 * Outcome into one compact JSON object.
 */
#include "tools/sym_request.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pyjson.hpp"
#include "engine/runtime/pymethods.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/sym/pysym.hpp"
#include "engine/sym/symparse.hpp"

namespace merido {
namespace {

// The limit is checked with utf8_length, so it counts characters rather than bytes, and text of
// exactly 1000 characters is still accepted.
constexpr std::size_t kMaxDriverText = 1000;

// A line that is no request.
struct RequestError {
  std::string message;
};

// A value, a runtime error, or a request error.
using Outcome = std::variant<PyValue, PyError, RequestError>;

// The error or the value is moved out of the result, which is taken by value.
Outcome from_result(PyResult r) {
  if (r.is_error()) return r.release_error();
  return r.release_value();
}

Outcome evaluate(const SyntaxNode& node);

// A nonzero count is rejected as keyword arguments before any child is evaluated. Arguments are
// then evaluated left to right, and the first one that is not a value is returned as it is, so
// later arguments are never evaluated.
Outcome evaluate_call(const SyntaxNode& node) {
  if (node.count != 0) return RequestError{"keyword arguments are not driver text"};
  std::vector<PyValue> args;
  for (const auto& child : node.children) {
    Outcome a = evaluate(*child);
    if (!std::holds_alternative<PyValue>(a)) return a;
    args.push_back(std::get<PyValue>(std::move(a)));
  }
  return from_result(py_sympy_call(node.name, args));
}

// Only pi, E, zoo, oo and nan are read as constants; any other name becomes a symbol, so an
// unknown bare name is not an error.
Outcome evaluate(const SyntaxNode& node) {
  using Kind = SyntaxNode::Kind;
  switch (node.kind) {
    case Kind::Integer: return py_int_from_big(node.integer);
    case Kind::Float: return PyValue::from_float(node.number);
    case Kind::Name:
      if (node.name == "pi") return py_from_sym(SymExpr::pi());
      if (node.name == "E") return py_from_sym(SymExpr::e());
      // The module's one infinity has no sign: oo is read as zoo, so that
      // oo - oo and 0*oo are undefined as they are for zoo.
      if (node.name == "zoo" || node.name == "oo") return py_from_sym(SymExpr::complex_infinity());
      if (node.name == "nan") return py_from_sym(SymExpr::undefined());
      return py_from_sym(SymExpr::symbol(node.name));
    case Kind::Call: return evaluate_call(node);
    case Kind::UnaryOp: {
      Outcome v = evaluate(*node.children[0]);
      // Unary plus returns the operand as it is, without a runtime call; only minus goes through
      // py_neg.
      if (!std::holds_alternative<PyValue>(v) || node.op == '+') return v;
      return from_result(py_neg(std::get<PyValue>(v)));
    }
    // The left operand is evaluated first, and if it fails the right one is never evaluated.
    case Kind::BinOp: {
      Outcome a = evaluate(*node.children[0]);
      if (!std::holds_alternative<PyValue>(a)) return a;
      Outcome b = evaluate(*node.children[1]);
      if (!std::holds_alternative<PyValue>(b)) return b;
      const PyValue& x = std::get<PyValue>(a);
      const PyValue& y = std::get<PyValue>(b);
      switch (node.op) {
        case '+': return from_result(py_add(x, y));
        case '-': return from_result(py_sub(x, y));
        case '*': return from_result(py_mul(x, y));
        case '/': return from_result(py_truediv(x, y));
        // Every op character other than the four listed is applied as power.
        default: return from_result(py_pow(x, y));
      }
    }
    // Node kinds not listed above are refused as request errors rather than runtime errors.
    default: return RequestError{"unsupported construct in driver text"};
  }
}

// The length is checked, then the text is tokenized, then parsed; each failure quotes the text as
// shortened by cut_for_message.
Outcome driver_text(const std::string& text) {
  if (utf8_length(text) > kMaxDriverText) return RequestError{"driver text longer than 1000 characters"};
  auto tokens = tokenize_expression(text);
  if (!tokens) return RequestError{"cannot tokenize " + cut_for_message(text)};
  auto tree = parse_py_expr(*tokens);
  if (!tree) return RequestError{"cannot parse " + cut_for_message(text)};
  return evaluate(**tree);
}

Outcome argument(const JsonValue& arg);

// When "args" is absent (null), this counts as an empty list and returns success with out
// untouched. The returned empty PyValue only signals success, and on an error out may already hold
// the earlier arguments.
Outcome argument_list(const JsonValue* args, std::vector<PyValue>& out) {
  if (!args) return PyValue();
  if (!args->is_array()) return RequestError{"\"args\" must be an array"};
  for (const JsonValue& a : args->as_array()) {
    Outcome v = argument(a);
    if (!std::holds_alternative<PyValue>(v)) return v;
    out.push_back(std::get<PyValue>(std::move(v)));
  }
  return PyValue();
}

// A single-key object selects str, float or dict. Objects with more keys, or a known key with a
// value of the wrong type, fall through to the generic error. Dict keys and values are themselves
// arguments, so {"dict": [["x", "1"]]} pairs the symbol x with the int 1.
Outcome argument(const JsonValue& arg) {
  if (arg.is_string()) return driver_text(arg.as_string());
  if (arg.is_array()) {
    std::vector<PyValue> items;
    Outcome r = argument_list(&arg, items);
    if (!std::holds_alternative<PyValue>(r)) return r;
    return py_list_new(std::move(items));
  }
  if (arg.is_object() && arg.as_object().size() == 1) {
    if (const JsonValue* s = arg.get("str"); s && s->is_string()) return py_str_new(s->as_string());
    if (const JsonValue* f = arg.get("float"); f && f->is_string()) {
      // The str is passed to the runtime's float(), so a string it cannot read comes back as a
      // runtime error, not a request error.
      return from_result(py_float(py_str_new(f->as_string())));
    }
    if (const JsonValue* d = arg.get("dict"); d && d->is_array()) {
      std::vector<PyPair> pairs;
      for (const JsonValue& pair : d->as_array()) {
        if (!pair.is_array() || pair.as_array().size() != 2) return RequestError{"a dict entry is [key, value]"};
        Outcome k = argument(pair.as_array()[0]);
        if (!std::holds_alternative<PyValue>(k)) return k;
        Outcome v = argument(pair.as_array()[1]);
        if (!std::holds_alternative<PyValue>(v)) return v;
        pairs.emplace_back(std::get<PyValue>(std::move(k)), std::get<PyValue>(std::move(v)));
      }
      return py_dict_new(std::move(pairs));
    }
  }
  return RequestError{"an argument is driver text, an array, {\"str\": T}, {\"float\": T} or {\"dict\": [...]}"};
}

// The formula reader on a str, as S gives it: the Expr, or a Value error with
// the reader's message.
Outcome formula_text(const std::string& text) {
  const PyValue args[] = {py_str_new(text)};
  return from_result(py_sympy_call("S", args));
}

// The keys are tried in the order expr, text, call, so a request that has several uses the first
// one present and ignores the rest.
Outcome subject(const JsonValue& request) {
  if (const JsonValue* e = request.get("expr")) {
    if (!e->is_string()) return RequestError{"\"expr\" must be a string"};
    return driver_text(e->as_string());
  }
  if (const JsonValue* t = request.get("text")) {
    if (!t->is_string()) return RequestError{"\"text\" must be a string"};
    return formula_text(t->as_string());
  }
  if (const JsonValue* c = request.get("call")) {
    if (!c->is_string()) return RequestError{"\"call\" must be a string"};
    std::vector<PyValue> args;
    Outcome r = argument_list(request.get("args"), args);
    if (!std::holds_alternative<PyValue>(r)) return r;
    return from_result(py_sympy_call(c->as_string(), args));
  }
  return RequestError{"a request needs \"expr\", \"text\" or \"call\""};
}

// For op json the value's JSON conversion is written as a string inside "repr", so one JSON text
// is nested in another.
std::string reply(const Outcome& o, bool as_json) {
  JsonObject out;
  if (const auto* v = std::get_if<PyValue>(&o)) {
    if (as_json) {
      out.insert("type", JsonValue::string("json"));
      out.insert("repr", JsonValue::string(json_write(py_to_json(*v))));
    } else {
      out.insert("type", JsonValue::string(std::string(py_kind_name(v->kind()))));
      out.insert("repr", JsonValue::string(repr(*v)));
    }
  } else if (const auto* e = std::get_if<PyError>(&o)) {
    out.insert("error", JsonValue::string(std::string(py_error_kind_name(e->kind))));
    out.insert("message", JsonValue::string(e->message));
  } else {
    out.insert("error", JsonValue::string("request"));
    out.insert("message", JsonValue::string(std::get<RequestError>(o).message));
  }
  return json_write(JsonValue::object(std::move(out)));
}

}  // namespace

std::string answer_sym_request(const std::string& line) {
  auto parsed = json_parse(line);
  // A line that is not valid JSON gets the parser's own message as a request error.
  if (parsed.is_error()) return reply(RequestError{parsed.error().text}, false);
  const JsonValue& request = parsed.value();
  if (!request.is_object()) return reply(RequestError{"a request is a JSON object"}, false);
  // has_call is taken before the subject is built, so a call's "args" are not read a second time
  // as operation arguments.
  const bool has_call = request.get("call") != nullptr;
  Outcome value = subject(request);
  const JsonValue* op = request.get("op");
  // Without "op", or when the subject failed, the subject's outcome is the reply, so the type of
  // op is checked only after the subject succeeded.
  if (!op || !std::holds_alternative<PyValue>(value)) return reply(value, false);
  if (!op->is_string()) return reply(RequestError{"\"op\" must be a string"}, false);
  const std::string& name = op->as_string();
  // With "call" the "args" are the call's; an operation then takes none.
  std::vector<PyValue> args;
  if (!has_call) {
    Outcome r = argument_list(request.get("args"), args);
    if (!std::holds_alternative<PyValue>(r)) return reply(r, false);
  }
  const PyValue& v = std::get<PyValue>(value);
  // "json" and "float" ignore any arguments, while the operator names need exactly one, with the
  // value as the left operand.
  if (name == "json") return reply(v, true);
  if (name == "float") return reply(from_result(py_float(v)), false);
  if (name == "+" || name == "-" || name == "*" || name == "/" || name == "**") {
    if (args.size() != 1) return reply(RequestError{"an operator takes one argument"}, false);
    const PyValue& b = args[0];
    if (name == "+") return reply(from_result(py_add(v, b)), false);
    if (name == "-") return reply(from_result(py_sub(v, b)), false);
    if (name == "*") return reply(from_result(py_mul(v, b)), false);
    if (name == "/") return reply(from_result(py_truediv(v, b)), false);
    return reply(from_result(py_pow(v, b)), false);
  }
  // Any other op name is called as a method of the value with the given arguments.
  return reply(from_result(py_call_method(v, name, args)), false);
}

}  // namespace merido

