#include "geometry/frame/check_runner.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/runtime/pybuiltins.hpp"
#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pyfmt.hpp"
#include "engine/runtime/pyjson.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/frame/shown.hpp"

namespace merido {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Present with any value, the empty one included. Read at every diagnostic
// point, never cached, so a test or a user may switch it between requests.
bool md_debug() { return std::getenv("MD_DEBUG") != nullptr; }

// One whole line in one write: concurrent requests may interleave lines but
// never split one.
void write_diagnostic(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The shortest decimal text that reads back to `x`, always in positional form:
// 1.0 is "1", 2e-9 is "0.000000002".
std::string residual_text(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[512];  // 5e-324 and 1.8e308 both fit in positional form
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  assert(r.ec == std::errc());
  return std::string(buf, r.ptr);
}

// A check that cannot be evaluated: its error is shown and the residual is NaN.
double check_error(const PyError& error) {
  if (md_debug()) write_diagnostic("check error: " + py_error_debug_text(error) + "\n");
  return kNan;
}

double numeric_residual(PyResult r) {
  if (r.is_error()) return check_error(r.error());
  PyResultOf<double> x = py_as_f64(r.value());
  if (x.is_error()) return check_error(x.error());
  return x.value();
}

// Whether an output value shows as the number, text or list it is: every
// float in it (at any depth of lists, tuples, sets and dict values) finite,
// and nothing in it that the reply writes as null but None. An infinity or a
// NaN, a Fraction or mpf beyond the floats, a function value are no shown
// value. None stands for a value that the capability does not have for
// these inputs (the crossing point of segments that do not meet) and shows
// as null. The value has already been written by py_to_json, which would not
// have ended on a list that holds itself.
bool shows_as_written(const PyValue& value) {
  // A single number or text, most outputs, needs no walk.
  switch (value.kind()) {
    case PyKind::None:
    case PyKind::Bool:
    case PyKind::Int:
    case PyKind::Str:
      return true;
    case PyKind::Float:
      return std::isfinite(value.as_float());
    default:
      break;
  }
  std::vector<const PyValue*> pending{&value};
  while (!pending.empty()) {
    const PyValue& v = *pending.back();
    pending.pop_back();
    switch (v.kind()) {
      case PyKind::None:
      case PyKind::Bool:
      case PyKind::Int:
      case PyKind::Str:
        break;
      case PyKind::Float:
        if (!std::isfinite(v.as_float())) return false;
        break;
      case PyKind::List:
      case PyKind::Tuple:
      case PyKind::Set: {
        const std::vector<PyValue>& items = v.is_list() ? v.list_items() : v.is_tuple() ? v.tuple_items() : v.set_items();
        for (const PyValue& item : items) pending.push_back(&item);
        break;
      }
      case PyKind::Dict:
        for (const PyPair& pair : v.dict_pairs()) pending.push_back(&pair.second);
        break;
      default:
        // Big ints, complex numbers, Fractions, mpf and symbolic values as
        // the reply writes them: null where they have no finite value.
        if (py_to_json(v).is_null()) return false;
        break;
    }
  }
  return true;
}

double residual_of(ResidualForm form, PyResult r) {
  switch (form) {
    case ResidualForm::NumericReading: return numeric_residual(std::move(r));
    case ResidualForm::PlainNumber:
      if (r.has_value() && r.value().is_float()) return r.value().as_float();
      return verdict_residual(std::move(r));
    case ResidualForm::Verdict: break;
  }
  return verdict_residual(std::move(r));
}

}  // namespace

double verdict_residual(PyResult r) {
  if (r.is_error()) {
    const PyError error = r.release_error();
    if (error.kind == PyErrorKind::Unsupported) return check_error(error);
    return 1.0;
  }
  const PyValue v = r.release_value();
  // Identity tests: the int 1 or the float 1.0 are numbers, not True.
  if (v.is_bool()) return v.as_bool() ? 0.0 : 1.0;
  if (v.is_none()) return 1.0;
  PyResult x = py_float(v);
  if (x.is_error()) return check_error(x.error());
  const double d = x.value().as_float();
  return d == d ? d : 1.0;
}

double rounded_to_12_digits(double x) {
  // format(x, ".12g") read back with float(): the 12 significant digits
  // correctly rounded from the exact binary value (ties to even), then the
  // nearest double to them. to_chars and from_chars give the same digits and
  // the same double without building the runtime's texts.
  //
  // Most outputs lie where the 12 digits come straight from 128-bit integer
  // arithmetic (round_to_digits); n and the power of ten are then exact
  // doubles, so their correctly rounded quotient is the nearest double to
  // the decimal, as the reading of its text gives.
  static constexpr double kPow10[20] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  constexpr int kDigits = 12;
  std::uint64_t n = 0;
  int e = 0;
  // An integer of at most 12 digits is its own rounding.
  if (std::fabs(x) < 1e12 && static_cast<double>(static_cast<std::int64_t>(x)) == x) return x + 0.0;
  double rounded = 0.0;
  if (round_to_digits(std::fabs(x), kDigits, n, e)) {
    // round_to_digits succeeds only with a scale from 0 to 19.
    const double magnitude = static_cast<double>(n) / kPow10[kDigits - 1 - e];
    rounded = x < 0 ? -magnitude : magnitude;
  } else {
    char digits[40];
    const auto written = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::general, 12);
    std::from_chars(digits, written.ptr, rounded);
    // As + 0.0 does: -0.0 becomes 0.0, every other float stays.
    rounded += 0.0;
  }
  return rounded;
}

