// What the symbolic tests share: expressions written as C++ expressions over
// the canonical constructors, and a dump of an expression's stored structure.
//
// `x * x + 1` builds sym_sum([sym_mul(x, x), 1]); every operator goes through
// the same constructor that the runtime's operators use, so a row shows what
// the algebra makes of it, not what the test wrote.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>

#include "engine/sym/symprint.hpp"
#include "engine/sym/sympow.hpp"

namespace merido::sym_test {

struct E {
  SymExpr e;
  E(SymExpr x) : e(std::move(x)) {}  // NOLINT: implicit on purpose
  E(long n) : e(SymExpr::integer(n)) {}  // NOLINT
  E(int n) : e(SymExpr::integer(n)) {}  // NOLINT
};

inline E sym(const char* name) { return SymExpr::symbol(name); }
inline E q(long num, long den) { return SymExpr::rational(mpq_class(num, den)); }
inline E big(const char* digits) { return SymExpr::rational(mpq_class(mpz_class(digits))); }
inline E pi() { return SymExpr::pi(); }
inline E euler() { return SymExpr::e(); }
inline E zoo() { return SymExpr::complex_infinity(); }
inline E nan() { return SymExpr::undefined(); }

// The symbols most rows use.
inline const E x = sym("x");
inline const E y = sym("y");
inline const E z = sym("z");

inline E operator+(E a, E b) { return sym_sum({std::move(a.e), std::move(b.e)}); }
inline E operator-(E a, E b) { return sym_sum({std::move(a.e), sym_neg(std::move(b.e))}); }
inline E operator-(E a) { return sym_neg(std::move(a.e)); }
inline E operator*(E a, E b) { return sym_mul(std::move(a.e), std::move(b.e)); }
inline E operator/(E a, E b) { return sym_div(std::move(a.e), std::move(b.e)); }
inline E pw(E b, E x) { return sym_pow(std::move(b.e), std::move(x.e)); }
inline E sqrt_of(E a) { return sym_sqrt(std::move(a.e)); }
inline E fn(FunctionKind k, E a) { return sym_func(k, std::move(a.e)); }

inline std::string text(const E& a) { return sym_to_string(a.e); }

// The stored structure: Add[...], Mul[...], Pow[base, exponent], sin[...],
// numbers as n or n/d, the constants and symbols by name.
inline std::string structure(const SymExpr& e) {
  auto list = [](const char* head, const std::vector<SymExpr>& items) {
    std::string out = head;
    out += '[';
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (k) out += ", ";
      out += structure(items[k]);
    }
    return out + ']';
  };
  switch (e.kind()) {
    case SymKind::Rational: return e.rational_value().get_str();
    case SymKind::Pi: return "pi";
    case SymKind::E: return "E";
    case SymKind::Symbol: return e.symbol_name();
    case SymKind::Add: return list("Add", e.items());
    case SymKind::Mul: return list("Mul", e.items());
    case SymKind::Pow: return list("Pow", e.items());
    case SymKind::Function: return list(std::string(function_kind_name(e.function())).c_str(), e.items());
    case SymKind::ComplexInfinity: return "zoo";
    case SymKind::Undefined: return "nan";
  }
  return "?";
}
inline std::string structure(const E& a) { return structure(a.e); }

// A row of a table of printed results: what the row stands for, the
// expression built, the text expected.
struct TextRow {
  const char* source;
  E built;
  const char* text;
};

inline void check_texts(std::span<const TextRow> rows) {
  for (const TextRow& r : rows) {
    SCOPED_TRACE(std::string(r.source) + ": " + structure(r.built));
    EXPECT_EQ(text(r.built), r.text);
  }
}

}  // namespace merido::sym_test
