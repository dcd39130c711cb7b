// The exact instance of the shown values' formulas.
//
// An ExactNumber is a real number known in one of two ways: exactly, as a GMP
// rational, while the formula that makes it stays rational (sums, products
// and quotients of the decimals the inputs print as, and roots of perfect
// squares), and otherwise as an interval [lo, hi] of MPFR numbers at the
// thread's working precision (working_bits) that holds the exact value: every
// step rounds its lower end down and its upper end up, and each function is
// evaluated on the whole interval (monotone ones at their ends, the others
// within their derivative's bound), so the exact value can never leave it. A
// step without a value (a quotient by an interval that holds 0, the root of
// a negative number) makes the number unknown, and so does every step after
// it.
//
// A rational keeps exact zeros, exact ties and exact thresholds exact; an
// interval narrows as the working precision rises, so a formula evaluated
// again at more bits decides more. The shown values facility (shown.hpp) is
// its one user.
//
// Native, on GMP and MPFR: nothing here takes a work step.
#pragma once

#include <gmpxx.h>
#include <mpfr.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "geometry/frame/float_ball.hpp"
#include "geometry/frame/real.hpp"

namespace merido {

class ExactNumber {
 public:
  // 0, exactly.
  ExactNumber() = default;
  // A finite double's own binary value, exactly; an infinity or NaN is
  // unknown. The constants of the formulas (2, 0.5, 180) are such doubles.
  ExactNumber(double d);  // NOLINT: constants mix with numbers as they do with doubles
  ExactNumber(int n) : q_(n) {}  // NOLINT
  explicit ExactNumber(mpq_class q) : q_(std::move(q)) {}

  static ExactNumber unknown();
  // The interval [lo, hi], taken as it is (lo <= hi).
  static ExactNumber interval(Real lo, Real hi);
  // pi, as an interval at the working precision.
  static ExactNumber pi();

  bool known() const { return kind_ != Kind::Unknown; }
  bool is_rational() const { return kind_ == Kind::Rational; }
  // The value of a rational number.
  const mpq_class& rational() const { return q_; }

  // The sign of every value: -1, 0 or 1 for a rational, -1 or 1 for an
  // interval that excludes 0, and nothing where the interval holds 0 (or the
  // number is unknown).
  std::optional<int> sign() const;

  // The doubles nearest to the two ends (the same double twice for a
  // rational, rounded once), ties to even; an end beyond the floats is an
  // infinity. Nothing for an unknown number.
  std::optional<std::pair<double, double>> nearest_ends() const;

  // Whether every value lies within [-z, z], and whether every value lies
  // beyond it, for z >= 0 a double.
  bool within(double z) const;
  bool beyond(double z) const;

  // The ends at the working precision, rounded outwards (a rational's own
  // roundings), for the operations below.
  Real lower() const;
  Real upper() const;

  friend ExactNumber operator-(const ExactNumber& a);
  friend ExactNumber operator+(const ExactNumber& a, const ExactNumber& b);
  friend ExactNumber operator-(const ExactNumber& a, const ExactNumber& b);
  friend ExactNumber operator*(const ExactNumber& a, const ExactNumber& b);
  friend ExactNumber operator/(const ExactNumber& a, const ExactNumber& b);

 private:
  enum class Kind : std::uint8_t { Rational, Interval, Unknown };
  Kind kind_ = Kind::Rational;
  mpq_class q_;
  // Set for an interval only.
  std::optional<std::pair<Real, Real>> ends_;
};

// ---- functions, each on the whole interval ----

ExactNumber sqrt(const ExactNumber& a);
ExactNumber abs(const ExactNumber& a);
// The larger and the smaller of two numbers (exact where both are rational).
ExactNumber larger(const ExactNumber& a, const ExactNumber& b);
ExactNumber smaller(const ExactNumber& a, const ExactNumber& b);
// A number that holds every value of both (the one rational where they are
// equal, else the interval from the lower end to the upper).
ExactNumber joined(const ExactNumber& a, const ExactNumber& b);
// Of an angle in radians.
ExactNumber cos(const ExactNumber& a);
ExactNumber sin(const ExactNumber& a);
ExactNumber tan(const ExactNumber& a);
// atan2(y, x) in radians, in (-pi, pi]; unknown where the point may be the
// origin or may lie on either side of the cut along the negative x axis.
ExactNumber atan2(const ExactNumber& y, const ExactNumber& x);
ExactNumber atan(const ExactNumber& a);
// asin and acos of an interval that reaches beyond [-1, 1] are taken on its
// part inside: the formulas take them of values that lie inside.
ExactNumber asin(const ExactNumber& a);
ExactNumber acos(const ExactNumber& a);
ExactNumber log(const ExactNumber& a);
ExactNumber log1p(const ExactNumber& a);
ExactNumber exp(const ExactNumber& a);
ExactNumber asinh(const ExactNumber& a);
ExactNumber atanh(const ExactNumber& a);
ExactNumber cosh(const ExactNumber& a);
ExactNumber sinh(const ExactNumber& a);

// ---- angles in degrees ----
//
// A degree value is reduced modulo 360 exactly (a rational's remainder, or an
// interval's at its precision) and then to within 45 degrees of a whole
// quarter turn, so that no cosine or sine near 0 is taken of a rounded
// angle. Whole quarter turns are exact (cos 90 = 0, sin 180 = 0), and so are
// the rational values at the sixths of a turn (cos 60 = 1/2, sin 30 = 1/2).

Turn<ExactNumber> turn_of_degrees(const ExactNumber& degrees);
ExactNumber tan_degrees(const ExactNumber& degrees);
// degrees(atan2(y, x)), in (-180, 180]: exact where the point lies on an axis
// or on a diagonal.
ExactNumber atan2_degrees(const ExactNumber& y, const ExactNumber& x);
// In degrees: exact at 0, +-1/2 and +-1 (acos, asin) and at 0 and +-1 (atan).
ExactNumber acos_degrees(const ExactNumber& c);
ExactNumber asin_degrees(const ExactNumber& s);
ExactNumber atan_degrees(const ExactNumber& t);
// x pi / 180 and x 180 / pi.
ExactNumber radians(const ExactNumber& degrees);
ExactNumber degrees(const ExactNumber& radians);

}  // namespace merido
