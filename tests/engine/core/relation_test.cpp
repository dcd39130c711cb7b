/*
 * Exercises the relation engine from reading names onto quantities, through solving formulas, to
 * explaining failures. Each group loads a JSON model pack string with load and takes a relation by
 * key with relation_of. MatchQuantity feeds texts to match_quantity. The FormulaPath fixture
 * drives solve end to end and inspects the Answer's records, SI values and refusal messages.
 * RelationSolving calls solve_relation directly and tells failures apart by their Kind alternative
 * through failure_as. ExpressionJudgement parses single expressions with expr and checks
 * is_reliable, sign_of and contains_log1p, and Explanations checks the sentences
 * relation_failure_answer and its fallbacks build.
 */
#include "engine/core/relation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/core/explain_relation.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pymath.hpp"

namespace merido {
namespace {

// Used as an input that residual_check cannot evaluate, and as an error estimate for which
// precision_refusal_message falls back to its wording without a digit count.
constexpr double kInf = std::numeric_limits<double>::infinity();
// The double machine epsilon, 2^-52. Tests build inputs such as 1 + 2·kEps (1 + 2^-51) so that a
// subtraction leaves only the last bits of the operands.
constexpr double kEps = 2.220446049250313e-16;

// On a parse error this records a non-fatal gtest failure and returns an empty EngineModel. The
// test then goes on and fails on its own expectations instead of stopping here.
EngineModel load(std::string_view pack) {
  auto model = load_model_pack(pack);
  if (model.is_error()) {
    ADD_FAILURE() << "pack: " << model.error().text;
    return EngineModel{};
  }
  return model.release_value();
}

// The returned reference points into model.relations, so the model must outlive it. When the key
// is absent, a failure is recorded and a default Relation is returned so callers still get a
// reference.
const Relation& relation_of(const EngineModel& model, std::string_view key) {
  const Relation* found = find_relation(model.relations, key);
  if (found == nullptr) {
    ADD_FAILURE() << "no relation " << key;
    // Function-local static, so the reference returned for a missing key stays valid after the
    // function returns.
    static const Relation none;
    return none;
  }
  return *found;
}

// Builds one request input whose text is kept verbatim; solve parses the number and unit from it
// later.
RequestInput in(std::string name, std::string text) {
  return RequestInput{std::move(name), InputValue{std::move(text)}};
}

// Renders a result for assertion messages. A solution shows as value and error. A failure shows as
// the index of its alternative in RelationFailure::Kind and the quantity failure_quantity reports,
// so the number printed depends on the order of that variant's alternatives.
std::string show(const Result<RelationSolution, RelationFailure>& r) {
  if (r.has_value()) return "solution " + std::to_string(r.value().value) + " +- " + std::to_string(r.value().err);
  return "failure kind " + std::to_string(r.error().kind.index()) + " for " + failure_quantity(r.error());
}

// ---------------------------------------------------------------------------
// Reading names onto quantities

constexpr std::string_view kMatchPack = R"({
  "kinds": {
    "speed": {"dim": ["0", "1", "-1"], "unit": "m/s"},
    "acceleration": {"dim": ["0", "1", "-2"], "unit": "m/s^2"},
    "time": {"dim": ["0", "0", "1"], "unit": "s"},
    "length": {"dim": ["0", "1"], "unit": "m"}
  },
  "labels": {
    "velocity": ["speed", "plain"],
    "start velocity": ["speed", "initial"],
    "pace": ["speed", "peak"],
    "rate": ["acceleration", "final"],
    "ghost": ["mass", "plain"],
    "final speed": ["speed", "final"],
    "time": ["length", "plain"]
  },
  "relations": [{
    "key": "motion", "order": ["v", "u", "a", "t", "s", "x"],
    "symbols": {
      "v": {"kind": "speed", "desc": "final speed"},
      "u": {"kind": "speed", "role": "initial", "desc": "Initial Speed"},
      "a": {"kind": "acceleration", "desc": "the acceleration"},
      "t": {"kind": "time"},
      "s": {"kind": "length", "desc": "distance"},
      "x": {"kind": "length", "role": "extra", "desc": "distance"}
    },
    "forms": {}, "residual_terms": [], "residual_bounded": []
  }]
})";

// The pack's labels include traps. "ghost" names the kind "mass", which no kind entry defines.
// "time" maps to length, although a kind called time exists. "pace" and "final speed" map to roles
// that no symbol of the relation has.
TEST(MatchQuantity, StagesInOrder) {
  const EngineModel model = load(kMatchPack);
  const Relation& r = relation_of(model, "motion");
  // Worked cases of the label stage. "pace" gives speed/peak: no symbol has that role, and falling
  // back to the kind alone finds both v and u, so nothing is named. "rate" gives
  // acceleration/final: no role matches, but the kind alone finds only a. "final speed" is found
  // as a label and decides, so v's equal description is never reached.
  const struct {
    // Passed to match_quantity as written; leading spaces or case changes test each stage's own
    // normalisation.
    std::string text;
    // nullopt means match_quantity names no quantity for that text.
    std::optional<std::string> want;
  } rows[] = {
      // The name, byte for byte (a name is not trimmed).
      {"v", "v"},
      {" v", std::nullopt},
      // kind/role, compared as written; an empty role is "plain"; it
      // decides even when it finds nothing.
      {"speed/", "v"},
      {"speed/initial", "u"},
      {"speed/peak", std::nullopt},
      {"Speed/initial", std::nullopt},
      {"speed / initial", std::nullopt},
      {"length/", "s"},
      // A kind that one quantity has, trimmed, lowercased, "_" for spaces.
      {"acceleration", "a"},
      {" Acceleration ", "a"},
      // The kind comes before a label of the same words.
      {"time", "t"},
      // Two quantities of the kind go on to the later stages.
      {"speed", std::nullopt},
      {"length", std::nullopt},
      // Labels: kind and role, else the kind alone; a found label decides.
      {"Velocity", "v"},
      {"start_velocity", "u"},
      {"pace", std::nullopt},
      {"rate", "a"},
      {"ghost", std::nullopt},
      {"final speed", std::nullopt},
      // Descriptions, lowercased; two equal ones name nothing.
      {"initial speed", "u"},
      {"THE_ACCELERATION", "a"},
      {"distance", std::nullopt},
      // An empty text does not name the quantity without a description.
      {"", std::nullopt},
      {"  ", std::nullopt},
  };
  // Every row runs even after one fails, and the text is printed with the failure so that the row
  // can be identified.
  for (const auto& row : rows) {
    EXPECT_EQ(match_quantity(r.symbols, model, row.text), row.want) << "text '" << row.text << "'";
  }
}

