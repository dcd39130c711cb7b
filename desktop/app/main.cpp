// The program entry: the command line, then the self-test or the window.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "assets/embedded.hpp"
#include "desktop/app/cli.hpp"
#include "desktop/app/frame.hpp"
#include "desktop/app/shell.hpp"
#include "desktop/selftest/selftest.hpp"
#include "desktop/ui/app.hpp"
#include "desktop/ui/theme.hpp"

namespace merido {

int app_main(int argc, char** argv) {
  const std::vector<std::string> args = collect_arguments(argc, argv);
  const CommandLine command_line = scan_command_line(args);
  if (const std::optional<int> status = finish_command_line(command_line, stdout, stderr)) return *status;
  if (command_line.action == CliAction::RunSelftest) return selftest();
  WindowOptions options;
  options.title = window_title();
  options.app_id = app_id();
  options.icon_png = window_icon_png();
  options.install_fonts = [](ImFontAtlas& atlas) { return install_fonts(atlas, window_text_sizes()); };
  const Creator creator = [&command_line](UiContext& ui) -> Result<FrameFn, ErrorText> {
    Result<std::unique_ptr<App>, ErrorText> created =
        create_app(command_line.open_arg, command_line.theme_arg, command_line.ask_arg, ui);
    if (created.is_error()) return created.release_error();
    std::shared_ptr<App> app = created.release_value();
    return FrameFn([app, &ui](const FrameKeys& keys) {
      frame_update(*app, ui, keys);
      const CapabilityPage* page = capability_page(*app);
      return page != nullptr && page->busy;  // the spinner turns
    });
  };
  if (const std::optional<std::string> error = run_shell(options, creator)) {
    std::fprintf(stderr, "MERIDO could not open its window: %s\n", error->c_str());
    return 1;
  }
  return 0;
}

}  // namespace merido

// Detached jobs may still run when the window closes, so the process ends
// without running static destructors under them.
int main(int argc, char** argv) {
  const int status = merido::app_main(argc, argv);
  std::fflush(nullptr);
  std::_Exit(status);
}
