#include "engine/runtime/small_fraction.hpp"

#include <bit>
#include <cmath>
#include <numeric>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pyconv.hpp"

namespace merido {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

constexpr i128 kMin64 = INT64_MIN;
constexpr i128 kMax64 = INT64_MAX;

std::uint64_t magnitude(i128 v) { return static_cast<std::uint64_t>(v < 0 ? -v : v); }

// A reduced 128-bit result in the small form, when it fits.
std::optional<SmallFraction> fit(i128 num, u128 den) {
  if (num < kMin64 || num > kMax64 || den > static_cast<u128>(kMax64)) return std::nullopt;
  return SmallFraction{static_cast<std::int64_t>(num), static_cast<std::int64_t>(den)};
}

// a/b + c/d with both in lowest terms, |a|, |c| <= 2^63 and 1 <= b, d < 2^63.
// The common factor of the denominators is taken out first, so the only gcd
// left is one with a 64-bit number (the classic reduction of rational sums):
// every intermediate stays below 2^127.
std::optional<SmallFraction> add_parts(i128 a, std::uint64_t b, i128 c, std::uint64_t d) {
  if (b == 1 && d == 1) return fit(a + c, 1);
  const std::uint64_t g = std::gcd(b, d);
  if (g == 1) return fit(a * static_cast<i128>(d) + c * static_cast<i128>(b), static_cast<u128>(b) * d);
  const std::uint64_t s = b / g;
  const i128 t = a * static_cast<i128>(d / g) + c * static_cast<i128>(s);
  const u128 t_abs = t < 0 ? static_cast<u128>(-t) : static_cast<u128>(t);
  const std::uint64_t g2 = std::gcd(static_cast<std::uint64_t>(t_abs % g), g);
  return fit(t / static_cast<i128>(g2), static_cast<u128>(s) * (d / g2));
}

// (a/b) * (c/d) with both in lowest terms, the numerators given as their
// magnitudes (at most 2^63) and the sign of the product, 1 <= b, d <= 2^63:
// cross-cancelled first, so the products are already in lowest terms.
std::optional<SmallFraction> mul_parts(bool negative, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                       std::uint64_t d) {
  if (b != 1 || d != 1) {
    // gcd(0, d) is d, which leaves 0 / 1 as it should.
    const std::uint64_t g1 = std::gcd(a, d);
    const std::uint64_t g2 = std::gcd(c, b);
    a /= g1;
    d /= g1;
    c /= g2;
    b /= g2;
  }
  const u128 n = static_cast<u128>(a) * c;
  const i128 signed_n = negative ? -static_cast<i128>(n) : static_cast<i128>(n);
  return fit(signed_n, static_cast<u128>(b) * d);
}

int bit_length(std::uint64_t v) { return 64 - std::countl_zero(v); }

}  // namespace

std::optional<SmallFraction> small_fraction_add(SmallFraction x, SmallFraction y) {
  return add_parts(x.num, static_cast<std::uint64_t>(x.den), y.num, static_cast<std::uint64_t>(y.den));
}

std::optional<SmallFraction> small_fraction_sub(SmallFraction x, SmallFraction y) {
  return add_parts(x.num, static_cast<std::uint64_t>(x.den), -static_cast<i128>(y.num),
                   static_cast<std::uint64_t>(y.den));
}

std::optional<SmallFraction> small_fraction_mul(SmallFraction x, SmallFraction y) {
  return mul_parts((x.num < 0) != (y.num < 0), magnitude(x.num), static_cast<std::uint64_t>(x.den),
                   magnitude(y.num), static_cast<std::uint64_t>(y.den));
}

std::optional<SmallFraction> small_fraction_div(SmallFraction x, SmallFraction y) {
  // Times the reciprocal d/c, whose sign moves to the numerator; |c| may be
  // 2^63, which the product allows.
  return mul_parts((x.num < 0) != (y.num < 0), magnitude(x.num), static_cast<std::uint64_t>(x.den),
                   static_cast<std::uint64_t>(y.den), magnitude(y.num));
}

std::optional<SmallFraction> small_fraction_neg(SmallFraction x) {
  if (x.num == INT64_MIN) return std::nullopt;
  return SmallFraction{-x.num, x.den};
}

std::optional<SmallFraction> small_fraction_pow(SmallFraction x, std::int64_t m) {
  if (m < -64 || m > 64) return std::nullopt;
  std::int64_t num = x.num;
  std::int64_t den = x.den;
  if (m < 0) {
    // The reciprocal; its denominator takes the numerator's magnitude, which
    // for -2^63 does not fit.
    if (num == INT64_MIN) return std::nullopt;
    const std::int64_t magnitude_of_num = num < 0 ? -num : num;
    num = num < 0 ? -den : den;
    den = magnitude_of_num;
    m = -m;
  }
  // Powers of coprime parts stay coprime, so each part is powered alone.
  std::int64_t pn = 1;
  std::int64_t pd = 1;
  for (std::int64_t k = 0; k < m; ++k) {
    if (__builtin_mul_overflow(pn, num, &pn) || __builtin_mul_overflow(pd, den, &pd)) return std::nullopt;
  }
  return SmallFraction{pn, pd};
}

