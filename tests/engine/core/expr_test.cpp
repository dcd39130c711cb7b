#include "engine/core/expr.hpp"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/runtime/pymath.hpp"

namespace merido {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps = 2.220446049250313e-16;
constexpr double kPi = std::numbers::pi;

// `x` through a volatile, so that the platform function it is passed to runs
// at run time, as the code under test does, rather than being folded by the
// compiler with a different rounding.
double V(double x) {
  volatile double v = x;
  return v;
}

std::string show(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

std::string show(ComplexValue z) { return "(" + show(z.re) + ", " + show(z.im) + ")"; }
std::string show(const ValueWithBound& v) {
  return "(" + show(v.re) + ", " + show(v.im) + ") +- " + show(v.bound);
}

Result<FormulaExpr, ErrorText> read_text(const std::string& text) {
  Result<JsonValue, ErrorText> json = json_parse(text);
  if (json.is_error()) return ErrorText{"json: " + json.error().text};
  return read_formula_expr(json.value());
}

// A node that must read; a failure shows the text and the error.
FormulaExpr node(const std::string& text) {
  Result<FormulaExpr, ErrorText> r = read_text(text);
  if (r.is_error()) {
    ADD_FAILURE() << text << " -> " << r.error().text;
    return FormulaExpr{FormulaExpr::Number{kNan}};
  }
  return r.release_value();
}

// The outcome of an evaluation as one comparable text: the error, or the value.
template <class T>
std::string outcome(const Result<T, ErrorText>& r) {
  if (r.is_error()) return "error: " + r.error().text;
  return show(r.value());
}

ComplexValue eval(const std::string& text, const FormulaBindings& bindings = {}) {
  Result<ComplexValue, ErrorText> r = eval_formula_expr(node(text), bindings);
  if (r.is_error()) {
    ADD_FAILURE() << text << " -> " << r.error().text;
    return {kNan, kNan};
  }
  return r.value();
}

// Equal as doubles, or both NaN; a zero's sign is compared too.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Within `rel` of `expected`, relative to max(1, |expected|); infinities and
// NaNs must match exactly.
bool near(double got, double expected, double rel) {
  if (!std::isfinite(expected)) return same(got, expected);
  return std::fabs(got - expected) <= rel * std::max(1.0, std::fabs(expected));
}

// ---------------------------------------------------------------------------
// Reading

TEST(FormulaRead, ErrorsTable) {
  struct Row {
    const char* json;
    const char* error;
  };
  const Row rows[] = {
      {R"([])", "an expression node must be an object"},
      {R"(1)", "an expression node must be an object"},
      {R"("n")", "an expression node must be an object"},
      // "n" decides whatever it holds.
      {R"({"n": "2"})", "bad number"},
      {R"({"n": 1e400})", "bad number"},
      {R"({"n": -1e400})", "bad number"},
      {R"({"n": null, "s": "x"})", "bad number"},
      {R"({"n": [1]})", "bad number"},
      {R"({"k": "tau"})", "unknown constant tau"},
      {R"({"k": "PI"})", "unknown constant PI"},
      {R"({"k": ""})", "unknown constant "},
      {R"({"c": 1})", "bad complex"},
      {R"({"c": {"re": 1}})", "bad complex"},
      {R"({"c": [2]})", "bad complex"},
      {R"({"q": [1]})", "bad quotient"},
      {R"({"q": []})", "bad quotient"},
      {R"({"s": 1})", "bad symbol"},
      {R"({"s": null})", "bad symbol"},
      {R"({"+": {}})", "bad list"},
      {R"({"*": 1})", "bad list"},
      {R"({"^": "x"})", "bad list"},
      {R"({"^": []})", "bad power"},
      {R"({"^": [{"n": 2}]})", "bad power"},
      // The elements are read before the count is judged.
      {R"({"^": [{"s": 1}]})", "bad symbol"},
      {R"({"^": [{"n": 2}, 3]})", "an expression node must be an object"},
      {R"({"^": [{"k": "x"}, {"n": 2}, {"n": 3}]})", "unknown constant x"},
      // The first failing element ends the list.
      {R"({"+": [{"n": 1}, {"s": 1}, {"k": "x"}]})", "bad symbol"},
      {R"({"*": [{"n": 1}, {"+": [{"k": "x"}]}, {"s": 1}]})", "unknown constant x"},
      // Passed-over keys and missing keys.
      {R"({})", "unknown expression node"},
      {R"({"k": 1})", "unknown expression node"},
      {R"({"q": 1})", "unknown expression node"},
      {R"({"q": {"a": 1}, "x": 2})", "unknown expression node"},
      {R"({"f": "sin"})", "unknown expression node"},
      {R"({"a": [{"n": 1}]})", "unknown expression node"},
      // Functions: the name is checked before the arguments.
      {R"({"f": "sec", "a": [{"n": 1}]})", "unsupported function sec"},
      {R"({"f": "SIN", "a": [{"n": 1}]})", "unsupported function SIN"},
      {R"({"f": "sec", "a": 5})", "unsupported function sec"},
      {R"({"f": "sec", "a": [{"s": 1}]})", "unsupported function sec"},
      {R"({"f": 3, "a": [{"n": 1}]})", "unsupported function "},
      {R"({"f": null, "a": [{"n": 1}]})", "unsupported function "},
      {R"({"f": "sin", "a": 5})", "bad list"},
      {R"({"f": "sin", "a": [5]})", "an expression node must be an object"},
      {R"({"f": "sin", "a": [{"n": 1}, {"s": 2}]})", "bad symbol"},
      {R"({"f": "sin", "a": []})", "function sin has no argument"},
      {R"({"f": "Abs", "a": []})", "function Abs has no argument"},
      // LambertW: the count, then the branch, then the arguments.
      {R"({"f": "LambertW", "a": []})", "bad LambertW arguments"},
      {R"({"f": "LambertW", "a": 5})", "bad LambertW arguments"},
      {R"({"f": "LambertW", "a": {"n": 1}})", "bad LambertW arguments"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 0}, {"n": 0}]})", "bad LambertW arguments"},
      {R"({"f": "LambertW", "a": [{"n": 1}, 0]})", "bad LambertW branch"},
      {R"({"f": "LambertW", "a": [{"n": 1}, [0]]})", "bad LambertW branch"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"k": "e"}]})", "bad LambertW branch"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": "-1"}]})", "bad LambertW branch"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": null}]})", "bad LambertW branch"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 1e400}]})", "bad LambertW branch"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 2}]})", "unsupported LambertW branch 2"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 1}]})", "unsupported LambertW branch 1"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 0.5}]})", "unsupported LambertW branch 0.5"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": -2.0}]})", "unsupported LambertW branch -2"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": -1.5}]})", "unsupported LambertW branch -1.5"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 1e20}]})",
       "unsupported LambertW branch 100000000000000000000"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 2.5e-7}]})", "unsupported LambertW branch 0.00000025"},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 123.456}]})", "unsupported LambertW branch 123.456"},
      {R"({"f": "LambertW", "a": [{"s": 1}, {"n": 2}]})", "unsupported LambertW branch 2"},
      {R"({"f": "LambertW", "a": [{"s": 1}, {"n": -1}]})", "bad symbol"},
      {R"({"f": "LambertW", "a": [{"s": 1}]})", "bad symbol"},
      // A valid branch element is still read as a node.
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 0, "x": 1}]})", ""},
  };
  for (const Row& row : rows) {
    Result<FormulaExpr, ErrorText> r = read_text(row.json);
    const std::string got = r.is_error() ? r.error().text : "";
    EXPECT_EQ(got, row.error) << row.json;
  }
}

