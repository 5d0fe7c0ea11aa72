#!/usr/bin/env bash
# quellmoor.exe under wine, in a real window on Xvfb with openbox, started the ways a Windows
# player starts it: a savegame dropped onto the program (its folder opens with it chosen, and
# Return on the focused "Let them rest ..." refreshes it), /? answered with the help, a folder
# that is not there and a file that is no savegame refused with a message and status 1, the
# bare name typed in cmd (the current folder counts), and the returns to the window from
# another program (by the title bar: the list is rescanned; by a click on a line: that line).
# Usage: start_up_test.sh WINE PROGRAM.exe MAKE_DEMO.exe EXPECT_REFRESHED.exe OUTPUT_DIR
set -euo pipefail
title="^Quellmoor v${QLM_VERSION:?QLM_VERSION must name the version the title carries}\$"
wine=$1 program=$2 make_demo=$3 expect_refreshed=$4 out=$5

# work, pids, fail, wait_for, the clean-up and the test's own wine prefix
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"

# start_x_session, activate, shoot, pixel_colour, highlighted_line, click_title_bar
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
refreshed() { helper "$expect_refreshed" "$1" "$2" >/dev/null; }
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

start_x_session || fail "Xvfb did not start"
boot_wine

mkdir "$work/bin"
cp "$program" "$work/bin/quellmoor.exe"
helper "$make_demo" WIZGOLD >/dev/null
folder=$work/WIZGOLD
# start ARGUMENT...: the program of bin, started from elsewhere; sets program_pid.
start() {
    (cd / && exec "$wine" "$work/bin/quellmoor.exe" "$@") >>"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}
# Lines of the savegame list in the client area (wine's fonts): the middle of line 0, the step.
first_line_y=34 line_step=18
click_line() { xdotool mousemove --window "$window" 60 $((first_line_y + line_step * $1)) click 1; }
let_them_rest=(92 159) close=(212 159)

# /? answers with the help, as --help does, and opens no window.
helper "$work/bin/quellmoor.exe" '/?' >"$work/help.out" 2>&1 || fail "/? ended with status $?"
grep -q '^Usage: quellmoor \[FOLDER | SAVEGAME\]' "$work/help.out" ||
    fail "/? did not print the help: $(cat "$work/help.out")"

# A savegame dropped onto the program: its folder, with it highlighted (GAME2.SGM, the second
# line), and Return on "Let them rest ..." refreshes it.
cp "$folder/GAME2.SGM" "$work/game2.before"
cp "$folder/Keep.Sgm" "$work/keep.before"
start "$(windows_path "$folder/GAME2.SGM")"
window=$(find_window "$title") || fail "the window did not appear for a savegame"
activate "$window" || fail "the window for a savegame did not take the focus"
wait_for 10 shows_highlighted 1 || fail "the savegame dropped, GAME2.SGM, does not show highlighted"
shoot "$window" windows_start_up_savegame_dropped.png
click_line 1
xdotool key --window "$window" shift+Tab Return
wait_for 20 refreshed game2.before WIZGOLD/GAME2.SGM ||
    fail "Return on \"Let them rest ...\" did not refresh the savegame dropped"
cmp -s "$work/keep.before" "$folder/Keep.Sgm" || fail "the newest savegame was changed"
touch -d '2026-12-20 09:30' "$folder/GAME2.SGM"   # its old place in the list, below Keep.Sgm

# Returns from another program. The player highlights the third line and goes away, where the
# game saves; back by the title bar, the new savegame is at the top and is refreshed.
cp "$folder/GAME1.SGM" "$folder/NEW.SGM"
xmessage -name other "another program" >/dev/null 2>&1 &
pids+=($!)
other=$(timeout 10 xdotool search --sync --onlyvisible --classname '^other$' | head -n1) ||
    fail "the other window did not appear"
# Away for a while: Qt takes a focus loss shorter than 0.4 s for none, a player is away longer.
go_away() {
    timeout 10 xdotool windowactivate --sync "$other"
    sleep 1
}
focus_is() { [ "$(xdotool getwindowfocus)" = "$1" ]; }
# The other program's window took the focus as it opened: back first, and the line clicked once
# the return's rescan has been seen (a click sooner acts on the list shown before it).
xdotool windowactivate --sync "$window"
sleep 0.6
click_line 2
wait_for 5 shows_highlighted 2 || fail "the third line does not show highlighted"
go_away
touch -d "@$(($(date +%s) + 120))" "$folder/NEW.SGM"
cp "$folder/NEW.SGM" "$work/new.before"
click_title_bar "$window"
wait_for 5 shows_highlighted 0 || fail "coming back by the title bar did not reload the list"
sleep 0.6   # looked at: later presses act on the list as it is now
click_line 0
xdotool mousemove --window "$window" "${let_them_rest[@]}" click 1
wait_for 20 refreshed new.before WIZGOLD/NEW.SGM || fail "NEW.SGM was not refreshed"
# Back by a click on the second line (Keep.Sgm, never refreshed): that line is refreshed.
click_line 2
wait_for 5 shows_highlighted 2 || fail "the third line does not show highlighted"
go_away
touch -d "@$(($(date +%s) + 240))" "$folder/NEW.SGM"
cp "$folder/NEW.SGM" "$work/new.after"
click_line 1
wait_for 5 focus_is "$window" || fail "the click on the second line did not bring the window back"
# Had the click not cancelled it, the reload would have moved the highlight to the top by now.
sleep 1
shows_highlighted 1 || fail "the list was reloaded after the click that brought the window back"
shoot "$window" windows_start_up_click_return.png
xdotool mousemove --window "$window" "${let_them_rest[@]}" click 1
wait_for 20 refreshed keep.before WIZGOLD/Keep.Sgm ||
    fail "a click on the second line that brought the window back did not refresh Keep.Sgm"
cmp -s "$work/new.after" "$folder/NEW.SGM" || fail "the newest savegame was refreshed instead"
xdotool mousemove --window "$window" "${close[@]}" click 1
ends_with 0 '"close"'

# Refused: a folder that is not there, a file that is no savegame.
echo notes >"$folder/notes.txt"
for given in "$work/WIZGLD" "$folder/notes.txt"; do
    start "$(windows_path "$given")"
    message=$(find_window '^Quellmoor$') || fail "no message for $given"
    activate "$message" || fail "the message for $given did not take the focus"
    shoot "$message" "windows_start_up_refused_$(basename "$given").png"
    timeout 10 xdotool windowactivate --sync "$message" key Return
    ends_with 1 "the message for $given"
done

# The bare name typed in cmd, with the program on the search path and not in the folder: the
# current folder counts (its only savegame is refreshed).
mkdir "$work/TYPED"
cp "$work/game2.before" "$work/TYPED/ONLY.SGM"
(cd / && exec "$wine" cmd /c "set PATH=$(windows_path "$work/bin");%PATH% && cd /d $(windows_path "$work/TYPED") && quellmoor") \
    >>"$work/program.log" 2>&1 &
pids+=($!)
window=$(find_window "$title") || fail "the window did not appear for the typed name"
activate "$window" || fail "the window for the typed name did not take the focus"
xdotool mousemove --window "$window" "${let_them_rest[@]}" click 1
wait_for 20 refreshed game2.before TYPED/ONLY.SGM ||
    fail "with its name typed in cmd, the program did not work on the current folder"
xdotool mousemove --window "$window" "${close[@]}" click 1

echo "start-up under wine: a dropped savegame, /?, two refusals, the name typed in cmd and both"
echo "returns to the window passed"
