#include "engine/runtime/pymath.hpp"

#include <gmpxx.h>
#include <mpfr.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/runtime/pyconv.hpp"

namespace merido {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLogPi = 1.1447298858494002;
constexpr double kLog10Of2 = 0.3010299956639812;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

PyError domain_error() { return PyError::value(std::string(msg::math_domain_error)); }

// ---- names ----

enum class MathFn : std::uint8_t {
  Exp, Expm1, Sinh, Cosh,
  Tanh, Atan, Asinh, Erf, Erfc,
  Log, Log2, Log10, Log1p, Sqrt,
  Sin, Cos, Tan, Asin, Acos, Acosh, Atanh,
  Fabs, Radians, Degrees,
  Isnan, Isinf, Isfinite,
  Floor, Ceil, Trunc,
  Gamma, Lgamma,
};

struct NamedFn {
  std::string_view name;
  MathFn fn;
};

constexpr std::array<NamedFn, 32> kFunctions{{
    {"exp", MathFn::Exp},         {"expm1", MathFn::Expm1},       {"sinh", MathFn::Sinh},
    {"cosh", MathFn::Cosh},       {"tanh", MathFn::Tanh},         {"atan", MathFn::Atan},
    {"asinh", MathFn::Asinh},     {"erf", MathFn::Erf},           {"erfc", MathFn::Erfc},
    {"log", MathFn::Log},         {"log2", MathFn::Log2},         {"log10", MathFn::Log10},
    {"log1p", MathFn::Log1p},     {"sqrt", MathFn::Sqrt},         {"sin", MathFn::Sin},
    {"cos", MathFn::Cos},         {"tan", MathFn::Tan},           {"asin", MathFn::Asin},
    {"acos", MathFn::Acos},       {"acosh", MathFn::Acosh},       {"atanh", MathFn::Atanh},
    {"fabs", MathFn::Fabs},       {"radians", MathFn::Radians},   {"degrees", MathFn::Degrees},
    {"isnan", MathFn::Isnan},     {"isinf", MathFn::Isinf},       {"isfinite", MathFn::Isfinite},
    {"floor", MathFn::Floor},     {"ceil", MathFn::Ceil},         {"trunc", MathFn::Trunc},
    {"gamma", MathFn::Gamma},     {"lgamma", MathFn::Lgamma},
}};

const NamedFn* find_function(std::string_view name) {
  for (const NamedFn& f : kFunctions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

bool is_rounding(const NamedFn* f) {
  return f && (f->fn == MathFn::Floor || f->fn == MathFn::Ceil || f->fn == MathFn::Trunc);
}
bool is_logarithm(const NamedFn* f) {
  return f && (f->fn == MathFn::Log || f->fn == MathFn::Log2 || f->fn == MathFn::Log10);
}

// ---- exact integers ----

// An integral double as an exact integer: an int when it fits 64 bits.
PyValue integral_double_to_int(double d) {
  // Every integral double in [-2^63, 2^63) converts to int64 exactly.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    return PyValue::from_int(static_cast<std::int64_t>(d));
  }
  return py_int_from_big(mpz_class(d));  // mpz_set_d is exact for integral values
}

PyResult round_fraction(MathFn fn, const mpq_class& q) {
  mpz_class r;
  switch (fn) {
    case MathFn::Floor: mpz_fdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t()); break;
    case MathFn::Ceil: mpz_cdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t()); break;
    default: mpz_tdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t()); break;
  }
  return py_int_from_big(std::move(r));
}

PyResult round_double(MathFn fn, double x) {
  if (std::isnan(x)) return PyError::value(std::string(msg::float_nan_to_integer));
  if (std::isinf(x)) return PyError::overflow();
  const double r = fn == MathFn::Floor ? std::floor(x) : fn == MathFn::Ceil ? std::ceil(x) : std::trunc(x);
  return integral_double_to_int(r);
}

