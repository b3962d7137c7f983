#!/usr/bin/env bash
# The real program on scaled X11 screens (QT_SCALE_FACTOR 1, 1.5 and 2, and Xft.dpi 144, under
# openbox on a 1920x1080 X server), in full screen and in a window, read back from screenshots of
# the patterns in hidpi_patterns.sh. The window of 400 desktop units grows by 400 x (scale - 1)
# device pixels over the one at scale 1, which shows the scale took hold.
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

window_width() { xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'; }

for scale in 1 1.5 2 xft1.5; do
  if [[ $scale == xft* ]]; then
    # The desktop's font resolution, as GNOME and KDE set it for a scaled screen.
    scale=${scale#xft}
    unset QT_SCALE_FACTOR
    echo "Xft.dpi: $(/usr/bin/python3 -c "print(round(96 * $scale))")" | xrdb -merge
  else
    export QT_SCALE_FACTOR=$scale
  fi
  hidpi_settings OFF ON
  start_viewer "$work/hidpi/columns.png" '\(2/2\)columns\.png'
  wait_for columns_alternate ||
    fail "scale $scale, full screen: columns not one device pixel each: $(colours_in "$shot" 1920x1+0+900)"
  close_viewer

  hidpi_settings ON OFF
  start_viewer "$work/hidpi/checker.png" '\(1/2\)checker\.png'
  wait_for checker_at_device_size ||
    fail "scale $scale, window at 100 %: $(colours_in "$shot" 1920x1080+0+0 | grep -E '#FF0000|#0000FF')"
  width=$(window_width)
  unscaled=${unscaled:-$width}
  grown=$(/usr/bin/python3 -c "print(round(400 * ($scale - 1)))")
  ((width - unscaled - grown <= 2 && unscaled + grown - width <= 2)) ||
    fail "scale $scale: window $width device pixels wide, $unscaled at scale 1"
  close_viewer
done
echo "HiDPI X11 test passed"
