#!/usr/bin/env bash
# quellmoor.exe in a real window under wine, meeting what a Windows player's folder can hold:
# a savegame or backup that another program (hold_file.exe, opened as a viewer, a backup tool
# or a virus scanner opens files) holds, a folder in the savegame's place, a savegame that is
# a link, a hidden system savegame, and attributes the system refuses to set. Each time the
# files are compared byte for byte, no leftover may stay, and the message box's words (copied
# with Ctrl+C, as Windows message boxes allow) are checked.
# Usage: held_file_test.sh WINE PROGRAM.exe MAKE_DEMO.exe EXPECT_REFRESHED.exe HOLD_FILE.exe
#        CLIPBOARD_TEXT.exe OUTPUT_DIR
set -euo pipefail
title="^Quellmoor v${QLM_VERSION:?QLM_VERSION must name the version the title carries}\$"
wine=$1 program=$2 make_demo=$3 expect_refreshed=$4 hold_file=$5 clipboard_text=$6 out=$7

# work, pids, fail, wait_for, the clean-up and the test's own wine prefix
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
# The holders let go of their files before they are ended.
before_cleanup() { touch "$work/release"; }
on_failure() { show_logs; }

# start_x_session, activate, window_gone and shoot
. "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
refreshed() { helper "$expect_refreshed" "$1" "$2" >/dev/null; }
# copied_words MESSAGE: sets said to the words of the message box, as Ctrl+C copies them: the
# clipboard is emptied first, so that what is read is this copy, once it is there.
clipboard_filled() { said=$(helper "$clipboard_text" | tr -d '\r') && [ -n "$said" ]; }
copied_words() {
    helper "$clipboard_text" --empty || return 1
    timeout 10 xdotool windowactivate --sync "$1" key ctrl+c
    wait_for 20 clipboard_filled
}
# dismiss MESSAGE: Return on the message box, which then goes.
dismiss() {
    timeout 10 xdotool windowactivate --sync "$1" key Return
    wait_for 10 window_gone "$1"
}

# The server kept running from the start, so that a program traced below is the only process
# the tracing meets.
start_x_session || fail "Xvfb did not start"
mkdir -p "$WINEPREFIX"
"$wineserver" -p
boot_wine

click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
let_them_rest=(92 159) close=(212 159)

# fresh: a new demo folder WIZGOLD whose backup holds a savegame of an earlier refresh.
folder=$work/WIZGOLD
fresh() {
    rm -rf "$folder"
    helper "$make_demo" WIZGOLD >/dev/null
    cp "$folder/GAME2.SGM" "$folder/qlm_backup.bak"
    cp "$folder/Keep.Sgm" "$work/keep.before" # the newest demo savegame, refreshed by default
}
# snapshot FILE: every name in the folder with its bytes' checksum.
snapshot() { (cd "$folder" && find . -printf '%y %p\n' && find . -type f -exec sha256sum {} +) |
    LC_ALL=C sort >"$1"; }
unchanged() {
    snapshot "$work/after"
    cmp -s "$work/before" "$work/after" ||
        fail "$1: the folder changed: $(diff "$work/before" "$work/after" | head -n 10)"
}

# refresh_refused LABEL [PREFIX...]: starts the program (behind PREFIX, a tracer), presses
# "Let them rest ...", reads the message that follows into $said, dismisses it and closes.
refresh_refused() {
    local label=$1
    shift
    (cd / && exec "$@" "$wine" "$folder/quellmoor.exe") >"$work/program.log" 2>&1 &
    local program_pid=$!
    pids+=("$program_pid")
    local window message
    window=$(find_window "$title") || fail "$label: the window did not appear"
    activate "$window" || fail "$label: the window did not take the focus"
    click "$window" "${let_them_rest[@]}"
    message=$(find_window '^Quellmoor$') || fail "$label: no message"
    activate "$message" || fail "$label: the message did not take the focus"
    [ -n "${screenshot:-}" ] && shoot "$message" "$screenshot"
    copied_words "$message" || fail "$label: the message could not be read"
    dismiss "$message" || fail "$label: Return did not dismiss the message"
    [ -n "${window_shot:-}" ] && shoot "$window" "$window_shot"
    click "$window" "${close[@]}"
    wait_for 15 bash -c "! kill -0 $program_pid" || fail "$label: \"close\" did not end it"
}
expect_words() {
    local words
    for words in "${@:2}"; do
        [[ $said == *"$words"* ]] || fail "$1: the message does not say \"$words\": $said"
    done
}

