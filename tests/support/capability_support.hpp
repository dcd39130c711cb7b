// What the capability tests share: inputs as the engine binds them, the
// dispatcher's result as a short text and a residual, and a runtime result as
// a text.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/core/pack.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/model/dispatch.hpp"

namespace merido::capability_test {

// One bound input: a number as a float, a coordinate list as a vector.
struct In {
  const char* name;
  BoundValue value;
  In(const char* n, double x) : name(n), value{x} {}
  In(const char* n, std::vector<double> v) : name(n), value{std::move(v)} {}
};

inline ProcedureInputs inputs_of(std::initializer_list<In> values) {
  ProcedureInputs inputs;
  for (const In& in : values) inputs.emplace(in.name, in.value);
  return inputs;
}

// "name=value ..." of a computed result, "Refused message" or "NotComputed".
inline std::string outputs_text(const ProcedureResult& r) {
  if (const auto* refused = std::get_if<ProcedureRefused>(&r)) return "Refused " + refused->message;
  if (std::holds_alternative<ProcedureNotComputed>(r)) return "NotComputed";
  std::string text;
  for (const ProcedureOutput& out : std::get<ProcedureComputed>(r).outputs) {
    if (!text.empty()) text += " ";
    text += out.name + "=" + json_write(out.value);
  }
  return text;
}

// "Computed name=value ..." (and " residual=R" with `with_residual`),
// "Refused message" or "NotComputed".
inline std::string result_text(const ProcedureResult& r, bool with_residual = false) {
  const auto* computed = std::get_if<ProcedureComputed>(&r);
  if (!computed) return outputs_text(r);
  std::string text = "Computed";
  for (const ProcedureOutput& out : computed->outputs) text += " " + out.name + "=" + json_write(out.value);
  if (with_residual) text += " residual=" + std::to_string(computed->residual);
  return text;
}

// A procedure's or a helper's result: the error's debug text, Kind("message"),
// or the value's repr.
inline std::string show(const PyResult& r) { return r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()); }

// The residual of a computed result; NaN when nothing was computed.
inline double residual_of(const ProcedureResult& r) {
  if (const auto* c = std::get_if<ProcedureComputed>(&r)) return c->residual;
  return std::nan("");
}

// Sets MD_DEBUG (any value, the empty one included; null removes it) for one
// scope. The tests run on one thread, so setenv does not race with the
// runner's getenv.
class MdDebug {
 public:
  explicit MdDebug(const char* value) {
    if (value)
      setenv("MD_DEBUG", value, 1);
    else
      unsetenv("MD_DEBUG");
  }
  ~MdDebug() { unsetenv("MD_DEBUG"); }
  MdDebug(const MdDebug&) = delete;
  MdDebug& operator=(const MdDebug&) = delete;
};

// The residual the check runner gives an answer of `key` with these rounded
// outputs: the capability's check combined with the judgement of the shown
// values, as a request's answer is judged.
inline double judged_residual(std::string_view key, const ProcedureInputs& inputs, PyValue outputs) {
  const CapabilityEntry* entry = find_capability_entry(key);
  if (entry == nullptr) return std::nan("");
  return residual_of(run_check(entry->form, entry->check, std::move(outputs), inputs, entry->shown, entry->params()));
}

// The outputs a request to `key` shows, as the dict its check reads (each
// number as the reply writes it, None for anything else); a refusal, or an
// answer not computed, as a Value error of its message.
inline PyResult shown_outputs(std::string_view key, const ProcedureInputs& inputs) {
  const ProcedureResult r = dispatch_capability(key, inputs);
  if (const auto* refused = std::get_if<ProcedureRefused>(&r)) return PyError::value(refused->message);
  const auto* computed = std::get_if<ProcedureComputed>(&r);
  if (!computed) return PyError::value("not computed");
  std::vector<PyPair> pairs;
  for (const ProcedureOutput& out : computed->outputs) {
    const std::optional<double> v = out.value.number_as_f64();
    pairs.emplace_back(py_str_new(out.name), v ? PyValue::from_float(*v) : PyValue::none());
  }
  return py_dict_new(std::move(pairs));
}

// The doubles of a seeded case, each to 17 digits, for a failure's message.
inline std::string doubles_text(const std::vector<double>& v) {
  std::string out;
  char buf[40];
  for (const double x : v) {
    std::snprintf(buf, sizeof buf, "%.17g ", x);
    out += buf;
  }
  return out;
}

// Output `index` of a computed answer as the reply writes it, or NaN.
inline double computed_output(const ProcedureResult& r, std::size_t index) {
  const auto* computed = std::get_if<ProcedureComputed>(&r);
  if (!computed || index >= computed->outputs.size()) return std::nan("");
  return std::stod(json_write(computed->outputs[index].value));
}

}  // namespace merido::capability_test
