// Symbolic expressions: exact rationals, pi, E, symbols, sums, products,
// powers and fifteen elementary functions, always in one canonical form.
//
// A `SymExpr` is a value: a tag and, for every variant with content, an
// immutable node shared by a non-atomic count, so copies are cheap and never
// deep, and expressions stay on the thread that made them. Sums, products,
// powers and functions are built only by the canonical constructors
// (`sym_sum`, `sym_product`, `sym_mul`, `sym_neg`, `sym_div` here, `sym_pow`,
// `sym_sqrt` and `sym_func` in sympow.hpp), which consume their arguments; two
// equal forms built by the same steps are structurally equal, compare equal and
// print the same. Nothing here fails: a division by zero is ComplexInfinity,
// an undefined result Undefined.
//
// Every compound node records its depth (1 + its deepest part; leaves are 0),
// so a caller can refuse an expression nested too deeply before any recursive
// walk meets it.
#pragma once

#include <gmpxx.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/ref.hpp"

namespace merido {

// The variants in their canonical order.
enum class SymKind : std::uint8_t {
  Rational,
  Pi,
  E,
  Symbol,
  Add,
  Mul,
  Pow,
  Function,
  ComplexInfinity,
  Undefined,
};

// The elementary functions in their canonical order.
enum class FunctionKind : std::uint8_t {
  Sin, Cos, Tan, Sec, Csc, Cot, Asin, Acos, Atan, Sinh, Cosh, Tanh, Exp, Log, Abs,
};
inline constexpr int kFunctionKindCount = 15;

// The printed name of a function: "sin" ... "Abs".
std::string_view function_kind_name(FunctionKind kind);

// The shared part of an expression with content.
struct SymNode : RefCounted {
  std::uint32_t depth = 0;
};

class SymExpr {
 public:
  SymExpr() : kind_(SymKind::Undefined) {}

  static SymExpr rational(mpq_class q);  // reduced here
  static SymExpr integer(long n) { return rational(mpq_class(n)); }
  static SymExpr pi() { return SymExpr(SymKind::Pi); }
  static SymExpr e() { return SymExpr(SymKind::E); }
  static SymExpr complex_infinity() { return SymExpr(SymKind::ComplexInfinity); }
  static SymExpr undefined() { return SymExpr(SymKind::Undefined); }
  static SymExpr symbol(std::string name);  // the name is stored unchanged
  // Nodes built as given, without any rule: only the algebra's direct builds
  // (exact radicals, the rest of a split product, unevaluated functions) and
  // tests call these. Everything else goes through the canonical constructors.
  static SymExpr add_node(std::vector<SymExpr> terms);
  static SymExpr mul_node(std::vector<SymExpr> factors);
  static SymExpr pow_node(SymExpr base, SymExpr exponent);
  static SymExpr function_node(FunctionKind f, SymExpr argument);

  SymKind kind() const { return kind_; }
  const mpq_class& rational_value() const;  // Rational only
  const std::string& symbol_name() const;   // Symbol only
  // The terms of a sum, the factors of a product; [base, exponent] of a
  // power; [argument] of a function.
  const std::vector<SymExpr>& items() const;
  const SymExpr& base() const { return items()[0]; }      // Pow
  const SymExpr& exponent() const { return items()[1]; }  // Pow
  FunctionKind function() const { return function_; }     // Function only
  const SymExpr& argument() const { return items()[0]; }  // Function
  // 0 for a leaf, else 1 + the depth of the deepest part.
  std::uint32_t depth() const { return node_ ? node_->depth : 0; }
  // The shared node (null for the variants without content): two expressions
  // with the same node are the same expression.
  const SymNode* node() const { return node_.get(); }

  bool is_rational() const { return kind_ == SymKind::Rational; }
  bool is_zero() const;
  bool is_function(FunctionKind f) const { return kind_ == SymKind::Function && function_ == f; }

 private:
  explicit SymExpr(SymKind kind) : kind_(kind) {}
  SymKind kind_;
  FunctionKind function_ = FunctionKind::Sin;
  Ref<const SymNode> node_;
};

struct SymRationalNode final : SymNode {
  explicit SymRationalNode(mpq_class q) : value(std::move(q)) {}
  const mpq_class value;
};

struct SymNameNode final : SymNode {
  explicit SymNameNode(std::string n) : name(std::move(n)) {}
  const std::string name;
};

struct SymItemsNode final : SymNode {
  explicit SymItemsNode(std::vector<SymExpr> v);
  const std::vector<SymExpr> items;
};

inline const mpq_class& SymExpr::rational_value() const {
  return static_cast<const SymRationalNode*>(node_.get())->value;
}
inline const std::string& SymExpr::symbol_name() const {
  return static_cast<const SymNameNode*>(node_.get())->name;
}
inline const std::vector<SymExpr>& SymExpr::items() const {
  return static_cast<const SymItemsNode*>(node_.get())->items;
}
inline bool SymExpr::is_zero() const { return kind_ == SymKind::Rational && sgn(rational_value()) == 0; }

// ---- inspection (nothing is consumed) ----

// A copy that shares every part.
inline SymExpr sym_clone(const SymExpr& e) { return e; }

// The canonical total order: the variant first; then a Rational by value, a
// Symbol by its name's bytes (a prefix first), a sum or product element by
// element (a prefix first), a power by base then exponent, a function by kind
// then argument.
std::strong_ordering sym_compare(const SymExpr& a, const SymExpr& b);
// Structural equality: sym_compare gives equal.
bool sym_equal(const SymExpr& a, const SymExpr& b);

struct SymLess {
  bool operator()(const SymExpr& a, const SymExpr& b) const { return sym_compare(a, b) < 0; }
};

// Appends the free symbol names of `e` that `names` does not hold yet, depth
// first, in order of first occurrence.
void sym_free_symbols(const SymExpr& e, std::vector<std::string>& names);
std::vector<std::string> sym_free_symbols(const SymExpr& e);
bool sym_is_constant(const SymExpr& e);

// (the rational coefficient, the rest): (r, 1) for a Rational r, the leading
// Rational of a product and its other factors, else (1, e).
std::pair<mpq_class, SymExpr> sym_split_coefficient(const SymExpr& e);
bool sym_is_one(const SymExpr& e);
// A negative coefficient, or a sum whose first non-numeric term has one.
bool sym_looks_negative(const SymExpr& e);
// The negation of an argument that looks negative, unless the negation also
// looks negative and sorts after it: odd and even functions move a minus sign
// out with it, and the tie-break keeps them from flipping back and forth.
std::optional<SymExpr> sym_prefer_negated(const SymExpr& e);

// ---- canonical sums and products (arguments consumed) ----

SymExpr sym_sum(std::vector<SymExpr> terms);
SymExpr sym_product(std::vector<SymExpr> factors);
SymExpr sym_mul(SymExpr a, SymExpr b);
SymExpr sym_neg(SymExpr a);
SymExpr sym_div(SymExpr a, SymExpr b);
// One term of a sum from its coefficient and its non-numeric part.
SymExpr sym_coeff_term(const mpq_class& coefficient, SymExpr key);

// The next term c * gen**i of a coefficient list from index `pos` on, zero
// coefficients skipped; `pos` moves past it. Nothing at the end of the list.
std::optional<SymExpr> poly_nonzero_term(std::span<const mpq_class> coeffs, std::size_t& pos, const SymExpr& gen);

}  // namespace merido