// ---------------------------------------------------------------------------
// The formula path end to end: what the reply line does not show.

constexpr std::string_view kFormulaPack = R"({
  "kinds": {
    "number": {"dim": [], "unit": "1"},
    "voltage": {"dim": ["1", "2", "-3", "-1"], "unit": "V"},
    "current": {"dim": ["0", "0", "0", "1"], "unit": "A"},
    "resistance": {"dim": ["1", "2", "-3", "-2"], "unit": "ohm"},
    "temperature": {"dim": ["0", "0", "0", "0", "1"], "unit": "K"},
    "temperature_difference": {"dim": ["0", "0", "0", "0", "1"], "unit": "K", "difference": true}
  },
  "relations": [
    {
      "key": "ohm", "name": "Ohm's law", "equation": "V = I·R", "lhs": "V",
      "requires": ["steady_current"], "assumptions": ["ohmic"],
      "dimensions_consistent": true,
      "order": ["V", "I", "R"],
      "symbols": {
        "V": {"kind": "voltage", "desc": "the voltage"},
        "I": {"kind": "current"},
        "R": {"kind": "resistance", "sign": "positive", "desc": "the resistance"}
      },
      "forms": {
        "V": [{"form": {"*": [{"s": "I"}, {"s": "R"}]}, "terms": [], "bounded_terms": []}],
        "R": [{"form": {"*": [{"s": "V"}, {"^": [{"s": "I"}, {"n": -1}]}]}, "terms": [], "bounded_terms": []}]
      },
      "residual_terms": [{"s": "V"}, {"*": [{"n": -1}, {"s": "I"}, {"s": "R"}]}],
      "residual_bounded": []
    },
    {
      "key": "warming", "name": "Warming", "equation": "T1 = T0 + dT", "lhs": "T1",
      "dimensions_consistent": true,
      "order": ["T1", "T0", "dT"],
      "symbols": {
        "T1": {"kind": "temperature", "sign": "positive", "desc": "final temperature"},
        "T0": {"kind": "temperature", "role": "initial", "default": {"value": 20, "unit": "°C", "assumption": "room temperature"}},
        "dT": {"kind": "temperature_difference"}
      },
      "forms": {
        "T1": [{"form": {"+": [{"s": "T0"}, {"s": "dT"}]}, "terms": [], "bounded_terms": []}]
      },
      "residual_terms": [{"s": "T1"}, {"*": [{"n": -1}, {"s": "T0"}]}, {"*": [{"n": -1}, {"s": "dT"}]}],
      "residual_bounded": []
    },
    {
      "key": "broken", "name": "Broken", "order": ["p", "q"],
      "symbols": {"p": {"kind": "number"}, "q": {"kind": "no_such_kind"}},
      "forms": {}, "residual_terms": [], "residual_bounded": []
    }
  ]
})";

// gtest builds a new fixture for each test, so each test gets a freshly loaded formula pack.
class FormulaPath : public ::testing::Test {
 protected:
  // Forwards to solve. Without a target, the tests below expect the quantity left unbound to be
  // solved for (R in ohm, T1 in warming).
  Answer run(std::string_view key, std::vector<RequestInput> inputs,
             std::optional<std::string_view> target = std::nullopt) {
    return solve(model, key, inputs, target);
  }
  // Initialised at construction, before any test body calls run.
  EngineModel model = load(kFormulaPack);
};

TEST_F(FormulaPath, InputRecordsFollowTheBindingOrder) {
  // Two inputs for I: the later value wins, at the first one's place.
  const Answer a = run("ohm", {in("I", "2 A"), in("V", "12 kV"), in("current", "3 A")});
  ASSERT_EQ(a.outcome, Outcome::Solved) << a.message;
  // 12000 / 3 is exact in double, so the comparison can be exact.
  EXPECT_EQ(a.value, 4000.0);
  ASSERT_EQ(a.input_records.size(), 2u);
  EXPECT_EQ(a.input_records[0].name, "I");
  EXPECT_EQ(a.input_records[0].unit, "A");
  EXPECT_EQ(a.input_records[0].value, 3.0);
  EXPECT_EQ(a.input_records[0].text, "3 A");
  EXPECT_EQ(a.input_records[1].name, "V");
  EXPECT_EQ(a.input_records[1].value, 12000.0);
  EXPECT_EQ(a.input_records[1].text, "12 kV");
  // si holds only the bound inputs, in SI units (kV already scaled to V), keyed by quantity name.
  EXPECT_EQ(a.si, (SiValues{{"I", 3.0}, {"V", 12000.0}}));
  EXPECT_EQ(a.unit, "ohm");
  EXPECT_EQ(a.phrase, "the resistance");
  // The relation's assumptions come first. The requirement "steady_current" follows, written with
  // spaces after "the situation is: ".
  EXPECT_EQ(a.assumptions, (std::vector<std::string>{"ohmic", "the situation is: steady current"}));
  EXPECT_EQ(a.equation, "V = I·R");
  // A solved answer carries no message and, here, nothing in values.
  EXPECT_TRUE(a.message.empty());
  EXPECT_TRUE(a.values.empty());
}

// dT's kind is marked as a difference, so 5 °C stays 5 K. T0 is not given and takes its default 20
// °C, shifted to 293.15 K. T1 = 293.15 + 5 = 298.15, compared with a ULP tolerance because the sum
// may round.
TEST_F(FormulaPath, CelsiusShiftsATemperatureButNotADifference) {
  const Answer a = run("warming", {in("dT", "5 °C")});
  ASSERT_EQ(a.outcome, Outcome::Solved) << a.message;
  // Both records are compared below; the difference keeps its own text, and the default is shown
  // through its assumption.
  EXPECT_DOUBLE_EQ(*a.value, 298.15);
  // The given difference, then the default temperature (shifted), with the
  // texts the request and the default show.
  ASSERT_EQ(a.input_records.size(), 2u);
  EXPECT_EQ(a.input_records[0].value, 5.0);
  EXPECT_EQ(a.input_records[0].text, "5 °C");
  EXPECT_EQ(a.input_records[1].name, "T0");
  // Compared exactly with the same double expression, 20 + 273.15, that the °C shift is expected
  // to give.
  EXPECT_EQ(a.input_records[1].value, 20 + 273.15);
  // A default's record text is "default: " followed by the default's assumption, and that
  // assumption is also added to the answer's assumptions.
  EXPECT_EQ(a.input_records[1].text, "default: room temperature");
  EXPECT_EQ(a.assumptions, (std::vector<std::string>{"room temperature"}));

  // With T0 given there is no default. "degC" is read like "°C": the temperature is shifted and
  // the difference is not.
  const Answer given = run("warming", {in("T0", "20 °C"), in("dT", "-3.5 degC")});
  ASSERT_EQ(given.input_records.size(), 2u) << given.message;
  EXPECT_EQ(given.si, (SiValues{{"T0", 20 + 273.15}, {"dT", -3.5}}));
  EXPECT_EQ(given.input_records[1].text, "-3.5 degC");
}

