/*
 * Tests for the runtime value layer. Most tests build values with the short helpers below, walk a
 * table of rows, and label each expectation with the row's text so a failure names its case. The
 * areas covered are identity and truthiness, folding big integers into 64-bit ints, copies sharing
 * mutable blocks, string length counted in characters, iteration while the container changes,
 * calls and keyword lookup, cells for self-calling functions, the debug text of errors, and the
 * work counter. The work counter and its budget are per-thread state, so the work-limit tests run
 * on fresh threads to start from a zero count with no budget.
 */
#include "engine/runtime/py.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/pympf.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

// Each call to s makes a new str, so two calls give two separate blocks; the identity table
// depends on this.
PyValue s(std::string_view text) { return py_str_new(text); }
PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }

// Per the table, ints from -5 to 256 are the same object, and 257 and -6 are not. Floats and big
// ints are never identical even when equal, while None and True always are.
TEST(PyValue, IdentityFollowsPythonSmallIntsAndBlocks) {
  struct Row {
    const char* what;
    PyValue a, b;
    bool same;
  };
  // text and list are each built once, so the rows that compare a value with its copy see one
  // shared block.
  PyValue text = s("abc");
  PyValue list = py_list_new({});
  const Row rows[] = {
      {"256 is 256", i(256), i(256), true},
      {"257 is 257", i(257), i(257), false},
      {"-5 is -5", i(-5), i(-5), true},
      {"-6 is -6", i(-6), i(-6), false},
      {"equal floats", f(1.5), f(1.5), false},
      {"str and its copy", text, PyValue(text), true},
      {"equal strs made apart", s("abc"), s("abc"), false},
      {"None is None", PyValue::none(), PyValue::none(), true},
      {"True is True", PyValue::from_bool(true), PyValue::from_bool(true), true},
      {"True is 1", PyValue::from_bool(true), i(1), false},
      {"list and its clone", list, list, true},
      {"two empty lists", py_list_new({}), py_list_new({}), false},
      {"equal big ints", py_int_from_big(mpz_class(1) << 70), py_int_from_big(mpz_class(1) << 70), false},
  };
  for (const Row& row : rows) EXPECT_EQ(py_is(row.a, row.b), row.same) << row.what;
}

TEST(PyValue, Truthiness) {
  // A positive zero (sign argument 1) at 64 bits for the mpf row. An mpfr_t has no destructor, so
  // it is cleared by hand once the table has run.
  mpfr_t zero;
  mpfr_init2(zero, 64);
  mpfr_set_zero(zero, 1);
  struct Row {
    const char* what;
    PyValue v;
    bool truthy;
  };
  const Row rows[] = {
      {"None", PyValue::none(), false},
      {"False", PyValue::from_bool(false), false},
      {"0", i(0), false},
      {"-1", i(-1), true},
      {"big int", py_int_from_big(mpz_class(1) << 64), true},
      {"0.0", f(0.0), false},
      {"-0.0", f(-0.0), false},
      {"nan", f(std::numeric_limits<double>::quiet_NaN()), true},
      {"complex(-0.0, 0.0)", PyValue::from_complex(-0.0, 0.0), false},
      {"complex(0, 1)", PyValue::from_complex(0.0, 1.0), true},
      {"Fraction 0/1", py_fraction_new(mpq_class(0)), false},
      {"Fraction 1/3", py_fraction_new(mpq_class(1, 3)), true},
      {"empty str", s(""), false},
      {"str", s(" "), true},
      {"empty dict", py_dict_new({}), false},
      {"empty set", py_set_new({}), false},
      {"tuple", py_tuple_new({PyValue::none()}), true},
      {"function", py_function_new([](std::span<const PyValue>) -> PyResult { return PyValue(); }), true},
      {"zero Poly", py_from_poly(Poly{"x", {}, std::nullopt}), false},
      {"Poly 1", py_from_poly(Poly{"x", {mpq_class(1)}, std::nullopt}), true},
      {"symbolic 0", py_from_sym(SymExpr::integer(0)), false},
      {"symbolic x", py_from_sym(SymExpr::symbol("x")), true},
      {"mpf zero", py_mpf_new(zero, 64), false},
  };
  // The truthiness rules: zero, empty and None are false, and NaN is true. A complex value is
  // false only when both parts are zero, even with a -0.0 real part.
  for (const Row& row : rows) EXPECT_EQ(py_truthy(row.v), row.truthy) << row.what;
  mpfr_clear(zero);
}

