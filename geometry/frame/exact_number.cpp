/*
 * ExactNumber holds a value as one of three kinds: an exact rational, an interval of MPFR reals
 * whose ends are rounded outwards so that the true value stays inside, or unknown. Arithmetic
 * stays rational while both operands are rational and falls back to interval arithmetic otherwise;
 * a NaN end, a divisor that may be zero or an argument outside a function's domain gives unknown,
 * and unknown spreads through every later operation. The elementary functions answer exact
 * arguments with exact results where the value is known (cos 0 = 1, acos of 1/2 in degrees = 60).
 * Otherwise a monotone function is evaluated at the interval's ends, and cos, sin and atan2
 * through the interval's middle plus an error radius. Every intermediate Real is made by fresh()
 * at working_bits() at the moment it is created.
 */
#include "geometry/frame/exact_number.hpp"

#include <algorithm>
#include <cmath>

#include "engine/runtime/num.hpp"

namespace merido {

namespace {

// A change of working_bits() affects only values made after it; existing Reals keep their
// precision.
Real fresh() { return Real(Real::Bits{working_bits()}); }

using Unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// MPFR's ternary result is dropped, so the enclosure depends on the caller passing MPFR_RNDD for a
// lower end and MPFR_RNDU for an upper end.
Real rounded(Unary f, const Real& a, mpfr_rnd_t mode) {
  Real r = fresh();
  f(r.get(), a.get(), mode);
  return r;
}

Real rounded(Binary f, const Real& a, const Real& b, mpfr_rnd_t mode) {
  Real r = fresh();
  f(r.get(), a.get(), b.get(), mode);
  return r;
}

// mpfr_lessequal_p is false when either operand is NaN, so min_of then returns b and max_of
// returns a; on a tie min_of returns a and max_of returns b.
const Real& min_of(const Real& a, const Real& b) { return mpfr_lessequal_p(a.get(), b.get()) ? a : b; }
const Real& max_of(const Real& a, const Real& b) { return mpfr_lessequal_p(a.get(), b.get()) ? b : a; }

bool is_nan(const Real& a) { return mpfr_nan_p(a.get()) != 0; }

// A number whose value is the rational q, or its interval where the caller
// needs the ends.
bool both_rational(const ExactNumber& a, const ExactNumber& b) { return a.is_rational() && b.is_rational(); }

// One unit in the last place of v at the working precision: 2^(exp(v) - p),
// or the least positive number for 0.
Real unit_in_last_place(const Real& v) {
  Real u = fresh();
  // Zero, infinities and NaN have no exponent to read, so a fixed tiny power of two is used
  // instead.
  if (mpfr_zero_p(v.get()) || !mpfr_number_p(v.get())) {
    mpfr_set_ui(u.get(), 1, MPFR_RNDN);
    mpfr_mul_2si(u.get(), u.get(), mpfr_get_emin() + 1, MPFR_RNDN);
    return u;
  }
  mpfr_set_ui(u.get(), 1, MPFR_RNDN);
  // MPFR writes v as m 2^e with m in [0.5, 1), so 2^(e - p) is the weight of the last of p bits;
  // for v = 3 (0.75 x 2^2) at p = 53 this gives 2^-51, the spacing of doubles in [2, 4).
  mpfr_mul_2si(u.get(), u.get(), mpfr_get_exp(v.get()) - static_cast<long>(working_bits()), MPFR_RNDU);
  return u;
}

// The interval [c - err, c + err], rounded outwards.
ExactNumber around(const Real& c, const Real& err) {
  return ExactNumber::interval(rounded(mpfr_sub, c, err, MPFR_RNDD), rounded(mpfr_add, c, err, MPFR_RNDU));
}

// The middle of an interval and a radius that reaches both ends from it.
struct Middle {
  Real mid, radius;
};
Middle middle_of(const ExactNumber& a) {
  const Real lo = a.lower(), hi = a.upper();
  // The sum is rounded to nearest and halved, so m may lie off the exact middle; the radius is
  // therefore the larger of the two distances, each rounded up, so that [m - r, m + r] covers [lo,
  // hi].
  Real m = rounded(mpfr_add, lo, hi, MPFR_RNDN);
  mpfr_div_2ui(m.get(), m.get(), 1, MPFR_RNDN);
  const Real up_part = rounded(mpfr_sub, hi, m, MPFR_RNDU);
  const Real down_part = rounded(mpfr_sub, m, lo, MPFR_RNDU);
  return {m, max_of(up_part, down_part)};
}

// f of an increasing function on the whole interval: its ends rounded
// outwards.
ExactNumber increasing(Unary f, const Real& lo, const Real& hi) {
  // Valid only where f does not decrease on [lo, hi]; decreasing below swaps the ends, because
  // there f(hi) is the least value.
  return ExactNumber::interval(rounded(f, lo, MPFR_RNDD), rounded(f, hi, MPFR_RNDU));
}
ExactNumber decreasing(Unary f, const Real& lo, const Real& hi) {
  return ExactNumber::interval(rounded(f, hi, MPFR_RNDD), rounded(f, lo, MPFR_RNDU));
}

// cos or sin of an interval through its middle: both move by at most the
// radius, and MPFR rounds within half a unit in the last place; the result
// is kept within [-1, 1].
ExactNumber through_middle(Unary f, const ExactNumber& a) {
  if (!a.known()) return ExactNumber::unknown();
  const Middle m = middle_of(a);
  const Real v = rounded(f, m.mid, MPFR_RNDN);
  // cos and sin change by at most the distance their argument moves, so the radius bounds the
  // spread over the interval, and one unit in the last place of v covers MPFR's rounding of v.
  const Real err = rounded(mpfr_add, m.radius, unit_in_last_place(v), MPFR_RNDU);
  Real lo = rounded(mpfr_sub, v, err, MPFR_RNDD), hi = rounded(mpfr_add, v, err, MPFR_RNDU);
  // Clamping keeps the widened ends inside the range of cos and sin.
  if (mpfr_cmp_si(lo.get(), -1) < 0) mpfr_set_si(lo.get(), -1, MPFR_RNDN);
  if (mpfr_cmp_si(hi.get(), 1) > 0) mpfr_set_si(hi.get(), 1, MPFR_RNDN);
  return ExactNumber::interval(std::move(lo), std::move(hi));
}

// A rational q reduced into [0, m).
mpq_class reduced_into(const mpq_class& q, long m) {
  const mpq_class turns = q / m;
  mpz_class whole;
  // mpz_fdiv_q rounds towards minus infinity, so negative q also lands in [0, m): q = -30, m = 360
  // gives turns = -1/12, whole = -1, result 330.
  mpz_fdiv_q(whole.get_mpz_t(), turns.get_num_mpz_t(), turns.get_den_mpz_t());
  return q - mpq_class(whole * m);
}

// Only a rational kind can match, so the exact shortcuts below never fire for an interval, even
// one of zero width.
bool equals(const ExactNumber& a, long n) { return a.is_rational() && a.rational() == n; }
bool equals_half(const ExactNumber& a, int sign) { return a.is_rational() && a.rational() == mpq_class(sign, 2); }

}  // namespace

// A finite double becomes its exact binary rational, since GMP converts a double to a rational
// without rounding; an infinity or NaN becomes unknown.
ExactNumber::ExactNumber(double d) {
  if (std::isfinite(d)) {
    q_ = d;
  } else {
    kind_ = Kind::Unknown;
  }
}

ExactNumber ExactNumber::unknown() {
  ExactNumber n;
  n.kind_ = Kind::Unknown;
  return n;
}

ExactNumber ExactNumber::interval(Real lo, Real hi) {
  // Every Interval kind therefore holds two ordered non-NaN ends; infinite ends are allowed.
  if (is_nan(lo) || is_nan(hi) || !mpfr_lessequal_p(lo.get(), hi.get())) return unknown();
  ExactNumber n;
  n.kind_ = Kind::Interval;
  n.ends_.emplace(std::move(lo), std::move(hi));
  return n;
}

// Rounding pi down and up gives an interval one unit in the last place wide.
ExactNumber ExactNumber::pi() {
  Real lo = fresh(), hi = fresh();
  mpfr_const_pi(lo.get(), MPFR_RNDD);
  mpfr_const_pi(hi.get(), MPFR_RNDU);
  return interval(std::move(lo), std::move(hi));
}

// An interval has a sign only when it lies strictly on one side of zero, or is exactly [0, 0]; [0,
// 1] gives nothing, since neither end test passes and only one end is zero.
std::optional<int> ExactNumber::sign() const {
  switch (kind_) {
    case Kind::Rational: return sgn(q_);
    case Kind::Interval:
      if (mpfr_sgn(ends_->first.get()) > 0) return 1;
      if (mpfr_sgn(ends_->second.get()) < 0) return -1;
      if (mpfr_zero_p(ends_->first.get()) && mpfr_zero_p(ends_->second.get())) return 0;
      return std::nullopt;
    case Kind::Unknown: break;
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> ExactNumber::nearest_ends() const {
  switch (kind_) {
    case Kind::Rational: {
      const double d = mpq_to_nearest_double(q_);
      return std::pair{d, d};
    }
    case Kind::Interval:
      // Each end is rounded to nearest on its own, so the pair need not enclose the value.
      return std::pair{mpfr_get_d(ends_->first.get(), MPFR_RNDN), mpfr_get_d(ends_->second.get(), MPFR_RNDN)};
    case Kind::Unknown: break;
  }
  return std::nullopt;
}

// An unknown value is neither within nor beyond any bound, and an interval that crosses z or -z
// fails both tests.
bool ExactNumber::within(double z) const {
  switch (kind_) {
    case Kind::Rational: return abs(q_) <= mpq_class(z);
    case Kind::Interval:
      return mpfr_cmp_d(ends_->first.get(), -z) >= 0 && mpfr_cmp_d(ends_->second.get(), z) <= 0;
    case Kind::Unknown: break;
  }
  return false;
}

bool ExactNumber::beyond(double z) const {
  switch (kind_) {
    case Kind::Rational: return abs(q_) > mpq_class(z);
    case Kind::Interval:
      return mpfr_cmp_d(ends_->first.get(), z) > 0 || mpfr_cmp_d(ends_->second.get(), -z) < 0;
    case Kind::Unknown: break;
  }
  return false;
}

// The rational is rounded down to the working precision; for an unknown kind the fresh Real is
// returned without being set by this code.
Real ExactNumber::lower() const {
  Real r = fresh();
  switch (kind_) {
    case Kind::Rational: mpfr_set_q(r.get(), q_.get_mpq_t(), MPFR_RNDD); break;
    case Kind::Interval: mpfr_set(r.get(), ends_->first.get(), MPFR_RNDD); break;
    case Kind::Unknown: break;
  }
  return r;
}

Real ExactNumber::upper() const {
  Real r = fresh();
  switch (kind_) {
    case Kind::Rational: mpfr_set_q(r.get(), q_.get_mpq_t(), MPFR_RNDU); break;
    case Kind::Interval: mpfr_set(r.get(), ends_->second.get(), MPFR_RNDU); break;
    case Kind::Unknown: break;
  }
  return r;
}

ExactNumber operator-(const ExactNumber& a) {
  if (a.is_rational()) return ExactNumber(mpq_class(-a.rational()));
  if (!a.known()) return a;
  // Negation swaps the ends: -[l, h] = [-h, -l].
  return ExactNumber::interval(rounded(mpfr_neg, a.upper(), MPFR_RNDD), rounded(mpfr_neg, a.lower(), MPFR_RNDU));
}

ExactNumber operator+(const ExactNumber& a, const ExactNumber& b) {
  if (both_rational(a, b)) return ExactNumber(mpq_class(a.rational() + b.rational()));
  if (!a.known() || !b.known()) return ExactNumber::unknown();
  return ExactNumber::interval(rounded(mpfr_add, a.lower(), b.lower(), MPFR_RNDD),
                               rounded(mpfr_add, a.upper(), b.upper(), MPFR_RNDU));
}

ExactNumber operator-(const ExactNumber& a, const ExactNumber& b) {
  if (both_rational(a, b)) return ExactNumber(mpq_class(a.rational() - b.rational()));
  if (!a.known() || !b.known()) return ExactNumber::unknown();
  // The least difference pairs a's lower end with b's upper one: [1, 2] - [0, 1] gives [0, 2].
  return ExactNumber::interval(rounded(mpfr_sub, a.lower(), b.upper(), MPFR_RNDD),
                               rounded(mpfr_sub, a.upper(), b.lower(), MPFR_RNDU));
}

namespace {

// The least and the largest of f over the four pairs of ends, each rounded
// outwards.
ExactNumber corners(Binary f, const ExactNumber& a, const ExactNumber& b) {
  // For products and quotients the extremes lie at the four corner pairs (the quotient's divisor
  // never contains zero here), so taking each corner rounded down and rounded up gives an outward
  // enclosure.
  const Real al = a.lower(), ah = a.upper(), bl = b.lower(), bh = b.upper();
  const Real* xs[2] = {&al, &ah};
  const Real* ys[2] = {&bl, &bh};
  std::optional<Real> lo, hi;
  for (const Real* x : xs) {
    for (const Real* y : ys) {
      Real down = rounded(f, *x, *y, MPFR_RNDD), up = rounded(f, *x, *y, MPFR_RNDU);
      // A NaN corner, such as 0 times an infinite end, makes the whole result unknown.
      if (is_nan(down) || is_nan(up)) return ExactNumber::unknown();
      // lo is replaced when the new corner is smaller, hi when it is at least as large.
      if (!lo || !mpfr_lessequal_p(lo->get(), down.get())) lo = std::move(down);
      if (!hi || mpfr_lessequal_p(hi->get(), up.get())) hi = std::move(up);
    }
  }
  return ExactNumber::interval(std::move(*lo), std::move(*hi));
}

}  // namespace

// The exact-zero shortcut comes before corners because a corner of 0 with an infinite end would
// give NaN, and the result would then be unknown.
ExactNumber operator*(const ExactNumber& a, const ExactNumber& b) {
  if (both_rational(a, b)) return ExactNumber(mpq_class(a.rational() * b.rational()));
  if (!a.known() || !b.known()) return ExactNumber::unknown();
  // An exact 0 times anything is 0.
  if ((a.is_rational() && sgn(a.rational()) == 0) || (b.is_rational() && sgn(b.rational()) == 0)) return 0;
  return corners(mpfr_mul, a, b);
}

ExactNumber operator/(const ExactNumber& a, const ExactNumber& b) {
  if (!a.known() || !b.known()) return ExactNumber::unknown();
  // The divisor needs a decided nonzero sign: a rational 0, an interval such as [0, 1] or one
  // crossing zero gives unknown.
  const std::optional<int> s = b.sign();
  if (!s || *s == 0) return ExactNumber::unknown();
  if (both_rational(a, b)) return ExactNumber(mpq_class(a.rational() / b.rational()));
  if (a.is_rational() && sgn(a.rational()) == 0) return 0;
  return corners(mpfr_div, a, b);
}

ExactNumber sqrt(const ExactNumber& a) {
  if (a.is_rational()) {
    const mpq_class& q = a.rational();
    if (sgn(q) < 0) return ExactNumber::unknown();
    // GMP keeps rationals in lowest terms, so the root is exact only when numerator and
    // denominator are both perfect squares: 9/4 gives 3/2, while 2 falls through to an interval.
    if (mpz_perfect_square_p(q.get_num_mpz_t()) && mpz_perfect_square_p(q.get_den_mpz_t())) {
      mpz_class n, d;
      mpz_sqrt(n.get_mpz_t(), q.get_num_mpz_t());
      mpz_sqrt(d.get_mpz_t(), q.get_den_mpz_t());
      return ExactNumber(mpq_class(n, d));
    }
  }
  if (!a.known()) return a;
  Real lo = a.lower();
  const Real hi = a.upper();
  if (mpfr_sgn(hi.get()) < 0) return ExactNumber::unknown();
  // A partly negative interval is clipped to its part from 0; a wholly negative one was refused
  // just above.
  if (mpfr_sgn(lo.get()) < 0) mpfr_set_zero(lo.get(), 1);
  return increasing(mpfr_sqrt, lo, hi);
}

ExactNumber abs(const ExactNumber& a) {
  if (a.is_rational()) return ExactNumber(mpq_class(abs(a.rational())));
  if (!a.known()) return a;
  const Real lo = a.lower(), hi = a.upper();
  if (mpfr_sgn(lo.get()) >= 0) return a;
  if (mpfr_sgn(hi.get()) <= 0) return -a;
  Real zero = fresh();
  mpfr_set_zero(zero.get(), 1);
  // An interval across zero folds onto [0, max(-lo, hi)]: [-3, 2] gives [0, 3].
  return ExactNumber::interval(std::move(zero), max_of(rounded(mpfr_neg, lo, MPFR_RNDU), hi));
}

// On equal rationals larger and smaller both return a; for intervals the ends are combined end by
// end.
ExactNumber larger(const ExactNumber& a, const ExactNumber& b) {
  if (both_rational(a, b)) return a.rational() < b.rational() ? b : a;
  if (!a.known() || !b.known()) return ExactNumber::unknown();
  return ExactNumber::interval(max_of(a.lower(), b.lower()), max_of(a.upper(), b.upper()));
}

ExactNumber smaller(const ExactNumber& a, const ExactNumber& b) {
  if (both_rational(a, b)) return b.rational() < a.rational() ? b : a;
  if (!a.known() || !b.known()) return ExactNumber::unknown();
  return ExactNumber::interval(min_of(a.lower(), b.lower()), min_of(a.upper(), b.upper()));
}

// Two different rationals become the interval that spans both, so the result is no longer exact.
ExactNumber joined(const ExactNumber& a, const ExactNumber& b) {
  if (both_rational(a, b) && a.rational() == b.rational()) return a;
  if (!a.known() || !b.known()) return ExactNumber::unknown();
  return ExactNumber::interval(min_of(a.lower(), b.lower()), max_of(a.upper(), b.upper()));
}

ExactNumber cos(const ExactNumber& a) {
  if (equals(a, 0)) return 1;
  return through_middle(mpfr_cos, a);
}

ExactNumber sin(const ExactNumber& a) {
  if (equals(a, 0)) return 0;
  return through_middle(mpfr_sin, a);
}

// A cos interval touching zero makes the division, and so the tangent, unknown.
ExactNumber tan(const ExactNumber& a) {
  if (equals(a, 0)) return 0;
  return sin(a) / cos(a);
}

ExactNumber atan2(const ExactNumber& y, const ExactNumber& x) {
  if (!y.known() || !x.known()) return ExactNumber::unknown();
  if (both_rational(y, x)) {
    const int ys = sgn(y.rational()), xs = sgn(x.rational());
    if (ys == 0 && xs > 0) return 0;
    if (ys == 0 && xs < 0) return ExactNumber::pi();
    // The origin has no angle.
    if (ys == 0 && xs == 0) return ExactNumber::unknown();
  }
  // The cut along the negative x axis: a point that may lie on either side
  // of it has no one angle.
  const std::optional<int> ys = y.sign();
  // Along the negative x axis the angle jumps from pi to -pi, so a point whose y sign is open and
  // whose x may be at most 0 gets no single enclosure.
  if (!ys && mpfr_sgn(x.lower().get()) <= 0) return ExactNumber::unknown();
  // The angle moves by at most the distance the point moves over its least
  // distance from the origin.
  const Middle my = middle_of(y), mx = middle_of(x);
  const Real t = rounded(mpfr_atan2, my.mid, mx.mid, MPFR_RNDN);
  const Real moved = rounded(mpfr_add, my.radius, mx.radius, MPFR_RNDU);
  // least is a lower bound on the distance of any point of the box from the origin; when it is not
  // positive the origin may lie in the box and the angle is unknown.
  const Real least = rounded(mpfr_sub, rounded(mpfr_hypot, my.mid, mx.mid, MPFR_RNDD), moved, MPFR_RNDD);
  if (mpfr_sgn(least.get()) <= 0) return ExactNumber::unknown();
  // The angle moves by at most moved / least, and one unit in the last place of t covers the
  // rounding of atan2.
  const Real err = rounded(mpfr_add, rounded(mpfr_div, moved, least, MPFR_RNDU), unit_in_last_place(t), MPFR_RNDU);
  return around(t, err);
}

ExactNumber atan(const ExactNumber& a) {
  if (equals(a, 0)) return 0;
  if (!a.known()) return a;
  return increasing(mpfr_atan, a.lower(), a.upper());
}

namespace {

// The part of an interval inside [-1, 1]; nothing when none is.
std::optional<std::pair<Real, Real>> inside_unit(const ExactNumber& a) {
  if (!a.known()) return std::nullopt;
  Real lo = a.lower(), hi = a.upper();
  if (mpfr_cmp_si(lo.get(), -1) < 0) mpfr_set_si(lo.get(), -1, MPFR_RNDN);
  if (mpfr_cmp_si(hi.get(), 1) > 0) mpfr_set_si(hi.get(), 1, MPFR_RNDN);
  // Parts of the interval outside [-1, 1] are dropped; only a value with no part inside the domain
  // gives unknown.
  if (!mpfr_lessequal_p(lo.get(), hi.get())) return std::nullopt;
  return std::pair{std::move(lo), std::move(hi)};
}

}  // namespace

ExactNumber asin(const ExactNumber& a) {
  if (equals(a, 0)) return 0;
  const auto ends = inside_unit(a);
  if (!ends) return ExactNumber::unknown();
  return increasing(mpfr_asin, ends->first, ends->second);
}

ExactNumber acos(const ExactNumber& a) {
  if (equals(a, 1)) return 0;
  const auto ends = inside_unit(a);
  if (!ends) return ExactNumber::unknown();
  return decreasing(mpfr_acos, ends->first, ends->second);
}

ExactNumber log(const ExactNumber& a) {
  if (equals(a, 1)) return 0;
  if (!a.known()) return a;
  const Real lo = a.lower();
  // log needs a positive lower end and log1p one above -1; atanh below needs both ends strictly
  // inside (-1, 1).
  if (mpfr_sgn(lo.get()) <= 0) return ExactNumber::unknown();
  return increasing(mpfr_log, lo, a.upper());
}

ExactNumber log1p(const ExactNumber& a) {
  if (equals(a, 0)) return 0;
  if (!a.known()) return a;
  const Real lo = a.lower();
  if (mpfr_cmp_si(lo.get(), -1) <= 0) return ExactNumber::unknown();
  return increasing(mpfr_log1p, lo, a.upper());
}

ExactNumber exp(const ExactNumber& a) {
  if (equals(a, 0)) return 1;
  if (!a.known()) return a;
  return increasing(mpfr_exp, a.lower(), a.upper());
}

ExactNumber asinh(const ExactNumber& a) {
  if (equals(a, 0)) return 0;
  if (!a.known()) return a;
  return increasing(mpfr_asinh, a.lower(), a.upper());
}

ExactNumber atanh(const ExactNumber& a) {
  if (equals(a, 0)) return 0;
  if (!a.known()) return a;
  const Real lo = a.lower(), hi = a.upper();
  if (mpfr_cmp_si(lo.get(), -1) <= 0 || mpfr_cmp_si(hi.get(), 1) >= 0) return ExactNumber::unknown();
  return increasing(mpfr_atanh, lo, hi);
}

ExactNumber sinh(const ExactNumber& a) {
  if (equals(a, 0)) return 0;
  if (!a.known()) return a;
  return increasing(mpfr_sinh, a.lower(), a.upper());
}

ExactNumber cosh(const ExactNumber& a) {
  if (equals(a, 0)) return 1;
  if (!a.known()) return a;
  // Even, and increasing with |x|: its least value at the end nearer 0 (1 at
  // 0 itself), its largest at the farther one.
  const ExactNumber m = abs(a);
  return increasing(mpfr_cosh, m.lower(), m.upper());
}

// ---- angles in degrees ----

namespace {

// (cos, sin) of a rational t within 45 degrees of 0, exact at 0 and for
// the sine at +-30; cos is even and decreasing in |t| and sin increasing
// there, so each is taken at the ends of the interval of t pi / 180.
Turn<ExactNumber> near_zero_turn(const mpq_class& t) {
  if (sgn(t) == 0) return {1, 0};
  // t is in [-45, 45) degrees, so x stays within pi / 4 of 0, where sine increases and cosine
  // decreases in |x|.
  const ExactNumber x = ExactNumber(t) * ExactNumber::pi() / 180;
  // At plus or minus 30 degrees the sine is the exact rational plus or minus 1/2 instead of an
  // interval.
  const ExactNumber s = abs(t) == 30 ? ExactNumber(mpq_class(sgn(t), 2)) : increasing(mpfr_sin, x.lower(), x.upper());
  const ExactNumber m = abs(x);
  const ExactNumber c = decreasing(mpfr_cos, m.lower(), m.upper());
  return {c, s};
}

Turn<ExactNumber> quarter_turned(Turn<ExactNumber> t, long q) {
  // Each quarter turn maps (cos, sin) to (-sin, cos); the double modulo brings a negative q into
  // 0..3, and q = 4 acts as no turn.
  switch (((q % 4) + 4) % 4) {
    case 1: return {-t.sin, t.cos};
    case 2: return {-t.cos, -t.sin};
    case 3: return {t.sin, -t.cos};
    default: return t;
  }
}

}  // namespace

Turn<ExactNumber> turn_of_degrees(const ExactNumber& degrees) {
  if (!degrees.known()) return {ExactNumber::unknown(), ExactNumber::unknown()};
  // An interval of degrees goes through radians and the interval cos and sin.
  if (!degrees.is_rational()) {
    const ExactNumber x = radians(degrees);
    return {cos(x), sin(x)};
  }
  // r in [0, 360), then the nearest whole quarter turn q 90 and t = r - q 90
  // in [-45, 45).
  const mpq_class r = reduced_into(degrees.rational(), 360);
  // The floor of (r + 45) / 90 is 0 to 4: r = 120 gives q = 1 and t = 30, so the turn is (-1/2,
  // cos 30); r = 330 gives q = 4 and t = -30, so the turn is (cos 30, -1/2).
  const mpq_class quarters = (r + 45) / 90;
  mpz_class q;
  mpz_fdiv_q(q.get_mpz_t(), quarters.get_num_mpz_t(), quarters.get_den_mpz_t());
  const mpq_class t = r - mpq_class(q * 90);
  return quarter_turned(near_zero_turn(t), q.get_si());
}

// At 90 degrees the cosine is the exact rational 0, so the tangent there is unknown through the
// division.
ExactNumber tan_degrees(const ExactNumber& degrees) {
  const Turn<ExactNumber> t = turn_of_degrees(degrees);
  return t.sin / t.cos;
}

// The product is formed left to right, (degrees x pi) / 180, on the interval of pi; only an exact
// 0 stays rational.
ExactNumber radians(const ExactNumber& degrees) {
  if (equals(degrees, 0)) return 0;
  return degrees * ExactNumber::pi() / 180;
}

ExactNumber degrees(const ExactNumber& radians) {
  if (equals(radians, 0)) return 0;
  return radians * 180 / ExactNumber::pi();
}

ExactNumber atan2_degrees(const ExactNumber& y, const ExactNumber& x) {
  if (both_rational(y, x)) {
    const int ys = sgn(y.rational()), xs = sgn(x.rational());
    if (ys == 0 && xs > 0) return 0;
    if (ys == 0 && xs < 0) return 180;
    if (xs == 0 && ys != 0) return ys > 0 ? 90 : -90;
    // Points on the axes and on the diagonals |y| = |x| give exact multiples of 45; the origin
    // falls through to atan2, which gives unknown.
    if (xs != 0 && abs(y.rational()) == abs(x.rational())) {
      const int a = xs > 0 ? 45 : 135;
      return ys > 0 ? a : -a;
    }
  }
  return degrees(atan2(y, x));
}

ExactNumber acos_degrees(const ExactNumber& c) {
  if (equals(c, 1)) return 0;
  if (equals(c, -1)) return 180;
  if (equals(c, 0)) return 90;
  if (equals_half(c, 1)) return 60;
  if (equals_half(c, -1)) return 120;
  // The cosines 1, -1, 0 and plus or minus 1/2 give exact degrees; every other value goes through
  // the interval acos.
  return degrees(acos(c));
}

ExactNumber asin_degrees(const ExactNumber& s) {
  if (equals(s, 0)) return 0;
  if (equals(s, 1)) return 90;
  if (equals(s, -1)) return -90;
  if (equals_half(s, 1)) return 30;
  if (equals_half(s, -1)) return -30;
  return degrees(asin(s));
}

// Only 0 and plus or minus 1 give exact degrees; every other tangent goes through the interval
// atan.
ExactNumber atan_degrees(const ExactNumber& t) {
  if (equals(t, 0)) return 0;
  if (equals(t, 1)) return 45;
  if (equals(t, -1)) return -45;
  return degrees(atan(t));
}

}  // namespace merido
