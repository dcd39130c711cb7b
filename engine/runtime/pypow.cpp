#include "engine/runtime/pypow.hpp"

#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "engine/runtime/pyconv.hpp"
#include "engine/runtime/pymath.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {
namespace {

using Complex = std::pair<double, double>;

PyError beyond_64_bits() { return PyError::unsupported(std::string(msg::int_beyond_64_bits)); }

bool is_small_int(const PyValue& v) { return v.is_bool() || v.is_int(); }
bool is_integer(const PyValue& v) { return v.is_bool() || v.is_int() || v.is_big_int(); }

std::int64_t small_int(const PyValue& v) { return v.is_bool() ? (v.as_bool() ? 1 : 0) : v.as_int(); }

// The bit count of |x| (0 for zero).
std::uint64_t bit_count(const mpz_class& x) {
  return sgn(x) == 0 ? 0 : static_cast<std::uint64_t>(mpz_sizeinbase(x.get_mpz_t(), 2));
}

Complex complex_mul(Complex p, Complex q) {
  const auto [x, y] = p;
  const auto [u, v] = q;
  return {x * u - y * v, x * v + y * u};
}

// z ** n for n >= 0, right to left from (1, 0): each set bit of n multiplies
// the running result by the current square.
Complex complex_powu(Complex z, unsigned n) {
  Complex r{1.0, 0.0};
  Complex p = z;
  while (n != 0) {
    if (n & 1u) r = complex_mul(r, p);
    n >>= 1;
    if (n != 0) p = complex_mul(p, p);
  }
  return r;
}

// 1 / p by Smith's method; p is not (0, 0).
Complex complex_reciprocal(Complex p) {
  const double a = 1.0;
  const double b = 0.0;
  const auto [c, d] = p;
  if (std::fabs(c) >= std::fabs(d)) {
    const double r = d / c;
    const double t = c + d * r;
    return {(a + b * r) / t, (b - a * r) / t};
  }
  if (std::fabs(c) < std::fabs(d)) {
    const double r = c / d;
    const double t = c * r + d;
    return {(a * r + b) / t, (b * r - a) / t};
  }
  return {NAN, NAN};
}

// The modulus without overflow or underflow in the squares.
double complex_modulus(double a, double b) {
  double parts[2] = {std::fabs(a), std::fabs(b)};
  const bool found_nan = std::isnan(a) || std::isnan(b);
  double max = 0.0;
  for (double v : parts) {
    if (!std::isnan(v) && v > max) max = v;
  }
  return py_vector_norm(std::span<double>(parts), max, found_nan);
}

// Both operands as doubles (the base first), then the float power.
PyResult float_pow_of(const PyValue& a, const PyValue& b) {
  const double x = TRY(py_as_f64(a));
  const double y = TRY(py_as_f64(b));
  return py_float_pow(x, y);
}

PyResult fraction_result(PyResultOf<mpq_class> q) {
  if (q.is_error()) return q.release_error();
  return py_fraction_new(q.release_value());
}

// An exponent read as a 64-bit integer when a Fraction is involved: a bool, an
// int, or a Fraction whose denominator is 1. Nothing when it cannot be read so.
PyResultOf<std::optional<std::int64_t>> fraction_exponent(const PyValue& b) {
  if (is_small_int(b)) return std::optional<std::int64_t>(small_int(b));
  if (b.is_fraction()) {
    const FractionObject& f = b.as_fraction_object();
    if (f.is_small()) return f.small_den() == 1 ? std::optional<std::int64_t>(f.small_num()) : std::nullopt;
    const mpq_class& q = f.value();
    if (q.get_den() != 1) return std::optional<std::int64_t>();
    if (!mpz_fits_slong_p(q.get_num_mpz_t())) return beyond_64_bits();
    return std::optional<std::int64_t>(mpz_get_si(q.get_num_mpz_t()));
  }
  return std::optional<std::int64_t>();
}

// a ** m as a Fraction on the small form, when a is a small Fraction or int
// and the power stays small; nothing otherwise (a zero base with a negative
// exponent included, whose error is the general path's).
std::optional<PyValue> small_fraction_power(const PyValue& a, std::int64_t m) {
  const std::optional<SmallFraction> x = small_fraction_of(a);
  if (!x || (m < 0 && x->num == 0)) return std::nullopt;
  const std::optional<SmallFraction> r = small_fraction_pow(*x, m);
  if (!r) return std::nullopt;
  return py_fraction_small(*r);
}

// py_pow with a Fraction on either side (and no complex).
PyResult fraction_pow(const PyValue& a, const PyValue& b) {
  const std::optional<std::int64_t> m = TRY(fraction_exponent(b));
  if (!m) {
    if (is_integer(a) || a.is_float() || a.is_fraction()) return float_pow_of(a, b);
    return unsupported_operand("**");
  }
  if (is_integer(a)) {
    if (*m >= 0) return py_pow(a, PyValue::from_int(*m));
    if (std::optional<PyValue> r = small_fraction_power(a, *m)) return std::move(*r);
    return fraction_result(py_rational_pow(*py_to_rational(a), *m));
  }
  if (a.is_float()) return float_pow_of(a, b);
  if (a.is_fraction()) {
    if (std::optional<PyValue> r = small_fraction_power(a, *m)) return std::move(*r);
    return fraction_result(py_rational_pow(a.as_fraction(), *m));
  }
  return unsupported_operand("**");
}

// py_pow of two bools or ints.
PyResult small_int_pow(std::int64_t e, std::int64_t d) {
  if (d < 0) {
    if (e == 0) return PyError::zero_division();
    return py_float_pow(static_cast<double>(e), static_cast<double>(d));
  }
  if (e == -1) return PyValue::from_int(d % 2 == 0 ? 1 : -1);
  if (e == 0) return PyValue::from_int(d == 0 ? 1 : 0);
  if (e == 1) return PyValue::from_int(1);
  const auto n = static_cast<std::uint64_t>(d);
  if (n > kMaxIntPowExponent) return beyond_64_bits();
  if (n == 0) return PyValue::from_int(1);
  std::int64_t result = 1;
  std::int64_t square = e;
  std::uint64_t rest = n;
  while (rest != 0) {
    if (rest & 1u) {
      if (__builtin_mul_overflow(result, square, &result)) return py_int_pow(mpz_class(static_cast<long>(e)), n);
    }
    rest >>= 1;
    if (rest != 0 && __builtin_mul_overflow(square, square, &square)) {
      return py_int_pow(mpz_class(static_cast<long>(e)), n);
    }
  }
  return PyValue::from_int(result);
}

// py_pow with a big int on either side, both integers.
PyResult big_int_pow(const PyValue& a, const PyValue& b) {
  const bool exponent_negative = b.is_big_int() ? sgn(b.as_big_int()) < 0 : small_int(b) < 0;
  if (exponent_negative) return float_pow_of(a, b);
  if (!a.is_big_int()) {
    // A small base with a big exponent: only 0, 1 and -1 give an answer.
    const std::int64_t e = small_int(a);
    const bool odd = b.is_big_int() ? mpz_odd_p(b.as_big_int().get_mpz_t()) != 0 : (small_int(b) & 1) != 0;
    if (e == 0) return PyValue::from_int(0);
    if (e == 1) return PyValue::from_int(1);
    if (e == -1) return PyValue::from_int(odd ? -1 : 1);
  }
  std::uint64_t n = 0;
  if (b.is_big_int()) {
    if (!mpz_fits_ulong_p(b.as_big_int().get_mpz_t())) return beyond_64_bits();
    n = mpz_get_ui(b.as_big_int().get_mpz_t());
  } else {
    n = static_cast<std::uint64_t>(small_int(b));
  }
  if (a.is_big_int()) return py_int_pow(a.as_big_int(), n);
  return py_int_pow(mpz_class(static_cast<long>(small_int(a))), n);
}

}  // namespace

