#include "desktop/ui/app.hpp"

#include <algorithm>

#include "desktop/ui/theme.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

namespace {

const ModelEntry* served_entry(std::string_view model_id) {
  for (const ModelEntry& entry : served_models()) {
    if (entry.id == model_id) return &entry;
  }
  return nullptr;
}

std::string title_from_key(std::string_view key) {
  std::string title(key);
  std::replace(title.begin(), title.end(), '_', ' ');
  return title;
}

}  // namespace

CapabilityPage* capability_page(App& app) {
  auto* page = std::get_if<std::unique_ptr<CapabilityPage>>(&app.page);
  return page != nullptr ? page->get() : nullptr;
}

const CapabilityPage* capability_page(const App& app) {
  const auto* page = std::get_if<std::unique_ptr<CapabilityPage>>(&app.page);
  return page != nullptr ? page->get() : nullptr;
}

bool decide_theme(const std::optional<std::string>& theme_arg, bool current) {
  if (theme_arg == "dark") return true;
  if (theme_arg == "light") return false;
  return current;
}

Result<std::unique_ptr<App>, ErrorText> create_app(const std::optional<std::string>& open_arg,
                                                   const std::optional<std::string>& theme_arg,
                                                   const std::optional<std::string>& ask_arg, UiContext& ui) {
  // Fonts first: the text styles name their families. The window shell
  // may have installed them already, while the window came up.
  if (!ui.fonts_installed) {
    Result<FontFamilies, ErrorText> fonts = install_fonts(*ImGui::GetIO().Fonts, window_text_sizes());
    if (fonts.is_error()) return fonts.release_error();
    ui.fonts = fonts.release_value();
  }
  set_kit_fonts(&ui.fonts);
  // A paste into a box keeps its lines' words apart.
  paste_on_one_line(ImGui::GetIO());
  // ImGui's own style is dark, so that is the theme without --theme.
  const bool dark = decide_theme(theme_arg, true);
  apply_theme(ImGui::GetStyle(), dark);
  // The App with its channel.
  auto app = std::make_unique<App>();
  app->dark = dark;
  // The warm-up; a thread that cannot start is no error.
  if (ui.warm_up) (void)ui.launch(warm_up_job);
  // --ask wins over --open.
  if (ask_arg) {
    app->ask_text = *ask_arg;
    ask_in_words(*app, ui);
  } else if (open_arg) {
    const std::string_view arg = *open_arg;
    const std::size_t slash = arg.find('/');
    const std::string_view model = arg.substr(0, slash);
    const std::string_view key = slash == std::string_view::npos ? std::string_view() : arg.substr(slash + 1);
    if (model == kServedModelId) {
      if (key.empty()) {
        app->page = OverviewPage{std::string(model)};
      } else {
        open_capability(*app, ui, model, key, true);
      }
    }
  }
  return app;
}

void open_capability(App& app, UiContext& ui, std::string_view model_id, std::string_view key, bool compute) {
  const ModelEntry* entry = served_entry(model_id);
  if (model_id != kServedModelId || entry == nullptr) return;
  std::optional<CapabilityForm> form = capability_form(key);
  if (!form) return;
  auto page = std::make_unique<CapabilityPage>();
  page->key = std::string(key);
  page->cap_data = find_cap(model_descriptor(*entry), key);
  page->title = page->cap_data != nullptr ? page->cap_data->name : title_from_key(key);
  if (const IndexModel* model = find_index_model(model_id)) {
    if (std::optional<IndexCapability> found = find_index_capability(*model, key)) page->topic = found->topic->name;
  }
  page->form = std::move(*form);
  page->model_entry = entry;
  page->figures_dark = app.dark;
  app.page = std::move(page);
  app.tree_reveal = PageRef{std::string(model_id), std::string(key)};
  if (app.reading_page) app.reading_page->key.reset();
  app.scroll_to_top = true;
  if (compute) start_compute(app, ui);
}

void ask_in_words(App& app, UiContext& ui) {
  const std::string_view question = trim_white_space(app.ask_text);
  if (question.empty()) return;
  QuestionResult result = read_question(question);
  if (auto* not_read = std::get_if<QuestionNotRead>(&result)) {
    app.reading.reset();
    app.not_read = std::move(*not_read);
    return;
  }
  app.not_read.reset();
  app.reading = std::move(std::get<QuestionRead>(result));
  const std::string model_id(app.reading->row.model_id);
  const std::string key = app.reading->row.key;
  open_read_capability(app, ui, model_id, key);
}

