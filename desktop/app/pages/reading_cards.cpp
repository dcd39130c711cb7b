/*
 * Draws the two question cards: question_banner for a question that no capability read, and
 * reading_note on a page that a reading opened. Both quote the ask text with its surrounding white
 * space trimmed. Both end with a row of links built by links_row, and they return the clicked
 * row's model id and key for the caller to act on after drawing. other_readings chooses which rows
 * appear under the note. reading_link_text adds the model name when a row belongs to a model other
 * than the page's.
 */
#include "desktop/app/pages/reading_cards.hpp"

#include "engine/base/utf8.hpp"

namespace merido {

namespace {

constexpr TextSize kBoldBody{FontFamily::Bold, 14.5f};

std::string quoted_question(std::string_view ask_text) {
  return "Your question: " + std::string(trim_white_space(ask_text));
}

// A row that wraps: `lead` in `muted`, then a link for each row with a muted
// "·" between two; the clicked row's model id and key.
template <class LinkText>
std::optional<PageRef> links_row(std::string_view lead, const std::vector<const SearchRow*>& rows,
                                 const Palette& palette, LinkText link_text) {
  std::optional<PageRef> clicked;
  WrapRow row;
  row.label(lead, kBodyStyle, palette.muted.u32());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The separator goes before every link except the first, so none trails the last link.
    if (i > 0) row.trailing("\xC2\xB7", kBodyStyle, palette.muted.u32());
    // Each link is pushed under its position, so two rows with the same title stay distinct.
    ImGui::PushID(static_cast<int>(i));
    if (row.link(link_text(*rows[i]), palette.accent.u32())) {
      // If more than one link reports a click in a frame, the last one wins.
      clicked = PageRef{std::string(rows[i]->model_id), rows[i]->key};
    }
    ImGui::PopID();
  }
  return clicked;
}

}  // namespace

std::string read_values_line(const std::vector<ReadInput>& inputs) {
  std::string line = "Read from the question: ";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (i > 0) line += ", ";
    line += inputs[i].name + " = " + inputs[i].value;
    // A unit is added only when it is non-empty, so an input without a unit ends at its value.
    if (!inputs[i].unit.empty()) line += " " + inputs[i].unit;
  }
  // An empty list still gives the lead text followed by a full stop.
  return line + ".";
}

std::vector<const SearchRow*> other_readings(const QuestionRead& reading, std::string_view model_id,
                                             std::string_view key) {
  std::vector<const SearchRow*> rows;
  // When this page is an alternative, the reading's own row comes first among the links.
  if (!is_row_of(reading.row, model_id, key)) rows.push_back(&reading.row);
  for (const SearchRow& row : reading.alternatives) {
    if (!is_row_of(row, model_id, key)) rows.push_back(&row);
  }
  return rows;
}

std::string reading_link_text(const SearchRow& row, std::string_view page_model_id) {
  // The banner always names the model, while the note names it only for rows from another model.
  return row.model_id != page_model_id ? row.title + " (" + row.model + ")" : row.title;
}

std::optional<PageRef> question_banner(std::string_view ask_text, const Palette& palette,
                                       const QuestionNotRead& not_read) {
  label("Not read", kBoldBody, palette.text.u32());
  LabelOptions italic;
  italic.italic = true;
  label(quoted_question(ask_text), kBodyStyle, palette.muted.u32(), italic);
  label(not_read.message, kBodyStyle, palette.bad.u32());
  std::optional<PageRef> clicked;
  if (!not_read.rows.empty()) {
    std::vector<const SearchRow*> rows;
    for (const SearchRow& r : not_read.rows) rows.push_back(&r);
    clicked = links_row("Closest capabilities:", rows, palette,
                        [](const SearchRow& r) { return r.title + " (" + r.model + ")"; });
  }
  return clicked;
}

std::optional<PageRef> reading_note(const CapabilityPage& page, std::string_view model_id, bool own,
                                    std::string_view ask_text, const Palette& palette, const QuestionRead& reading) {
  {
    WrapRow header;
    header.label("Read as:", kBoldBody, palette.text.u32());
    header.label(page.title, kBoldBody, palette.accent.u32());
    // own is false on an alternative's page, which is marked as the user's choice.
    if (!own) header.label("(your choice)", kBodyStyle, palette.muted.u32());
  }
  LabelOptions italic;
  italic.italic = true;
  label(quoted_question(ask_text), kBodyStyle, palette.muted.u32(), italic);
  // The reading's message appears only on its own page, and only when the reading was not
  // answered.
  if (own && !reading.answered && !reading.message.empty()) label(reading.message, kBodyStyle, palette.bad.u32());
  // The values read belong to the reading's own capability, so they are listed only on that page.
  if (own && !reading.inputs.empty()) label(read_values_line(reading.inputs), kBodyStyle, palette.muted.u32());
  std::optional<PageRef> chosen;
  const std::vector<const SearchRow*> others = other_readings(reading, model_id, page.key);
  if (!others.empty()) {
    chosen = links_row("Or read as:", others, palette,
                       [model_id](const SearchRow& r) { return reading_link_text(r, model_id); });
  }
  return chosen;
}

}  // namespace merido
