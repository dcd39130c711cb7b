// The formula text reader on a formula of the largest length it accepts (300
// characters): the character rewrites, the function-power rounds, the letter
// runs and digit products by the runtime's regular expressions, tokenizing,
// parsing and the conversion. bench/python/symread.py runs the same rewrites
// with Python's re and parses with Python's own parser.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/base/utf8.hpp"
#include "engine/sym/symread.hpp"

namespace merido {
namespace {

// 300 characters: sums of implicit products, powers written three ways and
// function powers.
std::string formula_300() {
  std::string t;
  const char* parts[] = {"2x^2", "3xy(x-1)", "sin\u00b2(x)", "(x+1)(y-1)", "1.5z", "cos**2(t)", "e^(x/2)",
                         "sqrt(x+y)"};
  for (int k = 0; utf8_length(t) < 290; ++k) {
    if (!t.empty()) t += " + ";
    t += parts[k % 8];
  }
  while (utf8_length(t) < 300) t += ' ';
  return t;
}

void BM_parse_sym_expr_300_characters(benchmark::State& state) {
  const std::string text = formula_300();
  auto check = parse_sym_expr(text);
  if (check.is_error()) state.SkipWithError(check.error().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(parse_sym_expr(text));
}
BENCHMARK(BM_parse_sym_expr_300_characters)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace merido
