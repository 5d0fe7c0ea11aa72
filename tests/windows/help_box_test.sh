#!/usr/bin/env bash
# /? where no console shows it (a shortcut, the Run box), under wine on a 1920x1080 screen at
# 200 %: the help comes in a message box shaped for a box, which fits the screen with its OK
# button, and Return on it ends the program with status 0.
# Usage: help_box_test.sh WINE PROGRAM.exe OUTPUT_DIR
set -euo pipefail
wine=$1 program=$2 out=$3

. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
fail() { echo "FAILED: $*" >&2; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
boot_wine
"$wineserver" -w
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f \
    >"$work/reg.log" 2>&1 || fail "cannot set the screen to 200 %"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
x_screen=1920x1080x24
start_x_session || fail "Xvfb did not start"

cp "$program" "$work/quellmoor.exe"
(cd "$work" && exec "$wine" start /wait quellmoor.exe '/?') >"$work/start.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
message=$(find_window '^Quellmoor$') || fail "/? without a console showed no message"
sleep 0.5
shoot "$message" windows_help_box_2x.png
window_geometry "$message"
# The client area and the frame around it (openbox's title bar above, a few pixels each side).
((x >= 4 && y >= 26 && x + w + 4 <= 1920 && y + h + 4 <= 1080)) ||
    fail "at 200 % the help box (${w}x${h} at ${x},${y}) runs off the 1920x1080 screen"
activate "$message" || true
xdotool key Return
ends_with 0 "Return on the help box"
echo "help box at 200 %: ${w}x${h} at ${x},${y} on 1920x1080, dismissed by Return"
