#!/usr/bin/env bash
# The built program, copied into a fresh savegame folder, in a real X window under openbox:
# a click on "Let them rest ...", returns to the window after another program had the focus (by
# the title bar: the list is rescanned; by a click on a line: that line counts), and "close". Usage:
#   real_window_test.sh PROGRAM MAKE_DEMO EXPECT_REFRESHED OUTPUT_DIR [MODE [DESKTOP_ENTRY]]
# How the player starts it (MODE):
#   copy      the program copied into the savegame folder, started by its path from elsewhere
#   link      a symbolic link to it in the savegame folder, as an installed program is used
#   typed     its bare name typed in a terminal whose current folder is the savegame folder
#   folder    "quellmoor FOLDER" typed in another folder
#   open-with a file manager's "Open With" on the folder, through the desktop entry (gio launch)
# In the last three the program is found on the search path and the folder holds none of it.
# The version the title must carry comes from the build, as QLM_VERSION in the environment.
set -euo pipefail
program=$1 make_demo=$2 expect_refreshed=$3 out=$4 mode=${5:-copy} desktop_entry=${6:-}
title="^Quellmoor v${QLM_VERSION:?QLM_VERSION must name the version the title carries}\$"
title=${title//./\\.}

# work, pids, fail, wait_for and the clean-up
. "$(dirname "${BASH_SOURCE[0]}")/../support/session.sh"
# start_x_session, activate, window_geometry, shoot, highlighted_line, click_title_bar
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"

folder="$work/WIZ GOLD"   # a space, as in many real game folders
"$make_demo" "$folder" >/dev/null
search_path=$PATH
case $mode in
    link) ln -s "$(realpath "$program")" "$folder/quellmoor" ;;
    copy) cp "$program" "$folder/quellmoor" ;;
    typed | folder | open-with)
        # An installed program is already found on the search path; a built one is put there.
        if [ "$(command -v quellmoor || true)" != "$program" ]; then
            mkdir "$work/bin"
            ln -s "$(realpath "$program")" "$work/bin/quellmoor"
            search_path=$work/bin:$PATH
        fi
        ;;
    *) fail "unknown mode $mode" ;;
esac
[ "$mode" != open-with ] || [ -f "$desktop_entry" ] || fail "open-with needs the desktop entry"
cp "$folder/Keep.Sgm" "$work/keep.before"   # the newest demo savegame

start_x_session || fail "Xvfb did not start"

# Starts the program the way MODE says, in the background; sets program_pid. Extra
# environment settings may be given as arguments.
start_program() {
    case $mode in
        copy | link) (cd / && exec env "$@" "$folder/quellmoor") ;;
        typed) (cd "$folder" && PATH=$search_path exec env "$@" quellmoor) ;;
        folder) (cd / && PATH=$search_path exec env "$@" quellmoor "$folder") ;;
        open-with) (cd / && PATH=$search_path exec env "$@" gio launch "$desktop_entry" "$folder") ;;
    esac >>"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}
# The window's process: gio only starts the program and ends, so ask the window for its pid.
window_pid() {
    if [ "$mode" = open-with ]; then
        program_pid=$(xdotool getwindowpid "$window") || fail "the window has no process id"
        pids+=("$program_pid")
    fi
}

start_program
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n1) ||
    fail "the window did not appear: $(cat "$work/program.log")"
window_pid
activate "$window" || fail "the window did not take the focus"

shoot "$window" "real_window_${mode}_start.png"

# "Let them rest ..." at the middle of its twips rectangle, in pixels of the client area.
xdotool mousemove --window "$window" 92 159 click 1
wait_for 10 "$expect_refreshed" "$work/keep.before" "$folder/Keep.Sgm" ||
    fail "Keep.Sgm was not refreshed"
cmp -s "$work/keep.before" "$folder/qlm_backup.bak" || fail "the backup is not Keep.Sgm as it was"
"$expect_refreshed" "$work/keep.before" "$folder/GAME2.SGM" && fail "GAME2.SGM was changed"
ls -A "$folder" | grep -q '^\.qlm_' && fail "a temporary file was left"

# Lines of the savegame list, in pixels of the client area: the middle of line 0, and the step.
first_line_y=28 line_step=21
click_line() { xdotool mousemove --window "$window" 60 $((first_line_y + line_step * $1)) click 1; }
xmessage -name other "another program" >/dev/null 2>&1 &
pids+=($!)
other=$(timeout 10 xdotool search --sync --onlyvisible --classname '^other$' | head -n1) ||
    fail "the other window did not appear"
