#!/usr/bin/env bash
# The program's own self-test, as a user runs it: every capability computed,
# drawn and typeset. Passes when the run exits 0, opens with the header line
# as it stands and ends with the PASS verdict.
#   selftest.sh MERIDO
set -u
merido=$1
# No leak suppressions: the figure fonts are torn down at exit, so
# LeakSanitizer checks the text and SVG libraries' allocations with ours.
out=$("$merido" --selftest)
status=$?
printf '%s\n' "$out"
fail=0
if [[ $status != 0 ]]; then echo "selftest.sh: exit status $status, expected 0" >&2; fail=1; fi
header=$(printf '%s\n' "$out" | head -n 1)
if [[ $header != "MERIDO Geometry 1.2.0 self-test: 1 models" ]]; then
  echo "selftest.sh: the header line is [$header]" >&2
  fail=1
fi
if [[ $(printf '%s\n' "$out" | tail -n 1) != *"=> PASS" ]]; then echo "selftest.sh: no PASS verdict" >&2; fail=1; fi
exit $fail
