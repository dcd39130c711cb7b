#!/usr/bin/env bash
# Takes screenshots of the window under a private Xvfb display:
#   shots.sh MERIDO OUT.png [seconds] [-- merido arguments...]
# SHOT_STEPS, when set, holds xdotool commands separated by ';' that run one by
# one (half a second apart) after the wait and before the screenshot, e.g.
#   SHOT_STEPS='key ctrl+k; type circle' shots.sh build/merido search.png
# SHOT_SCREEN sets the display's size (default 1400x940).
# The display and the window are this script's own processes, ended by pid.
set -euo pipefail
merido=$1 out=$2 wait=${3:-4}
shift 3 || shift $#
[ "${1:-}" = "--" ] && shift
exec 3< <(Xvfb -displayfd 1 -screen 0 ${SHOT_SCREEN:-1400x940}x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r display <&3
export DISPLAY=":$display"
"$merido" "$@" &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null; kill "$xvfb_pid" 2>/dev/null' EXIT
sleep "$wait"
IFS=';' read -r -a steps <<<"${SHOT_STEPS:-}"
for step in "${steps[@]}"; do
  read -r -a words <<<"$step"
  [ "${#words[@]}" -gt 0 ] || continue
  xdotool "${words[@]}"
  sleep 0.5
done
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$out"
