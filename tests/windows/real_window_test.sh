#!/usr/bin/env bash
# quellmoor.exe in a real window under wine, on Xvfb with openbox, driven like a player would:
# a click on "Let them rest ...", a highlighted third line refreshed, "close", the two
# refusals that end the program (a too-short savegame, a folder without savegames), a folder
# dropped onto the program, and the window on a screen at 200 %.
# Usage: real_window_test.sh WINE PROGRAM.exe MAKE_DEMO.exe EXPECT_REFRESHED.exe OUTPUT_DIR [ZIP]
# With ZIP the program is not copied: the zip is unpacked into the savegame folder, as a player
# installs it, and only the refresh and "close" are tried.
set -euo pipefail
title="^Quellmoor v${QLM_VERSION:?QLM_VERSION must name the version the title carries}\$"
wine=$1 program=$2 make_demo=$3 expect_refreshed=$4 out=$5 zip=${6:-}

# work, pids, fail, wait_for, the clean-up and the test's own wine prefix
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
on_failure() { show_logs; }

# start_x_session, activate, window_gone, window_geometry and shoot
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
refreshed() { helper "$expect_refreshed" "$1" "$2" >/dev/null; }

start_x_session || fail "Xvfb did not start"
boot_wine

# start FOLDER LOG: starts the program of FOLDER from elsewhere, so its own folder must count.
start() {
    (cd / && exec "$wine" "$1/quellmoor.exe") >"$work/$2" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# Pixels of the client area at the middle of the controls' twips rectangles.
let_them_rest=(92 159) close=(212 159) reload=(160 12) first_line=(60 28)
# Lines of the savegame list in the client area (wine's fonts): the middle of line 0, the step.
first_line_y=34 line_step=18

folder=$work/WIZGOLD
helper "$make_demo" WIZGOLD >/dev/null
if [ -n "$zip" ]; then
    unzip -q "$zip" -d "$folder"
else
    cp "$program" "$folder/quellmoor.exe"
fi
cp "$folder/Keep.Sgm" "$work/keep.before" # the newest demo savegame
cp "$folder/GAME2.SGM" "$work/game2.before"

start "$folder" program.log
window=$(find_window "$title") || fail "the window did not appear"
activate "$window" || fail "the window did not take the focus"
shoot "$window" "windows_real_window_${zip:+zip_}start.png"

click "$window" "${let_them_rest[@]}"
wait_for 20 refreshed keep.before WIZGOLD/Keep.Sgm || fail "Keep.Sgm was not refreshed"
cmp -s "$work/keep.before" "$folder/qlm_backup.bak" || fail "the backup is not Keep.Sgm as it was"
cmp -s "$work/game2.before" "$folder/GAME2.SGM" || fail "GAME2.SGM was changed"
ls -A "$folder" | grep -q '^\.qlm_' && fail "a temporary file was left"

if [ -z "$zip" ]; then
    # After a reload the list shows the savegames newest first; the third line is chosen with
    # the keyboard and refreshed by the button, which takes the focus from the list.
    # The clicks are taken in turn: the one below comes after the reload.
    click "$window" "${reload[@]}"
    third=$(find "$folder" -maxdepth 1 -type f -printf '%T@ %f\n' |
        grep -E '(sgm|SGM|Sgm|dbs|DBS|Dbs)$' | sort -rn | sed -n '3s/^[^ ]* //p')
    [ -n "$third" ] || fail "the demo folder has fewer than three savegames"
    cp "$folder/$third" "$work/third.before"
    click "$window" "${first_line[@]}"
    xdotool key --window "$window" Home Down Down
    # The pointer off the list, whose line under it shows a hover colour of its own.
    xdotool mousemove --window "$window" "${let_them_rest[@]}"
    wait_for 10 shows_highlighted 2 || fail "Home, Down, Down did not highlight the third line"
    click "$window" "${let_them_rest[@]}"
    wait_for 20 refreshed third.before "WIZGOLD/$third" ||
        fail "the highlighted third line, $third, was not refreshed"
    cmp -s "$work/third.before" "$folder/qlm_backup.bak" || fail "the backup is not $third"
    # The list no longer has the focus here: its highlighted line must still show.
    wait_for 10 shows_highlighted 2 || fail "the third line does not show highlighted after the refresh"
    shoot "$window" windows_real_window_third_line.png
fi

click "$window" "${close[@]}"
ends_with 0 '"close"'
[ -n "$zip" ] && {
    echo "real window under wine (from the zip): refresh and close passed"
    exit 0
}

# A savegame too short to hold a party is refused with a message; dismissing it ends the
# program, and the savegame is left as it was.
short=$work/SHORT
mkdir "$short"
cp "$program" "$short/quellmoor.exe"
head -c 3599 "$work/keep.before" >"$short/SHORT.SGM"
cp "$short/SHORT.SGM" "$work/short.before"
start "$short" short.log
window=$(find_window "$title") || fail "the window did not appear for SHORT"
activate "$window" || fail "the window for SHORT did not take the focus"
click "$window" "${let_them_rest[@]}"
message=$(find_window '^Quellmoor$') || fail "no message for the too-short savegame"
activate "$message" || fail "the too-short message did not take the focus"
shoot "$message" windows_real_window_too_short.png
timeout 10 xdotool windowactivate --sync "$message" key Return
ends_with 1 "the too-short message"
cmp -s "$work/short.before" "$short/SHORT.SGM" || fail "the too-short savegame was changed"

# A folder without savegames: the message, and the end once it is dismissed.
empty=$work/EMPTY
mkdir "$empty"
cp "$program" "$empty/quellmoor.exe"
echo notes >"$empty/notes.txt"
start "$empty" empty.log
message=$(find_window '^no savegames there \.\.\.$') || fail "no message for the empty folder"
activate "$message" || fail "the no-savegames message did not take the focus"
shoot "$message" windows_real_window_no_savegames.png
timeout 10 xdotool windowactivate --sync "$message" key Return
ends_with 1 "the no-savegames message"

# A savegame folder dropped onto the program in Explorer: the folder comes as the argument, and
# the program's own folder does not count.
cp "$program" "$work/quellmoor.exe"
touch "$folder/GAME1.SGM" # the newest now, and never refreshed yet
cp "$folder/GAME1.SGM" "$work/game1.before"
dropped=$("$wine" winepath -w "$folder" 2>/dev/null | tr -d '\r')
(cd / && exec "$wine" "$work/quellmoor.exe" "$dropped") >"$work/dropped.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(find_window "$title") || fail "the window did not appear for a dropped folder"
activate "$window" || fail "the window for a dropped folder did not take the focus"
click "$window" "${let_them_rest[@]}"
wait_for 20 refreshed game1.before WIZGOLD/GAME1.SGM ||
    fail "with the folder dropped onto the program, GAME1.SGM was not refreshed"
click "$window" "${close[@]}"
ends_with 0 '"close" with a dropped folder'

# Windows at 200 %: the program declares itself DPI aware, so the layout is drawn twice as
# large and sharp rather than blown up by the system.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f \
    >"$work/reg.log" 2>&1 || fail "cannot set the screen to 200 %"
start "$folder" program2x.log
window=$(find_window "$title") || fail "the window did not appear at 200 %"
window_geometry "$window"
[ "$w" -eq 516 ] && [ "$h" -eq 548 ] || fail "at 200 % the window is ${w}x${h}, not 516x548"
activate "$window" || fail "the window at 200 % did not take the focus"
shoot "$window" windows_real_window_2x.png
click "$window" 424 318 # "close", at twice the scale
ends_with 0 '"close" at 200 %'

echo "real window under wine: refresh, third line, close, both refusals, a dropped folder and 200 % passed"
