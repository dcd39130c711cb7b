// Laying out every formula of the built-in descriptor as the self-test
// measures them: each `math` at 21 and each condition formula at 15.5, display
// style, on the real fonts. The goal is the whole set in under 5 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/model_data.hpp"
#include "desktop/data/catalogue.hpp"
#include "desktop/math/formula_fonts.hpp"
#include "desktop/math/formula_view.hpp"

namespace {

using namespace merido;

struct Formula {
  const JsonValue* tree;
  float size;
};

void BM_TypesetEveryBuiltInFormula(benchmark::State& state) {
  ImFontAtlas atlas;
  const FontFamilies fonts = MUST(install_fonts(atlas, {}));
  static const ModelDescriptor descriptor = descriptor_or_empty(geometry_descriptor_text());
  std::vector<Formula> formulas;
  for (const auto& [key, cap] : descriptor.caps) {
    if (cap.math) formulas.push_back({&*cap.math, 21.0f});
    for (const std::optional<JsonValue>& condition : cap.cond_math) {
      if (condition) formulas.push_back({&*condition, 15.5f});
    }
  }
  for (auto _ : state) {
    float total = 0.0f;
    for (const Formula& f : formulas) {
      const Result<TypesetSize, ErrorText> r = typeset_check(fonts, *f.tree, f.size);
      if (r.has_value()) total += r.value().width;
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["formulas"] = static_cast<double>(formulas.size());
}
BENCHMARK(BM_TypesetEveryBuiltInFormula)->Unit(benchmark::kMillisecond);

}  // namespace
