/*
 * Lays out the central page. page_column centres a column in the available width, and page_view
 * draws the banner of an unread question, then the home, overview or capability page that app.page
 * holds. The capability page stacks its cards in a fixed order: reading note, header, form,
 * answer, explanation, figures. Each card only collects requests in a PageRequests. After the last
 * card these are applied in order: restore, then compute, then opening another reading. The model
 * page lists each topic's capabilities as links and opens a clicked one after its grid is drawn.
 */
#include "desktop/app/pages/page_view.hpp"

#include <algorithm>
#include <cmath>

#include "desktop/app/pages/answer_view.hpp"
#include "desktop/app/pages/capability_header.hpp"
#include "desktop/app/pages/input_form.hpp"
#include "desktop/app/pages/reading_cards.hpp"

namespace merido {

namespace {

constexpr TextSize kCaptionStyle{FontFamily::Bold, 11.5f};

// The reading note belongs on the page that the reading opened, when the
// page is the reading's capability or one of its alternatives.
bool shows_reading_note(const App& app, const CapabilityPage& page, std::string_view model_id) {
  // All three must be present: the page the reading opened, its key, and the reading itself.
  if (!app.reading_page || !app.reading_page->key || !app.reading) return false;
  // The note shows only on the exact page the reading opened, and only when that page is the
  // reading's row or one of its alternatives.
  if (app.reading_page->model_id != model_id || *app.reading_page->key != page.key) return false;
  if (is_row_of(app.reading->row, model_id, page.key)) return true;
  return std::any_of(app.reading->alternatives.begin(), app.reading->alternatives.end(),
                     [&](const SearchRow& row) { return is_row_of(row, model_id, page.key); });
}

void capability_page_view(App& app, const Palette& palette, UiContext& ui, const FrameKeys& keys,
                          CapabilityPage& page) {
  PageRequests requests;
  // A page with no model entry is treated as belonging to the served model.
  const std::string model_id(page.model_entry != nullptr ? page.model_entry->id : kServedModelId);
  // The focus request lives for this one frame.
  requests.focus = std::exchange(app.focus_input, std::nullopt);
  // The reading note.
  if (shows_reading_note(app, page, model_id)) {
    {
      Card card("reading_note", palette);
      // own is false when the page is an alternative rather than the reading's own row; the note
      // then marks it as the user's choice.
      const bool own = is_row_of(app.reading->row, model_id, page.key);
      requests.chosen_reading = reading_note(page, model_id, own, app.ask_text, palette, *app.reading);
    }
    vgap(10.0f);
  }
  // The header.
  {
    Card card("header", palette);
    capability_header(model_id, page.cap_data, page.title, page.topic, palette, ui.fonts);
  }
  vgap(10.0f);
  // The form.
  {
    Card card("form", palette);
    FormRequests form;
    input_form(page, palette, requests.focus, keys, form);
    requests.compute = form.compute;
    requests.restore = form.restore;
  }
  vgap(10.0f);
  // The answer and its explanation.
  if (page.answer) {
    {
      Card card("answer", palette);
      answer_view(*page.answer, palette);
    }
    vgap(10.0f);
    // The explanation card is drawn only for a solved answer that carries an explanation.
    if (page.answer->solved && page.answer->explanation) {
      {
        Card card("explanation", palette);
        explanation_card(*page.answer->explanation);
      }
      vgap(10.0f);
    }
  }
  // The figures.
  if (!page.figures.empty()) {
    figures_section(page.figures, palette);
  } else if (page.answer && page.answer->solved && !page.busy) {
    label("No figure is drawn for these inputs.", kBodyStyle, palette.muted.u32());
  }
  // What the cards asked for, now that the page is drawn.
  // Reset puts back the worked example, so the reading's card, which speaks
  // of the question's values, goes with them.
  if (requests.restore) {
    restore_example(page.form);
    app.reading_page.reset();
  }
  // Reset also recomputes, so the answer shown matches the restored example.
  if (requests.compute || requests.restore) start_compute(app, ui);
  if (requests.chosen_reading && requests.chosen_reading->key) {
    const PageRef chosen = *requests.chosen_reading;
    // by_key is read before the new page opens; focus_page_top is set only when by_key holds and
    // the opened reading left no field to focus.
    const bool by_key = focus_on_stop();
    open_read_capability(app, ui, chosen.model_id, *chosen.key);
    // A field that the reading asks for takes the focus; else the page's top.
    app.focus_page_top = by_key && !app.focus_input;
  }
}

std::size_t capability_count(const IndexModel& model) {
  std::size_t total = 0;
  // A model's count is the sum over its topics; for example, topics of 4 and 3 capabilities give
  // 7.
  for (const IndexTopic& topic : model.topics) total += topic.caps.size();
  return total;
}

}  // namespace

ColumnLayout column_layout(float available) {
  // Example: 1000 points give a 986-point column with a 7-point margin; 2000 points give 1180 wide
  // with a 410-point margin.
  const float width = std::min(available - 14.0f, 1180.0f);
  return {width, std::max((available - width) * 0.5f, 0.0f)};
}

int model_columns(float available) {
  // Example: 800 points give floor(2.2) = 2 columns; anything below 360 gives 1.
  return std::clamp(static_cast<int>(std::floor(available / 360.0f)), 1, 3);
}

std::vector<std::size_t> group_sizes(std::size_t count, int columns) {
  // A column count below 1 is treated as 1, so the loop always advances.
  const std::size_t n = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::size_t> sizes;
  // Example: 7 items in 3 columns give rows of 3, 3 and 1; zero items give no rows.
  for (std::size_t first = 0; first < count; first += n) sizes.push_back(std::min(n, count - first));
  return sizes;
}

void restore_example(CapabilityForm& form) {
  for (FormField& field : form.fields) {
    field.value = field.example_value;
    // The unit is put back along with the value, so a unit the user changed is also undone.
    field.unit = field.example_unit;
  }
  form.target = form.example_target;
}

void page_column(App& app, const Palette& palette, UiContext& ui, const FrameKeys& keys) {
  const ColumnLayout column = column_layout(ImGui::GetContentRegionAvail().x);
  // The page is drawn inside an Area shifted right by the margin and limited to the column width.
  Area area("page_column", column.margin, column.width);
  page_view(app, palette, ui, keys);
}

void page_view(App& app, const Palette& palette, UiContext& ui, const FrameKeys& keys) {
  // The banner of a question that nothing read.
  if (app.not_read) {
    std::optional<PageRef> clicked;
    {
      Card card("banner", palette);
      clicked = question_banner(app.ask_text, palette, *app.not_read);
    }
    vgap(10.0f);
    // A banner link opens the capability and clears the banner; a clicked row without a key does
    // nothing.
    if (clicked && clicked->key) {
      app.not_read.reset();
      open_capability(app, ui, clicked->model_id, *clicked->key, true);
      app.focus_page_top = focus_on_stop();
    }
  }
  // The page.
  if (std::holds_alternative<HomePage>(app.page)) {
    model_page(app, ui, palette, kServedModelId);
  } else if (const auto* overview = std::get_if<OverviewPage>(&app.page)) {
    // The id is copied out of app.page before model_page receives app.
    const std::string model_id = overview->model_id;
    model_page(app, ui, palette, model_id);
  } else if (CapabilityPage* page = capability_page(app)) {
    capability_page_view(app, palette, ui, keys, *page);
  }
  // Room below the page's last card.
  vgap(24.0f);
}

void model_page(App& app, UiContext& ui, const Palette& palette, std::string_view model_id) {
  const IndexModel* model = find_index_model(model_id);
  // A model missing from the index draws nothing.
  if (model == nullptr) return;
  {
    Card card("model_header", palette);
    label(upper_case(model->field), kCaptionStyle, palette.muted.u32());
    label(model->display, {FontFamily::Bold, 26.0f}, palette.text.u32());
    label(model->summary, kBodyStyle, palette.muted.u32());
    label(std::to_string(capability_count(*model)) + " capabilities in " + std::to_string(model->topics.size()) +
              " topics \xC2\xB7 version " + model->version,
          kSmallStyle, palette.accent.u32());
  }
  vgap(10.0f);
  const int n = model_columns(ImGui::GetContentRegionAvail().x);
  // The links take the link colour of the current light or dark mode.
  const ImU32 link_colour = merido::link_colour(app.dark).u32();
  // A click is only recorded here; the capability opens after every topic card has been drawn.
  std::optional<std::string> clicked;
  std::size_t first = 0;
  for (const std::size_t size : group_sizes(model->topics.size(), n)) {
    ImGui::PushID(static_cast<int>(first));
    {
      Columns row("topic_row", n);
      for (std::size_t i = first; i < first + size; ++i) {
        row.next();
        const IndexTopic& topic = model->topics[i];
        Card card("topic_card", palette);
        label(topic.name, {FontFamily::Bold, 15.0f}, palette.text.u32());
        vgap(2.0f);
        for (const CapEntry& cap : topic.caps) {
          // Each link is pushed under its capability key, so equal titles in one card stay
          // distinct.
          ImGui::PushID(cap.key.c_str());
          if (link(cap.title, link_colour)) clicked = cap.key;
          ImGui::PopID();
        }
      }
    }
    ImGui::PopID();
    vgap(6.0f);
    first += size;
  }
  if (clicked) {
    open_capability(app, ui, std::string(model_id), *clicked, true);
    app.focus_page_top = focus_on_stop();
  }
}

}  // namespace merido
