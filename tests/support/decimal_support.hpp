// The exact rational of a double's shortest round-trip decimal text, computed
// independently of the engine (std::to_chars, then the digits and the exponent
// read here): the value an input point stands for when it is written as that
// decimal, which is what the exact references of the tests compare with.
#pragma once

#include <gmpxx.h>

#include <charconv>
#include <cstdlib>
#include <string>

namespace merido::test {

inline mpq_class decimal_rational(double x) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific).ptr;
  const std::string s(text, end);
  const std::size_t e = s.find('e');
  std::string digits;
  int places = 0;
  bool after_point = false;
  for (std::size_t i = 0; i < e; ++i) {
    if (s[i] == '.') {
      after_point = true;
    } else {
      digits += s[i];
      if (after_point) ++places;
    }
  }
  const int exponent = std::atoi(s.c_str() + e + 1) - places;
  mpz_class ten_power;
  mpz_ui_pow_ui(ten_power.get_mpz_t(), 10, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
  mpq_class q{mpz_class(digits)};
  if (exponent >= 0) {
    q *= ten_power;
  } else {
    q /= ten_power;
  }
  q.canonicalize();
  return q;
}

}  // namespace merido::test
