// A measurer with round numbers, for exact layout tests: every code point is
// 0.5 × size wide, a line is size high and a run with a glyph has its baseline
// 0.8 × size below its top. No font is involved.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "desktop/math/formula_box.hpp"
#include "desktop/math/formula_layout.hpp"
#include "engine/base/json.hpp"
#include "engine/base/utf8.hpp"

namespace merido::formula_test {

class FakeMeasurer final : public TextMeasurer {
 public:
  TextRunHandle lay_out(std::string_view text, FontFamily family, float size, ImU32 colour) const override {
    auto run = std::make_shared<LaidOutText>();
    run->text = std::string(text);
    run->font_size = size;
    run->height = size;
    run->colour = colour;
    run->width = 0.5f * size * static_cast<float>(utf8_length(text));
    if (!text.empty()) run->baseline = 0.8f * size;
    families.push_back(family);
    return run;
  }
  // The family of every run laid out, in order.
  mutable std::vector<FontFamily> families;
};

inline JsonValue tree(std::string_view json) {
  Result<JsonValue, ErrorText> parsed = json_parse(json);
  if (parsed.is_error()) {
    ADD_FAILURE() << "bad test tree " << json << ": " << parsed.error().text;
    return JsonValue();
  }
  return parsed.release_value();
}

// The text runs of a box in drawing order, with their sizes and places.
struct PlacedRun {
  std::string text;
  float size;
  Vec2 pos;
};

inline std::vector<PlacedRun> runs_of(const FormulaBox& box) {
  std::vector<PlacedRun> out;
  for (const FormulaItem& item : box.items) {
    if (const auto* run = std::get_if<TextRun>(&item)) out.push_back({run->run->text, run->run->font_size, run->pos});
  }
  return out;
}

template <class T>
std::vector<T> items_of(const FormulaBox& box) {
  std::vector<T> out;
  for (const FormulaItem& item : box.items) {
    if (const auto* it = std::get_if<T>(&item)) out.push_back(*it);
  }
  return out;
}

}  // namespace merido::formula_test
