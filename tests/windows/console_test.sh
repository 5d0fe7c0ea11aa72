#!/usr/bin/env bash
# The program typed in an interactive cmd under wine, on a real console (a pseudo-terminal),
# as a Windows player types it: "quellmoor" finds the console companion quellmoor.com beside
# quellmoor.exe, so --version, --help and a wrong option answer before the next prompt and
# %ERRORLEVEL% is the program's exit status, also after --rest and after the window was used.
# Started without any console (as from Explorer or a shortcut), --version answers in a
# message box.
# Usage: console_test.sh WINE PROGRAM.exe COMPANION.com MAKE_DEMO.exe OUTPUT_DIR
set -euo pipefail
title="^Quellmoor v${QLM_VERSION:?QLM_VERSION must name the version the title carries}\$"
wine=$1 program=$2 companion=$3 make_demo=$4 out=$5

# work, pids, fail, wait_for, the clean-up and the test's own wine prefix
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
on_failure() {
    if [ -s "$work/transcript" ]; then
        echo "--- transcript"
        cat "$work/transcript"
    elif [ -s "$work/console.raw" ]; then
        echo "--- the console so far"
        seen_on_console
    fi
}
command -v script >/dev/null || { echo "no script(1): the console is not tried"; exit 0; }

# start_x_session, activate, window_gone and shoot
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
start_x_session || fail "Xvfb did not start"
boot_wine

folder=$work/WIZGOLD
(cd "$work" && "$wine" "$make_demo" WIZGOLD >/dev/null)
cp "$folder/Keep.Sgm" "$work/keep.before"
# A name outside ASCII: the console shows it in its own terms, whatever its code page.
cp "$folder/GOLD.DBS" "$folder/Ärger.DBS"
cp "$program" "$folder/quellmoor.exe"
cp "$companion" "$folder/quellmoor.com"
mkdir "$work/EMPTY"
cp "$program" "$work/EMPTY/quellmoor.exe"
cp "$companion" "$work/EMPTY/quellmoor.com"
empty=$("$wine" winepath -w "$work/EMPTY" 2>/dev/null | tr -d '\r')
winepath_of() { printf 'Z:%s' "${1//\//\\}"; } # wine's Z: is the root

# What the console showed, without the terminal's control sequences; the console moves the
# cursor over a run of spaces rather than writing them, so spaces are left out.
seen_on_console() {
    perl -pe 's/\e\[\d*C/ /g; s/\e\][^\a]*\a//g; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g; s/ //g' \
        "$work/console.raw" | grep -v '^$'
}
# prompts: how many of cmd's prompts ("Z:\...\WIZGOLD>") the console showed so far.
prompts() { seen_on_console | grep -c '^[A-Z]:\\[^>]*>' || true; }
# type_line LINE: the next line typed at the console, once cmd shows the prompt for it: a line
# typed before is lost, or its Enter is taken for a line feed, which cmd does not take for Enter.
typed=0
prompt_shown() { [ "$(prompts)" -ge "$typed" ]; }
type_line() {
    typed=$((typed + 1))
    wait_for 60 prompt_shown || { echo "no prompt for '$1'" >&2; return 1; }
    printf '%s\r' "$1"
}
# The player's session: answers, a wrong option, the window closed, a refusal it showed.
session() {
    type_line 'quellmoor --version'
    type_line 'echo level=%ERRORLEVEL%'
    type_line 'quellmoor --bogus'
    type_line 'echo level=%ERRORLEVEL%'
    type_line 'quellmoor --help'
    type_line 'echo level=%ERRORLEVEL%'
    type_line 'quellmoor /help'
    type_line 'echo level=%ERRORLEVEL%'
    type_line 'quellmoor -?'
    type_line 'echo level=%ERRORLEVEL%'
    type_line 'quellmoor /x'
    type_line 'echo level=%ERRORLEVEL%'
    type_line 'quellmoor --rest Ärger.DBS'
    type_line 'echo level=%ERRORLEVEL%'
    type_line 'quellmoor --rest Keep.Sgm'
    type_line 'echo level=%ERRORLEVEL%'
    type_line 'quellmoor'
    type_line 'echo level=%ERRORLEVEL%' # after "close"
    type_line "cd /d $empty"
    type_line 'quellmoor'
    type_line 'echo level=%ERRORLEVEL%' # after the refusal was dismissed
    type_line 'exit'
}
session | (cd "$folder" && exec timeout 150 script -qec "$wine cmd" /dev/null) \
    >"$work/console.raw" 2>&1 &
