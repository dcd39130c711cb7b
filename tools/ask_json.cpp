// A test driver: one question per line on standard input (raw text, blank
// lines too), one compact ask reply per line on standard output. With
// MD_ASK_DEBUG=1 the readings of each question go to standard error.
//
//   ask-json [--pack FILE]
//
// Without --pack the questions go to the bundled geometry model; with it, to
// the model pack read from FILE.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ask/ask.hpp"
#include "engine/core/pack.hpp"
#include "geometry/model/model.hpp"
#include "tools/line_reader.hpp"
#include "tools/pack_file.hpp"

int main(int argc, char** argv) {
  using namespace merido;
  std::optional<EngineModel> fixture;
  if (argc == 3 && std::string_view(argv[1]) == "--pack") {
    fixture = read_pack_file(argv[2], "ask-json");
    if (!fixture) return 2;
  } else if (argc != 1) {
    std::cerr << "usage: ask-json [--pack FILE]\n";
    return 2;
  }
  const EngineModel& model = fixture ? *fixture : geometry_model();
  LineReader reader;
  while (const std::optional<std::string_view> read = reader.next()) {
    std::string_view line = *read;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::cout << json_write(ask(model, line)) << '\n';
    std::cout.flush();
  }
  return 0;
}
