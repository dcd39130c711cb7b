// The runtime's ** operator.
//
// Integers give exact integers and Fractions exact Fractions where the exponent
// allows it; everything else goes through doubles or complex numbers. Exact
// powers that would grow too large are refused by their sizes before anything
// is allocated. No power takes a work step.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/runtime/py.hpp"

namespace merido {

namespace msg {
inline constexpr std::string_view exact_power_beyond_100000 = "an exact power beyond 100000";
}  // namespace msg

// A 64-bit int exponent above this is refused at once unless the base is -1, 0 or 1.
inline constexpr std::uint64_t kMaxIntPowExponent = 4294967295u;  // 2^32 - 1
// An exact rational power takes exponents within -100000..100000.
inline constexpr std::int64_t kMaxRationalPowExponent = 100000;
// The numerator and the denominator of an exact rational power are refused when
// (B - 1) x |m| passes this, B being the bit count of the part (memory guard).
inline constexpr std::uint64_t kMaxRationalPowBits = std::uint64_t{1} << 25;

// True when x ** n would need more than `limit` bits of magnitude, as far as
// the size tells: (B - 1) x n > limit, B being the bit count of |x|. Decided
// without overflow and before anything is allocated.
bool power_too_large(const mpz_class& x, std::uint64_t n, std::uint64_t limit);

// base ** exponent.
PyResult py_pow(const PyValue& base, const PyValue& exponent);

// x ** n exactly, as an int or big int. Refused with Unsupported "an integer
// beyond 64 bits" when (B - 1) x n > 2^22, B being the bit count of |x|.
PyResult py_int_pow(const mpz_class& x, std::uint64_t n);

// q ** m exactly, in lowest terms. The exponent must lie within
// -100000..100000; zero to a negative power fails ZeroDivision.
PyResultOf<mpq_class> py_rational_pow(const mpq_class& q, std::int64_t m);

// x ** y on doubles: a float, or a complex for a negative x and a finite
// non-integral y. A finite power that overflows fails Overflow.
PyResult py_float_pow(double x, double y);

// z ** w on complex numbers given as (real, imaginary); exact square-and-multiply
// for a real integral exponent of magnitude at most 100.
PyResult py_complex_pow(std::pair<double, double> z, std::pair<double, double> w);

}  // namespace merido