console_pid=$!
pids+=("$console_pid")

window=$(find_window "$title") || fail "typed 'quellmoor': the window did not appear"
activate "$window" || fail "typed 'quellmoor': the window did not take the focus"
xdotool mousemove --window "$window" 212 159 click 1 # "close"
message=$(find_window '^no savegames there \.\.\.$') ||
    fail "typed 'quellmoor' in a folder without savegames: no message"
activate "$message" || fail "the no-savegames message did not take the focus"
timeout 10 xdotool windowactivate --sync "$message" key Return
wait "$console_pid" || fail "the console session did not end by itself"
seen_on_console >"$work/transcript"
# expect_after COMMAND LINE...: the lines that follow the prompt where COMMAND was typed; each
# LINE is a pattern, as bash's [[ == ]] takes it.
expect_after() {
    local typed=$1
    shift
    local found
    found=$(grep -n -F ">$typed" "$work/transcript" | head -n1 | cut -d: -f1) ||
        fail "'$typed' was not typed"
    [ -n "$found" ] || fail "'$typed' does not appear after a prompt"
    local i=1 line
    for line in "$@"; do
        # shellcheck disable=SC2053
        [[ "$(sed -n "$((found + i))p" "$work/transcript")" == $line ]] ||
            fail "after '$typed', line $i is not '$line'"
        i=$((i + 1))
    done
    sed -i "${found}s/>/]/" "$work/transcript" # met: the next search finds the next one
}
expect_after 'quellmoor--version' "Quellmoor${QLM_VERSION:?the project version, set by CMake}"
expect_after 'echolevel=%ERRORLEVEL%' 'level=0'
expect_after 'quellmoor--bogus' "quellmoor:unknownoption'--bogus'" "Try'quellmoor--help'formore?"
expect_after 'echolevel=%ERRORLEVEL%' 'level=2'
expect_after 'quellmoor--help' 'Usage:quellmoor?FOLDER*'
grep -q -F 'Exitstatus:0whenclosed' "$work/transcript" || fail "the help was not shown whole"
expect_after 'echolevel=%ERRORLEVEL%' 'level=0'
# The words Windows programs take: the help, and an unknown option, never the folder C:\x.
expect_after 'quellmoor/help' 'Usage:quellmoor?FOLDER*'
expect_after 'echolevel=%ERRORLEVEL%' 'level=0'
expect_after 'quellmoor-?' 'Usage:quellmoor?FOLDER*'
expect_after 'echolevel=%ERRORLEVEL%' 'level=0'
expect_after 'quellmoor/x' "quellmoor:unknownoption'/x'" "Try'quellmoor--help'formore?"
expect_after 'echolevel=%ERRORLEVEL%' 'level=2'
expect_after 'quellmoor--restÄrger.DBS' "writing'qlm_backup.bak'...done" "opening'Ärger.DBS'...done"
expect_after 'echolevel=%ERRORLEVEL%' 'level=0'
expect_after 'quellmoor--restKeep.Sgm' "writing'qlm_backup.bak'...done" "opening'Keep.Sgm'...done"
grep -q -F 'closingfile...done.ready' "$work/transcript" || fail "--rest did not end its lines"
expect_after 'echolevel=%ERRORLEVEL%' 'level=0'
expect_after 'echolevel=%ERRORLEVEL%' 'level=0' # after "close"
expect_after 'echolevel=%ERRORLEVEL%' 'level=1' # after the no-savegames refusal

