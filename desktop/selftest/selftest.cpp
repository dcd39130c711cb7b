/*
 * Runs every capability of every served model through form, computation and figures on several
 * worker threads. It then checks example questions and formula typesetting, prints a report with a
 * PASS or FAIL verdict, and returns 0 or 1. Workers claim whole models through a shared atomic
 * counter and append one `SelftestRow` per model under a mutex. `run_selftest` joins them, sorts
 * the rows back into served order, and adds them into totals. The question and formula passes then
 * run on the calling thread. Every engine call and the clock come from `SelftestSetup`, so
 * fixtures can replace them; `built_in_selftest_setup` wires in the real ones.
 */
#include "desktop/selftest/selftest.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include <imgui.h>

#include "desktop/compute/figure_request.hpp"
#include "desktop/math/formula_fonts.hpp"
#include "desktop/math/formula_view.hpp"

namespace merido {

namespace {

// Not-answered and undrawn-figure lines are cut to 40 and formula failures to 20; the two sizes
// are what formulas and condition formulas are typeset at.
constexpr std::size_t kListedLineLimit = 40;
constexpr std::size_t kFormulaLineLimit = 20;
constexpr float kFormulaSize = 21.0f;
constexpr float kConditionSize = 15.5f;

// For model "m" and key "k" the label is "m/k", the name every report line uses for a capability.
std::string label_of(std::string_view model_id, std::string_view key) {
  return std::string(model_id) + "/" + std::string(key);
}

// The format attribute lets the compiler check each call's arguments against its printf format.
void print(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void print(std::FILE* stream, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
}

// What the workers share: the next model to take, and the rows they made.
struct WorkerShare {
  // Keeps the setup by reference, so it must outlive the share; `run_selftest` holds both for the
  // whole run.
  explicit WorkerShare(const SelftestSetup& s) : setup(s) {}
  const SelftestSetup& setup;
  // Each `fetch_add` hands one model position to exactly one worker.
  std::atomic<std::size_t> next_model{0};
  std::mutex rows_mutex;
  std::vector<SelftestRow> rows;
};

// A caught fault, shown only in verbose mode.
void report_fault(const SelftestSetup& setup, const std::string& label, const char* what) {
  // Outside verbose mode the fault prints nothing, but the capability is still counted as crashed.
  if (!setup.verbose) return;
  print(setup.err, "%s stopped: %s\n", label.c_str(), what);
  std::fflush(setup.err);
}

// One capability of a model, counted into `row`.
void check_capability(const SelftestSetup& setup, const ModelEntry& entry, std::string_view key, SelftestRow& row) {
  // Counted before anything can throw, so crashed capabilities are included in the total.
  ++row.capabilities;
  const std::string label = label_of(entry.id, key);
  // The timing covers the form, the run, the figures and any fault.
  const double start = setup.now_ms();
  std::optional<CapabilityForm> form;
  AnswerView view;
  std::vector<FigureImage> figures;
  bool crashed = false;
  // The guard: a fault in the form, the computation or the figures stops
  // this capability only; every resource of the run is released on the way.
  try {
    form = setup.form(entry, key);
    if (form) {
      view = setup.run(entry, *form);
      // Figures are asked for only when the view is solved, and they come from its request text.
      if (view.solved) figures = setup.figures(entry, view.request_text);
    }
  } catch (const std::exception& fault) {
    crashed = true;
    report_fault(setup, label, fault.what());
  } catch (...) {
    crashed = true;
    report_fault(setup, label, "an unknown fault");
  }
  const double elapsed = setup.now_ms() - start;
  // Strict comparison keeps the first of equally slow capabilities.
  if (elapsed > row.slowest_ms) {
    row.slowest_ms = elapsed;
    row.slowest_label = label;
  }
  // A fault is checked first, so a fault thrown after the form was built is reported as a crash,
  // not as not answered.
  if (crashed) {
    row.crashed.push_back(label);
    return;
  }
  if (!form) {
    row.not_answered.push_back(label + ": not in the model's data");
    return;
  }
  if (view.solved) {
    ++row.solved;
    if (view.explanation) ++row.explained;
  } else {
    // Each line reads as "label: outcome-text message".
    row.not_answered.push_back(label + ": " + std::string(answer_outcome_text(view.outcome)) + " " + view.message);
  }
  if (!figures.empty()) {
    ++row.capabilities_with_figures;
    for (const FigureImage& figure : figures) {
      ++row.figures;
      // A figure that came back without an image is listed as "label#slug".
      if (!figure.image) row.figures_not_drawn.push_back(label + "#" + figure.slug);
    }
  }
}

void selftest_worker(WorkerShare& share) {
  const SelftestSetup& setup = share.setup;
  for (;;) {
    // Once the counter passes the model count every worker returns; the extra increments do no
    // harm.
    const std::size_t position = share.next_model.fetch_add(1);
    if (position >= setup.models.size()) return;
    const ModelEntry& entry = setup.models[position];
    if (setup.verbose) {
      print(setup.err, "start %.*s\n", static_cast<int>(entry.id.size()), entry.id.data());
      std::fflush(setup.err);
    }
    SelftestRow row;
    row.model_position = position;
    const double start = setup.now_ms();
    // Capabilities come from the index entry whose id matches; a model the index does not list
    // yields a row with 0 capabilities.
    for (const IndexModel& model : setup.index) {
      if (model.id != entry.id) continue;
      for (const IndexTopic& topic : model.topics) {
        for (const CapEntry& cap : topic.caps) check_capability(setup, entry, cap.key, row);
      }
    }
    row.model_ms = setup.now_ms() - start;
    // Rows land in completion order; `run_selftest` restores served order later.
    std::lock_guard lock(share.rows_mutex);
    share.rows.push_back(std::move(row));
  }
}

// Adapts `selftest_worker` to the entry point that `pthread_create` expects.
void* run_worker(void* raw) {
  selftest_worker(*static_cast<WorkerShare*>(raw));
  return nullptr;
}

// Starts the workers and waits for them; false when one could not be started
// (those that did are still waited for).
bool run_workers(WorkerShare& share) {
  const SelftestSetup& setup = share.setup;
  std::vector<pthread_t> started;
  bool all_started = true;
  pthread_attr_t attr;
  // Returns false before any thread exists when the attributes cannot be set up.
  if (pthread_attr_init(&attr) != 0) return false;
  // A stack size that is refused starts no thread at all.
  if (pthread_attr_setstacksize(&attr, setup.stack_bytes) != 0) all_started = false;
  // Stops at the first failed start; threads already running are still joined below. With 0
  // threads nothing starts and the result is true with no rows.
  for (std::size_t i = 0; all_started && i < setup.threads; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attr, run_worker, &share) != 0) {
      all_started = false;
    } else {
      started.push_back(thread);
    }
  }
  pthread_attr_destroy(&attr);
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
  return all_started;
}

// Each capability page of each served model that the index lists, keys in
// byte order within a model, so that the report does not depend on the
// descriptor map's own order.
template <class Visit>
void for_each_page(const SelftestSetup& setup, Visit&& visit) {
  for (std::size_t m = 0; m < setup.models.size(); ++m) {
    const ModelEntry& entry = setup.models[m];
    // Skips models the index does not list and those without a descriptor.
    if (find_index_model(setup.index, entry.id) == nullptr || setup.descriptors[m] == nullptr) continue;
    const ModelDescriptor& descriptor = *setup.descriptors[m];
    std::vector<std::string_view> keys;
    keys.reserve(descriptor.caps.size());
    for (const auto& [key, cap] : descriptor.caps) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    // Looks each key up again because only the keys were sorted.
    for (const std::string_view key : keys) visit(entry, key, descriptor.caps.find(key)->second);
  }
}

double share_of(std::size_t part, std::size_t whole) {
  // A whole of 0 divides by 1, so an empty pass prints 0% instead of dividing by zero.
  return static_cast<double>(part) * 100.0 / static_cast<double>(whole == 0 ? 1 : whole);
}

// Every example question through the question view.
void ask_pass(const SelftestSetup& setup) {
  std::size_t questions = 0, own = 0, own_in_top6 = 0;
  for_each_page(setup, [&](const ModelEntry& entry, std::string_view key, const CapData& cap) {
    // Capabilities without an example question are not counted as questions.
    if (cap.question.empty()) return;
    ++questions;
    const QuestionResult result = setup.read_question(cap.question);
    const auto* read = std::get_if<QuestionRead>(&result);
    // A question that is not read counts in the total but in neither share.
    if (read == nullptr) return;
    const auto is_own = [&](const SearchRow& row) { return is_row_of(row, entry.id, key); };
    // A reading of the question's own capability counts in both shares; finding it only among the
    // alternatives counts toward top six.
    if (is_own(read->row)) {
      ++own;
      ++own_in_top6;
    } else if (std::any_of(read->alternatives.begin(), read->alternatives.end(), is_own)) {
      ++own_in_top6;
    }
  });
  print(setup.out, "ASK example_questions=%zu read_as_own_capability=%zu (%.1f%%) own_in_top6=%zu (%.1f%%)\n",
        questions, own, share_of(own, questions), own_in_top6, share_of(own_in_top6, questions));
}

// Every formula and condition formula typeset; the failure
// lines, for the verdict.
std::size_t formula_pass(const SelftestSetup& setup) {
  std::size_t formulas = 0, typeset = 0, conditions = 0, conditions_typeset = 0;
  std::vector<std::string> failures;
  // The setup's pass supplies the check; the built-in one sets up a window-less ImGui frame around
  // the body.
  setup.formula_pass([&](const TypesetCheck& check) {
    for_each_page(setup, [&](const ModelEntry& entry, std::string_view key, const CapData& cap) {
      // A capability with formula text but no math tree counts as a formula, not as typeset; the
      // gap is printed as shown_as_text.
      if (!cap.eq.empty() || cap.math) ++formulas;
      if (cap.math) {
        if (const std::optional<std::string> failure = check(*cap.math, kFormulaSize)) {
          failures.push_back(label_of(entry.id, key) + ": " + *failure);
        } else {
          ++typeset;
        }
      }
      // Every condition is counted, but only non-null condition trees are typeset.
      conditions += cap.conditions.size();
      for (const std::optional<JsonValue>& tree : cap.cond_math) {
        if (!tree || tree->is_null()) continue;
        if (const std::optional<std::string> failure = check(*tree, kConditionSize)) {
          failures.push_back(label_of(entry.id, key) + " (condition): " + *failure);
        } else {
          ++conditions_typeset;
        }
      }
    });
  });
  for (std::size_t i = 0; i < failures.size() && i < kFormulaLineLimit; ++i) {
    print(setup.out, "  formula not typeset: %s\n", failures[i].c_str());
  }
  print(setup.out,
        "MATH formulas=%zu typeset=%zu (%.2f%%) shown_as_text=%zu conditions=%zu conditions_with_typeset_math=%zu "
        "failed=%zu\n",
        formulas, typeset, share_of(typeset, formulas), formulas - typeset, conditions, conditions_typeset,
        failures.size());
  // Returns every failure, not only the lines printed.
  return failures.size();
}

void print_lines(std::FILE* out, const char* prefix, const std::vector<std::string>& lines, std::size_t limit) {
  for (std::size_t i = 0; i < lines.size() && i < limit; ++i) print(out, "  %s: %s\n", prefix, lines[i].c_str());
}

}  // namespace

