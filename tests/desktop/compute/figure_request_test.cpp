#include "desktop/compute/figure_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/compute/request_runner.hpp"
#include "engine/core/answer.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

using figure_test::json;

const EngineModel& fixture_model() {
  static const EngineModel model = figure_test::figure_model();
  return model;
}

// What the planner was handed, and what it gives back.
struct PlannerCall {
  std::string key;
  std::vector<std::string> input_names;
  std::optional<std::string> target;
  std::optional<std::uint64_t> budget;
  std::optional<double> ms;
  std::optional<std::uint64_t> cached_work;
};

struct FakePlanner {
  std::vector<PlannerCall> calls;
  std::vector<Figure> figures;

  FigurePlanner planner() {
    return [this](const EngineModel&, std::string_view key, const std::vector<RequestInput>& inputs,
                  std::optional<std::string> target, std::optional<std::uint64_t> budget, std::optional<double> ms,
                  const CachedAnswer* cached) {
      PlannerCall call{std::string(key), {}, std::move(target), budget, ms, std::nullopt};
      for (const RequestInput& input : inputs) call.input_names.push_back(input.name);
      if (cached != nullptr) call.cached_work = cached->work;
      calls.push_back(std::move(call));
      return figures;
    };
  }
};

std::vector<FigureImage> images_of(std::string_view request, FakePlanner& fake, bool dark = false,
                                   float scale = 1.0f) {
  return figure_images(&fixture_model, request, dark, scale, fake.planner());
}

TEST(FigureRequest, BudgetAndTimeScaleReadAsTheirOwnKindOfNumber) {
  const struct {
    const char* members;
    std::optional<std::uint64_t> budget;
    std::optional<double> ms;
  } cases[] = {
      {R"("budget":0)", 0, std::nullopt},
      {R"("budget":12)", 12, std::nullopt},
      {R"("budget":-3)", std::nullopt, std::nullopt},
      {R"("budget":2.5)", std::nullopt, std::nullopt},
      {R"("budget":1e3)", std::nullopt, std::nullopt},
      {R"("budget":"5")", std::nullopt, std::nullopt},
      {R"("budget":18446744073709551615)", UINT64_MAX, std::nullopt},
      {R"("budget":18446744073709551616)", std::nullopt, std::nullopt},
      {R"("ms":2.5)", std::nullopt, 2.5},
      {R"("ms":3)", std::nullopt, 3.0},
      {R"("ms":0)", std::nullopt, std::nullopt},
      {R"("ms":-1)", std::nullopt, std::nullopt},
      {R"("ms":1e400)", std::nullopt, std::nullopt},
      {R"("ms":null)", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    FakePlanner fake;
    images_of(std::string(R"({"key":"line","inputs":{},"target":null,)") + c.members + "}", fake);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].budget, c.budget);
    EXPECT_EQ(fake.calls[0].ms, c.ms);
  }
}

TEST(FigureRequest, KeyInputsAndTargetAsTheEngineReadsThem) {
  const struct {
    const char* request;
    const char* key;
    std::vector<std::string> inputs;
    std::optional<std::string> target;
  } cases[] = {
      {R"({"key":"line","inputs":{"x":"1","n":"2"},"target":"y"})", "line", {"x", "n"}, "y"},
      {R"({"key":"line","inputs":[["x","1"],[5,"2"],["n"]],"target":null})", "line", {"x", "", "n"}, std::nullopt},
      {R"({"inputs":7,"target":3})", "", {}, std::nullopt},
      {"[]", "", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    FakePlanner fake;
    images_of(c.request, fake);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].key, c.key);
    EXPECT_EQ(fake.calls[0].input_names, c.inputs);
    EXPECT_EQ(fake.calls[0].target, c.target);
  }
}

TEST(FigureRequest, TextThatIsNotJsonGivesNoFiguresAndNoPlan) {
  FakePlanner fake;
  fake.figures = {{"s", "t", "<svg/>", "c"}};
  EXPECT_TRUE(images_of("{\"key\":", fake).empty());
  EXPECT_TRUE(images_of("", fake).empty());
  EXPECT_TRUE(fake.calls.empty());
}

TEST(FigureRequest, TheSlotIsReusedOnlyForTheSameRequest) {
  const std::string request = R"({"key":"line","inputs":{"x":"3"},"target":null})";
  Answer answer;
  answer.outcome = Outcome::Solved;
  store_thread_answer(request_key(json(request)), answer, 77);
  FakePlanner fake;
  images_of(request, fake);
  // Extra members of the figure request are no part of the request's key.
  images_of(R"({"key":"line","inputs":{"x":"3"},"target":null,"budget":5})", fake);
  images_of(R"({"key":"line","inputs":{"x":"4"},"target":null})", fake);
  images_of(R"({"key":"line","inputs":{"x":"3"},"target":"y"})", fake);
  ASSERT_EQ(fake.calls.size(), 4u);
  EXPECT_EQ(fake.calls[0].cached_work, 77u);
  EXPECT_EQ(fake.calls[1].cached_work, 77u);
  EXPECT_FALSE(fake.calls[2].cached_work.has_value());
  EXPECT_FALSE(fake.calls[3].cached_work.has_value());
  // The slot itself is left as it was.
  EXPECT_TRUE(thread_answer_for(request_key(json(request))).has_value());
  clear_thread_answer();
}

std::string square_document() {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 520 340" width="520" height="340">)"
         R"(<rect x="0" y="0" width="520" height="340" fill="#8a8794"/></svg>)";
}