bool power_too_large(const mpz_class& x, std::uint64_t n, std::uint64_t limit) {
  // For B >= 2 the test is n > floor(limit / (B - 1)).
  const std::uint64_t b = bit_count(x);
  if (b <= 1) return false;
  return n > limit / (b - 1);
}

PyResult py_pow(const PyValue& a, const PyValue& b) {
  if (auto r = py_mpf_binop(a, b, BinaryOp::Pow)) return std::move(*r);
  if (auto r = py_sym_binop(a, b, BinaryOp::Pow)) return std::move(*r);
  if (a.is_complex() || b.is_complex()) {
    auto z = py_as_complex(a);
    auto w = py_as_complex(b);
    if (z && w) return py_complex_pow(*z, *w);
  }
  if (a.is_fraction() || b.is_fraction()) return fraction_pow(a, b);
  if (is_small_int(a) && is_small_int(b)) return small_int_pow(small_int(a), small_int(b));
  if ((a.is_big_int() || b.is_big_int()) && is_integer(a) && is_integer(b)) return big_int_pow(a, b);
  if ((is_integer(a) || a.is_float()) && (is_integer(b) || b.is_float())) return float_pow_of(a, b);
  return unsupported_operand("**");
}

PyResult py_int_pow(const mpz_class& x, std::uint64_t n) {
  // The size check comes before any allocation: a refused power costs nothing.
  if (power_too_large(x, n, kMaxBigIntBits)) return beyond_64_bits();
  if (n == 0) return PyValue::from_int(1);
  // Here n <= 2^22 unless |x| <= 1; those bases need no arithmetic at all.
  if (bit_count(x) <= 1) {
    if (x == 0) return PyValue::from_int(0);
    return PyValue::from_int(x < 0 && (n & 1u) ? -1 : 1);
  }
  // GMP's power is square-and-multiply on the magnitude with the sign of x
  // when n is odd; the result has at most 2^22 + n + 1 bits.
  mpz_class r;
  mpz_pow_ui(r.get_mpz_t(), x.get_mpz_t(), static_cast<unsigned long>(n));
  return py_int_from_big(std::move(r));
}

