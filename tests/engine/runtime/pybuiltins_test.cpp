/*
 * Tests for the builtin functions that work on runtime values: length, extremes with and without a
 * key, sums, sorting, mapping and sequence helpers, combinations, and the number constructors.
 * show turns each result into one string, the repr of a value or the debug text of an error, so
 * one expected text checks the value, its kind and the error kind together. Several tests read
 * work_count before and after a call to pin how many work steps a builtin charges. The random sort
 * tests build the same items twice, once plus a last item of another kind, and check that the fast
 * and general orderings agree.
 */
#include "engine/runtime/pybuiltins.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/runtime/pyops.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue s(std::string_view t) { return py_str_new(t); }
// mpq_class does not reduce a pair by itself, so canonicalize brings it to lowest terms with a
// positive denominator; for example (2, 6) becomes 1/3.
PyValue q(long n, long d) {
  mpq_class v(n, d);
  v.canonicalize();
  return py_fraction_new(std::move(v));
}
PyValue b(bool x) { return PyValue::from_bool(x); }
PyValue big(const char* decimal) { return py_int_from_big(mpz_class(decimal, 10)); }
PyValue list(std::vector<PyValue> items) { return py_list_new(std::move(items)); }
PyValue tup(std::vector<PyValue> items) { return py_tuple_new(std::move(items)); }
PyValue none() { return PyValue::none(); }
// Rounds d to the nearest 64-bit MPFR value and wraps it as an mpf, then clears the temporary
// mpfr_t.
PyValue mpf(double d) {
  mpfr_t x;
  mpfr_init2(x, 64);
  mpfr_set_d(x, d, MPFR_RNDN);
  PyValue v = py_mpf_new(x, 64);
  mpfr_clear(x);
  return v;
}
// The wrapper reads args[0] without checking the count, so the function must be called with at
// least one argument.
PyValue fn(std::function<PyResult(const PyValue&)> body) {
  return py_function_new([body = std::move(body)](std::span<const PyValue> args) -> PyResult {
    return body(args[0]);
  });
}
// 10^e computed exactly with GMP; with e = 400 the value lies beyond the range of a double.
PyValue pow10(unsigned long e) {
  mpz_class z;
  mpz_ui_pow_ui(z.get_mpz_t(), 10, e);
  return py_int_from_big(std::move(z));
}

// The repr of a result, or its error's debug text: reprs tell 1 from 1.0 and
// Fraction(1, 1) from 1, so one text checks the value and its kind.
std::string show(const PyResult& r) { return r.is_error() ? py_error_debug_text(r.error()) : repr(r.value()); }

// Error texts shared by many rows. max reports emptiness with the same "min()" text.
constexpr const char* kEmpty = "Value(\"min() arg is an empty sequence\")";
constexpr const char* kNotOrderable = "Type(\"'<' not supported\")";
constexpr const char* kNan = "Unsupported(\"nan\")";

// ---- len ----

TEST(Len, KindsAndFailure) {
  struct Row {
    PyValue x;
    const char* want;
  };
  const Row rows[] = {
      {s("h\xC3\xA9llo"), "5"},  // characters, not bytes
      {s(""), "0"},
      {list({i(1), i(2)}), "2"},
      {tup({}), "0"},
      {py_dict_new({{s("a"), i(1)}}), "1"},
      {py_set_new({i(1), i(2), i(3)}), "3"},
      {i(3), "Type(\"object has no len()\")"},
      {none(), "Type(\"object has no len()\")"},
  };
  // The item's repr is streamed on failure so a failing row can be identified.
  for (const Row& row : rows) EXPECT_EQ(show(py_len(row.x)), row.want) << repr(row.x);
}

// ---- min and max ----

TEST(MinMax, ItemsArgumentsAndTies) {
  struct Row {
    std::vector<PyValue> args;
    bool maximum;
    const char* want;
  };
  const Row rows[] = {
      {{list({})}, false, kEmpty},
      {{list({})}, true, kEmpty},  // the same text for max
      {{}, true, kEmpty},
      {{list({i(1), f(1.0)})}, true, "1"},  // of equal items the first wins
      {{list({i(1), f(1.0)})}, false, "1"},
      {{list({f(1.0), i(1)})}, true, "1.0"},
      {{i(3), i(1), i(2)}, false, "1"},  // several arguments are the items
      {{i(3), i(1), i(2)}, true, "3"},
      {{s("bca")}, false, "'a'"},  // one argument is iterated
      {{list({f(2.0), f(NAN)})}, false, "2.0"},  // py_lt with a NaN is false
      {{list({f(2.0), f(NAN)})}, true, "2.0"},
      {{list({f(NAN), f(2.0)})}, false, "nan"},
      {{list({q(1, 3), f(0.25), i(1)})}, false, "0.25"},
      {{list({i(1), s("a")})}, false, kNotOrderable},
      {{i(5)}, false, "Type(\"object is not iterable\")"},
      {{list({i(1)}), list({i(0)})}, false, "[0]"},  // two lists as arguments
  };
  // Each row's arguments are the positional arguments of min or max: one argument is iterated, and
  // several are compared directly.
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_min_max(row.args, row.maximum)), row.want)
        << (row.maximum ? "max " : "min ") << repr(list(row.args));
  }
}