// log, log2 or log10 of a positive big int with no finite double: with c its
// bit length and m = x / 2^c rounded to the nearest double, f(m) + c·k.
double big_int_logarithm(MathFn fn, const mpz_class& x) {
  std::size_t c = mpz_sizeinbase(x.get_mpz_t(), 2);
  // Rounding x to 53 bits and then scaling by 2^-c is exact, so m is the double
  // nearest to x / 2^c; MPFR's default exponent range holds x at any size.
  mpfr_t r;
  mpfr_init2(r, 53);
  mpfr_set_z(r, x.get_mpz_t(), MPFR_RNDN);
  mpfr_div_2ui(r, r, static_cast<unsigned long>(c), MPFR_RNDN);
  double m = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clear(r);
  if (m == 1.0) {
    m = 0.5;
    c += 1;
  }
  const double cd = static_cast<double>(c);
  switch (fn) {
    case MathFn::Log: return std::log(m) + cd * std::log(2.0);
    case MathFn::Log2: return std::log2(m) + cd * 1.0;
    default: return log10_f64(m) + cd * kLog10Of2;
  }
}

// ---- gamma and lgamma ----

// 0! to 22!, all exact as doubles.
constexpr std::array<double, 23> kFactorials{
    1.0,
    1.0,
    2.0,
    6.0,
    24.0,
    120.0,
    720.0,
    5040.0,
    40320.0,
    362880.0,
    3628800.0,
    39916800.0,
    479001600.0,
    6227020800.0,
    87178291200.0,
    1307674368000.0,
    20922789888000.0,
    355687428096000.0,
    6402373705728000.0,
    121645100408832000.0,
    2432902008176640000.0,
    51090942171709440000.0,
    1124000727777607680000.0,
};

constexpr double kLanczosG = 6.024680040776729583740234375;
constexpr double kLanczosGMinusHalf = 5.524680040776729583740234375;

constexpr std::array<double, 13> kLanczosNum{
    23531376880.41076,   42919803642.6491,   35711959237.35567,  17921034426.03721, 6039542586.352028,
    1439720407.3117216,  248874557.86205417, 31426415.585400194, 2876370.6289353725, 186056.26539522348,
    8071.672002365816,   210.82427775157936, 2.5066282746310002,
};
// The coefficients of a(a+1)...(a+11), lowest power first.
constexpr std::array<double, 13> kLanczosDen{
    0.0,       39916800.0, 120543840.0, 150917976.0, 105258076.0, 45995730.0, 13339535.0,
    2637558.0, 357423.0,   32670.0,     1925.0,      66.0,        1.0,
};

// The Lanczos rational function at a > 0. Below 5 it is evaluated in powers
// of a from the top; from 5 on in powers of 1/a from the bottom, which keeps
// both sums finite for large a.
double lanczos_sum(double a) {
  double num = 0.0;
  double den = 0.0;
  if (a < 5.0) {
    for (int k = 12; k >= 0; --k) {
      num = num * a + kLanczosNum[static_cast<std::size_t>(k)];
      den = den * a + kLanczosDen[static_cast<std::size_t>(k)];
    }
  } else {
    for (std::size_t k = 0; k < 13; ++k) {
      num = num / a + kLanczosNum[k];
      den = den / a + kLanczosDen[k];
    }
  }
  return num / den;
}

// sin(pi·x), reduced to [0, 2) first so that a large x keeps its precision.
double sinpi(double x) {
  const double y = std::fmod(std::fabs(x), 2.0);
  const double n = std::round(2.0 * y);  // 0 to 4, halves away from zero
  double r;
  if (n == 0.0) {
    r = std::sin(kPi * y);
  } else if (n == 1.0) {
    r = std::cos(kPi * (y - 0.5));
  } else if (n == 2.0) {
    r = std::sin(kPi * (1.0 - y));
  } else if (n == 3.0) {
    r = -std::cos(kPi * (y - 1.5));
  } else {
    r = std::sin(kPi * (y - 2.0));
  }
  return r * std::copysign(1.0, x);
}

