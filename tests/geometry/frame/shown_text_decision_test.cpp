// A decision shown as a text (a yes or no beside the values): the judgement
// vouches for the answer only where the text is the one the formula decided.
#include <gtest/gtest.h>

#include <array>

#include "engine/runtime/py.hpp"
#include "geometry/frame/binding.hpp"
#include "geometry/frame/shown.hpp"

namespace merido {
namespace {

// Whether x is negative, as a text, and its square.
template <class N>
void sign_and_square(ShownValues<N>& s) {
  const N x = s.number("x");
  s.label("negative", s.sign(x) < 0 ? "yes" : "no");
  s.value("square", x * x);
}
constexpr ShownFormulas kFormulas{sign_and_square<FloatBall>, sign_and_square<ExactNumber>};
constexpr std::array<BinderParam, 1> kParams{BinderParam("x")};

ShownJudgement judged(double x, PyValue negative, double square) {
  const PyValue inputs = py_dict_new({{py_str_new("x"), PyValue::from_float(x)}});
  const PyValue outputs =
      py_dict_new({{py_str_new("negative"), std::move(negative)}, {py_str_new("square"), PyValue::from_float(square)}});
  return judge_shown(kFormulas, ShownInputs(kParams, inputs), outputs);
}

TEST(ShownTextDecision, TheDecidedTextIsVouchedForAndAnyOtherRefuted) {
  for (const bool exact : {false, true}) {
    shown_switches.exact_values = exact;
    EXPECT_EQ(judged(-0.1, py_str_new("yes"), 0.01).kind, ShownJudgement::Kind::Vouches) << exact;
    EXPECT_EQ(judged(0.1, py_str_new("no"), 0.01).kind, ShownJudgement::Kind::Vouches) << exact;
    // The other text, an int and a missing text are no answer.
    EXPECT_EQ(judged(-0.1, py_str_new("no"), 0.01).kind, ShownJudgement::Kind::Refutes) << exact;
    EXPECT_EQ(judged(-0.1, PyValue::from_int(1), 0.01).kind, ShownJudgement::Kind::Refutes) << exact;
    // The text right, a value wrong.
    EXPECT_EQ(judged(-0.1, py_str_new("yes"), 0.0100000001).kind, ShownJudgement::Kind::Refutes) << exact;
  }
  shown_switches.exact_values = false;
}

}  // namespace
}  // namespace merido
