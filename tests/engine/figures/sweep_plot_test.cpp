#include "engine/figures/sweep_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/figures/figures.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/figures/sweep_candidates.hpp"
#include "tests/support/figure_support.hpp"
#include "tests/support/svg_support.hpp"

namespace merido {
namespace {

using namespace figure_test;

TEST(SweepPlot, SortSamplesByXIsStable) {
  for (const std::size_t n : {5u, 20u, 21u, 60u}) {
    std::vector<SweepSample> samples;
    for (std::size_t i = 0; i < n; ++i) {
      SweepSample s;
      s.x = static_cast<double>((i * 7) % 5);  // repeated x values
      s.label = std::to_string(i);
      samples.push_back(s);
    }
    sort_samples_by_x(samples);
    for (std::size_t i = 1; i < n; ++i) {
      ASSERT_LE(samples[i - 1].x, samples[i].x) << n;
      if (samples[i - 1].x == samples[i].x) {
        ASSERT_LT(std::stoi(*samples[i - 1].label), std::stoi(*samples[i].label));
      }
    }
  }
}

// A sweep of x on the fixture's "line" capability, the first answer cached,
// the clock still.
class Sweeps : public ::testing::Test {
 protected:
  void SetUp() override { fake_now() = 1'000'000; }

  std::optional<FigureDraft> sweep(double v, Compute compute, std::size_t count, SweepInput* change = nullptr,
                                   CategoryColours* colours = nullptr) {
    reset_dispatcher(compute);
    const std::vector<RequestInput> inputs = {text_input("x", std::to_string(v))};
    CachedPlan plan = cached_plan(model, "line", inputs, std::nullopt, "y");
    EXPECT_TRUE(plan.solved);
    budget = plan.budget;
    context = plan.context;
    seen.clear();
    context.answer_text = "y = 8";
    input = sweep_candidates(inputs, context.input_infos, budget).front();
    input.plot_refs = context.target_refs;
    input.shade_output = context.category_output;
    if (change) {
      change->input_name = input.input_name;
      change->label = input.label;
      change->plot_refs = input.plot_refs;
      change->shade_output = input.shade_output;
      input = *change;
    }
    return colours ? sweep_figure(budget, context, input, count, *colours) : sweep_figure(budget, context, input, count);
  }

  EngineModel model = figure_model();
  SampleBudget budget;
  PlanContext context;
  SweepInput input;
 public:
  static inline std::vector<double> seen;  // every x the dispatcher saw
};

// y = f(x) where f gives a value; NaN means the inputs admit no answer.
Compute line(double (*f)(double)) {
  return [f](std::string_view, const ProcedureInputs& in) -> ProcedureResult {
    const double x = number_of(in, "x", 0);
    Sweeps::seen.push_back(x);
    const double y = f(x);
    if (std::isnan(y)) return ProcedureRefused{"no answer here"};
    return computed({{"y", num(y)}, {"z", num(0)}});
  };
}

TEST_F(Sweeps, VisitsCoarseToFineAndReusesTheUsersAnswer) {
  const auto draft = sweep(4, line([](double x) { return 2 * x; }), 5);
  // Positions 1, 2.5, 4, 5.5, 7 in the order 0, 4, 2, 1, 3; the user's 4 is
  // not solved again.
  EXPECT_EQ(seen, (std::vector<double>{1, 7, 2.5, 5.5}));
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "The y value as the x value varies");
  EXPECT_EQ(draft->caption,
            "The y value as x runs from 1 to 7, every other input as you entered it (5 solutions). Marked: your x = 4 "
            "gives y = 8.");
  // Inside the plot's clip: the curve through the five answers in order of x
  // (y = 2 at the left edge, 14 at the right) and a dot at each; outside it,
  // the mark on the user's own answer with its label.
  const std::string curve =
      R"svg(<g clip-path="url(#CLIPID)"><path class="mdp-c" d="M96.0,265.5 L198.0,213.2 L300.0,161.0 L402.0,108.8 )svg"
      R"svg(L504.0,56.5"/><circle class="mdp-d" cx="96.0" cy="265.5" r="3"/><circle class="mdp-d" cx="198.0" )svg"
      R"svg(cy="213.2" r="3"/><circle class="mdp-d" cx="300.0" cy="161.0" r="3"/><circle class="mdp-d" cx="402.0" )svg"
      R"svg(cy="108.8" r="3"/><circle class="mdp-d" cx="504.0" cy="56.5" r="3"/></g>)svg"
      R"svg(<circle class="mdp-m" cx="300.0" cy="161.0" r="6"/>)svg"
      R"svg(<text class="mdp-mt" x="310.0" y="151.0" text-anchor="start">y = 8 at x = 4</text>)svg";
  EXPECT_TRUE(draft->body.ends_with(curve)) << draft->body;
  const std::string clip = R"svg(<clipPath id="CLIPID"><rect x="96" y="44" width="408" height="234"/></clipPath>)svg";
  EXPECT_NE(draft->body.find(clip), std::string::npos);
}

TEST_F(Sweeps, TooFewAnswersOrAFlatLineGiveNoFigure) {
  // Only the user's own position answers.
  EXPECT_FALSE(sweep(4, line([](double x) { return x == 4 ? 8.0 : std::nan(""); }), 5));
  // The same value everywhere (within 1e-12), and nothing to shade.
  EXPECT_FALSE(sweep(4, line([](double x) { return 1.0 + (x == 1 ? 1e-13 : 0.0); }), 5));
}

TEST_F(Sweeps, RefinesOnceWhereTheAnswersAre) {
  // Answers only near the user's value: the first pass of 9 positions over
  // [1, 7] finds three; the refinement samples between the neighbours of the
  // answered ones.
  const auto draft = sweep(4, line([](double x) { return x >= 3 && x <= 5 ? x : std::nan(""); }), 9);
  ASSERT_TRUE(draft);
  ASSERT_GT(seen.size(), 8u);
  for (std::size_t i = 8; i < seen.size(); ++i) {
    EXPECT_GT(seen[i], 2.5);
    EXPECT_LT(seen[i], 5.5);
  }
  // Every refined position inside [3, 5] answers: far more than the three
  // answers of the first pass.
  EXPECT_NE(draft->caption.find("(19 solutions)"), std::string::npos) << draft->caption;
}

TEST_F(Sweeps, CountsSolvesThatWouldTakeTooLongInsideTheRange) {
  // Solves at the listed positions burn more than their allowance of 150,000
  // work units.
  const auto counted = [this](std::vector<double> slow) {
    static std::vector<double> slow_xs;
    slow_xs = std::move(slow);
    return sweep(4, [](std::string_view, const ProcedureInputs& in) -> ProcedureResult {
      const double x = number_of(in, "x", 0);
      if (std::find(slow_xs.begin(), slow_xs.end(), x) != slow_xs.end()) {
        for (int i = 0; i < 1'000'000; ++i) {
          if (work_tick().is_error()) return ProcedureNotComputed{};
        }
      }
      return computed({{"y", num(x * x)}});
    }, 5);
  };
  const auto single = counted({2.5});
  ASSERT_TRUE(single);
  EXPECT_NE(single->caption.find(" 1 value that would take too long to compute here is left out."), std::string::npos)
      << single->caption;
  const auto two = counted({2.5, 5.5});
  ASSERT_TRUE(two);
  EXPECT_NE(two->caption.find(" 2 values that would take too long to compute here are left out."), std::string::npos)
      << two->caption;
  // Beyond the answered range they are not counted.
  const auto outside = counted({7});
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->caption.find("too long"), std::string::npos) << outside->caption;
}