// Five items mean four later items, and each costs one py_lt. 9.5 wins even though a Fraction
// follows it.
TEST(MinMax, OneLessThanPerLaterItem) {
  const PyValue items = list({i(4), i(2), f(9.5), i(-1), q(1, 2)});
  const auto before = work_count();
  // Passing a span of one list makes the list the single argument, so its items are iterated.
  EXPECT_EQ(show(py_min_max(std::span(&items, 1), true)), "9.5");
  EXPECT_EQ(work_count() - before, 4u);
  // The work the native stretches name for it, also for one item.
  EXPECT_EQ(work_count() - before, min_max_steps(5));
  const PyValue one = list({f(2.5)});
  const auto at_one = work_count();
  EXPECT_EQ(show(py_min_max(std::span(&one, 1), false)), "2.5");
  EXPECT_EQ(work_count() - at_one, min_max_steps(1));
}

TEST(MinMaxKey, KeyedExtremes) {
  // negate expects ints and length expects sized values, so a row whose items don't fit its key
  // shows the key's own error.
  const PyValue negate = fn([](const PyValue& x) -> PyResult { return PyValue::from_int(-x.as_int()); });
  const PyValue length = fn([](const PyValue& x) { return py_len(x); });
  struct Row {
    PyValue items, key;
    bool maximum;
    const char* want;
  };
  const Row rows[] = {
      {list({i(3), i(1), i(2)}), negate, false, "3"},  // the item, not its key
      {list({i(3), i(1), i(2)}), negate, true, "1"},
      {list({s("ab"), s("cd"), s("e")}), length, true, "'ab'"},  // first of equal keys
      {list({s("ab"), s("cd"), s("e")}), length, false, "'e'"},
      {list({s("x"), s("y")}), length, false, "'x'"},
      {list({}), i(7), false, kEmpty},  // emptiness is checked before the key
      {list({}), negate, true, kEmpty},
      {list({i(1)}), i(7), false, "Type(\"object is not callable\")"},
      {list({i(1), s("a")}), length, false, "Type(\"object has no len()\")"},
      {i(1), negate, false, "Type(\"object is not iterable\")"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_min_max_key(row.items, row.key, row.maximum)), row.want) << repr(row.items);
  }
}

