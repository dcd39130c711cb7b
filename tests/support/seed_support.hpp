// The seed of a seeded test: MERIDO_TEST_SEED when it is set, else the test's
// own; printed, so that a failing run can be repeated.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace merido::test {

inline std::uint64_t test_seed(std::uint64_t fallback) {
  const char* env = std::getenv("MERIDO_TEST_SEED");
  const std::uint64_t seed = env ? std::strtoull(env, nullptr, 10) : fallback;
  std::printf("seed %" PRIu64 " (MERIDO_TEST_SEED to change)\n", seed);
  return seed;
}

}  // namespace merido::test
