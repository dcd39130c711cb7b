// Formula texts that more than one benchmark reads.
#pragma once

#include <string>

#include "engine/base/utf8.hpp"

namespace merido::bench {

// 300 characters, the longest formula the reader accepts, with 14 terms, about
// as many as its node limit (160) lets through: implicit products, decimals,
// powers written three ways and function powers, then spaces.
inline std::string formula_300() {
  const char* parts[] = {"0.3333333333x^2", "3.1415926536xy(x - 1)", "sin\u00b2(x)", "(x + 1)(y - 1)",
                         "1.4142135624z",   "cos**2(t)",             "e^(x/2)",      "sqrt(x + y)"};
  std::string t;
  for (int k = 0; k < 14; ++k) {
    if (!t.empty()) t += " + ";
    t += parts[k % 8];
  }
  while (utf8_length(t) < 300) t += ' ';
  return t;
}

}  // namespace merido::bench
