#!/usr/bin/env bash
# The self-contained Linux archive: made by scripts/linux_archive.sh from the built program,
# checked file by file (every library any of its files needs is in it or on the list the system
# provides, each finds the others by a relative run path, the oldest C library named in its
# README, its launcher and the project's README is the newest version any file asks for, the
# plugins Qt needs to draw its own title bar on Wayland are there), then unpacked in a fresh
# Debian 12 root that has no Qt, only what the list names (tests/package/desktop_root.sh).
# There it refreshes a savegame with --rest and no display (checked byte for byte), says that
# its window needs a desktop, and opens its real window on real savegames: through a link in
# the savegame folder, and with the folder given (every step of real_window_test.sh), on X11;
# and on Wayland (weston on the X server), where its window has Qt's title bar with the whole
# caption, is moved by it and closed by its close box. Its launcher turns away, in one sentence
# and with status 4, a Debian 11 root (too old a C library), an older C++ library found first,
# and a root without libEGL.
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
for f in quellmoor bin/quellmoor bin/qt.conf README.txt LICENSE plugins/platforms/libqxcb.so \
    plugins/platforms/libqwayland-generic.so plugins/wayland-shell-integration/libxdg-shell.so \
    plugins/wayland-decoration-client/libbradient.so \
    plugins/wayland-graphics-integration-client/libqt-plugin-wayland-egl.so \
    fonts/ComicNeue-Regular.otf fonts/fixedsys.ttf fonts/system.ttf licenses/libqt6core6; do
    [ -e "$top/$f" ] || fail "$f is not in the archive"
done
[ "$(head -n 1 "$top/quellmoor")" = '#!/bin/sh' ] || fail "the launcher is no sh script"
sh -n "$top/quellmoor" || fail "the launcher does not parse"