PyResultOf<double> math_gamma(double x) {
  // Non-finite arguments and zero.
  if (std::isnan(x)) return x;
  if (std::isinf(x)) {
    if (x > 0.0) return x;
    return domain_error();
  }
  if (x == 0.0) return domain_error();
  // Whole numbers: poles below zero, the factorial table up to 23.
  if (std::floor(x) == x) {
    if (x < 0.0) return domain_error();
    if (x <= 23.0) return kFactorials[static_cast<std::size_t>(x) - 1];
  }
  // Tiny arguments: gamma(x) is 1/x to double precision.
  const double a = std::fabs(x);
  if (a < 1e-20) {
    const double r = 1.0 / x;
    if (std::isinf(r)) return PyError::overflow();
    return r;
  }
  // Large arguments: beyond the range above, a signed zero below.
  if (a > 200.0) {
    if (x > 0.0) return PyError::overflow();
    return 0.0 / sinpi(x);
  }
  // The Lanczos approximation; z corrects for the rounding of y = a + h.
  const double y = a + kLanczosGMinusHalf;
  double z;
  if (a > kLanczosGMinusHalf) {
    z = (y - a) - kLanczosGMinusHalf;
  } else {
    z = (y - kLanczosGMinusHalf) - a;
  }
  z = z * kLanczosG / y;
  double r;
  if (x < 0.0) {
    r = -kPi / sinpi(a) / a * std::exp(y) / lanczos_sum(a);
    r = r - z * r;
    if (a < 140.0) {
      r = r / std::pow(y, a - 0.5);
    } else {
      // y^(a - 1/2) alone would overflow although the quotient does not.
      const double s = std::pow(y, a / 2.0 - 0.25);
      r = r / s / s;
    }
  } else {
    r = lanczos_sum(a) / std::exp(y);
    r = r + z * r;
    if (a < 140.0) {
      r = r * std::pow(y, a - 0.5);
    } else {
      const double s = std::pow(y, a / 2.0 - 0.25);
      r = r * s * s;
    }
  }
  if (std::isinf(r)) return PyError::overflow();
  return r;
}

PyResultOf<double> math_lgamma(double x) {
  // 1. Non-finite arguments.
  if (std::isnan(x)) return x;
  if (std::isinf(x)) return std::fabs(x);
  // 2. Whole numbers up to 2: poles, and the two zeros of lgamma.
  if (std::floor(x) == x && x <= 2.0) {
    if (x <= 0.0) return domain_error();
    return 0.0;
  }
  // 3. Tiny arguments.
  const double a = std::fabs(x);
  if (a < 1e-20) return -std::log(a);
  // 4. The Lanczos approximation of log(gamma(a)).
  double r = (std::log(lanczos_sum(a)) - kLanczosG) + (a - 0.5) * (std::log((a + kLanczosG) - 0.5) - 1.0);
  // 5. The reflection formula for negative x.
  if (x < 0.0) r = kLogPi - std::log(std::fabs(sinpi(a))) - std::log(a) - r;
  if (std::isinf(r)) return PyError::overflow();
  return r;
}

// ---- the table ----

// exp, expm1, sinh, cosh: an infinite result of a finite argument overflowed.
PyResult overflow_checked(double x, double r) {
  if (std::isfinite(x)) {
    if (std::isinf(r)) return PyError::overflow();
    if (std::isnan(r)) return domain_error();
  }
  return PyValue::from_float(r);
}

