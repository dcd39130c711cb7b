#include "engine/sym/symprint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/runtime/num.hpp"
#include "engine/sym/sympow.hpp"

namespace merido {

namespace {

// ---- text ----

void write(const SymExpr& e, std::string& out);

void write_digits(const mpz_class& z, std::string& out) { out += z.get_str(); }

void write_rational(const mpq_class& q, std::string& out) {
  write_digits(q.get_num(), out);
  if (q.get_den() != 1) {
    out += '/';
    write_digits(q.get_den(), out);
  }
}

void write_in_parentheses(const SymExpr& e, std::string& out) {
  out += '(';
  write(e, out);
  out += ')';
}

// A factor of a product: a sum in parentheses, anything else plain.
void write_factor(const SymExpr& e, std::string& out) {
  if (e.kind() == SymKind::Add) {
    write_in_parentheses(e, out);
  } else {
    write(e, out);
  }
}

void write_sum(const SymExpr& e, std::string& out) {
  const std::vector<SymExpr>& terms = e.items();
  // Print order: degree descending, a non-number before a number of the same
  // degree, otherwise as stored (a stable sort of positions).
  struct Key {
    mpq_class degree;
    bool number;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(terms.size());
  for (std::size_t i = 0; i < terms.size(); ++i) keys.push_back({sym_print_degree(terms[i]), terms[i].is_rational(), i});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (const int c = cmp(a.degree, b.degree); c != 0) return c > 0;
    return !a.number && b.number;
  });
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k == 0) {
      write(terms[keys[k].index], out);
      continue;
    }
    const std::size_t at = out.size();
    out += " + ";
    write(terms[keys[k].index], out);
    // A term whose text begins with "-" is joined by " - " and the rest.
    if (out[at + 3] == '-') {
      out[at + 1] = '-';
      out.erase(at + 3, 1);
    }
  }
}

bool is_negative_rational_exponent(const SymExpr& f) {
  return f.kind() == SymKind::Pow && f.exponent().is_rational() && sgn(f.exponent().rational_value()) < 0;
}

void write_product(const SymExpr& e, std::string& out) {
  // The coefficient and the other factors in stored order.
  auto [c, rest] = sym_split_coefficient(e);
  std::vector<SymExpr> single;
  const std::vector<SymExpr>* factors = &single;
  if (rest.kind() == SymKind::Mul) {
    factors = &rest.items();
  } else {
    single.push_back(rest);
  }
  // A power with a negative rational exponent goes under the line, with
  // the exponent's sign turned.
  std::vector<const SymExpr*> numerator;
  std::vector<SymExpr> denominator;
  for (const SymExpr& f : *factors) {
    if (is_negative_rational_exponent(f)) {
      denominator.push_back(sym_pow(f.base(), SymExpr::rational(mpq_class(-f.exponent().rational_value()))));
    } else {
      numerator.push_back(&f);
    }
  }
  // The sign and the numerator: the coefficient's digits, then the factors.
  if (sgn(c) < 0) out += '-';
  const mpz_class num_digits = abs(c.get_num());
  bool first = true;
  if (num_digits != 1 || numerator.empty()) {
    write_digits(num_digits, out);
    first = false;
  }
  for (const SymExpr* f : numerator) {
    if (!first) out += '*';
    write_factor(*f, out);
    first = false;
  }
  // The denominator: its digits, then the factors; one stands alone.
  const bool den_digits = c.get_den() != 1;
  const std::size_t den_count = denominator.size() + (den_digits ? 1 : 0);
  if (den_count == 0) return;
  out += den_count == 1 ? "/" : "/(";
  first = true;
  if (den_digits) {
    write_digits(c.get_den(), out);
    first = false;
  }
  for (const SymExpr& f : denominator) {
    if (!first) out += '*';
    write_factor(f, out);
    first = false;
  }
  if (den_count > 1) out += ')';
}

void write_power(const SymExpr& e, std::string& out) {
  const SymExpr& b = e.base();
  const SymExpr& x = e.exponent();
  // The base in parentheses unless it is a non-negative integer, pi, E, a
  // symbol or a function.
  const bool wrap_base = b.kind() == SymKind::Add || b.kind() == SymKind::Mul || b.kind() == SymKind::Pow ||
                         (b.is_rational() && (sgn(b.rational_value()) < 0 || b.rational_value().get_den() != 1));
  auto write_base = [&] {
    if (wrap_base) {
      write_in_parentheses(b, out);
    } else {
      write(b, out);
    }
  };
  // A symbolic exponent, in parentheses unless it is a name or constant.
  if (!x.is_rational()) {
    write_base();
    out += "**";
    if (x.kind() == SymKind::Pi || x.kind() == SymKind::E || x.kind() == SymKind::Symbol) {
      write(x, out);
    } else {
      write_in_parentheses(x, out);
    }
    return;
  }
  const mpq_class& q = x.rational_value();
  // Square roots and reciprocals.
  if (q == mpq_class(1, 2) || q == mpq_class(-1, 2)) {
    out += q < 0 ? "1/sqrt(" : "sqrt(";
    write(b, out);
    out += ')';
    return;
  }
  if (q == -1) {
    out += "1/";
    write_base();
    return;
  }
  write_base();
  // A positive whole exponent.
  if (q.get_den() == 1 && sgn(q) > 0) {
    out += "**";
    write_digits(q.get_num(), out);
    return;
  }
  // Any other rational exponent.
  out += "**(";
  write_rational(q, out);
  out += ')';
}

void write(const SymExpr& e, std::string& out) {
  switch (e.kind()) {
    case SymKind::Rational: write_rational(e.rational_value(), out); return;
    case SymKind::Pi: out += "pi"; return;
    case SymKind::E: out += "E"; return;
    case SymKind::ComplexInfinity: out += "zoo"; return;
    case SymKind::Undefined: out += "nan"; return;
    case SymKind::Symbol: out += e.symbol_name(); return;
    case SymKind::Function:
      out += function_kind_name(e.function());
      write_in_parentheses(e.argument(), out);
      return;
    case SymKind::Add: write_sum(e, out); return;
    case SymKind::Mul: write_product(e, out); return;
    case SymKind::Pow: write_power(e, out); return;
  }
}

}  // namespace

std::string sym_to_string(const SymExpr& e) {
  std::string out;
  write(e, out);
  return out;
}

mpq_class sym_print_degree(const SymExpr& e) {
  switch (e.kind()) {
    case SymKind::Symbol: return 1;
    case SymKind::Pow:
      if (e.base().kind() == SymKind::Symbol && e.exponent().is_rational()) return e.exponent().rational_value();
      return 0;
    case SymKind::Mul: {
      mpq_class d = 0;
      for (const SymExpr& f : e.items()) d += sym_print_degree(f);
      return d;
    }
    default: return 0;
  }
}

std::optional<double> sym_eval_float(const SymExpr& e, const SymLookup& lookup) {
  auto v = sym_numeric_value(e, lookup, NumRules::Float);
  if (v.is_error()) return std::nullopt;
  return v.value();
}

}  // namespace merido
