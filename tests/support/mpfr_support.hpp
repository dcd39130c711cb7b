// MPFR references of the coordinate-geometry tests: values computed at 256
// bits from exact rationals and rounded once to a double, independently of
// the engine.
#pragma once

#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace merido::test {

inline constexpr mpfr_prec_t kReferenceBits = 256;

// ---- exact arithmetic of the references ----

// An MPFR number that frees itself.
class ReferenceReal {
 public:
  ReferenceReal() { mpfr_init2(v_, kReferenceBits); }
  explicit ReferenceReal(const mpq_class& q) : ReferenceReal() { mpfr_set_q(v_, q.get_mpq_t(), MPFR_RNDN); }
  ReferenceReal(const ReferenceReal&) = delete;
  ReferenceReal& operator=(const ReferenceReal&) = delete;
  ~ReferenceReal() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }

 private:
  mpfr_t v_;
};

// The nearest double of a rational.
inline double nearest(const mpq_class& q) { return ReferenceReal(q).to_double(); }

// The sum of sqrt(q) over the squares.
inline double root_sum(const std::vector<mpq_class>& squares) {
  ReferenceReal total(mpq_class(0)), r;
  for (const mpq_class& q : squares) {
    mpfr_set_q(r.get(), q.get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(r.get(), r.get(), MPFR_RNDN);
    mpfr_add(total.get(), total.get(), r.get(), MPFR_RNDN);
  }
  return total.to_double();
}

// (sum of sqrt(w_i) v_i) / (sum of sqrt(w_i)), or q / sum of sqrt(w_i) when
// no values are given.
inline double over_root_sum(const std::vector<mpq_class>& weights, const std::vector<mpq_class>& values,
                     const mpq_class& q = 0) {
  ReferenceReal total(mpq_class(0)), moment(mpq_class(0)), w, v;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    mpfr_set_q(w.get(), weights[k].get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(w.get(), w.get(), MPFR_RNDN);
    mpfr_add(total.get(), total.get(), w.get(), MPFR_RNDN);
    if (!values.empty()) {
      mpfr_set_q(v.get(), values[k].get_mpq_t(), MPFR_RNDN);
      mpfr_mul(v.get(), v.get(), w.get(), MPFR_RNDN);
      mpfr_add(moment.get(), moment.get(), v.get(), MPFR_RNDN);
    }
  }
  if (values.empty()) mpfr_set_q(moment.get(), q.get_mpq_t(), MPFR_RNDN);
  mpfr_div(moment.get(), moment.get(), total.get(), MPFR_RNDN);
  return moment.to_double();
}

// degrees(atan2(y, x)).
inline double degrees_of(const mpq_class& y, const mpq_class& x) {
  ReferenceReal a(y), b(x), pi;
  mpfr_atan2(a.get(), a.get(), b.get(), MPFR_RNDN);
  mpfr_const_pi(pi.get(), MPFR_RNDN);
  mpfr_mul_ui(a.get(), a.get(), 180, MPFR_RNDN);
  mpfr_div(a.get(), a.get(), pi.get(), MPFR_RNDN);
  return a.to_double();
}

// One unit in the 12th significant digit of x.
inline double unit_of(double x) { return x == 0.0 ? 0.0 : std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 11); }

// q times the cosine, or the sine, of t degrees, rounded once: t reduced
// exactly to r within 45 degrees of a whole number n of quarter turns, whose
// cosines and sines are exact (cos 90 is 0), and the turn of r taken in
// radians.
inline double times_turn(const mpq_class& q, const mpq_class& t, bool sine) {
  const mpq_class quarters = t / 90 + mpq_class(1, 2);
  mpz_class n;
  mpz_fdiv_q(n.get_mpz_t(), quarters.get_num_mpz_t(), quarters.get_den_mpz_t());
  const mpq_class r = t - mpq_class(n) * 90;
  ReferenceReal x(r), pi, c, s;
  mpfr_const_pi(pi.get(), MPFR_RNDN);
  mpfr_mul(x.get(), x.get(), pi.get(), MPFR_RNDN);
  mpfr_div_ui(x.get(), x.get(), 180, MPFR_RNDN);
  mpfr_sin_cos(s.get(), c.get(), x.get(), MPFR_RNDN);
  // cos and sin of n quarter turns and r: (c, s), (-s, c), (-c, -s), (s, -c).
  const unsigned long turn = mpz_fdiv_ui(n.get_mpz_t(), 4);
  mpfr_ptr part = (turn % 2 == 0) == !sine ? c.get() : s.get();
  const bool negated = sine ? (turn == 2 || turn == 3) : (turn == 1 || turn == 2);
  ReferenceReal out(q);
  mpfr_mul(out.get(), out.get(), part, MPFR_RNDN);
  if (negated) mpfr_neg(out.get(), out.get(), MPFR_RNDN);
  return out.to_double();
}

