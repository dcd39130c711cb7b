// A test driver: one symbolic request per line on standard input, one compact
// JSON reply per line on standard output (the requests and replies are those
// of tools/sym_request.hpp).
//
//   sym-json
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "tools/line_reader.hpp"
#include "tools/sym_request.hpp"

int main(int argc, char**) {
  if (argc != 1) {
    std::cerr << "usage: sym-json\n";
    return 2;
  }
  merido::LineReader reader;
  while (const std::optional<std::string_view> read = reader.next()) {
    std::string_view line = *read;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::cout << merido::answer_sym_request(std::string(line)) << '\n';
    std::cout.flush();
  }
  return 0;
}
