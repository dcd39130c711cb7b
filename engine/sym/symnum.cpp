#include "engine/sym/symnum.hpp"

#include <mpfr.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/runtime/num.hpp"
#include "engine/sym/symwork.hpp"

namespace merido {

namespace {

using F = FunctionKind;

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;
constexpr double kMaxDouble = std::numeric_limits<double>::max();
// A double is the answer when its bound is at most this part of it.
constexpr double kPlainBound = 0x1p-44;
// The least subnormal: what a bound computed in doubles may lose to underflow.
constexpr double kTiny = 0x1p-1074;
// The library functions of the double walk are taken to err by at most this
// many units in the last place (glibc documents one or two).
constexpr double kLibraryUlps = 4.0;

// The precisions of the certified rounds, and their radius precision.
constexpr mpfr_prec_t kFirstPrecision = 128;
constexpr mpfr_prec_t kLastPrecision = 8192;
constexpr mpfr_prec_t kRadiusBits = 32;
// sin, cos and tan reduce their argument modulo pi/2 with about as many bits
// more as the argument has before its point: MPFR takes about half a second
// for a million of them, so each costs this many steps of the allowance
// (an argument of half a million bits is the most an entry affords).
constexpr std::uint64_t kReductionStepsPerBit = 4;

bool is_whole(const mpq_class& q) { return q.get_den() == 1; }
bool is_half(const mpq_class& q) { return q == mpq_class(1, 2); }

// The first certain failure wins; an uncertain one only when no certain one
// follows it (with more precision it may become a value).
void keep_failure(std::optional<NumFailure>& kept, NumFailure f) {
  if (!kept || (*kept == NumFailure::Uncertain && f != NumFailure::Uncertain)) kept = f;
}

// ---- the double walk ----

struct Approx {
  double mid;
  double rad;  // |true value - mid| <= rad; 0 only for an exact value
};
using Approximation = Result<Approx, NumFailure>;

// The gap from |m| to the next double away from zero: at least what rounding
// a real to its nearest double moves it.
double ulp(double m) {
  const double a = std::fabs(m);
  if (!(a < kMaxDouble)) return a == kMaxDouble ? 0x1p971 : std::numeric_limits<double>::infinity();
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) + 1) - a;
}

// A bound computed in round-to-nearest by a few operations, raised past
// their rounding.
double up(double r) { return r * (1.0 + 0x1p-49) + kTiny; }

// The bound of a library function's result m from the bound r of its
// argument stretched by `slope` (a bound on the derivative over the interval).
Approx library_result(double m, double slope_times_r) {
  return Approx{m, up(slope_times_r + kLibraryUlps * ulp(m))};
}

bool is_power_of_two(mpz_srcptr z) { return mpz_scan1(z, 0) + 1 == mpz_sizeinbase(z, 2); }

// The double nearest a rational, and whether it is the rational itself. A
// numerator and a denominator of at most 53 bits are doubles, and their
// quotient is then rounded once by the division, as the general conversion
// rounds; it is exact when the denominator is a power of two.
Approx rational_approx(const mpq_class& q) {
  const mpz_srcptr num = q.get_num_mpz_t();
  const mpz_srcptr den = q.get_den_mpz_t();
  const std::size_t num_bits = mpz_sizeinbase(num, 2);
  if (num_bits <= 53 && mpz_sizeinbase(den, 2) <= 53) {
    const double d = mpz_get_d(num) / mpz_get_d(den);
    return Approx{d, is_power_of_two(den) ? 0.0 : ulp(d)};
  }
  const double d = mpq_to_nearest_double(q);
  // A numerator of 53 bits over a power of two is exact in the normal range.
  const bool exact = num_bits <= 53 && is_power_of_two(den) && std::fabs(d) >= std::numeric_limits<double>::min();
  return Approx{d, exact ? 0.0 : ulp(d)};
}

// The interval of 1 / (x +- r) around 1 / x, for |x| > r.
Approximation inverse(double x, double r, double m) {
  const double low = std::fabs(x) - r;
  if (!(low > 0.0)) return NumFailure::Uncertain;
  return Approx{m, up(r / (std::fabs(x) * low * (1.0 - 0x1p-50)) + ulp(m))};
}

class DoubleWalk {
 public:
  DoubleWalk(const SymLookup& lookup, NumRules rules) : lookup_(lookup), rules_(rules) {}

  Approximation eval(const SymExpr& e) {
    switch (e.kind()) {
      case SymKind::Rational: {
        const Approx a = rational_approx(e.rational_value());
        if (!std::isfinite(a.mid)) return NumFailure::Uncertain;
        return a;
      }
      case SymKind::Pi: return Approx{kPi, ulp(kPi)};
      case SymKind::E: return Approx{kE, ulp(kE)};
      case SymKind::Symbol: {
        std::optional<double> v;
        if (lookup_) v = lookup_(e.symbol_name());
        if (!v) return NumFailure::NotNumeric;
        if (!std::isfinite(*v)) return rules_ == NumRules::Float ? NumFailure::NotNumeric : NumFailure::Uncertain;
        return Approx{*v, 0.0};
      }
      case SymKind::Add:
      case SymKind::Mul: return sum_or_product(e);
      case SymKind::Pow: return power(e);
      case SymKind::Function: return function(e.function(), e.argument());
      case SymKind::ComplexInfinity:
      case SymKind::Undefined: return NumFailure::NotNumeric;
    }
    return NumFailure::NotNumeric;
  }

 private:
  // Left to right, as the plain evaluations: under Float a sum starts from
  // 0.0 and a product from 1.0, under Strict from the first item.
  Approximation sum_or_product(const SymExpr& e) {
    const bool sum = e.kind() == SymKind::Add;
    std::optional<NumFailure> failed;
    Approx acc{sum ? 0.0 : 1.0, 0.0};
    bool first = rules_ == NumRules::Strict;
    for (const SymExpr& item : e.items()) {
      Approximation v = eval(item);
      if (v.is_error()) {
        keep_failure(failed, v.error());
        continue;
      }
      if (failed) continue;
      const Approx a = v.value();
      if (first) {
        acc = a;
        first = false;
        continue;
      }
      if (sum) {
        const double s = acc.mid + a.mid;
        acc = Approx{s, up(acc.rad + a.rad + ulp(s))};
      } else {
        const double p = acc.mid * a.mid;
        const double spread = std::fabs(acc.mid) * a.rad + std::fabs(a.mid) * acc.rad + acc.rad * a.rad;
        acc = Approx{p, up(spread + ulp(p))};
      }
      if (!std::isfinite(acc.mid) || !std::isfinite(acc.rad)) keep_failure(failed, NumFailure::Uncertain);
    }
    if (failed) return *failed;
    return acc;
  }

