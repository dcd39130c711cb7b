/*
 * Turns the program's arguments into a CommandLine and prints what it asks for. The scan tests the
 * version, help and self-test flags in that order; otherwise it takes the values after --open,
 * --theme and --ask and rejects any that is not well-formed UTF-8. finish_command_line then prints
 * and gives the exit status, or none when the run goes on.
 */
#include "desktop/app/cli.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

namespace merido {

namespace {

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  // Walks one code point at a time: a lead byte fixes how many continuation bytes follow and, for
  // a few lead bytes, narrows the range of the second one.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t need;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      if (b0 == 0xE0) low = 0xA0;   // overlong below U+0800
      if (b0 == 0xED) high = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      if (b0 == 0xF0) low = 0x90;   // overlong below U+10000
      if (b0 == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
      return false;
    }
    // The lead and its continuations take need + 1 bytes from i. A lone C3 at the end leaves 1
    // byte, which is not more than need = 1, so it fails.
    if (text.size() - i <= need) return false;
    for (std::size_t k = 1; k <= need; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      // Only the second byte has a narrowed range: E0 A0 80 passes, while E0 9F BF fails here as
      // overlong.
      const unsigned char lo = k == 1 ? low : 0x80;
      const unsigned char hi = k == 1 ? high : 0xBF;
      if (b < lo || b > hi) return false;
    }
    i += need + 1;
  }
  return true;
}

// Whether any argument equals one of `names`.
bool has_argument(std::span<const std::string> args, std::initializer_list<std::string_view> names) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
    return std::find(names.begin(), names.end(), arg) != names.end();
  });
}

// The argument after the first occurrence of `option`; later occurrences are
// not looked at.
std::optional<std::string> value_after(std::span<const std::string> args, std::string_view option) {
  const auto found = std::find(args.begin(), args.end(), option);
  // An option given as the last argument has no value. Otherwise the next argument is taken even
  // if it is itself an option, so "--open --theme" sets open_arg to "--theme".
  if (found == args.end() || found + 1 == args.end()) return std::nullopt;
  return *(found + 1);
}

}  // namespace

std::vector<std::string> collect_arguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // Starts at 1 to skip the program name; an argc of 0 or 1 gives an empty list.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

CommandLine scan_command_line(std::span<const std::string> args) {
  // The flags are looked for anywhere, even in an option's value: "--open -V" prints the version.
  CommandLine result;
  // The order of these tests is what makes "--version" win over every other
  // option, wherever it stands, and "--help" over "--selftest".
  if (has_argument(args, {"-V", "--version"})) {
    result.action = CliAction::PrintVersion;
    return result;
  }
  if (has_argument(args, {"-h", "--help"})) {
    result.action = CliAction::PrintUsage;
    return result;
  }
  if (has_argument(args, {"--selftest"})) {
    result.action = CliAction::RunSelftest;
    return result;
  }
  result.action = CliAction::OpenWindow;
  result.open_arg = value_after(args, "--open");
  result.theme_arg = value_after(args, "--theme");
  result.ask_arg = value_after(args, "--ask");
  // Pointers into result, checked in this order. The first value that is not UTF-8 gives a fresh
  // CommandLine, so an error carries no open, theme or ask value.
  const std::array<std::pair<std::string_view, const std::optional<std::string>*>, 3> taken{{
      {"--open", &result.open_arg},
      {"--theme", &result.theme_arg},
      {"--ask", &result.ask_arg},
  }};
  for (const auto& [option, value] : taken) {
    if (*value && !is_valid_utf8(**value)) {
      CommandLine error;
      error.action = CliAction::UsageError;
      error.error = "the value of " + std::string(option) + " is not valid UTF-8 text";
      error.exit_status = kUsageErrorStatus;
      return error;
    }
  }
  return result;
}

std::string app_id() { return "merido-" + std::string(kServedModelId); }

std::string version_line() {
  return window_title() + " " + std::string(kAppVersion) + " (model " + std::string(kServedModelId) + ")\n";
}

std::string usage_line() {
  return "usage: " + app_id() +
         " [--open <model>/<capability>] [--theme dark|light] [--ask \"question\"] | --selftest | --version\n";
}

std::optional<int> finish_command_line(const CommandLine& command_line, std::FILE* out, std::FILE* err) {
  switch (command_line.action) {
    case CliAction::PrintVersion:
      std::fputs(version_line().c_str(), out);
      std::fflush(out);
      return 0;
    case CliAction::PrintUsage:
      std::fputs(usage_line().c_str(), out);
      std::fflush(out);
      return 0;
    case CliAction::UsageError:
      std::fputs((command_line.error + "\n" + usage_line()).c_str(), err);
      std::fflush(err);
      return command_line.exit_status;
    case CliAction::RunSelftest:
    case CliAction::OpenWindow:
      break;
  }
  return std::nullopt;
}

}  // namespace merido
