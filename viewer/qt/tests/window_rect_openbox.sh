#!/usr/bin/env bash
# Under a window manager that frames windows (openbox) the saved window rectangle is the outer one
# and comes back the same: starting and closing again and again must not grow the window by its
# frame, also after a round trip through full screen.
# Usage: window_rect_openbox.sh BIN_DIR
set -euo pipefail
bin=$1
source "$(dirname "$0")/scratch_program.sh"
trap end_scratch_program EXIT
make_scratch_program "$bin" 64x48
export HOME=$work XDG_CONFIG_HOME=$work/config
cat >"$work/bin/Lumo64.ini" <<'INI'
[SystemSetting]
English=ON
[ViewSetting]
WindowMode=ON
WindowLeft=100
WindowTop=80
WindowWidth=640
WindowHeight=480
[KeySetting]
Exit=ESC
SwitchWindowMode=ENTER
INI

start_openbox

saved() { grep -E '^Window(Left|Top|Width|Height)=' "$work/bin/Lumo64.ini" | tr -d ' ' | tr '\n' ' '; }
# One run: start, optionally go full screen and back, close with Exit; prints the saved rectangle.
run() { # keys to press before closing...
  "$work/bin/Lumo64" "$work/pics/a.png" >/dev/null 2>&1 &
  pid=$!
  wait_for xdotool search --onlyvisible --name '^\(1/3\)a\.png$' || { echo "no viewer window" >&2; exit 1; }
  local win
  win=$(xdotool search --onlyvisible --name '^\(1/3\)a\.png$' | tail -1)
  # The window manager has framed the window once it says how wide the frame is.
  wait_for sh -c "xprop -id $win _NET_FRAME_EXTENTS | grep -q ' = '"
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  local key
  for key in "$@"; do
    xdotool key "$key"
    sleep 0.5
  done
  xdotool key Escape
  wait_for sh -c "! kill -0 $pid"
  wait "$pid" || true
  pid=
}

expected="WindowLeft=100 WindowTop=80 WindowWidth=640 WindowHeight=480 "
for keys in "" "" "Return Return"; do
  # shellcheck disable=SC2086 # the keys are words
  run $keys
  [[ "$(saved)" == "$expected" ]] || { echo "after a run with keys '$keys': $(saved)" >&2; exit 1; }
done
echo "window rectangle test passed"
