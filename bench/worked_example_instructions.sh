#!/usr/bin/env bash
# Instructions per request of every capability's worked example, counted by
# valgrind (callgrind), so that the figures do not depend on the machine's
# load: each example request answered 201 times and once by solve-json, the
# difference over 200, in thousands. With BEFORE=path the same is counted for
# another build's solve-json (an earlier commit's), in a column beside it.
#
#   bench/worked_example_instructions.sh [KEY_FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-}

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMERIDO_TESTS=ON -DMERIDO_BENCH=ON >/dev/null
cmake --build "$build" --target solve-json example-requests >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/example-requests" >"$work/examples.req"

# Instructions of one run of a solve-json on a file.
count() {
  local solve=$1 input=$2
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$solve" <"$input" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

per_request() {
  local solve=$1 line=$2
  printf '%s\n' "$line" >"$work/one.req"
  for _ in $(seq 201); do printf '%s\n' "$line"; done >"$work/many.req"
  local one many
  one=$(count "$solve" "$work/one.req")
  many=$(count "$solve" "$work/many.req")
  echo $(((many - one) / 200 / 1000))
}

if [[ -n ${BEFORE:-} ]]; then
  printf '| capability | before | now |\n|---|---:|---:|\n'
else
  printf '| capability | thousands of instructions |\n|---|---:|\n'
fi
while IFS= read -r line; do
  key=$(sed -n 's/.*"key":"\([a-z_0-9]*\)".*/\1/p' <<<"$line")
  [[ -n $filter && $key != *$filter* ]] && continue
  now=$(per_request "$build/tools/solve-json" "$line")
  if [[ -n ${BEFORE:-} ]]; then
    before=$(per_request "$BEFORE" "$line")
    printf '| %s | %s | %s |\n' "$key" "$before" "$now"
  else
    printf '| %s | %s |\n' "$key" "$now"
  fi
done <"$work/examples.req"
