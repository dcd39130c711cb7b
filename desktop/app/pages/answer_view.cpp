/*
 * Draws a computed answer: a coloured outcome title, then, for a solved answer, one card per value
 * row with its name, value, unit and a Copy button, followed by the heading, assumptions and time.
 * Unsolved answers show only the title and their message. Values are cut to 1500 code points for
 * display, while Copy puts the full text with its unit on the clipboard.
 */
#include "desktop/app/pages/answer_view.hpp"

#include <cstdio>
#include <variant>

#include <imgui.h>

#include "desktop/ui/ui_kit.hpp"
#include "engine/base/utf8.hpp"
#include "engine/core/answer.hpp"

namespace merido {

namespace {

constexpr TextSize kTitleStyle{FontFamily::Bold, 17.0f};
constexpr TextSize kNameStyle{FontFamily::Monospace, 17.0f};
constexpr TextSize kValueStyle{FontFamily::Bold, 19.0f};
constexpr TextSize kUnitStyle{FontFamily::Proportional, 16.0f};

void copy_button(const ValueRow& row) {
  if (button("Copy")) ImGui::SetClipboardText(copy_text(row).c_str());
  tooltip("Copy every digit");
}

void value_row(const ValueRow& row, const Palette& palette) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float right = top.x + ImGui::GetContentRegionAvail().x;
  const float copy_width = text_width("Copy", kButtonStyle) + ImGui::GetStyle().FramePadding.x * 2.0f;
  // The value wraps short of the copy button's room.
  ImGui::BeginGroup();
  // Wraps 60 points short of the row's right edge but never narrower than 40: with 500 points
  // free, the text wraps at 440.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - 60.0f, 40.0f));
  WrapRow line;
  line.label(row.name, kNameStyle, palette.accent.u32());
  line.label(" = ", kNameStyle, palette.muted.u32());
  line.label(cut_value_text(row.text), kValueStyle, palette.text.u32());
  if (!row.unit.empty()) line.label(" " + row.unit, kUnitStyle, palette.text.u32());
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  // The tooltip shows the value as the row does; Copy gives every digit.
  tooltip(row.unit.empty() ? cut_value_text(row.text) : cut_value_text(row.text) + " " + row.unit);
  // The button at the row's right end: the wrap above leaves it its room.
  ImGui::SameLine();
  // Back to the row's top, right-aligned, so the button sits beside the first line even when the
  // value wrapped.
  ImGui::SetCursorScreenPos(ImVec2(right - copy_width, top.y));
  copy_button(row);
  if (!row.label.empty()) label(row.label, kSmallStyle, palette.muted.u32());
}

}  // namespace

std::string_view outcome_title(AnswerOutcome outcome) {
  if (const TitledOutcome* titled = std::get_if<TitledOutcome>(&outcome)) {
    // Of the two titled outcomes, anything but NoSolution reads as a missing value.
    return *titled == TitledOutcome::NoSolution ? "No admissible answer" : "A value is missing";
  }
  // No default: a new outcome must be given its title here.
  switch (std::get<Outcome>(outcome)) {
    case Outcome::Solved: return "Answer";
    case Outcome::UnrecognizedFormat: return "Not understood";
    case Outcome::Ambiguous: return "More than one reading";
    case Outcome::OutOfScope: return "Outside this model";
    case Outcome::InvalidInput: return "An input cannot be used";
    case Outcome::NeedsInput:
    case Outcome::InternalError: return "Not computed";
  }
  // Reached only by a value outside the listed enumerators.
  return "Not computed";
}

std::string elapsed_text(double ms) {
  char buffer[64];
  // Two decimals below 1 ms, one below 100, none above: 0.456 gives "0.46 ms", 12.34 gives "12.3
  // ms", 250.6 gives "251 ms".
  const char* format = ms < 1.0 ? "%.2f ms" : ms < 100.0 ? "%.1f ms" : "%.0f ms";
  std::snprintf(buffer, sizeof buffer, format, ms);
  return buffer;
}

std::string cut_value_text(std::string_view text) {
  constexpr std::size_t kLimit = 1500;
  std::size_t pos = 0, count = 0;
  // Counts code points, not bytes, so a cut never splits a character. Text of exactly 1500 code
  // points is returned whole; one of 1501 loses its last and gains a trailing marker.
  while (pos < text.size() && count < kLimit) {
    utf8_next(text, pos);
    ++count;
  }
  if (pos >= text.size()) return std::string(text);
  return std::string(text.substr(0, pos)) + " \xE2\x80\xA6";
}

std::string copy_text(const ValueRow& row) {
  return row.unit.empty() ? row.full_text : row.full_text + " " + row.unit;
}

void answer_view(const AnswerView& view, const Palette& palette) {
  label(outcome_title(view.outcome), kTitleStyle, (view.solved ? palette.good : palette.bad).u32());
  if (!view.solved) {
    label(view.message);
    return;
  }
  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    // The index gives each row's Copy button a distinct ImGui ID.
    ImGui::PushID(static_cast<int>(i));
    {
      // The braces end the Card before PopID, so it closes under the row's ID.
      Card frame("value_row", palette, ImVec2(12.0f, 8.0f), 8.0f, palette.inset, Rgba{0, 0, 0, 0});
      value_row(view.rows[i], palette);
    }
    ImGui::PopID();
    vgap(2.0f);
  }
  if (!view.heading.empty()) label(view.heading, kSmallStyle, palette.muted.u32());
  if (!view.assumptions.empty()) {
    std::string joined;
    for (const std::string& a : view.assumptions) joined += (joined.empty() ? "" : "; ") + a;
    label("Assumes: " + joined, kSmallStyle, palette.muted.u32());
  }
  label("Computed in " + elapsed_text(view.elapsed_ms) + " on this computer.", kSmallStyle, palette.muted.u32());
}

void explanation_card(std::string_view explanation) {
  label("What this means", kTitleStyle, ImGui::GetColorU32(ImGuiCol_Text));
  label(explanation);
}

}  // namespace merido
