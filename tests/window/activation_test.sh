#!/usr/bin/env bash
# What the player meant, in a real X window under openbox: a double-click on "Let them rest ..."
# is one press; a held Return or keypad Enter presses once (40 holds of each, at a fast
# auto-repeat); coming back by Alt+Tab reloads at once, so that a key pressed 100 ms later acts
# on the new list; coming back by the title bar and clicking a line 300 ms later refreshes the
# line on screen there; a click on the button that brings the window back after the game saved
# refreshes nothing and shows the new savegame. Every file is compared byte for byte after each.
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
if [ -n "$wine" ]; then first_line_y=34 line_step=18; else first_line_y=28 line_step=21; fi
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
# game_saves NAME MINUTES: the game writes NAME, newer than everything by MINUTES.
game_saves() {
    cp "$work/keep.original" "$folder/$1"
    touch -d "@$(($(date +%s) + 60 * $2))" "$folder/$1"
}
cp "$folder/Keep.Sgm" "$work/keep.original"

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

# Alt+Tab back, Down 100 ms later, Shift+Tab, Return: the list was reloaded at once, so Down
# moves from the new savegame to the line below it, and that line is refreshed.
click_line 2
wait_for 5 shows_highlighted 2 || fail "the third line does not show highlighted"
go_away
game_saves NEWEST.DBS 10
snapshot
xdotool key alt+Tab
sleep 0.1
xdotool key Down
xdotool key shift+Tab Return
wait_for 10 only_refreshed Keep.Sgm ||
    fail "Alt+Tab, Down, Shift+Tab, Return did not refresh the line moved to (Keep.Sgm)"
shows_highlighted 1 || fail "the line moved to does not show highlighted"
shoot "$window" "${prefix}activation_alt_tab_down.png"

# Back by the title bar, a click on the second line 300 ms later: the list was reloaded at once,
# and the line clicked is the one refreshed (NEWEST.DBS, below the newer NEWER.DBS).
click_line 3
go_away
game_saves NEWER.DBS 20
snapshot
click_title_bar "$window"
sleep 0.3
click_line 1
wait_for 5 shows_highlighted 1 || fail "the clicked second line does not show highlighted"
press_button
wait_for 10 only_refreshed NEWEST.DBS ||
    fail "after the title bar, the line clicked 300 ms later (NEWEST.DBS) was not refreshed"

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

echo "activation: a double-click, $held holds, Alt+Tab with a key, the title bar with a click"
echo "and the button after the game saved all did what the player meant"
