/*
 * Tests read_question, which trims a question, asks a reader for a JSON reply and, when needed, a
 * search for hits, then returns either a QuestionRead (the read capability's row, inputs, target,
 * outcome, needs, alternatives and whether it was answered) or a QuestionNotRead (a message and
 * rows to offer instead). Fixture puts two recording closures into QuestionServices, so each test
 * checks both the result and which service was called, with what text and limit. read_input is
 * tested on its own for how a JSON value becomes the form's value and unit texts.
 */
#include "desktop/search/question_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/data/catalogue.hpp"

namespace merido {
namespace {

// A parse failure fails the current test but still returns a default JsonValue, so the other cases
// in a loop keep running.
JsonValue json(std::string_view text) {
  auto parsed = json_parse(text);
  EXPECT_FALSE(parsed.is_error()) << text;
  return parsed.is_error() ? JsonValue() : parsed.value();
}

// Stand-ins for the reader and the search: fixed answers, and what they were
// asked.
struct Fixture {
  // An empty object and an empty list by default, so each test sets only the text its case needs.
  std::string reply = "{}";
  std::string hits = "[]";
  std::vector<std::string> questions;
  std::vector<std::pair<std::string, std::size_t>> searches;
  // Each Fixture owns a new cache, so no search result carries over from one case to the next.
  SearchCache cache;

  // Both closures capture this, so the Fixture must outlive the call; they only record what they
  // were asked and return the fixed texts.
  QuestionResult read(std::string_view question) {
    QuestionServices services;
    services.ask = [this](std::string_view q) {
      questions.emplace_back(q);
      return json(reply);
    };
    services.search = [this](std::string_view text, std::size_t limit) {
      searches.emplace_back(std::string(text), limit);
      return hits;
    };
    services.cache = &cache;
    return read_question(question, services);
  }
};

std::vector<std::string> keys_of(const std::vector<SearchRow>& rows) {
  std::vector<std::string> keys;
  for (const SearchRow& row : rows) keys.push_back(row.key);
  return keys;
}

// Builds a JSON list of {"capability":key,"name":"N key"} objects; the comma is added only once
// the text holds more than "[", so {"a","b"} gives [{"capability":"a","name":"N
// a"},{"capability":"b","name":"N b"}].
std::string alternatives_of(std::initializer_list<const char*> keys) {
  std::string list = "[";
  for (const char* key : keys) {
    list += std::string(list.size() > 1 ? "," : "") + R"({"capability":")" + key + R"(","name":"N )" + key + "\"}";
  }
  return list + "]";
}

TEST(QuestionView, ABlankQuestionIsAnsweredWithoutTheReader) {
  // Besides ASCII blanks, the cases include a no-break space and an ideographic space, so Unicode
  // white space must count as blank too.
  for (const char* blank : {"", "   ", "\t\n", "\u00a0\u3000"}) {
    Fixture f;
    const QuestionResult result = f.read(blank);
    const auto* not_read = std::get_if<QuestionNotRead>(&result);
    ASSERT_NE(not_read, nullptr) << "[" << blank << "]";
    EXPECT_EQ(not_read->message, "Type a question, e.g. one of the worked examples.");
    EXPECT_TRUE(not_read->rows.empty());
    // Neither service is called: a blank question is settled before the reader or the search is
    // used.
    EXPECT_TRUE(f.questions.empty());
    EXPECT_TRUE(f.searches.empty());
  }
}

TEST(QuestionView, AReadingTakesTheReplysMembers) {
  Fixture f;
  // The needs list holds a number among its texts. The request carries its own inputs and target,
  // so the top-level inputs and target must be ignored.
  f.reply = R"({"capability":"annulus_area","name":"Engine name","outcome":"NEEDS_INPUT","message":"Give inner.",
    "needs":["inner",3,"outer"],"request":{"key":"annulus_area","inputs":{"outer":"5 cm"},"target":"area"},
    "inputs":{"ignored":"1"},"target":"top-level target is not read"})";
  f.hits = R"([{"key":"circle_measures","score":9},{"key":"annulus_area","score":1.5}])";
  const QuestionResult result = f.read("  annulus with outer radius 5 cm ");
  const auto* read = std::get_if<QuestionRead>(&result);
  ASSERT_NE(read, nullptr);
  // The question is trimmed at both ends before it is asked and searched, and a read question is
  // searched with a limit of 20.
  EXPECT_EQ(f.questions, (std::vector<std::string>{"annulus with outer radius 5 cm"}));
  ASSERT_EQ(f.searches.size(), 1u);
  EXPECT_EQ(f.searches[0], (std::pair<std::string, std::size_t>{"annulus with outer radius 5 cm", 20}));
  EXPECT_EQ(read->row.key, "annulus_area");
  // The score comes from the hit with the same key (1.5), not from the first hit (9).
  EXPECT_EQ(read->row.score, 1.5f);
  EXPECT_NE(read->row.title, "Engine name") << "the index titles a capability it lists";
  EXPECT_FALSE(read->row.topic.empty());
  ASSERT_EQ(read->inputs.size(), 1u);
  EXPECT_EQ(read->inputs[0].name, "outer");
  // "5 cm" is split at the blank into value "5" and unit "cm".
  EXPECT_EQ(read->inputs[0].value, "5");
  EXPECT_EQ(read->inputs[0].unit, "cm");
  EXPECT_EQ(read->target, "area");
  EXPECT_EQ(read->outcome, StatedOutcome(Outcome::NeedsInput));
  EXPECT_EQ(read->message, "Give inner.");
  // Only text entries are kept, so the number 3 in needs is dropped.
  EXPECT_EQ(read->needs, (std::vector<std::string>{"inner", "outer"}));
  EXPECT_FALSE(read->answered);
}

