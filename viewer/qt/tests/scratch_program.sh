# Sourced by the tests that run the real program, with the helpers they share.
# make_scratch_program BIN_DIR SIZE
# makes $work: a program folder bin/ with Lumo64, its platform library and its decode worker (the caller writes
# bin/Lumo64.ini), pictures pics/a.png, b.png and c.png of SIZE (WxH), and a private run/ folder
# as XDG_RUNTIME_DIR, with the XDG data and configuration folders pointing into it (nothing there);
# Qt is left to find the X server.
make_scratch_program() {
  work=$(mktemp -d /tmp/lumo-xvfb-XXXXXX)
  mkdir -p "$work/bin" "$work/pics" "$work/run"
  chmod 700 "$work/run"
  cp "$1/Lumo64" "$1/liblumo_platform.so" "$1/lumo-decode" "$work/bin/"
  local n
  for n in a b c; do
    convert -size "$2" xc:'#3060c0' "$work/pics/$n.png"
  done
  export XDG_RUNTIME_DIR=$work/run
  # No session bus: without one named, the bus library would start one for each X server, which
  # on a loaded machine can keep the toolkit waiting on it for a minute.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/run/no-bus
  # The user's own plug-ins and fontsheet.ini stay out of the run.
  export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
  unset QT_QPA_PLATFORM
}

# The EXIT trap of the tests that run the program ($pid), a window manager ($wmpid), a key
# recorder ($rpid) or the processes named. The program saves its settings into $work as it
# closes, so the folder goes only once they have ended (at most 5 s each; one that is still
# there then is killed, so a failed run leaves nothing behind).
end_scratch_program() {
  local p i state
  for p in ${pid:-} ${wmpid:-} ${rpid:-} "$@"; do
    kill "$p" 2>/dev/null || true
  done
  for p in ${pid:-} ${wmpid:-} ${rpid:-} "$@"; do
    for ((i = 0; i < 50; i++)); do
      state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$p/status" 2>/dev/null || true)
      [[ -n "$state" && "$state" != Z ]] || break # gone, or ended and not reaped
      sleep 0.1
    done
    ((i < 50)) || kill -KILL "$p" 2>/dev/null || true
  done
  rm -rf "${work:-}"
}

fail() {
  echo "$*" >&2
  exit 1
}

wait_for() { # command..., tries every 0.1 s for 60 s
  for _ in $(seq 1 600); do
    if "$@" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The screen's colour at 320,260: the middle of the picture in a 640x480 window at 0,0.
centre() {
  import -window root -crop 1x1+320+260 -depth 8 txt:- | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}
near() { # "r g b" "r g b": every channel within one level
  local -a a b
  read -r -a a <<<"$1"
  read -r -a b <<<"$2"
  for i in 0 1 2; do
    ((${a[i]:-999} - b[i] <= 1 && b[i] - ${a[i]:-999} <= 1)) || return 1
  done
}
shows() { near "$(centre)" "$1"; }

wait_title() { # regex, seconds: a window whose whole title matches
  for _ in $(seq 1 $(($2 * 10))); do
    if xdotool search --name "^$1\$" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  echo "no window titled $1; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')" >&2
  return 1
}

# Starts the program on FILE, its output in $work/lumo.log, waits for its window titled REGEX
# and gives that window the focus; sets pid and win.
start_viewer() { # file regex
  "$work/bin/Lumo64" "$1" >"$work/lumo.log" 2>&1 &
  pid=$!
  wait_title "$2" 60 || fail "no viewer window titled $2: $(cat "$work/lumo.log")"
  win=$(xdotool search --name "^$2\$" | tail -1)
  xdotool windowactivate --sync "$win" 2>/dev/null || true
}

# Presses Escape and waits up to SECONDS for the program ($pid) to end, failing with MESSAGE if
# it is still there.
close_with_escape() { # seconds message
  xdotool key Escape
  for _ in $(seq 1 $(($1 * 10))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "$2"
}

# A window manager is running once the root window names its check window and that window names
# itself.
wm_running() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK | grep -o '0x[0-9a-f]*') &&
    xprop -id "$check" _NET_SUPPORTING_WM_CHECK | grep -q "$check"
}
# The X server turns a connection away now and then, and openbox tries only once: it is started
# again for as long as it ends without running. Sets wmpid; its output goes to $work/openbox.log.
wm_started() {
  wm_running && return 0
  if ! kill -0 "${wmpid:-}" 2>/dev/null; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wmpid=$!
  fi
  return 1
}
start_openbox() {
  wait_for wm_started || fail "openbox did not start: $(cat "$work/openbox.log")"
}

# Starts a headless weston with the CPU renderer and its debug protocols (screenshots) on the
# socket lumo-wayland, with any further options (--scale, --width...); sets weston. Then points
# the environment at it as a Wayland session sets it up, with nothing pointing at X11 or at Qt's
# test platforms.
start_headless_weston() { # options...
  weston --backend=headless-backend.so --use-pixman --socket=lumo-wayland --idle-time=0 --debug "$@" \
    >"$work/weston.log" 2>&1 &
  weston=$!
  wait_for test -S "$XDG_RUNTIME_DIR/lumo-wayland" || fail "weston did not start: $(cat "$work/weston.log")"
  unset DISPLAY QT_QPA_PLATFORM
  export WAYLAND_DISPLAY=lumo-wayland XDG_SESSION_TYPE=wayland
}

# Writes weston's screenshot of its whole output to FILE.
weston_screenshot() { # file
  local shots=$work/shots
  rm -rf "$shots" && mkdir -p "$shots"
  (cd "$shots" && timeout 60 weston-screenshooter >/dev/null)
  mv "$shots"/*.png "$1"
}
