#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test with CTest; then builds the fuzz targets with clang and runs each
# for a short bounded time (MERIDO_FUZZ_SECONDS, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build/test
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DMERIDO_SANITIZE=ON -DMERIDO_TESTS=ON -DMERIDO_BENCH=OFF -DMERIDO_WERROR=ON
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

# The second compiler and the readers of outside text: the fuzz targets are
# built with clang and each runs briefly over its seeds; any finding fails.
bash scripts/fuzz.sh "${MERIDO_FUZZ_SECONDS:-20}"
