/*
 * Implements Real's arithmetic and functions as thin wrappers over MPFR: each allocates a result
 * Real and computes into it, rounding to nearest. WorkingBits swaps a per-thread default precision
 * in and restores the saved one when it ends, so nested scopes must end in reverse order.
 */
#include "geometry/frame/real.hpp"

#include <algorithm>

namespace merido {

namespace {

// Each thread has its own copy, so a WorkingBits on one thread never changes another thread's
// default.
constinit thread_local mpfr_prec_t working = kWorkingBits;

using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
using Unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

Real binary(Binary f, const Real& a, const Real& b) {
  // The result takes the larger operand precision, not the working one: 53 bits plus 256 bits
  // gives 256 bits.
  Real r(Real::Bits{std::max(a.bits(), b.bits())});
  f(r.get(), a.get(), b.get(), MPFR_RNDN);
  return r;
}

Real unary(Unary f, const Real& a) {
  Real r(Real::Bits{a.bits()});
  f(r.get(), a.get(), MPFR_RNDN);
  return r;
}

}  // namespace

mpfr_prec_t working_bits() { return working; }

WorkingBits::WorkingBits(mpfr_prec_t bits) : given_(working) { working = bits; }
WorkingBits::~WorkingBits() { working = given_; }

Real Real::pi(mpfr_prec_t bits) {
  Real r(Bits{bits});
  mpfr_const_pi(r.v_, MPFR_RNDN);
  return r;
}

Real operator+(const Real& a, const Real& b) { return binary(mpfr_add, a, b); }
Real operator-(const Real& a, const Real& b) { return binary(mpfr_sub, a, b); }
Real operator*(const Real& a, const Real& b) { return binary(mpfr_mul, a, b); }
Real operator/(const Real& a, const Real& b) { return binary(mpfr_div, a, b); }
Real atan2(const Real& y, const Real& x) { return binary(mpfr_atan2, y, x); }
Real sqrt(const Real& a) { return unary(mpfr_sqrt, a); }
Real abs(const Real& a) { return unary(mpfr_abs, a); }
Real sin(const Real& a) { return unary(mpfr_sin, a); }
Real cos(const Real& a) { return unary(mpfr_cos, a); }
Real tan(const Real& a) { return unary(mpfr_tan, a); }
Real log(const Real& a) { return unary(mpfr_log, a); }

Real scaled(const Real& a, long e) {
  Real r(Real::Bits{a.bits()});
  // Multiplying by 2^e only shifts the exponent, so at the operand's own precision nothing is
  // rounded unless the exponent overflows or underflows.
  mpfr_mul_2si(r.get(), a.get(), e, MPFR_RNDN);
  return r;
}

}  // namespace merido
