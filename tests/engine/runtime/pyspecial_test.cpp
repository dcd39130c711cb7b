/*
 * Checks py_call_special_method, the dispatch of method calls on pattern, match, symbolic
 * expression and polynomial values. Each Row names a receiver, a method, positional arguments and
 * the expected outcome, and run_rows calls each one with no keyword arguments. outcome turns a
 * value into its repr and an error into "!" plus its debug text, so error expectations read like
 * !Type("...").
 */
#include "engine/runtime/pyspecial.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/runtime/pycmp.hpp"
#include "engine/runtime/pyre.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

PyValue i(std::int64_t n) { return PyValue::from_int(n); }
PyValue f(double d) { return PyValue::from_float(d); }
PyValue s(std::string_view t) { return py_str_new(t); }

// A result as its repr, an error as "!" and its debug text.
std::string outcome(const PyResult& r) {
  // The "!" prefix keeps an error's text from matching the repr of a real value.
  if (r.is_error()) return "!" + py_error_debug_text(r.error());
  return repr(r.value());
}

PyValue sym(SymExpr e) { return py_from_sym(std::move(e)); }
SymExpr x() { return SymExpr::symbol("x"); }

struct Row {
  PyValue receiver;
  std::string_view method;
  std::vector<PyValue> args;
  std::string expected;
};

void run_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // Every row is called with an empty keyword set, so only positional handling is tested here.
    const std::string got = outcome(py_call_special_method(row.receiver, row.method, row.args, PyKwargs()));
    EXPECT_EQ(got, row.expected) << row.method << " on " << repr(row.receiver);
  }
}

TEST(PatternMethods, ArgumentsAndModes) {
  // release_value is used directly because the pattern "a+" is expected to compile.
  const PyValue p = py_pattern_new(re_compile("a+").release_value());
  // 2 to the power 70 does not fit in 64 bits, which makes the position argument hit the
  // Unsupported error.
  const PyValue big = py_int_from_big(mpz_class(1) << 70);
  // The second argument is a start position, and match anchors there: in "xaay", match from 1
  // finds "aa" at (1, 3). True counts as the integer 1. A split count of 0 means no limit, while 1
  // splits once: "baaca" gives ['b', 'ca']. findall from 2 on "aa a" sees only the last 'a'.
  run_rows({
      {p, "search", {s("xaay")}, "<re.Match object; span=(1, 3), match='aa'>"},
      {p, "match", {s("xaay")}, "None"},
      {p, "match", {s("xaay"), i(1)}, "<re.Match object; span=(1, 3), match='aa'>"},
      {p, "match", {s("xaay"), PyValue::from_bool(true)}, "<re.Match object; span=(1, 3), match='aa'>"},
      // Arguments past pos are ignored: there is no end position.
      {p, "search", {s("aa"), i(0), i(1)}, "<re.Match object; span=(0, 2), match='aa'>"},
      {p, "search", {}, "!Type(\"search()\")"},
      {p, "findall", {}, "!Type(\"findall()\")"},
      {p, "search", {i(5)}, "!Type(\"a str is required\")"},
      {p, "search", {s("a"), f(1.5)}, "!Type(\"an integer is required\")"},
      {p, "search", {s("a"), PyValue()}, "!Type(\"an integer is required\")"},
      {p, "search", {s("a"), big}, "!Unsupported(\"an integer beyond 64 bits\")"},
      {p, "fullmatch", {s("aa")}, "!Unsupported(\"re.fullmatch\")"},
      {p, "sub", {s("-"), s("xaay")}, "'x-y'"},
      {p, "sub", {s("-")}, "!Type(\"sub()\")"},
      {p, "sub", {s("-"), i(5)}, "!Type(\"a str is required\")"},
      // The count is ignored: every run is replaced.
      {p, "sub", {s("-"), s("aa a"), i(1)}, "'- -'"},
      {p, "split", {s("baac"), i(0)}, "['b', 'c']"},
      {p, "split", {s("baac")}, "['b', 'c']"},
      {p, "split", {s("baaca"), i(1)}, "['b', 'ca']"},
      {p, "findall", {s("aa a")}, "['aa', 'a']"},
      {p, "findall", {s("aa a"), i(2)}, "['a']"},
  });
}

TEST(MatchMethods, GoToTheMatchObject) {
  const PyValue p = py_pattern_new(re_compile("(a)(b)?").release_value());
  const PyValue args[] = {s("xa")};
  // Searching "xa" with (a)(b)? matches only "a", so group 2 takes no part and shows as None in
  // groups.
  const PyValue m = py_call_special_method(p, "search", args, PyKwargs()).release_value();
  run_rows({
      {m, "span", {}, "(1, 2)"},
      {m, "groups", {}, "('a', None)"},
      {m, "group", {i(1)}, "'a'"},
      {m, "expand", {s("x")}, "!Unsupported(\"Match.expand\")"},
  });
}