int run_selftest(const SelftestSetup& setup) {
  // The clock and the title line.
  const double start = setup.now_ms();
  print(setup.out, "%s %s self-test: %zu models\n", setup.title.c_str(), std::string(kAppVersion).c_str(),
        setup.models.size());
  std::fflush(setup.out);

  // The workers, each computing whole models.
  WorkerShare share(setup);
  // A thread that cannot be started ends the run before any report is printed.
  if (!run_workers(share)) {
    if (setup.verbose) {
      print(setup.err, "a self-test thread starts\n");
      std::fflush(setup.err);
    }
    return 1;
  }

  // The rows in the order of the served models, and their totals.
  std::stable_sort(share.rows.begin(), share.rows.end(),
                   [](const SelftestRow& a, const SelftestRow& b) { return a.model_position < b.model_position; });
  print(setup.out, "%-26s %5s %7s %8s %8s %9s\n", "model", "caps", "solved", "figures", "explain", "ms");
  SelftestRow total;
  for (const SelftestRow& row : share.rows) {
    const std::string_view id = setup.models[row.model_position].id;
    print(setup.out, "%-26.*s %5zu %7zu %8zu %8zu %9.0f\n", static_cast<int>(id.size()), id.data(), row.capabilities,
          row.solved, row.figures, row.explained, row.model_ms);
    total.capabilities += row.capabilities;
    total.solved += row.solved;
    total.figures += row.figures;
    total.capabilities_with_figures += row.capabilities_with_figures;
    total.explained += row.explained;
    total.not_answered.insert(total.not_answered.end(), row.not_answered.begin(), row.not_answered.end());
    total.crashed.insert(total.crashed.end(), row.crashed.begin(), row.crashed.end());
    total.figures_not_drawn.insert(total.figures_not_drawn.end(), row.figures_not_drawn.begin(),
                                   row.figures_not_drawn.end());
    if (row.slowest_ms > total.slowest_ms) {
      total.slowest_ms = row.slowest_ms;
      total.slowest_label = row.slowest_label;
    }
  }

  // What went wrong, the long lists cut.
  print_lines(setup.out, "not answered", total.not_answered, kListedLineLimit);
  // Crash lines are never cut.
  print_lines(setup.out, "crashed", total.crashed, total.crashed.size());
  print_lines(setup.out, "figure not drawn", total.figures_not_drawn, kListedLineLimit);
  std::fflush(setup.out);

  // Questions and formulas, on this thread.
  ask_pass(setup);
  const std::size_t formula_failures = formula_pass(setup);

  // The verdict.
  const bool pass = total.solved == total.capabilities && total.crashed.empty() && total.figures_not_drawn.empty() &&
                    formula_failures == 0;
  print(setup.out,
        "SUMMARY models=%zu capabilities=%zu solved=%zu not_answered=%zu crashed=%zu figures=%zu (capabilities with "
        "figures %zu) figures_not_drawn=%zu explained=%zu slowest=%.0fms (%s) total=%.1fs threads=%zu => %s\n",
        setup.models.size(), total.capabilities, total.solved, total.not_answered.size(), total.crashed.size(),
        total.figures, total.capabilities_with_figures, total.figures_not_drawn.size(), total.explained,
        total.slowest_ms, total.slowest_label.c_str(), (setup.now_ms() - start) / 1000.0, setup.threads,
        pass ? "PASS" : "FAIL");
  std::fflush(setup.out);
  return pass ? 0 : 1;
}

