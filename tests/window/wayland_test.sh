#!/usr/bin/env bash
# What the player meant, on Wayland: the program (the platform asked for: wayland) on weston,
# whose X11 backend draws on an X server of its own, and weston-image as the other program.
# Return as the first key at start refreshes the newest savegame; a click into the other
# program, the game saving, and a click back on "Let them rest ..." refreshes nothing (the
# folder changed: the list shows the new savegame highlighted, a status line is added) and a
# press a second later refreshes the new savegame; away and back by a click on a line with the
# folder unchanged, the next press refreshes that line; back by a click on Qt's own title bar
# after the game saved, a click on a line 150 ms later chooses the savegame that stood there
# before the return's rescan. Every file is compared byte for byte after each, with what the
# screenshot of weston's screen taken before the press showed.
# (weston sends the press and release that bring a window back before the configure that makes
# it active; Qt delivers the press before it applies that configure and reports the activation
# after the click: as on X11 the press comes first, with no native event needed to tell.)
# Usage: wayland_test.sh PROGRAM MAKE_DEMO EXPECT_REFRESHED OUTPUT_DIR
set -euo pipefail
program=$1 make_demo=$2 expect_refreshed=$3 out=$4
for tool in weston weston-image Xvfb xdotool import convert; do
    if ! command -v "$tool" >/dev/null; then
        if [ -n "${QLM_TESTS_REQUIRE_TOOLS:-}" ]; then
            echo "FAILED: $tool is missing: install it (scripts/deps.sh test)" >&2
            exit 1
        fi
        echo "skipped: $tool is missing (scripts/deps.sh test installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
pids=()
# The program and the other program first, weston and then its X server last, each waited for.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    import -window root "$out/wayland_failed.png" 2>/dev/null &&
        echo "screenshot: $out/wayland_failed.png" >&2
    echo "--- the program said:" >&2
    cat "$work/program.log" >&2 || true
    exit 1
}
# wait_for (the rest of it wants openbox and is not used)
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"

folder=$work/WIZGOLD
"$make_demo" "$folder" >/dev/null
cp "$folder/Keep.Sgm" "$work/keep.original"

# An X server the size of weston's screen: the X pointer and weston's stop at the same edges.
width=1280 height=960
exec 4>"$work/display"
Xvfb -displayfd 4 -screen 0 "${width}x${height}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run WAYLAND_DISPLAY=qlm-wayland
weston --no-config --backend=x11-backend.so --use-pixman --width=$width --height=$height \
    --socket=$WAYLAND_DISPLAY --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for 10 test -S "$work/run/$WAYLAND_DISPLAY" ||
    fail "weston did not start: $(cat "$work/weston.log")"
timeout 10 xdotool search --sync --class '^Weston Compositor$' >/dev/null ||
    fail "weston's window did not appear: $(cat "$work/weston.log")"
# weston's pointer follows the X pointer's movements, not its place: from the far corner to the
# near one both stop at the top left, and move together from then on.
xdotool mousemove $((width - 1)) $((height - 1)) mousemove 0 0

