#include "engine/figures/sampling.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/runtime/py.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

using namespace figure_test;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

class Sampling : public ::testing::Test {
 protected:
  void SetUp() override {
    model = figure_model();
    reset_dispatcher();
    fake_now() = 1'000'000;
  }

  SampleBudget budget(std::optional<std::uint64_t> cap = std::nullopt, std::optional<double> ms = std::nullopt) {
    return create_sample_budget(model, "line", std::nullopt, cap, ms, fake_clock);
  }

  // A budget whose first answer came from the answer slot with `work` units.
  SampleBudget cached_budget(std::uint64_t work, std::optional<std::uint64_t> cap = std::nullopt,
                             std::optional<double> ms = std::nullopt) {
    SampleBudget b = budget(cap, ms);
    const CachedAnswer cached{outcome_answer(Outcome::Solved, ""), work};
    EXPECT_TRUE(take_first_answer(b, inputs, &cached));
    return b;
  }

  EngineModel model;
  std::vector<RequestInput> inputs{text_input("x", "3")};
};

TEST_F(Sampling, SampleCapFromTheRequest) {
  const struct {
    std::optional<std::uint64_t> budget;
    std::uint64_t cap;
  } rows[] = {{std::nullopt, 400}, {0, 1}, {1, 1}, {7, 7}, {400, 400}, {401, 400}, {kMax, 400}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.budget ? std::to_string(*row.budget) : "absent");
    EXPECT_EQ(budget(row.budget).sample_cap, row.cap);
  }
  // "ms" counts only when finite and above 0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double ms : {0.0, -1.0, nan, inf}) EXPECT_FALSE(budget(std::nullopt, ms).ms_given) << ms;
  EXPECT_TRUE(budget(std::nullopt, 2.5).ms_given);
  EXPECT_EQ(budget(std::nullopt, 2.5).ms, 2.5);
}

TEST_F(Sampling, TotalWorkAndAllowance) {
  // Without "ms": a first cost of 2000 and a cap of 400 give 1,200,000 units,
  // and the first budgeted solve gets an eighth of that, 150,000, which is
  // more than one and a half first costs (3000).
  SampleBudget b = cached_budget(1500);
  EXPECT_EQ(b.first_cost, 2000u);  // raised to the least first cost
  EXPECT_EQ(b.samples_taken, 0u);  // the cached solve was not spent here
  EXPECT_EQ(b.work_used, 0u);
  EXPECT_EQ(total_work(b), 1'200'000u);

  std::uint64_t seen_allowance = 0;
  std::uint64_t before = 0;
  dispatcher().compute = [&](std::string_view, const ProcedureInputs&) {
    seen_allowance = work_budget() - before;
    return computed({{"y", num(1)}});
  };
  before = work_count();
  ASSERT_TRUE(solve_sample(b, inputs));
  EXPECT_EQ(seen_allowance, 150'000u);

  // With "ms": the cap becomes 400 once the first cost is at least 20000, and
  // the total is min(450 / ms, 400) first costs.
  const struct {
    double ms;
    std::uint64_t first_work;
    std::uint64_t cap;
    std::uint64_t total;
  } rows[] = {
      {3.0, 20000, 400, 150 * 20000},   // 450 / 3 = 150 first costs
      {0.5, 20000, 400, 400 * 20000},   // 900 is cut to 400
      {3.0, 19999, 5, 150 * 19999},     // the cap stays as asked
      {1e-300, kMax / 2, 400, kMax},    // a product beyond 2^64 saturates
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ms);
    const SampleBudget m = cached_budget(row.first_work, 5, row.ms);
    EXPECT_EQ(effective_sample_cap(m), row.cap);
    EXPECT_EQ(total_work(m), row.total);
  }

  // Without "ms" the products saturate before the halving.
  SampleBudget huge = cached_budget(kMax / 2);
  EXPECT_EQ(total_work(huge), kMax / 2);
}

