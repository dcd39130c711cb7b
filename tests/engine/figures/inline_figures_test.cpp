/*
 * Tests figures built from one answer plus a few extra solves: bars over an input's declared
 * choices, a shaded grid for a matrix output, how far each letter moved between a text input and a
 * text output, roots in the complex plane, and plots over growing prefixes of text inputs. The
 * Inline fixture installs a compute function, runs cached_plan for a fixture capability and keeps
 * the resulting budget. After that, the dispatcher call count covers only the samples a figure
 * drew from that budget. Several tests trace exact caption text and SVG coordinates, so changes to
 * layout or wording show up here.
 */
#include "engine/figures/inline_figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/solve.hpp"
#include "engine/figures/figures.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/figures/sweep_candidates.hpp"
#include "engine/svg/figure_doc.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

using namespace figure_test;

// Takes the description before the unit, though OutputEntry stores the unit first.
OutputEntry output(std::string name, std::string value_json, std::string description = "", std::string unit = "") {
  return OutputEntry{std::move(name), std::move(unit), std::move(description), json(value_json)};
}

// A planning context for the fixture capability `key` after a cached first
// answer, the clock still.
class Inline : public ::testing::Test {
 protected:
  void SetUp() override { fake_now() = 1'000'000; }

  // The compute function is installed before cached_plan so the first solve uses it. That solve
  // must succeed, and its budget is copied into the fixture for the figure under test.
  PlanContext plan(const std::string& key, const std::vector<RequestInput>& inputs, Compute compute,
                   std::optional<std::uint64_t> cap = std::nullopt) {
    reset_dispatcher(std::move(compute));
    CachedPlan plan = cached_plan(model, key, inputs, cap, "area");
    EXPECT_TRUE(plan.solved);
    budget = plan.budget;
    PlanContext context = plan.context;
    context.answer_text = "summary";
    return context;
  }

  EngineModel model = figure_model();
  SampleBudget budget;
};

// The area of each shape for side s; the flag changes nothing.
ProcedureResult shapes(std::string_view, const ProcedureInputs& in) {
  const std::string shape = text_of(in, "shape");
  const double s = number_of(in, "side", 1);
  // Square side 2 gives 4, circle 3.14159 * 4 = 12.57, and any other shape 2.598 * 4 = 10.39, the
  // numbers in the ChoiceBars caption; a missing side counts as 1.
  const double area = shape == "square" ? s * s : shape == "circle" ? 3.14159 * s * s : 2.598 * s * s;
  return computed({{"area", num(area)}, {"kind", JsonValue::string(shape)}});
}

TEST_F(Inline, ChoiceBars) {
  // The boolean changes nothing and is passed over; the choice typed as
  // "Square " is the user's (no solve), the other two are solved.
  const PlanContext context =
      plan("shapes", {text_input("flag", "true"), text_input("shape", "Square "), text_input("side", "2")}, shapes);
  // "Square " matches the choice "square" despite the case and the trailing space, so its bar is
  // the user's and is not solved.
  const auto draft = choice_bars_figure(budget, context);
  ASSERT_TRUE(draft);
  EXPECT_EQ(dispatcher().calls, 3);  // one for the flag, two for the shapes
  EXPECT_EQ(draft->title, "Area of the shape for each choice of which shape");
  EXPECT_EQ(draft->caption,
            "Area of the shape for every choice of shape, every other input as you entered it (highlighted: your "
            "choice). square: 4; circle: 12.57; hexagon: 10.39.");
  EXPECT_NE(draft->body.find("mdp-b"), std::string::npos);

  // Not enough samples for the choices: no bars.
  const PlanContext scarce = plan("shapes", {text_input("shape", "square"), text_input("side", "2")}, shapes, 1);
  // A cap of 1 cannot cover the two other choices, so nothing is solved at all.
  EXPECT_FALSE(choice_bars_figure(budget, scarce));
  EXPECT_EQ(dispatcher().calls, 0);

  // Thirteen declared choices are too many.
  PlanContext many = plan("shapes", {text_input("shape", "square"), text_input("side", "2")}, shapes);
  many.input_infos[0].choices.assign(13, "square");
  EXPECT_FALSE(choice_bars_figure(budget, many));

  // Labels pair with values in order: a missing value reads "no answer", and the label "c", which
  // has no value, is dropped.
  EXPECT_EQ(choice_value_texts({"a", "b", "c"}, {2.5, std::nullopt}),
            (std::vector<std::string>{"a: 2.5", "b: no answer"}));
}

TEST_F(Inline, MatrixCells) {
  PlanContext context;
  context.outputs = {output("edges", "[[1, 2], [3, 4]]"), output("one", "[[5]]"),
                     output("table", "[[1], [2]]", "the table")};
  // Output "edges" is excluded and "one" is 1 x 1, so only table is drawn, titled from its
  // description and sized rows by columns.
  const auto draft = matrix_cells_figure(context);
  ASSERT_TRUE(draft);  // edges is never drawn; 1 x 1 is too small
  EXPECT_EQ(draft->title, "The table, as computed (2 x 1)");
  EXPECT_EQ(draft->caption, "Each cell is one entry of table for your inputs (row by row; shade by size and sign).");
  context.outputs.pop_back();
  EXPECT_FALSE(matrix_cells_figure(context));
}

