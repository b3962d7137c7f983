#!/usr/bin/env bash
# A colour manager's profile on the root window (_ICC_PROFILE, CARDINAL, format 8) is read and
# pictures are converted to it; without one they keep their sRGB numbers.
# Usage: display_profile_xvfb.sh DISPLAY_PROFILE_PROBE
set -euo pipefail
probe=$1
profile=/usr/share/color/icc/ghostscript/a98.icc # Adobe RGB (1998) compatible
work=$(mktemp -d /tmp/lumo-display-profile-XXXXXX)
trap 'rm -rf "$work"' EXIT
colour="40 120 200"
convert -size 4x4 "xc:rgb(${colour// /,})" "$work/plain.png"

out=$("$probe" "$work/plain.png")
[[ "$out" == $'profile 0\npixel '"$colour" ]] || { echo "without a display profile: $out" >&2; exit 1; }

# Set as a colour manager sets it; xprop then shows what the server holds.
"$(dirname "$0")/set_display_profile.py" "$profile"
xprop -root _ICC_PROFILE | grep -q '^_ICC_PROFILE(CARDINAL) = ' || { echo "xprop does not see the profile" >&2; exit 1; }
out=$("$probe" "$work/plain.png")
size=$(stat -c %s "$profile")
[[ "$(head -1 <<<"$out")" == "profile $size" ]] || { echo "profile not read whole: $out" >&2; exit 1; }

# What LittleCMS's own calculator makes of the colour, rounded; the probe may differ by one level.
read -r -a want < <(echo "$colour" | transicc -t0 -i'*sRGB' -o"$profile" -n 2>/dev/null |
  awk '{ printf "%d %d %d\n", $1 + 0.5, $2 + 0.5, $3 + 0.5 }')
read -r -a got < <(sed -n 's/^pixel //p' <<<"$out")
for i in 0 1 2; do
  diff=$((got[i] - want[i]))
  if ((diff < -1 || diff > 1)); then
    echo "converted to the display profile: got ${got[*]}, transicc ${want[*]}" >&2
    exit 1
  fi
done
[[ "${got[*]}" != "$colour" ]] || { echo "the picture was not converted" >&2; exit 1; }
echo "display profile honoured: $colour -> ${got[*]} (transicc ${want[*]})"
