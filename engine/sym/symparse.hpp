// The tokenizer and parser of formula text: Python's whole expression grammar
// into a syntax tree that keeps full structure only for what becomes a
// symbolic expression (numbers, names, + - * / **, unary signs, calls of a
// name with plain arguments); every other construct is an `Opaque` node that
// keeps only its node count, so the reader's size limit measures every text
// alike, supported or not.
//
// Tokenizing and parsing report no messages: a failure is the absence of a
// result. Recursive descent with one token of lookahead (two for a keyword
// argument); nesting deeper than a 300-character formula can reach fails, so
// no text, however long, exhausts the stack. Pure functions of their inputs.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merido {

enum class ExprTokenKind : std::uint8_t { Number, Name, String, Op, End };

struct ExprToken {
  ExprTokenKind kind;
  std::string text;  // the literal, the identifier or the operator; empty for String and End
};

// Tab, form feed and space separate tokens; a line end at bracket depth 0 ends
// the expression (only blank and comment lines may follow). The list ends
// with one End token.
std::optional<std::vector<ExprToken>> tokenize_expression(std::string_view text);

struct SyntaxNode {
  enum class Kind : std::uint8_t { Integer, Float, Constant, Name, BinOp, UnaryOp, Call, Opaque };

  Kind kind = Kind::Opaque;
  mpz_class integer;   // Integer: non-negative
  double number = 0;   // Float
  std::string name;    // Name; the callee of a Call
  char op = 0;         // BinOp: + - * / or ^ for **; UnaryOp: + or -
  std::vector<std::unique_ptr<SyntaxNode>> children;  // BinOp [left, right]; UnaryOp [operand]; Call the positional arguments
  std::uint64_t count = 0;  // Opaque: its node count; Call: the keyword size
};

// The whole token list as one expression (a tuple when commas join several).
std::optional<std::unique_ptr<SyntaxNode>> parse_py_expr(const std::vector<ExprToken>& tokens);

// Integer and Float 1, Constant 1, Name 2, BinOp 2 + both sides, UnaryOp 2 +
// the operand, Call 3 + the arguments + the keyword size, Opaque its count.
std::uint64_t syntax_node_count(const SyntaxNode& node);

// One Number token's text: prefixed integers (0x, 0o, 0b), decimal integers
// (no leading zeros but 0 itself), floats (correctly rounded; beyond the range
// infinity) and imaginary literals (a Constant), with underscores only between
// digits.
std::optional<std::unique_ptr<SyntaxNode>> read_number_literal(std::string_view text);

}  // namespace merido