TEST(MinMaxKey, CallsInOrderAndStopsAtFirstFailure) {
  std::vector<std::string> seen;
  // The key records each item it is given and fails on a str. That makes the order of calls and
  // the stop point visible.
  const PyValue key = fn([&](const PyValue& x) -> PyResult {
    seen.push_back(repr(x));
    if (x.is_str()) return PyError::value("bad key");
    return x;
  });
  EXPECT_EQ(show(py_min_max_key(list({i(2), i(1), s("z"), i(0)}), key, false)), "Value(\"bad key\")");
  // Items after the failing one are never passed to the key, so 0 is never seen.
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "1", "'z'"}));

  seen.clear();
  const auto before = work_count();
  EXPECT_EQ(show(py_min_max_key(list({i(2), i(1), i(3)}), key, true)), "3");
  EXPECT_EQ(seen, (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_EQ(work_count() - before, 2u);  // one py_lt per later key
}

TEST(MinMaxKey, KeyThatEmptiesTheListIsHarmless) {
  const PyValue items = list({i(5), i(3), i(8), i(1)});
  // The key clears the list and refills it on every call. The expected results show the items were
  // collected before the first key call, so the mutation does not change the answer.
  const PyValue key = fn([&](const PyValue& x) -> PyResult {
    items.list_items().clear();
    items.list_items().push_back(s("junk"));
    return x;
  });
  EXPECT_EQ(show(py_min_max_key(items, key, false)), "1");
  // Here a fresh list is passed, but the key still mutates items; the result uses only the fresh
  // list.
  EXPECT_EQ(show(py_min_max_key(list({i(5), i(3)}), key, true)), "5");
}

// ---- sum ----

TEST(Sum, PhasesAndResults) {
  struct Row {
    PyValue items;
    std::optional<PyValue> start;
    std::string want;
  };
  // Ten copies of 0.1, whose plain running sum falls just short of 1.0.
  std::vector<PyValue> tenths(10, f(0.1));
  const Row rows[] = {
      {list({i(1), i(2), i(3)}), {}, "6"},
      {list(tenths), {}, "1.0"},  // compensated; a plain left-to-right sum gives 0.9999999999999999
      {list({i(1), f(2.5)}), {}, "3.5"},
      {list({list({i(1)}), list({i(2)})}), list({}), "[1, 2]"},
      {list({}), {}, "0"},
      {list({}), s("kept"), "'kept'"},  // an empty iterable leaves the start as it is
      {list({}), b(true), "True"},
      {list({i(1), i(2)}), b(true), "4.0"},  // a bool start is no int: straight to floats
      {list({f(1e100), f(1.0), f(-1e100)}), {}, "1.0"},  // the compensation keeps the 1.0
      {list({f(1e308), f(1e308)}), {}, "inf"},
      {list({f(INFINITY), f(-INFINITY)}), {}, "nan"},
      {list({i(INT64_MAX), i(1)}), {}, "9223372036854775808"},
      {list({b(true), b(true)}), {}, "2"},
      {list({i(1), mpf(0.5)}), {}, "1.5"},  // an mpf comes out as a float
      {list({q(1, 3), q(1, 3)}), {}, "Fraction(2, 3)"},
      {list({i(1), q(1, 2), q(1, 2)}), {}, "Fraction(2, 1)"},  // Fractions stay exact
      {list({f(0.5), pow10(400)}), {}, "Overflow"},  // the big int has no double
      {list({pow10(400), f(0.5)}), {}, "Overflow"},
      {list({pow10(400), pow10(400), i(-1)}), i(0), show(py_add(py_add(pow10(400), pow10(400)).value(), i(-1)))},
      {list({s("a")}), {}, show(py_add(i(0), s("a")))},
      {list({i(1), s("a")}), {}, show(py_add(i(1), s("a")))},
      {i(3), {}, "Type(\"object is not iterable\")"},
  };
  // The start is printed as "none" when omitted, which then starts the sum at the int 0.
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_sum(row.items, row.start)), row.want)
        << repr(row.items) << " start " << (row.start ? repr(*row.start) : "none");
  }
}

// Only exact additions of ints and Fractions tick the work count. Once a float appears, the rest
// is summed as floats at no cost.
TEST(Sum, FloatPhaseCountsNoWork) {
  struct Row {
    PyValue items;
    std::uint64_t steps;
  };
  const Row rows[] = {
      {list({i(1), i(2), i(3)}), 3},  // 0+1, +2, +3
      {list(std::vector<PyValue>(1000, f(0.1))), 0},
      {list({i(1), i(2), f(2.5), i(7), mpf(1.0)}), 2},  // two exact adds, then floats
      {list({q(1, 2), q(1, 3), q(1, 6)}), 3},  // py_add throughout
  };
  for (const Row& row : rows) {
    const auto before = work_count();
    ASSERT_FALSE(py_sum(row.items).is_error()) << repr(row.items);
    EXPECT_EQ(work_count() - before, row.steps) << repr(row.items);
  }
}

// ---- sorting ----

TEST(Sorted, OrdersAndFailures) {
  // reverse reverses the whole stable ascending order, so equal items come out in reverse of their
  // first order.
  struct Row {
    PyValue items;
    bool reverse;
    const char* want;
  };
  const Row rows[] = {
      {list({i(3), i(1), i(2)}), false, "[1, 2, 3]"},
      {list({i(3), i(1), i(2)}), true, "[3, 2, 1]"},
      {list({tup({i(1), s("b")}), tup({i(1), s("a")})}), false, "[(1, 'a'), (1, 'b')]"},
      {list({i(1), f(1.0)}), false, "[1, 1.0]"},
      {list({i(1), f(1.0)}), true, "[1.0, 1]"},  // the stable ascending order, reversed whole
      {list({i(1), s("a")}), false, kNotOrderable},
      {list({f(2.0), f(NAN)}), false, kNan},
      {list({q(1, 2), f(NAN)}), false, kNan},
      {s("cab"), false, "['a', 'b', 'c']"},
      {py_dict_new({{s("y"), i(1)}, {s("x"), i(2)}}), false, "['x', 'y']"},
      {list({}), true, "[]"},
      {i(3), false, "Type(\"object is not iterable\")"},
      // Every failing comparison replaces the error held before it: the NaN
      // comparison fails first, then the str one.
      {list({f(NAN), i(1), s("a")}), false, kNotOrderable},
      {list({s("a"), i(1), f(NAN)}), false, kNan},
  };
  // reverse is streamed as 0 or 1 to tell the two runs of a row apart.
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_sorted(row.items, row.reverse)), row.want) << repr(row.items) << " reverse " << row.reverse;
  }
}

