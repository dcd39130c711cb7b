#include "geometry/frame/shown.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/num.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/frame.hpp"
#include "tests/support/seed_support.hpp"

namespace merido {
namespace {

PyValue f(double x) { return PyValue::from_float(x); }

PyValue dict_of(std::initializer_list<std::pair<const char*, PyValue>> items) {
  std::vector<PyPair> pairs;
  for (const auto& [k, v] : items) pairs.emplace_back(py_str_new(k), v);
  return py_dict_new(std::move(pairs));
}

double number(const PyValue& dict, const char* key) {
  for (const PyPair& p : dict.dict_pairs()) {
    if (p.first.as_str() == key) return p.second.as_float();
  }
  ADD_FAILURE() << "no " << key;
  return NAN;
}

// A toy capability of two inputs: "third" is a / 3, "gap" is a - b snapped at
// the larger magnitude of the two, "root" is sqrt(a^2 + b^2) - |a| (which
// cancels where b is small beside a).
constexpr BinderParam kParams[] = {"a", "b"};

template <class N>
void toy_values(ShownValues<N>& s) {
  const N a = s.number("a"), b = s.number("b");
  s.value("third", a / 3);
  s.snapped("gap", a - b, s.magnitude({"a", "b"}));
  s.value("root", sqrt(a * a + b * b) - abs(a));
}
constexpr ShownFormulas kToy{toy_values<FloatBall>, toy_values<ExactNumber>};

// The toy's plain procedure on doubles, as a counted procedure computes it.
PyValue toy_plain(double a, double b) {
  const double gap = a - b;
  const double scale = std::fmax(std::fabs(a), std::fabs(b));
  return dict_of({{"third", f(a / 3)},
                  {"gap", f(std::fabs(gap) <= 1e-13 * std::fmax(1.0, scale) ? 0.0 : gap)},
                  {"root", f(std::sqrt(a * a + b * b) - std::fabs(a))}});
}

// The rule's value of an output, computed independently: MPFR at 2000 bits
// on the decimals, rounded once to a double, then to 12 digits.
double rule_value(double a_in, double b_in, const char* key) {
  mpfr_t a, b, r, t;
  mpfr_inits2(2000, a, b, r, t, nullptr);
  mpfr_set_str(a, py_float_repr(a_in).c_str(), 10, MPFR_RNDN);
  mpfr_set_str(b, py_float_repr(b_in).c_str(), 10, MPFR_RNDN);
  const std::string k = key;
  double out = 0.0;
  if (k == "third") {
    mpfr_div_ui(r, a, 3, MPFR_RNDN);
  } else if (k == "gap") {
    mpfr_sub(r, a, b, MPFR_RNDN);
    mpfr_abs(t, r, MPFR_RNDN);
    const double z = 1e-13 * std::fmax(1.0, std::fmax(std::fabs(a_in), std::fabs(b_in)));
    if (mpfr_cmp_d(t, z) <= 0) mpfr_set_zero(r, 1);
  } else {
    mpfr_mul(r, a, a, MPFR_RNDN);
    mpfr_mul(t, b, b, MPFR_RNDN);
    mpfr_add(r, r, t, MPFR_RNDN);
    mpfr_sqrt(r, r, MPFR_RNDN);
    mpfr_abs(t, a, MPFR_RNDN);
    mpfr_sub(r, r, t, MPFR_RNDN);
  }
  out = rounded_to_12_digits(mpfr_get_d(r, MPFR_RNDN));
  mpfr_clears(a, b, r, t, nullptr);
  return out;
}

PyValue settled(double a, double b) {
  const std::vector<PyValue> args{f(a), f(b)};
  return settle_shown(kToy, ShownInputs(kParams, args), toy_plain(a, b));
}

struct Switches {
  explicit Switches(bool exact) { shown_switches.exact_values = exact; }
  ~Switches() { shown_switches = ShownSwitches{}; }
};

TEST(ShownValues, SettleShowsTheRulesDigits) {
  struct Row {
    double a, b;
    const char* why;
  };
  const std::vector<Row> rows = {
      {3.0, 4.0, "whole numbers: every value exact"},
      {0.1, 0.3, "decimals"},
      {1e8, 1e-4, "root cancels: sqrt(a^2 + b^2) - a keeps few float digits"},
      {0.3, 0.1 + 0.2, "a - b is 0.3 - 0.30000000000000004 on the decimals: within the snap"},
      {1e-300, 3e-300, "tiny, below the snap's floor of 1"},
      {123456.789, -0.000123, "mixed"},
  };
  for (const Row& r : rows) {
    for (const bool exact : {false, true}) {
      const Switches s(exact);
      const PyValue out = settled(r.a, r.b);
      for (const char* key : {"third", "gap", "root"}) {
        EXPECT_EQ(rounded_to_12_digits(number(out, key)), rule_value(r.a, r.b, key))
            << key << " of " << r.a << ", " << r.b << " (" << r.why << ")" << (exact ? " exact values" : "");
      }
    }
  }
}

// The float certificate may keep a float only where the exact instance
// would show the same digits: the two modes agree on every value, here on
// values near a rounding boundary of their 12th digit, where a float one unit
// in its last place away shows other digits.
TEST(ShownValues, TheFloatCertificateChangesNoValue) {
  const std::uint64_t seed = test::test_seed(68);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::uint64_t kept = 0, replaced = 0;
  for (int k = 0; k < 20000; ++k) {
    // a / 3 near a boundary: a = 3 (m + 5e-12) 10^e with m of 11 places.
    const double m = std::floor(mantissa(rng) * 1e11) / 1e11 + 5e-12;
    const double a = 3.0 * m * std::pow(10.0, exponent(rng));
    const double b = mantissa(rng);
    PyValue plain, exact;
    {
      const Switches s(false);
      plain = settled(a, b);
      kept += shown_switches.kept;
      replaced += shown_switches.replaced;
    }
    {
      const Switches s(true);
      exact = settled(a, b);
    }
    for (const char* key : {"third", "gap", "root"}) {
      ASSERT_EQ(number(plain, key), number(exact, key)) << key << " of " << py_float_repr(a) << " seed " << seed;
      ASSERT_EQ(rounded_to_12_digits(number(plain, key)), rule_value(a, b, key)) << key << " of " << py_float_repr(a);
    }
  }
  // Both routes were taken.
  EXPECT_GT(kept, 0u);
  EXPECT_GT(replaced, 0u);
}

// A planted unsound criterion: radii ten times too small keep floats whose
// digits the exact values do not show, and the comparison of the two modes
// sees it. "root" cancels to about 3e-12 of itself for these inputs, where
// the true radius leaves about half of the values to the exact instance.
TEST(ShownValues, APlantedLooseBoundIsCaught) {
  const std::uint64_t seed = test::test_seed(6868);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> small(0.005, 0.02);
  int differ = 0;
  for (int k = 0; k < 2000; ++k) {
    const double a = 1.0 + small(rng), b = small(rng);
    PyValue plain, exact, sound;
    {
      const Switches s(false);
      sound = settled(a, b);
      shown_switches.planted_radius_factor = 0.1L;
      plain = settled(a, b);
    }
    {
      const Switches s(true);
      exact = settled(a, b);
    }
    ASSERT_EQ(number(sound, "root"), number(exact, "root")) << py_float_repr(a) << " " << py_float_repr(b);
    if (number(plain, "root") != number(exact, "root")) ++differ;
  }
  EXPECT_GT(differ, 0) << "seed " << seed;
}

ShownJudgement judged(double a, double b, double third, double gap, double root) {
  const PyValue inputs = dict_of({{"a", f(a)}, {"b", f(b)}});
  const PyValue shown = dict_of({{"third", f(third)}, {"gap", f(gap)}, {"root", f(root)}});
  return judge_shown(kToy, ShownInputs(kParams, inputs), shown);
}

TEST(ShownValues, TheJudgementAllowsOneUnitOfTheTwelfthDigit) {
  using Kind = ShownJudgement::Kind;
  // 1 / 3 = 0.333333333333|33: one unit off is allowed, two are not.
  for (const bool exact : {false, true}) {
    const Switches s(exact);
    EXPECT_EQ(judged(1.0, 0.5, 0.333333333333, 0.5, 0.118033988750).kind, Kind::Vouches);
    EXPECT_EQ(judged(1.0, 0.5, 0.333333333334, 0.5, 0.118033988750).kind, Kind::Vouches);
    const ShownJudgement off = judged(1.0, 0.5, 0.333333333335, 0.5, 0.118033988750);
    EXPECT_EQ(off.kind, Kind::Refutes);
    EXPECT_NEAR(off.error, 1.6667, 1e-3);
    // A float residue where the exact value is 0 is refused; the snapped
    // output's 0 within its bound is allowed.
    EXPECT_EQ(judged(0.1, 0.1, 0.0333333333333, 0.0, 0.0414213562373).kind, Kind::Vouches);
    EXPECT_EQ(judged(2.0, 0.0, 0.666666666667, 2.0, 2.22044604925e-16).kind, Kind::Refutes);
    EXPECT_EQ(judged(1.0, 1.0 + 1e-14, 0.333333333333, 0.0, 0.414213562373).kind, Kind::Vouches);
    EXPECT_EQ(judged(1.0, 1.0 + 1e-12, 0.333333333333, 0.0, 0.414213562373).kind, Kind::Refutes);
  }
  // An output the formulas do not know leaves the judgement to the values.
  const PyValue inputs = dict_of({{"a", f(1.0)}, {"b", f(0.5)}});
  const PyValue shown =
      dict_of({{"third", f(0.333333333333)}, {"gap", f(0.5)}, {"root", f(0.11803398875)}, {"other", f(1.0)}});
  EXPECT_EQ(judge_shown(kToy, ShownInputs(kParams, inputs), shown).kind, ShownJudgement::Kind::VouchesValues);
}

// The check's judgement reads what settling found for the same request; its
// verdict (and error) is the one the formulas give when evaluated again, for
// the settled values, for values shown otherwise, and with the float
// certificate off.
TEST(ShownValues, TheJudgementOfASettlementIsTheFormulas) {
  struct Row {
    double a, b;
    double nudge;  // added to the shown "third" (0 shows the settled value)
  };
  const std::vector<Row> rows = {{3.0, 4.0, 0.0},        {0.1, 0.3, 0.0},    {1e8, 1e-4, 0.0},
                                 {0.3, 0.1 + 0.2, 0.0},  {1.0, 0.5, 2e-12},  {1e-300, 3e-300, 0.0},
                                 {123456.789, -0.000123, 0.0}, {7.0, 7.0, -5e-12}};
  for (const Row& r : rows) {
    for (const bool exact : {false, true}) {
      const Switches s(exact);
      const std::vector<PyValue> args{f(r.a), f(r.b)};
      ShownSettlement settlement;
      const PyValue out = settle_shown(kToy, ShownInputs(kParams, args), toy_plain(r.a, r.b), &settlement);
      ASSERT_TRUE(settlement.kept);
      const PyValue inputs = dict_of({{"a", f(r.a)}, {"b", f(r.b)}});
      const PyValue shown = dict_of({{"third", f(rounded_to_12_digits(number(out, "third")) + r.nudge)},
                                     {"gap", f(rounded_to_12_digits(number(out, "gap")))},
                                     {"root", f(rounded_to_12_digits(number(out, "root")))}});
      const ShownJudgement again = judge_shown(kToy, ShownInputs(kParams, inputs), shown);
      const ShownJudgement read = judge_shown(kToy, ShownInputs(kParams, inputs), shown, &settlement);
      EXPECT_EQ(read.kind, again.kind) << r.a << " " << r.b << " " << r.nudge << (exact ? " exact values" : "");
      EXPECT_EQ(read.error, again.error) << r.a << " " << r.b << " " << r.nudge;
    }
  }
}

TEST(ShownValues, OneRuleCombinesACheckWithTheJudgementAndItsRelation) {
  using Kind = ShownJudgement::Kind;
  using Rel = RelationVerdict;
  struct Row {
    VerdictKind check;
    double residual;
    Kind judgement;
    double error;
    Rel relation;
    double combined;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The facility never vouches for a failing check: only the check's own
  // relation on the exact values turns it into a pass.
  const std::vector<Row> rows = {
      {VerdictKind::Pass, 3e-16, Kind::Vouches, 0.0, Rel::Fails, 3e-16},
      {VerdictKind::Fail, 2e-9, Kind::Vouches, 0.0, Rel::Fails, 2e-9},
      {VerdictKind::Fail, 2e-9, Kind::Vouches, 0.0, Rel::Open, 2e-9},
      {VerdictKind::Fail, 2e-9, Kind::Vouches, 0.0, Rel::Holds, 0.0},
      {VerdictKind::Fail, nan, Kind::Vouches, 0.0, Rel::Fails, nan},
      {VerdictKind::Fail, 2e-9, Kind::VouchesValues, 0.0, Rel::Holds, 0.0},
      {VerdictKind::Fail, 2e-9, Kind::VouchesValues, 0.0, Rel::Fails, 2e-9},
      {VerdictKind::Pass, 3e-16, Kind::Refutes, 2.5, Rel::Holds, 2.5},
      {VerdictKind::Fail, 2e-9, Kind::Refutes, 2.5, Rel::Holds, 2.5},
      {VerdictKind::Pass, 1e-12, Kind::VouchesValues, 0.0, Rel::Fails, 1e-12},
      {VerdictKind::Stopped, nan, Kind::Vouches, 0.0, Rel::Holds, nan},
  };
  for (const Row& r : rows) {
    const double c = combined_residual({r.check, r.residual}, {r.judgement, r.error}, r.relation);
    if (std::isnan(r.combined)) {
      EXPECT_TRUE(std::isnan(c));
    } else {
      EXPECT_EQ(c, r.combined);
    }
  }
}

// A toy of a point list: "corners" is the list's points with a positive x,
// in order, as written; "count" their number; "side" the length of either
// of two alternatives the formula finds exactly equal in what they measure
// (the x of the first or of the last corner, both of one square's side when
// they are equal), chosen by the reported "side".
constexpr BinderParam kPointParams[] = {"points"};

template <class N>
void corner_values(ShownValues<N>& s) {
  const std::vector<std::array<double, 2>> at = s.floats2("points");
  const std::vector<std::array<N, 2>> p = s.points2("points");
  std::vector<std::array<double, 2>> corners;
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (s.sign(p[k][0]) > 0) {
      corners.push_back(at[k]);
      kept.push_back(k);
    }
  }
  if (kept.empty()) return;
  s.points("corners", std::move(corners));
  s.decision("count", static_cast<std::int64_t>(kept.size()));
  const N first = p[kept.front()][0], last = p[kept.back()][0];
  if (s.sign(first * first - last * last) == 0) {
    const double reported = frame::float_operand(s.reported("side")).value_or(0.0);
    s.value("side", std::fabs(reported - at[kept.front()][0]) <= std::fabs(reported - at[kept.back()][0]) ? first : last);
  } else {
    s.value("side", first);
  }
}
constexpr ShownFormulas kCorners{corner_values<FloatBall>, corner_values<ExactNumber>};

PyValue pair_list(std::initializer_list<std::array<double, 2>> points) {
  std::vector<PyValue> items;
  for (const auto& [x, y] : points) items.push_back(py_list_new({f(x), f(y)}));
  return py_list_new(std::move(items));
}

TEST(ShownValues, AVertexListIsComparedAsWrittenAndAReportedChoiceIsStillVouchedFor) {
  using Kind = ShownJudgement::Kind;
  const PyValue points = py_list_new({f(0.1), f(2.0), f(-3.0), f(1.0), f(0.30000000000000004), f(-0.5)});
  const PyValue inputs = dict_of({{"points", points}});
  const ShownInputs in(kPointParams, inputs);
  const PyValue corners = pair_list({{0.1, 2.0}, {0.30000000000000004, -0.5}});
  struct Row {
    const char* what;
    PyValue list;
    std::int64_t count;
    double side;
    Kind kind;
  };
  const std::vector<Row> rows = {
      {"as chosen", corners, 2, 0.1, Kind::Vouches},
      {"a point missing", pair_list({{0.1, 2.0}}), 2, 0.1, Kind::Refutes},
      {"another order", pair_list({{0.30000000000000004, -0.5}, {0.1, 2.0}}), 2, 0.1, Kind::Refutes},
      {"a coordinate off", pair_list({{0.1, 2.0}, {0.3, -0.5}}), 2, 0.1, Kind::Refutes},
      {"not a list", PyValue::none(), 2, 0.1, Kind::Refutes},
      {"a count off", corners, 3, 0.1, Kind::Refutes},
      {"a value off", corners, 2, 0.2, Kind::Refutes},
  };
  for (const Row& r : rows) {
    for (const bool exact : {false, true}) {
      const Switches s(exact);
      const PyValue shown = dict_of({{"corners", r.list}, {"count", PyValue::from_int(r.count)}, {"side", f(r.side)}});
      EXPECT_EQ(judge_shown(kCorners, in, shown).kind, r.kind) << r.what << (exact ? " exact values" : "");
    }
  }
  // Two alternatives equal in what they measure: each shown as reported is
  // vouched for, and what settling found is not kept for the judgement.
  const PyValue square = py_list_new({f(0.5), f(0.0), f(-0.5), f(1.0), f(0.5), f(1.0)});
  const PyValue square_inputs = dict_of({{"points", square}});
  const ShownInputs sq(kPointParams, square_inputs);
  const PyValue both = pair_list({{0.5, 0.0}, {0.5, 1.0}});
  ShownSettlement settlement;
  const PyValue result = dict_of({{"corners", both}, {"count", PyValue::from_int(2)}, {"side", f(0.5)}});
  EXPECT_EQ(number(settle_shown(kCorners, sq, result, &settlement), "side"), 0.5);
  EXPECT_FALSE(settlement.kept);
  EXPECT_EQ(judge_shown(kCorners, sq, result).kind, Kind::Vouches);
}

// The cosine and sine of an input angle in degrees: a decimal of few places
// is reduced on its digits, so that the ball near a quarter turn keeps the
// digits the exact value has.
TEST(ShownValues, DegreeInputsAreReducedOnTheirDecimals) {
  constexpr BinderParam params[] = {"t"};
  for (const char* text : {"89.9999", "90.0000001", "269.99999999", "-180.000001", "1e-9", "44.99999999", "360"}) {
    const double t = std::strtod(text, nullptr);
    const std::vector<PyValue> args{f(t)};
    const ShownInputs in(params, args);
    const PyValue none = PyValue::none();
    ShownValues<FloatBall> ball(in, none);
    ShownValues<ExactNumber> exact(in, none);
    const Turn<FloatBall> b = ball.turn_degrees("t");
    Turn<ExactNumber> e;
    {
      const WorkingBits at(1024);
      e = exact.turn_degrees("t");
    }
    for (int k = 0; k < 2; ++k) {
      const FloatBall& x = k == 0 ? b.cos : b.sin;
      const ExactNumber& y = k == 0 ? e.cos : e.sin;
      const double v = y.nearest_ends()->first;
      // The ball holds the exact value and keeps its 12 digits.
      EXPECT_LE(std::fabs(static_cast<long double>(v) - x.mid), x.rad + std::fabs(v) * 0x1p-52L) << text;
      EXPECT_LE(x.rad, std::fabs(v) * 1e-14L + 1e-300L) << text << (k == 0 ? " cos" : " sin");
    }
  }
}

// A point list read as written (its floats, for a decision taken on them)
// and at chosen positions only, flat or as pairs, in either number type.
TEST(ShownValues, PointListsAsWrittenAndAtPositions) {
  constexpr BinderParam params[] = {"points"};
  const PyValue flat = py_list_new({f(0.1), f(2.0), f(-3.5), f(1e-300), f(7.25), f(0.3)});
  const PyValue pairs = py_list_new({py_tuple_new({f(0.1), f(2.0)}), py_tuple_new({f(-3.5), f(1e-300)}),
                                     py_tuple_new({f(7.25), f(0.3)})});
  for (const PyValue& list : {flat, pairs}) {
    const std::vector<PyValue> args{list};
    const ShownInputs inputs(params, args);
    ShownValues<FloatBall> ball(inputs, PyValue::none());
    ShownValues<ExactNumber> exact(inputs, PyValue::none());
    const std::vector<std::array<double, 2>> written = ball.floats2("points");
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1][0], -3.5);
    EXPECT_EQ(written[1][1], 1e-300);
    EXPECT_EQ(exact.floats2("points"), written);
    const std::array<std::array<FloatBall, 2>, 2> b{ball.point2("points", 2), ball.point2("points", 0)};
    EXPECT_EQ(b[0][0].mid, 7.25);
    EXPECT_EQ(b[1][1].mid, 2.0);
    // The exact instance reads the decimal 0.3 the float prints as.
    const std::array<std::array<ExactNumber, 2>, 2> e{exact.point2("points", 2), exact.point2("points", 0)};
    ASSERT_TRUE(e[0][1].is_rational());
    EXPECT_EQ(e[0][1].rational(), mpq_class(3, 10));
    // A position beyond the list is unknown.
    EXPECT_FALSE(exact.point2("points", 3)[0].known());
  }
}


