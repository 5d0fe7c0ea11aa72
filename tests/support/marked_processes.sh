# shellcheck shell=bash
# Sourced, not run: the processes that carry one entry (NAME=VALUE) in the environment they
# were started with, which every process they start inherits: wine's programs and server and a
# tracer's tracees included, whatever became of the parent that started them. Read with shell
# built-ins only, so that no command started here is taken for one of them.

# marked_processes ENTRY: prints the ids of the processes whose environment holds ENTRY, this
# shell and its subshells left out.
marked_processes() {
    local dir pid entry variables
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] && continue
        { mapfile -d '' variables <"$dir/environ"; } 2>/dev/null || continue
        for entry in "${variables[@]}"; do
            if [ "$entry" = "$1" ]; then
                echo "$pid"
                break
            fi
        done
    done
}

# end_marked_processes ENTRY [SECONDS]: kills them (a tracer and its tracees alike; nothing of
# theirs is worth keeping by then) until none is left, for up to SECONDS (10). Fails, naming
# the survivors, when some are still there.
end_marked_processes() {
    local end=$((SECONDS + ${2:-10})) left
    while left=$(marked_processes "$1") && [ -n "$left" ]; do
        if ((SECONDS >= end)); then
            echo "still running, with $1:" $left >&2
            return 1
        fi
        # shellcheck disable=SC2086
        kill -KILL $left 2>/dev/null
        sleep 0.1
    done
}
