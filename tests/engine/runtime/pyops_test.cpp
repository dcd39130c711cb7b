/*
 * Tests the binary and unary operators in pyops: ints that grow past 64 bits, floor division and
 * modulo signs, floats, Fractions, complex, sequence and set operands, in-place add through
 * aliases, and the work counter with its budget. Most tests are tables of Row run through check,
 * which compares the result's kind and repr, or the error's debug text, against the expected
 * string. WorkSteps compares counts taken before and after calls, then puts the budget and the
 * exceeded flag back before it ends.
 */
#include "engine/runtime/pyops.hpp"

#include <gtest/gtest.h>

#include "tests/support/gmp_allocations.hpp"
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <thread>

#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

// Short builders keep each row on one line; q makes an exact Fraction and big parses decimal
// digits into a big int.
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue s(std::string_view t) { return py_str_new(t); }
PyValue q(long n, long d) { return py_fraction_new(mpq_class(n, d)); }
PyValue c(double re, double im) { return PyValue::from_complex(re, im); }
PyValue big(const char* digits) { return py_int_from_big(mpz_class(digits)); }
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The result's kind and repr, or the error's debug text, so that rows can
// tell a Fraction 1/1 from an int 1 and a float 1.0.
std::string shown(const PyResult& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  return std::string(py_kind_name(r.value().kind())) + " " + repr(r.value());
}

using BinOp = PyResult (*)(const PyValue&, const PyValue&);

// op_name is used only in the failure message; op is the function under test.
struct Row {
  const char* op_name;
  BinOp op;
  PyValue a, b;
  const char* expected;
};

void check(const Row& row) {
  EXPECT_EQ(shown(row.op(row.a, row.b)), row.expected) << repr(row.a) << " " << row.op_name << " " << repr(row.b);
}

TEST(Arithmetic, IntegerTower) {
  // Floor division rounds toward negative infinity, and modulo takes the divisor's sign: 7 / -2 is
  // -3.5, which floors to -4, and 7 - (-4 * -2) leaves -1. kMin // -1 is 2^63, which does not fit
  // in int64, so the result is a big int.
  const Row rows[] = {
      {"+", py_add, i(kMax), i(1), "int 9223372036854775808"},
      {"+", py_add, big("9223372036854775808"), i(-1), "int 9223372036854775807"},
      {"*", py_mul, i(std::int64_t{1} << 62), i(4), "int 18446744073709551616"},
      {"-", py_sub, i(kMin), i(1), "int -9223372036854775809"},
      {"+", py_add, PyValue::from_bool(true), PyValue::from_bool(true), "int 2"},
      {"//", py_floordiv, i(kMin), i(-1), "int 9223372036854775808"},
      {"%", py_mod, i(kMin), i(-1), "int 0"},
      {"//", py_floordiv, i(7), i(-2), "int -4"},
      {"%", py_mod, i(7), i(-2), "int -1"},
      {"//", py_floordiv, i(-7), i(2), "int -4"},
      {"%", py_mod, i(-7), i(2), "int 1"},
      {"//", py_floordiv, big("-100000000000000000000"), i(3), "int -33333333333333333334"},
      {"%", py_mod, big("-100000000000000000000"), i(3), "int 2"},
      {"%", py_mod, big("100000000000000000000"), i(-3), "int -2"},
      {"/", py_truediv, i(1), i(0), "ZeroDivision"},
      {"//", py_floordiv, i(1), i(0), "ZeroDivision"},
      {"%", py_mod, big("100000000000000000000"), i(0), "ZeroDivision"},
      {"/", py_truediv, i(7), i(2), "float 3.5"},
      // A big int quotient is exact before rounding; ints alone go through doubles.
      {"/", py_truediv, big("10000000000000000000000000000000000000001"),
       big("10000000000000000000000000000000000000000"), "float 1.0"},
      {"/", py_truediv, i(9007199254740993), i(1), "float 9007199254740992.0"},
      {"*", py_mul, i(kMin), i(-1), "int 9223372036854775808"},
      {"/", py_truediv, i(kMin), i(-1), "float 9.223372036854776e+18"},
      {"-", py_sub, i(kMax), i(-1), "int 9223372036854775808"},
  };
  for (const Row& row : rows) check(row);
}

