/*
 * Turns Python-style expression text into a token list and then into a syntax tree, in that order:
 * `tokenize_expression` produces the tokens and ends them with an End token, which `parse_py_expr`
 * requires. The tokenizer decodes UTF-8 into code points, drops blanks, comments and
 * continuations, tracks bracket depth, and keeps string tokens without their text. The
 * recursive-descent `Parser` keeps real nodes only for numbers, names, constants, `+ - * / **`,
 * unary signs and calls of plain names with positional arguments. Every other construct collapses
 * into an Opaque node that carries only a count, and `syntax_node_count` sums these counts as the
 * weight of a tree.
 */
#include "engine/sym/symparse.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/base/ascii.hpp"
#include "engine/base/unicode.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"

namespace merido {

namespace {

using Node = std::unique_ptr<SyntaxNode>;

// ---- characters ----


bool is_numeric(char32_t c) {
  // ASCII counts only 0-9; any other code point counts when ICU gives it some numeric type, so it
  // is not limited to decimal digits.
  if (c < 0x80) return is_ascii_digit(c);
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Non-ASCII code points below 0xAA never start a name, whatever their properties.
bool starts_name(char32_t c) { return is_ascii_letter(c) || c == '_' || (c >= 0xAA && is_alphabetic(c)); }

// Past ASCII, a name continues with any alphabetic or numeric code point, so non-ASCII digits may
// follow the first character of a name.
bool continues_name(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_ascii_digit(c) || c == '_';
  return is_alphabetic(c) || is_numeric(c);
}

// ASCII letters are accepted so that hex digits, the x/o/b prefixes, an exponent's e and a j
// suffix stay in one token; "12abc" is also one token and is rejected later by
// read_number_literal.
bool continues_number(char32_t c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '_'; }

// Re-encodes the code points in [from, to) as UTF-8.
std::string encode(const std::vector<char32_t>& c, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t k = from; k < to; ++k) utf8_append(out, c[k]);
  return out;
}

// From a line end at depth 0 on, every line (a carriage return before its line
// feed removed), trimmed, is empty or a comment.
bool rest_is_blank(const std::vector<char32_t>& c, std::size_t from) {
  // `from` is at a line end, so the first line checked is the rest of that line, which holds only
  // the line-end character or "\r\n".
  std::size_t k = from;
  // `<=` makes the final line, which has no line feed, get checked too; after the last line feed k
  // equals c.size(), that empty line passes, and k = end + 1 then ends the loop.
  while (k <= c.size()) {
    std::size_t end = k;
    while (end < c.size() && c[end] != '\n') ++end;
    std::size_t stop = end;
    if (stop > k && c[stop - 1] == '\r') --stop;
    std::size_t first = k;
    while (first < stop && is_white_space(c[first])) ++first;
    // A line passes when it is all white space or when its first non-blank character is '#'.
    if (first < stop && c[first] != '#') return false;
    k = end + 1;
  }
  return true;
}

// The position after the string that opens at `i`, or nothing.
std::optional<std::size_t> string_end(const std::vector<char32_t>& c, std::size_t i) {
  // `q` is the opening quote; the same quote repeated three times opens a triple-quoted string,
  // which may span lines.
  const char32_t q = c[i];
  const std::size_t n = c.size();
  if (i + 2 < n && c[i + 1] == q && c[i + 2] == q) {
    // Fewer than six characters left cannot hold both an opening and a closing triple quote.
    if (n - i < 6) return std::nullopt;
    std::size_t j = i + 3;
    while (true) {
      if (j + 3 > n) return std::nullopt;
      if (c[j] == q && c[j + 1] == q && c[j + 2] == q) return j + 3;
      // A backslash skips the character after it, so an escaped quote never closes the string; for
      // '''a''' at 0, j stops at 4 and 7 is returned.
      j += c[j] == '\\' ? 2 : 1;
    }
  }
  // In a single-quoted string a backslash also skips a line feed, so only an unescaped line feed
  // ends it in failure.
  for (std::size_t j = i + 1; j < n;) {
    if (c[j] == '\\') {
      j += 2;
      continue;
    }
    if (c[j] == '\n') return std::nullopt;
    if (c[j] == q) return j + 1;
    ++j;
  }
  return std::nullopt;
}

// Longest operators are tried first, so "**=" is never read as "**" then "=", and "==" never as
// two "=".
constexpr std::array<std::string_view, 5> kOps3 = {"**=", "//=", ">>=", "<<=", "..."};
constexpr std::array<std::string_view, 19> kOps2 = {"**", "//", "<<", ">>", "<=", ">=", "==", "!=", "->", ":=",
                                                    "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "@="};
constexpr std::string_view kOps1 = "+-*/%@&|^~<>()[]{},:.;=";

std::optional<std::string_view> operator_at(const std::vector<char32_t>& c, std::size_t i) {
  auto matches = [&](std::string_view op) {
    if (i + op.size() > c.size()) return false;
    for (std::size_t k = 0; k < op.size(); ++k) {
      if (c[i + k] != static_cast<unsigned char>(op[k])) return false;
    }
    return true;
  };
  for (std::string_view op : kOps3) {
    if (matches(op)) return op;
  }
  for (std::string_view op : kOps2) {
    if (matches(op)) return op;
  }
  // The ASCII test is needed because casting a larger code point to char truncates it; U+012B
  // would otherwise become '+'.
  if (c[i] < 0x80 && kOps1.find(static_cast<char>(c[i])) != std::string_view::npos) {
    // The result views kOps1 itself, which has static storage, so it stays valid after the call.
    return kOps1.substr(kOps1.find(static_cast<char>(c[i])), 1);
  }
  return std::nullopt;
}

// Accepts any one or two of these letters, so "rb", "f" and "Rb" all mark a string that follows
// immediately.
bool is_string_prefix(std::string_view name) {
  return name.size() <= 2 && std::all_of(name.begin(), name.end(), [](char ch) {
           return std::string_view("rRbBuUfF").find(ch) != std::string_view::npos;
         });
}

}  // namespace

std::optional<std::vector<ExprToken>> tokenize_expression(std::string_view text) {
  std::vector<char32_t> c;
  c.reserve(text.size());
  // The whole text is decoded into code points first so the scanner can look ahead and back by
  // index.
  for (std::size_t pos = 0; pos < text.size();) c.push_back(utf8_next(text, pos));
  std::vector<ExprToken> out;
  // Counts open brackets of every kind together; line ends inside brackets are skipped.
  long depth = 0;
  std::size_t i = 0;
  const std::size_t n = c.size();
  while (i < n) {
    const char32_t ch = c[i];
    // Blanks, line ends (inside brackets, or before blank lines only), comments
    // and line continuations.
    if (ch == '\t' || ch == '\f' || ch == ' ') {
      ++i;
      continue;
    }
    // At depth 0 a line end ends the expression, but only when every following line is blank or a
    // comment: "1+2\n# note" gives 1 + 2, while "1\n2" fails.
    if (ch == '\n' || ch == '\r') {
      if (depth > 0) {
        ++i;
        continue;
      }
      if (!rest_is_blank(c, i)) return std::nullopt;
      break;
    }
    // The comment stops before its line feed, which the next pass handles as a line end.
    if (ch == '#') {
      while (i < n && c[i] != '\n') ++i;
      continue;
    }
    if (ch == '\\') {
      // Skips the backslash and the single line-end character after it; a backslash anywhere else
      // fails.
      if (i + 1 < n && (c[i + 1] == '\r' || c[i + 1] == '\n')) {
        i += 2;
        continue;
      }
      return std::nullopt;
    }
    // A number: its letters, digits, points and underscores, and a sign
    // after an exponent's e (not in a hexadecimal literal).
    if (is_ascii_digit(ch) || (ch == '.' && i + 1 < n && is_ascii_digit(c[i + 1]))) {
      const std::size_t start = i;
      while (i < n) {
        if (continues_number(c[i])) {
          ++i;
          continue;
        }
        // A sign joins the token only right after e or E, so "1e-5" is one token; i > start holds
        // here, so c[i - 1] is inside the token.
        if ((c[i] == '+' || c[i] == '-') && (c[i - 1] == 'e' || c[i - 1] == 'E')) {
          // In a hex literal e is a digit, so "0x1e+2" splits into "0x1e", "+" and "2".
          const bool hex = i - start >= 2 && c[start] == '0' && (c[start + 1] == 'x' || c[start + 1] == 'X');
          if (!hex) {
            ++i;
            continue;
          }
        }
        break;
      }
      out.push_back({ExprTokenKind::Number, encode(c, start, i)});
      continue;
    }
    // A name, or the prefix of a string.
    if (starts_name(ch)) {
      const std::size_t start = i;
      ++i;
      while (i < n && continues_name(c[i])) ++i;
      std::string name = encode(c, start, i);
      // A short prefix followed by a quote falls through to the string case with i already past
      // the prefix, so rb'x' becomes one String token.
      if (!(i < n && (c[i] == '\'' || c[i] == '"') && is_string_prefix(name))) {
        out.push_back({ExprTokenKind::Name, std::move(name)});
        continue;
      }
    }
    // A string, with or without its prefix.
    if (i < n && (c[i] == '\'' || c[i] == '"')) {
      auto end = string_end(c, i);
      if (!end) return std::nullopt;
      i = *end;
      // Strings keep no text; the parser only needs to know that one is there.
      out.push_back({ExprTokenKind::String, {}});
      continue;
    }
    // An operator; the brackets must balance.
    auto op = operator_at(c, i);
    if (!op) return std::nullopt;
    if (op->size() == 1) {
      const char b = (*op)[0];
      if (b == '(' || b == '[' || b == '{') ++depth;
      if (b == ')' || b == ']' || b == '}') {
        // A closing bracket with nothing open fails at once instead of waiting for the final depth
        // check.
        if (--depth < 0) return std::nullopt;
      }
    }
    out.push_back({ExprTokenKind::Op, std::string(*op)});
    i += op->size();
  }
  // Unclosed brackets fail; otherwise the End token is appended, which parse_py_expr requires.
  if (depth != 0) return std::nullopt;
  out.push_back({ExprTokenKind::End, {}});
  return out;
}

// ---- number literals ----

namespace {

bool is_hex_digit_char(char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; }

// Underscores only between two hexadecimal digit characters, then removed.
std::optional<std::string> without_underscores(std::string_view t) {
  // A leading underscore is refused here, which also guarantees k > 0 when t[k - 1] is read below.
  if (!t.empty() && t[0] == '_') return std::nullopt;
  std::string out;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] != '_') {
      out += t[k];
      continue;
    }
    // An underscore at the end, next to another underscore or next to a non-hex character fails,
    // so "1_000" gives "1000" and "1__0" fails.
    if (k + 1 >= t.size() || !is_hex_digit_char(t[k - 1]) || !is_hex_digit_char(t[k + 1])) return std::nullopt;
  }
  return out;
}

