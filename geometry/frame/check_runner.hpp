// Output rounding and the check runner.
//
// A capability's outputs are rounded to 12 significant digits before the user
// sees them and before its check judges them. The check runner turns what the
// binder gave (the dict of rounded outputs, or an error) into the engine's
// ProcedureResult: a refusal with the procedure's own message, a result that
// computed nothing, or the outputs with the residual of the capability's check.
//
// Diagnostics: while the environment variable MD_DEBUG is present (any value,
// the empty one included; looked up afresh for every line) the runner writes
// "internal error: {}", "check error: {}" and "check failed: residual {}" lines
// to standard error. They never change a result.
#pragma once

#include <cstdint>
#include <string>

#include <span>

#include "engine/core/pack.hpp"
#include "engine/runtime/py.hpp"
#include "geometry/frame/binding.hpp"

namespace merido {

struct ShownFormulas;
struct ShownSettlement;

// One output value rounded to 12 significant digits: a finite float goes
// through format(v, ".12g") (correctly rounded from its exact binary value,
// ties to even), float() of that text, and + 0.0 (one work step; -0.0 becomes
// 0.0). Every other kind, and an infinite or NaN float, comes back unchanged;
// the items of a container are not looked at.
PyResult round_outputs(PyValue v);

// The float round_outputs makes of a finite x, without its work step: a check
// compares an input coordinate with an output as the output was rounded.
double rounded_to_12_digits(double x);

// How a capability's check value becomes the residual.
enum class ResidualForm : std::uint8_t {
  // True 0.0; False or None 1.0; an error 1.0 (Unsupported: NaN); otherwise
  // float() of the value, a NaN scored 1.0, a value float() refuses NaN.
  Verdict,
  // py_as_f64 of the value; any error of the check or of the conversion NaN.
  NumericReading,
  // The check computes a float, which is the residual as it is (a NaN
  // included); any other answer is scored as a verdict.
  PlainNumber,
};

// A check's answer scored as ResidualForm::Verdict scores it (with its "check
// error" line), for a check that scores its own value and answers the float
// as a PlainNumber.
double verdict_residual(PyResult answer);

// A check procedure: the dict of all bound inputs and the dict of rounded
// outputs (new references to both). It answers True, False, None or a number,
// or fails; a check whose procedure is a function value builds it here.
using CheckFn = PyResult (*)(PyValue inputs, PyValue outputs);

// The check runner: Value error -> Refused with its message; any other error
// -> NotComputed (with the "internal error" line); a value that is not a dict
// -> NotComputed; a dict -> Computed with its pairs as outputs, in order, and
// the residual of `check` on (the inputs as a dict, the outcome dict). An
// output that holds a float that is not finite (at any depth), or another
// value that the reply could only write as null (None aside, a capability's
// way of saying it has no such value here), is not shown as an answer: a
// passing residual becomes NaN. With `shown`, the capability's formulas over
// its parameters `params`, the check's verdict is combined with the shown
// values facility's judgement of the same outputs, and a failing float check
// with its relation on the exact values (shown_residual), reading the solve's
// `settlement` where it was kept.
ProcedureResult run_check(ResidualForm form, CheckFn check, PyResult outcome, const ProcedureInputs& inputs,
                          const ShownFormulas* shown = nullptr, std::span<const BinderParam> params = {},
                          const ShownSettlement* settlement = nullptr);

}  // namespace merido