// answered needs an answer member that is not null, and an outcome other than AMBIGUOUS. The last
// case has no outcome and a plain 0 as answer, and still counts as answered.
TEST(QuestionView, AnsweredOnlyWithANonNullAnswerThatIsNotAmbiguous) {
  const struct {
    const char* members;
    bool answered;
  } cases[] = {
      {R"("outcome":"SOLVED","answer":{"outcome":"SOLVED"})", true},
      {R"("outcome":"AMBIGUOUS","answer":{"outcome":"SOLVED"})", false},
      {R"("outcome":"SOLVED","answer":null)", false},
      {R"("outcome":"SOLVED")", false},
      {R"("answer":0)", true},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.reply = std::string(R"({"capability":"annulus_area",)") + c.members + "}";
    const QuestionResult result = f.read("q");
    const auto* read = std::get_if<QuestionRead>(&result);
    ASSERT_NE(read, nullptr) << c.members;
    EXPECT_EQ(read->answered, c.answered) << c.members;
  }
}

// The read capability and a repeated key are both dropped, leaving only circle_measures. Each
// alternative gets a score of 0.
TEST(QuestionView, AlternativesWithoutTheReadCapabilityOrRepeatsAtMostSix) {
  Fixture f;
  f.reply = R"({"capability":"annulus_area","alternatives":)" +
            alternatives_of({"annulus_area", "circle_measures", "circle_measures"}) + "}";
  const QuestionResult one = f.read("q");
  ASSERT_TRUE(std::holds_alternative<QuestionRead>(one));
  const std::vector<SearchRow>& rows = std::get<QuestionRead>(one).alternatives;
  EXPECT_EQ(keys_of(rows), (std::vector<std::string>{"circle_measures"}));
  EXPECT_EQ(rows[0].score, 0.0f);

  Fixture g;
  // Seven alternatives are cut to the first six, in reply order. The read key "x" is missing from
  // both the hits and the index, so its row gets score 0 and the key itself as title.
  g.reply = R"({"capability":"x","alternatives":)" + alternatives_of({"a", "b", "c", "d", "e", "f", "g"}) + "}";
  const QuestionResult seven = g.read("q");
  EXPECT_EQ(keys_of(std::get<QuestionRead>(seven).alternatives),
            (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(std::get<QuestionRead>(seven).row.score, 0.0f) << "not among the search hits";
  EXPECT_EQ(std::get<QuestionRead>(seven).row.title, "x") << "unknown to the index, no name: the key";
}

// A reply without a capability is not read. An AMBIGUOUS reply with a message keeps that message.
// AMBIGUOUS without a message, or OUT_OF_SCOPE even with one, gets the fixed text. Unlike a read's
// alternatives, repeats are kept here (a, b, a). The list is still cut at six, and any entry whose
// capability is not text is skipped. When there are alternatives, the search is never called.
TEST(QuestionView, NotReadOffersTheAlternativesAndShowsOnlyAnAmbiguousMessage) {
  const std::string not_read = "No model reads this question. Try other words, use a worked example's wording, "
                               "or search on the left.";
  const struct {
    const char* what;
    std::string reply;
    std::string message;
    std::vector<std::string> rows;
  } cases[] = {
      {"ambiguous, its own message", R"({"outcome":"AMBIGUOUS","message":"Which one?","alternatives":)" +
                                         alternatives_of({"a", "b", "a"}) + "}",
       "Which one?", {"a", "b", "a"}},
      {"seven alternatives, six rows", R"({"outcome":"AMBIGUOUS","alternatives":)" +
                                           alternatives_of({"a", "b", "c", "d", "e", "f", "g"}) + "}",
       not_read, {"a", "b", "c", "d", "e", "f"}},
      {"out of scope, the fixed message", R"({"outcome":"OUT_OF_SCOPE","message":"Not geometry.","alternatives":)" +
                                              alternatives_of({"c"}) + "}",
       not_read, {"c"}},
      {"alternatives without capability text skipped",
       R"({"outcome":"AMBIGUOUS","message":"M","alternatives":[{"name":"x"},{"capability":1},{"capability":"k"}]})",
       "M", {"k"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.reply = c.reply;
    const QuestionResult result = f.read("q");
    const auto* nr = std::get_if<QuestionNotRead>(&result);
    ASSERT_NE(nr, nullptr) << c.what;
    EXPECT_EQ(nr->message, c.message) << c.what;
    EXPECT_EQ(keys_of(nr->rows), c.rows) << c.what;
    EXPECT_TRUE(f.searches.empty()) << c.what << ": the alternatives stand in for the search";
  }
}

// A reply that is not an object (a list or null), or an object with no alternatives, falls back to
// the search. The search uses the trimmed question and a limit of 6. The hits come in ascending
// score (h=1 … a=8), so sorting by descending score and keeping six gives a through f.
TEST(QuestionView, NotReadWithoutAlternativesShowsTheFirstSixSearchRows) {
  for (const char* reply : {R"({"outcome":"OUT_OF_SCOPE","message":"no"})", "[1,2]", "null"}) {
    Fixture f;
    f.reply = reply;
    f.hits = R"([{"key":"h","score":1},{"key":"g","score":2},{"key":"f","score":3},{"key":"e","score":4},)"
             R"({"key":"d","score":5},{"key":"c","score":6},{"key":"b","score":7},{"key":"a","score":8}])";
    const QuestionResult result = f.read(" the question ");
    const auto* nr = std::get_if<QuestionNotRead>(&result);
    ASSERT_NE(nr, nullptr) << reply;
    EXPECT_EQ(keys_of(nr->rows), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"})) << reply;
    // rfind at position 0 only checks that the message starts with this sentence.
    EXPECT_EQ(nr->message.rfind("No model reads this question.", 0), 0u) << reply;
    ASSERT_EQ(f.searches.size(), 1u) << reply;
    EXPECT_EQ(f.searches[0], (std::pair<std::string, std::size_t>{"the question", 6})) << reply;
  }
}

// A text is split into value and unit only when its first word is a whole number: optional sign,
// digits with an optional point, and an exponent only if digits follow. "1e m", ". m" and "3kg"
// therefore stay whole in the value. A no-break space also separates. A list of scalars is joined
// with ", ", but a list holding a list, or an object, is printed whole as compact JSON. Null gives
// empty text, and numbers keep their written form ("1.50", "-0").
TEST(QuestionView, InputValuesAndUnits) {
  // Expected texts: the form's value and unit boxes as the reading fills them.
  const struct {
    const char* json;
    const char* value;
    const char* unit;
  } cases[] = {
      {R"("3 kg")", "3", "kg"},
      {R"("-2.5e3 m/s")", "-2.5e3", "m/s"},
      {R"("+.5E-2  m ")", "+.5E-2", "m"},
      {R"("3kg")", "3kg", ""},
      {R"("3 ")", "3", ""},
      {R"("  3\t kg  ")", "3", "kg"},
      {R"("1e m")", "1e m", ""},
      {R"("1e+ m")", "1e+ m", ""},
      {R"(". m")", ". m", ""},
      {R"("- m")", "- m", ""},
      {R"("e5 m")", "e5 m", ""},
      {R"("3\u00a0kg")", "3", "kg"},
      {R"("north")", "north", ""},
      {"[1, 2, 3]", "1, 2, 3", ""},
      {R"([1.50, "a b", true, null])", "1.50, a b, true, null", ""},
      {"[]", "", ""},
      {"[[1, 2]]", "[[1,2]]", ""},
      {R"({"re": 1, "im": -2})", R"({"re":1,"im":-2})", ""},
      {"true", "true", ""},
      {"false", "false", ""},
      {"null", "", ""},
      {"1.50", "1.50", ""},
      {"-0", "-0", ""},
  };
  for (const auto& c : cases) {
    const ReadInput input = read_input("x", json(c.json));
    EXPECT_EQ(input.value, c.value) << c.json;
    EXPECT_EQ(input.unit, c.unit) << c.json;
  }
}

// Inputs come from request.inputs when that is an object, keeping its order (b before a);
// otherwise they come from the reply's inputs object, where non-text values count too. If both
// fail to be objects, there are none. No case gives a request target, so target stays empty.
TEST(QuestionView, InputsFromTheRequestElseFromTheReply) {
  const struct {
    const char* reply;
    std::vector<std::string> names;
  } cases[] = {
      {R"({"capability":"k","request":{"inputs":{"b":"1","a":"2"}},"inputs":{"c":"3"}})", {"b", "a"}},
      {R"({"capability":"k","request":{"key":"k"},"inputs":{"c":"3","d":4}})", {"c", "d"}},
      {R"({"capability":"k","request":{"inputs":[["a","1"]]},"inputs":{"c":"3"}})", {"c"}},
      {R"({"capability":"k","request":"text","inputs":[1]})", {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.reply = c.reply;
    const QuestionResult result = f.read("q");
    std::vector<std::string> names;
    for (const ReadInput& input : std::get<QuestionRead>(result).inputs) names.push_back(input.name);
    EXPECT_EQ(names, c.names) << c.reply;
    EXPECT_FALSE(std::get<QuestionRead>(result).target.has_value()) << c.reply;
  }
}

}  // namespace
}  // namespace merido