TEST(FigureRequest, AFigureThatDoesNotRenderKeepsItsTexts) {
  FakePlanner fake;
  fake.figures = {{"line-live-1", "Broken", "<svg", "first caption"},
                  {"line-live-2", "Square", square_document(), "second caption"}};
  const std::vector<FigureImage> images = images_of(R"({"key":"line","inputs":{},"target":null})", fake, true, 2.0f);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].slug, "line-live-1");
  EXPECT_EQ(images[0].title, "Broken");
  EXPECT_EQ(images[0].caption, "first caption");
  EXPECT_EQ(images[0].svg, "<svg");
  EXPECT_EQ(images[0].image, nullptr);
  EXPECT_EQ(images[1].slug, "line-live-2");
  EXPECT_EQ(images[1].svg, square_document());
  ASSERT_NE(images[1].image, nullptr);
  EXPECT_EQ(images[1].image->width, 1040u);
  EXPECT_EQ(images[1].image->height, 680u);
  // Drawn for the dark theme.
  EXPECT_EQ(images[1].image->pixels[0], 0xa1);
}

TEST(FigureRequest, APlannerWithoutFiguresGivesAnEmptyList) {
  FakePlanner fake;
  EXPECT_TRUE(images_of(R"({"key":"line","inputs":{},"target":null})", fake).empty());
  EXPECT_EQ(fake.calls.size(), 1u);
}

TEST(FigureRequest, TheFigureListText) {
  EXPECT_EQ(figure_list_text({}), "[]");
  EXPECT_EQ(figure_list_text({{"s", "t \"q\"", "<svg/>", "c"}}),
            R"([{"slug":"s","title":"t \"q\"","svg":"<svg/>","caption":"c"}])");
  // A text that is not UTF-8 cannot be written: no figures.
  EXPECT_EQ(figure_list_text({{"s", "\xff", "<svg/>", "c"}}), "[]");
  // Without the documents: slug, title and caption, and a document that is
  // not UTF-8 no longer matters.
  EXPECT_EQ(figure_list_text({{"s", "t", "\xff", "c"}}, false), R"([{"slug":"s","title":"t","caption":"c"}])");
}

// The driver's line against the fixture model, on a clock that never moves.
std::string line_reply(std::string_view line, FigureLineOptions options = {}) {
  options.clock = figure_test::fake_clock;
  return figure_line_reply(fixture_model(), line, options);
}

TEST(FigureLine, TheListOfTheRequestsFiguresAsThePlannerGivesThem) {
  figure_test::reset_dispatcher();
  clear_thread_answer();
  const std::string line = R"({"key":"line","inputs":{"x":"2"},"target":null,"budget":0})";
  const std::vector<Figure> planned = plan_figures(fixture_model(), "line", {figure_test::text_input("x", "2")},
                                                   std::nullopt, 0, std::nullopt, nullptr, figure_test::fake_clock);
  ASSERT_FALSE(planned.empty());
  std::vector<std::string> seen;
  FigureLineOptions options;
  options.seen = [&seen](const Figure& figure) { seen.push_back(figure.slug); };
  EXPECT_EQ(line_reply(line, options), figure_list_text(planned));
  std::vector<std::string> slugs;
  for (const Figure& figure : planned) slugs.push_back(figure.slug);
  EXPECT_EQ(seen, slugs);
  options.with_svg = false;
  EXPECT_EQ(line_reply(line, options), figure_list_text(planned, false));
  // Without --cached the slot is neither filled nor read.
  EXPECT_FALSE(thread_answer_for(request_key(json(line))).has_value());
  for (const char* text : {"", "{\"key\":", "not json"}) EXPECT_EQ(line_reply(text), "[]") << text;
}

TEST(FigureLine, CachedSolvesFirstAndKeepsASolvedAnswerOnly) {
  figure_test::reset_dispatcher();
  clear_thread_answer();
  FigureLineOptions cached;
  cached.cached = true;
  const std::string line = R"({"key":"line","inputs":{"x":"2"},"target":null,"budget":3})";
  const std::string reply = line_reply(line, cached);
  EXPECT_NE(reply, "[]");
  const std::optional<CachedAnswer> kept = thread_answer_for(request_key(json(line)));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->answer.outcome, Outcome::Solved);
  // The planner started from the kept answer: the reply is the plan from it.
  EXPECT_EQ(reply, figure_list_text(plan_figures(fixture_model(), "line", {figure_test::text_input("x", "2")},
                                                 std::nullopt, 3, std::nullopt, &*kept, figure_test::fake_clock)));

  // A request that is refused empties the slot and draws nothing: the line's
  // solve, then the planner's own first solve, since the slot is empty.
  figure_test::reset_dispatcher([](std::string_view, const ProcedureInputs&) { return ProcedureRefused{"no"}; });
  EXPECT_EQ(line_reply(line, cached), "[]");
  EXPECT_FALSE(thread_answer_for(request_key(json(line))).has_value());
  EXPECT_EQ(figure_test::dispatcher().calls, 2);
}

TEST(FigureRequest, AWorkedExampleDrawsItsFiguresFromTheSlot) {
  clear_thread_answer();
  const std::optional<CapabilityForm> form = capability_form("circle_measures");
  ASSERT_TRUE(form.has_value());
  const AnswerView view = run_request(served_models().front(), *form);
  ASSERT_TRUE(view.solved);
  const std::vector<FigureImage> images = figure_images(&geometry_model, view.request_text, false, 1.0f);
  ASSERT_FALSE(images.empty());
  EXPECT_LE(images.size(), 4u);
  EXPECT_EQ(images[0].slug, "circle-measures-live-1");
  for (const FigureImage& image : images) {
    ASSERT_NE(image.image, nullptr) << image.slug;
    EXPECT_EQ(image.image->width, 520u);
    EXPECT_EQ(image.image->height, 340u);
    EXPECT_FALSE(image.caption.empty());
  }
}

}  // namespace
}  // namespace merido
