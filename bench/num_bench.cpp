// Per-call cost of the number text functions and of the decimal reader.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>

#include "engine/runtime/num.hpp"

namespace {

using merido::format_significant;
using merido::parse_decimal;
using merido::py_bigint_text;
using merido::py_float_repr;
using merido::py_int_text;

// BENCHMARK_CAPTURE passes the value after the label as x, and DoNotOptimize keeps each result
// live so the call is not dropped.
void BM_NumFloatRepr(benchmark::State& state, double x) {
  for (auto _ : state) benchmark::DoNotOptimize(py_float_repr(x));
}
// The cases span a short shortest form, a whole number, a value needing 17 digits, positional and
// exponent notation, and 5e-324, the smallest positive subnormal double.
BENCHMARK_CAPTURE(BM_NumFloatRepr, short_0_1, 0.1);
BENCHMARK_CAPTURE(BM_NumFloatRepr, integral_100, 100.0);
BENCHMARK_CAPTURE(BM_NumFloatRepr, seventeen_digits_1_3, 1.0 / 3);
BENCHMARK_CAPTURE(BM_NumFloatRepr, positional_1234_5678, 1234.5678);
BENCHMARK_CAPTURE(BM_NumFloatRepr, exponent_6_02e23, 6.02214076e23);
BENCHMARK_CAPTURE(BM_NumFloatRepr, subnormal_5e_324, 5e-324);

void BM_NumFormatSignificant(benchmark::State& state, double x) {
  // The digit count comes from each Arg, so every value below runs at both 6 and 12 significant
  // digits.
  const auto sig = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(format_significant(x, sig));
}
BENCHMARK_CAPTURE(BM_NumFormatSignificant, pi, 3.141592653589793)->Arg(6)->Arg(12);
BENCHMARK_CAPTURE(BM_NumFormatSignificant, large_1234567_891, 1234567.891)->Arg(6)->Arg(12);
BENCHMARK_CAPTURE(BM_NumFormatSignificant, small_0_000123456, 0.000123456)->Arg(6)->Arg(12);

void BM_NumIntText(benchmark::State& state, std::int64_t n) {
  for (auto _ : state) benchmark::DoNotOptimize(py_int_text(n));
}
BENCHMARK_CAPTURE(BM_NumIntText, small_42, std::int64_t{42});
BENCHMARK_CAPTURE(BM_NumIntText, ten_digits, std::int64_t{1234567890});
// The most negative int64, whose magnitude has no positive int64 counterpart.
BENCHMARK_CAPTURE(BM_NumIntText, most_negative, std::numeric_limits<std::int64_t>::min());

void BM_NumBigintText1000Digits(benchmark::State& state) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), 7, 1183);  // 1000 decimal digits
  // Negated so the sign is part of the text as well.
  z = -z;
  for (auto _ : state) benchmark::DoNotOptimize(py_bigint_text(z));
}
BENCHMARK(BM_NumBigintText1000Digits);

void BM_NumBigintTextRefusedHuge(benchmark::State& state) {
  mpz_class z;
  // z starts at zero, so setting bit 20000 makes it 2^20000, a number of about 6,021 decimal
  // digits.
  mpz_setbit(z.get_mpz_t(), 20000);
  for (auto _ : state) benchmark::DoNotOptimize(py_bigint_text(z));
}
BENCHMARK(BM_NumBigintTextRefusedHuge);

void BM_NumParseDecimal(benchmark::State& state, const char* text) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_decimal(text));
}
// The inputs cover bare digits, surrounding spaces with a sign, 17 digits, exponent notation,
// digit-group underscores, a spelled infinity and trailing words after a number.
BENCHMARK_CAPTURE(BM_NumParseDecimal, integer, "42");
BENCHMARK_CAPTURE(BM_NumParseDecimal, short_decimal, "12.5");
BENCHMARK_CAPTURE(BM_NumParseDecimal, spaced_negative, "  -3.14159  ");
BENCHMARK_CAPTURE(BM_NumParseDecimal, seventeen_digits, "0.3333333333333333");
BENCHMARK_CAPTURE(BM_NumParseDecimal, exponent, "6.02214076e23");
BENCHMARK_CAPTURE(BM_NumParseDecimal, underscores, "1_000_000.5");
BENCHMARK_CAPTURE(BM_NumParseDecimal, word_inf, "-Infinity");
BENCHMARK_CAPTURE(BM_NumParseDecimal, refused, "12 apples");

}  // namespace
