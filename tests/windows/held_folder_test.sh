#!/usr/bin/env bash
# quellmoor.exe in a real window under wine while another program (hold_folder.exe, as a
# stopped refresh or restore) holds the savegame folder's lock: after a press of "Let them
# rest ..." the window is drawn and answers while the refresh waits (the width toggle widens
# it; Windows would mark a window that does not "Not Responding"), and closing it ends the wait
# at once with nothing written.
# Usage: held_folder_test.sh WINE PROGRAM.exe MAKE_DEMO.exe HOLD_FOLDER.exe OUTPUT_DIR
set -euo pipefail
title="^Quellmoor v${QLM_VERSION:?QLM_VERSION must name the version the title carries}\$"
wine=$1 program=$2 make_demo=$3 hold_folder=$4 out=$5

. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
# The holder lets go of the folder before it is ended.
before_cleanup() { touch "$work/release"; }
on_failure() { show_logs; }

. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"

start_x_session || fail "Xvfb did not start"
boot_wine

folder=$work/WIZGOLD
helper "$make_demo" WIZGOLD >/dev/null
cp "$program" "$folder/quellmoor.exe"
cp "$folder/Keep.Sgm" "$work/keep.before" # the newest demo savegame, refreshed by default

(cd "$work" && exec "$wine" "$hold_folder" WIZGOLD release) >"$work/hold.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q held "$work/hold.log" || fail "hold_folder did not take the folder's lock"

(cd / && exec "$wine" "$folder/quellmoor.exe") >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(find_window "$title") || fail "the window did not appear"
activate "$window" || fail "the window did not take the focus"
window_geometry "$window"
narrow=$w
xdotool mousemove --window "$window" 92 159 click 1 # "Let them rest ..."
sleep 1
xdotool mousemove --window "$window" 225 12 click 1 # "bigger"
widened() { window_geometry "$window"; [ "$w" -gt "$narrow" ]; }
wait_for 5 widened || fail "the window did not answer the width toggle while the refresh waited"
sleep 0.3
shoot "$window" windows_held_folder_waiting.png
kill -0 "$program_pid" 2>/dev/null || fail "the program ended while it waited"
# A wait that ran out would show its refusal and keep the program running: the end itself is
# the proof that closing ended the wait. The deadline is for a loaded machine.
activate "$window" || true
xdotool key alt+F4
wait_for 20 bash -c "! kill -0 $program_pid" || fail "closing the window did not end the wait"
cmp -s "$work/keep.before" "$folder/Keep.Sgm" || fail "Keep.Sgm was changed"
[ ! -e "$folder/qlm_backup.bak" ] || fail "a backup was written"

echo "held folder under wine: the window answered while it waited, and closing it ended the wait"
