// The ask flow on fixture packs: the limits, documented questions that agree,
// disagree or have no key, direction words, the choice between readings by
// the reader's fixed score ratios, the relation preference, the out-of-scope
// reply and the debug lines.
#include "engine/ask/ask.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/ask_fixture.hpp"

namespace merido {
namespace {

using ask_test::reader_model;
using search_test::fixture_model;

// Writes the whole reply, so one comparison covers every member and their order.
std::string asked(const EngineModel& model, std::string_view question) { return json_write(ask(model, question)); }

// A member the reply lacks reads as "-", which tells it apart from a member written as null
// ("null").
std::string member(const JsonValue& reply, std::string_view key) {
  const JsonValue* value = reply.get(key);
  return value ? json_write(*value) : "-";
}

// Halve with documented questions: two forms that agree, two that read 6
// once as an integer and once as a float, and keyless ones.
constexpr std::string_view kFormsPack = R"({
  "kinds": {"ratio": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"}},
  "relations": [],
  "procedures": [
    {"key": "halve", "name": "Half of a number", "primary": "half",
     "inputs": [{"symbol": "x", "kind": "ratio", "meaning": "the number"}],
     "outputs": [{"symbol": "half", "kind": "ratio", "meaning": "half of the number",
                  "expr": {"*": [{"s": "x"}, {"n": 0.5}]}}]}
  ],
  "forms": [
    {"q": "What is half of 8?", "outcome": "SOLVED", "key": "halve", "inputs": {"x": 8.0},
     "checks": [{"q": "What is half of 9?", "inputs": {"x": 9.0}}]},
    {"q": "Please, what is half of 8?", "outcome": "SOLVED", "key": "halve", "inputs": {"x": 8.0}},
    {"q": "Halve 6.", "outcome": "SOLVED", "key": "halve", "inputs": {"x": 6}},
    {"q": "Halve 6.", "outcome": "SOLVED", "key": "halve", "inputs": {"x": 6.0}},
    {"q": "What is half of nothing?", "outcome": "NEEDS_INPUT"},
    {"q": "What is half of everything?", "outcome": "OUT_OF_SCOPE"},
    {"q": "What is half of everything?", "outcome": "INVALID_INPUT"},
    {"q": "What is half of a cloud?", "outcome": ""}
  ]})";

TEST(Ask, Limits) {
  const EngineModel& model = reader_model();
  // 2001 characters is one over the 2000-character limit, so this fails before any token is read.
  EXPECT_EQ(member(ask(model, std::string(2001, 'a')), "message"), R"("The question is longer than 2000 characters.")");
  std::string tokens;
  // 1000 copies of "a " make exactly 2000 characters, which passes the length check, so the
  // question fails on its number of tokens instead.
  for (int k = 0; k < 1000; ++k) tokens += "a ";
  EXPECT_EQ(member(ask(model, tokens), "message"), R"("The question is too long to read.")");
  // A question of white space only gets the error reply with a hint, not the no-match message.
  EXPECT_EQ(asked(model, " \t "),
            R"({"outcome":"UNRECOGNIZED_FORMAT","capability":null,"inputs":{},"target":null,)"
            R"("message":"Type a question, e.g. one of the documented examples."})");
  // Punctuation alone, a question word without a subject, and an unknown word all get the same
  // no-match message; the streamed text names the case that failed.
  for (const char* nothing : {"?!", "what is it", "zzqx"}) {
    EXPECT_EQ(member(ask(model, nothing), "message"),
              R"("No capability of this model matches these words. Search the capabilities or use one of the )"
              R"(documented examples.")")
        << nothing;
  }
}

