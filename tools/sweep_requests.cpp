// A test driver: seeded variants of engine requests, for comparing two ways
// of answering the same requests (the shown values with and without their
// float certificate).
//
//   sweep-requests SEED [VARIANTS]  < requests  > requests
//
// Each request line is written as it is and then, when it is at most 4096
// bytes long (long point lists are answered as they are, once), VARIANTS
// times (default 2) with every number inside its "inputs" rewritten by one
// family, chosen at random per variant:
//   scaled  - every number times one power of ten from 1e-300 to 1e300;
//   mixed   - each number times a power of ten of its own;
//   far     - every number moved by one offset of 1e3 to 1e12;
//   nudged  - each number times 1 +- 10^-j, j from 6 to 15 (near degeneracy);
//   typed   - each number rounded to a few decimals, as a user types it;
//   quarter - some numbers replaced by k 90 +- 10^-j degrees (near a quarter
//             turn), the others kept.
// The numbers are written as their shortest reprs (or the few decimals typed),
// so the requests read the same decimals the engine's exact values read. The
// same seed gives the same lines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <string_view>

#include "engine/runtime/num.hpp"

namespace {

enum class Family { Scaled, Mixed, Far, Nudged, Typed, Quarter };
constexpr Family kFamilies[] = {Family::Scaled, Family::Mixed, Family::Far,
                                Family::Nudged, Family::Typed, Family::Quarter};

bool starts_number(std::string_view s, std::size_t i) {
  const char c = s[i];
  if (c >= '0' && c <= '9') return true;
  if ((c == '-' || c == '.') && i + 1 < s.size() && ((s[i + 1] >= '0' && s[i + 1] <= '9') || s[i + 1] == '.'))
    return true;
  return false;
}

// The length of the number token at s[i]: sign, digits, point, exponent.
std::size_t number_length(std::string_view s, std::size_t i) {
  std::size_t j = i;
  if (s[j] == '-') ++j;
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) ++j;
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    std::size_t k = j + 1;
    if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
    if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
      while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
      j = k;
    }
  }
  return j - i;
}

class Variants {
 public:
  explicit Variants(std::uint64_t seed) : rng_(seed) {}

  std::string of(std::string_view line) {
    const std::size_t start = line.find("\"inputs\":");
    if (start == std::string_view::npos) return std::string(line);
    const std::size_t end = line.find("\"target\":", start);
    const Family family = kFamilies[rng_() % std::size(kFamilies)];
    // One draw for the whole request where the family takes one.
    common_power_ = pick(-300, 300);
    common_offset_ = std::pow(10.0, static_cast<double>(pick(3, 12))) * (rng_() % 2 ? 1.0 : -1.0);
    std::string out(line.substr(0, start));
    std::size_t i = start;
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    bool in_key = false;
    while (i < stop) {
      const char c = line[i];
      // Names of inputs are quoted keys followed by ':'; numbers are rewritten
      // only in values.
      if (c == '"') {
        const std::size_t close = line.find('"', i + 1);
        in_key = close != std::string_view::npos && close + 1 < line.size() && line[close + 1] == ':';
        if (in_key) {
          out.append(line.substr(i, close + 1 - i));
          i = close + 1;
          continue;
        }
        out.push_back(c);
        ++i;
        continue;
      }
      if (starts_number(line, i) && (i == 0 || !is_word(line[i - 1]))) {
        const std::size_t n = number_length(line, i);
        const double x = std::strtod(std::string(line.substr(i, n)).c_str(), nullptr);
        out += rewrite(family, x);
        i += n;
        continue;
      }
      out.push_back(c);
      ++i;
    }
    out.append(line.substr(stop));
    return out;
  }

 private:
  static bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

  int pick(int low, int high) { return low + static_cast<int>(rng_() % static_cast<std::uint64_t>(high - low + 1)); }

  static std::string repr(double x) {
    if (!std::isfinite(x)) return "1e308";
    return merido::py_float_repr(x);
  }

  std::string rewrite(Family family, double x) {
    switch (family) {
      case Family::Scaled: return repr(x * std::pow(10.0, static_cast<double>(common_power_)));
      case Family::Mixed: return repr(x * std::pow(10.0, static_cast<double>(pick(-300, 300))));
      case Family::Far: return repr(x + common_offset_);
      case Family::Nudged: {
        const double d = std::pow(10.0, -static_cast<double>(pick(6, 15)));
        return repr(x * (1.0 + (rng_() % 2 ? d : -d)));
      }
      case Family::Typed: {
        const int places = pick(0, 4);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", places, x);
        return buf;
      }
      case Family::Quarter: {
        if (rng_() % 3 != 0) return repr(x);
        const double d = std::pow(10.0, -static_cast<double>(pick(1, 14)));
        return repr(90.0 * static_cast<double>(pick(-8, 8)) + (rng_() % 2 ? d : -d));
      }
    }
    return repr(x);
  }

  std::mt19937_64 rng_;
  int common_power_ = 0;
  double common_offset_ = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: sweep-requests SEED [VARIANTS]\n";
    return 2;
  }
  const std::uint64_t seed = std::strtoull(argv[1], nullptr, 10);
  const int variants = argc == 3 ? std::atoi(argv[2]) : 2;
  Variants v(seed);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::cout << line << '\n';
    if (line.size() > 4096) continue;
    for (int k = 0; k < variants; ++k) std::cout << v.of(line) << '\n';
  }
  return 0;
}
