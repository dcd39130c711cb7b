// Float evaluations that carry a bound on their distance from the exact value.
//
// The shown values facility (shown.hpp) shows the exact value of a formula on
// the decimals the inputs print as. For an ordinary figure a float evaluation
// already determines its 12 digits, and an exact computation would be wasted.
// A FloatBall is the same quantity evaluated in doubles together with a
// rigorous bound on how far the double lies from the value the formula takes
// exactly on the decimals: every input starts within half a unit in its last
// place of its decimal (a whole number below 2^53 is its own decimal), and
// every operation adds the rounding of its result and passes on its operands'
// bounds by its derivatives. Where every value within the bound shows the
// same 12 digits (the facility's one criterion), those are the digits shown,
// without the exact instance; a sign the ball decides (it excludes 0) is the
// exact value's sign, for the formulas' decisions and the checks' relations.
//
// The bounds are sound in the whole float range: a result that overflows
// makes its bound infinite, every rounding adds 2^-1070 besides its relative
// part, which covers results that fall below the normal floats, and the
// bounds themselves are computed in long double, whose range holds every
// product and quotient of them. An operation whose operands are exact and
// whose result is exact (as the remainder of the operation in doubles shows)
// keeps a bound of 0, so that whole-number figures prove exact values. libm's
// cos, sin and atan2 are taken within two units in the last place of their
// results (glibc documents one); sqrt and the arithmetic are correctly
// rounded.
//
// Native, on doubles: nothing here takes a work step.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "engine/runtime/py.hpp"
#include "geometry/frame/check_runner.hpp"
#include "geometry/frame/frame.hpp"

namespace merido {

// The bound is kept in long double, whose exponents reach far below and
// beyond the doubles': the products and quotients of the bounds of tiny or
// huge values neither underflow nor overflow on the way.
static_assert(std::numeric_limits<long double>::min_exponent < -16000 &&
                  std::numeric_limits<long double>::max_exponent > 16000,
              "the bounds need a long double of a wider range than the doubles");

struct FloatBall {
  double mid = 0.0;
  // The exact value lies within rad of mid; infinity when nothing is known.
  long double rad = 0.0L;

  constexpr FloatBall() = default;
  // An exact double: the constants of the formulas (2, 0.5, 180) mix with
  // balls as they do with doubles.
  constexpr FloatBall(double m) : mid(m) {}  // NOLINT
  constexpr FloatBall(double m, long double r) : mid(m), rad(r) {}

  bool exact() const { return rad == 0.0L; }
  bool finite() const { return std::isfinite(mid) && std::isfinite(rad); }
  // Whether every value of the ball is of one sign (and not zero).
  bool positive() const { return mid > rad; }
  bool negative() const { return -mid > rad; }
};

namespace float_ball {

inline constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

// The bound of a computed bound: the few roundings of its own terms, each a
// relative 2^-63 or less, covered by one relative 2^-49.
inline long double up(long double e) { return e * (1.0L + 0x1p-49L); }

// Half a unit in the last place of a normal double v: 2^(e - 53) for |v| in
// [2^e, 2^(e + 1)); 0 below the normal floats, infinity beyond them.
inline double half_ulp(double v) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & 0x7ff0000000000000ULL) * 0x1p-53;
}

// The rounding of an operation whose result is v: half a unit in its last
// place (a value that rounds up to a power of two lies within half a unit of
// the binade below), and 2^-1070 for results below the normal floats.
inline long double rounding(double v) { return static_cast<long double>(half_ulp(v)) + 0x1p-1070L; }

// A libm result v within two units in its last place.
inline long double libm(double v) { return 4.0L * half_ulp(v) + 0x1p-1070L; }

inline FloatBall checked(double mid, long double rad) {
  if (!std::isfinite(mid) || !std::isfinite(rad)) return {mid, kInfinity};
  return {mid, rad};
}

// Whether a product computed as p = a * b is exact: its remainder is 0 and
// nothing fell below the normal floats.
inline bool exact_product(double a, double b, double p) {
  if (p == 0.0) return a == 0.0 || b == 0.0;
  return std::fabs(p) >= 0x1p-960 && std::fma(a, b, -p) == 0.0;
}

}  // namespace float_ball

