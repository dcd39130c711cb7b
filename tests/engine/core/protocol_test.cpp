#include "engine/core/protocol.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/messages.hpp"
#include "engine/runtime/py.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

bool same_input(const InputValue& a, const InputValue& b) {
  if (a.value.index() != b.value.index()) return false;
  if (const auto* x = std::get_if<double>(&a.value)) {
    const double y = std::get<double>(b.value);
    return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(y) || (std::isnan(*x) && std::isnan(y));
  }
  return a.value == b.value;
}

// The request as the JSON tree reads it, or nothing when the text is not JSON.
std::optional<EngineRequest> tree_read(std::string_view text) {
  auto parsed = json_parse(text);
  if (parsed.is_error()) return std::nullopt;
  return read_engine_request(parsed.value());
}

// A request for circle_measures with one input "1" per name, in order.
std::string request_with_names(const std::vector<std::string>& names) {
  std::string text = R"({"key":"circle_measures","inputs":{)";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ',';
    text += '"' + names[i] + R"(":"1")";
  }
  return text + "}}";
}

// "n0", "n1", ... "n{count-1}", then the `repeated` names again.
std::vector<std::string> numbered_names(std::size_t count, std::vector<std::size_t> repeated = {}) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back("n" + std::to_string(i));
  for (const std::size_t r : repeated) names.push_back("n" + std::to_string(r));
  return names;
}

