#!/usr/bin/env bash
# F5 on a file changed on disk, and Delete: the picture that follows is decoded off the window's
# thread in both cases, and the window still ends up showing it, with the title naming it.
# Usage: reload_delete_openbox.sh BIN_DIR   (under scripts/with-xvfb)
set -euo pipefail
bin=$1
source "$(dirname "$0")/scratch_program.sh"
trap end_scratch_program EXIT
make_scratch_program "$bin" 200x150 # every picture #3060c0
convert -size 200x150 xc:'#30c060' "$work/pics/b.png"
cat >"$work/bin/Lumo64.ini" <<'INI'
[SystemSetting]
English=ON
[ViewSetting]
WindowLeft=0
WindowTop=0
WindowWidth=640
WindowHeight=480
[KeySetting]
Reload=F5
DeleteFile=DELETE
INI

start_openbox
start_viewer "$work/pics/a.png" '\(1/3\)a\.png'
wait_for shows "48 96 192" || fail "a.png shows $(centre)"

# Replaced the way editors save: a new file renamed over the old one.
convert -size 200x150 xc:'#c03030' "$work/pics/new.tmp.png"
mv "$work/pics/new.tmp.png" "$work/pics/a.png"
xdotool key F5
wait_for shows "192 48 48" || fail "after F5 the changed a.png shows $(centre)"

xdotool key Delete
# The question: hidden windows of the program carry its name too, so only a mapped one counts.
wait_for xdotool search --onlyvisible --name '^Lumo64$' || fail "no question before the delete"
xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^Lumo64$' | tail -1)" 2>/dev/null || true
xdotool key Return
wait_title '\(1/2\)b\.png' 20 || fail "the entry after the deleted one is not named"
wait_for shows "48 192 96" || fail "after the delete b.png shows $(centre)"
[[ -e "$work/data/Trash/files/a.png" ]] || fail "a.png did not go to the trash: $(ls -R "$work/data" 2>&1)"
echo "reload and delete show the pictures that follow"