TEST(FormulaRead, Leaves) {
  struct Row {
    const char* json;
    double re;
    double im;
  };
  const Row rows[] = {
      {R"({"n": 2.5})", 2.5, 0},
      {R"({"n": -0.0})", -0.0, 0},
      {R"({"n": 1, "s": "x"})", 1, 0},
      {R"({"n": 0.1})", 0.1, 0},
      {R"({"n": 2.2250738585072011e-308})", 2.2250738585072011e-308, 0},
      {R"({"k": "pi"})", 3.141592653589793, 0},
      {R"({"k": "e"})", 2.718281828459045, 0},
      {R"({"k": "pi", "n": 3})", 3, 0},
      {R"({"q": [1, 3]})", 0.3333333333333333, 0},
      {R"({"q": [-1, 3], "c": [5, 5]})", -1.0 / 3.0, 0},
      {R"({"q": [1, "x"]})", 1, 0},
      {R"({"q": [null, 4, 7]})", 0, 0},
      {R"({"q": [1e400, 1e400]})", 0, 0},
      {R"({"q": [6, {"n": 2}]})", 6, 0},
      {R"({"c": [2, 3, 4]})", 2, 3},
      {R"({"c": ["a", -3]})", 0, -3},
      {R"({"c": [1, 1e400]})", 1, 0},
      {R"({"k": 1, "c": [1, 2]})", 1, 2},
  };
  for (const Row& row : rows) {
    const ComplexValue v = eval(row.json);
    EXPECT_TRUE(same(v.re, row.re) && same(v.im, row.im)) << row.json << " -> " << show(v);
  }

  // The node kinds themselves.
  const FormulaExpr pi = node(R"({"k": "pi"})");
  ASSERT_NE(std::get_if<FormulaExpr::Number>(&pi.node), nullptr);
  const FormulaExpr q = node(R"({"q": [1, "x"]})");
  const auto* quotient = std::get_if<FormulaExpr::Quotient>(&q.node);
  ASSERT_NE(quotient, nullptr);
  EXPECT_EQ(quotient->numerator, 1.0);
  EXPECT_EQ(quotient->denominator, 1.0);
  const FormulaExpr sym = node(R"({"k": 1, "s": "x"})");
  const auto* symbol = std::get_if<FormulaExpr::Symbol>(&sym.node);
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->name, "x");
}

TEST(FormulaRead, CompoundNodes) {
  const FormulaExpr power = node(R"({"^": [{"n": 9}, {"n": 2}, {"n": 3}]})");
  const auto* p = std::get_if<FormulaExpr::Power>(&power.node);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::get<FormulaExpr::Number>(p->base().node).value, 2.0);
  EXPECT_EQ(std::get<FormulaExpr::Number>(p->exponent().node).value, 3.0);
  EXPECT_TRUE(same(eval(R"({"^": [{"n": 9}, {"n": 2}, {"n": 3}]})").re, 8.0));

  const FormulaExpr empty_sum = node(R"({"+": []})");
  ASSERT_NE(std::get_if<FormulaExpr::Sum>(&empty_sum.node), nullptr);
  EXPECT_TRUE(std::get<FormulaExpr::Sum>(empty_sum.node).terms.empty());

  struct Row {
    const char* json;
    FormulaFunction function;
    std::size_t arguments;
  };
  const Row functions[] = {
      {R"({"f": "sin", "a": [{"n": 1}]})", FormulaFunction::Sin, 1},
      {R"({"f": "tanh", "a": [{"n": 1}, {"s": "unused"}]})", FormulaFunction::Tanh, 2},
      {R"({"f": "LambertW", "a": [{"n": 1}]})", FormulaFunction::LambertW0, 1},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": 0}]})", FormulaFunction::LambertW0, 2},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": -0.0}]})", FormulaFunction::LambertW0, 2},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": -1}]})", FormulaFunction::LambertWm1, 2},
      {R"({"f": "LambertW", "a": [{"n": 1}, {"n": -1.0e0}]})", FormulaFunction::LambertWm1, 2},
  };
  for (const Row& row : functions) {
    const FormulaExpr e = node(row.json);
    const auto* fn = std::get_if<FormulaExpr::Function>(&e.node);
    ASSERT_NE(fn, nullptr) << row.json;
    EXPECT_EQ(fn->function, row.function) << row.json;
    EXPECT_EQ(fn->arguments.size(), row.arguments) << row.json;
  }
  // Every name reads as its function.
  const char* names[] = {"sin", "cos", "tan", "asin", "acos", "atan", "exp", "expm1",
                         "log", "log1p", "Abs", "sinh", "cosh", "tanh", "LambertW"};
  for (int i = 0; i < 15; ++i) {
    const FormulaExpr e = node(std::string(R"({"f": ")") + names[i] + R"(", "a": [{"n": 0.5}]})");
    const auto* fn = std::get_if<FormulaExpr::Function>(&e.node);
    ASSERT_NE(fn, nullptr) << names[i];
    EXPECT_EQ(static_cast<int>(fn->function), i) << names[i];
    EXPECT_EQ(formula_function_name(fn->function), names[i]);
  }
  EXPECT_EQ(formula_function_name(FormulaFunction::LambertWm1), "LambertW");
}

TEST(FormulaRead, CopyIsDeep) {
  FormulaExpr original = node(R"({"^": [{"+": [{"n": 1}, {"s": "x"}]}, {"n": 2}]})");
  FormulaExpr copy = original;
  auto& copy_power = std::get<FormulaExpr::Power>(copy.node);
  std::get<FormulaExpr::Sum>(copy_power.base().node).terms[0] = FormulaExpr{FormulaExpr::Number{5}};
  copy_power.exponent() = FormulaExpr{FormulaExpr::Number{3}};
  const FormulaBindings x{{"x", 1.0}};
  EXPECT_EQ(eval_formula_expr(original, x).value().re, 4.0);   // (1 + 1)^2
  EXPECT_EQ(eval_formula_expr(copy, x).value().re, 216.0);     // (5 + 1)^3

  // A moved power still has children, and assigning a power from its own
  // child is safe.
  FormulaExpr moved = std::move(original);
  EXPECT_EQ(eval_formula_expr(moved, x).value().re, 4.0);
  (void)eval_formula_expr(original, x);  // moved from: some value, no crash
  FormulaExpr nested = node(R"({"^": [{"n": 3}, {"^": [{"n": 2}, {"n": 2}]}]})");
  auto& nested_power = std::get<FormulaExpr::Power>(nested.node);
  nested_power = std::get<FormulaExpr::Power>(nested_power.exponent().node);
  EXPECT_EQ(eval_formula_expr(nested, x).value().re, 4.0);
}