// Same item: equal kind, and the same block for heap kinds, so equal Fractions
// from different places are told apart.
bool same(const PyValue& a, const PyValue& b) {
  if (a.kind() != b.kind()) return false;
  return a.holds_object() ? a.object() == b.object() : py_eq(a, b);
}

// Values are quarters from -20 to 19, that is -5.0 to 4.75, stored as an int when whole, as a
// float, or as a Fraction. Equal values of different kinds compare equal, so only stability fixes
// their order; stable_sort on the (quarters, position) pairs gives that expected order.
TEST(Sorted, StableAcrossKindsOnLongLists) {
  std::mt19937 rng(20240611);
  for (std::size_t n : {7u, 20u, 21u, 64u, 300u, 1001u}) {
    std::vector<PyValue> items;
    std::vector<std::pair<int, std::size_t>> keys;  // (value in quarters, position)
    for (std::size_t k = 0; k < n; ++k) {
      const int quarters = static_cast<int>(rng() % 40) - 20;
      switch (rng() % 3) {
        // A whole number of quarters becomes an int, and any other value becomes a float.
        case 0: items.push_back(quarters % 4 == 0 ? i(quarters / 4) : f(quarters / 4.0)); break;
        case 1: items.push_back(f(quarters / 4.0)); break;
        default: items.push_back(q(quarters, 4)); break;
      }
      keys.emplace_back(quarters, k);
    }
    std::stable_sort(keys.begin(), keys.end(), [](auto& x, auto& y) { return x.first < y.first; });
    const PyValue input = list(items);
    const auto before = work_count();
    PyResult up = py_sorted(input);
    PyResult down = py_sorted(input, true);
    // Neither sort changes the work count, whatever the list length.
    EXPECT_EQ(work_count(), before) << "sorting takes no work step";
    ASSERT_FALSE(up.is_error() || down.is_error()) << n;
    const auto& asc = up.value().list_items();
    const auto& desc = down.value().list_items();
    ASSERT_EQ(asc.size(), n);
    ASSERT_EQ(desc.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_TRUE(same(asc[k], items[keys[k].second])) << "n=" << n << " at " << k << ": " << repr(asc[k]);
      // The descending result mirrors the ascending one, so position n-1-k holds the k-th
      // ascending item.
      ASSERT_TRUE(same(desc[n - 1 - k], items[keys[k].second])) << "n=" << n << " reversed at " << k;
    }
    // The input itself is untouched.
    for (std::size_t k = 0; k < n; ++k) ASSERT_TRUE(same(input.list_items()[k], items[k]));
  }
}

// Lists of floats or of tuples of floats take a shorter road; it must give
// the order of the general comparison, equal items (0.0 and -0.0 among them)
// in their first order. A last item of another kind sends the same items the
// general way.
TEST(Sorted, FloatsAndFloatTuplesInTheGeneralOrder) {
  std::mt19937 rng(20261215);
  // Every value lies below 1000, so the appended 1000 sorts last and leaves the first 500 places
  // to compare.
  const double values[] = {-0.0, 0.0, 1.5, -2.25, 999.0, -1e300, 3.0, 1e-310};  // all below 1000
  auto value = [&] { return f(values[rng() % std::size(values)]); };
  for (const bool tuples : {false, true}) {
    std::vector<PyValue> items;
    for (int k = 0; k < 500; ++k) {
      if (!tuples) {
        items.push_back(value());
        continue;
      }
      std::vector<PyValue> parts;
      for (std::size_t n = 1 + rng() % 3; n > 0; --n) parts.push_back(value());
      items.push_back(tup(std::move(parts)));
    }
    std::vector<PyValue> general = items;
    // An int or a one-int tuple breaks the all-float shape, so this list takes the general
    // comparison.
    general.push_back(tuples ? tup({i(1000)}) : i(1000));
    const PyResult fast = py_sorted(list(items));
    const PyResult slow = py_sorted(list(general));
    ASSERT_FALSE(fast.is_error() || slow.is_error());
    for (std::size_t k = 0; k < items.size(); ++k) {
      const PyValue& x = fast.value().list_items()[k];
      const PyValue& y = slow.value().list_items()[k];
      // The same block, or the same float bit for bit (0.0 and -0.0 apart).
      const bool identical = tuples ? x.object() == y.object()
                                    : std::signbit(x.as_float()) == std::signbit(y.as_float()) && py_eq(x, y);
      ASSERT_TRUE(identical) << "tuples " << tuples << " at " << k;
    }
  }
  // A NaN anywhere keeps the general comparison and its error.
  EXPECT_EQ(show(py_sorted(list({tup({f(1.0)}), tup({f(NAN)})}))), kNan);
}