TEST(PyValue, BigIntNormalisation) {
  // lo and hi bound the int64 range, -2^63 and 2^63-1. One step past either end must stay a big
  // int, and anything inside must fold to an int.
  const mpz_class lo = -(mpz_class(1) << 63);
  const mpz_class hi = (mpz_class(1) << 63) - 1;
  EXPECT_TRUE(py_int_from_big(lo).is_int());
  EXPECT_EQ(py_int_from_big(lo).as_int(), std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(py_int_from_big(hi).is_int());
  EXPECT_TRUE(py_int_from_big(mpz_class(hi + 1)).is_big_int());
  EXPECT_TRUE(py_int_from_big(mpz_class(lo - 1)).is_big_int());
  EXPECT_EQ(py_int_from_big(mpz_class(hi + 1)).as_big_int(), hi + 1);

  // Exactly 2^22 bits is allowed; one bit more is refused.
  PyResult at_limit = py_int_from_big_checked((mpz_class(1) << (kMaxBigIntBits - 1)));
  // 1 shifted left by kMaxBigIntBits-1 has exactly kMaxBigIntBits bits, so it is the largest power
  // of two accepted. Shifting by kMaxBigIntBits adds the one bit that is refused.
  ASSERT_FALSE(at_limit.is_error());
  EXPECT_TRUE(at_limit.value().is_big_int());
  PyResult past = py_int_from_big_checked(mpz_class(1) << kMaxBigIntBits);
  ASSERT_TRUE(past.is_error());
  // The refusal reuses the "beyond 64 bits" message even though the limit is far larger.
  EXPECT_EQ(past.error(), PyError::unsupported("an integer beyond 64 bits"));
  // The checked path still folds a small value into a plain int.
  PyResult small = py_int_from_big_checked(mpz_class(-7));
  ASSERT_FALSE(small.is_error());
  EXPECT_EQ(small.value().as_int(), -7);
}

// Lists and dicts are handles to one block, so a push through copy b is seen through a as well.
TEST(PyValue, CopiesOfMutableKindsShareTheirBlock) {
  PyValue a = py_list_new({i(1)});
  PyValue b = a;
  b.list_items().push_back(i(2));
  ASSERT_EQ(a.list_items().size(), 2u);
  EXPECT_EQ(a.list_items()[1].as_int(), 2);

  PyValue d = py_dict_new({{s("k"), i(1)}});
  PyValue d2 = d;
  d2.dict_pairs().push_back({s("j"), i(2)});
  EXPECT_EQ(d.dict_pairs().size(), 2u);
  EXPECT_EQ(d.dict_pairs()[0].first.as_str(), "k");  // insertion order
  EXPECT_EQ(d.dict_pairs()[1].first.as_str(), "j");
}

TEST(PyValue, StrLengthCountsCharacters) {
  // The length counts UTF-8 characters, not bytes.
  EXPECT_EQ(py_str_length(s("a\xC3\xA9z")), 3u);  // é takes two bytes
  // A four-byte sequence counts as a single character.
  EXPECT_EQ(py_str_length(s("\xF0\x9F\x98\x80")), 1u);
  EXPECT_EQ(py_str_length(s("")), 0u);
}

TEST(PyIteration, CollectsEveryIterableKind) {
  // A str is split into one-character strs, keeping multi-byte characters whole.
  auto chars = py_iter_collect(s("a\xC3\xA9z"));
  ASSERT_FALSE(chars.is_error());
  ASSERT_EQ(chars.value().size(), 3u);
  EXPECT_EQ(chars.value()[0].as_str(), "a");
  EXPECT_EQ(chars.value()[1].as_str(), "\xC3\xA9");
  EXPECT_EQ(chars.value()[2].as_str(), "z");

  // A dict yields its keys in insertion order, not in sorted order: b comes before a.
  auto keys = py_iter_collect(py_dict_new({{s("b"), i(1)}, {s("a"), i(2)}}));
  ASSERT_FALSE(keys.is_error());
  ASSERT_EQ(keys.value().size(), 2u);
  EXPECT_EQ(keys.value()[0].as_str(), "b");
  EXPECT_EQ(keys.value()[1].as_str(), "a");

  // A set yields its items in the order they were stored, so 3 comes first.
  auto set_items = py_iter_collect(py_set_new({i(3), i(1)}));
  ASSERT_FALSE(set_items.is_error());
  EXPECT_EQ(set_items.value()[0].as_int(), 3);

  // Numbers, None and big ints are refused with the same type error by both py_iter_collect and
  // py_iter.
  for (const PyValue& v : {i(1), f(1.0), PyValue::none(), py_int_from_big(mpz_class(1) << 80)}) {
    auto r = py_iter_collect(v);
    ASSERT_TRUE(r.is_error()) << py_kind_name(v.kind());
    EXPECT_EQ(r.error(), PyError::type("object is not iterable"));
    EXPECT_TRUE(py_iter(v).is_error());
  }
}

// Trace: the list starts as [1, 2]. Visiting 1 appends 3, 2 appends 4, and 3 appends 5; 4 and 5
// append nothing. The iterator reads the live list, so it yields 1 through 5.
TEST(PyIteration, ListIsReadAfreshAtEveryStep) {
  // Appending inside the loop: the appended items are visited.
  PyValue list = py_list_new({i(1), i(2)});
  PyIter it = MUST(py_iter(list));
  std::vector<std::int64_t> seen;
  while (auto v = it.next()) {
    seen.push_back(v->as_int());
    if (v->as_int() < 4) list.list_items().push_back(i(v->as_int() + 2));
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

  // Emptying the list inside the loop ends it after the current item.
  PyValue other = py_list_new({i(1), i(2), i(3)});
  PyIter it2 = MUST(py_iter(other));
  int steps = 0;
  while (auto v = it2.next()) {
    ++steps;
    // After the clear the list has length zero, so the next index is already past the end.
    other.list_items().clear();
  }
  EXPECT_EQ(steps, 1);
}

TEST(PyIteration, CollectedIterationOwnsItsItems) {
  PyIter it = MUST(py_iter(py_tuple_new({s("x"), s("y")})));
  auto first = it.next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->as_str(), "x");
  // The iterator is dropped with one item not yet yielded: no leak.

  // A tuple read in place is kept alive by the iterator alone, and so is a
  // collected set's copy of its items after the set is emptied.
  PyValue tuple = py_tuple_new({s("p"), s("q"), s("r")});
  PyIter over_tuple = MUST(py_iter(tuple));
  // The tuple's only named handle is dropped here, so the iterator is what keeps the tuple alive.
  tuple = PyValue();
  std::string seen;
  while (auto v = over_tuple.next()) seen += v->as_str();
  EXPECT_EQ(seen, "pqr");
  // Once exhausted, the iterator keeps returning nothing.
  EXPECT_FALSE(over_tuple.next().has_value());

  PyValue set = py_set_new({i(1), i(2)});
  PyIter over_set = MUST(py_iter(set));
  set.set_items().clear();
  std::vector<std::int64_t> from_set;
  while (auto v = over_set.next()) from_set.push_back(v->as_int());
  // The collected items come out in the set's stored order, even though the set itself is empty
  // now.
  EXPECT_EQ(from_set, (std::vector<std::int64_t>{1, 2}));
}

TEST(PyCalls, FunctionsAndKeywordArguments) {
  PyValue add = py_function_new([](std::span<const PyValue> args) -> PyResult {
    // A wrong argument count is reported by the function itself, and py_call passes that error
    // through unchanged.
    if (args.size() != 2) return PyError::type("add() takes 2 arguments");
    return PyValue::from_int(args[0].as_int() + args[1].as_int());
  });
  const PyValue args[] = {i(2), i(3)};
  PyResult r = py_call(add, args);
  ASSERT_FALSE(r.is_error());
  EXPECT_EQ(r.value().as_int(), 5);
  EXPECT_EQ(py_call(add, {}).error(), PyError::type("add() takes 2 arguments"));
  // Calling a value that is not a function fails before any argument is looked at.
  EXPECT_EQ(py_call(i(1), args).error(), PyError::type("object is not callable"));

  // The list holds a duplicate name "x" and a key that is not a str. py_kwarg returns the first
  // matching pair and removes it, so three pairs remain and the later "x" with 3 stays.
  PyKwargs kw = {{s("x"), i(1)}, {i(0), i(9)}, {s("y"), i(2)}, {s("x"), i(3)}};
  auto x = py_kwarg(kw, "x");
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x->as_int(), 1);
  ASSERT_EQ(kw.size(), 3u);
  EXPECT_TRUE(kw[0].first.is_int());  // keys of other kinds are skipped, not removed
  EXPECT_EQ(kw[1].first.as_str(), "y");
  EXPECT_EQ(kw[2].first.as_str(), "x");
  EXPECT_EQ(kw[2].second.as_int(), 3);
  // A name that is not present returns nothing and leaves the list unchanged.
  EXPECT_FALSE(py_kwarg(kw, "z").has_value());
  EXPECT_EQ(kw.size(), 3u);

  PyKwargs spread;
  EXPECT_FALSE(py_kwargs_from_mapping(spread, py_dict_new({})).is_error());
  EXPECT_TRUE(spread.empty());
  // Spreading a dict appends its pairs in insertion order. Only a dict is accepted as a mapping; a
  // list is refused.
  EXPECT_FALSE(py_kwargs_from_mapping(spread, py_dict_new({{s("a"), i(1)}, {s("b"), i(2)}})).is_error());
  ASSERT_EQ(spread.size(), 2u);
  EXPECT_EQ(spread[1].first.as_str(), "b");
  auto bad = py_kwargs_from_mapping(spread, py_list_new({}));
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(bad.error(), PyError::type("argument after ** must be a mapping"));
}