PyResult apply(MathFn fn, double x) {
  const auto flt = [](double r) -> PyResult { return PyValue::from_float(r); };
  switch (fn) {
    case MathFn::Exp: return overflow_checked(x, std::exp(x));
    case MathFn::Expm1: return overflow_checked(x, std::expm1(x));
    case MathFn::Sinh: return overflow_checked(x, std::sinh(x));
    case MathFn::Cosh: return overflow_checked(x, std::cosh(x));
    case MathFn::Tanh: return flt(std::tanh(x));
    case MathFn::Atan: return flt(std::atan(x));
    case MathFn::Asinh: return flt(std::asinh(x));
    case MathFn::Erf: return flt(std::erf(x));
    case MathFn::Erfc: return flt(std::erfc(x));
    // The comparisons below are false for a NaN, which therefore passes the
    // checks that say so and gives NaN.
    case MathFn::Log:
      if (x <= 0.0) return domain_error();
      return flt(std::log(x));
    case MathFn::Log2:
      if (x <= 0.0) return domain_error();
      return flt(std::log2(x));
    case MathFn::Log10:
      if (x <= 0.0) return domain_error();
      return flt(log10_f64(x));
    case MathFn::Log1p:
      if (x <= -1.0) return domain_error();
      return flt(std::log1p(x));
    case MathFn::Sqrt:
      if (x < 0.0) return domain_error();  // -0.0 passes: sqrt(-0.0) is -0.0
      return flt(std::sqrt(x));
    case MathFn::Sin:
      if (std::isinf(x)) return domain_error();
      return flt(std::sin(x));
    case MathFn::Cos:
      if (std::isinf(x)) return domain_error();
      return flt(std::cos(x));
    case MathFn::Tan:
      if (std::isinf(x)) return domain_error();
      return flt(std::tan(x));
    case MathFn::Asin:
      if (std::isnan(x) || std::fabs(x) > 1.0) return domain_error();
      return flt(std::asin(x));
    case MathFn::Acos:
      if (std::isnan(x) || std::fabs(x) > 1.0) return domain_error();
      return flt(std::acos(x));
    case MathFn::Acosh:
      if (x < 1.0) return domain_error();
      return flt(std::acosh(x));
    case MathFn::Atanh:
      if (std::fabs(x) >= 1.0) return domain_error();
      return flt(std::atanh(x));
    case MathFn::Fabs: return flt(std::fabs(x));
    case MathFn::Radians: return flt(x * kDegToRad);
    case MathFn::Degrees: return flt(x * kRadToDeg);
    case MathFn::Isnan: return PyValue::from_bool(std::isnan(x));
    case MathFn::Isinf: return PyValue::from_bool(std::isinf(x));
    case MathFn::Isfinite: return PyValue::from_bool(std::isfinite(x));
    case MathFn::Floor:
    case MathFn::Ceil:
    case MathFn::Trunc: return round_double(fn, x);
    case MathFn::Gamma: return flt(TRY(math_gamma(x)));
    case MathFn::Lgamma: return flt(TRY(math_lgamma(x)));
  }
  return flt(x);  // not reached: the switch covers every function
}

// An integer argument of gcd as an exact integer; nothing for other kinds.
std::optional<mpz_class> exact_integer(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool: return mpz_class(v.as_bool() ? 1 : 0);
    case PyKind::Int: return mpz_class(static_cast<long>(v.as_int()));
    case PyKind::BigInt: return v.as_big_int();
    default: return std::nullopt;
  }
}

// Notes the largest of the values (NaNs ignored) and whether any was NaN.
struct NormInputs {
  std::vector<double> values;
  double max = 0.0;
  bool found_nan = false;

  void add(double magnitude) {
    values.push_back(magnitude);
    if (std::isnan(magnitude)) {
      found_nan = true;
    } else if (magnitude > max) {
      max = magnitude;
    }
  }
  double norm() { return py_vector_norm(values, max, found_nan); }
};

}  // namespace

// ---- the base-10 logarithm ----

double log10_f64(double x) {
  if (x == 0.0) return -HUGE_VAL;
  if (x < 0.0) return std::nan("");
  if (!std::isfinite(x)) return x;  // +inf or NaN
  int shift = 0;
  if (x < 2.2250738585072014e-308) {  // subnormal: bring it into the normal range exactly
    x *= 18014398509481984.0;         // 2^54
    shift = 54;
  }
  // x = 1.f·2^k; frexp gives x = f'·2^e with f' in [0.5, 1), so k = e - 1.
  int e = 0;
  const double frac = std::frexp(x, &e);
  const int k = e - 1 - shift;
  // Below 1 the mantissa is taken in [0.5, 1) and the exponent one higher, so
  // that log(m) and y have the same sign and nothing cancels near x = 1.
  const int i = k < 0 ? 1 : 0;
  const double m = std::ldexp(frac, 1 - i);
  const double y = static_cast<double>(k + i);
  // log10(2) split in two: y times the high part is exact for every exponent.
  return y * 0.30102999566361177 + (std::log(m) * 0.4342944819032518 + y * 3.694239077158931e-13);
}