  Approximation power(const SymExpr& e) {
    const SymExpr& y = e.exponent();
    Approximation base = eval(e.base());
    if (y.is_rational() && is_whole(y.rational_value())) {
      if (base.is_error()) return base.release_error();
      return whole_power(base.value(), y.rational_value().get_num());
    }
    if (y.is_rational() && is_half(y.rational_value())) {
      if (base.is_error()) return base.release_error();
      return square_root(base.value());
    }
    Approximation exponent = eval(y);
    if (base.is_error()) return base.release_error();
    if (exponent.is_error()) return exponent.release_error();
    return general_power(base.value(), exponent.value(), y);
  }

  Approximation whole_power(Approx b, const mpz_class& n_big) {
    if (cmp(n_big, INT32_MIN) < 0 || cmp(n_big, INT32_MAX) > 0) {
      // Float refuses such an exponent; Strict takes it exactly in MPFR.
      return rules_ == NumRules::Float ? NumFailure::NotNumeric : NumFailure::Uncertain;
    }
    const long n = n_big.get_si();
    const double magnitude = static_cast<double>(n < 0 ? -n : n);
    // Both ends' own rounding: a relative part per step, an absolute one for
    // what underflows.
    const double slack = (magnitude + 2.0) * kTiny;
    if (b.mid == 0.0 && n < 0) {
      if (b.rad == 0.0) return rules_ == NumRules::Float ? NumFailure::NotNumeric : NumFailure::DivideByZero;
      return NumFailure::Uncertain;
    }
    const double m = float_whole_power(b.mid, n);
    // A reciprocal of a power in the subnormal range would magnify its
    // absolute rounding: left to the certified rounds.
    if (!std::isfinite(m) || (n < 0 && std::fabs(m) > 0x1p1000)) return NumFailure::Uncertain;
    if (b.rad == 0.0 && b.mid == 0.0) return Approx{m, 0.0};
    // Squaring and multiplying |n| times at most doubles the relative error
    // of each step: together at most |n| + 1 roundings.
    const double rounding = (magnitude + 2.0) * 0x1p-52 * std::fabs(m);
    if (b.rad == 0.0) return Approx{m, up(rounding + slack)};
    const double low = std::fabs(b.mid) - b.rad;
    if (!(low > 0.0)) {
      // An interval around zero: |true| <= (|mid| + rad)^n for n > 0.
      if (n < 0) return NumFailure::Uncertain;
      const double reach = float_whole_power(up(std::fabs(b.mid) + b.rad), n);
      if (!std::isfinite(reach)) return NumFailure::Uncertain;
      return Approx{m, up(std::fabs(m) + 2.0 * reach + slack)};
    }
    // (b')^n / b^n = exp(n ln(b'/b)), |ln(b'/b)| <= rad / (|b| - rad).
    const double t = magnitude * b.rad / (low * (1.0 - 0x1p-50));
    if (!(t <= 1.0)) return NumFailure::Uncertain;
    return Approx{m, up(std::fabs(m) * (2.0 * t + (magnitude + 2.0) * 0x1p-52) * (1.0 + 0x1p-40) + ulp(m) + slack)};
  }

  Approximation square_root(Approx b) {
    if (b.mid + b.rad < 0.0 || (b.rad == 0.0 && b.mid < 0.0)) {
      return rules_ == NumRules::Float ? NumFailure::NotNumeric : NumFailure::Domain;
    }
    if (b.rad == 0.0) {
      const double m = std::sqrt(b.mid);
      return Approx{m, m == 0.0 ? 0.0 : ulp(m)};
    }
    if (!(b.mid - b.rad > 0.0)) return NumFailure::Uncertain;
    // |sqrt(b') - sqrt(b)| = |b' - b| / (sqrt(b') + sqrt(b)) <= rad / sqrt(b).
    const double m = std::sqrt(b.mid);
    return Approx{m, up(b.rad / (m * (1.0 - 0x1p-50)) + ulp(m))};
  }

  Approximation general_power(Approx b, Approx t, const SymExpr& y) {
    const bool float_rules = rules_ == NumRules::Float;
    if (b.mid == 0.0 && b.rad == 0.0) {
      if (t.mid + t.rad < 0.0) return float_rules ? NumFailure::NotNumeric : NumFailure::DivideByZero;
      if (t.mid - t.rad > 0.0) return Approx{0.0, 0.0};
      return NumFailure::Uncertain;
    }
    const double low = std::fabs(b.mid) - b.rad;
    if (!(low > 0.0)) return NumFailure::Uncertain;
    if (b.mid < 0.0) {
      // A negative base needs a whole exponent: a rational one here is not
      // (whole ones are powers of their own), an exact value is or is not,
      // and an interval (taken twice as wide) without an integer is not.
      const bool whole = !y.is_rational() && t.rad == 0.0 && std::trunc(t.mid) == t.mid;
      if (!whole) {
        const bool not_whole = y.is_rational() || t.rad == 0.0 ||
                               std::floor(t.mid + 2.0 * t.rad) < std::ceil(t.mid - 2.0 * t.rad);
        if (not_whole) return float_rules ? NumFailure::NotNumeric : NumFailure::Domain;
        return NumFailure::Uncertain;
      }
    }
    const double m = std::pow(b.mid, t.mid);
    if (!std::isfinite(m)) return NumFailure::Uncertain;
    // ln of the result moves by at most rt (|ln b| + d) + |t| d, where d bounds
    // the move of ln |b|.
    const double d = b.rad == 0.0 ? 0.0 : b.rad / (low * (1.0 - 0x1p-50));
    const double log_b = t.rad == 0.0 ? 0.0 : std::fabs(std::log(std::fabs(b.mid))) * (1.0 + 0x1p-50);
    const double rel = up(t.rad * (log_b + d) + std::fabs(t.mid) * d);
    if (!(rel <= 1.0)) return NumFailure::Uncertain;
    return library_result(m, std::fabs(m) * 2.0 * rel * (1.0 + 0x1p-50));
  }