// Only letters count: "abc, zb!" gives a, b, c, z, b. "BCDa" has four letters and is not used,
// while "BC-D aa" gives the five letters B, C, D, a, a.
TEST_F(Inline, LetterShift) {
  PlanContext context;
  context.input_infos = capability_input_infos(model, "relabel");
  context.inputs = {text_input("word", "abc, zb!")};
  context.outputs = {output("count", "3"), output("out", "\"BCDa\"")};  // four letters: not used
  EXPECT_FALSE(letter_shift_figure(context));
  context.outputs.push_back(output("other", "\"BC-D aa\""));
  const auto draft = letter_shift_figure(context);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "How far each letter of word moves");
  EXPECT_EQ(draft->caption,
            "For each letter of word and the same position of other: how many places along the alphabet (A to Z, "
            "wrapping round) it moved.");
  // Labels aB, bC, cD, za, ba; shifts 1, 1, 1, 1, 25.
  for (const char* label : {">aB<", ">bC<", ">cD<", ">za<", ">ba<", ">25<"}) {
    EXPECT_NE(draft->body.find(label), std::string::npos) << label;
  }

  // Beyond 40 letters only the first 40 are drawn, and the caption says so.
  const std::string letters(45, 'a');
  context.inputs = {text_input("word", letters)};
  context.outputs = {output("out", "\"" + std::string(45, 'b') + "\"")};
  const auto long_draft = letter_shift_figure(context);
  ASSERT_TRUE(long_draft);
  EXPECT_NE(long_draft->caption.find("it moved (first 40 letters)."), std::string::npos);
}

TEST_F(Inline, ComplexRootsWithoutASweep) {
  PlanContext context;
  context.outputs = {output("r1", R"({"re": 1, "im": 2})"), output("r2", R"({"re": 1, "im": -2})")};
  SampleBudget unused;
  const auto draft = complex_roots_figure(unused, context, {});
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "The roots in the complex plane");
  EXPECT_EQ(draft->caption, "Your inputs give r1 = 1 + 2i, r2 = 1 - 2i.");
  // Re from 0 to 1, Im from -2 to 2: h = 2.32, equal scale, centred on
  // (0.5, 0): 1 + 2i sits at x 96 + 408 (1 - xlo) / (xhi - xlo).
  const double h = 0.58 * 4;
  const double xlo = 0.5 - h * 408 / 234;
  const double xhi = 0.5 + h * 408 / 234;
  const double px = 96 + 408 * (1 - xlo) / (xhi - xlo);
  const double py = 278 - 234 * (2 + h) / (2 * h);
  const std::string marker =
      "<circle class=\"mdp-m\" cx=\"" + svg_num1(px) + "\" cy=\"" + svg_num1(py) + "\" r=\"6\"/>";
  EXPECT_NE(draft->body.find(marker), std::string::npos) << draft->body;

  // A root at the origin stands at the centre of the plot area; a radius
  // output adds the dashed unit circle.
  context.outputs = {output("z", R"({"re": 0, "im": 0})")};
  const auto origin = complex_roots_figure(unused, context, {});
  ASSERT_TRUE(origin);
  // The centre is 96 + 408 / 2 = 300 across and 278 - 234 / 2 = 161 down.
  EXPECT_NE(origin->body.find("<circle class=\"mdp-m\" cx=\"300.0\" cy=\"161.0\" r=\"6\"/>"), std::string::npos);
  context.outputs.push_back(output("radius", "1"));
  const auto circle = complex_roots_figure(unused, context, {});
  ASSERT_TRUE(circle);
  EXPECT_NE(circle->body.find("stroke-dasharray=\"5 4\""), std::string::npos);
  EXPECT_EQ(circle->caption, "Your inputs give z = 0. Dashed: the unit circle.");

  // Five complex outputs: four are named.
  context.outputs.clear();
  for (int k = 1; k <= 5; ++k) context.outputs.push_back(output("r" + std::to_string(k), R"({"re": 1, "im": 1})"));
  EXPECT_EQ(complex_roots_figure(unused, context, {})->caption,
            "Your inputs give r1 = 1 + 1i, r2 = 1 + 1i, r3 = 1 + 1i, r4 = 1 + 1i.");
  // A plain number is no complex output, so there is no figure.
  context.outputs = {output("x", "3")};
  EXPECT_FALSE(complex_roots_figure(unused, context, {}));
}