TEST(Arithmetic, BigIntQuotientsAndLimits) {
  mpz_class ten400, ten399;
  mpz_ui_pow_ui(ten400.get_mpz_t(), 10, 400);
  mpz_ui_pow_ui(ten399.get_mpz_t(), 10, 399);
  // 10^400 is past the largest double, so a single big int divided by 1 overflows, while 10^400 /
  // 10^399 is reduced exactly to 10.0 first.
  EXPECT_EQ(shown(py_truediv(py_int_from_big(ten400), i(1))), "Overflow");
  EXPECT_EQ(shown(py_truediv(py_int_from_big(ten400), py_int_from_big(ten399))), "float 10.0");
  // A product past 2^22 bits is refused, one at the limit is made.
  PyValue half = py_int_from_big(mpz_class(1) << (kMaxBigIntBits / 2));
  PyValue under = py_int_from_big((mpz_class(1) << (kMaxBigIntBits / 2)) - 1);
  // half * half is 2^kMaxBigIntBits, one bit too many; half * under is 2^K - 2^(K/2), which has
  // exactly K bits.
  EXPECT_EQ(shown(py_mul(half, half)), "Unsupported(\"an integer beyond 64 bits\")");
  PyResult ok = py_mul(half, under);
  ASSERT_FALSE(ok.is_error());
  EXPECT_EQ(mpz_sizeinbase(ok.value().as_big_int().get_mpz_t(), 2), kMaxBigIntBits);
  // Far past the limit it is refused from the sizes alone: the product is
  // never formed.
  PyValue huge = py_int_from_big(mpz_class(1) << (kMaxBigIntBits - 1));
  std::size_t bytes = 0;
  {
    // Zero bytes recorded in this scope shows the refusal is made before GMP allocates anything
    // for the product.
    const test::GmpAllocations allocations;
    EXPECT_TRUE(py_mul(huge, huge).is_error());
    bytes = allocations.bytes();
  }
  EXPECT_EQ(bytes, 0u);
}

TEST(Arithmetic, FloatsAndDivmodSigns) {
  // Float modulo also follows the divisor's sign: 1.0 % -3.0 is -2.0 because the floor of -1/3 is
  // -1. 5.0 % -inf is -inf, and 0.0 // -3.0 keeps the negative zero.
  const Row rows[] = {
      {"%", py_mod, f(7.0), f(-2.0), "float -1.0"},
      {"%", py_mod, f(-0.0), f(5.0), "float 0.0"},
      {"%", py_mod, f(5.0), f(-INFINITY), "float -inf"},
      {"//", py_floordiv, f(5.0), f(-INFINITY), "float -1.0"},
      {"//", py_floordiv, f(1.0), f(0.0), "ZeroDivision"},
      {"//", py_floordiv, i(1), f(0.0), "ZeroDivision"},
      {"/", py_truediv, f(1.0), f(-0.0), "ZeroDivision"},
      {"//", py_floordiv, f(-1.0), f(3.0), "float -1.0"},
      {"//", py_floordiv, f(0.0), f(-3.0), "float -0.0"},
      {"%", py_mod, f(1.0), f(-3.0), "float -2.0"},
      {"+", py_add, i(1), f(0.5), "float 1.5"},
      {"+", py_add, i(9007199254740993), f(0.0), "float 9007199254740992.0"},
      {"*", py_mul, f(1e308), i(10), "float inf"},
  };
  for (const Row& row : rows) check(row);
}

TEST(Arithmetic, FractionsAndComplex) {
  // A Fraction with an int stays a Fraction, but with a float it becomes a float. A Fraction's
  // floor division gives an int. (1+1j) / 2j is (1+1j)(-2j) / 4 = (2-2j) / 4 = 0.5-0.5j.
  const Row rows[] = {
      {"+", py_add, q(1, 2), q(1, 2), "Fraction Fraction(1, 1)"},
      {"+", py_add, q(1, 2), f(0.5), "float 1.0"},
      {"*", py_mul, q(1, 2), i(2), "Fraction Fraction(1, 1)"},
      {"-", py_sub, i(1), q(1, 3), "Fraction Fraction(2, 3)"},
      {"/", py_truediv, q(1, 2), i(0), "ZeroDivision"},
      {"/", py_truediv, i(1), q(2, 3), "Fraction Fraction(3, 2)"},
      {"//", py_floordiv, q(7, 2), i(1), "int 3"},
      {"%", py_mod, q(7, 2), i(1), "Fraction Fraction(1, 2)"},
      {"//", py_floordiv, q(-7, 2), i(1), "int -4"},
      {"%", py_mod, q(7, 2), f(1.0), "float 0.5"},
      {"+", py_add, c(1, 2), i(1), "complex (2+2j)"},
      {"*", py_mul, c(1, 2), c(3, 4), "complex (-5+10j)"},
      {"/", py_truediv, c(1, 0), c(0, 0), "ZeroDivision"},
      {"/", py_truediv, c(1, 1), c(0, 2), "complex (0.5-0.5j)"},
      {"/", py_truediv, c(1e300, 1e300), c(1e300, 1e300), "complex (1+0j)"},  // Smith: no overflow
      {"/", py_truediv, c(1, 1), c(NAN, 0), "complex (nan+nanj)"},
      {"//", py_floordiv, c(1, 0), i(1), "Type(\"unsupported operand for //\")"},
      {"%", py_mod, s("a%s"), i(1), "Type(\"unsupported operand for %\")"},
      {"+", py_add, c(1, 0), s("x"), "Type(\"unsupported operand for +\")"},
  };
  for (const Row& row : rows) check(row);
}