// q pi, rounded once.
inline double times_pi(const mpq_class& q) {
  ReferenceReal out(q), pi;
  mpfr_const_pi(pi.get(), MPFR_RNDN);
  mpfr_mul(out.get(), out.get(), pi.get(), MPFR_RNDN);
  return out.to_double();
}

// The surface of the spheroid of equatorial radius a and polar radius c < a,
// 2 pi a^2 (1 + (1 - e^2) / e atanh e) with e = sqrt(1 - (c / a)^2),
// rounded once.
inline double oblate_surface(const mpq_class& a, const mpq_class& c) {
  const mpq_class q = c / a;
  ReferenceReal e(mpq_class(1 - q * q)), t, pi, out(mpq_class(2 * a * a));
  mpfr_sqrt(e.get(), e.get(), MPFR_RNDN);
  mpfr_atanh(t.get(), e.get(), MPFR_RNDN);
  mpfr_mul_q(t.get(), t.get(), mpq_class(q * q).get_mpq_t(), MPFR_RNDN);
  mpfr_div(t.get(), t.get(), e.get(), MPFR_RNDN);
  mpfr_add_ui(t.get(), t.get(), 1, MPFR_RNDN);
  mpfr_const_pi(pi.get(), MPFR_RNDN);
  mpfr_mul(out.get(), out.get(), pi.get(), MPFR_RNDN);
  mpfr_mul(out.get(), out.get(), t.get(), MPFR_RNDN);
  return out.to_double();
}

// ---- references written as formulas ----

// An MPFR number at kReferenceBits with the operations the references'
// formulas need, each rounded to nearest.
class Big {
 public:
  Big() { mpfr_init2(v_, kReferenceBits); }
  Big(double x) : Big() { mpfr_set_d(v_, x, MPFR_RNDN); }  // NOLINT: constants mix in as with doubles
  explicit Big(const mpq_class& q) : Big() { mpfr_set_q(v_, q.get_mpq_t(), MPFR_RNDN); }
  Big(const Big& o) : Big() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Big& operator=(const Big& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Big() { mpfr_clear(v_); }
  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  friend Big operator+(const Big& a, const Big& b) { return apply(mpfr_add, a, b); }
  friend Big operator-(const Big& a, const Big& b) { return apply(mpfr_sub, a, b); }
  friend Big operator*(const Big& a, const Big& b) { return apply(mpfr_mul, a, b); }
  friend Big operator/(const Big& a, const Big& b) { return apply(mpfr_div, a, b); }
  friend Big operator-(const Big& a) { return Big(0.0) - a; }
  template <class F>
  static Big apply(F f, const Big& a, const Big& b) {
    Big r;
    f(r.v_, a.v_, b.v_, MPFR_RNDN);
    return r;
  }
  template <class F>
  static Big apply(F f, const Big& a) {
    Big r;
    f(r.v_, a.v_, MPFR_RNDN);
    return r;
  }

 private:
  mpfr_t v_;
};
inline Big sin(const Big& x) { return Big::apply(mpfr_sin, x); }
inline Big cos(const Big& x) { return Big::apply(mpfr_cos, x); }
inline Big sqrt(const Big& x) { return Big::apply(mpfr_sqrt, x); }
inline Big atanh(const Big& x) { return Big::apply(mpfr_atanh, x); }
inline Big atan2(const Big& y, const Big& x) { return Big::apply(mpfr_atan2, y, x); }
inline Big pi() {
  Big r;
  mpfr_const_pi(r.get(), MPFR_RNDN);
  return r;
}
inline Big radians(const Big& degrees) { return degrees * pi() / Big(180.0); }

// A decimal m x 10^e with m of at most 12 digits: its text, its double (the
// engine's input) and its exact value (the decimal the double prints as).
struct DecimalInput {
  std::string text;
  double value = 0.0;
  mpq_class exact;
};
inline DecimalInput decimal(std::int64_t m, int e) {
  DecimalInput d;
  d.text = std::to_string(m) + "e" + std::to_string(e);
  d.value = std::strtod(d.text.c_str(), nullptr);
  mpz_class ten_power;
  mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(e < 0 ? -e : e));
  d.exact = e < 0 ? mpq_class(mpz_class(static_cast<long>(m)), ten_power)
                  : mpq_class(mpz_class(static_cast<long>(m)) * ten_power);
  d.exact.canonicalize();
  return d;
}

// Whether a shown output is the reference to its 12 digits: within half a
// unit in its 12th significant digit (a hair more for the reference's own
// rounding to a double), or the nearest subnormal.
inline bool shown_digits_agree(double shown, const Big& reference) {
  const double r = reference.to_double();
  if (r == 0.0) return shown == 0.0;
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(r))) - 11);
  return std::fabs(shown - r) <= 0.5 * unit * (1 + 1e-6) + 0x1p-1074;
}

}  // namespace merido::test