// True for an empty text, so callers check emptiness first.
bool all_of_chars(std::string_view t, std::string_view allowed) {
  return std::all_of(t.begin(), t.end(), [allowed](char ch) { return allowed.find(ch) != std::string_view::npos; });
}

Node leaf(SyntaxNode::Kind kind) {
  auto node = std::make_unique<SyntaxNode>();
  node->kind = kind;
  return node;
}

Node integer_node(std::string_view digits, int base) {
  Node node = leaf(SyntaxNode::Kind::Integer);
  // The digits have already been checked against the base by the caller.
  node->integer.set_str(std::string(digits), base);
  return node;
}

}  // namespace

std::optional<Node> read_number_literal(std::string_view given) {
  std::string text(given);
  // Lower-casing ASCII lets 0X, 0O, 0B, 1E5 and 1J pass the same tests as their lower-case forms.
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  // 1. Prefixed integers.
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
    const int base = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
    std::string_view rest = std::string_view(text).substr(2);
    // One underscore may follow the prefix directly, so "0b_1_0" leaves "10" in base 2.
    if (!rest.empty() && rest[0] == '_') rest.remove_prefix(1);
    auto digits = without_underscores(rest);
    // A bare prefix such as "0x" has no digits and fails.
    if (!digits || digits->empty()) return std::nullopt;
    const std::string_view allowed = base == 16 ? "0123456789abcdef" : base == 8 ? "01234567" : "01";
    if (!all_of_chars(*digits, allowed)) return std::nullopt;
    return integer_node(*digits, base);
  }
  // 2. Imaginary literals: a Constant.
  if (!text.empty() && text.back() == 'j') {
    if (!read_number_literal(std::string_view(text).substr(0, text.size() - 1))) return std::nullopt;
    return leaf(SyntaxNode::Kind::Constant);
  }
  // 3. Decimal literals.
  auto t = without_underscores(text);
  if (!t || t->empty()) return std::nullopt;
  if (all_of_chars(*t, "0123456789")) {
    // Leading zeros are allowed only when every digit is zero: "00" passes and "07" fails.
    if (t->size() > 1 && (*t)[0] == '0' && !all_of_chars(*t, "0")) return std::nullopt;
    return integer_node(*t, 10);
  }
  // With no 'e', substr with npos makes the mantissa the whole text.
  const std::size_t e = t->find('e');
  const std::string_view mantissa = std::string_view(*t).substr(0, e);
  if (e != std::string::npos) {
    std::string_view exponent = std::string_view(*t).substr(e + 1);
    // One sign may open the exponent; "1.5e-3" leaves "3", which passes, while "1e5.0" fails.
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
    if (exponent.empty() || !all_of_chars(exponent, "0123456789")) return std::nullopt;
  }
  // The mantissa may be ".5" or "1." but not a lone point or two points.
  if (mantissa.empty() || mantissa == "." || std::count(mantissa.begin(), mantissa.end(), '.') > 1 ||
      !all_of_chars(mantissa, "0123456789.")) {
    return std::nullopt;
  }
  if (mantissa.find('.') == std::string_view::npos && e == std::string::npos) return std::nullopt;
  // The text handed on is the underscore-free, lower-cased literal; a parse failure there also
  // refuses the literal.
  auto value = parse_decimal(*t);
  if (!value) return std::nullopt;
  Node node = leaf(SyntaxNode::Kind::Float);
  node->number = *value;
  return node;
}

