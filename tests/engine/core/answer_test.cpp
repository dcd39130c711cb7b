/*
 * Tests the answer record and the functions around it: outcome codes, the answer constructors,
 * collecting a capability's outputs with their units, finishing a solve into a Solved or
 * check-failure answer, keying a request, a per-thread answer slot, and writing the reply as JSON
 * text. Shared helpers build a small model with the kinds "number" and "length" and a hull-like
 * capability whose primary "area" is its second output. FinishInputs bundles the arguments that
 * finish hands to finish_answer along with that capability and model. The reply tests compare
 * append_reply_text byte for byte with json_write of reply_json, and require a failed write to
 * leave the buffer as it was.
 */
#include "engine/core/answer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace merido {
namespace {

// Records a test failure with the parser's message when the text does not parse, then returns a
// default JsonValue so the test goes on instead of taking the value out of an error.
JsonValue parse(std::string_view text) {
  auto parsed = json_parse(text);
  EXPECT_FALSE(parsed.is_error()) << text << ": " << parsed.error().text;
  return parsed.is_error() ? JsonValue() : parsed.release_value();
}

// Builds the number from its text, so the written form is kept ("2.50" stays "2.50" through
// collect_outputs). The result is dereferenced unchecked, so pass only valid number text.
JsonValue number(std::string text) { return *JsonValue::number_from_text(std::move(text)); }

// A model whose kind "number" has the unit "1" (as the geometry pack's does) and
// a kind "length" in metres.
EngineModel fixture_model() {
  EngineModel model;
  // Giving "number" the unit "1" lets DefaultUnitOfKind show that this kind still yields an empty
  // unit.
  model.kinds["number"] = QuantityKind{"number", "1", {}, false};
  model.kinds["length"] = QuantityKind{"length", "m", {}, false};
  return model;
}

// Sets only the symbol and kind; every other field of the spec keeps its default.
InputSpec input_spec(std::string symbol, std::string kind) {
  InputSpec spec;
  spec.symbol = std::move(symbol);
  spec.kind = std::move(kind);
  return spec;
}

OutputSpec output_spec(std::string symbol, std::string kind, std::string meaning) {
  OutputSpec spec;
  spec.symbol = std::move(symbol);
  spec.kind = std::move(kind);
  spec.meaning = std::move(meaning);
  return spec;
}

// A hull-like capability whose primary (area) is not its first output.
Capability fixture_capability() {
  Capability c;
  c.key = "hull";
  c.name = "Convex hull";
  c.method = "monotone chain";
  // The primary names the second output, so the tests can tell apart what comes from the primary
  // (unit, solved_for, target) and what comes from the first output (the phrase).
  c.primary = "area";
  c.assumptions = {"points in the plane"};
  // "side" is of kind length and "n" of kind number, so their input records get the units "m" and
  // "" respectively.
  c.inputs = {input_spec("side", "length"), input_spec("n", "number")};
  c.outputs = {output_spec("hull", "number", "hull vertices"),
               output_spec("area", "length", "area of the hull")};
  return c;
}

TEST(Answer, FieldsInOrderAndEmptyAnswer) {
  Answer a;
  // A structured binding must name every member in declaration order, so adding, removing or
  // reordering a member of Answer stops this test from compiling until the list is updated.
  auto& [value, outcome, message, si, values, phrase, assumptions, name, equation, input_records,
         unit, solved_for, target, work] = a;
  static_assert(std::is_same_v<decltype(value), std::optional<double>>);
  static_assert(std::is_same_v<decltype(outcome), Outcome>);
  static_assert(std::is_same_v<decltype(message), std::string>);
  static_assert(std::is_same_v<decltype(si), std::vector<std::pair<std::string, double>>>);
  static_assert(std::is_same_v<decltype(values), std::vector<AnswerValue>>);
  static_assert(std::is_same_v<decltype(phrase), std::string>);
  static_assert(std::is_same_v<decltype(assumptions), std::vector<std::string>>);
  static_assert(std::is_same_v<decltype(name), std::string>);
  static_assert(std::is_same_v<decltype(equation), std::string>);
  static_assert(std::is_same_v<decltype(input_records), std::vector<InputRecord>>);
  static_assert(std::is_same_v<decltype(unit), std::optional<std::string>>);
  static_assert(std::is_same_v<decltype(solved_for), std::optional<std::string>>);
  static_assert(std::is_same_v<decltype(target), std::optional<std::string>>);
  static_assert(std::is_same_v<decltype(work), std::uint64_t>);
  EXPECT_FALSE(value);
  // A default-built Answer reads as an internal error, so an answer that is never filled in cannot
  // pass as Solved.
  EXPECT_EQ(outcome, Outcome::InternalError);
  EXPECT_TRUE(message.empty() && si.empty() && values.empty());
  EXPECT_TRUE(phrase.empty() && assumptions.empty() && name.empty() && equation.empty());
  EXPECT_TRUE(input_records.empty());
  EXPECT_FALSE(unit || solved_for || target);
  EXPECT_EQ(work, 0u);
}

TEST(Answer, OutcomeCodes) {
  EXPECT_EQ(outcome_text(Outcome::Solved), "SOLVED");
  EXPECT_EQ(outcome_text(Outcome::NeedsInput), "NEEDS_INPUT");
  EXPECT_EQ(outcome_text(Outcome::InvalidInput), "INVALID_INPUT");
  EXPECT_EQ(outcome_text(Outcome::OutOfScope), "OUT_OF_SCOPE");
  EXPECT_EQ(outcome_text(Outcome::UnrecognizedFormat), "UNRECOGNIZED_FORMAT");
  EXPECT_EQ(outcome_text(Outcome::Ambiguous), "AMBIGUOUS");
  EXPECT_EQ(outcome_text(Outcome::InternalError), "INTERNAL_ERROR");
  for (Outcome o : {Outcome::Solved, Outcome::NeedsInput, Outcome::InvalidInput, Outcome::OutOfScope,
                    Outcome::UnrecognizedFormat, Outcome::Ambiguous, Outcome::InternalError}) {
    // Each code's text must parse back to the same outcome.
    EXPECT_EQ(outcome_from_text(outcome_text(o)), o);
  }
  // Matching is exact: the lowercase form and an unknown code both give nullopt.
  EXPECT_EQ(outcome_from_text("solved"), std::nullopt);
  EXPECT_EQ(outcome_from_text("MISSING_INPUT"), std::nullopt);
}

TEST(Answer, Constructors) {
  const Answer plain = outcome_answer(Outcome::NeedsInput, "x needs y");
  EXPECT_EQ(plain.outcome, Outcome::NeedsInput);
  EXPECT_EQ(plain.message, "x needs y");
  EXPECT_FALSE(plain.solved_for || plain.unit || plain.value);

  const Capability c = fixture_capability();
  // The refusal's message is the capability name, ": ", the reason and a full stop. The given SI
  // values are kept and solved_for is the primary, but the describing fields stay empty.
  const Answer refused = invalid_input_answer(c, {{"side", 2.0}}, "the points are collinear");
  EXPECT_EQ(refused.outcome, Outcome::InvalidInput);
  EXPECT_EQ(refused.message, "Convex hull: the points are collinear.");
  ASSERT_EQ(refused.si.size(), 1u);
  EXPECT_EQ(refused.si[0], (std::pair<std::string, double>{"side", 2.0}));
  EXPECT_EQ(refused.solved_for, "area");
  EXPECT_TRUE(refused.name.empty() && refused.equation.empty() && refused.phrase.empty());
  EXPECT_FALSE(refused.unit || refused.target || refused.value);

  const Answer internal = internal_error_answer();
  EXPECT_EQ(internal.outcome, Outcome::InternalError);
  EXPECT_EQ(internal.message,
            "Internal error: this is a defect in the engine, not a property of your question. "
            "Please report it with the question.");
  EXPECT_TRUE(internal.si.empty());
  EXPECT_FALSE(internal.solved_for);
}

TEST(Answer, DefaultUnitOfKind) {
  const EngineModel model = fixture_model();
  EXPECT_EQ(default_unit_of_kind(model, "number"), "");  // despite the model's "1"
  EXPECT_EQ(default_unit_of_kind(model, "length"), "m");
  // An unknown kind, an empty kind and an empty model all give "" rather than failing.
  EXPECT_EQ(default_unit_of_kind(model, "mass"), "");
  EXPECT_EQ(default_unit_of_kind(model, ""), "");
  EXPECT_EQ(default_unit_of_kind(EngineModel{}, "number"), "");
}

TEST(Answer, CollectOutputsKeepsOrderAndUnits) {
  const EngineModel model = fixture_model();
  const Capability c = fixture_capability();
  // The procedure's order (area, extra, hull) differs from the capability's (hull, area). The
  // result keeps the procedure's order, and each unit comes from the output spec with the same
  // name.
  const std::vector<ProcedureOutput> outputs = {
      {"area", number("2.50")}, {"extra", JsonValue::string("x")}, {"hull", parse("[[0,0]]")}};
  const std::vector<AnswerValue> values = collect_outputs(outputs, c, model);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "area");
  EXPECT_EQ(values[0].unit, "m");
  EXPECT_EQ(values[0].value.number_text(), "2.50");
  EXPECT_EQ(values[1].name, "extra");
  EXPECT_EQ(values[1].unit, "");  // no spec has it
  EXPECT_EQ(values[2].name, "hull");
  EXPECT_EQ(values[2].unit, "");  // kind "number"
  EXPECT_EQ(json_write(values[2].value), "[[0,0]]");
}

