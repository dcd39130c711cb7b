/*
 * Checks how figures for an answer are planned: which outputs a figure aims at, the category
 * output, the one-line answer text, the sentence listing the inputs, and whole plan_figures runs.
 * The table tests pass OutputEntry lists straight to the planner functions. The Plans fixture
 * solves the "line" fixture capability through a fake dispatcher and a fake clock, then checks the
 * figures' titles, slugs and captions. Dispatcher call counts show how many solves a plan spends,
 * so changes to sampling or caching surface here.
 */
#include "engine/figures/figures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/figures/figure_labels.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

using namespace figure_test;

// Builds an output from JSON text; OutputEntry takes the unit second and the description third,
// which stays empty here.
OutputEntry output(std::string name, std::string value_json, std::string unit = "") {
  return OutputEntry{std::move(name), std::move(unit), "", json(value_json)};
}

// Companions share the target's unit and lie within a factor of 30 of it: with a = 1 m, b = 30 m
// joins, c = 31 m does not, and d in seconds never can. A unit of "1" counts as none, and a text
// target falls back to the first number. Lists of three and six give at most four entries, and a
// list of seven gives none.
TEST(Planner, TargetRefs) {
  using Refs = std::vector<OutputRef>;
  const auto whole = [](const char* name) { return OutputRef::whole(name); };
  const struct {
    const char* what;
    std::vector<OutputEntry> outputs;
    std::string target;
    Refs want;
  } rows[] = {
      {"companions of one unit within a factor of 30",
       {output("a", "1", "m"), output("b", "30", "m"), output("c", "31", "m"), output("d", "2", "s")}, "a",
       {whole("a"), whole("b")}},
      {"at most two companions",
       {output("a", "1", "m"), output("b", "2", "m"), output("c", "3", "m"), output("e", "4", "m")}, "a",
       {whole("a"), whole("b"), whole("c")}},
      {"a target of 0 has none", {output("a", "0", "m"), output("b", "1", "m")}, "a", {whole("a")}},
      {"a target without unit has none", {output("a", "1", "1"), output("b", "1", "1")}, "a", {whole("a")}},
      {"a target that is no number: the first number",
       {output("kind", "\"acute\""), output("area", "6")}, "kind", {whole("area")}},
      {"no number: the entries of a short list",
       {output("t", "\"x\""), output("v", "[1, 2, 3]")}, "t",
       {OutputRef::entry("v", 0), OutputRef::entry("v", 1), OutputRef::entry("v", 2)}},
      {"at most four entries", {output("v", "[1, 2, 3, 4, 5, 6]")}, "", 
       {OutputRef::entry("v", 0), OutputRef::entry("v", 1), OutputRef::entry("v", 2), OutputRef::entry("v", 3)}},
      {"a list of 7 is too long", {output("v", "[1, 2, 3, 4, 5, 6, 7]")}, "", {}},
      {"the target's list first", {output("a", "[1]"), output("b", "[2, 3]")}, "b",
       {OutputRef::entry("b", 0), OutputRef::entry("b", 1)}},
  };
  // The row's description is printed when its check fails, naming the case.
  for (const auto& row : rows) EXPECT_EQ(plan_target_refs(row.outputs, row.target), row.want) << row.what;
}

