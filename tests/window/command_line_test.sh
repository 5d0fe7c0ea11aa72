#!/usr/bin/env bash
# The built program asked from a terminal without any display: --version and --help answer,
# a wrong command line is refused, and none of them tries to open a window; the window asked
# for says that it needs a desktop; the platform can still be chosen through QT_QPA_PLATFORM.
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

# The window asked for without a desktop: the program's own words and a refusal's status, not
# Qt's abort; the same where a display is named but no X server answers there.
label="no desktop"; ask "$work"
expect 1 "" "quellmoor: the window needs a desktop (X11 or Wayland)"
grep -q "'quellmoor --rest SAVEGAME'" "$work/err" || fail "no desktop: --rest is not pointed to"
status=0
(cd "$work" && exec env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:2147483 "$program" "$work") \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
label="a display no X server answers"
expect 1 "" ""
grep -q "^quellmoor: the window needs a desktop (X11 or Wayland)" "$work/err" ||
    fail "$label: stderr was '$(cat "$work/err")'"

# Qt's platform is still chosen through its environment: offscreen needs no display, so the
# program runs (showing its refusal of this empty folder) until it is stopped, where xcb would
# have aborted at once for the missing display.
status=0
(cd / && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 3 "$program" \
    "$work") >"$work/out" 2>&1 </dev/null || status=$?
[ "$status" -eq 124 ] || fail "with QT_QPA_PLATFORM=offscreen: status $status ($(cat "$work/out"))"
echo "command line: --version, --help and every refusal answered without a display, and the"
echo "window's need of a desktop said;"
echo "QT_QPA_PLATFORM still chooses the platform"
