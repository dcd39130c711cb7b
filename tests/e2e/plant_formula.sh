#!/usr/bin/env bash
# The checks against a fault planted in the shown values' formulas: every
# request of every solve table, of the golden corpus and of the exact-values
# requests, with seeded variants of each, answered by solve-json --audit and by
# solve-json --audit --plant-formula (every value the formulas give shifted by
# 2^-20 of itself). A SOLVED reply may show a shifted value only where the
# capability's check passed it, in floats or by its relation on the exact
# values (the shift then lies within the check's own tolerance), or in an
# output no check reads (plant_formula/unchecked.txt); and every worked
# example must be refused with the fault. The comparison is shown to catch a
# facility that vouches for its own formulas: with the override of a failing
# check planted back (--plant-override) it must find something.
#
#   plant_formula.sh SOLVE_JSON SWEEP_REQUESTS PLANT_COMPARE TESTS_DIR [SEED]
set -euo pipefail
solve_json=$1
sweep=$2
compare=$3
tests=$4
seed=${5:-20261217}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sed -n 's/^> //p' "$tests"/e2e/figures/worked_examples.table >"$work/examples.req"
{
  cat "$work/examples.req"
  cat "$tests"/e2e/solve/*.table "$tests"/e2e/golden/*.table | sed -n 's/^> //p'
  grep -hv "^#" "$tests"/e2e/exact_values/*.req
} >"$work/base.req"
"$sweep" "$seed" 2 <"$work/base.req" >"$work/all.req"

"$solve_json" --audit <"$work/all.req" >"$work/plain.out"
"$solve_json" --audit --plant-formula <"$work/all.req" >"$work/planted.out"
status=0
if ! "$compare" "$tests/e2e/plant_formula/unchecked.txt" "$work/all.req" "$work/plain.out" "$work/planted.out" \
  "$work/examples.req"; then
  echo "plant_formula: a shifted value passed a check (seed $seed)"
  status=1
fi

# The planted override must not pass unseen (on the short requests, which
# hold every capability).
paste -d '\t' "$work/all.req" "$work/plain.out" | awk -F '\t' 'length($1) <= 4096' >"$work/short.tsv"
cut -f 1 "$work/short.tsv" >"$work/short.req"
cut -f 2 "$work/short.tsv" >"$work/short_plain.out"
"$solve_json" --audit --plant-formula --plant-override <"$work/short.req" >"$work/override.out"
if "$compare" "$tests/e2e/plant_formula/unchecked.txt" "$work/short.req" "$work/short_plain.out" \
  "$work/override.out" >/dev/null; then
  echo "plant_formula: a facility vouching for its own formulas passed unseen: the comparison sees nothing"
  status=1
fi
exit $status
