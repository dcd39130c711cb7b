// Formula texts that more than one benchmark reads.
#pragma once

#include <string>

#include "engine/base/utf8.hpp"

namespace merido::bench {

// 300 characters, the longest formula the reader accepts: sums of implicit
// products, powers written three ways and function powers.
inline std::string formula_300() {
  std::string t;
  const char* parts[] = {"2x^2", "3xy(x-1)", "sin\u00b2(x)", "(x+1)(y-1)", "1.5z", "cos**2(t)", "e^(x/2)",
                         "sqrt(x+y)"};
  for (int k = 0; utf8_length(t) < 290; ++k) {
    if (!t.empty()) t += " + ";
    t += parts[k % 8];
  }
  while (utf8_length(t) < 300) t += ' ';
  return t;
}

}  // namespace merido::bench