// prefix_lengths spreads at most k lengths from 1 to n, ending at n in each case here: 100 over 40
// starts 1, 3, 6, 8, 11 and ends 97, 100. n of 5 within 40 gives every length, and k of 0 or 1
// gives n alone. The 8-letter row label keeps its last four characters after "..".
TEST(Prefixes, LengthsAndLabels) {
  const auto hundred = prefix_lengths(100, 40);
  ASSERT_EQ(hundred.size(), 40u);
  EXPECT_EQ(std::vector<std::size_t>(hundred.begin(), hundred.begin() + 5), (std::vector<std::size_t>{1, 3, 6, 8, 11}));
  EXPECT_EQ(hundred[38], 97u);
  EXPECT_EQ(hundred[39], 100u);
  EXPECT_EQ(prefix_lengths(10, 3), (std::vector<std::size_t>{1, 5, 10}));
  EXPECT_EQ(prefix_lengths(12, 10), (std::vector<std::size_t>{1, 2, 3, 4, 5, 7, 8, 9, 10, 12}));
  EXPECT_EQ(prefix_lengths(5, 40), (std::vector<std::size_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(prefix_lengths(10, 1), (std::vector<std::size_t>{10}));
  EXPECT_EQ(prefix_lengths(10, 0), (std::vector<std::size_t>{10}));
  EXPECT_EQ(prefix_row_labels({3, 8}, "abcdefgh"), (std::vector<std::string>{"abc", "..efgh"}));
  EXPECT_EQ(prefix_column_labels({2}, "Zoë"), (std::vector<std::string>{"Zo"}));
}

// A qualifying text has at least three characters, only letters and spaces (accented letters
// included) and at most 400 characters; a digit, hyphen or tab rules it out.
TEST_F(Inline, TextInputsForPrefixes) {
  PlanContext context;
  context.input_infos = capability_input_infos(model, "relabel");
  const struct {
    std::string text;
    bool qualifies;
  } rows[] = {{"ab", false}, {"abc", true}, {"Zoë Brontë", true}, {"R2D2", false}, {"well-known", false},
              {"tab\there", false}, {std::string(400, 'a'), true}, {std::string(401, 'a'), false}};
  for (const auto& row : rows) {
    context.inputs = {text_input("word", row.text)};
    EXPECT_EQ(text_inputs_for_prefixes(context).size(), row.qualifies ? 1u : 0u) << row.text;
  }
}

// The score of two words: the letters they share, so that every prefix differs.
ProcedureResult score_words(std::string_view, const ProcedureInputs& in) {
  const std::string a = text_of(in, "word");
  const std::string b = text_of(in, "other");
  // The score is ten times word's byte length plus other's, so each prefix length of word, and
  // each pair of lengths in the grid, gives a different score.
  return computed({{"out", JsonValue::string(a)}, {"score", num(static_cast<double>(a.size() * 10 + b.size()))}});
}

TEST_F(Inline, PrefixFigures) {
  PlanContext one = plan("relabel", {text_input("word", "abcdef")}, score_words);
  one.target_refs = {OutputRef::whole("score")};
  const auto series = prefix_series_figure(budget, one, TextInput{"word", "abcdef"});
  ASSERT_TRUE(series);
  // "abcdef" has six prefixes; the sixth is the full text, whose score of 60 is already known, so
  // five solves.
  EXPECT_EQ(dispatcher().calls, 5);  // the full text is the user's answer
  EXPECT_EQ(series->title, "Score of the words for growing prefixes of word");
  EXPECT_EQ(series->caption,
            "Score of the words for the first 1, 2, ... letters of word; the last point is your full input (score = "
            "60).");

  // A flat series gives no figure.
  PlanContext flat = plan("relabel", {text_input("word", "abcdef")}, [](std::string_view, const ProcedureInputs&) {
    return computed({{"score", num(1)}});
  });
  flat.target_refs = {OutputRef::whole("score")};
  EXPECT_FALSE(prefix_series_figure(budget, flat, TextInput{"word", "abcdef"}));

  // The grid: 8 samples left are too few (a side of 2); with 9, 3 x 3 cells.
  const std::vector<RequestInput> two = {text_input("word", "abcdef"), text_input("other", "ghijkl")};
  // A cap of 8 allows only a side of 2, too few, so nothing is solved. A cap of 9 gives 3 x 3
  // cells; the cell of both full texts is the user's, so 8 solves.
  for (const auto& [cap, cells] : {std::pair{std::uint64_t{8}, 0}, std::pair{std::uint64_t{9}, 8}}) {
    PlanContext grid = plan("relabel", two, score_words, cap);
    grid.target_refs = {OutputRef::whole("score")};
    const auto draft = prefix_grid_figure(budget, grid, TextInput{"word", "abcdef"}, TextInput{"other", "ghijkl"});
    EXPECT_EQ(draft.has_value(), cells > 0) << cap;
    EXPECT_EQ(dispatcher().calls, cells) << cap;
    if (draft) {
      EXPECT_EQ(draft->title, "Score of the words for the prefixes of word and other");
    }
  }
}

}  // namespace
}  // namespace merido