bool selftest_verbose() { return std::getenv("MERIDO_SELFTEST_VERBOSE") != nullptr; }

std::optional<std::size_t> process_cores() {
  // The affinity mask, not the machine's count: `taskset -c 0,1` leaves two.
  // A machine with more processors than a mask of this size holds answers
  // EINVAL, so the mask grows until it holds them all.
  for (int count = CPU_SETSIZE; count <= (1 << 16); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(count));
    if (set == nullptr) return std::nullopt;
    const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<std::size_t>(count));
    CPU_ZERO_S(bytes, set);
    const int status = sched_getaffinity(0, bytes, set);
    // `errno` is saved before `CPU_COUNT_S` and `CPU_FREE` run.
    const int error = errno;
    const int cores = CPU_COUNT_S(bytes, set);
    CPU_FREE(set);
    // A mask with no processors gives no count.
    if (status == 0) return cores > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(cores)) : std::nullopt;
    if (error != EINVAL) return std::nullopt;
  }
  // A machine still answering `EINVAL` at the largest mask gives no count.
  return std::nullopt;
}

std::size_t selftest_threads_for(std::optional<std::size_t> cores) {
  // With no count there are 2 threads; otherwise the core count is capped at 8, e.g. 12 cores give
  // 8 and 3 give 3.
  if (!cores || *cores == 0) return 2;
  return std::min<std::size_t>(*cores, 8);
}

