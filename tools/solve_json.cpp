// A test driver: one engine request per line on standard input, one reply per
// line on standard output, through the same entry as the application.
//
//   solve-json [--pack FILE]
//
// Without --pack the requests go to the bundled geometry model; with it, to
// the model pack read from FILE (fixture packs of the tests; such a model has
// no dispatcher, so native capabilities answer the internal error).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "desktop/compute/runner.hpp"
#include "engine/core/pack.hpp"
#include "geometry/frame/model.hpp"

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
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::cerr << "solve-json: cannot read " << argv[2] << "\n";
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto model = load_model_pack(text.str());
    if (model.is_error()) {
      std::cerr << "solve-json: " << argv[2] << ": " << model.error().text << "\n";
      return 2;
    }
    fixture = model.release_value();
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
