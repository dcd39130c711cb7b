/*
 * Table-driven tests for the runtime's Python-style comparisons: equality, three-way ordering, `<`
 * and `<=`, membership and order-keeping deduplication. One-letter helpers build ints, floats,
 * strings, fractions, big ints, bools and 64-bit MPFR values. Each table row pairs inputs with an
 * expected result. Errors are turned into debug text so that a row's expected string can name
 * either a result or an error. Two further tests check that `<` and `<=` each take one work step
 * under a budget, and that equality on self-containing lists stops with a recursion error rather
 * than overflowing the stack.
 */
#include "engine/runtime/pycmp.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/pympf.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue q(long n, long d) { return py_fraction_new(mpq_class(n, d)); }
PyValue big(const mpz_class& z) { return py_int_from_big(z); }
PyValue b(bool x) { return PyValue::from_bool(x); }
// Builds 2 to the power n exactly as a big integer, so rows can reach past the int64 range; for
// example pow2(64) + 1 is a big int with no exact double.
mpz_class pow2(unsigned long n) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), 2, n);
  return z;
}
// Builds a 64-bit-precision MPFR value from a double, rounding to nearest; the inputs used here
// (0.5, 1.0) are exact in 64 bits.
PyValue mpf(double d) {
  mpfr_t x;
  mpfr_init2(x, 64);
  mpfr_set_d(x, d, MPFR_RNDN);
  PyValue v = py_mpf_new(x, 64);
  mpfr_clear(x);
  return v;
}