TEST_F(Sampling, FirstSolveCountsAtLeastTheLeastCost) {
  dispatcher().burn = 10;
  SampleBudget b = budget();
  ASSERT_TRUE(take_first_answer(b, inputs, nullptr));
  EXPECT_EQ(b.first_cost, 2000u);
  EXPECT_EQ(b.work_used, 2000u);
  EXPECT_EQ(b.samples_taken, 1u);

  reset_dispatcher();
  dispatcher().burn = 5000;
  SampleBudget c = budget();
  const std::uint64_t before = work_count();
  ASSERT_TRUE(take_first_answer(c, inputs, nullptr));
  EXPECT_EQ(c.first_cost, work_count() - before);  // the first solve ran without a limit
  EXPECT_GE(c.first_cost, 5000u);
  EXPECT_EQ(work_budget(), kNoWorkBudget);
}

TEST_F(Sampling, BudgetZeroAllowsOneSolve) {
  // Not cached: the first solve is the only one.
  SampleBudget b = budget(0);
  ASSERT_TRUE(take_first_answer(b, inputs, nullptr));
  EXPECT_FALSE(solve_sample(b, inputs));
  EXPECT_EQ(dispatcher().calls, 1);
  EXPECT_EQ(samples_left(b), 0u);

  // Cached: exactly one re-solve.
  reset_dispatcher();
  SampleBudget c = cached_budget(3000, 0);
  EXPECT_EQ(samples_left(c), 1u);
  EXPECT_TRUE(solve_sample(c, inputs));
  EXPECT_FALSE(solve_sample(c, inputs));
  EXPECT_EQ(dispatcher().calls, 1);
}

TEST_F(Sampling, CachedAnswerThatIsNotSolvedIsIgnored) {
  SampleBudget b = budget();
  const CachedAnswer failed{internal_error_answer(), 50000};
  const std::optional<Answer> first = take_first_answer(b, inputs, &failed);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->outcome, Outcome::Solved);
  EXPECT_EQ(dispatcher().calls, 1);  // solved again
  EXPECT_EQ(b.samples_taken, 1u);

  // When that solve does not answer either, there is no first answer.
  reset_dispatcher([](std::string_view, const ProcedureInputs&) { return ProcedureRefused{"no"}; });
  SampleBudget c = budget();
  EXPECT_FALSE(take_first_answer(c, inputs, &failed));
  EXPECT_EQ(dispatcher().calls, 1);
}

