// Exact rational arithmetic on the small form of Fractions.
//
// A small rational is a numerator and a denominator in lowest terms that both
// fit a signed 64-bit integer, the denominator positive. The operations here
// compute on such pairs with 128-bit intermediates and give the same lowest-
// terms result GMP gives; a result that leaves the small form is refused
// (nothing), and the caller then takes its mpq path. Nothing here takes a work
// step: the operators that call these have taken theirs already.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/runtime/py.hpp"

namespace merido {

struct SmallFraction {
  std::int64_t num = 0;
  std::int64_t den = 1;  // 1..INT64_MAX

  bool operator==(const SmallFraction&) const = default;
};

// The small rational of a small Fraction, an int or a bool; nothing for a big
// Fraction, a big int or any other kind.
inline std::optional<SmallFraction> small_fraction_of(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Int: return SmallFraction{v.as_int(), 1};
    case PyKind::Bool: return SmallFraction{v.as_bool() ? 1 : 0, 1};
    case PyKind::Fraction: {
      const FractionObject& f = v.as_fraction_object();
      if (!f.is_small()) return std::nullopt;
      return SmallFraction{f.small_num(), f.small_den()};
    }
    default: return std::nullopt;
  }
}

inline PyValue py_fraction_small(SmallFraction q) { return py_fraction_small(q.num, q.den); }

std::optional<SmallFraction> small_fraction_add(SmallFraction x, SmallFraction y);
std::optional<SmallFraction> small_fraction_sub(SmallFraction x, SmallFraction y);
std::optional<SmallFraction> small_fraction_mul(SmallFraction x, SmallFraction y);
// x / y; y must not be zero.
std::optional<SmallFraction> small_fraction_div(SmallFraction x, SmallFraction y);
std::optional<SmallFraction> small_fraction_neg(SmallFraction x);
// x ** m for |m| <= 64; x must not be zero when m is negative. Exponents
// beyond 64 are refused whatever x is (only 0 and 1 and -1 could stay small).
std::optional<SmallFraction> small_fraction_pow(SmallFraction x, std::int64_t m);

// The sign of x - y: -1, 0 or 1. Always exact.
int small_fraction_cmp(SmallFraction x, SmallFraction y);

// The exact binary value of a finite double, when it is small; nothing for a
// NaN, an infinity or a value that is not.
std::optional<SmallFraction> small_fraction_of_double(double d);

// digits x 10^scale for a decimal mantissa of up to 18 digits, when the
// reduced result is small.
std::optional<SmallFraction> small_fraction_of_decimal(std::uint64_t digits, long scale);

// The small form of an mpq in lowest terms, when it has one.
std::optional<SmallFraction> small_fraction_of_mpq(const mpq_class& q);
mpq_class small_fraction_to_mpq(SmallFraction x);

// The nearest double (ties to even) of a small rational: as mpq_to_nearest_double.
double small_fraction_to_double(SmallFraction x);

// ---- readers of Fraction values that do not make the mpq of a small one ----

// The sign of a Fraction: -1, 0 or 1.
int py_fraction_sign(const PyValue& fraction);
// The nearest double of a Fraction, ties to even; beyond the range an infinity.
double py_fraction_to_f64(const PyValue& fraction);
// The numerator's and the denominator's decimal texts.
std::string py_fraction_num_text(const PyValue& fraction);
std::string py_fraction_den_text(const PyValue& fraction);
// Whether the denominator is 1.
bool py_fraction_is_integer(const PyValue& fraction);

}  // namespace merido
