#!/usr/bin/env bash
# The built program in a real X window under openbox, while another run holds the savegame
# folder's lock and is stopped: after a press of "Let them rest ...", the window is drawn and
# answers while the refresh waits (the width toggle widens it, a screenshot shows the status
# line that says what it waits for), and closing it ends the wait at once with nothing
# refreshed. Then a refusal (a read-only savegame): while its message waits for OK the folder
# is not locked, and its status line, wider than the narrow list, can be scrolled to and read
# in its tooltip, at 1x and at 2x. Usage:
#   held_folder_test.sh PROGRAM MAKE_DEMO OUTPUT_DIR
# The version the title must carry comes from the build, as QLM_VERSION in the environment.
set -euo pipefail
program=$1 make_demo=$2 out=$3
title="^Quellmoor v${QLM_VERSION:?QLM_VERSION must name the version the title carries}\$"
title=${title//./\\.}

work=$(mktemp -d)
pids=()
holder=
cleanup() {
    [ -z "$holder" ] || kill -KILL "$holder" 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# wait_for, start_x_session, window_geometry, shoot
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"

folder="$work/WIZGOLD"
"$make_demo" "$folder" >/dev/null
cp "$program" "$folder/quellmoor"
cp "$folder/Keep.Sgm" "$work/keep.before"   # the newest demo savegame, highlighted at start

start_x_session || fail "Xvfb did not start"

# Starts the program in the background and finds its window; extra environment as arguments.
start_program() {
    (cd / && exec env "$@" "$folder/quellmoor") >>"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n1) ||
        fail "the window did not appear: $(cat "$work/program.log")"
    activate "$window" || fail "the window did not take the focus"
}
folder_locked() { ! flock -n "$folder" true; }
ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# Another run holds the folder's lock, and is stopped.
(
    exec 8<"$folder"
    flock -x 8
    kill -STOP "$BASHPID"
) &
holder=$!
wait_for 10 folder_locked || fail "the holder did not take the folder's lock"

start_program
window_geometry "$window"
narrow=$w
xdotool mousemove --window "$window" 92 159 click 1   # "Let them rest ..."
sleep 1
# "bigger": the window answers while the refresh waits.
xdotool mousemove --window "$window" 225 12 click 1
widened() { window_geometry "$window"; [ "$w" -gt "$narrow" ]; }
wait_for 5 widened || fail "the window did not answer the width toggle while the refresh waited"
sleep 0.3
shoot "$window" "held_folder_waiting.png"
ended && fail "the program ended while it waited"
# Closed by the window manager (Alt+F4, as by the close box): the wait ends at once. A wait
# that ran out would show its refusal and keep the program running, so the end itself, with
# the holder still holding the folder, is the proof; the deadline is for a loaded machine.
activate "$window" || true
xdotool key alt+F4
wait_for 20 ended || fail "closing the window did not end the wait"
folder_locked || fail "the holder let go before the program ended"
cmp -s "$work/keep.before" "$folder/Keep.Sgm" || fail "Keep.Sgm was changed"
[ ! -e "$folder/qlm_backup.bak" ] || fail "a backup was written"
kill -KILL "$holder"
wait "$holder" 2>/dev/null || true
holder=

# A refusal: its message waits for OK with the folder let go, and its first status line, wider
# than the list, is read whole by scrolling sideways and in its tooltip.
chmod 0444 "$folder/Keep.Sgm"
for scale in 1 2; do
    start_program QT_SCALE_FACTOR=$scale
    main=$window
    xdotool mousemove --window "$main" $((92 * scale)) $((159 * scale)) click 1
    box=$(timeout 10 xdotool search --sync --onlyvisible --name '^Quellmoor$' | head -n1) ||
        fail "no message for the read-only savegame"
    folder_locked && fail "the folder stays locked while the message waits for OK"
    activate "$box" || true
    xdotool key Return
    wait_for 10 window_gone "$box" || fail "the message did not close"
    sleep 0.5
    shoot "$main" "held_folder_refusal_${scale}x.png"
    # The status list scrolled sideways to its end (the wheel's sideways buttons) shows the end.
    xdotool mousemove --window "$main" $((60 * scale)) $(((199 + 24) * scale)) click --repeat 20 7
    sleep 0.5
    shoot "$main" "held_folder_refusal_scrolled_${scale}x.png"
    # Pointing at the line shows its whole text; the tooltip may reach past the window, so the
    # whole screen is shot.
    xdotool mousemove --window "$main" $((70 * scale)) $(((199 + 26) * scale))
    sleep 1.5
    if command -v import >/dev/null; then
        import -window root "$out/held_folder_tooltip_${scale}x.png"
        echo "screenshot: $out/held_folder_tooltip_${scale}x.png"
    fi
    activate "$main" || true
    xdotool key alt+F4
    wait_for 20 ended || fail "closing the window did not end the program"
done
cmp -s "$work/keep.before" "$folder/Keep.Sgm" || fail "the read-only Keep.Sgm was changed"

echo "held folder in a real window: the wait answered and ended by closing; the refusal let go and read whole"
