// Fuzzes the decimal reader: any bytes must be read or refused without a fault,
// and a finite value read must come back bit for bit from its shortest text.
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