// ---- each kind of output, in one table ----

// x^2, and 1 / x where x is not 0; the name read back as a text decision.
constexpr BinderParam kNamedParams[] = {"x", "name"};
template <class N>
void named_values(ShownValues<N>& s) {
  const N x = s.number("x");
  s.value("square", x * x);
  if (s.sign(x) != 0) s.value("inverse", 1.0 / x);
  s.label("name", s.text("name"));
}
constexpr ShownFormulas kNamed{named_values<FloatBall>, named_values<ExactNumber>};

// Whether x is negative, as a text, and its square.
constexpr BinderParam kSignParams[] = {"x"};
template <class N>
void sign_and_square(ShownValues<N>& s) {
  const N x = s.number("x");
  s.label("negative", s.sign(x) < 0 ? "yes" : "no");
  s.value("square", x * x);
}
constexpr ShownFormulas kSignSquare{sign_and_square<FloatBall>, sign_and_square<ExactNumber>};

// A circle of radius r about the origin and the line x = c: two points, one,
// or none as r^2 - c^2 is positive, 0 or negative.
constexpr BinderParam kTouchParams[] = {"r", "c"};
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
// The same without its absent outputs: the None slots are outputs it does
// not know.
template <class N>
void silent_values(ShownValues<N>& s) {
  s.decision("count", 1);
  s.value("x1", s.number("c"));
  s.value("y1", 0.0);
}
constexpr ShownFormulas kSilent{silent_values<FloatBall>, silent_values<ExactNumber>};

