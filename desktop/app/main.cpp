// The program entry: the command line, then the self-test or the window.
#include <cstdio>

#include "desktop/app/cli.hpp"
#include "desktop/selftest/selftest.hpp"

namespace merido {

int app_main(int argc, char** argv) {
  const std::vector<std::string> args = collect_arguments(argc, argv);
  const CommandLine command_line = scan_command_line(args);
  if (const std::optional<int> status = finish_command_line(command_line, stdout, stderr)) return *status;
  if (command_line.action == CliAction::RunSelftest) return selftest();
  std::fputs("MERIDO could not open its window: the window is not part of this build yet\n", stderr);
  return 1;
}

}  // namespace merido

int main(int argc, char** argv) { return merido::app_main(argc, argv); }