// "voltage" resolves to V. Since V is also an input, the refusal names the quantity V and not the
// text the target was written as.
TEST_F(FormulaPath, TheTargetIsNamedByItsQuantity) {
  // A target written as a label or kind is reported by the quantity's name.
  EXPECT_EQ(run("ohm", {in("V", "1 V")}, "voltage").message, "V is given as an input and asked for as the target.");
  // "resistance" is the kind of R, so solved_for reports R.
  EXPECT_EQ(run("ohm", {in("V", "1 V"), in("I", "2 A")}, "resistance").solved_for, "R");
}

// q's kind "no_such_kind" is absent from the pack's kinds, so the outcome is InternalError and not
// an input error.
TEST_F(FormulaPath, AQuantityOfAnUnknownKindIsADefectOfTheModel) {
  const Answer a = run("broken", {in("q", "1")});
  EXPECT_EQ(a.outcome, Outcome::InternalError);
}

// The precision refusal reports the digits that the solution's own error
// estimate leaves certain.
TEST_F(FormulaPath, PrecisionRefusalCountsTheCertainDigits) {
  // Each row has one more 9 than the last. That shrinks T1 = 1 + dT tenfold while the absolute
  // error estimate stays about the same, so one fewer digit is certain: 2 digits, then 1.
  const Relation& warming = relation_of(model, "warming");
  const struct {
    std::string dT;
    int digits;
  } rows[] = {{"-0.9999999999999", 2}, {"-0.99999999999999", 1}};
  for (const auto& row : rows) {
    // parse_decimal reads the same text that solve parses below, so the direct solution and the
    // end-to-end run see the same dT.
    FormulaBindings b{{"T0", 1.0}, {"dT", *parse_decimal(row.dT)}};
    const auto s = solve_relation(warming, "T1", b);
    ASSERT_TRUE(s.has_value()) << row.dT;
    // Relative error of the direct solution, measured the same way the refusal message is given it
    // below.
    const double rel = s.value().err / std::fabs(s.value().value);
    // Makes sure these inputs really give a large relative error before the refusal is checked.
    ASSERT_GT(rel, 1e-5) << row.dT;
    // The number of certain digits is floor(-log10(rel)). For example, rel = 0.004 gives 2.39, so
    // 2 digits.
    EXPECT_EQ(static_cast<int>(std::floor(-log10_f64(rel))), row.digits) << row.dT << " rel " << rel;

    // The same inputs through solve, in kelvin, are refused as OutOfScope with no value but with
    // the target named.
    const Answer a = run("warming", {in("T0", "1 K"), in("dT", row.dT + " K")});
    EXPECT_EQ(a.outcome, Outcome::OutOfScope);
    EXPECT_EQ(a.solved_for, "T1");
    EXPECT_FALSE(a.value.has_value());
    // The end-to-end message must equal the one built directly from the solver's value and rel, so
    // solve uses the same figures.
    EXPECT_EQ(a.message, precision_refusal_message(warming, model, "T1", s.value().value, rel));
    // Only the 2-digit row states a count. The 1-digit row gets the wording without a count, which
    // DigitsAndVariants checks as "few".
    const bool counted = a.message.find("only about 2 significant digits") != std::string::npos;
    EXPECT_EQ(counted, row.digits == 2) << a.message;
  }
}

