#!/usr/bin/env bash
# The self-contained Linux archive: made by scripts/linux_archive.sh from the built program,
# checked file by file (every library any of its files needs is in it or on the list the system
# provides, each finds the others by a relative run path, the oldest C library named in its
# README and in the project's README is the newest version any file asks for), then unpacked in
# a fresh Debian 12 root that has no Qt, only what the list names (tests/package/desktop_root.sh).
# There it refreshes a savegame with --rest and no display (checked byte for byte), says that
# its window needs a desktop, and opens its real window on real savegames: through a link in
# the savegame folder, and with the folder given (every step of real_window_test.sh), on X11;
# and its window on Wayland (a headless weston).
# Root is needed for the root (debootstrap, chroot); elsewhere exit 77: skipped.
# Usage: linux_archive_test.sh PROGRAM REAL_WINDOW_TEST MAKE_DEMO EXPECT_REFRESHED OUTPUT_DIR VERSION
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
program=$1 real_window=$2 make_demo=$3 expect_refreshed=$4 out=$5 version=$6
work=$(mktemp -d /tmp/qlm-archive-test.XXXXXX)   # under /tmp, which the root shares
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

archive=$(bash "$src/scripts/linux_archive.sh" "$program" "$work/dist" | tail -n 1)
arch=$(dpkg --print-architecture)
[ "$(basename "$archive")" = "quellmoor-$version-linux-$arch.tar.gz" ] ||
    fail "the archive is named $(basename "$archive")"
mkdir "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
top=$work/unpacked/quellmoor-$version
[ "$(ls "$work/unpacked")" = "quellmoor-$version" ] || fail "the archive has more than one top folder"
for f in quellmoor qt.conf README.txt LICENSE plugins/platforms/libqxcb.so \
    plugins/platforms/libqwayland-generic.so fonts/ComicNeue-Regular.otf fonts/fixedsys.ttf \
    fonts/system.ttf licenses/libqt6core6; do
    [ -e "$top/$f" ] || fail "$f is not in the archive"
done

# Every file's libraries: in lib/ or left to the system by the list, never both.
system=$(grep -v '^#' "$src/packaging/linux/system-libraries" | awk 'NF { print $1 }')
elves=("$top/quellmoor" "$top"/lib/* "$top"/plugins/*/*.so)
for elf in "${elves[@]}"; do
    name=${elf#"$top/"}
    for needed in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        [ -e "$top/lib/$needed" ] || grep -qxF "$needed" <<<"$system" ||
            fail "$name needs $needed, which is neither in lib/ nor left to the system"
    done
    case $name in
        quellmoor) want='$ORIGIN/lib' ;;
        lib/*) want='$ORIGIN' ;;
        plugins/*) want='$ORIGIN/../../lib' ;;
    esac
    runpath=$(readelf -d "$elf" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [ "$runpath" = "$want" ] || fail "$name's run path is '$runpath', not '$want'"
    readelf -d "$elf" | grep -q '(RPATH)' && fail "$name has an old-style RPATH"
done
for lib in "$top"/lib/*; do
    grep -qxF "$(basename "$lib")" <<<"$system" && fail "lib/ holds $(basename "$lib"), the system's"
done
# The oldest C library: the newest GLIBC_ version any file asks for, as both READMEs say.
glibc=$(objdump -T "${elves[@]}" | grep -o '(GLIBC_[0-9.]*)' | tr -d '()' | sed 's/GLIBC_//' |
    sort -uV | tail -n 1)
grep -q "GNU C library is version $glibc or later" "$top/README.txt" ||
    fail "README.txt does not name glibc $glibc"
grep -q "GNU C library (glibc) $glibc or later" "$src/README.md" ||
    fail "README.md does not name glibc $glibc as the oldest C library"
grep -q '@[A-Z_]*@' "$top/README.txt" && fail "README.txt has a placeholder left"
size=$(stat -c %s "$archive")
echo "archive: $(basename "$archive"), $((size / 1024 / 1024)) MiB, $(ls "$top/lib" | wc -l)" \
    "libraries; the oldest C library it runs with: glibc $glibc"

[ "$(id -u)" -eq 0 ] || { echo "skipped: the Debian 12 root needs root (debootstrap, chroot)"; exit 77; }
root=$(bash "$src/tests/package/desktop_root.sh")
ls "$root"/usr/lib/*/libQt6* >/dev/null 2>&1 && fail "the root has Qt installed"

# Runs a command in the root, in a mount namespace of its own: /tmp (where the archive and the
# savegames lie, and the X server's socket) and /dev are this system's, /proc is mounted for
# the root. The mounts vanish with the namespace, whatever happens.
in_root() {
    unshare --mount --propagation private -- /bin/sh -c 'root=$1; shift
        mount --bind /tmp "$root/tmp" && mount --bind /dev "$root/dev" &&
            mount -t proc proc "$root/proc" && exec chroot "$root" "$@"' sh "$root" "$@"
}
player_env=(/usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8)

# --rest as a start script runs it, no display: the backup, then the refresh, byte for byte.
"$make_demo" "$work/rest" >/dev/null
cp "$work/rest/Keep.Sgm" "$work/keep.before"
in_root "${player_env[@]}" "$top/quellmoor" --rest "$work/rest/Keep.Sgm" >"$work/rest.log" 2>&1 ||
    fail "--rest in the root: $(cat "$work/rest.log")"
