#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/figures/figure_kinds.hpp"
#include "tests/support/svg_support.hpp"

namespace merido {
namespace {

using svg_test::elements_of;
using svg_test::texts_of;

std::vector<TruthCell> cells_of(std::initializer_list<double> values) {
  std::vector<TruthCell> cells;
  for (double v : values) cells.push_back(std::isnan(v) ? TruthCell{} : TruthCell{true, v});
  return cells;
}

TEST(TruthRows, OneVariable) {
  const std::string out = truth_rows_body({"A"}, {TruthColumn{"out", cells_of({0, 1})}}, true, 1, "m");
  // 300 / 3 = 100 is capped at 24, 440 / 2 at 72, 0.72 x 24 at 14.
  const auto headers = elements_of(out, "text", "mdp-bt");
  ASSERT_EQ(headers.size(), 4u);  // two headers and two values
  EXPECT_EQ(headers[0].attr("x"), "224.0");  // x0 = (520 - 144) / 2 = 188
  EXPECT_EQ(headers[0].attr("y"), "165.3");  // y0 = (300 - 72) / 2 + 34 = 148
  EXPECT_EQ(headers[0].attr("font-size"), "14");
  EXPECT_EQ(headers[1].content, "out");
  const auto cells = elements_of(out, "rect");
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].attr("class"), "mdp-b4");
  EXPECT_EQ(cells[0].attr("width"), "66.0");
  EXPECT_EQ(cells[0].attr("height"), "22.0");
  EXPECT_EQ(cells[1].attr("class"), "mdp-b");
  EXPECT_EQ(cells[2].attr("class"), "mdp-k");  // after the ringed row's cells
  EXPECT_EQ(cells[2].attr("y"), "196.0");
  EXPECT_EQ(cells[2].attr("width"), "148.0");
  EXPECT_EQ(texts_of(out, "mdp-t"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(elements_of(out, "line", "mdp-g").size(), 2u);
  EXPECT_EQ(texts_of(out, "mdp-mt"), std::vector<std::string>{"m"});
  // The values on their cells take the text colour that reads there; the
  // headers keep their class's grey.
  EXPECT_EQ(headers[0].attr("style"), "");
  EXPECT_EQ(headers[2].attr("style"), kCellValueStyle);
  EXPECT_EQ(headers[3].attr("style"), kCellValueStyle);
}

TEST(TruthRows, FourVariablesThreeColumnsAndMissingRows) {
  std::vector<TruthCell> full;
  for (int r = 0; r < 16; ++r) full.push_back(TruthCell{true, static_cast<double>(r % 3)});
  const std::string out = truth_rows_body({"a", "b", "c", "d"},
                                          {TruthColumn{"first formula", full}, TruthColumn{"second", cells_of({1, 0})},
                                           TruthColumn{"third", {}}},
                                          false, 3, "");
  const auto headers = elements_of(out, "text", "mdp-bt");
  // w = 440 / 7: headers cut to floor(62.86 / 6.8) = 9 characters.
  EXPECT_EQ(headers[4].content, "first ...");
  EXPECT_EQ(headers[5].content, "second");
  EXPECT_EQ(headers[0].attr("font-size"), "13");  // 0.72 x 300 / 17
  // Rows past a column's end show a dash: 14 of the second, 16 of the third.
  std::size_t dashes = 0;
  for (const auto& t : texts_of(out, "mdp-t")) dashes += t == "-";
  EXPECT_EQ(dashes, 30u);
  // The bits of row 5, first variable most significant: rows 0 and 1 write
  // four bits and one dash, rows 2 to 4 four bits and two dashes.
  const auto bits = texts_of(out, "mdp-t");
  EXPECT_EQ((std::vector<std::string>(bits.begin() + 28, bits.begin() + 32)),
            (std::vector<std::string>{"0", "1", "0", "1"}));
  EXPECT_TRUE(elements_of(out, "rect", "mdp-k").empty());  // no ring flag
}

TEST(Karnaugh, FiveVariables) {
  std::vector<TruthCell> cells;
  for (int i = 0; i < 32; ++i) cells.push_back(TruthCell{true, static_cast<double>(i)});
  cells[7] = TruthCell{};
  const std::string out = karnaugh_body({"a", "b", "c", "d", "e"}, cells, true, 26, "");
  const auto codes = texts_of(out, "mdp-lt");
  // 8 column codes, then 4 row codes (each before its row).
  EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.begin() + 8),
            (std::vector<std::string>{"000", "001", "011", "010", "110", "111", "101", "100"}));
  EXPECT_EQ((std::vector<std::string>{codes[8], codes[9], codes[10], codes[11]}),
            (std::vector<std::string>{"00", "01", "11", "10"}));
  EXPECT_EQ(texts_of(out, "mdp-l"), (std::vector<std::string>{"c d e", "a b"}));
  const auto values = texts_of(out, "mdp-bt");
  ASSERT_EQ(values.size(), 31u);  // one cell without value
  for (const auto& value : elements_of(out, "text", "mdp-bt")) EXPECT_EQ(value.attr("style"), kCellValueStyle);
  // Row code 11 (third row), column code 010 (fourth column): row index 26.
  EXPECT_EQ(values[2 * 8 + 3 - 1], "26");  // one value of the rows above is missing
  const auto frames = elements_of(out, "rect", "mdp-f");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].attr("width"), "45.5");  // cells of 47.5
  const auto ring = elements_of(out, "rect", "mdp-k");
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].attr("x"), "260.5");  // 120 + 3 x 47.5 - 2
  EXPECT_EQ(ring[0].attr("y"), "167.0");  // 74 + 2 x 47.5 - 2
}

TEST(Karnaugh, SixVariablesAndNoRingFlag) {
  std::vector<TruthCell> cells(64, TruthCell{true, 1.0});
  const std::string out = karnaugh_body({"a", "b", "c", "d", "e", "f"}, cells, false, 5, "");
  EXPECT_EQ(texts_of(out, "mdp-l"), (std::vector<std::string>{"d e f", "a b c"}));
  EXPECT_EQ(elements_of(out, "rect", "mdp-b").size(), 64u);
  EXPECT_EQ(elements_of(out, "rect", "mdp-b")[1].attr("x"), "167.5");
  EXPECT_TRUE(elements_of(out, "rect", "mdp-k").empty());
  EXPECT_TRUE(texts_of(out, "mdp-t").empty());  // no dashes in a map
}

TEST(TruthCells, WhatGivesTrue) {
  EXPECT_TRUE(cell_gives_true(TruthCell{true, 1}));
  EXPECT_TRUE(cell_gives_true(TruthCell{true, -0.5}));
  EXPECT_TRUE(cell_gives_true(TruthCell{true, std::numeric_limits<double>::quiet_NaN()}));
  EXPECT_FALSE(cell_gives_true(TruthCell{true, 0}));
  EXPECT_FALSE(cell_gives_true(TruthCell{false, 1}));
}

}  // namespace
}  // namespace merido
