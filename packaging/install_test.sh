#!/usr/bin/env bash
# scripts/install-desktop (`cmake --install --prefix ~/.local`) for a user who never ran the
# program (a fresh HOME), then the installed program under Xvfb: it starts without
# LD_LIBRARY_PATH, makes its settings in ~/.config/lumo from the installed default, loads the
# plug-ins of the prefix and of the user's plug-in folder, honours the user's fontsheet.ini, and
# saves its settings there at Exit. The desktop entry and the manual page name that prefix.
# Usage: install_test.sh BUILD_DIR   (under xvfb-run)
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/lumo-install-XXXXXX)
cleanup() {
  [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*" >&2
  exit 1
}

home=$work/home
prefix=$home/.local
mkdir -p "$home"
HOME=$home "$(dirname "$0")/../scripts/install-desktop" "$build" >/dev/null
platform=$(find "$prefix" -name liblumo_platform.so)
[[ -n "$platform" ]] || fail "no liblumo_platform.so installed"
private=$(dirname "$platform")
[[ "$private" == */lumo ]] || fail "the platform library is not in a private folder: $private"
for file in bin/Lumo64 share/lumo/Lumo64.ini share/applications/lumo64.desktop \
  share/icons/hicolor/scalable/apps/lumo64.svg; do
  [[ -f "$prefix/$file" ]] || fail "missing $file"
done
for plugin in fontsheet fontsplit fontunbox1 fontunbox2; do
  [[ -f "$private/$plugin.sph" ]] || fail "missing $plugin.sph beside the platform library"
done
[[ -x "$private/lumo-decode" ]] || fail "missing the decode worker lumo-decode beside the platform library"
[[ -f "$private/liblumo_codecs_heavy.so" ]] || fail "missing the heavy decoders' module beside the platform library"
[[ -z "$(find "$prefix/bin" -name '*.ini')" ]] || fail "an INI beside the installed program"
# An empty RPATH entry is the working folder: libraries would be loaded from the folder shown.
for file in "$prefix/bin/Lumo64" "$private"/*.so "$private"/*.sph "$private/lumo-decode" "$build/bin/Lumo64" \
  "$build"/bin/*.so "$build"/bin/font*.sph "$build/bin/lumo-decode"; do
  runpath=$(readelf -d "$file" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  [[ -z "$runpath" || ":$runpath:" != *::* ]] || fail "$file searches the working folder for libraries (RPATH '$runpath')"
done
entry=$prefix/share/applications/lumo64.desktop
desktop-file-validate "$entry" || fail "invalid desktop entry"
grep -q '^MimeType=.*font/woff2;' "$entry" || fail "desktop entry lacks the font types"
# A menu whose PATH lacks ~/.local/bin still starts the program.
grep -qxF "Exec=$prefix/bin/Lumo64 %f" "$entry" || fail "the entry does not start $prefix/bin/Lumo64: $(grep ^Exec "$entry")"
# `man Lumo64` finds the page through ~/.local/bin on PATH, and it names the folders used here.
env -u MANPATH LC_ALL=C.UTF-8 MANWIDTH=200 HOME="$home" PATH="$prefix/bin:$PATH" man --warnings=w Lumo64 \
  >"$work/page.txt" 2>"$work/page-warnings.txt" || fail "man Lumo64 finds no page"
[[ ! -s "$work/page-warnings.txt" ]] || { cat "$work/page-warnings.txt" >&2; fail "the manual page has warnings"; }
for folder in "$private/" "$prefix/share/lumo/Lumo64.ini"; do
  grep -qF -- "$folder" "$work/page.txt" || fail "the manual page does not name $folder"
done
# Its options are those the program answers --help with, no more, no fewer.
options() { sed -n 's/^ \{1,8\}\(-[^ ].*\)$/\1/p' | sed 's/  .*//; s/, /\n/g' | sort; }
from_help=$("$prefix/bin/Lumo64" --help | options)
from_page=$(sed -n '/^OPTIONS/,/^[A-Z]/p' "$work/page.txt" | options)
[[ -n "$from_help" && "$from_help" == "$from_page" ]] || fail "options: --help has $from_help, the page $from_page"

# A user who never ran the program; the specimen plug-in comes from the user's plug-in folder and
# draws on the background the user's fontsheet.ini asks for.
mkdir -p "$home/.local/share/lumo/plugins" "$home/.config/lumo" "$work/run" "$work/fonts"
chmod 700 "$work/run"
mv "$private/fontsheet.sph" "$home/.local/share/lumo/plugins/"
printf '[ViewSetting]\nBGColor=DARK_GRAY\nFontColor=WHITE\n' >"$home/.config/lumo/fontsheet.ini"
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$work/fonts/mono.ttf"
woff2_compress "$work/fonts/mono.ttf" >/dev/null
rm "$work/fonts/mono.ttf"
installed=$(cd "$prefix" && find . | sort)

# No session bus (see scratch_program.sh).
env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$work/run" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/no-bus" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
  "$prefix/bin/Lumo64" "$work/fonts/mono.woff2" &
pid=$!
for _ in $(seq 1 600); do
  xdotool search --name '^\(1/1\)mono\.woff2$' >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || fail "the installed program ended"
  sleep 0.1
done
win=$(xdotool search --onlyvisible --name '^\(1/1\)mono\.woff2$' | tail -1)
[[ -n "$win" ]] || fail "no window for mono.woff2"
settings=$home/.config/lumo/Lumo64.ini
cmp -s "$settings" "$prefix/share/lumo/Lumo64.ini" || fail "settings not made from the installed default"

# The sheet is 640 x 480 (less its rulers) on the user's dark grey; the window's own background is
# lighter and "Unsupported." would leave no such area.
sheet=0
for _ in $(seq 1 100); do
  sheet=$(import -window root png:- | convert - -alpha off -fill black +opaque '#404040' \
    -fill white -opaque '#404040' -format '%[fx:round(mean*w*h)]' info:)
  ((sheet >= 150000)) && break
  sleep 0.2
done
((sheet >= 150000)) || fail "no specimen sheet on the user's background ($sheet pixels)"

xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Lumo64 did not close"
status=0
wait "$pid" || status=$?
pid=
((status == 0)) || fail "Lumo64 ended with $status"
# The close writes keys the shipped default leaves out.
grep -q '^SortMethod=' "$settings" || { cat "$settings" >&2; fail "settings not saved at close"; }
[[ "$(cd "$prefix" && find . | sort)" == "$installed" ]] || fail "the program wrote into its prefix"
echo "install test passed"
