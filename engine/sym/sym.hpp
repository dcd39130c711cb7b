// Symbolic expressions and polynomials: the payloads of the runtime's symbolic
// values.
//
// A `SymExpr` is a value: a tag and, for the compound variants, an immutable
// part shared by a non-atomic count, so copies are cheap and never deep. The
// canonical constructors (sums, products, powers and functions in canonical
// order) belong to the symbolic algebra; until it is built, the constructors
// here assemble the node as given, without simplifying.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <functional>
#include <optional>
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

std::string_view function_kind_name(FunctionKind kind);

class SymExpr;

struct SymParts;

class SymExpr {
 public:
  SymExpr() : kind_(SymKind::Undefined) {}
  // Out of line: the shared part is complete only below.
  SymExpr(const SymExpr& other);
  SymExpr(SymExpr&& other) noexcept;
  SymExpr& operator=(const SymExpr& other);
  SymExpr& operator=(SymExpr&& other) noexcept;
  ~SymExpr();

  static SymExpr rational(mpq_class q);
  static SymExpr integer(long n) { return rational(mpq_class(n)); }
  static SymExpr pi() { return SymExpr(SymKind::Pi); }
  static SymExpr e() { return SymExpr(SymKind::E); }
  static SymExpr complex_infinity() { return SymExpr(SymKind::ComplexInfinity); }
  static SymExpr undefined() { return SymExpr(SymKind::Undefined); }
  static SymExpr symbol(std::string name);
  // Nodes assembled as given; canonical forms come from sym_sum and friends.
  static SymExpr add_node(std::vector<SymExpr> terms);
  static SymExpr mul_node(std::vector<SymExpr> factors);
  static SymExpr pow_node(SymExpr base, SymExpr exponent);
  static SymExpr function_node(FunctionKind f, SymExpr argument);

  SymKind kind() const { return kind_; }
  const mpq_class& rational_value() const { return q_; }  // Rational only
  const std::string& symbol_name() const;  // Symbol only
  // The terms of a sum, the factors of a product; [base, exponent] of a power;
  // [argument] of a function.
  const std::vector<SymExpr>& items() const;
  const SymExpr& base() const { return items()[0]; }  // Pow
  const SymExpr& exponent() const { return items()[1]; }  // Pow
  FunctionKind function() const { return function_; }  // Function only
  const SymExpr& argument() const { return items()[0]; }  // Function

  bool is_zero() const { return kind_ == SymKind::Rational && sgn(q_) == 0; }

 private:
  explicit SymExpr(SymKind kind) : kind_(kind) {}
  SymKind kind_;
  FunctionKind function_ = FunctionKind::Sin;
  mpq_class q_;
  Ref<const SymParts> parts_;
};

// The shared, immutable part of a compound expression: a symbol's name, the
// terms of a sum, the factors of a product, the base and exponent of a power,
// the argument of a function.
struct SymParts final : RefCounted {
  std::string name;
  std::vector<SymExpr> items;
};

inline const std::string& SymExpr::symbol_name() const { return parts_->name; }
inline const std::vector<SymExpr>& SymExpr::items() const { return parts_->items; }

// A polynomial in one generator with exact rational coefficients, lowest degree
// first; the zero polynomial has no coefficient at all. A polynomial whose
// coefficients are not all rational also keeps them as expressions.
struct Poly {
  std::string generator;
  std::vector<mpq_class> coeffs;
  std::optional<std::vector<SymExpr>> sym_coeffs;
};

// A symbol-value look-up for numeric evaluation.
using SymLookup = std::function<std::optional<double>(std::string_view)>;

SymExpr sym_clone(const SymExpr& e);
SymExpr sym_neg(SymExpr e);
SymExpr sym_sum(std::vector<SymExpr> terms);
SymExpr sym_product(std::vector<SymExpr> factors);
SymExpr sym_mul(SymExpr a, SymExpr b);
SymExpr sym_pow(SymExpr base, SymExpr exponent);
SymExpr sym_expand(SymExpr e);
SymExpr sym_substitute(SymExpr e, const std::vector<std::pair<std::string, SymExpr>>& replacements);
std::optional<double> sym_eval_float(const SymExpr& e, const SymLookup& lookup);
std::vector<std::string> sym_free_symbols(const SymExpr& e);
std::string sym_to_string(const SymExpr& e);

SymExpr poly_as_expr(const Poly& p);
Poly poly_neg(const Poly& p);
Poly poly_monic(const Poly& p);
Poly poly_diff(const Poly& p);
mpq_class poly_eval_rational(const std::vector<mpq_class>& coeffs, const mpq_class& x);

}  // namespace merido