// ---- parsing ----

std::uint64_t syntax_node_count(const SyntaxNode& node) {
  // Leaves weigh 1 and a Name 2; BinOp and UnaryOp add 2 to their children; a Call adds 3 plus its
  // stored keyword share; an Opaque node is its stored count. "a + 1" weighs 2 + 1 + 2 = 5.
  switch (node.kind) {
    case SyntaxNode::Kind::Integer:
    case SyntaxNode::Kind::Float:
    case SyntaxNode::Kind::Constant: return 1;
    case SyntaxNode::Kind::Name: return 2;
    case SyntaxNode::Kind::BinOp:
    case SyntaxNode::Kind::UnaryOp:
    case SyntaxNode::Kind::Call: {
      std::uint64_t total = node.kind == SyntaxNode::Kind::Call ? 3 + node.count : 2;
      for (const Node& child : node.children) total += syntax_node_count(*child);
      return total;
    }
    case SyntaxNode::Kind::Opaque: return node.count;
  }
  // Reached only for a kind value outside the switch.
  return 0;
}

namespace {

// True, False and None are listed too, but atom turns them into constants before it checks for
// keywords.
constexpr std::array<std::string_view, 35> kKeywords = {
    "False", "None",   "True",    "and",      "as",     "assert", "async", "await",  "break",
    "class", "continue", "def",   "del",      "elif",   "else",   "except", "finally", "for",
    "from",  "global", "if",      "import",   "in",     "is",     "lambda", "nonlocal", "not",
    "or",    "pass",   "raise",   "return",   "try",    "while",  "with",  "yield"};

bool is_keyword(std::string_view name) {
  return std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end();
}

// The deepest nesting of the grammar's recursive levels a text may reach: a
// 300-character formula reaches at most three levels a character (a bracket
// passes through an expression, an inversion and a factor), so only longer
// texts can meet it.
constexpr int kMaxNesting = 1200;

std::uint64_t count_of(const Node& n) { return syntax_node_count(*n); }

// An Opaque node keeps no children, only the weight it was given.
Node opaque(std::uint64_t count) {
  Node node = leaf(SyntaxNode::Kind::Opaque);
  node->count = count;
  return node;
}

// `op` is the operator character; power uses '^'.
Node binop(char op, Node left, Node right) {
  Node node = leaf(SyntaxNode::Kind::BinOp);
  node->op = op;
  node->children.push_back(std::move(left));
  node->children.push_back(std::move(right));
  return node;
}

class Parser {
 public:
  // Only a reference to the tokens is kept, so the vector must outlive the parser.
  explicit Parser(const std::vector<ExprToken>& tokens) : t_(tokens) {}