// The JSON reader admits 512 levels; trees that deep read, evaluate, copy and
// free without exhausting the stack.
TEST(FormulaRead, DeepTrees) {
  struct Shape {
    const char* open;
    const char* close;
  };
  const Shape shapes[] = {
      {R"({"+": [)", "]}"},
      {R"({"*": [{"n": 1}, )", "]}"},
      {R"({"f": "sin", "a": [)", "]}"},
      {R"({"f": "exp", "a": [)", "]}"},
      {R"({"^": [)", R"(, {"n": 1}]})"},
  };
  for (const Shape& shape : shapes) {
    // Each wrapper is two JSON levels; the innermost node is one more.
    std::string text;
    const int wrappers = 255;
    for (int i = 0; i < wrappers; ++i) text += shape.open;
    text += R"({"n": 0.5})";
    for (int i = 0; i < wrappers; ++i) text += shape.close;
    Result<JsonValue, ErrorText> json = json_parse(text);
    ASSERT_TRUE(json.has_value()) << shape.open << " " << json.error().text;
    Result<FormulaExpr, ErrorText> expr = read_formula_expr(json.value());
    ASSERT_TRUE(expr.has_value()) << shape.open;
    const FormulaExpr copy = expr.value();
    EXPECT_TRUE(eval_formula_expr(copy, {}).has_value()) << shape.open;
    EXPECT_TRUE(eval_formula_with_bound(copy, {}).has_value()) << shape.open;
    (void)log10_magnitude(copy, {});
  }
}

// ---------------------------------------------------------------------------
// Complex evaluation

TEST(FormulaEval, SymbolsSumsProducts) {
  const FormulaBindings b{{"x", 3.0}, {"y", -0.5}, {"long name", 7.0}};
  EXPECT_EQ(show(eval(R"({"s": "x"})", b)), "(3, 0)");
  EXPECT_EQ(show(eval(R"({"s": "long name"})", b)), "(7, 0)");
  EXPECT_EQ(show(eval(R"({"+": []})", b)), "(0, 0)");
  EXPECT_EQ(show(eval(R"({"*": []})", b)), "(1, 0)");
  EXPECT_EQ(show(eval(R"({"+": [{"n": 1}, {"c": [0, 2]}, {"s": "x"}]})", b)), "(4, 2)");
  EXPECT_EQ(show(eval(R"({"*": [{"s": "x"}, {"s": "y"}]})", b)), "(-1.5, 0)");
  // (1 + 2i)(3 + 4i) = -5 + 10i.
  EXPECT_EQ(show(eval(R"({"*": [{"c": [1, 2]}, {"c": [3, 4]}]})", b)), "(-5, 10)");
  // All-real factors multiply as reals: an infinite product keeps imaginary
  // part 0 where the complex formula would give inf·0 = NaN.
  EXPECT_EQ(show(eval(R"({"*": [{"n": 1e308}, {"n": 10}, {"c": [2, 0]}]})", b)), "(inf, 0)");
  // Once a factor is complex the full product is used: (inf + 0i)·i.
  const ComplexValue mixed = eval(R"({"*": [{"n": 1e308}, {"n": 10}, {"c": [0, 1]}]})", b);
  EXPECT_TRUE(std::isnan(mixed.re) && mixed.im == kInf) << show(mixed);

  // Errors: the first failing child, left to right.
  struct Row {
    const char* json;
    const char* error;
  };
  const Row errors[] = {
      {R"({"s": "z"})", "no value for z"},
      {R"({"s": "X"})", "no value for X"},
      {R"({"s": ""})", "no value for "},
      {R"({"+": [{"s": "x"}, {"s": "a"}, {"s": "b"}]})", "no value for a"},
      {R"({"*": [{"s": "b"}, {"s": "a"}]})", "no value for b"},
      {R"({"^": [{"s": "a"}, {"s": "b"}]})", "no value for a"},
      {R"({"^": [{"s": "x"}, {"s": "b"}]})", "no value for b"},
      {R"({"^": [{"s": "a"}, {"q": [1, 3]}]})", "no value for a"},
      {R"({"f": "log", "a": [{"^": [{"s": "a"}, {"s": "b"}]}]})", "no value for a"},
      {R"({"f": "sin", "a": [{"s": "a"}]})", "no value for a"},
  };
  for (const Row& row : errors) {
    EXPECT_EQ(outcome(eval_formula_expr(node(row.json), b)), std::string("error: ") + row.error)
        << row.json;
  }
  // Arguments beyond the first are not evaluated.
  EXPECT_EQ(show(eval(R"({"f": "Abs", "a": [{"n": -2}, {"s": "unbound"}]})", b)), "(2, 0)");
}

TEST(FormulaEval, Powers) {
  struct Row {
    const char* json;
    double re;
    double im;
    double tolerance;  // 0: exact
  };
  const double s3 = std::sqrt(V(3.0));
  const Row rows[] = {
      {R"({"^": [{"n": 2}, {"n": 10}]})", 1024, 0, 0},
      {R"({"^": [{"n": -2}, {"n": 3}]})", -8, 0, 0},
      {R"({"^": [{"n": -2}, {"n": -2}]})", 0.25, 0, 0},
      {R"({"^": [{"n": 2}, {"n": 0.5}]})", std::sqrt(V(2.0)), 0, 0},
      // Zero base, real exponent.
      {R"({"^": [{"n": 0}, {"n": -1}]})", kInf, 0, 0},
      {R"({"^": [{"n": 0}, {"n": 0}]})", 1, 0, 0},
      {R"({"^": [{"n": 0}, {"n": 0.5}]})", 0, 0, 0},
      {R"({"^": [{"n": 0}, {"n": -0.5}]})", kInf, 0, 0},
      // Zero base, complex exponent.
      {R"({"^": [{"n": 0}, {"c": [2, 1]}]})", 0, 0, 0},
      {R"({"^": [{"n": 0}, {"c": [0, 1]}]})", kNan, 0, 0},
      {R"({"^": [{"n": 0}, {"c": [-1, 1]}]})", kNan, 0, 0},
      // A negative base with a fractional exponent: the principal value.
      {R"({"^": [{"n": -4}, {"n": 0.5}]})", 0, 2, 1e-15},
      {R"({"^": [{"n": -8}, {"n": 0.25}]})", std::pow(V(8.0), 0.25) * std::cos(kPi / 4),
       std::pow(V(8.0), 0.25) * std::sin(kPi / 4), 1e-15},
      // Complex base or exponent.
      {R"({"^": [{"c": [0, 1]}, {"n": 2}]})", -1, 0, 1e-15},
      {R"({"^": [{"n": 2}, {"c": [0, 1]}]})", std::cos(std::log(V(2.0))), std::sin(std::log(V(2.0))), 1e-15},
      {R"({"^": [{"c": [1, 1]}, {"c": [1, 1]}]})", 0.2739572538301211, 0.5837007587586147, 1e-15},
      // Cube roots: a non-negative real base takes the real cube root.
      {R"({"^": [{"n": 8}, {"q": [1, 3]}]})", 2, 0, 0},
      {R"({"^": [{"n": 8}, {"q": [-1, 3]}]})", 0.5, 0, 0},
      {R"({"^": [{"n": 1000}, {"q": [1, 3]}]})", 10, 0, 0},
      {R"({"^": [{"n": 0}, {"q": [1, 3]}]})", 0, 0, 0},
      {R"({"^": [{"n": 0}, {"q": [-1, 3]}]})", kInf, 0, 0},
      {R"({"^": [{"n": -8}, {"q": [1, 3]}]})", 1, s3, 1e-15},
      {R"({"^": [{"n": -8}, {"q": [-1, 3]}]})", 0.25, -s3 / 4, 1e-15},
      {R"({"^": [{"c": [0, 8]}, {"q": [1, 3]}]})", s3, 1, 1e-15},
      // Only 1/3 and -1/3 written as quotients by 3 take the rule.
      {R"({"^": [{"n": 1000}, {"q": [2, 6]}]})", std::pow(V(1000.0), 1.0 / 3.0), 0, 0},
      {R"({"^": [{"n": 1000}, {"n": 0.3333333333333333}]})", std::pow(V(1000.0), 1.0 / 3.0), 0, 0},
      {R"({"^": [{"n": 64}, {"q": [2, 3]}]})", std::pow(V(64.0), 2.0 / 3.0), 0, 0},
  };
  ASSERT_NE(std::pow(V(1000.0), 1.0 / 3.0), 10.0);  // the rows above rely on it
  for (const Row& row : rows) {
    const ComplexValue v = eval(row.json);
    const bool ok = row.tolerance == 0 ? same(v.re, row.re) && same(v.im, row.im)
                                       : near(v.re, row.re, row.tolerance) &&
                                             near(v.im, row.im, row.tolerance);
    EXPECT_TRUE(ok) << row.json << " -> " << show(v);
  }
}

