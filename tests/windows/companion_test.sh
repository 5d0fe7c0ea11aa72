#!/usr/bin/env bash
# quellmoor.com under wine's cmd, as a start script uses it: it waits for quellmoor.exe also
# when started on a console of its own ("start /wait"), hands back its status, and a positive
# failure status for every end the program did not mean (a crash, a kill with status 0), so
# that "if errorlevel 1" in a start script is right. A stand-in program ends each way; then the
# real one refuses a savegame that is not there, its words in a message (no console).
# Usage: companion_test.sh WINE PROGRAM.exe COMPANION.com FAKE_PROGRAM.exe
set -euo pipefail
wine=$1 program=$2 companion=$3 fake=$4

# work, pids, fail, wait_for, the clean-up and the test's own wine prefix
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
on_failure() {
    if [ -s "$work/fake/out.txt" ]; then
        echo "--- cmd wrote"
        cat "$work/fake/out.txt"
    fi
}
# start_x_session and find_window's display
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
start_x_session || fail "Xvfb did not start"
boot_wine

mkdir "$work/fake"
cp "$fake" "$work/fake/quellmoor.exe"
cp "$companion" "$work/fake/quellmoor.com"
printf '%s\r\n' '@echo off' \
    'start /wait quellmoor exit 2' 'echo start-exit=%ERRORLEVEL%' \
    'if exist ended.txt (echo waited) else (echo did-not-wait)' \
    'quellmoor crash' 'echo crash=%ERRORLEVEL%' \
    'if errorlevel 1 (echo crash-is-failure) else (echo crash-is-success)' \
    'start /wait quellmoor crash' 'echo start-crash=%ERRORLEVEL%' \
    'quellmoor killed' 'echo killed=%ERRORLEVEL%' \
    'quellmoor exit 0' 'echo exit0=%ERRORLEVEL%' \
    'quellmoor exit 1' 'echo exit1=%ERRORLEVEL%' 'exit /b 0' >"$work/fake/ends.bat"
# wine's cmd ends with a status of its own; what counts is what the batch file printed.
(cd "$work/fake" && timeout 60 "$wine" cmd /c ends.bat) >"$work/fake/out.raw" 2>/dev/null || true
tr -d '\r' <"$work/fake/out.raw" >"$work/fake/out.txt"
expected='start-exit=2
waited
crash=4
crash-is-failure
start-crash=4
killed=4
exit0=0
exit1=1'
[ "$(grep -E '^[a-z0-9-]+(=[0-9-]+)?$' "$work/fake/out.txt")" = "$expected" ] ||
    fail "the statuses cmd saw are not the expected ones"

# The real program, started by "start /wait" on a console of its own: it has no console to
# write to, so the refusal comes in a message, and cmd waits until it is dismissed.
mkdir "$work/game"
cp "$program" "$work/game/quellmoor.exe"
cp "$companion" "$work/game/quellmoor.com"
printf '%s\r\n' '@echo off' 'start /wait quellmoor --rest NOPE.SGM' \
    'echo level=%ERRORLEVEL%>level.txt' >"$work/game/rest.bat"
(cd "$work/game" && exec timeout 90 "$wine" cmd /c rest.bat) >/dev/null 2>&1 &
batch_pid=$!
pids+=("$batch_pid")
message=$(find_window '^Quellmoor$') || fail "'start /wait quellmoor --rest NOPE.SGM' showed no message"
# A moment in which cmd, had it not waited, would have gone on.
sleep 1
[ -e "$work/game/level.txt" ] && fail "cmd went on before the program ended"
timeout 10 xdotool windowactivate --sync "$message" key Return
wait "$batch_pid" || true
[ -e "$work/game/level.txt" ] || fail "the batch file did not end"
level=$(tr -d '\r\n ' <"$work/game/level.txt" | sed 's/^level=//')
[ "$level" = 1 ] || fail "'start /wait quellmoor --rest NOPE.SGM' gave ERRORLEVEL $level, not 1"

# In a folder past 260 characters: the companion still starts the program (wine takes no
# literal \\?\ name there, so by its short name), and a program that is not there is said in
# Windows' words.
deep=$work/long
for i in $(seq 1 14); do deep=$deep/folder_of_twenty_$i; done
mkdir -p "$deep"
cp "$program" "$deep/quellmoor.exe"
cp "$companion" "$deep/quellmoor.com"
long_name="Z:${deep//\//\\}\\quellmoor.com"
[ ${#long_name} -gt 260 ] || fail "the long folder is only ${#long_name} characters long"
status=0
(cd / && "$wine" "$long_name" --version) 2>&1 | tr -d '\r' >"$work/long.out" || status=$?
grep -q '^Quellmoor [0-9]' "$work/long.out" && [ "$status" -eq 0 ] ||
    fail "quellmoor.com past 260 characters (status $status): $(cat "$work/long.out")"
rm "$deep/quellmoor.exe"
status=0
(cd / && "$wine" "$long_name" --version) 2>&1 | tr -d '\r' >"$work/long.out" || status=$?
grep -q -F "quellmoor: cannot start '${long_name%.com}.exe': The system cannot find the file specified." \
    "$work/long.out" && [ "$status" -eq 1 ] ||
    fail "quellmoor.com without quellmoor.exe (status $status): $(cat "$work/long.out")"

echo "companion: past 260 characters it starts the program, and says in Windows' words when"
echo "the program is not there"
echo "companion: waits under start /wait; statuses 2, 4 after a crash (also under start /wait),"
echo "4 after a kill with status 0, 0, 1; the real refusal under start /wait: ERRORLEVEL 1"
