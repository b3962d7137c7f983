#!/usr/bin/env bash
# The real program under Xvfb, driven by xdotool: open from the command line, a key from
# "KeySetting", a second start handing its file over, and Exit writing the INI file.
# Usage: xvfb_test.sh BIN_DIR
set -euo pipefail
bin=$1
source "$(dirname "$0")/scratch_program.sh"
trap end_scratch_program EXIT
make_scratch_program "$bin" 200x150
cat >"$work/bin/Lumo64.ini" <<'INI'
[SystemSetting]
IsSingle=ON
English=ON
[ViewSetting]
WindowLeft=0
WindowTop=0
WindowWidth=640
WindowHeight=480
[KeySetting]
Next=SPACE
Prev=BACK
Exit=ESC
INI

"$work/bin/Lumo64" "$work/pics/a.png" &
pid=$!
wait_title '\(1/3\)a\.png' 60
# Qt may own more than one window of that name; only the mapped one takes input. Keys go through
# XTEST to the focused window, as a user's would.
win=$(xdotool search --onlyvisible --name '^\(1/3\)a\.png$' | tail -1)
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key space
wait_title '\(2/3\)b\.png' 20

# A second start hands its file to the first and ends at once.
timeout 60 "$work/bin/Lumo64" "$work/pics/c.png"
wait_title '\(3/3\)c\.png' 20
if [[ -n "${LUMO_SCREENSHOT:-}" ]]; then
  import -window root "$LUMO_SCREENSHOT"
fi

grep -q 'WindowMode' "$work/bin/Lumo64.ini" && { echo "INI written too early" >&2; exit 1; }
win=$(xdotool search --onlyvisible --name '^\(3/3\)c\.png$' | tail -1)
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "Lumo64 did not close" >&2
  exit 1
fi
wait "$pid"
grep -q '^WindowMode= ON' "$work/bin/Lumo64.ini" || { echo "INI not written at close" >&2; cat "$work/bin/Lumo64.ini" >&2; exit 1; }
echo "xvfb test passed"
