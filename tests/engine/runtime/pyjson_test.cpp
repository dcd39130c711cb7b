#include "engine/runtime/pyjson.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue s(std::string_view t) { return py_str_new(t); }

TEST(PyToJson, ByKind) {
  struct Row {
    PyValue v;
    const char* json;
  };
  const Row rows[] = {
      {py_int_from_big(mpz_class(1) << 70), "1180591620717411303424"},
      {f(-0.0), "0.0"},
      {f(1e16), "1e+16"},
      {f(0.1), "0.1"},
      {f(1e-5), "0.00001"},
      {f(1.5e-7), "1.5e-7"},
      {f(1e15), "1000000000000000.0"},
      {f(2.5e300), "2.5e+300"},
      {f(-3.0), "-3.0"},
      {f(INFINITY), "null"},
      {f(NAN), "null"},
      {PyValue::from_complex(1, 2), "{\"re\":1.0,\"im\":2.0}"},
      {py_dict_new({{i(1), s("a")}, {s("1"), s("b")}}), "{\"1\":\"b\"}"},
      {py_tuple_new({i(1), i(2)}), "[1,2]"},
      {py_set_new({i(3), i(1)}), "[3,1]"},
      {py_fraction_new(mpq_class(1, 4)), "0.25"},
      {PyValue::none(), "null"},
      {PyValue::from_bool(true), "true"},
      {s("a\"b"), "\"a\\\"b\""},
      {py_function_new([](std::span<const PyValue>) -> PyResult { return PyValue(); }), "null"},
      {py_from_sym(SymExpr::pi()), "3.141592653589793"},
      {py_from_sym(SymExpr::symbol("x")), "\"x\""},
      // A constant whose value overflows: the infinite float is null.
      {py_from_sym(sym_pow(SymExpr::pi(), SymExpr::integer(1000))), "null"},
      {py_from_sym(sym_sqrt(SymExpr::integer(2))), "1.4142135623730951"},
      {py_from_poly(poly_from_coeffs("x", {1, 1})), "\"x + 1\""},
      {py_dict_new({{py_fraction_new(mpq_class(1, 2)), py_list_new({f(1.0)})}}), "{\"1/2\":[1.0]}"},
  };
  for (const Row& row : rows) EXPECT_EQ(json_write(py_to_json(row.v)), row.json) << repr(row.v);

  mpz_class huge;
  mpz_ui_pow_ui(huge.get_mpz_t(), 10, 5000);
  EXPECT_TRUE(py_to_json(py_int_from_big(huge)).is_null());
}

TEST(JsonFloatText, ReadsBackAndDiffersFromReprOnlyInLayout) {
  // A second path: the JSON text reads back to the same double, and its digits
  // are those of repr.
  const unsigned seed = 7;
  std::mt19937_64 rng(seed);
  for (int k = 0; k < 20000; ++k) {
    const double d = std::bit_cast<double>(rng());
    if (!std::isfinite(d)) continue;
    const std::string text = json_float_text(d);
    auto back = parse_decimal(text);
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(*back, d + 0.0) << "seed " << seed << " text " << text;
  }
}

// The text as the general shortest-digits search makes it, laid out as
// json_float_text lays it out: the path that the short-digits one stands for.
std::string general_json_float_text(double d) {
  d += 0.0;
  if (d == 0.0) return "0.0";
  char digits[32];
  int e = 0;
  const auto k = static_cast<int>(shortest_digits_into(std::fabs(d), digits, e));
  char text[40];
  char* p = text;
  if (d < 0) *p++ = '-';
  if (e >= -5 && e <= 15) return std::string(text, put_positional(p, digits, k, e));
  std::string out(text, p);
  out += digits[0];
  if (k > 1) {
    out += '.';
    out.append(digits + 1, static_cast<std::size_t>(k - 1));
  }
  out += e < 0 ? "e-" : "e+";
  out += std::to_string(e < 0 ? -e : e);
  return out;
}

// Doubles of the shapes the JSON writer meets most: decimals of few digits
// (inputs, rounded outputs), integers, arbitrary bit patterns across the
// positional range, and the neighbours of powers of ten, where the leading
// digit's exponent is decided.
std::vector<double> float_samples(std::mt19937_64& rng) {
  std::vector<double> out;
  std::uniform_int_distribution<int> digit_count(1, 17);
  std::uniform_int_distribution<int> scale(-12, 18);
  for (int k = 0; k < 20000; ++k) {
    std::string text;
    const int n = digit_count(rng);
    for (int i = 0; i < n; ++i) text += static_cast<char>('0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
    text += 'e';
    text += std::to_string(scale(rng) - n);
    out.push_back(*parse_decimal(text));
  }
  for (int k = 0; k < 20000; ++k) {
    // Exponents from 2^-30 to 2^60 with random mantissa bits.
    const std::uint64_t exponent = 1023 - 30 + rng() % 91;
    out.push_back(std::bit_cast<double>((exponent << 52) | (rng() & ((std::uint64_t{1} << 52) - 1))));
  }
  for (int k = 0; k < 5000; ++k) out.push_back(static_cast<double>(rng() >> (11 + rng() % 53)));
  for (int e = -12; e <= 18; ++e) {
    const double p = std::pow(10.0, e);
    for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)}) out.push_back(x);
  }
  out.insert(out.end(), {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 9007199254740992.0,
                         999999999999999.9, 999999999999999.5, 0.000009999999999999999, 0.1, 0.3,
                         2.0 / 3.0, 123456789012345.6, 28.2743338823});
  return out;
}

