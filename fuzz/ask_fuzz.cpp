// Any text as a question to the geometry model, through the ask flow as the
// question driver calls it: a reply object with an outcome, written as JSON
// that reads back, never a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/ask/ask.hpp"
#include "engine/base/json.hpp"
#include "geometry/model/model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view question(reinterpret_cast<const char*>(data), size);
  const merido::JsonValue reply = merido::ask(merido::geometry_model(), question);
  const merido::JsonValue* outcome = reply.get("outcome");
  const std::string written = merido::json_write(reply);
  if (outcome == nullptr || !outcome->is_string() || merido::json_parse(written).is_error()) {
    std::fprintf(stderr, "the reply has no outcome or does not read back: %s\n", written.c_str());
    std::abort();
  }
  return 0;
}
