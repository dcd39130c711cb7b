#include "engine/runtime/pymath.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pyconv.hpp"

namespace merido {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue b(bool v) { return PyValue::from_bool(v); }
PyValue s(std::string_view text) { return py_str_new(text); }
PyValue pow2(unsigned long e) { return py_int_from_big(mpz_class(1) << e); }
PyValue ten_to(unsigned long e) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), 10, e);
  return py_int_from_big(std::move(z));
}
PyValue neg(const PyValue& v) { return py_int_from_big(mpz_class(-v.as_big_int())); }
PyValue frac(const char* num, const char* den) {
  mpq_class q{mpz_class(num), mpz_class(den)};
  q.canonicalize();
  return py_fraction_new(std::move(q));
}
PyValue tup(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue floats(std::vector<double> values) { return py_list_from_floats(values); }

std::string float_text(double d) {
  if (std::isnan(d)) return "float nan";  // the sign of a NaN is not observable
  char buf[64];
  std::snprintf(buf, sizeof buf, "float %.17g", d);
  return buf;
}

// A value as text with its kind, so that an int 2 and a float 2.0 differ and a
// failing row shows what went in and what came out.
std::string show_value(const PyValue& v) {
  const auto items = [](const std::vector<PyValue>& values) {
    std::string text;
    for (const PyValue& item : values) text += (text.empty() ? "" : ", ") + show_value(item);
    return text;
  };
  switch (v.kind()) {
    case PyKind::None: return "None";
    case PyKind::Bool: return v.as_bool() ? "True" : "False";
    case PyKind::Int: return "int " + std::to_string(v.as_int());
    case PyKind::BigInt: return "big " + v.as_big_int().get_str();
    case PyKind::Float: return float_text(v.as_float());
    case PyKind::Fraction: return "Fraction " + v.as_fraction().get_str();
    case PyKind::Str: return "'" + v.as_str() + "'";
    case PyKind::Tuple: return "(" + items(v.tuple_items()) + ")";
    case PyKind::List: return "[" + items(v.list_items()) + "]";
    default: return "kind " + std::string(py_kind_name(v.kind()));
  }
}

std::string show(const PyResult& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  return show_value(r.value());
}

const std::string kDomain = R"(Value("math domain error"))";
const std::string kOverflow = "Overflow";
const std::string kNotNumber = R"(Type("a number is required"))";

// Distance in units in the last place between two finite doubles.
std::uint64_t ulp_distance(double a, double b) {
  const auto ordered = [](double d) {
    const auto bits = std::bit_cast<std::int64_t>(d);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
  };
  const std::int64_t x = ordered(a);
  const std::int64_t y = ordered(b);
  return x > y ? static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y)
               : static_cast<std::uint64_t>(y) - static_cast<std::uint64_t>(x);
}

