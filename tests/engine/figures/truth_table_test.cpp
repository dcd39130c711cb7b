/*
 * Tests truth_table_figure against a fake dispatcher that answers "holds" and "score" from the
 * text of the word input and records each word it is asked about. The tests check which texts are
 * solved and in what order, plus the title, caption and SVG body of the draft. Assignment mode
 * rewrites "name=value" pairs in the word row by row. Formula mode substitutes constants for the
 * variables of a boolean formula in word and other, using Constants to evaluate the resulting
 * text. Each test calls answer_with and request before table, because table builds its budget from
 * the context that request sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// A small evaluator of formulas over constants, standing in for a capability
// of another model: "or", "and", "not", parentheses, 1/0/true/false.
class Constants {
 public:
  // Recursive descent parser: any handles "or", all handles "and", so "and" binds tighter, and one
  // handles "not", parentheses and constants; for example "not 1 or 0" gives false or false =
  // false.
  explicit Constants(std::string text) : text_(std::move(text)) {}
  std::optional<bool> value() {
    const auto v = any();
    skip();
    // Text left over after the parse gives nullopt, and so does a variable such as "a", which no
    // rule of one accepts; that is why a formula that still has variables is answered as not
    // computed.
    return at_ == text_.size() ? v : std::nullopt;
  }

 private:
  void skip() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  bool word(std::string_view w) {
    skip();
    // compare returns nonzero when fewer characters remain than w has, and at_ only advances on a
    // match, so a failed alternative leaves the position where it was.
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  std::optional<bool> any() {
    auto v = all();
    // The loop stops as soon as one operand fails, and the failure is passed up as nullopt.
    while (v && word("or")) {
      const auto r = all();
      if (!r) return std::nullopt;
      v = *v || *r;
    }
    return v;
  }
  std::optional<bool> all() {
    auto v = one();
    while (v && word("and")) {
      const auto r = one();
      if (!r) return std::nullopt;
      v = *v && *r;
    }
    return v;
  }
  std::optional<bool> one() {
    if (word("not")) {
      const auto v = one();
      return v ? std::optional<bool>(!*v) : std::nullopt;
    }
    if (word("(")) {
      const auto v = any();
      return v && word(")") ? v : std::nullopt;
    }
    // The word forms are tried before the digits, and both spellings map to the same value.
    if (word("true") || word("1")) return true;
    if (word("false") || word("0")) return false;
    return std::nullopt;
  }
  std::string text_;
  std::size_t at_ = 0;
};

class TruthTable : public ::testing::Test {
 protected:
  // Each test gets a fresh model, a fixed clock and an empty record; the dispatcher itself is
  // reset in answer_with.
  void SetUp() override {
    model = figure_model();
    fake_now() = 1'000'000;
    seen.clear();
  }

  // The fixture answers `holds` (and a score) from the texts it gets; every
  // text of `word` it is asked about is recorded.
  void answer_with(std::function<std::optional<bool>(const std::string& word, const std::string& other)> holds) {
    // this is captured so each call can append to seen; a nullopt from holds becomes
    // ProcedureNotComputed, otherwise the answer is holds plus a score of 2.5 for true and -1 for
    // false.
    reset_dispatcher([this, holds](std::string_view, const ProcedureInputs& in) -> ProcedureResult {
      seen.push_back(text_of(in, "word"));
      const auto v = holds(text_of(in, "word"), text_of(in, "other"));
      if (!v) return ProcedureNotComputed{};
      return computed({{"holds", JsonValue::boolean(*v)}, {"score", num(*v ? 2.5 : -1)}});
    });
  }

  // The budget allows left samples of the capability "relabel". The call counter is zeroed so
  // tests count only the calls that this figure made.
  std::optional<FigureDraft> table(std::uint64_t left) {
    SampleBudget budget = budget_allowing(model, "relabel", left, context.inputs);
    dispatcher().calls = 0;
    return truth_table_figure(context, budget);
  }

  // An empty other means the input is not passed at all. The target defaults to the boolean output
  // "holds".
  void request(std::string word, std::string other, std::vector<OutputEntry> outputs, std::string target = "holds") {
    std::vector<RequestInput> inputs = {text_input("word", std::move(word))};
    if (!other.empty()) inputs.push_back(text_input("other", std::move(other)));
    context = context_for(model, "relabel", std::move(inputs), std::move(outputs));
    context.target_name = std::move(target);
  }

  EngineModel model;
  PlanContext context;
  std::vector<std::string> seen;
};

// The user's own answer, which the figure uses for the known cell instead of solving that row
// again.
OutputEntry holds(bool v) { return OutputEntry{"holds", "", "", JsonValue::boolean(v)}; }

// The assignments of `text` as a map, read back with the reader.
bool assigned(const std::string& text, const std::string& name) {
  // Returns false when the text does not parse or the name is absent; otherwise the first matching
  // value is lowercased and counts as true for 1, t or true.
  const auto read = parse_truth_assignments(text);
  if (!read) return false;
  for (const TruthAssignment& a : *read) {
    if (a.name != name) continue;
    std::string v = text.substr(a.value_start, a.value_end - a.value_start);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v == "1" || v == "t" || v == "true";
  }
  return false;
}

// Two variables give four rows; only A=1, B=0 makes holds true.
TEST_F(TruthTable, AssignmentsRewrittenRowByRow) {
  answer_with([](const std::string& w, const std::string&) { return assigned(w, "A") && !assigned(w, "B"); });
  request("A=1, B=0", "", {holds(true)});
  const auto draft = table(3);
  ASSERT_TRUE(draft);
  // The user's row (1 0, row 2) is not solved again.
  EXPECT_EQ(seen, (std::vector<std::string>{"A=0, B=0", "A=0, B=1", "A=1, B=1"}));
  // Three rows are solved, in row order 00, 01, 11, while the user's row 10 is already known.
  EXPECT_EQ(draft->title, "Truth table: holds for every value of A, B");
  EXPECT_EQ(draft->caption,
            "Holds for each of the 4 assignments of 0 and 1 to A, B, each computed with that assignment as word and "
            "your other inputs as entered; 1 of 4 give a nonzero value. Ringed row: your word (A=1, B=0) gives holds "
            "= 1.");
  // The headers come first, then one value per row in row order, with 1 only in row 2.
  EXPECT_EQ(texts_of(draft->body, "mdp-bt"), (std::vector<std::string>{"A", "B", "holds", "0", "0", "1", "0"}));
  const auto ring = elements_of(draft->body, "rect", "mdp-k");
  ASSERT_EQ(ring.size(), 1u);
  const auto cells = elements_of(draft->body, "rect", "mdp-b");
  ASSERT_EQ(cells.size(), 1u);
  // The ring rectangle sits one unit above the single true cell, so it surrounds row 2.
  EXPECT_EQ(ring[0].num("y") + 1.0, cells[0].num("y"));  // the ring is around row 2
}

TEST_F(TruthTable, ValuesKeepTheirStyle) {
  answer_with([](const std::string&, const std::string&) { return true; });
  // Each value is rewritten in the spelling the tests expect, such as True and False, TRUE and
  // FALSE, or 1 and 0.
  request("A=True, B=TRUE, C=t, D=1, E=T", "", {holds(true)});
  const auto draft = table(31);
  ASSERT_TRUE(draft);
  // Five variables give 32 rows; the user's all-true row is known, so 31 are solved.
  ASSERT_EQ(seen.size(), 31u);
  EXPECT_EQ(seen.front(), "A=False, B=FALSE, C=f, D=0, E=f");
  EXPECT_EQ(seen.back(), "A=True, B=TRUE, C=t, D=1, E=f");  // row 30: the user's row 31 is skipped
  // Five assignments: a Karnaugh map of 4 rows by 8 columns.
  EXPECT_EQ(texts_of(draft->body, "mdp-lt").size(), 12u);
  // The 12 code labels are 8 column codes plus 4 row codes; the first two variables label the rows
  // and the other three label the columns.
  EXPECT_EQ(texts_of(draft->body, "mdp-l"), (std::vector<std::string>{"C D E", "A B"}));
  EXPECT_NE(draft->caption.find("to A, B, C, D, E (cells ordered as a Karnaugh map), each"), std::string::npos);
  EXPECT_NE(draft->caption.find("32 of 32 give a nonzero value. Ringed cell: your word"), std::string::npos);
}

TEST_F(TruthTable, BudgetAndKnownCells) {
  answer_with([](const std::string&, const std::string&) { return true; });
  request("A=1, B=0", "", {holds(true)});
  // Three unknown rows need three samples, so with two the figure is refused before any call.
  EXPECT_FALSE(table(2));  // three rows to solve
  EXPECT_EQ(dispatcher().calls, 0);
  // Every sample unsolved: only the user's own cell is known.
  answer_with([](const std::string&, const std::string&) { return std::nullopt; });
  // All three samples are tried, but with only the user's cell known there is nothing to draw.
  EXPECT_FALSE(table(3));
  EXPECT_EQ(dispatcher().calls, 3);
  // No output with a truth value: nothing to tabulate.
  request("A=1, B=0", "", {OutputEntry{"out", "", "", JsonValue::string("x")}});
  // The only output is a string, so no column can be tabulated.
  EXPECT_FALSE(table(3));
}

TEST_F(TruthTable, NumericTargetInAssignmentMode) {
  answer_with([](const std::string& w, const std::string&) { return assigned(w, "A"); });
  // A numeric target is tabulated with the fixture's scores, -1 for false and 2.5 for true; with
  // one variable only one row is unknown, so a budget of 1 is enough.
  request("A=1", "", {holds(true), OutputEntry{"score", "", "Score of the words", *JsonValue::number_from_text("2.5")}},
          "score");
  const auto draft = table(1);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "Truth table: score for every value of A");
  EXPECT_TRUE(draft->caption.starts_with("Score of the words for each of the 2 assignments"));
  EXPECT_TRUE(draft->caption.ends_with("gives score = 2.5."));
  EXPECT_EQ(texts_of(draft->body, "mdp-bt"), (std::vector<std::string>{"A", "score", "-1", "2.5"}));
}

TEST_F(TruthTable, OneFormulaThatMatters) {
  answer_with([](const std::string& w, const std::string&) { return Constants(w).value(); });
  request("a and b", "", {holds(false)});
  // With 5 samples the formula is not tested (that needs 2 x 4 more after the
  // baseline): only the answer column is drawn.
  const auto short_budget = table(5);
  ASSERT_TRUE(short_budget);
  EXPECT_NE(short_budget->caption.find("column holds (holds): the answer"), std::string::npos);
  seen.clear();
  // The baseline replaces the whole word by "1" and the test replaces it by "0". The four rows
  // then follow in order 00, 01, 10, 11.
  const auto draft = table(40);
  ASSERT_TRUE(draft);
  // Baseline with "1", the test with "0", then one row each.
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "0", "0 and 0", "0 and 1", "1 and 0", "1 and 1"}));
  EXPECT_EQ(draft->title, "Truth table of word over a, b");
  EXPECT_EQ(draft->caption,
            "Every assignment of true (1) and false (0) to a, b (4 rows), each computed with the variables of word "
            "replaced by those values. Column word: the formula's value in that row; 1 of 4 rows make it true.");
  // The formula column shows the value of "a and b", which is true only in the last row.
  EXPECT_EQ(texts_of(draft->body, "mdp-bt"), (std::vector<std::string>{"a", "b", "word", "0", "0", "0", "1"}));
  EXPECT_TRUE(elements_of(draft->body, "rect", "mdp-k").empty());
}

TEST_F(TruthTable, TrueAndFalseWhenDigitsAreRefused) {
  // Digit forms are refused, so after the "1" baseline fails the engine retries with true and
  // false, and every later text uses those words.
  answer_with([](const std::string& w, const std::string&) -> std::optional<bool> {
    if (w.find_first_of("01") != std::string::npos) return std::nullopt;
    return Constants(w).value();
  });
  request("a or b", "", {holds(true)});
  const auto draft = table(40);
  ASSERT_TRUE(draft);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "true", "false", "false or false", "false or true", "true or false",
                                            "true or true"}));
}

TEST_F(TruthTable, AnswerColumnAndTheRingedRow) {
  // The answer ignores both formulas: neither matters, only the answer column.
  answer_with([](const std::string&, const std::string&) { return true; });
  // Only "at" names variables of the formulas with a boolean; "other_at" is a number and "wrong"
  // has d, which is no variable. The ring therefore comes from "at", with the missing b read as 0.
  request("a and b", "b or c",
          {holds(true), OutputEntry{"other_at", "", "", JsonValue()}, OutputEntry{"wrong", "", "", JsonValue()},
           OutputEntry{"at", "", "", JsonValue()}});
  context.outputs[1].value = *JsonValue::number_from_text("1");
  auto parsed = json_parse(R"({"a": true, "d": 1})");
  context.outputs[2].value = parsed.release_value();
  parsed = json_parse(R"({"a": true, "c": 0})");
  context.outputs[3].value = parsed.release_value();
  const auto draft = table(40);
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->title, "Truth table of word and other over a, b, c");
  EXPECT_EQ(draft->caption,
            "Every assignment of true (1) and false (0) to a, b, c (8 rows), each computed with the variables of word "
            "and other replaced by those values. column holds (holds): the answer for that row's values alone; 8 of "
            "8 rows give true. Ringed: at (a = 1, b = 0, c = 0).");
  const auto headers = texts_of(draft->body, "mdp-bt");
  EXPECT_EQ(std::vector<std::string>(headers.begin(), headers.begin() + 4),
            (std::vector<std::string>{"a", "b", "c", "holds"}));
  // Row 4 (a = 1, b = 0, c = 0) is ringed.
  const auto ring = elements_of(draft->body, "rect", "mdp-k");
  ASSERT_EQ(ring.size(), 1u);
  // Row 4 is binary 100 (a = 1, b = 0, c = 0); every row is true, so the fifth true cell is that
  // row's.
  EXPECT_EQ(ring[0].num("y") + 1.0, elements_of(draft->body, "rect", "mdp-b")[4].num("y"));
}

TEST_F(TruthTable, TwoFormulasThatMatter) {
  answer_with([](const std::string& w, const std::string& o) -> std::optional<bool> {
    const auto a = Constants(w).value();
    const auto b = Constants(o).value();
    if (!a || !b) return std::nullopt;
    return *a && *b;
  });
  // "p" alone does not parse as a formula, so the request is made again with "p and p".
  request("p", "not p", {holds(false)});
  // "p" alone has no operator: only "not p" is a formula.
  ASSERT_FALSE(parse_boolean_formula("p"));
  request("p and p", "not p", {holds(false)});
  // p and not p are never both true, so 0 of 2 rows give true.
  const auto draft = table(40);
  ASSERT_TRUE(draft);
  EXPECT_NE(draft->caption.find(
                "Columns word, other: each formula's value in that row; column holds (holds): the answer for that "
                "row's values alone; 0 of 2 rows give true."),
            std::string::npos)
      << draft->caption;
  // The four headers are p, word, other and holds, followed by three values for each of the two
  // rows.
  EXPECT_EQ(texts_of(draft->body, "mdp-bt").size(), 4u + 3u * 2u);
}

TEST_F(TruthTable, FormulaModeNeedsABooleanAndItsBudget) {
  answer_with([](const std::string& w, const std::string&) { return Constants(w).value(); });
  request("a and b", "", {holds(false)});
  // With four samples left none is taken, since 2^2 + 1 are needed before the first row.
  EXPECT_FALSE(table(4));  // 2^2 + 1 samples needed before the first
  EXPECT_EQ(dispatcher().calls, 0);
  // A numeric target: formula mode plots the first boolean output instead.
  request("a and b", "", {OutputEntry{"score", "", "", *JsonValue::number_from_text("3")}, holds(false)}, "score");
  const auto draft = table(40);
  ASSERT_TRUE(draft);
  EXPECT_NE(draft->body.find(">word<"), std::string::npos);
  // Without a boolean output there is no formula table.
  request("a and b", "", {OutputEntry{"score", "", "", *JsonValue::number_from_text("3")}}, "score");
  // With no boolean output at all there is no formula table, whatever the budget.
  EXPECT_FALSE(table(5));
}

}  // namespace
}  // namespace merido