TEST(Ask, DocumentedQuestions) {
  const EngineModel& model = fixture_model(kFormsPack);
  // Two forms of one capability reading the same value: one form reading,
  // its target chosen from the question.
  const JsonValue agree = ask(model, "What is half of 5?");
  EXPECT_EQ(member(agree, "reading"), R"("form")");
  // The request's target is null, yet the reply's target is "half": the matched form states no
  // target, and it is chosen from the question's words.
  EXPECT_EQ(member(agree, "request"), R"({"key":"halve","inputs":{"x":5.0},"target":null})");
  EXPECT_EQ(member(agree, "target"), R"("half")");
  EXPECT_EQ(member(agree, "outcome"), R"("SOLVED")");
  // The same capability reading 6 as Int and as Float: ambiguous.
  EXPECT_EQ(asked(model, "Halve 7."),
            R"({"outcome":"AMBIGUOUS","capability":null,"inputs":{},"target":null,"message":"This question matches )"
            R"(documented questions of different capabilities, or reads its values differently: choose one.",)"
            R"("alternatives":[{"capability":"halve","name":"Half of a number"}],"reading":"form"})");
  // Keyless: the form's outcome; two outcomes: ambiguous without alternatives.
  EXPECT_EQ(asked(model, "What is half of nothing?"),
            R"({"outcome":"NEEDS_INPUT","capability":null,"inputs":{},"target":null,"message":"This documented )"
            R"(question is not answered by the package: see the capability's guide for what it computes.",)"
            R"("reading":"form"})");
  // A form whose stated outcome is the empty text answers as UNRECOGNIZED_FORMAT.
  EXPECT_EQ(member(ask(model, "What is half of a cloud?"), "outcome"), R"("UNRECOGNIZED_FORMAT")");
  // The lower-case question without "?" still matches both "everything" forms. They state
  // OUT_OF_SCOPE and INVALID_INPUT, and since neither has a key the AMBIGUOUS reply lists no
  // alternatives.
  const JsonValue two = ask(model, "what is half of everything");
  EXPECT_EQ(member(two, "outcome"), R"("AMBIGUOUS")");
  EXPECT_EQ(member(two, "alternatives"), "[]");
}

TEST(Ask, DirectionWords) {
  const EngineModel& model = reader_model();
  const std::string counter = "the word 'clockwise' changes the meaning in a way this reader does not read";
  // The doubt for "counter-clockwise" names its part 'clockwise'. find() is used because other
  // doubts may sit around it in the message.
  const JsonValue turned = ask(model, "What is the area of a circle with r = 5, counter-clockwise?");
  EXPECT_NE(member(turned, "message").find(counter), std::string::npos) << json_write(turned);
  EXPECT_EQ(member(turned, "outcome"), R"("NEEDS_INPUT")");
  // In one question "never" is doubted while "without" is not.
  const JsonValue never = ask(model, "What is the area of a circle with r = 5, never without it?");
  EXPECT_NE(member(never, "message").find("the word 'never'"), std::string::npos);
  EXPECT_EQ(member(never, "message").find("the word 'without'"), std::string::npos);
  // The contraction "can't" is reported without its apostrophe, as 'cant'.
  EXPECT_NE(member(ask(model, "What is the area of a circle with r = 5? I can't say."), "message").find("'cant'"),
            std::string::npos);
  // Without one, the same question is answered.
  EXPECT_EQ(member(ask(model, "What is the area of a circle with r = 5?"), "outcome"), R"("SOLVED")");
}

// Inputs are fixed per key: halve gets x = 4, circle_area and circle_rim get r = 1, and any other
// key gets none. An incomplete reading always needs "r", whatever its key.
Reading scored(std::string key, float score, bool complete, std::optional<std::string> target = std::nullopt) {
  Reading r;
  r.capability = std::move(key);
  r.score = score;
  r.target = std::move(target);
  if (r.capability == "halve") r.inputs = {{"x", InputValue{4.0}}};
  if (r.capability == "circle_area" || r.capability == "circle_rim") r.inputs = {{"r", InputValue{1.0}}};
  if (!complete) r.needs = {"r"};
  return r;
}

// The readings are passed in the order given, so each test controls which one comes first.
JsonValue choose(std::vector<Reading> readings) {
  const auto index = reader_index(reader_model());
  return reply_for_readings(reader_model(), *index, readings, {}, {});
}

