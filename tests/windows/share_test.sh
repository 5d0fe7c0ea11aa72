#!/usr/bin/env bash
# quellmoor.exe under wine on a network share, \\nas\games, and through literal \\?\ paths,
# wherever a drive path is taken: --rest and --restore given the savegame as \\nas\...,
# //nas/..., \\?\UNC\nas\..., \\?\Z:\... (the backup byte for byte the savegame before, the
# savegame refreshed, the restore giving it back byte for byte); the window started as
# \\nas\games\WIZGOLD\quellmoor.exe (as Explorer starts it there), with a share's folder, a
# share's savegame and a \\?\ savegame dropped onto it, each refreshing the savegame it shows
# chosen.
# Wine keeps a share \\SERVER\SHARE in the prefix as dosdevices/unc/SERVER/SHARE: here a link
# to a folder of the test's own.
# Usage: share_test.sh WINE PROGRAM.exe MAKE_DEMO.exe EXPECT_REFRESHED.exe
set -euo pipefail
title="^Quellmoor v${QLM_VERSION:?QLM_VERSION must name the version the title carries}\$"
wine=$1 program=$2 make_demo=$3 expect_refreshed=$4

. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
on_failure() { [ ! -s "$work/program.log" ] || { echo "--- program.log"; cat "$work/program.log"; }; }
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
refreshed() { helper "$expect_refreshed" "$1" "$2" >/dev/null; }

# Wine's desktop is made on the display it finds at its first start.
start_x_session || fail "Xvfb did not start"
boot_wine
mkdir -p "$work/share" "$WINEPREFIX/dosdevices/unc/nas"
ln -s "$work/share" "$WINEPREFIX/dosdevices/unc/nas/games"
(cd "$work/share" && "$wine" "$make_demo" WIZGOLD >/dev/null && "$wine" "$make_demo" DROPPED >/dev/null)
cp "$program" "$work/share/WIZGOLD/quellmoor.exe"
z_path() { printf 'Z:%s' "${1//\//\\}"; } # wine's Z: is the root

# The console's ways: each form of the path refreshes its own savegame, and the restore by a
# share's name gives the savegame back as it was.
share=$work/share/WIZGOLD
for given in '\\nas\games\WIZGOLD\GAME1.SGM' '//nas/games/WIZGOLD/GAME2.SGM' \
    '\\?\UNC\nas\games\WIZGOLD\GOLD.DBS' "\\\\?\\$(z_path "$share/Keep.Sgm")"; do
    name=${given##*[\\/]}
    cp "$share/$name" "$work/before"
    (cd / && "$wine" "$program" --rest "$given") 2>&1 | tr -d '\r' >"$work/rest.out" ||
        fail "--rest $given ended with status $?: $(cat "$work/rest.out")"
    grep -q "^opening '$name' \.\.\. done$" "$work/rest.out" ||
        fail "--rest $given: $(cat "$work/rest.out")"
    cmp "$work/before" "$share/qlm_backup.bak" || fail "--rest $given: the backup is not the savegame before"
    refreshed before "share/WIZGOLD/$name" || fail "--rest $given did not refresh $name"
    (cd / && "$wine" "$program" --restore "$given") >"$work/restore.out" 2>&1 ||
        fail "--restore $given ended with status $?: $(cat "$work/restore.out")"
    cmp "$work/before" "$share/$name" || fail "--restore $given did not give $name back as it was"
    cp "$share/qlm_backup.bak" "$work/refreshed"
    refreshed before refreshed || fail "--restore $given: the backup does not hold the refresh"
done
rm "$share/qlm_backup.bak"
# The console's writes left the times of the savegames close together: Keep.Sgm is made the
# newest again in both folders, the one the list chooses when no savegame is given.
for folder in WIZGOLD DROPPED; do
    touch -d '2026-12-20 09:00' "$work/share/$folder"/*.SGM "$work/share/$folder"/*.DBS
    touch -d '2026-12-20 10:00' "$work/share/$folder/Keep.Sgm"
done

let_them_rest=(92 159) close=(212 159)
# Lines of the savegame list in the client area (wine's fonts): the middle of line 0, the step.
first_line_y=34 line_step=18
listed() { [ "$(highlighted_line)" -ge 0 ]; }
# start PROGRAM ARGUMENT...: a window program started from elsewhere; sets program_pid.
start() {
    (cd / && exec "$wine" "$@") >>"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
}
# refresh_in_window FILE WHAT: "Let them rest ..." refreshes FILE (relative to $work), the
# savegame the window shows chosen, and "close" ends the program.
refresh_in_window() {
    window=$(find_window "$title") || fail "$2: the window did not appear"
    cp "$work/$1" "$work/before"
    xdotool windowactivate --sync "$window" || true
    wait_for 20 listed || fail "$2: the list shows no savegame chosen"
    xdotool mousemove --window "$window" "${let_them_rest[@]}" click 1
    wait_for 20 refreshed before "$1" || fail "$2: \"Let them rest ...\" did not refresh $1"
    cmp "$work/before" "$work/${1%/*}/qlm_backup.bak" || fail "$2: the backup is not $1 before"
    xdotool mousemove --window "$window" "${close[@]}" click 1
    ends_with 0 "$2: \"close\""
}

# Started from the share, as Explorer starts it there: its own folder, the newest chosen.
start '\\nas\games\WIZGOLD\quellmoor.exe'
refresh_in_window share/WIZGOLD/Keep.Sgm 'started as \\nas\games\WIZGOLD\quellmoor.exe'
# A share's folder dropped onto the program elsewhere, a savegame by a \\?\ path and one on
# the share.
start "$program" '\\nas\games\DROPPED'
refresh_in_window share/DROPPED/Keep.Sgm 'the folder \\nas\games\DROPPED dropped'
start "$program" "\\\\?\\$(z_path "$work/share/DROPPED/GAME2.SGM")"
refresh_in_window share/DROPPED/GAME2.SGM 'a \\?\Z:\...\GAME2.SGM dropped'
start "$program" '\\nas\games\DROPPED\GAME1.SGM'
refresh_in_window share/DROPPED/GAME1.SGM 'the savegame \\nas\games\DROPPED\GAME1.SGM dropped'

echo "network share and \\\\?\\ paths under wine: --rest and --restore by four forms, the window"
echo "started from the share, a share's folder, a \\\\?\\ savegame and a share's savegame dropped"