# Held by another program: with no sharing, read sharing, read and write sharing, and the
# backup held. The savegame and the previous backup stay byte for byte, nothing is left.
for held in "none read Keep.Sgm" "read read Keep.Sgm" "readwrite read Keep.Sgm" \
    "readwrite readwrite Keep.Sgm" "read read qlm_backup.bak"; do
    read -r share access file <<<"$held"
    fresh
    cp "$program" "$folder/quellmoor.exe"
    snapshot "$work/before"
    rm -f "$work/release"
    (cd "$work" && exec "$wine" "$hold_file" "$share" "$access" "WIZGOLD\\$file" release) \
        >"$work/hold.log" 2>&1 &
    holder_pid=$!
    pids+=("$holder_pid")
    wait_for 20 grep -q held "$work/hold.log" || fail "hold_file did not take $file"
    screenshot=""
    [ "$held" = "read read Keep.Sgm" ] && screenshot=windows_held_by_another_program.png
    refresh_refused "$file held ($share sharing, $access)"
    expect_words "$file held ($share sharing)" "'$file' is in use by another program" \
        "Close the program that holds it" "The previous backup is as it was."
    touch "$work/release"
    wait_for 15 bash -c "! kill -0 $holder_pid" || fail "hold_file did not let go"
    unchanged "$file held ($share sharing, $access)"
done
screenshot=""

# A folder takes the newest savegame's name after the list was filled.
fresh
cp "$program" "$folder/quellmoor.exe"
(cd / && exec "$wine" "$folder/quellmoor.exe") >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(find_window "$title") || fail "the window did not appear"
activate "$window" || fail "the window did not take the focus"
rm "$folder/Keep.Sgm"
mkdir "$folder/Keep.Sgm"
snapshot "$work/before"
click "$window" "${let_them_rest[@]}"
message=$(find_window '^Quellmoor$') || fail "a folder as savegame: no message"
activate "$message" || fail "a folder as savegame: the message did not take the focus"
copied_words "$message" || fail "a folder as savegame: the message could not be read"
expect_words "a folder as savegame" "'Keep.Sgm' is not a file"
dismiss "$message" || fail "a folder as savegame: Return did not dismiss the message"
click "$window" "${close[@]}"
wait_for 15 bash -c "! kill -0 $program_pid" || fail "\"close\" did not end the program"
unchanged "a folder as savegame"

# A savegame that is a link made on the Linux side, which wine shows as a plain file: the
# file it names is refreshed where it lies, the link stays a link, the backup holds the old
# content, and no temporary is left beside either.
fresh
cp "$program" "$folder/quellmoor.exe"
mkdir -p "$work/REAL"
mv "$folder/Keep.Sgm" "$work/REAL/Keep.Sgm"
ln -s ../REAL/Keep.Sgm "$folder/Keep.Sgm"
(cd / && exec "$wine" "$folder/quellmoor.exe") >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(find_window "$title") || fail "the window did not appear for a link"
activate "$window" || fail "the window for a link did not take the focus"
click "$window" "${let_them_rest[@]}"
wait_for 20 refreshed keep.before REAL/Keep.Sgm || fail "the file the link names was not refreshed"
[ -L "$folder/Keep.Sgm" ] || fail "the link was turned into a file"
[ "$(readlink "$folder/Keep.Sgm")" = ../REAL/Keep.Sgm ] || fail "the link names another file now"
cmp -s "$work/keep.before" "$folder/qlm_backup.bak" || fail "the backup is not the linked file as it was"
ls -A "$folder" "$work/REAL" | grep -q '^\.qlm_' && fail "a temporary was left"
click "$window" "${close[@]}"
wait_for 15 bash -c "! kill -0 $program_pid" || fail "\"close\" did not end the program"

# A link made by wine's own mklink, where this wine makes one.
fresh
cp "$program" "$folder/quellmoor.exe"
helper cmd /c mklink 'WIZGOLD\LINKED.SGM' 'WIZGOLD\Keep.Sgm' >"$work/mklink.log" 2>&1 || true
if [ -e "$folder/LINKED.SGM" ] || [ -L "$folder/LINKED.SGM" ]; then
    fail "wine's mklink made a link now: extend this test to refresh through it"
fi
echo "note: this wine's mklink makes no link ($(tr -d '\r' <"$work/mklink.log" | head -n1)); only the Linux-side link is tried"