// Each function against an independent value: the real functions of the
// platform for real arguments, std::complex away from the branch cuts, and the
// principal branches of log(i·z + sqrt(1 - z²)) on the cuts of asin and acos.
TEST(FormulaEval, Functions) {
  using C = std::complex<double>;
  struct Row {
    const char* json;
    double re;
    double im;
    double tolerance;  // 0: exact
  };
  const C z{1, 2};
  const C w{0.5, -0.25};
  const double acosh2 = std::acosh(V(2.0));
  const Row rows[] = {
      {R"({"f": "sin", "a": [{"n": 1}]})", std::sin(V(1.0)), 0, 0},
      {R"({"f": "sin", "a": [{"c": [1, 2]}]})", std::sin(z).real(), std::sin(z).imag(), 1e-15},
      {R"({"f": "cos", "a": [{"n": 1}]})", std::cos(V(1.0)), 0, 0},
      {R"({"f": "cos", "a": [{"c": [1, 2]}]})", std::cos(z).real(), std::cos(z).imag(), 1e-15},
      {R"({"f": "tan", "a": [{"n": 1}]})", std::tan(V(1.0)), 0, 4e-16},
      {R"({"f": "tan", "a": [{"c": [1, 2]}]})", std::tan(z).real(), std::tan(z).imag(), 1e-15},
      {R"({"f": "asin", "a": [{"n": 0.5}]})", std::asin(V(0.5)), 0, 0},
      {R"({"f": "asin", "a": [{"n": -1}]})", -kPi / 2, 0, 0},
      {R"({"f": "asin", "a": [{"c": [0.5, -0.25]}]})", std::asin(w).real(), std::asin(w).imag(), 1e-15},
      {R"({"f": "asin", "a": [{"n": 2}]})", kPi / 2, -acosh2, 1e-15},
      {R"({"f": "asin", "a": [{"n": -2}]})", -kPi / 2, acosh2, 1e-15},
      {R"({"f": "acos", "a": [{"n": 0.5}]})", std::acos(V(0.5)), 0, 0},
      {R"({"f": "acos", "a": [{"n": 1}]})", 0, 0, 0},
      {R"({"f": "acos", "a": [{"c": [0.5, -0.25]}]})", std::acos(w).real(), std::acos(w).imag(), 1e-15},
      {R"({"f": "acos", "a": [{"n": 2}]})", 0, acosh2, 1e-15},
      {R"({"f": "acos", "a": [{"n": -2}]})", kPi, -acosh2, 1e-15},
      {R"({"f": "atan", "a": [{"n": 1}]})", std::atan(V(1.0)), 0, 0},
      {R"({"f": "atan", "a": [{"c": [1e300, 0]}]})", std::atan(V(1e300)), 0, 0},
      {R"({"f": "exp", "a": [{"n": 1}]})", std::exp(V(1.0)), 0, 0},
      {R"({"f": "exp", "a": [{"c": [1, 2]}]})", std::exp(z).real(), std::exp(z).imag(), 1e-15},
      {R"({"f": "expm1", "a": [{"n": 1e-10}]})", std::expm1(V(1e-10)), 0, 0},
      {R"({"f": "expm1", "a": [{"c": [0, 3.141592653589793]}]})", -2, 0, 1e-15},
      {R"({"f": "log", "a": [{"n": 2}]})", std::log(V(2.0)), 0, 0},
      {R"({"f": "log", "a": [{"c": [1, 2]}]})", std::log(z).real(), std::log(z).imag(), 1e-15},
      {R"({"f": "log", "a": [{"n": -1}]})", 0, kPi, 0},
      {R"({"f": "log", "a": [{"c": [-1, -0.0]}]})", 0, -kPi, 0},
      {R"({"f": "log", "a": [{"n": 0}]})", -kInf, 0, 0},
      {R"({"f": "log1p", "a": [{"n": 1e-10}]})", std::log1p(V(1e-10)), 0, 0},
      {R"({"f": "log1p", "a": [{"n": -2}]})", 0, kPi, 0},
      {R"({"f": "log1p", "a": [{"n": -1}]})", -kInf, 0, 0},
      {R"({"f": "log1p", "a": [{"c": [0, 1]}]})", std::log(std::sqrt(V(2.0))), kPi / 4, 1e-15},
      {R"({"f": "Abs", "a": [{"c": [3, -4]}]})", 5, 0, 0},
      {R"({"f": "Abs", "a": [{"n": -2}]})", 2, 0, 0},
      {R"({"f": "Abs", "a": [{"c": [1e300, 1e300]}]})", std::hypot(V(1e300), 1e300), 0, 0},
      // The hyperbolic functions use only the real part.
      {R"({"f": "sinh", "a": [{"c": [1, 2]}]})", std::sinh(V(1.0)), 0, 0},
      {R"({"f": "cosh", "a": [{"c": [1, 2]}]})", std::cosh(V(1.0)), 0, 0},
      {R"({"f": "tanh", "a": [{"c": [1, 2]}]})", std::tanh(V(1.0)), 0, 0},
      {R"({"f": "LambertW", "a": [{"n": 1}]})", 0.567143290410, 0, 1e-12},
      {R"({"f": "LambertW", "a": [{"n": -0.1}, {"n": -1}]})", -3.57715206396, 0, 1e-11},
      {R"({"f": "LambertW", "a": [{"n": -0.1}, {"n": 0}]})", -0.111832559159, 0, 1e-12},
      // An imaginary part within 1e-12·max(1, |re|) is dropped.
      {R"({"f": "LambertW", "a": [{"c": [1, 1e-12]}]})", 0.567143290410, 0, 1e-12},
      {R"({"f": "LambertW", "a": [{"c": [1000, 1e-9]}]})", 5.24960285240, 0, 1e-11},
  };
  for (const Row& row : rows) {
    const ComplexValue v = eval(row.json);
    const bool ok = row.tolerance == 0 ? same(v.re, row.re) && same(v.im, row.im)
                                       : near(v.re, row.re, row.tolerance) &&
                                             near(v.im, row.im, row.tolerance);
    EXPECT_TRUE(ok) << row.json << " -> " << show(v) << ", expected " << show(row.re) << ", "
                    << show(row.im);
  }

  struct Failure {
    const char* json;
    const char* error;
  };
  const Failure failures[] = {
      {R"({"f": "atan", "a": [{"c": [0, 1e-300]}]})", "complex atan"},
      {R"({"f": "atan", "a": [{"c": [1, -2]}]})", "complex atan"},
      {R"({"f": "LambertW", "a": [{"c": [1, 1.1e-12]}]})", "LambertW of a complex number"},
      {R"({"f": "LambertW", "a": [{"c": [1000, 1.1e-9]}, {"n": 0}]})", "LambertW of a complex number"},
      {R"({"f": "LambertW", "a": [{"n": -0.4}]})", "LambertW below -1/e has no real value"},
      {R"({"f": "LambertW", "a": [{"n": 0}, {"n": -1}]})",
       "the lower branch of LambertW is real only for -1/e <= x < 0"},
  };
  for (const Failure& row : failures) {
    EXPECT_EQ(outcome(eval_formula_expr(node(row.json), {})), std::string("error: ") + row.error)
        << row.json;
  }
  // A NaN imaginary part is not "exactly 0".
  const FormulaExpr nan_atan{FormulaExpr::Function{
      FormulaFunction::Atan, {FormulaExpr{FormulaExpr::Complex{1.0, kNan}}}}};
  EXPECT_EQ(outcome(eval_formula_expr(nan_atan, {})), "error: complex atan");
  // A function built without arguments has no value.
  const FormulaExpr bare{FormulaExpr::Function{FormulaFunction::Cos, {}}};
  EXPECT_EQ(outcome(eval_formula_expr(bare, {})), "error: function cos has no argument");
  EXPECT_EQ(outcome(eval_formula_with_bound(bare, {})), "error: function cos has no argument");
  EXPECT_EQ(log10_magnitude(bare, {}), std::nullopt);
}

