// Any text as a line of the figures driver, answered as the driver answers it
// with --cached on a clock that never moves (so that a run does not depend on
// the machine's speed): the request is solved and kept, the figures planned
// and written. The reply must read back as a JSON list of figure objects,
// never a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "desktop/compute/figure_request.hpp"
#include "engine/base/json.hpp"
#include "geometry/model/model.hpp"

namespace {

std::int64_t still_clock() { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  merido::FigureLineOptions options;
  options.cached = true;
  options.clock = still_clock;
  const std::string reply = merido::figure_line_reply(merido::geometry_model(), line, options);
  auto parsed = merido::json_parse(reply);
  bool list = !parsed.is_error() && parsed.value().is_array();
  if (list) {
    for (const merido::JsonValue& figure : parsed.value().as_array()) list = list && figure.is_object();
  }
  if (!list) {
    std::fprintf(stderr, "the reply is no list of figure objects: %s\n", reply.c_str());
    std::abort();
  }
  return 0;
}
