// The self-test: everything a user can reach, run once without a window.
//
// For every served model, worker threads (one per core that the process may
// run on, at most 8, 2 when that count is unknown; each with a 64 MiB stack)
// compute every capability of the index from its worked example through the
// request runner, draw and rasterise its figures, and collect what did not
// answer, what stopped with a fault and which figures did not draw. Then, on
// the calling thread, every example question goes through the question view
// and every formula and condition formula through the typesetter, on a
// toolkit context without a window. The
// report goes to the output stream, a line per model and a summary; the
// verdict is PASS (0) when every capability solved, nothing stopped, every
// figure drew and every formula typeset, else FAIL (1). Question reading never
// changes the verdict. A caught fault is printed only in verbose mode, on the
// error stream, which also announces each model's start. A worker thread that
// cannot be started ends the run with status 1 before any report line but the
// first. Nothing is read from or written to disk.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/compute/figure_raster.hpp"
#include "desktop/compute/request_runner.hpp"
#include "desktop/data/catalogue.hpp"
#include "desktop/data/forms.hpp"
#include "desktop/search/question_view.hpp"
#include "engine/base/json.hpp"

namespace merido {

// The result of one served model.
struct SelftestRow {
  std::size_t model_position = 0;
  std::vector<std::string> not_answered;
  std::vector<std::string> crashed;
  std::vector<std::string> figures_not_drawn;
  double slowest_ms = 0.0;
  std::string slowest_label;
  std::size_t capabilities = 0;
  std::size_t solved = 0;
  std::size_t figures = 0;
  std::size_t capabilities_with_figures = 0;
  std::size_t explained = 0;
  double model_ms = 0.0;
};

// A formula check: none when the tree lays out at the size, else the failure.
using TypesetCheck = std::function<std::optional<std::string>(const JsonValue& tree, float size)>;

// What the self-test runs on. `selftest()` fills it with the built-in data
// and the real engine calls; tests give fixtures.
struct SelftestSetup {
  std::string title;  // the window title that opens the report
  std::span<const ModelEntry> models;
  std::span<const IndexModel> index;
  // The descriptor of each model, in the order of `models`.
  std::vector<const ModelDescriptor*> descriptors;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool verbose = false;
  std::size_t threads = 2;
  std::size_t stack_bytes = std::size_t{64} << 20;
  // Milliseconds on a monotonic clock.
  std::function<double()> now_ms;
  std::function<std::optional<CapabilityForm>(const ModelEntry&, std::string_view key)> form;
  std::function<AnswerView(const ModelEntry&, const CapabilityForm&)> run;
  std::function<std::vector<FigureImage>(const ModelEntry&, std::string_view request_text)> figures;
  std::function<QuestionResult(std::string_view question)> read_question;
  // Runs the body inside one frame of a window-less toolkit context with the
  // fonts installed, handing it the check at hand.
  std::function<void(const std::function<void(const TypesetCheck&)>& body)> formula_pass;
};

// Runs the self-test on `setup` and gives the exit status.
int run_selftest(const SelftestSetup& setup);

// Whether MERIDO_SELFTEST_VERBOSE is set, to any value (the empty one too).
bool selftest_verbose();

// The cores this process may run on (its CPU affinity), or none when that
// cannot be read.
std::optional<std::size_t> process_cores();
// The worker threads for that many cores: at most 8; 2 when unknown.
std::size_t selftest_threads_for(std::optional<std::size_t> cores);
// The worker threads of this process: selftest_threads_for(process_cores()).
std::size_t selftest_threads();

// The formula pass on a fresh window-less ImGui context: the fonts installed,
// the atlas built on the CPU, one frame around the body, the context
// destroyed after it. A context whose fonts cannot be built checks every
// formula as failed with the reason.
void window_less_formula_pass(const std::function<void(const TypesetCheck&)>& body);

// The setup of the built-in models with the real engine calls.
SelftestSetup built_in_selftest_setup();

// The self-test of the built-in models, reporting on standard output.
int selftest();

}  // namespace merido
