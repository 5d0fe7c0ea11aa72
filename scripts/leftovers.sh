#!/usr/bin/env bash
# Checks that a stage of the test command left nothing behind: no process of the run, no mount
# or loop device in its temporary folder or in build/, nothing in its temporary folder. The test
# command marks every process of its run (QLM_TEST_RUN in the environment, which each process
# passes on to those it starts) and gives the run a temporary folder of its own (TMPDIR), so that
# the other work on a shared machine is never taken for a leftover. What is still ending (a wine
# server lingers a few seconds, a FUSE driver after its unmount) is waited for, up to 30 s. Each
# leftover is named and then ended, unmounted or removed, and the status is 1.
# Usage: QLM_TEST_RUN=MARK TMPDIR=FOLDER scripts/leftovers.sh STAGE
set -uo pipefail
cd "$(dirname "$0")/.."
stage=${1:?the stage checked}
: "${QLM_TEST_RUN:?the run's mark}" "${TMPDIR:?the run's temporary folder}"
. tests/support/marked_processes.sh
. tests/support/wait_for.sh
places=("$(realpath "$TMPDIR")/" "$(pwd -P)/build/")
under_places() {
    local place
    for place in "${places[@]}"; do [[ "$1/" == "$place"* ]] && return 0; done
    return 1
}
# mounts: the mount points (as /proc/self/mountinfo gives them, unescaped) in the places.
mounts() {
    local point
    while read -r _ _ _ _ point _; do
        point=$(printf '%b' "$point")
        if under_places "$point"; then echo "$point"; fi
    done </proc/self/mountinfo
}
# loops: the loop devices whose backing file is in the places.
loops() {
    local device file
    command -v losetup >/dev/null || return 0
    losetup -l -n -O NAME,BACK-FILE 2>/dev/null | while read -r device file; do
        if under_places "$file"; then echo "$device $file"; fi
    done
}
files() { find "$TMPDIR" -mindepth 1 -maxdepth 1 -printf '%p\n' 2>/dev/null; }
nothing_left() {
    [ -z "$(marked_processes "QLM_TEST_RUN=$QLM_TEST_RUN")" ] && [ -z "$(mounts)" ] &&
        [ -z "$(loops)" ] && [ -z "$(files)" ]
}
wait_for 30 nothing_left && exit 0

echo "LEFT BEHIND by $stage:" >&2
for pid in $(marked_processes "QLM_TEST_RUN=$QLM_TEST_RUN"); do
    echo "  process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-200)" >&2
done
mounts | sed 's/^/  mount: /' >&2
loops | sed 's/^/  loop device: /' >&2
files | sed 's/^/  in the temporary folder: /' >&2
# Gone now, so that the next stage starts clean and nothing stays on the machine.
end_marked_processes "QLM_TEST_RUN=$QLM_TEST_RUN" || true
mounts | sort -r | while read -r point; do
    umount -l "$point" 2>/dev/null || fusermount3 -u -z "$point" 2>/dev/null ||
        fusermount -u -z "$point" 2>/dev/null || echo "  cannot unmount $point" >&2
done
loops | while read -r device _; do losetup -d "$device" 2>/dev/null || true; done
files | while read -r file; do rm -rf "$file"; done
exit 1
