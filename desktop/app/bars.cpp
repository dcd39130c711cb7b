#include "desktop/app/bars.hpp"

#include <algorithm>

#include "desktop/app/cli.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

namespace {

constexpr std::string_view kAskHint = "Ask in words, e.g. A 3 kg object moves at 4 m/s. What is its kinetic energy?";

std::size_t capability_total(const IndexModel& model) {
  std::size_t total = 0;
  for (const IndexTopic& topic : model.topics) total += topic.caps.size();
  return total;
}

void go_home(App& app) {
  app.page = HomePage{};
  app.reading.reset();
}

// The "About" entry at the right end and the theme button to its left.
void theme_switch(App& app, UiContext& ui, float row_right) {
  const std::string theme = app.dark ? "\xE2\x98\x80 Light" : "\xE2\x98\xBE Dark";
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float about_w = text_width("About", kButtonStyle) + pad.x * 2.0f;
  const float theme_w = text_width(theme, kButtonStyle) + pad.x * 2.0f;
  ImGui::SameLine(std::max(row_right - about_w - spacing - theme_w, ImGui::GetCursorPosX()));
  // One id for both labels: the button keeps the keyboard focus as it flips.
  ButtonOptions options;
  options.id = "theme";
  if (button(theme, options)) switch_theme(app, ui);
  tooltip("Switch theme");
  ImGui::SameLine();
  if (button("About")) app.about_open = true;
}

}  // namespace

void top_panel(App& app, UiContext& ui, const Palette& palette, const FrameKeys& keys) {
  const float row_right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // The product name leads home.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 5.0f));
  ButtonOptions brand;
  brand.frameless = true;
  brand.text_colour = palette.accent.u32();
  brand.style = {FontFamily::Bold, 19.0f};
  const bool home = button("MERIDO", brand);
  ImGui::PopStyleVar();
  tooltip("Home");
  if (home) go_home(app);
  // The ask box.
  ImGui::SameLine(0.0f, 10.0f);
  const float free = ImGui::GetContentRegionAvail().x;
  const float w = std::max(free - 190.0f, 160.0f);
  TextBoxOptions ask_box;
  ask_box.hint = kAskHint;
  ask_box.width = w - 70.0f;
  const TextBoxResult ask = text_box("##ask", app.ask_text, ask_box);
  // "Ask", or Enter that ended the editing.
  ImGui::SameLine();
  const bool has_text = !trim_white_space(app.ask_text).empty();
  ButtonOptions ask_button;
  ask_button.enabled = has_text;
  const bool clicked = button("Ask", ask_button);
  if (clicked || (ask.deactivated && keys.enter > 0)) ask_in_words(app, ui);
  // About and the theme at the right end.
  theme_switch(app, ui, row_right);
}

std::string about_title() { return "About " + window_title(); }

