// The numbers of a text as a reader sees them, and the numbers that a text
// wrapped into lines has broken: for tests of the window's wrapping.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace merido::wrap_test {

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// The byte ranges of the numbers of `text`: an optional sign, digits with
// points and digit-group commas (a digit on each side), and an exponent.
inline std::vector<std::pair<std::size_t, std::size_t>> numbers_of(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    if (text[j] == '-' || text[j] == '+') ++j;
    if (j >= text.size() || !(digit(text[j]) || (text[j] == '.' && j + 1 < text.size() && digit(text[j + 1])))) {
      ++i;
      continue;
    }
    std::size_t k = j;
    while (k < text.size() &&
           (digit(text[k]) || text[k] == '.' ||
            (text[k] == ',' && k > j && digit(text[k - 1]) && k + 1 < text.size() && digit(text[k + 1])))) {
      ++k;
    }
    if (k + 1 < text.size() && (text[k] == 'e' || text[k] == 'E')) {
      std::size_t e = k + 1;
      if (e < text.size() && (text[e] == '-' || text[e] == '+')) ++e;
      if (e < text.size() && digit(text[e])) {
        while (e < text.size() && digit(text[e])) ++e;
        k = e;
      }
    }
    out.emplace_back(i, k);
    i = k;
  }
  return out;
}

// The numbers of `text` that a break between two of `lines` (the text's
// lines in order, as drawn: blanks at a break dropped) falls inside.
inline std::vector<std::string> broken_numbers(std::string_view text, const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  std::vector<std::size_t> cuts;  // where a line starts right where the last ended
  std::size_t pos = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = text.find(lines[i], pos);
    if (at == std::string_view::npos) return {"line not in the text: " + lines[i]};
    if (i > 0 && at == pos) cuts.push_back(at);
    pos = at + lines[i].size();
  }
  for (const auto& [begin, end] : numbers_of(text)) {
    for (std::size_t cut : cuts) {
      if (cut > begin && cut < end) out.emplace_back(text.substr(begin, end - begin));
    }
  }
  return out;
}

}  // namespace merido::wrap_test
