// A test driver: one symbolic request per line on standard input, one compact
// JSON reply per line on standard output (the requests and replies are those
// of tools/sym_request.hpp).
//
//   sym-json
#include <iostream>
#include <string>

#include "tools/sym_request.hpp"

int main(int argc, char**) {
  if (argc != 1) {
    std::cerr << "usage: sym-json\n";
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::cout << merido::answer_sym_request(line) << '\n';
    std::cout.flush();
  }
  return 0;
}
