#!/usr/bin/env bash
# Black-box smoke test: the built programmer in a real X server (Xvfb) against one simulated chip
# whose flash lives in a file. Clicked with xdotool like a person would: Read, an edited serial
# number, Write, Erase; checked through the log file and the chip's flash file only.
# Usage: program_smoke_test.sh <programmer>. Every wait is for a line of the log or for a window,
# each with a deadline; none is a fixed pause.
set -euo pipefail

program=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/vx-smoke.XXXXXX")
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$log" ] && { echo "--- log file ---" >&2; tr -d '\r' <"$log" >&2; }
  [ -f "$work/stdout" ] && { echo "--- the programmer's output, last lines ---" >&2; tail -40 "$work/stdout" >&2; }
  exit 1
}

log="$work/VexorChipConfigurationProg.log"
flash="$work/chip0.flash"
cat >"$work/scenario.json" <<'EOF'
{ "devices": [ { "flash_file": "chip0.flash" } ] }
EOF

# Waits until `test_command` succeeds, at most `seconds`.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
# How many records of the log file hold exactly this text (trace lines) or end with it (user lines).
count() { tr -d '\r' <"$log" 2>/dev/null | grep -c -x -e "$1" -e "\[.*\]\[[0-9]*\] $1" || true; }
count_at_least() { [ "$(count "$1")" -ge "$2" ]; }

# The X server, on a display number it picks itself. -noreset: by default the server resets when
# its last client leaves, and each xdotool poll below is such a client; a reset drops a connection
# that is still in its handshake, so a programmer starting at that moment could not connect.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_for 20 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(tr -d '\n' <"$work/display")"

mkdir -p -m 700 "$work/runtime"
(cd "$work" && exec env XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb VEXOR_SIMULATION="$work/scenario.json" \
  "$program" >"$work/stdout" 2>&1) &
program_pid=$!

window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Vexor Chip Configuration Programmer$' 2>/dev/null | head -1); [ -n "$window" ]; }
wait_for 60 find_window || fail "the dialog did not appear"
wait_for 20 count_at_least "Vexor Chip Configuration Programmer" 1 || fail "no banner in the log file"

# Controls are placed by one linear scale from the template's 639 x 345 dialog units to the
# window's client area (no window manager: the window is the client area).
eval "$(xdotool getwindowgeometry --shell "$window")"
point() {  # dialog units x y -> "px py" in the window
  awk -v x="$1" -v y="$2" -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN { printf "%d %d", x * w / 639, y * h / 345 }'
}
click_at() { xdotool mousemove --window "$window" $(point "$1" "$2") click 1; }
# Template rectangles (x, y, cx, cy): Write 482,311,67,14; Read 551,311,67,14; Erase 411,311,69,14;
# serial number 66,111,81,14. Each click goes to the centre.
click_write() { click_at 515.5 318; }
click_read() { click_at 584.5 318; }
click_erase() { click_at 445.5 318; }

# Clicks an operation button until its first line shows: the buttons come back a moment after an
# operation's last line, and a click on a disabled button does nothing.
operate() {
  local click=$1 line=$2 before
  before=$(count "$line")
  for _ in $(seq 1 20); do
    "$click"
    if wait_for 3 count_at_least "$line" $((before + 1)); then return 0; fi
  done
  fail "clicking for \"$line\" did not start the operation"
}

# Read: the factory record fills the form.
operate click_read "RecvData"
wait_for 30 count_at_least "SaveDataToUI" 1 || fail "the read did not reach the form"
[ "$(count "READ CONFIGURATION")" -eq 1 ] || fail "one successful read attempt expected"
[ ! -e "$flash" ] || fail "nothing is stored before the write"

# A new serial number, typed into its field.
click_at 106.5 118
xdotool key ctrl+a
xdotool type "E2E42"

# Write: the record reaches the flash file as the log's hex dump shows it.
operate click_write "SaveDataFromUI"
wait_for 30 count_at_least $'\tWriteConfigureSettings SUCCESSFUL!' 1 || fail "the write did not succeed"
[ "$(count $'\tSerial Number            : E2E42')" -eq 1 ] || fail "the typed serial number is not in the field dump"
wait_for 10 test -s "$flash" || fail "no flash file after the write"
dump=$(tr -d '\r' <"$log" | grep -A10 -e '] WRITE CONFIGURATION$' | tail -10 | sed -e 's/^\[[^]]*\]\[[0-9]*\] [0-9A-F]\{4\}://' | tr -d ' \n')
stored=$(od -An -v -tx1 "$flash" | tr -d ' \n' | tr 'a-f' 'A-F')
[ "${#stored}" -eq 304 ] || fail "the flash file holds ${#stored} hex digits, not 152 bytes"
[ "$stored" = "$dump" ] || fail "flash file $stored differs from the hex dump $dump"
case "$stored" in *$(printf '%s' "E2E42" | od -An -v -tx1 | tr -d ' \n' | tr 'a-f' 'A-F' | sed 's/../&00/g')*) ;;
  *) fail "the serial number E2E42 is not in the stored record" ;; esac

# Erase: the flash file goes, and the read that follows shows the factory serial number again.
operate click_erase "SendData"
wait_for 30 count_at_least "SaveDataToUI" 2 || fail "no read after the erase"
[ ! -e "$flash" ] || fail "the flash file is still there after the erase"
[ "$(count $'\tWriteConfigureSettings SUCCESSFUL!')" -eq 2 ] || fail "the erase did not succeed"
[ "$(count $'\tSerial Number            : 000000000001')" -ge 2 ] || fail "the factory serial number was not read back"
[ "$(count "ERROR. Read operation failed!")" -eq 0 ] || fail "a read attempt failed"

# Esc ends the programmer.
xdotool key Escape
wait_for 30 bash -c "! kill -0 $program_pid 2>/dev/null" || fail "the programmer did not end on Esc"
wait "$program_pid" || fail "the programmer ended with status $?"
program_pid=""
echo "smoke test passed"