# weston's screen, through ImageMagick's convert with the arguments given.
screen() { import -window root png:- | convert - "$@"; }
shot() {
    import -window root "$out/$1"
    echo "screenshot: $out/$1"
}
# The program's window: the frame of Qt's title bar and borders (the decoration's light grey),
# found while it is the only window, below weston's panel. Sets fx, fy (its top left), fw, fh,
# and cx, cy, the top left of its client area (3 pixels in, below a 30-pixel title bar).
frame_box() {
    local geometry
    geometry=$(screen -crop "$((width - 20))x$((height - 40))+0+40" +repage -fill black \
        +opaque '#EFEFEF' -trim -format '%w %h %X %Y' info: 2>/dev/null) || return 1
    read -r fw fh fx fy <<<"${geometry//+/}"
    fy=$((fy + 40))
    cx=$((fx + 3)) cy=$((fy + 30))
    [ "$fw" -ge 200 ] && [ "$fw" -le 400 ] && [ "$fh" -ge 200 ]
}
# Whether the window shows itself active: its caption is drawn black then, grey otherwise.
caption_black() {
    local darkest
    darkest=$(screen -crop "$((fw - 35 - 72))x20+$((fx + 35))+$((fy + 5))" +repage \
        -colorspace gray -format '%[fx:minima]' info:)
    awk -v d="$darkest" 'BEGIN { exit !(d < 0.3) }'
}
active() { caption_black; }
inactive() { ! caption_black; }
# The colour of a pixel of the client area, as on screen.
pixel() { screen -crop "1x1+$((cx + $1))+$((cy + $2))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }
# The layout is the one of the X11 tests: the savegame list's line 0 in the middle at 33, a line
# every 16 pixels; "Let them rest ..." at 92, 159.
first_line_y=33 line_step=16
shows_highlighted() { [ "$(pixel 200 $((first_line_y + line_step * $1)))" != '#C0C0C0' ]; }
click_at() { xdotool mousemove "$1" "$2" click 1; }
click_line() { click_at $((cx + 60)) $((cy + first_line_y + line_step * $1)); }
press_button() { click_at $((cx + 92)) $((cy + 159)); }
# The status list's three lines in view, as drawn: a line added shows there.
status_shown() { screen -crop "220x40+$((cx + 10))+$((cy + 200))" +repage -depth 8 rgb:- | md5sum; }
status_changed() { [ "$(status_shown)" != "$status_before" ]; }

# snapshot: the folder's files as they are now, to compare with afterwards.
snapshot() {
    rm -rf "$work/before"
    cp -a "$folder" "$work/before"
}
# only_refreshed NAME|-: NAME (or no savegame) is refreshed, with its old content in the backup;
# every other savegame and, with -, the backup are byte for byte as they were.
only_refreshed() {
    local f name
    for f in "$work/before"/*; do
        name=$(basename "$f")
        [ "$name" != qlm_backup.bak ] || continue
        if [ "$name" = "$1" ]; then
            "$expect_refreshed" "$f" "$folder/$name" >/dev/null ||
                { echo "$name is not refreshed" >&2; return 1; }
            cmp -s "$f" "$folder/qlm_backup.bak" ||
                { echo "the backup is not $name" >&2; return 1; }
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
# A player's pause between two presses: longer than the double-click time.
pause_since() {
    local left
    left=$(awk -v s="$1" -v n="$(date +%s.%N)" 'BEGIN { l = s + 1 - n; print (l > 0 ? l : 0) }')
    sleep "$left"
}

(cd / && exec env -u DISPLAY QT_QPA_PLATFORM=wayland "$program" "$folder") \
    >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
wait_for 20 frame_box || fail "no window with Qt's title bar showed on weston"
wait_for 10 active || fail "the window did not become active at its start"
wait_for 10 shows_highlighted 0 || fail "the newest savegame does not show highlighted"

# a. The first key: at start the button has the focus, so Return refreshes the newest savegame.
# (Keys go to the X window under the pointer, weston's, and from there to its active window.)
snapshot
shot wayland_first_key.png
xdotool key Return
wait_for 10 only_refreshed Keep.Sgm || fail "Return as the first key did not refresh Keep.Sgm"
cp "$work/keep.original" "$folder/Keep.Sgm"

# The other program: weston-image showing a magenta picture, found by its colour. weston places
# a new window anywhere: one over the program's window is ended and another started.
convert -size 160x120 xc:'#FF00FF' "$work/other.png"
other_box() {
    local geometry
    geometry=$(screen -fill black +opaque '#FF00FF' -trim -format '%w %h %X %Y' info: \
        2>/dev/null) || return 1
    read -r ow oh ox oy <<<"${geometry//+/}"
    [ "$ow" -ge 100 ] && [ "$oh" -ge 80 ]
}
# Its frame reaches about 30 pixels beyond the picture.
apart() {
    [ $((ox + ow + 30)) -lt "$fx" ] || [ $((fx + fw)) -lt $((ox - 30)) ] ||
        [ $((oy + oh + 30)) -lt "$fy" ] || [ $((fy + fh)) -lt $((oy - 30)) ]
}
other_pid=
for _ in $(seq 30); do
    weston-image "$work/other.png" >"$work/other.log" 2>&1 &
    other_pid=$!
    pids+=("$other_pid")
    wait_for 10 other_box || fail "weston-image did not show: $(cat "$work/other.log")"
    apart && break
    kill "$other_pid"
    wait "$other_pid" 2>/dev/null || true
    unset 'pids[-1]'
    other_pid=
    # Gone from the screen too, so that the next one is not taken for it.
    wait_for 10 eval '! other_box' || fail "the other program's window stayed on the screen"
done
[ -n "$other_pid" ] || fail "weston put the other program over the window 30 times"
away_x=$((ox + ow / 2)) away_y=$((oy + oh / 2))
wait_for 10 inactive || fail "the window did not show itself inactive as the other program opened"

# b. Into the other program; the game saves NEWEST.DBS; back by a click on "Let them rest ...":
# nothing is refreshed, the list shows NEWEST.DBS highlighted and the status list's third line
# is "the folder changed: look and press again"; a press a second later refreshes NEWEST.DBS.
click_at "$away_x" "$away_y"
wait_for 10 inactive || fail "the window did not show itself inactive"
game_saves NEWEST.DBS 10
snapshot
shot wayland_folder_changed_before.png
status_before=$(status_shown)
press_button
pressed_at=$(date +%s.%N)
wait_for 10 active || fail "the click on the button did not bring the window back"
wait_for 10 status_changed || fail "the click on the button added no status line"
wait_for 5 shows_highlighted 0 || fail "the list does not show the new savegame highlighted"
only_refreshed - || fail "the click on the button that came back after the game saved refreshed"
shot wayland_folder_changed.png
pause_since "$pressed_at"
press_button
wait_for 10 only_refreshed NEWEST.DBS || fail "the press a second later did not refresh NEWEST.DBS"

# c. Away and back by a click on the fourth line (GOLD.DBS, below the three newest) with the
# folder unchanged, the first line highlighted before: the next press refreshes GOLD.DBS.
wait_for 5 shows_highlighted 0 || fail "the first line does not show highlighted"
click_at "$away_x" "$away_y"
wait_for 10 inactive || fail "the window did not show itself inactive"
snapshot
shot wayland_line_before.png
# The list as the return's rescan is about to show it, newest first: what line 1 shows until the
# next return.
shown_second=$(ls -t "$folder" | grep -vx qlm_backup.bak | sed -n 2p)
click_line 3
clicked_at=$(date +%s.%N)
wait_for 10 active || fail "the click on the fourth line did not bring the window back"
wait_for 5 shows_highlighted 3 ||
    fail "the fourth line clicked to come back does not show highlighted"
pause_since "$clicked_at"
press_button
wait_for 10 only_refreshed GOLD.DBS ||
    fail "the line clicked to come back (GOLD.DBS) was not refreshed"

# d. Back by a click on the title bar, Qt's own and no press on the window's widgets, after the
# game saved NEWER.DBS: the return rescans at once, and a click on the second line 150 ms later
# (sooner than the double-click time after the rescan) chooses the savegame that stood there
# before (Keep.Sgm), not the one the rescan put there; the next press refreshes it.
click_at "$away_x" "$away_y"
wait_for 10 inactive || fail "the window did not show itself inactive"
game_saves NEWER.DBS 20
snapshot
shot wayland_title_bar_before.png
xdotool mousemove $((fx + fw / 2)) $((fy + 15)) click 1 sleep 0.15 \
    mousemove $((cx + 60)) $((cy + first_line_y + line_step)) click 1
clicked_at=$(date +%s.%N)
wait_for 10 active || fail "the click on the title bar did not bring the window back"
# Highlighted where the rescan put it.
now_at=$(ls -t "$folder" | grep -vx qlm_backup.bak | grep -nx "$shown_second" | cut -d: -f1)
now_at=$((now_at - 1))
wait_for 5 shows_highlighted "$now_at" ||
    fail "$shown_second, clicked after the title bar, does not show highlighted on line $now_at"
pause_since "$clicked_at"
press_button
wait_for 10 only_refreshed "$shown_second" ||
    fail "after the title bar, the line clicked 150 ms later was not the one shown ($shown_second)"

kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "wayland: the first key, the button clicked to come back after the game saved (refused," \
    "then a press refreshed), a line clicked to come back and a line clicked 150 ms after the" \
    "title bar did what the player meant"
