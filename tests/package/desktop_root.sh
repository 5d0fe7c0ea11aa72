#!/usr/bin/env bash
# A fresh Debian 12 (or, given "bullseye", Debian 11) root that holds only what packaging/linux/system-libraries leaves to the
# system (the C library, X11 and Wayland's client libraries, libglvnd, fontconfig, ...) and no
# Qt: the desktop the self-contained Linux archive promises to run on. Made once by debootstrap
# (about a minute, from the Debian archive this machine's apt uses) and kept in the cache folder
# under a key of its package list; later runs find it at once. Prints the root's path.
# Debian 11's older C and C++ libraries are what the archive's launcher must refuse in words.
# Needs root. Usage: desktop_root.sh [bookworm|bullseye]
#   QLM_CACHE  the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/quellmoor)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
cache=${QLM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quellmoor}
fail() { echo "desktop_root: FAILED: $*" >&2; exit 1; }
suite=${1:-bookworm}
case $suite in
    bookworm) release=12 ;;
    bullseye) release=11 ;;
    *) fail "usage: desktop_root.sh [bookworm|bullseye]" ;;
esac

# The Debian packages of the libraries the system is to provide, one font and the keyboard
# layouts (xkbcommon reads them under Wayland), as every desktop has them.
packages=(
    libc6 libstdc++6 libgcc-s1 libegl1 libglx0 libopengl0 libgl1 libglvnd0
    libx11-6 libx11-xcb1 libxcb1 libxcb-randr0 libxcb-render0 libxcb-shape0 libxcb-shm0
    libxcb-sync1 libxcb-xfixes0 libxcb-xkb1 libxcb-xinput0
    libwayland-client0 libwayland-cursor0 libwayland-egl1
    libfontconfig1 libfreetype6 zlib1g libdbus-1-3 fonts-dejavu-core xkb-data
)
# Debian 12's: the graphics driver every desktop has (Mesa, here drawing in software), which
# Qt's Wayland plugin needs to draw its own title bar.
[ "$suite" = bullseye ] || packages+=(libegl-mesa0 libgl1-mesa-dri)
recipe=1
key=$(printf '%s\n' "$recipe" "$suite" "${packages[@]}" | sha256sum | cut -c1-12)
name=debian$release-desktop
root=$cache/$name-$key
if [ -f "$root/.complete" ]; then
    touch "$root/.complete"   # in use: kept when another list's root is made
    echo "$root"
    exit 0
fi
[ "$(id -u)" -eq 0 ] || fail "making the root needs root (debootstrap)"
command -v debootstrap >/dev/null || fail "debootstrap is missing; run scripts/deps.sh test"
# The archive of the release this machine runs holds the older one too.
mirror=$(bash "$src/scripts/debian_archive.sh") || fail "no Debian archive"
mkdir -p "$cache"
exec 9>"$cache/$name.lock"
flock 9   # one debootstrap at a time; a second run waits and then finds the root made
if [ ! -f "$root/.complete" ]; then
    rm -rf "$root.part"
    include=$(IFS=,; echo "${packages[*]}")
    echo "desktop_root: making a Debian $release root with only the system's libraries" \
        "(debootstrap)" >&2
    debootstrap --variant=minbase --include="$include" "$suite" "$root.part" "$mirror" \
        >"$cache/$name.log" 2>&1 ||
        { tail -n 20 "$cache/$name.log" >&2; rm -rf "$root.part"; fail "debootstrap"; }
    rm -f "$root.part"/var/cache/apt/archives/*.deb
    # A root of another package list is of no more use once no worktree has used it for a
    # day (the cache is shared by every checkout on the machine).
    for old in "$cache/$name"-*/; do
        [ "${old%/}" = "$root.part" ] && continue
        [ -n "$(find "$old.complete" -mtime -1 2>/dev/null)" ] || rm -rf "$old"
    done
    rm -rf "$root"
    mv "$root.part" "$root"
    touch "$root/.complete"
fi
echo "$root"