// The last argument is the relative error itself. For 0.002, -log10 gives 2.7, so 2 digits, and
// 0.0123456 is written as 0.012 with the kind's unit K. 2e-5 gives 4.7 (4 digits) and 0.0005 gives
// 3.3 (3 digits).
TEST(PrecisionRefusal, DigitsAndVariants) {
  const EngineModel model = load(kFormulaPack);
  const Relation& warming = relation_of(model, "warming");
  EXPECT_EQ(precision_refusal_message(warming, model, "T1", 0.0123456, 0.002),
            "Warming: with these inputs only about 2 significant digits of final temperature (T1) are certain "
            "(nearly equal quantities cancel in the formula): final temperature ≈ 0.012 K. Give the inputs with "
            "more significant digits, or check that they are not almost equal by mistake.");
  EXPECT_NE(precision_refusal_message(warming, model, "T1", 0.0123456, 2e-5).find("only about 4 significant"),
            std::string::npos);
  EXPECT_NE(precision_refusal_message(warming, model, "T1", 0.0123456, 0.0005).find("about 3 significant"),
            std::string::npos);
  // The wording used when fewer than two digits are certain: it names the quantity but gives no
  // value.
  const std::string few =
      "Warming: with these inputs final temperature (T1) cannot be computed reliably: nearly equal quantities "
      "cancel in the formula. Give the inputs with more significant digits, or check that they are not almost "
      "equal by mistake.";
  // 0.05 gives 1.3, so 1 digit; 7.0 gives a negative count and kInf gives minus infinity. All
  // three get the wording without a value.
  EXPECT_EQ(precision_refusal_message(warming, model, "T1", 1.5, 0.05), few);
  EXPECT_EQ(precision_refusal_message(warming, model, "T1", 1.5, 7.0), few);
  EXPECT_EQ(precision_refusal_message(warming, model, "T1", 1.5, kInf), few);
  // A quantity without a description is named by its kind; a unit "1" is
  // not written after the value.
  EXPECT_NE(precision_refusal_message(warming, model, "dT", 3.14159, 0.002)
                .find("digits of temperature difference (dT) are certain"),
            std::string::npos);
  // A kind with a unit but no dimensions; x is named by its kind "number". 3.14159 with rel 0.002
  // gives 2 digits, "3.1", and no unit follows it.
  const EngineModel plain = load(R"({"kinds": {"number": {"unit": "1"}}, "relations": [{
    "key": "k", "name": "K", "order": ["x"], "symbols": {"x": {"kind": "number"}},
    "forms": {}, "residual_terms": [], "residual_bounded": []}]})");
  EXPECT_NE(precision_refusal_message(relation_of(plain, "k"), plain, "x", 3.14159, 0.002).find("number ≈ 3.1. "),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// Relation solving

constexpr std::string_view kSolvePack = R"({
  "kinds": {"number": {"unit": "1"}},
  "relations": [
    {
      "key": "sq_any", "order": ["x", "y"],
      "symbols": {"x": {"kind": "number", "sign": "nonnegative"}, "y": {"kind": "number"}},
      "forms": {"y": [
        {"form": {"^": [{"s": "x"}, {"q": [1, 2]}]}, "terms": [], "bounded_terms": []},
        {"form": {"*": [{"n": -1}, {"^": [{"s": "x"}, {"q": [1, 2]}]}]}, "terms": [], "bounded_terms": []}
      ]},
      "residual_terms": [{"s": "x"}, {"*": [{"n": -1}, {"^": [{"s": "y"}, {"n": 2}]}]}], "residual_bounded": []
    },
    {
      "key": "sq_pos", "order": ["x", "y"],
      "symbols": {"x": {"kind": "number"}, "y": {"kind": "number", "sign": "positive"}},
      "forms": {"y": [
        {"form": {"^": [{"s": "x"}, {"q": [1, 2]}]}, "terms": [], "bounded_terms": []},
        {"form": {"*": [{"n": -1}, {"^": [{"s": "x"}, {"q": [1, 2]}]}]}, "terms": [], "bounded_terms": []}
      ]},
      "residual_terms": [{"s": "x"}, {"*": [{"n": -1}, {"^": [{"s": "y"}, {"n": 2}]}]}], "residual_bounded": []
    },
    {
      "key": "sq_neg_only", "order": ["x", "y"],
      "symbols": {"x": {"kind": "number"}, "y": {"kind": "number", "sign": "positive"}},
      "forms": {"y": [
        {"form": {"*": [{"n": -1}, {"^": [{"s": "x"}, {"q": [1, 2]}]}]}, "terms": [], "bounded_terms": []}
      ], "x": []},
      "residual_terms": [{"s": "x"}, {"*": [{"n": -1}, {"^": [{"s": "y"}, {"n": 2}]}]}], "residual_bounded": []
    },
    {
      "key": "dup", "order": ["close", "far"],
      "symbols": {"close": {"kind": "number"}, "far": {"kind": "number"}},
      "forms": {
        "close": [{"form": {"n": 3.0}, "terms": [], "bounded_terms": []}, {"form": {"n": 3.000001}, "terms": [], "bounded_terms": []}],
        "far": [{"form": {"n": 3.0}, "terms": [], "bounded_terms": []}, {"form": {"n": 3.00001}, "terms": [], "bounded_terms": []}]
      },
      "residual_terms": [], "residual_bounded": []
    },
    {
      "key": "product", "order": ["p", "q", "any", "a", "b"],
      "symbols": {"p": {"kind": "number", "sign": "positive"}, "q": {"kind": "number", "sign": "nonnegative"},
                  "any": {"kind": "number"}, "a": {"kind": "number"}, "b": {"kind": "number"}},
      "forms": {
        "p": [{"form": {"*": [{"s": "a"}, {"s": "b"}]}, "terms": [], "bounded_terms": []}],
        "q": [{"form": {"*": [{"n": -1}, {"s": "a"}, {"s": "b"}]}, "terms": [], "bounded_terms": []}],
        "any": [{"form": {"*": [{"s": "a"}, {"s": "b"}]}, "terms": [], "bounded_terms": []}]
      },
      "residual_terms": [], "residual_bounded": []
    },
    {
      "key": "cancel", "order": ["d", "dp", "a", "b"],
      "symbols": {"d": {"kind": "number"}, "dp": {"kind": "number", "sign": "positive"},
                  "a": {"kind": "number"}, "b": {"kind": "number"}},
      "forms": {
        "d": [{"form": {"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "b"}]}]}, "terms": [], "bounded_terms": []}],
        "dp": [{"form": {"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "b"}]}]}, "terms": [], "bounded_terms": []}]
      },
      "residual_terms": [], "residual_bounded": []
    },
    {
      "key": "choices", "order": ["w", "z", "r", "r2", "a", "b"],
      "symbols": {"w": {"kind": "number"}, "z": {"kind": "number"}, "r": {"kind": "number"}, "r2": {"kind": "number"},
                  "a": {"kind": "number"}, "b": {"kind": "number"}},
      "forms": {
        "w": [{"form": {"^": [{"n": 0}, {"n": -1}]}, "alt": {"n": 7}, "variants": [{"n": 8}], "terms": [], "bounded_terms": []}],
        "z": [{"form": {"^": [{"n": 0}, {"n": -1}]}, "variants": [{"^": [{"n": 0}, {"n": -1}]}, {"n": 8}], "terms": [], "bounded_terms": []}],
        "r": [{"form": {"f": "sin", "a": [{"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "b"}]}]}]},
               "variants": [{"*": [{"n": 0}, {"s": "a"}]}], "terms": [], "bounded_terms": []}],
        "r2": [{"form": {"f": "sin", "a": [{"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "b"}]}]}]},
                "terms": [], "bounded_terms": []}]
      },
      "residual_terms": [], "residual_bounded": []
    },
    {
      "key": "versine", "order": ["h", "h1", "theta"],
      "symbols": {"h": {"kind": "number"}, "h1": {"kind": "number"}, "theta": {"kind": "number"}},
      "forms": {
        "h": [{"form": {"+": [{"n": 1}, {"*": [{"n": -1}, {"f": "cos", "a": [{"s": "theta"}]}]}]},
               "variants": [{"*": [{"n": 2}, {"^": [{"f": "sin", "a": [{"*": [{"q": [1, 2]}, {"s": "theta"}]}]}, {"n": 2}]}]}],
               "terms": [], "bounded_terms": []}],
        "h1": [{"form": {"+": [{"n": 1}, {"*": [{"n": -1}, {"f": "cos", "a": [{"s": "theta"}]}]}]}, "terms": [], "bounded_terms": []}]
      },
      "residual_terms": [], "residual_bounded": []
    },
    {
      "key": "near", "order": ["w", "v"],
      "symbols": {"w": {"kind": "number"}, "v": {"kind": "number"}},
      "forms": {
        "w": [{"form": {"n": 4.001}, "terms": [], "bounded_terms": []}],
        "v": [{"form": {"n": 5}, "terms": [], "bounded_terms": []}]
      },
      "residual_terms": [{"s": "w"}, {"n": -4}], "residual_bounded": []
    },
    {
      "key": "log_return", "order": ["r", "P1", "P0"],
      "symbols": {"r": {"kind": "number"}, "P1": {"kind": "number"}, "P0": {"kind": "number"}},
      "forms": {"r": [{"form": {"f": "log1p", "a": [{"*": [{"+": [{"s": "P1"}, {"*": [{"n": -1}, {"s": "P0"}]}]}, {"^": [{"s": "P0"}, {"n": -1}]}]}]},
                       "terms": [], "bounded_terms": []}]},
      "residual_terms": [], "residual_bounded": []
    },
    {
      "key": "scaled", "order": ["x", "y"],
      "symbols": {"x": {"kind": "number"}, "y": {"kind": "number"}},
      "forms": {},
      "residual_terms": [{"s": "x"}, {"*": [{"n": -1}, {"s": "y"}]}], "residual_bounded": [{"n": 100}]
    }
  ]
})";

// Each call resolves the key against this fixture's model; the bindings are taken by value.
class RelationSolving : public ::testing::Test {
 protected:
  // Calls solve_relation directly, with no unit parsing or name matching, so values are already in
  // SI.
  Result<RelationSolution, RelationFailure> run(std::string_view key, std::string_view target, FormulaBindings b) {
    return solve_relation(relation_of(model, key), target, b);
  }
  // Loaded per test like FormulaPath's model; the relations used below reference it.
  EngineModel model = load(kSolvePack);
};

// Returns nullptr both for a success and for a failure of another kind. So EXPECT_NE(..., nullptr)
// checks at once that the solve failed and how it failed.
template <class Kind>
const Kind* failure_as(const Result<RelationSolution, RelationFailure>& r) {
  if (r.has_value()) return nullptr;
  return std::get_if<Kind>(&r.error().kind);
}

TEST_F(RelationSolving, RootsAndTheirDomains) {
  using F = RelationFailure;
  // Both roots are admissible: two values, in form order.
  const auto both = run("sq_any", "y", {{"x", 4.0}});
  // y has no sign rule, so both sqrt(4) = 2 and -sqrt(4) = -2 survive and are reported in the
  // order of their forms.
  const auto* ambiguous = failure_as<F::Ambiguous>(both);
  ASSERT_NE(ambiguous, nullptr) << show(both);
  EXPECT_EQ(ambiguous->values, (std::vector<double>{2.0, -2.0}));
  EXPECT_EQ(ambiguous->target, "y");
  // A positive root: only the first form.
  const auto one = run("sq_pos", "y", {{"x", 4.0}});
  ASSERT_TRUE(one.has_value()) << show(one);
  EXPECT_EQ(one.value().value, 2.0);
  EXPECT_LT(one.value().err, 1e-14);
  // No real root.
  EXPECT_NE(failure_as<F::NoRealValue>(run("sq_pos", "y", {{"x", -4.0}})), nullptr);
  // Only the negative form for a positive root.
  const auto neg = run("sq_neg_only", "y", {{"x", 4.0}});
  // The only form gives -2, which "positive" rejects. The rejected value is listed in the failure.
  const auto* inadmissible = failure_as<F::Inadmissible>(neg);
  ASSERT_NE(inadmissible, nullptr) << show(neg);
  EXPECT_EQ(inadmissible->values, (std::vector<double>{-2.0}));
  // A bound quantity outside its domain is refused before any form runs.
  const auto bad = run("sq_any", "y", {{"x", -1.0}});
  const auto* violates = failure_as<F::Violates>(bad);
  ASSERT_NE(violates, nullptr) << show(bad);
  EXPECT_EQ(violates->quantity, "x");
  EXPECT_EQ(violates->value, -1.0);
  // A NaN passes the domain checks (and gives no value).
  EXPECT_NE(failure_as<F::NoRealValue>(run("sq_any", "y", {{"x", std::nan("")}})), nullptr);
  // No forms, or an empty list of forms, for the target.
  EXPECT_NE(failure_as<F::NoRealValue>(run("sq_neg_only", "x", {{"y", 2.0}})), nullptr);
  // sq_any has no forms for x, and an unknown target is treated alike. Neither gets a failure kind
  // of its own.
  EXPECT_NE(failure_as<F::NoRealValue>(run("sq_any", "x", {{"y", 2.0}})), nullptr);
  EXPECT_NE(failure_as<F::NoRealValue>(run("sq_any", "nobody", {{"y", 2.0}})), nullptr);
}

// The merging tolerance is relative to the first value: |3.000001 - 3| = 1e-6 ≤ 3e-6 merges into
// 3.0, while 1e-5 > 3e-6 keeps both values and makes the result ambiguous.
TEST_F(RelationSolving, DuplicatesMerge) {
  // 3.000001 lies within 1e-6 × 3 of 3.0; 3.00001 does not.
  const auto close = run("dup", "close", {});
  ASSERT_TRUE(close.has_value()) << show(close);
  EXPECT_EQ(close.value().value, 3.0);
  const auto apart = run("dup", "far", {});
  const auto* far = failure_as<RelationFailure::Ambiguous>(apart);
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->values, (std::vector<double>{3.0, 3.00001}));
}

TEST_F(RelationSolving, ZeroUnderflowAndOverflow) {
  using F = RelationFailure;
  // An exact zero is not positive...
  const auto zero = run("product", "p", {{"a", 0.0}, {"b", 5.0}});
  const auto* inadmissible = failure_as<F::Inadmissible>(zero);
  ASSERT_NE(inadmissible, nullptr) << show(zero);
  EXPECT_EQ(inadmissible->values, (std::vector<double>{0.0}));
  // ...unless it is an underflow, whose magnitude is known.
  const auto tiny = run("product", "p", {{"a", 1e-200}, {"b", 1e-200}});
  const auto* under = failure_as<F::OutOfRange>(tiny);
  ASSERT_NE(under, nullptr) << show(tiny);
  EXPECT_NEAR(under->magnitude, -400, 1e-9);
  // A subnormal value has underflowed too, whatever the domain.
  const auto subnormal = run("product", "any", {{"a", 1e-160}, {"b", 1e-160}});
  const auto* sub = failure_as<F::OutOfRange>(subnormal);
  ASSERT_NE(sub, nullptr) << show(subnormal);
  EXPECT_DOUBLE_EQ(sub->magnitude, log10_f64(1e-160 * 1e-160));
  // An underflow to zero where zero is admissible is the value 0.
  const auto flat = run("product", "any", {{"a", 1e-200}, {"b", 1e-200}});
  ASSERT_TRUE(flat.has_value()) << show(flat);
  EXPECT_EQ(flat.value().value, 0.0);
  // Overflow: its magnitude, or the wrong sign for the domain.
  const auto big = run("product", "p", {{"a", 1e200}, {"b", 1e200}});
  const auto* over = failure_as<F::OutOfRange>(big);
  ASSERT_NE(over, nullptr) << show(big);
  EXPECT_NEAR(over->magnitude, 400, 1e-9);
  // q = -a·b overflows to minus infinity, but q must be nonnegative. The wrong sign is reported
  // before the range.
  const auto negative = run("product", "q", {{"a", 1e200}, {"b", 1e200}});
  const auto* sign = failure_as<F::SignAtOverflow>(negative);
  ASSERT_NE(sign, nullptr) << show(negative);
  EXPECT_EQ(sign->sign, -1.0);
  EXPECT_NEAR(sign->magnitude, 400, 1e-9);
  // p = -1e400 has the wrong sign for "positive". q = -(-1e400) = +1e400 has an admissible sign
  // and is only too large.
  EXPECT_NE(failure_as<F::SignAtOverflow>(run("product", "p", {{"a", -1e200}, {"b", 1e200}})), nullptr);
  EXPECT_NE(failure_as<F::OutOfRange>(run("product", "q", {{"a", -1e200}, {"b", 1e200}})), nullptr);
}

TEST_F(RelationSolving, AValueWithinItsErrorOfZeroIsZero) {
  // 1 + 2^-51 - 1: the bound of the difference exceeds the difference.
  const FormulaBindings b{{"a", 1.0 + 2 * kEps}, {"b", 1.0}};
  const auto d = run("cancel", "d", b);
  ASSERT_TRUE(d.has_value()) << show(d);
  EXPECT_EQ(d.value().value, 0.0);
  EXPECT_TRUE(std::isfinite(d.value().err));
  EXPECT_GE(d.value().err, 2 * kEps);
  // Where zero is not admissible, the zero is refused.
  const auto positive = run("cancel", "dp", b);
  const auto* dp = failure_as<RelationFailure::Inadmissible>(positive);
  ASSERT_NE(dp, nullptr);
  EXPECT_EQ(dp->values, (std::vector<double>{0.0}));
}

TEST_F(RelationSolving, FormVariantsAndAlternatives) {
  // A form that is not finite: its alternative, before its variants.
  const auto w = run("choices", "w", {});
  ASSERT_TRUE(w.has_value()) << show(w);
  EXPECT_EQ(w.value().value, 7.0);
  // Without an alternative: the first variant with a finite value.
  const auto z = run("choices", "z", {});
  ASSERT_TRUE(z.has_value()) << show(z);
  EXPECT_EQ(z.value().value, 8.0);
  // A variant that loses fewer digits replaces the form.
  const double theta = 1e-4;
  const auto h = run("versine", "h", {{"theta", theta}});
  const auto h1 = run("versine", "h1", {{"theta", theta}});
  ASSERT_TRUE(h.has_value() && h1.has_value());
  EXPECT_EQ(h.value().value, 2 * std::pow(std::sin(0.5 * theta), 2.0));
  EXPECT_EQ(h1.value().value, 1 - std::cos(theta));
  EXPECT_NE(h.value().value, h1.value().value);
  EXPECT_LT(h.value().err, h1.value().err);
  // An unreliable form (the sine of the difference of 1 + 2^-49 and 1, with
  // a bound of 3/4 of its value) gives way to a reliable variant even when
  // the variant's value is zero; without one, the form's own value stands.
  const FormulaBindings b{{"a", 1.0 + 8 * kEps}, {"b", 1.0}};
  const auto r = run("choices", "r", b);
  ASSERT_TRUE(r.has_value()) << show(r);
  EXPECT_EQ(r.value().value, 0.0);
  const auto r2 = run("choices", "r2", b);
  ASSERT_TRUE(r2.has_value()) << show(r2);
  EXPECT_EQ(r2.value().value, std::sin(8 * kEps));
}

TEST_F(RelationSolving, NewtonAndTheResidualCheck) {
  // 4.001 is polished onto the root of w - 4.
  const auto w = run("near", "w", {});
  ASSERT_TRUE(w.has_value()) << show(w);
  EXPECT_NEAR(w.value().value, 4.0, 1e-15);
  EXPECT_LT(w.value().err, 1e-14);
  // 5 is too far for the refinement, and the relation does not hold there.
  EXPECT_NE(failure_as<RelationFailure::NoRealValue>(run("near", "v", {})), nullptr);
}

// Equal prices make the log1p argument (P1 - P0)/P0 cancel completely, and that is refused as
// Unreliable. 110 over 100 gives 0.1 and the same value as std::log1p(0.1).
TEST_F(RelationSolving, CancellationUnderLog1pIsUnreliable) {
  EXPECT_NE(failure_as<RelationFailure::Unreliable>(run("log_return", "r", {{"P1", 100.0}, {"P0", 100.0}})), nullptr);
  const auto r = run("log_return", "r", {{"P1", 110.0}, {"P0", 100.0}});
  ASSERT_TRUE(r.has_value()) << show(r);
  EXPECT_EQ(r.value().value, std::log1p(0.1));
}

// residual_check returns the residual and its error scaled by the larger of the terms and the
// bounded terms. residual_at substitutes one trial value and returns the unscaled sum with its
// bound.
TEST_F(RelationSolving, Residuals) {
  const Relation& scaled = relation_of(model, "scaled");
  // The bounded terms set the scale when they are larger than the terms.
  const auto c = residual_check(scaled, {{"x", 3.0}, {"y", 1.0}});
  ASSERT_TRUE(c.has_value());
  EXPECT_DOUBLE_EQ(c->r, 0.02);
  EXPECT_GT(c->e, 0.0);
  EXPECT_LT(c->e, 1e-15);
  // A term that cannot be evaluated gives nothing.
  EXPECT_FALSE(residual_check(scaled, {{"x", 3.0}}).has_value());
  EXPECT_FALSE(residual_check(scaled, {{"x", kInf}, {"y", 1.0}}).has_value());
  // No terms at all.
  const auto none = residual_check(relation_of(model, "dup"), {});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->r, 0.0);
  EXPECT_EQ(none->e, 0.0);

  // x = 3.5 is substituted with y = 1, so the sum is 3.5 - 1 = 2.5.
  const auto at = residual_at(scaled, {{"y", 1.0}}, "x", 3.5);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->sum, 2.5);
  EXPECT_GT(at->bound, 0.0);
  // Without y the residual cannot be evaluated at any trial x.
  EXPECT_FALSE(residual_at(scaled, {}, "x", 3.5).has_value());
  const auto empty = residual_at(relation_of(model, "dup"), {}, "close", 1.0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->sum, 0.0);
  EXPECT_EQ(empty->bound, 0.0);
}

// Parses JSON, then reads it as a formula. On either error a failure is recorded and the number 0
// is returned, so the calling row still runs and fails visibly.
FormulaExpr expr(std::string_view text) {
  auto json = json_parse(text);
  if (json.is_error()) {
    ADD_FAILURE() << text;
    return FormulaExpr{FormulaExpr::Number{0.0}};
  }
  auto e = read_formula_expr(json.value());
  if (e.is_error()) {
    ADD_FAILURE() << text << ": " << e.error().text;
    return FormulaExpr{FormulaExpr::Number{0.0}};
  }
  return e.release_value();
}

// a = 1e16 makes a - a cancel with an error near 2. big = 1e300 makes big·big overflow. For
// example, big^(a - a) has a value near 1, but an exponent error of about 2 moves log10 of the
// power by about 600.
TEST(ExpressionJudgement, Reliability) {
  const FormulaBindings b{{"a", 1e16}, {"one", 1.0}, {"big", 1e300}};
  const struct {
    std::string text;
    bool reliable;
  } rows[] = {
      {R"({"s": "a"})", true},
      {R"({"n": 0})", true},  // value and bound exactly 0
      {R"({"s": "missing"})", false},
      // A difference of equal values keeps no digit...
      {R"({"+": [{"s": "one"}, {"*": [{"n": -1}, {"s": "one"}]}]})", false},
      // ...but a sum dominated by one reliable term does, even past overflow.
      {R"({"+": [{"*": [{"s": "big"}, {"s": "big"}]}, {"n": 1}]})", true},
      {R"({"*": []})", true},
      {R"({"*": [{"s": "a"}, {"+": [{"s": "one"}, {"*": [{"n": -1}, {"s": "one"}]}]}]})", false},
      // An exponent whose error moves the power by more than half a decade.
      {R"({"^": [{"s": "big"}, {"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "a"}]}]}]})", false},
      {R"({"^": [{"s": "big"}, {"n": 2}]})", true},
      {R"({"^": [{"s": "big"}, {"c": [2, 1]}]})", false},
      {R"({"f": "exp", "a": [{"n": 1000}]})", true},
      {R"({"f": "exp", "a": [{"+": [{"s": "a"}, {"*": [{"n": -1}, {"s": "a"}]}]}]})", false},
      {R"({"f": "log1p", "a": [{"+": [{"s": "one"}, {"*": [{"n": -1}, {"s": "one"}]}]}]})", false},
  };
  // Each row is judged on its own against the same bindings; the text is printed on failure.
  for (const auto& row : rows) EXPECT_EQ(is_reliable(expr(row.text), b), row.reliable) << row.text;
}

// Bindings: big squares or cubes past the double range, and m is a plain negative number.
TEST(ExpressionJudgement, SignsAndLog1p) {
  // nullopt stands for no sign: a zero value, or no real value such as (-2)^(1/2).
  const FormulaBindings b{{"big", 1e200}, {"m", -2.0}};
  const struct {
    std::string text;
    std::optional<double> sign;
  } rows[] = {
      {R"({"s": "m"})", -1.0},
      {R"({"n": 0})", std::nullopt},
      {R"({"*": [{"n": -1}, {"s": "big"}, {"s": "big"}]})", -1.0},
      {R"({"*": []})", 1.0},
      {R"({"*": [{"n": 0}, {"s": "big"}]})", std::nullopt},
      // The dominant term of an overflowing sum decides.
      {R"({"+": [{"*": [{"n": -1}, {"s": "big"}, {"s": "big"}]}, {"n": 5}]})", -1.0},
      {R"({"^": [{"s": "m"}, {"n": 3}]})", -1.0},
      {R"({"^": [{"s": "m"}, {"n": 400}]})", 1.0},
      {R"({"^": [{"s": "m"}, {"q": [1, 2]}]})", std::nullopt},
      {R"({"^": [{"s": "big"}, {"n": 3}]})", 1.0},
      {R"({"f": "exp", "a": [{"n": 1e6}]})", 1.0},
      {R"({"f": "sin", "a": [{"n": -1}]})", -1.0},
  };
  // For example, -1·big·big overflows to minus infinity and still has sign -1, and (-2)^3 = -8 has
  // sign -1.
  for (const auto& row : rows) EXPECT_EQ(sign_of(expr(row.text), b), row.sign) << row.text;

  // log1p is found nested in a power's exponent and in exp's argument; log is a different function
  // and does not count.
  EXPECT_TRUE(contains_log1p(expr(R"({"^": [{"n": 2}, {"*": [{"f": "log1p", "a": [{"n": 1}]}]}]})")));
  EXPECT_TRUE(contains_log1p(expr(R"({"f": "exp", "a": [{"f": "log1p", "a": [{"n": 1}]}]})")));
  EXPECT_FALSE(contains_log1p(expr(R"({"+": [{"f": "log", "a": [{"n": 1}]}, {"s": "x"}]})")));
}

// ---------------------------------------------------------------------------
// Explanations of failed relations

constexpr std::string_view kExplainPack = R"({
  "kinds": {
    "time": {"dim": ["0", "0", "1"], "unit": "s"},
    "length": {"dim": ["0", "1"], "unit": "m"},
    "number": {"unit": "1"},
    "bare": {"unit": ""}
  },
  "relations": [{
    "key": "free_fall", "name": "Free fall", "order": ["t", "d", "n", "b"],
    "symbols": {
      "t": {"kind": "time", "sign": "nonnegative"},
      "d": {"kind": "length", "sign": "positive", "desc": "the distance"},
      "n": {"kind": "number", "desc": "the count"},
      "b": {"kind": "bare", "sign": "positive"}
    },
    "forms": {}, "residual_terms": [], "residual_bounded": []
  }]
})";

