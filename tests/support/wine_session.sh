# Sourced by the tests that run the .exe under wine. Needs $wine (the wine64 program); sets
# $work (a fresh folder), $wineserver and $pids, and a wine prefix of the test's own, so that
# no earlier run's desktop process and no other test's programs share it. On exit the test's
# programs (the pids it adds) and the prefix's server end and $work goes; a test that must do
# something first defines before_cleanup.
work=$(mktemp -d)
wineserver=$(dirname "$wine")/wineserver
wine_support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pids=()
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
end_wine_session() {
    if declare -F before_cleanup >/dev/null; then before_cleanup; fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # The server ends, and the folder Debian's wine keeps it in goes.
    bash "$wine_support/end_wine_server.sh" "$wineserver"
    rm -rf "$work"
}
trap end_wine_session EXIT

# boot_wine: makes the prefix; the test's fail ends the test when wine does not start.
boot_wine() { "$wine" cmd /c exit >"$work/wineboot.log" 2>&1 || fail "wine does not start"; }
# The test's helpers are Windows programs too; they are given paths relative to $work.
helper() { (cd "$work" && "$wine" "$@"); }
# find_window CAPTION: the program's visible window with that caption. Polled, because a
# search fails outright when a window it looks at vanishes meanwhile, as wine's helpers do.
find_window() {
    local end=$((SECONDS + 30)) id
    while ((SECONDS < end)); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
        [ -n "$id" ] && echo "$id" && return 0
        sleep 0.3
    done
    return 1
}
# ends_with STATUS WHAT: the program started last ($program_pid) ends by itself with STATUS.
ends_with() {
    wait_for 15 bash -c "! kill -0 $program_pid" || fail "$2 did not end the program"
    local status=0
    wait "$program_pid" || status=$?
    [ "$status" -eq "$1" ] || fail "$2 ended the program with status $status, not $1"
}