std::size_t selftest_threads() { return selftest_threads_for(process_cores()); }

void window_less_formula_pass(const std::function<void(const TypesetCheck&)>& body) {
  // Each pass creates its own ImGui context and destroys it on both exits.
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Nothing is read from or written to disk.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // If the fonts cannot be installed, every check returns the install error, so each formula
  // counts as a failure.
  Result<FontFamilies, ErrorText> fonts = install_fonts(*io.Fonts, {});
  if (fonts.is_error()) {
    const std::string reason = fonts.error().text;
    body([&reason](const JsonValue&, float) { return std::optional<std::string>(reason); });
    ImGui::DestroyContext(context);
    return;
  }
  const FontFamilies families = fonts.release_value();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // The font atlas must be built and the display size and frame time set before ImGui accepts
  // `NewFrame`.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  io.DisplaySize = ImVec2(1280.0f, 800.0f);
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  // A typeset error's text becomes the failure line; a layout that succeeds is no failure.
  body([&families](const JsonValue& tree, float size) -> std::optional<std::string> {
    Result<TypesetSize, ErrorText> laid_out = typeset_check(families, tree, size);
    if (laid_out.is_error()) return laid_out.error().text;
    return std::nullopt;
  });
  // The frame is ended without rendering; only the layout checks were wanted.
  ImGui::EndFrame();
  ImGui::DestroyContext(context);
}

SelftestSetup built_in_selftest_setup() {
  SelftestSetup setup;
  setup.title = window_title();
  setup.models = served_models();
  setup.index = built_in_index();
  // Descriptors line up with models by position, as `for_each_page` indexes them.
  for (const ModelEntry& entry : setup.models) setup.descriptors.push_back(&model_descriptor(entry));
  setup.verbose = selftest_verbose();
  setup.threads = selftest_threads();
  // Steady clock time in milliseconds as a double; only differences between readings are used.
  setup.now_ms = [] {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(since).count();
  };
  setup.form = [](const ModelEntry& entry, std::string_view key) -> std::optional<CapabilityForm> {
    const EngineModel& model = entry.engine();
    return capability_form(model, model_descriptor(entry), entry.id, key);
  };
  setup.run = [](const ModelEntry& entry, const CapabilityForm& form) { return run_request(entry, form); };
  setup.figures = [](const ModelEntry& entry, std::string_view request_text) {
    return figure_images(entry.engine, request_text, false, 1.0f);
  };
  // Uses the view's default engine services and the process's search cache.
  setup.read_question = [](std::string_view question) { return read_question(question); };
  setup.formula_pass = window_less_formula_pass;
  return setup;
}

int selftest() { return run_selftest(built_in_selftest_setup()); }

}  // namespace merido