// Small Fractions are ordered on their pairs; a big Fraction among them sends
// the same items the general way, and both give one order, equal values
// (the same value in different blocks) in their first order.
TEST(Sorted, SmallFractionsInTheGeneralOrder) {
  std::mt19937 rng(20261215);
  // The pairs include 2/6 equal to 1/3 and values near the int64 limits. The appended 2^70 is
  // larger than all of them, so it sorts last.
  const std::pair<long, long> values[] = {{1, 3}, {-1, 2}, {2, 6}, {0, 1}, {9223372036854775807L, 3},
                                          {-9223372036854775807L - 1, 9223372036854775807L}, {5, 1}};
  std::vector<PyValue> items;
  for (int k = 0; k < 300; ++k) {
    const auto [n, d] = values[rng() % std::size(values)];
    mpq_class v(n, d);
    v.canonicalize();
    items.push_back(py_fraction_new(v));
  }
  std::vector<PyValue> general = items;
  general.push_back(py_fraction_new(mpq_class(mpz_class(1) << 70)));
  const PyResult fast = py_sorted(list(items));
  const PyResult slow = py_sorted(list(general));
  ASSERT_FALSE(fast.is_error() || slow.is_error());
  for (std::size_t k = 0; k < items.size(); ++k) {
    // Matching blocks at each position show that both paths place equal Fractions in their
    // original order.
    ASSERT_EQ(fast.value().list_items()[k].object(), slow.value().list_items()[k].object()) << "at " << k;
  }
}

TEST(Sorted, LargeInputsInReasonableTime) {
  // An insertion sort of this many reversed items would need about 5e9
  // comparisons; a merge sort needs under 2e6.
  constexpr std::int64_t n = 100000;
  std::vector<PyValue> items;
  // The input is 100000 down to 1, the worst order for an insertion sort.
  for (std::int64_t k = n; k > 0; --k) items.push_back(i(k));
  PyResult r = py_sorted(list(std::move(items)));
  ASSERT_FALSE(r.is_error());
  const auto& out = r.value().list_items();
  ASSERT_EQ(out.size(), static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k) ASSERT_EQ(out[k].as_int(), k + 1);
}

TEST(ListSort, InPlaceThroughAliasesAndUnchangedOnFailure) {
  // Trace: False < 1/2 < 1.5 < 3, so the sorted list mixes four kinds. The sort works on the
  // shared block, so the alias sees the new order.
  const PyValue xs = list({i(3), f(1.5), q(1, 2), b(false)});
  const PyValue alias = xs;
  EXPECT_EQ(show(py_list_sort(xs)), "None");
  EXPECT_EQ(repr(alias), "[False, Fraction(1, 2), 1.5, 3]");
  EXPECT_EQ(xs.object(), alias.object());

  // n descending ints followed by a str: a comparison fails, and at both sizes the list must keep
  // its order exactly.
  for (std::size_t n : {5u, 40u}) {
    std::vector<PyValue> items;
    for (std::size_t k = 0; k < n; ++k) items.push_back(i(static_cast<std::int64_t>(n - k)));
    items.push_back(s("a"));
    const PyValue bad = list(items);
    const std::string before = repr(bad);
    EXPECT_EQ(show(py_list_sort(bad)), kNotOrderable) << n;
    EXPECT_EQ(repr(bad), before) << n;
  }

  // Only a list can be sorted in place; tuples and strs are refused.
  EXPECT_EQ(show(py_list_sort(tup({i(2), i(1)}))), "Type(\"sort of a non-list\")");
  EXPECT_EQ(show(py_list_sort(s("ba"))), "Type(\"sort of a non-list\")");
}

// ---- map, zip, enumerate, reversed, set ----

TEST(Map, ResultsCallableCheckAndFirstFailure) {
  const PyValue twice = fn([](const PyValue& x) { return py_add(x, x); });
  EXPECT_EQ(show(py_map(twice, list({i(1), f(2.5), s("ab")}))), "[2, 5.0, 'abab']");
  EXPECT_EQ(show(py_map(i(1), list({}))), "[]");  // nothing to call, nothing checked
  EXPECT_EQ(show(py_map(i(1), list({i(2)}))), "Type(\"object is not callable\")");
  EXPECT_EQ(show(py_map(twice, i(2))), "Type(\"object is not iterable\")");
  EXPECT_EQ(show(py_map(i(1), i(2))), "Type(\"object is not iterable\")");  // collecting comes first

  // fragile counts its calls and fails on None. map stops at the first failure, so the third item
  // is never called: two calls.
  int calls = 0;
  const PyValue fragile = fn([&](const PyValue& x) -> PyResult {
    ++calls;
    if (x.is_none()) return PyError::index();
    return x;
  });
  EXPECT_EQ(show(py_map(fragile, list({i(1), none(), i(3)}))), "Index");
  EXPECT_EQ(calls, 2);

  // A function that grows the list it maps over sees no effect on the run.
  const PyValue grows = list({i(1), i(2)});
  const PyValue append = fn([&](const PyValue& x) -> PyResult {
    grows.list_items().push_back(i(99));
    return x;
  });
  EXPECT_EQ(show(py_map(append, grows)), "[1, 2]");
  // The list now has four items, yet map used only the two collected before the first call.
  EXPECT_EQ(grows.list_items().size(), 4u);
}

