#!/bin/sh
# Runs a test program on Qt's X11 platform in an X server of its own (Xvfb, on a display number
# the server picks), with a private runtime folder and Qt's plain X11 key bindings (no desktop's
# theme), and ends the server afterwards. The server names its display on a pipe once it takes
# connections; a server that ends before that leaves the pipe empty.
set -eu
work=$(mktemp -d "${TMPDIR:-/tmp}/vx-xvfb.XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkfifo "$work/display"
mkdir -m 700 "$work/runtime"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
server=$!
read -r display <"$work/display" || true
if [ -z "${display:-}" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
status=0
env -u XDG_CURRENT_DESKTOP -u QT_QPA_PLATFORMTHEME DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
  XDG_RUNTIME_DIR="$work/runtime" "$@" || status=$?
exit "$status"
