# Sourced by the tests that run the real program under Xvfb. make_scratch_program BIN_DIR SIZE
# makes $work: a program folder bin/ with Lumo64 and its platform library (the caller writes
# bin/Lumo64.ini), pictures pics/a.png, b.png and c.png of SIZE (WxH), and a private run/ folder
# as XDG_RUNTIME_DIR, with the XDG data and configuration folders pointing into it (nothing there);
# Qt is left to find the X server.
make_scratch_program() {
  work=$(mktemp -d /tmp/lumo-xvfb-XXXXXX)
  mkdir -p "$work/bin" "$work/pics" "$work/run"
  chmod 700 "$work/run"
  cp "$1/Lumo64" "$1/liblumo_platform.so" "$work/bin/"
  local n
  for n in a b c; do
    convert -size "$2" xc:'#3060c0' "$work/pics/$n.png"
  done
  export XDG_RUNTIME_DIR=$work/run
  # The user's own plug-ins and fontsheet.ini stay out of the run.
  export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
  unset QT_QPA_PLATFORM
}
