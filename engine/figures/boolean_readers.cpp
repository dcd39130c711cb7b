// The readers of truth assignments and boolean formulas. Both work on the
// bytes of the text and only recognise: they keep no state and answer nothing
// rather than an error for whatever they do not accept.
#include <algorithm>
#include <array>

#include "engine/base/ascii.hpp"
#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/figures/figure_kinds.hpp"

namespace merido {

namespace {

constexpr std::size_t kMaxTextBytes = 400;
constexpr std::size_t kMaxVariables = 6;

bool ascii_alnum(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
bool name_start(char c) { return is_ascii_letter(c) || c == '_'; }
bool name_char(char c) { return ascii_alnum(c) || c == '_'; }

// Tab, line feed, form feed, carriage return and space; not the vertical tab.
bool assignment_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool truth_value_word(std::string_view lowered) {
  return lowered == "0" || lowered == "1" || lowered == "t" || lowered == "f" || lowered == "true" ||
         lowered == "false";
}

constexpr std::array<std::string_view, 9> kOperatorWords = {"and", "or",   "not",     "xor", "nand",
                                                            "nor", "xnor", "implies", "iff"};

// The operators written outside ASCII: not, the arrows, and, or, circled plus.
bool operator_symbol(char32_t c) {
  switch (c) {
    case 0x00AC: case 0x2192: case 0x2194: case 0x21D2: case 0x21D4: case 0x2227: case 0x2228: case 0x2295:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Entries are separated by any run of white space, commas or semicolons, so "a=1, b : false;"
// gives two assignments. Each entry keeps its name and the byte range of its value text, not a
// boolean.
std::optional<std::vector<TruthAssignment>> parse_truth_assignments(std::string_view text) {
  if (text.empty() || text.size() > kMaxTextBytes) return std::nullopt;
  std::vector<TruthAssignment> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    while (i < n && (assignment_space(text[i]) || text[i] == ',' || text[i] == ';')) ++i;
    if (i == n) break;
    if (!name_start(text[i])) return std::nullopt;
    const std::size_t name_begin = i;
    while (i < n && name_char(text[i])) ++i;
    std::string name(text.substr(name_begin, i - name_begin));
    while (i < n && assignment_space(text[i])) ++i;
    if (i == n || (text[i] != '=' && text[i] != ':')) return std::nullopt;
    ++i;
    while (i < n && assignment_space(text[i])) ++i;
    const std::size_t value_begin = i;
    while (i < n && ascii_alnum(text[i])) ++i;
    if (i == value_begin || !truth_value_word(ascii_lower(text.substr(value_begin, i - value_begin)))) {
      return std::nullopt;
    }
    // Names are compared as written, without lowering, so "A=1 a=0" gives two entries.
    for (const TruthAssignment& a : out) {
      if (a.name == name) return std::nullopt;
    }
    // This check comes after the duplicate test, so a seventh distinct name fails.
    if (out.size() == kMaxVariables) return std::nullopt;
    out.push_back(TruthAssignment{std::move(name), value_begin, i});
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// A text is accepted when every character belongs to a known token, at least one operator appears,
// and it names one to six distinct variables. The order of the tokens is not checked.
std::optional<BooleanFormula> parse_boolean_formula(std::string_view text) {
  if (text.size() > kMaxTextBytes) return std::nullopt;
  BooleanFormula formula;
  bool saw_operator = false;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    // A word is an operator, a constant, or a variable occurrence. An occurrence keeps its
    // original spelling and byte range, so "A" and "a" are different variables.
    if (name_start(c)) {
      const std::size_t begin = i;
      while (i < n && name_char(text[i])) ++i;
      const std::string_view word = text.substr(begin, i - begin);
      const std::string lowered = ascii_lower(word);
      if (std::find(kOperatorWords.begin(), kOperatorWords.end(), lowered) != kOperatorWords.end()) {
        saw_operator = true;
      } else if (lowered != "true" && lowered != "false") {
        formula.occurrences.push_back(VariableOccurrence{begin, i, std::string(word)});
      }
      continue;
    }
    // Only 0 and 1 are constants. Any other digit reaches the UTF-8 step below, which rejects it.
    if (c == '0' || c == '1') {
      // A constant stands alone: "1.5", "10" and "1a" are no formula.
      if (i + 1 < n && (text[i + 1] == '.' || ascii_alnum(text[i + 1]))) return std::nullopt;
      ++i;
      continue;
    }
    if (c == '(' || c == ')') {
      ++i;
      continue;
    }
    if (c == '!' || c == '&' || c == '^' || c == '|' || c == '~') {
      saw_operator = true;
      ++i;
      continue;
    }
    // Either "->" or "=>" is accepted. A lone '-' or '=' is rejected further down.
    if ((c == '-' || c == '=') && i + 1 < n && text[i + 1] == '>') {
      saw_operator = true;
      i += 2;
      continue;
    }
    // substr clamps at the end of the text, so a '<' in the last two bytes simply fails this
    // comparison.
    if (c == '<' && (text.substr(i, 3) == "<->" || text.substr(i, 3) == "<=>")) {
      saw_operator = true;
      i += 3;
      continue;
    }
    // utf8_next moves next past one code point. Any code point that is neither white space nor a
    // listed symbol ends the reading with nothing.
    std::size_t next = i;
    const char32_t cp = utf8_next(text, next);
    if (is_white_space(cp)) {
      i = next;
      continue;
    }
    if (operator_symbol(cp)) {
      saw_operator = true;
      i = next;
      continue;
    }
    return std::nullopt;
  }
  // The variables are the occurrence names sorted and deduplicated: "b & a | b" has three
  // occurrences and the variables ["a", "b"].
  for (const VariableOccurrence& o : formula.occurrences) formula.variables.push_back(o.name);
  std::sort(formula.variables.begin(), formula.variables.end());
  formula.variables.erase(std::unique(formula.variables.begin(), formula.variables.end()), formula.variables.end());
  if (!saw_operator || formula.variables.empty() || formula.variables.size() > kMaxVariables) return std::nullopt;
  return formula;
}

}  // namespace merido
