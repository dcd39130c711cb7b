// The ask reply: every shape in member order, the request's target only for
// a formula, the answer object of a solved and a refused reading, non-finite
// inputs as null, and the error and alternative objects.
#include "engine/ask/ask_reply.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/answer.hpp"
#include "tests/support/ask_fixture.hpp"

namespace merido {
namespace {

using ask_test::reader_model;

// Only capability, inputs and target are set here; needs, unread and doubt keep the Reading's
// defaults, and tests that want an incomplete reading fill them in afterwards.
Reading reading(std::string key, std::vector<RequestInput> inputs, std::optional<std::string> target = std::nullopt) {
  Reading r;
  r.capability = std::move(key);
  r.inputs = std::move(inputs);
  r.target = std::move(target);
  return r;
}

// Every reply written here uses the reader model and ReadingLabel::Reader, so it carries
// "reading":"reader". Because the whole JSON text is compared, member order is part of what each
// test checks.
std::string reply_text(const Reading& r, std::vector<JsonValue> alternatives = {}) {
  return json_write(compose_ask_reply(reader_model(), r, ReadingLabel::Reader, std::move(alternatives)));
}

// The reading's target "half" reaches the reply's target and the answer, but the request's target
// stays null because halve is a procedure. In the answer, "si" holds [symbol, value] pairs and
// "values" holds [symbol, value, unit] triples: x = 4.0 gives half = 2.0.
TEST(AskReply, CompleteReadingSolved) {
  // The engine's own answer inside; the reply's message is the capability's name.
  EXPECT_EQ(reply_text(reading("halve", {{"x", InputValue{4.0}}}, "half")),
            R"({"capability":"halve","name":"Half of a number","kind":"procedure","inputs":{"x":4.0},)"
            R"("target":"half","request":{"key":"halve","inputs":{"x":4.0},"target":null},"reading":"reader",)"
            R"("outcome":"SOLVED","message":"Half of a number.","answer":{"outcome":"SOLVED","message":"",)"
            R"("value":2.0,"unit":"","solved_for":"half","si":[["x",4.0]],"values":[["half",2.0,""]],)"
            R"("target":"half","phrase":"half of the number","name":"Half of a number"}})");
}

// With x = -1 halve does not solve. The test does not name which outcome it gets; it only checks
// that the reply copies the answer's outcome and message, and that ReadingLabel::Form is written
// as "form".
TEST(AskReply, CompleteReadingRefused) {
  const JsonValue reply =
      compose_ask_reply(reader_model(), reading("halve", {{"x", InputValue{-1.0}}}), ReadingLabel::Form, {});
  const JsonValue* answer = reply.get("answer");
  // ASSERT ends the test before the get() calls below would dereference a missing answer.
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(reply.get("outcome")->as_string(), answer->get("outcome")->as_string());
  EXPECT_NE(reply.get("outcome")->as_string(), "SOLVED");
  EXPECT_EQ(reply.get("message")->as_string(), answer->get("message")->as_string());
  EXPECT_EQ(reply.get("reading")->as_string(), "form");
}

// The needs appear in the order they were set. alternatives_json writes an empty name for
// "nowhere", a key the model lacks, and the reply places "alternatives" between "reading" and
// "outcome".
TEST(AskReply, IncompleteReadings) {
  Reading needs = reading("tank", {{"mode", InputValue{std::string("flat")}}});
  needs.needs = {"radius", "height"};
  EXPECT_EQ(reply_text(needs, alternatives_json(reader_model(), {"halve", "nowhere"})),
            R"({"capability":"tank","name":"Tank volume","kind":"procedure","inputs":{"mode":"flat"},"target":null,)"
            R"("request":{"key":"tank","inputs":{"mode":"flat"},"target":null},"reading":"reader",)"
            R"("alternatives":[{"capability":"halve","name":"Half of a number"},{"capability":"nowhere","name":""}],)"
            R"("outcome":"NEEDS_INPUT","needs":["radius","height"],"message":"This looks like Tank volume, but the )"
            R"(question could not be read completely (it needs: radius, height). Check the inputs and solve it from )"
            R"(the form."})");
  // Unread values and a doubt; a non-finite input is null; an unknown key
  // has no name and no kind.
  Reading unread = reading("nowhere", {{"x", InputValue{std::nan("")}}}, "half");
  // With no needs, unread = 2 alone still makes the reply NEEDS_INPUT. The message puts the count
  // and the doubt together inside one parenthesis, separated by "; ". The unknown key's empty name
  // leaves the message reading "This looks like , but".
  unread.unread = 2;
  unread.doubt = {"the word 'not' changes the meaning in a way this reader does not read"};
  EXPECT_EQ(reply_text(unread),
            R"({"capability":"nowhere","name":"","kind":"","inputs":{"x":null},"target":"half",)"
            R"("request":{"key":"nowhere","inputs":{"x":null},"target":null},"reading":"reader",)"
            R"("outcome":"NEEDS_INPUT","needs":[],"message":"This looks like , but the question could not be read )"
            R"(completely (2 stated value(s) could not be placed; the word 'not' changes the meaning in a way this )"
            R"(reader does not read). Check the inputs and solve it from the form."})");
}

