#!/usr/bin/env bash
# Installs the Debian packages that a task needs, where any is missing; safe to run again.
# Usage: deps.sh [--missing] GROUP... [-- PACKAGE...]
#   --missing  only print the packages of the groups that are not installed yet, and install none
#   build    building and running the program (what the demo needs)
#   package  making the .deb
#   archive  making the self-contained Linux archive (Qt's libraries and plugins beside the
#            program)
#   test     everything the test command uses: build, package, tests, fuzzing, Windows
#   windows  building Qt for Windows, cross-building the program and its zip, and wine for its
#            tests (the real-window ones need the X tools of the test group too)
#   bench    the benchmarks
# As root it runs apt-get; otherwise through sudo. Without either it prints the command to run
# as root and stops. The test group also makes the de_DE.UTF-8 locale the test command uses.
set -euo pipefail

group_build=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev fonts-comic-neue fonts-wine)
group_package=(dpkg-dev file)
group_archive=(qt6-base-dev qt6-wayland patchelf binutils file fonts-comic-neue fonts-wine)
group_windows=(
    cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest
    qt6-base-dev dpkg-dev debian-archive-keyring xz-utils perl time unzip
)
group_test=(
    "${group_build[@]}" "${group_package[@]}" "${group_archive[@]}" "${group_windows[@]}"
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth openbox xdotool x11-utils x11-xserver-utils imagemagick
    lintian desktop-file-utils libglib2.0-bin man-db
    strace clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 locales
    acl fuse3 dosfstools fusefat exfat-fuse exfatprogs ntfs-3g xfsprogs btrfs-progs e2fsprogs
    unzip debootstrap weston
)
group_bench=("${group_build[@]}" libgtest-dev libbenchmark-dev hyperfine time)

packages=()
groups=()
only_print=no
while [ $# -gt 0 ]; do
    case $1 in
        --missing) only_print=yes ;;
        build | package | archive | test | windows | bench)
            groups+=("$1")
            declare -n group="group_$1"
            packages+=("${group[@]}")
            unset -n group
            ;;
        --) shift; packages+=("$@"); break ;;
        *) echo "deps.sh: unknown group '$1' (build, package, archive, test, windows, bench)" >&2; exit 2 ;;
    esac
    shift
done
[ ${#packages[@]} -gt 0 ] ||
    { echo "usage: deps.sh [--missing] GROUP... [-- PACKAGE...]" >&2; exit 2; }

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "deps.sh: this is no Debian system; install the equivalents of: ${packages[*]}" >&2
    exit 1
fi
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' &&
        [[ " ${missing[*]} " != *" $p "* ]]; then
        missing+=("$p")
    fi
done
if [ "$only_print" = yes ]; then
    echo "${missing[*]}"
    exit 0
fi
# The test command runs the dev tests under a German locale, which only root can make.
make_locale=no
if [[ " ${groups[*]} " == *" test "* ]] && ! locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then
    make_locale=yes
fi
[ ${#missing[@]} -eq 0 ] && [ "$make_locale" = no ] && exit 0

locale_command="localedef -i de_DE -f UTF-8 de_DE.UTF-8"
steps=()
[ ${#missing[@]} -eq 0 ] ||
    steps+=("apt-get update && apt-get install --no-install-recommends ${missing[*]}")
[ "$make_locale" = no ] || steps+=("$locale_command")
command_text=$(printf '%s && ' "${steps[@]}")
command_text=${command_text% && }
if [ ${#groups[@]} -gt 0 ]; then named="for: ${groups[*]}"; else named="as given"; fi
stop() {
    echo "deps.sh: $1 ($named). As root, run:" >&2
    echo "  $command_text" >&2
    echo "then run this command again." >&2
    exit 1
}
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
    if [ ${#missing[@]} -eq 0 ]; then what="the de_DE.UTF-8 locale is missing; making it"
    else what="Debian packages are missing; installing them"; fi
    command -v sudo >/dev/null || stop "$what needs root, and there is no sudo"
    as_root=(sudo "${as_root[@]}")
fi

if [ ${#missing[@]} -eq 0 ]; then
    "${as_root[@]}" $locale_command || stop "making the de_DE.UTF-8 locale failed"
    echo "Made the de_DE.UTF-8 locale."
    exit 0
fi
echo "Installing the missing Debian packages: ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# apt's own summary (how much it fetches and needs) is shown; dpkg's progress goes to the log.
"${as_root[@]}" apt-get update -qq >"$log" 2>&1 || { cat "$log" >&2; stop "apt-get update failed"; }
status=0
"${as_root[@]}" apt-get install -y -q --no-install-recommends -o Dpkg::Use-Pty=0 "${missing[@]}" \
    2>&1 | tee -a "$log" | grep -E '^(Need to get|After this operation)' || status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
    tail -n 30 "$log" >&2
    stop "apt-get install failed"
fi
echo "Installed."
if [ "$make_locale" = yes ]; then
    "${as_root[@]}" $locale_command || stop "making the de_DE.UTF-8 locale failed"
    echo "Made the de_DE.UTF-8 locale."
fi