// The output named exactly "kind" wins over "kind_exact" and "formula" even though it comes last;
// a lone number gives no category output.
TEST(Planner, CategoryAndAnswerText) {
  EXPECT_EQ(plan_category_output({output("a", "1"), output("kind_exact", "\"x\""), output("formula", "\"y\""),
                                  output("kind", "\"z\"")}),
            "kind");
  EXPECT_FALSE(plan_category_output({output("a", "1")}));

  const struct {
    const char* what;
    std::vector<OutputEntry> outputs;
    std::string target;
    std::string want;
  } rows[] = {
      {"a number with room for one more", {output("area", "6", "m^2"), output("p", "12", "m")}, "area",
       "area = 6 m^2;  p = 12 m"},
      {"only one more", {output("a", "1"), output("b", "2"), output("c", "3")}, "a", "a = 1;  b = 2"},
      {"a text takes the first number after it",
       {output("kind", "\"acute\""), output("t", "\"x\""), output("area", "6")}, "kind", "kind = acute;  area = 6"},
      {"no room when the main summary is long",
       {output("a", "123456.789"), output("b", "\"" + std::string(40, 'b') + "\"")}, "a", "a = 1.235e+05"},
  };
  // The refs come from plan_target_refs, so each row checks both functions together. The text is
  // "name = value unit" for the target and at most one more output, joined by a semicolon and two
  // spaces; 123456.789 prints as 1.235e+05.
  for (const auto& row : rows) {
    EXPECT_EQ(plan_answer_text(row.outputs, row.target, plan_target_refs(row.outputs, row.target)), row.want)
        << row.what;
  }
  // A text and a number too long together: the number first, and everything
  // cut to 64 characters.
  const std::vector<OutputEntry> long_text = {output("kind", "\"" + std::string(48, 'k') + "\""),
                                              output("n", "12345")};
  // Trace: "n = 1.234e+04" (13) plus ";  " (3) plus "kind = " (7) is 23 characters, 38 k's bring
  // it to 61, and "..." ends it at exactly 64.
  const std::string text = plan_answer_text(long_text, "kind", plan_target_refs(long_text, "kind"));
  EXPECT_EQ(text, "n = 1.234e+04;  kind = " + std::string(38, 'k') + "...");
  EXPECT_EQ(text.size(), 64u);
}

// No inputs give an empty sentence. Otherwise it starts with a space so it can follow a caption,
// lists at most eight inputs, shows a list as "(list)" and cuts a 29-character text to 25 plus
// "...".
TEST(Planner, InputsSentence) {
  EXPECT_EQ(plan_inputs_sentence({}), "");
  std::vector<RequestInput> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(text_input("i" + std::to_string(i), std::to_string(i)));
  EXPECT_EQ(plan_inputs_sentence(ten), " Your inputs: i0 = 0, i1 = 1, i2 = 2, i3 = 3, i4 = 4, i5 = 5, i6 = 6, i7 = 7.");
  const std::vector<RequestInput> mixed = {{"v", InputValue{json("[1, 2]")}}, text_input("t", std::string(29, 't')),
                                           {"n", InputValue{2.5}}};
  EXPECT_EQ(plan_inputs_sentence(mixed),
            " Your inputs: v = (list), t = " + std::string(25, 't') + "..., n = 2.5.");
}

// Every test starts with the fake clock at 1,000,000, and plan() passes fake_clock, so results
// never depend on the wall clock.
class Plans : public ::testing::Test {
 protected:
  void SetUp() override { fake_now() = 1'000'000; }
  std::vector<Figure> plan(const std::string& key, const std::vector<RequestInput>& inputs,
                           std::optional<std::uint64_t> budget = std::nullopt, const CachedAnswer* cached = nullptr) {
    return plan_figures(model, key, inputs, std::nullopt, budget, std::nullopt, cached, fake_clock);
  }
  EngineModel model = figure_model();
};

// A refused solve gives no figures, and so does a solve with no outputs. A cached internal-error
// answer is not reused: it costs a second dispatcher call.
TEST_F(Plans, NoAnswerNoFigures) {
  reset_dispatcher([](std::string_view, const ProcedureInputs&) { return ProcedureRefused{"no"}; });
  EXPECT_TRUE(plan("line", {text_input("x", "2")}).empty());
  EXPECT_EQ(dispatcher().calls, 1);
  // A cached answer that is not solved is solved again.
  const CachedAnswer failed{internal_error_answer(), 5000};
  EXPECT_TRUE(plan("line", {text_input("x", "2")}, std::nullopt, &failed).empty());
  EXPECT_EQ(dispatcher().calls, 2);
  // An answer without outputs.
  reset_dispatcher([](std::string_view, const ProcedureInputs&) { return computed({}); });
  EXPECT_TRUE(plan("line", {text_input("x", "2")}).empty());
}