// Reference values from MPFR at 256 bits, rounded once to a double.
class Mpfr {
 public:
  Mpfr() { mpfr_init2(v_, 256); }
  ~Mpfr() { mpfr_clear(v_); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
  mpfr_ptr get() { return v_; }
  double to_double() { return mpfr_get_d(v_, MPFR_RNDN); }

 private:
  mpfr_t v_;
};

double mpfr_gamma_of(double x) {
  Mpfr m;
  mpfr_set_d(m.get(), x, MPFR_RNDN);
  mpfr_gamma(m.get(), m.get(), MPFR_RNDN);
  return m.to_double();
}

double mpfr_lgamma_of(double x) {
  Mpfr m;
  int sign = 0;
  mpfr_set_d(m.get(), x, MPFR_RNDN);
  mpfr_lgamma(m.get(), &sign, m.get(), MPFR_RNDN);
  return m.to_double();
}

double mpfr_log10_of(double x) {
  Mpfr m;
  mpfr_set_d(m.get(), x, MPFR_RNDN);
  mpfr_log10(m.get(), m.get(), MPFR_RNDN);
  return m.to_double();
}

// sqrt of the sum of squares, exact to 256 bits before the final rounding.
double mpfr_norm_of(const std::vector<double>& values) {
  Mpfr sum, sq;
  mpfr_set_zero(sum.get(), 1);
  for (double v : values) {
    mpfr_set_d(sq.get(), v, MPFR_RNDN);
    mpfr_sqr(sq.get(), sq.get(), MPFR_RNDN);
    mpfr_add(sum.get(), sum.get(), sq.get(), MPFR_RNDN);
  }
  mpfr_sqrt(sum.get(), sum.get(), MPFR_RNDN);
  return sum.to_double();
}

// The double nearest to the exact sum of the doubles.
double exact_sum_rounded(const std::vector<double>& values) {
  mpq_class sum(0);
  for (double v : values) sum += mpq_class(v);  // mpq_set_d is exact
  return mpq_to_nearest_double(sum);
}

// ---- floor, ceil, trunc ----

TEST(PyMathCall, FloorCeilTruncGiveExactIntegers) {
  struct Row {
    const char* name;
    PyValue arg;
    std::string expected;
  };
  // 2^63 as a double is the first value that no longer fits an int.
  const double two63 = 9223372036854775808.0;
  const Row rows[] = {
      {"floor", f(2.5), "int 2"},
      {"ceil", f(-2.5), "int -2"},
      {"trunc", f(-2.5), "int -2"},
      {"floor", f(-2.5), "int -3"},
      {"ceil", f(2.5), "int 3"},
      {"trunc", f(2.5), "int 2"},
      {"ceil", f(-0.5), "int 0"},
      {"floor", f(-0.0), "int 0"},
      // The exact binary value of 1e300, written out.
      {"floor", f(1e300), "big " + mpz_class(1e300).get_str()},
      {"floor", f(two63), "big 9223372036854775808"},
      {"floor", f(-two63), "int -9223372036854775808"},
      {"ceil", f(-two63 * 2), "big -18446744073709551616"},
      {"floor", ten_to(400), "big " + ten_to(400).as_big_int().get_str()},
      {"ceil", neg(ten_to(400)), "big -" + ten_to(400).as_big_int().get_str()},
      {"trunc", pow2(80), "big 1208925819614629174706176"},
      {"floor", frac("-7", "2"), "int -4"},
      {"ceil", frac("-7", "2"), "int -3"},
      {"trunc", frac("-7", "2"), "int -3"},
      {"floor", frac("7", "2"), "int 3"},
      {"ceil", frac("7", "2"), "int 4"},
      {"trunc", frac("7", "2"), "int 3"},
      // A Fraction beyond the double range is rounded exactly, not through a float.
      {"floor", frac(("1" + std::string(400, '0') + "1").c_str(), "10"), "big 1" + std::string(400, '0')},
      {"ceil", frac(("-1" + std::string(400, '0') + "1").c_str(), "10"), "big -1" + std::string(400, '0')},
      // Either side of the int range: (2^64 + 1) / 2 floors to 2^63, (2^64 - 1) / 2 to 2^63 - 1.
      {"floor", frac("18446744073709551617", "2"), "big 9223372036854775808"},
      {"floor", frac("18446744073709551615", "2"), "int 9223372036854775807"},
      {"floor", b(true), "int 1"},
      {"ceil", b(false), "int 0"},
      {"floor", i(kInt64Min), "int -9223372036854775808"},
      {"trunc", i(7), "int 7"},
      {"floor", f(kNan), R"(Value("cannot convert float NaN to integer"))"},
      {"ceil", f(kNan), R"(Value("cannot convert float NaN to integer"))"},
      {"floor", f(kInf), kOverflow},
      {"ceil", f(-kInf), kOverflow},
      {"trunc", f(kInf), kOverflow},
      {"floor", s("2"), kNotNumber},
      {"floor", PyValue::from_complex(1.0, 0.0), kNotNumber},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_math_call(row.name, row.arg)), row.expected) << row.name << "(" << show_value(row.arg) << ")";
  }
}

// ---- domain checks, overflow, special values ----

