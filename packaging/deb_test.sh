#!/usr/bin/env bash
# `cpack -G DEB` on the build folder, and what dpkg-deb says of the package: its name and
# maintainer, the dependencies dpkg-shlibdeps found plus the ones the program needs at run time,
# the files where the program looks for them, and a program that finds its private library once
# unpacked. Then the package as a distribution takes it: lintian, the AppStream metadata against
# the desktop entry, and the manual page as man renders it; each must report nothing.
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
# The maintainer is the one the build folder was configured with.
maintainer=$(sed -n 's/^LUMO_PACKAGE_MAINTAINER:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ -n "$maintainer" && "$(field Maintainer)" == "$maintainer" ]] ||
  fail "Maintainer '$(field Maintainer)', configured '$maintainer'"
depends=$(field Depends)
# Libraries the program and the plug-ins link, found by dpkg-shlibdeps; the Qt platform plug-ins
# and the MIME database, which nothing links.
for package in libqt6widgets6 libqt6gui6 libc6 libfreetype6 libharfbuzz0b libbrotli1 libseccomp2 qt6-qpa-plugins \
  shared-mime-info; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
# The AVIF, HEIF and JPEG XL libraries are linked by the module of their decoders alone, which the
# worker loads at run time: they are still what the package depends on.
for library in libavif libheif libjxl; do
  grep -qE "(^|, )$library[0-9]" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The private library is part of the package, never a dependency on something else.
grep -q 'lumo' <<<"$depends" && fail "Depends names the package's own library: $depends"
[[ "$(field Recommends)" == *qt6-wayland* ]] || fail "qt6-wayland is not recommended"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
private=$(grep -E '/liblumo_platform\.so$' <<<"$contents" | sed 's|/liblumo_platform\.so$||')
[[ "$private" == ./usr/lib*/lumo ]] || fail "platform library at $private"
for file in ./usr/bin/Lumo64 "$private"/{fontsheet,fontsplit,fontunbox1,fontunbox2}.sph "$private"/lumo-decode \
  "$private"/liblumo_codecs_heavy.so ./usr/share/applications/lumo64.desktop ./usr/share/icons/hicolor/scalable/apps/lumo64.svg \
  ./usr/share/lumo/Lumo64.ini ./usr/share/man/man1/Lumo64.1.gz \
  ./usr/share/metainfo/org.lumoviewer.lumo64.metainfo.xml ./usr/share/doc/lumo/copyright \
  ./usr/share/doc/lumo/changelog.gz; do
  grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done

# Unpacked anywhere, the program finds its library through its RPATH alone.
dpkg-deb -x "$deb" "$work/root"
ldd "$work/root/usr/bin/Lumo64" >"$work/ldd.txt"
grep -q "liblumo_platform.so => $work/root/usr/bin/../${private#./usr/}/liblumo_platform.so" "$work/ldd.txt" ||
  { cat "$work/ldd.txt" >&2; fail "Lumo64 does not find its platform library in the package"; }
ldd "$work/root/${private#./}/lumo-decode" >"$work/ldd-worker.txt"
grep -q "liblumo_platform.so => $work/root/${private#./}/liblumo_platform.so" "$work/ldd-worker.txt" ||
  { cat "$work/ldd-worker.txt" >&2; fail "lumo-decode does not find its platform library in the package"; }
grep -E 'lib(avif|heif|jxl)' "$work/ldd-worker.txt" && fail "lumo-decode links the heavy decoders' libraries itself"
ldd "$work/root/${private#./}/liblumo_codecs_heavy.so" >"$work/ldd-heavy.txt"
grep -q "liblumo_platform.so => $work/root/${private#./}/liblumo_platform.so" "$work/ldd-heavy.txt" ||
  { cat "$work/ldd-heavy.txt" >&2; fail "the heavy decoders' module does not find its platform library in the package"; }

# Every tag lintian shows (errors and warnings) fails the package.
root_flag=()
((EUID != 0)) || root_flag=(--allow-root)
lintian "${root_flag[@]}" "$deb" >"$work/lintian.txt" 2>&1 || true
[[ ! -s "$work/lintian.txt" ]] || { cat "$work/lintian.txt" >&2; fail "lintian has something to say"; }

# The metainfo, with the desktop entry it names, passes without a single remark, and offers the
# media types the entry opens.
appstreamcli validate-tree --no-net --pedantic "$work/root" >"$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt" >&2; fail "appstreamcli rejects the metadata"; }
grep -qE '^[EWIP]:' "$work/appstream.txt" && { cat "$work/appstream.txt" >&2; fail "appstreamcli remarks"; }
metainfo=$work/root/usr/share/metainfo/org.lumoviewer.lumo64.metainfo.xml
entry=$work/root/usr/share/applications/lumo64.desktop
grep -qF '<launchable type="desktop-id">lumo64.desktop</launchable>' "$metainfo" || fail "metainfo launches no lumo64.desktop"
offered=$(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1|p' "$metainfo" | sort)
opened=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d' | sort)
[[ -n "$opened" && "$offered" == "$opened" ]] || fail "media types differ: metainfo $offered, desktop entry $opened"
grep -q '^Exec=/usr/bin/Lumo64 %f$' "$entry" || fail "the entry does not start /usr/bin/Lumo64: $(grep ^Exec "$entry")"

# The manual page renders without a warning and names the package's folders.
page=$work/root/usr/share/man/man1/Lumo64.1.gz
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" >"$work/page.txt" 2>"$work/page-warnings.txt" ||
  fail "man cannot render the page"
[[ ! -s "$work/page-warnings.txt" ]] || { cat "$work/page-warnings.txt" >&2; fail "the manual page has warnings"; }
for text in "${private#.}/" /usr/share/lumo/Lumo64.ini 'DEFAULT KEYS'; do
  grep -qF -- "$text" "$work/page.txt" || fail "the manual page lacks '$text'"
done
# Every binding of the shipped settings is listed, with its command.
bindings=$(sed -n '/^\[KeySetting\]/,/^\[/s/^\([A-Za-z]*\)=[[:space:]]*\(.*[^[:space:]]\)[[:space:]]*$/\1 \2/p' \
  "$work/root/usr/share/lumo/Lumo64.ini")
[[ -n "$bindings" ]] || fail "no [KeySetting] bindings in the shipped settings"
zcat "$page" >"$work/page.1"
while read -r command keys; do
  grep -A1 -xF ".B \"${keys//,/, }\"" "$work/page.1" | grep -qF "\\fB$command\\fP: " ||
    fail "the manual page does not bind $command to $keys"
done <<<"$bindings"
echo "deb test passed"
