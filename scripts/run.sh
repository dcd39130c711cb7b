#!/usr/bin/env bash
# Builds the application as users run it (Release) and starts it with the given
# arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMERIDO_TESTS=OFF
cmake --build "$build"

exec "$build/desktop/app/merido" "$@"
