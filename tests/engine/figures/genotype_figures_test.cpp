/*
 * Tests figures drawn when two text inputs read as genotypes (pairs of one letter in upper or
 * lower case). The bars change one gene of the last genotype input at a time; the grid covers
 * every genotype of the first gene of both inputs. The fixture's dispatcher scores ten times the
 * capitals of word plus the capitals of other and records each word/other pair in seen, so every
 * bar and cell can be worked out by hand. request() builds the context as if the user's solve had
 * already run, and figures() zeroes the call count so only sample solves are counted.
 */
#include <gtest/gtest.h>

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

// The capitals of a text, as a number a genetics capability could answer.
double capitals(const std::string& text) {
  // The cast to unsigned char is needed because isupper is undefined for negative char values,
  // which non-ASCII bytes can give.
  double n = 0;
  for (char c : text) n += std::isupper(static_cast<unsigned char>(c)) ? 1 : 0;
  return n;
}

class Genotypes : public ::testing::Test {
 protected:
  void SetUp() override {
    model = figure_model();
    fake_now() = 1'000'000;
    seen.clear();
    reset_dispatcher([this](std::string_view, const ProcedureInputs& in) -> ProcedureResult {
      const std::string word = text_of(in, "word");
      const std::string other = text_of(in, "other");
      seen.push_back(word + "/" + other);
      const double score = capitals(word) * 10 + capitals(other);
      return computed({{"score", num(score)}, {"p", json("[0.5, " + std::to_string(score) + "]")}});
    });
  }

  void request(std::string word, std::string other) {
    // The outputs repeat what the dispatcher would return for these inputs, so the user's own bar
    // or cell agrees with the solved ones.
    const double score = capitals(word) * 10 + capitals(other);
    context = context_for(model, "relabel", {text_input("word", word), text_input("other", other)},
                          {OutputEntry{"score", "", "Score of the words", num(score)},
                           OutputEntry{"p", "", "", json("[0.5, " + std::to_string(score) + "]")}});
    context.target_refs = {OutputRef::whole("score")};
  }

  std::vector<FigureDraft> figures(std::uint64_t left) {
    SampleBudget budget = budget_allowing(model, "relabel", left, context.inputs);
    dispatcher().calls = 0;
    return genotype_figures(context, budget);
  }

  EngineModel model;
  PlanContext context;
  std::vector<std::string> seen;
};

// Surrounding whitespace is trimmed, each pair must be one letter in either case, and at most
// eight pairs are read: 16 letters pass, 18 fail. A space between letters, two different letters,
// an odd count, digits, non-ASCII letters or an empty text all fail.
TEST(GenotypeTexts, WhatReads) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"Aa", true},  {" Aa ", true}, {"aA", true},   {"BB", true},           {"AaBbCc", true},
      {"A a", false}, {"Ab", false}, {"AaB", false}, {std::string(18, 'a'), false}, {std::string(16, 'a'), true},
      {"", false},   {"A1", false},  {"Éé", false},
  };
  const EngineModel model = figure_model();
  for (const auto& [text, reads] : rows) {
    const PlanContext c = context_for(model, "relabel", {text_input("word", text)}, {});
    EXPECT_EQ(genotype_inputs(c).size(), reads ? 1u : 0u) << "[" << text << "]";
  }
  const PlanContext c = context_for(model, "relabel", {text_input("word", " AaBb\t")}, {});
  ASSERT_EQ(genotype_inputs(c).size(), 1u);
  EXPECT_EQ(genotype_inputs(c)[0].text, "AaBb");
  EXPECT_EQ(genotype_inputs(c)[0].pairs, (std::vector<std::string>{"Aa", "Bb"}));
}

// A gene's genotypes run upper pair, mixed, lower pair. The mixed one keeps the written order
// ("aA"), otherwise upper comes first; genotype_text_with swaps the pair at the given index.
TEST(GenotypeTexts, GenesAndRewrites) {
  EXPECT_EQ(gene_genotypes("aA"), (std::array<std::string, 3>{"AA", "aA", "aa"}));
  EXPECT_EQ(gene_genotypes("BB"), (std::array<std::string, 3>{"BB", "Bb", "bb"}));
  EXPECT_EQ(gene_genotypes("cc"), (std::array<std::string, 3>{"CC", "Cc", "cc"}));
  EXPECT_EQ(genotype_text_with({"Aa", "Bb"}, 1, "bb"), "Aabb");
  EXPECT_EQ(genotype_text_with({"Aa", "Bb"}, 0, "AA"), "AABb");
}

// Both inputs need the same number of genes, so "AaBb" against "Aa" solves nothing. A non-genotype
// second input leaves one genotype input and no figure, and without a target ref nothing is
// plotted.
TEST_F(Genotypes, WhichRequestsApply) {
  request("AaBb", "aabb");
  EXPECT_EQ(figures(400).size(), 2u);
  request("AaBb", "Aa");  // other genes
  EXPECT_TRUE(figures(400).empty());
  EXPECT_EQ(dispatcher().calls, 0);
  context = context_for(model, "relabel", {text_input("word", "Aa"), text_input("other", "xyz")}, {});
  context.target_refs = {OutputRef::whole("score")};
  EXPECT_TRUE(figures(400).empty());  // one genotype input alone
  request("AaBb", "aabb");
  context.target_refs.clear();
  EXPECT_TRUE(figures(400).empty());  // nothing to plot
}