PyValue touch_answer(std::int64_t count, PyValue x1, PyValue y1, PyValue x2, PyValue y2) {
  return dict_of({{"count", PyValue::from_int(count)}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}});
}

TEST(ShownValues, EachKindOfOutputIsJudgedOnEitherInstance) {
  using Kind = ShownJudgement::Kind;
  const PyValue none = PyValue::none();
  const PyValue toy = py_str_new("toy");
  struct Row {
    const char* what;
    const ShownFormulas* formulas;
    std::span<const BinderParam> params;
    PyValue inputs, shown;
    Kind kind;
  };
  const PyValue named = dict_of({{"x", f(2.0)}, {"name", toy}});
  const PyValue negative = dict_of({{"x", f(-0.1)}});
  const PyValue positive = dict_of({{"x", f(0.1)}});
  // 0.3 touches the circle of radius 0.3 on the decimals; 0.5 misses it.
  const PyValue touch = dict_of({{"r", f(0.3)}, {"c", f(0.3)}});
  const PyValue apart = dict_of({{"r", f(0.3)}, {"c", f(0.5)}});
  const std::vector<Row> rows = {
      {"the decided text", &kNamed, kNamedParams, named,
       dict_of({{"square", f(4.0)}, {"inverse", f(0.5)}, {"name", toy}}), Kind::Vouches},
      {"another text", &kNamed, kNamedParams, named,
       dict_of({{"square", f(4.0)}, {"inverse", f(0.5)}, {"name", py_str_new("other")}}), Kind::Refutes},
      {"yes, decided", &kSignSquare, kSignParams, negative,
       dict_of({{"negative", py_str_new("yes")}, {"square", f(0.01)}}), Kind::Vouches},
      {"no, decided", &kSignSquare, kSignParams, positive,
       dict_of({{"negative", py_str_new("no")}, {"square", f(0.01)}}), Kind::Vouches},
      {"the other text", &kSignSquare, kSignParams, negative,
       dict_of({{"negative", py_str_new("no")}, {"square", f(0.01)}}), Kind::Refutes},
      {"an int for a text", &kSignSquare, kSignParams, negative,
       dict_of({{"negative", PyValue::from_int(1)}, {"square", f(0.01)}}), Kind::Refutes},
      {"the text right, a value wrong", &kSignSquare, kSignParams, negative,
       dict_of({{"negative", py_str_new("yes")}, {"square", f(0.0100000001)}}), Kind::Refutes},
      {"None where there is no value", &kTouching, kTouchParams, touch,
       touch_answer(1, f(0.3), f(0.0), none, none), Kind::Vouches},
      {"a number where there is none", &kTouching, kTouchParams, touch,
       touch_answer(1, f(0.3), f(0.0), f(0.3), none), Kind::Refutes},
      {"None slots the formula does not know", &kSilent, kTouchParams, touch,
       touch_answer(1, f(0.3), f(0.0), none, none), Kind::VouchesValues},
      {"apart, every coordinate None", &kTouching, kTouchParams, apart, touch_answer(0, none, none, none, none),
       Kind::Vouches},
      {"apart, a point shown", &kTouching, kTouchParams, apart, touch_answer(0, f(0.5), f(0.0), none, none),
       Kind::Refutes},
  };
  for (const Row& r : rows) {
    for (const bool exact : {false, true}) {
      const Switches s(exact);
      EXPECT_EQ(judge_shown(*r.formulas, ShownInputs(r.params, r.inputs), r.shown).kind, r.kind)
          << r.what << (exact ? " (exact values)" : "");
    }
  }
  // Settling leaves a text and a None as they are.
  for (const bool exact : {false, true}) {
    const Switches s(exact);
    const PyValue text = settle_shown(kNamed, ShownInputs(kNamedParams, named),
                                      dict_of({{"square", f(4.0)}, {"inverse", f(0.5)}, {"name", py_str_new("other")}}));
    EXPECT_EQ(std::string(text.dict_pairs()[2].second.as_str()), "other");
    const PyValue apart_settled =
        settle_shown(kTouching, ShownInputs(kTouchParams, apart), touch_answer(0, none, none, none, none));
    for (const PyPair& p : apart_settled.dict_pairs()) {
      if (p.first.as_str() != "count") {
        EXPECT_TRUE(p.second.is_none()) << p.first.as_str();
      }
    }
  }
}

