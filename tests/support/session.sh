# shellcheck shell=bash
# Sourced first by the shell tests that start programs: sets $work (a fresh folder), the array
# pids (what the test starts and ends), fail, and the clean-up on exit. Every process the test
# starts, and every process those start, carries QLM_TEST_WORK=$work in its environment: what
# is still running of them at the end (a program's helper, a traced program, a window manager)
# is ended by that, and then $work goes. Hooks a test may define: before_cleanup (runs first,
# say to let holders go), end_programs (after the listed pids were asked to end; the wine
# session ends its server there) and on_failure (what fail shows besides its message).
work=$(mktemp -d)
pids=()
export QLM_TEST_WORK=$work
# marked_processes, end_marked_processes, wait_for
. "$(dirname "${BASH_SOURCE[0]}")/marked_processes.sh"
. "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"
# ours PID: the process is still one the test started (a child of this shell, or one carrying the
# test's mark), not another that took its number since: numbers come round again within a
# minute on a busy machine.
ours() {
    local stat variables entry
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    stat=${stat##*) }
    read -r _ stat _ <<<"$stat" # the parent's number
    [ "$stat" = "$$" ] && return 0
    { mapfile -d '' variables <"/proc/$1/environ"; } 2>/dev/null || return 1
    for entry in "${variables[@]}"; do [ "$entry" = "QLM_TEST_WORK=$work" ] && return 0; done
    return 1
}
end_session() {
    local pid end=$((SECONDS + 5))
    if declare -F before_cleanup >/dev/null; then before_cleanup; fi
    for pid in "${pids[@]}"; do
        if ours "$pid"; then kill "$pid" 2>/dev/null || true; fi
    done
    # A moment to end by themselves, as asked; what is left then is killed below.
    for pid in "${pids[@]}"; do
        while ours "$pid" && ((SECONDS < end)); do sleep 0.1; done
    done
    if declare -F end_programs >/dev/null; then end_programs; fi
    # The test's own subshells (a pipeline's feeder, a loop in the background) carry no mark.
    local children
    children=$(cat /proc/$$/task/*/children 2>/dev/null) || true
    # shellcheck disable=SC2086
    [ -z "$children" ] || kill -KILL $children 2>/dev/null || true
    end_marked_processes "QLM_TEST_WORK=$work" || true
    rm -rf "$work"
}
trap end_session EXIT

fail() {
    echo "FAILED: $*" >&2
    if declare -F on_failure >/dev/null; then on_failure >&2 || true; fi
    exit 1
}
# show_logs: the last lines of each log in $work, for on_failure.
show_logs() {
    local log
    for log in "$work"/*.log; do
        if [ -s "$log" ]; then
            echo "--- $(basename "$log")"
            tail -n 20 "$log"
        fi
    done
}
