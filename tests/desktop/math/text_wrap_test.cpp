// Lines of wrapped text: breaks at blanks and after punctuation as ImGui's
// own wrap makes them, but never inside a number.
#include "desktop/math/text_wrap.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/imgui_headless.hpp"
#include "tests/support/wrap_support.hpp"

namespace merido {
namespace {

using formula_test::HeadlessImGui;
using wrap_test::numbers_of;

// ImGui's default font, whose ASCII advances are all equal: widths below are
// counted in characters.
class TextWrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    imgui_.frame(400.0f, [] {});
    font_ = ImGui::GetIO().Fonts->Fonts[0];
    advance_ = font_->GetCharAdvance('0');
    ASSERT_GT(advance_, 0.0f);
    ASSERT_EQ(font_->GetCharAdvance('.'), advance_);
  }

  std::vector<std::string> lines(std::string_view text, float chars) const {
    return line_texts(text, wrap_lines(*font_, font_->FontSize, text, chars * advance_));
  }

  // The lines ImGui's own wrap gives, walked as its renderer walks them.
  std::vector<std::string> imgui_lines(std::string_view text, float chars) const {
    std::vector<std::string> out;
    const char* s = text.data();
    const char* const end = text.data() + text.size();
    while (s < end) {
      const char* eol = font_->CalcWordWrapPositionA(1.0f, s, end, chars * advance_);
      if (eol == s) ++eol;
      out.emplace_back(s, eol);
      s = eol;
      while (s < end && ImCharIsBlankA(*s)) ++s;
    }
    if (out.empty()) out.emplace_back();
    return out;
  }

  HeadlessImGui imgui_;
  ImFont* font_ = nullptr;
  float advance_ = 0.0f;
};

using Lines = std::vector<std::string>;