  // The whole list; null on failure.
  Node parse_all() {
    // A token list holding only End, that is an empty text, gives null.
    if (at_end()) return {};
    Node first = named();
    if (!first) return {};
    // A top-level comma list may end with a comma; "a, b" weighs 2 + 2 + 2 = 6.
    if (is_op(",")) {
      std::uint64_t sum = count_of(first);
      while (is_op(",")) {
        advance();
        if (at_end()) break;
        Node item = named();
        if (!item) return {};
        sum += count_of(item);
      }
      first = opaque(sum + 2);
    }
    if (!at_end()) return {};
    return first;
  }

 private:
  // One recursive level of the grammar; refused past kMaxNesting.
  class Level {
   public:
    // The counter rises on entry and falls in the destructor, so every return path restores it;
    // ok() is tested after the rise, so the 1201st nested level fails.
    explicit Level(Parser& p) : p_(p) { ++p_.nesting_; }
    ~Level() { --p_.nesting_; }
    bool ok() const { return p_.nesting_ <= kMaxNesting; }

   private:
    Parser& p_;
  };

  const ExprToken& cur() const { return t_[pos_]; }
  // Peeking past the last token gives the last token again, so looking one ahead from End is never
  // out of range.
  const ExprToken& next() const { return t_[pos_ + 1 < t_.size() ? pos_ + 1 : pos_]; }
  void advance() {
    // pos_ never moves past the final End token, so cur() stays valid; loops waiting for a closing
    // token then end because End is not one.
    if (pos_ + 1 < t_.size()) ++pos_;
  }
  bool at_end() const { return cur().kind == ExprTokenKind::End; }
  bool is_op(std::string_view op) const { return cur().kind == ExprTokenKind::Op && cur().text == op; }
  bool is_name(std::string_view name) const { return cur().kind == ExprTokenKind::Name && cur().text == name; }
  bool is_op_in(std::initializer_list<std::string_view> ops) const {
    if (cur().kind != ExprTokenKind::Op) return false;
    return std::find(ops.begin(), ops.end(), cur().text) != ops.end();
  }

