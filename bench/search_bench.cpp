// Capability search over the 76 geometry capabilities: a query typed one
// character at a time, a 200-character text, a text with typos, and the cold
// build of the word index. Goals: under 1 ms per search, under 100 ms per
// build (Release).
#include <benchmark/benchmark.h>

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