// ---- the Euclidean norm ----

double py_vector_norm(std::span<double> values, double max, bool found_nan) {
  // An infinity wins over a NaN; a single value or all zeros is its own norm.
  if (std::isinf(max)) return max;
  if (found_nan) return std::nan("");
  if (values.size() <= 1 || max == 0.0) return max;
  // Below 2^-1024 the scale 2^-e would not be a double: lift everything by
  // 2^1022 (exact, as these are subnormal or tiny) and scale the result back.
  int e = 0;
  std::frexp(max, &e);
  if (e < -1023) {
    constexpr double kUp = 0x1p1022;
    for (double& v : values) v *= kUp;
    return py_vector_norm(values, max * kUp, false) * 0x1p-1022;
  }
  // Scaled so that the largest value lies in [0.5, 1): no square can
  // overflow or underflow. Each square is split into its rounded value and the
  // exact rounding error (fma), and the running sum, offset by 1.0, keeps its
  // own rounding errors in frac2.
  const double scale = std::ldexp(1.0, -e);
  double csum = 1.0;
  double frac1 = 0.0;
  double frac2 = 0.0;
  for (double v : values) {
    const double x = v * scale;
    const double hi = x * x;
    const double lo = std::fma(x, x, -hi);
    const double s = csum + hi;
    frac2 = frac2 + ((csum - s) + hi);
    csum = s;
    frac1 = frac1 + lo;
  }
  // First root.
  double h = std::sqrt(csum - 1.0 + (frac1 + frac2));
  // One Newton step on the residual of h² against the compensated sum.
  {
    const double hi = -h * h;
    const double lo = std::fma(-h, h, -hi);
    const double s = csum + hi;
    frac2 = frac2 + ((csum - s) + hi);
    csum = s;
    frac1 = frac1 + lo;
    const double x = csum - 1.0 + (frac1 + frac2);
    h = h + x / (2.0 * h);
  }
  // Undo the scaling.
  return h / scale;
}

double hypot_of_two(double a, double b) {
  // NormInputs' collection, without its vector.
  std::array<double, 2> values{std::fabs(a), std::fabs(b)};
  double largest = 0.0;
  bool nan = false;
  for (const double v : values) {
    if (std::isnan(v)) {
      nan = true;
    } else if (v > largest) {
      largest = v;
    }
  }
  return py_vector_norm(values, largest, nan);
}

// ---- entry points ----

PyResult py_math_call(std::string_view name, const PyValue& arg) {
  const NamedFn* f = find_function(name);
  // 1. Exact cases, decided before any conversion.
  if (arg.is_big_int()) {
    if (is_rounding(f)) return arg;
    if (is_logarithm(f)) {
      const mpz_class& x = arg.as_big_int();
      if (std::isinf(mpz_to_nearest_double(x))) {
        if (sgn(x) < 0) return domain_error();
        return PyValue::from_float(big_int_logarithm(f->fn, x));
      }
    }
  } else if (arg.is_fraction()) {
    if (is_rounding(f)) return round_fraction(f->fn, arg.as_fraction());
  } else if (arg.is_int()) {
    if (is_rounding(f)) return arg;
  }
  // 2. Everything else works on the double.
  const double x = TRY(py_as_f64(arg));
  // 3. The function by name.
  if (!f) return PyError::unsupported("math." + std::string(name));
  return apply(f->fn, x);
}