TEST(Ask, ChoiceBetweenReadings) {
  // The best incomplete at 10, the first complete at 7: 7 × 1.5 > 10, answered.
  const JsonValue near = choose({scored("circle_rim", 10, false), scored("halve", 7, true)});
  EXPECT_EQ(member(near, "capability"), R"("halve")");
  EXPECT_EQ(member(near, "outcome"), R"("SOLVED")");
  // At 6 (9 <= 10): ambiguous, built on the best with the complete one as
  // the only alternative.
  EXPECT_EQ(json_write(choose({scored("circle_rim", 10, false), scored("halve", 6, true)})),
            R"({"capability":"circle_rim","name":"Circle rim","kind":"procedure","inputs":{"r":1.0},"target":null,)"
            R"("request":{"key":"circle_rim","inputs":{"r":1.0},"target":null},"reading":"reader",)"
            R"("alternatives":[{"capability":"halve","name":"Half of a number"}],"outcome":"AMBIGUOUS","needs":["r"],)"
            R"("message":"This could be Circle rim or Half of a number: choose one."})");
  // Complete at 10 and 8.4 (8.4 × 1.2 >= 10): several capabilities, no answer.
  EXPECT_EQ(json_write(choose({scored("halve", 10, true), scored("circle_area", 8.4f, true)})),
            R"({"capability":"halve","name":"Half of a number","kind":"procedure","inputs":{"x":4.0},"target":null,)"
            R"("request":{"key":"halve","inputs":{"x":4.0},"target":null},"reading":"reader",)"
            R"("alternatives":[{"capability":"circle_area","name":"Circle area"}],"outcome":"AMBIGUOUS",)"
            R"("message":"This question can be read by several capabilities (halve, circle_area): choose one."})");
  // At 8.3 only with the same target (2 × 8.3 >= 10), by symbol or by the
  // asked words of the targets' meanings.
  EXPECT_EQ(member(choose({scored("halve", 10, true), scored("circle_area", 8.3f, true)}), "outcome"),
            R"("SOLVED")");
  // Both readings target "t", so the ratio 2 applies: 8.3 × 2 = 16.6 >= 10, and the reply is
  // AMBIGUOUS.
  EXPECT_EQ(member(choose({scored("halve", 10, true, "t"), scored("circle_area", 8.3f, true, "t")}), "outcome"),
            R"("AMBIGUOUS")");
  // The targets "area" and "rim" differ and no asked word joins them, so only the 1.2 ratio
  // counts, and 9.96 < 10 is answered.
  EXPECT_EQ(member(choose({scored("circle_area", 10, true, "area"), scored("circle_rim", 8.3f, true, "rim")}),
                   "outcome"),
            R"("SOLVED")");
  // Same key and same target, but 4.9 × 2 = 9.8 < 10, so the best reading is answered.
  EXPECT_EQ(member(choose({scored("circle_area", 10, true, "area"), scored("circle_area", 4.9f, true, "area")}),
                   "outcome"),
            R"("SOLVED")");
  // No complete reading: the best one, the later other keys as alternatives.
  EXPECT_EQ(member(choose({scored("halve", 10, false), scored("halve", 9, false), scored("circle_rim", 8, false)}),
                   "alternatives"),
            R"([{"capability":"circle_rim","name":"Circle rim"}])");
}

TEST(Ask, TargetWordsAndOrder) {
  const EngineModel& model = reader_model();
  // The words come from the target output's symbol or meaning: tank's inner_area gives three
  // words. A target that is not an output of the capability, or no target at all, gives nullopt.
  EXPECT_EQ(target_words(model.procedures, scored("circle_area", 1, true, "area")),
            (std::optional<std::vector<std::string>>({"area"})));
  EXPECT_EQ(target_words(model.procedures, scored("tank", 1, true, "inner_area")),
            (std::optional<std::vector<std::string>>({"inner", "surface", "area"})));
  EXPECT_EQ(target_words(model.procedures, scored("circle_area", 1, true, "rim")), std::nullopt);
  EXPECT_EQ(target_words(model.procedures, scored("circle_area", 1, true)), std::nullopt);
  std::vector<Reading> readings = {scored("b", 1, true), scored("c", 2, true), scored("a", 1, true),
                                   scored("a", 1, false)};
  // The higher score comes first. At equal score the keys sort a before b, even though b+ is
  // complete and a- is not.
  sort_readings(readings);
  std::string order;
  for (const Reading& r : readings) order += r.capability + (r.complete() ? "+" : "-") + " ";
  EXPECT_EQ(order, "c+ a+ a- b+ ");
}

