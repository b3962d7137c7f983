#!/usr/bin/env bash
# `cpack -G DEB` on the build folder, and what dpkg-deb says of the package: its name, the
# dependencies dpkg-shlibdeps found plus the ones the program needs at run time, the files where
# the program looks for them, and a program that finds its private library once unpacked.
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/lumo-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*" >&2
  exit 1
}

(cd "$work" && cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/lumo_*.deb)
((${#debs[@]} == 1)) && [[ -f "${debs[0]}" ]] || fail "no single lumo_*.deb: $(ls "$work")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == lumo ]] || fail "package name $(field Package)"
depends=$(field Depends)
# Libraries the program and the plug-ins link, found by dpkg-shlibdeps; the Qt platform plug-ins
# and the MIME database, which nothing links.
for package in libqt6widgets6 libqt6gui6 libc6 libfreetype6 libharfbuzz0b libbrotli1 qt6-qpa-plugins shared-mime-info; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
# The private library is part of the package, never a dependency on something else.
grep -q 'lumo' <<<"$depends" && fail "Depends names the package's own library: $depends"
[[ "$(field Recommends)" == *qt6-wayland* ]] || fail "qt6-wayland is not recommended"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
private=$(grep -E '/liblumo_platform\.so$' <<<"$contents" | sed 's|/liblumo_platform\.so$||')
[[ "$private" == ./usr/lib*/lumo ]] || fail "platform library at $private"
for file in ./usr/bin/Lumo64 "$private"/{fontsheet,fontsplit,fontunbox1,fontunbox2}.sph \
  ./usr/share/applications/lumo64.desktop ./usr/share/icons/hicolor/scalable/apps/lumo64.svg \
  ./usr/share/lumo/Lumo64.ini; do
  grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done

# Unpacked anywhere, the program finds its library through its RPATH alone.
dpkg-deb -x "$deb" "$work/root"
ldd "$work/root/usr/bin/Lumo64" >"$work/ldd.txt"
grep -q "liblumo_platform.so => $work/root/usr/bin/../${private#./usr/}/liblumo_platform.so" "$work/ldd.txt" ||
  { cat "$work/ldd.txt" >&2; fail "Lumo64 does not find its platform library in the package"; }
echo "deb test passed"
