#!/usr/bin/env bash
# What the player meant, in a real X window under openbox: the first key at start presses the
# button; a double-click on "Let them rest ..." is one press, but a press after a click on
# another line is its own; a held Return or keypad Enter presses once (40 holds of each, at a
# fast auto-repeat); every return rescans at once: by Alt+Tab (also after a wheel turn over the
# window while away), by the title bar, by a click on the button; a key or click sooner than
# the double-click time after it acts on what was shown, later ones on the new list; our own
# refresh is no change of the folder; two refusal boxes in a row close with Return; and with
# focus following the mouse, a click aimed before the list moved acts on what was shown. Every
# file is compared byte for byte after each, with what the screenshot taken before the return
# or press showed.
# With --wine, PROGRAM and the helpers are Windows programs, run under wine.
# Usage: activation_test.sh [--wine WINE] PROGRAM MAKE_DEMO EXPECT_REFRESHED OUTPUT_DIR [HOLDS]
set -euo pipefail
wine=
if [ "$1" = --wine ]; then
    wine=$2
    shift 2
fi
program=$1 make_demo=$2 expect_refreshed=$3 out=$4 holds=${5:-40}
title="^Quellmoor v${QLM_VERSION:?QLM_VERSION must name the version the title carries}\$"
title=${title//./\\.}

if [ -n "$wine" ]; then
    # Sets work, pids and a wine prefix of the test's own, all gone on exit.
    . "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
    run() { "$wine" "$@"; }
else
    # Sets work, pids, fail and the clean-up.
    . "$(dirname "${BASH_SOURCE[0]}")/../support/session.sh"
    run() { "$@"; }
fi
on_failure() { [ -z "${window:-}" ] || shoot "$window" "${prefix}activation_failed.png"; }
prefix=${wine:+windows_}

# wait_for, start_x_session, window_geometry, shoot, highlighted_line, click_title_bar
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"

folder=$work/WIZGOLD
start_x_session || fail "Xvfb did not start"
(cd "$work" && run "$make_demo" WIZGOLD) >/dev/null
[ -z "$wine" ] || boot_wine
# Held keys repeat after 30 ms, 50 times a second: a short hold meets many repeats.
xset r rate 30 50 || fail "xset cannot set the auto-repeat"

given=$folder
[ -z "$wine" ] || given=$("$wine" winepath -w "$folder" 2>/dev/null | tr -d '\r')
(cd / && exec ${wine:+"$wine"} "$program" "$given") >"$work/program.log" 2>&1 &
pids+=($!)
window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    sleep 0.3
done
[ -n "$window" ] || fail "the window did not appear: $(cat "$work/program.log")"
xdotool windowactivate --sync "$window" || true
xmessage -name other "another program" >/dev/null 2>&1 &
pids+=($!)
other=$(timeout 10 xdotool search --sync --onlyvisible --classname '^other$' | head -n1) ||
    fail "the other window did not appear"
activate "$window" || fail "the window did not take the focus back"

# Lines of the savegame list in the client area (wine has other fonts): line 0's middle, the step.
if [ -n "$wine" ]; then first_line_y=34 line_step=18; else first_line_y=33 line_step=16; fi
click_line() { xdotool mousemove --window "$window" 60 $((first_line_y + line_step * $1)) click 1; }
let_them_rest=(92 159)
press_button() { xdotool mousemove --window "$window" "${let_them_rest[@]}" click 1; }
focus_is() { [ "$(xdotool getwindowfocus)" = "$1" ]; }
# Qt takes a focus loss shorter than 0.4 s for none; a player is away longer.
go_away() {
    xdotool windowactivate --sync "$other"
    sleep 0.6
}
# snapshot: the folder's files as they are now, to compare with afterwards.
snapshot() {
    rm -rf "$work/before"
    cp -a "$folder" "$work/before"
}
# only_refreshed NAME|-: NAME (or no savegame) is refreshed, with its old content in the backup;
# every other savegame is byte for byte as it was. A refreshed content once checked by
# EXPECT_REFRESHED is kept by its old content's checksum, so that a hold costs no start of it.
mkdir -p "$work/refreshed"
refreshed_form() {
    local sum
    sum=$(md5sum <"$1" | cut -d' ' -f1)
    if [ ! -e "$work/refreshed/$sum" ]; then
        (cd "$work" && run "$expect_refreshed" "${1#"$work"/}" "${2#"$work"/}") >/dev/null ||
            return 1
        cp "$2" "$work/refreshed/$sum"
    fi
    cmp -s "$work/refreshed/$sum" "$2"
}
only_refreshed() {
    local f name
    for f in "$work/before"/*; do
        name=$(basename "$f")
        case $name in qlm_backup.bak | *.exe) continue ;; esac
        if [ "$name" = "$1" ]; then
            refreshed_form "$f" "$folder/$name" || { echo "$name is not refreshed" >&2; return 1; }
            cmp -s "$f" "$folder/qlm_backup.bak" || { echo "the backup is not $name" >&2; return 1; }
        else
            cmp -s "$f" "$folder/$name" || { echo "$name was changed" >&2; return 1; }
        fi
    done
    if [ "$1" = - ] && [ -e "$work/before/qlm_backup.bak" ]; then
        cmp -s "$work/before/qlm_backup.bak" "$folder/qlm_backup.bak" ||
            { echo "the backup was replaced" >&2; return 1; }
    fi
}
# both_refreshed FIRST SECOND: both refreshed, in that order (the backup holds SECOND's old
# content); every other savegame as it was.
both_refreshed() {
    local f name
    for f in "$work/before"/*; do
        name=$(basename "$f")
        case $name in qlm_backup.bak | *.exe) continue ;; esac
        if [ "$name" = "$1" ] || [ "$name" = "$2" ]; then
            refreshed_form "$f" "$folder/$name" || { echo "$name is not refreshed" >&2; return 1; }
        else
            cmp -s "$f" "$folder/$name" || { echo "$name was changed" >&2; return 1; }
        fi
    done
    cmp -s "$work/before/$2" "$folder/qlm_backup.bak" || { echo "the backup is not $2" >&2; return 1; }
}
# game_saves NAME MINUTES: the game writes NAME, newer than everything by MINUTES.
game_saves() {
    cp "$work/keep.original" "$folder/$1"
    touch -d "@$(($(date +%s) + 60 * $2))" "$folder/$1"
}
cp "$folder/Keep.Sgm" "$work/keep.original"

# The first key: at start the button has the focus, so Return refreshes the newest savegame.
snapshot
shoot "$window" "${prefix}activation_first_key.png"
xdotool key Return
wait_for 10 only_refreshed Keep.Sgm || fail "Return as the first key did not refresh Keep.Sgm"
cp "$work/keep.original" "$folder/Keep.Sgm"
sleep 0.6

# A double-click on the button is one press: the backup holds Keep.Sgm as it was before.
snapshot
xdotool mousemove --window "$window" "${let_them_rest[@]}" click --repeat 2 --delay 80 1
wait_for 10 only_refreshed Keep.Sgm || fail "the double-click did not refresh Keep.Sgm once"
sleep 0.3
only_refreshed Keep.Sgm || fail "the double-click refreshed Keep.Sgm twice"
# Two presses further apart are two refreshes.
sleep 0.6
press_button
wait_for 10 cmp -s "$folder/qlm_backup.bak" "$folder/Keep.Sgm" ||
    fail "a second press well after the first did not refresh again"

# Held keys on the focused button: one refresh per hold, whatever the repeats.
click_line 0
xdotool key shift+Tab
held=0
for key in KP_Enter Return; do
    for ((i = 0; i < holds; i++)); do
        cp "$work/keep.original" "$folder/Keep.Sgm"
        snapshot
        xdotool keydown "$key"
        sleep 0.15
        xdotool keyup "$key"
        # A loaded machine may take a while for the first refresh; a repeat taken for a press
        # would refresh again right after it, replacing the backup with refreshed content.
        wait_for 10 only_refreshed Keep.Sgm || fail "hold $i of $key did not refresh Keep.Sgm"
        sleep 0.2
        only_refreshed Keep.Sgm || fail "hold $i of $key refreshed Keep.Sgm more than once"
        held=$((held + 1))
    done
done
xset r rate 660 25

# Alt+Tab back, Down 100 ms later, Shift+Tab, Return: the list was rescanned at once, but
# sooner than the double-click time the Down moves from the line shown highlighted (GOLD.DBS,
# now below the new savegame) to the one below it, and Return refreshes nothing, as the folder
# changed; Return once the list has been seen refreshes the line moved to (GAME1.SGM).
# Lines now: Keep.Sgm, GAME2.SGM, GOLD.DBS, GAME1.SGM.
click_line 2
wait_for 5 shows_highlighted 2 || fail "the third line does not show highlighted"
go_away
game_saves NEWEST.DBS 10
snapshot
shoot "$window" "${prefix}activation_alt_tab_before.png"
# One xdotool for the whole sequence, so that its times are its own.
xdotool key alt+Tab sleep 0.1 key Down key shift+Tab Return
sleep 0.3
only_refreshed - || fail "Return sooner than the double-click time after the rescan refreshed"
shoot "$window" "${prefix}activation_alt_tab_down.png"
sleep 0.3
xdotool key Return
wait_for 10 only_refreshed GAME1.SGM ||
    fail "Down at 100 ms did not move from the line shown (GOLD.DBS) to GAME1.SGM"

# Back by the title bar, a click on the second line 150 ms later (about 250 ms after the rescan,
# as the player clicks the title bar before the window is activated), sooner than the double-click
# time: the list was rescanned at once, and the line clicked is the savegame that stood there
# on screen before (Keep.Sgm), not the one the rescan put there (NEWEST.DBS).
# Lines now: NEWEST.DBS, Keep.Sgm, GAME2.SGM, GOLD.DBS, GAME1.SGM.
click_line 3
go_away
game_saves NEWER.DBS 20
snapshot
shoot "$window" "${prefix}activation_title_bar_before.png"
window_geometry "$window"
xdotool mousemove $((x + 100)) $((y - 8)) click 1 sleep 0.15 \
    mousemove --window "$window" 60 $((first_line_y + line_step)) click 1
sleep 0.6
press_button
wait_for 10 only_refreshed Keep.Sgm ||
    fail "after the title bar, the line clicked 300 ms later was not the one shown (Keep.Sgm)"

# The button clicked to come back after the game saved: nothing is refreshed, the list shows the
# new savegame highlighted, and a second press refreshes it.
click_line 2
go_away
game_saves LATEST.DBS 30
snapshot
press_button
wait_for 5 focus_is "$window" || fail "the click on the button did not bring the window back"
wait_for 5 shows_highlighted 0 || fail "the list was not reloaded to show the new savegame"
sleep 0.3
only_refreshed - || fail "a press that came back after the game saved refreshed something"
shoot "$window" "${prefix}activation_folder_changed.png"
sleep 0.5
press_button
wait_for 10 only_refreshed LATEST.DBS || fail "the next press did not refresh LATEST.DBS"

# 1. A wheel turn over the window while away is no press: the return by Alt+Tab rescans, and
# Return once the list is seen refreshes the new savegame at the top.
go_away
xdotool mousemove --window "$window" 60 $((first_line_y + line_step)) click 5 click 4
xdotool mousemove --window "$other" 5 5
game_saves WHEEL.DBS 40
snapshot
shoot "$window" "${prefix}activation_wheel_before.png"
xdotool key alt+Tab
wait_for 5 focus_is "$window" || fail "Alt+Tab did not bring the window back"
wait_for 5 shows_highlighted 0 || fail "the return after a wheel turn did not rescan"
sleep 0.6
xdotool key Return
wait_for 10 only_refreshed WHEEL.DBS || fail "after a wheel turn, Return did not refresh WHEEL.DBS"

# 2. A press on the button, a click on the second line and a press 200 ms after the first:
# two refreshes, of the first line (WHEEL.DBS) and of the second (NEWER.DBS; LATEST.DBS, once
# refreshed, is no longer newer than it).
sleep 0.6
snapshot
press_button
sleep 0.06
click_line 1
sleep 0.12
press_button
wait_for 10 both_refreshed WHEEL.DBS NEWER.DBS ||
    fail "a press 200 ms after the first, with a line clicked between, was not its own"

# 3. Our own refresh is no change of the folder: away with nothing written, back by a click on
# the button, NEWER.DBS (highlighted) is refreshed again.
sleep 0.6
go_away
snapshot
shoot "$window" "${prefix}activation_own_refresh_before.png"
press_button
wait_for 10 only_refreshed NEWER.DBS || fail "after our own refresh the folder counted as changed"

# 4. Two refusal boxes in a row (a folder stands where the backup goes), each closed by a quick
# Return whose release reaches no window of ours: the second closes on its first Return too.
box_shown() { xdotool search --onlyvisible --name "^Quellmoor\$" >/dev/null 2>&1; }
sleep 0.6
snapshot
mv "$folder/qlm_backup.bak" "$work/backup.kept"
mkdir "$folder/qlm_backup.bak"
for box in 1 2; do
    xdotool key Return
    wait_for 10 box_shown || fail "refusal box $box did not open"
    xdotool key Return
    wait_for 5 eval '! box_shown' || fail "refusal box $box did not close with one Return"
    wait_for 5 focus_is "$window" || fail "the window did not get the focus back"
    sleep 0.6
done
rmdir "$folder/qlm_backup.bak"
mv "$work/backup.kept" "$folder/qlm_backup.bak"
only_refreshed - || fail "a refused refresh changed something"

# 5. Focus follows the mouse: the pointer entering is the return, and rescans at once.
cat >"$work/follow.xml" <<'EOF_RC'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>yes</followMouse><focusDelay>0</focusDelay>
    <underMouse>no</underMouse><raiseOnFocus>no</raiseOnFocus></focus>
</openbox_config>
EOF_RC
# The session's openbox is ended (by its id) and one that follows the mouse takes its place.
for pid in "${pids[@]}"; do
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = openbox ]; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    fi
done
openbox --config-file "$work/follow.xml" >"$work/openbox-follow.log" 2>&1 &
pids+=($!)
enter() { xdotool mousemove --window "$1" "$2" "$3"; }
# Whether focus follows the pointer yet: from the empty desktop into each window in turn (a
# pointer already inside a window enters it no more).
follows() {
    xdotool mousemove 1010 750
    enter "$other" 5 5
    wait_for 2 focus_is "$other" || return 1
    enter "$window" 60 $((first_line_y + line_step))
    wait_for 2 focus_is "$window"
}
wait_for 10 follows || fail "openbox did not start following the mouse"
# 5a. The folder unchanged: GAME2.SGM clicked, left, back onto the button and a click 0.3 s
# later: the rescan moved the highlight to the newest, the click refreshes GAME2.SGM as shown.
sleep 0.6
enter "$window" 60 $((first_line_y + 3 * line_step))
xdotool click 1
wait_for 5 shows_highlighted 3 || fail "the fourth line does not show highlighted"
enter "$other" 5 5
wait_for 5 focus_is "$other" || fail "the other window did not follow the pointer"
sleep 0.6
snapshot
shoot "$window" "${prefix}activation_follow_before.png"
name_on_line_3=$(ls -t "$folder" | grep -v -e qlm_backup.bak -e '\.exe$' | sed -n 4p)
enter "$window" "${let_them_rest[@]}"
sleep 0.3
xdotool click 1
wait_for 10 only_refreshed "$name_on_line_3" ||
    fail "focus following the mouse: a click 0.3 s after entering did not refresh $name_on_line_3"
# 5b. The folder changed: a click 50 ms after entering refreshes nothing and shows the new
# savegame; a click once it is seen refreshes it.
sleep 0.6
enter "$other" 5 5
wait_for 5 focus_is "$other" || fail "the other window did not follow the pointer"
sleep 0.6
game_saves FOLLOW.DBS 60
snapshot
shoot "$window" "${prefix}activation_follow_changed_before.png"
enter "$window" "${let_them_rest[@]}"
sleep 0.05
xdotool click 1
wait_for 5 shows_highlighted 0 || fail "entering did not rescan to show FOLLOW.DBS"
sleep 0.3
only_refreshed - || fail "a click 50 ms after entering a changed folder refreshed something"
sleep 0.5
xdotool click 1
wait_for 10 only_refreshed FOLLOW.DBS || fail "the click once seen did not refresh FOLLOW.DBS"

echo "activation: the first key, a double-click, a press of its own, $held holds, Alt+Tab with a"
echo "key, the title bar with a click, the button after the game saved, a wheel turn while away,"
echo "our own refresh, two refusal boxes and focus following the mouse did what the player meant"
