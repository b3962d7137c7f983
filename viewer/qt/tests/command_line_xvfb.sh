#!/usr/bin/env bash
# The command line as a shell passes it: relative paths from various folders, folders, options,
# names starting with "-", spaces and non-ASCII names, and a second instance started elsewhere.
# Usage: command_line_xvfb.sh BIN_DIR
set -euo pipefail
bin=$1
source "$(dirname "$0")/scratch_program.sh"
trap end_scratch_program EXIT
make_scratch_program "$bin" 64x48
ini() { # IsSingle value
  cat >"$work/bin/Lumo64.ini" <<INI
[SystemSetting]
IsSingle=$1
English=ON
[ViewSetting]
WindowLeft=0
WindowTop=0
WindowWidth=320
WindowHeight=240
INI
}
ini OFF
lumo=$work/bin/Lumo64
mkdir -p "$work/elsewhere/deeper" "$work/docs" "$work/dir with spaces" "$work/second"
convert -size 8x8 xc:red "$work/pics/-n.png"
convert -size 8x8 xc:red "$work/dir with spaces/Ünï cödé.png"
convert -size 8x8 xc:red "$work/second/x.png"
echo "no picture" >"$work/docs/notes.txt"

stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Questions are answered on standard output, with no display needed, and end with 0.
out=$(env -u DISPLAY "$lumo" --help)
grep -q '^Usage: Lumo64 \[OPTION\]\.\.\. \[FILE | FOLDER\]' <<<"$out" || { echo "--help: $out" >&2; exit 1; }
out=$(env -u DISPLAY "$lumo" --version)
[[ "$out" =~ ^Lumo64\ [0-9]+\.[0-9]+ ]] || { echo "--version: $out" >&2; exit 1; }
# An unknown option is an error on standard error, not a file that cannot be found.
set +e
err=$("$lumo" -bogus 2>&1 >/dev/null)
rc=$?
set -e
[[ $rc -eq 2 && "$err" == *"unknown option '-bogus'"* ]] || { echo "-bogus: rc=$rc '$err'" >&2; exit 1; }

# Folder the shell is in | arguments | the title that must show.
cases=(
  "$work|pics/b.png|\\(3/4\\)b\\.png"
  "$work/pics|./c.png|\\(4/4\\)c\\.png"
  "$work/elsewhere|../pics/a.png|\\(2/4\\)a\\.png"
  "$work/elsewhere/deeper|../../pics/|\\(1/4\\)-n\\.png"
  "$work|pics|\\(1/4\\)-n\\.png"
  "$work/pics|.|\\(1/4\\)-n\\.png"
  "$work/docs|.|\\(1/1\\)notes\\.txt"
  "$work/pics|--	-n.png|\\(1/4\\)-n\\.png"
  "$work/pics|./-n.png|\\(1/4\\)-n\\.png"
  "$work|dir with spaces/Ünï cödé.png|\\(1/1\\)Ünï cödé\\.png"
)
for c in "${cases[@]}"; do
  IFS='|' read -r folder arguments title <<<"$c"
  IFS=$'\t' read -r -a args <<<"$arguments"
  (cd "$folder" && exec "$lumo" "${args[@]}") >"$work/log" 2>&1 &
  pid=$!
  wait_title "$title" 60 || { echo "case: cd $folder; Lumo64 ${args[*]}" >&2; cat "$work/log" >&2; exit 1; }
  stop
done

# A second instance started in another folder with a relative path hands over the absolute one.
ini ON
(cd "$work/pics" && exec "$lumo" a.png) >"$work/log" 2>&1 &
pid=$!
wait_title '\(2/4\)a\.png' 60 || { cat "$work/log" >&2; exit 1; }
(cd "$work/second" && timeout 60 "$lumo" x.png)
wait_title '\(1/1\)x\.png' 20
kill -0 "$pid" || { echo "the first instance ended" >&2; exit 1; }
stop
echo "command line test passed"