  Approximation function(F kind, const SymExpr& argument) {
    const bool float_rules = rules_ == NumRules::Float;
    const Approx a = TRY(eval(argument));
    const double v = a.mid;
    const double r = a.rad;
    auto finite = [](Approx x) -> Approximation {
      if (!std::isfinite(x.mid) || !std::isfinite(x.rad)) return NumFailure::Uncertain;
      return x;
    };
    switch (kind) {
      case F::Sin: return finite(library_result(std::sin(v), r));
      case F::Cos: return finite(library_result(std::cos(v), r));
      case F::Atan: return finite(library_result(std::atan(v), r));
      case F::Tanh: return finite(library_result(std::tanh(v), r));
      case F::Abs: return Approx{std::fabs(v), r};
      case F::Tan: {
        const double c = std::cos(v);
        const double low = std::fabs(c) - kLibraryUlps * ulp(c) - r;
        if (!(low > 0.0)) return NumFailure::Uncertain;
        return finite(library_result(std::tan(v), r / (low * low * (1.0 - 0x1p-50))));
      }
      case F::Sec: {
        const double c = std::cos(v);
        return finite(TRY(inverse(c, up(r + kLibraryUlps * ulp(c)), 1.0 / c)));
      }
      case F::Csc:
      case F::Cot: {
        const double s = std::sin(v);
        if (s == 0.0 && r == 0.0) return float_rules ? NumFailure::NotNumeric : NumFailure::DivideByZero;
        const double rs = up(r + kLibraryUlps * ulp(s));
        if (kind == F::Csc) return finite(TRY(inverse(s, rs, 1.0 / s)));
        // cos / sin: (rc |s| + |c| rs) / (|s| (|s| - rs)).
        const double c = std::cos(v);
        const double rc = up(r + kLibraryUlps * ulp(c));
        const double low = std::fabs(s) - rs;
        if (!(low > 0.0)) return NumFailure::Uncertain;
        const double m = c / s;
        return finite(Approx{m, up((rc * std::fabs(s) + std::fabs(c) * rs) / (std::fabs(s) * low * (1.0 - 0x1p-50)) +
                                   ulp(m))});
      }
      case F::Asin:
      case F::Acos: {
        if (std::fabs(v) - r > 1.0) return float_rules ? NumFailure::NotNumeric : NumFailure::Domain;
        const double m = kind == F::Asin ? std::asin(v) : std::acos(v);
        if (r == 0.0) return finite(library_result(m, 0.0));
        const double reach = up(std::fabs(v) + r);
        if (!(reach < 1.0)) return NumFailure::Uncertain;
        const double room = (1.0 - reach) * (1.0 + reach) * (1.0 - 0x1p-50);
        return finite(library_result(m, r / (std::sqrt(room) * (1.0 - 0x1p-50))));
      }
      case F::Sinh:
      case F::Cosh:
      case F::Exp: {
        if (!(r <= 1.0)) return NumFailure::Uncertain;
        const double m = kind == F::Sinh ? std::sinh(v) : kind == F::Cosh ? std::cosh(v) : std::exp(v);
        // The slope over the interval: cosh(|v| + r) <= (|sinh v| + 1) e^r for
        // sinh, cosh(v) e^r for cosh, exp(v) e^r for exp; e^r <= 1 + 2r.
        const double slope = (kind == F::Sinh ? std::fabs(m) + 1.0 : std::fabs(m)) * (1.0 + 2.0 * r) * (1.0 + 0x1p-48);
        return finite(library_result(m, slope * r));
      }
      case F::Log: {
        if (v + r < 0.0 || (r == 0.0 && v < 0.0)) return float_rules ? NumFailure::NotNumeric : NumFailure::Domain;
        if (r == 0.0 && v == 0.0) {
          if (float_rules) return NumFailure::NotNumeric;
          return Approx{-std::numeric_limits<double>::infinity(), 0.0};
        }
        const double low = v - r;
        if (!(low > 0.0)) return NumFailure::Uncertain;
        return finite(library_result(std::log(v), r / (low * (1.0 - 0x1p-50))));
      }
    }
    return NumFailure::NotNumeric;
  }

  const SymLookup& lookup_;
  NumRules rules_;
};

// ---- the certified walk ----

// MPFR's widest exponent range for the walk, and the range before it restored
// afterwards: no value of an expression overflows it but the absurd.
class WidestExponents {
 public:
  WidestExponents() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  ~WidestExponents() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  WidestExponents(const WidestExponents&) = delete;
  WidestExponents& operator=(const WidestExponents&) = delete;

 private:
  mpfr_exp_t emin_, emax_;
};

// A number of MPFR variables at the radius precision, cleared together.
class Scratch {
 public:
  explicit Scratch(mpfr_prec_t precision = kRadiusBits) { mpfr_init2(v, precision); }
  ~Scratch() { mpfr_clear(v); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  mpfr_t v;
};

// The real value lies within rad of mid; rad is 0 only for an exact value.
// An infinite mid with rad 0 is a value certainly beyond MPFR's own range,
// with that sign: every operation refuses it as not finite, and at the top it
// is the infinity of its sign.
class Ball {
 public:
  explicit Ball(mpfr_prec_t precision) {
    mpfr_init2(mid, precision);
    mpfr_init2(rad, kRadiusBits);
    mpfr_set_zero(mid, 1);
    mpfr_set_zero(rad, 1);
  }
  ~Ball() {
    mpfr_clear(mid);
    mpfr_clear(rad);
  }
  Ball(const Ball&) = delete;
  Ball& operator=(const Ball&) = delete;

  bool exact() const { return mpfr_zero_p(rad) != 0; }
  // The sign when the whole interval has it (an exact zero gives 0).
  std::optional<int> sign() const {
    if (exact()) return mpfr_sgn(mid);
    if (mpfr_cmpabs(mid, rad) > 0) return mpfr_sgn(mid);
    return std::nullopt;
  }

  mpfr_t mid;
  mpfr_t rad;
};

using Status = Result<void, NumFailure>;

class CertifiedWalk {
 public:
  CertifiedWalk(mpfr_prec_t precision, const SymLookup& lookup, NumRules rules)
      : precision_(precision), lookup_(lookup), rules_(rules) {}

  Status eval(const SymExpr& e, Ball& out) {
    switch (e.kind()) {
      case SymKind::Rational: {
        const int inexact = mpfr_set_q(out.mid, e.rational_value().get_mpq_t(), MPFR_RNDN);
        add_rounding(out, inexact);
        return {};
      }
      case SymKind::Pi: add_rounding(out, mpfr_const_pi(out.mid, MPFR_RNDN)); return {};
      case SymKind::E: {
        mpfr_set_ui(out.mid, 1, MPFR_RNDN);
        add_rounding(out, mpfr_exp(out.mid, out.mid, MPFR_RNDN));
        return {};
      }
      case SymKind::Symbol: {
        std::optional<double> v;
        if (lookup_) v = lookup_(e.symbol_name());
        if (!v) return NumFailure::NotNumeric;
        if (!std::isfinite(*v)) return rules_ == NumRules::Float ? NumFailure::NotNumeric : NumFailure::Uncertain;
        mpfr_set_d(out.mid, *v, MPFR_RNDN);  // exact: the precision holds every double
        return {};
      }
      case SymKind::Add:
      case SymKind::Mul: return sum_or_product(e, out);
      case SymKind::Pow: return power(e, out);
      case SymKind::Function: return function(e.function(), e.argument(), out);
      case SymKind::ComplexInfinity:
      case SymKind::Undefined: return NumFailure::NotNumeric;
    }
    return NumFailure::NotNumeric;
  }

 private:
  // rad += the most that rounding moved mid (nothing for an exact result).
  void add_rounding(Ball& b, int inexact) {
    if (inexact == 0 || !mpfr_regular_p(b.mid)) return;
    Scratch u;
    mpfr_abs(u.v, b.mid, MPFR_RNDU);
    mpfr_mul_2si(u.v, u.v, 1 - precision_, MPFR_RNDU);
    mpfr_add(b.rad, b.rad, u.v, MPFR_RNDU);
  }