TEST(PyMathCall, DomainErrorsOverflowAndConversionFailures) {
  struct Row {
    const char* name;
    PyValue arg;
    std::string expected;
  };
  const Row rows[] = {
      {"log", f(0.0), kDomain},
      {"log", i(-1), kDomain},
      {"log2", i(0), kDomain},
      {"log10", f(-0.0), kDomain},
      {"log", f(-kInf), kDomain},
      {"sqrt", i(-1), kDomain},
      {"sqrt", f(-kInf), kDomain},
      {"log1p", i(-1), kDomain},
      {"log1p", f(-2.0), kDomain},
      {"acosh", f(0.5), kDomain},
      {"atanh", f(1.0), kDomain},
      {"atanh", f(-1.0), kDomain},
      {"asin", i(2), kDomain},
      {"acos", f(-1.0000000000000002), kDomain},
      {"asin", f(kNan), kDomain},
      {"acos", f(kNan), kDomain},
      {"sin", f(kInf), kDomain},
      {"cos", f(-kInf), kDomain},
      {"tan", f(kInf), kDomain},
      {"exp", i(1000), kOverflow},
      {"expm1", f(1000.0), kOverflow},
      {"sinh", i(1000), kOverflow},
      {"sinh", i(-1000), kOverflow},
      {"cosh", i(-1000), kOverflow},
      // A big int with no finite double: Overflow wherever it must become one.
      {"sqrt", ten_to(400), kOverflow},
      {"isfinite", ten_to(400), kOverflow},
      // The tie above the largest double rounds to 2^1024.
      {"isfinite", py_int_from_big((mpz_class(1) << 1024) - (mpz_class(1) << 970)), kOverflow},
      {"exp", neg(ten_to(400)), kOverflow},
      {"log", neg(ten_to(400)), kDomain},
      {"log10", neg(pow2(1024)), kDomain},
      // A Fraction beyond the range converts to an infinity, and a tiny one to
      // zero, so their logarithms are an infinity and a domain error.
      {"log", frac(("1" + std::string(400, '0')).c_str(), "3"), float_text(kInf)},
      {"log", frac("1", ("1" + std::string(400, '0')).c_str()), kDomain},
      // The argument is converted before the name is looked up.
      {"foo", i(1), R"(Unsupported("math.foo"))"},
      {"foo", s("a"), kNotNumber},
      {"foo", ten_to(400), kOverflow},
      {"", f(1.0), R"(Unsupported("math."))"},
      {"Sqrt", f(1.0), R"(Unsupported("math.Sqrt"))"},
      {"sqrt", s("a"), kNotNumber},
      {"sqrt", PyValue::from_complex(4.0, 0.0), kNotNumber},
      {"isnan", PyValue::none(), kNotNumber},
      {"sqrt", py_list_new({}), kNotNumber},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_math_call(row.name, row.arg)), row.expected) << row.name << "(" << show_value(row.arg) << ")";
  }
}

TEST(PyMathCall, ValuesWithExactResults) {
  struct Row {
    const char* name;
    PyValue arg;
    std::string expected;
  };
  const double pi = 3.141592653589793;
  const Row rows[] = {
      // A NaN passes the checks that do not exclude it and gives NaN.
      {"sqrt", f(kNan), float_text(kNan)},
      {"log", f(kNan), float_text(kNan)},
      {"log10", f(kNan), float_text(kNan)},
      {"log1p", f(kNan), float_text(kNan)},
      {"sin", f(kNan), float_text(kNan)},
      {"acosh", f(kNan), float_text(kNan)},
      {"atanh", f(kNan), float_text(kNan)},
      {"sqrt", f(-0.0), float_text(-0.0)},
      {"sqrt", f(kInf), float_text(kInf)},
      {"sqrt", i(16), "float 4"},
      {"log", f(kInf), float_text(kInf)},
      {"acosh", i(1), "float 0"},
      // Infinite or NaN arguments of exp and its kin are not overflows.
      {"exp", f(-kInf), "float 0"},
      {"exp", f(kInf), float_text(kInf)},
      {"exp", f(kNan), float_text(kNan)},
      {"expm1", f(-kInf), "float -1"},
      {"cosh", f(-kInf), float_text(kInf)},
      {"exp", i(0), "float 1"},
      {"degrees", f(pi), "float 180"},
      {"radians", i(180), float_text(pi)},
      {"radians", f(1.0), float_text(0.017453292519943295)},
      {"fabs", i(-2), "float 2"},
      {"fabs", f(-0.0), "float 0"},
      {"tanh", f(kInf), "float 1"},
      {"atan", f(-kInf), float_text(-pi / 2)},
      {"erf", f(kInf), "float 1"},
      {"erfc", f(kInf), "float 0"},
      {"isnan", f(kNan), "True"},
      {"isnan", i(3), "False"},
      {"isinf", f(-kInf), "True"},
      {"isfinite", f(kInf), "False"},
      {"isfinite", f(kNan), "False"},
      {"isfinite", b(true), "True"},
      // The largest big int that still has a finite double converts normally.
      {"isfinite", py_int_from_big((mpz_class(1) << 1024) - (mpz_class(1) << 970) - 1), "True"},
      {"log2", py_int_from_big((mpz_class(1) << 1024) - (mpz_class(1) << 970) - 1), float_text(1024.0)},
      {"isinf", frac(("1" + std::string(400, '0')).c_str(), "3"), "True"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_math_call(row.name, row.arg)), row.expected) << row.name << "(" << show_value(row.arg) << ")";
  }
}

// ---- logarithms ----

