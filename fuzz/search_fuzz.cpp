// Any text as a search of the geometry model, as the search driver calls it:
// a JSON array of at most the asked number of hits, never a crash, a hang or a
// sanitizer report. The first byte picks the limit, as the driver's option
// does, so that small limits cut the ranking too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/json.hpp"
#include "engine/search/search.hpp"
#include "geometry/model/model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t limit = data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string hits = merido::search_capabilities(merido::geometry_model(), text, limit);
  auto parsed = merido::json_parse(hits);
  if (parsed.is_error() || !parsed.value().is_array() || parsed.value().as_array().size() > limit) {
    std::fprintf(stderr, "limit %zu gave hits that are no array within the limit: %s\n", limit, hits.c_str());
    std::abort();
  }
  return 0;
}
