// A test driver: one search text per line on standard input, one line of
// search hits (a JSON array) per line on standard output, blank lines too.
//
//   search-json [--pack FILE] [--limit N]
//
// Without --pack the texts search the bundled geometry model; with it, the
// model pack read from FILE. --limit caps the hits of each line (default 60).
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/pack.hpp"
#include "engine/search/search.hpp"
#include "geometry/model/model.hpp"
#include "tools/line_reader.hpp"
#include "tools/pack_file.hpp"

namespace {

int usage() {
  std::cerr << "usage: search-json [--pack FILE] [--limit N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace merido;
  std::optional<EngineModel> fixture;
  std::size_t limit = 60;
  for (int k = 1; k < argc; k += 2) {
    const std::string_view option = argv[k];
    if (k + 1 >= argc) return usage();
    const std::string_view value = argv[k + 1];
    if (option == "--limit") {
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
      if (error != std::errc{} || end != value.data() + value.size()) return usage();
    } else if (option == "--pack") {
      fixture = read_pack_file(argv[k + 1], "search-json");
      if (!fixture) return 2;
    } else {
      return usage();
    }
  }
  const EngineModel& model = fixture ? *fixture : geometry_model();
  LineReader reader;
  while (const std::optional<std::string_view> read = reader.next()) {
    std::string_view line = *read;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::cout << search_capabilities(model, line, limit) << '\n';
    std::cout.flush();
  }
  return 0;
}
