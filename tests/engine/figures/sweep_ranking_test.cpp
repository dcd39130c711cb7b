#include "engine/figures/sweep_ranking.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/figures/figures.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/figures/sweep_candidates.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

using namespace figure_test;

std::vector<double> bounds_of(const SweepWindow& w) { return w.bounds; }

TEST(SweepRanking, ProbeWindows) {
  SweepInput plain;
  plain.value = 2.5;
  const std::vector<SweepWindow> p = probe_windows(plain);
  ASSERT_EQ(p.size(), 7u);
  const std::vector<std::vector<double>> want = {{1.5, 3.5}, {2.25, 2.75}, {2.475, 2.525}, {2, 3},
                                                 {1.5, 3.5}, {-2.5, 7.5}, {0.25, 25, 2.5 / 3, 7.5}};
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(p[i].bounds.size(), want[i].size()) << i;
    for (std::size_t j = 0; j < want[i].size(); ++j) EXPECT_NEAR(p[i].bounds[j], want[i][j], 1e-12) << i;
  }
  EXPECT_EQ(p[3].kind, SweepWindow::Kind::Stepped);
  EXPECT_EQ(p[3].step, 0.5);
  EXPECT_EQ(p[4].step, 1.0);
  EXPECT_EQ(p[5].test, SweepWindow::Test::Symmetric);
  EXPECT_EQ(p[6].test, SweepWindow::Test::LogLike);

  // Zero: two small windows, the stepped ones, the symmetric one of 3, no
  // log-like window.
  SweepInput zero;
  const std::vector<SweepWindow> z = probe_windows(zero);
  ASSERT_EQ(z.size(), 5u);
  EXPECT_EQ(bounds_of(z[0]), (std::vector<double>{-0.5, 0.5}));
  EXPECT_EQ(bounds_of(z[4]), (std::vector<double>{-3, 3}));

  // A number inside a text or a matrix entry has no log-like window; a list
  // entry has no stepped windows.
  SweepInput entry = plain;
  entry.placement = SweepInput::Placement::ListEntry;
  entry.row_length = 2;
  EXPECT_EQ(probe_windows(entry).size(), 4u);

  SweepInput whole;
  whole.whole = true;
  whole.value = 3;
  const std::vector<SweepWindow> w = probe_windows(whole);
  ASSERT_EQ(w.size(), 6u);  // no walk below 10
  EXPECT_EQ(bounds_of(w[0]), (std::vector<double>{2, 4}));
  EXPECT_EQ(bounds_of(w[5]), (std::vector<double>{-3, 9}));

  whole.value = 100;
  const std::vector<SweepWindow> walk = probe_windows(whole);
  ASSERT_EQ(walk.size(), 7u);
  EXPECT_EQ(bounds_of(walk[0]), (std::vector<double>{60, 140}));
  EXPECT_EQ(walk[6].test, SweepWindow::Test::WalkOutward);
  ASSERT_EQ(walk[6].bounds.size(), 80u);
  EXPECT_EQ(walk[6].bounds[0], 99);
  EXPECT_EQ(walk[6].bounds[1], 101);
  EXPECT_EQ(walk[6].bounds[79], 140);
  whole.text = "side 100";  // a number inside a text never walks
  EXPECT_EQ(probe_windows(whole).size(), 6u);
}

// The ranking on the fixture's "line" capability, with a still clock.
class Ranking : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_dispatcher();
    fake_now() = 1'000'000;
  }

  // Ranks the candidates of `inputs` after a cached first answer, recording
  // every x the dispatcher sees.
  std::vector<SweepInput> rank(const std::vector<RequestInput>& inputs, Compute compute,
                               std::optional<std::uint64_t> cap = std::nullopt) {
    reset_dispatcher(std::move(compute));
    CachedPlan plan = cached_plan(model, "line", inputs, cap, "y");
    EXPECT_TRUE(plan.solved);
    budget = plan.budget;
    context = plan.context;
    seen.clear();
    return rank_sweep_inputs(sweep_candidates(inputs, context.input_infos, budget), context, budget);
  }

  EngineModel model = figure_model();
  SampleBudget budget;
  PlanContext context;
 public:
  static inline std::vector<double> seen;  // every x the dispatcher saw
};

// y as a function of x (and n), z = 0; every call records its x.
Compute y_of(double (*f)(double x, double n)) {
  return [f](std::string_view, const ProcedureInputs& in) {
    const double x = number_of(in, "x", 0);
    const double n = number_of(in, "n", 0);
    Ranking::seen.push_back(in.count("n") && !in.count("x") ? n : x);
    return computed({{"y", num(f(x, n))}, {"z", num(0)}});
  };
}