# Waits until openbox has given the focus to the window; the activation comes with it.
focus_is() { [ "$(xdotool getwindowfocus)" = "$1" ]; }
# The player goes to the other program for a while: Qt takes a focus loss shorter than 0.4 s
# for none, and a player is away longer than that.
go_away() {
    timeout 10 xdotool windowactivate --sync "$other"
    sleep 1 # away, not a wait
}

# The player highlights the third line and goes to another program, where the game writes a new
# savegame; coming back by the title bar rescans: the new savegame is at the top, highlighted,
# and is what "Let them rest ..." refreshes.
click_line 2
wait_for 5 shows_highlighted 2 || fail "the third line does not show highlighted"
go_away
cp "$folder/GAME1.SGM" "$folder/NEW.SGM"
touch -d "@$(($(date +%s) + 120))" "$folder/NEW.SGM"   # newer than the savegame just refreshed
cp "$folder/NEW.SGM" "$work/new.before"
touch -d "@$(($(date +%s) + 60))" "$folder/GAME2.SGM"   # and GAME2.SGM, not refreshed yet
click_title_bar "$window"
wait_for 5 focus_is "$window" || fail "the title bar did not bring the window back"
wait_for 5 shows_highlighted 0 || fail "coming back by the title bar did not reload the list"
shoot "$window" "real_window_${mode}_title_bar_return.png"
# A press sooner than the double-click time after the list moved would act on what was shown.
sleep 0.5
xdotool mousemove --window "$window" 92 159 click 1
wait_for 10 "$expect_refreshed" "$work/new.before" "$folder/NEW.SGM" ||
    fail "after the return by the title bar, NEW.SGM was not the savegame refreshed"

# The player highlights the third line, goes to another program and comes back by clicking the
# second line: that click is what counts, the list is rescanned with that savegame kept chosen
# by its name, and "Let them rest ..." refreshes the second savegame (GAME2.SGM), not the newest.
cp "$folder/GAME2.SGM" "$work/game2.before"
cp "$folder/NEW.SGM" "$work/new.after"
click_line 2
wait_for 5 shows_highlighted 2 || fail "the third line does not show highlighted"
go_away
touch -d "@$(($(date +%s) + 240))" "$folder/NEW.SGM"   # the game saved again meanwhile
click_line 1
wait_for 5 focus_is "$window" || fail "the click on the second line did not bring the window back"
wait_for 5 shows_highlighted 1 || fail "the clicked second line does not show highlighted"
# Had the rescan not kept the savegame clicked, the highlight would be at the top by now.
sleep 1
shows_highlighted 1 || fail "the rescan did not keep the line clicked to come back"
shoot "$window" "real_window_${mode}_click_return.png"
xdotool mousemove --window "$window" 92 159 click 1
wait_for 10 "$expect_refreshed" "$work/game2.before" "$folder/GAME2.SGM" ||
    fail "a click on the second line that brought the window back did not refresh GAME2.SGM"
cmp -s "$work/new.after" "$folder/NEW.SGM" || fail "the newest savegame was refreshed instead"
shoot "$window" "real_window_${mode}_done.png"

# "close" ends the program at once with status 0.
xdotool mousemove --window "$window" 212 159 click 1
wait_for 10 bash -c "! kill -0 $program_pid" || fail "close did not end the program"
if [ "$mode" != open-with ]; then   # not our child then, so its status cannot be had
    status=0
    wait "$program_pid" || status=$?
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
fi
# The same window at twice the scale, for a look at how it renders on a high-density screen.
start_program QT_SCALE_FACTOR=2
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n1) ||
    fail "the window did not appear at 2x"
window_pid
window_geometry "$window"
[ "$w" -eq 516 ] && [ "$h" -eq 548 ] || fail "at 2x the window is ${w}x${h}, not 516x548"
activate "$window" || fail "the window at 2x did not take the focus"
shoot "$window" "real_window_${mode}_2x.png"
xdotool mousemove --window "$window" 424 318 click 1
wait_for 10 bash -c "! kill -0 $program_pid" || fail "close did not end the program at 2x"

echo "real window ($mode): refresh, activation reload, close and the 2x window passed"
