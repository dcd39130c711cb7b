#!/usr/bin/env bash
# The engine beside CPython and plain doubles on the same requests: each job's
# request is answered many times by solve-json (the engine), by CPython running
# the same procedure and check on floats (bench/python/side_by_side.py) and by
# the same algorithm on raw doubles (plain-jobs), and the table gives the CPU
# time per request of each, less the time of the same command on no input
# (start-up and, for the engine, loading the model).
#
#   bench/side_by_side.sh [PYTHON]      (default /usr/bin/python3)
#
# SOLVE_JSON=path measures another build's solve-json in the engine column
# (an earlier commit's, for a before-and-after table). ONLY=text keeps the jobs
# whose name contains the text (ONLY=closest_pair, ONLY="three decimals").
# Every point-set job runs twice: with the coordinates as the bench writes
# them (shortest reprs) and as a user types them (three decimals).
set -euo pipefail
cd "$(dirname "$0")/.."
python=${1:-/usr/bin/python3}

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMERIDO_TESTS=ON -DMERIDO_BENCH=ON >/dev/null
cmake --build "$build" --target solve-json plain-jobs >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" bench/python/side_by_side_requests.py "$work"

# CPU seconds (user + system) of a command reading the file $1.
cpu() {
  local input=$1
  shift
  local t
  t=$( { /usr/bin/time -f "%U %S" "$@" <"$input" >/dev/null; } 2>&1 | tail -n 1)
  awk -v t="$t" 'BEGIN { split(t, p, " "); printf "%.6f", p[1] + p[2] }'
}

engine=("${SOLVE_JSON:-$build/tools/solve-json}")
cpython=("$python" bench/python/side_by_side.py)
plain=("$build/bench/plain-jobs")
: >"$work/empty"
base_engine=$(cpu "$work/empty" "${engine[@]}")
base_cpython=$(cpu "$work/empty" "${cpython[@]}")
base_plain=$(cpu "$work/empty" "${plain[@]}")

printf '| job | engine | CPython | plain | engine / CPython | engine / plain |\n|---|---:|---:|---:|---:|---:|\n'
while IFS=$'\t' read -r file count python_count name; do
  e=$(cpu "$file.req" "${engine[@]}")
  c=$(cpu "$file.py.req" "${cpython[@]}")
  p=$(cpu "$file.req" "${plain[@]}")
  awk -v name="$name" -v n="$count" -v m="$python_count" -v e="$e" -v c="$c" -v p="$p" \
      -v be="$base_engine" -v bc="$base_cpython" -v bp="$base_plain" 'BEGIN {
    ue = (e - be) / n * 1e6; uc = (c - bc) / m * 1e6; up = (p - bp) / n * 1e6
    if (ue < 0.01) ue = 0.01; if (uc < 0.01) uc = 0.01; if (up < 0.01) up = 0.01
    printf "| %s | %.1f | %.1f | %.1f | %.2f | %.1f |\n", name, ue, uc, up, ue / uc, ue / up
  }'
done <"$work/jobs.txt"
