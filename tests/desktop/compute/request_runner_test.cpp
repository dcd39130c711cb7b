/*
 * Tests how a capability form becomes an engine request and how the engine's reply becomes an
 * AnswerView. engine_request_text writes the form as compact JSON; run_request sends that text to
 * a model and builds the view with answer_view. A solved answer is stored in a per-thread slot
 * under request_key of that text, for the figure step to reuse. Rows, labels, headings and
 * explanations come from the reply joined with the model descriptor. The last group runs against a
 * fixture model whose dispatcher counts calls and can be replaced per test.
 */
#include "desktop/compute/request_runner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/protocol.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/messages.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

using figure_test::computed;
using figure_test::json;
using figure_test::num;

// Defaults make a unitless number field: a default unit of "1" sends no unit, and the label is
// "the " plus the name.
FormField field(std::string name, std::string value, std::string default_unit = "1", std::string unit = "1",
                InputType kind = InputType::Number) {
  FormField f;
  f.name = std::move(name);
  f.label = "the " + f.name;
  f.default_unit = std::move(default_unit);
  f.kind = kind;
  f.value = std::move(value);
  f.unit = std::move(unit);
  return f;
}

// The target names a field that is never sent, only reported as the request's target.
CapabilityForm form_of(std::string key, std::vector<FormField> fields, std::optional<std::string> target = {}) {
  CapabilityForm form;
  form.key = std::move(key);
  form.fields = std::move(fields);
  form.target = target;
  form.model = "fixture";
  return form;
}

TEST(RequestRunner, TheDilatePointWorkedExampleEndToEnd) {
  // Empties the slot so that what it holds afterwards comes from this request.
  clear_thread_answer();
  const std::optional<CapabilityForm> form = capability_form("dilate_point");
  ASSERT_TRUE(form.has_value());
  const AnswerView view = run_request(served_models().front(), *form);
  // Blank cx and cy are not sent; a default unit of "1" sends no unit.
  EXPECT_EQ(view.request_text, R"({"key":"dilate_point","inputs":{"px":"2","py":"3","k":"3"},"target":null})");
  EXPECT_EQ(view.outcome, AnswerOutcome(Outcome::Solved));
  EXPECT_TRUE(view.solved);
  EXPECT_GE(view.elapsed_ms, 0.0);
  ASSERT_GE(view.rows.size(), 2u);
  // (2, 3) scaled by 3 about the origin.
  EXPECT_EQ(view.rows[0].name, "x");
  EXPECT_EQ(view.rows[0].label, "x of the image");
  EXPECT_EQ(view.rows[0].text, "6");
  EXPECT_EQ(view.rows[0].unit, "");
  EXPECT_EQ(view.rows[1].name, "y");
  EXPECT_EQ(view.rows[1].text, "9");
  EXPECT_FALSE(view.heading.empty());
  EXPECT_TRUE(view.explanation.has_value());
  // The solved answer waits in the slot for this request's figures.
  auto request = json_parse(view.request_text);
  ASSERT_FALSE(request.is_error());
  const std::optional<CachedAnswer> slot = thread_answer_for(request_key(request.value()));
  ASSERT_TRUE(slot.has_value());
  EXPECT_EQ(slot->answer.outcome, Outcome::Solved);
  EXPECT_GT(slot->work, 0u);
}

