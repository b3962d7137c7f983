#!/usr/bin/env bash
# Keys pressed faster than photos decode, under a window manager, full screen: the viewer never
# queues a key behind a decode, skips what the keys passed, and ends on the entry the keys ended
# on; it still answers the Exit key at once.
# Usage: held_keys_openbox.sh BIN_DIR   (under scripts/with-xvfb)
set -euo pipefail
bin=$1
source "$(dirname "$0")/scratch_program.sh"
trap end_scratch_program EXIT
make_scratch_program "$bin" 8x8
rm -f "$work"/pics/*.png
export HOME=$work
# Ten photos of 12 megapixels, each a little different so that no two decode alike.
for i in $(seq 1 10); do
  convert -size 4000x3000 "gradient:rgb($((i * 20)),64,128)-rgb(192,$((i * 20)),64)" -quality 92 \
    "$work/pics/p$(printf %02d "$i").jpg"
done
cat >"$work/bin/Lumo64.ini" <<'INI'
[SystemSetting]
English=ON
[ViewSetting]
WindowMode=OFF
[KeySetting]
Next=RIGHT
Prev=LEFT
Exit=ESC
INI

start_openbox
start_viewer "$work/pics/p01.jpg" '\(1/10\)p01\.jpg'

# Settles on `regex` and stays there for a second: nothing queued moves it on afterwards.
ends_on() {
  wait_title "$1" 60 || fail "keys did not end on $1: $(tail -5 "$work/lumo.log")"
  sleep 1
  xdotool search --name "^$1\$" >/dev/null || fail "moved on from $1 to $(xdotool getwindowname "$win")"
}
burst() { # key count
  local keys=()
  for _ in $(seq 1 "$2"); do keys+=("$1"); done
  xdotool key --delay 1 "${keys[@]}"
}

burst Right 15 # past the last entry: Next stops there
ends_on '\(10/10\)p10\.jpg'
burst Left 6
ends_on '\(4/10\)p04\.jpg'
xdotool key --delay 1 Right Right Right Left Right
ends_on '\(7/10\)p07\.jpg'

xdotool key Right Right Right Escape
wait_for sh -c "! kill -0 $pid" || fail "Exit was not answered"
wait "$pid" || fail "the viewer ended with an error: $(tail -5 "$work/lumo.log")"
pid=

# Fonts among photos, with the font plug-ins: their specimen sheets are read ahead through the
# plug-in, and the keys end where they ended all the same.
cp "$bin"/fontsheet.sph "$bin"/fontsplit.sph "$work/bin/"
mkdir "$work/fonts"
for f in a b d e; do
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$work/fonts/$f.ttf"
done
cp "$work/pics/p01.jpg" "$work/fonts/c.jpg"
start_viewer "$work/fonts/a.ttf" '\(1/5\)a\.ttf'
burst Right 6
ends_on '\(5/5\)e\.ttf'
burst Left 3
ends_on '\(2/5\)b\.ttf'
xdotool key Right Right Escape
wait_for sh -c "! kill -0 $pid" || fail "Exit was not answered"
wait "$pid" || fail "the viewer ended with an error: $(tail -5 "$work/lumo.log")"
pid=
echo "held keys test passed"
