#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, coverage for the whole engine) and runs each for
# a bounded time over a seed corpus made from the end-to-end tables and the
# built-in data, as many at once as there are cores. Any finding (a crash, a
# sanitizer report, a leak, a hang or a blow-up of memory) fails the run and
# leaves its input under build/fuzz/findings. Corpora live under build/fuzz,
# never in the tree.
#
#   scripts/fuzz.sh [SECONDS]     (default 60 a target; CI runs it with 20)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
bash scripts/setup.sh

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DMERIDO_TESTS=OFF -DMERIDO_FUZZ=ON -DMERIDO_WERROR=ON >/dev/null
cmake --build "$build"

seeds="$build/seeds"
rm -rf "$seeds" "$build/findings" "$build/logs"
mkdir -p "$seeds" "$build/findings" "$build/logs"

# One seed file per line of standard input, lines longer than the inputs the
# targets are run with left out; $2 is put before each line (a byte that picks
# a template or a limit).
to_seeds() {
  local dir="$seeds/$1" prefix="${2:-}"
  mkdir -p "$dir"
  awk -v dir="$dir" -v prefix="$prefix" 'length($0) <= 8000 {
    file = dir "/line-" NR; printf "%s%s", prefix, $0 > file; close(file)
  }'
}
# The requests of the tables of one driver ("> " lines).
requests() { cat "$@" | sed -n 's/^> //p'; }

requests tests/e2e/solve/*.table tests/e2e/golden/*.table | to_seeds request_fuzz
requests tests/e2e/ask/*.table | to_seeds ask_fuzz
requests tests/e2e/search/*.table | to_seeds search_fuzz '<'  # '<' is 60, the driver's default limit
requests tests/e2e/figures/*.table | to_seeds figure_request_fuzz
requests tests/e2e/sym/*.table | to_seeds sym_request_fuzz
requests tests/e2e/sym/*.table | sed -n 's/.*"\(expr\|text\)": *"\([^"]*\)".*/\2/p' | to_seeds symread_fuzz
cat tests/e2e/*/*.table | sed -n 's/^[<>] //p' | to_seeds json_fuzz
requests tests/e2e/solve/*.table | grep -o '"[^"]*"' | tr -d '"' | sort -u >"$seeds/values"
to_seeds units_fuzz <"$seeds/values"
to_seeds decimal_fuzz <"$seeds/values"
for fixture in tests/e2e/fixtures/*.json; do tr -d '\n' <"$fixture"; echo; done | to_seeds pack_fuzz $'\x00'
"$build/fuzz/fuzz-seeds" "$seeds"

# Runs one target; its log goes to build/fuzz/logs and its last lines to the
# terminal, so that CI's log shows every target's run. A unit may take 60 s:
# the instrumented build runs the symbolic algebra about fifteen times slower
# than a release build, so a request that the work allowance stops in 0.5 s
# takes 5-7 s here alone and more with every core busy; a real hang still
# ends as a timeout.
run_one() {
  local target=$1 seconds=$2 build=$3
  local name corpus
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$build/seeds/$name"
  if "$target" -max_total_time="$seconds" -max_len=8192 -timeout=60 -rss_limit_mb=1536 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "$corpus" "$build/seeds/$name" >"$build/logs/$name.log" 2>&1; then
    echo "fuzz: $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" |
      grep -o '[0-9]*$') runs in ${seconds}s, $(grep -o 'cov: [0-9]*' "$build/logs/$name.log" | tail -n 1), no finding"
  else
    echo "fuzz: $name: FINDING (build/fuzz/findings/$name-*); the end of its log:"
    tail -n 40 "$build/logs/$name.log"
    return 1
  fi
}
export -f run_one

status=0
find "$build/fuzz" -maxdepth 1 -name '*_fuzz' -type f | sort |
  xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build" || status=1
exit $status
