// Fuzzes the unit reader: any bytes must be read or refused without a fault,
// and a unit that is read must hold exponents in lowest terms with a positive
// denominator and a finite scale.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string_view>

#include "engine/core/units.hpp"

namespace {

void check_rational(merido::Rational r, std::string_view text) {
  const bool ok = r.den > 0 && (r.num == 0 ? r.den == 1 : std::gcd(r.num, r.den) == 1);
  if (!ok) {
    std::fprintf(stderr, "'%.*s' gave the exponent %lld/%lld\n", static_cast<int>(text.size()), text.data(),
                 static_cast<long long>(r.num), static_cast<long long>(r.den));
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const std::optional<merido::Rational> e = merido::parse_exponent(text)) check_rational(*e, text);

  const merido::Result<merido::ParsedUnit, merido::ErrorText> r = merido::parse_unit(text);
  if (r.is_error()) {
    if (r.error().text.empty()) std::abort();
    return 0;
  }
  const merido::ParsedUnit& u = r.value();
  for (const merido::Rational& e : u.dimension.exponents) check_rational(e, text);
  if (!std::isfinite(u.scale) || !std::isfinite(u.offset)) {
    std::fprintf(stderr, "'%.*s' gave the scale %g and offset %g\n", static_cast<int>(size), text.data(), u.scale,
                 u.offset);
    std::abort();
  }
  return 0;
}
