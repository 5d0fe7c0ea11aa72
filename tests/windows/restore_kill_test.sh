#!/usr/bin/env bash
# --restore of the Windows program under wine, where no swap exists and the restore is made of
# renames: wine is killed (its server, which does the renames, or the program, which syncs) at
# each rename and sync of the restore, and each rename is made to fail, one at a time, through
# strace. After each, the savegame and the backup are each wholly one of the two contents, the
# savegame's is under some name no cleanup removes (the kept copy, "GAME1.SGM.TAG.qlm_old", while
# the backup waits for it), and the next --restore finishes or takes back what was left. First,
# a file of the player's under the kept copy's old name is shown to be left alone.
# Usage: restore_kill_test.sh WINE PROGRAM.exe COMPANION.com MAKE_DEMO.exe STRACE
set -euo pipefail
wine=$1 program=$2 companion=$3 make_demo=$4 strace=$5

# work, pids, fail, wait_for, the clean-up and the test's own wine prefix
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
[ -x "$strace" ] || { echo "no strace: the restore is not killed under wine"; exit 0; }
boot_wine

folder=$work/WIZGOLD
(cd "$work" && "$wine" "$make_demo" WIZGOLD >/dev/null)
cp "$program" "$folder/quellmoor.exe"
cp "$companion" "$folder/quellmoor.com"
# The files are looked at once wine's server has ended: it closes (and so removes) what the
# program left to it only then.
restore() {
    local status=0
    (cd "$folder" && timeout 120 "$@" "$wine" quellmoor.com --restore GAME1.SGM) || status=$?
    timeout 30 "$wineserver" -w 2>/dev/null || true
    return "$status"
}
(cd "$folder" && "$wine" quellmoor.com --rest GAME1.SGM >/dev/null) || fail "--rest failed"
cp "$folder/GAME1.SGM" "$work/refreshed"
cp "$folder/qlm_backup.bak" "$work/old"

# The kept copies a restore by renames left in the folder, one a line.
kept_copies() { compgen -G "$folder/GAME1.SGM.*.qlm_old" || true; }
lay_folder() {
    "$wineserver" -k 2>/dev/null || true
    rm -f "$folder"/.qlm_*.tmp "$folder"/GAME1.SGM.*.qlm_old
    cp "$work/refreshed" "$folder/GAME1.SGM"
    cp "$work/old" "$folder/qlm_backup.bak"
}
same() { cmp -s "$1" "$2"; }
# Each file wholly one content; both the same only with the savegame's under the kept name.
expect_nothing_lost() {
    local save=$folder/GAME1.SGM backup=$folder/qlm_backup.bak kept
    same "$save" "$work/old" || same "$save" "$work/refreshed" || fail "$1: the savegame is damaged"
    same "$backup" "$work/old" || same "$backup" "$work/refreshed" || fail "$1: the backup is damaged"
    kept=$(kept_copies)
    [ "$(printf '%s' "$kept" | grep -c .)" -le 1 ] || fail "$1: more than one kept copy: $kept"
    if [ -n "$kept" ]; then
        same "$kept" "$work/refreshed" || fail "$1: the kept copy is not the savegame's"
    fi
    if same "$save" "$backup"; then
        [ -n "$kept" ] || fail "$1: both hold the same and the savegame's content is under no name"
        cut_off=$((cut_off + 1))
    fi
}
# The next restore, without faults, trades the two (or finishes the restore cut off between
# its renames), and leaves nothing else in the folder.
expect_next_restore_works() {
    local want_save=$lane/want_save want_backup=$lane/want_backup
    if same "$folder/GAME1.SGM" "$folder/qlm_backup.bak"; then
        cp "$folder/GAME1.SGM" "$want_save"
        cp "$(kept_copies)" "$want_backup"
    else
        cp "$folder/qlm_backup.bak" "$want_save"
        cp "$folder/GAME1.SGM" "$want_backup"
    fi
    "$wineserver" -k 2>/dev/null || true
    local leftover
    for leftover in "$folder"/.qlm_*.tmp; do
        if [ -e "$leftover" ]; then touch -d "1 hour ago" "$leftover"; fi
    done
    restore >"$lane/next.log" 2>&1 || fail "$1: the next restore failed: $(cat "$lane/next.log")"
    same "$folder/GAME1.SGM" "$want_save" || fail "$1: the next restore left the savegame wrong"
    same "$folder/qlm_backup.bak" "$want_backup" || fail "$1: the next restore left the backup wrong"
    [ -z "$(kept_copies)" ] || fail "$1: the kept copy is still there"
    if compgen -G "$folder/.qlm_*.tmp" >/dev/null; then fail "$1: a temporary is left"; fi
}

