#!/usr/bin/env bash
# The built program as a start script runs it, without any display: --rest refreshes a
# savegame named in the current folder, --restore by its path from elsewhere gives the
# original back byte for byte, a second --restore takes that back, and a refusal says so on
# both streams with status 1. With --wine, PROGRAM and the helpers are Windows programs.
# Usage: rest_and_restore_test.sh [--wine WINE] PROGRAM MAKE_DEMO EXPECT_REFRESHED
set -euo pipefail
wine=()
if [ "$1" = --wine ]; then
    wine=("$2")
    shift 2
fi
program=$1 make_demo=$2 expect_refreshed=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# run DIR ARGS...: the program started in DIR as a script would, in a bare terminal.
run() {
    local dir=$1
    shift
    status=0
    (cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        "${wine[@]}" "$program" "$@") >"$work/out.raw" 2>"$work/err.raw" </dev/null || status=$?
    # A Windows program ends its lines with CR LF.
    tr -d '\r' <"$work/out.raw" >"$work/out"
    tr -d '\r' <"$work/err.raw" >"$work/err"
}
expect() {  # status, then the whole of stdout; stderr empty exactly when the status is 0
    [ "$status" -eq "$1" ] || fail "$label: status $status, not $1 ($(cat "$work/out" "$work/err"))"
    [ "$(cat "$work/out")" = "$2" ] || fail "$label: stdout was '$(cat "$work/out")'"
    if [ "$1" -eq 0 ]; then
        [ ! -s "$work/err" ] || fail "$label: stderr was '$(cat "$work/err")'"
    else
        [ -s "$work/err" ] || fail "$label: no message on stderr"
    fi
}
helper() { (cd "$work" && "${wine[@]}" "$@"); }

helper "$make_demo" "WIZ GOLD" >/dev/null
folder="$work/WIZ GOLD"
cp "$folder/GAME1.SGM" "$work/original"

label="--rest GAME1.SGM"
run "$folder" --rest GAME1.SGM
# The nine lines as the golden pair gives them (wine's console may end them with CR LF).
expect 0 "$(helper "$expect_refreshed" --lines GAME1.SGM | tr -d '\r')"
helper "$expect_refreshed" original "WIZ GOLD/GAME1.SGM" || fail "$label: not refreshed"
cmp -s "$work/original" "$folder/qlm_backup.bak" || fail "$label: the backup is not the original"
cp "$folder/GAME1.SGM" "$work/refreshed"

label="--restore 'WIZ GOLD/GAME1.SGM'"
run "$work" --restore "WIZ GOLD/GAME1.SGM"
expect 0 "restoring 'GAME1.SGM' from 'qlm_backup.bak' ... done"
cmp "$work/original" "$folder/GAME1.SGM" || fail "$label: the original is not back byte for byte"
cmp -s "$work/refreshed" "$folder/qlm_backup.bak" || fail "$label: the backup lost the refresh"

label="--restore again"
run "$folder" --restore GAME1.SGM
expect 0 "restoring 'GAME1.SGM' from 'qlm_backup.bak' ... done"
cmp -s "$work/refreshed" "$folder/GAME1.SGM" || fail "$label: the refresh is not back"
cmp -s "$work/original" "$folder/qlm_backup.bak" || fail "$label: the backup lost the original"

label="--restore GAME2.SGM, a backup of another savegame"
cp "$folder/GAME2.SGM" "$work/game2"
run "$folder" --restore GAME2.SGM
expect 1 "restoring 'GAME2.SGM' from 'qlm_backup.bak' ... failed: 'qlm_backup.bak' is the backup of another savegame"
grep -q -- "--force" "$work/err" || fail "$label: the message does not name --force"
cmp -s "$work/game2" "$folder/GAME2.SGM" || fail "$label: GAME2.SGM was changed"
cmp -s "$work/original" "$folder/qlm_backup.bak" || fail "$label: the backup was changed"

label="--rest of a read-only savegame"
chmod a-w "$folder/GAME2.SGM"
run "$folder" --rest GAME2.SGM
expect 1 "writing 'qlm_backup.bak' ... skipped, nothing was changed: 'GAME2.SGM' is read-only"
cmp -s "$work/game2" "$folder/GAME2.SGM" || fail "$label: GAME2.SGM was changed"
cmp -s "$work/original" "$folder/qlm_backup.bak" || fail "$label: the backup was changed"

label="--rest of a file that is no savegame"
run "$folder" --rest qlm_backup.bak
[ "$status" -eq 2 ] || fail "$label: status $status, not 2"
grep -q "^quellmoor: 'qlm_backup.bak' is no savegame" "$work/err" || fail "$label: $(cat "$work/err")"

leftovers=$(find "$folder" -name '.qlm_*')
[ -z "$leftovers" ] || fail "temporaries left: $leftovers"
echo "--rest and --restore: refreshed, restored byte for byte, restored back, refusals said"