// A local function that calls itself through a cell, as the compiled
// procedures make them.
PyValue make_factorial(PyCellRef& cell_out) {
  // The function captures the cell rather than itself, and it reads itself from the cell on each
  // recursive step. The cell is filled only after the function exists, and the first call comes
  // later still.
  PyCellRef cell = py_cell_new();
  PyValue fact = py_function_new([cell](std::span<const PyValue> args) -> PyResult {
    std::int64_t n = args[0].as_int();
    if (n <= 1) return PyValue::from_int(1);
    // TRY returns the cell's error at once if the function has already gone.
    PyValue self = TRY(py_cell_get(cell));
    const PyValue next[] = {PyValue::from_int(n - 1)};
    PyValue rest = TRY(py_call(self, next));
    return PyValue::from_int(n * rest.as_int());
  });
  py_cell_set(cell, fact);
  // The cell is handed out so the test can look at it after the function has been freed.
  cell_out = cell;
  return fact;
}

TEST(PyCells, RecursiveLocalFunction) {
  PyCellRef cell;
  {
    PyValue fact = make_factorial(cell);
    const PyValue args[] = {i(10)};
    PyResult r = py_call(fact, args);
    ASSERT_FALSE(r.is_error());
    // 10! = 10·9·…·1 = 3628800, reached through nine nested calls that go through the cell.
    EXPECT_EQ(r.value().as_int(), 3628800);
  }
  // The cell did not keep the function alive: once its scope let go, the
  // function is freed (LeakSanitizer would see a cycle) and the cell is empty.
  PyResult gone = py_cell_get(cell);
  ASSERT_TRUE(gone.is_error());
  EXPECT_EQ(gone.error(), PyError::unsupported("a recursive inner function called after its scope ended"));

  PyCellRef empty = py_cell_new();
  EXPECT_TRUE(py_cell_get(empty).is_error());
  // The cell accepts only functions; storing an int leaves it in its empty, failing state.
  py_cell_set(empty, i(3));  // not a function: the cell stays empty
  EXPECT_TRUE(py_cell_get(empty).is_error());
}

