// Runtime numbers as machine numbers and as exact rationals.
//
// The comparisons, operators, builtins, the math module and the procedures call
// these wherever a plain double, a 64-bit integer or an exact value is needed;
// their error kinds and messages are the ones those callers pass on.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/runtime/py.hpp"

namespace merido {

// A number as a double: bools and ints exactly or nearest, big ints and
// Fractions correctly rounded (ties to even), symbolic values by their numeric
// value, mpf values by mpf_to_f64. A big int that rounds to 2^1024 or more fails
// Overflow; a Fraction beyond the range gives an infinity of its sign.
PyResultOf<double> py_as_f64(const PyValue& v);

// A bool or int as a 64-bit integer; floats are not accepted.
PyResultOf<std::int64_t> py_as_i64(const PyValue& v);

// The exact rational of a bool, int, big int or Fraction; nothing otherwise
// (floats included).
std::optional<mpq_class> py_to_rational(const PyValue& v);

// The exact binary value of a double, in lowest terms.
PyResultOf<mpq_class> py_as_integer_ratio(double d);

// (real, imaginary) of a complex, or of a real number with imaginary part 0.
std::optional<std::pair<double, double>> py_as_complex(const PyValue& v);

// The correctly rounded double (ties to even) of a big int; beyond the range an
// infinity. Rationals: mpq_to_nearest_double in num.hpp.
double mpz_to_nearest_double(const mpz_class& z);

}  // namespace merido
