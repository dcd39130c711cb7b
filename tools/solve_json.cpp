// A test driver: one engine request per line on standard input, one reply per
// line on standard output, through the same entry as the application.
//
//   solve-json [--pack FILE]
//
// Without --pack the requests go to the bundled geometry model; with it, to
// the model pack read from FILE (fixture packs of the tests; such a model has
// no dispatcher, so native capabilities answer the internal error).
#include <iostream>
#include <string>

#include "desktop/compute/runner.hpp"
#include "engine/core/pack.hpp"
#include "geometry/frame/model.hpp"
#include "tools/pack_file.hpp"

namespace {

int usage() {
  std::cerr << "usage: solve-json [--pack FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace merido;
  std::optional<EngineModel> fixture;
  if (argc == 3 && std::string_view(argv[1]) == "--pack") {
    fixture = read_pack_file(argv[2], "solve-json");
    if (!fixture) return 2;
  } else if (argc != 1) {
    return usage();
  }
  const EngineModel& model = fixture ? *fixture : geometry_model();
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::cout << answer_request_text(model, line) << '\n';
    std::cout.flush();
  }
  return 0;
}
