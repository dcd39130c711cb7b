/*
 * Tests two_input_grid_figure, which shades a grid of combinations of two swept inputs by the
 * category that one output takes in each cell. The fixture builds a PlanContext with x = 3 and len
 * = 4 and two SweepInputs, a shading by "kind". It also installs a fake dispatcher that answers
 * each cell from a Category function of x and len. grid(left) then draws the figure from a budget
 * of exactly `left` samples. The tests check how the budget sets the grid's side, the title,
 * caption and SVG layout, how colours carry over between figures through CategoryColours, and
 * which sets of answers give a figure at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/figures/figure_kinds.hpp"
#include "tests/support/figure_kind_support.hpp"
#include "tests/support/svg_support.hpp"

namespace merido {
namespace {

using namespace figure_test;
using svg_test::elements_of;
using svg_test::texts_of;

// The category the fixture answers for (x, n): a text, or nothing for a cell
// without answer.
using Category = std::function<std::optional<std::string>(double x, double n)>;

class TwoInputGrid : public ::testing::Test {
 protected:
  // The context's outputs say kind = low at the user's inputs, and the caption repeats that, while
  // the dispatcher would answer "high" at x = 3; the caption's answer therefore comes from
  // context.outputs, and the user's point costs no dispatcher call.
  void SetUp() override {
    model = figure_model();
    fake_now() = 1'000'000;
    context.inputs = {text_input("x", "3"), text_input("len", "4")};
    context.outputs = {OutputEntry{"y", "", "the y value", JsonValue::number_from_i64(6)},
                       OutputEntry{"kind", "", "", JsonValue::string("low")}};
    context.answer_text = "y = 6;  kind = low";
    a.input_name = "x";
    a.label = "the x value";
    a.value = 3;
    a.shade_output = "kind";
    b.input_name = "len";
    b.label = "a length";
    b.unit = "m";
    b.value = 4;
    // Default answers: columns with x below 3 are "low", the rest "high", and every cell gets an
    // answer.
    answer_with([](double x, double) { return std::optional<std::string>(x < 3 ? "low" : "high"); });
  }

  // Each call reads x and len from the procedure inputs and passes them to category; nullopt
  // becomes ProcedureNotComputed, which draws a blank cell; otherwise y = 2x and kind = the
  // category text.
  void answer_with(Category category) {
    reset_dispatcher([category](std::string_view, const ProcedureInputs& in) -> ProcedureResult {
      const auto c = category(number_of(in, "x"), number_of(in, "len"));
      if (!c) return ProcedureNotComputed{};
      return computed({{"y", num(2 * number_of(in, "x"))}, {"kind", JsonValue::string(*c)}});
    });
  }

  // The budget is asserted to hold exactly `left` samples, so each test's row is the budget the
  // figure really sees.
  std::optional<FigureDraft> grid(std::uint64_t left) {
    SampleBudget budget = budget_allowing(model, "line", left, context.inputs);
    EXPECT_EQ(samples_left(budget), left);
    // Reset after the budget is built, so dispatcher().calls afterwards counts only the calls the
    // figure makes.
    dispatcher().calls = 0;
    return two_input_grid_figure(budget, context, a, b);
  }

  EngineModel model;
  PlanContext context;
  SweepInput a;
  SweepInput b;
};

// Twenty-one values cut to 5 keep every fifth, ends included; a vector no longer than the count
// comes back whole; a count of 2 keeps just the two ends.
TEST(PickEvenly, Indices) {
  std::vector<double> v21;
  for (int i = 0; i < 21; ++i) v21.push_back(i);
  EXPECT_EQ(pick_evenly(v21, 5), (std::vector<double>{0, 5, 10, 15, 20}));
  EXPECT_EQ(pick_evenly({1, 2, 3, 4}, 5), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(pick_evenly({1, 2, 3, 4, 5}, 5), (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(pick_evenly({1, 2, 3, 4, 5, 6}, 2), (std::vector<double>{1, 6}));
}

// A boolean reads "yes"; a short string reads as itself; the 49-character string, an unknown name
// and no name all give nothing.
TEST(OutputShortText, NamesAndValues) {
  const std::vector<OutputEntry> outputs = {{"flag", "", "", JsonValue::boolean(true)},
                                            {"long", "", "", JsonValue::string(std::string(49, 'a'))},
                                            {"word", "", "", JsonValue::string("acute")}};
  EXPECT_EQ(output_short_text(outputs, std::string("flag")), "yes");
  EXPECT_EQ(output_short_text(outputs, std::string("word")), "acute");
  EXPECT_FALSE(output_short_text(outputs, std::string("long")));
  EXPECT_FALSE(output_short_text(outputs, std::string("none")));
  EXPECT_FALSE(output_short_text(outputs, std::nullopt));
}

TEST_F(TwoInputGrid, SideFromTheSamplesLeft) {
  // side = floor(sqrt(min(max(min(left, 25), floor(0.6 left)), 121))); a
  // budget never allows more than 400 samples.
  const struct {
    std::uint64_t left;
    int side;  // 0: no figure
  } rows[] = {{20, 0}, {24, 0}, {25, 5}, {40, 5}, {200, 10}, {400, 11}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.left);
    const auto draft = grid(row.left);
    ASSERT_EQ(draft.has_value(), row.side > 0);
    if (!draft) {
      // A refused figure must be refused before any cell is computed.
      EXPECT_EQ(dispatcher().calls, 0);
      continue;
    }
    // The positions are the planner's for side - 1, cut to `side` evenly.
    const std::size_t xs = pick_evenly(sweep_positions(a, row.side - 1), row.side).size();
    const std::size_t ys = pick_evenly(sweep_positions(b, row.side - 1), row.side).size();
    // The planner may give only side - 1 positions, so each axis holds side - 1 or side values.
    EXPECT_GE(xs, static_cast<std::size_t>(row.side - 1));
    // One dispatcher call per cell, no more.
    EXPECT_EQ(dispatcher().calls, static_cast<int>(xs * ys));
    EXPECT_NE(draft->caption.find(" " + std::to_string(xs) + " x " + std::to_string(ys) + " combinations"),
              std::string::npos)
        << draft->caption;
  }
}

TEST_F(TwoInputGrid, TitleCaptionAndBody) {
  const auto draft = grid(40);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "Kind over x and len");
  EXPECT_EQ(draft->caption,
            "Kind for 25 5 x 5 combinations of x and len around your inputs (the other inputs as entered); the ring "
            "marks your inputs, which give low. Blank cells admit no answer.");
  const auto cells = elements_of(draft->body, "rect");
  // 25 cells, then the frame, then two legend swatches.
  ASSERT_EQ(cells.size(), 28u);
  EXPECT_EQ(cells[25].attr("class"), "mdp-f");
  EXPECT_EQ(texts_of(draft->body, "mdp-lt"), (std::vector<std::string>{"high", "low"}));  // last first
  // Axis labels start with a capital, and a unit follows in brackets.
  EXPECT_EQ(texts_of(draft->body, "mdp-l"), (std::vector<std::string>{"The x value", "A length (m)"}));
  // The ring and the marker sit at the user's values, whatever the cells.
  const auto rings = elements_of(draft->body, "circle");
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[0].attr("class"), "mdp-k");
  EXPECT_EQ(rings[0].attr("r"), "8");
  EXPECT_EQ(rings[1].attr("class"), "mdp-m");
  EXPECT_EQ(rings[0].attr("cx"), rings[1].attr("cx"));
  // The plot spans x from 96 to 504, so its middle is (96 + 504) / 2 = 300, where the centred
  // sweep puts the user's x = 3.
  EXPECT_EQ(rings[0].attr("cx"), "300.0");  // the sweep is centred on the user's 3
  // Every cell stays inside the plot.
  for (std::size_t k = 0; k < 25; ++k) {
    // The 0.05 allowance on the far edges absorbs the rounding of written coordinates.
    EXPECT_GE(cells[k].num("x"), 96.0);
    EXPECT_LE(cells[k].num("x") + cells[k].num("width"), 504.05);
    EXPECT_GE(cells[k].num("y"), 44.0);
    EXPECT_LE(cells[k].num("y") + cells[k].num("height"), 278.05);
  }
}

TEST_F(TwoInputGrid, ALongYTitleIsCutBeforeItsBracketAndKeepsItsUnit) {
  // Turned up the side the title has 34 characters: the label's clause and
  // the unit whole.
  b.label = "polar radius (semi-axis along the axis)";
  const auto draft = grid(40);
  ASSERT_TRUE(draft);
  // The clause in brackets is dropped and the unit "(m)" kept, so the label fits the vertical
  // axis.
  EXPECT_EQ(texts_of(draft->body, "mdp-l"), (std::vector<std::string>{"The x value", "Polar radius (m)"}));
}

TEST_F(TwoInputGrid, CategoriesKeepTheColoursAnEarlierFigureGaveThem) {
  // The grid meets "low" first (x < 3 at the left of its bottom row).
  const auto classes_of = [](const FigureDraft& draft, const std::string& css) {
    return elements_of(draft.body, "rect", css).size();
  };
  const auto alone = grid(40);
  ASSERT_TRUE(alone);
  // With side 5, two of the five columns have x below 3: 2 x 5 = 10 low cells, plus one swatch.
  EXPECT_EQ(classes_of(*alone, "mdp-b"), 10u + 1u);   // 10 low cells and a swatch
  EXPECT_EQ(classes_of(*alone, "mdp-b2"), 15u + 1u);  // 15 high cells
  // A figure before it met "high" first: "high" keeps colour 0.
  CategoryColours colours;
  colours.colour_of("high");
  SampleBudget budget = budget_allowing(model, "line", 40, context.inputs);
  const auto after = two_input_grid_figure(budget, context, a, b, colours);
  ASSERT_TRUE(after);
  EXPECT_EQ(classes_of(*after, "mdp-b"), 15u + 1u);
  EXPECT_EQ(classes_of(*after, "mdp-b2"), 10u + 1u);
  // The figure appends the categories it meets to the palette passed in, so a later figure reuses
  // them.
  EXPECT_EQ(colours.order, (std::vector<std::string>{"high", "low"}));
  // The legend in the order of the colours: "low" rightmost.
  EXPECT_EQ(texts_of(after->body, "mdp-lt"), (std::vector<std::string>{"low", "high"}));
}

TEST_F(TwoInputGrid, CategoriesDecide) {
  struct Row {
    const char* what;
    Category category;
    bool figure;
  };
  // Shared by the counting lambdas below and reset before each row, so each row's count starts at
  // the grid's first cell.
  int call = 0;
  // Rows: a single category gives no figure; four do; a fifth, even in the 25th and last cell,
  // refuses the whole figure; eight answered cells suffice, seven do not; a 49-character text
  // refuses it, like output_short_text.
  const std::vector<Row> rows = {
      {"one category", [](double, double) { return std::optional<std::string>("same"); }, false},
      {"four categories",
       [](double x, double n) { return std::optional<std::string>(std::string(x < 3 ? "a" : "b") + (n < 4 ? "c" : "d")); },
       true},
      // The fifth category appears in the last cell: everything before was fine.
      {"a fifth category",
       [&call](double, double) { return std::optional<std::string>(++call == 25 ? "e" : std::string(1, "abcd"[call % 4])); },
       false},
      {"eight answered cells",
       [&call](double, double) {
         // Odd calls answer "yes", even ones "no", up to the eighth; the other 17 cells stay
         // blank.
         return ++call <= 8 ? std::optional<std::string>(call % 2 ? "yes" : "no") : std::nullopt;
       },
       true},
      {"seven answered cells",
       [&call](double, double) {
         return ++call <= 7 ? std::optional<std::string>(call % 2 ? "yes" : "no") : std::nullopt;
       },
       false},
      {"texts too long for a category", [](double x, double) { return std::optional<std::string>(std::string(x < 3 ? 49 : 2, 'a')); }, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    call = 0;
    answer_with(r.category);
    const auto draft = grid(40);
    EXPECT_EQ(draft.has_value(), r.figure);
    if (draft && std::string(r.what) == "eight answered cells") {
      // Only answered cells are shaded: 8 cells plus one swatch for each of the two categories.
      EXPECT_EQ(elements_of(draft->body, "rect", "mdp-b").size() + elements_of(draft->body, "rect", "mdp-b2").size(),
                10u);  // 8 cells and 2 swatches
    }
  }
}

TEST_F(TwoInputGrid, BooleanOutputGivesYesAndNo) {
  reset_dispatcher([](std::string_view, const ProcedureInputs& in) -> ProcedureResult {
    // kind is true only where len exceeds the user's 4.
    return computed({{"kind", JsonValue::boolean(number_of(in, "len") > 4)}});
  });
  const auto draft = grid(40);
  ASSERT_TRUE(draft);
  // The legend is written from its last entry: "no" came first.
  EXPECT_EQ(texts_of(draft->body, "mdp-lt"), (std::vector<std::string>{"yes", "no"}));
}

TEST_F(TwoInputGrid, NoOutputNamedNoFigure) {
  // Without an output to shade there is nothing to colour, so no figure.
  a.shade_output.reset();
  EXPECT_FALSE(grid(40));
}

}  // namespace
}  // namespace merido
