#!/usr/bin/env bash
# The window under a private Xvfb display: its class, title, sizes and icon,
# keyboard search opening a page, the theme, Copy, the keyboard going on from
# the theme switch, a run without a display, and nothing written to HOME.
#   window.sh MERIDO
# Every process started here is ended by its own pid.
set -uo pipefail
merido=$1
failed=0
fail() { printf 'window: %s\n' "$*"; failed=1; }

work=$(mktemp -d)
home="$work/home"
mkdir -p "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# 1. No display: the message and status 1.
err=$(env -u DISPLAY "$merido" 2>&1 >/dev/null); rc=$?
[[ $rc -eq 1 ]] || fail "without a display the status is $rc"
# (The display libraries may say more on their own lines.)
grep -q '^MERIDO could not open its window: ' <<<"$err" || fail "without a display: $err"

exec 3< <(exec Xvfb -displayfd 1 -screen 0 1400x940x24 -nolisten tcp 2>/dev/null)
xvfb_pid=$!
read -r -t 20 display <&3 || { echo "window: Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the program with arguments and waits for its window; sets $win.
start() {
  "$merido" "$@" &
  app_pid=$!
  win=""
  for _ in $(seq 1 100); do
    win=$(xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -1) && [[ -n $win ]] && break
    sleep 0.2
  done
  [[ -n $win ]] || fail "no window for merido $*"
  # The first frames come once the fonts are built: wait for a painted window.
  read -r wx wy < <(xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')
  for _ in $(seq 1 100); do
    awk -v g="$(mean_grey $((wx + 400)) $((wy + 400)) 100 100)" 'BEGIN { exit !(g > 1) }' && break
    sleep 0.3
  done
  sleep 0.5
}
stop() {
  kill "$app_pid" 2>/dev/null
  wait "$app_pid"; local rc=$?
  app_pid=""
  [[ $rc -eq 0 ]] || fail "closing the window gives status $rc"
}
# The mean grey level (0..255) of a region of the screen: x y width height.
mean_grey() {
  xwd -root -silent | xwdtopnm 2>/dev/null | pamdepth 255 | pamcut "$1" "$2" "$3" "$4" | ppmtopgm |
    pamsumm -mean -brief
}
# A checksum of a region of the screen.
region_sum() {
  xwd -root -silent | xwdtopnm 2>/dev/null | pamcut "$1" "$2" "$3" "$4" | md5sum
}

# 2. Class, title, sizes, icon.
start
xprop -id "$win" WM_CLASS | grep -q '"merido-geometry"' || fail "WM_CLASS: $(xprop -id "$win" WM_CLASS)"
xprop -id "$win" WM_NAME | grep -q '"MERIDO Geometry"' || fail "title: $(xprop -id "$win" WM_NAME)"
xprop -id "$win" WM_NORMAL_HINTS | grep -q 'minimum size: 760 by 520' ||
  fail "minimum size: $(xprop -id "$win" WM_NORMAL_HINTS)"
xprop -id "$win" -len 8 _NET_WM_ICON | grep -q 'Icon (256 x 256)' || fail "no 256 x 256 icon"
xwininfo -id "$win" | grep -q 'Width: 1320' || fail "width: $(xwininfo -id "$win" | grep Width)"
xwininfo -id "$win" | grep -q 'Height: 860' || fail "height: $(xwininfo -id "$win" | grep Height)"

# 3. Ctrl+K, a word, Enter: the central page changes; a word that finds
# nothing changes nothing there.
central="$((wx + 400)) $((wy + 60)) 800 300"
before=$(region_sum $central)
# Whether the central page changed from the home page within 30 seconds: the
# page opens and computes, and a loaded machine draws slowly.
page_opened() {
  for _ in $(seq 1 60); do
    [[ $(region_sum $central) != "$before" ]] && return 0
    sleep 0.5
  done
  return 1
}
# Typed text goes through the X test extension to the focused window (SDL
# reads no text from sent events).
xdotool windowfocus --sync "$win"
xdotool key ctrl+k; sleep 2
xdotool type --delay 150 zzqqxx; sleep 2
xdotool key Return; sleep 3
[[ $(region_sum $central) == "$before" ]] || fail "a search without rows opened a page"
# Escape in the search box empties it.
xdotool key ctrl+k; sleep 2
xdotool key Escape; sleep 1
xdotool key ctrl+k; sleep 2
xdotool type --delay 150 hull; sleep 2
xdotool key Return
if ! page_opened; then
  fail "Ctrl+K, hull, Return opened no page"
  [[ -n ${WINDOW_SHOTS:-} ]] && xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$WINDOW_SHOTS/hull.png"
fi
stop

# Ctrl+A in the search box selects its text, so typing replaces it (the
# chord comes as Ctrl down, A down, Ctrl up, A up).
start
xdotool windowfocus --sync "$win"
xdotool key ctrl+k; sleep 2
xdotool type --delay 150 zzqqxx; sleep 1
xdotool key ctrl+a; sleep 1
xdotool type --delay 150 hull; sleep 2
xdotool key Return
page_opened || fail "Ctrl+A did not select the search text"
stop

# 4. The theme: light pages are bright, dark ones dark.
start --theme light --open geometry
light=$(mean_grey $((wx + 400)) $((wy + 400)) 600 300)
stop
start --theme dark --open --theme
dark=$(mean_grey $((wx + 400)) $((wy + 400)) 600 300)
stop
awk -v l="$light" -v d="$dark" 'BEGIN { exit !(l > 200 && d < 60) }' || fail "theme greys: light $light, dark $dark"

# 5. --ask wins over --open and the window still opens.
start --ask "hull of the points" --open geometry/convex_hull
stop

# 6. A capability page computes its worked example and shows its figures;
# "Copy" puts every digit of a value on the clipboard.
start --open geometry/convex_hull
sleep 12  # the worked example and its figures, under the sanitizers
xdotool mousemove $((wx + 1222)) $((wy + 544)); sleep 1
xdotool click 1; sleep 1
copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
[[ $copied == '[[0.0,0.0],[4.0,0.0],[3.0,3.0],[2.0,4.0]]' ]] || {
  fail "Copy put '$copied' on the clipboard"
  [[ -n ${WINDOW_SHOTS:-} ]] && xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$WINDOW_SHOTS/copy.png"
}
stop

# 7. The keyboard alone: Tab to the theme switch (the product name, the ask
# box, then the theme: Ask is disabled), Space switches the theme and keeps
# the focus there, so Tab and Return press About, which opens over the page;
# the page stays (the product name would have gone home).
start --open geometry/convex_hull
sleep 12
xdotool windowfocus --sync "$win"
for _ in 1 2 3; do xdotool key Tab; sleep 0.5; done
xdotool key space; sleep 8  # the figures drawn again for the light theme
light=$(mean_grey $((wx + 600)) $((wy + 400)) 600 300)
awk -v l="$light" 'BEGIN { exit !(l > 150) }' || fail "Space on the theme switch: grey $light"
page="$((wx + 600)) $((wy + 60)) 600 300"
about="$((wx + 70)) $((wy + 70)) 300 200"
page_before=$(region_sum $page)
about_before=$(region_sum $about)
xdotool key Tab; sleep 0.5
xdotool key Return; sleep 2
[[ $(region_sum $page) == "$page_before" ]] || fail "Tab and Return after the theme switch changed the page"
[[ $(region_sum $about) != "$about_before" ]] || fail "Tab and Return after the theme switch did not open About"
[[ -n ${WINDOW_SHOTS:-} ]] && xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > "$WINDOW_SHOTS/keys.png"
stop

# 8. Nothing was written to HOME.
written=$(find "$home" -mindepth 1 | head -5)
[[ -z $written ]] || fail "written to HOME: $written"
exit $failed
