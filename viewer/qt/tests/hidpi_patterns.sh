# Sourced by the scaled-screen tests: pictures whose pattern survives only when every device pixel
# is drawn by the program itself, and the checks of a screenshot of them.
# - columns.png, 3840x2160, 2-pixel black and white columns: fitted to a screen of 1920x1080
#   device pixels they are black and white columns one device pixel wide (a frame drawn in desktop
#   units and stretched by the toolkit would be grey);
# - checker.png, 200x150, a red and blue checkerboard of single pixels: at 100 % exactly 15000
#   pixels of each colour are on screen, so the picture covers 200x150 device pixels.

make_hidpi_pictures() { # into $work/hidpi
  mkdir -p "$work/hidpi"
  /usr/bin/python3 - "$work/hidpi" <<'PY'
import sys
import numpy as np
folder = sys.argv[1]
def ppm(name, pixels):
    h, w, _ = pixels.shape
    with open(f"{folder}/{name}", "wb") as out:
        out.write(b"P6 %d %d 255\n" % (w, h) + pixels.tobytes())
columns = np.zeros((2160, 3840, 3), np.uint8)
columns[:, 2::4] = 255
columns[:, 3::4] = 255
ppm("columns.ppm", columns)
y, x = np.mgrid[0:150, 0:200]
checker = np.zeros((150, 200, 3), np.uint8)
checker[(x + y) % 2 == 0] = (255, 0, 0)
checker[(x + y) % 2 == 1] = (0, 0, 255)
ppm("checker.ppm", checker)
PY
  convert "$work/hidpi/columns.ppm" "$work/hidpi/columns.png"
  convert "$work/hidpi/checker.ppm" "$work/hidpi/checker.png"
  rm "$work"/hidpi/*.ppm
}

# "count #RRGGBB" lines of a part of a screenshot.
colours_in() { # file geometry
  convert "$1" -alpha off -crop "$2" +repage -format %c histogram:info:- |
    sed -n 's/^ *\([0-9]*\):.*\(#[0-9A-F]\{6\}\).*/\1 \2/p'
}

# Row 900 (below the full-screen text) alternates black and white over all 1920 columns.
columns_alternate_in() { # file
  [[ "$(colours_in "$1" 1920x1+0+900 | sort -k2 | tr '\n' ' ')" == "960 #000000 960 #FFFFFF " ]] &&
    convert "$1" -alpha off -crop 8x1+0+900 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | tr '\n' ' ' |
    grep -qx '#000000 #FFFFFF #000000 #FFFFFF #000000 #FFFFFF #000000 #FFFFFF '
}

checker_at_device_size_in() { # file
  local counts
  counts=$(colours_in "$1" 1920x1080+0+0)
  grep -qx '15000 #FF0000' <<<"$counts" && grep -qx '15000 #0000FF' <<<"$counts"
}

# The INI of a run: window mode ON or OFF, FitOut ON or OFF; a 400x300 window at 0,0.
hidpi_settings() { # window mode, fit out
  cat >"$work/bin/Lumo64.ini" <<INI
[SystemSetting]
English=ON
[ViewSetting]
WindowMode=$1
FitOut=$2
WindowLeft=0
WindowTop=0
WindowWidth=400
WindowHeight=300
[KeySetting]
Exit=ESC
INI
}
