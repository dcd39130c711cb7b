// The fuzz targets that wrap their input in a template of valid text: every
// '@' of the template is replaced by the input.
#pragma once

#include <string>
#include <string_view>

namespace merido::fuzz {

inline std::string fill(std::string_view pattern, std::string_view hole) {
  std::string out;
  for (const char c : pattern) {
    if (c == '@') {
      out += hole;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace merido::fuzz
