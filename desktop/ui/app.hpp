// The application state of the window and the ways a page is opened.
//
// `App` is the one state object: the page shown, the job result channel, the
// texts of the search and ask boxes, the last question's reading, and the
// flags that one frame leaves for the next. Only the UI thread touches it;
// jobs get copies and answer through the channel. `UiContext` is what the
// window gives the App: the fonts, the texture store, the repaint request and
// the way jobs are started (threads in the window, a recorder in tests).
//
// Opening refuses quietly: a model other than "geometry" or a key the model
// lacks leaves the page as it was, with no message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/compute/figure_raster.hpp"
#include "desktop/compute/jobs.hpp"
#include "desktop/compute/request_runner.hpp"
#include "desktop/data/catalogue.hpp"
#include "desktop/data/forms.hpp"
#include "desktop/math/formula_fonts.hpp"
#include "desktop/search/question_view.hpp"
#include "desktop/search/search_view.hpp"
#include "desktop/ui/ui_kit.hpp"

namespace merido {

struct ShownFigure {
  OwnedTexture texture;  // none when the figure did not render
  FigureImage image;
};

struct CapabilityPage {
  std::string key;
  std::string title;
  std::string topic;
  CapabilityForm form;
  std::vector<ShownFigure> figures;
  std::optional<AnswerView> answer;
  std::optional<std::string> request_text;
  const ModelEntry* model_entry = nullptr;
  const CapData* cap_data = nullptr;
  bool figures_dark = true;
  bool busy = false;
};

struct HomePage {};
struct OverviewPage {
  std::string model_id;
};
using Page = std::variant<HomePage, OverviewPage, std::unique_ptr<CapabilityPage>>;

// A model id and, when it names one, a capability key.
struct PageRef {
  std::string model_id;
  std::optional<std::string> key;
};

struct App {
  Page page = HomePage{};
  JobChannel channel = JobChannel::create();  // its sender is copied into every job
  std::string search_text;
  std::string ask_text;
  std::optional<QuestionRead> reading;
  std::optional<QuestionNotRead> not_read;
  std::optional<std::string> focus_input;
  std::optional<PageRef> reading_page;
  std::optional<PageRef> tree_reveal;
  std::uint64_t selected_row = 0;
  std::uint64_t serial = 0;
  bool dark = true;
  bool focus_search = false;
  bool about_open = false;
  bool scroll_to_top = false;
  bool focus_page_top = false;  // the page's first stop takes the keyboard focus when it is next drawn
};

struct UiContext {
  FontFamilies fonts;
  bool fonts_installed = false;  // `fonts` are in ImGui's atlas already: create_app keeps them
  TextureStore* textures = nullptr;
  // Asks the window for a frame; callable from any thread.
  Repaint repaint = [] {};
  // Starts a job body; false when it cannot be started.
  std::function<bool(std::function<void()>)> launch = start_job_thread;
  bool warm_up = true;  // start the warm-up job in create_app
};

// The page's capability page, or null on the home and overview pages.
CapabilityPage* capability_page(App& app);
const CapabilityPage* capability_page(const App& app);

// Installs the fonts (unless `ui.fonts_installed`) and the theme, makes the
// App and acts on --ask (which wins) or --open. A font atlas that cannot be
// built is an error.
Result<std::unique_ptr<App>, ErrorText> create_app(const std::optional<std::string>& open_arg,
                                                   const std::optional<std::string>& theme_arg,
                                                   const std::optional<std::string>& ask_arg, UiContext& ui);

// The theme of --theme: exactly "dark" or "light"; anything else keeps
// `current`.
bool decide_theme(const std::optional<std::string>& theme_arg, bool current);

void open_capability(App& app, UiContext& ui, std::string_view model_id, std::string_view key, bool compute);
void ask_in_words(App& app, UiContext& ui);
void open_read_capability(App& app, UiContext& ui, std::string_view model_id, std::string_view key);

// A compute job for the open capability page, with the next serial; nothing
// without a capability page.
void start_compute(App& app, UiContext& ui);

// Flips the theme, applies it, and redraws the page's figures for it in the
// background when they were drawn for the other theme.
void switch_theme(App& app, UiContext& ui);

// Takes every waiting result: on a capability page, a result of the latest
// serial replaces the answer or the figures; any other is dropped.
void drain_results(App& app, UiContext& ui);

// The figures of `images` with their textures.
std::vector<ShownFigure> shown_figures(UiContext& ui, std::vector<FigureImage> images);

}  // namespace merido
