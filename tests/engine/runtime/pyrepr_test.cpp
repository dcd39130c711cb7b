/*
 * Checks how runtime values become text: the repr and str of scalars, strings, containers,
 * fractions, complex numbers, huge integers, functions, mpf floats, compiled patterns and symbols,
 * plus match objects, containers that hold themselves, and two small helpers. Each table row pairs
 * a value with its expected repr and, unless null, its expected str, and one loop checks both.
 */
#include "engine/runtime/pyrepr.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>

#include "engine/runtime/pympf.hpp"
#include "engine/runtime/pyre.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue s(std::string_view t) { return py_str_new(t); }

TEST(Repr, Table) {
  mpz_class big20000;
  // 2 to the power 19999 needs 20000 bits, which is large enough that repr prints a size
  // placeholder instead of the digits.
  mpz_ui_pow_ui(big20000.get_mpz_t(), 2, 19999);  // 20000 bits
  mpfr_t m;
  // The mpfr value has 64 bits of precision and is cleared only after the loop, once every row
  // that used it has been checked.
  mpfr_init2(m, 64);
  mpfr_set_d(m, 1.5, MPFR_RNDN);
  auto pattern = make_ref<PyPattern>();
  // The C++ literal holds a\d+ with one backslash; the expected repr shows it doubled, as the
  // quoted pattern text.
  pattern->text = "a\\d+";
  struct Row {
    PyValue v;
    const char* repr_text;
    const char* str_text;
  };
  // Strings use single quotes unless they hold a single quote and no double quote; with both, the
  // single quote is escaped. The nine-byte row passes an explicit length because it contains a
  // NUL. A complex number with real part +0.0 prints only the imaginary part, but -0.0 keeps the
  // parenthesised form.
  const Row rows[] = {
      {PyValue::none(), "None", "None"},
      {PyValue::from_bool(false), "False", "False"},
      {i(-42), "-42", "-42"},
      {PyValue::from_float(1e16), "1e+16", "1e+16"},
      {PyValue::from_float(2.0), "2.0", "2.0"},
      {s("it's"), "\"it's\"", "it's"},
      {s("say \"hi\""), "'say \"hi\"'", "say \"hi\""},
      {s("both ' and \""), "'both \\' and \"'", "both ' and \""},
      {s(std::string_view("\t\n\0\xC3\xA9\r\\\x0c\x7f", 9)), "'\\t\\n\\x00\xC3\xA9\\r\\\\\\x0c\\x7f'", nullptr},
      {py_list_new({}), "[]", "[]"},
      {py_tuple_new({}), "()", "()"},
      {py_dict_new({}), "{}", "{}"},
      {py_set_new({}), "set()", "set()"},
      {py_tuple_new({i(1)}), "(1,)", "(1,)"},
      {py_tuple_new({i(1), i(2)}), "(1, 2)", "(1, 2)"},
      {py_dict_new({{s("a"), PyValue::from_float(1.0)}}), "{'a': 1.0}", "{'a': 1.0}"},
      {py_list_new({s("x"), PyValue::none()}), "['x', None]", "['x', None]"},
      {py_set_new({i(3), i(1)}), "{3, 1}", "{3, 1}"},
      {py_fraction_new(mpq_class(3, 4)), "Fraction(3, 4)", "3/4"},
      {py_fraction_new(mpq_class(3)), "Fraction(3, 1)", "3"},
      {py_fraction_new(mpq_class(-1, 2)), "Fraction(-1, 2)", "-1/2"},
      {PyValue::from_complex(0.0, 2.0), "2j", "2j"},
      {PyValue::from_complex(0.0, -2.0), "-2j", "-2j"},
      {PyValue::from_complex(-0.0, 2.0), "(-0+2j)", "(-0+2j)"},
      {PyValue::from_complex(1.0, -2.0), "(1-2j)", "(1-2j)"},
      {PyValue::from_complex(1.5, 0.0), "(1.5+0j)", "(1.5+0j)"},
      {PyValue::from_complex(NAN, 0.0), "(nan+0j)", "(nan+0j)"},
      {PyValue::from_complex(0.0, INFINITY), "infj", "infj"},
      {PyValue::from_complex(1.0, NAN), "(1+nanj)", "(1+nanj)"},
      {py_int_from_big(big20000), "<int of 20000 bits>", "<int of 20000 bits>"},
      {py_function_new([](std::span<const PyValue>) -> PyResult { return PyValue(); }), "<function>", "<function>"},
      {py_mpf_new(m, 64), "mpf('1.5')", "mpf('1.5')"},
      {py_pattern_new(pattern), "re.compile('a\\\\d+')", "re.compile('a\\\\d+')"},
      {py_from_sym(SymExpr::symbol("x")), "x", "x"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(repr(row.v), row.repr_text) << row.repr_text;
    // A null str_text skips the str check, as in the control-character row.
    if (row.str_text) {
      EXPECT_EQ(py_to_str(row.v), row.str_text) << row.repr_text;
    }
  }
  mpfr_clear(m);
}

TEST(Repr, MatchShowsCharacterSpans) {
  // The text "é-ab" with the match "ab" at bytes 3..5, characters 2..4.
  PyMatch match{{GroupSpan{true, 3, 5}}, {}, s("\xC3\xA9-ab")};
  EXPECT_EQ(repr(py_match_new(std::move(match))), "<re.Match object; span=(2, 4), match='ab'>");
}

TEST(Repr, SelfContainingContainers) {
  PyValue list = py_list_new({i(1)});
  // Appending the list to itself makes a cycle; repr prints [...] where it meets the list again
  // inside itself.
  list.list_items().push_back(list);
  EXPECT_EQ(repr(list), "[1, [...]]");
  PyValue dict = py_dict_new({});
  dict.dict_pairs().push_back({s("me"), dict});
  EXPECT_EQ(repr(dict), "{'me': {...}}");
  // The same list twice, not nested in itself, is written in full.
  PyValue inner = py_list_new({i(2)});
  EXPECT_EQ(repr(py_list_new({inner, inner})), "[[2], [2]]");
  // Emptying both containers removes the references each one holds to itself before the test ends.
  list.list_items().clear();
  dict.dict_pairs().clear();
}

TEST(Repr, Helpers) {
  const PyValue values[] = {i(1), s("a")};
  EXPECT_EQ(py_repr_each(values), (std::vector<std::string>{"1", "'a'"}));
  EXPECT_EQ(py_str_text(s("abc")), "abc");
  // py_str_text returns an empty string for a value that is not a str.
  EXPECT_EQ(py_str_text(i(3)), "");
}

}  // namespace
}  // namespace merido