std::string group_thousands(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string catalogue_line(std::span<const IndexModel> index) {
  std::size_t total = 0;
  for (const IndexModel& model : index) total += capability_total(model);
  if (index.size() == 1) {
    const IndexModel& model = index.front();
    return group_thousands(total) + " capabilities in " + std::to_string(model.topics.size()) +
           " topics (model version " + model.version + "). More about the program on its web site.";
  }
  return std::to_string(index.size()) + " models, " + group_thousands(total) + " capabilities.";
}

void about_window(const Palette& palette) {
  label(window_title(), {FontFamily::Bold, 24.0f}, palette.accent.u32());
  label("Version " + std::string(kAppVersion));
  label(catalogue_line(built_in_index()));
  vgap(6.0f);
  label("Everything is computed on this computer. The app makes no network connection.");
  vgap(6.0f);
  label("Keyboard: Ctrl+K search \xC2\xB7 Enter compute \xC2\xB7 \xE2\x86\x91 \xE2\x86\x93 choose a search result "
        "\xC2\xB7 Esc clear the search",
        kSmallStyle, ImGui::GetColorU32(ImGuiCol_Text));
  vgap(6.0f);
  label("Contact: through the program's web site.", kSmallStyle, ImGui::GetColorU32(ImGuiCol_Text));
  label("Provided as is, without warranty of any kind.", kSmallStyle, palette.muted.u32());
}

// ---------------------------------------------------------------------------
// Side panel.

Rgba row_highlight(const Palette& palette, bool dark) { return scaled(palette.accent, dark ? 0.22f : 0.1f); }

namespace {

constexpr TextSize kTreeStyle{FontFamily::Proportional, 13.5f};
// The inner margin of the list under the search box.
const ImVec2 kListPadding{6.0f, 3.0f};

struct TreeClicks {
  std::optional<std::string> key;
  bool overview = false;
};

void search_results(App& app, UiContext& ui, const Palette& palette, const std::vector<SearchRow>& rows) {
  if (!trim_white_space(app.search_text).empty()) {
    if (rows.empty()) {
      label("Nothing matches. Try fewer or shorter words.", kBodyStyle, palette.muted.u32());
      return;
    }
    const SearchRow* clicked = nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool selected = i == app.selected_row;
      ImGui::PushID(static_cast<int>(i));
      ImRect area;
      {
        // The selected row: the translucent accent over the panel, outlined
        // in the accent so that it shows in either theme.
        Card row("row", palette, ImVec2(8.0f, 5.0f), 6.0f,
                 selected ? unpremultiplied(row_highlight(palette, app.dark)) : Rgba{0, 0, 0, 0},
                 selected ? palette.accent : Rgba{0, 0, 0, 0}, &area);
        label(rows[i].title, kBodyStyle, palette.text.u32());
        label(rows[i].model + " \xC2\xB7 " + rows[i].topic, kSmallStyle, palette.muted.u32());
      }
      if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(area.Min, area.Max) &&
          ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        clicked = &rows[i];
      }
      if (selected && rows.size() > 1) ImGui::SetScrollHereY(0.5f);
      ImGui::PopID();
    }
    if (clicked != nullptr) open_capability(app, ui, clicked->model_id, clicked->key, true);
    return;
  }
  // The tree takes the reveal, used or not.
  const std::optional<PageRef> reveal = std::exchange(app.tree_reveal, std::nullopt);
  const CapabilityPage* page = capability_page(app);
  TreeClicks clicks;
  for (const IndexModel& model : built_in_index()) {
    if (model.id != kServedModelId) continue;
    if (link("Overview \xC2\xB7 " + std::to_string(capability_total(model)) + " capabilities",
             link_colour(app.dark).u32())) {
      clicks.overview = true;
    }
    for (const IndexTopic& topic : model.topics) {
      const bool reveal_here = reveal && reveal->model_id == model.id && reveal->key &&
                               std::any_of(topic.caps.begin(), topic.caps.end(),
                                           [&](const CapEntry& cap) { return cap.key == *reveal->key; });
      if (reveal_here) ImGui::SetNextItemOpen(true);
      // A header is a line of text with its arrow, not a filled bar.
      ImGui::PushStyleColor(ImGuiCol_Header, IM_COL32(0, 0, 0, 0));
      ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
      const bool open = collapsing_header(topic.name, model.id + "/" + topic.name, kTreeStyle);
      ImGui::PopStyleVar();
      ImGui::PopStyleColor();
      if (!open) continue;
      for (const CapEntry& cap : topic.caps) {
        const bool selected = page != nullptr && page->model_entry != nullptr &&
                              page->model_entry->id == model.id && page->key == cap.key;
        // A title too long for the panel is cut at a word; the whole shows
        // under the pointer.
        const FittedText title = fit_at_word(cap.title, kTreeStyle, ImGui::GetContentRegionAvail().x);
        if (selectable(title.text, cap.key, selected, kTreeStyle)) clicks.key = cap.key;
        if (title.cut) tooltip(cap.title);
        if (selected && reveal) ImGui::SetScrollHereY(0.5f);
      }
    }
  }
  // A page opened from the keyboard takes the focus at its top.
  if (clicks.key) {
    open_capability(app, ui, kServedModelId, *clicks.key, true);
    app.tree_reveal.reset();
    app.focus_page_top = focus_on_stop();
  }
  if (clicks.overview) {
    app.page = OverviewPage{std::string(kServedModelId)};
    app.scroll_to_top = true;
    app.focus_page_top = focus_on_stop();
  }
}

}  // namespace

void search_panel(App& app, UiContext& ui, const Palette& palette, const FrameKeys& keys) {
  // The search box.
  const bool focus = std::exchange(app.focus_search, false);
  TextBoxOptions search_box;
  search_box.hint = "Search this model  (Ctrl+K)";
  search_box.focus = focus;
  const TextBoxResult box = text_box("##search", app.search_text, search_box);
  if (box.changed) app.selected_row = 0;
  // The rows that match the search text, at most 60.
  const std::vector<SearchRow> rows = search_view(app.search_text, 60);
  // Arrows and Escape while the box holds the focus (Escape ends the
  // editing, so the box lets go of the focus in that frame).
  if (box.active || box.deactivated) {
    if (keys.down > 0 && app.selected_row + 1 < rows.size()) app.selected_row += 1;
    if (keys.up > 0 && app.selected_row > 0) app.selected_row -= 1;
    // After ImGui's own revert of the text, which Escape also asks for.
    if (keys.escape) app.search_text.clear();
  }
  // Enter opens the selected row.
  if (box.deactivated && keys.enter > 0 && app.selected_row < rows.size()) {
    const SearchRow& row = rows[app.selected_row];
    open_capability(app, ui, row.model_id, row.key, true);
  }
  // The rows, in a child window that scrolls on its own. It reaches into the
  // panel's margin by a padding of its own, so that its rows stand where the
  // box does and the focus ring of a row or link has room inside it.
  vgap(6.0f - kListPadding.y);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() - kListPadding.x);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kListPadding);
  ImGui::BeginChild("search_results", ImVec2(ImGui::GetContentRegionAvail().x + kListPadding.x, 0.0f), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar();
  search_results(app, ui, palette, rows);
  ImGui::EndChild();
}

}  // namespace merido
