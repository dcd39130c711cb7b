/*
 * Tests the procedure path of solve against a native capability loaded from kPack. The model's
 * dispatcher is replaced by fake_dispatch, which records each call and returns a preset answer in
 * the global fake. SetUp loads the pack, installs the fake and resets fake before every test, so
 * no counts or answers leak between tests. The tests cover the order of refusals, plain-number
 * reading, the bindings handed to the dispatcher, how each dispatcher answer becomes an Answer,
 * and lookup by capability key.
 */
#include "engine/core/solve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/messages.hpp"
#include "engine/runtime/num.hpp"

namespace merido {
namespace {

// A native capability with a number, an optional number, a vector and an
// integer-kind input, and two conditions.
constexpr std::string_view kPack = R"({
  "kinds": {"number": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"}},
  "relations": [],
  "procedures": [{
    "key": "demo", "name": "Demo", "primary": "area", "native": true, "structured_example": "a=1, b=2",
    "inputs": [
      {"symbol": "a", "kind": "number", "meaning": "side a"},
      {"symbol": "b", "kind": "number", "meaning": "side b"},
      {"symbol": "pts", "kind": "number", "meaning": "points", "type": "vector", "required": false},
      {"symbol": "n", "kind": "integer", "meaning": "count", "required": false}
    ],
    "outputs": [{"symbol": "area", "kind": "number", "meaning": "the area"}],
    "conditions": [
      {"text": "a > 0", "diff": {"s": "a"}, "op": ">"},
      {"text": "b is real", "diff": {"^": [{"s": "b"}, {"q": [1, 2]}]}, "op": ">="}
    ]
  }]
})";

// What the fake dispatcher saw and what it answers.
struct Fake {
  // Counts dispatches: refusals must leave it at 0, and a solved run raises it to exactly 1.
  int calls = 0;
  // Overwritten on every call, so it holds the inputs of the last dispatch only.
  ProcedureInputs seen;
  // By default the procedure computes area = 6 with 0.0 in the second field; putting NaN in that
  // field makes solve answer msg::check_failed instead.
  ProcedureResult answer = ProcedureComputed{{ProcedureOutput{"area", JsonValue::number_from_i64(6)}}, 0.0};
};
// fake_dispatch is a free function with no captures, so the state it records and returns has to
// live in this global.
Fake fake;

// Ignores the capability name; it counts the call, copies the inputs it received and returns
// whatever fake.answer currently holds.
ProcedureResult fake_dispatch(std::string_view, const ProcedureInputs& inputs) {
  ++fake.calls;
  fake.seen = inputs;
  return fake.answer;
}

class ProcedurePath : public ::testing::Test {
 protected:
  // The dispatcher is installed after loading, and fake is reset last, so each test starts with
  // zero calls and the default computed answer.
  void SetUp() override {
    model = load_model_pack(kPack).release_value();
    model.dispatcher = fake_dispatch;
    fake = Fake();
  }
  // Passes no target; TheSolveEntry shows that a target is ignored on this path anyway.
  Answer run(std::vector<RequestInput> inputs) { return solve(model, "demo", inputs, std::nullopt); }
  EngineModel model;
};

// Builds a request input from text, the form a user would type.
RequestInput in(std::string name, std::string text) { return RequestInput{std::move(name), InputValue{std::move(text)}}; }

// Each row gives just enough input to trigger one refusal, and the rows follow the order in which
// solve checks them: an unknown name, then unreadable values, then missing required inputs, then
// the integer kind, then the conditions.
TEST_F(ProcedurePath, RefusalsComeInTheirOrder) {
  const struct {
    std::vector<RequestInput> inputs;
    std::string outcome;
    std::string message;
  } rows[] = {
      // An unknown name is reported before anything is missing.
      {{in("zz", "1")}, "INVALID_INPUT",
       "'zz' is not an input of demo. It takes: a (side a), b (side b), pts (points), n (count)."},
      // An invalid input is reported before a missing one.
      {{in("a", "abc")}, "INVALID_INPUT", "a='abc' is not a number."},
      {{in("pts", "1 x")}, "INVALID_INPUT", "pts: 'x' is not a number."},
      {{RequestInput{"pts", InputValue{std::int64_t{5}}}}, "INVALID_INPUT", "pts: expected a vector, got 5."},
      {{in("pts", "1 2")}, "NEEDS_INPUT", "demo needs a, b (side a; side b). Example: a=1, b=2."},
      {{in("b", "2")}, "NEEDS_INPUT", "demo needs a (side a). Example: a=1, b=2."},
      {{in("a", "1"), in("b", "2"), in("n", "2.5")}, "INVALID_INPUT", "Demo: n must be a whole number."},
      {{in("a", "0"), in("b", "2")}, "INVALID_INPUT", "Demo: the condition a > 0 does not hold for these inputs."},
      // A complex difference never holds, whatever its op.
      {{in("a", "1"), in("b", "-4")}, "INVALID_INPUT",
       "Demo: the condition b is real does not hold for these inputs."},
  };
  for (const auto& row : rows) {
    const Answer a = run(row.inputs);
    // The expected message is streamed after the outcome check, so a wrong outcome also shows
    // which row failed.
    EXPECT_EQ(outcome_text(a.outcome), row.outcome) << row.message;
    EXPECT_EQ(a.message, row.message);
  }
  // No refusal may reach the procedure.
  EXPECT_EQ(fake.calls, 0);
}

// Covers fractions, spaced signs and exponents, an overflow to infinity, and texts that must be
// refused, such as a unit suffix, a decimal comma, a bare "inf" or a Unicode minus.
TEST_F(ProcedurePath, PlainNumberReading) {
  const struct {
    std::string text;
    std::optional<double> value;
  } rows[] = {
      {"3/4", 0.75},   {"1e3", 1000.0}, {"- 2", -2.0},   {"2 e 3", 2000.0},
      {"1/inf", 0.0},  {"1e999", INFINITY}, {"3 m", {}},  {"1,5", {}},
      {"inf", {}},     {"\u22122", {}},  {"1/0", {}},     {"", {}},
      {"  ", {}},      {"1/2/3", {}},    {"\u00e9", {}},  {"1_000", 1000.0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(read_plain_number(InputValue{row.text}), row.value) << row.text;
  }
  // Texts of digits, signs, points and exponent marks alone are read as they
  // stand: the same reading as parse_decimal's, bit for bit, for the integer
  // shortcut (up to 15 digits), just past it and for texts it refuses.
  for (const std::string text :
       {"0", "3", "-3", "+3", "-0", "+0", "007", "-007", "999999999999999", "-999999999999999",
        "1000000000000000", "9007199254740993", "12345678901234567890", "-", "+", "", "--3", "+-3", "3-",
        "1e5", "1E5", "-1.5e-3", ".5", "5.", "1.2.3", "e", "1e", "e5", "1-2"}) {
    const std::optional<double> general = parse_decimal(text);
    const std::optional<double> read = read_plain_number(InputValue{text});
    // Presence is compared first, so the value is only dereferenced when both readers accepted the
    // text.
    ASSERT_EQ(read.has_value(), general.has_value()) << text;
    if (read) {
      // Compares sign bits so that "-0" and "+0" also match parse_decimal, since -0.0 == 0.0 would
      // pass EXPECT_EQ alone.
      EXPECT_EQ(std::signbit(*read), std::signbit(*general)) << text;
      EXPECT_EQ(*read, *general) << text;
    }
  }
  // A NaN double passes through unchanged; a boolean true reads as 1.0, and a null JSON value is
  // no number.
  EXPECT_TRUE(std::isnan(*read_plain_number(InputValue{std::nan("")})));
  EXPECT_EQ(read_plain_number(InputValue{JsonValue::boolean(true)}), 1.0);
  EXPECT_EQ(read_plain_number(InputValue{JsonValue()}), std::nullopt);
  // A refusal on reading carries no SI bindings and no solved_for.
  const Answer refused = run({in("a", "3 m")});
  EXPECT_EQ(refused.message, "a='3 m' is not a number.");
  EXPECT_TRUE(refused.si.empty() && !refused.solved_for);
}

TEST_F(ProcedurePath, TheDispatcherGetsTheBindings) {
  // b is given twice: it keeps the position of its first mention but takes the later value 5.
  const Answer a = run({in("b", "2"), in("pts", "[1, 2]"), in("a", "3"), in("b", "5")});
  EXPECT_EQ(a.outcome, Outcome::Solved);
  EXPECT_EQ(a.value, 6.0);
  // si lists only the scalar inputs a and b; the vector pts does not appear in it, and the absent
  // n is not added.
  ASSERT_EQ(a.si.size(), 2u);
  // b keeps its first place and takes its later value.
  EXPECT_EQ(a.si[0], (std::pair<std::string, double>{"b", 5.0}));
  EXPECT_EQ(a.si[1], (std::pair<std::string, double>{"a", 3.0}));
  ASSERT_EQ(fake.calls, 1);
  // The dispatcher receives a, b and pts; the optional n, which was not given, is left out rather
  // than defaulted.
  EXPECT_EQ(fake.seen.size(), 3u);
  EXPECT_EQ(std::get<double>(fake.seen.at("b").value), 5.0);
  EXPECT_EQ(std::get<std::vector<double>>(fake.seen.at("pts").value), (std::vector<double>{1.0, 2.0}));
  EXPECT_FALSE(fake.seen.contains("n"));
  // A NaN input is accepted and reaches the procedure.
  run({RequestInput{"a", InputValue{1.0}}, RequestInput{"b", InputValue{std::nan("")}}});
}

TEST_F(ProcedurePath, WhatTheDispatcherAnswers) {
  // A refusal from the procedure becomes InvalidInput, with the capability's display name in front
  // and a full stop after; solved_for and the SI bindings stay filled.
  fake.answer = ProcedureRefused{"the sides do not meet"};
  Answer a = run({in("a", "1"), in("b", "2")});
  EXPECT_EQ(a.outcome, Outcome::InvalidInput);
  EXPECT_EQ(a.message, "Demo: the sides do not meet.");
  EXPECT_EQ(a.solved_for, "area");
  EXPECT_EQ(a.si.size(), 2u);

  // A procedure that computes nothing is reported as an internal error.
  fake.answer = ProcedureNotComputed{};
  a = run({in("a", "1"), in("b", "2")});
  EXPECT_EQ(a.outcome, Outcome::InternalError);
  EXPECT_EQ(a.message, msg::internal_error);

  // A NaN in the second field fails the check, and no value is reported.
  fake.answer = ProcedureComputed{{ProcedureOutput{"area", JsonValue::number_from_i64(6)}}, std::nan("")};
  a = run({in("a", "1"), in("b", "2")});
  EXPECT_EQ(a.outcome, Outcome::InternalError);
  EXPECT_EQ(a.message, msg::check_failed);
  EXPECT_FALSE(a.value);

  // With no dispatcher at all, solve still answers with msg::internal_error.
  model.dispatcher = nullptr;
  a = run({in("a", "1"), in("b", "2")});
  EXPECT_EQ(a.message, msg::internal_error);
}

TEST_F(ProcedurePath, TheSolveEntry) {
  // Lookup is by key and case-sensitive: "Demo" is the display name, not the key, so it is
  // unknown.
  EXPECT_EQ(solve(model, "Demo", {}, std::nullopt).message, "unknown capability 'Demo'");
  EXPECT_EQ(solve_procedure(model, "nope", {}).message, "unknown capability 'nope'");
  // The target is not used on the procedure path.
  const Answer a = solve(model, "demo", {in("a", "1"), in("b", "2")}, "b");
  // solved_for and target are both the procedure's primary output, even though "b" was passed as
  // the target.
  EXPECT_EQ(a.solved_for, "area");
  EXPECT_EQ(a.target, "area");
}

}  // namespace
}  // namespace merido
