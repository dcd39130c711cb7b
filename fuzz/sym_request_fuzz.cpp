// Any text as a line of the symbolic driver, read and answered as the driver
// answers it: one JSON object with a "type" or an "error", never a crash, a
// hang, a blow-up of memory or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base/json.hpp"
#include "tools/sym_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::string reply = merido::answer_sym_request(line);
  auto parsed = merido::json_parse(reply);
  if (parsed.is_error() || (parsed.value().get("type") == nullptr && parsed.value().get("error") == nullptr)) {
    std::fprintf(stderr, "the reply is no object with a type or an error: %s\n", reply.c_str());
    std::abort();
  }
  return 0;
}
