// Per-call cost of the builtin format and round on the forms the procedures use.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "engine/runtime/pyfmt.hpp"

namespace {

using merido::py_format;
using merido::py_round;
using merido::PyValue;

// The value is built once outside the loop, so only `py_format` is timed for each captured value
// and spec.
void BM_FmtFloat(benchmark::State& state, double x, std::string_view spec) {
  const PyValue v = PyValue::from_float(x);
  for (auto _ : state) benchmark::DoNotOptimize(py_format(v, spec));
}
// Each capture names the case and passes its value and spec to `BM_FmtFloat`.
BENCHMARK_CAPTURE(BM_FmtFloat, g12_pi, 3.141592653589793, ".12g");
// The g12 cases span a long fraction, a repeating one, a large and a small exponent, and a whole
// number.
BENCHMARK_CAPTURE(BM_FmtFloat, g12_one_third, 1.0 / 3, ".12g");
BENCHMARK_CAPTURE(BM_FmtFloat, g12_large_6_02e23, 6.02214076e23, ".12g");
BENCHMARK_CAPTURE(BM_FmtFloat, g12_small_1_5e_7, 1.5e-7, ".12g");
BENCHMARK_CAPTURE(BM_FmtFloat, g12_integral_100, 100.0, ".12g");
BENCHMARK_CAPTURE(BM_FmtFloat, f3_pi, 3.141592653589793, ".3f");
BENCHMARK_CAPTURE(BM_FmtFloat, f3_1234567_891, 1234567.891, ".3f");
// Adds right alignment in a width of 10 to the same .3f form.
BENCHMARK_CAPTURE(BM_FmtFloat, f3_padded_pi, 3.141592653589793, ">10.3f");

void BM_FmtInt(benchmark::State& state, std::int64_t n, std::string_view spec) {
  const PyValue v = PyValue::from_int(n);
  for (auto _ : state) benchmark::DoNotOptimize(py_format(v, spec));
}
BENCHMARK_CAPTURE(BM_FmtInt, comma_1234567, std::int64_t{1234567}, ",");
// The one int64 whose magnitude, 9223372036854775808, does not itself fit in an int64.
BENCHMARK_CAPTURE(BM_FmtInt, comma_most_negative, INT64_MIN, ",");
BENCHMARK_CAPTURE(BM_FmtInt, comma_42, std::int64_t{42}, ",");

// `ndigits` is captured per case; all the cases below use 9.
void BM_RoundFloat(benchmark::State& state, double x, std::int64_t ndigits) {
  const PyValue v = PyValue::from_float(x);
  for (auto _ : state) benchmark::DoNotOptimize(py_round(v, ndigits));
}
BENCHMARK_CAPTURE(BM_RoundFloat, nine_pi, 3.141592653589793, 9);
BENCHMARK_CAPTURE(BM_RoundFloat, nine_one_third, 1.0 / 3, 9);
BENCHMARK_CAPTURE(BM_RoundFloat, nine_large_123456_789, 123456.78901234565, 9);
// 1e-12 lies far below half of the ninth decimal place.
BENCHMARK_CAPTURE(BM_RoundFloat, nine_tiny_1e_12, 1e-12, 9);

}  // namespace