TEST_F(Sweeps, WalkOutwardStopsAtSixteenAnswers) {
  SweepInput walk;
  walk.value = 100;
  walk.whole = true;
  walk.walk_outward = true;
  const auto draft = sweep(100, line([](double x) { return x * x; }), 41, &walk);
  ASSERT_TRUE(draft);
  // The user's sample and 15 more: 99, 101, 98, 102, ...
  ASSERT_EQ(seen.size(), 15u);
  EXPECT_EQ(seen[0], 99);
  EXPECT_EQ(seen[1], 101);
  EXPECT_NE(draft->caption.find("(16 solutions)"), std::string::npos) << draft->caption;
}

TEST_F(Sweeps, ShadesByAChangingText) {
  const auto draft = sweep(4, [](std::string_view, const ProcedureInputs& in) {
    const double x = number_of(in, "x", 0);
    return computed({{"y", num(x)}, {"size", JsonValue::string(x < 3 ? "small" : x < 6 ? "middle" : "large")}});
  }, 5);
  ASSERT_TRUE(draft);
  EXPECT_NE(draft->caption.find(" Shaded by size: small, middle, large."), std::string::npos) << draft->caption;
}

TEST_F(Sweeps, AClassKeepsTheColourAnEarlierFigureGaveIt) {
  const Compute sizes = [](std::string_view, const ProcedureInputs& in) {
    const double x = number_of(in, "x", 0);
    return computed({{"y", num(x)}, {"size", JsonValue::string(x < 3 ? "small" : x < 6 ? "middle" : "large")}});
  };
  const auto band_classes = [](const FigureDraft& draft) {
    std::vector<std::string> classes;
    for (const auto& r : svg_test::elements_of(draft.body, "rect")) {
      if (r.attr("class").starts_with("mdp-s")) classes.push_back(r.attr("class"));
    }
    return classes;
  };
  // Alone, the classes take their colours in x order.
  const auto alone = sweep(4, sizes, 5);
  ASSERT_TRUE(alone);
  EXPECT_EQ(band_classes(*alone), (std::vector<std::string>{"mdp-s", "mdp-s2", "mdp-s3"}));
  // After a figure that met "large" and then "small", those keep their
  // colours and "middle" takes the next.
  CategoryColours colours;
  colours.colour_of("large");
  colours.colour_of("small");
  const auto after = sweep(4, sizes, 5, nullptr, &colours);
  ASSERT_TRUE(after);
  EXPECT_EQ(band_classes(*after), (std::vector<std::string>{"mdp-s2", "mdp-s3", "mdp-s"}));
  EXPECT_EQ(colours.order, (std::vector<std::string>{"large", "small", "middle"}));
  // The keys follow the colours; the caption keeps the x order.
  EXPECT_EQ(svg_test::texts_of(after->body, "mdp-lt"), (std::vector<std::string>{"large", "small", "middle"}));
  EXPECT_NE(after->caption.find(" Shaded by size: small, middle, large."), std::string::npos) << after->caption;
}

}  // namespace
}  // namespace merido
