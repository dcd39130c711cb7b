#!/usr/bin/env bash
# The shown values with and without their float certificate: every request of
# every solve table and of the golden corpus, and seeded variants of each
# (scaled, mixed magnitudes, far from the origin, nudged towards degeneracy,
# typed decimals, angles near quarter turns), answered by solve-json --audit
# and by solve-json --audit --exact-values. The two must be byte-identical:
# the certificate may keep a float only where the exact value shows the same
# digits. The comparison is shown to catch an unsound certificate: with every
# ball ten times too small (--loose-certificate) some reply must differ.
#
#   exact_values.sh SOLVE_JSON SWEEP_REQUESTS TESTS_DIR [SEED]
set -euo pipefail
solve_json=$1
sweep=$2
tests=$3
seed=${4:-20261217}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat "$tests"/e2e/solve/*.table "$tests"/e2e/golden/*.table | sed -n 's/^> //p' >"$work/base.req"
# Requests whose values lie where a float ball ten times too small keeps a
# float of other digits (found by sweeping; see loose_certificate.req).
grep -hv "^#" "$tests"/e2e/exact_values/*.req >>"$work/base.req"
"$sweep" "$seed" 2 <"$work/base.req" >"$work/all.req"
count=$(wc -l <"$work/all.req")

"$solve_json" --audit <"$work/all.req" >"$work/plain.out"
"$solve_json" --audit --exact-values <"$work/all.req" >"$work/exact.out"
status=0
if ! cmp -s "$work/plain.out" "$work/exact.out"; then
  echo "exact_values: replies differ with the float certificate off (seed $seed, $count requests):"
  paste -d '\n' "$work/all.req" "$work/plain.out" "$work/exact.out" | awk '
    NR % 3 == 1 { request = $0 }
    NR % 3 == 2 { plain = $0 }
    NR % 3 == 0 && $0 != plain && shown < 10 {
      printf "  request: %s\n  plain:   %s\n  exact:   %s\n", request, plain, $0; shown++
    }'
  status=1
fi

# The planted unsound certificate must not pass unseen (on the short
# requests, which hold every capability).
paste -d '\t' "$work/all.req" "$work/exact.out" | awk -F '\t' 'length($1) <= 4096' >"$work/short.tsv"
cut -f 1 "$work/short.tsv" >"$work/short.req"
cut -f 2 "$work/short.tsv" >"$work/short_exact.out"
"$solve_json" --audit --loose-certificate <"$work/short.req" >"$work/loose.out"
if cmp -s "$work/loose.out" "$work/short_exact.out"; then
  echo "exact_values: a certificate ten times too loose changed no reply: the comparison sees nothing"
  status=1
fi
echo "exact_values: $count requests compared (seed $seed)"
exit $status