TEST(Arithmetic, SequencesAndSets) {
  // Subtracting from a list yields a set, and equal items collapse: in [1, 1.0, 2] the 1 is kept.
  // A str times a bool and a tuple times an int are refused. A negative count gives an empty
  // result. Counts whose output would be too large are refused outright.
  const Row rows[] = {
      {"-", py_sub, py_list_new({i(1), i(2), i(2), i(3)}), py_list_new({i(2)}), "set {1, 3}"},
      {"-", py_sub, py_set_new({i(1), i(2)}), py_list_new({i(2)}), "set {1}"},
      {"-", py_sub, py_list_new({i(1), f(1.0), i(2)}), py_set_new({}), "set {1, 2}"},
      {"-", py_sub, py_dict_new({}), py_dict_new({}), "Type(\"unsupported operand for -\")"},
      {"+", py_add, s("ab"), s("cd"), "str 'abcd'"},
      {"+", py_add, py_list_new({i(1)}), py_list_new({i(2)}), "list [1, 2]"},
      {"+", py_add, py_tuple_new({i(1)}), py_tuple_new({i(2)}), "tuple (1, 2)"},
      {"+", py_add, py_list_new({i(1)}), py_tuple_new({i(2)}), "Type(\"unsupported operand for +\")"},
      {"*", py_mul, s("ab"), i(3), "str 'ababab'"},
      {"*", py_mul, i(2), s("ab"), "str 'abab'"},
      {"*", py_mul, s("ab"), i(0), "str ''"},
      {"*", py_mul, s("ab"), i(-1), "str ''"},
      {"*", py_mul, s("ab"), PyValue::from_bool(true), "Type(\"unsupported operand for *\")"},
      {"*", py_mul, py_tuple_new({i(1), i(2)}), i(2), "Type(\"unsupported operand for *\")"},
      {"*", py_mul, py_list_new({i(1)}), i(3), "list [1, 1, 1]"},
      {"*", py_mul, s("ab"), i(kMax), "Unsupported(\"a repetition too large for memory\")"},
      {"*", py_mul, py_list_new({i(0)}), i(std::int64_t{1} << 40),
       "Unsupported(\"a repetition too large for memory\")"},
  };
  for (const Row& row : rows) check(row);

  // [[0]] * 2: both items are the same list block.
  PyValue rows2 = MUST(py_mul(py_list_new({py_list_new({i(0)})}), i(2)));
  ASSERT_EQ(rows2.list_items().size(), 2u);
  EXPECT_TRUE(py_is(rows2.list_items()[0], rows2.list_items()[1]));
}

TEST(Arithmetic, InPlaceAddThroughAnAlias) {
  // For a list, iadd changes the list itself and returns it, so the alias sees the change. For a
  // tuple, it builds a new tuple and leaves the alias alone. A list plus a str is refused.
  PyValue list = py_list_new({i(1), i(2)});
  PyValue alias = list;
  PyValue result = MUST(py_iadd(list, py_list_new({i(3)})));
  EXPECT_TRUE(py_is(result, list));
  EXPECT_EQ(repr(alias), "[1, 2, 3]");
  // A list added to itself doubles once.
  (void)MUST(py_iadd(list, list));
  EXPECT_EQ(repr(alias), "[1, 2, 3, 1, 2, 3]");
  PyValue tuple = py_tuple_new({i(1)});
  PyValue tuple_alias = tuple;
  PyValue grown = MUST(py_iadd(tuple, py_tuple_new({i(3)})));
  EXPECT_EQ(repr(grown), "(1, 3)");
  EXPECT_EQ(repr(tuple_alias), "(1,)");
  EXPECT_EQ(shown(py_iadd(py_list_new({}), s("ab"))), "Type(\"unsupported operand for +\")");
}