TEST(Sequences, ZipEnumerateReversedSet) {
  struct Row {
    std::string got;
    const char* want;
  };
  const Row rows[] = {
      {show(py_zip(list({i(1), i(2), i(3)}), s("ab"))), "[(1, 'a'), (2, 'b')]"},
      {show(py_zip(list({}), s("ab"))), "[]"},
      {show(py_zip(list({i(1)}), i(2))), "Type(\"object is not iterable\")"},
      {show(py_enumerate(s("ab"))), "[(0, 'a'), (1, 'b')]"},
      {show(py_enumerate(py_dict_new({{s("k"), i(5)}}))), "[(0, 'k')]"},
      {show(py_enumerate(none())), "Type(\"object is not iterable\")"},
      {show(py_reversed(tup({i(1), f(2.0), s("c")}))), "['c', 2.0, 1]"},
      {show(py_reversed(list({}))), "[]"},
      {show(py_reversed(i(1))), "Type(\"object is not iterable\")"},
      {show(py_set(list({i(1), f(1.0), i(2)}))), "{1, 2}"},
      {show(py_set(list({b(true), i(1), f(1.0), q(1, 1)}))), "{True}"},  // the first of equal items
      {show(py_set(list({i(3), list({i(1)}), i(3), list({i(1)})}))), "{3, [1]}"},
      {show(py_set(f(1.0))), "Type(\"object is not iterable\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.want);
}

TEST(Sequences, ResultsAreNewListsOfSharedItems) {
  const PyValue inner = list({i(1)});
  const PyValue xs = list({inner});
  PyResult r = py_reversed(xs);
  ASSERT_FALSE(r.is_error());
  // reversed builds a new list, while its items stay shared with the input.
  EXPECT_NE(r.value().object(), xs.object());
  EXPECT_EQ(r.value().list_items()[0].object(), inner.object());  // a clone shares its block
}

// ---- combinations ----

TEST(Combinations, TuplesInPositionOrder) {
  struct Row {
    PyValue items, r;
    const char* want;
  };
  const Row rows[] = {
      {s("abc"), i(2), "[('a', 'b'), ('a', 'c'), ('b', 'c')]"},
      {s("abc"), i(0), "[()]"},
      {list({}), i(0), "[()]"},
      {s("abc"), i(3), "[('a', 'b', 'c')]"},
      {s("abc"), i(4), "[]"},
      {s("abc"), b(true), "[('a',), ('b',), ('c',)]"},
      {list({i(0), i(1), i(2), i(3), i(4)}), i(3),
       "[(0, 1, 2), (0, 1, 3), (0, 1, 4), (0, 2, 3), (0, 2, 4), (0, 3, 4), (1, 2, 3), (1, 2, 4), (1, 3, 4), "
       "(2, 3, 4)]"},
      {list({i(1), i(1)}), i(2), "[(1, 1)]"},  // positions, not values
      {s("abc"), i(-1), "Value(\"r must be non-negative\")"},
      {s("abc"), none(), "Type(\"unsupported operand for combinations\")"},
      {s("abc"), f(2.0), "Type(\"an integer is required\")"},
      {s("abc"), big("18446744073709551616"), "Unsupported(\"an integer beyond 64 bits\")"},
      {i(3), none(), "Type(\"object is not iterable\")"},  // collecting comes first
  };
  // Row failures show both the items and r.
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_combinations(row.items, row.r)), row.want) << repr(row.items) << " r=" << repr(row.r);
  }
}

// Two limits are checked before any tuple is built: the number of tuples, and the total number of
// items across them. Both refusals reuse the "beyond 64 bits" text.
TEST(Combinations, CountsTooLargeAreRefusedBeforeBuilding) {
  auto range = [](std::int64_t n) {
    std::vector<PyValue> items;
    for (std::int64_t k = 0; k < n; ++k) items.push_back(i(k));
    return list(std::move(items));
  };
  constexpr const char* kTooMany = "Unsupported(\"an integer beyond 64 bits\")";
  struct Row {
    std::int64_t n, r;
    const char* why;
  };
  const Row rows[] = {
      {30, 15, "C(30, 15) = 155117520 tuples"},
      {4473, 2, "C(4473, 2) = 10001628 tuples, just past the limit"},
      {4473, 4471, "the same count from the other side"},
      {200000, 100000, "a count far beyond 64 bits"},
      {100000, 99999, "100000 tuples, but ten billion items in them"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_combinations(range(row.n), i(row.r))), kTooMany) << row.why;
  }
  // Within both limits the tuples are built.
  PyResult r = py_combinations(range(1000), i(2));
  ASSERT_FALSE(r.is_error());
  // C(1000, 2) = 1000·999/2 = 499500, the last of them being (998, 999).
  EXPECT_EQ(r.value().list_items().size(), 499500u);
  EXPECT_EQ(repr(r.value().list_items().back()), "(998, 999)");
  // C(1000, 999) = 1000 tuples of 999 items, 999000 items in all, which both limits allow.
  PyResult wide = py_combinations(range(1000), i(999));
  ASSERT_FALSE(wide.is_error());
  EXPECT_EQ(wide.value().list_items().size(), 1000u);
}

