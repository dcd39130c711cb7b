#!/usr/bin/env bash
# Requests whose cost once grew faster than their size, answered through the
# line drivers of two builds side by side: 10,000 and 100,000 unknown input
# names (solve-json), a 1,000,000-point convex hull refused over its cap
# (solve-json, fed through a pipe as a caller streams it), a 1,000,000-vertex
# polygon refused after its repeats are looked for (solve-json), the figures of a
# 1,000,000-point polyline (figures-json, its points as text and as a JSON
# array, planned from a first solve and from the answer kept by the request
# runner) beside its plain solve, and plain figure requests whose figures must
# not change, and their solves. Each row gives the median over RUNS alternating runs of the
# seconds (wall, and user + system) and the peak resident MiB.
#
#   bench/unbounded_requests.sh [RUNS]         (default 5)
#
# AFTER=dir and BEFORE=dir name the build folders whose tools/ are compared
# (default: build/rel for AFTER, and no BEFORE column); build them with
# cmake --build DIR --target solve-json figures-json. figures-json runs with
# --still-clock, so that the samples do not depend on the machine's speed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
after=${AFTER:-build/rel}
before=${BEFORE:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/python/unbounded_requests.py "$work"

# "wall cpu MiB" of one run of a shell command line.
measure() {
  local t
  t=$( { /usr/bin/time -f "%e %U %S %M" sh -c "$1" >/dev/null; } 2>&1 | tail -n 1)
  awk -v t="$t" 'BEGIN { split(t, p, " "); printf "%.3f %.3f %.1f\n", p[1], p[2] + p[3], p[4] / 1024 }'
}

# The median of each column of the lines on standard input.
medians() {
  local lines
  lines=$(grep .)
  local n
  n=$(printf '%s\n' "$lines" | wc -l)
  local mid=$(((n + 1) / 2))
  column() { printf '%s\n' "$lines" | cut -d' ' -f"$1" | sort -n | sed -n "${mid}p"; }
  printf '%s s wall, %s s cpu, %.0f MiB' "$(column 1)" "$(column 2)" "$(column 3)"
}

row() {
  local name=$1 command=$2
  local a="" b=""
  for ((i = 0; i < runs; ++i)); do
    a+=$(measure "${command//TOOLS/$after/tools}")$'\n'
    if [[ -n $before ]]; then b+=$(measure "${command//TOOLS/$before/tools}")$'\n'; fi
  done
  if [[ -n $before ]]; then
    printf '| %s | %s | %s |\n' "$name" "$(printf '%s' "$b" | medians)" "$(printf '%s' "$a" | medians)"
  else
    printf '| %s | %s |\n' "$name" "$(printf '%s' "$a" | medians)"
  fi
}

if [[ -n $before ]]; then
  printf '| request | before (%s) | after (%s) |\n|---|---|---|\n' "$before" "$after"
else
  printf '| request | %s |\n|---|---|\n' "$after"
fi
row "10,000 unknown input names" "TOOLS/solve-json < $work/unknown10000.req"
row "100,000 unknown input names" "TOOLS/solve-json < $work/unknown100000.req"
row "1M-point convex hull refused, piped" "cat $work/hull1m.req | TOOLS/solve-json"
# A build whose repeat search probes a crowded table runs for minutes: stopped at 60 s.
row "1M-vertex polygon refused (point_in_polygon), at most 60 s" "timeout 60 TOOLS/solve-json < $work/polygon1m.req"
row "1M-point polyline solved" "TOOLS/solve-json < $work/polyline1m.req"
row "its figures" "TOOLS/figures-json --brief --still-clock < $work/polyline1m.req"
row "its figures from the kept answer" "TOOLS/figures-json --brief --still-clock --cached < $work/polyline1m.req"
row "1M-point polyline as a JSON array, solved" "TOOLS/solve-json < $work/polyline1m_array.req"
row "its figures" "TOOLS/figures-json --brief --still-clock < $work/polyline1m_array.req"
row "30 plain requests solved" "TOOLS/solve-json < $work/plain_figures.req"
row "their figures" "TOOLS/figures-json --still-clock < $work/plain_figures.req"
