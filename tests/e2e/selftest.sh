#!/usr/bin/env bash
# The program's own self-test, as a user runs it: every capability computed,
# drawn and typeset. Passes when the run exits 0, opens with the header line
# as it stands and ends with the PASS verdict. Where taskset can pin the run to
# two of the cores this process may use, it runs so pinned and must report
# two threads.
#   selftest.sh MERIDO
set -u
merido=$1
pin=()
if command -v taskset >/dev/null 2>&1; then
  cpus=()
  IFS=, read -r -a parts <<<"$(taskset -pc $$ 2>/dev/null | sed 's/.*: //')"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then
      for ((c = ${part%-*}; c <= ${part#*-} && ${#cpus[@]} < 2; c++)); do cpus+=("$c"); done
    elif [[ -n $part ]]; then
      cpus+=("$part")
    fi
    [[ ${#cpus[@]} -ge 2 ]] && break
  done
  [[ ${#cpus[@]} -ge 2 ]] && pin=(taskset -c "${cpus[0]},${cpus[1]}")
fi
# No leak suppressions: the figure fonts are torn down at exit, so
# LeakSanitizer checks the text and SVG libraries' allocations with ours.
out=$("${pin[@]}" "$merido" --selftest)
status=$?
printf '%s\n' "$out"
fail=0
if [[ $status != 0 ]]; then echo "selftest.sh: exit status $status, expected 0" >&2; fail=1; fi
header=$(printf '%s\n' "$out" | head -n 1)
if [[ $header != "MERIDO Geometry 1.2.0 self-test: 1 models" ]]; then
  echo "selftest.sh: the header line is [$header]" >&2
  fail=1
fi
summary=$(printf '%s\n' "$out" | tail -n 1)
if [[ $summary != *"=> PASS" ]]; then echo "selftest.sh: no PASS verdict" >&2; fail=1; fi
if [[ ${#pin[@]} -gt 0 && $summary != *" threads=2 => "* ]]; then
  echo "selftest.sh: pinned to two cores (${pin[*]}), the summary says [$summary]" >&2
  fail=1
fi
exit $fail
