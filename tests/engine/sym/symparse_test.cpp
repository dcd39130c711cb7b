// The tokenizer and parser of formula text: node counts, the number literals
// and the texts that fail. Counts are the grammar's own rules worked by hand.
#include "engine/sym/symparse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace merido {
namespace {

// The tree as text: integers and floats by value, N(name), Op(op l r),
// Call name(args; keyword size), Opaque#count, Constant.
std::string shape(const SyntaxNode& n) {
  using Kind = SyntaxNode::Kind;
  // Each kind prints differently, so a row's expected text shows at once which node the parser
  // built. An Integer prints its exact big-integer digits.
  switch (n.kind) {
    case Kind::Integer: return n.integer.get_str();
    // std::to_string prints six decimals, so 0.5 reads "0.500000". An infinity of either sign
    // reads "inf", as 1e999 does.
    case Kind::Float: return std::isinf(n.number) ? std::string("inf") : std::to_string(n.number);
    case Kind::Constant: return "Constant";
    case Kind::Name: return "N(" + n.name + ")";
    // Every binary node gets its own parentheses, which makes grouping visible: 2**3**2 reads (2 ^
    // (3 ^ 2)) and a-b-c reads ((N(a) - N(b)) - N(c)).
    case Kind::BinOp: return std::string("(") + shape(*n.children[0]) + " " + n.op + " " + shape(*n.children[1]) + ")";
    // A unary node adds no parentheses of its own. In -(N(x) ^ 2) they come from the power, so the
    // minus applies to the whole power.
    case Kind::UnaryOp: return std::string(1, n.op) + shape(*n.children[0]);
    case Kind::Call: {
      std::string out = n.name + "(";
      for (std::size_t k = 0; k < n.children.size(); ++k) out += (k ? ", " : "") + shape(*n.children[k]);
      // The number after the semicolon is the node's count field, so sin(x) shows 0 and f(x, y=2)
      // shows 2.
      return out + "; " + std::to_string(n.count) + ")";
    }
    case Kind::Opaque: return "Opaque#" + std::to_string(n.count);
  }
  // Reached only for a kind value outside the cases listed.
  return "?";
}

// The tree's shape and count, or "fails".
std::string parsed(std::string_view text) {
  auto tokens = tokenize_expression(text);
  // The two failures read differently, yet both start with "fails", the only part FailingTexts
  // checks.
  if (!tokens) return "fails to tokenize";
  auto tree = parse_py_expr(*tokens);
  if (!tree) return "fails to parse";
  // The count covers the whole tree, and an Opaque root carries that same total, hence rows such
  // as Opaque#7 = 7.
  return shape(**tree) + " = " + std::to_string(syntax_node_count(**tree));
}

// Going by these rows, a name counts 2, a number 1 and a unary minus 2: the 300 minus signs before
// x below give 602. Constructs outside the supported subset come back as one Opaque node.
// Comments, line joins inside brackets or after a backslash, and adjacent strings add nothing.
TEST(SymParse, NodeCounts) {
  struct Row {
    const char* text;
    const char* want;
  };
  const Row rows[] = {
      {"x", "N(x) = 2"},
      {"x+1", "(N(x) + 1) = 5"},
      {"sin(x)", "sin(N(x); 0) = 5"},
      {"-x**2", "-(N(x) ^ 2) = 7"},
      {"2**3**2", "(2 ^ (3 ^ 2)) = 7"},
      {"a-b-c", "((N(a) - N(b)) - N(c)) = 10"},
      {"2**-1", "(2 ^ -1) = 6"},
      {"x if y else z", "Opaque#7 = 7"},
      {"not x", "Opaque#4 = 4"},
      {"x < y < z", "Opaque#9 = 9"},
      {"x not in y", "Opaque#6 = 6"},
      {"x is not y", "Opaque#6 = 6"},
      {"lambda x: x", "Opaque#6 = 6"},
      {"lambda: 0", "Opaque#3 = 3"},
      {"a := 1", "Opaque#4 = 4"},
      {"*x", "Opaque#4 = 4"},
      {"1, 2", "Opaque#4 = 4"},
      {"1,", "Opaque#3 = 3"},
      {"f(x, y=2)", "f(N(x); 2) = 7"},
      {"f(*a)", "Opaque#7 = 7"},
      {"f(**a)", "Opaque#6 = 6"},
      {"f(*a, x)", "Opaque#9 = 9"},
      {"f(x)(y)", "Opaque#8 = 8"},
      {"f(x for x in y)", "Opaque#11 = 11"},
      {"x.y", "Opaque#4 = 4"},
      {"x[1]", "Opaque#5 = 5"},
      {"x[1:2]", "Opaque#7 = 7"},
      {"x[::]", "Opaque#5 = 5"},
      {"x[]", "Opaque#4 = 4"},
      {"()", "Opaque#2 = 2"},
      {"[]", "Opaque#2 = 2"},
      {"{}", "Opaque#1 = 1"},
      {"(x)", "N(x) = 2"},
      {"(1, x)", "Opaque#5 = 5"},
      {"[1, 2,]", "Opaque#4 = 4"},
      {"{1: x, **y}", "Opaque#6 = 6"},
      {"[x for x in y if x]", "Opaque#12 = 12"},
      {"{k: v for k in y}", "Opaque#11 = 11"},
      {"x // y", "Opaque#6 = 6"},
      {"x | y & z", "Opaque#10 = 10"},
      {"~x", "Opaque#4 = 4"},
      {"x and y or z", "Opaque#10 = 10"},
      {"'a' 'b'", "Constant = 1"},
      {"rb'x'", "Constant = 1"},
      {"'''a'''", "Constant = 1"},
      {"...", "Constant = 1"},
      {"None", "Constant = 1"},
      {"x # note", "N(x) = 2"},
      {"x\n# a comment\n", "N(x) = 2"},
      {"x\r\n  \r\n", "N(x) = 2"},
      {"(x\n+1)", "(N(x) + 1) = 5"},
      {"x\\\n+1", "(N(x) + 1) = 5"},
      {"\u03b8 + \u00e9t\u00e9", "(N(\u03b8) + N(\u00e9t\u00e9)) = 6"},
  };
  // Streaming the text names the failing row, which the loop alone would not.
  for (const Row& r : rows) EXPECT_EQ(parsed(r.text), r.want) << r.text;
}

TEST(SymParse, FailingTexts) {
  // These are refused at either stage: stray characters, unbalanced brackets, two lines,
  // statements, keywords in place of names, and unfinished strings or numbers.
  const char* texts[] = {
      "",        "   ",      "# only a comment", "x $ y",   "x ? y",     "a ! b",   ")x(",      "(x",
      "f(x=1, 2)", "f(**a, x)", "await x", "x\ny",   "x = 1",     "sin x",   "x \\ y",   "'open",
      "'a\nb'",  "'''ab''",  "xy'z'",    "lambda 1: x", "x if y", "x not y", "import",   "x.if",
      "x\u00a0y",  // a no-break space between names
      "x\vy",      // a vertical tab
      "6\u00f72",  // the division sign
      "x\\\r\n+1",  // after the backslash and the carriage return, the line feed ends the text
      "007", "1e", "[x for x in y, z]",
  };
  for (const char* t : texts) {
    const std::string got = parsed(t);
    // rfind with position 0 looks only at the start, so this is a prefix test.
    EXPECT_TRUE(got.rfind("fails", 0) == 0) << "'" << t << "' gave " << got;
  }
}

TEST(SymParse, NumberLiterals) {
  struct Row {
    const char* text;
    const char* want;  // nullptr: refused
  };
  // Underscores may sit between digits or right after a base prefix, one at a time: 0x_1f is 31,
  // but 1__0, 1_ and 0x__1 fail. Leading zeros pass only when every digit is zero, so 000 passes
  // and 007 does not. A j suffix gives a Constant only on a decimal literal.
  const Row rows[] = {
      {"0X1F", "31"},     {"0x_1f", "31"},  {"0b101", "5"},   {"0o17", "15"}, {"000", "0"},
      {"1_000", "1000"},  {"007", nullptr}, {"0x", nullptr},  {"1__0", nullptr}, {"1_", nullptr},
      {"1e", nullptr},    {"0x__1", nullptr}, {"0b2", nullptr}, {"_1", nullptr}, {".", nullptr},
      {"1.2.3", nullptr}, {"1e+", nullptr},   {"12abc", nullptr},
      {".5", "0.500000"}, {"1.5E+3", "1500.000000"}, {"1e999", "inf"}, {"5.", "5.000000"},
      {"2j", "Constant"}, {"1.5J", "Constant"}, {"0x1j", nullptr},
  };
  for (const Row& r : rows) {
    auto node = read_number_literal(r.text);
    // A refused literal must yield an empty optional, not a node of some other kind.
    if (!r.want) {
      EXPECT_FALSE(node.has_value()) << r.text;
      continue;
    }
    ASSERT_TRUE(node.has_value()) << r.text;
    EXPECT_EQ(shape(**node), r.want) << r.text;
  }
  // Correctly rounded, not the first digits cut off.
  EXPECT_EQ((*read_number_literal("0.1"))->number, 0.1);
  // This value lies between the largest subnormal and the smallest normal double, where the
  // nearest double can only be found from the exact decimal.
  EXPECT_EQ((*read_number_literal("2.2250738585072011e-308"))->number, 2.2250738585072011e-308);
}

TEST(SymParse, TokensKeepTheirText) {
  auto tokens = tokenize_expression("1.5E+3*x**=2");
  ASSERT_TRUE(tokens.has_value());
  std::string joined;
  // Kinds print as their integer values, so the expected string pins the numbering: 0 number, 1
  // name, 3 operator, 4 end.
  for (const ExprToken& t : *tokens) joined += std::to_string(static_cast<int>(t.kind)) + ":" + t.text + " ";
  // **= stays a single operator token, the exponent sign stays inside 1.5E+3, and the end token
  // has empty text.
  EXPECT_EQ(joined, "0:1.5E+3 3:* 1:x 3:**= 0:2 4: ");
  // A hexadecimal literal does not take a sign after its e.
  auto hex = tokenize_expression("0x1e+1");
  ASSERT_TRUE(hex.has_value());
  // e is a hex digit, so the literal stops before + and the sign becomes a token of its own.
  EXPECT_EQ((*hex)[0].text, "0x1e");
}

// Nesting only a text far longer than a formula can reach is refused, and
// refused without exhausting the stack.
TEST(SymParse, DeepNestingFailsCleanly) {
  const std::string deep = std::string(300, '(') + "x" + std::string(300, ')');
  // Parentheses add no node, so 300 of them still give N(x) with count 2.
  EXPECT_EQ(parsed(deep), "N(x) = 2");
  const std::string minus = std::string(300, '-') + "x";
  // Each of the 300 unary minuses adds 2 to the 2 of x: 300 * 2 + 2 = 602.
  EXPECT_TRUE(parsed(minus).ends_with(" = 602")) << parsed(minus).substr(0, 40);
  const std::string too_deep = std::string(5000, '(') + "x" + std::string(5000, ')');
  // Nesting 5000 deep must end in a parse failure, not a crash.
  EXPECT_EQ(parsed(too_deep), "fails to parse");
  std::string chain = "2";
  // ** groups to the right, so 5000 powers nest 5000 deep as well.
  for (int k = 0; k < 5000; ++k) chain += "**2";
  EXPECT_EQ(parsed(chain), "fails to parse");
}

}  // namespace
}  // namespace merido
