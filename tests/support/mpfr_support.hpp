// MPFR references of the coordinate-geometry tests: values computed at 256
// bits from exact rationals and rounded once to a double, independently of
// the engine.
#pragma once

#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <cstddef>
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

}  // namespace merido::test