  static bool finite(const Ball& b) { return mpfr_number_p(b.mid) && mpfr_number_p(b.rad); }
  static bool is_beyond(const Ball& b) { return mpfr_inf_p(b.mid) && b.exact(); }
  static void set_beyond(Ball& b, int sign) {
    mpfr_set_inf(b.mid, sign);
    mpfr_set_zero(b.rad, 1);
  }

  // out = (|m| - r), rounded down; true when it is positive.
  static bool room_from_zero(mpfr_ptr out, const Ball& b) {
    mpfr_abs(out, b.mid, MPFR_RNDD);
    mpfr_sub(out, out, b.rad, MPFR_RNDD);
    return mpfr_sgn(out) > 0;
  }

  // The ends of the interval, lo rounded down and hi up, at a precision that
  // holds mid exactly and the radius beside it.
  class Ends {
   public:
    Ends(const Ball& b, mpfr_prec_t precision) : lo_(precision + kRadiusBits), hi_(precision + kRadiusBits) {
      mpfr_sub(lo_.v, b.mid, b.rad, MPFR_RNDD);
      mpfr_add(hi_.v, b.mid, b.rad, MPFR_RNDU);
    }
    mpfr_ptr lo() { return lo_.v; }
    mpfr_ptr hi() { return hi_.v; }

   private:
    Scratch lo_, hi_;
  };

  // out = a ball holding [lo, hi] (lo <= hi, both numbers): the midpoint and
  // the larger distance to an end, rounded up, so that it holds both ends
  // whatever the midpoint's rounding.
  void from_interval(Ball& out, mpfr_srcptr lo, mpfr_srcptr hi) {
    Scratch half(precision_ + kRadiusBits), t;
    mpfr_sub(half.v, hi, lo, MPFR_RNDN);
    mpfr_div_2ui(half.v, half.v, 1, MPFR_RNDN);
    mpfr_add(out.mid, lo, half.v, MPFR_RNDN);
    mpfr_sub(out.rad, hi, out.mid, MPFR_RNDU);
    mpfr_sub(t.v, out.mid, lo, MPFR_RNDU);
    if (mpfr_greater_p(t.v, out.rad)) mpfr_set(out.rad, t.v, MPFR_RNDU);
  }

  // out = f over the interval of a, for a function f that does not decrease:
  // [f(lo) rounded down, f(hi) rounded up]. Rounded that way a result that
  // underflows is still a bound (0 below, the least positive above); one
  // that overflows is the largest number below and an infinity above, so
  // both ends past the largest number are a value beyond MPFR's range. The
  // flags these steps raise are theirs and are put back as they were.
  using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  Status increasing(MpfrFunction f, const Ball& a, Ball& out) { return monotone(f, a, out, true); }
  // A decreasing f: [f(hi) rounded down, f(lo) rounded up].
  Status decreasing(MpfrFunction f, const Ball& a, Ball& out) { return monotone(f, a, out, false); }
  Status monotone(MpfrFunction f, const Ball& a, Ball& out, bool rising) {
    Ends ends(a, precision_);
    Scratch lo(precision_), hi(precision_);
    const mpfr_flags_t saved = mpfr_flags_save();
    f(lo.v, rising ? ends.lo() : ends.hi(), MPFR_RNDD);
    f(hi.v, rising ? ends.hi() : ends.lo(), MPFR_RNDU);
    const bool nan = mpfr_nan_p(lo.v) || mpfr_nan_p(hi.v);
    mpfr_flags_restore(saved, MPFR_FLAGS_ALL);
    return interval_or_beyond(lo.v, hi.v, nan, out);
  }

  // The ball of [lo, hi] as `increasing` made it: a value beyond the range
  // when both ends are past the largest number on one side, unknown when
  // only one is.
  Status interval_or_beyond(mpfr_ptr lo, mpfr_ptr hi, bool nan, Ball& out) {
    if (nan) return NumFailure::Uncertain;
    if (mpfr_inf_p(hi) && mpfr_sgn(hi) > 0) {
      Scratch largest(precision_);
      mpfr_set_inf(largest.v, 1);
      mpfr_nextbelow(largest.v);
      if (!mpfr_equal_p(lo, largest.v)) return NumFailure::Uncertain;
      set_beyond(out, 1);
      return {};
    }
    if (mpfr_inf_p(lo) && mpfr_sgn(lo) < 0) {
      Scratch largest(precision_);
      mpfr_set_inf(largest.v, -1);
      mpfr_nextabove(largest.v);
      if (!mpfr_equal_p(hi, largest.v)) return NumFailure::Uncertain;
      set_beyond(out, -1);
      return {};
    }
    if (!mpfr_number_p(lo) || !mpfr_number_p(hi)) return NumFailure::Uncertain;
    const mpfr_flags_t saved = mpfr_flags_save();
    from_interval(out, lo, hi);
    mpfr_flags_restore(saved, MPFR_FLAGS_ALL);
    return {};
  }

  // The steps of reducing a's midpoint `reductions` times (tan and cot ask
  // MPFR for two functions of it), taken when they are left; false when they
  // are not, without spending what is left (the evaluation then ends as
  // undecided, not at the work limit). An argument with no more bits before
  // its point than the round's precision adds nothing to the round's own
  // steps.
  bool reduction_affordable(const Ball& a, unsigned reductions) {
    if (!mpfr_regular_p(a.mid)) return true;
    const mpfr_exp_t bits = mpfr_get_exp(a.mid);
    if (bits <= precision_) return true;
    const unsigned __int128 steps = static_cast<unsigned __int128>(bits) * kReductionStepsPerBit * reductions;
    if (steps > sym_work_remaining()) return false;
    return sym_work_spend(static_cast<std::uint64_t>(steps));
  }

  // Whether sin, cos, tan and their reciprocals can learn anything of a: an
  // argument known to no better than +-1 spans a third of a period, and one
  // whose reduction is not affordable stays unknown.
  bool trigonometric_argument(const Ball& a, unsigned reductions = 1) {
    if (mpfr_cmp_ui(a.rad, 1) >= 0) return false;
    return reduction_affordable(a, reductions);
  }

