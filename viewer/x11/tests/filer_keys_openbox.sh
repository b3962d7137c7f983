#!/usr/bin/env bash
# Full screen under a real window manager (openbox): the viewer keeps the keyboard through steps,
# window-mode and top-most switches, and key sending types only into a file manager's window.
# Three starts: with nothing focused (the window manager holds the focus in a window of its own),
# from a terminal (an xterm that must receive nothing) and from a stand-in file manager (a
# recording client of a file manager's window class, which receives every step's key).
# Usage: filer_keys_openbox.sh BIN_DIR KEY_RECORDER
set -euo pipefail
bin=$1
recorder=$2
source "$(dirname "$0")/../../qt/tests/scratch_program.sh"
trap 'end_scratch_program ${tpid:-}' EXIT
make_scratch_program "$bin" 64x48
for n in d e f; do
  convert -size 64x48 xc:'#3060c0' "$work/pics/$n.png"
done
# The window manager reads its configuration from the user's folders; the user's own stays out.
export HOME=$work XDG_CONFIG_HOME=$work/config

start_openbox

focus() { xdotool getwindowfocus; }
has_focus() { test "$(focus)" = "$1"; }
# The viewer's window as it is now (a toolkit may replace it when its frame changes).
viewer() { xdotool search --onlyvisible --name '^\([0-9]/6\)' | tail -1; }
viewer_has_focus() { has_focus "$(viewer)"; }
title_is() { xdotool search --onlyvisible --name "$1"; }
states() { xprop -id "$(viewer)" _NET_WM_STATE; }
full_screen() { states | grep -q _NET_WM_STATE_FULLSCREEN; }
on_top() { states | grep -q _NET_WM_STATE_ABOVE; }
windowed() { ! full_screen && ! on_top; } # top most is off at the start

start_viewer() {
  cat >"$work/bin/Lumo64.ini" <<'INI'
[SystemSetting]
English=ON
[ViewSetting]
WindowMode=OFF
FitOut=ON
WindowLeft=100
WindowTop=100
WindowWidth=640
WindowHeight=480
[KeySetting]
Next=RIGHT
Prev=LEFT
SwitchWindowMode=ENTER
SwitchOnTop=T
INI
  "$work/bin/Lumo64" "$work/pics/a.png" >/dev/null 2>&1 &
  pid=$!
  wait_for title_is '^\(1/6\)a\.png$' || fail "$1: no viewer window"
  wait_for viewer_has_focus || fail "$1: the new viewer window did not get the focus"
}
stop_viewer() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

# A key typed now goes where the focus is: a step that happens shows that the viewer had it, and
# after it the viewer must have it again.
press() { # scenario key condition...
  local scenario=$1 key=$2
  shift 2
  xdotool key "$key"
  wait_for "$@" || fail "$scenario: after $key: '$*' never held"
  wait_for viewer_has_focus || fail "$scenario: after $key the focus is on $(focus), not the viewer $(viewer)"
}
walk() { # scenario
  wait_for full_screen || fail "$1: not full screen at the start: $(states)"
  press "$1" Right title_is '^\(2/6\)b\.png$'
  press "$1" Right title_is '^\(3/6\)c\.png$'
  press "$1" Right title_is '^\(4/6\)d\.png$'
  press "$1" Return windowed
  press "$1" Right title_is '^\(5/6\)e\.png$'
  press "$1" t on_top
  press "$1" Left title_is '^\(4/6\)d\.png$'
  press "$1" Return full_screen
  press "$1" Right title_is '^\(5/6\)e\.png$'
  # Top most off: full screen stays above all the same, and stays full screen.
  press "$1" t full_screen
  press "$1" Right title_is '^\(6/6\)f\.png$'
}

# 1. Nothing focused: the window manager's own window holds the focus.
check=$(xprop -root _NET_SUPPORTING_WM_CHECK | grep -o '0x[0-9a-f]*')
wait_for has_focus "$((check))" || fail "nothing focused: the focus is on $(focus), not openbox's window $check"
start_viewer "nothing focused"
walk "nothing focused"
stop_viewer

# 2. Started from a terminal: whatever reaches it is written to a file, byte by byte.
typed=$work/typed
: >"$typed"
xterm -title terminal -e sh -c "stty raw -echo; exec dd bs=1 of='$typed' 2>/dev/null" &
tpid=$!
wait_for xdotool search --onlyvisible --name '^terminal$' || fail "no xterm"
term=$(xdotool search --onlyvisible --name '^terminal$' | tail -1)
xdotool windowactivate --sync "$term"
wait_for has_focus "$term" || fail "the xterm did not get the focus"
start_viewer "from a terminal"
walk "from a terminal"
stop_viewer
test ! -s "$typed" || fail "keys reached the terminal: $(od -c "$typed" | head -3)"
# The terminal does record what reaches it.
xdotool windowactivate --sync "$term"
wait_for has_focus "$term" || fail "the xterm did not get the focus back"
xdotool key Down
wait_for test -s "$typed" || fail "the terminal records nothing, so its silence proves nothing"
kill "$tpid"
tpid=

# 3. Started from a file manager: each step types its key there and the viewer has the focus again.
"$recorder" pcmanfm >"$work/keys" &
rpid=$!
wait_for grep -qx ready "$work/keys" || fail "recorder did not start"
filer=$(xdotool search --onlyvisible --name '^filer$' | tail -1)
xdotool windowactivate --sync "$filer"
wait_for has_focus "$filer" || fail "the file manager did not get the focus"
start_viewer "from a file manager"
walk "from a file manager"
# Only the file manager's keys count: the release of the viewer's own key may land either side.
sent=$(grep -E '^[+-](Down|Up)$' "$work/keys" | tr '\n' ' ')
expected="+Down -Down +Down -Down +Down -Down +Down -Down +Up -Up +Down -Down +Down -Down "
test "$sent" = "$expected" || fail "file manager keys: '$sent', expected '$expected'"
stop_viewer
echo "filer keys under openbox passed"