// Builds failure answers as if t were the target, with t bound to -2 in SI, so every row can check
// those fields unchanged.
class Explanations : public ::testing::Test {
 protected:
  // given holds request texts by quantity; when empty, messages format the failure's own value.
  Answer answer(RelationFailure::Kind kind, const GivenTexts& given = {}) {
    return relation_failure_answer(relation, model, RelationFailure{std::move(kind)}, given, "t",
                                   SiValues{{"t", -2.0}});
  }
  EngineModel model = load(kExplainPack);
  // Declared after model, so model is initialised first and this reference into its relations is
  // valid.
  const Relation& relation = relation_of(model, "free_fall");
};

// Messages name a quantity by its description, else by its kind, with the symbol in parentheses.
// Values are rounded to 4 significant digits (-1.23456 to -1.235). Magnitudes are shown as 1e
// followed by their floor: -400.2 becomes 1e-401 and 350.5 becomes 1e350.
TEST_F(Explanations, SentencesByFailureKind) {
  using F = RelationFailure;
  // Appended to the failures where the inputs contradict the relation, but not to Ambiguous,
  // OutOfRange or Unreliable.
  const std::string closing = "These inputs cannot all hold at once: check each value and its unit.";
  const struct {
    F::Kind kind;
    std::string outcome;
    std::string message;
  } rows[] = {
      // The given text as the request showed it.
      {F::Violates{-120.0, "t"}, "INVALID_INPUT",
       "Free fall: time (t) must be zero or more, but it was given as -120 s. Check this input."},
      {F::Violates{-0.5, "d"}, "INVALID_INPUT",
       "Free fall: the distance (d) must be greater than zero, but it was given as -0.5 m. Check this input."},
      {F::Inadmissible{"d", {-1.23456, 3.0}}, "INVALID_INPUT",
       "Free fall: with these inputs, the distance (d) would come out as -1.235 m, which is impossible: it must be "
       "greater than zero. " + closing},
      // A unit "1", or none, is not written after a value.
      {F::Inadmissible{"n", {-3.0}}, "INVALID_INPUT",
       "Free fall: with these inputs, the count (n) would come out as -3, which is impossible: it must be valid. " +
           closing},
      {F::Inadmissible{"b", {-3.0}}, "INVALID_INPUT",
       "Free fall: with these inputs, bare (b) would come out as -3, which is impossible: it must be greater than "
       "zero. " + closing},
      {F::NoRealValue{"t"}, "INVALID_INPUT",
       "Free fall: with these inputs, no real value of time (t) satisfies the formula (it would need, for example, "
       "the square root or logarithm of a negative number, or a division by zero). " + closing},
      {F::Ambiguous{"d", {2.0, -2.25}}, "AMBIGUOUS",
       "Free fall: these inputs allow 2 values of the distance (d): 2 m, -2.25 m. The formula alone cannot choose "
       "between them; use a capability or a condition that tells them apart."},
      {F::OutOfRange{-400.2, "d"}, "OUT_OF_SCOPE",
       "Free fall: with these inputs, the distance (d) comes out at about 1e-401 m, smaller than the smallest number "
       "this program can represent (about 1e-308): it is effectively zero."},
      {F::OutOfRange{400.7, "n"}, "OUT_OF_SCOPE",
       "Free fall: with these inputs, the count (n) comes out at about 1e400, larger than the largest number this "
       "program can represent (about 1e308)."},
      {F::Unreliable{"t"}, "OUT_OF_SCOPE",
       "Free fall: with these inputs time (t) cannot be computed reliably: nearly equal quantities cancel in the "
       "formula and no digit of the result survives in double precision. Check each value and its unit."},
      {F::SignAtOverflow{-1.0, 350.5, "d"}, "INVALID_INPUT",
       "Free fall: with these inputs, the distance (d) would come out at about -1e350 m, which is impossible: it "
       "must be greater than zero. " + closing},
      {F::SignAtOverflow{1.0, 310.0, "t"}, "INVALID_INPUT",
       "Free fall: with these inputs, time (t) would come out at about 1e310 s, which is impossible: it must be "
       "zero or more. " + closing},
  };
  for (const auto& row : rows) {
    // No given texts, so each message formats the value in the failure.
    const Answer a = answer(row.kind);
    // outcome_text gives the outcome's name, such as "INVALID_INPUT", so rows state outcomes as
    // text.
    EXPECT_EQ(outcome_text(a.outcome), row.outcome) << row.message;
    EXPECT_EQ(a.message, row.message);
    EXPECT_EQ(a.solved_for, "t");
    EXPECT_EQ(a.si, (SiValues{{"t", -2.0}}));
    EXPECT_FALSE(a.value.has_value());
    EXPECT_FALSE(a.unit.has_value());
    // A failure answer keeps solved_for and si but none of the fields filled on success.
    EXPECT_TRUE(a.name.empty() && a.phrase.empty() && a.assumptions.empty() && a.input_records.empty());
  }
  // The request's own text of the value wins over a recomputed one.
  EXPECT_EQ(answer(F::Violates{-120.0, "t"}, {{"t", "-2 min"}}).message,
            "Free fall: time (t) must be zero or more, but it was given as -2 min. Check this input.");
}