TEST_F(Ranking, NonWholeInputWalksItsWindowsToAStep) {
  // Only whole values of x move y: the three plain windows show nothing, the
  // first stepped window does.
  const auto ranked = rank({text_input("x", "2.5")}, y_of([](double x, double) { return x == std::floor(x) ? 1.0 : 0.0; }));
  const std::vector<double> want = {1.5, 3.5, 2.25, 2.75, 2.475, 2.525, 2, 3};
  ASSERT_EQ(seen.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(seen[i], want[i], 1e-9) << i;
  ASSERT_EQ(ranked.size(), 1u);
  EXPECT_EQ(ranked[0].step, 0.5);
  EXPECT_FALSE(ranked[0].symmetric);
  EXPECT_EQ(ranked[0].plot_refs, (std::vector<OutputRef>{OutputRef::whole("y")}));
}

TEST_F(Ranking, WholeInputSkipsBoundsOutsideItsRange) {
  // n = 3 has the sweep range [0, 7]; nothing moves, so every window is tried.
  const auto ranked = rank({text_input("n", "3")}, y_of([](double, double) { return 1.0; }));
  EXPECT_TRUE(ranked.empty());  // dropped: nothing moved
  EXPECT_EQ(seen, (std::vector<double>{2, 4, 2, 4, 1, 5, 0, 6, 7}));
}

TEST_F(Ranking, LargeWholeInputWalksOutward) {
  // n = 100: range [80, 120], so the first window lies outside it. The plain
  // windows show nothing; from the eleventh probe on the answers move, so the
  // walk, stopped after its 8 answers, is the effective window.
  const auto ranked = rank({text_input("n", "100")}, [](std::string_view, const ProcedureInputs& in) {
    seen.push_back(number_of(in, "n", 0));
    return computed({{"y", num(dispatcher().calls > 10 ? 1.0 : 0.0)}});
  });
  const std::vector<double> want = {99, 101, 98, 102, 97, 103, 96, 104, 94, 106,  // the plain windows
                                    99, 101, 98, 102, 97, 103, 96, 104};          // the walk: 8 answers
  EXPECT_EQ(seen, want);
  ASSERT_EQ(ranked.size(), 1u);
  EXPECT_TRUE(ranked[0].walk_outward);
}

TEST_F(Ranking, StrongerInputsRankFirstAndEqualScoresKeepTheirOrder) {
  // x moves y by a fifth of its size, n cubes it: n ranks first.
  const auto ranked = rank({text_input("x", "2"), text_input("n", "3")},
                           y_of([](double x, double n) { return x + n * n * n; }));
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].input_name, "n");
  EXPECT_EQ(ranked[1].input_name, "x");

  // Two inputs that move y alike keep their order; one that moves nothing is
  // dropped.
  const auto same = rank({text_input("x", "2"), text_input("len", "5"), text_input("k", "2")},
                         [](std::string_view, const ProcedureInputs& in) {
                           return computed({{"y", num(number_of(in, "x", 0) * number_of(in, "len", 0))}});
                         });
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0].input_name, "x");
  EXPECT_EQ(same[1].input_name, "len");
}

TEST_F(Ranking, FewSamplesSkipTheProbes) {
  // 9 samples left: no probe, every candidate in order, with the targets.
  const auto ranked = rank({text_input("x", "10"), text_input("n", "20")}, y_of([](double, double) { return 1.0; }), 9);
  EXPECT_EQ(dispatcher().calls, 0);
  ASSERT_EQ(ranked.size(), 1u);  // cut to max(9 / 10, 1) candidates
  EXPECT_EQ(ranked[0].plot_refs, context.target_refs);
  EXPECT_FALSE(ranked[0].explicit_values);

  // At most 5 left: a non-whole input gets 0.7 v and 1.3 v; 2 left: a whole
  // input of at least 16 gets the factors below it.
  const auto five = rank({text_input("x", "10")}, y_of([](double, double) { return 1.0; }), 5);
  ASSERT_EQ(five.size(), 1u);
  ASSERT_TRUE(five[0].explicit_values);
  EXPECT_NEAR((*five[0].explicit_values)[0], 7, 1e-12);
  EXPECT_NEAR((*five[0].explicit_values)[1], 13, 1e-12);

  const auto two = rank({text_input("n", "20")}, y_of([](double, double) { return 1.0; }), 2);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].explicit_values, (std::vector<double>{10, 5, 15, 3, 8, 1, 18}));
  EXPECT_TRUE(two[0].log_like);
  const auto three = rank({text_input("n", "20")}, y_of([](double, double) { return 1.0; }), 3);
  EXPECT_FALSE(three[0].explicit_values);

  const auto zero = rank({text_input("x", "0")}, y_of([](double, double) { return 1.0; }), 5);
  EXPECT_FALSE(zero[0].explicit_values);
}

TEST_F(Ranking, ChangedTextShadesAndOutranks) {
  // y moves a little with x; the kind of n changes at 4: n's score has the 1
  // of a changed text and ranks first, shaded by that text.
  const auto ranked = rank({text_input("x", "2"), text_input("n", "3")}, [](std::string_view, const ProcedureInputs& in) {
    const double x = number_of(in, "x", 0);
    const double n = number_of(in, "n", 0);
    return computed({{"y", num(x)}, {"kind", JsonValue::string(n >= 4 ? "big" : "small")}});
  });
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].input_name, "n");
  EXPECT_EQ(ranked[0].shade_output, "kind");
  EXPECT_TRUE(ranked[0].plot_refs.empty());  // n moves no number
  EXPECT_EQ(ranked[1].input_name, "x");
  EXPECT_EQ(ranked[1].shade_output, "kind");  // the category output, unchanged
}

}  // namespace
}  // namespace merido