// An input: a finite float within half a unit in its last place of the decimal
// it prints as, or a whole number below 2^53 (an int within 2^53 included),
// which is its own decimal. None for anything else.
inline std::optional<FloatBall> decimal_ball(const PyValue& v) {
  const std::optional<double> x = frame::float_operand(v);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  if (v.is_int() && (v.as_int() > (std::int64_t{1} << 53) || v.as_int() < -(std::int64_t{1} << 53)))
    return std::nullopt;
  if (std::fabs(*x) < 0x1p53 && std::trunc(*x) == *x) return FloatBall{*x, 0.0L};
  // A subnormal lies within 2^-1075 of its decimal.
  return FloatBall{*x, static_cast<long double>(float_ball::half_ulp(*x)) + 0x1p-1074L};
}

inline FloatBall exact_ball(double x) { return {x, 0.0L}; }

inline FloatBall operator-(const FloatBall& a) { return {-a.mid, a.rad}; }

inline FloatBall operator+(const FloatBall& a, const FloatBall& b) {
  using namespace float_ball;
  const double s = a.mid + b.mid;
  if (a.exact() && b.exact()) {
    // Two exact doubles: their sum's remainder (Knuth's two-sum).
    const double bb = s - a.mid;
    const double remainder = (a.mid - (s - bb)) + (b.mid - bb);
    if (remainder == 0.0 && std::isfinite(s)) return {s, 0.0L};
  }
  return checked(s, up(a.rad + b.rad + rounding(s)));
}

inline FloatBall operator-(const FloatBall& a, const FloatBall& b) { return a + (-b); }

inline FloatBall operator*(const FloatBall& a, const FloatBall& b) {
  using namespace float_ball;
  const double p = a.mid * b.mid;
  if (a.exact() && b.exact() && exact_product(a.mid, b.mid, p)) return {p, 0.0L};
  const long double rad = std::fabs(a.mid) * b.rad + std::fabs(b.mid) * a.rad + a.rad * b.rad;
  return checked(p, up(rad + rounding(p)));
}

// a / b, for a divisor whose ball excludes 0.
inline FloatBall operator/(const FloatBall& a, const FloatBall& b) {
  using namespace float_ball;
  const double q = a.mid / b.mid;
  const long double size = std::fabs(b.mid);
  const long double least = size - b.rad;
  if (!(least > 0.0L)) return {q, kInfinity};
  if (a.exact() && b.exact() && a.mid == 0.0) return {q, 0.0L};
  if (a.exact() && b.exact() && q != 0.0 && std::fabs(q) >= 0x1p-960 && std::fabs(a.mid) >= 0x1p-960 &&
      std::fma(q, b.mid, -a.mid) == 0.0)
    return {q, 0.0L};
  // |A / B - a / b| = |(A - a) b - a (B - b)| / |B b|.
  const long double rad = (a.rad * size + std::fabs(a.mid) * b.rad) / (size * least);
  return checked(q, up(rad + rounding(q)));
}

// A ball times an exact double (a power of two, a small whole number).
inline FloatBall scaled(const FloatBall& a, double factor) { return a * exact_ball(factor); }

inline FloatBall sqrt(const FloatBall& a) {
  using namespace float_ball;
  const double r = std::sqrt(a.mid);
  if (a.exact() && a.mid >= 0.0) {
    if (a.mid == 0.0 || (a.mid >= 0x1p-960 && std::fma(r, r, -a.mid) == 0.0)) return {r, 0.0L};
    return checked(r, up(rounding(r)));
  }
  // |sqrt(A) - sqrt(a)| = |A - a| / (sqrt(A) + sqrt(a)), for a ball of
  // non-negative values.
  if (!(a.mid >= a.rad) || !(r > 0.0)) return {r, kInfinity};
  return checked(r, up(a.rad / r + rounding(r)));
}

inline FloatBall abs(const FloatBall& a) { return {std::fabs(a.mid), a.rad}; }

// cos and sin: derivatives within 1.
inline FloatBall cos(const FloatBall& a) {
  const double c = std::cos(a.mid);
  return float_ball::checked(c, float_ball::up(a.rad + float_ball::libm(c)));
}
inline FloatBall sin(const FloatBall& a) {
  const double s = std::sin(a.mid);
  return float_ball::checked(s, float_ball::up(a.rad + float_ball::libm(s)));
}