PyResult py_math_gcd(const PyValue& a, const PyValue& b) {
  std::optional<mpz_class> x = exact_integer(a);
  std::optional<mpz_class> y = exact_integer(b);
  if (!x || !y) return PyError::type("an integer is required");
  mpz_class g;
  mpz_gcd(g.get_mpz_t(), x->get_mpz_t(), y->get_mpz_t());  // of the magnitudes; gcd(0, 0) = 0
  return py_int_from_big(std::move(g));
}

PyResult py_math_atan2(const PyValue& y, const PyValue& x) {
  const double yd = TRY(py_as_f64(y));
  const double xd = TRY(py_as_f64(x));
  return PyValue::from_float(std::atan2(yd, xd));
}

PyResult py_math_hypot(std::span<const PyValue> args) {
  NormInputs in;
  in.values.reserve(args.size());
  for (const PyValue& arg : args) in.add(std::fabs(TRY(py_as_f64(arg))));
  return PyValue::from_float(in.norm());
}

PyResult py_math_dist(const PyValue& p, const PyValue& q) {
  const std::vector<PyValue> ps = TRY(py_iter_collect(p));
  const std::vector<PyValue> qs = TRY(py_iter_collect(q));
  if (ps.size() != qs.size()) return PyError::value(std::string(msg::dist_dimensions));
  NormInputs in;
  in.values.reserve(ps.size());
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const double pi = TRY(py_as_f64(ps[i]));
    const double qi = TRY(py_as_f64(qs[i]));
    in.add(std::fabs(pi - qi));
  }
  return PyValue::from_float(in.norm());
}

namespace {

// math.fsum's accumulation: non-overlapping partials, smallest magnitude
// first, whose exact sum is the exact sum of the items so far (two-sum of
// each item into each partial). Once a NaN is among the partials, every later
// item turns the top partial into NaN and the final walk ends on it, so the
// sum is NaN: later items are then skipped instead of being walked through a
// list that would grow by one each time.
class FsumPartials {
 public:
  void add(double x) {
    if (nan_partial_) return;
    std::size_t i = 0;
    for (const double y : partials_) {
      const double hi = x + y;
      const double lo = std::fabs(y) > std::fabs(x) ? x - (hi - y) : y - (hi - x);
      if (lo != 0.0) {  // true for a NaN as well
        if (std::isnan(lo)) nan_partial_ = true;
        partials_[i++] = lo;
      }
      x = hi;
    }
    partials_.resize(i);
    partials_.push_back(x);
    if (std::isnan(x)) nan_partial_ = true;
  }

  // The exactly rounded sum.
  double sum() const {
    if (nan_partial_) return std::nan("");
    // Add the partials from the top down until a rounding error appears.
    if (partials_.empty()) return 0.0;
    std::size_t n = partials_.size();
    double hi = partials_[--n];
    double lo = 0.0;
    while (n > 0) {
      const double y = partials_[--n];
      const double x = hi;
      hi = x + y;
      lo = y - (hi - x);
      if (lo != 0.0) break;
    }
    // Half-way correction: hi + lo was rounded to even at a tie, but the
    // partials below push the exact sum off the tie in lo's direction, so hi
    // must move to the neighbour on that side if doubling lo lands on it
    // exactly.
    if (n > 0 && ((lo < 0.0 && partials_[n - 1] < 0.0) || (lo > 0.0 && partials_[n - 1] > 0.0))) {
      const double y2 = lo * 2.0;
      const double x2 = hi + y2;
      if (x2 - hi == y2) hi = x2;
    }
    return hi;
  }

 private:
  std::vector<double> partials_;
  bool nan_partial_ = false;
};

}  // namespace

PyResult py_math_fsum(const PyValue& iterable) {
  const std::vector<PyValue> items = TRY(py_iter_collect(iterable));
  FsumPartials partials;
  // Every item is converted, even after a NaN (a conversion failure is still
  // returned).
  for (const PyValue& item : items) partials.add(TRY(py_as_f64(item)));
  return PyValue::from_float(partials.sum());
}

double py_math_fsum_floats(std::span<const double> values) {
  FsumPartials partials;
  for (const double x : values) partials.add(x);
  return partials.sum();
}

}  // namespace merido
