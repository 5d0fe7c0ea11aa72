#!/usr/bin/env bash
# Makes the self-contained Linux archive, quellmoor-VERSION-linux-ARCH.tar.gz: the program (in
# bin/, started by the launcher quellmoor that first checks what it needs of the system) with
# this system's Qt libraries and its X11 and Wayland platform plugins beside it, every library
# they need that is not on every Linux desktop, the fonts the window asks for, a short readme
# and the licences. The program and the libraries find each other by a run path relative to
# their own place ($ORIGIN), and qt.conf points Qt at the plugins, so the folder works wherever
# it is unpacked.
# Usage: linux_archive.sh PROGRAM OUT_DIR
#   PROGRAM  the built quellmoor (the app preset's build/app/src/window/quellmoor)
# Prints the archive's path on its last line.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 2 ] || { echo "usage: linux_archive.sh PROGRAM OUT_DIR" >&2; exit 2; }
program=$(realpath "$1")
out=$(mkdir -p "$2" && cd "$2" && pwd)
die() {
    echo "linux_archive: FAILED: $*" >&2
    exit 1
}
for tool in patchelf readelf objdump dpkg-query; do
    command -v "$tool" >/dev/null || die "$tool is missing; run scripts/deps.sh archive"
done

version=$(sed -n 's/^project(quellmoor VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
qt_plugins=/usr/lib/$multiarch/qt6/plugins
name=quellmoor-$version
work=$(mktemp -d "${TMPDIR:-/tmp}/qlm-archive.XXXXXX")
trap 'rm -rf "$work"' EXIT
top=$work/$name
mkdir -p "$top/bin" "$top/lib" "$top/fonts" "$top/licenses"

# What every Linux desktop has is left to the system, and so is whatever it needs in turn: the
# list says why for each.
grep -v '^#' "$src/packaging/linux/system-libraries" | awk 'NF { print $1 }' >"$work/system"

# On a compositor that draws no title bars (weston, GNOME's), Qt 6.4 draws its own (the
# bradient decoration) only when a client buffer integration that allows it has loaded: the
# wayland-egl one, over the system's EGL. The window itself still draws into shared memory.
plugins=(
    platforms/libqxcb.so platforms/libqwayland-generic.so
    wayland-shell-integration/libxdg-shell.so wayland-decoration-client/libbradient.so
    wayland-graphics-integration-client/libqt-plugin-wayland-egl.so
)
cp "$program" "$top/bin/quellmoor"
strip --strip-unneeded "$top/bin/quellmoor"
for p in "${plugins[@]}"; do
    [ -f "$qt_plugins/$p" ] || die "the Qt plugin $p is missing; run scripts/deps.sh archive"
    mkdir -p "$top/plugins/$(dirname "$p")"
    cp "$qt_plugins/$p" "$top/plugins/$p"
done

# Every library the program and its plugins need, followed through the libraries they need,
# until the system's own are reached.
queue=("$top/bin/quellmoor")
for p in "${plugins[@]}"; do queue+=("$top/plugins/$p"); done
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
    elf=${queue[0]}
    queue=("${queue[@]:1}")
    for needed in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        grep -qxF "$needed" "$work/system" && continue
        [ -z "${seen[$needed]:-}" ] || continue
        seen[$needed]=1
        found=
        for dir in /lib/$multiarch /usr/lib/$multiarch; do
            [ -e "$dir/$needed" ] && { found=$(realpath "$dir/$needed"); break; }
        done
        [ -n "$found" ] || die "$needed (needed by $(basename "$elf")) is not on this system"
        cp "$found" "$top/lib/$needed"
        queue+=("$top/lib/$needed")
        # Its licence, from the Debian package that ships it.
        package=$(dpkg-query -S "$(basename "$found")" 2>/dev/null | head -n 1 | cut -d: -f1)
        [ -n "$package" ] || die "no Debian package ships $found"
        if [ -f "/usr/share/doc/$package/copyright" ] && [ ! -e "$top/licenses/$package" ]; then
            cp "/usr/share/doc/$package/copyright" "$top/licenses/$package"
        fi
    done
done
chmod 644 "$top"/lib/* && chmod 755 "$top/bin/quellmoor"
strip --strip-unneeded "$top"/lib/* "$top"/plugins/*/*.so
# The libraries find each other in their own folder, the program and the plugins find them in
# lib/, wherever the folder lies.
patchelf --set-rpath '$ORIGIN/../lib' "$top/bin/quellmoor"
for f in "$top"/lib/*; do patchelf --set-rpath '$ORIGIN' "$f"; done
for f in "$top"/plugins/*/*.so; do patchelf --set-rpath '$ORIGIN/../../lib' "$f"; done
# Qt looks for qt.conf beside the program; it names the plugins' folder in place of the
# distribution's.
printf '[Paths]\nPrefix=..\nPlugins=plugins\nLibraries=lib\n' >"$top/bin/qt.conf"

# The fonts the window asks for, registered by the program from its own folder: Comic Neue
# for "Comic Sans MS", wine's bitmap Fixedsys and System.
for f in /usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf \
    /usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf \
    /usr/share/wine/fonts/fixedsys.ttf /usr/share/wine/fonts/system.ttf; do
    [ -f "$f" ] || die "the font $f is missing; run scripts/deps.sh archive"
    cp "$f" "$top/fonts/"
done
cp /usr/share/doc/fonts-comic-neue/copyright "$top/licenses/fonts-comic-neue"
cp /usr/share/doc/fonts-wine/copyright "$top/licenses/fonts-wine"
cp "$src/LICENSE" "$top/LICENSE"

# The oldest C library it runs with: the newest symbol version any file of it asks for.
newest() {
    objdump -T "$top/bin/quellmoor" "$top"/lib/* "$top"/plugins/*/*.so |
        grep -o "(${1}_[0-9.]*)" | tr -d '()' | sed "s/^${1}_//" | sort -uV | tail -n 1
}
glibc=$(newest GLIBC)
glibcxx=$(newest GLIBCXX)
qt_version=$(dpkg-query -W -f='${Version}' libqt6core6 | sed 's/^[0-9]*://; s/[+-].*//')
sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$arch/g" -e "s/@GLIBC@/$glibc/g" \
    -e "s/@GLIBCXX@/$glibcxx/g" -e "s/@QT_VERSION@/$qt_version/g" \
    "$src/packaging/linux/archive-README.txt.in" >"$top/README.txt"
grep -q '@[A-Z_]*@' "$top/README.txt" && die "a placeholder is left in README.txt"

# The launcher: the versions above, and the system's libraries the program loads at its start
# (the C and C++ libraries are checked by version), each with what it is.
needed=$(for elf in "$top/bin/quellmoor" "$top"/lib/*; do
    readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
done | sort -u | while read -r soname; do
    what=$(grep -v '^#' "$src/packaging/linux/system-libraries" | awk -v s="$soname" \
        '$1 == s { $1 = ""; sub(/^ +/, ""); print; exit }')
    case $what in
        "" | "GNU C library" | "GNU C++ library") ;;
        *) printf '%s=%s ' "$soname" "$(echo "$what" | tr ' ' _)" ;;
    esac
done)
case $arch in
    amd64) abi=x86-64 ;;
    arm64) abi=AArch64 ;;
    *) abi= ;;
esac
sed -e "s/@VERSION@/$version/g" -e "s/@GLIBC@/$glibc/g" -e "s/@GLIBCXX@/$glibcxx/g" \
    -e "s/@NEEDED@/${needed% }/" -e "s/@LDCONFIG_ABI@/$abi/" -e "s/@MULTIARCH@/$multiarch/" \
    "$src/packaging/linux/launcher.sh.in" >"$top/quellmoor"
chmod 755 "$top/quellmoor"
grep -q '@[A-Z_]*@' "$top/quellmoor" && die "a placeholder is left in the launcher"

archive=$out/$name-linux-$arch.tar.gz
# Owner and group are the same whoever makes it.
tar --sort=name --owner=0 --group=0 --numeric-owner -C "$work" -czf "$archive" "$name"
echo "$archive"