TEST(Arithmetic, NegationAndAbs) {
  // Builds a 64-bit mpf of 1.5 to show that negation and abs of an mpf give a float.
  mpfr_t m;
  mpfr_init2(m, 64);
  mpfr_set_d(m, 1.5, MPFR_RNDN);
  PyValue mpf = py_mpf_new(m, 64);
  mpfr_clear(m);
  struct Unary {
    PyResult (*op)(const PyValue&);
    PyValue v;
    const char* expected;
  };
  const Unary rows[] = {
      {py_neg, i(kMin), "int 9223372036854775808"},
      {py_abs, i(kMin), "int 9223372036854775808"},
      {py_neg, big("9223372036854775808"), "int -9223372036854775808"},
      {py_neg, PyValue::from_bool(true), "int -1"},
      {py_neg, f(0.0), "float -0.0"},
      {py_neg, mpf, "float -1.5"},
      {py_abs, mpf, "float 1.5"},
      {py_neg, q(1, 2), "Fraction Fraction(-1, 2)"},
      {py_abs, q(-1, 2), "Fraction Fraction(1, 2)"},
      {py_abs, c(3, 4), "float 5.0"},
      {py_abs, c(1.5e308, 1.5e308), "Overflow"},
      {py_abs, c(INFINITY, NAN), "float inf"},
      {py_abs, c(NAN, 1), "float nan"},
      {py_abs, f(-0.0), "float 0.0"},
      {py_neg, s("x"), "Type(\"unsupported operand for unary -\")"},
      {py_abs, s("x"), "Type(\"unsupported operand for abs\")"},
  };
  for (const Unary& row : rows) EXPECT_EQ(shown(row.op(row.v)), row.expected) << repr(row.v);
}

TEST(Arithmetic, WorkSteps) {
  // Of the eight int calls, only add, sub, mul and truediv count a step, which gives 4. A Fraction
  // with a float adds 2, and iadd on ints adds 1 through +, for a total of 7.
  std::thread([] {
    const std::uint64_t start = work_count();
    (void)py_add(i(1), i(2));
    (void)py_sub(i(1), i(2));
    (void)py_mul(i(1), i(2));
    (void)py_truediv(i(1), i(0));  // counted although it fails
    (void)py_floordiv(i(1), i(2));
    (void)py_mod(i(1), i(2));
    (void)py_neg(i(1));
    (void)py_abs(i(1));
    EXPECT_EQ(work_count() - start, 4u);
    (void)py_add(q(1, 2), f(0.5));  // a Fraction with a float counts twice
    EXPECT_EQ(work_count() - start, 6u);
    (void)py_iadd(py_list_new({}), py_list_new({}));  // in place: no step
    (void)py_iadd(i(1), i(1));                         // falls back to +
    EXPECT_EQ(work_count() - start, 7u);

    // A budget one step ahead lets a one-step int-and-float add through but stops the two-step
    // Fraction-and-float add.
    set_work_budget(work_count() + 1);
    EXPECT_EQ(shown(py_add(q(1, 2), f(0.5))), "Unsupported(\"work limit\")");
    set_work_budget(work_count() + 1);
    EXPECT_EQ(shown(py_add(i(1), f(0.5))), "float 1.5");
    // Two floats or two ints meet the limit as every other case does: the
    // step is counted, the operands are not looked at, the limit is marked.
    for (const BinOp op : {BinOp{py_add}, BinOp{py_sub}, BinOp{py_mul}, BinOp{py_truediv}}) {
      // With the budget at the current count, each of the two calls still counts a step, so every
      // pass adds exactly 2 and sets the exceeded flag, which is cleared before the next pass.
      clear_work_exceeded();
      set_work_budget(work_count());
      const std::uint64_t before = work_count();
      EXPECT_EQ(shown(op(f(1.0), f(2.0))), "Unsupported(\"work limit\")");
      EXPECT_EQ(shown(op(i(1), i(2))), "Unsupported(\"work limit\")");
      EXPECT_EQ(work_count() - before, 2u);
      EXPECT_TRUE(work_exceeded());
    }
    clear_work_exceeded();
    // Puts back no budget and a clear flag, so later code on this thread is not limited.
    set_work_budget(kNoWorkBudget);
  }).join();
}

}  // namespace
}  // namespace merido
