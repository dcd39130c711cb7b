#!/usr/bin/env bash
# Builds and runs the benchmarks (Release). Extra arguments go to the benchmark
# binary, e.g. --benchmark_filter=float_repr.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMERIDO_TESTS=OFF -DMERIDO_BENCH=ON
cmake --build "$build"
exec "$build/bench/merido_bench" "$@"