  Status sum_or_product(const SymExpr& e, Ball& out) {
    const bool sum = e.kind() == SymKind::Add;
    std::optional<NumFailure> failed;
    bool first = true;
    // The sign of the factors beyond the range, when some are (0 when none).
    int beyond = 0;
    for (const SymExpr& item : e.items()) {
      Ball v(precision_);
      Status s = eval(item, v);
      if (s.is_error()) {
        keep_failure(failed, s.error());
        continue;
      }
      if (failed) continue;
      if (!sum && is_beyond(v)) {
        beyond = (beyond == 0 ? 1 : beyond) * mpfr_sgn(v.mid);
        continue;
      }
      if (!finite(v)) {
        keep_failure(failed, NumFailure::Uncertain);
        continue;
      }
      if (first) {
        mpfr_set(out.mid, v.mid, MPFR_RNDN);
        mpfr_set(out.rad, v.rad, MPFR_RNDU);
        first = false;
        continue;
      }
      if (sum) {
        mpfr_add(out.rad, out.rad, v.rad, MPFR_RNDU);
        add_rounding(out, mpfr_add(out.mid, out.mid, v.mid, MPFR_RNDN));
      } else {
        // |a| rb + |b| ra + ra rb, from the midpoints before the product.
        Scratch spread, t;
        mpfr_abs(t.v, out.mid, MPFR_RNDU);
        mpfr_mul(spread.v, t.v, v.rad, MPFR_RNDU);
        mpfr_abs(t.v, v.mid, MPFR_RNDU);
        mpfr_mul(t.v, t.v, out.rad, MPFR_RNDU);
        mpfr_add(spread.v, spread.v, t.v, MPFR_RNDU);
        mpfr_mul(t.v, out.rad, v.rad, MPFR_RNDU);
        mpfr_add(out.rad, spread.v, t.v, MPFR_RNDU);
        add_rounding(out, mpfr_mul(out.mid, out.mid, v.mid, MPFR_RNDN));
      }
    }
    if (failed) return *failed;
    if (beyond != 0) {
      // A value beyond the range times factors of at least 1 in size is
      // beyond it too, with the sign of them all; times smaller ones it is
      // unknown.
      if (!first) {
        Scratch room;
        if (!room_from_zero(room.v, out) || mpfr_cmp_ui(room.v, 1) < 0) return NumFailure::Uncertain;
        beyond *= mpfr_sgn(out.mid);
      }
      set_beyond(out, beyond);
    }
    return {};
  }

  Status power(const SymExpr& e, Ball& out) {
    const SymExpr& y = e.exponent();
    Ball b(precision_);
    Status base = eval(e.base(), b);
    if (y.is_rational() && is_whole(y.rational_value())) {
      TRY(std::move(base));
      return whole_power(b, y.rational_value().get_num(), out);
    }
    if (y.is_rational() && is_half(y.rational_value())) {
      TRY(std::move(base));
      return square_root(b, out);
    }
    Ball t(precision_);
    Status exponent = eval(y, t);
    TRY(std::move(base));
    TRY(std::move(exponent));
    return general_power(b, t, y, out);
  }

  Status whole_power(const Ball& b, const mpz_class& n, Ball& out) {
    if (rules_ == NumRules::Float && (cmp(n, INT32_MIN) < 0 || cmp(n, INT32_MAX) > 0)) return NumFailure::NotNumeric;
    if (!finite(b)) return NumFailure::Uncertain;
    if (mpfr_zero_p(b.mid) && b.exact()) {
      if (sgn(n) < 0) return rules_ == NumRules::Float ? NumFailure::NotNumeric : NumFailure::DivideByZero;
      mpfr_set_zero(out.mid, 1);
      return {};
    }
    Scratch room, t;
    if (!room_from_zero(room.v, b)) {
      // An interval around zero: |true| <= (|mid| + rad)^n for n > 0.
      if (sgn(n) < 0) return NumFailure::Uncertain;
      mpfr_abs(t.v, b.mid, MPFR_RNDU);
      mpfr_add(t.v, t.v, b.rad, MPFR_RNDU);
      mpfr_pow_z(t.v, t.v, n.get_mpz_t(), MPFR_RNDU);
      mpfr_set_zero(out.mid, 1);
      mpfr_set(out.rad, t.v, MPFR_RNDU);
      return {};
    }
    const mpfr_flags_t saved = mpfr_flags_save();
    mpfr_clear_flags();
    const int inexact = mpfr_pow_z(out.mid, b.mid, n.get_mpz_t(), MPFR_RNDN);
    const Range range = range_flags();
    mpfr_flags_restore(saved, MPFR_FLAGS_ALL);
    if (range != Range::Within) return b.exact() ? exact_out_of_range(range, out) : whole_power_bounds(b, n, out);
    if (!b.exact()) {
      // (b')^n / b^n = exp(n ln(b'/b)), |ln(b'/b)| <= rad / (|b| - rad);
      // e^s - 1 <= 2s for s <= 1.
      mpfr_set_z(t.v, n.get_mpz_t(), MPFR_RNDA);
      mpfr_abs(t.v, t.v, MPFR_RNDU);
      mpfr_mul(t.v, t.v, b.rad, MPFR_RNDU);
      mpfr_div(t.v, t.v, room.v, MPFR_RNDU);
      if (mpfr_cmp_ui(t.v, 1) > 0) return NumFailure::Uncertain;
      stretch_relative(out, t.v);
    }
    add_rounding(out, inexact);
    return {};
  }

  // Whether the last operation's exact result left MPFR's range, by the flags
  // it raised.
  enum class Range : std::uint8_t { Within, Over, Under };
  static Range range_flags() {
    if (mpfr_overflow_p()) return Range::Over;
    if (mpfr_underflow_p()) return Range::Under;
    return Range::Within;
  }

  // out = the exact result of an operation on exact operands that left the
  // range, from its rounding to nearest in out.mid (an infinity or a zero of
  // the exact result's sign): beyond the range past the largest number, and
  // below the least positive one in size.
  Status exact_out_of_range(Range range, Ball& out) {
    const int sign = mpfr_signbit(out.mid) ? -1 : 1;
    if (range == Range::Over) {
      set_beyond(out, sign);
      return {};
    }
    // |exact| is below the least positive number; [0, 2**emin] holds it.
    mpfr_set_zero(out.mid, sign);
    mpfr_set_ui_2exp(out.rad, 1, mpfr_get_emin(), MPFR_RNDU);
    return {};
  }

  // b**n past MPFR's range, for b clear of zero: |b|**n lies between the
  // powers of the ends of |b|, each rounded outwards, which stay bounds when
  // they underflow or overflow (see `increasing`).
  Status whole_power_bounds(const Ball& b, const mpz_class& n, Ball& out) {
    Scratch near(precision_ + kRadiusBits), far(precision_ + kRadiusBits);
    mpfr_abs(near.v, b.mid, MPFR_RNDN);  // exact at this precision
    mpfr_sub(near.v, near.v, b.rad, MPFR_RNDD);
    mpfr_abs(far.v, b.mid, MPFR_RNDN);
    mpfr_add(far.v, far.v, b.rad, MPFR_RNDU);
    // A negative power falls as |b| grows.
    if (sgn(n) < 0) mpfr_swap(near.v, far.v);
    Scratch lo(precision_), hi(precision_);
    const mpfr_flags_t saved = mpfr_flags_save();
    mpfr_pow_z(lo.v, near.v, n.get_mpz_t(), MPFR_RNDD);
    mpfr_pow_z(hi.v, far.v, n.get_mpz_t(), MPFR_RNDU);
    const bool nan = mpfr_nan_p(lo.v) || mpfr_nan_p(hi.v);
    mpfr_flags_restore(saved, MPFR_FLAGS_ALL);
    if (mpfr_sgn(b.mid) < 0 && mpz_odd_p(n.get_mpz_t())) {
      // An odd power of a negative base: [-hi, -lo].
      mpfr_neg(lo.v, lo.v, MPFR_RNDN);
      mpfr_neg(hi.v, hi.v, MPFR_RNDN);
      mpfr_swap(lo.v, hi.v);
    }
    return interval_or_beyond(lo.v, hi.v, nan, out);
  }

