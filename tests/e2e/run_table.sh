#!/usr/bin/env bash
# Runs one table of end-to-end cases through a line driver (solve-json,
# figures-json, ...).
#
#   run_table.sh DRIVER TABLE [DRIVER_ARGUMENT...]
#
# A table holds cases of two lines: "> " and an engine request, then "< " and
# the reply expected for it, byte for byte. Lines starting with "#" and blank
# lines are comments. A line "pack: FILE" (relative to the table) sends the
# requests to that model pack instead of the bundled model; a line "args: ..."
# gives the driver further arguments, as do the arguments after TABLE.
set -euo pipefail
solve_json=$1
table=$2
dir=$(dirname "$table")

pack_args=()
pack=$(sed -n 's/^pack: //p' "$table" | head -n 1)
if [[ -n "$pack" ]]; then pack_args=(--pack "$dir/$pack"); fi
read -r -a extra_args <<<"$(sed -n 's/^args: //p' "$table" | head -n 1)"
extra_args+=("${@:3}")

requests=$(mktemp)
expected=$(mktemp)
actual=$(mktemp)
trap 'rm -f "$requests" "$expected" "$actual"' EXIT

sed -n 's/^> //p' "$table" >"$requests"
sed -n 's/^< //p' "$table" >"$expected"
if [[ $(wc -l <"$requests") -ne $(wc -l <"$expected") ]]; then
  echo "$table: every request needs one expected reply" >&2
  exit 1
fi
"$solve_json" "${pack_args[@]}" "${extra_args[@]}" <"$requests" >"$actual"

# Show each differing case with its request.
status=0
paste -d '\n' "$requests" "$expected" "$actual" | awk -v table="$table" '
  NR % 3 == 1 { request = $0 }
  NR % 3 == 2 { want = $0 }
  NR % 3 == 0 && $0 != want {
    printf "%s: case %d\n  request:  %s\n  expected: %s\n  actual:   %s\n", table, NR / 3, request, want, $0
    failed = 1
  }
  END { exit failed }' || status=1
exit $status