void open_read_capability(App& app, UiContext& ui, std::string_view model_id, std::string_view key) {
  // Without a reading this is a plain opening.
  if (!app.reading) {
    open_capability(app, ui, model_id, key, true);
    return;
  }
  // The page opens; whether it is the capability the reading chose decides what
  // follows.
  const bool own = is_row_of(app.reading->row, model_id, key);
  open_capability(app, ui, model_id, key, false);
  app.reading_page = PageRef{std::string(model_id), std::string(key)};
  CapabilityPage* page = capability_page(app);
  if (page == nullptr) return;
  const QuestionRead& reading = *app.reading;
  CapabilityForm& form = page->form;
  auto has_field = [&form](std::string_view name) {
    return std::any_of(form.fields.begin(), form.fields.end(), [&](const FormField& f) { return f.name == name; });
  };
  auto read_input = [&reading](std::string_view name) -> const ReadInput* {
    for (const ReadInput& input : reading.inputs) {
      if (input.name == name) return &input;
    }
    return nullptr;
  };
  // A formula form takes the reading's target when it names a field.
  if (form.formula && reading.target && has_field(*reading.target)) form.target = reading.target;
  const std::optional<std::string> target = form.target;
  auto is_target = [&target](const FormField& field) { return target && field.name == *target; };
  // No stated value fits an alternative: it computes its worked example.
  const auto fitting = std::count_if(form.fields.begin(), form.fields.end(), [&](const FormField& field) {
    return !is_target(field) && read_input(field.name) != nullptr;
  });
  if (fitting == 0 && !own) {
    start_compute(app, ui);
    return;
  }
  // The stated values replace the worked example; the others are emptied.
  for (FormField& field : form.fields) {
    if (is_target(field)) continue;
    const ReadInput* input = read_input(field.name);
    if (input == nullptr) {
      field.value.clear();
      continue;
    }
    field.value = input->value;
    if (!field.default_unit.empty() && field.default_unit != "1") field.unit = input->unit;
  }
  // The first required field still empty.
  const FormField* missing = nullptr;
  for (const FormField& field : form.fields) {
    if (field.required && !is_target(field) && trim_white_space(field.value).empty()) {
      missing = &field;
      break;
    }
  }
  // The reading's own capability computes when the reading is answered, or
  // takes the focus to what it needs; another computes once no required field
  // is empty.
  if (own) {
    if (reading.answered) {
      start_compute(app, ui);
    } else if (!reading.needs.empty()) {
      app.focus_input = reading.needs.front();
    } else {
      app.focus_input = missing != nullptr ? std::optional<std::string>(missing->name) : std::nullopt;
    }
  } else if (missing == nullptr) {
    start_compute(app, ui);
  } else {
    app.focus_input = missing->name;
  }
}

void start_compute(App& app, UiContext& ui) {
  CapabilityPage* page = capability_page(app);
  if (page == nullptr) return;
  const std::uint64_t serial = ++app.serial;
  page->busy = true;
  // The job owns a copy of the form: the user may go on typing.
  ComputeJob job{app.channel.sender, page->form, page->model_entry, ui.repaint, serial, app.dark};
  (void)ui.launch([job = std::move(job)]() mutable { compute_job(std::move(job)); });
}

namespace {

void start_rerender(App& app, UiContext& ui, const CapabilityPage& page) {
  if (page.figures.empty() || page.figures_dark == app.dark) return;
  RerenderJob job{app.channel.sender, {}, ui.repaint, app.serial, app.dark};
  for (const ShownFigure& figure : page.figures) job.figures.push_back(figure.image);
  (void)ui.launch([job = std::move(job)]() mutable { rerender_job(std::move(job)); });
}

}  // namespace

void switch_theme(App& app, UiContext& ui) {
  app.dark = !app.dark;
  apply_theme(ImGui::GetStyle(), app.dark);
  if (const CapabilityPage* page = capability_page(app)) start_rerender(app, ui, *page);
}

std::vector<ShownFigure> shown_figures(UiContext& ui, std::vector<FigureImage> images) {
  std::vector<ShownFigure> out;
  if (ui.textures == nullptr) {
    for (FigureImage& image : images) out.push_back({OwnedTexture(), std::move(image)});
    return out;
  }
  for (FigureTexture& made : figure_textures(*ui.textures, std::move(images))) {
    OwnedTexture texture;
    if (made.texture && made.image.image) {
      texture = OwnedTexture(ui.textures, *made.texture, made.image.image->width, made.image.image->height);
    }
    out.push_back({std::move(texture), std::move(made.image)});
  }
  return out;
}

void drain_results(App& app, UiContext& ui) {
  while (std::optional<JobResult> result = app.channel.receiver.try_receive()) {
    CapabilityPage* page = capability_page(app);
    if (page == nullptr) continue;  // dropped whole, with its images
    if (auto* computed = std::get_if<ComputedResult>(&*result)) {
      if (computed->serial != app.serial) continue;
      page->busy = false;
      page->request_text = computed->view.request_text;
      page->answer = std::move(computed->view);
      page->figures = shown_figures(ui, std::move(computed->figures));
      page->figures_dark = computed->dark;
      // The theme changed while the job ran: its figures are drawn again.
      if (computed->dark != app.dark) start_rerender(app, ui, *page);
    } else {
      auto& rerendered = std::get<RerenderedResult>(*result);
      // Two quick switches may cross: only figures of the theme in force count.
      if (rerendered.serial != app.serial || rerendered.dark != app.dark) continue;
      page->figures = shown_figures(ui, std::move(rerendered.figures));
      page->figures_dark = rerendered.dark;
    }
  }
}

}  // namespace merido