  // b**t past MPFR's range, for a positive b clear of zero: b**t is
  // monotone in each of b and t, so it lies between the least and the
  // greatest of the powers at the four corners, rounded outwards.
  Status power_corners(const Ball& b, const Ball& t, Ball& out) {
    Ends base(b, precision_), exponent(t, precision_);
    Scratch lo(precision_), hi(precision_), v(precision_);
    const mpfr_flags_t saved = mpfr_flags_save();
    bool first = true;
    bool nan = false;
    for (mpfr_srcptr x : {base.lo(), base.hi()}) {
      for (mpfr_srcptr y : {exponent.lo(), exponent.hi()}) {
        mpfr_pow(v.v, x, y, MPFR_RNDD);
        nan = nan || mpfr_nan_p(v.v);
        if (first || mpfr_less_p(v.v, lo.v)) mpfr_set(lo.v, v.v, MPFR_RNDD);
        mpfr_pow(v.v, x, y, MPFR_RNDU);
        nan = nan || mpfr_nan_p(v.v);
        if (first || mpfr_greater_p(v.v, hi.v)) mpfr_set(hi.v, v.v, MPFR_RNDU);
        first = false;
      }
    }
    mpfr_flags_restore(saved, MPFR_FLAGS_ALL);
    return interval_or_beyond(lo.v, hi.v, nan, out);
  }

  // rad += |mid| * 2s, with |mid| raised past its own rounding: the true
  // value differs from a reference value by at most that relative part.
  void stretch_relative(Ball& out, mpfr_srcptr s) {
    Scratch m;
    mpfr_abs(m.v, out.mid, MPFR_RNDU);
    mpfr_mul_2si(m.v, m.v, 1, MPFR_RNDU);
    mpfr_mul(m.v, m.v, s, MPFR_RNDU);
    Scratch margin;
    mpfr_mul_2si(margin.v, m.v, -20, MPFR_RNDU);
    mpfr_add(m.v, m.v, margin.v, MPFR_RNDU);
    mpfr_add(out.rad, out.rad, m.v, MPFR_RNDU);
  }

  Status square_root(const Ball& b, Ball& out) {
    if (!finite(b)) return NumFailure::Uncertain;
    const std::optional<int> sign = b.sign();
    if (sign && *sign < 0) return rules_ == NumRules::Float ? NumFailure::NotNumeric : NumFailure::Domain;
    if (!sign) return NumFailure::Uncertain;
    const int inexact = mpfr_sqrt(out.mid, b.mid, MPFR_RNDN);
    if (!b.exact()) {
      // |sqrt(b') - sqrt(b)| <= rad / sqrt(b), with sqrt(b) taken a little
      // below the rounded root.
      Scratch low, margin;
      mpfr_set(low.v, out.mid, MPFR_RNDD);
      mpfr_mul_2si(margin.v, low.v, -20, MPFR_RNDU);
      mpfr_sub(low.v, low.v, margin.v, MPFR_RNDD);
      mpfr_div(out.rad, b.rad, low.v, MPFR_RNDU);
    }
    add_rounding(out, inexact);
    return {};
  }

  Status general_power(const Ball& b, const Ball& t, const SymExpr& y, Ball& out) {
    const bool float_rules = rules_ == NumRules::Float;
    if (!finite(b) || !finite(t)) return NumFailure::Uncertain;
    if (mpfr_zero_p(b.mid) && b.exact()) {
      const std::optional<int> ts = t.sign();
      if (!ts) return NumFailure::Uncertain;
      if (*ts < 0) return float_rules ? NumFailure::NotNumeric : NumFailure::DivideByZero;
      if (*ts > 0) {
        mpfr_set_zero(out.mid, 1);
      } else {
        mpfr_set_ui(out.mid, 1, MPFR_RNDN);
      }
      return {};
    }
    Scratch room;
    if (!room_from_zero(room.v, b)) return NumFailure::Uncertain;
    if (mpfr_sgn(b.mid) < 0) {
      // A negative base needs a whole exponent: a rational one here is not
      // (whole ones are powers of their own), an exact value is or is not,
      // and an interval without an integer is not.
      const NumFailure not_whole = float_rules ? NumFailure::NotNumeric : NumFailure::Domain;
      if (y.is_rational()) return not_whole;
      if (t.exact()) {
        if (!mpfr_integer_p(t.mid)) return not_whole;
      } else {
        Scratch lo(precision_ + kRadiusBits), hi(precision_ + kRadiusBits);
        mpfr_sub(lo.v, t.mid, t.rad, MPFR_RNDD);
        mpfr_add(hi.v, t.mid, t.rad, MPFR_RNDU);
        mpfr_ceil(lo.v, lo.v);
        mpfr_floor(hi.v, hi.v);
        if (mpfr_less_p(hi.v, lo.v)) return not_whole;
        return NumFailure::Uncertain;
      }
    }
    const mpfr_flags_t saved = mpfr_flags_save();
    mpfr_clear_flags();
    const int inexact = mpfr_pow(out.mid, b.mid, t.mid, MPFR_RNDN);
    const Range range = range_flags();
    mpfr_flags_restore(saved, MPFR_FLAGS_ALL);
    if (range != Range::Within) {
      if (b.exact() && t.exact()) return exact_out_of_range(range, out);
      if (mpfr_sgn(b.mid) < 0) return NumFailure::Uncertain;
      return power_corners(b, t, out);
    }
    // ln of the result moves by at most rt (|ln |b|| + d) + |t| d, where
    // d = rad_b / (|b| - rad_b) bounds the move of ln |b|.
    Scratch d, s, u;
    mpfr_div(d.v, b.rad, room.v, MPFR_RNDU);
    mpfr_abs(u.v, t.mid, MPFR_RNDU);
    mpfr_mul(s.v, u.v, d.v, MPFR_RNDU);
    if (!t.exact()) {
      mpfr_abs(u.v, b.mid, MPFR_RNDN);
      mpfr_log(u.v, u.v, MPFR_RNDA);
      mpfr_abs(u.v, u.v, MPFR_RNDU);
      mpfr_add(u.v, u.v, d.v, MPFR_RNDU);
      mpfr_mul(u.v, u.v, t.rad, MPFR_RNDU);
      mpfr_add(s.v, s.v, u.v, MPFR_RNDU);
    }
    if (mpfr_cmp_ui(s.v, 1) > 0) return NumFailure::Uncertain;
    if (mpfr_sgn(s.v) > 0) stretch_relative(out, s.v);
    add_rounding(out, inexact);
    return {};
  }