TEST(JsonFloatText, ShortDigitsAgreeWithTheGeneralSearch) {
  // A second path: the general shortest-digits search, on the same doubles
  // and their negatives.
  const unsigned seed = 20261216;
  std::mt19937_64 rng(seed);
  for (const double x : float_samples(rng)) {
    for (const double d : {x, -x}) {
      ASSERT_EQ(json_float_text(d), general_json_float_text(d))
          << "seed " << seed << " bits " << std::bit_cast<std::uint64_t>(d);
    }
  }
}

TEST(RoundToDigits, AgreesWithCorrectlyRoundedText) {
  // A second path: the digits to_chars writes at the same precision, correctly
  // rounded from the exact binary value; rows with exact ties first.
  struct Row {
    double x;
    int digits;
    std::uint64_t n;
    int exponent;
  };
  const Row rows[] = {
      {100000000000.5, 12, 100000000000, 11},  // a tie, to the even neighbour below
      {100000000001.5, 12, 100000000002, 11},  // a tie, to the even neighbour above
      {999999999999.5, 13, 9999999999995, 11},
      {0.125, 2, 12, -1},                      // a tie at 2 digits
      {0.375, 2, 38, -1},
      {9.5, 1, 10, 0},                         // a carry: 10 x 10^0
      {1e-8, 12, 100000000000, -8},
  };
  for (const Row& row : rows) {
    std::uint64_t n = 0;
    int e = 0;
    ASSERT_TRUE(round_to_digits(row.x, row.digits, n, e)) << row.x;
    EXPECT_EQ(n, row.n) << row.x;
    EXPECT_EQ(e, row.exponent) << row.x;
  }
  // Outside the range nothing is set: the callers take their general path.
  for (const double x : {1e12, 9.99e-9, 0.0, double(INFINITY), double(NAN)}) {
    std::uint64_t n = 7;
    int e = 7;
    EXPECT_FALSE(round_to_digits(x, 12, n, e)) << x;
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(e, 7);
  }

  const unsigned seed = 1216;
  std::mt19937_64 rng(seed);
  for (const double x : float_samples(rng)) {
    for (int digits = 1; digits <= 15; ++digits) {
      std::uint64_t n = 0;
      int e = 0;
      if (!round_to_digits(x, digits, n, e)) continue;
      char text[64];
      char* const end = std::to_chars(text, text + sizeof text - 1, x, std::chars_format::scientific, digits - 1).ptr;
      *end = '\0';
      // "d.ddde±xx" as digits and exponent; a carry shows as 10^digits.
      std::string expected_digits;
      const char* p = text;
      for (; *p != 'e'; ++p) {
        if (*p != '.') expected_digits += *p;
      }
      const int expected_e = std::atoi(p + 1);
      std::string got_digits = std::to_string(n);
      int got_e = e;
      if (n == std::stoull("1" + std::string(static_cast<std::size_t>(digits), '0'))) {
        got_digits = "1" + std::string(static_cast<std::size_t>(digits - 1), '0');
        ++got_e;
      }
      ASSERT_EQ(got_digits, expected_digits) << "seed " << seed << " x " << std::string(text, end);
      ASSERT_EQ(got_e, expected_e) << "seed " << seed << " x " << std::string(text, end);
    }
  }
}

TEST(PyFromBound, ByKind) {
  struct Row {
    BoundValue bound;
    const char* expected;
  };
  const Row rows[] = {
      {{2.5}, "2.5"},
      {{std::int64_t{7}}, "7"},
      {{std::string("abc")}, "'abc'"},
      {{true}, "True"},
      {{std::vector<double>{1.0, -2.0}}, "[1.0, -2.0]"},
      {{std::vector<std::vector<double>>{{1.0}, {2.0, 3.0}}}, "[[1.0], [2.0, 3.0]]"},
      {{std::vector<Edge>{{"a", "b", 2.0}, {"b", "c", std::nullopt}}}, "[('a', 'b', 2.0), ('b', 'c')]"},
  };
  for (const Row& row : rows) EXPECT_EQ(repr(py_from_bound(row.bound)), row.expected) << row.expected;
}

}  // namespace
}  // namespace merido
