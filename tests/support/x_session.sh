# Shared by the real-window tests: sourced, not run. Expects $work (a fresh folder) and the
# array pids (what the caller's clean-up kills).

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
