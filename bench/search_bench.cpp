// Capability search over the 76 geometry capabilities: a query typed one
// character at a time, every keystroke of every capability's name and key, a
// 200-character text, a text with typos, and the cold build of the word index.
// Goals: under 0.3 ms for the slowest keystroke, under 100 ms per build
// (Release).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/search/search.hpp"
#include "engine/search/word_index.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

// Every prefix of the text, as the search box sees it while it is typed.
void search_each_prefix(benchmark::State& state, const std::string& text) {
  const EngineModel& model = geometry_model();
  (void)reader_index(model);  // warm, as the application's start-up does
  for (auto _ : state) {
    for (std::size_t n = 1; n <= text.size(); ++n) {
      benchmark::DoNotOptimize(search_capabilities(model, std::string_view(text).substr(0, n), 60));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SearchTypedPrefixes(benchmark::State& state) {
  search_each_prefix(state, "angle between two lines in the plane");
}
BENCHMARK(BM_SearchTypedPrefixes)->Unit(benchmark::kMicrosecond);

// Every prefix of every capability's name, then of its key, in the model's
// order: what the search box sees while each of them is typed.
std::vector<std::string> typed_keystrokes(const EngineModel& model) {
  std::vector<std::string> texts;
  for (const Capability& procedure : model.procedures) {
    for (const std::string* whole : {&procedure.name, &procedure.key}) {
      for (std::size_t n = 1; n <= whole->size(); ++n) {
        // Only whole characters: a prefix never ends inside a UTF-8 sequence.
        if (n < whole->size() && (static_cast<unsigned char>((*whole)[n]) & 0xC0) == 0x80) continue;
        texts.push_back(whole->substr(0, n));
      }
    }
  }
  return texts;
}

// Each keystroke's time is the fastest of the iterations (the machine is
// shared, so the minimum is the figure that repeats); the counters give the
// slowest keystroke and the median, in microseconds, and the label names the
// slowest.
void BM_SearchEveryKeystroke(benchmark::State& state) {
  const EngineModel& model = geometry_model();
  (void)reader_index(model);
  const std::vector<std::string> texts = typed_keystrokes(model);
  std::vector<double> fastest(texts.size(), 1e300);
  for (auto _ : state) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(search_capabilities(model, texts[k], 60));
      const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      fastest[k] = std::min(fastest[k], took.count());
    }
  }
  const auto worst = std::max_element(fastest.begin(), fastest.end());
  std::vector<double> sorted = fastest;
  std::sort(sorted.begin(), sorted.end());
  state.counters["keystrokes"] = static_cast<double>(texts.size());
  state.counters["worst_us"] = *worst;
  state.counters["median_us"] = sorted[sorted.size() / 2];
  state.SetLabel("slowest: \"" + texts[static_cast<std::size_t>(worst - fastest.begin())] + "\"");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_SearchEveryKeystroke)->Unit(benchmark::kMillisecond)->Iterations(7);

void search_once(benchmark::State& state, const std::string& text) {
  const EngineModel& model = geometry_model();
  (void)reader_index(model);
  for (auto _ : state) benchmark::DoNotOptimize(search_capabilities(model, text, 60));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_SearchLongText(benchmark::State& state) {
  std::string text =
      "Find the area and the perimeter of a triangle whose vertices are given as points in the plane, "
      "then the circumradius, the inradius, the centroid and the orthocenter of the same triangle, please";
  text.resize(200, ' ');
  search_once(state, text);
}
BENCHMARK(BM_SearchLongText)->Unit(benchmark::kMicrosecond);

void BM_SearchTypos(benchmark::State& state) { search_once(state, "circumradus of a triangel with verteces"); }
BENCHMARK(BM_SearchTypos)->Unit(benchmark::kMicrosecond);

void BM_BuildReaderIndexCold(benchmark::State& state) {
  const EngineModel& model = geometry_model();
  for (auto _ : state) benchmark::DoNotOptimize(build_reader_index(model));
}
BENCHMARK(BM_BuildReaderIndexCold)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace merido