TEST(ExpressionMethods, HasSubsAndTheRest) {
  // e is the expression x + 1.
  const PyValue e = sym(sym_sum({x(), SymExpr::integer(1)}));
  const PyValue sx = sym(x());
  const PyValue sy = sym(SymExpr::symbol("y"));
  const PyValue pairs = py_dict_new({{s("x"), i(2)}});
  const PyValue bad_key = py_dict_new({{i(1), i(2)}});
  const PyValue bad_value = py_dict_new({{s("x"), s("two")}});
  // has is true if any argument occurs in e, is false with no arguments, and treats the string "x"
  // as not matching. subs accepts a name string, a symbol or a dict of pairs, and ignores a third
  // argument. Substituting the absent y leaves e unchanged, so the expected text is repr(e).
  run_rows({
      {e, "has", {sx}, "True"},
      {e, "has", {sy}, "False"},
      {e, "has", {s("x")}, "False"},
      {e, "has", {}, "False"},
      {e, "has", {sy, sx}, "True"},
      {e, "has", {sym(SymExpr::integer(1))}, "True"},
      {e, "subs", {}, "!Type(\".subs() missing an argument\")"},
      {e, "subs", {i(2)}, "!Type(\"subs() arguments\")"},
      {e, "subs", {i(2), i(3)}, "!Type(\"a variable is expected\")"},
      {e, "subs", {s("x"), i(2)}, "3"},
      {e, "subs", {sx, i(2), i(9)}, "3"},
      {e, "subs", {pairs}, "3"},
      {e, "subs", {bad_key}, "!Type(\"a variable is expected\")"},
      {e, "subs", {bad_value}, "!Type(\"cannot use str as an expression\")"},
      {e, "subs", {s("x"), PyValue()}, "!Type(\"cannot use NoneType as an expression\")"},
      {e, "subs", {s("y"), i(2)}, repr(e)},
      {e, "factor", {}, "!Unsupported(\"expression method .factor\")"},
  });
  // as_expr and expand on x + 1 are compared by value equality, not by their text.
  EXPECT_TRUE(py_eq(py_call_special_method(e, "as_expr", {}, PyKwargs()).value(), e));
  EXPECT_TRUE(py_eq(py_call_special_method(e, "expand", {}, PyKwargs()).value(), e));
}

TEST(ExpressionMethods, DiffEvalfAndExpandGoToTheSymbolicLayer) {
  // evalf ignores its argument.
  const PyValue e = sym(x());
  // The result for the free symbol x is expected to match py_sympy_call("N") exactly, which shows
  // the argument 50 has no effect.
  const PyResult by_evalf = py_call_special_method(e, "evalf", std::vector<PyValue>{i(50)}, PyKwargs());
  const PyValue e_arg[] = {e};
  EXPECT_EQ(outcome(by_evalf), "nan");
  EXPECT_EQ(outcome(by_evalf), outcome(py_sympy_call("N", e_arg)));
  const PyValue diff_args[] = {e, e};
  // diff with x as the explicit variable gives 1, the same as the module-level diff(x, x).
  EXPECT_EQ(outcome(py_call_special_method(e, "diff", std::vector<PyValue>{e}, PyKwargs())), "1");
  EXPECT_EQ(outcome(py_sympy_call("diff", diff_args)), "1");
  const PyValue square = sym(sym_pow(sym_sum({x(), SymExpr::integer(1)}), SymExpr::integer(2)));
  EXPECT_EQ(outcome(py_call_special_method(square, "expand", {}, PyKwargs())), "x**2 + 2*x + 1");
}

TEST(PolyMethods, DegreeEvalAndTheRest) {
  // Coefficients are listed from the constant term up: {1, 2} in t is 2t + 1, whose monic form is
  // t + 1/2. An empty list is the zero polynomial, whose degree is -inf. For q = x**2 + 1, eval at
  // 0.5 gives 0.25 + 1 = 1.25, and True is treated as 1, giving 2.
  const PyValue q = py_from_poly(Poly{"x", {1, 0, 1}, std::nullopt});
  const PyValue zero = py_from_poly(Poly{"x", {}, std::nullopt});
  const PyValue half = py_from_poly(Poly{"t", {1, 2}, std::nullopt});
  run_rows({
      {q, "degree", {}, "2"},
      {zero, "degree", {}, "-inf"},
      {q, "eval", {i(2)}, "5"},
      {q, "eval", {PyValue::from_bool(true)}, "2"},
      {q, "eval", {f(2.0)}, "5.0"},
      {q, "eval", {f(0.5)}, "1.25"},
      {zero, "eval", {f(3.0)}, "0.0"},
      {zero, "eval", {i(3)}, "0"},
      {q, "eval", {}, "!Type(\"eval() needs a point\")"},
      {q, "eval", {s("a")}, "!Type(\"a number is required\")"},
      {q, "roots", {}, "!Unsupported(\"polynomial method .roots\")"},
      {half, "monic", {}, "Poly(t + 1/2, t, domain='QQ')"},
      {q, "diff", {}, "Poly(2*x, x, domain='QQ')"},
      {q, "as_expr", {}, "x**2 + 1"},
      {zero, "monic", {}, "Poly(0, x, domain='QQ')"},
      {zero, "diff", {}, "Poly(0, x, domain='QQ')"},
      {zero, "as_expr", {}, "0"},
  });
  // An exact point gives an exact number as an Expr; a float point a float.
  const std::vector<PyValue> two = {i(2)};
  EXPECT_TRUE(py_call_special_method(q, "eval", two, PyKwargs()).value().is_sym());
  const std::vector<PyValue> two_f = {f(2.0)};
  EXPECT_TRUE(py_call_special_method(q, "eval", two_f, PyKwargs()).value().is_float());
  EXPECT_TRUE(py_call_special_method(q, "as_expr", {}, PyKwargs()).value().is_sym());
}

TEST(PolyMethods, IrrationalCoefficientsAnswerDegreeAndAsExprOnly) {
  // With the rational list empty, the third field holds symbolic coefficients, again from the
  // constant up: pi + 0*x + 3*x**2.
  Poly p{"x", {}, std::vector<SymExpr>{SymExpr::pi(), SymExpr::integer(0), SymExpr::integer(3)}};
  const PyValue q = py_from_poly(std::move(p));
  run_rows({
      {q, "degree", {}, "2"},
      {q, "as_expr", {}, "3*x**2 + pi"},
      {q, "eval", {i(1)}, "!Unsupported(\"method .eval of a polynomial with irrational coefficients\")"},
  });
}

}  // namespace
}  // namespace merido
