#!/usr/bin/env bash
# A display profile a colour manager sets while the program runs: the picture on screen is shown
# again in the new colours, and so is the next one, although it was decoded ahead before.
# Usage: display_profile_change_xvfb.sh BIN_DIR
set -euo pipefail
bin=$1
here=$(dirname "$0")
source "$here/scratch_program.sh"
trap end_scratch_program EXIT
make_scratch_program "$bin" 200x150 # every picture #3060c0
profile=/usr/share/color/icc/ghostscript/a98.icc # Adobe RGB (1998) compatible
cat >"$work/bin/Lumo64.ini" <<'INI'
[SystemSetting]
English=ON
[ViewSetting]
WindowLeft=0
WindowTop=0
WindowWidth=640
WindowHeight=480
[KeySetting]
Next=SPACE
INI

"$work/bin/Lumo64" "$work/pics/a.png" &
pid=$!
wait_title '\(1/3\)a\.png' 60
plain="48 96 192"
wait_for shows "$plain" || fail "before any profile the picture shows $(centre), not $plain"

read -r -a want < <(echo "$plain" | transicc -t0 -i'*sRGB' -o"$profile" -n 2>/dev/null |
  awk '{ printf "%d %d %d\n", $1 + 0.5, $2 + 0.5, $3 + 0.5 }')
"$here/../../x11/tests/set_display_profile.py" "$profile"
wait_for shows "${want[*]}" || fail "after the profile was set the picture shows $(centre), not ${want[*]}"

win=$(xdotool search --onlyvisible --name '^\(1/3\)a\.png$' | tail -1)
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key space
wait_title '\(2/3\)b\.png' 20
wait_for shows "${want[*]}" || fail "the next picture shows $(centre), not ${want[*]}"
echo "display profile change honoured: $plain -> ${want[*]}"