  Node named() {
    // "*x" weighs the operand plus 2; an assignment "e := r" weighs both sides plus 1.
    if (is_op("*")) {
      advance();
      Node n = bitwise_or();
      if (!n) return {};
      return opaque(count_of(n) + 2);
    }
    Node e = expression();
    if (!e) return {};
    if (is_op(":=")) {
      advance();
      Node r = expression();
      if (!r) return {};
      return opaque(count_of(e) + count_of(r) + 1);
    }
    return e;
  }

  Node expression() {
    Level level(*this);
    if (!level.ok()) return {};
    if (is_name("lambda")) {
      advance();
      std::uint64_t names = 0;
      // Parameters are scanned as tokens only: non-keyword names are counted, and only these
      // separators may appear between them, so a default such as "=1" fails the parse.
      while (!is_op(":")) {
        if (cur().kind == ExprTokenKind::Name && !is_keyword(cur().text)) {
          ++names;
        } else if (!is_op_in({",", "*", "/", "=", "**"})) {
          return {};
        }
        advance();
      }
      advance();
      Node body = expression();
      if (!body) return {};
      // "lambda x, y: x" weighs 2 + 2 * 2 + 2 = 8.
      return opaque(count_of(body) + 2 * names + 2);
    }
    Node body = disjunction();
    if (!body) return {};
    if (!is_name("if")) return body;
    advance();
    Node condition = disjunction();
    if (!condition || !is_name("else")) return {};
    advance();
    // The alternative is a full expression, so chained conditionals nest to the right.
    Node alternative = expression();
    if (!alternative) return {};
    return opaque(count_of(body) + count_of(condition) + count_of(alternative) + 1);
  }

  // operand { keyword operand }, two or more operands an Opaque of sum + 2.
  template <class Next>
  Node keyword_chain(std::string_view keyword, Next next_level) {
    // `next_level` is a pointer to a member function, called on this parser.
    Node first = (this->*next_level)();
    if (!first || !is_name(keyword)) return first;
    std::uint64_t sum = count_of(first);
    while (is_name(keyword)) {
      advance();
      Node n = (this->*next_level)();
      if (!n) return {};
      sum += count_of(n);
    }
    return opaque(sum + 2);
  }