// atan2(y, x), for balls that keep the point (x, y) away from the origin and
// from the cut along the negative x axis: the angle moves by at most the
// distance moved over the least distance from the origin.
inline FloatBall atan2(const FloatBall& y, const FloatBall& x) {
  using namespace float_ball;
  const double t = std::atan2(y.mid, x.mid);
  if (!(x.mid > x.rad) && !(std::fabs(y.mid) > y.rad)) return {t, kInfinity};
  const long double moved = x.rad + y.rad;
  const long double xl = x.mid, yl = y.mid;
  const long double least = std::sqrt(xl * xl + yl * yl) * (1.0L - 0x1p-60L) - moved;
  if (!(least > 0.0L)) return {t, kInfinity};
  return checked(t, up(moved / least + libm(t)));
}

// pi / 180 and 180 / pi as balls around the runtime's constants of radians()
// and degrees().
inline FloatBall degree_in_radians() { return {0.017453292519943295, 0x1p-58L}; }
inline FloatBall radian_in_degrees() { return {57.29577951308232, 0x1p-46L}; }

// pi as a ball around math.pi.
inline FloatBall pi_ball() { return {3.141592653589793, 0x1p-51L}; }

namespace float_ball {

// A libm result v within four units in its last place: glibc documents at
// most two for the functions below on this platform.
inline long double libm4(double v) { return 8.0L * half_ulp(v) + 0x1p-1070L; }

inline FloatBall unknown(double mid) { return {mid, kInfinity}; }

// |mid| + rad, the farthest value of the ball from 0.
inline long double reach(const FloatBall& a) { return std::fabs(static_cast<long double>(a.mid)) + a.rad; }

}  // namespace float_ball

inline FloatBall tan(const FloatBall& a) { return sin(a) / cos(a); }

// The functions below move by at most their derivative's largest value on
// the ball times its radius, and add libm's own error.
inline FloatBall atan(const FloatBall& a) {
  const double t = std::atan(a.mid);
  return float_ball::checked(t, float_ball::up(a.rad + float_ball::libm4(t)));
}
inline FloatBall asinh(const FloatBall& a) {
  const double t = std::asinh(a.mid);
  return float_ball::checked(t, float_ball::up(a.rad + float_ball::libm4(t)));
}
// asin and acos: the derivative 1 / sqrt(1 - x^2) at the ball's end farther
// from 0, for a ball inside (-1, 1).
inline FloatBall asin(const FloatBall& a) {
  using namespace float_ball;
  const double t = std::asin(a.mid);
  if (a.exact() && a.mid == 0.0) return {0.0, 0.0L};
  const long double m = reach(a);
  if (!(m < 1.0L)) return unknown(t);
  return checked(t, up(up(a.rad / std::sqrt((1.0L - m) * (1.0L + m))) + libm4(t)));
}
inline FloatBall acos(const FloatBall& a) {
  using namespace float_ball;
  const double t = std::acos(a.mid);
  if (a.exact() && a.mid == 1.0) return {0.0, 0.0L};
  const long double m = reach(a);
  if (!(m < 1.0L)) return unknown(t);
  return checked(t, up(up(a.rad / std::sqrt((1.0L - m) * (1.0L + m))) + libm4(t)));
}
inline FloatBall atanh(const FloatBall& a) {
  using namespace float_ball;
  const double t = std::atanh(a.mid);
  if (a.exact() && a.mid == 0.0) return {0.0, 0.0L};
  const long double m = reach(a);
  if (!(m < 1.0L)) return unknown(t);
  return checked(t, up(up(a.rad / ((1.0L - m) * (1.0L + m))) + libm4(t)));
}
// log and log1p: the derivative at the ball's lower end, which must lie
// above 0 (above -1).
inline FloatBall log(const FloatBall& a) {
  using namespace float_ball;
  const double t = std::log(a.mid);
  if (a.exact() && a.mid == 1.0) return {0.0, 0.0L};
  const long double least = static_cast<long double>(a.mid) - a.rad;
  if (!(least > 0.0L)) return unknown(t);
  return checked(t, up(up(a.rad / (least * (1.0L - 0x1p-60L))) + libm4(t)));
}
inline FloatBall log1p(const FloatBall& a) {
  using namespace float_ball;
  const double t = std::log1p(a.mid);
  if (a.exact() && a.mid == 0.0) return {0.0, 0.0L};
  const long double least = 1.0L + (static_cast<long double>(a.mid) - a.rad);
  if (!(least > 0.0L)) return unknown(t);
  return checked(t, up(up(a.rad / (least * (1.0L - 0x1p-60L))) + libm4(t)));
}
// exp, sinh and cosh: the derivative at the ball's end farther from 0.
inline FloatBall exp(const FloatBall& a) {
  using namespace float_ball;
  const double t = std::exp(a.mid);
  if (a.exact() && a.mid == 0.0) return {1.0, 0.0L};
  return checked(t, up(up(std::exp(static_cast<long double>(a.mid) + a.rad) * a.rad) + libm4(t)));
}
inline FloatBall sinh(const FloatBall& a) {
  using namespace float_ball;
  const double t = std::sinh(a.mid);
  if (a.exact() && a.mid == 0.0) return {0.0, 0.0L};
  return checked(t, up(up(std::cosh(reach(a)) * a.rad) + libm4(t)));
}
inline FloatBall cosh(const FloatBall& a) {
  using namespace float_ball;
  const double t = std::cosh(a.mid);
  if (a.exact() && a.mid == 0.0) return {1.0, 0.0L};
  return checked(t, up(up(std::sinh(reach(a)) * a.rad) + libm4(t)));
}