// A budget of 0 leaves only the first solve, so the one figure is the side-by-side view, slug
// "line-live-1"; the default budget puts a 41-sample sweep first.
TEST_F(Plans, BudgetZeroDrawsNoSweep) {
  reset_dispatcher();
  const std::vector<Figure> figures = plan("line", {text_input("x", "2")}, 0);
  EXPECT_EQ(dispatcher().calls, 1);  // the first solve only
  ASSERT_EQ(figures.size(), 1u);      // the values side by side
  EXPECT_EQ(figures[0].slug, "line-live-1");
  EXPECT_EQ(figures[0].title, "The computed values side by side");
  EXPECT_TRUE(figures[0].caption.ends_with(" Your inputs: x = 2."));

  // With plenty of samples the sweep comes first.
  reset_dispatcher();
  const std::vector<Figure> swept = plan("line", {text_input("x", "2")});
  ASSERT_GE(swept.size(), 1u);
  EXPECT_EQ(swept[0].title, "The y value as the x value varies");
  EXPECT_NE(swept[0].caption.find("(41 solutions)"), std::string::npos) << swept[0].caption;
}

// Root, table and map outputs all qualify, but only the first two special views follow the sweep,
// and the slugs number the figures from 1 in order.
TEST_F(Plans, AtMostTwoSpecialViewsAndFourFigures) {
  // Complex roots, a table and a map all apply: only the first two special
  // views are pushed, after the sweep.
  reset_dispatcher([](std::string_view, const ProcedureInputs& in) {
    const double x = number_of(in, "x", 1);
    return computed({{"y", num(x)},
                     {"root", json(R"({"re": 1, "im": 2})")},
                     {"table", json("[[1, 2], [3, 4]]")},
                     {"map", json(R"({"a": 1, "b": 2})")}});
  });
  const std::vector<Figure> figures = plan("line", {text_input("x", "2"), text_input("n", "3")});
  // The sweep and two views; the map's bars would be a fourth, and three
  // figures leave no room for a further sweep.
  ASSERT_EQ(figures.size(), 3u);
  EXPECT_EQ(figures[0].title, "The y value as the x value varies");
  EXPECT_EQ(figures[1].title, "The roots in the complex plane as x varies");
  EXPECT_EQ(figures[2].title, "The computed table (2 x 2)");
  for (std::size_t i = 0; i < figures.size(); ++i) EXPECT_EQ(figures[i].slug, "line-live-" + std::to_string(i + 1));
}

// The cached answer comes from the default dispatcher, which gives y = 4 at x = 2. The later y =
// 3x dispatcher shows whether a figure re-solved the request or reused the cache.
TEST_F(Plans, ACachedAnswerIsNotSolvedAgain) {
  reset_dispatcher();
  const std::vector<RequestInput> inputs = {text_input("x", "2")};
  const CachedAnswer cached{solve(model, "line", inputs, std::nullopt), 3000};
  // From here the dispatcher computes y = 3x: a solve of the request again
  // would show y = 6, the kept answer shows y = 4.
  reset_dispatcher([](std::string_view, const ProcedureInputs& in) {
    const double x = number_of(in, "x", 1.0);
    return computed({{"y", num(3 * x)}, {"z", num(x)}});
  });
  const std::vector<Figure> figures = plan("line", inputs, 0, &cached);
  // A budget of 0 allows one sample, and the kept answer leaves it to the
  // sweep: one call, away from the request's own x.
  ASSERT_EQ(dispatcher().seen.size(), 1u);
  EXPECT_NE(number_of(dispatcher().seen[0], "x", 2.0), 2.0);
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_EQ(figures[0].title, "The computed values side by side");
  EXPECT_NE(figures[0].caption.find("y (the y value) = 4;"), std::string::npos) << figures[0].caption;
}

}  // namespace
}  // namespace merido