TEST(PyMathCall, LogarithmsOfBigIntsBeyondTheDoubleRange) {
  Mpfr ref;
  struct Row {
    const char* name;
    PyValue arg;
    int (*mpfr_fn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    std::uint64_t max_ulps;  // the sum f(m) + c·k rounds twice
  };
  const Row rows[] = {
      {"log", ten_to(400), mpfr_log, 1},
      {"log10", ten_to(400), mpfr_log10, 1},
      {"log2", ten_to(400), mpfr_log2, 1},
      {"log", pow2(1024), mpfr_log, 1},
      {"log", pow2(5000), mpfr_log, 1},
      // The first big int that rounds to 2^1024 (the tie above the largest double).
      {"log", py_int_from_big((mpz_class(1) << 1024) - (mpz_class(1) << 970)), mpfr_log, 1},
      // m rounds up to 1.0 here and is taken as 0.5 with the bit length one higher.
      {"log", py_int_from_big((mpz_class(1) << 2000) - 1), mpfr_log, 1},
      {"log10", py_int_from_big((mpz_class(1) << 2000) - 1), mpfr_log10, 1},
      {"log", py_int_from_big(mpz_class(3) << 3000), mpfr_log, 1},
  };
  for (const Row& row : rows) {
    const PyResult r = py_math_call(row.name, row.arg);
    ASSERT_TRUE(r.has_value()) << row.name << ": " << show(r);
    mpfr_set_z(ref.get(), row.arg.as_big_int().get_mpz_t(), MPFR_RNDN);
    row.mpfr_fn(ref.get(), ref.get(), MPFR_RNDN);
    const double expected = ref.to_double();
    EXPECT_LE(ulp_distance(r.value().as_float(), expected), row.max_ulps)
        << row.name << "(" << show_value(row.arg).substr(0, 40) << "...) = " << show(r) << ", MPFR " << expected;
  }
  // Closed forms: log2 of a power of two is exact, through the bit length too.
  EXPECT_EQ(show(py_math_call("log2", pow2(1024))), "float 1024");
  EXPECT_EQ(show(py_math_call("log2", pow2(100000))), "float 100000");
  EXPECT_EQ(show(py_math_call("log2", py_int_from_big((mpz_class(1) << 3000) - 1))), "float 3000");
}

TEST(Log10F64, PowersOfTenAreExact) {
  // For a normal double d nearest to 10^k, log10(d) lies within 5e-17 of k,
  // well inside half an ulp of k, so the correctly rounded answer is k itself.
  for (int k = -307; k <= 308; ++k) {
    const std::string text = "1e" + std::to_string(k);
    const double x = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(log10_f64(x), static_cast<double>(k)) << text;
    EXPECT_EQ(show(py_math_call("log10", f(x))), float_text(k)) << text;
  }
  EXPECT_EQ(show(py_math_call("log10", ten_to(18))), "float 18");
}

TEST(Log10F64, SpecialValuesAndSubnormals) {
  EXPECT_EQ(float_text(log10_f64(0.0)), float_text(-kInf));
  EXPECT_EQ(float_text(log10_f64(-0.0)), float_text(-kInf));
  EXPECT_TRUE(std::isnan(log10_f64(-1.0)));
  EXPECT_TRUE(std::isnan(log10_f64(-kInf)));
  EXPECT_TRUE(std::isnan(log10_f64(-5e-324)));
  EXPECT_EQ(log10_f64(kInf), kInf);
  EXPECT_TRUE(std::isnan(log10_f64(kNan)));
  // Subnormals are rescaled by 2^54 first; compare with MPFR.
  for (double x : {5e-324, 1e-320, 2.2250738585072009e-308, 1.5e-310, 3e-315}) {
    EXPECT_LE(ulp_distance(log10_f64(x), mpfr_log10_of(x)), 1u) << x;
  }
}

TEST(Log10F64, WithinOneUlpOfMpfrAcrossTheRange) {
  const std::uint64_t seed = 20240611;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> mantissa(0.5, 1.0);
  std::uniform_int_distribution<int> exponent(-1074, 1024);
  for (int n = 0; n < 5000; ++n) {
    const double x = std::ldexp(mantissa(rng), exponent(rng));
    if (x == 0.0 || std::isinf(x)) continue;
    ASSERT_LE(ulp_distance(log10_f64(x), mpfr_log10_of(x)), 1u) << "x = " << x << " seed " << seed;
  }
  // Near 1 the result is tiny; the mantissa is taken in [0.5, 1) below 1 so
  // that nothing cancels.
  for (double x : {0.9999999999999999, 1.0000000000000002, 0.99999, 1.00001, 0.5, 2.0}) {
    EXPECT_LE(ulp_distance(log10_f64(x), mpfr_log10_of(x)), 1u) << x;
  }
}

// ---- gamma and lgamma ----

TEST(PyMathCall, GammaAtWholeNumbersIsTheFactorial) {
  for (unsigned long n = 1; n <= 23; ++n) {
    mpz_class fact;
    mpz_fac_ui(fact.get_mpz_t(), n - 1);
    // 0! to 22! are exact doubles; compare against GMP's factorial.
    EXPECT_EQ(show(py_math_call("gamma", i(static_cast<std::int64_t>(n)))), float_text(fact.get_d()))
        << "gamma(" << n << ")";
  }
  // Past the table the Lanczos sum takes over; 23! ... 170! against MPFR.
  for (int n = 24; n <= 171; ++n) {
    const PyResult r = py_math_call("gamma", i(n));
    ASSERT_TRUE(r.has_value()) << "gamma(" << n << "): " << show(r);
    const double expected = mpfr_gamma_of(n);
    EXPECT_LE(ulp_distance(r.value().as_float(), expected), 8u) << "gamma(" << n << ") MPFR " << expected;
  }
}

TEST(PyMathCall, GammaAndLgammaSpecialCases) {
  struct Row {
    const char* name;
    PyValue arg;
    std::string expected;
  };
  const Row rows[] = {
      {"gamma", i(5), "float 24"},
      {"gamma", f(0.5), "float 1.7724538509055159"},
      {"gamma", f(kNan), float_text(kNan)},
      {"gamma", f(kInf), float_text(kInf)},
      {"gamma", f(-kInf), kDomain},
      {"gamma", i(0), kDomain},
      {"gamma", f(-0.0), kDomain},
      {"gamma", i(-1), kDomain},
      {"gamma", f(-1e300), kDomain},
      {"gamma", i(172), kOverflow},
      {"gamma", f(171.7), kOverflow},
      {"gamma", f(1e10), kOverflow},
      // Below 1e-20 gamma(x) is 1/x, which overflows for the smallest x.
      {"gamma", f(1e-30), float_text(1.0 / 1e-30)},
      {"gamma", f(-1e-30), float_text(1.0 / -1e-30)},
      {"gamma", f(1e-310), kOverflow},
      // Beyond 200 a negative non-integer gives a zero of the sign of 1/sinpi.
      // gamma is negative on (-301, -300) and positive on (-302, -301).
      {"gamma", f(-300.5), "float -0"},
      {"gamma", f(-301.5), "float 0"},
      {"lgamma", i(1), "float 0"},
      {"lgamma", i(2), "float 0"},
      {"lgamma", b(true), "float 0"},
      {"lgamma", i(0), kDomain},
      {"lgamma", i(-2), kDomain},
      {"lgamma", f(-1e300), kDomain},
      {"lgamma", f(kInf), float_text(kInf)},
      {"lgamma", f(-kInf), float_text(kInf)},
      {"lgamma", f(kNan), float_text(kNan)},
      {"lgamma", f(1e-30), float_text(-std::log(1e-30))},
      {"lgamma", f(-1e-30), float_text(-std::log(1e-30))},
      // MPFR: lgamma(1e308) is about 7.08e310, beyond the double range.
      {"lgamma", f(1e308), kOverflow},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_math_call(row.name, row.arg)), row.expected) << row.name << "(" << show_value(row.arg) << ")";
  }
}