// Defaults for finish: si and numbers both hold side = 2 and n = 5, both listed as given, plus one
// text input "mode".
struct FinishInputs {
  std::vector<AnswerValue> values;
  SiValues si{{"side", 2.0}, {"n", 5.0}};
  std::vector<std::string> given{"side", "n"};
  FormulaBindings numbers{{"side", 2.0}, {"n", 5.0}};
  TextInputs texts{{"mode", "strict"}};
};

Answer finish(const FinishInputs& in, double residual) {
  return finish_answer(fixture_capability(), in.values, in.si, in.given, in.numbers, in.texts,
                       residual, fixture_model());
}

TEST(Answer, FinishThreshold) {
  FinishInputs in;
  in.values = {{"hull", parse("[1,2]"), ""}, {"area", number("4.5"), "m"}};
  // This is the smallest double above 1e-9. Together with the row for 1e-9 it shows the bound is
  // inclusive: 1e-9 passes and this value fails.
  const double just_above = std::nextafter(1e-9, 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double residual;
    bool passes;
  };
  // Per the table, any residual at or below 1e-9 passes, negatives included. NaN, infinity and
  // anything above 1e-9 give the check-failure answer.
  for (const Row row : {Row{0.0, true}, Row{1e-9, true}, Row{-1.0, true}, Row{just_above, false},
                        Row{1.0, false}, Row{nan, false}, Row{inf, false}}) {
    SCOPED_TRACE(testing::Message() << "residual " << row.residual);
    const Answer a = finish(in, row.residual);
    if (row.passes) {
      EXPECT_EQ(a.outcome, Outcome::Solved);
      EXPECT_EQ(a.message, "");
      EXPECT_EQ(a.value, 4.5);
      EXPECT_EQ(a.values.size(), 2u);
    } else {
      EXPECT_EQ(a.outcome, Outcome::InternalError);
      EXPECT_EQ(a.message,
                "I computed a value but it did not pass the checks, so I am not showing it.");
      EXPECT_FALSE(a.value);
      EXPECT_TRUE(a.values.empty());
    }
    // Kept either way.
    EXPECT_EQ(a.si, in.si);
    EXPECT_EQ(a.name, "Convex hull");
    EXPECT_EQ(a.equation, "monotone chain");
    EXPECT_EQ(a.assumptions, std::vector<std::string>{"points in the plane"});
    // The unit "m" comes from the primary's kind "length", and target matches solved_for.
    EXPECT_EQ(a.unit, "m");
    EXPECT_EQ(a.solved_for, "area");
    EXPECT_EQ(a.target, "area");
    EXPECT_EQ(a.phrase, "hull vertices");  // the first output's meaning, not the primary's
    // The three records are the two given inputs, side and n, plus the text input "mode".
    EXPECT_EQ(a.input_records.size(), 3u);
  }
}

