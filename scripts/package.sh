#!/usr/bin/env bash
# Builds the Debian package from this source tree: installs what building it needs, builds the
# program in release mode without tests, and makes build/app/quellmoor_VERSION_ARCH.deb.
# With --install it also installs the package with apt (as root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
install=no
case ${1:-} in
    --install) install=yes ;;
    "") ;;
    *) echo "usage: scripts/package.sh [--install]" >&2; exit 2 ;;
esac
bash scripts/deps.sh build package

echo "== building"
cmake --preset app >/dev/null
cmake --build --preset package -j "$(nproc)"
echo "== packaging"
(cd build/app && cpack -G DEB >/dev/null)
deb=$(ls "$PWD"/build/app/quellmoor_*.deb)
echo "made: $deb"

apt_install=(apt-get install -y --no-install-recommends "$deb")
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
    echo "Installing needs root, and there is no sudo. As root, run:" >&2
    echo "  ${apt_install[*]}" >&2
    exit 1
fi
echo "Installed: type quellmoor in a terminal in your savegame folder (man quellmoor says more)."
