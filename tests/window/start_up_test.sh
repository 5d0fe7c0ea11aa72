#!/usr/bin/env bash
# What the program is given when it starts, in a real X window under openbox: a savegame given
# (as a file manager or Explorer passes a file dropped onto the program) opens its folder with
# that savegame chosen, and Return on the focused "Let them rest ..." refreshes it; what cannot
# be worked on (a folder that is not there, one that cannot be read, a file that is no savegame,
# a device, a name too long, a folder without savegames) is refused in a message, and the
# program ends with status 1 once the message is dismissed. Screenshots of each message land in
# OUTPUT_DIR; the words are checked by the window tests.
# Usage: start_up_test.sh PROGRAM MAKE_DEMO EXPECT_REFRESHED OUTPUT_DIR
set -euo pipefail
program=$1 make_demo=$2 expect_refreshed=$3 out=$4
title="^Quellmoor v${QLM_VERSION:?QLM_VERSION must name the version the title carries}\$"
title=${title//./\\.}

# work, pids, fail, wait_for and the clean-up
. "$(dirname "${BASH_SOURCE[0]}")/../support/session.sh"
chmod 755 "$work"   # an ordinary user below must reach the folders in it
# start_x_session, activate, shoot, pixel_colour, highlighted_line, click_title_bar
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"

folder="$work/WIZ GOLD"
"$make_demo" "$folder" >/dev/null
start_x_session || fail "Xvfb did not start"

# start [RUNNER...] -- ARGUMENT: the program started from / with one argument; sets program_pid.
start() {
    local runner=()
    while [ "$1" != -- ]; do runner+=("$1"); shift; done
    shift
    (cd / && exec "${runner[@]}" "$program" "$@") >>"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}
find_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n1; }
ends_with() {
    wait_for 10 bash -c "! kill -0 $program_pid" || fail "$2: the program did not end"
    local status=0
    wait "$program_pid" || status=$?
    [ "$status" -eq "$1" ] || fail "$2: the program ended with status $status, not $1"
}
# refused NAME CAPTION [RUNNER...] -- ARGUMENT: a message with that caption, and status 1 once
# it is dismissed with Return.
refused() {
    local name=$1 caption=$2
    shift 2
    start "$@"
    local message
    message=$(find_window "$caption") || fail "$name: no message ($(cat "$work/program.log"))"
    activate "$message" || fail "$name: the message did not take the focus"
    shoot "$message" "start_up_$name.png"
    timeout 10 xdotool windowactivate --sync "$message" key Return
    ends_with 1 "$name"
}

# A savegame given: its folder, with it highlighted (the second line, GAME2.SGM; the newest
# is Keep.Sgm), and the savegame "Let them rest ..." refreshes.
cp "$folder/GAME2.SGM" "$work/game2.before"
cp "$folder/Keep.Sgm" "$work/keep.before"
start -- "$folder/GAME2.SGM"
window=$(find_window "$title") || fail "the window did not appear for a savegame given"
activate "$window" || fail "the window for a savegame given did not take the focus"
# The list's light grey at the right of the second line is no highlight.
[ "$(pixel_colour "$window" 200 49)" != "#C0C0C0" ] || fail "the savegame given, GAME2.SGM, does not show highlighted"
shoot "$window" start_up_savegame_given.png
# From the keyboard: Tab to "Let them rest ..." (Shift+Tab from the list), then Return.
xdotool mousemove --window "$window" 60 49 click 1
xdotool key --window "$window" shift+Tab Return
wait_for 10 "$expect_refreshed" "$work/game2.before" "$folder/GAME2.SGM" ||
    fail "Return on \"Let them rest ...\" did not refresh the savegame given"
cmp -s "$work/keep.before" "$folder/Keep.Sgm" || fail "the newest savegame was changed"
cmp -s "$work/game2.before" "$folder/qlm_backup.bak" || fail "the backup is not GAME2.SGM"
xdotool mousemove --window "$window" 212 159 click 1
ends_with 0 '"close" after a savegame given'

# What cannot be worked on.
echo notes >"$folder/notes.txt"
mkdir "$work/EMPTY" "$work/LOCKED"
echo notes >"$work/EMPTY/notes.txt"
refused missing_folder '^Quellmoor$' -- "$work/WIZGLD"
refused no_savegame_file '^Quellmoor$' -- "$folder/notes.txt"
# Named like a savegame in a case the game never writes: the list would not show it.
cp "$folder/GAME1.SGM" "$folder/x.sGm"
refused other_case_name '^Quellmoor$' -- "$folder/x.sGm"
refused device '^Quellmoor$' -- /dev/null
refused name_too_long '^Quellmoor$' -- "$work/$(printf 'x%.0s' {1..300})"
refused no_savegames '^no savegames there \.\.\.$' -- "$work/EMPTY"
# A folder its user may not read: as root, the test drops to an ordinary user, whom the
# permission stops (root it would not).
cp "$folder/GAME1.SGM" "$work/LOCKED/"
chmod 000 "$work/LOCKED"
if [ "$(id -u)" -eq 0 ]; then
    if command -v setpriv >/dev/null; then
        # A runtime folder of the user's own in $work: Qt would make one in the temporary
        # folder and leave it there.
        install -d -m 700 -o 65534 -g 65534 "$work/runtime-65534"
        refused unreadable_folder '^Quellmoor$' setpriv --reuid=65534 --regid=65534 \
            --clear-groups env XDG_RUNTIME_DIR="$work/runtime-65534" -- "$work/LOCKED"
    else
        echo "setpriv missing: the unreadable folder is left out"
    fi
else
    refused unreadable_folder '^Quellmoor$' -- "$work/LOCKED"
fi
chmod 755 "$work/LOCKED"

echo "start-up: a savegame given is chosen and refreshed by Return; seven paths that cannot be"
echo "used are refused, each ending with status 1"