int small_fraction_cmp(SmallFraction x, SmallFraction y) {
  const i128 l = static_cast<i128>(x.num) * y.den;
  const i128 r = static_cast<i128>(y.num) * x.den;
  return l < r ? -1 : l > r ? 1 : 0;
}

std::optional<SmallFraction> small_fraction_of_double(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  if (d == 0.0) return SmallFraction{0, 1};
  int exponent = 0;
  // d = m x 2^(exponent - 53) with m an integer below 2^53.
  const double m = std::frexp(std::fabs(d), &exponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 53));
  int shift = exponent - 53;
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  shift += zeros;
  std::int64_t num = 0;
  std::int64_t den = 1;
  if (shift >= 0) {
    if (bit_length(mantissa) + shift > 63) {
      if (d < 0 && mantissa == 1 && shift == 63) return SmallFraction{INT64_MIN, 1};  // -2^63 fits
      return std::nullopt;
    }
    num = static_cast<std::int64_t>(mantissa << shift);
  } else {
    // The mantissa is odd now, so a power of two below it keeps lowest terms.
    if (-shift > 62) return std::nullopt;
    num = static_cast<std::int64_t>(mantissa);
    den = std::int64_t{1} << -shift;
  }
  return SmallFraction{d < 0 ? -num : num, den};
}

std::optional<SmallFraction> small_fraction_of_decimal(std::uint64_t digits, long scale) {
  static constexpr std::uint64_t kPowers[19] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000};
  if (digits > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  if (digits == 0) return SmallFraction{0, 1};
  if (scale >= 0) {
    std::uint64_t n = 0;
    if (scale > 18 || __builtin_mul_overflow(digits, kPowers[scale], &n) || n > static_cast<std::uint64_t>(INT64_MAX)) {
      return std::nullopt;
    }
    return SmallFraction{static_cast<std::int64_t>(n), 1};
  }
  if (scale < -18) return std::nullopt;
  const std::uint64_t power = kPowers[-scale];
  const std::uint64_t g = std::gcd(digits, power);
  return SmallFraction{static_cast<std::int64_t>(digits / g), static_cast<std::int64_t>(power / g)};
}

std::optional<SmallFraction> small_fraction_of_mpq(const mpq_class& q) {
  if (!mpz_fits_slong_p(q.get_num_mpz_t()) || !mpz_fits_slong_p(q.get_den_mpz_t())) return std::nullopt;
  return SmallFraction{mpz_get_si(q.get_num_mpz_t()), mpz_get_si(q.get_den_mpz_t())};
}

mpq_class small_fraction_to_mpq(SmallFraction x) {
  mpq_class q;
  mpz_set_si(q.get_num_mpz_t(), static_cast<long>(x.num));
  mpz_set_si(q.get_den_mpz_t(), static_cast<long>(x.den));
  return q;
}

double small_fraction_to_double(SmallFraction x) {
  if (x.num == 0) return 0.0;
  const std::uint64_t n = magnitude(x.num);
  const auto d = static_cast<std::uint64_t>(x.den);
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  // Both parts exact as doubles: one IEEE division rounds the quotient once.
  if (n <= kExact && d <= kExact) {
    const double q = static_cast<double>(n) / static_cast<double>(d);
    return x.num < 0 ? -q : q;
  }
  // Otherwise a quotient of 56 or 57 bits and a sticky bit for the rest,
  // rounded to 53 bits by hand. The value lies between 2^-63 and 2^63, far
  // from the subnormals and from overflow, so the scaling is exact.
  int k = 56 + bit_length(d) - bit_length(n);
  if (k < 0) k = 0;
  const u128 scaled = static_cast<u128>(n) << k;
  // The quotient lies in [2^55, 2^63), so it fits 64 bits.
  auto q = static_cast<std::uint64_t>(scaled / d);
  const bool sticky = scaled % d != 0;
  const int drop = bit_length(q) - 53;
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  const std::uint64_t rest = q & ((std::uint64_t{1} << drop) - 1);
  q >>= drop;
  if (rest > half || (rest == half && (sticky || (q & 1) != 0))) ++q;
  const double r = std::ldexp(static_cast<double>(q), drop - k);
  return x.num < 0 ? -r : r;
}

int py_fraction_sign(const PyValue& fraction) {
  const FractionObject& f = fraction.as_fraction_object();
  if (f.is_small()) return f.small_num() < 0 ? -1 : f.small_num() > 0 ? 1 : 0;
  return sgn(f.value());
}

double py_fraction_to_f64(const PyValue& fraction) {
  const FractionObject& f = fraction.as_fraction_object();
  if (f.is_small()) return small_fraction_to_double({f.small_num(), f.small_den()});
  return mpq_to_nearest_double(f.value());
}

std::string py_fraction_num_text(const PyValue& fraction) {
  const FractionObject& f = fraction.as_fraction_object();
  if (f.is_small()) return py_int_text(f.small_num());
  return f.value().get_num().get_str();
}

std::string py_fraction_den_text(const PyValue& fraction) {
  const FractionObject& f = fraction.as_fraction_object();
  if (f.is_small()) return py_int_text(f.small_den());
  return f.value().get_den().get_str();
}

bool py_fraction_is_integer(const PyValue& fraction) {
  const FractionObject& f = fraction.as_fraction_object();
  if (f.is_small()) return f.small_den() == 1;
  return f.value().get_den() == 1;
}

}  // namespace merido
