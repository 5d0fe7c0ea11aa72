# shellcheck shell=bash
# Sourced, not run. wait_for SECONDS COMMAND...: polls until the command succeeds; fails once
# SECONDS have passed. Every wait of the shell tests is one for a condition, with a deadline.
wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@" 2>/dev/null; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}
