#!/usr/bin/env bash
# The real program with plug-ins and a decoder that misbehave, all in its sandboxed workers: a
# plug-in that crashes on one file of the folder, one that hangs, one that tries to write beside
# the picture and to open sockets, and a decoder that crashes (the worker's test switch). The
# viewer shows "Unsupported." for each failing file, steps on, closes on Escape and saves its
# settings; nothing is written beside the pictures, every worker runs under its filter, and the
# viewer's own process maps no decoder library. Then, with no time limit at all, a file the
# read-ahead leaves to the open (a GIF) whose decoder never returns: the window still steps on at
# once and closes on Escape.
# Usage: worker_failures_xvfb.sh BIN_DIR
set -euo pipefail
bin=$1
source "$(dirname "$0")/scratch_program.sh"
trap end_scratch_program EXIT
make_scratch_program "$bin" 200x150
toy=$bin/../tests/worker_plugins/toy_plugin.sph
[[ -f "$toy" ]] || fail "no toy plug-in at $toy"
cp "$toy" "$work/bin/toy.sph"
cat >"$work/bin/Lumo64.ini" <<'INI'
[SystemSetting]
English=ON
[ViewSetting]
WindowLeft=0
WindowTop=0
WindowWidth=640
WindowHeight=480
DecodeTimeoutSeconds=2
[KeySetting]
Next=SPACE
Exit=ESC
INI
printf 'TOY crash\n' >"$work/pics/b.toy"
printf 'TOY hang\n' >"$work/pics/c.toy"
printf 'TOY escape\n' >"$work/pics/d.toy"
mv "$work/pics/b.png" "$work/pics/e.png"
cp "$work/pics/c.png" "$work/pics/f.png"
rm "$work/pics/c.png"
before=$(cd "$work/pics" && ls)

picture_shown() { near "$(centre)" "48 96 192"; }
step_to() { # title regex
  xdotool key space
  wait_title "$1" 30 || fail "did not step to $1"
}

export LUMO_WORKER_CRASH_ON=f.png
start_viewer "$work/pics/a.png" '\(1/6\)a\.png'
wait_for picture_shown || fail "a.png not shown"
# Keys go through XTEST to the focused window, the mapped one of that name.
win=$(xdotool search --onlyvisible --name '^\(1/6\)a\.png$' | tail -1)
xdotool windowfocus --sync "$win" 2>/dev/null || true

# Every worker of the viewer is locked in.
workers=$(pgrep -P "$pid" -x lumo-decode || true)
[[ -n "$workers" ]] || fail "no decode worker runs"
for w in $workers; do
  grep -q $'^Seccomp:\t2$' "/proc/$w/status" || fail "worker $w without its filter: $(grep Seccomp /proc/$w/status)"
  grep -q $'^NoNewPrivs:\t1$' "/proc/$w/status" || fail "worker $w may gain privileges"
done
# The viewer's own process maps none of the decoder libraries, but for those Qt's own plug-ins
# (its image formats) bring; its workers do map them.
decoders='lib(jpeg|tiff|webp|gif|jpegxr|jxrglue|avif|dav1d|heif|de265|jxl|minizip|lcms2)[.-]'
mapped=$(awk '{print $6}' "/proc/$pid/maps" | grep '^/' | sort -u)
qts=$(grep '/qt6/plugins/' <<<"$mapped" || true)
theirs=$(for q in $qts; do ldd "$q" | awk '/=>/ {print $3}'; done | xargs -r readlink -f | sort -u)
ours=$(grep -E "$decoders" <<<"$mapped" | grep -v -x -F -f <(echo "${theirs:-/none}") || true)
[[ -z "$ours" ]] || fail "the viewer maps decoder libraries: $ours"
found=
for w in $(pgrep -P "$pid" -x lumo-decode || true); do
  grep -q -E "$decoders" "/proc/$w/maps" 2>/dev/null && found=$w
done
[[ -n "$found" ]] || fail "the check finds no decoder library even in a worker"

for shown in '\(2/6\)b\.toy' '\(3/6\)c\.toy'; do
  step_to "$shown"
  # The status text on the window's background where a picture would be.
  for _ in $(seq 1 100); do
    picture_shown || break
    sleep 0.1
  done
  picture_shown && fail "$shown shows a picture"
  kill -0 "$pid" || fail "the viewer ended on $shown"
done
step_to '\(4/6\)d\.toy'
step_to '\(5/6\)e\.png'
wait_for picture_shown || fail "e.png not shown after the failures"
step_to '\(6/6\)f\.png'
sleep 1
picture_shown && fail "f.png shows a picture though its decoder crashed"
kill -0 "$pid" || fail "the viewer ended on f.png"

close_with_escape 30 "Lumo64 did not close"
wait "$pid"
grep -q '^WindowMode= ON' "$work/bin/Lumo64.ini" || fail "settings not saved at close"
after=$(cd "$work/pics" && ls)
[[ "$before" == "$after" ]] || fail "files appeared beside the pictures: $after"

sed -i 's/^DecodeTimeoutSeconds=2$/DecodeTimeoutSeconds=0/' "$work/bin/Lumo64.ini"
grep -q '^DecodeTimeoutSeconds=0$' "$work/bin/Lumo64.ini" || fail "the time limit is not off"
mkdir "$work/stuck"
convert -size 8x8 xc:'#3060c0' "$work/stuck/a.gif"
cp "$work/pics/a.png" "$work/stuck/b.png"
export LUMO_WORKER_HANG_ON=a.gif
start_viewer "$work/stuck/a.gif" '\(1/2\)a\.gif'
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 1
picture_shown && fail "a.gif shows a picture though its decoder never returns"
step_to '\(2/2\)b\.png'
wait_for picture_shown || fail "b.png not shown after the open that never ended"
close_with_escape 10 "Lumo64 did not close while a decode never ended"
wait "$pid"
echo "worker failures test passed"