// Whatever the direct reader takes it reads as the tree does, and every text
// it leaves goes to the tree: valid JSON of other shapes, escapes, non-ASCII,
// repeated members and texts that are not JSON at all. Repeated input names
// are found among few names and among many (past the first 16 they are
// hashed), wherever the repeat stands.
TEST(Protocol, CommonRequestsReadAsTheTreeReadsThem) {
  struct Case {
    std::string_view text;
    bool direct;  // whether the direct reader takes it
  };
  const std::string names_16 = request_with_names(numbered_names(16));
  const std::string names_40 = request_with_names(numbered_names(40));
  const std::string repeat_at_17 = request_with_names(numbered_names(16, {0}));
  const std::string repeat_late_of_early = request_with_names(numbered_names(40, {3}));
  const std::string repeat_late_of_late = request_with_names(numbered_names(40, {30}));
  const std::vector<Case> cases = {
      {names_16, true},
      {names_40, true},
      {repeat_at_17, false},
      {repeat_late_of_early, false},
      {repeat_late_of_late, false},
      {R"({"key":"circle_measures","inputs":{"radius":"3"},"target":null})", true},
      {" {\t\"key\" : \"triangle_classify\" ,\r\n \"inputs\" : { \"a\" : 3, \"b\" : \"4\", \"c\" : 5.5 } } ", true},
      {R"({"inputs":{"n":-0,"m":1E2,"big":12345678901234567890,"huge":1e400,"tiny":-2.5e-3},"key":"k"})", true},
      {R"({"key":"ohm","inputs":{},"target":"R"})", true},
      {R"({"target":"R"})", true},
      {"{}", true},
      {R"({"key":"a b ~ {}[],:"})", true},
      // Left to the tree.
      {R"({"key":"x","key":"circle_measures"})", false},
      {R"({"key":"k","inputs":{"r":"1","r":"2"}})", false},
      {R"({"key":"k","target":null,"target":"V"})", false},
      {R"({"key":"k","inputs":{"r":"1"},"inputs":{"s":"2"}})", false},
      {R"({"key":"k","inputs":[["r","1"]]})", false},
      {R"({"key":"k","inputs":{"p":[1,2]}})", false},
      {R"({"key":"k","inputs":{"p":true}})", false},
      {R"({"key":"k","inputs":{"p":null}})", false},
      {R"({"key":5})", false},
      {R"({"key":"k","target":7})", false},
      {R"({"key":"k","note":"x"})", false},
      {R"({"key":"rad\u0069us"})", false},
      {"{\"key\":\"caf\xC3\xA9\"}", false},
      {"{\"key\":\"\x80\"}", false},
      {R"({"key":"k","inputs":{"r":01}})", false},
      {R"({"key":"k","inputs":{"r":+1}})", false},
      {R"({"key":"k","inputs":{"r":.5}})", false},
      {R"({"key":"k","inputs":{"r":1.}})", false},
      {R"({"key":"k","inputs":{"r":1-2}})", false},
      {R"({"key":"k"} x)", false},
      {R"({"key":"k",})", false},
      {R"({"key":"k")", false},
      {R"({"key":"k","target":nul})", false},
      {"[]", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<EngineRequest> taken = read_common_request(c.text);
    EXPECT_EQ(taken.has_value(), c.direct);
    if (!taken) continue;
    const EngineRequest& direct = *taken;
    const std::optional<EngineRequest> tree = tree_read(c.text);
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(direct.key, tree->key);
    EXPECT_EQ(direct.target, tree->target);
    ASSERT_EQ(direct.inputs.size(), tree->inputs.size());
    for (std::size_t i = 0; i < direct.inputs.size(); ++i) {
      EXPECT_EQ(direct.inputs[i].name, tree->inputs[i].name);
      EXPECT_TRUE(same_input(direct.inputs[i].value, tree->inputs[i].value)) << direct.inputs[i].name;
    }
  }
}

// End to end the reply is the one of the tree's request, also where the
// direct reader steps aside.
TEST(Protocol, RequestTextRepliesAsTheTreePath) {
  const EngineModel& model = geometry_model();
  for (std::string_view text : {
           R"({"key":"circle_measures","inputs":{"radius":"3"},"target":null})",
           R"({"key":"circle_measures","inputs":{"radius":2.5}})",
           R"({"key":"circle_measures","inputs":{"radius":"-1"}})",
           R"({"key":"circle_measures","inputs":{}})",
           R"({"key":"circle_measures","inputs":{"radius":"1","radius":"2"}})",
           R"({"key":"triangle_classify","inputs":[["a","3"],["b","4"],["c","5"]]})",
           R"({"key":"nope","inputs":{"x":"1"}})",
           R"({"key":"circle_measures","inputs":{"radius":"3"}} trailing)",
       }) {
    SCOPED_TRACE(text);
    auto parsed = json_parse(text);
    const std::string want = parsed.is_error() ? unrecognized_request_reply(parsed.error().text)
                                               : write_reply(solve_engine_request(model, parsed.value()));
    EXPECT_EQ(answer_request_text(model, text), want);
    std::string buffer = "earlier\n";
    append_request_reply(buffer, model, text);
    EXPECT_EQ(buffer, "earlier\n" + want);
  }
}

// The work of a request comes back with its reply: the runtime's steps of its
// solve, the same as the solve's own answer carries; nothing for a text that
// is not solved.
TEST(Protocol, RequestReplyGivesTheWorkOfItsSolve) {
  const EngineModel& model = geometry_model();
  const std::string_view text = R"({"key":"convex_hull","inputs":{"points":"0 0, 2 0, 1 1, 0 2"}})";
  const Answer direct = solve_engine_request(model, MUST(json_parse(text)));
  ASSERT_EQ(direct.outcome, Outcome::Solved);
  ASSERT_GT(direct.work, 0u);
  std::string buffer;
  const std::uint64_t before = work_count();
  EXPECT_EQ(append_request_reply(buffer, model, text), direct.work);
  EXPECT_EQ(work_count() - before, direct.work);
  EXPECT_EQ(append_request_reply(buffer, model, "not a request"), 0u);
}

// An answer whose reply cannot be written (here an output text that is not
// UTF-8, from the fixture model's dispatcher) is answered as the internal
// error, with its message, on every reply path; its work is still the solve's.
TEST(Protocol, AnAnswerThatCannotBeWrittenRepliesTheInternalError) {
  const EngineModel model = figure_test::figure_model();
  figure_test::reset_dispatcher([](std::string_view, const ProcedureInputs&) {
    return figure_test::computed({{"y", JsonValue::string("\xff\xfe")}, {"z", figure_test::num(1)}});
  });
  const std::string want = std::string(R"({"outcome":"INTERNAL_ERROR","message":")") +
                           std::string(msg::internal_error) + R"(","value":null,"unit":null})";
  for (std::string_view text : {R"({"key":"line","inputs":{"x":"3"}})", R"({"key":"line","inputs":[["x","3"]]})"}) {
    SCOPED_TRACE(text);
    const Answer answer = solve_engine_request(model, MUST(json_parse(text)));
    ASSERT_EQ(answer.outcome, Outcome::Solved);
    EXPECT_EQ(write_reply(answer), want);
    EXPECT_EQ(answer_request_text(model, text), want);
    std::string buffer = "earlier\n";
    EXPECT_EQ(append_request_reply(buffer, model, text), answer.work);
    EXPECT_EQ(buffer, "earlier\n" + want);
  }
  // A writable answer of the same capability is its own reply.
  figure_test::reset_dispatcher();
  const std::string solved = answer_request_text(model, R"({"key":"line","inputs":{"x":"3"}})");
  EXPECT_EQ(solved.rfind(R"({"outcome":"SOLVED",)", 0), 0u) << solved;
}

}  // namespace
}  // namespace merido