  Node disjunction() { return keyword_chain("or", &Parser::conjunction); }
  Node conjunction() { return keyword_chain("and", &Parser::inversion); }

  Node inversion() {
    Level level(*this);
    if (!level.ok()) return {};
    // Each "not" adds 2 and recurses through a Level, so a long run of "not" is bounded by
    // kMaxNesting.
    if (!is_name("not")) return comparison();
    advance();
    Node n = inversion();
    if (!n) return {};
    return opaque(count_of(n) + 2);
  }

  Node comparison() {
    Node first = bitwise_or();
    if (!first) return {};
    std::uint64_t operators = 0;
    std::uint64_t sum = count_of(first);
    while (true) {
      if (is_name("not")) {
        // "not" here must be followed by "in"; both tokens are consumed as one operator.
        if (!(next().kind == ExprTokenKind::Name && next().text == "in")) return {};
        advance();
        advance();
      } else if (is_name("in")) {
        advance();
      } else if (is_name("is")) {
        advance();
        if (is_name("not")) advance();
      } else if (is_op_in({"==", ">=", "<=", "!=", "<", ">"})) {
        advance();
      } else {
        break;
      }
      Node n = bitwise_or();
      if (!n) return {};
      sum += count_of(n);
      ++operators;
    }
    if (operators == 0) return first;
    // "a < b < c" has two operators and weighs 2 + 1 + 2 + 2 + 2 = 9.
    return opaque(operators + 1 + sum);
  }

  // Left-associative operator levels that keep only counts: l + r + 2 a step.
  template <class Next>
  Node opaque_chain(std::initializer_list<std::string_view> ops, Next next_level) {
    Node left = (this->*next_level)();
    if (!left) return {};
    while (is_op_in(ops)) {
      advance();
      Node right = (this->*next_level)();
      if (!right) return {};
      left = opaque(count_of(left) + count_of(right) + 2);
    }
    return left;
  }

  Node bitwise_or() { return opaque_chain({"|"}, &Parser::bitwise_xor); }
  Node bitwise_xor() { return opaque_chain({"^"}, &Parser::bitwise_and); }
  Node bitwise_and() { return opaque_chain({"&"}, &Parser::shift); }
  Node shift() { return opaque_chain({"<<", ">>"}, &Parser::sum); }

  Node sum() {
    Node left = term();
    if (!left) return {};
    while (is_op_in({"+", "-"})) {
      // The operator is read before advance(), which moves cur() on; repeated steps build
      // left-nested nodes, so "a - b - c" is (a - b) - c.
      const char op = cur().text[0];
      advance();
      Node right = term();
      if (!right) return {};
      left = binop(op, std::move(left), std::move(right));
    }
    return left;
  }

  Node term() {
    Node left = factor();
    if (!left) return {};
    while (is_op_in({"*", "/", "//", "%", "@"})) {
      // Only * and / keep real nodes; //, % and @ collapse into Opaque weight.
      const std::string op = cur().text;
      advance();
      Node right = factor();
      if (!right) return {};
      if (op == "*" || op == "/") {
        left = binop(op[0], std::move(left), std::move(right));
      } else {
        left = opaque(count_of(left) + count_of(right) + 2);
      }
    }
    return left;
  }

  Node factor() {
    Level level(*this);
    if (!level.ok()) return {};
    // Signs recurse through factor, so "--x" nests two UnaryOps; power binds tighter, so "-a**b"
    // is -(a^b).
    if (is_op_in({"+", "-"})) {
      const char op = cur().text[0];
      advance();
      Node operand = factor();
      if (!operand) return {};
      Node node = leaf(SyntaxNode::Kind::UnaryOp);
      node->op = op;
      node->children.push_back(std::move(operand));
      return node;
    }
    if (is_op("~")) {
      advance();
      Node operand = factor();
      if (!operand) return {};
      return opaque(count_of(operand) + 2);
    }
    return power();
  }

  Node power() {
    Node base = primary();
    if (!base || !is_op("**")) return base;
    advance();
    // The exponent is a factor, which allows "a**-b" and makes "a**b**c" group as a^(b^c).
    Node exponent = factor();
    if (!exponent) return {};
    return binop('^', std::move(base), std::move(exponent));
  }