// In the search fixture pack ohm_law is a formula, so the request keeps the target "V" and the
// text input "2 A" exactly as written.
TEST(AskReply, FormulaTargetInTheRequest) {
  const EngineModel& model = search_test::fixture_model(search_test::kFixturePack);
  Reading r = reading("ohm_law", {{"I", InputValue{std::string("2 A")}}}, "V");
  r.needs = {"R"};
  const JsonValue reply = compose_ask_reply(model, r, ReadingLabel::Reader, {});
  EXPECT_EQ(json_write(*reply.get("request")), R"({"key":"ohm_law","inputs":{"I":"2 A"},"target":"V"})");
  EXPECT_EQ(reply.get("kind")->as_string(), "formula");
}

TEST(AskReply, LaterInputOfTheSameNameReplacesInPlace) {
  // radius appears twice: the reply's inputs object keeps the first radius's place, ahead of
  // height, but takes the later value 3.0. needs is set only so the reading stays incomplete.
  Reading r = reading("tank", {{"radius", InputValue{1.0}}, {"height", InputValue{2.0}}, {"radius", InputValue{3.0}}});
  r.needs = {"x"};
  EXPECT_EQ(json_write(*compose_ask_reply(reader_model(), r, ReadingLabel::Reader, {}).get("inputs")),
            R"({"radius":3.0,"height":2.0})");
}

TEST(AskReply, AnswerObjectOfAnEmptyAnswer) {
  // An answer without a value writes both value and unit as null, not as 0 or the empty text.
  EXPECT_EQ(json_write(reply_json(outcome_answer(Outcome::InvalidInput, "no"))),
            R"({"outcome":"INVALID_INPUT","message":"no","value":null,"unit":null})");
}

TEST(AskReply, ErrorReplyAndNames) {
  // Every error reply has this fixed shape: outcome, a null capability, empty inputs, a null
  // target and the message.
  EXPECT_EQ(json_write(error_reply(Outcome::UnrecognizedFormat, "Nothing.")),
            R"({"outcome":"UNRECOGNIZED_FORMAT","capability":null,"inputs":{},"target":null,"message":"Nothing."})");
  // An outcome a documented question states outside the engine's codes is written as stated.
  EXPECT_EQ(json_write(error_reply(stated_outcome("OWN_CODE"), "Nothing.")),
            R"({"outcome":"OWN_CODE","capability":null,"inputs":{},"target":null,"message":"Nothing."})");
  const EngineModel& model = search_test::fixture_model(search_test::kFixturePack);
  // capability_name_kind looks keys up case-sensitively: "Rect_area" finds nothing, and its kind
  // is nullopt.
  EXPECT_EQ(capability_name_kind(model, "ohm_law").kind, CapabilityKind::Formula);
  EXPECT_EQ(capability_name_kind(model, "rect_area").name, "Rectangle area");
  EXPECT_EQ(capability_name_kind(model, "rect_area").kind, CapabilityKind::Procedure);
  EXPECT_EQ(capability_name_kind(model, "Rect_area").kind, std::nullopt);
}

}  // namespace
}  // namespace merido
