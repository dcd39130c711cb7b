// What the line drivers share: a model pack read from a file named on the
// command line.
#pragma once

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

#include "engine/core/pack.hpp"

namespace merido {

// The model of the pack in `path`; nothing, with a line on standard error
// naming `driver`, when the file cannot be read or the pack does not load.
inline std::optional<EngineModel> read_pack_file(const char* path, std::string_view driver) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << driver << ": cannot read " << path << "\n";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto model = load_model_pack(text.str());
  if (model.is_error()) {
    std::cerr << driver << ": " << path << ": " << model.error().text << "\n";
    return std::nullopt;
  }
  return model.release_value();
}

}  // namespace merido
