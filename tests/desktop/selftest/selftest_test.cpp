/*
 * Tests run_selftest, which goes through each model's index capabilities: it builds each form,
 * runs it, draws its figures, reads the example questions and typesets the formulas on worker
 * threads. It prints a report to out and caught faults to err, and returns 0 for PASS and 1 for
 * FAIL. Fixture fills a SelftestSetup with fixed behaviour: an index built from key lists, answers
 * chosen by key prefix, question readings from a map, typeset failures keyed by a tree's name, and
 * a clock that adds 1.5 ms on each reading. out and err are captured with open_memstream. Further
 * tests cover the verbose environment variable, the thread count taken from the affinity mask, and
 * the window-less formula pass.
 */
#include "desktop/selftest/selftest.hpp"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace merido {
namespace {

// A function-local static, so ModelEntry can hold a function pointer that returns a reference to
// it.
const EngineModel& no_engine() {
  static const EngineModel model;
  return model;
}

// A model of the fixture, served as "geometry" so that rows and labels read
// as the real ones do.
const ModelEntry kFixtureModels[] = {{"geometry", &no_engine, ""}};

// Makes one topic per inner list, named "topic 0", "topic 1" and so on. Each key becomes a
// Procedure capability titled "title of <key>".
IndexModel fixture_index_model(std::vector<std::vector<std::string>> topics) {
  IndexModel model;
  model.id = "geometry";
  model.display = "Geometry";
  for (std::size_t t = 0; t < topics.size(); ++t) {
    IndexTopic topic;
    topic.name = "topic " + std::to_string(t);
    for (const std::string& key : topics[t]) topic.caps.push_back({key, "title of " + key, CapabilityKind::Procedure});
    model.topics.push_back(std::move(topic));
  }
  return model;
}

// How the fixture capabilities answer, by key:
//   ok*      solved, explained, two drawn figures
//   plain*   solved, no explanation, no figures
//   undrawn  solved, explained, one drawn figure and one that did not draw
//   needs*   NEEDS_INPUT "give r"
//   boom*    the computation throws
//   other keys have no form
AnswerView fixture_answer(const CapabilityForm& form) {
  AnswerView view;
  // rfind(prefix, 0) == 0 is a prefix test. boom keys throw before any field is set.
  if (form.key.rfind("boom", 0) == 0) throw std::runtime_error("the fixture broke");
  if (form.key.rfind("needs", 0) == 0) {
    view.outcome = Outcome::NeedsInput;
    view.message = "give r";
    return view;
  }
  view.outcome = Outcome::Solved;
  view.solved = true;
  if (form.key.rfind("plain", 0) != 0) view.explanation = "explained";
  // The key goes in as the request text, so fixture_figures can choose figures by key.
  view.request_text = form.key;
  return view;
}

// Every key except plain ones gets two figures sharing one empty raster. For undrawn the second
// image stays null, which the report lists as a figure not drawn.
std::vector<FigureImage> fixture_figures(std::string_view request_text) {
  if (request_text.rfind("plain", 0) == 0) return {};
  std::vector<FigureImage> figures(2);
  const std::string key(request_text);
  figures[0].slug = key + "-live-1";
  figures[1].slug = key + "-live-2";
  const auto drawn = std::make_shared<const FigureRaster>();
  figures[0].image = drawn;
  if (key != "undrawn") figures[1].image = drawn;
  return figures;
}

struct RunOutput {
  int status = -1;
  std::string out;
  std::string err;
};

// The self-test over fixtures, with a clock that moves 1.5 ms on every
// reading, so that every time in the report is known.
struct Fixture {
  std::vector<IndexModel> index;
  ModelDescriptor descriptor;
  bool verbose = false;
  std::size_t threads = 3;
  std::size_t stack_bytes = std::size_t{64} << 20;
  std::map<std::string, QuestionResult> readings;
  // Maps a tree's name (its second element) to the message the typeset check returns for it.
  std::map<std::string, std::string> typeset_failures;  // by the tree's first text
  std::function<std::optional<CapabilityForm>(const ModelEntry&, std::string_view)> form;