TEST_F(Sampling, InterruptedSolveIsToldApartAndStillCounted) {
  SampleBudget b = cached_budget(2000);
  // Each solve burns more than its allowance of 150,000 units.
  dispatcher().burn = 200'000;
  const std::uint64_t before = work_count();
  EXPECT_FALSE(solve_sample(b, inputs));
  EXPECT_TRUE(b.last_interrupted);
  // The step that went past the budget is the last one counted.
  EXPECT_EQ(work_count() - before, 150'001u);
  EXPECT_EQ(b.work_used, 150'001u);
  EXPECT_EQ(b.budgeted_work, 150'001u);
  EXPECT_EQ(b.budgeted_solves, 1u);
  EXPECT_EQ(b.samples_taken, 1u);
  // The thread is left without a limit and with the flag clear.
  EXPECT_EQ(work_budget(), kNoWorkBudget);
  EXPECT_FALSE(work_exceeded());

  // The next sample clears the flag, whatever it gives.
  dispatcher().burn = 0;
  EXPECT_TRUE(solve_sample(b, inputs));
  EXPECT_FALSE(b.last_interrupted);
  EXPECT_EQ(work_budget(), kNoWorkBudget);
  EXPECT_FALSE(work_exceeded());

  // A solve that answers something other than SOLVED is none, not interrupted.
  dispatcher().compute = [](std::string_view, const ProcedureInputs&) { return ProcedureRefused{"no"}; };
  EXPECT_FALSE(solve_sample(b, inputs));
  EXPECT_FALSE(b.last_interrupted);
  EXPECT_EQ(b.budgeted_solves, 3u);
}

TEST_F(Sampling, AllowanceNeverExceedsWhatIsLeft) {
  // A cap of 2 and a first cost of 2000: a total of 6000, of which 4500 (one
  // and a half first costs) would be the allowance, cut to what is left.
  SampleBudget b = cached_budget(2000, 2);
  b.work_used = 5000;
  std::uint64_t seen = 0;
  std::uint64_t before = 0;
  dispatcher().compute = [&](std::string_view, const ProcedureInputs&) {
    seen = work_budget() - before;
    return computed({{"y", num(1)}});
  };
  before = work_count();
  ASSERT_TRUE(solve_sample(b, inputs));
  EXPECT_EQ(seen, 1000u);
  // Nothing left: the budget refuses without solving.
  b.work_used = 6000;
  EXPECT_FALSE(solve_sample(b, inputs));
  EXPECT_EQ(dispatcher().calls, 1);
}

TEST_F(Sampling, ClockLimitsTheSamples) {
  SampleBudget b = budget();
  // Before any sample, neither the mean time nor the work limit applies.
  EXPECT_EQ(samples_left(b), 400u);

  // Each solve takes 10 ms on the test's clock.
  dispatcher().compute = [](std::string_view, const ProcedureInputs&) {
    fake_now() += 10'000;
    return computed({{"y", num(1)}});
  };
  ASSERT_TRUE(take_first_answer(b, inputs, nullptr));
  // 240 ms left at 10 ms per sample.
  EXPECT_EQ(samples_left(b), 24u);

  // A clock that reads earlier than the start counts as no time elapsed.
  fake_now() = 0;
  EXPECT_EQ(elapsed_micros(b), 0);

  // From 250 ms on nothing more is taken, whatever the cap and work allow.
  fake_now() = b.start + 250'000;
  EXPECT_EQ(samples_left(b), 0u);
  EXPECT_FALSE(sample_allowed(b));
  EXPECT_FALSE(solve_sample(b, inputs));
  EXPECT_EQ(dispatcher().calls, 1);
  fake_now() = b.start + 249'999;
  EXPECT_TRUE(sample_allowed(b));
}

TEST_F(Sampling, SamplesLeftFollowsTheMeanWork) {
  SampleBudget b = cached_budget(2000);
  b.budgeted_work = 30'000;
  b.budgeted_solves = 3;  // a mean of 10,000 units
  b.work_used = 200'000;
  b.samples_taken = 3;
  // (1,200,000 - 200,000) / 10,000 = 100; the clock has not moved.
  EXPECT_EQ(samples_left(b), 100u);
  b.work_used = 1'300'000;
  EXPECT_EQ(samples_left(b), 0u);
}

TEST(OutputReaders, OutputNumber) {
  const std::vector<OutputEntry> outputs = {
      {"a", "", "", json("2.5")},      {"list", "", "", json("[1, 2, 3]")},
      {"mixed", "", "", json("[1, 2, 3, \"x\"]")}, {"a", "", "", json("7")},
      {"big", "", "", json("1e400")},  {"word", "", "", json("\"hi\"")},
  };
  const struct {
    OutputRef ref;
    std::optional<double> want;
  } rows[] = {
      {OutputRef::whole("a"), 2.5},                  // the first entry of the name only
      {OutputRef::whole("list"), std::nullopt},      // a list is not a whole number
      {OutputRef::entry("list", 2), 3.0},
      {OutputRef::entry("list", 3), std::nullopt},   // past the end
      {OutputRef::entry("mixed", 3), std::nullopt},  // a string entry
      {OutputRef::entry("a", 0), std::nullopt},      // not a list
      {OutputRef::whole("big"), std::nullopt},       // not finite
      {OutputRef::whole("word"), std::nullopt},
      {OutputRef::whole("missing"), std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ref.name + "[" + std::to_string(row.ref.index) + "]");
    EXPECT_EQ(output_number(outputs, row.ref), row.want);
  }

  EXPECT_EQ(json_numbers(json("[]").as_array()), std::vector<double>{});
  EXPECT_EQ(json_numbers(json("[1, 2.5, -0]").as_array()), (std::vector<double>{1, 2.5, -0.0}));
  EXPECT_FALSE(json_numbers(json("[1, \"2\"]").as_array()));
  EXPECT_FALSE(json_numbers(json("[1, 1e400]").as_array()));
  EXPECT_FALSE(json_numbers(json("[[1]]").as_array()));
}

TEST(OutputReaders, AnswerOutputs) {
  EngineModel model = figure_model();
  Answer answer = outcome_answer(Outcome::Solved, "");
  answer.values = {{"y", json("4"), "m"}, {"z", json("[1, 2]"), ""}, {"extra", json("true"), ""}};
  const std::vector<OutputEntry> entries = answer_outputs(model, "line", answer);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "y");
  EXPECT_EQ(entries[0].unit, "m");
  EXPECT_EQ(entries[0].description, "the y value");  // the procedure's output meaning
  EXPECT_EQ(json_write(entries[1].value), "[1,2]");
  EXPECT_EQ(entries[2].description, "");             // no such declared output

  // A formula capability: the one value under the answer's target.
  Relation relation;
  relation.key = "ohm";
  relation.symbols = {RelationSymbol{"V", "voltage", "plain", SignDomain::Any, "the voltage", std::nullopt}};
  model.relations.push_back(relation);
  Answer formula = outcome_answer(Outcome::Solved, "");
  formula.value = 12.5;
  formula.target = "V";
  formula.unit = "V";
  const std::vector<OutputEntry> one = answer_outputs(model, "ohm", formula);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, "V");
  EXPECT_EQ(one[0].unit, "V");
  EXPECT_EQ(one[0].description, "the voltage");
  EXPECT_EQ(json_write(one[0].value), "12.5");

  // Neither a procedure's values nor a numeric value: nothing.
  EXPECT_TRUE(answer_outputs(model, "ohm", outcome_answer(Outcome::Solved, "")).empty());
  EXPECT_TRUE(answer_outputs(model, "nothing", outcome_answer(Outcome::Solved, "")).empty());
}

TEST(InputRewriters, InputsWithValue) {
  const std::vector<RequestInput> inputs = {text_input("a", "1"), {"b", InputValue{std::int64_t{2}}},
                                            text_input("a", "3")};
  const std::vector<RequestInput> out = inputs_with_value(inputs, "a", "9 cm");
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(std::get<std::string>(out[0].value.value), "9 cm");
  EXPECT_EQ(std::get<std::int64_t>(out[1].value.value), 2);
  EXPECT_EQ(std::get<std::string>(out[2].value.value), "9 cm");  // every input of the name
  EXPECT_EQ(inputs_with_value(inputs, "none", "x").size(), 3u);
}

TEST(InputRewriters, InputTextWithEntry) {
  SweepInput vector;
  vector.placement = SweepInput::Placement::ListEntry;
  vector.input_name = "p";
  vector.values = {1, 2, 3};
  vector.entry_index = 1;

  SweepInput matrix = vector;
  matrix.values = {1, 2, 3, 4, 5, 6};
  matrix.entry_index = 4;
  matrix.row_length = 2;

  SweepInput in_text;
  in_text.input_name = "p";
  in_text.whole = true;
  in_text.text = "side 12 of 40";
  in_text.span = {5, 7};

  SweepInput whole;
  whole.input_name = "p";
  whole.whole = true;

  SweepInput with_unit;
  with_unit.input_name = "p";
  with_unit.typed_unit = "cm";

  SweepInput plain;
  plain.input_name = "p";

  const struct {
    const SweepInput& input;
    double v;
    std::string want;
  } rows[] = {
      {vector, 2.5, "1.0, 2.5, 3.0"},
      {matrix, 0, "1.0 2.0; 3.0 4.0; 0.0 6.0"},
      {in_text, 13.6, "side 14 of 40"},
      {in_text, 12.5, "side 13 of 40"},   // halves away from zero
      {in_text, -12.5, "side -13 of 40"},
      {whole, 2.5, "3"},
      {whole, std::nan(""), "0"},
      {with_unit, 2.5, "2.5 cm"},
      {plain, 3, "3.0"},
      {plain, 1e20, "1e+20"},
  };
  const std::vector<RequestInput> inputs = {text_input("q", "keep"), text_input("p", "old")};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.want);
    const std::vector<RequestInput> out = input_text_with_entry(inputs, row.input, row.v);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::get<std::string>(out[0].value.value), "keep");
    EXPECT_EQ(std::get<std::string>(out[1].value.value), row.want);
  }
}

TEST(InputRewriters, RoundToWhole) {
  const struct {
    double v;
    std::int64_t want;
  } rows[] = {
      {2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-0.4, 0}, {std::nan(""), 0},
      {1e300, std::numeric_limits<std::int64_t>::max()}, {-1e300, std::numeric_limits<std::int64_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& row : rows) EXPECT_EQ(round_to_whole(row.v), row.want) << row.v;
}

}  // namespace
}  // namespace merido
