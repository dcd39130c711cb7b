// MPFR numbers for the exact references of the procedures.
//
// A Real holds one MPFR value of its own precision, given when it is made or
// taken from the thread's working precision (kWorkingBits, or the bits of the
// innermost WorkingBits alive on this thread). The result of an operation has
// the larger precision of its operands and is rounded to nearest; a copy keeps
// the precision of what it copies, and an assignment rounds to the precision
// of the Real assigned to. Native, on MPFR: nothing here takes a work step.
#pragma once

#include <gmpxx.h>
#include <mpfr.h>

namespace merido {

// The working precision where no WorkingBits is alive: far more than the 12
// digits a shown value holds.
inline constexpr mpfr_prec_t kWorkingBits = 256;

// The working precision of this thread.
mpfr_prec_t working_bits();

// Sets the working precision of this thread for its lifetime, and restores
// the one before when it ends.
class WorkingBits {
 public:
  explicit WorkingBits(mpfr_prec_t bits);
  ~WorkingBits();
  WorkingBits(const WorkingBits&) = delete;
  WorkingBits& operator=(const WorkingBits&) = delete;

 private:
  mpfr_prec_t given_;
};

class Real {
 public:
  // NaN, at the working precision or at `bits`.
  Real() : Real(Bits{working_bits()}) {}
  struct Bits {
    mpfr_prec_t bits;
  };
  explicit Real(Bits b) { mpfr_init2(v_, b.bits); }
  explicit Real(const mpq_class& q, mpfr_prec_t bits = working_bits()) : Real(Bits{bits}) {
    mpfr_set_q(v_, q.get_mpq_t(), MPFR_RNDN);
  }
  explicit Real(long n, mpfr_prec_t bits = working_bits()) : Real(Bits{bits}) { mpfr_set_si(v_, n, MPFR_RNDN); }
  Real(const Real& o) : Real(Bits{mpfr_get_prec(o.v_)}) { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Real& operator=(const Real& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Real() { mpfr_clear(v_); }

  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  mpfr_prec_t bits() const { return mpfr_get_prec(v_); }
  double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }
  int sign() const { return mpfr_sgn(v_); }

  static Real pi(mpfr_prec_t bits = working_bits());

  friend Real operator+(const Real& a, const Real& b);
  friend Real operator-(const Real& a, const Real& b);
  friend Real operator*(const Real& a, const Real& b);
  friend Real operator/(const Real& a, const Real& b);
  friend bool operator<=(const Real& a, const Real& b) { return mpfr_lessequal_p(a.v_, b.v_) != 0; }
  friend Real sqrt(const Real& a);
  friend Real abs(const Real& a);
  friend Real sin(const Real& a);
  friend Real cos(const Real& a);
  friend Real tan(const Real& a);
  friend Real log(const Real& a);
  friend Real atan2(const Real& y, const Real& x);
  // a 2^e, exactly.
  friend Real scaled(const Real& a, long e);

 private:
  mpfr_t v_;
};

}  // namespace merido