TEST(PyMathCall, GammaAndLgammaMatchMpfr) {
  // The named arguments cover both halves of the Lanczos sum (below and from
  // 5), the power split at 140, and the reflection for negative x in every
  // branch of sinpi, including |x| just beside a whole number, where taking the
  // wrong branch loses most of the digits. The grid adds every region between.
  std::vector<double> xs = {0.5,   1.5,         2.5,        4.999,      5.0001,     7.3,      33.3,
                            139.9, 140.1,       171.5,      -0.5,       -0.1,       -0.6,     -1.1,
                            -1.6,  -1.9,        -2.5,       -5.5,       -33.3,      -99.9,    -139.9,
                            -140.1, -160.6,     1e-19,      3.7e-5,     1.0000001,  -0.9999999, -1.0000001,
                            -120.9999999, -121.0000001, -7.4999999, -7.5000001};
  for (double x = -160.05; x < 171.6; x += 0.0071) xs.push_back(x);
  for (double x : xs) {
    const double expected = mpfr_gamma_of(x);
    const PyResult r = py_math_call("gamma", f(x));
    ASSERT_TRUE(r.has_value()) << "gamma(" << x << "): " << show(r);
    // Measured at most 6 ulps over these arguments; dropping the correction z
    // for the rounding of a + h takes it to 9 or 10.
    EXPECT_LE(ulp_distance(r.value().as_float(), expected), 8u) << "gamma(" << x << ") MPFR " << expected;
  }
  for (double x : {1e5, 1e100, 1e300, 2.5e305}) xs.push_back(x);
  for (double x : xs) {
    const double expected = mpfr_lgamma_of(x);
    const PyResult r = py_math_call("lgamma", f(x));
    ASSERT_TRUE(r.has_value()) << "lgamma(" << x << "): " << show(r);
    // Near the zeros of lgamma only an absolute bound holds.
    if (std::fabs(expected) >= 1.0) {
      EXPECT_LE(ulp_distance(r.value().as_float(), expected), 8u) << "lgamma(" << x << ") MPFR " << expected;
    } else {
      EXPECT_NEAR(r.value().as_float(), expected, 4e-15) << "lgamma(" << x << ")";
    }
  }
  // lgamma(-0.5) = log(2·sqrt(pi)), about 1.2655.
  const PyResult half = py_math_call("lgamma", f(-0.5));
  ASSERT_TRUE(half.has_value()) << show(half);
  EXPECT_NEAR(half.value().as_float(), std::log(2.0 * std::sqrt(3.141592653589793)), 1e-15);
}

