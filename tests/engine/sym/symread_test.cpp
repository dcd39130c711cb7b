// The formula text reader and the conversion of its syntax trees. Each row is
// a text and the expression's printed form, or the reader's message; the rows
// are the reader's own examples and its rules worked by hand.
#include "engine/sym/symread.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/sym/symprint.hpp"

namespace merido {
namespace {

// The printed expression, or "! " and the message.
std::string read(std::string_view text) {
  auto e = parse_sym_expr(text);
  if (e.is_error()) return "! " + e.error();
  return sym_to_string(e.value());
}

struct Row {
  std::string text;
  std::string want;
};

void check(const std::vector<Row>& rows) {
  for (const Row& r : rows) EXPECT_EQ(read(r.text), r.want) << "text: " << r.text;
}

std::string sum_of_x(int terms) {
  std::string t = "x";
  for (int k = 1; k < terms; ++k) t += "+x";
  return t;
}

TEST(SymRead, Conversion) {
  check({
      {"2*x + 3", "2*x + 3"},
      {"x - x", "0"},
      {"x/2", "x/2"},
      {"0.1", "1/10"},
      {"1e-7", "1/10000000"},
      {"1e999", "! unsupported syntax in '1e999'"},
      {"x/0", "! division by zero in the expression"},
      {"x/(1-1)", "! division by zero in the expression"},
      {"x/0.0", "! division by zero in the expression"},
      {"0/x", "0"},
      {"x**64", "x**64"},
      {"x**-64", "x**(-64)"},
      {"x**65", "! exponents are limited to 64 in size"},
      {"x**(-65)", "! exponents are limited to 64 in size"},
      {"2**(8*8+1)", "! exponents are limited to 64 in size"},
      {"x**y", "x**y"},
      {"2**(x+100)", "2**(x + 100)"},
      {"w", "! unknown name 'w' (this capability uses x, y, z, t)"},
      {"theta", "! unknown name 'theta' (this capability uses x, y, z, t)"},
      {"f(x)", "! unsupported syntax in 'f(x)'"},
      {"sin(x, y)", "! unsupported syntax in 'sin(x, y)'"},
      {"sin()", "! unsupported syntax in 'sin()'"},
      {"sin(x=1)", "! unsupported syntax in 'sin(x=1)'"},
      {"x.y", "! unsupported syntax in 'x.y'"},
      {"x < y", "! unsupported syntax in 'x < y'"},
      {"True", "! unsupported syntax in 'True'"},
      {"'a'", "! unsupported syntax in \"'a'\""},
      {"ln(x)", "log(x)"},
      {"log(x)", "log(x)"},
      {"arcsin(x)", "asin(x)"},
      {"asin(x)", "asin(x)"},
      {"sqrt(x)", "sqrt(x)"},
      {"e", "E"},
      {"pi", "pi"},
      {"+x", "x"},
      {"-(x - 1)", "-x + 1"},
      // The first refusal met, the left operand first.
      {"w + 1/0", "! unknown name 'w' (this capability uses x, y, z, t)"},
      {"1/0 + w", "! division by zero in the expression"},
  });
}

TEST(SymRead, Reader) {
  check({
      {"", "! the expression is missing or too long"},
      {"   ", "! the expression is missing or too long"},
      {"x" + std::string(299, ' '), "x"},  // 300 characters as received
      {"x" + std::string(300, ' '), "! the expression is missing or too long"},
      {std::string(150, ' ') + "x" + std::string(150, ' '), "! the expression is missing or too long"},
      {"2x+1", "2*x + 1"},
      {"3xyz", "3*x*y*z"},
      {"x(x+1)", "x*(x + 1)"},
      {"(x+1)(x-1)", "(x - 1)*(x + 1)"},
      {"2(x+1)", "2*x + 2"},
      {"1.5x", "3*x/2"},
      {"2e", "2*E"},
      {"2e3", "2000"},
      {"2E3", "2000"},
      {"x^2", "x**2"},
      {"x\u00b2", "x**2"},
      {"x\u00b3", "x**3"},
      {"2\u00b7x", "2*x"},
      {"2\u00d7x", "2*x"},
      {"x \u2212 1", "x - 1"},
      {"\u03c0/2", "pi/2"},
      {"e^x", "exp(x)"},
      {"sin^2(x)", "sin(x)**2"},
      {"sin\u00b2(x)", "sin(x)**2"},
      {"sin ** 2 (x)", "sin(x)**2"},
      {"cos ** 3 (2*x)", "cos(2*x)**3"},
      {"asin**2(x)", "asin(x)**2"},
      {"sin**2(x)+1", "sin(x)**2 + 1"},
      {"xsin**2(x)", "! unknown name 'xsin' (this capability uses x, y, z, t)"},
      // Four rounds of the function-power rewrite: the fifth power stays.
      {"sin**2(x)+cos**2(x)+tan**2(x)+sec**2(x)+csc**2(x)",
       "! unknown name 'csc' (this capability uses x, y, z, t)"},
      {"sin**2(x)+cos**2(x)+tan**2(x)+sec**2(x)", "sin(x)**2 + cos(x)**2 + tan(x)**2 + sec(x)**2"},
      {"sin**2((x+1)*(x-1))", "sin((x - 1)*(x + 1))**2"},
      {"sin**2(x", "! cannot read the expression 'sin**2(x'"},
      // A rewritten function power is one operand: a later power applies to
      // it whole, (sin(x)**2)**3 = sin(x)**6, and digits after it are a factor.
      {"sin^2(x)^3", "sin(x)**6"},
      {"sin\u00b2(x)^(-1)", "sin(x)**(-2)"},
      {"cos\u00b2(x)^-1", "cos(x)**(-2)"},
      {"sin^2(x)**0.5", "Abs(sin(x))"},  // sqrt(sin(x)**2) = |sin(x)|
      {"tan\u00b3(sin(x))**2", "tan(sin(x))**6"},
      {"sin^2(x)^3^2", "sin(x)**18"},  // 3**2 first, as ** binds to the right
      {"sin^2(x)2", "2*sin(x)**2"},
      {"-sin^2(x)^3", "-sin(x)**6"},
      {"sin\u00b2x", "! unknown name 'sin' (this capability uses x, y, z, t)"},
      {"sin x", "! cannot read the expression 'sin x'"},
      {"x = 1", "! cannot read the expression 'x = 1'"},
      {"{x+1}[x-1]", "(x - 1)*(x + 1)"},
      {"\u03b8", "! unknown name 'theta' (this capability uses x, y, z, t)"},
      {"x # note", "x"},
      {"6\u00f72", "! cannot read the expression '6\u00f72'"},
      {"1/0", "! division by zero in the expression"},
      {"0^-1", "! the expression is undefined"},
      {"log(0)", "! the expression is undefined"},
      {"tan(pi/2)", "! the expression is undefined"},
      {"2^65", "! exponents are limited to 64 in size"},
      {sum_of_x(40), "40*x"},  // 158 nodes
      {sum_of_x(41), "! the expression is too complex"},  // 162 nodes
      {"sinh(x)", "sinh(x)"},
      {"xy(z)", "x*y*z"},
      {"tx", "t*x"},
      {"x_1", "! unknown name 'x_1' (this capability uses x, y, z, t)"},
      {"  2x  ", "2*x"},
      {"\u00a02x", "2*x"},  // a no-break space is trimmed at the ends
      {"x\u00a0y", "! cannot read the expression 'x\u00a0y'"},
  });
}

TEST(SymRead, SizeBeforeNames) {
  std::string unknown = "w";
  for (int k = 1; k < 41; ++k) unknown += "+w";
  EXPECT_EQ(read(unknown), "! the expression is too complex");
  std::string fits = "w";
  for (int k = 1; k < 40; ++k) fits += "+w";
  EXPECT_EQ(read(fits), "! unknown name 'w' (this capability uses x, y, z, t)");
}

// The messages quote at most 100 characters of the text or name, then "...".
TEST(SymRead, LongTextsAreQuotedInPart) {
  const std::string unreadable = "(" + std::string(150, 'x');
  EXPECT_EQ(read(unreadable), "! cannot read the expression '(" + std::string(99, 'x') + "...'");
  const std::string name = std::string(140, 'w');
  EXPECT_EQ(read(name), "! unknown name '" + std::string(100, 'w') + "...' (this capability uses x, y, z, t)");
  const std::string call = "f(" + std::string(120, '1') + ")";
  EXPECT_EQ(read(call), "! unsupported syntax in 'f(" + std::string(98, '1') + "...'");
}

TEST(SymRead, TextsThatAreNotValidUtf8) {
  // Each malformed byte is one character that no rule accepts.
  EXPECT_EQ(read("x\xff").substr(0, 26), "! cannot read the expressi");
  EXPECT_EQ(read("\xc3").substr(0, 26), "! cannot read the expressi");
}

// Every exponent within 64, yet the exact power would need gigabytes: the
// powers past 2**22 bits stay plain, and the text is read at once.
TEST(SymRead, NestedPowersStayBounded) {
  auto e = parse_sym_expr("((((2^64)^64)^64)^64)^64");
  ASSERT_FALSE(e.is_error()) << e.error();
  ASSERT_EQ(e.value().kind(), SymKind::Pow);
  EXPECT_EQ(sym_to_string(e.value().exponent()), "4096");
}

TEST(SymRead, ContainsUndefined) {
  EXPECT_TRUE(sym_contains_undefined(SymExpr::complex_infinity()));
  EXPECT_TRUE(sym_contains_undefined(SymExpr::function_node(FunctionKind::Sin, SymExpr::undefined())));
  EXPECT_TRUE(sym_contains_undefined(SymExpr::pow_node(SymExpr::symbol("x"), SymExpr::complex_infinity())));
  EXPECT_FALSE(sym_contains_undefined(SymExpr::pi()));
}

}  // namespace
}  // namespace merido