// Errors render as Kind("message"), with the message escaped. Kinds that carry no message print
// their bare name.
TEST(PyErrors, DebugTextPlainAndAlternate) {
  const struct {
    PyError error;
    const char* plain;
  } rows[] = {
      {PyError::type("fn() missing argument points"), R"(Type("fn() missing argument points"))"},
      {PyError::zero_division(), "ZeroDivision"},
      {PyError::overflow(), "Overflow"},
      {PyError::index(), "Index"},
      {PyError::key("'area'"), R"(Key("'area'"))"},  // single quotes are not escaped
      {PyError::value("a \"b\" \\ c"), R"(Value("a \"b\" \\ c"))"},
      {PyError::other(std::string("t\tr\rn\nz", 7) + std::string(1, '\0')), R"(Other("t\tr\rn\nz\0"))"},
      {PyError::unsupported("\x01\x7f"), R"(Unsupported("\u{1}\u{7f}"))"},
      // Printable characters beyond ASCII stay; format characters, separators
      // other than the space, and unassigned code points are escaped.
      {PyError::value("caf\xC3\xA9 \xE2\x80\x8B|\xC2\xA0|\xE2\x80\xA8|\xC2\x85"),
       R"(Value("café \u{200b}|\u{a0}|\u{2028}|\u{85}"))"},
      {PyError::value(""), R"(Value(""))"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(py_error_debug_text(row.error), row.plain);
  }

  // The alternate form puts the message on its own line, indented four spaces, with a trailing
  // comma. A kind with no message looks the same in both forms.
  EXPECT_EQ(py_error_debug_text(PyError::type("fn() missing argument points"), true),
            "Type(\n    \"fn() missing argument points\",\n)");
  EXPECT_EQ(py_error_debug_text(PyError::index(), true), "Index");
  // A malformed byte and a truncated sequence each show as one U+FFFD.
  EXPECT_EQ(py_error_debug_text(PyError::value("a\xFF" "b\xE2\x80")),
            "Value(\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\")");
}

