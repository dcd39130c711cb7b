// One engine request text answered end to end against the geometry model:
// reading, coercion, dispatch, every capability's procedure and check, the
// reply. Any text must give a reply, never a crash or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/protocol.hpp"
#include "geometry/model/model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)merido::answer_request_text(merido::geometry_model(), text);
  return 0;
}
