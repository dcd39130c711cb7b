// Asking in words against the 76 geometry capabilities, solve included: a
// documented question, a question that only the capability readers read, and
// a question of 2000 characters; and a question that the relation reader
// reads on the fixture pack of relations with terms (run from the source
// tree, as scripts/bench.sh does); and every documented question read freely,
// by the capability readers rather than by its documented form. Goals: under
// 20 ms per question, a free read under 0.2 ms median (Release).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/ask/ask.hpp"
#include "engine/search/word_index.hpp"
#include "geometry/model/model.hpp"
#include "tools/pack_file.hpp"

namespace merido {
namespace {

void ask_once(benchmark::State& state, const std::string& question) {
  const EngineModel& model = geometry_model();
  (void)reader_index(model);  // warm, as the application's start-up does
  for (auto _ : state) benchmark::DoNotOptimize(ask(model, question));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_AskDocumentedQuestion(benchmark::State& state) {
  ask_once(state, "What is the circumradius of a cube with edge 5?");
}
BENCHMARK(BM_AskDocumentedQuestion)->Unit(benchmark::kMillisecond);

void BM_AskReaderQuestion(benchmark::State& state) {
  ask_once(state, "What is the total surface area of a cylinder with radius 3 and height 7?");
}
BENCHMARK(BM_AskReaderQuestion)->Unit(benchmark::kMillisecond);

void BM_AskLongQuestion(benchmark::State& state) {
  // Long words, so that the 2000 characters stay under the token limit and
  // the whole question is read.
  std::string question = "What is the volume of a cylinder with radius 3 and height 7, ";
  while (question.size() < 1999) question += "considering extraordinarily complicated circumstances ";
  question.resize(1999);
  question += "?";
  ask_once(state, question);
}
BENCHMARK(BM_AskLongQuestion)->Unit(benchmark::kMillisecond);

void BM_AskRelationQuestion(benchmark::State& state) {
  static const std::optional<EngineModel> model =
      read_pack_file("tests/e2e/fixtures/relation_terms.json", "ask benchmark");
  if (!model) {
    state.SkipWithError("run from the source tree");
    return;
  }
  (void)reader_index(*model);
  const std::string question = "What is the final speed after 4 s with 2 m/s^2 from rest?";
  for (auto _ : state) benchmark::DoNotOptimize(ask(*model, question));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_AskRelationQuestion)->Unit(benchmark::kMillisecond);

// The questions of the model's documented forms and of their checks, each
// once, in the model's order; the worked example of every capability is among
// them.
std::vector<std::string> documented_questions(const EngineModel& model) {
  std::vector<std::string> questions;
  const auto add = [&questions](const JsonValue* q) {
    if (q == nullptr || !q->is_string()) return;
    if (std::find(questions.begin(), questions.end(), q->as_string()) == questions.end()) {
      questions.push_back(q->as_string());
    }
  };
  for (const JsonValue& form : model.forms) {
    add(form.get("q"));
    const JsonValue* checks = form.get("checks");
    if (checks == nullptr || !checks->is_array()) continue;
    for (const JsonValue& check : checks->as_array()) add(check.get("q"));
  }
  return questions;
}

// Each documented question asked of the model without its documented forms,
// so that the capability readers read it as they read a question in the
// user's own words (a complete reading is solved, as ask does). Each
// question's time is the fastest of the iterations; the counters give the
// median, the slowest and the count, in microseconds, and the label names the
// slowest.
void BM_AskFreeQuestions(benchmark::State& state) {
  EngineModel formless = geometry_model();
  formless.forms.clear();
  (void)reader_index(formless);
  const std::vector<std::string> questions = documented_questions(geometry_model());
  std::vector<double> fastest(questions.size(), 1e300);
  for (auto _ : state) {
    for (std::size_t k = 0; k < questions.size(); ++k) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(ask(formless, questions[k]));
      const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      fastest[k] = std::min(fastest[k], took.count());
    }
  }
  std::vector<double> sorted = fastest;
  std::sort(sorted.begin(), sorted.end());
  const auto worst = std::max_element(fastest.begin(), fastest.end());
  state.counters["questions"] = static_cast<double>(questions.size());
  state.counters["median_us"] = sorted[sorted.size() / 2];
  state.counters["worst_us"] = *worst;
  state.SetLabel("slowest: \"" + questions[static_cast<std::size_t>(worst - fastest.begin())] + "\"");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * questions.size()));
}
BENCHMARK(BM_AskFreeQuestions)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
}  // namespace merido