TEST(Answer, FinishPrimaryValue) {
  struct Row {
    const char* primary_json;  // the value of the "area" output
    std::optional<double> expected;
  };
  const Row rows[] = {
      {"2", 2.0}, {"2.0", 2.0}, {"-0.25e1", -2.5},
      {"\"4.5\"", std::nullopt}, // a text
      {"[4.5]", std::nullopt},   // a list
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.primary_json);
    FinishInputs in;
    // Two entries are named "area". The value comes from the first one only, so the later 9 never
    // shows. A text or list primary leaves value empty while the outcome stays Solved.
    in.values = {{"area", parse(row.primary_json), "m"}, {"area", number("9"), "m"}};
    const Answer a = finish(in, 0.0);
    EXPECT_EQ(a.outcome, Outcome::Solved);
    EXPECT_EQ(a.value, row.expected);  // only the first entry of that name counts
    EXPECT_EQ(a.values.size(), 2u);
  }
  FinishInputs missing;
  missing.values = {{"hull", parse("[1]"), ""}};
  // With no output named like the primary, value stays empty.
  EXPECT_FALSE(finish(missing, 0.0).value);
}

// A passed check vouches only for what can be shown: a number beyond the
// floats anywhere in the outputs, or a primary of a number kind that the
// dispatcher could only write as null, is the check-failure answer. A null
// elsewhere is a capability's "no such value" and stands.
TEST(Answer, FinishShowsOnlyValuesThatCanBeShown) {
  struct Row {
    const char* area;   // the primary, of the kind "length"
    const char* other;  // the "hull" output
    bool solved;
  };
  // The largest finite double and a subnormal are showable. 1e400, -1E309 and 1e999 lie past the
  // double range, and each fails wherever it sits. A null in the "hull" output stands, while a
  // null primary of kind "length" fails.
  const Row rows[] = {
      {"4.5", "[1,2]", true},
      {"4.5", "null", true},
      {"4.5", "[[0.5,null]]", true},
      {"1.7976931348623157e308", "{\"k\":-2.5e-320}", true},
      {"null", "[1,2]", false},
      {"1e400", "[1,2]", false},
      {"4.5", "[[0,1],[2,-1E309]]", false},
      {"4.5", "{\"k\":1e999}", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.area) + " " + row.other);
    FinishInputs in;
    in.values = {{"area", parse(row.area), "m"}, {"hull", parse(row.other), ""}};
    const Answer a = finish(in, 0.0);
    if (row.solved) {
      EXPECT_EQ(a.outcome, Outcome::Solved);
      EXPECT_EQ(a.values.size(), 2u);
    } else {
      EXPECT_EQ(a.outcome, Outcome::InternalError);
      EXPECT_EQ(a.message, "I computed a value but it did not pass the checks, so I am not showing it.");
      EXPECT_FALSE(a.value);
      EXPECT_TRUE(a.values.empty());
    }
  }
  // A primary of the kind "text" may be null: it is no number.
  Capability text_primary = fixture_capability();
  // Making the first output a text kind and the primary lets a null primary pass.
  text_primary.outputs.front().kind = "text";
  text_primary.primary = "hull";
  FinishInputs in;
  in.values = {{"hull", JsonValue(), ""}, {"area", number("4.5"), "m"}};
  EXPECT_EQ(finish_answer(text_primary, in.values, in.si, in.given, in.numbers, in.texts, 0.0, fixture_model()).outcome,
            Outcome::Solved);
}

