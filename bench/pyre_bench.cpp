// Regular expressions: a search through the per-thread cache, and a compile
// that misses it.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/runtime/py.hpp"
#include "engine/runtime/pyre.hpp"

namespace merido {
namespace {

constexpr const char* kNumberPattern = "(?P<coef>\\d+(?:\\.\\d+)?)\\s*\\*?\\s*(?P<name>[a-z]\\w*)\\b";

// 500 characters of operators and single letters, with the one match at the end.
std::string search_text() {
  std::string text;
  while (text.size() < 490) text += "x + y - (z) / ";
  text.resize(490);
  text += " + 12.5*ab";
  return text;
}

void BM_re_search_cached(benchmark::State& state) {
  const PyValue text = py_str_new(search_text());
  benchmark::DoNotOptimize(MUST(re_compile(kNumberPattern)));  // the first use compiles
  for (auto _ : state) {
    const Ref<PyPattern> pattern = MUST(re_compile(kNumberPattern));
    PyValue m = MUST(py_re_search(*pattern, "search", text, 0));
    benchmark::DoNotOptimize(m);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(py_str_length(text)));
}
BENCHMARK(BM_re_search_cached);

// Every iteration compiles a text this thread has not seen (the pattern with a
// distinct comment), so each one translates and compiles the four forms. The
// cache keeps every pattern, so the iterations are capped.
void BM_re_compile_cold(benchmark::State& state) {
  static std::uint64_t serial = 0;
  for (auto _ : state) {
    const std::string text = std::string(kNumberPattern) + "(?#" + std::to_string(++serial) + ")";
    Ref<PyPattern> pattern = MUST(re_compile(text));
    benchmark::DoNotOptimize(pattern);
  }
}
BENCHMARK(BM_re_compile_cold)->Iterations(20000);

}  // namespace
}  // namespace merido