// log of a power is the exponent times the logarithm of the base, so a power
// beyond the double range still has a logarithm.
TEST(FormulaEval, LogOfPower) {
  struct Row {
    const char* json;
    double re;
    double im;
    double tolerance;
  };
  const Row rows[] = {
      {R"({"f": "log", "a": [{"^": [{"n": 2}, {"n": 10}]}]})", 10 * std::log(V(2.0)), 0, 0},
      {R"({"f": "log", "a": [{"^": [{"n": 10}, {"n": 400}]}]})", 400 * std::log(V(10.0)), 0, 0},
      {R"({"f": "log", "a": [{"^": [{"n": 1e-300}, {"n": 3}]}]})", 3 * std::log(V(1e-300)), 0, 0},
      // No cube-root rule under log: the exponent is the quotient's value.
      {R"({"f": "log", "a": [{"^": [{"n": 8}, {"q": [-1, 3]}]}]})", (-1.0 / 3.0) * std::log(V(8.0)), 0, 0},
      // A negative or complex base, or a complex exponent: log of the power.
      {R"({"f": "log", "a": [{"^": [{"n": -2}, {"n": 2}]}]})", std::log(V(4.0)), 0, 0},
      {R"({"f": "log", "a": [{"^": [{"n": -8}, {"q": [1, 3]}]}]})", std::log(V(2.0)), kPi / 3, 1e-15},
      {R"({"f": "log", "a": [{"^": [{"n": 2}, {"c": [0, 1]}]}]})", 0, std::log(V(2.0)), 1e-15},
      {R"({"f": "log", "a": [{"^": [{"n": 0}, {"n": 2}]}]})", -kInf, 0, 0},
      // The rule belongs to log alone.
      {R"({"f": "log1p", "a": [{"^": [{"n": 10}, {"n": 400}]}]})", kInf, 0, 0},
  };
  for (const Row& row : rows) {
    const ComplexValue v = eval(row.json);
    const bool ok = row.tolerance == 0 ? same(v.re, row.re) && same(v.im, row.im)
                                       : near(v.re, row.re, row.tolerance) &&
                                             near(v.im, row.im, row.tolerance);
    EXPECT_TRUE(ok) << row.json << " -> " << show(v);
  }
}

TEST(FormulaEval, ComplexFunctionsDirectly) {
  // The real paths are the platform's functions exactly.
  EXPECT_EQ(show(complex_exp({1, 0})), show(ComplexValue{std::exp(V(1.0)), 0}));
  EXPECT_EQ(show(complex_log({2, 0})), show(ComplexValue{std::log(V(2.0)), 0}));
  EXPECT_EQ(show(complex_sin({2, -0.0})), show(ComplexValue{std::sin(V(2.0)), 0}));
  EXPECT_EQ(show(complex_cos({2, 0})), show(ComplexValue{std::cos(V(2.0)), 0}));
  EXPECT_EQ(show(complex_pow({-3, 0}, {2, 0})), "(9, 0)");
  // Away from the real axis.
  const ComplexValue c = complex_cos({1, 2});
  EXPECT_EQ(c.re, std::cos(V(1.0)) * std::cosh(V(2.0)));
  EXPECT_EQ(c.im, -(std::sin(V(1.0)) * std::sinh(V(2.0))));
  const ComplexValue l = complex_log({-3, -4});
  EXPECT_EQ(l.re, std::log(V(5.0)));
  EXPECT_EQ(l.im, std::atan2(V(-4.0), -3.0));
  // A real base whose logarithm is real keeps a real result.
  EXPECT_EQ(show(complex_pow({2, 0}, {kInf, 0})), "(inf, 0)");
  EXPECT_EQ(show(complex_pow({kInf, 0}, {0.5, 0})), "(inf, 0)");
  // asin and acos on their cut (real |x| > 1): the value on the axis is the
  // limit from below.
  const double acosh2 = std::acosh(V(2.0));
  EXPECT_TRUE(near(complex_asin({2, 1e-300}).im, acosh2, 1e-15));
  EXPECT_TRUE(near(complex_asin({2, -1e-300}).im, -acosh2, 1e-15));
  EXPECT_TRUE(near(complex_asin({2, 0}).im, -acosh2, 1e-15));
  EXPECT_TRUE(near(complex_acos({2, 1e-300}).im, -acosh2, 1e-15));
  EXPECT_TRUE(near(complex_acos({2, 0}).im, acosh2, 1e-15));
}

// ---------------------------------------------------------------------------
// Evaluation with an error bound

struct BoundRow {
  const char* json;
  double re;
  double im;
  double bound;
};

void check_bounds(const std::vector<BoundRow>& rows, const FormulaBindings& bindings) {
  for (const BoundRow& row : rows) {
    Result<ValueWithBound, ErrorText> r = eval_formula_with_bound(node(row.json), bindings);
    ASSERT_TRUE(r.has_value()) << row.json << " -> " << r.error().text;
    const ValueWithBound v = r.value();
    EXPECT_TRUE(near(v.re, row.re, 1e-15) && near(v.im, row.im, 1e-15))
        << row.json << " value " << show(ComplexValue{v.re, v.im});
    // The bound is a sum of a few rounded terms: equal to the hand-derived
    // value up to a few of its own ulps.
    const bool bound_ok = std::isinf(row.bound) ? v.bound == row.bound
                                                : std::fabs(v.bound - row.bound) <= 1e-14 * row.bound;
    EXPECT_TRUE(bound_ok) << row.json << " bound " << show(v.bound) << ", expected " << show(row.bound);
  }
}