TEST(Answer, FinishInputRecordsAndMissingSpecs) {
  FinishInputs in;
  // given is kept in its own order (n before side). "stray" has neither a spec nor a number.
  in.given = {"n", "side", "stray"};
  in.texts = {{"mode", "strict"}, {"b", "x"}};
  const Answer a = finish(in, 0.0);
  ASSERT_EQ(a.input_records.size(), 5u);
  EXPECT_EQ(a.input_records[0].name, "n");
  EXPECT_EQ(a.input_records[0].unit, "");  // kind "number"
  EXPECT_EQ(a.input_records[0].value, 5.0);
  EXPECT_EQ(a.input_records[1].name, "side");
  EXPECT_EQ(a.input_records[1].unit, "m");
  EXPECT_EQ(a.input_records[1].value, 2.0);
  EXPECT_EQ(a.input_records[2].name, "stray");  // no spec, no number
  EXPECT_EQ(a.input_records[2].unit, "");
  // An input with no number records NaN, not zero.
  EXPECT_TRUE(std::isnan(a.input_records[2].value));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.input_records[i].text, "");
  // Text inputs follow, in the map's order.
  EXPECT_EQ(a.input_records[3].name, "b");
  EXPECT_EQ(a.input_records[3].text, "x");
  EXPECT_EQ(a.input_records[4].name, "mode");
  EXPECT_EQ(a.input_records[4].text, "strict");
  EXPECT_TRUE(std::isnan(a.input_records[4].value));
  EXPECT_EQ(a.input_records[4].unit, "");

  // A capability without outputs: no phrase, primary spec absent, unit present but empty.
  Capability bare;
  // A capability with nothing but a primary still finishes as Solved with empty describing fields.
  // unit is present but empty, not absent.
  bare.primary = "x";
  const Answer b = finish_answer(bare, {}, {}, {}, {}, {}, 0.0, fixture_model());
  EXPECT_EQ(b.outcome, Outcome::Solved);
  EXPECT_EQ(b.phrase, "");
  EXPECT_EQ(b.unit, "");
  EXPECT_EQ(b.solved_for, "x");
}

