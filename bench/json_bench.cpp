// Reading and writing a document shaped like the built-in model data: about
// 260 KB of objects with a hundred members each.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/base/json.hpp"

namespace {

// `prefix` followed by `n` in decimal.
std::string numbered(std::string_view prefix, int n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

std::string model_like_document() {
  std::string text = "{\"version\":3,\"models\":[";
  for (int model = 0; model < 85; ++model) {
    if (model > 0) text += ',';
    text += '{';
    for (int field = 0; field < 100; ++field) {
      if (field > 0) text += ',';
      // Unique across the document: model 2, field 7 gives 207.
      const std::string n = std::to_string(model * 100 + field);
      text += numbered("\"field_", field) + "\":";
      switch (field % 4) {
        case 0: text += "-" + n + ".125e-3"; break;
        case 1: text += "\"label " + n + " \\u00e9\\n\""; break;
        case 2: text += "[" + n + ",2.5,true,null]"; break;
        default: text += "{\"x\":" + n + ",\"y\":\"caf\xC3\xA9\"}"; break;
      }
    }
    text += '}';
  }
  text += "]}";
  return text;
}

void BM_JsonParse(benchmark::State& state) {
  const std::string text = model_like_document();
  for (auto _ : state) {
    // A fresh value is built on each iteration, so allocating and freeing the tree is part of the
    // measured cost.
    auto value = merido::json_parse(text);
    benchmark::DoNotOptimize(value);
  }
  // Reported as throughput: iterations times the document length.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_JsonParse);

void BM_JsonWrite(benchmark::State& state) {
  // Parsed once before the loop, so only json_write is timed.
  const merido::JsonValue value = MUST(merido::json_parse(model_like_document()));
  for (auto _ : state) {
    std::string text = merido::json_write(value);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_JsonWrite);

}  // namespace
