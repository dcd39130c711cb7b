/*
 * Checks indexing, slicing and item assignment through py_getitem, py_getslice and py_setitem.
 * This covers strings indexed by character, lists and tuples with negative indexes, dict lookup
 * where equal numbers of different types share a key, match groups by number or name, slices with
 * omitted or extreme bounds, and assignment into mutable and immutable containers. shown prints an
 * error's debug text with no prefix, so an expectation of "Index" means an index error.
 */
#include "engine/runtime/pysub.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "engine/runtime/pyre.hpp"
#include "engine/runtime/pyrepr.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue s(std::string_view t) { return py_str_new(t); }

std::string shown(const PyResult& r) {
  if (r.is_error()) return py_error_debug_text(r.error());
  return repr(r.value());
}

TEST(GetItem, Table) {
  struct Row {
    PyValue container, index;
    const char* expected;
  };
  // String indexes count characters, not bytes, so index 1 of "h\xC3\xA9llo" is the whole two-byte
  // character. Lists reject a float index, but a dict finds 1.0 and True under the key 1. The most
  // negative int64 gives an index error rather than wrapping, and a missing key's error carries
  // the key's repr.
  const Row rows[] = {
      {s("h\xC3\xA9llo"), i(1), "'\xC3\xA9'"},
      {s("abc"), i(-1), "'c'"},
      {s("abc"), i(3), "Index"},
      {s("abc"), i(-4), "Index"},
      {py_list_new({i(10), i(20)}), PyValue::from_bool(true), "20"},
      {py_list_new({i(10), i(20)}), PyValue::from_float(1.0), "Type(\"an integer is required\")"},
      {py_list_new({i(10)}), py_int_from_big(mpz_class(1) << 70), "Unsupported(\"an integer beyond 64 bits\")"},
      {py_tuple_new({i(1), i(2)}), i(-2), "1"},
      {py_tuple_new({i(1), i(2)}), i(2), "Index"},
      {py_tuple_new({i(1), i(2)}), i(-3), "Index"},
      {py_list_new({i(1)}), i(std::numeric_limits<std::int64_t>::min()), "Index"},
      {py_tuple_new({}), i(0), "Index"},
      {py_dict_new({{i(1), s("a")}}), PyValue::from_float(1.0), "'a'"},
      {py_dict_new({{i(1), s("a")}}), PyValue::from_bool(true), "'a'"},
      {py_dict_new({{s("k"), i(1)}}), s("x"), "Key(\"'x'\")"},
      {py_dict_new({}), py_list_new({}), "Key(\"[]\")"},
      {i(5), i(0), "Type(\"object is not subscriptable\")"},
      {py_set_new({i(1)}), i(0), "Type(\"object is not subscriptable\")"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(shown(py_getitem(row.container, row.index)), row.expected)
        << repr(row.container) << "[" << repr(row.index) << "]";
  }
}

TEST(GetItem, MatchGroups) {
  // Group 0 spans the whole "abc", group 1 (also named mid) spans "b", and group 2 is flagged as
  // not taking part, so it reads as None. Unlike lists, a negative group number gives an index
  // error.
  PyMatch m{{GroupSpan{true, 0, 3}, GroupSpan{true, 1, 2}, GroupSpan{false, 0, 0}},
            {GroupName{"mid", 1}},
            s("abc")};
  PyValue match = py_match_new(std::move(m));
  EXPECT_EQ(shown(py_getitem(match, i(0))), "'abc'");
  EXPECT_EQ(shown(py_getitem(match, s("mid"))), "'b'");
  EXPECT_EQ(shown(py_getitem(match, i(2))), "None");
  EXPECT_EQ(shown(py_getitem(match, i(3))), "Index");
  EXPECT_EQ(shown(py_getitem(match, i(-1))), "Index");
  EXPECT_EQ(shown(py_getitem(match, s("nope"))), "Index");
}

TEST(GetSlice, Table) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Row {
    PyValue seq;
    // An empty SliceBound {} stands for an omitted bound, so its default depends on the step's
    // sign.
    SliceBound start, stop, step;
    const char* expected;
  };
  PyValue list = py_list_new({i(1), i(2), i(3)});
  // Out-of-range bounds are clamped, not rejected. A step of kMax from the start takes only [1],
  // and kMin from the end takes only [3]. Start -1 with step -2 visits indexes 2 and 0, giving [3,
  // 1]. Slicing a dict yields a list of its keys, and slicing a set yields a list.
  const Row rows[] = {
      {py_tuple_new({i(1), i(2), i(3)}), {}, {}, -1, "(3, 2, 1)"},
      {s("abcdef"), 1, 5, 2, "'bd'"},
      {list, 5, {}, {}, "[]"},
      {list, -10, 2, {}, "[1, 2]"},
      {s("abc"), {}, {}, 0, "Value(\"slice step cannot be zero\")"},
      {i(5), {}, {}, 0, "Type(\"object is not iterable\")"},  // the kind is checked first
      {py_list_new({i(0), i(1), i(2), i(3), i(4), i(5)}), 5, -100, -1, "[5, 4, 3, 2, 1, 0]"},
      {s("h\xC3\xA9llo"), 1, 3, {}, "'\xC3\xA9l'"},
      {s("abc"), {}, {}, -1, "'cba'"},
      {list, {}, {}, kMax, "[1]"},
      {list, {}, {}, kMin, "[3]"},
      {list, kMax, kMin, -1, "[3, 2, 1]"},
      {list, kMin, kMax, 1, "[1, 2, 3]"},
      {list, -1, {}, -2, "[3, 1]"},
      {list, 1, 1, {}, "[]"},
      {py_dict_new({{s("a"), i(1)}, {s("b"), i(2)}}), {}, {}, {}, "['a', 'b']"},
      {py_set_new({i(3), i(1)}), 1, {}, {}, "[1]"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(shown(py_getslice(row.seq, row.start, row.stop, row.step)), row.expected) << repr(row.seq);
  }
}

TEST(SetItem, ListsAndDicts) {
  PyValue list = py_list_new({i(1), i(2)});
  EXPECT_FALSE(py_setitem(list, i(-1), s("x")).is_error());
  EXPECT_EQ(repr(list), "[1, 'x']");
  // A failed assignment leaves the list as it was, which the repr check after the type error
  // confirms.
  EXPECT_EQ(py_setitem(list, i(2), i(5)).error(), PyError::index());
  EXPECT_EQ(py_setitem(list, s("0"), i(5)).error(), PyError::type("an integer is required"));
  EXPECT_EQ(repr(list), "[1, 'x']");

  // An equal key keeps the stored key and its position; a new key goes last.
  PyValue dict = py_dict_new({{i(1), s("a")}, {i(2), s("b")}});
  EXPECT_FALSE(py_setitem(dict, PyValue::from_float(1.0), s("z")).is_error());
  EXPECT_FALSE(py_setitem(dict, s("k"), i(0)).is_error());
  EXPECT_EQ(repr(dict), "{1: 'z', 2: 'b', 'k': 0}");

  // Tuples and strings reject assignment with the same type error as each other.
  EXPECT_EQ(py_setitem(py_tuple_new({i(1), i(2)}), i(0), i(5)).error(),
            PyError::type("object does not support item assignment"));
  EXPECT_EQ(py_setitem(s("ab"), i(0), s("x")).error(), PyError::type("object does not support item assignment"));
}

}  // namespace
}  // namespace merido
