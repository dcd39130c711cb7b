// The command line of the program and the names it shows.
//
// The scan decides what a run does, in a fixed order: "-V"/"--version"
// anywhere prints the version line; else "-h"/"--help" prints the usage line;
// else "--selftest" runs the self-test; else the window opens, preset by the
// argument after the first "--open", "--theme" and "--ask". Any other argument
// is ignored. The scan prints nothing: `finish_command_line` does that.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/data/catalogue.hpp"

namespace merido {

// The exit status of a command line that cannot be acted on.
inline constexpr int kUsageErrorStatus = 2;

enum class CliAction { PrintVersion, PrintUsage, RunSelftest, OpenWindow, UsageError };

struct CommandLine {
  CliAction action = CliAction::OpenWindow;
  // With OpenWindow: the argument after the first occurrence of each option,
  // whatever it is; none when the option is absent or last.
  std::optional<std::string> open_arg;
  std::optional<std::string> theme_arg;
  std::optional<std::string> ask_arg;
  // With UsageError: what is wrong, and the exit status.
  std::string error;
  int exit_status = 0;
};

// The arguments after the program name, in order.
std::vector<std::string> collect_arguments(int argc, const char* const* argv);

// What the arguments (after the program name) ask for. A value taken by
// "--open", "--theme" or "--ask" that is not valid UTF-8 text is a usage error,
// since the window would show it and the question reader would read it.
CommandLine scan_command_line(std::span<const std::string> args);

// "merido-" and the served model's id.
std::string app_id();

// The version line, "MERIDO Geometry 1.2.0 (model geometry)", with its LF.
std::string version_line();

// The usage line, with its LF.
std::string usage_line();

// Prints what the command line asks to print and gives the exit status: the
// version or usage line on `out` (status 0), a usage error with the usage line
// on `err`. None when the run goes on (the self-test or the window).
std::optional<int> finish_command_line(const CommandLine& command_line, std::FILE* out, std::FILE* err);

}  // namespace merido