TEST(ShownValues, RangesAreFloatBeyondOrAbsentOnEitherInstance) {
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
    for (const bool exact : {false, true}) {
      const Switches s(exact);
      const std::array<PyValue, 2> args{f(row.x), py_str_new("toy")};
      EXPECT_EQ(shown_ranges(kNamed, ShownInputs(kNamedParams, args), {"square", "inverse", "unknown"}), row.want)
          << row.x << (exact ? " (exact values)" : "");
    }
  }
}

// ---- a check's relation ----

// A toy area of a circle, pi r r, whose check compares it with pi r^2 by
// rel_diff, and a relation that also tests "part", three times "step",
// against step + step + step: a tie the float ball cannot decide.
constexpr BinderParam kDiscParams[] = {"r", "step"};
template <class N>
void disc_values(ShownValues<N>& s) {
  const N r = s.number("r");
  s.value("area", pi_of<N>() * r * r);
  s.value("part", s.number("step") * 3.0);
}
template <class N>
void disc_relation(ShownCheck<N>& c) {
  c.close(c.output("area"), pi_of<N>() * square(c.number("r")));
  const N step = c.number("step");
  c.at_most(c.output("part"), step + step + step);
}
constexpr ShownFormulas kDisc{disc_values<FloatBall>, disc_values<ExactNumber>, nullptr,
                              {disc_relation<FloatBall>, disc_relation<ExactNumber>}};
