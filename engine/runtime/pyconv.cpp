/*
 * Converts runtime numbers to doubles, 64-bit integers, exact rationals and complex pairs.
 * py_as_f64 does the per-kind work: it dispatches on the value's kind and rounds big ints through
 * mpz_to_nearest_double. py_as_complex reuses it for every real kind, so a kind added there
 * reaches both. Failures come back either as a PyError or as an empty optional, depending on the
 * function.
 */
#include "engine/runtime/pyconv.hpp"

#include <mpfr.h>

#include <cmath>

#include "engine/runtime/num.hpp"
#include "engine/runtime/pympf.hpp"
#include "engine/runtime/small_fraction.hpp"
#include "engine/sym/pysym.hpp"

namespace merido {

double mpz_to_nearest_double(const mpz_class& z) {
  // Held exactly at its own bit length, then rounded once by mpfr_get_d.
  const std::size_t bits = mpz_sizeinbase(z.get_mpz_t(), 2);
  // The precision equals the bit length, so mpfr_set_z is exact and mpfr_get_d is the only
  // rounding. For example, 2^53+1 needs 54 bits, is held whole, and then rounds to 2^53. Zero has
  // bit length 1, and the floor of 2 keeps the precision at least 2.
  mpfr_t r;
  mpfr_init2(r, static_cast<mpfr_prec_t>(bits < 2 ? 2 : bits));
  mpfr_set_z(r, z.get_mpz_t(), MPFR_RNDN);
  const double d = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clear(r);
  return d;
}

PyResultOf<double> py_as_f64(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool: return v.as_bool() ? 1.0 : 0.0;
    case PyKind::Int: return static_cast<double>(v.as_int());  // nearest, ties to even
    case PyKind::BigInt: {
      const double d = mpz_to_nearest_double(v.as_big_int());
      // Past the double range mpfr_get_d gives an infinity, which is reported as Overflow instead
      // of being returned.
      if (std::isinf(d)) return PyError::overflow();
      return d;
    }
    case PyKind::Float: return v.as_float();
    case PyKind::Fraction: return py_fraction_to_f64(v);
    case PyKind::Sym: {
      auto d = sym_eval_float(py_sym_of(v), SymLookup());
      if (!d) return PyError::type("Cannot convert expression to float");
      return *d;
    }
    case PyKind::Mpf: return mpf_to_f64(py_mpf_of(v));
    default: return PyError::type("a number is required");
  }
}

PyResultOf<std::int64_t> py_as_i64(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool: return std::int64_t{v.as_bool() ? 1 : 0};
    case PyKind::Int: return v.as_int();
    // A big int is an integer that is only too wide, so it fails Unsupported with the shared
    // message rather than with the Type error of non-integers.
    case PyKind::BigInt: return PyError::unsupported(std::string(msg::int_beyond_64_bits));
    default: return PyError::type("an integer is required");
  }
}

std::optional<mpq_class> py_to_rational(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool: return mpq_class(v.as_bool() ? 1 : 0);
    case PyKind::Int: return mpq_class(mpz_class(static_cast<long>(v.as_int())));
    case PyKind::BigInt: return mpq_class(v.as_big_int());
    case PyKind::Fraction: {
      const FractionObject& f = v.as_fraction_object();
      // Small fractions keep their numerator and denominator inline and are widened to an mpq
      // here.
      if (f.is_small()) return small_fraction_to_mpq({f.small_num(), f.small_den()});
      return f.value();
    }
    default: return std::nullopt;
  }
}

PyResultOf<mpq_class> py_as_integer_ratio(double d) {
  if (std::isnan(d)) return PyError::value("cannot convert NaN to integer ratio");
  if (std::isinf(d)) return PyError::overflow();
  mpq_class q;
  mpq_set_d(q.get_mpq_t(), d);  // exact: every double is a dyadic rational
  // Reduces the ratio to lowest terms, so 0.75 gives 3/4.
  q.canonicalize();
  return q;
}

std::optional<std::pair<double, double>> py_as_complex(const PyValue& v) {
  if (v.is_complex()) return std::pair{v.complex_real(), v.complex_imag()};
  switch (v.kind()) {
    case PyKind::Bool:
    case PyKind::Int:
    case PyKind::BigInt:
    case PyKind::Float:
    case PyKind::Fraction:
    case PyKind::Mpf:
    case PyKind::Sym: {
      // Any failure of py_as_f64 becomes nullopt and its error kind is dropped. Examples are an
      // overflowing big int and a symbolic value with no numeric value.
      auto d = py_as_f64(v);
      if (d.is_error()) return std::nullopt;
      return std::pair{d.value(), 0.0};
    }
    default: return std::nullopt;
  }
}

}  // namespace merido
