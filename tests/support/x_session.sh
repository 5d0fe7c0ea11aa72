# Shared by the real-window tests: sourced, not run. Expects $work (a fresh folder), $out (where
# screenshots go) and the array pids (what the caller's clean-up ends), as session.sh sets them.
. "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"

# A screen of its own (Xvfb) with a window manager (openbox), as a player's desktop has;
# exports DISPLAY, and XDG_RUNTIME_DIR as a folder in $work: without one Qt makes
# /tmp/runtime-USER and leaves it there. 1024x768 unless x_screen names another size
# (WxHxDEPTH). Returns non-zero when Xvfb does not start.
start_x_session() {
    mkdir -p -m 700 "$work/runtime"
    export XDG_RUNTIME_DIR=$work/runtime
    local attempt
    for attempt in 1 2 3 4 5; do
        exec 3>"$work/display"
        Xvfb -displayfd 3 -screen 0 "${x_screen:-1024x768x24}" -nolisten tcp >"$work/xvfb.log" 2>&1 &
        pids+=($!)
        # The deadlines are for a loaded machine: on two busy cores it starts in a second.
        if ! wait_for 60 test -s "$work/display"; then
            echo "Xvfb wrote no display number: $(tail -n 5 "$work/xvfb.log")" >&2
            return 1
        fi
        export DISPLAY=:$(head -n1 "$work/display")
        # Xvfb takes the lowest free number, also one whose server (another test's) is ending
        # just then and, going, removes the socket the new one listens on: a display that does
        # not answer is left to its Xvfb (which keeps the number taken) and the next one tried.
        wait_for 15 xprop -root >/dev/null && break
        echo "display $DISPLAY does not answer; another one is tried" >&2
        ((attempt < 5)) || return 1
    done
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    # openbox names its own window on the root once it manages the screen.
    if ! wait_for 60 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"; then
        echo "openbox does not manage display $DISPLAY: $(tail -n 5 "$work/openbox.log")" >&2
        return 1
    fi
}

# window_ready WINDOW: shown and holding the input focus, so that what is clicked or typed next
# goes to it. Use as wait_for 10 window_ready WINDOW after the window was found.
window_ready() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' &&
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
# activate WINDOW: brings it to the front and waits until it is ready for input.
activate() {
    timeout 10 timeout 10 xdotool windowactivate --sync "$1" 2>/dev/null || true
    wait_for 10 window_ready "$1"
}
# window_gone WINDOW: no longer shown (closed, or dismissed).
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# Sets w and h to the size of window $1, and x and y to its client area's place on the screen.
window_geometry() {
    eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4} /Width/{print "w="$2} /Height/{print "h="$2}')"
}

# Saves window $1 with its frame as $out/$2, where ImageMagick's import is installed.
shoot() {
    command -v import >/dev/null || return 0
    local x y w h
    window_geometry "$1"
    import -window root -crop "$((w + 8))x$((h + 30))+$((x - 4))+$((y - 26))" "$out/$2"
    echo "screenshot: $out/$2"
}

# The colour ("#RRGGBB") of the pixel at $2, $3 of window $1's client area, as on screen.
pixel_colour() {
    local x y w h
    window_geometry "$1"
    import -window root -crop "1x1+$((x + $2))+$((y + $3))" -depth 8 txt:- |
        grep -o '#[0-9A-F]\{6\}' | head -n1
}

# The savegame list's line of $window that shows highlighted on screen (-1 for none), read
# right of the names: the list's own light grey is no highlight. Expects first_line_y (the
# middle of line 0 in the client area) and line_step.
highlighted_line() {
    local line
    for line in 0 1 2 3 4; do
        if [ "$(pixel_colour "$window" 200 $((first_line_y + line_step * line)))" != "#C0C0C0" ]; then
            echo "$line"
            return 0
        fi
    done
    echo -1
}
shows_highlighted() { [ "$(highlighted_line)" -eq "$1" ]; }

# Clicks the title bar of window $1, which openbox answers by activating the window: a return
# with no press inside the window.
click_title_bar() {
    local x y w h
    window_geometry "$1"
    xdotool mousemove $((x + 100)) $((y - 8)) click 1
}