TEST(RequestRunner, TheRequestTextSendsTrimmedValuesWithUnitsOnlyWhereTheyBelong) {
  // Blank values drop the input and the target is left out even when filled. Values and units are
  // trimmed, including Unicode blanks. A unit is joined with one space only when the field has a
  // real default unit and the trimmed unit is not empty. Inputs keep the form's order.
  const struct {
    const char* what;
    CapabilityForm form;
    std::string text;
  } cases[] = {
      {"all values empty", form_of("k", {field("a", ""), field("b", "  ")}), R"({"key":"k","inputs":{},"target":null})"},
      {"the target field is never sent", form_of("k", {field("a", "1"), field("t", "5")}, "t"),
       R"({"key":"k","inputs":{"a":"1"},"target":"t"})"},
      {"plain number", form_of("k", {field("a", " 3 ")}), R"({"key":"k","inputs":{"a":"3"},"target":null})"},
      {"with a unit", form_of("k", {field("a", " 3 ", "m", " cm ")}), R"({"key":"k","inputs":{"a":"3 cm"},"target":null})"},
      {"empty unit", form_of("k", {field("a", "3", "m", "")}), R"({"key":"k","inputs":{"a":"3"},"target":null})"},
      {"no default unit", form_of("k", {field("a", "3", "", "cm")}), R"({"key":"k","inputs":{"a":"3"},"target":null})"},
      {"unicode blanks trimmed", form_of("k", {field("a", "\u00a03\u3000")}),
       R"({"key":"k","inputs":{"a":"3"},"target":null})"},
      {"form order", form_of("k", {field("b", "2"), field("a", "1")}),
       R"({"key":"k","inputs":{"b":"2","a":"1"},"target":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine_request_text(c.form), c.text) << c.what;
}

TEST(RequestRunner, TypedExplanationValues) {
  // Expected texts: the compact JSON of the value the explanation reads.
  constexpr InputType N = InputType::Number, B = InputType::Boolean;
  // Number texts that parse are normalised: "+" and leading zeros go, "1.50" becomes 1.5, and an
  // exponent gives a float written with ".0". "-0" stays integer -0, while "-0.0" is written 0.0.
  // Overflow and non-numbers stay strings. Booleans read true and false in any case, "1" stays the
  // number 1, and other words stay strings.
  const struct {
    InputType kind;
    const char* value;
    const char* json;
  } cases[] = {
      {N, "+5", "5"},          {N, "007", "7"},         {N, "-0", "-0"},
      {N, "-007", "-7"},       {N, "000", "0"},         {N, "1.50", "1.5"},
      {N, "1e3", "1000.0"},    {N, "-2.5", "-2.5"},     {N, ".5", "0.5"},
      {N, "-0.0", "0.0"},     {N, "1e999", "\"1e999\""}, {N, "1.2.3", "\"1.2.3\""},
      {N, "-", "\"-\""},       {N, "+", "\"+\""},       {N, "1e", "\"1e\""},
      {N, "e5", "\"e5\""},     {N, "+-5", "\"+-5\""},   {N, "0x10", "\"0x10\""},
      {N, "3 cm", "\"3 cm\""}, {N, "TRUE", "\"TRUE\""}, {B, "TRUE", "true"},
      {B, "fAlSe", "false"},  {B, "1", "1"},          {B, "yes", "\"yes\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_write(explanation_input_value(c.kind, c.value)), c.json)
        << (c.kind == B ? "boolean " : "number ") << c.value;
  }
}

// A solved reply with the given members after outcome and message.
JsonValue solved_reply(std::string_view members) {
  // The comma is added only for non-empty members, so "" still gives a valid solved object.
  return json(std::string(R"({"outcome":"SOLVED","message":"")") + (members.empty() ? "" : ",") +
              std::string(members) + "}");
}

TEST(AnswerView, RowsFromValuesOrFromTheSingleValue) {
  const CapabilityForm form = form_of("k", {field("a", "1")}, "t");
  const CapabilityForm no_target = form_of("k", {field("a", "1")});
  // Row names come from the reply's target, else the form's target, else "value"; a values array
  // replaces the single value, and an empty one gives no rows.
  const struct {
    const char* what;
    const CapabilityForm& form;
    std::string members;
    std::vector<std::string> names;
  } cases[] = {
      {"reply target", form, R"("value":12.5,"unit":"1","target":"area")", {"area"}},
      {"form target", form, R"("value":12.5,"unit":"1")", {"t"}},
      {"neither", no_target, R"("value":12.5,"unit":null)", {"value"}},
      {"values win", form, R"("value":1,"unit":"1","values":[["p",1,"1"],["q",2,"m"]])", {"p", "q"}},
      {"empty values, null value", form, R"("value":null,"unit":null,"values":[])", {}},
      {"malformed triples", no_target, R"("value":null,"unit":null,"values":[5,[7]])", {"", "7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty descriptor gives no labels and no templates.
    const AnswerView view = answer_view(solved_reply(c.members), ModelDescriptor{}, c.form);
    ASSERT_TRUE(view.solved);
    std::vector<std::string> names;
    for (const ValueRow& row : view.rows) names.push_back(row.name);
    // The malformed case gets its own checks: a row with no text name has an empty name, and the
    // row with no value shows "none".
    if (std::string(c.what) == "malformed triples") {
      // The name of a row without a text name is empty; the second has no
      // value, which shows as none.
      ASSERT_EQ(view.rows.size(), 2u);
      EXPECT_EQ(view.rows[0].name, "");
      EXPECT_EQ(view.rows[1].text, "none");
      continue;
    }
    EXPECT_EQ(names, c.names);
  }
}

TEST(AnswerView, RowTextsLabelsAndUnits) {
  CapData page;
  // The output "a" has a meaning, yet the row takes the form field's label "the a"; rows that
  // match neither get an empty label.
  page.outputs = {{"area", "area of the shape", "m^2"}, {"a", "not this label", ""}};
  ModelDescriptor descriptor;
  descriptor.caps.emplace("k", page);
  const CapabilityForm form = form_of("k", {field("a", "1")});
  const AnswerView view = answer_view(
      solved_reply(R"("value":null,"unit":null,"values":[["area",1.23456789,"m^2"],["a",true,"1"],)"
                   R"(["n",null,"1"],["s","text",""],["l",[1,2.50],""],["o",{"re":1,"im":-2},""],)"
                   R"(["w",-0,""],["e",1E400,""]])"),
      descriptor, form);
  // Expected: text by the explanation's value texts, full text as the reply
  // carries it.
  const struct {
    // text is the display form: six significant digits (1.23456789 gives 1.23457), "none" for
    // null, lists joined with ", ", re/im as "1 - 2i", -0 as "0" and overflow as "inf". full_text
    // keeps the reply's own token, and a unit of "1" shows as empty.
    const char *name, *label, *text, *full_text, *unit;
  } rows[] = {
      {"area", "area of the shape", "1.23457", "1.23456789", "m^2"},
      {"a", "the a", "true", "true", ""},
      {"n", "", "none", "null", ""},
      {"s", "", "text", "text", ""},
      {"l", "", "[1, 2.5]", "[1,2.50]", ""},
      {"o", "", "1 - 2i", R"({"re":1,"im":-2})", ""},
      {"w", "", "0", "-0", ""},
      {"e", "", "inf", "1E400", ""},
  };
  ASSERT_EQ(view.rows.size(), std::size(rows));
  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(view.rows[i].name, rows[i].name);
    EXPECT_EQ(view.rows[i].label, rows[i].label);
    EXPECT_EQ(view.rows[i].text, rows[i].text);
    EXPECT_EQ(view.rows[i].full_text, rows[i].full_text);
    EXPECT_EQ(view.rows[i].unit, rows[i].unit);
  }
}

TEST(AnswerView, HeadingAndAssumptions) {
  // The heading is "name: equation", just the name when the equation equals it, and ": equation"
  // when only an equation is given.
  const CapabilityForm form = form_of("k", {});
  const struct {
    std::string members, heading;
  } cases[] = {
      {R"("name":"Circle","equation":"A = pi r^2")", "Circle: A = pi r^2"},
      {R"("name":"Circle","equation":"Circle")", "Circle"},
      {R"("name":"Circle")", "Circle"},
      {R"("equation":"A = pi r^2")", ": A = pi r^2"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer_view(solved_reply(c.members), ModelDescriptor{}, form).heading, c.heading) << c.members;
  }
  // Assumptions that are not strings are skipped: the 3 is dropped.
  const AnswerView view = answer_view(solved_reply(R"("assumptions":["flat",3,"exact"])"), ModelDescriptor{}, form);
  EXPECT_EQ(view.assumptions, (std::vector<std::string>{"flat", "exact"}));
}

TEST(AnswerView, AnUnsolvedOrUnreadableReplyShowsOnlyItsOutcome) {
  const CapabilityForm form = form_of("k", {});
  // An unsolved reply keeps only its outcome and message; the value, rows, heading, assumptions
  // and explanation it carries are ignored.
  const AnswerView needs = answer_view(
      json(R"({"outcome":"NEEDS_INPUT","message":"give r","value":3,"name":"N","values":[["x",1,""]],"assumptions":["a"]})"),
      ModelDescriptor{}, form);
  EXPECT_EQ(needs.outcome, AnswerOutcome(Outcome::NeedsInput));
  EXPECT_EQ(needs.message, "give r");
  EXPECT_FALSE(needs.solved);
  EXPECT_TRUE(needs.rows.empty());
  EXPECT_EQ(needs.heading, "");
  EXPECT_TRUE(needs.assumptions.empty());
  EXPECT_FALSE(needs.explanation.has_value());
  // A null value, a non-object, a missing outcome and a non-string outcome all read as the
  // internal error.
  for (const JsonValue& reply : {JsonValue(), json("[1]"), json(R"({"message":"m"})"), json(R"({"outcome":5})")}) {
    const AnswerView view = answer_view(reply, ModelDescriptor{}, form);
    EXPECT_EQ(view.outcome, AnswerOutcome(Outcome::InternalError)) << json_write(reply);
    EXPECT_FALSE(view.solved);
  }
}

TEST(AnswerView, TheStandardTemplateThenTheShortOne) {
  const CapabilityForm form = form_of("k", {field("a", "2")});
  const JsonValue reply = solved_reply(R"("value":4,"unit":"1","values":[["y",4,"1"]])");
  // The standard template is tried first; a missing output, an empty template or none at all falls
  // back to the short one, and when both fail there is no explanation.
  const struct {
    std::optional<std::string> standard, short_;
    std::optional<std::string> explanation;
  } cases[] = {
      {"From {in:a} to {out:y}.", "Short {out:y}.", "From 2 to 4."},
      {"Needs {out:missing}.", "Short {out:y}.", "Short 4."},
      {"", "Short {out:y}.", "Short 4."},
      {std::nullopt, "Short {out:y}.", "Short 4."},
      {"Needs {out:missing}.", "Needs {in:b}.", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ModelDescriptor descriptor;
    // Explain takes the short template first, then the standard one.
    descriptor.explain.emplace("k", Explain{c.short_, c.standard});
    EXPECT_EQ(answer_view(reply, descriptor, form).explanation, c.explanation)
        << c.standard.value_or("(none)") << " / " << c.short_.value_or("(none)");
  }
  // Without templates for the key there is no explanation.
  EXPECT_FALSE(answer_view(reply, ModelDescriptor{}, form).explanation.has_value());
}

TEST(AnswerView, ExplanationInputsAreTypedAndALaterOutputReplacesAnEarlier) {
  // The Boolean "TRUE" fills its placeholder as "yes"; "+3" with unit cm fills as "3 cm". The two
  // rows named y leave {out:y} as 2 cm and {unit:y} as cm.
  FormField flag = field("f", "TRUE", "1", "1", InputType::Boolean);
  FormField length = field("len", "+3", "m", "cm");
  const CapabilityForm form = form_of("k", {flag, length});
  ModelDescriptor descriptor;
  descriptor.explain.emplace(
      "k", Explain{std::nullopt, "{in:f} {in:len}; {out:y}, {unit:y}."});
  const JsonValue reply = solved_reply(R"("values":[["y",1,"m"],["y",2,"cm"]])");
  EXPECT_EQ(answer_view(reply, descriptor, form).explanation, "yes 3 cm; 2 cm, cm.");
}

// The fixture model of the figure tests, with its counting dispatcher.
class RunnerOnFixture : public ::testing::Test {
 protected:
  // Each test starts with a fresh counting dispatcher and an empty slot.
  void SetUp() override {
    figure_test::reset_dispatcher();
    clear_thread_answer();
  }
  EngineModel model_ = figure_test::figure_model();
};

TEST_F(RunnerOnFixture, ASolvedAnswerFillsTheSlotWithItsWork) {
  // The work recorded in the slot must be at least the burn set here.
  figure_test::dispatcher().burn = 40;
  const AnswerView view = run_request(model_, ModelDescriptor{}, form_of("line", {field("x", "3")}));
  ASSERT_TRUE(view.solved) << answer_outcome_text(view.outcome) << " " << view.message;
  EXPECT_EQ(figure_test::dispatcher().calls, 1);
  // The key is built from the same request text the runner sends.
  const std::optional<CachedAnswer> slot =
      thread_answer_for(request_key(json(R"({"key":"line","inputs":{"x":"3"},"target":null})")));
  ASSERT_TRUE(slot.has_value());
  EXPECT_GE(slot->work, 40u);
  // Another request's key does not find it.
  EXPECT_FALSE(thread_answer_for(request_key(json(R"({"key":"line","inputs":{"x":"4"},"target":null})"))));
}

TEST_F(RunnerOnFixture, AnUnsolvedAnswerEmptiesTheSlot) {
  // The unsolved run must clear the slot whatever key it held.
  store_thread_answer("earlier", Answer{}, 1);
  figure_test::reset_dispatcher([](std::string_view, const ProcedureInputs&) -> ProcedureResult {
    // A refused procedure reads as invalid input.
    return ProcedureRefused{"no"};
  });
  const AnswerView view = run_request(model_, ModelDescriptor{}, form_of("line", {field("x", "3")}));
  EXPECT_FALSE(view.solved);
  EXPECT_EQ(view.outcome, AnswerOutcome(Outcome::InvalidInput));
  EXPECT_TRUE(view.rows.empty());
  EXPECT_FALSE(view.explanation.has_value());
  EXPECT_FALSE(thread_answer_for("earlier").has_value());
}

TEST_F(RunnerOnFixture, NeedsInputGivesNoRowsAndEmptiesTheSlot) {
  store_thread_answer("earlier", Answer{}, 1);
  // A capability the model does not have asks for nothing it can solve.
  const AnswerView view = run_request(model_, ModelDescriptor{}, form_of("nothing", {field("x", "3")}));
  EXPECT_FALSE(view.solved);
  EXPECT_TRUE(view.rows.empty());
  EXPECT_FALSE(thread_answer_for("earlier").has_value());
  EXPECT_EQ(figure_test::dispatcher().calls, 0);
}

TEST_F(RunnerOnFixture, EmptyInputsStillSolve) {
  // The blank field is left out of the request, and the procedure still runs once.
  const AnswerView view = run_request(model_, ModelDescriptor{}, form_of("line", {field("x", "")}));
  EXPECT_EQ(view.request_text, R"({"key":"line","inputs":{},"target":null})");
  EXPECT_TRUE(view.solved) << answer_outcome_text(view.outcome);
  EXPECT_EQ(figure_test::dispatcher().calls, 1);
}

TEST_F(RunnerOnFixture, AReplyThatCannotBeWrittenIsAnInternalError) {
  // An output text that is not UTF-8 cannot go into the reply's JSON text:
  // the reply is the internal error, with its message.
  figure_test::reset_dispatcher([](std::string_view, const ProcedureInputs&) {
    // The bytes are not UTF-8, so the reply cannot be written as JSON text.
    return computed({{"y", JsonValue::string("\xff\xfe")}, {"z", num(1)}});
  });
  const AnswerView view = run_request(model_, ModelDescriptor{}, form_of("line", {field("x", "3")}));
  EXPECT_EQ(view.outcome, AnswerOutcome(Outcome::InternalError));
  EXPECT_EQ(view.message, msg::internal_error);
  EXPECT_FALSE(view.solved);
  EXPECT_TRUE(view.rows.empty());
}

TEST_F(RunnerOnFixture, ARequestTextThatDoesNotReadIsUnrecognised) {
  store_thread_answer("earlier", Answer{}, 1);
  // The byte makes the request text unreadable: it is reported before dispatch, and the slot is
  // left alone.
  const AnswerView view = run_request(model_, ModelDescriptor{}, form_of("line", {field("x", "\xff")}));
  EXPECT_EQ(view.outcome, AnswerOutcome(Outcome::UnrecognizedFormat));
  EXPECT_EQ(view.message.rfind("not a JSON request: ", 0), 0u) << view.message;
  EXPECT_EQ(figure_test::dispatcher().calls, 0);
  // Nothing was solved: the slot keeps what it had.
  EXPECT_TRUE(thread_answer_for("earlier").has_value());
}

}  // namespace
}  // namespace merido