cmp -s "$work/keep.before" "$folder/qlm_backup.bak" || fail "--rest wrote no backup of Keep.Sgm"
cmp -s "$work/keep.before" "$folder/Keep.Sgm" && fail "--rest left Keep.Sgm as it was"

# No console at all, as started from Explorer or a shortcut: the answer comes as a message.
(cd "$folder" && exec "$wine" start /wait quellmoor.exe --version) >"$work/start.log" 2>&1 &
start_pid=$!
pids+=("$start_pid")
message=$(find_window '^Quellmoor$') || fail "--version without a console showed no message"
# The system's own message box: wine's copies no text on Ctrl+C, so the words are only in the
# screenshot here.
activate "$message" || fail "the message did not take the focus"
shoot "$message" windows_version_without_console.png
timeout 10 xdotool windowactivate --sync "$message" key Return
wait_for 15 bash -c "! kill -0 $start_pid" || fail "the message did not end the program"
status=0
wait "$start_pid" || status=$?
[ "$status" -eq 0 ] || fail "--version without a console ended with status $status"

# --rest from a shortcut: the status lines it printed are shown once it is done.
cp "$folder/GAME2.SGM" "$work/game2.before"
(cd "$folder" && exec "$wine" start /wait quellmoor.exe --rest GAME2.SGM) >"$work/start.log" 2>&1 &
start_pid=$!
pids+=("$start_pid")
message=$(find_window '^Quellmoor$') || fail "--rest without a console showed no message"
activate "$message" || fail "the message did not take the focus"
shoot "$message" windows_rest_without_console.png
timeout 10 xdotool windowactivate --sync "$message" key Return
wait_for 15 bash -c "! kill -0 $start_pid" || fail "the --rest message did not end the program"
status=0
wait "$start_pid" || status=$?
[ "$status" -eq 0 ] || fail "--rest without a console ended with status $status"
cmp -s "$work/game2.before" "$folder/qlm_backup.bak" || fail "--rest without a console wrote no backup"

# Two savegames dropped onto the .exe at once (Explorer passes both, and no console): a message
# in a player's words, nothing changed, and no window.
snapshot() { (cd "$folder" && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }
before=$(snapshot)
(cd / && exec "$wine" start /wait "$(winepath_of "$folder/quellmoor.exe")" \
    "$(winepath_of "$folder/GAME1.SGM")" "$(winepath_of "$folder/GAME2.SGM")") >"$work/start.log" 2>&1 &
start_pid=$!
pids+=("$start_pid")
message=$(find_window '^Quellmoor$') || fail "two savegames dropped: no message"
activate "$message" || fail "the message did not take the focus"
shoot "$message" windows_two_savegames_dropped.png
xdotool search --onlyvisible --name '^Quellmoor v' >/dev/null 2>&1 && fail "two savegames dropped: a window opened"
timeout 10 xdotool windowactivate --sync "$message" key Return
wait_for 15 bash -c "! kill -0 $start_pid" || fail "the drop's message did not end the program"
[ "$(snapshot)" = "$before" ] || fail "two savegames dropped: the folder changed"

# Through a pipe, and to a file: UTF-8 with CR LF, as the readme says.
(cd "$folder" && "$wine" quellmoor.com --rest Ärger.DBS | cat >"$work/piped") ||
    fail "--rest Ärger.DBS through a pipe ended with status $?"
(cd "$folder" && "$wine" quellmoor.com --rest Ärger.DBS >"$work/written") ||
    fail "--rest Ärger.DBS to a file ended with status $?"
for output in piped written; do
    grep -q -x $'opening \'\xC3\x84rger.DBS\' ... done\r' "$work/$output" ||
        fail "--rest Ärger.DBS $output: not UTF-8 with CR LF: $(od -c "$work/$output" | head -n 6)"
done

echo "console: quellmoor.com answers --version, --help and a wrong option before the prompt,"
echo "--rest, %ERRORLEVEL% 0, 2, 0, 0 after close and 1 after a refusal; --version without a"
echo "console: a message, and so is what --rest printed"
