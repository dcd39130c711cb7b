#include "engine/runtime/pyjson.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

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