// An error's message lives out of line: copies own their text, a moved error
// hands it over, and a result carries an error in no more room than a value.
TEST(PyErrors, CopiesOwnTheirMessage) {
  PyError first = PyError::value("a refusal long enough to need its own block of memory");
  PyError copy = first;
  EXPECT_EQ(copy, first);
  PyError moved = std::move(first);
  EXPECT_EQ(moved.message, "a refusal long enough to need its own block of memory");
  // Assigning an Index error over the copy drops its message, so the copy no longer equals moved.
  copy = PyError::index();
  EXPECT_EQ(py_error_debug_text(copy), "Index");
  EXPECT_TRUE(copy.message.empty());
  EXPECT_NE(copy, moved);
  // A result built from an error keeps that error's message text in full.
  const PyResult r = PyError(moved);
  EXPECT_EQ(py_error_debug_text(r.error()), R"(Value("a refusal long enough to need its own block of memory"))");
  // These size checks hold only if the message is stored out of line, behind a pointer.
  static_assert(sizeof(PyError) <= 2 * sizeof(void*));
  static_assert(sizeof(PyResult) <= sizeof(PyValue) + sizeof(void*));
}

// Runs `body` on a fresh thread, so the work-limit state starts new.
template <class F>
void on_new_thread(F body) {
  // Joining before returning makes sure every expectation in body has run before the test ends.
  std::thread t(body);
  t.join();
}

TEST(WorkLimit, CountsAndRefusesPastTheBudget) {
  on_new_thread([] {
    EXPECT_EQ(work_count(), 0u);
    EXPECT_EQ(work_budget(), kNoWorkBudget);
    EXPECT_FALSE(work_exceeded());

    // Trace: the first tick makes the count 1, so the budget becomes 3. Ticks two and three
    // succeed, tick four fails with the count at 4, and tick five fails with the count at 5.
    ASSERT_FALSE(work_tick().is_error());
    set_work_budget(work_count() + 2);
    EXPECT_FALSE(work_tick().is_error());
    EXPECT_FALSE(work_tick().is_error());
    EXPECT_FALSE(work_exceeded());
    PyStatus third = work_tick();
    ASSERT_TRUE(third.is_error());
    EXPECT_EQ(third.error(), PyError::unsupported("work limit"));
    EXPECT_TRUE(work_exceeded());
    // Every later step fails too, and the count keeps growing.
    EXPECT_TRUE(work_tick().is_error());
    EXPECT_EQ(work_count(), 5u);

    // Raising the budget lets work go on; the flag stays until cleared.
    set_work_budget(kNoWorkBudget);
    EXPECT_FALSE(work_tick().is_error());
    EXPECT_TRUE(work_exceeded());
    clear_work_exceeded();
    EXPECT_FALSE(work_exceeded());
  });
}

// Each thread starts from a zero count, so a budget of N lets exactly N ticks succeed. Each done
// counter is written by its own thread only.
TEST(WorkLimit, EachThreadHasItsOwnCounterAndBudget) {
  // Two threads at once with different budgets: each fails exactly past its own.
  std::uint64_t done_a = 0, done_b = 0;
  auto run = [](std::uint64_t budget, std::uint64_t* done) {
    set_work_budget(budget);
    while (!work_tick().is_error()) ++*done;
  };
  std::thread a(run, 1000, &done_a);
  std::thread b(run, 250000, &done_b);
  a.join();
  b.join();
  EXPECT_EQ(done_a, 1000u);
  EXPECT_EQ(done_b, 250000u);
}

}  // namespace
}  // namespace merido