// q is not a symbol of the relation, so no description, kind or sign is known and the short
// fallback sentences are used. Ambiguous values there are written to 6 significant digits
// (-2.12346).
TEST_F(Explanations, FallbacksWhenNothingCanBeSaid) {
  using F = RelationFailure;
  // The last two rows use a known quantity but carry no values, which also leads to the fallbacks.
  const struct {
    F::Kind kind;
    std::string outcome;
    std::string message;
  } rows[] = {
      // A quantity that the relation does not have.
      {F::Violates{-1.5, "q"}, "INVALID_INPUT", "Free fall: q = -1.5 violates ''."},
      {F::Inadmissible{"q", {-1.0}}, "INVALID_INPUT", "Free fall: no admissible real value for q."},
      {F::NoRealValue{"q"}, "INVALID_INPUT", "Free fall: no admissible real value for q."},
      {F::Ambiguous{"q", {2.0, -2.1234567}}, "AMBIGUOUS",
       "Free fall: 2 admissible values for q (2, -2.12346); the branch is not determined."},
      {F::OutOfRange{400.0, "q"}, "OUT_OF_SCOPE", "Free fall: no admissible real value for q."},
      {F::Unreliable{"q"}, "OUT_OF_SCOPE", "Free fall: q cannot be computed reliably."},
      {F::SignAtOverflow{-1.0, 400.0, "q"}, "INVALID_INPUT", "Free fall: no admissible real value for q."},
      // A failure without values.
      {F::Inadmissible{"t", {}}, "INVALID_INPUT", "Free fall: no admissible real value for t."},
      {F::Ambiguous{"t", {}}, "AMBIGUOUS", "Free fall: 0 admissible values for t (); the branch is not determined."},
  };
  for (const auto& row : rows) {
    const Answer a = answer(row.kind);
    EXPECT_EQ(outcome_text(a.outcome), row.outcome) << row.message;
    EXPECT_EQ(a.message, row.message);
  }
  // For a known quantity the Violates fallback quotes the sign rule by name; for the unknown q
  // above it quotes an empty one.
  EXPECT_EQ(failure_fallback(relation.symbols, RelationFailure{F::Violates{-2.0, "t"}}),
            "t = -2 violates 'nonnegative'.");
  // 1234567 to 4 significant digits needs an exponent, "1.235e+06". An empty unit adds no space
  // after the value.
  EXPECT_EQ(value_with_unit("m", 1234567.0), "1.235e+06 m");
  EXPECT_EQ(value_with_unit("", 0.5), "0.5");
}

}  // namespace
}  // namespace merido
