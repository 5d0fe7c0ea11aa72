# Sourced by the tests that run the .exe under wine. Needs $wine (the wine64 program); sets
# what session.sh sets ($work, $pids, fail, wait_for, the clean-up), $wineserver, and a wine
# prefix of the test's own, so that no earlier run's desktop process and no other test's
# programs share it. On exit the prefix's server ends, then every process of the test.
wine_support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$wine_support/session.sh"
wineserver=$(dirname "$wine")/wineserver
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The server ends, and the folder Debian's wine keeps it in goes.
end_programs() { bash "$wine_support/end_wine_server.sh" "$wineserver" --programs; }

# boot_wine: makes the prefix; the test's fail ends the test when wine does not start. A test
# with a display boots after start_x_session: the desktop wine makes at its first start is on the
# display it finds then, and a program that joins that server meanwhile shows its window nowhere.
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