# A hidden system savegame stays hidden and system; the backup is a plain visible file.
fresh
cp "$program" "$folder/quellmoor.exe"
# One attribute per call: this wine's attrib sets only the last of several.
helper attrib +h 'WIZGOLD\Keep.Sgm' >/dev/null
helper attrib +s 'WIZGOLD\Keep.Sgm' >/dev/null
attributes=$(helper attrib 'WIZGOLD\Keep.Sgm' | tr -d '\r')
[[ ${attributes:0:12} == *S*H* ]] || fail "attrib did not make the savegame hidden and system: $attributes"
(cd / && exec "$wine" "$folder/quellmoor.exe") >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(find_window "$title") || fail "the window did not appear for a hidden savegame"
activate "$window" || fail "the window for a hidden savegame did not take the focus"
click "$window" "${let_them_rest[@]}"
wait_for 20 refreshed keep.before WIZGOLD/Keep.Sgm || fail "the hidden savegame was not refreshed"
click "$window" "${close[@]}"
wait_for 15 bash -c "! kill -0 $program_pid" || fail "\"close\" did not end the program"
attributes=$(helper attrib 'WIZGOLD\Keep.Sgm' | tr -d '\r')
[[ ${attributes:0:12} == *S*H* ]] || fail "the savegame lost hidden or system: $attributes"
attributes=$(helper attrib 'WIZGOLD\qlm_backup.bak' | tr -d '\r')
[[ ${attributes:0:12} != *[SHR]* ]] || fail "the backup is not plain: $attributes"

# The system refuses every attribute (wine sets them with fchmod, which fails here): the
# refresh is refused before the backup is touched, as on Linux, and nothing changes.
if command -v strace >/dev/null; then
    fresh
    cp "$program" "$folder/quellmoor.exe"
    snapshot "$work/before"
    refresh_refused "attributes refused" strace -f -o /dev/null -e trace=fchmod \
        -e inject=fchmod:error=EIO
    expect_words "attributes refused" "cannot set the attributes of 'Keep.Sgm'" \
        "The previous backup is as it was."
    unchanged "attributes refused"
else
    echo "note: no strace, attributes that cannot be set are not tried"
fi

# A read-only savegame (as copied off a CD): refused before the backup, with the way to lift
# the protection, in Windows' terms; the status line says nothing was written.
fresh
cp "$program" "$folder/quellmoor.exe"
helper attrib +r 'WIZGOLD\Keep.Sgm' >/dev/null
snapshot "$work/before"
screenshot=windows_read_only_savegame.png window_shot=windows_read_only_savegame_status.png
refresh_refused "read-only savegame"
screenshot="" window_shot=""
expect_words "read-only savegame" "'Keep.Sgm' is read-only" \
    "untick \"Read-only\" in its Properties in Explorer, or type attrib -r Keep.Sgm" \
    "Nothing was changed. The previous backup is as it was."
unchanged "read-only savegame"
helper attrib -r 'WIZGOLD\Keep.Sgm' >/dev/null

# A savegame folder whose path is 334 characters long, past the old limit of 260: listed and
# refreshed, the backup beside it, as anywhere else.
windows_path() { printf 'Z:%s' "${1//\//\\}"; } # wine's Z: is the root
long=$work/L
windows=$(windows_path "$long")
while ((${#windows} < 334)); do
    left=$((334 - ${#windows} - 1)) # after the backslash
    part=$((left > 60 ? 60 : left))
    ((left - part == 1)) && part=$((part - 1)) # never leave one: a name needs a character
    long=$long/$(printf 'Wizardry Gold Saves-%.0s' {1..4} | cut -c1-"$part")
    windows=$(windows_path "$long")
done
((${#windows} == 334)) || fail "the long folder is ${#windows} characters, not 334: $windows"
mkdir -p "$long"
cp "$work/keep.before" "$long/CAROL.SGM"
(cd / && exec "$wine" "$folder/quellmoor.exe" "$windows") >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
window=$(find_window "$title") || fail "the window did not appear for the long folder"
activate "$window" || fail "the window for the long folder did not take the focus"
click "$window" "${let_them_rest[@]}"
wait_for 20 refreshed keep.before "${long#"$work/"}/CAROL.SGM" ||
    fail "the savegame in the 334-character folder was not refreshed"
cmp -s "$work/keep.before" "$long/qlm_backup.bak" || fail "the long folder's backup is not the old savegame"
shoot "$window" windows_long_path_refreshed.png
click "$window" "${close[@]}"
wait_for 15 bash -c "! kill -0 $program_pid" || fail "\"close\" did not end the program"

echo "held files under wine: no, read, read+write sharing and the backup held refused with"
echo "their words; a folder, a link, a hidden savegame, refused attributes, a read-only"
echo "savegame and a 334-character folder passed"
