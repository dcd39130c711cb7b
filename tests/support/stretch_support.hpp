// What the differential tests of the native stretches share: one dispatch of a
// capability, or one call of a check, natively or on the counted path, under
// a work budget, and the comparison of the two runs without a budget and with
// budgets that end part way through.
#pragma once

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"
#include "engine/runtime/pyerror.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/model/dispatch.hpp"
#include "tests/support/capability_support.hpp"

namespace merido::stretch_test {

// A dict of named values, in the given order, as a check reads its inputs
// and outputs.
inline PyValue dict_of(const std::vector<std::pair<const char*, PyValue>>& items) {
  std::vector<PyPair> pairs;
  for (const auto& item : items) pairs.emplace_back(py_str_new(item.first), item.second);
  return py_dict_new(std::move(pairs));
}

struct Outcome {
  std::string outputs;
  std::string residual;
  std::uint64_t work = 0;
};

// One dispatch of `key`, natively or counted, under a budget of `budget` steps
// from now (none: unlimited).
inline Outcome run(std::string_view key, const ProcedureInputs& inputs, bool native,
                   std::uint64_t budget = kNoWorkBudget) {
  frame::native_stretches = native;
  const std::uint64_t before = work_count();
  if (budget != kNoWorkBudget) set_work_budget(before + budget);
  const ProcedureResult r = dispatch_capability(key, inputs);
  Outcome out{capability_test::outputs_text(r), std::to_string(capability_test::residual_of(r)),
              work_count() - before};
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  frame::native_stretches = true;
  return out;
}

// The native and the counted run agree without a budget, and with budgets that
// end at the given parts of the counted run's work (both fail at the same
// step); with `last_step`, also a budget one step short of the whole run.
inline void expect_same(std::string_view key, const ProcedureInputs& inputs, const std::string& label,
                        std::initializer_list<double> parts, bool last_step) {
  const Outcome counted = run(key, inputs, false);
  const Outcome native = run(key, inputs, true);
  EXPECT_EQ(native.outputs, counted.outputs) << key << " " << label;
  EXPECT_EQ(native.residual, counted.residual) << key << " " << label;
  ASSERT_EQ(native.work, counted.work) << key << " " << label;
  for (const double part : parts) {
    const auto budget = static_cast<std::uint64_t>(part * static_cast<double>(counted.work));
    const Outcome c = run(key, inputs, false, budget);
    const Outcome n = run(key, inputs, true, budget);
    EXPECT_EQ(n.outputs, c.outputs) << key << " " << label << " budget " << budget;
    EXPECT_EQ(n.work, c.work) << key << " " << label << " budget " << budget;
  }
  if (!last_step) return;
  const Outcome last = run(key, inputs, true, counted.work - 1);
  EXPECT_EQ(last.work, run(key, inputs, false, counted.work - 1).work) << key << " " << label << " last step";
}


// ---- checks called directly ----

using CheckProcedure = PyResult (*)(PyValue, PyValue);

struct CheckOutcome {
  std::string answer;
  std::uint64_t work = 0;
};

// One call of `check`, natively or counted, under a budget of `budget` steps
// from now (none: unlimited).
inline CheckOutcome check_outcome(CheckProcedure check, const PyValue& inputs, const PyValue& outputs, bool native,
                                  std::uint64_t budget = kNoWorkBudget) {
  frame::native_stretches = native;
  const std::uint64_t before = work_count();
  if (budget != kNoWorkBudget) set_work_budget(before + budget);
  const PyResult r = check(inputs, outputs);
  CheckOutcome out{r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()), work_count() - before};
  set_work_budget(kNoWorkBudget);
  clear_work_exceeded();
  frame::native_stretches = true;
  return out;
}

// The check's native and counted runs agree, without a budget and with
// budgets that end before the stretch, inside it, at its last step and just
// after the whole check.
inline void expect_same_check(CheckProcedure check, const PyValue& inputs, const PyValue& outputs) {
  const std::string label = repr(inputs);
  const CheckOutcome counted = check_outcome(check, inputs, outputs, false);
  const CheckOutcome native = check_outcome(check, inputs, outputs, true);
  EXPECT_EQ(native.answer, counted.answer) << label;
  ASSERT_EQ(native.work, counted.work) << label;
  for (const double part : {0.0, 0.002, 0.5, 0.999}) {
    const auto budget = static_cast<std::uint64_t>(part * static_cast<double>(counted.work));
    for (const std::uint64_t b : {budget, budget + 1}) {
      const CheckOutcome c = check_outcome(check, inputs, outputs, false, b);
      const CheckOutcome n = check_outcome(check, inputs, outputs, true, b);
      EXPECT_EQ(n.answer, c.answer) << label << " budget " << b;
      EXPECT_EQ(n.work, c.work) << label << " budget " << b;
    }
  }
  for (const std::uint64_t b : {counted.work - 1, counted.work}) {
    EXPECT_EQ(check_outcome(check, inputs, outputs, true, b).answer,
              check_outcome(check, inputs, outputs, false, b).answer)
        << label << " budget " << b;
  }
}

// The outputs of a solve as its check reads them, or `fallback` when the solve
// refuses (the check is then given inputs no request would reach it with).
inline PyValue outputs_or(const PyResult& solved, const PyValue& fallback) {
  return solved.is_error() ? fallback : solved.value();
}

// Pairs of semi-axes: random ones over six decades, the example and its
// mirror, equal ones, ints (small, beyond 2^53, and a bool, which the native
// path leaves alone), a Fraction, squares that underflow, overflow or reach
// the edges of the fast square, and values no request passes (zero,
// negative, NaN, infinite).
inline std::vector<std::pair<PyValue, PyValue>> semi_axis_pairs(std::uint64_t seed) {
  const auto f = [](double x) { return PyValue::from_float(x); };
  const auto i = [](std::int64_t n) { return PyValue::from_int(n); };
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> decades(-3.0, 3.0);
  std::vector<std::pair<PyValue, PyValue>> pairs;
  for (int k = 0; k < 8; ++k) pairs.emplace_back(f(std::pow(10.0, decades(rng))), f(std::pow(10.0, decades(rng))));
  const std::pair<PyValue, PyValue> fixed[] = {
      {f(1.0), f(2.0)},          {f(5.0), f(3.0)},
      {f(2.5), f(2.5)},          {i(1), i(2)},
      {i(3), f(0.5)},            {i((std::int64_t{1} << 60) + 1), f(1.0)},
      {PyValue::from_bool(true), f(2.0)},  {py_fraction_new(mpq_class(1, 3)), f(2.0)},
      {f(1e-200), f(1e-200)},    {f(1e-170), f(3.0)},
      {f(1e160), f(1.0)},        {f(3e153), f(1.0)},
      {f(0x1p400), f(0x1p-400)}, {f(0.0), f(1.0)},
      {f(-1.0), f(2.0)},         {f(kNan), f(1.0)},
      {f(1.0), f(kInf)},
  };
  pairs.insert(pairs.end(), std::begin(fixed), std::end(fixed));
  return pairs;
}

}  // namespace merido::stretch_test
