#!/usr/bin/env bash
# The window's start-up under a private Xvfb display: for Home, a capability
# page and a question, the milliseconds from the launch to the window's
# mapping and to its first frame (startup-probe), over RUNS launches each.
#   startup.sh PROBE MERIDO [RUNS]
# The display and every program started are ended by their pids; HOME and the
# XDG folders point into a temporary folder that is removed at the end.
set -euo pipefail
probe=$1 merido=$2 runs=${3:-9}
work=$(mktemp -d)
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_CACHE_HOME="$work/.cache" XDG_DATA_HOME="$work/.local/share"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1400x940x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
read -r -t 20 display <&3 || { echo "startup: Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
for args in "" "--open geometry/convex_hull" "--ask What is the area of a triangle with sides 3, 4 and 5?"; do
  echo "merido ${args:-(Home)}"
  if [[ -z $args ]]; then
    "$probe" "$runs" "$merido"
  elif [[ $args == --ask* ]]; then
    "$probe" "$runs" "$merido" --ask "${args#--ask }"
  else
    # shellcheck disable=SC2086
    "$probe" "$runs" "$merido" $args
  fi
done
# Nothing may be written into HOME.
if [[ -n $(find "$work" -mindepth 1 -print -quit) ]]; then
  echo "startup: files written under HOME:"; find "$work" -mindepth 1
  exit 1
fi