TEST(Answer, RequestKey) {
  struct Row {
    const char* request;
    const char* key;
  };
  // The key is a compact array of key, inputs and target. Number text is kept as written ("2.0"
  // and "2" differ, 1E400 stays), member order is kept, and other members are ignored. A null
  // target counts as absent, and a request that is not an object gives three nulls.
  const Row rows[] = {
      {R"({"key": "k", "inputs": {"a": 2.0}})", R"(["k",{"a":2.0},null])"},
      {R"({"key": "k", "inputs": {"a": 2.0}, "target": null})", R"(["k",{"a":2.0},null])"},
      {R"({"key": "k", "inputs": {"a": 2}})", R"(["k",{"a":2},null])"},
      {R"({"inputs": {"b": 1, "a": 1E400}, "key": "k"})", R"(["k",{"b":1,"a":1E400},null])"},
      {R"({"target": "t", "extra": 1, "key": "k"})", R"(["k",null,"t"])"},
      {R"({"key": "é\"\\\n", "inputs": [1, true]})", "[\"é\\\"\\\\\\n\",[1,true],null]"},
      {R"([1, 2])", "[null,null,null]"},
      {R"("k")", "[null,null,null]"},
      {R"({})", "[null,null,null]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    EXPECT_EQ(request_key(parse(row.request)), row.key);
  }
  // Because member order is kept, the same inputs listed in another order give a different key.
  EXPECT_NE(request_key(parse(R"({"key": "k", "inputs": {"a": 1, "b": 2}})")),
            request_key(parse(R"({"key": "k", "inputs": {"b": 2, "a": 1}})")));

  // A text that is not UTF-8 cannot be written: the key is empty.
  JsonObject bad;
  // A non-UTF-8 key cannot be written, so the key is the empty string rather than a partial text.
  bad.insert("key", JsonValue::string("\xff"));
  EXPECT_EQ(request_key(JsonValue::object(bad)), "");
}

