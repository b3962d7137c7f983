#!/usr/bin/env bash
# The program started from a "file manager" (a recording X client that has the focus): stepping
# with the viewer's keys types the configured keys into that client.
# Usage: filer_keys_xvfb.sh BIN_DIR KEY_RECORDER
set -euo pipefail
bin=$1
recorder=$2
source "$(dirname "$0")/../../qt/tests/scratch_program.sh"
trap end_scratch_program EXIT
make_scratch_program "$bin" 64x48
cat >"$work/bin/Lumo64.ini" <<'INI'
[SystemSetting]
English=ON
FilerNext=SHIFT+DOWN
FilerPrev=UP
[ViewSetting]
WindowLeft=0
WindowTop=0
WindowWidth=640
WindowHeight=480
[KeySetting]
Next=SPACE
Prev=BACK
INI

"$recorder" >"$work/keys" &
rpid=$!
wait_for grep -qx ready "$work/keys" || { echo "recorder did not start" >&2; exit 1; }

"$work/bin/Lumo64" "$work/pics/a.png" >/dev/null 2>&1 &
pid=$!
wait_for xdotool search --onlyvisible --name '^\(1/3\)a\.png$' || { echo "no viewer window" >&2; exit 1; }
win=$(xdotool search --onlyvisible --name '^\(1/3\)a\.png$' | tail -1)

# Only the arrows and Shift count: the release of the viewer's own key may land either side.
sent() { grep -E '^[+-](Down|Up|Shift_L)$' "$work/keys" | tr '\n' ' '; }
expect() { # expected sequence
  wait_for test "$(sent)" = "$1 " || { echo "keys: '$(sent)', expected '$1'" >&2; exit 1; }
}

xdotool windowfocus --sync "$win"
xdotool key space
wait_for xdotool search --name '^\(2/3\)b\.png$' || { echo "NEXT did not step" >&2; exit 1; }
expect "+Shift_L +Down -Down -Shift_L"

xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key BackSpace
wait_for xdotool search --name '^\(1/3\)a\.png$' || { echo "PREV did not step" >&2; exit 1; }
expect "+Shift_L +Down -Down -Shift_L +Up -Up"
echo "filer keys test passed"
