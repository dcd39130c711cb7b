// Method calls: splitting and replacing in a 2,000-character text, and dict
// look-ups by linear scan in a 100-key dict.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/runtime/pymethods.hpp"

namespace merido {
namespace {

// 2,000 characters of comma-separated words, some with non-ASCII letters, so
// that byte and character positions differ.
PyValue sample_text() {
  const char* const words[] = {"alpha", "beta", "gamma", "\u03b4elta", "epsilon", "z\u00eata", "eta"};
  std::string text;
  std::size_t chars = 0;
  for (std::size_t k = 0; chars < 2000; ++k) {
    const std::string word = std::string(words[k % 7]) + (k % 5 == 4 ? " " : ",");
    for (char ch : word) {
      if (chars == 2000) break;
      if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++chars;
      text += ch;
    }
  }
  // Finish on a whole character.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0) text.pop_back();
  return py_str_new(text);
}

void run_method(benchmark::State& state, const PyValue& receiver, const char* name, std::vector<PyValue> args) {
  for (auto _ : state) {
    PyResult r = py_call_method(receiver, name, args);
    benchmark::DoNotOptimize(r);
  }
}

void BM_str_split_by_comma(benchmark::State& state) { run_method(state, sample_text(), "split", {py_str_new(",")}); }
BENCHMARK(BM_str_split_by_comma);

void BM_str_split_white_space(benchmark::State& state) { run_method(state, sample_text(), "split", {}); }
BENCHMARK(BM_str_split_white_space);

void BM_str_replace_char(benchmark::State& state) {
  run_method(state, sample_text(), "replace", {py_str_new(","), py_str_new("; ")});
}
BENCHMARK(BM_str_replace_char);

void BM_str_replace_word(benchmark::State& state) {
  run_method(state, sample_text(), "replace", {py_str_new("gamma"), py_str_new("G")});
}
BENCHMARK(BM_str_replace_word);

PyValue hundred_key_dict() {
  std::vector<PyPair> pairs;
  for (int k = 0; k < 100; ++k) {
    pairs.emplace_back(py_str_new("key" + std::to_string(k)), PyValue::from_float(k * 0.5));
  }
  return py_dict_new(std::move(pairs));
}

// The key found at position range(0); 100 is a key that is absent (the default
// is returned after a full scan).
void BM_dict_get(benchmark::State& state) {
  const auto at = state.range(0);
  run_method(state, hundred_key_dict(), "get",
             {py_str_new("key" + std::to_string(at)), PyValue::none()});
}
BENCHMARK(BM_dict_get)->Arg(0)->Arg(50)->Arg(99)->Arg(100);

}  // namespace
}  // namespace merido
