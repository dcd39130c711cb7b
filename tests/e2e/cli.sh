#!/usr/bin/env bash
# The executable's command line: what each argument list prints and its exit
# status.   cli.sh MERIDO
set -uo pipefail
merido=$1
version='MERIDO Geometry 1.2.0 (model geometry)'
usage='usage: merido-geometry [--open <model>/<capability>] [--theme dark|light] [--ask "question"] | --selftest | --version'
failed=0
check() {  # expected-stdout expected-status args...
  local want=$1 status=$2; shift 2
  local got rc
  got=$($merido "$@" 2>/dev/null); rc=$?
  if [[ "$got" != "$want" || $rc -ne $status ]]; then
    printf 'merido %s\n  expected (%s): %s\n  actual   (%s): %s\n' "$*" "$status" "$want" "$rc" "$got"
    failed=1
  fi
}
check "$version" 0 --version
check "$version" 0 -V
check "$version" 0 --open x --version
check "$version" 0 --selftest --version
check "$version" 0 --help -V
check "$usage" 0 -h
check "$usage" 0 --help --selftest
check "$usage" 0 --open geometry/convex_hull --help
# (The self-test has its own test, selftest.sh.)
# Without a display the window cannot open: status 1, nothing on stdout.
no_display() { env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent "$@"; }
merido_real=$merido
merido="no_display $merido_real"
check "" 1 --open geometry/convex_hull
check "" 1
merido=$merido_real
exit $failed