  // out = 1 / x for an interval clear of zero: rad_x / (|x| (|x| - rad_x)).
  Status invert(const Ball& x, Ball& out) {
    Scratch room, t;
    if (!room_from_zero(room.v, x)) return NumFailure::Uncertain;
    const int inexact = mpfr_ui_div(out.mid, 1, x.mid, MPFR_RNDN);
    if (!x.exact()) {
      mpfr_abs(t.v, x.mid, MPFR_RNDD);
      mpfr_mul(t.v, t.v, room.v, MPFR_RNDD);
      mpfr_div(out.rad, x.rad, t.v, MPFR_RNDU);
    }
    add_rounding(out, inexact);
    return {};
  }

  // out = x / y for y clear of zero: (rx |y| + |x| ry) / (|y| (|y| - ry)).
  Status divide(const Ball& x, const Ball& y, Ball& out) {
    Scratch room, num, t;
    if (!room_from_zero(room.v, y)) return NumFailure::Uncertain;
    const int inexact = mpfr_div(out.mid, x.mid, y.mid, MPFR_RNDN);
    mpfr_abs(t.v, y.mid, MPFR_RNDU);
    mpfr_mul(num.v, x.rad, t.v, MPFR_RNDU);
    mpfr_abs(t.v, x.mid, MPFR_RNDU);
    mpfr_mul(t.v, t.v, y.rad, MPFR_RNDU);
    mpfr_add(num.v, num.v, t.v, MPFR_RNDU);
    if (mpfr_sgn(num.v) != 0) {
      mpfr_abs(t.v, y.mid, MPFR_RNDD);
      mpfr_mul(t.v, t.v, room.v, MPFR_RNDD);
      mpfr_div(out.rad, num.v, t.v, MPFR_RNDU);
    }
    add_rounding(out, inexact);
    return {};
  }

  // sin or cos of the interval a: the slope is at most 1.
  void sine(bool cosine, const Ball& a, Ball& out) {
    const int inexact = cosine ? mpfr_cos(out.mid, a.mid, MPFR_RNDN) : mpfr_sin(out.mid, a.mid, MPFR_RNDN);
    mpfr_set(out.rad, a.rad, MPFR_RNDU);
    add_rounding(out, inexact);
  }

  Status function(F kind, const SymExpr& argument, Ball& out) {
    const bool float_rules = rules_ == NumRules::Float;
    Ball a(precision_);
    TRY(eval(argument, a));
    if (!finite(a)) return NumFailure::Uncertain;
    switch (kind) {
      case F::Sin:
      case F::Cos:
        if (!trigonometric_argument(a)) {
          // All that is left: |sin| and |cos| are at most 1.
          mpfr_set_zero(out.mid, 1);
          mpfr_set_ui(out.rad, 1, MPFR_RNDU);
          return {};
        }
        sine(kind == F::Cos, a, out);
        return {};
      // Increasing and bounded: the ends of the interval give the value even
      // of an argument far beyond the double range (tanh of it is 1).
      case F::Atan: return increasing(mpfr_atan, a, out);
      case F::Tanh: return increasing(mpfr_tanh, a, out);
      case F::Abs:
        mpfr_abs(out.mid, a.mid, MPFR_RNDN);
        mpfr_set(out.rad, a.rad, MPFR_RNDU);
        return {};
      case F::Tan: {
        if (!trigonometric_argument(a, 2)) return NumFailure::Uncertain;
        // The slope 1 / cos^2 over the interval, with |cos| >= |cos(mid)| - rad.
        Ball c(precision_);
        sine(true, a, c);
        Scratch room;
        if (!room_from_zero(room.v, c)) return NumFailure::Uncertain;
        const int inexact = mpfr_tan(out.mid, a.mid, MPFR_RNDN);
        if (!a.exact()) {
          mpfr_sqr(room.v, room.v, MPFR_RNDD);
          mpfr_div(out.rad, a.rad, room.v, MPFR_RNDU);
        }
        add_rounding(out, inexact);
        return {};
      }
      case F::Sec: {
        if (!trigonometric_argument(a)) return NumFailure::Uncertain;
        Ball c(precision_);
        sine(true, a, c);
        return invert(c, out);
      }
      case F::Csc:
      case F::Cot: {
        if (!trigonometric_argument(a, kind == F::Cot ? 2 : 1)) return NumFailure::Uncertain;
        Ball s(precision_);
        sine(false, a, s);
        if (mpfr_zero_p(s.mid) && s.exact()) return float_rules ? NumFailure::NotNumeric : NumFailure::DivideByZero;
        if (kind == F::Csc) return invert(s, out);
        Ball c(precision_);
        sine(true, a, c);
        return divide(c, s, out);
      }
      case F::Asin:
      case F::Acos: {
        // The ends of the interval against [-1, 1] at their full precision:
        // wholly outside is outside the domain, partly outside unknown.
        Ends ends(a, precision_);
        if (mpfr_cmp_ui(ends.lo(), 1) > 0 || mpfr_cmp_si(ends.hi(), -1) < 0) {
          return float_rules ? NumFailure::NotNumeric : NumFailure::Domain;
        }
        if (mpfr_cmp_si(ends.lo(), -1) < 0 || mpfr_cmp_ui(ends.hi(), 1) > 0) return NumFailure::Uncertain;
        if (kind == F::Asin) return increasing(mpfr_asin, a, out);
        return decreasing(mpfr_acos, a, out);
      }
      // The ends of the interval: a value that underflows keeps its bounds,
      // and one past the largest number on both ends is beyond the range.
      case F::Sinh: return increasing(mpfr_sinh, a, out);
      case F::Exp: return increasing(mpfr_exp, a, out);
      case F::Cosh: {
        // Even and least at 0: from the end nearer zero (1 when the interval
        // holds zero) up to the farther end.
        Ends ends(a, precision_);
        const bool holds_zero = mpfr_sgn(ends.lo()) <= 0 && mpfr_sgn(ends.hi()) >= 0;
        mpfr_abs(ends.lo(), ends.lo(), MPFR_RNDN);
        mpfr_abs(ends.hi(), ends.hi(), MPFR_RNDN);
        if (mpfr_greater_p(ends.lo(), ends.hi())) mpfr_swap(ends.lo(), ends.hi());
        Scratch lo(precision_), hi(precision_);
        const mpfr_flags_t saved = mpfr_flags_save();
        if (holds_zero) {
          mpfr_set_ui(lo.v, 1, MPFR_RNDN);
        } else {
          mpfr_cosh(lo.v, ends.lo(), MPFR_RNDD);
        }
        mpfr_cosh(hi.v, ends.hi(), MPFR_RNDU);
        const bool nan = mpfr_nan_p(lo.v) || mpfr_nan_p(hi.v);
        mpfr_flags_restore(saved, MPFR_FLAGS_ALL);
        return interval_or_beyond(lo.v, hi.v, nan, out);
      }
      case F::Log: {
        const std::optional<int> sign = a.sign();
        if (sign && *sign < 0) return float_rules ? NumFailure::NotNumeric : NumFailure::Domain;
        if (sign && *sign == 0) {
          if (float_rules) return NumFailure::NotNumeric;
          mpfr_set_inf(out.mid, -1);
          return {};
        }
        if (!sign) return NumFailure::Uncertain;
        Scratch room;
        room_from_zero(room.v, a);
        const int inexact = mpfr_log(out.mid, a.mid, MPFR_RNDN);
        if (!a.exact()) mpfr_div(out.rad, a.rad, room.v, MPFR_RNDU);
        add_rounding(out, inexact);
        return {};
      }
    }
    return NumFailure::NotNumeric;
  }

