#!/usr/bin/env bash
# Takes screenshots of the window under a private Xvfb display:
#   shots.sh MERIDO OUT.png [seconds] [-- merido arguments...]
# The display and the window are this script's own processes, ended by pid.
set -euo pipefail
merido=$1 out=$2 wait=${3:-4}
shift 3 || shift $#
[ "${1:-}" = "--" ] && shift
exec 3< <(Xvfb -displayfd 1 -screen 0 1400x940x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r display <&3
export DISPLAY=":$display"
"$merido" "$@" &
app_pid=$!
trap 'kill "$app_pid" 2>/dev/null; kill "$xvfb_pid" 2>/dev/null' EXIT
sleep "$wait"
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$out"