PyResultOf<mpq_class> py_rational_pow(const mpq_class& q, std::int64_t m) {
  if (m < -kMaxRationalPowExponent || m > kMaxRationalPowExponent) {
    return PyError::unsupported(std::string(msg::exact_power_beyond_100000));
  }
  if (m < 0 && sgn(q) == 0) return PyError::zero_division();
  const auto k = static_cast<std::uint64_t>(m < 0 ? -m : m);
  // Neither part may grow past the memory guard; checked before computing.
  if (power_too_large(q.get_num(), k, kMaxRationalPowBits) || power_too_large(q.get_den(), k, kMaxRationalPowBits)) {
    return beyond_64_bits();
  }
  // For m < 0 the reciprocal: the denominator takes the numerator's sign.
  mpz_class num = m < 0 ? mpz_class(q.get_den()) : mpz_class(q.get_num());
  mpz_class den = m < 0 ? mpz_class(q.get_num()) : mpz_class(q.get_den());
  if (den < 0) {
    num = -num;
    den = -den;
  }
  mpz_class pn;
  mpz_class pd;
  mpz_pow_ui(pn.get_mpz_t(), num.get_mpz_t(), static_cast<unsigned long>(k));
  mpz_pow_ui(pd.get_mpz_t(), den.get_mpz_t(), static_cast<unsigned long>(k));
  // Powers of coprime parts stay coprime and the denominator stays positive,
  // so the quotient is already in lowest terms.
  mpq_class r;
  mpz_swap(mpq_numref(r.get_mpq_t()), pn.get_mpz_t());
  mpz_swap(mpq_denref(r.get_mpq_t()), pd.get_mpz_t());
  return r;
}

PyResult py_float_pow(double x, double y) {
  if (y == 0.0) return PyValue::from_float(1.0);
  if (std::isnan(x)) return PyValue::from_float(x);
  if (std::isnan(y)) return PyValue::from_float(x == 1.0 ? 1.0 : y);
  const bool y_finite = std::isfinite(y);
  if (y_finite && y < 0.0 && x == 0.0) return PyError::zero_division();
  if (y_finite && std::trunc(y) != y && x < 0.0) return py_complex_pow({x, 0.0}, {y, 0.0});
  const double r = std::pow(x, y);
  if (std::isfinite(x) && y_finite && std::isinf(r)) return PyError::overflow();
  return PyValue::from_float(r);
}

PyResult py_complex_pow(Complex z, Complex w) {
  const auto [a, b] = z;
  const auto [c, d] = w;
  Complex result;
  if (d == 0.0 && std::trunc(c) == c && std::fabs(c) <= 100.0) {
    const int n = static_cast<int>(c);
    if (n >= 1) {
      result = complex_powu(z, static_cast<unsigned>(n));
    } else {
      const Complex p = complex_powu(z, static_cast<unsigned>(-n));
      if (p.first == 0.0 && p.second == 0.0) return PyError::zero_division();
      result = complex_reciprocal(p);
    }
  } else if (a == 0.0 && b == 0.0) {
    if (c < 0.0 || !(d == 0.0)) return PyError::zero_division();
    result = {0.0, 0.0};
  } else {
    const double m = complex_modulus(a, b);
    const double t = std::atan2(b, a);
    double r = std::pow(m, c);
    double p = c * t;
    if (!(d == 0.0)) {
      r = r / std::exp(d * t);
      p = p + d * std::log(m);
    }
    result = {r * std::cos(p), r * std::sin(p)};
  }
  const bool operands_finite = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
  if (operands_finite && !(std::isfinite(result.first) && std::isfinite(result.second))) return PyError::overflow();
  return PyValue::from_complex(result.first, result.second);
}

}  // namespace merido