// ---- angles in degrees ----
//
// The cosine and sine of an angle in degrees, reduced first: modulo 360 (an
// exact remainder in doubles), then to t within 45 degrees of the nearest
// whole quarter turn q 90 (m - q 90 is exact: both are of one sign and within
// a factor of two of each other, or q is 0), so that no cosine or sine near 0
// is taken of a rounded angle near a quarter turn. t = 0 is exact, and so is
// the sine of t = +-30. The decimal's distance from the float (the ball's
// radius) moves both by that many degrees in radians.
template <class N>
struct Turn {
  N cos, sin;
};

namespace float_ball {

// (cos, sin) of t, |t| <= 45 degrees, turned by q quarter turns.
inline Turn<FloatBall> quarter_turned(const FloatBall& t, int q) {
  FloatBall c, s;
  if (t.exact() && t.mid == 0.0) {
    c = 1.0;
    s = 0.0;
  } else {
    const FloatBall x = t * degree_in_radians();
    c = cos(x);
    s = (t.exact() && std::fabs(t.mid) == 30.0) ? FloatBall(std::copysign(0.5, t.mid)) : sin(x);
    // The ball of t holds more than the one value: it moves both.
    if (!t.exact()) {
      c = checked(c.mid, up(c.rad + t.rad * 0.0175L));
      s = checked(s.mid, up(s.rad + t.rad * 0.0175L));
    }
  }
  switch (((q % 4) + 4) % 4) {
    case 1: return {-s, c};
    case 2: return {-c, -s};
    case 3: return {s, -c};
    default: return {c, s};
  }
}

}  // namespace float_ball

inline Turn<FloatBall> turn_of_degrees(const FloatBall& degrees) {
  using namespace float_ball;
  if (!degrees.finite()) return {unknown(0.0), unknown(0.0)};
  const double m = std::fmod(degrees.mid, 360.0);
  const double q = std::nearbyint(m / 90.0);
  const double t = m - 90.0 * q;
  return quarter_turned(FloatBall(t, degrees.rad), static_cast<int>(q));
}

inline FloatBall tan_degrees(const FloatBall& degrees) {
  const Turn<FloatBall> t = turn_of_degrees(degrees);
  return t.sin / t.cos;
}

// x pi / 180 and x 180 / pi.
inline FloatBall radians(const FloatBall& degrees) { return degrees * degree_in_radians(); }
inline FloatBall degrees(const FloatBall& radians) { return radians * radian_in_degrees(); }

