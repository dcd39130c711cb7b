// What the differential tests of the native stretches share: one dispatch of a
// capability natively or on the counted path, under a work budget, and the
// comparison of the two runs without a budget and with budgets that end part
// way through.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/py.hpp"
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

}  // namespace merido::stretch_test
