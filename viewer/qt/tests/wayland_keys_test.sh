#!/usr/bin/env bash
# The real program on Wayland, driven by keys: a weston whose output is a window of a private X
# server passes the keys typed into that window to its focused client, the viewer, which runs as
# a Wayland client with no X server of its own to fall back to. It opens a picture, steps with
# the "KeySetting" key and closes with Exit, writing the INI file.
# Usage: wayland_keys_test.sh BIN_DIR   (under scripts/with-xvfb)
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
make_scratch_program "$bin" 64x48
cat >"$work/bin/Lumo64.ini" <<'INI'
[SystemSetting]
English=ON
[KeySetting]
Next=SPACE
Exit=ESC
INI

weston --backend=x11-backend.so --use-pixman --socket=lumo-wayland --idle-time=0 --width=800 --height=600 \
  >"$work/weston.log" 2>&1 &
weston=$!
wait_for test -S "$XDG_RUNTIME_DIR/lumo-wayland" || fail "weston did not start: $(cat "$work/weston.log")"
wait_for xdotool search --class weston || fail "no weston output window: $(cat "$work/weston.log")"
output=$(xdotool search --class weston | head -1)

# The client's protocol log holds every title it sets; a program that did not talk Wayland has none.
wayland_title() { grep -qF "set_title(\"$1\")" "$work/lumo.log"; }
env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=lumo-wayland XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=client \
  "$work/bin/Lumo64" "$work/pics/a.png" >"$work/lumo.log" 2>&1 &
pid=$!
wait_for wayland_title '(1/3)a.png' || fail "no Wayland window: $(grep -F set_title "$work/lumo.log" || true)"
# weston gives a new window the keyboard; the pointer only moves over the output, so that the X
# server sends it the keys. A click would land wherever weston placed the window, often beside
# it, taking the keyboard away. Steps quicker than a paint show only where they ended, so each
# Space is checked against the title last set, not against any title seen.
last_title() { grep -oE 'set_title\("\([0-9]/3\)[abc]\.png"\)' "$work/lumo.log" | tail -1 | cut -d'"' -f2; }
last_is() { [[ "$(last_title)" == "$1" ]]; }
wait_for grep -q 'wl_keyboard@[0-9]*\.enter' "$work/lumo.log" || fail "the viewer never got the keyboard"
xdotool mousemove --window "$output" 400 300
sleep 1
names=(a b c)
shown=$(last_title)
n=${shown:1:1}
((n < 3)) || fail "the click stepped more than once: $(grep -F set_title "$work/lumo.log" | tail -3)"
# Next stops at the last picture, so the Spaces go as far as c.
for ((; n < 3; n++)); do
  next="($((n + 1))/3)${names[$n]}.png"
  xdotool key --window "$output" space
  wait_for last_is "$next" || fail "Space did not step from $shown to $next: $(grep -F set_title "$work/lumo.log" | tail -3)"
  shown=$next
done
grep -q '^WindowMode' "$work/bin/Lumo64.ini" && fail "settings written before the close"
xdotool key --window "$output" Escape
# Whether the key reached the client at all tells a lost key from a close that hangs.
wait_for sh -c "! kill -0 $pid" ||
  fail "Exit did not close the viewer; its last keyboard events: $(grep -F 'wl_keyboard@' "$work/lumo.log" | tail -4)"
wait "$pid" || fail "the viewer ended with $?"
pid=
grep -q '^WindowMode' "$work/bin/Lumo64.ini" || fail "the close wrote no settings: $(cat "$work/bin/Lumo64.ini")"
echo "wayland keys test passed"