  mpfr_prec_t precision_;
  const SymLookup& lookup_;
  NumRules rules_;
};

// ---- the rounds ----

// What one round costs beside its precision: a step per node, more for a
// power by a long exponent; and the words of the exact numbers it reads.
struct RoundSize {
  std::uint64_t nodes = 0;
  std::uint64_t limbs = 0;
};

void measure(const SymExpr& e, RoundSize& size) {
  size.nodes += 1;
  switch (e.kind()) {
    case SymKind::Rational:
      size.limbs += mpz_size(e.rational_value().get_num_mpz_t()) + mpz_size(e.rational_value().get_den_mpz_t());
      return;
    case SymKind::Pow:
      if (e.exponent().is_rational()) {
        size.nodes += mpz_sizeinbase(e.exponent().rational_value().get_num_mpz_t(), 2) / 8;
      }
      [[fallthrough]];
    case SymKind::Add:
    case SymKind::Mul:
    case SymKind::Function:
      for (const SymExpr& item : e.items()) measure(item, size);
      return;
    default: return;
  }
}

// The steps of one node at a precision: quadratic in the words, as MPFR's
// products and series are at these sizes.
std::uint64_t steps_per_node(mpfr_prec_t precision) {
  const auto words = static_cast<std::uint64_t>(precision / kFirstPrecision);
  return 4 * words * words;
}

enum class Goal : std::uint8_t { Value, Sign };

// The outcome of the certified rounds: the double of the value, or the sign
// (as -1.0, 0.0 or 1.0).
Result<double, NumFailure> certified(const SymExpr& e, const SymLookup& lookup, NumRules rules, Goal goal) {
  RoundSize size;
  measure(e, size);
  SymWorkScope scope;  // an entry's own allowance, or the one it runs under
  WidestExponents range;
  for (mpfr_prec_t precision = kFirstPrecision; precision <= kLastPrecision; precision *= 2) {
    const unsigned __int128 cost =
        static_cast<unsigned __int128>(size.nodes) * steps_per_node(precision) + sym_work_for_limbs(size.limbs);
    if (cost > sym_work_remaining() || !sym_work_spend(static_cast<std::uint64_t>(cost))) break;
    mpfr_clear_flags();
    Ball out(precision);
    Status s = CertifiedWalk(precision, lookup, rules).eval(e, out);
    // Beyond MPFR's own range no precision helps.
    if (mpfr_overflow_p() || mpfr_underflow_p() || mpfr_nanflag_p()) break;
    if (s.is_error()) {
      if (s.error() != NumFailure::Uncertain) return s.error();
      continue;
    }
    if (goal == Goal::Sign) {
      if (const std::optional<int> sign = out.sign()) return static_cast<double>(*sign);
      continue;
    }
    if (out.exact()) return mpfr_get_d(out.mid, MPFR_RNDN);
    if (!mpfr_number_p(out.mid) || !mpfr_number_p(out.rad)) continue;
    // Every real between the two ends rounds to one double when both ends
    // do: rounding is monotonic. Within the underflow band both ends round to
    // a zero, and the upper end's zero is the answer.
    Scratch lo(precision + kRadiusBits), hi(precision + kRadiusBits);
    mpfr_sub(lo.v, out.mid, out.rad, MPFR_RNDD);
    mpfr_add(hi.v, out.mid, out.rad, MPFR_RNDU);
    const double low = mpfr_get_d(lo.v, MPFR_RNDN);
    const double high = mpfr_get_d(hi.v, MPFR_RNDN);
    if (low == high) return high;
  }
  return NumFailure::Uncertain;
}

bool plain(const Approx& a) {
  if (a.rad == 0.0) return !std::isnan(a.mid);
  return std::isfinite(a.mid) && a.rad <= kPlainBound * std::fabs(a.mid);
}

// A whole power or a square root gives its value as computed under Float,
// infinite or not.
bool may_be_infinite(const SymExpr& e) {
  if (e.kind() != SymKind::Pow || !e.exponent().is_rational()) return false;
  const mpq_class& x = e.exponent().rational_value();
  return is_whole(x) || is_half(x);
}

}  // namespace

Result<double, NumFailure> sym_numeric_value(const SymExpr& e, const SymLookup& lookup, NumRules rules) {
  Approximation first = DoubleWalk(lookup, rules).eval(e);
  if (!first.is_error() && plain(first.value())) return first.value().mid;
  if (first.is_error() && first.error() != NumFailure::Uncertain) return first.release_error();
  const double d = TRY(certified(e, lookup, rules, Goal::Value));
  if (rules == NumRules::Float && !std::isfinite(d) && !may_be_infinite(e)) return NumFailure::NotNumeric;
  return d;
}

Result<int, NumFailure> sym_numeric_sign(const SymExpr& e) {
  const SymLookup none;
  Approximation first = DoubleWalk(none, NumRules::Strict).eval(e);
  if (!first.is_error()) {
    const Approx a = first.value();
    if (a.rad == 0.0 && !std::isnan(a.mid)) return a.mid > 0.0 ? 1 : a.mid < 0.0 ? -1 : 0;
    if (std::fabs(a.mid) > a.rad) return a.mid > 0.0 ? 1 : -1;
  } else if (first.error() != NumFailure::Uncertain) {
    return first.release_error();
  }
  const double s = TRY(certified(e, none, NumRules::Strict, Goal::Sign));
  return s > 0.0 ? 1 : s < 0.0 ? -1 : 0;
}

double float_whole_power(double b, std::int64_t n) {
  std::uint64_t u = n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  double r = (u & 1u) ? b : 1.0;
  u >>= 1;
  while (u != 0) {
    b = b * b;
    if (u & 1u) r = r * b;
    u >>= 1;
  }
  return n < 0 ? 1.0 / r : r;
}

}  // namespace merido