constexpr ShownFormulas kDiscWithoutRelation{disc_values<FloatBall>, disc_values<ExactNumber>};

TEST(ShownValues, AFailingCheckPassesOnlyWhereItsRelationHolds) {
  const PyValue inputs = dict_of({{"r", f(3.0)}, {"step", f(0.1)}});
  const ShownInputs in(kDiscParams, inputs);
  const PyValue shown = dict_of({{"area", f(28.2743338823)}, {"part", f(0.3)}});
  const CheckVerdict failing{VerdictKind::Fail, 2e-9};
  for (const bool exact : {false, true}) {
    const Switches s(exact);
    // The relation holds on the exact values (3 step is step + step + step,
    // a tie the ball leaves to the exact instance): the failing float check
    // passes.
    EXPECT_EQ(check_relation(kDisc, in, shown), RelationVerdict::Holds);
    EXPECT_EQ(shown_residual(kDisc, in, shown, failing), 0.0);
    // Without a relation the failing check stands.
    EXPECT_EQ(check_relation(kDiscWithoutRelation, in, shown), RelationVerdict::Fails);
    EXPECT_EQ(shown_residual(kDiscWithoutRelation, in, shown, failing), 2e-9);
    // A passing check keeps its residual.
    EXPECT_EQ(shown_residual(kDisc, in, shown, {VerdictKind::Pass, 3e-16}), 3e-16);
    // A fault planted in the formulas: the values shown are theirs, so the
    // judgement vouches for them, but the relation refuses them and the
    // failing check stands.
    shown_switches.plant_formula = true;
    const PyValue planted_settled = settle_shown(kDisc, in, dict_of({{"area", f(28.274333882308138)}, {"part", f(0.3)}}));
    const PyValue planted_shown = dict_of({{"area", f(rounded_to_12_digits(number(planted_settled, "area")))},
                                           {"part", f(rounded_to_12_digits(number(planted_settled, "part")))}});
    EXPECT_NE(number(planted_shown, "area"), 28.2743338823);
    EXPECT_EQ(judge_shown(kDisc, in, planted_shown).kind, ShownJudgement::Kind::Vouches);
    EXPECT_EQ(check_relation(kDisc, in, planted_shown), RelationVerdict::Fails);
    EXPECT_EQ(shown_residual(kDisc, in, planted_shown, failing), 2e-9);
    // The unshifted values are refuted against the planted formulas.
    EXPECT_EQ(judge_shown(kDisc, in, shown).kind, ShownJudgement::Kind::Refutes);
    // The planted override the comparison of the planted formulas must catch.
    shown_switches.plant_override = true;
    EXPECT_EQ(shown_residual(kDisc, in, planted_shown, failing), 0.0);
  }
}

}  // namespace
}  // namespace merido
