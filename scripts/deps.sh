#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, where any is missing.
# Safe to run again: it installs nothing that is already there. Extra package names may be
# given as arguments.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config dpkg-dev file
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libgl-dev
    fonts-comic-neue fonts-wine
    xvfb xauth openbox xdotool x11-utils imagemagick
    strace clang-14 libclang-rt-14-dev locales
    g++-mingw-w64-x86-64-posix wine64 googletest
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