// Each row gives two values and whether py_eq must hold; a failing row prints both reprs.
TEST(PyEq, Table) {
  struct Row {
    PyValue a, b;
    bool equal;
  };
  // A function value; its row expects py_eq to be false even when the value is compared with
  // itself.
  PyValue fn = py_function_new([](std::span<const PyValue>) -> PyResult { return PyValue(); });
  // The int 2^53+1 matches the double 2^53 because the int goes through a double, yet the big int
  // 2^64+1 is compared exactly and differs from the double 2^64.
  const Row rows[] = {
      {f(NAN), f(NAN), false},
      {i(1), f(1.0), true},
      {b(true), i(1), true},
      {i((std::int64_t{1} << 53) + 1), f(9007199254740992.0), true},  // through doubles
      {big(pow2(64) + 1), f(18446744073709551616.0), false},          // exact
      {big(pow2(64)), f(18446744073709551616.0), true},
      {q(1, 2), f(0.5), true},
      {q(1, 3), f(1.0 / 3.0), false},
      {q(4, 1), i(4), true},
      {py_list_new({i(1), i(2)}), py_tuple_new({i(1), i(2)}), false},
      {py_list_new({i(1), f(2.0)}), py_list_new({f(1.0), i(2)}), true},
      {py_dict_new({{s("a"), i(1)}, {s("b"), i(2)}}), py_dict_new({{s("b"), i(2)}, {s("a"), i(1)}}), true},
      {py_dict_new({{s("a"), i(1)}}), py_dict_new({{s("a"), i(2)}}), false},
      {py_set_new({i(1), i(2)}), py_set_new({i(2), i(1)}), true},
      {fn, fn, false},
      {PyValue::from_complex(1, 0), i(1), true},
      {PyValue::from_complex(1, 0), q(1, 1), true},
      {PyValue::from_complex(NAN, 0), PyValue::from_complex(NAN, 0), false},
      {PyValue::none(), PyValue::none(), true},
      {PyValue::none(), i(0), false},
      {s("abc"), s("abc"), true},
      {s("abc"), s("abd"), false},
      {mpf(0.5), q(1, 2), true},
      {mpf(0.5), s("x"), false},
      {py_from_sym(SymExpr::rational(mpq_class(1, 2))), f(0.5), true},
      {py_from_sym(SymExpr::symbol("x")), py_from_sym(SymExpr::symbol("x")), true},
      {py_from_sym(SymExpr::symbol("x")), py_str_new("x"), false},
      {py_from_poly(Poly{"x", {mpq_class(1)}, std::nullopt}), py_from_poly(Poly{"x", {mpq_class(1)}, std::nullopt}), true},
      {py_from_poly(Poly{"x", {mpq_class(1)}, std::nullopt}), i(1), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(py_eq(row.a, row.b), row.equal) << repr(row.a) << " == " << repr(row.b);
  }
}

// Renders an ordering as "Less", "Equal" or "Greater", or an error as its debug text, so one
// string column covers both kinds of outcome; "?" is reached only for a value outside the three
// enumerators.
std::string order_text(const PyResultOf<Ordering>& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  switch (r.value()) {
    case Ordering::Less: return "Less";
    case Ordering::Equal: return "Equal";
    case Ordering::Greater: return "Greater";
  }
  return "?";
}

// Unlike py_lt, py_order reports NaN as an Unsupported error, and it rejects lists against tuples,
// sets and None with a Type error.
TEST(PyOrder, Table) {
  struct Row {
    PyValue a, b;
    const char* expected;
  };
  // 10^400 is far above the largest finite double (about 1.8e308), so the row with 1e308 expects
  // Less.
  mpz_class ten400;
  mpz_ui_pow_ui(ten400.get_mpz_t(), 10, 400);
  // The first string starts with byte 0xC3, which is above 'z' (0x7A), so it orders as Greater.
  const Row rows[] = {
      {s("ab"), s("abc"), "Less"},
      {s("b"), s("abc"), "Greater"},
      {s("\xC3\xA9"), s("z"), "Greater"},  // bytes, i.e. code points
      {py_list_new({i(1), i(2)}), py_list_new({i(1), i(2), i(0)}), "Less"},
      {py_list_new({i(1), s("s")}), py_list_new({i(2), s("t")}), "Less"},
      {py_list_new({i(1), s("s")}), py_list_new({i(1), i(2)}), "Type(\"'<' not supported\")"},
      {py_list_new({i(1)}), py_tuple_new({i(1)}), "Type(\"'<' not supported\")"},
      {py_set_new({i(1)}), py_set_new({i(1), i(2)}), "Type(\"'<' not supported\")"},
      {f(NAN), i(1), "Unsupported(\"nan\")"},
      {f(1e308), big(ten400), "Less"},
      {q(1, 2), f(NAN), "Unsupported(\"nan\")"},
      {q(1, 2), s("x"), "Type(\"unsupported operand for <\")"},
      {q(1, 3), f(1.0 / 3.0), "Greater"},  // exact: 1/3 is above its double
      {big(pow2(64)), f(INFINITY), "Less"},
      {i(1), s("x"), "Type(\"'<' not supported\")"},
      {mpf(1.0), f(NAN), "Unsupported(\"nan or not a number\")"},
      {mpf(1.0), i(2), "Less"},
      {py_from_sym(SymExpr::pi()), i(3), "Greater"},
      {py_from_sym(SymExpr::symbol("x")), i(3), "Type(\"Cannot convert expression to float\")"},
      {PyValue::none(), PyValue::none(), "Type(\"'<' not supported\")"},
      {b(true), i(0), "Greater"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(order_text(py_order(row.a, row.b)), row.expected) << repr(row.a) << " vs " << repr(row.b);
  }
}

std::string bool_text(const PyResult& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  return r.value().as_bool() ? "True" : "False";
}

// Each row gives the expected `<` and `<=` text. Sets compare by subset here: {1,2} against {2,1}
// is not a proper subset but is a subset. A NaN on a float row gives False, while a fraction
// against NaN still errors.
TEST(PyLtLe, Table) {
  struct Row {
    PyValue a, b;
    const char* lt;
    const char* le;
  };
  const Row rows[] = {
      {py_set_new({i(1)}), py_set_new({i(1), i(2)}), "True", "True"},
      {py_set_new({i(1), i(2)}), py_set_new({i(2), i(1)}), "False", "True"},
      {py_set_new({i(1)}), py_list_new({}), "Type(\"unsupported operand for <\")",
       "Type(\"unsupported operand for <=\")"},
      {py_list_new({}), py_set_new({}), "Type(\"unsupported operand for <\")",
       "Type(\"unsupported operand for <=\")"},
      {f(NAN), i(1), "False", "False"},
      {q(1, 2), f(NAN), "Unsupported(\"nan\")", "Unsupported(\"nan\")"},
      {i(1), s("x"), "Type(\"'<' not supported\")", "Type(\"'<' not supported\")"},
      {q(1, 2), s("x"), "Type(\"unsupported operand for <\")", "Type(\"unsupported operand for <\")"},
      {i(2), f(2.5), "True", "True"},
      {big(pow2(64) + 1), f(18446744073709551616.0), "False", "False"},  // exact through the big int
      {f(18446744073709551616.0), big(pow2(64) + 1), "True", "True"},
      {mpf(1.0), f(NAN), "False", "False"},
      {s("a"), s("b"), "True", "True"},
      {q(1, 3), f(1.0 / 3.0), "False", "False"},  // exact, the Fraction is larger
      {f(-0.0), f(0.0), "False", "True"},
      {f(1.0), f(NAN), "False", "False"},
      {i(std::numeric_limits<std::int64_t>::min()), i(std::numeric_limits<std::int64_t>::max()), "True", "True"},
      {i(9007199254740993), i(9007199254740992), "False", "False"},  // ints exactly, not as doubles
  };
  for (const Row& row : rows) {
    EXPECT_EQ(bool_text(py_lt(row.a, row.b)), row.lt) << repr(row.a) << " < " << repr(row.b);
    EXPECT_EQ(bool_text(py_le(row.a, row.b)), row.le) << repr(row.a) << " <= " << repr(row.b);
  }
}

// Reads the counter before and after and compares the difference, so any work counted earlier does
// not affect the expected count of 2.
TEST(PyLtLe, EachTakesOneWorkStep) {
  std::thread([] {
    const std::uint64_t before = work_count();
    (void)py_lt(i(1), i(2));
    (void)py_le(py_set_new({}), i(2));  // counted even though it fails
    (void)py_eq(i(1), i(2));            // == counts nothing
    (void)py_order(i(1), i(2));
    EXPECT_EQ(work_count() - before, 2u);
    // Setting the budget to the current count leaves no step, so the next py_lt fails with a
    // work-limit error.
    set_work_budget(work_count());
    EXPECT_EQ(py_lt(i(1), i(2)).error(), PyError::unsupported("work limit"));
  }).join();
}

// Strings test substrings, not subsequences ("ac" is not in "abc"), and the empty string is in any
// string. Dicts test keys only, lists compare with 1 == 1.0, and a non-container is a Type error.
TEST(PyContains, Table) {
  struct Row {
    PyValue container, item;
    const char* expected;
  };
  const Row rows[] = {
      {s("abc"), s(""), "True"},
      {s("abc"), s("bc"), "True"},
      {s("abc"), s("ac"), "False"},
      {s("abc"), i(1), "Type(\"a str is required\")"},
      {py_dict_new({{i(2), i(0)}}), i(2), "True"},
      {py_dict_new({{i(2), i(0)}}), i(0), "False"},
      {py_list_new({f(1.0)}), i(1), "True"},
      {py_set_new({s("x")}), s("x"), "True"},
      {py_tuple_new({}), i(1), "False"},
      {i(5), i(5), "Type(\"object is not iterable\")"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(bool_text(py_contains(row.container, row.item)), row.expected)
        << repr(row.item) << " in " << repr(row.container);
  }
}

// Values 1, 1.0 and True are all equal, and so are [1] and [1.0]; only the first of each group
// stays, in input order, so three values remain.
TEST(PyDistinct, KeepsFirstOfEqualValues) {
  std::vector<PyValue> kept = py_distinct_values({i(1), f(1.0), s("a"), py_list_new({i(1)}), b(true), s("a"),
                                                  py_list_new({f(1.0)})});
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_TRUE(kept[0].is_int());
  EXPECT_EQ(kept[1].as_str(), "a");
  EXPECT_TRUE(kept[2].is_list());

  // Duplicates before, between and after the kept values; each row's expected
  // list is the input with every later copy struck out by hand.
  struct Row {
    std::vector<std::int64_t> in, want;
  };
  const Row rows[] = {
      {{}, {}},
      {{7}, {7}},
      {{5, 5, 5}, {5}},
      {{3, 1, 3, 2, 1, 4, 2}, {3, 1, 2, 4}},
      {{1, 2, 3, 4}, {1, 2, 3, 4}},
      {{9, 8, 9, 8, 7, 7, 6}, {9, 8, 7, 6}},
  };
  // Wraps each row's ints as values, deduplicates them, then reads them back as plain ints for
  // comparison.
  for (const Row& row : rows) {
    std::vector<PyValue> in;
    for (std::int64_t x : row.in) in.push_back(i(x));
    std::vector<std::int64_t> got;
    for (const PyValue& v : py_distinct_values(std::move(in))) got.push_back(v.as_int());
    EXPECT_EQ(got, row.want) << "input of " << row.in.size() << " values starting " << (row.in.empty() ? 0 : row.in[0]);
  }
}

// Each list contains itself, and the two lists are distinct objects, so equality keeps descending.
// The plain py_eq yields false, while the checked form reports a recursion-depth error.
TEST(PyEq, SelfContainingListDoesNotOverflowTheStack) {
  PyValue a = py_list_new({});
  a.list_items().push_back(a);
  PyValue c = py_list_new({});
  c.list_items().push_back(c);
  EXPECT_FALSE(py_eq(a, c));
  auto checked = py_eq_checked(a, c);
  ASSERT_TRUE(checked.is_error());
  EXPECT_EQ(checked.error(), PyError::other("maximum recursion depth exceeded in comparison"));
  // The checked form still returns an ordinary result on non-cyclic input.
  EXPECT_EQ(MUST(py_eq_checked(i(1), f(1.0))), true);
  // Break the cycles so that the lists are freed.
  a.list_items().clear();
  c.list_items().clear();
}

}  // namespace
}  // namespace merido
