// The shown values facility's range decisions for procedures, its text
// inputs and its text decisions: a toy formula over both number types,
// judged with the float certificate on and off.
#include "geometry/frame/shown.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/runtime/py.hpp"

namespace merido {
namespace {

constexpr BinderParam kParams[] = {"x", "name"};

// x^2, and 1 / x where x is not 0; the name read back as a text decision.
template <class N>
void toy_values(ShownValues<N>& s) {
  const N x = s.number("x");
  s.value("square", x * x);
  if (s.sign(x) != 0) s.value("inverse", 1.0 / x);
  s.label("name", s.text("name"));
}
constexpr ShownFormulas kToy{toy_values<FloatBall>, toy_values<ExactNumber>};

std::vector<ShownRange> ranges_of(double x, bool exact_values) {
  shown_switches.exact_values = exact_values;
  const std::array<PyValue, 2> args{PyValue::from_float(x), py_str_new("toy")};
  std::vector<ShownRange> r = shown_ranges(kToy, ShownInputs(kParams, args), {"square", "inverse", "unknown"});
  shown_switches.exact_values = false;
  return r;
}

TEST(ShownRanges, FloatBeyondAndAbsentOnEitherInstance) {
  using R = ShownRange;
  const struct {
    double x;
    std::vector<ShownRange> want;
  } rows[] = {
      {3.0, {R::Float, R::Float, R::Absent}},
      // 1e200 squared is beyond the floats; its inverse is a float.
      {1e200, {R::Beyond, R::Float, R::Absent}},
      // Squares on either side of the largest float's rounding bound 2^1024
      // - 2^970, whose root is 1.34078079299425967e154.
      {1.3407807929942597e154, {R::Beyond, R::Float, R::Absent}},
      {1.3407807929942596e154, {R::Float, R::Float, R::Absent}},
      // 1e-200 squared rounds to 0.0: a float, not beyond.
      {1e-200, {R::Float, R::Float, R::Absent}},
      // No inverse of 0.
      {0.0, {R::Float, R::Absent, R::Absent}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ranges_of(row.x, false), row.want) << row.x;
    EXPECT_EQ(ranges_of(row.x, true), row.want) << row.x << " (exact values)";
  }
}

TEST(ShownRanges, TextDecisionsAreComparedNeverReplaced) {
  const std::array<PyValue, 2> args{PyValue::from_float(2.0), py_str_new("toy")};
  const ShownInputs inputs(kParams, args);
  const auto outputs = [](const char* name) {
    return py_dict_new({{py_str_new("square"), PyValue::from_float(4.0)},
                        {py_str_new("inverse"), PyValue::from_float(0.5)},
                        {py_str_new("name"), py_str_new(name)}});
  };
  for (const bool exact_values : {false, true}) {
    shown_switches.exact_values = exact_values;
    EXPECT_EQ(judge_shown(kToy, inputs, outputs("toy")).kind, ShownJudgement::Kind::Vouches);
    EXPECT_EQ(judge_shown(kToy, inputs, outputs("other")).kind, ShownJudgement::Kind::Refutes);
    // Settling leaves the text as it is.
    const PyValue settled = settle_shown(kToy, inputs, outputs("other"));
    EXPECT_EQ(std::string(settled.dict_pairs()[2].second.as_str()), "other");
  }
  shown_switches.exact_values = false;
}

}  // namespace
}  // namespace merido
