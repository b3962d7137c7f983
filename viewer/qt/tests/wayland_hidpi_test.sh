#!/usr/bin/env bash
# The real program on a Wayland output of scale 2 (a headless weston, 960x540 desktop units on
# 1920x1080 device pixels), in full screen and in a window, read back from the compositor's
# screenshots of the patterns in hidpi_patterns.sh.
# Usage: wayland_hidpi_test.sh BIN_DIR
set -euo pipefail
bin=$1
here=$(dirname "$0")
source "$here/scratch_program.sh"
source "$here/hidpi_patterns.sh"
trap 'end_scratch_program ${weston:-}' EXIT
make_scratch_program "$bin" 64x48
export HOME=$work
make_hidpi_pictures
start_headless_weston --width=960 --height=540 --scale=2

shot=$work/shot.png
columns_alternate() { weston_screenshot "$shot" && columns_alternate_in "$shot"; }
checker_at_device_size() { weston_screenshot "$shot" && checker_at_device_size_in "$shot"; }

# No seat to type into: SIGTERM closes the window as its close box does.
run() { # file, check
  "$work/bin/Lumo64" "$1" >"$work/lumo.log" 2>&1 &
  pid=$!
  wait_for "$2" || fail "$2 failed on $1: $(colours_in "$shot" 1920x1080+0+0 | head -5)"
  kill -TERM "$pid"
  wait_for sh -c "! kill -0 $pid" || fail "Lumo64 did not close"
  wait "$pid" || fail "Lumo64 ended badly: $(cat "$work/lumo.log")"
  pid=
}

hidpi_settings OFF ON
run "$work/hidpi/columns.png" columns_alternate
hidpi_settings ON OFF
run "$work/hidpi/checker.png" checker_at_device_size
echo "HiDPI Wayland test passed"
