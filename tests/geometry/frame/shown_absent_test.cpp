// An output the formula decides has no value: the judgement vouches for an
// answer that shows None there (the whole answer, so that a check its floats
// cannot pass is vouched for), refutes one that shows a number there, and
// settling leaves the None as it is.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string_view>

#include "engine/runtime/py.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/frame/shown.hpp"

namespace merido {
namespace {

// A circle of radius r about the origin and the line x = c: two points, one,
// or none as r^2 - c^2 is positive, 0 or negative.
template <class N>
void touching_values(ShownValues<N>& s) {
  const N r = s.number("r"), c = s.number("c");
  const int side = s.sign(r * r - c * c);
  if (side < 0) {
    s.decision("count", 0);
    for (const std::string_view key : {"x1", "y1", "x2", "y2"}) s.absent(key);
    return;
  }
  if (side == 0) {
    s.decision("count", 1);
    s.value("x1", c);
    s.value("y1", 0.0);
    s.absent("x2");
    s.absent("y2");
    return;
  }
  const N h = sqrt(r * r - c * c);
  s.decision("count", 2);
  s.point_pair({"x1", "y1", "x2", "y2"}, {c, -h}, {c, h});
}
constexpr ShownFormulas kTouching{touching_values<FloatBall>, touching_values<ExactNumber>};

// The same formula without its absent outputs: the None slots are outputs
// it does not know.
template <class N>
void silent_values(ShownValues<N>& s) {
  s.decision("count", 1);
  s.value("x1", s.number("c"));
  s.value("y1", 0.0);
}
constexpr ShownFormulas kSilent{silent_values<FloatBall>, silent_values<ExactNumber>};

constexpr BinderParam kParams[] = {"r", "c"};

PyValue inputs(double r, double c) {
  return py_dict_new({{py_str_new("r"), PyValue::from_float(r)}, {py_str_new("c"), PyValue::from_float(c)}});
}

PyValue answer(std::int64_t count, PyValue x1, PyValue y1, PyValue x2, PyValue y2) {
  return py_dict_new({{py_str_new("count"), PyValue::from_int(count)},
                      {py_str_new("x1"), std::move(x1)},
                      {py_str_new("y1"), std::move(y1)},
                      {py_str_new("x2"), std::move(x2)},
                      {py_str_new("y2"), std::move(y2)}});
}

PyValue f(double x) { return PyValue::from_float(x); }

TEST(ShownAbsent, NoneWhereTheFormulaHasNoValue) {
  using Kind = ShownJudgement::Kind;
  const PyValue none;
  for (const bool exact_values : {false, true}) {
    shown_switches.exact_values = exact_values;
    SCOPED_TRACE(exact_values ? "exact values" : "float certificate");
    // 0.3 touches the circle of radius 0.3 on the decimals.
    const ShownInputs touch(kParams, inputs(0.3, 0.3));
    EXPECT_EQ(judge_shown(kTouching, touch, answer(1, f(0.3), f(0.0), none, none)).kind, Kind::Vouches);
    EXPECT_EQ(judge_shown(kTouching, touch, answer(1, f(0.3), f(0.0), f(0.3), none)).kind, Kind::Refutes);
    // The same slots, unknown to a formula that does not give them.
    EXPECT_EQ(judge_shown(kSilent, touch, answer(1, f(0.3), f(0.0), none, none)).kind, Kind::VouchesValues);
    // Apart: every coordinate None, and a point shown where there is none
    // refuted.
    const ShownInputs apart(kParams, inputs(0.3, 0.5));
    EXPECT_EQ(judge_shown(kTouching, apart, answer(0, none, none, none, none)).kind, Kind::Vouches);
    EXPECT_EQ(judge_shown(kTouching, apart, answer(0, f(0.5), f(0.0), none, none)).kind, Kind::Refutes);
    // Settling leaves None as it is.
    const PyValue settled = settle_shown(kTouching, ShownInputs(kParams, std::array<PyValue, 2>{f(0.3), f(0.5)}),
                                         answer(0, none, none, none, none));
    for (const PyPair& p : settled.dict_pairs()) {
      if (p.first.as_str() != "count") {
        EXPECT_TRUE(p.second.is_none()) << p.first.as_str();
      }
    }
  }
  shown_switches.exact_values = false;
}

}  // namespace
}  // namespace merido
