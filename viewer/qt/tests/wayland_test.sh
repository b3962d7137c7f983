#!/usr/bin/env bash
# The real program on Wayland, under a headless weston: Qt picks the Wayland platform by itself
# (no X server to fall back to), a picture opens from the command line and is painted, a second
# start hands over another file, which the first shows, and SIGTERM, as a session sends it at
# logout, closes the window the normal way, writing the INI file.
# A headless weston has no seat, so nothing can type or click into it; what the window shows is
# read from the compositor's own screenshots, the title from the client's protocol log.
# Usage: wayland_test.sh BIN_DIR
set -euo pipefail
bin=$1
source "$(dirname "$0")/scratch_program.sh"
cleanup() {
  local p
  for p in ${pid:-} ${weston:-}; do
    kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "${work:-}"
}
trap cleanup EXIT
make_scratch_program "$bin" 200x150
convert -size 200x150 xc:'#30c060' "$work/pics/c.png"
cat >"$work/bin/Lumo64.ini" <<'INI'
[SystemSetting]
IsSingle=ON
English=ON
[ViewSetting]
WindowLeft=0
WindowTop=0
WindowWidth=640
WindowHeight=480
INI

start_headless_weston

# The client's protocol log holds every title it sets; a program that did not talk Wayland has none.
wait_title() { # title
  for _ in $(seq 1 600); do
    grep -qF "set_title(\"$1\")" "$work/lumo.log" && return 0
    sleep 0.1
  done
  grep -F 'set_title' "$work/lumo.log" >&2 || true
  fail "no Wayland title $1"
}

# Pixels of exactly that colour on the compositor's screen.
count_colour() { # colour
  weston_screenshot "$work/shot.png"
  convert "$work/shot.png" -alpha off -fill black +opaque "$1" -fill white -opaque "$1" \
    -format '%[fx:round(mean*w*h)]' info:
}

WAYLAND_DEBUG=client "$work/bin/Lumo64" "$work/pics/a.png" 2>"$work/lumo.log" &
pid=$!
wait_title '(1/3)a.png'
# Shown at 100 %: the whole picture, once the frame is on screen.
shown=0
for _ in $(seq 1 100); do
  shown=$(count_colour '#3060c0')
  ((shown >= 200 * 150)) && break
  sleep 0.2
done
((shown >= 200 * 150)) || fail "a.png not painted ($shown pixels of it)"

# A second start hands its file to the first and ends at once.
timeout 60 "$work/bin/Lumo64" "$work/pics/c.png" 2>"$work/second.log" || fail "second start failed"
wait_title '(3/3)c.png'
shown=0
for _ in $(seq 1 100); do
  shown=$(count_colour '#30c060')
  ((shown >= 200 * 150)) && break
  sleep 0.2
done
((shown >= 200 * 150)) || fail "c.png not painted ($shown pixels of it)"
[[ $(count_colour '#3060c0') == 0 ]] || fail "a.png still on screen"

grep -q 'WindowMode' "$work/bin/Lumo64.ini" && fail "INI written too early"
kill -TERM "$pid"
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Lumo64 did not close on SIGTERM"
status=0
wait "$pid" || status=$?
pid=
((status == 0)) || fail "Lumo64 ended with $status"
grep -q '^WindowMode= ON' "$work/bin/Lumo64.ini" || { cat "$work/bin/Lumo64.ini" >&2; fail "INI not written at close"; }

# Key sending is off without a word; Qt has nothing to complain about either. Protocol lines
# start with a time stamp in brackets.
if grep -v '^\[' "$work/lumo.log" | grep -q . || grep -q . "$work/second.log"; then
  grep -v '^\[' "$work/lumo.log" >&2
  cat "$work/second.log" >&2
  fail "the program wrote messages on Wayland"
fi
echo "wayland test passed"