// degrees(atan2(y, x)): exact where both are exact and the point lies on an
// axis or a diagonal.
inline FloatBall atan2_degrees(const FloatBall& y, const FloatBall& x) {
  if (y.exact() && x.exact()) {
    if (y.mid == 0.0 && x.mid > 0.0) return 0.0;
    if (y.mid == 0.0 && x.mid < 0.0) return 180.0;
    if (x.mid == 0.0 && y.mid != 0.0) return y.mid > 0.0 ? 90.0 : -90.0;
    if (std::fabs(x.mid) == std::fabs(y.mid) && x.mid != 0.0) {
      const double a = x.mid > 0.0 ? 45.0 : 135.0;
      return y.mid > 0.0 ? a : -a;
    }
  }
  return degrees(atan2(y, x));
}

// In degrees, exact at the arguments whose angles are whole or sixths of a
// half turn.
inline FloatBall acos_degrees(const FloatBall& c) {
  if (c.exact()) {
    if (c.mid == 1.0) return 0.0;
    if (c.mid == -1.0) return 180.0;
    if (c.mid == 0.0) return 90.0;
    if (c.mid == 0.5) return 60.0;
    if (c.mid == -0.5) return 120.0;
  }
  return degrees(acos(c));
}
inline FloatBall asin_degrees(const FloatBall& s) {
  if (s.exact()) {
    if (s.mid == 0.0) return 0.0;
    if (std::fabs(s.mid) == 1.0) return std::copysign(90.0, s.mid);
    if (std::fabs(s.mid) == 0.5) return std::copysign(30.0, s.mid);
  }
  return degrees(asin(s));
}
inline FloatBall atan_degrees(const FloatBall& t) {
  if (t.exact()) {
    if (t.mid == 0.0) return 0.0;
    if (std::fabs(t.mid) == 1.0) return std::copysign(45.0, t.mid);
  }
  return degrees(atan(t));
}

// The larger and the smaller of two values: each moves by at most the larger
// of its operands' moves (max and min are 1-Lipschitz in the larger of the two
// distances), and neither rounds.
inline FloatBall larger(const FloatBall& a, const FloatBall& b) {
  return {std::fmax(a.mid, b.mid), std::fmax(a.rad, b.rad)};
}
inline FloatBall smaller(const FloatBall& a, const FloatBall& b) {
  return {std::fmin(a.mid, b.mid), std::fmax(a.rad, b.rad)};
}
// A ball that holds every value of both: the first's middle, with a radius
// that reaches the far end of the second.
inline FloatBall joined(const FloatBall& a, const FloatBall& b) {
  if (a.mid == b.mid) return {a.mid, std::fmax(a.rad, b.rad)};
  const long double gap = float_ball::up(std::fabs(static_cast<long double>(b.mid) - a.mid));
  return {a.mid, float_ball::up(std::fmax(a.rad, gap + b.rad))};
}


// An input as decimal_ball takes it, with a closer bound for a float that
// prints as a decimal of at most 8 places whose digits, as a whole number,
// lie below 2^51: x 10^k is then within 2^-2 of a whole number m, and m / 10^k
// reads back to x (m and 10^k are exact doubles and their quotient is
// rounded once), so that no other decimal of as few places reads back to x
// (two such lie 10^-k apart, more than a unit in the last place of x), and
// none of fewer places has another value: m / 10^k is the decimal x prints
// as. fma(x, 10^k, -m) is x 10^k - m rounded once, so |x - m / 10^k| lies
// within (1 + 2^-52) |fma(x, 10^k, -m)| / 10^k; the bound takes it 2^-50
// larger for the quotient's rounding, and never beyond decimal_ball's own.
inline std::optional<FloatBall> close_decimal_ball(const PyValue& v) {
  const std::optional<FloatBall> b = decimal_ball(v);
  if (!b || b->exact()) return b;
  static constexpr double kPowers[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  const double x = b->mid;
  for (const double p : kPowers) {
    const double t = x * p;
    if (!(std::fabs(t) < 0x1p51)) break;
    const double m = std::nearbyint(t);
    if (m / p != x) continue;
    const long double off = static_cast<long double>(std::fabs(std::fma(x, p, -m))) / p * (1.0L + 0x1p-50L);
    return FloatBall{x, std::fmin(off + 0x1p-1074L, b->rad)};
  }
  return b;
}

}  // namespace merido
