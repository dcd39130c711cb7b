// The formula text reader on a formula of the largest length it accepts (300
// characters): the character rewrites, the function-power rounds, the letter
// runs and digit products by the runtime's regular expressions, tokenizing,
// parsing and the conversion. bench/python/symread.py runs the same rewrites
// with Python's re and parses with Python's own parser.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/formula_texts.hpp"
#include "engine/sym/symread.hpp"

namespace merido {
namespace {

void BM_parse_sym_expr_300_characters(benchmark::State& state) {
  const std::string text = bench::formula_300();
  auto check = parse_sym_expr(text);
  if (check.is_error()) state.SkipWithError(check.error().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(parse_sym_expr(text));
}
BENCHMARK(BM_parse_sym_expr_300_characters)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace merido
