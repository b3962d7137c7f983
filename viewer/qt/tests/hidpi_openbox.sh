#!/usr/bin/env bash
# The real program on scaled X11 screens (QT_SCALE_FACTOR 1, 1.5 and 2, under openbox on a
# 1920x1080 X server), in full screen and in a window, read back from screenshots of the patterns
# in hidpi_patterns.sh.
# Usage: hidpi_openbox.sh BIN_DIR
set -euo pipefail
bin=$1
here=$(dirname "$0")
source "$here/scratch_program.sh"
source "$here/hidpi_patterns.sh"
trap end_scratch_program EXIT
make_scratch_program "$bin" 64x48
export HOME=$work
make_hidpi_pictures
start_openbox

shot=$work/shot.png
columns_alternate() { import -window root "$shot" && columns_alternate_in "$shot"; }
checker_at_device_size() { import -window root "$shot" && checker_at_device_size_in "$shot"; }

close_viewer() {
  xdotool key Escape
  wait_for sh -c "! kill -0 $pid" || fail "Lumo64 did not close"
  wait "$pid" || fail "Lumo64 ended badly: $(cat "$work/lumo.log")"
  pid=
}

for scale in 1 1.5 2; do
  export QT_SCALE_FACTOR=$scale
  hidpi_settings OFF ON
  start_viewer "$work/hidpi/columns.png" '\(2/2\)columns\.png'
  wait_for columns_alternate ||
    fail "scale $scale, full screen: columns not one device pixel each: $(colours_in "$shot" 1920x1+0+900)"
  close_viewer

  hidpi_settings ON OFF
  start_viewer "$work/hidpi/checker.png" '\(1/2\)checker\.png'
  wait_for checker_at_device_size ||
    fail "scale $scale, window at 100 %: $(colours_in "$shot" 1920x1080+0+0 | grep -E '#FF0000|#0000FF')"
  close_viewer
done
echo "HiDPI X11 test passed"