TEST(Answer, ThreadSlot) {
  // Clearing first keeps an entry that an earlier test left on this thread from changing the
  // results.
  clear_thread_answer();
  EXPECT_FALSE(thread_answer_for("k"));
  store_thread_answer("k", outcome_answer(Outcome::Solved, ""));
  ASSERT_TRUE(thread_answer_for("k"));
  EXPECT_EQ(thread_answer_for("k")->answer.outcome, Outcome::Solved);
  EXPECT_TRUE(thread_answer_for("k"));  // taking it leaves it in place
  EXPECT_FALSE(thread_answer_for("other"));

  // Another thread has its own, empty slot, and its entry stays there.
  bool other_saw_answer = true;
  // The other thread sees none of this thread's entry, and what it stores never reaches this
  // thread's slot.
  std::thread other([&] {
    other_saw_answer = thread_answer_for("k").has_value();
    store_thread_answer("k", internal_error_answer());
  });
  other.join();
  EXPECT_FALSE(other_saw_answer);
  EXPECT_EQ(thread_answer_for("k")->answer.outcome, Outcome::Solved);

  // The slot holds one entry, so storing "j" drops "k". The third argument is kept as the entry's
  // work.
  store_thread_answer("j", outcome_answer(Outcome::NeedsInput, "m"), 4321);  // one entry per thread
  EXPECT_FALSE(thread_answer_for("k"));
  EXPECT_EQ(thread_answer_for("j")->answer.message, "m");
  EXPECT_EQ(thread_answer_for("j")->work, 4321u);  // the solve's work travels with it
  // After clearing, the slot is empty again, so later tests on this thread start clean.
  clear_thread_answer();
  EXPECT_FALSE(thread_answer_for("j"));
}

}  // namespace
}  // namespace merido