// The bars are for other, the last input. Word AaBB adds 30; other AABB has four capitals, so its
// bar reads 34, and aAbb gives 31.
TEST_F(Genotypes, BarsOfTheLastInput) {
  request("AaBB", "aABB");
  const auto drafts = figures(400);
  ASSERT_EQ(drafts.size(), 2u);
  const FigureDraft& bars = drafts[0];
  std::vector<std::string> labels;
  for (const auto& t : elements_of(bars.body, "text", "mdp-t")) {
    if (t.attr("y") == "298") labels.push_back(t.content);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"AA", "aA", "aa", "BB", "Bb", "bb"}));
  std::vector<std::string> classes;
  // Rects other than "mdp-f" are the bars in order: the user's aA and BB carry "mdp-b", the four
  // others "mdp-b4".
  for (const auto& r : elements_of(bars.body, "rect")) {
    if (r.attr("class") != "mdp-f") classes.push_back(r.attr("class"));
  }
  // "aA" and "BB" are the user's: highlighted, and not solved again.
  EXPECT_EQ(classes, (std::vector<std::string>{"mdp-b4", "mdp-b", "mdp-b4", "mdp-b", "mdp-b4", "mdp-b4"}));
  // Only those four genotypes are solved, in bar order, each swapping one gene of other.
  EXPECT_EQ((std::vector<std::string>(seen.begin(), seen.begin() + 4)),
            (std::vector<std::string>{"AaBB/AABB", "AaBB/aaBB", "AaBB/aABb", "AaBB/aAbb"}));
  EXPECT_EQ(texts_of(bars.body, "mdp-bt"), (std::vector<std::string>{"34", "33", "32", "33", "32", "31"}));
  EXPECT_EQ(bars.title, "Score of the words for each genotype of each gene of other");
  EXPECT_EQ(bars.caption,
            "Each bar: score of the words with one gene of other changed to the genotype under it, every other gene "
            "and input as you entered them. Highlighted: your other = aABB, which gives score = 33.");
  EXPECT_EQ(texts_of(bars.body, "mdp-l"),
            (std::vector<std::string>{"Genotype of one gene of other", "Score of the words"}));
}

// Rows are word's genotypes and columns other's. Row AA, column AA is 20 + 2 = 22; the user's row
// Aa, column aa is 10 + 0 = 10.
TEST_F(Genotypes, GridOfTheFirstGenes) {
  request("Aa", "aa");
  const auto drafts = figures(400);
  ASSERT_EQ(drafts.size(), 2u);
  const FigureDraft& grid = drafts[1];
  EXPECT_EQ(texts_of(grid.body, "mdp-lt"),
            (std::vector<std::string>{"word AA", "word Aa", "word aa", "other AA", "other Aa", "other aa"}));
  // Row "Aa", column "aa" is the user's 10; its neighbours are solved.
  const auto values = texts_of(grid.body, "mdp-ht");
  EXPECT_EQ(values, (std::vector<std::string>{"22", "21", "20", "12", "11", "10", "2", "1", "0"}));
  // Two bar solves for other's single gene, then eight grid cells, the user's cell reused rather
  // than solved.
  EXPECT_EQ(dispatcher().calls, 2 + 8);
  EXPECT_EQ(grid.title, "Score of the words for every genotype of the first gene of word and other");
  EXPECT_EQ(grid.caption,
            "Each cell: score of the words with the first gene of word (row) and of other (column) as labelled, "
            "every other gene and input as you entered them (your word = Aa, other = aa; score = 10).");
}

TEST_F(Genotypes, BudgetDropsOneFigureOrBoth) {
  request("Aa", "aa");
  // The bars need 2 samples, the grid 8 more: with 9, only the bars.
  auto drafts = figures(9);
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_TRUE(drafts[0].title.starts_with("Score of the words for each genotype"));
  // Eight genes need 16 samples for the bars; the grid is still tried.
  request("AaBbCcDdEeFfGgHh", "aabbccddeeffgghh");
  drafts = figures(10);
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_TRUE(drafts[0].title.starts_with("Score of the words for every genotype"));
  // With one sample neither figure fits, and the budget is checked before any solve, so the
  // dispatcher is never called.
  EXPECT_TRUE(figures(1).empty());
  EXPECT_EQ(dispatcher().calls, 0);
}

TEST_F(Genotypes, UnsolvedSamplesLeaveGaps) {
  request("Aa", "aa");
  // Every sample solve fails, leaving only the user's own values.
  reset_dispatcher([](std::string_view, const ProcedureInputs&) -> ProcedureResult { return ProcedureNotComputed{}; });
  // One bar (the user's) and one cell: neither figure.
  EXPECT_TRUE(figures(400).empty());
}

// A list entry ref is written one-based: p[1] reads p[2] in captions and "P, entry 2" in the
// title, and its value is the score, 10.
TEST_F(Genotypes, EntryOfAListIsWrittenWithItsPosition) {
  request("Aa", "aa");
  context.target_refs = {OutputRef::entry("p", 1)};
  const auto drafts = figures(400);
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_TRUE(drafts[0].caption.ends_with("which gives p[2] = 10.")) << drafts[0].caption;
  EXPECT_TRUE(drafts[0].title.starts_with("P, entry 2 for each genotype"));
  EXPECT_TRUE(drafts[1].caption.ends_with("; p[2] = 10).")) << drafts[1].caption;
}

}  // namespace
}  // namespace merido
