# Shared by the real-window tests: sourced, not run. Expects $work (a fresh folder), $out (where
# screenshots go) and the array pids (what the caller's clean-up kills).

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@" 2>/dev/null; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}

# A screen of its own (Xvfb) with a window manager (openbox), as a player's desktop has;
# exports DISPLAY. Returns non-zero when Xvfb does not start.
start_x_session() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for 10 test -s "$work/display" || return 1
    export DISPLAY=:$(head -n1 "$work/display")
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    sleep 1
}

# Sets w and h to the size of window $1, and x and y to its place on the screen.
window_geometry() {
    eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4} /Width/{print "w="$2} /Height/{print "h="$2}')"
}

# Saves window $1 with its frame as $out/$2, where ImageMagick's import is installed.
shoot() {
    command -v import >/dev/null || return 0
    window_geometry "$1"
    import -window root -crop "$((w + 8))x$((h + 30))+$((x - 4))+$((y - 26))" "$out/$2"
    echo "screenshot: $out/$2"
}
