/*
 * Tests the command-line layer. The scan applies a fixed precedence: --version, then help, then
 * --selftest, then the window. Option values are taken from the argument after each option's first
 * occurrence and must be UTF-8. The tests also cover the fixed version, usage, title and id
 * strings, and what finish_command_line prints and returns. decision() folds one scan into a
 * single comparable line, and finish() captures both output streams in memory through
 * open_memstream. collect_arguments is checked for dropping the program name only.
 */
#include "desktop/app/cli.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "desktop/data/catalogue.hpp"

namespace merido {
namespace {

// Maps each action to a short word for the expected strings. The trailing "?" is reached only for
// a value outside the five enumerators.
std::string action_name(CliAction action) {
  switch (action) {
    case CliAction::PrintVersion: return "version";
    case CliAction::PrintUsage: return "usage";
    case CliAction::RunSelftest: return "selftest";
    case CliAction::OpenWindow: return "window";
    case CliAction::UsageError: return "error";
  }
  return "?";
}

// Quotes a present value, so an empty value prints as "" and stays distinct from none, as the
// {"--ask", ""} case needs.
std::string shown(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "none"; }

// What a scan decided, as one line: the action, and for the window its three
// option values.
std::string decision(const std::vector<std::string>& args) {
  // Only the window action carries option values; every other action reduces to its single word.
  const CommandLine line = scan_command_line(args);
  std::string text = action_name(line.action);
  if (line.action == CliAction::OpenWindow) {
    text += " open=" + shown(line.open_arg) + " theme=" + shown(line.theme_arg) + " ask=" + shown(line.ask_arg);
  }
  return text;
}

// Brackets each argument so that empty or spaced arguments stay visible in failure traces;
// {"--ask", ""} prints as [--ask][].
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

// -V or --version anywhere wins, then -h or --help, then --selftest, else the window. --open,
// --theme and --ask each take the next argument at their first occurrence, even when it looks like
// an option. Later repeats are ignored, and an option at the very end takes nothing.
TEST(CommandLineScan, FixedOrderAndFirstOccurrences) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      // The version wins wherever it stands, even as the value of another option.
      {{"--open", "x", "--version"}, "version"},
      {{"-V", "--help"}, "version"},
      {{"--help", "-V"}, "version"},
      {{"--selftest", "--version"}, "version"},
      {{"--ask", "--version"}, "version"},
      // Then the usage line, before the self-test.
      {{"--help", "--selftest"}, "usage"},
      {{"--selftest", "-h"}, "usage"},
      {{"--open", "geometry", "-h"}, "usage"},
      {{"--selftest"}, "selftest"},
      {{"--open", "geometry/convex_hull", "--selftest"}, "selftest"},
      // Only exact spellings count.
      {{"-v"}, "window open=none theme=none ask=none"},
      {{"--Version", "-H", "--version=1", "-selftest"}, "window open=none theme=none ask=none"},
      {{}, "window open=none theme=none ask=none"},
      // Each option takes the argument after its first occurrence, whatever it is.
      {{"--open"}, "window open=none theme=none ask=none"},
      {{"--open", "--theme", "dark"}, "window open=\"--theme\" theme=\"dark\" ask=none"},
      {{"--open", "geometry/convex_hull", "--open", "geometry/closest_pair"},
       "window open=\"geometry/convex_hull\" theme=none ask=none"},
      {{"--ask", "What is the area?", "--open", "geometry/convex_hull"},
       "window open=\"geometry/convex_hull\" theme=none ask=\"What is the area?\""},
      {{"--theme", "Dark", "--theme", "light"}, "window open=none theme=\"Dark\" ask=none"},
      {{"--ask", ""}, "window open=none theme=none ask=\"\""},
      {{"stray", "--unknown", "--theme"}, "window open=none theme=none ask=none"},
  };
  // The trace attaches the argument list to any failure inside this iteration.
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(decision(c.args), c.expected);
  }
}