"$expect_refreshed" "$work/keep.before" "$work/rest/Keep.Sgm" || fail "--rest did not refresh"
cmp -s "$work/keep.before" "$work/rest/qlm_backup.bak" || fail "--rest's backup is not the savegame"
# The window without a desktop: the program's own words, a refusal's status.
status=0
in_root "${player_env[@]}" "$top/quellmoor" "$work/rest" >"$work/nodesk.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "without a desktop the window ended with $status: $(cat "$work/nodesk.log")"
grep -q 'needs a desktop' "$work/nodesk.log" && grep -q -- '--rest' "$work/nodesk.log" ||
    fail "without a desktop: $(cat "$work/nodesk.log")"
echo "root without Qt: --rest refreshed a savegame with no display; the window asked for a desktop"

# The real window, started through a link in the savegame folder as the README says.
. "$src/tests/support/x_session.sh"
start_x_session || fail "Xvfb did not start"
folder="$work/WIZ GOLD"
"$make_demo" "$folder" >/dev/null
ln -s "$top/quellmoor" "$folder/quellmoor"
cp "$folder/Keep.Sgm" "$work/keep.before"
(cd "$work" && in_root "${player_env[@]}" DISPLAY="$DISPLAY" "$folder/quellmoor") \
    >"$work/window.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
title="^Quellmoor v${version//./\\.}\$"
window=$(timeout 20 xdotool search --sync --onlyvisible --name "$title" | head -n1) ||
    fail "the window did not appear: $(cat "$work/window.log")"
activate "$window" || fail "the window did not take the focus"
shoot "$window" linux_archive_link.png
xdotool mousemove --window "$window" 92 159 click 1   # "Let them rest ..."
wait_for 10 "$expect_refreshed" "$work/keep.before" "$folder/Keep.Sgm" ||
    fail "through the link, Keep.Sgm was not refreshed: $(cat "$work/window.log")"
cmp -s "$work/keep.before" "$folder/qlm_backup.bak" || fail "the backup is not Keep.Sgm as it was"
xdotool mousemove --window "$window" 212 159 click 1   # "close"
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/window.log")"
echo "root without Qt: the window, started by a link in the savegame folder, refreshed and closed"

# Every step of the real-window test, the folder given, the program in the root. The wrapper
# passes on what that test sets (the display, the scale).
mkdir "$work/wrap"
cat >"$work/wrap/quellmoor" <<EOF
#!/bin/bash
exec unshare --mount --propagation private -- /bin/sh -c 'root=\$1; shift
    mount --bind /tmp "\$root/tmp" && mount --bind /dev "\$root/dev" &&
        mount -t proc proc "\$root/proc" && exec chroot "\$root" "\$@"' sh "$root" \\
    ${player_env[*]} DISPLAY="\$DISPLAY" \${QT_SCALE_FACTOR:+QT_SCALE_FACTOR=\$QT_SCALE_FACTOR} \\
    "$top/quellmoor" "\$@"
EOF
chmod +x "$work/wrap/quellmoor"
TMPDIR=/tmp QLM_VERSION=$version bash "$real_window" "$work/wrap/quellmoor" "$make_demo" \
    "$expect_refreshed" "$out" folder | tail -n 1

# Wayland: a headless weston outside the root, the program inside on Qt's wayland plugin. No
# tool drives a Wayland window, so the client's own protocol log shows it: the window titled,
# a frame drawn into it, and the program still running when it is stopped.
if command -v weston >/dev/null; then
    mkdir -m 700 "$work/run"
    XDG_RUNTIME_DIR=$work/run weston --backend=headless-backend.so --socket=qlm-wayland --idle-time=0 \
        >"$work/weston.log" 2>&1 &
    pids+=($!)
    wait_for 10 test -S "$work/run/qlm-wayland" ||
        fail "weston did not start: $(cat "$work/weston.log")"
    status=0
    in_root "${player_env[@]}" QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR="$work/run" \
        WAYLAND_DISPLAY=qlm-wayland WAYLAND_DEBUG=client timeout 5 "$top/quellmoor" "$folder" \
        >"$work/wayland.log" 2>&1 || status=$?
    [ "$status" -eq 124 ] || fail "on Wayland the program ended with $status: $(tail "$work/wayland.log")"
    grep -q "xdg_toplevel@[0-9]*\.set_title(\"Quellmoor v$version\")" "$work/wayland.log" ||
        fail "on Wayland no window was titled: $(grep -v '^\[' "$work/wayland.log" | tail)"
    grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$work/wayland.log" ||
        fail "on Wayland nothing was drawn into the window"
    grep -i 'error' "$work/wayland.log" | grep -v '^\[' && fail "on Wayland: errors above"
    echo "root without Qt: the window opened and drew on Wayland (weston, headless)"
elif [ -n "${QLM_TESTS_REQUIRE_TOOLS:-}" ]; then
    fail "weston is missing: install it (scripts/deps.sh test)"
else
    echo "(weston is missing: the Wayland window is not tried)"
fi
echo "linux archive: runs in a Debian 12 root without Qt"