namespace merido {
namespace {

// The reply writer against the JSON tree it stands for: the same text for
// every member that may be present or absent, every kind of output value and
// every text that JSON escapes; no text, and the buffer as it was, where the
// tree is not writable.
TEST(Answer, ReplyTextIsTheReplyTree) {
  // This answer fills every optional member and covers negative zero, infinite and NaN SI values,
  // control characters and quotes that JSON must escape, a nested object, a null value and
  // multi-byte UTF-8.
  Answer full;
  full.outcome = Outcome::Solved;
  full.value = -0.0;
  full.unit = "m";
  full.solved_for = "area";
  full.target = "area";
  full.si = {{"r", 3.0}, {"h", 1e-7}, {"inf", INFINITY}, {"nan", NAN}};
  full.values = {{"area", number("28.2743338823"), "m^2"},
                 {"kind", JsonValue::string("right \"tab\"\t\\ \x01"), ""},
                 {"hull", parse(R"([[0.0,1.5],{"k":null,"b":true}])"), ""},
                 {"none", JsonValue(), ""}};
  full.phrase = "area pi r^2";
  full.assumptions = {"r > 0", "caf\xC3\xA9"};
  full.name = "Circle";
  full.equation = "A = pi r^2";

  Answer bare = outcome_answer(Outcome::NeedsInput, "line\nbreak");
  Answer infinite = outcome_answer(Outcome::Solved, "");
  infinite.value = INFINITY;
  infinite.unit = "";

  // A default Answer, with every optional member absent, must write the same as its tree too.
  const std::vector<Answer> writable = {full, bare, infinite, Answer{}};
  for (const Answer& a : writable) {
    // Writing after "prefix" checks that the reply is appended rather than written over the
    // buffer.
    std::string out = "prefix";
    ASSERT_TRUE(append_reply_text(out, a));
    EXPECT_EQ(out, "prefix" + json_write(reply_json(a)));
  }

  // A lone continuation byte, an overlong form and a surrogate, each in one
  // place of the reply.
  const auto with = [&](auto change) {
    Answer a = full;
    change(a);
    return a;
  };
  // Each broken text sits in a different place: message, unit, an SI name, a value's text, an
  // object key, a value's unit, an assumption and the equation.
  const std::vector<Answer> broken = {
      with([](Answer& a) { a.message = "\x80"; }),
      with([](Answer& a) { a.unit = "\xC0\xAF"; }),
      with([](Answer& a) { a.si[1].first = "\xED\xA0\x80"; }),
      with([](Answer& a) { a.values[1].value = JsonValue::string("\xFF"); }),
      with([](Answer& a) {
        JsonObject o;
        o.insert("\x80", JsonValue());
        a.values[2].value = JsonValue::object(std::move(o));
      }),
      with([](Answer& a) { a.values[0].unit = "\x80"; }),
      with([](Answer& a) { a.assumptions.back() = "\xE2\x82"; }),
      with([](Answer& a) { a.equation = "\xF5\x80\x80\x80"; }),
  };
  for (const Answer& a : broken) {
    // The tree itself must also be unwritable, so the writer refuses exactly where json_write
    // would.
    EXPECT_FALSE(json_writable(reply_json(a)));
    std::string out = "prefix";
    EXPECT_FALSE(append_reply_text(out, a));
    EXPECT_EQ(out, "prefix");
  }
}

// The texts a capability wrote at load stand in for an answer's describing
// fields only when they are its own: the reply is the tree's either way.
TEST(Answer, ReplyTextWithTheCapabilitysWrittenTexts) {
  Capability c = fixture_capability();
  // The fragment written at load starts with a comma and holds phrase, assumptions, name and
  // equation, ready to splice into a reply.
  c.reply_description = describing_reply_text(c);
  EXPECT_EQ(c.reply_description,
            R"(,"phrase":"hull vertices","assumptions":["points in the plane"],"name":"Convex hull",)"
            R"("equation":"monotone chain")");
  FinishInputs in;
  in.values = {{"hull", parse("[1,2]"), ""}, {"area", number("4.5"), "m"}};
  const Answer solved = finish_answer(c, in.values, in.si, in.given, in.numbers, in.texts, 0.0, fixture_model());
  const Answer failed = finish_answer(c, in.values, in.si, in.given, in.numbers, in.texts, 1.0, fixture_model());
  Answer other_phrase = solved;
  other_phrase.phrase = "another";
  Answer fewer_assumptions = solved;
  fewer_assumptions.assumptions.clear();
  Answer no_name = solved;
  no_name.name.clear();
  const Answer refused = invalid_input_answer(c, in.si, "the points are collinear");
  // Each of these answers has describing fields that differ from the capability's, or are emptied,
  // yet every one must still write exactly its own tree. So the fragment is only used when it
  // matches.
  for (const Answer& a : {solved, failed, other_phrase, fewer_assumptions, no_name, refused}) {
    std::string out;
    ASSERT_TRUE(append_reply_text(out, a, &c));
    EXPECT_EQ(out, json_write(reply_json(a)));
  }

  // A text that cannot be written leaves nothing written at load; the
  // answer's own text is then refused as without the capability.
  Capability broken = c;
  // A lone lead byte with no continuation cannot be written, so describing_reply_text gives "".
  broken.method = "\xC3";
  broken.reply_description = describing_reply_text(broken);
  EXPECT_EQ(broken.reply_description, "");
  const Answer from_broken =
      finish_answer(broken, in.values, in.si, in.given, in.numbers, in.texts, 0.0, fixture_model());
  std::string out = "kept";
  // With no fragment, the answer's own equation, which carries the same bad byte, is refused, and
  // the buffer keeps "kept".
  EXPECT_FALSE(append_reply_text(out, from_broken, &broken));
  EXPECT_EQ(out, "kept");
}

}  // namespace
}  // namespace merido
