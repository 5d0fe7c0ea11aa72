#!/usr/bin/env bash
# Builds the Debian package from this source tree: installs what building it needs, builds the
# program in release mode without tests (the app preset), and makes
# build/app/quellmoor_VERSION_ARCH.deb. With --install it also installs the package with apt (as
# root, or through sudo). A user with neither is stopped once, before anything is built, with
# the one command for root that installs what the build needs, builds the package as that user
# and installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
install=no
case ${1:-} in
    --install) install=yes ;;
    "") ;;
    *) echo "usage: scripts/package.sh [--install]" >&2; exit 2 ;;
esac

version=$(sed -n 's/^project(quellmoor VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb=$PWD/build/app/quellmoor_${version}_$(dpkg --print-architecture).deb
apt_install=(apt-get install -y --no-install-recommends "$deb")
if [ "$install" = yes ] && [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
    missing=$(bash scripts/deps.sh --missing build package)
    if [ -n "$missing" ]; then
        # The paths are absolute and the build runs as this user, so the command works from
        # root's own login (su -) and leaves no file of root's in this tree.
        build_as_user=$(printf 'cd %q && scripts/package.sh' "$PWD")
        if [[ $build_as_user == *"'"* ]]; then
            build_as_user=$(printf '%q' "$build_as_user")
        else
            build_as_user="'$build_as_user'"
        fi
        echo "Building needs Debian packages and installing needs root, and there is no sudo." >&2
        echo "As root (su -), run this one command: it installs what the build needs, builds" >&2
        echo "the package as $(id -un) and installs it:" >&2
        printf '  apt-get update && apt-get install -y --no-install-recommends %s && %s && %s\n' \
            "$missing" "su - $(printf '%q' "$(id -un)") -c $build_as_user" \
            "$(printf '%q ' "${apt_install[@]}")" >&2
        exit 1
    fi
fi
bash scripts/deps.sh build package

echo "== building"
cmake --preset app >/dev/null
cmake --build --preset package -j "$(nproc)"
echo "== packaging"
(cd build/app && cpack -G DEB >/dev/null)
[ -f "$deb" ] || { echo "package.sh: cpack made no $deb" >&2; exit 1; }
echo "made: $deb"

if [ "$install" = no ]; then
    echo "Install it (as root, or with sudo in front):"
    echo "  ${apt_install[*]}"
    exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
    "${apt_install[@]}"
elif command -v sudo >/dev/null; then
    sudo "${apt_install[@]}"
else
    echo "Installing needs root, and there is no sudo. As root (su -), run:" >&2
    echo "  ${apt_install[*]}" >&2
    exit 1
fi
echo "Installed: type quellmoor in a terminal in your savegame folder (man quellmoor says more)."