TEST_F(TextWrapTest, NumbersStayWholeWherePunctuationWouldBreakThem) {
  // Where each text breaks at this width by ImGui's own rule, and here.
  struct Row {
    std::string text;
    float chars;
    Lines imgui, wrapped;
  };
  const Row rows[] = {
      {"area = 3.062e+06", 10.5f, {"area = 3.", "062e+06"}, {"area =", "3.062e+06"}},
      {"resulting in 113.097. The", 17.5f, {"resulting in 113.", "097. The"}, {"resulting in", "113.097. The"}},
      {"at [13119.9, -10509.6]", 10.5f, {"at [13119.", "9, -10509.", "6]"}, {"at", "[13119.9,", "-10509.6]"}},
      {"x = -1.5e-07 m", 9.5f, {"x = -1.", "5e-07 m"}, {"x =", "-1.5e-07", "m"}},
      {"total 1,000,000", 9.5f, {"total 1,", "000,000"}, {"total", "1,000,000"}},
      {"[[0.5,2.25],[3.0,4.0]]", 15.5f, {"[[0.5,2.25],[3.", "0,4.0]]"}, {"[[0.5,2.25],", "[3.0,4.0]]"}},
      // A piece wider than the line is cut before the number it would split.
      {"[-11496.7,", 8.5f, {"[-11496.", "7,"}, {"[", "-11496.7", ","}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(imgui_lines(row.text, row.chars), row.imgui) << row.text;
    EXPECT_EQ(lines(row.text, row.chars), row.wrapped) << row.text;
  }
}

TEST_F(TextWrapTest, BlanksBreaksAndPiecesWiderThanALine) {
  struct Row {
    std::string text;
    float chars;
    Lines wrapped;
  };
  const Row rows[] = {
      {"", 5.5f, {""}},
      {"a b c", 0.0f, {"a b c"}},                        // no width: no wrap
      {" = ", 10.5f, {" = "}},                           // leading and trailing blanks stay
      {"  ab cd", 5.5f, {"  ab", "cd"}},                 // the blank at the break goes
      {"ab   cd ef", 5.5f, {"ab", "cd ef"}},
      {"ab\ncd ef\n", 5.5f, {"ab", "cd ef", ""}},        // a line break always ends a line
      {"word.next", 6.5f, {"word.", "next"}},            // after a point that no digit follows
      {"e.g. 1, 2, 3", 5.5f, {"e.g.", "1, 2,", "3"}},
      {"1234567890", 4.5f, {"1234", "5678", "90"}},     // wider than a line: cut where it overflows
      {"ab 1234567890", 4.5f, {"ab", "1234", "5678", "90"}},
      {"x", 0.5f, {"x"}},                               // at least one character a line
      {"said.\" Then", 7.5f, {"said.\"", "Then"}},        // a run of marks stays whole
      {"a \"quoted\" word", 8.5f, {"a", "\"quoted\"", "word"}},  // an opening quote keeps its word
  };
  for (const Row& row : rows) EXPECT_EQ(lines(row.text, row.chars), row.wrapped) << row.text;
}

TEST_F(TextWrapTest, AListOfPairsWrapsBetweenItsPairs) {
  // Each of the first rows broke inside a pair, after its comma ("[-928,"
  // then "-991]"), by the blanks alone.
  struct Row {
    std::string text;
    float chars;
    Lines wrapped;
  };
  const Row rows[] = {
      {"points [[1, 2], [-928, -991]]", 22.5f, {"points [[1, 2],", "[-928, -991]]"}},
      {"[[-7, -7], [3, -6], [5, 8]]", 12.5f, {"[[-7, -7],", "[3, -6],", "[5, 8]]"}},
      {"x = [1.5, 2.5, 3.5] m", 15.5f, {"x =", "[1.5, 2.5, 3.5]", "m"}},
      {"f (a, b) of [x, y]", 6.5f, {"f (a,", "b) of", "[x, y]"}},
      // A pair wider than the line breaks at its blank, as any text does.
      {"[[-13029, -1349.6]]", 12.5f, {"[[-13029,", "-1349.6]]"}},
      // Brackets around brackets, and round ones, keep their breaks.
      {"[[1, 2], [3, 4]] (a, b)", 9.5f, {"[[1, 2],", "[3, 4]]", "(a, b)"}},
      {"(a, b) (c, d)", 4.5f, {"(a,", "b)", "(c,", "d)"}},
  };
  for (const Row& row : rows) EXPECT_EQ(lines(row.text, row.chars), row.wrapped) << row.text << " at " << row.chars;
}

TEST_F(TextWrapTest, NoNumberIsCutAtAnyWidthWhereItFits) {
  // Every width from 6 to 40 characters: a break falls strictly inside a
  // number only when the number (with what sticks to it) is wider than the
  // line.
  const std::string texts[] = {
      "The volume is computed as four thirds pi times the cube of the radius, resulting in 113.097. The area",
      "[[-13029, -1349.6], [-11496.7, -6221.7], [13119.9, -10509.6], [1.14159265e+04, -3.5e-07]]",
      "Marked: your lon2 = 90 gives distance = 1.001e+04. Your inputs: lat1 = 0, lon1 = 0, radius = 6371.",
      "Initial bearing as lat2 runs from 2.5e-05 to 0.000175, every other input as you entered it (41 solutions).",
      "points = 1e+300 0.0, 9.99995065e+2...., area = 3.062e+06, -0.001, +7, 1,234,567",
  };
  for (const std::string& text : texts) {
    const auto numbers = numbers_of(text);
    ASSERT_FALSE(numbers.empty()) << text;
    for (int chars = 6; chars <= 40; ++chars) {
      const float width = static_cast<float>(chars) + 0.5f;
      const std::vector<WrappedLine> wrapped = wrap_lines(*font_, font_->FontSize, text, width * advance_);
      for (std::size_t i = 0; i + 1 < wrapped.size(); ++i) {
        const std::size_t cut = wrapped[i + 1].begin;
        if (wrapped[i].end != cut) continue;  // a break at blanks
        for (const auto& [begin, end] : numbers) {
          if (cut > begin && cut < end) {
            EXPECT_GT(static_cast<float>(end - begin), width)
                << "'" << text.substr(begin, end - begin) << "' broken at " << chars << " characters in: " << text;
          }
        }
      }
    }
  }
}

TEST_F(TextWrapTest, WithoutNumbersTheLinesAreImGuis) {
  // Random prose, every word narrower than the line: letters with a single
  // point, comma, semicolon, mark or quote after a letter ("e.g.", "word,"),
  // between blanks. The same lines as ImGui's own wrap.
  const unsigned seed = 20260162;
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  const std::string letters = "abcdefghij";
  const std::string marks = ".,;!?\"";
  for (int round = 0; round < 300; ++round) {
    const int chars = 6 + static_cast<int>(random() % 30);
    std::string text;
    const int words = 1 + static_cast<int>(random() % 25);
    for (int w = 0; w < words; ++w) {
      if (w > 0) text.append(1 + random() % 3, ' ');
      const int length = 1 + static_cast<int>(random() % static_cast<unsigned>(chars - 1));
      for (int k = 0; k < length; ++k) {
        const bool mark = k > 0 && marks.find(text.back()) == std::string::npos && random() % 4 == 0;
        text += mark ? marks[random() % marks.size()] : letters[random() % letters.size()];
      }
    }
    const float width = static_cast<float>(chars) + 0.5f;
    EXPECT_EQ(lines(text, width), imgui_lines(text, width)) << "seed " << seed << ", round " << round << ": '"
                                                             << text << "' at " << chars;
  }
}

TEST_F(TextWrapTest, TheItemIsDrawnWithTheBreaksMade) {
  // Drawn at a wrap position, the item is as tall as its lines and no
  // wider than the width.
  std::vector<WrappedLine> drawn;
  ImVec2 size;
  imgui_.frame(10.5f * advance_, [&] {
    drawn = wrapped_text_item("area = 3.062e+06 m", 0.0f);
    size = ImGui::GetItemRectSize();
  });
  EXPECT_EQ(line_texts("area = 3.062e+06 m", drawn), (Lines{"area =", "3.062e+06", "m"}));
  EXPECT_FLOAT_EQ(size.y, 3.0f * font_->FontSize);
  EXPECT_LE(size.x, 10.5f * advance_);
  imgui_.frame(10.5f * advance_, [&] { drawn = wrapped_text_item("area = 3.062e+06 m", -1.0f); });
  EXPECT_EQ(drawn.size(), 1u) << "no wrap below 0";
}

}  // namespace
}  // namespace merido
