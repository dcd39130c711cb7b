// Asking in words against the 76 geometry capabilities, solve included: a
// documented question, a question that only the capability readers read, and
// a question of 2000 characters; and a question that the relation reader
// reads on the fixture pack of relations with terms (run from the source
// tree, as scripts/bench.sh does). Goal: under 20 ms per question (Release).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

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

}  // namespace
}  // namespace merido