TEST(CommandLineScan, TakenValuesMustBeUtf8) {
  struct Case {
    const char* value;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},
      {"g\xC3\xA9om\xC3\xA9trie", true},
      {"\xF0\x9F\x98\x80", true},      // U+1F600
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF, the last scalar value
      {"\xC3", false},                 // cut short
      {"\xE2\x82", false},             // cut short
      {"\x80", false},                 // a continuation byte alone
      {"\xC0\xAF", false},             // overlong "/"
      {"\xE0\x80\xAF", false},         // overlong "/"
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // beyond U+10FFFF
      {"\xFF", false},
  };
  // Each value is placed after each of the three options in turn, giving 12 by 3 scans; every
  // taken value is checked the same way.
  for (const Case& c : cases) {
    for (const char* option : {"--open", "--theme", "--ask"}) {
      SCOPED_TRACE(std::string(option) + " " + joined({c.value}));
      const CommandLine line = scan_command_line(std::vector<std::string>{option, c.value});
      if (c.valid) {
        EXPECT_EQ(line.action, CliAction::OpenWindow);
      } else {
        EXPECT_EQ(line.action, CliAction::UsageError);
        // The error names the option whose value failed, and the status is 2.
        EXPECT_EQ(line.error, "the value of " + std::string(option) + " is not valid UTF-8 text");
        EXPECT_EQ(line.exit_status, 2);
      }
    }
  }
  // Arguments that are not taken are not read, and the version and usage
  // lines come first.
  EXPECT_EQ(decision({"\xFF", "--ask", "q"}), "window open=none theme=none ask=\"q\"");
  // The first --ask takes the bad value, and the later --ask is ignored, so the error stands.
  EXPECT_EQ(decision({"--ask", "\xFF", "--ask", "q"}), "error");
  // The version and usage decisions come before the UTF-8 check of taken values.
  EXPECT_EQ(decision({"--ask", "\xFF", "-V"}), "version");
  EXPECT_EQ(decision({"--ask", "\xFF", "--help"}), "usage");
}

// The version and usage lines end in a newline, while the title and id have none.
TEST(CommandLineLines, VersionUsageTitleAndId) {
  EXPECT_EQ(version_line(), "MERIDO Geometry 1.2.0 (model geometry)\n");
  EXPECT_EQ(usage_line(),
            "usage: merido-geometry [--open <model>/<capability>] [--theme dark|light] [--ask \"question\"] | "
            "--selftest | --version\n");
  EXPECT_EQ(window_title(), "MERIDO Geometry");
  EXPECT_EQ(app_id(), "merido-geometry");
}

// Runs finish_command_line with both streams in memory.
struct Finished {
  // nullopt means the program goes on past the command line, as for the self-test and the window.
  std::optional<int> status;
  std::string out;
  std::string err;
};

// open_memstream (POSIX) writes into a growing heap buffer whose pointer and size it reports
// through the two out-parameters.
Finished finish(const CommandLine& line) {
  char* out_buffer = nullptr;
  char* err_buffer = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_buffer, &out_size);
  std::FILE* err = open_memstream(&err_buffer, &err_size);
  Finished finished;
  finished.status = finish_command_line(line, out, err);
  // The buffer pointer and size are only up to date after a flush or close, so both streams are
  // closed before the text is read.
  std::fclose(out);
  std::fclose(err);
  // Copies by the reported size rather than up to a terminator.
  finished.out.assign(out_buffer, out_size);
  finished.err.assign(err_buffer, err_size);
  // The stream allocated the buffers, and the caller must free them after closing.
  std::free(out_buffer);
  std::free(err_buffer);
  return finished;
}

// The version and usage lines go to out with status 0, while a usage error goes to err with status
// 2.
TEST(CommandLineFinish, PrintsAndGivesTheStatus) {
  const Finished version = finish(scan_command_line(std::vector<std::string>{"--open", "x", "--version"}));
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "MERIDO Geometry 1.2.0 (model geometry)\n");
  EXPECT_EQ(version.err, "");

  const Finished usage = finish(scan_command_line(std::vector<std::string>{"-h", "--selftest"}));
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out, usage_line());
  EXPECT_EQ(usage.err, "");

  const Finished error = finish(scan_command_line(std::vector<std::string>{"--ask", "\xC3"}));
  EXPECT_EQ(error.status, 2);
  EXPECT_EQ(error.out, "");
  // The error message is followed by the usage line, both on err.
  EXPECT_EQ(error.err, "the value of --ask is not valid UTF-8 text\n" + usage_line());

  // The self-test and the window go on past the command line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--selftest"}, std::vector<std::string>{"--ask", "q"}}) {
    SCOPED_TRACE(joined(args));
    const Finished going_on = finish(scan_command_line(args));
    // The self-test and the window print nothing here and return no status, so the caller goes on.
    EXPECT_EQ(going_on.status, std::nullopt);
    EXPECT_EQ(going_on.out, "");
    EXPECT_EQ(going_on.err, "");
  }
}

TEST(CommandLineArguments, AfterTheProgramName) {
  const char* const argv[] = {"merido", "--ask", "", "x y"};
  // The first element, the program name, is dropped. Empty and spaced arguments are kept as they
  // are.
  EXPECT_EQ(collect_arguments(4, argv), (std::vector<std::string>{"--ask", "", "x y"}));
  // With argc 1 only the program name is present, so nothing is collected.
  EXPECT_TRUE(collect_arguments(1, argv).empty());
}

}  // namespace
}  // namespace merido
