#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/figures/figure_kinds.hpp"

namespace merido {
namespace {

// "name=value name=value" of what the reader found, the values cut out of the
// text by their offsets; "none" when it refused.
std::string assignments_of(std::string_view text) {
  const auto read = parse_truth_assignments(text);
  if (!read) return "none";
  std::string out;
  for (const TruthAssignment& a : *read) {
    if (!out.empty()) out += " ";
    out += a.name + "=" + std::string(text.substr(a.value_start, a.value_end - a.value_start));
  }
  return out;
}

// "variables | occurrences" of a formula, or "none".
std::string formula_of(std::string_view text) {
  const auto read = parse_boolean_formula(text);
  if (!read) return "none";
  std::string out;
  for (const std::string& v : read->variables) out += v + " ";
  out += "|";
  for (const VariableOccurrence& o : read->occurrences) {
    EXPECT_EQ(text.substr(o.start, o.end - o.start), o.name) << text;
    out += " " + o.name;
  }
  return out;
}

TEST(TruthAssignments, Table) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"A = 1, B: false; c=T", "A=1 B=false c=T"},
      {"A=1_B=0", "A=1 _B=0"},  // no separator needed before the next name
      {"A=1 A=0", "none"},      // a name twice
      {"a=1 A=0", "a=1 A=0"},   // names are case-sensitive
      {"a=1 b=0 c=1 d=0 e=1 f=0", "a=1 b=0 c=1 d=0 e=1 f=0"},
      {"a=1 b=0 c=1 d=0 e=1 f=0 g=1", "none"},
      {"A = yes", "none"},
      {"A = 2", "none"},
      {"A =", "none"},
      {"A 1", "none"},
      {"1A = 0", "none"},
      {"A = 1x", "none"},  // the value is the whole run of letters and digits
      {"A = 1_", "none"},  // "_" cannot start a name after a value without "="
      {"x1:TRUE;y_2 :F", "x1=TRUE y_2=F"},
      {" \t\r\n,;A=1;;", "A=1"},
      {"A=1\vB=0", "none"},  // a vertical tab is no separator
      {"é=1", "none"},
      {"", "none"},
      {" , ", "none"},
      {"A=1" + std::string(397, ' '), "A=1"},  // 400 bytes
      {"A=1" + std::string(398, ' '), "none"},  // 401 bytes
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(assignments_of(text), expected) << "[" << text << "]";
}

TEST(BooleanFormula, Table) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"p and q", "p q | p q"},
      {"q OR p or q", "p q | q p q"},
      {"(p -> q) and not r", "p q r | p q r"},
      {"A", "none"},  // no operator
      {"A B", "none"},
      {"not A", "A | A"},
      {"true and false", "none"},  // no variable
      {"x1 & x2 & x3 & x4 & x5 & x6", "x1 x2 x3 x4 x5 x6 | x1 x2 x3 x4 x5 x6"},
      {"x1 & x2 & x3 & x4 & x5 & x6 & x7", "none"},
      {"a -> b", "a b | a b"},
      {"a => b", "a b | a b"},
      {"a <-> b", "a b | a b"},
      {"a <=> b", "a b | a b"},
      {"a → b", "a b | a b"},
      {"¬a ∧ b ∨ c ⊕ d ⇒ e ⇔ f", "a b c d e f | a b c d e f"},
      {"a ↔ b", "a b | a b"},
      {"a - b", "none"},
      {"a = b", "none"},
      {"a <- b", "none"},
      {"a >= b", "none"},
      {"A & 1.5", "none"},
      {"A & 10", "none"},
      {"A & 1a", "none"},
      {"A & 1", "A | A"},
      {"(A & 1)", "A | A"},
      {"A & 2", "none"},  // only 0 and 1 are constants
      {"A\u00a0&\u3000B", "A B | A B"},  // Unicode white space
      {"((a | b", "a b | a b"},       // parentheses need not balance
      {"a, b & c", "none"},
      {"B and a and b", "B a b | B a b"},  // byte order: capitals first
      {"a &" + std::string(396, ' ') + "b", "a b | a b"},  // 400 bytes
      {"a &" + std::string(397, ' ') + "b", "none"},       // 401 bytes
      {"a & \xff", "none"},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(formula_of(text), expected) << "[" << text << "]";
}

TEST(BooleanFormula, OccurrenceOffsets) {
  const auto read = parse_boolean_formula("¬a → bb");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->occurrences.size(), 2u);
  EXPECT_EQ(read->occurrences[0].start, 2u);  // after the two bytes of ¬
  EXPECT_EQ(read->occurrences[1].start, 8u);  // and the three of →
  EXPECT_EQ(read->occurrences[1].end, 10u);
}

TEST(SubstituteVariables, KeepsTheTextBetween) {
  const std::string text = "(p -> q) and not p";
  const auto read = parse_boolean_formula(text);
  ASSERT_TRUE(read);
  const auto value_of = [](const std::string& v) { return v == "p"; };
  EXPECT_EQ(substitute_variables(text, read->occurrences, value_of, "1", "0"), "(1 -> 0) and not 1");
  EXPECT_EQ(substitute_variables(text, read->occurrences, value_of, "true", "false"), "(true -> false) and not true");
}

}  // namespace
}  // namespace merido