PyResult round_outputs(PyValue v) {
  // math.isfinite of a float is the double's own test.
  if (!v.is_float() || !std::isfinite(v.as_float())) return v;
  // The + 0.0 of the rounding is the runtime's, with its work step.
  TRY(work_tick());
  return PyValue::from_float(rounded_to_12_digits(v.as_float()));
}

ProcedureResult run_check(ResidualForm form, CheckFn check, PyResult outcome, const ProcedureInputs& inputs,
                          const ShownFormulas* shown, std::span<const BinderParam> params,
                          const ShownSettlement* settlement) {
  assert(check != nullptr);
  if (outcome.is_error()) {
    PyError error = outcome.release_error();
    // A refusal is the procedure's answer to the user, not a fault.
    if (error.kind == PyErrorKind::Value) return ProcedureRefused{std::move(error.message)};
    if (md_debug()) write_diagnostic("internal error: " + py_error_debug_text(error) + "\n");
    return ProcedureNotComputed{};
  }
  const PyValue outs = outcome.release_value();
  if (!outs.is_dict()) return ProcedureNotComputed{};

  ProcedureComputed computed;
  computed.outputs.reserve(outs.dict_pairs().size());
  for (const PyPair& pair : outs.dict_pairs())
    computed.outputs.push_back(ProcedureOutput{py_to_str(pair.first), py_to_json(pair.second)});

  // Every bound input, not only the capability's own symbols; the checks read
  // them by name, so the map's order does not matter.
  std::vector<PyPair> in_pairs;
  in_pairs.reserve(inputs.size());
  for (const auto& [symbol, bound] : inputs) in_pairs.emplace_back(interned_name(symbol), py_from_bound(bound));
  PyValue ins = py_dict_new(std::move(in_pairs));

  // The check judges the very values the user is shown: the rounded outputs.
  if (shown == nullptr) {
    computed.residual = residual_of(form, check(std::move(ins), outs));
  } else {
    PyResult answer = check(ins, outs);
    // A check that ran past the work limit stopped, whatever it made of the
    // step that stopped it (some turn it into a NaN, which no judgement may
    // vouch for).
    const bool stopped =
        (answer.is_error() && answer.error().kind == PyErrorKind::Unsupported) || work_count() > work_budget();
    const double residual = residual_of(form, std::move(answer));
    const VerdictKind kind =
        stopped ? VerdictKind::Stopped : residual <= kResidualThreshold ? VerdictKind::Pass : VerdictKind::Fail;
    computed.residual = shown_residual(*shown, ShownInputs(params, ins), outs, {kind, residual}, settlement);
  }
  // An output that cannot be shown is no answer, whatever the check said of
  // it: a passing residual becomes NaN (a failing one stands, as it is).
  if (computed.residual <= kResidualThreshold) {
    for (const PyPair& pair : outs.dict_pairs()) {
      if (shows_as_written(pair.second)) continue;
      if (md_debug()) {
        const PyError unshown = PyError::value("the output " + py_to_str(pair.first) + " is not a finite number");
        write_diagnostic("check error: " + py_error_debug_text(unshown) + "\n");
      }
      computed.residual = kNan;
      break;
    }
  }
  if (!(computed.residual <= kResidualThreshold) && md_debug())
    write_diagnostic("check failed: residual " + residual_text(computed.residual) + "\n");
  return computed;
}

}  // namespace merido