// ---- gcd and atan2 ----

TEST(PyMathGcd, MagnitudesOfExactIntegers) {
  struct Row {
    PyValue a, b;
    std::string expected;
  };
  const std::string not_integer = R"(Type("an integer is required"))";
  const Row rows[] = {
      {i(-12), i(18), "int 6"},
      {i(12), i(-18), "int 6"},
      {i(-12), i(-18), "int 6"},
      {i(0), i(0), "int 0"},
      {i(0), i(-5), "int 5"},
      {i(7), i(0), "int 7"},
      {b(true), i(4), "int 1"},
      {b(false), i(-4), "int 4"},
      // |int64 min| is 2^63, which is no longer an int.
      {i(kInt64Min), i(0), "big 9223372036854775808"},
      {i(kInt64Min), i(kInt64Min), "big 9223372036854775808"},
      {i(kInt64Min), i(6), "int 2"},
      {py_int_from_big(mpz_class(3) << 100), py_int_from_big(mpz_class(9) << 70),
       "big " + mpz_class(mpz_class(3) << 70).get_str()},
      {neg(ten_to(30)), ten_to(20), "big 100000000000000000000"},
      {py_int_from_big(mpz_class(6) << 64), i(-4), "int 4"},
      {f(1.0), i(2), not_integer},
      {i(2), f(1.0), not_integer},
      {frac("1", "2"), i(2), not_integer},
      {s("a"), i(1), not_integer},
      {i(1), PyValue::none(), not_integer},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_math_gcd(row.a, row.b)), row.expected) << "gcd(" << show_value(row.a) << ", " << show_value(row.b) << ")";
  }
}

TEST(PyMathAtan2, ConvertsYThenX) {
  EXPECT_EQ(show(py_math_atan2(i(1), i(1))), float_text(std::atan2(1.0, 1.0)));
  EXPECT_EQ(show(py_math_atan2(f(-0.0), f(-1.0))), float_text(-3.141592653589793));
  EXPECT_EQ(show(py_math_atan2(frac("1", "2"), b(true))), float_text(std::atan2(0.5, 1.0)));
  // y fails first when both fail.
  EXPECT_EQ(show(py_math_atan2(ten_to(400), s("a"))), kOverflow);
  EXPECT_EQ(show(py_math_atan2(s("a"), ten_to(400))), kNotNumber);
}

// ---- hypot and dist ----