// comb2(n) is n(n-1)/2; for example 5 gives 5·4/2 = 10. Bools count as 0 and 1, and both give 0.
TEST(Comb2, Values) {
  struct Row {
    PyValue n;
    const char* want;
  };
  const Row rows[] = {
      {i(5), "10"},
      {i(0), "0"},
      {i(1), "0"},
      {i(2), "1"},
      {i(3), "3"},
      {b(true), "0"},
      {b(false), "0"},
      {i(std::int64_t{1} << 40), "604462909806764831539200"},  // value from python3
      {i(INT64_MAX), "42535295865117307919086767873688862721"},  // value from python3
      {i(4294967296), "9223372034707292160"},  // still an int
      {i(-1), "Value(\"n must be a non-negative integer\")"},
      {big("-18446744073709551616"), "Unsupported(\"an integer beyond 64 bits\")"},
      {f(4.0), "Type(\"an integer is required\")"},
      {s("4"), "Type(\"an integer is required\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(py_comb2(row.n)), row.want) << repr(row.n);
  EXPECT_TRUE(py_comb2(i(4294967296)).value().is_int());
  EXPECT_TRUE(py_comb2(i(std::int64_t{1} << 40)).value().is_big_int());
}

// ---- number constructors ----

TEST(IntConstructor, Table) {
  // The limit is 4300 digits. 4301 zeros after a minus sign are refused by their digit count, even
  // though the value would be 0.
  const std::string digits4300(4300, '7');
  const std::string digits4301 = "-" + std::string(4301, '0');
  struct Row {
    PyValue x;
    std::string want;
  };
  auto invalid = [](const char* quoted) { return std::string("Value(\"invalid literal for int() with base 10: ") + quoted + "\")"; };
  // Per the rows: whitespace is stripped, including non-ASCII spaces; one sign is allowed, and
  // single underscores only between digits. Floats and Fractions truncate toward zero, and NaN and
  // infinities are refused.
  const Row rows[] = {
      {s(" -12_3 "), "-123"},
      {s("+5"), "5"},
      {s("007"), "7"},
      {s("-0"), "0"},
      {s("\xC2\xA0" "12\xE2\x80\x83\n"), "12"},  // no-break space, em space
      {s("9223372036854775808"), "9223372036854775808"},
      {s("1__2"), invalid("'1__2'")},
      {s("_1"), invalid("'_1'")},
      {s("1_"), invalid("'1_'")},
      {s("+-1"), invalid("'+-1'")},
      {s(""), invalid("''")},
      {s(" "), invalid("' '")},
      {s("-"), invalid("'-'")},
      {s("1.0"), invalid("'1.0'")},
      {s("\xD9\xA1"), invalid("'\xD9\xA1'")},  // ARABIC-INDIC DIGIT ONE
      {s(" 1 2 "), invalid("' 1 2 '")},  // the repr is of the text as given
      {s("it's"), invalid("\\\"it's\\\"")},
      {s(digits4300), digits4300},
      {s(digits4301),
       "Value(\"Exceeds the limit (4300 digits) for integer string conversion: value has 4301 digits; use "
       "sys.set_int_max_str_digits() to increase the limit\")"},
      {b(true), "1"},
      {i(-4), "-4"},
      {big("123456789012345678901234567890"), "123456789012345678901234567890"},
      {f(2.9), "2"},
      {f(-2.9), "-2"},
      {f(-0.0), "0"},
      {f(1e30), "1000000000000000019884624838656"},  // the double's own value; from python3
      {f(NAN), "Value(\"cannot convert float NaN to integer\")"},
      {f(INFINITY), "Overflow"},
      {f(-INFINITY), "Overflow"},
      {q(-7, 2), "-3"},
      {q(7, 2), "3"},
      {mpf(-2.5), "-2"},
      {py_from_sym(SymExpr::rational(mpq_class(-7, 2))), "-3"},
      {py_from_sym(SymExpr::pi()), "3"},
      {py_from_sym(SymExpr::symbol("x")), "Type(\"Cannot convert expression to float\")"},
      {none(), "Type(\"unsupported operand for int\")"},
      {PyValue::from_complex(1, 0), "Type(\"unsupported operand for int\")"},
      {list({}), "Type(\"unsupported operand for int\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(py_int(row.x)), row.want) << repr(row.x);
  // These lines check the kinds: 2^63-1 stays an int and 2^63 becomes a big int, while -2^63 as a
  // float still fits an int.
  EXPECT_TRUE(py_int(s("9223372036854775807")).value().is_int());
  EXPECT_TRUE(py_int(s("9223372036854775808")).value().is_big_int());
  EXPECT_TRUE(py_int(f(-9223372036854775808.0)).value().is_int());
  EXPECT_TRUE(py_int(s("1_000")).value().is_int());
}

TEST(FloatConstructor, Table) {
  struct Row {
    PyValue x;
    const char* want;
  };
  const Row rows[] = {
      {s("1.5"), "1.5"},
      {s(" 1_000\n"), "1000.0"},
      {s("-inf"), "-inf"},
      {s("NaN"), "nan"},
      {s("1e400"), "inf"},
      {s("abc"), "Value(\"could not convert string to float: 'abc'\")"},
      {s(""), "Value(\"could not convert string to float: ''\")"},
      {s("it's"), "Value(\"could not convert string to float: \\\"it's\\\"\")"},
      {i(3), "3.0"},
      {b(true), "1.0"},
      {q(1, 3), "0.3333333333333333"},
      {pow10(400), "Overflow"},  // a big int beyond the double range
      {mpf(0.25), "0.25"},
      {none(), "Type(\"a number is required\")"},
      {PyValue::from_complex(1, 0), "Type(\"a number is required\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(py_float(row.x)), row.want) << repr(row.x);
}

TEST(ComplexConstructor, Table) {
  struct Row {
    PyValue re, im;
    const char* want;
  };
  const PyValue j = PyValue::from_complex(0, 1);
  // The result is re + im·j with complex parts allowed. Trace: (j, j) gives j + j·j = -1+1j, and
  // (0, 3+4j) gives (3+4j)·j = -4+3j.
  const Row rows[] = {
      {i(1), i(2), "(1+2j)"},
      {j, j, "(-1+1j)"},
      {q(1, 2), f(0.25), "(0.5+0.25j)"},
      {PyValue::from_complex(1, 2), i(0), "(1+2j)"},
      {i(0), PyValue::from_complex(3, 4), "(-4+3j)"},
      // The imaginary part is im.real + re.imag as doubles, so a -0.0 picks up
      // the +0.0 of a real re (python3 keeps -0.0 here).
      {i(1), f(-0.0), "(1+0j)"},
      {PyValue::from_complex(0, -0.0), f(-0.0), "-0j"},
      {s("1"), i(0), "Type(\"unsupported operand for complex\")"},
      {i(1), none(), "Type(\"unsupported operand for complex\")"},
      {pow10(400), i(0), "Type(\"unsupported operand for complex\")"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(py_complex(row.re, row.im)), row.want) << repr(row.re) << ", " << repr(row.im);
  }
}

TEST(FractionConstructor, Table) {
  struct Row {
    PyValue x;
    const char* want;
  };
  // A float converts to its exact binary value; a string may hold a slash ratio or an exponent. A
  // zero denominator gives ZeroDivision; NaN, infinity, mpf and complex are refused.
  const Row rows[] = {
      {f(0.5), "Fraction(1, 2)"},
      {f(0.1), "Fraction(3602879701896397, 36028797018963968)"},  // from python3
      {f(-3.0), "Fraction(-3, 1)"},  // a Fraction even when whole
      {i(5), "Fraction(5, 1)"},
      {b(true), "Fraction(1, 1)"},
      {big("-100000000000000000000"), "Fraction(-100000000000000000000, 1)"},
      {q(2, 6), "Fraction(1, 3)"},
      {s(" -3/6 "), "Fraction(-1, 2)"},
      {s("1.25e1"), "Fraction(25, 2)"},
      {s("1/0"), "ZeroDivision"},
      {s("x"), "Value(\"Invalid literal for Fraction: 'x'\")"},
      {f(NAN), "Value(\"cannot convert NaN to integer ratio\")"},
      {f(INFINITY), "Overflow"},
      {none(), "Type(\"argument should be a string or a Rational instance\")"},
      {mpf(0.5), "Type(\"argument should be a string or a Rational instance\")"},
      {PyValue::from_complex(1, 0), "Type(\"argument should be a string or a Rational instance\")"},
  };
  for (const Row& row : rows) EXPECT_EQ(show(py_fraction(row.x)), row.want) << repr(row.x);
}

}  // namespace
}  // namespace merido
