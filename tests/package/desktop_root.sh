#!/usr/bin/env bash
# A fresh Debian 12 root that holds only what packaging/linux/system-libraries leaves to the
# system (the C library, X11 and Wayland's client libraries, libglvnd, fontconfig, ...) and no
# Qt: the desktop the self-contained Linux archive promises to run on. Made once by debootstrap
# (about a minute, from the Debian archive this machine's apt uses) and kept in the cache folder
# under a key of its package list; later runs find it at once. Prints the root's path.
# Needs root. Usage: desktop_root.sh
#   QLM_CACHE  the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/quellmoor)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
cache=${QLM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quellmoor}
fail() { echo "desktop_root: FAILED: $*" >&2; exit 1; }

# The Debian packages of the libraries the system is to provide, one font and the keyboard
# layouts (xkbcommon reads them under Wayland), as every desktop has them.
packages=(
    libc6 libstdc++6 libgcc-s1 libegl1 libglx0 libopengl0 libgl1 libglvnd0
    libx11-6 libx11-xcb1 libxcb1 libxcb-randr0 libxcb-render0 libxcb-shape0 libxcb-shm0
    libxcb-sync1 libxcb-xfixes0 libxcb-xkb1 libxcb-xinput0
    libwayland-client0 libwayland-cursor0 libwayland-egl1
    libfontconfig1 libfreetype6 zlib1g libdbus-1-3 fonts-dejavu-core xkb-data
)
recipe=1
key=$(printf '%s\n' "$recipe" bookworm "${packages[@]}" | sha256sum | cut -c1-12)
root=$cache/debian12-desktop-$key
if [ -f "$root/.complete" ]; then
    echo "$root"
    exit 0
fi
[ "$(id -u)" -eq 0 ] || fail "making the root needs root (debootstrap)"
command -v debootstrap >/dev/null || fail "debootstrap is missing; run scripts/deps.sh test"
mirror=$(bash "$src/scripts/debian_archive.sh") || fail "no Debian archive"
mkdir -p "$cache"
exec 9>"$cache/debian12-desktop.lock"
flock 9   # one debootstrap at a time; a second run waits and then finds the root made
if [ ! -f "$root/.complete" ]; then
    rm -rf "$root.part"
    include=$(IFS=,; echo "${packages[*]}")
    echo "desktop_root: making a Debian 12 root with only the system's libraries (debootstrap)" >&2
    debootstrap --variant=minbase --include="$include" bookworm "$root.part" "$mirror" \
        >"$cache/debian12-desktop.log" 2>&1 ||
        { tail -n 20 "$cache/debian12-desktop.log" >&2; rm -rf "$root.part"; fail "debootstrap"; }
    rm -f "$root.part"/var/cache/apt/archives/*.deb
    # A root of an earlier package list is of no more use.
    for old in "$cache"/debian12-desktop-*/; do
        [ "${old%/}" = "$root.part" ] || rm -rf "$old"
    done
    rm -rf "$root"
    mv "$root.part" "$root"
    touch "$root/.complete"
fi
echo "$root"