TEST(PyMathHypot, ScaledNormWithoutOverflowOrUnderflow) {
  struct Row {
    std::vector<PyValue> args;
    std::string expected;
    const char* source;
  };
  const Row rows[] = {
      {{}, "float 0", "empty"},
      {{i(3), i(4)}, "float 5", "3-4-5"},
      {{i(-3)}, "float 3", "one value is its magnitude"},
      {{f(-0.0), f(0.0)}, "float 0", "zeros"},
      {{f(1e200), f(1e200)}, float_text(mpfr_norm_of({1e200, 1e200})), "MPFR"},
      {{f(1e-320), f(1e-320)}, float_text(mpfr_norm_of({1e-320, 1e-320})), "MPFR, subnormal"},
      {{f(3e-320), f(4e-320)}, float_text(mpfr_norm_of({3e-320, 4e-320})), "MPFR, subnormal"},
      {{f(1e-300), f(1e-300), f(1e-300)}, float_text(mpfr_norm_of({1e-300, 1e-300, 1e-300})), "MPFR"},
      {{f(1.7e308), f(1e308)}, float_text(kInf), "beyond the range: an infinity, no error"},
      {{f(kInf), f(kNan)}, float_text(kInf), "an infinity wins over a NaN"},
      {{f(kNan), f(-kInf)}, float_text(kInf), "an infinity wins over a NaN"},
      {{f(kNan), i(1)}, float_text(kNan), "NaN"},
      {{f(kNan)}, float_text(kNan), "a lone NaN"},
      {{i(1), s("a"), ten_to(400)}, kNotNumber, "first failure"},
      {{i(1), ten_to(400), s("a")}, kOverflow, "first failure"},
      {{ten_to(20), i(0)}, "float 1e+20", "a big int converts"},
  };
  for (const Row& row : rows) {
    std::string args;
    for (const PyValue& v : row.args) args += show_value(v) + ", ";
    EXPECT_EQ(show(py_math_hypot(row.args)), row.expected) << "hypot(" << args << ") " << row.source;
  }
}

TEST(PyMathHypot, CorrectlyRoundedAgainstMpfr) {
  const std::uint64_t seed = 77;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> mantissa(0.5, 1.0);
  std::uniform_int_distribution<int> base(-1074, 1023);
  std::uniform_int_distribution<int> spread(-60, 60);
  std::uniform_int_distribution<int> count(2, 6);
  for (int n = 0; n < 3000; ++n) {
    const int e = base(rng);
    std::vector<double> values(static_cast<std::size_t>(count(rng)));
    std::vector<PyValue> args;
    for (double& v : values) {
      v = std::ldexp(mantissa(rng), std::clamp(e + spread(rng), -1074, 1023));
      args.push_back(f(n % 2 ? -v : v));
    }
    const double expected = mpfr_norm_of(values);
    if (std::isinf(expected)) continue;
    const double got = py_math_hypot(args).value().as_float();
    // With the correction step the norm came out correctly rounded for every
    // normal result of these inputs (without it, one case in twelve is an ulp
    // off); a subnormal result is rounded twice when the scale is undone.
    const std::uint64_t allowed = expected < 2.2250738585072014e-308 ? 1 : 0;
    ASSERT_LE(ulp_distance(got, expected), allowed)
        << "values from 2^" << e << ", case " << n << " seed " << seed << ": " << got << " vs MPFR " << expected;
  }
}

TEST(PyMathDist, DifferencesOfTwoPoints) {
  struct Row {
    PyValue p, q;
    std::string expected;
  };
  const std::string dimensions = R"(Value("both points must have the same number of dimensions"))";
  const std::string not_iterable = R"(Type("object is not iterable"))";
  const Row rows[] = {
      {tup({i(0), i(0)}), tup({i(3), i(4)}), "float 5"},
      {floats({1.0, 2.0}), tup({i(4), i(6)}), "float 5"},
      {tup({}), py_list_new({}), "float 0"},
      {tup({f(-1e200)}), tup({f(1e200)}), float_text(2 * 1e200)},
      {tup({f(1e-320), f(0.0)}), tup({f(0.0), f(1e-320)}), float_text(mpfr_norm_of({1e-320, 1e-320}))},
      {tup({f(1e308), i(0)}), tup({f(-1e308), i(0)}), float_text(kInf)},
      {tup({f(kInf), f(kNan)}), tup({i(0), i(0)}), float_text(kInf)},
      {tup({f(kInf)}), tup({f(kInf)}), float_text(kNan)},
      {tup({i(1)}), tup({i(1), i(2)}), dimensions},
      {tup({s("a")}), tup({i(1), i(2)}), dimensions},
      {i(1), tup({i(1)}), not_iterable},
      {i(1), s("ab"), not_iterable},
      {tup({i(1)}), i(1), not_iterable},
      // A str is iterable, but its characters are not numbers.
      {s("ab"), tup({i(1), i(2)}), kNotNumber},
      // p[i] is converted before q[i].
      {tup({s("a")}), tup({ten_to(400)}), kNotNumber},
      {tup({ten_to(400)}), tup({s("a")}), kOverflow},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_math_dist(row.p, row.q)), row.expected)
        << "dist(" << show_value(row.p) << ", " << show_value(row.q) << ")";
  }
}

// ---- fsum ----

