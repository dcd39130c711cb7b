#include "engine/sym/symread.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"
#include "engine/runtime/pyfrac.hpp"
#include "engine/runtime/pyre.hpp"
#include "engine/runtime/pyrepr.hpp"
#include "engine/sym/sympow.hpp"
#include "engine/sym/symprint.hpp"

namespace merido {

namespace {

// ---- the function names and the allowed names ----

struct FunctionName {
  std::string_view name;
  std::optional<FunctionKind> kind;  // none: the square root
};

// Longest names first, which is also the order of the function-power pattern.
constexpr std::array<FunctionName, 19> kFunctionNames = {{
    {"arcsin", FunctionKind::Asin}, {"arccos", FunctionKind::Acos}, {"arctan", FunctionKind::Atan},
    {"sinh", FunctionKind::Sinh},   {"cosh", FunctionKind::Cosh},   {"tanh", FunctionKind::Tanh},
    {"asin", FunctionKind::Asin},   {"acos", FunctionKind::Acos},   {"atan", FunctionKind::Atan},
    {"sqrt", std::nullopt},         {"sin", FunctionKind::Sin},     {"cos", FunctionKind::Cos},
    {"tan", FunctionKind::Tan},     {"sec", FunctionKind::Sec},     {"csc", FunctionKind::Csc},
    {"cot", FunctionKind::Cot},     {"exp", FunctionKind::Exp},     {"log", FunctionKind::Log},
    {"ln", FunctionKind::Log},
}};

const FunctionName* function_named(std::string_view name) {
  for (const FunctionName& f : kFunctionNames) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

constexpr std::array<std::string_view, 4> kSymbols = {"x", "y", "z", "t"};

bool is_symbol_name(std::string_view name) {
  for (std::string_view s : kSymbols) {
    if (s == name) return true;
  }
  return false;
}

// The quoted form of user text in a message, cut to a readable length.
std::string quoted(std::string_view text) { return py_str_repr(cut_for_message(text)); }

std::string unsupported(std::string_view text) { return fill_format(msg::formula_unsupported, {quoted(text)}); }

// ---- syntax to expression ----

std::optional<std::string> exponent_refusal(const SymExpr& exponent) {
  if (!sym_free_symbols(exponent).empty()) return std::nullopt;
  auto v = sym_eval_float(exponent, SymLookup());
  if (v && std::fabs(*v) > static_cast<double>(kMaxFormulaExponent)) return std::string(msg::formula_exponent_limit);
  return std::nullopt;
}

}  // namespace

Result<SymExpr, std::string> sym_from_syntax(const SyntaxNode& node, std::string_view text) {
  using Kind = SyntaxNode::Kind;
  switch (node.kind) {
    case Kind::Integer: return SymExpr::rational(mpq_class(node.integer));
    case Kind::Float: {
      if (!std::isfinite(node.number)) return unsupported(text);
      // The shortest decimal text, read exactly: 0.1 is 1/10, not the double.
      PyResult q = py_fraction_from_str(py_float_repr(node.number));
      if (q.is_error() || !q.value().is_fraction()) return unsupported(text);
      return SymExpr::rational(q.value().as_fraction());
    }
    case Kind::Constant:
    case Kind::Opaque: return unsupported(text);
    case Kind::Name:
      if (node.name == "pi") return SymExpr::pi();
      if (node.name == "e") return SymExpr::e();
      if (is_symbol_name(node.name)) return SymExpr::symbol(node.name);
      return fill_format(msg::formula_unknown_name,
                         {quoted(node.name), join_texts(std::vector<std::string>(kSymbols.begin(), kSymbols.end()), ", ")});
    case Kind::BinOp: {
      SymExpr left = TRY(sym_from_syntax(*node.children[0], text));
      SymExpr right = TRY(sym_from_syntax(*node.children[1], text));
      switch (node.op) {
        case '+': return sym_sum({std::move(left), std::move(right)});
        case '-': return sym_sum({std::move(left), sym_neg(std::move(right))});
        case '*': return sym_mul(std::move(left), std::move(right));
        case '/':
          if (right.is_zero()) return std::string(msg::formula_division_by_zero);
          return sym_div(std::move(left), std::move(right));
        default:
          if (auto refusal = exponent_refusal(right)) return std::move(*refusal);
          return sym_pow(std::move(left), std::move(right));
      }
    }
    case Kind::UnaryOp: {
      SymExpr operand = TRY(sym_from_syntax(*node.children[0], text));
      if (node.op == '-') return sym_neg(std::move(operand));
      return operand;
    }
    case Kind::Call: {
      const FunctionName* f = function_named(node.name);
      if (!f || node.children.size() != 1 || node.count != 0) return unsupported(text);
      SymExpr argument = TRY(sym_from_syntax(*node.children[0], text));
      if (!f->kind) return sym_sqrt(std::move(argument));
      return sym_func(*f->kind, std::move(argument));
    }
  }
  return unsupported(text);
}

bool sym_contains_undefined(const SymExpr& e) {
  switch (e.kind()) {
    case SymKind::ComplexInfinity:
    case SymKind::Undefined: return true;
    case SymKind::Add:
    case SymKind::Mul:
    case SymKind::Pow:
    case SymKind::Function:
      for (const SymExpr& part : e.items()) {
        if (sym_contains_undefined(part)) return true;
      }
      return false;
    default: return false;
  }
}

namespace {

// ---- the rewrites ----

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kCharacterRewrites = {{
    {"^", "**"},
    {"\u2212", "-"},
    {"\u00b7", "*"},
    {"\u00d7", "*"},
    {"\u03c0", "pi"},
    {"\u00b2", "**2"},
    {"\u00b3", "**3"},
    {"\u03b8", "theta"},
    {"{", "("},
    {"}", ")"},
    {"[", "("},
    {"]", ")"},
}};

// The fixed patterns, from this thread's pattern cache. One that does not
// compile is a defect of the program.
Ref<PyPattern> fixed_pattern(std::string_view text) {
  auto p = re_compile(text);
  if (p.is_error()) {
    std::fputs("a fixed pattern\n", stderr);
    std::abort();
  }
  return p.release_value();
}

std::string function_power_pattern() {
  std::vector<std::string> names;
  for (const FunctionName& f : kFunctionNames) names.emplace_back(f.name);
  return fill_format("\\b({})\\s*\\*\\*\\s*(\\d+)\\s*\\(", {join_texts(names, "|")});
}

// "sin**2(x)" into "((sin(x))**2)", at most four times. The rewritten power
// is one operand in parentheses of its own, so that a power after it applies
// to it whole ("sin^2(x)^3" is sin(x)**6, not sin(x)**(2**3)) and digits after
// it do not join its exponent.
std::string rewrite_function_powers(std::string text) {
  const Ref<PyPattern> pattern = fixed_pattern(function_power_pattern());
  for (int round = 0; round < kFunctionPowerRounds; ++round) {
    PyResult found = py_re_search(*pattern, "search", py_str_new(text), 0);
    if (found.is_error() || !found.value().is_match()) break;
    // Byte offsets of the match and its groups.
    const std::vector<GroupSpan>& spans = py_match_of(found.value()).spans;
    const std::size_t open = spans[0].end - 1;  // the match ends with "("
    std::size_t close = open;
    long depth = 0;
    for (; close < text.size(); ++close) {
      if (text[close] == '(') ++depth;
      if (text[close] == ')' && --depth == 0) break;
    }
    if (close >= text.size()) break;
    std::string rebuilt = text.substr(0, spans[0].start);
    rebuilt += "((";
    rebuilt.append(text, spans[1].start, spans[1].end - spans[1].start);
    rebuilt.append(text, open, close + 1 - open);
    rebuilt += ")**";
    rebuilt.append(text, spans[2].start, spans[2].end - spans[2].start);
    rebuilt += ')';
    rebuilt.append(text, close + 1);
    text = std::move(rebuilt);
  }
  return text;
}

bool only_symbol_letters(std::string_view run) {
  return run.find_first_not_of("xyzte") == std::string_view::npos;
}

// "xy" into "x*y", "x(" into "x*(": letter runs made of the symbols' letters
// are products; the names and function names stay.
std::string rewrite_letter_runs(std::string text) {
  const Ref<PyPattern> pattern = fixed_pattern("[A-Za-z_]+");
  auto runs = re_all_captures(*pattern, text);
  if (runs.is_error()) return text;
  const ReCaptures& captures = runs.value();
  std::string out;
  std::size_t copied = 0;
  for (std::size_t k = 0; k < captures.size(); ++k) {
    const GroupSpan& span = captures[k][0];
    out.append(text, copied, span.start - copied);
    copied = span.end;
    const std::string_view run = std::string_view(text).substr(span.start, span.end - span.start);
    const bool before_call = span.end < text.size() && text[span.end] == '(';
    if (run == "x" || run == "y" || run == "z" || run == "t" || run == "e" || run == "pi") {
      out += run;
      if (before_call) out += '*';
    } else if (function_named(run)) {
      out += run;
    } else if (only_symbol_letters(run)) {
      for (std::size_t i = 0; i < run.size(); ++i) {
        if (i) out += '*';
        out += run[i];
      }
      if (before_call) out += '*';
    } else {
      out += run;
    }
  }
  out.append(text, copied);
  return out;
}

std::string substitute(std::string_view pattern_text, std::string_view replacement, std::string text) {
  const Ref<PyPattern> pattern = fixed_pattern(pattern_text);
  PyResult r = re_sub(*pattern, py_str_new(replacement), py_str_new(text));
  if (r.is_error() || !r.value().is_str()) return text;
  return r.value().as_str();
}

}  // namespace

Result<SymExpr, std::string> parse_sym_expr(std::string_view received) {
  // The length counts the characters as received, white space included.
  const std::string_view trimmed = trim_white_space(received);
  if (trimmed.empty() || utf8_length(received) > kMaxFormulaChars) return std::string(msg::formula_missing);
  // Characters, function powers, letter runs and juxtaposed factors.
  std::string text(trimmed);
  for (const auto& [from, to] : kCharacterRewrites) text = replace_all(text, from, to);
  text = rewrite_function_powers(std::move(text));
  text = rewrite_letter_runs(std::move(text));
  text = substitute("(\\d)\\s*(?![eE][-+]?\\d)([A-Za-z(])", "\\1*\\2", std::move(text));
  text = substitute("\\)\\s*([A-Za-z0-9(])", ")*\\1", std::move(text));
  // Tokens and the tree.
  auto tokens = tokenize_expression(text);
  std::optional<std::unique_ptr<SyntaxNode>> tree;
  if (tokens) tree = parse_py_expr(*tokens);
  if (!tree) return fill_format(msg::formula_unreadable, {quoted(received)});
  // The size before any name or construct is judged.
  if (syntax_node_count(**tree) >= kMaxFormulaNodes) return std::string(msg::formula_too_complex);
  // The expression, which may hold no zoo or nan.
  SymExpr e = TRY(sym_from_syntax(**tree, received));
  if (sym_contains_undefined(e)) return std::string(msg::formula_undefined);
  return e;
}

}  // namespace merido
