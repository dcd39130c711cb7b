#include "engine/sym/sympow.hpp"

#include <cstdint>
#include <vector>

#include "engine/runtime/py.hpp"
#include "engine/runtime/pypow.hpp"
#include "engine/sym/symwork.hpp"

namespace merido {

namespace {

// Trial division in perfect_power_split stops below this bound.
constexpr unsigned kTrialBound = 100000;
// Root degrees of this many bits or more (2^32 on) leave the power unevaluated.
constexpr std::size_t kRootDegreeBits = 33;
// Trial divisions of small numbers cost a step per this many; the q-th root
// of the rest costs about as much as this many passes over it.
constexpr std::size_t kTrialsPerStep = 64;
constexpr std::uint64_t kRootSteps = 16;

bool is_rational_value(const SymExpr& e, long v) { return e.is_rational() && e.rational_value() == v; }

bool is_integer(const mpq_class& q) { return q.get_den() == 1; }

bool is_even_integer(const SymExpr& e) {
  return e.is_rational() && is_integer(e.rational_value()) && mpz_even_p(e.rational_value().get_num_mpz_t());
}

std::optional<std::int64_t> to_int64(const mpz_class& z) {
  if (!mpz_fits_slong_p(z.get_mpz_t())) return std::nullopt;
  return static_cast<std::int64_t>(mpz_get_si(z.get_mpz_t()));
}

std::uint64_t magnitude(std::int64_t n) {
  return n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

// x ** n of an integer; nothing when the result would pass the runtime's
// 2^22-bit size of an integer, or when the work allowance cannot pay for its
// size (both decided before computing).
std::optional<mpz_class> integer_power(const mpz_class& x, std::uint64_t n) {
  if (power_too_large(x, n, kMaxBigIntBits)) return std::nullopt;
  mpz_class r;
  if (mpz_sizeinbase(x.get_mpz_t(), 2) <= 1) {
    // 0, 1 and -1 need no arithmetic, whatever n is.
    if (sgn(x) == 0) return mpz_class(n == 0 ? 1 : 0);
    return mpz_class(sgn(x) < 0 && (n & 1u) ? -1 : 1);
  }
  // The size check above bounds n * bits below 2^23.
  const std::uint64_t bits = static_cast<std::uint64_t>(mpz_sizeinbase(x.get_mpz_t(), 2)) * n;
  if (!sym_work_spend(sym_work_for_limbs(static_cast<std::size_t>(bits / 64 + 1)))) return std::nullopt;
  mpz_pow_ui(r.get_mpz_t(), x.get_mpz_t(), static_cast<unsigned long>(n));
  return r;
}

// b ** k of a rational for a 64-bit k; b is not zero when k < 0.
std::optional<mpq_class> rational_power(const mpq_class& b, std::int64_t k) {
  const std::uint64_t n = magnitude(k);
  // For k < 0 the reciprocal, with the sign moved to the numerator.
  mpz_class num = k < 0 ? mpz_class(b.get_den()) : mpz_class(b.get_num());
  mpz_class den = k < 0 ? mpz_class(b.get_num()) : mpz_class(b.get_den());
  if (den < 0) {
    num = -num;
    den = -den;
  }
  auto pn = integer_power(num, n);
  if (!pn) return std::nullopt;
  auto pd = integer_power(den, n);
  if (!pd) return std::nullopt;
  // Powers of coprime parts stay coprime.
  mpq_class r;
  mpz_swap(mpq_numref(r.get_mpq_t()), pn->get_mpz_t());
  mpz_swap(mpq_denref(r.get_mpq_t()), pd->get_mpz_t());
  return r;
}

// The primes below the trial bound, made once and only read afterwards.
const std::vector<unsigned>& trial_primes() {
  static const std::vector<unsigned> primes = [] {
    std::vector<bool> composite(kTrialBound, false);
    std::vector<unsigned> out;
    for (unsigned i = 2; i < kTrialBound; ++i) {
      if (composite[i]) continue;
      out.push_back(i);
      for (unsigned long long j = 1ull * i * i; j < kTrialBound; j += i) composite[j] = true;
    }
    return out;
  }();
  return primes;
}

SymExpr half() { return SymExpr::rational(mpq_class(1, 2)); }

}  // namespace

mpq_class rational_abs(const mpq_class& r) { return sgn(r) < 0 ? mpq_class(-r) : r; }

std::pair<mpz_class, mpz_class> perfect_power_split(const mpz_class& n, unsigned long q) {
  mpz_class a = 1;
  mpz_class m = n;
  // Trial division by primes only: once the q-th powers of its prime factors
  // are out, a composite's q-th power cannot divide what is left, so the
  // composites of the full trial change nothing. The multiplicity of a prime
  // is taken in one step instead of one division by p**q at a time.
  // Each trial reads the whole rest once: the search pays for its size, and
  // stops (the entry fails) once the allowance is spent.
  std::size_t trials = 0;
  for (unsigned p : trial_primes()) {
    if (cmp(m, 1ul * p * p) < 0) break;
    if (++trials % kTrialsPerStep == 0 && !sym_work_spend(1)) break;
    if (!sym_work_spend(sym_work_for_limbs(mpz_size(m.get_mpz_t())))) break;
    if (!mpz_divisible_ui_p(m.get_mpz_t(), p)) continue;
    mpz_class rest;
    const mp_bitcnt_t count = mpz_remove(rest.get_mpz_t(), m.get_mpz_t(), mpz_class(p).get_mpz_t());
    const mp_bitcnt_t whole = count / q;
    mpz_class factor;
    if (whole > 0) {
      mpz_ui_pow_ui(factor.get_mpz_t(), p, whole);
      a *= factor;
    }
    mpz_ui_pow_ui(factor.get_mpz_t(), p, count % q);
    m = rest * factor;
  }
  // One root of the rest: a q-th power of a prime beyond the trial bound comes
  // out only when the whole rest is a perfect q-th power.
  mpz_class w;
  if (!sym_work_spend(kRootSteps * sym_work_for_limbs(mpz_size(m.get_mpz_t())))) return {std::move(a), std::move(m)};
  if (mpz_root(w.get_mpz_t(), m.get_mpz_t(), q) != 0) {
    a *= w;
    m = 1;
  }
  return {std::move(a), std::move(m)};
}

std::optional<SymExpr> rational_pow_exact(const mpq_class& b, const mpq_class& e) {
  const mpz_class& p = e.get_num();
  const mpz_class& q = e.get_den();
  // A whole exponent.
  if (q == 1) {
    auto k = to_int64(p);
    if (!k) return std::nullopt;
    if (sgn(b) == 0) {
      if (*k > 0) return SymExpr::integer(0);
      if (*k < 0) return SymExpr::complex_infinity();
    }
    auto r = rational_power(b, *k);
    if (!r) return std::nullopt;
    return SymExpr::rational(std::move(*r));
  }
  // A fractional exponent.
  if (sgn(b) == 0) return sgn(e) > 0 ? SymExpr::integer(0) : SymExpr::complex_infinity();
  if (sgn(b) < 0) return std::nullopt;
  if (mpz_sizeinbase(q.get_mpz_t(), 2) >= kRootDegreeBits) return std::nullopt;
  const unsigned long degree = q.get_ui();
  // e = k + r/q with 0 < r < q.
  mpz_class whole;
  mpz_fdiv_q(whole.get_mpz_t(), p.get_mpz_t(), q.get_mpz_t());
  const mpz_class remainder = p - whole * q;
  auto k = to_int64(whole);
  if (!k) return std::nullopt;
  auto c = rational_power(b, *k);
  if (!c) return std::nullopt;
  auto [a_n, m_n] = perfect_power_split(b.get_num(), degree);
  auto [a_d, m_d] = perfect_power_split(b.get_den(), degree);
  const unsigned long r = remainder.get_ui();
  // a**r < a**q, which divides the part: no growth beyond the base's size.
  mpz_class pn, pd;
  mpz_pow_ui(pn.get_mpz_t(), a_n.get_mpz_t(), r);
  mpz_pow_ui(pd.get_mpz_t(), a_d.get_mpz_t(), r);
  mpq_class coefficient = *c * mpq_class(pn, pd);
  coefficient.canonicalize();
  if (!sym_work_number(coefficient)) return std::nullopt;
  mpq_class s(remainder, q);
  s.canonicalize();
  std::optional<SymExpr> root_num, root_den;
  if (m_n != 1) root_num = SymExpr::pow_node(SymExpr::rational(mpq_class(m_n)), SymExpr::rational(s));
  if (m_d != 1) root_den = SymExpr::pow_node(SymExpr::rational(mpq_class(m_d)), SymExpr::rational(mpq_class(-s)));
  if (!root_num && !root_den) return SymExpr::rational(std::move(coefficient));
  if (root_num && root_den) {
    // The numerator's radical, then the denominator's: built as they stand.
    return sym_coeff_term(coefficient, SymExpr::mul_node({std::move(*root_num), std::move(*root_den)}));
  }
  return sym_coeff_term(coefficient, root_num ? std::move(*root_num) : std::move(*root_den));
}

SymExpr sym_pow(SymExpr b, SymExpr e) {
  // Undefined, the exponents 0 and 1, the base 1.
  if (b.kind() == SymKind::Undefined || e.kind() == SymKind::Undefined) return SymExpr::undefined();
  if (e.is_zero()) return SymExpr::integer(1);
  if (sym_is_one(e)) return b;
  if (sym_is_one(b)) return SymExpr::integer(1);
  // A power of E is the function exp.
  if (b.kind() == SymKind::E) return sym_func(FunctionKind::Exp, std::move(e));
  // zoo to a positive power is zoo, to a negative one 0.
  if (b.kind() == SymKind::ComplexInfinity) {
    if (!e.is_rational()) return SymExpr::undefined();
    return sgn(e.rational_value()) > 0 ? SymExpr::complex_infinity() : SymExpr::integer(0);
  }
  // A symbolic exponent keeps the power as it is.
  if (!e.is_rational()) return SymExpr::pow_node(std::move(b), std::move(e));
  // A rational exponent.
  const mpq_class& x = e.rational_value();
  if (b.is_function(FunctionKind::Abs) && is_even_integer(e)) return sym_pow(b.argument(), std::move(e));
  if (b.kind() == SymKind::Pow && x == mpq_class(1, 2) && is_even_integer(b.exponent()) &&
      sgn(b.exponent().rational_value()) > 0 && !sym_is_constant(b.base())) {
    mpq_class half_k = b.exponent().rational_value() / 2;
    return sym_pow(sym_func(FunctionKind::Abs, b.base()), SymExpr::rational(std::move(half_k)));
  }
  if (b.is_rational()) {
    if (auto exact = rational_pow_exact(b.rational_value(), x)) return std::move(*exact);
    if (b.is_zero()) return sgn(x) > 0 ? SymExpr::integer(0) : SymExpr::complex_infinity();
  }
  if (is_integer(x)) {
    if (b.is_function(FunctionKind::Exp)) return sym_func(FunctionKind::Exp, sym_mul(b.argument(), std::move(e)));
    if (b.kind() == SymKind::Pow) return sym_pow(b.base(), sym_mul(b.exponent(), std::move(e)));
    if (b.kind() == SymKind::Mul) {
      std::vector<SymExpr> factors;
      factors.reserve(b.items().size());
      for (const SymExpr& f : b.items()) factors.push_back(sym_pow(f, e));
      return sym_product(std::move(factors));
    }
  }
  return SymExpr::pow_node(std::move(b), std::move(e));
}

SymExpr sym_sqrt(SymExpr a) { return sym_pow(std::move(a), half()); }

std::optional<SymExpr> sin_pi_exact(const mpq_class& r) {
  // r modulo 2, in [0, 2).
  mpz_class rem;
  const mpz_class two_den = r.get_den() * 2;
  mpz_tdiv_r(rem.get_mpz_t(), r.get_num_mpz_t(), two_den.get_mpz_t());
  mpq_class t(rem, r.get_den());
  t.canonicalize();
  if (sgn(t) < 0) t += 2;
  // Fold into [0, 1/2] with a sign.
  long sign = 1;
  if (t >= 1) {
    sign = -1;
    t -= 1;
  }
  if (t > mpq_class(1, 2)) t = 1 - t;
  // The tabled values.
  SymExpr v;
  if (sgn(t) == 0) {
    v = SymExpr::integer(0);
  } else if (t == mpq_class(1, 6)) {
    v = half();
  } else if (t == mpq_class(1, 4)) {
    v = sym_mul(sym_sqrt(SymExpr::integer(2)), half());
  } else if (t == mpq_class(1, 3)) {
    v = sym_mul(sym_sqrt(SymExpr::integer(3)), half());
  } else if (t == mpq_class(1, 2)) {
    v = SymExpr::integer(1);
  } else {
    return std::nullopt;
  }
  return sym_mul(SymExpr::integer(sign), std::move(v));
}

namespace {

SymExpr unevaluated(FunctionKind kind, SymExpr a) { return SymExpr::function_node(kind, std::move(a)); }

// f(-a) = -f(a).
SymExpr odd_rule(FunctionKind kind, SymExpr a) {
  if (auto n = sym_prefer_negated(a)) return sym_neg(sym_func(kind, std::move(*n)));
  return unevaluated(kind, std::move(a));
}

// f(-a) = f(a).
SymExpr even_rule(FunctionKind kind, SymExpr a) {
  if (auto n = sym_prefer_negated(a)) return sym_func(kind, std::move(*n));
  return unevaluated(kind, std::move(a));
}

// m with a = m*pi, when a is pi, a rational multiple [c, pi] or 0.
std::optional<mpq_class> pi_multiple(const SymExpr& a) {
  if (a.kind() == SymKind::Pi) return mpq_class(1);
  if (a.is_zero()) return mpq_class(0);
  if (a.kind() == SymKind::Mul && a.items().size() == 2 && a.items()[0].is_rational() &&
      a.items()[1].kind() == SymKind::Pi) {
    return a.items()[0].rational_value();
  }
  return std::nullopt;
}

SymExpr pi_over(long n) { return sym_div(SymExpr::pi(), SymExpr::integer(n)); }

SymExpr trigonometric(FunctionKind kind, SymExpr a) {
  if (auto m = pi_multiple(a)) {
    auto s = sin_pi_exact(*m);
    auto c = sin_pi_exact(*m + mpq_class(1, 2));
    if (s && c) {
      switch (kind) {
        case FunctionKind::Sin: return std::move(*s);
        case FunctionKind::Cos: return std::move(*c);
        case FunctionKind::Tan:
          if (c->is_zero()) return SymExpr::complex_infinity();
          return sym_div(std::move(*s), std::move(*c));
        case FunctionKind::Sec:
          if (c->is_zero()) return SymExpr::complex_infinity();
          return sym_div(SymExpr::integer(1), std::move(*c));
        case FunctionKind::Csc:
          if (s->is_zero()) return SymExpr::complex_infinity();
          return sym_div(SymExpr::integer(1), std::move(*s));
        default:  // cot
          if (s->is_zero()) return SymExpr::complex_infinity();
          return sym_div(std::move(*c), std::move(*s));
      }
    }
  }
  if (kind == FunctionKind::Cos || kind == FunctionKind::Sec) return even_rule(kind, std::move(a));
  return odd_rule(kind, std::move(a));
}

}  // namespace

SymExpr sym_func(FunctionKind kind, SymExpr a) {
  // zoo and nan.
  if (a.kind() == SymKind::ComplexInfinity) {
    return kind == FunctionKind::Log || kind == FunctionKind::Abs ? SymExpr::complex_infinity()
                                                                  : SymExpr::undefined();
  }
  if (a.kind() == SymKind::Undefined) return SymExpr::undefined();
  // By kind.
  switch (kind) {
    case FunctionKind::Asin:
    case FunctionKind::Atan:
    case FunctionKind::Sinh:
    case FunctionKind::Tanh:
      if (a.is_zero()) return SymExpr::integer(0);
      if (kind == FunctionKind::Asin || kind == FunctionKind::Atan) {
        const long d = kind == FunctionKind::Asin ? 2 : 4;
        if (is_rational_value(a, 1)) return pi_over(d);
        if (is_rational_value(a, -1)) return sym_neg(pi_over(d));
      }
      return odd_rule(kind, std::move(a));
    case FunctionKind::Acos:
      if (a.is_zero()) return pi_over(2);
      if (is_rational_value(a, 1)) return SymExpr::integer(0);
      if (is_rational_value(a, -1)) return SymExpr::pi();
      return unevaluated(kind, std::move(a));
    case FunctionKind::Cosh:
      if (a.is_zero()) return SymExpr::integer(1);
      return even_rule(kind, std::move(a));
    case FunctionKind::Exp:
      if (a.is_zero()) return SymExpr::integer(1);
      if (is_rational_value(a, 1)) return SymExpr::e();
      if (a.is_function(FunctionKind::Log)) return a.argument();
      return unevaluated(kind, std::move(a));
    case FunctionKind::Log:
      if (is_rational_value(a, 1)) return SymExpr::integer(0);
      if (a.is_zero()) return SymExpr::complex_infinity();
      if (a.kind() == SymKind::E) return SymExpr::integer(1);
      if (a.is_function(FunctionKind::Exp)) return a.argument();
      return unevaluated(kind, std::move(a));
    case FunctionKind::Abs:
      if (a.is_rational()) return SymExpr::rational(rational_abs(a.rational_value()));
      if (auto n = sym_prefer_negated(a)) return sym_func(kind, std::move(*n));
      if (a.kind() == SymKind::Pow && is_even_integer(a.exponent())) return a;
      if (a.is_function(FunctionKind::Abs)) return a;
      return unevaluated(kind, std::move(a));
    default:  // sin, cos, tan, sec, csc, cot
      return trigonometric(kind, std::move(a));
  }
}

}  // namespace merido