TEST(PyMathFsum, ExactlyRoundedSums) {
  const double u = 0x1p-53;  // half an ulp of 1.0
  struct Row {
    const char* what;
    std::vector<double> items;
    double expected;
  };
  const Row rows[] = {
      {"ten 0.1", std::vector<double>(10, 0.1), 1.0},
      {"cancellation", {1e100, 1.0, -1e100, 1e-100, 1e50, -1.0, -1e50}, 1e-100},
      {"empty", {}, 0.0},
      {"a tie rounds to even", {1.0, u}, 1.0},
      // The exact sum lies just above the tie: the half-way correction moves up.
      {"just above a tie", {1.0, u, u * u}, 1.0 + 2 * u},
      {"just below a tie", {1.0, -u / 2, -u * u}, 1.0 - u},
      {"just above a tie, items reversed", {u * u, u, 1.0}, 1.0 + 2 * u},
      {"large and small", {1e16, 1.0, 1.0}, 1.0000000000000002e16},
      {"opposite pairs", {1e308, -1e308, 5e-324, 1.0, -1.0}, 5e-324},
      // Infinities and NaNs go through the same steps.
      {"a lone infinity", {kInf}, kInf},
      {"an infinity then a finite item", {kInf, 1.0}, kNan},
      {"a finite item then an infinity", {1.0, kInf}, kNan},
      {"a sum that overflows", {1e308, 1e308}, kNan},
      {"a running sum that overflows", {1.7e308, 1e307, -1e307}, kNan},
      {"infinities of both signs", {kInf, -kInf}, kNan},
      {"NaN", {1.0, kNan, 2.0}, kNan},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_math_fsum(floats(row.items))), float_text(row.expected)) << row.what;
  }
}

TEST(PyMathFsum, ItemsOfEveryNumericKindAndFailures) {
  // Each item is converted to a double first, then summed exactly: 10^16 + 1 + 1
  // is 10000000000000002 where adding in order would give 1e16.
  EXPECT_EQ(show(py_math_fsum(tup({ten_to(16), i(1), b(true)}))), "float 10000000000000002");
  EXPECT_EQ(show(py_math_fsum(tup({frac("1", "3"), frac("2", "3")}))),
            float_text(exact_sum_rounded({1.0 / 3.0, 2.0 / 3.0})));
  EXPECT_EQ(show(py_math_fsum(py_set_new({i(1), f(0.5)}))), "float 1.5");
  EXPECT_EQ(show(py_math_fsum(i(5))), R"(Type("object is not iterable"))");
  EXPECT_EQ(show(py_math_fsum(tup({i(1), s("a")}))), kNotNumber);
  EXPECT_EQ(show(py_math_fsum(tup({ten_to(400)}))), kOverflow);
  // Items after a NaN are still converted, and a failure among them is returned.
  EXPECT_EQ(show(py_math_fsum(tup({f(kNan), i(1), s("a")}))), kNotNumber);
}

TEST(PyMathFsum, LongListAfterANanFinishes) {
  // Every item after a NaN or an infinity would add a partial, so walking them
  // all is quadratic: a million items would run far past the test timeout.
  std::vector<double> items(1000000, 1.0);
  items[0] = kNan;
  EXPECT_EQ(show(py_math_fsum(floats(items))), float_text(kNan));
  items[0] = kInf;
  EXPECT_EQ(show(py_math_fsum(floats(items))), float_text(kNan));
}

TEST(PyMathFsum, MatchesTheExactRationalSum) {
  const std::uint64_t seed = 4242;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> mantissa(0.5, 1.0);
  std::uniform_int_distribution<int> exponent(-200, 200);
  std::uniform_int_distribution<int> count(1, 40);
  std::uniform_int_distribution<int> pick(0, 9);
  for (int n = 0; n < 2000; ++n) {
    std::vector<double> items;
    const int len = count(rng);
    for (int k = 0; k < len; ++k) {
      const int choice = pick(rng);
      if (choice == 0 && !items.empty()) {
        items.push_back(-items[static_cast<std::size_t>(rng() % items.size())]);  // exact cancellation
      } else if (choice == 1 && !items.empty()) {
        // Half an ulp of an earlier item: builds ties for the half-way correction.
        const double prev = items[static_cast<std::size_t>(rng() % items.size())];
        int e = 0;
        std::frexp(prev, &e);
        items.push_back(std::ldexp(rng() % 2 ? 1.0 : -1.0, e - 54));
      } else {
        const double v = std::ldexp(mantissa(rng), choice < 5 ? exponent(rng) : exponent(rng) / 20);
        items.push_back(rng() % 2 ? -v : v);
      }
    }
    const double expected = exact_sum_rounded(items);
    ASSERT_EQ(show(py_math_fsum(floats(items))), float_text(expected)) << "case " << n << " seed " << seed;
  }
}

}  // namespace
}  // namespace merido