# Every file's libraries: in lib/ or left to the system by the list, never both.
system=$(grep -v '^#' "$src/packaging/linux/system-libraries" | awk 'NF { print $1 }')
elves=("$top/bin/quellmoor" "$top"/lib/* "$top"/plugins/*/*.so)
for elf in "${elves[@]}"; do
    name=${elf#"$top/"}
    for needed in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        [ -e "$top/lib/$needed" ] || grep -qxF "$needed" <<<"$system" ||
            fail "$name needs $needed, which is neither in lib/ nor left to the system"
    done
    case $name in
        bin/quellmoor) want='$ORIGIN/../lib' ;;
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
grep -qx "need_glibc=$glibc" "$top/quellmoor" || fail "the launcher does not ask for glibc $glibc"
# Every library of the system the program loads at its start is one the launcher looks for,
# but the C and C++ libraries, which it checks by version.
for needed in $(for elf in "$top/bin/quellmoor" "$top"/lib/*; do
    readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; done | sort -u); do
    [ -e "$top/lib/$needed" ] && continue
    case $needed in libc.so.* | libm.so.* | libdl.so.* | libpthread.so.* | librt.so.* | ld-linux* | libstdc++.so.*) continue ;; esac
    grep -q "^needed=.*[' ]$needed=" "$top/quellmoor" || fail "the launcher does not look for $needed"
done
grep -q '@[A-Z_]*@' "$top/README.txt" && fail "README.txt has a placeholder left"
size=$(stat -c %s "$archive")
echo "archive: $(basename "$archive"), $((size / 1024 / 1024)) MiB, $(ls "$top/lib" | wc -l)" \
    "libraries; the oldest C library it runs with: glibc $glibc"

[ "$(id -u)" -eq 0 ] || { echo "skipped: the Debian 12 root needs root (debootstrap, chroot)"; exit 77; }
# The root's mounts are kept from this system by making every mount of a namespace of their
# own private, which needs / to be a mount point: in a plain chroot it is not, and a mount made
# there would show on the host and outlive the test.
if ! awk '$5 == "/" { found = 1 } END { exit !found }' /proc/self/mountinfo 2>/dev/null; then
    echo "skipped: / is not a mount point (a plain chroot?), so the Debian roots' mounts could" \
        "not be kept private; bind-mount the chroot's folder onto itself before entering it"
    exit 77
fi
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

# The launcher turns away what the program cannot run on, in one sentence and with status 4,
# before the loader would print its errors: $1 is the root, $2 what the sentence must say.
turned_away() {
    local where=$1 want=$2 status=0
    shift 2
    root=$where in_root "${player_env[@]}" "$@" "$top/quellmoor" --version >"$work/away.log" 2>&1 ||
        status=$?
    [ "$status" -eq 4 ] || fail "turned away, the status was $status: $(cat "$work/away.log")"
    [ "$(wc -l <"$work/away.log")" -eq 1 ] && grep -q "^quellmoor: this program needs .*$want" \
        "$work/away.log" || fail "turned away, it said: $(cat "$work/away.log")"
    echo "turned away: $(cat "$work/away.log")"
}
# Debian 11: its C library, 2.31, is older than the one the program needs.
old_root=$(bash "$src/tests/package/desktop_root.sh" bullseye)
turned_away "$old_root" "glibc) $glibc or later, and this system has 2\.31 "
# Debian 12 with Debian 11's C++ library found first.
mkdir "$work/oldcxx"
cp "$old_root"/usr/lib/*/libstdc++.so.6 "$work/oldcxx/"
turned_away "$root" "GLIBCXX_.*libstdc++.so.6 has GLIBCXX_3\.4\.28 at most" \
    LD_LIBRARY_PATH="$work/oldcxx"
# Debian 12 without libEGL: the root seen through an overlay that hides it, in a namespace that
# ends with the command.
mkdir -p "$work/upper/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" "$work/overlay" \
    "$work/merged"
for f in "$root"/usr/lib/*/libEGL.so*; do mknod "$work/upper/${f#"$root/"}" c 0 0; done
status=0
unshare --mount --propagation private -- /bin/sh -c '
    mount -t overlay overlay -o "lowerdir=$1,upperdir=$2/upper,workdir=$2/overlay" "$2/merged" &&
        mount --bind /tmp "$2/merged/tmp" && mount --bind /dev "$2/merged/dev" &&
        mount -t proc proc "$2/merged/proc" &&
        exec chroot "$2/merged" /usr/bin/env -i PATH=/usr/bin:/bin "$3" --version' \
    sh "$root" "$work" "$top/quellmoor" >"$work/away.log" 2>&1 || status=$?
[ "$status" -eq 4 ] && grep -q 'needs the library libEGL.so.1 (libglvnd)' "$work/away.log" ||
    fail "without libEGL: status $status: $(cat "$work/away.log")"
echo "turned away: $(cat "$work/away.log")"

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

# Wayland: weston on the X server (its window the screen), outside the root; the program in the
# root started as on a Wayland desktop, with no QT_QPA_PLATFORM. weston draws no title bars:
# the window's is Qt's own, found on the screen as the frame of light grey round the black
# window, with the whole caption in it; dragged by it, the window follows, and its close box
# ends the program.
if command -v weston >/dev/null; then
    # An X server of its own, with no window manager and nothing of the X11 runs before.
    exec 4>"$work/wayland-display"
    Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb-wayland.log" 2>&1 &
    pids+=($!)
    wait_for 10 test -s "$work/wayland-display" || fail "Xvfb for weston did not start"
    export DISPLAY=:$(head -n 1 "$work/wayland-display")
    mkdir -m 700 "$work/run"
    XDG_RUNTIME_DIR=$work/run weston --backend=x11-backend.so --use-pixman --width=800 \
        --height=600 --socket=qlm-wayland --idle-time=0 >"$work/weston.log" 2>&1 &
    pids+=($!)
    wait_for 10 test -S "$work/run/qlm-wayland" ||
        fail "weston did not start: $(cat "$work/weston.log")"
    compositor=$(timeout 10 xdotool search --sync --class '^Weston Compositor$' | head -n 1)
    [ -n "$compositor" ] || fail "weston's window did not appear: $(cat "$work/weston.log")"
    # weston's pointer follows the X pointer's movements, not its place: both meet in the top
    # left corner, where weston's stops.
    xdotool mousemove --window "$compositor" 0 0
    # weston's screen as ImageMagick's convert reads it, the pointer moved out of the way into a
    # corner but while a button is held.
    screen() {
        [ -n "${held:-}" ] || xdotool mousemove --window "$compositor" 799 599
        import -window "$compositor" png:- | convert - "$@"
    }
    # The frame of Qt's title bar and borders on weston's screen, below its panel: the box of
    # the decoration's light grey. Sets fx, fy (its top left) and fw, fh.
    frame_box() {
        local geometry
        geometry=$(screen -crop 780x560+0+40 +repage -fill black +opaque '#EFEFEF' -trim \
            -format '%w %h %X %Y' info: 2>/dev/null) || return 1
        read -r fw fh fx fy <<<"${geometry//+/}"
        fy=$((fy + 40))
        [ "$fw" -ge 200 ] && [ "$fw" -le 400 ] && [ "$fh" -ge 200 ]
    }
    (cd "$work" && in_root "${player_env[@]}" XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR="$work/run" \
        WAYLAND_DISPLAY=qlm-wayland "$top/quellmoor" "$folder") >"$work/wayland.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
    wait_for 20 frame_box ||
        fail "on Wayland no window with a title bar showed: $(cat "$work/wayland.log")"
    sleep 0.5
    frame_box
    screen -crop "${fw}x$fh+$fx+$fy" +repage "$out/linux_archive_wayland.png"
    echo "screenshot: $out/linux_archive_wayland.png"
    # Inside the frame (3 pixels at the sides, a 30-pixel title bar above), the window's black.
    inside=$(screen -crop "1x1+$((fx + 5))+$((fy + 32))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
    [ "$inside" = '#000000' ] || fail "on Wayland the frame holds no window of the program ($inside)"
    # The caption: dark text between the icon and the buttons, ending before the first button
    # (the minimise box, 72 pixels from the frame's right edge, the caption cut 5 before it).
    room=$((fw - 35 - 72 - 5))
    caption=$(screen -crop "$((room + 5))x20+$((fx + 35))+$((fy + 5))" +repage -threshold 50% \
        -negate -trim -format '%w %X' info:)
    read -r cw cx <<<"${caption//+/}"
    [ "$cw" -ge 80 ] || fail "on Wayland the title bar has no caption (${cw}px of text)"
    [ $((cx + cw)) -lt "$room" ] ||
        fail "on Wayland the caption runs into the buttons: it ends at $((cx + cw)) of $room"
    # Dragged by its title bar, the window follows, towards the middle of the screen (weston
    # places it anywhere). The compositor's move begins once the program has seen the press and
    # asked for it: until the window stirs, the pointer is nudged a pixel at a time.
    dx=80 dy=60
    [ "$fx" -lt 300 ] || dx=-80
    [ "$fy" -lt 200 ] || dy=-60
    ox=$fx oy=$fy
    px=$((fx + fw / 2)) py=$((fy + 15))
    held=1
    xdotool mousemove --window "$compositor" "$px" "$py" mousedown 1
    stirred() {
        px=$((px + dx / 80))
        xdotool mousemove --window "$compositor" "$px" "$py"
        frame_box && [ "$fx" -ne "$ox" ]
    }
    wait_for 5 stirred || fail "pressed on its title bar, the window did not move with the pointer"
    xdotool mousemove --window "$compositor" $((px + dx)) $((py + dy))
    near() { [ $(($1 - $2)) -le 12 ] && [ $(($2 - $1)) -le 12 ]; }
    wait_for 5 eval 'frame_box && near "$fx" $((ox + dx)) && near "$fy" $((oy + dy))' ||
        fail "dragged by its title bar by $dx, $dy, the window moved from $ox,$oy to $fx,$fy"
    xdotool mouseup 1
    held=
    screen -crop "${fw}x$fh+$fx+$fy" +repage "$out/linux_archive_wayland_moved.png"
    # Its close box, 17 pixels from the frame's right edge, ends the program as "close" does.
    xdotool mousemove --window "$compositor" $((fx + fw - 17)) $((fy + 15)) click 1
    wait_for 10 eval '! kill -0 "$program_pid"' ||
        fail "the close box did not end the program: $(cat "$work/wayland.log")"
    status=0
    wait "$program_pid" || status=$?
    [ "$status" -eq 0 ] || fail "closed on Wayland, the program ended with $status: $(cat "$work/wayland.log")"
    grep -i 'failed\|error' "$work/wayland.log" && fail "on Wayland: errors above"
    echo "root without Qt: on Wayland (weston) the window had its title bar and whole caption," \
        "was moved by it and closed by its close box"
elif [ -n "${QLM_TESTS_REQUIRE_TOOLS:-}" ]; then
    fail "weston is missing: install it (scripts/deps.sh test)"
else
    echo "(weston is missing: the Wayland window is not tried)"
fi
echo "linux archive: runs in a Debian 12 root without Qt"
