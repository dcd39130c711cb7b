// A capability's answer against references computed in a test, through the
// shown values facility:
// - shown_answer: the reply, residual and work of a request with the float
//   certificate of the shown values on or off (solve-json --exact-values), for
//   tests that compare the two;
// - reply_of: the same as one line of text, residual and work included;
// - judged_residual (capability_support.hpp): the check runner's residual for
//   outputs a test writes, the facility's judgement of their digits included;
// - expect_reference_answer: the claims a table of references makes of one
//   request: the answer, when it passes, shows every reference to its 12th
//   digit (a snapped output 0 where the reference lies within the snap's
//   bound); the references as the rule shows them pass; each moved by three
//   units of its 12th digit does not.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/core/answer.hpp"
#include "engine/runtime/py.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/model/dispatch.hpp"
#include "engine/runtime/pyjson.hpp"
#include "tests/support/capability_support.hpp"
#include "tests/support/mpfr_support.hpp"

namespace merido::capability_test {

struct ShownAnswer {
  // The reply as result_text writes it, with the residual to the last bit.
  std::string text;
  std::uint64_t work = 0;
  // The values the exact instance settled.
  std::uint64_t exact_settled = 0;
};

inline ShownAnswer shown_answer(std::string_view key, const ProcedureInputs& inputs, bool exact_values) {
  shown_switches.exact_values = exact_values;
  const std::uint64_t settled = shown_switches.exact_settled;
  const std::uint64_t before = work_count();
  const ProcedureResult r = dispatch_capability(key, inputs);
  ShownAnswer a{result_text(r), work_count() - before, shown_switches.exact_settled - settled};
  shown_switches.exact_values = false;
  char residual[40];
  std::snprintf(residual, sizeof residual, " residual %a", residual_of(r));
  a.text += residual;
  return a;
}

// The reply to a request as one line: its outputs or refusal, its residual to
// the last bit and its work.
inline std::string reply_of(std::string_view key, const ProcedureInputs& inputs, bool exact_values) {
  const ShownAnswer a = shown_answer(key, inputs, exact_values);
  return a.text + " work " + std::to_string(a.work);
}

// ---- a solve and a check as the dispatcher runs them ----

// The solve's result (the dict of `inputs`, its parameters by name) with its
// shown values settled as the dispatcher settles them; a refusal as it is.
inline PyResult settled_result(std::string_view key, const PyValue& inputs, PyResult result) {
  const CapabilityEntry* entry = find_capability_entry(key);
  if (result.is_error() || entry == nullptr || entry->shown == nullptr) return result;
  return settle_shown(*entry->shown, ShownInputs(entry->params(), inputs), result.release_value());
}

// The check's verdict on outputs combined with the facility's judgement of
// them and the check's relation, as the dispatcher combines them: the
// residual, as a float.
inline std::function<PyResult(PyValue, PyValue)> judged_check(std::string_view key, CheckFn check) {
  return [key, check](PyValue inputs, PyValue outputs) -> PyResult {
    const CapabilityEntry* entry = find_capability_entry(key);
    PyResult answer = check(inputs, outputs);
    if (entry == nullptr || entry->shown == nullptr) return answer;
    const bool stopped = answer.is_error() && answer.error().kind == PyErrorKind::Unsupported;
    const double r = verdict_residual(std::move(answer));
    const VerdictKind kind = stopped ? VerdictKind::Stopped : r <= kResidualThreshold ? VerdictKind::Pass : VerdictKind::Fail;
    return PyValue::from_float(shown_residual(*entry->shown, ShownInputs(entry->params(), inputs), outputs, {kind, r}));
  };
}

// ---- references ----

// A reference value: the exact value rounded once to a double. `snap` is the
// bound within which the procedure shows the value as 0 (0 for a value it
// never snaps).
struct ShownReference {
  std::string name;
  double value;
  double snap = 0.0;
};

// Whether a shown value agrees with a reference: its 12 digits, within one
// unit; 0 for a snapped reference within its bound.
inline bool agrees_to_shown_digits(double shown, const ShownReference& r) {
  if (shown == 0.0 && std::fabs(r.value) <= r.snap) return true;
  if (r.value == 0.0 || shown == 0.0) return shown == r.value;
  return std::fabs(shown - r.value) <= 1.0001 * test::unit_of(shown);
}

struct ReferenceCase {
  std::string key;
  ProcedureInputs inputs;
  std::vector<ShownReference> refs;
  // Outputs compared as they are (a count, an absent point's None), by the
  // JSON they show as.
  std::vector<std::pair<std::string, PyValue>> exact_outputs;
  std::string text;
};

// The references as the rule shows them (a snapped one within its bound as
// 0), the one named `moved` three units of its 12th digit nearer to zero.
inline PyValue reference_outputs(const ReferenceCase& c, const std::string& moved) {
  std::vector<PyPair> items;
  for (const ShownReference& r : c.refs) {
    double v = std::fabs(r.value) <= r.snap ? 0.0 : rounded_to_12_digits(r.value);
    if (r.name == moved) v -= std::copysign(3.0 * test::unit_of(v), v);
    items.emplace_back(py_str_new(r.name), PyValue::from_float(v));
  }
  for (const auto& [name, value] : c.exact_outputs) items.emplace_back(py_str_new(name), value);
  return py_dict_new(std::move(items));
}

inline double shown_output(const ProcedureComputed& answer, const std::string& name) {
  for (const ProcedureOutput& out : answer.outputs) {
    if (out.name != name) continue;
    if (out.value.is_number()) return std::strtod(out.value.number_text().c_str(), nullptr);
    ADD_FAILURE() << name << " is " << json_write(out.value);
    return std::nan("");
  }
  ADD_FAILURE() << "no output " << name;
  return std::nan("");
}

// Runs the claims of the header on one case; true when it was answered.
inline bool expect_reference_answer(const ReferenceCase& c) {
  SCOPED_TRACE(c.key + " " + c.text);
  const ProcedureResult answer = dispatch_capability(c.key, c.inputs);
  bool shown = false;
  if (const auto* computed = std::get_if<ProcedureComputed>(&answer); computed && computed->residual <= 1e-9) {
    shown = true;
    for (const ShownReference& r : c.refs) {
      const double v = shown_output(*computed, r.name);
      EXPECT_TRUE(agrees_to_shown_digits(v, r)) << r.name << " shown " << v << " exact " << r.value;
    }
    for (const auto& [name, value] : c.exact_outputs) {
      for (const ProcedureOutput& out : computed->outputs) {
        if (out.name == name) {
          EXPECT_EQ(json_write(out.value), json_write(py_to_json(value))) << name;
        }
      }
    }
  }
  EXPECT_LE(judged_residual(c.key, c.inputs, reference_outputs(c, "")), 1e-9) << "the references as shown";
  for (const ShownReference& r : c.refs) {
    if (std::fabs(r.value) <= r.snap || r.value == 0.0 || !std::isfinite(r.value)) continue;
    EXPECT_GT(judged_residual(c.key, c.inputs, reference_outputs(c, r.name)), 1e-9) << r.name << " moved";
  }
  return shown;
}

// A right answer whose float check fails on the outputs it shows (a far,
// tiny or near-degenerate figure): the dispatcher passes it with residual
// 0.0 by the check's relation on the exact values, and with every formula
// value shifted by 2^-20 of itself (a fault planted in the formulas) the
// relation fails and the answer is refused. `shows_values` is false for an
// answer whose formulas give no value to shift.
inline void expect_relation_decides(std::string_view key, const ProcedureInputs& inputs, bool shows_values = true) {
  const CapabilityEntry* entry = find_capability_entry(key);
  ASSERT_TRUE(entry != nullptr && entry->shown != nullptr) << key;
  const ProcedureResult r = dispatch_capability(key, inputs);
  SCOPED_TRACE(std::string(key) + " " + outputs_text(r));
  ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(r));
  EXPECT_EQ(residual_of(r), 0.0);
  // The dict the check reads: each number as the reply writes it (an int
  // where it has no point or exponent), each text as a str, anything else
  // None.
  std::vector<PyPair> shown;
  for (const ProcedureOutput& out : std::get<ProcedureComputed>(r).outputs) {
    PyValue v = PyValue::none();
    if (out.value.is_number()) {
      const std::optional<std::int64_t> n = out.value.number_as_i64();
      v = n ? PyValue::from_int(*n) : PyValue::from_float(out.value.number_as_f64().value_or(std::nan("")));
    } else if (out.value.is_string()) {
      v = py_str_new(out.value.as_string());
    }
    shown.emplace_back(py_str_new(out.name), std::move(v));
  }
  const PyValue outs = py_dict_new(std::move(shown));
  EXPECT_GT(residual_of(run_check(entry->form, entry->check, outs, inputs)), kResidualThreshold);
  std::vector<PyPair> bound;
  for (const auto& [name, value] : inputs) bound.emplace_back(py_str_new(name), py_from_bound(value));
  const PyValue ins = py_dict_new(std::move(bound));
  const ShownInputs shown_inputs(entry->params(), ins);
  EXPECT_EQ(check_relation(*entry->shown, shown_inputs, outs), RelationVerdict::Holds);
  if (!shows_values) return;
  shown_switches.plant_formula = true;
  const RelationVerdict planted = check_relation(*entry->shown, shown_inputs, outs);
  const ProcedureResult planted_reply = dispatch_capability(key, inputs);
  shown_switches.plant_formula = false;
  EXPECT_EQ(planted, RelationVerdict::Fails);
  EXPECT_FALSE(std::holds_alternative<ProcedureComputed>(planted_reply) && residual_of(planted_reply) <= kResidualThreshold);
}

}  // namespace merido::capability_test