  RunOutput run() {
    RunOutput result;
    char* out_text = nullptr;
    char* err_text = nullptr;
    std::size_t out_size = 0, err_size = 0;
    // The memstream buffers are only valid after fclose, which is why the streams are closed
    // before the texts are copied and freed.
    std::FILE* out = open_memstream(&out_text, &out_size);
    std::FILE* err = open_memstream(&err_text, &err_size);
    double clock = 0.0;
    SelftestSetup setup;
    setup.title = "MERIDO Geometry";
    setup.models = kFixtureModels;
    setup.index = index;
    setup.descriptors = {&descriptor};
    setup.out = out;
    setup.err = err;
    setup.verbose = verbose;
    setup.threads = threads;
    setup.stack_bytes = stack_bytes;
    // Captures clock by reference and adds 1.5 before returning, so successive readings are 1.5,
    // 3, 4.5 and so on.
    setup.now_ms = [&clock] { return clock += 1.5; };
    // rfind returns 0 only for a prefix match, so the chain of non-zero results means the key
    // matches none of the fixture prefixes and is not undrawn. Such keys get no form, and the
    // report shows them as not in the model's data.
    setup.form = form ? form : [](const ModelEntry& entry, std::string_view key) -> std::optional<CapabilityForm> {
      const std::string k(key);
      if (k.rfind("ok", 0) && k.rfind("plain", 0) && k != "undrawn" && k.rfind("needs", 0) && k.rfind("boom", 0)) {
        return std::nullopt;
      }
      CapabilityForm f;
      f.key = k;
      f.model = std::string(entry.id);
      return f;
    };
    setup.run = [](const ModelEntry&, const CapabilityForm& f) { return fixture_answer(f); };
    setup.figures = [](const ModelEntry&, std::string_view request) { return fixture_figures(request); };
    setup.read_question = [this](std::string_view question) -> QuestionResult {
      const auto found = readings.find(std::string(question));
      // Any question missing from readings is not read, with the message "no".
      return found == readings.end() ? QuestionResult{QuestionNotRead{"no", {}}} : found->second;
    };
    setup.formula_pass = [this](const std::function<void(const TypesetCheck&)>& body) {
      // The returned message ends with the size times ten, cut to an int: a size of 21 shows as
      // 210 and 15.5 as 155.
      body([this](const JsonValue& tree, float size) -> std::optional<std::string> {
        const std::string name = tree.is_array() && tree.as_array().size() > 1 && tree.as_array()[1].is_string()
                                     ? tree.as_array()[1].as_string()
                                     : "";
        const auto found = typeset_failures.find(name);
        if (found == typeset_failures.end()) return std::nullopt;
        return found->second + " at " + std::to_string(static_cast<int>(size * 10));
      });
    };
    result.status = run_selftest(setup);
    std::fclose(out);
    std::fclose(err);
    result.out.assign(out_text, out_size);
    result.err.assign(err_text, err_size);
    std::free(out_text);
    std::free(err_text);
    return result;
  }
};

// Builds ["i", name], which is the shape the Fixture's check reads the name from.
JsonValue tree(std::string_view name) {
  return JsonValue::array({JsonValue::string("i"), JsonValue::string(std::string(name))});
}

// The row carries the served model id, so the report can match a reading against the capability it
// was asked for.
SearchRow row_of(std::string key) {
  SearchRow row;
  row.key = std::move(key);
  row.model_id = kServedModelId;
  return row;
}

TEST(Selftest, TheReportLineByLine) {
  Fixture f;
  f.index = {fixture_index_model({{"ok_a", "needs_b"}, {"boom_c", "undrawn", "unknown_e", "plain_f"}})};
  // Questions: one read as its own capability, one with its capability among
  // the alternatives, one read as another, one not read, one without text.
  const char* keys[] = {"ok_a", "needs_b", "boom_c", "undrawn", "plain_f"};
  for (const char* key : keys) f.descriptor.caps[key].name = key;
  f.descriptor.caps["ok_a"].question = "qa";
  f.descriptor.caps["needs_b"].question = "qb";
  f.descriptor.caps["boom_c"].question = "qc";
  f.descriptor.caps["undrawn"].question = "qd";
  QuestionRead own;
  own.row = row_of("ok_a");
  f.readings["qa"] = own;
  QuestionRead offered;
  offered.row = row_of("ok_a");
  offered.alternatives = {row_of("x"), row_of("needs_b")};
  f.readings["qb"] = offered;
  QuestionRead other;
  other.row = row_of("plain_f");
  f.readings["qc"] = other;
  // Formulas: ok_a has math and two conditions (one typeset, one null); needs_b
  // only eq runs; undrawn a failing math and a failing condition.
  f.descriptor.caps["ok_a"].math = tree("A");
  f.descriptor.caps["ok_a"].conditions = {JsonValue::string("r > 0"), JsonValue::string("s > 0")};
  f.descriptor.caps["ok_a"].cond_math = {tree("r"), std::nullopt};
  f.descriptor.caps["needs_b"].eq = {{"A = pi r", 0}};
  f.descriptor.caps["undrawn"].math = tree("bad");
  f.descriptor.caps["undrawn"].conditions = {JsonValue::string("x")};
  f.descriptor.caps["undrawn"].cond_math = {tree("worse")};
  f.typeset_failures = {{"bad", "unknown node"}, {"worse", "g: row"}};

  const RunOutput run = f.run();
  // Times: the clock moves 1.5 ms per reading. The run starts at 1.5, the
  // model at 3; each capability reads it twice (1.5 ms each, the first one
  // the slowest); the model ends at 22.5 (19.5 ms, shown as 20) and the run
  // at 24 (0.0225 s).
  EXPECT_EQ(run.out,
            "MERIDO Geometry 1.2.0 self-test: 1 models\n"
            "model                       caps  solved  figures  explain        ms\n"
            "geometry                       6       3        4        2        20\n"
            "  not answered: geometry/needs_b: NEEDS_INPUT give r\n"
            "  not answered: geometry/unknown_e: not in the model's data\n"
            "  crashed: geometry/boom_c\n"
            "  figure not drawn: geometry/undrawn#undrawn-live-2\n"
            "ASK example_questions=4 read_as_own_capability=1 (25.0%) own_in_top6=2 (50.0%)\n"
            "  formula not typeset: geometry/undrawn: unknown node at 210\n"
            "  formula not typeset: geometry/undrawn (condition): g: row at 155\n"
            "MATH formulas=3 typeset=1 (33.33%) shown_as_text=2 conditions=3 conditions_with_typeset_math=1 failed=2\n"
            "SUMMARY models=1 capabilities=6 solved=3 not_answered=2 crashed=1 figures=4 (capabilities with figures 2) "
            "figures_not_drawn=1 explained=2 slowest=2ms (geometry/ok_a) total=0.0s threads=3 => FAIL\n");
  EXPECT_EQ(run.status, 1);
  // Caught faults go to err only in verbose mode.
  EXPECT_EQ(run.err, "") << "a caught fault is silent without the verbose variable";
}

// ok_a and plain_b give 2 caps, 2 solved, 2 figures and 1 explanation. With no example questions,
// the percentages print as 0.0 rather than failing on zero.
TEST(Selftest, EverythingSolvedDrawnAndTypesetPasses) {
  Fixture f;
  f.threads = 8;
  f.index = {fixture_index_model({{"ok_a", "plain_b"}})};
  const RunOutput run = f.run();
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("geometry                       2       2        2        1"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ASK example_questions=0 read_as_own_capability=0 (0.0%) own_in_top6=0 (0.0%)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("MATH formulas=0 typeset=0 (0.00%) shown_as_text=0 conditions=0"), std::string::npos);
  EXPECT_NE(run.out.find(" threads=8 => PASS\n"), std::string::npos) << "one model, one row, eight threads";
}

TEST(Selftest, LongListsAreCutButCountedInFull) {
  Fixture f;
  std::vector<std::string> keys;
  // 41 unanswered keys and 21 failing formulas: the report lists at most 40 and 20 lines, but the
  // summary counts every one.
  for (int i = 0; i < 41; ++i) keys.push_back("needs_" + std::to_string(100 + i));
  f.index = {fixture_index_model({keys})};
  for (int i = 0; i < 21; ++i) {
    const std::string key = "f" + std::to_string(100 + i);
    f.descriptor.caps[key].math = tree(key);
    f.typeset_failures[key] = "no";
  }
  const RunOutput run = f.run();
  std::size_t not_answered = 0, formula_lines = 0;
  // Each search restarts one character past the last match, so every line is counted once.
  for (std::size_t at = run.out.find("  not answered: "); at != std::string::npos;
       at = run.out.find("  not answered: ", at + 1)) {
    ++not_answered;
  }
  for (std::size_t at = run.out.find("  formula not typeset: "); at != std::string::npos;
       at = run.out.find("  formula not typeset: ", at + 1)) {
    ++formula_lines;
  }
  // Only needs_100 to needs_139 are listed; needs_140 appears nowhere.
  EXPECT_EQ(not_answered, 40u);
  EXPECT_NE(run.out.find("  not answered: geometry/needs_139: NEEDS_INPUT give r\n"), std::string::npos);
  EXPECT_EQ(run.out.find("needs_140"), std::string::npos);
  EXPECT_NE(run.out.find(" not_answered=41 "), std::string::npos);
  EXPECT_EQ(formula_lines, 20u);
  // The f keys exist only in the descriptor, not the index, yet the formula pass still checks them
  // and lists them in key order up to f119.
  EXPECT_NE(run.out.find("  formula not typeset: geometry/f119: no at 210\n"), std::string::npos)
      << "in key order";
  EXPECT_NE(run.out.find(" failed=21\n"), std::string::npos);
  EXPECT_EQ(run.status, 1);
}

TEST(Selftest, AKeyThatTheModelLacksIsNotInTheModelsData) {
  // The real form builder over the geometry model.
  Fixture f;
  f.index = {fixture_index_model({{"no_such_capability"}})};
  // Uses the real capability_form over the first served model, so an unknown key goes through the
  // real lookup rather than the fixture's prefix rule.
  f.form = [](const ModelEntry& entry, std::string_view key) -> std::optional<CapabilityForm> {
    const EngineModel& model = served_models().front().engine();
    return capability_form(model, model_descriptor(served_models().front()), entry.id, key);
  };
  const RunOutput run = f.run();
  EXPECT_NE(run.out.find("  not answered: geometry/no_such_capability: not in the model's data\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" => FAIL\n"), std::string::npos);
  EXPECT_EQ(run.status, 1);
}

TEST(Selftest, VerboseAnnouncesEachModelAndShowsCaughtFaults) {
  // An empty value still counts as set. The variable is removed again so later tests do not see
  // it; this test then sets verbose through the setup field.
  ASSERT_EQ(setenv("MERIDO_SELFTEST_VERBOSE", "", 1), 0);
  EXPECT_TRUE(selftest_verbose()) << "an empty value counts as set";
  ASSERT_EQ(unsetenv("MERIDO_SELFTEST_VERBOSE"), 0);
  EXPECT_FALSE(selftest_verbose());

  Fixture f;
  f.verbose = true;
  f.index = {fixture_index_model({{"boom_a"}})};
  const RunOutput run = f.run();
  // Verbose mode writes one line as the model starts and one line per caught fault, with the
  // exception's text.
  EXPECT_EQ(run.err, "start geometry\ngeometry/boom_a stopped: the fixture broke\n");
  EXPECT_NE(run.out.find("  crashed: geometry/boom_a\n"), std::string::npos);
}

TEST(Selftest, AWorkerThatCannotStartEndsTheRunWithStatusOne) {
  for (const bool verbose : {false, true}) {
    Fixture f;
    f.verbose = verbose;
    // The worker cannot start, so the run stops after the header line, with status 1 and no
    // report.
    f.stack_bytes = std::size_t{1} << 62;  // no system gives a thread this much
    f.index = {fixture_index_model({{"ok_a"}})};
    const RunOutput run = f.run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "MERIDO Geometry 1.2.0 self-test: 1 models\n");
    EXPECT_EQ(run.err, verbose ? "a self-test thread starts\n" : "");
  }
}

// Unknown or zero cores give 2 threads; otherwise the core count, capped at 8.
TEST(Selftest, ThreadsFollowTheCoresTheProcessMayUse) {
  // Source: one thread per core, at most 8; 2 when the count is unknown.
  const std::pair<std::optional<std::size_t>, std::size_t> counts[] = {
      {std::nullopt, 2}, {0, 2}, {1, 1}, {2, 2}, {7, 7}, {8, 8}, {9, 8}, {64, 8},
  };
  for (const auto& [cores, threads] : counts) {
    EXPECT_EQ(selftest_threads_for(cores), threads) << (cores ? std::to_string(*cores) : "unknown");
  }
  // The count is the affinity mask's, as `taskset -c 0,1` leaves it: pinned to
  // two of its cores, this thread reads 2 whatever the machine has.
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  ASSERT_EQ(process_cores(), static_cast<std::size_t>(CPU_COUNT(&mine)));
  cpu_set_t two;
  CPU_ZERO(&two);
  // Takes the first two CPUs of the current mask into the two-core set.
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
    if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &two);
  }
  if (CPU_COUNT(&two) < 2) GTEST_SKIP() << "this process may run on one core only";
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  const std::optional<std::size_t> pinned = process_cores();
  const std::size_t threads = selftest_threads();
  // The original mask is restored before any check, so later tests run on all the cores they had
  // before.
  ASSERT_EQ(sched_setaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(pinned, std::optional<std::size_t>(2));
  EXPECT_EQ(threads, 2u);
}

TEST(Selftest, TheFormulaPassWithoutAWindow) {
  // The real typesetter on a window-less context: a well-formed tree lays
  // out, a malformed one reports the check's message.
  std::vector<std::optional<std::string>> seen;
  window_less_formula_pass([&seen](const TypesetCheck& check) {
    // A well-formed ["i","r"] tree lays out and returns no message.
    seen.push_back(check(tree("r"), 21.0f));
    // A one-element tree with an unknown node name returns a message naming the unknown node.
    seen.push_back(check(JsonValue::array({JsonValue::string("nope")}), 15.5f));
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].has_value()) << *seen[0];
  ASSERT_TRUE(seen[1].has_value());
  EXPECT_NE(seen[1]->find("unknown node"), std::string::npos) << *seen[1];
}

}  // namespace
}  // namespace merido
