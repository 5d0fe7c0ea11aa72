#!/usr/bin/env bash
# The built program asked from a terminal without any display: --version and --help answer,
# a wrong command line is refused, and none of them tries to open a window (without a display
# that would abort, not exit 0 or 2); the platform can still be chosen through QT_QPA_PLATFORM.
# Usage: command_line_test.sh PROGRAM VERSION
set -euo pipefail
program=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Runs the program as a player would in a bare terminal: no display, no platform chosen.
ask() {
    status=0
    (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@") \
        >"$work/out" 2>"$work/err" </dev/null || status=$?
}
expect() {  # status, then what stdout and stderr must start with
    [ "$status" -eq "$1" ] || fail "$label: status $status, not $1 ($(cat "$work/err"))"
    [[ "$(cat "$work/out")" == "$2"* ]] || fail "$label: stdout was '$(cat "$work/out")'"
    [[ "$(cat "$work/err")" == "$3"* ]] || fail "$label: stderr was '$(cat "$work/err")'"
}

label="--version"; ask --version; expect 0 "Quellmoor $version" ""
[ "$(cat "$work/out")" = "Quellmoor $version" ] || fail "--version printed more than its line"
usage="Usage: quellmoor [FOLDER | SAVEGAME]"
label="--help"; ask --help; expect 0 "$usage" ""
label="-h"; ask -h; expect 0 "$usage" ""
label="/?"; ask "/?"; expect 0 "$usage" ""
for qt_option in -reverse "-style fusion" "-platform offscreen" "-stylesheet x.qss" --bogus; do
    # shellcheck disable=SC2086
    label=$qt_option; ask $qt_option
    expect 2 "" "quellmoor: unknown option '${qt_option%% *}'"
done
label="two folders"; ask one two; expect 2 "" "quellmoor: one folder only, not 'one' and 'two'"

# Qt's platform is still chosen through its environment: offscreen needs no display, so the
# program runs (showing its refusal of this empty folder) until it is stopped, where xcb would
# have aborted at once for the missing display.
status=0
(cd / && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 3 "$program" \
    "$work") >"$work/out" 2>&1 </dev/null || status=$?
[ "$status" -eq 124 ] || fail "with QT_QPA_PLATFORM=offscreen: status $status ($(cat "$work/out"))"
echo "command line: --version, --help and every refusal answered without a display;"
echo "QT_QPA_PLATFORM still chooses the platform"
