// Fuzzes the decimal reader: any bytes must be read or refused without a fault,
// a finite value read must come back bit for bit from its shortest text, and
// the plain reading must agree with strtod on the prefix it reads.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/runtime/num.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The plain reading of a prefix is the correctly rounded value of that
  // prefix, as the C library's strtod gives it.
  double plain = 0.0;
  if (const std::size_t read = merido::read_plain_decimal(text, plain); read > 0) {
    const std::string prefix(text.substr(0, read));
    const double want = std::strtod(prefix.c_str(), nullptr);
    if (std::bit_cast<std::uint64_t>(plain) != std::bit_cast<std::uint64_t>(want)) {
      std::fprintf(stderr, "\"%s\" read plainly as %a, strtod gives %a\n", prefix.c_str(), plain, want);
      std::abort();
    }
  }
  const std::optional<double> value = merido::parse_decimal(text);
  if (!value || !std::isfinite(*value)) return 0;

  const std::string repr = merido::py_float_repr(*value);
  const std::optional<double> back = merido::parse_decimal(repr);
  if (!back || std::bit_cast<std::uint64_t>(*back) != std::bit_cast<std::uint64_t>(*value)) {
    std::fprintf(stderr, "%a was written as \"%s\", which reads back as %s\n", *value, repr.c_str(),
                 back ? std::to_string(*back).c_str() : "nothing");
    std::abort();
  }
  return 0;
}