TEST(Ask, OutOfScopeWhenNoProcedureReads) {
  // Only the relation reaches the words, and no label names the asked
  // quantity: the relation reader's note says so.
  const EngineModel& model = fixture_model(search_test::kFixturePack);
  // Only the relation ohm_law reaches "Ohm's law voltage", and no label names the asked quantity.
  // The reply is OUT_OF_SCOPE, yet it lists the relation as an alternative.
  EXPECT_EQ(asked(model, "Ohm's law voltage"),
            R"({"outcome":"OUT_OF_SCOPE","capability":null,"inputs":{},"target":null,"message":"No capability of )"
            R"(this model reads this question (the asked quantity is not named). Search the capabilities, or use )"
            R"(a documented example.",)"
            R"("alternatives":[{"capability":"ohm_law","name":"Ohm's law"}]})");
}

// Eleven procedures that one word reaches equally.
std::string gadget_pack() {
  std::string pack = R"({"kinds": {}, "relations": [], "procedures": [)";
  // k runs from 0 to 10, so 'a' + k gives the keys gadget_a to gadget_k. All eleven share the name
  // "Gadget" and one output y.
  for (int k = 0; k < 11; ++k) {
    if (k > 0) pack += ",";
    pack += R"({"key": "gadget_)" + std::string(1, static_cast<char>('a' + k)) +
            R"(", "name": "Gadget", "inputs": [], "outputs": [{"symbol": "y", "meaning": "y", "expr": {"n": 1}}]})";
  }
  return pack + "]}";
}

// Sets MD_ASK_DEBUG for the object's lifetime, overwriting any earlier value, and unsets it on
// destruction, so later tests run without it.
class AskDebug {
 public:
  explicit AskDebug(const char* value) { setenv("MD_ASK_DEBUG", value, 1); }
  ~AskDebug() { unsetenv("MD_ASK_DEBUG"); }
};

std::string debug_output(const char* value, const EngineModel& model, std::string_view question) {
  AskDebug debug(value);
  // Capture starts while the variable is set and ends before the destructor unsets it, so only
  // this ask's debug lines are returned.
  testing::internal::CaptureStderr();
  (void)ask(model, question);
  return testing::internal::GetCapturedStderr();
}

TEST(Ask, DebugLines) {
  const std::string pack = gadget_pack();
  const EngineModel& model = fixture_model(pack);
  const std::string lines = debug_output("1", model, "gadget");
  // Eleven procedures match "gadget", but the output holds eight newline-ended lines.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 8) << lines;
  // Each line pads the key to a fixed width, prints the score with three decimals, and writes the
  // target as Some("y") or None.
  EXPECT_EQ(lines.substr(0, lines.find('\n')),
            "gadget_a                                 score   6.773 complete true needs [] unread 0 doubt [] "
            "target Some(\"y\")");
  // Only the exact value "1" turns the lines on: "1 " with a trailing space, or "true", prints
  // nothing.
  EXPECT_EQ(debug_output("1 ", model, "gadget"), "");
  EXPECT_EQ(debug_output("true", model, "gadget"), "");
}

TEST(Ask, DebugTextsEscapeControlCharacters) {
  Reading r;
  r.capability = "k";
  r.needs = {"a\"b\\c", "\x1b[2J", "\x7f", "\xc2\x85", "\xc3\xa9"};
  EXPECT_EQ(reading_debug_line(r),
            "k                                        score   0.000 complete false needs [\"a\\\"b\\\\c\", "
            "\"\\u{1b}[2J\", \"\\u{7f}\", \"\\u{85}\", \"\xc3\xa9\"] unread 0 doubt [] target None");
}

}  // namespace
}  // namespace merido