  Node primary() {
    Node node = atom();
    while (node && is_op_in({"[", ".", "("})) {
      if (is_op("[")) {
        node = subscript(std::move(node));
      } else if (is_op(".")) {
        advance();
        // An attribute must be a non-keyword name; "x.y" weighs the object plus 2.
        if (cur().kind != ExprTokenKind::Name || is_keyword(cur().text)) return {};
        advance();
        node = opaque(count_of(node) + 2);
      } else {
        node = call(std::move(node));
      }
    }
    return node;
  }

  Node atom() {
    const ExprToken& k = cur();
    switch (k.kind) {
      case ExprTokenKind::Number: {
        // An invalid literal fails the whole parse, not only its own token.
        auto node = read_number_literal(k.text);
        if (!node) return {};
        advance();
        return std::move(*node);
      }
      case ExprTokenKind::Name: {
        if (k.text == "True" || k.text == "False" || k.text == "None") {
          advance();
          return leaf(SyntaxNode::Kind::Constant);
        }
        if (is_keyword(k.text)) return {};
        Node node = leaf(SyntaxNode::Kind::Name);
        node->name = k.text;
        advance();
        return node;
      }
      case ExprTokenKind::String:
        while (cur().kind == ExprTokenKind::String) advance();
        return leaf(SyntaxNode::Kind::Constant);
      case ExprTokenKind::Op:
        if (k.text == "...") {
          advance();
          return leaf(SyntaxNode::Kind::Constant);
        }
        if (k.text == "(") return parenthesised();
        if (k.text == "[") return display("]", 2);
        if (k.text == "{") return display("}", 1);
        return {};
      case ExprTokenKind::End: return {};
    }
    return {};
  }

  Node parenthesised() {
    advance();
    if (is_op(")")) {
      advance();
      // "()" weighs 2, while "(x)" returns x itself with no added weight.
      return opaque(2);
    }
    Node first = named();
    if (!first) return {};
    if (is_name("for")) {
      Node c = comprehension(std::move(first));
      if (!c || !is_op(")")) return {};
      advance();
      return c;
    }
    if (is_op(")")) {
      advance();
      return first;  // parentheses add nothing
    }
    if (!is_op(",")) return {};
    std::uint64_t sum = count_of(first);
    while (is_op(",")) {
      advance();
      if (is_op(")")) break;
      Node item = named();
      if (!item) return {};
      sum += count_of(item);
    }
    if (!is_op(")")) return {};
    advance();
    // A tuple such as "(x,)" or "(a, b)" weighs its items plus 2.
    return opaque(sum + 2);
  }

  // A list [...] (count: the items + 2) or a dict or set {...} (the items +
  // 1). In braces an item may follow "**" (which adds nothing) and take a
  // value after ":". "for" after an item makes the last item a comprehension,
  // and the display must close after it.
  Node display(std::string_view close, std::uint64_t brackets) {
    const bool braces = close == "}";
    advance();
    std::uint64_t sum = 0;
    while (!is_op(close)) {
      // After "**" the entry is parsed as an ordinary item; "**" itself adds no weight.
      if (braces && is_op("**")) advance();
      Node item = named();
      if (!item) return {};
      if (braces && is_op(":")) {
        advance();
        // For "k: v" the key's weight is added now and the value is parsed next; "{a: 1}" weighs 2
        // + 1 + 1 = 4.
        sum += count_of(item);
        item = expression();
        if (!item) return {};
      }
      if (is_name("for")) {
        item = comprehension(std::move(item));
        if (!item || !is_op(close)) return {};
        sum += count_of(item);
        break;
      }
      sum += count_of(item);
      if (is_op(",")) {
        advance();
      } else if (!is_op(close)) {
        return {};
      }
    }
    advance();
    return opaque(sum + brackets);
  }