TEST(FormulaBound, LeavesSumsProducts) {
  const FormulaBindings b{{"x", 2.0}, {"z", 0.0}};
  const double e = kEps;
  check_bounds(
      {
          {R"({"n": -4})", -4, 0, 4 * e},
          {R"({"q": [1, 4]})", 0.25, 0, 0.25 * e},
          {R"({"c": [3, 4]})", 3, 4, 5 * e},
          {R"({"s": "x"})", 2, 0, 2 * e},
          {R"({"s": "z"})", 0, 0, 0},
          {R"({"+": []})", 0, 0, 0},
          {R"({"*": []})", 1, 0, e},
          // Bounds 1e + 2e, moduli 1 + 2.
          {R"({"+": [{"n": 1}, {"s": "x"}]})", 3, 0, 6 * e},
          // Cancellation keeps the bounds of the terms: 4e around 0.
          {R"({"+": [{"n": 1}, {"n": -1}]})", 0, 0, 4 * e},
          // S = 2e/2 + 3e/3 = 2e; (S + e)·6.
          {R"({"*": [{"s": "x"}, {"n": 3}]})", 6, 0, 18 * e},
          // An exact zero factor (the sum above, bound 4e) scales by the other
          // moduli, 3·5: no division by its zero modulus.
          {R"({"*": [{"+": [{"n": 1}, {"n": -1}]}, {"n": 3}, {"n": 5}]})", 0, 0, 60 * e},
          // Two zero factors: each bound times the other moduli (one of them 0).
          {R"({"*": [{"+": [{"n": 1}, {"n": -1}]}, {"s": "z"}, {"n": 7}]})", 0, 0, 0},
          // A zero factor with no bound contributes nothing.
          {R"({"*": [{"s": "z"}, {"n": 3}]})", 0, 0, 0},
          // A complex factor: S = 5e/5 + 2e/2, |P| = 10.
          {R"({"*": [{"c": [3, 4]}, {"s": "x"}]})", 6, 8, 30 * e},
      },
      b);
}

TEST(FormulaBound, Powers) {
  const FormulaBindings b{};
  const double e = kEps;
  const double l2 = std::log(V(2.0));
  check_bounds(
      {
          // 2^3: 8e + (3e·log 2 + 2e·3/2)·8.
          {R"({"^": [{"n": 2}, {"n": 3}]})", 8, 0, 8 * e + (3 * e * l2 + 3 * e) * 8},
          // 4^-0.5: 0.5e + (0.5e·log 4 + 4e·0.5/4)·0.5.
          {R"({"^": [{"n": 4}, {"n": -0.5}]})", 0.5, 0,
           0.5 * e + (0.5 * e * std::log(V(4.0)) + 0.5 * e) * 0.5},
          // A base whose bound reaches its modulus under a negative exponent.
          {R"({"^": [{"+": [{"n": 1}, {"n": -1}]}, {"n": -1}]})", kInf, 0, kInf},
          {R"({"^": [{"+": [{"n": 1}, {"n": -1}]}, {"n": -0.5}]})", kInf, 0, kInf},
          // A zero base with a bound: pow(eB, X): (4e)^2.
          {R"({"^": [{"+": [{"n": 1}, {"n": -1}]}, {"n": 2}]})", 0, 0, 16 * e * e},
          // ... and a zero exponent: pow(4e, 0) = 1 on top of |1|·e.
          {R"({"^": [{"+": [{"n": 1}, {"n": -1}]}, {"n": 0}]})", 1, 0, e + 1},
          // An exact zero base adds nothing.
          {R"({"^": [{"n": 0}, {"n": 2}]})", 0, 0, 0},
      },
      b);

  // The bound evaluator always takes the principal power, never the real
  // cube root.
  Result<ValueWithBound, ErrorText> root = eval_formula_with_bound(node(R"({"^": [{"n": 1000}, {"q": [1, 3]}]})"), {});
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root.value().re, std::pow(V(1000.0), 1.0 / 3.0));
  EXPECT_EQ(root.value().im, 0.0);
  Result<ValueWithBound, ErrorText> eight = eval_formula_with_bound(node(R"({"^": [{"n": 8}, {"q": [1, 3]}]})"), {});
  ASSERT_TRUE(eight.has_value());
  EXPECT_TRUE(near(eight.value().re, 2.0, 1e-15));
  Result<ValueWithBound, ErrorText> negative = eval_formula_with_bound(node(R"({"^": [{"n": -8}, {"q": [1, 3]}]})"), {});
  ASSERT_TRUE(negative.has_value());
  EXPECT_TRUE(near(negative.value().re, 1.0, 1e-15) && near(negative.value().im, std::sqrt(V(3.0)), 1e-15));
}

TEST(FormulaBound, Functions) {
  const FormulaBindings b{{"x", 2.0}};
  const double e = kEps;
  const double e2 = 2 * kEps;  // the rounding of the function itself
  const double s1 = std::sin(V(1.0));
  const double w1 = 0.5671432904097838;  // W(1)
  check_bounds(
      {
          {R"({"f": "sin", "a": [{"n": 1}]})", s1, 0, e + s1 * e2},
          {R"({"f": "Abs", "a": [{"c": [3, 4]}]})", 5, 0, 5 * e + 5 * e2},
          // tan: (1 + tan² 1)·e.
          {R"({"f": "tan", "a": [{"n": 1}]})", std::tan(V(1.0)), 0,
           (1 + std::tan(V(1.0)) * std::tan(V(1.0))) * e + std::tan(V(1.0)) * e2},
          // asin 0.5: e·0.5 / sqrt(0.75).
          {R"({"f": "asin", "a": [{"n": 0.5}]})", std::asin(V(0.5)), 0,
           0.5 * e / std::sqrt(V(0.75)) + std::asin(V(0.5)) * e2},
          // asin 1: the derivative is infinite, the square-root estimate
          // sqrt(2e) holds.
          {R"({"f": "asin", "a": [{"n": 1}]})", kPi / 2, 0, std::sqrt(2 * e) + kPi / 2 * e2},
          {R"({"f": "acos", "a": [{"n": -1}]})", kPi, 0, std::sqrt(2 * e) + kPi * e2},
          // atan x: 2e / (1 + 4).
          {R"({"f": "atan", "a": [{"s": "x"}]})", std::atan(V(2.0)), 0, 2 * e / 5 + std::atan(V(2.0)) * e2},
          {R"({"f": "exp", "a": [{"s": "x"}]})", std::exp(V(2.0)), 0, std::exp(V(2.0)) * 2 * e + std::exp(V(2.0)) * e2},
          // expm1 of a small argument: sensitivity exp(y) ≈ 1, not |f|.
          {R"({"f": "expm1", "a": [{"n": 1e-10}]})", std::expm1(V(1e-10)), 0,
           (std::expm1(V(1e-10)) + 1) * 1e-10 * e + std::expm1(V(1e-10)) * e2},
          // log x: 2e / 2.
          {R"({"f": "log", "a": [{"s": "x"}]})", std::log(V(2.0)), 0, e + std::log(V(2.0)) * e2},
          // log of a power: the sensitivity uses the power's value 1024 and
          // its bound.
          {R"({"f": "log", "a": [{"^": [{"n": 2}, {"n": 10}]}]})", 10 * std::log(V(2.0)), 0,
           (1024 * e + (10 * e * std::log(V(2.0)) + 2 * e * 10 / 2) * 1024) / 1024 + 10 * std::log(V(2.0)) * e2},
          {R"({"f": "log1p", "a": [{"n": -0.5}]})", std::log1p(V(-0.5)), 0,
           0.5 * e / 0.5 + std::log(V(2.0)) * e2},
          {R"({"f": "cosh", "a": [{"s": "x"}]})", std::cosh(V(2.0)), 0, std::cosh(V(2.0)) * 2 * e + std::cosh(V(2.0)) * e2},
          {R"({"f": "tanh", "a": [{"s": "x"}]})", std::tanh(V(2.0)), 0, 2 * e + std::tanh(V(2.0)) * e2},
          // W(1): e / ((W + 1)·exp W).
          {R"({"f": "LambertW", "a": [{"n": 1}]})", w1, 0,
           e / ((w1 + 1) * std::exp(w1)) + w1 * e2},
          // At the branch point the square-root estimate sqrt(2e·bound) holds.
          {R"({"f": "LambertW", "a": [{"n": -0.36787944117144233}, {"n": -1}]})", -1, 0,
           std::sqrt(5.43656365691809 * 0.36787944117144233 * e) + e2},
      },
      b);

  struct Failure {
    const char* json;
    const char* error;
  };
  const Failure failures[] = {
      {R"({"f": "atan", "a": [{"c": [1, 1]}]})", "complex atan"},
      {R"({"f": "sin", "a": [{"s": "y"}]})", "no value for y"},
      {R"({"+": [{"s": "x"}, {"s": "y"}, {"s": "w"}]})", "no value for y"},
      {R"({"*": [{"s": "w"}, {"s": "y"}]})", "no value for w"},
      {R"({"^": [{"s": "w"}, {"s": "y"}]})", "no value for w"},
      {R"({"f": "LambertW", "a": [{"n": -1}]})", "LambertW below -1/e has no real value"},
  };
  for (const Failure& row : failures) {
    EXPECT_EQ(outcome(eval_formula_with_bound(node(row.json), b)), std::string("error: ") + row.error)
        << row.json;
  }
}