# A file of the player's under the name older versions kept the copy under, empty or not, is no
# copy of ours: with the pair the same (refreshed twice) there is nothing to restore and it stays
# as it was; after a refresh the restore goes ahead by renames beside it and leaves it alone.
players=$folder/GAME1.SGM.qlm_old
for content in 'my notes' ''; do
    lay_folder
    printf '%s' "$content" >"$players"
    cp "$players" "$work/players"
    cp "$work/refreshed" "$folder/qlm_backup.bak"
    status=0
    restore >"$work/players.out" 2>&1 || status=$?
    [ "$status" -eq 3 ] || fail "the player's file '$content', the pair the same: status $status: $(cat "$work/players.out")"
    grep -q "nothing to restore" "$work/players.out" || fail "no 'nothing to restore': $(cat "$work/players.out")"
    same "$players" "$work/players" || fail "the player's file '$content' was changed"
    same "$folder/qlm_backup.bak" "$work/refreshed" || fail "the backup was changed"
    lay_folder
    restore >"$work/players.out" 2>&1 || fail "the player's file '$content', after a refresh: $(cat "$work/players.out")"
    same "$folder/GAME1.SGM" "$work/old" || fail "the player's file '$content': not restored"
    same "$folder/qlm_backup.bak" "$work/refreshed" || fail "the player's file '$content': the backup is wrong"
    same "$players" "$work/players" || fail "the player's file '$content' was changed by a restore"
    [ -z "$(kept_copies)" ] || fail "the player's file '$content': a kept copy is left"
done
rm -f "$players"

# The calls to kill at: the server's renames and removals in the folder, the program's syncs,
# each as its process counts it (strace's when= counts per process).
lay_folder
restore "$strace" -f -o "$work/trace" -e trace=rename,renameat,renameat2,unlink,unlinkat,fsync,fdatasync >/dev/null 2>&1 ||
    fail "the traced restore failed"
same "$folder/GAME1.SGM" "$work/old" || fail "the traced restore did not restore"
mapfile -t points < <(awk -v folder="$folder" '{
        call = $2
        sub(/\(.*/, "", call)
        if (call !~ /^[a-z0-9]+$/) next
        n = ++seen[$1 " " call]
        if (call ~ /sync/ || index($0, folder "/") > 0) print call " " n " " substr($0, 1, 140)
    }' "$work/trace" | sort -u -k1,2)
[ "${#points[@]}" -ge 4 ] || fail "the trace shows no restore: ${points[*]}"

# The cases run in lanes side by side, each with a copy of the booted prefix (so a server of
# its own) and a folder of its own; a lane takes every LANES-th case.
lanes=6
for ((l = 0; l < lanes; l++)); do
    mkdir -p "$work/lane$l"
    cp -a "$WINEPREFIX" "$work/lane$l/wine"
    cp -a "$folder" "$work/lane$l/WIZGOLD"
done
before_cleanup() {
    local l
    for ((l = 0; l < lanes; l++)); do
        WINEPREFIX=$work/lane$l/wine bash "$wine_support/end_wine_server.sh" "$wineserver" \
            --programs || true
    done
}
"$wineserver" -k 2>/dev/null || true
# run_lane L: the cases of lane L; its counts go to its counts file, a failure ends it.
run_lane() {
    local n=-1 point name when text error status
    lane=$work/lane$1 folder=$work/lane$1/WIZGOLD
    export WINEPREFIX=$lane/wine
    cut_off=0 kills=0 faults=0 reported=0
    for point in "${points[@]}"; do
        n=$((n + 1))
        ((n % lanes == $1)) || continue
        read -r name when text <<<"$point"
        lay_folder
        # The rest of wine waits for a killed server until it is ended too, as a power cut ends it.
        : >"$lane/kill.log"
        restore "$strace" -f -o "$lane/kill.log" -e trace="$name" -e inject="$name:signal=KILL:when=$when" \
            >/dev/null 2>&1 &
        run_pid=$!
        wait_for 100 grep -q "killed by SIGKILL" "$lane/kill.log" || fail "killed at $text: nothing was killed"
        # What the rest of wine does in the second after is left to it; then the power cut
        # ends it all: the server, the tracer and every program of the lane's prefix, also
        # those that wait for the killed server (which neither timeout nor the tracer ends).
        sleep 1
        bash "$wine_support/end_wine_server.sh" "$wineserver" --programs ||
            fail "killed at $text: wine's programs did not end"
        wait "$run_pid" 2>/dev/null || true
        kills=$((kills + 1))
        expect_nothing_lost "killed at $text"
        expect_next_restore_works "killed at $text"
        [[ "$name" == rename* ]] || continue
        for error in EIO EACCES; do
            lay_folder
            status=0
            restore "$strace" -f -o "$lane/fault.log" -e trace="$name" \
                -e inject="$name:error=$error:when=$when" >"$lane/fault.out" 2>&1 || status=$?
            grep -q INJECTED "$lane/fault.log" || fail "$error at $text: nothing was injected"
            faults=$((faults + 1))
            if [ "$status" -ne 0 ]; then
                reported=$((reported + 1))
                grep -q "failed: " "$lane/fault.out" || fail "$error at $text: no failure said"
            fi
            expect_nothing_lost "$error at $text"
            expect_next_restore_works "$error at $text"
        done
    done
    "$wineserver" -k 2>/dev/null || true
    echo "$kills $faults $reported $cut_off" >"$lane/counts"
}
lane_pids=()
for ((l = 0; l < lanes; l++)); do
    run_lane "$l" &
    lane_pids+=($!)
done
failed=0
for pid in "${lane_pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" -eq 0 ] || fail "a lane of cases failed (its reason is above)"
cut_off=0 kills=0 faults=0 reported=0
for ((l = 0; l < lanes; l++)); do
    read -r k f r c <"$work/lane$l/counts"
    kills=$((kills + k)) faults=$((faults + f)) reported=$((reported + r)) cut_off=$((cut_off + c))
done
echo "restore under wine: kill points $kills, faults $faults ($reported reported), cut off" \
    "between the renames (the savegame's content under the kept name): $cut_off, nothing lost"