  Node comprehension(Node element) {
    // The element plus 1, then each clause adds target + iterable + 1 and its conditions. The
    // target is a bitwise_or so "in" is not eaten as a comparison, and the iterable and conditions
    // are disjunctions so a following "if" starts a condition. "[x for x in y]" weighs 3 + 5
    // inside plus 2 for the brackets = 10.
    std::uint64_t total = count_of(element) + 1;
    while (is_name("for")) {
      advance();
      Node target = bitwise_or();
      if (!target || !is_name("in")) return {};
      advance();
      Node iterable = disjunction();
      if (!iterable) return {};
      std::uint64_t clause = count_of(target) + count_of(iterable) + 1;
      while (is_name("if")) {
        advance();
        Node condition = disjunction();
        if (!condition) return {};
        clause += count_of(condition);
      }
      total += clause;
    }
    return opaque(total);
  }

  // A slice bound is left out when the next token is one of these three.
  bool omitted_here() const { return is_op(",") || is_op(":") || is_op("]"); }

  Node subscript(Node primary_node) {
    advance();
    // The primary plus 2, each index expression, and 1 per item holding a colon: "a[1:2]" weighs 4
    // + 1 + 1 + 1 = 7.
    std::uint64_t sum = count_of(primary_node) + 2;
    while (!is_op("]")) {
      if (!omitted_here()) {
        Node e = expression();
        if (!e) return {};
        sum += count_of(e);
      }
      bool slice = false;
      while (is_op(":")) {
        slice = true;
        advance();
        if (omitted_here()) continue;
        Node e = expression();
        if (!e) return {};
        sum += count_of(e);
      }
      if (slice) ++sum;
      if (is_op(",")) {
        advance();
      } else if (!is_op("]")) {
        return {};
      }
    }
    advance();
    return opaque(sum);
  }

  Node call(Node callee) {
    advance();
    std::vector<Node> positional;
    std::uint64_t keywords = 0;
    std::uint64_t unpacking = 0;
    bool after_keyword = false;
    while (!is_op(")")) {
      // A keyword argument is a name followed by a lone "=" token; "==" is never split, because
      // longer operators are matched first.
      if (cur().kind == ExprTokenKind::Name && next().kind == ExprTokenKind::Op && next().text == "=") {
        advance();
        advance();
        Node value = expression();
        if (!value) return {};
        keywords += count_of(value) + 1;
        after_keyword = true;
      } else if (is_op("*") || is_op("**")) {
        const bool double_star = is_op("**");
        advance();
        Node value = expression();
        if (!value) return {};
        // "*x" adds 2 to the unpacking share and "**x" adds 1. After "**" or a keyword, a plain
        // positional argument fails, but "*x" stays allowed.
        unpacking += count_of(value) + (double_star ? 1 : 2);
        after_keyword = after_keyword || double_star;
      } else {
        Node value = expression();
        if (!value) return {};
        // A generator argument counts as unpacking, which forces the Opaque result below.
        if (is_name("for")) {
          value = comprehension(std::move(value));
          if (!value) return {};
          unpacking += count_of(value);
        } else {
          if (after_keyword) return {};
          positional.push_back(std::move(value));
        }
      }
      if (is_op(",")) {
        advance();
      } else if (!is_op(")")) {
        return {};
      }
    }
    advance();
    // Only a plain name called without unpacking keeps a Call node, with the keyword share in
    // `count`: "f(x)" weighs 3 + 0 + 2 = 5.
    if (callee->kind == SyntaxNode::Kind::Name && unpacking == 0) {
      Node node = leaf(SyntaxNode::Kind::Call);
      node->name = std::move(callee->name);
      node->children = std::move(positional);
      node->count = keywords;
      return node;
    }
    // Any other call weighs callee, keywords, unpacking and positionals plus 1: "g.h(x)" gives 4 +
    // 1 + 2 = 7.
    std::uint64_t total = count_of(callee) + keywords + unpacking + 1;
    for (const Node& p : positional) total += count_of(p);
    return opaque(total);
  }

  const std::vector<ExprToken>& t_;
  std::size_t pos_ = 0;
  int nesting_ = 0;
};

}  // namespace

std::optional<Node> parse_py_expr(const std::vector<ExprToken>& tokens) {
  // Requires the final End token that tokenize_expression appends, since the parser's cursor
  // relies on it to stop.
  if (tokens.empty() || tokens.back().kind != ExprTokenKind::End) return std::nullopt;
  Parser parser(tokens);
  Node node = parser.parse_all();
  if (!node) return std::nullopt;
  return node;
}

}  // namespace merido