// ---------------------------------------------------------------------------
// Lambert W

// The distance of w from the true W(x), in units of the last place of w: one
// Newton step w·e^w - x over (w + 1)·e^w, taken in 256-bit arithmetic.
double lambert_error_ulps(double w, double x) {
  mpfr_t mw, ex, f, d;
  mpfr_inits2(256, mw, ex, f, d, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(mw, w, MPFR_RNDN);
  mpfr_exp(ex, mw, MPFR_RNDN);
  mpfr_mul(f, mw, ex, MPFR_RNDN);
  mpfr_sub_d(f, f, x, MPFR_RNDN);
  mpfr_add_ui(d, mw, 1, MPFR_RNDN);
  mpfr_mul(d, d, ex, MPFR_RNDN);
  mpfr_div(f, f, d, MPFR_RNDN);
  const double step = std::fabs(mpfr_get_d(f, MPFR_RNDN));
  mpfr_clears(mw, ex, f, d, static_cast<mpfr_ptr>(nullptr));
  const double ulp = std::fabs(std::nextafter(w, kInf) - w);
  return step / ulp;
}

// 1 + e·x with x exact, in 256-bit arithmetic.
double distance_to_branch_point(double x) {
  mpfr_t e, p;
  mpfr_inits2(256, e, p, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ui(e, 1, MPFR_RNDN);
  mpfr_exp(e, e, MPFR_RNDN);
  mpfr_mul_d(p, e, x, MPFR_RNDN);
  mpfr_add_ui(p, p, 1, MPFR_RNDN);
  const double out = mpfr_get_d(p, MPFR_RNDN);
  mpfr_clears(e, p, static_cast<mpfr_ptr>(nullptr));
  return out;
}

double w_of(double x, bool lower) {
  Result<double, ErrorText> r = lambert_w(x, lower);
  if (r.is_error()) {
    ADD_FAILURE() << show(x) << (lower ? " lower" : "") << " -> " << r.error().text;
    return kNan;
  }
  return r.value();
}

TEST(LambertW, KnownValues) {
  struct Row {
    double x;
    bool lower;
    double w;
    double tolerance;  // relative
  };
  const Row rows[] = {
      {1, false, 0.567143290410, 1e-12},
      {-0.1, true, -3.57715206396, 1e-11},
      {-0.1, false, -0.111832559159, 1e-11},
      {10, false, 1.74552800274, 1e-11},
      {1e300, false, 684.247208630, 1e-11},
      {2.718281828459045, false, 1, 1e-15},
      {-0.36787944117144233, false, -1, 0},
      {-0.36787944117144233, true, -1, 0},
      {0, false, 0, 0},
      {kInf, false, kInf, 0},
      {-1e-300, false, -1e-300, 0},
  };
  for (const Row& row : rows) {
    const double w = w_of(row.x, row.lower);
    const bool ok = row.tolerance == 0 ? same(w, row.w)
                                       : std::fabs(w - row.w) <= row.tolerance * std::fabs(row.w);
    EXPECT_TRUE(ok) << show(row.x) << (row.lower ? " lower" : "") << " -> " << show(w);
  }
}

TEST(LambertW, Errors) {
  struct Row {
    double x;
    bool lower;
    const char* error;
  };
  const Row rows[] = {
      {kNan, false, "LambertW of NaN"},
      {kNan, true, "LambertW of NaN"},
      {-0.4, false, "LambertW below -1/e has no real value"},
      {-0.4, true, "LambertW below -1/e has no real value"},
      {-kInf, false, "LambertW below -1/e has no real value"},
      {0, true, "the lower branch of LambertW is real only for -1/e <= x < 0"},
      {-0.0, true, "the lower branch of LambertW is real only for -1/e <= x < 0"},
      {1, true, "the lower branch of LambertW is real only for -1/e <= x < 0"},
      {kInf, true, "the lower branch of LambertW is real only for -1/e <= x < 0"},
      // w·e^w overflows before the iteration settles and the residual test
      // cannot accept the last iterate.
      {DBL_MAX, false, "LambertW did not converge"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(outcome(lambert_w(row.x, row.lower)), std::string("error: ") + row.error)
        << show(row.x) << (row.lower ? " lower" : "");
  }
}

// Just below -1/e (as doubles) the value is -1 until 1 + e·x falls below
// -2^-49; below that there is no real value.
TEST(LambertW, BranchPointTolerance) {
  double x = -0.36787944117144233;
  int at_branch_point = 0;
  for (int i = 0; i < 20; ++i, x = std::nextafter(x, -kInf)) {
    const Result<double, ErrorText> lo = lambert_w(x, true);
    const Result<double, ErrorText> hi = lambert_w(x, false);
    const double exact_p = distance_to_branch_point(x);
    if (exact_p > -1.7e-15) {
      EXPECT_EQ(outcome(lo), "-1") << show(x);
      EXPECT_EQ(outcome(hi), "-1") << show(x);
      ++at_branch_point;
    } else if (exact_p < -1.85e-15) {
      EXPECT_EQ(outcome(lo), "error: LambertW below -1/e has no real value") << show(x);
      EXPECT_EQ(outcome(hi), "error: LambertW below -1/e has no real value") << show(x);
    }
  }
  EXPECT_GE(at_branch_point, 5);  // a few doubles lie within the tolerance
}

// Where q = sqrt(2(1 + e·x)) < 0.001 the series is the value, with no
// iteration; just above that the iteration refines it.
TEST(LambertW, SeriesNearBranchPoint) {
  const auto series = [](double r) {
    return -1.0 + r - std::pow(r, 2.0) / 3.0 + 0.1527777777777778 * std::pow(r, 3.0) -
           0.07962962962962963 * std::pow(r, 4.0);
  };
  const auto q_of = [](double x) {
    return std::sqrt(2.0 * ((x * 2.718281828459045 + 1.0) + x * 1.4456468917292502e-16));
  };
  for (double offset : {1e-16, 1e-12, 1e-9, 1e-7, 1.8e-7}) {
    const double x = -0.36787944117144233 + offset;
    const double q = q_of(x);
    ASSERT_LT(q, 0.001) << show(x);
    EXPECT_EQ(w_of(x, false), series(q)) << show(x);
    EXPECT_EQ(w_of(x, true), series(-q)) << show(x);
    // The series is close to the true value there.
    EXPECT_LT(std::fabs(w_of(x, false) - (-1.0)), 0.001);
  }
  // Above the threshold the result is iterated: accurate as far as the
  // conditioning near the branch point (an error of order eps/q) allows.
  for (double offset : {2e-7, 1e-6, 1e-4, 1e-2, 0.05}) {
    const double x = -0.36787944117144233 + offset;
    const double q = q_of(x);
    ASSERT_GE(q, 0.001) << show(x);
    for (bool lower : {false, true}) {
      const double w = w_of(x, lower);
      const double ulps = lambert_error_ulps(w, x);
      EXPECT_LT(ulps, 8.0 / q) << show(x) << (lower ? " lower" : "") << " -> " << show(w);
      EXPECT_TRUE(lower ? w < -1.0 : w > -1.0) << show(x);
    }
  }
}

// Over both branches and every start rule (series, log(1 + x), the asymptotic
// start), the result is within a few ulps of the true value away from the
// branch point.
TEST(LambertW, AccuracyAcrossStarts) {
  const double principal[] = {-0.3, -0.2, -1e-5, -1e-300, 1e-300, 1e-10, 0.1, 0.5, 1,
                              2.9, 3, 3.1, 100, 1e10, 1e100, 1e200, 1e300, 1e308};
  for (double x : principal) {
    const double w = w_of(x, false);
    EXPECT_LT(lambert_error_ulps(w, x), 4.0) << show(x) << " -> " << show(w);
  }
  const double lower[] = {-0.3, -0.2, -0.1, -0.01, -1e-5, -1e-100, -1e-300, -2.2250738585072014e-308};
  for (double x : lower) {
    const double w = w_of(x, true);
    EXPECT_LT(w, -1.0) << show(x);
    EXPECT_LT(lambert_error_ulps(w, x), 4.0) << show(x) << " -> " << show(w);
  }
}

// For a subnormal argument of the lower branch e^w underflows, the Halley step
// loses its digits or its denominator, and the last iterate stands when
// |w·e^w - x| <= max(|x|, 1e-300)·1e-13.
TEST(LambertW, SubnormalLowerBranchFallsBackToResidualTest) {
  for (double x : {-1e-310, -1e-320, -5e-324}) {
    const double w = w_of(x, true);
    ASSERT_TRUE(std::isfinite(w)) << show(x);
    EXPECT_LE(std::fabs(w * std::exp(w) - x), std::max(std::fabs(x), 1e-300) * 1e-13) << show(x);
    // Still the right branch and close to the true value.
    EXPECT_LT(lambert_error_ulps(w, x) * std::fabs(std::nextafter(w, kInf) - w), 1e-3 * std::fabs(w))
        << show(x) << " -> " << show(w);
  }
}

// ---------------------------------------------------------------------------
// Decimal magnitude

TEST(FormulaMagnitude, Rules) {
  const FormulaBindings b{{"x", 1000.0}};
  struct Row {
    const char* json;
    std::optional<double> magnitude;
  };
  const double ln10 = std::numbers::ln10;
  const Row rows[] = {
      {R"({"n": 1000})", 3.0},
      {R"({"s": "x"})", 3.0},
      {R"({"c": [0, -100]})", 2.0},
      {R"({"n": 0})", std::nullopt},
      {R"({"s": "y"})", std::nullopt},
      {R"({"f": "atan", "a": [{"c": [1, 1]}]})", std::nullopt},
      // Powers: the exponent times the base's magnitude.
      {R"({"^": [{"n": 10}, {"n": 400}]})", 400.0},
      {R"({"^": [{"s": "x"}, {"n": -200}]})", -600.0},
      {R"({"^": [{"^": [{"n": 10}, {"n": 400}]}, {"n": 2}]})", 800.0},
      {R"({"^": [{"n": 10}, {"c": [2, 1]}]})", std::nullopt},
      {R"({"^": [{"n": 0}, {"n": 2}]})", std::nullopt},
      {R"({"^": [{"n": 10}, {"s": "y"}]})", std::nullopt},
      // Products: the sum of the magnitudes, though the value underflows.
      {R"({"*": [{"^": [{"n": 10}, {"n": 400}]}, {"^": [{"n": 10}, {"n": -500}]}]})", -100.0},
      {R"({"*": []})", -0.0},
      {R"({"*": [{"n": 2}, {"n": 0}]})", std::nullopt},
      // exp: the argument over ln 10.
      {R"({"f": "exp", "a": [{"n": 1000}]})", 1000 / ln10},
      {R"({"f": "exp", "a": [{"s": "x"}]})", 1000 / ln10},
      {R"({"f": "exp", "a": [{"c": [1, 1]}]})", std::nullopt},
      {R"({"f": "exp", "a": [{"^": [{"n": 10}, {"n": 400}]}]})", std::nullopt},
      {R"({"f": "cosh", "a": [{"n": 1000}]})", std::nullopt},
      // Sums: the direct value when it exists.
      {R"({"+": [{"n": 1}, {"n": 2}]})", std::log10(V(3.0))},
      {R"({"+": [{"n": 1}, {"n": -1}]})", std::nullopt},
      {R"({"+": []})", std::nullopt},
      // ... else one term that outweighs the others by more than 17 digits.
      {R"({"+": [{"^": [{"n": 10}, {"n": 400}]}, {"n": 1}]})", 400.0},
      {R"({"+": [{"n": -1}, {"^": [{"n": 10}, {"n": 400}]}, {"n": 2}]})", 400.0},
      {R"({"+": [{"^": [{"n": 10}, {"n": 400}]}, {"^": [{"n": 10}, {"n": 383}]}]})", std::nullopt},
      {R"({"+": [{"^": [{"n": 10}, {"n": 400}]}, {"^": [{"n": 10}, {"n": 382.5}]}]})", 400.0},
      {R"({"+": [{"^": [{"n": 10}, {"n": 400}]}, {"^": [{"n": 10}, {"n": 400}]}]})", std::nullopt},
      {R"({"+": [{"^": [{"n": 10}, {"n": 400}]}, {"n": 0}]})", std::nullopt},
      {R"({"+": [{"^": [{"n": 10}, {"n": 400}]}, {"s": "y"}]})", std::nullopt},
      // A term whose magnitude is NaN (inf + -inf) is ignored.
      {R"({"+": [{"*": [{"^": [{"n": 1e300}, {"n": 1e308}]}, {"^": [{"n": 1e-300}, {"n": 1e308}]}]},
                 {"^": [{"n": 10}, {"n": 400}]}, {"n": 1}]})",
       400.0},
  };
  for (const Row& row : rows) {
    const std::optional<double> got = log10_magnitude(node(row.json), b);
    ASSERT_EQ(got.has_value(), row.magnitude.has_value())
        << row.json << " -> " << (got ? show(*got) : "nothing");
    if (got) {
      EXPECT_TRUE(same(*got, *row.magnitude) || std::fabs(*got - *row.magnitude) <= 1e-15 * std::fabs(*row.magnitude))
          << row.json << " -> " << show(*got);
    }
  }
  // The direct value goes through the runtime's base-10 logarithm.
  EXPECT_EQ(log10_abs_value(node(R"({"n": 1e-5})"), {}), log10_f64(1e-5));
  EXPECT_EQ(log10_abs_value(node(R"({"^": [{"n": 10}, {"n": 400}]})"), {}), std::nullopt);
}

}  // namespace
}  // namespace merido
