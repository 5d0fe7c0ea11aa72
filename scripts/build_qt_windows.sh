#!/usr/bin/env bash
# Builds the static Qt for 64-bit Windows that the windows preset links into quellmoor.exe,
# from Debian's own qt6-base source (the same Qt version as the host Qt, whose moc, rcc and uic
# the cross build uses), and keeps it in a cache folder outside the source tree, so later runs
# reuse it in a moment.
#
# Usage: build_qt_windows.sh [--print-prefix | --source-files FOLDER]
#   Builds the Qt if the cache does not hold it yet; progress goes to stderr, and the last line
#   on stdout is the Qt prefix. With --print-prefix only that prefix is printed, built or not.
#   With --source-files only the files of the Debian source package it builds from are fetched
#   into FOLDER (the .dsc and the archives it lists), and their version is printed.
# Environment:
#   QLM_CACHE           cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/quellmoor)
#   QLM_DEBIAN_MIRROR   Debian archive for the source (default: the one this machine's apt
#                       sources name, see scripts/debian_archive.sh); whatever the archive, apt
#                       checks the source against the archive keyring.
#   QLM_JOBS            parallel build jobs (default: the number of processors)
#   QLM_QT_ARCHIVES     folder of ready archives of this Qt, qt-<version>-mingw-<key>.tar.xz with
#                       a .sha256 beside each (default: ../shared/cache beside the source); an
#                       archive of exactly this build's key is checked and unpacked instead of
#                       building from source
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${QLM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quellmoor}
jobs=${QLM_JOBS:-$(nproc)}
archives=${QLM_QT_ARCHIVES:-$root/../shared/cache}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

say() { echo "qt-windows: $*" >&2; }
die() {
    say "FAILED: $*"
    exit 1
}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || die "QLM_JOBS must be a positive number"

# The host Qt supplies the build tools, so the source must be the same Qt version.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null) ||
    die "the host Qt (qt6-base-dev) is not installed; run scripts/deps.sh windows"
upstream=${host_version#*:}
upstream=${upstream%%+*}
upstream=${upstream%%-*}
host_cmake=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake
compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null || die "$compiler is missing; run scripts/deps.sh windows"

# Only what the program and its tests use: Core, Gui, Widgets and Test, the windows and
# offscreen platform plugins and the native style. OpenGL stays on because the Windows platform
# plugin of this Qt version does not compile without it; the tablet events are off because
# Debian's source leaves out the header they need. Direct2D stays on for the font database the
# Windows plugin links; only its own platform plugin is left out. Everything bundled, nothing
# from the system.
features=(
    -DFEATURE_optimize_size=ON
    -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_icu=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_testlib=ON -DFEATURE_opengl=ON
    -DFEATURE_direct2d1_1=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF
)
options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
)
# Bumped whenever the way this script builds changes in a way the flags do not show.
recipe=1
key=$(printf '%s\n' "$recipe" "$host_version" "$("$compiler" -dumpfullversion)" \
    "${features[@]}" "${options[@]}" | sha256sum | cut -c1-12)
prefix=$cache/qt-$upstream-mingw-$key

# Debian's source package, through a private apt setup: the system's sources and lists stay
# untouched, and the download is checked against the archive keyring. fetch_source APT_DIR
# DEST [--download-only]: the package's files into DEST, unpacked there unless download-only.
fetch_source() {
    local apt=$1 dest=$2 mirror
    mirror=$(bash "$root/scripts/debian_archive.sh") ||
        die "no Debian archive to fetch the source from"
    rm -rf "$apt" "$dest"
    mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache" "$dest"
    cat >"$apt/sources/qt-source.sources" <<EOF
Types: deb-src
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: $keyring
EOF
    local opts=(
        -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
        -o "APT::Sandbox::User=$(id -un)"
    )
    say "fetching the qt6-base $host_version source from $mirror"
    apt-get "${opts[@]}" -qq update >&2 || die "apt-get update for the source failed"
    (cd "$dest" && apt-get "${opts[@]}" -qq source ${3:+"$3"} "qt6-base=$host_version" >&2) ||
        die "could not fetch the qt6-base $host_version source"
}

# The source files themselves, as the build fetches them, for a release to publish beside the
# program that carries this Qt.
if [ "${1:-}" = --source-files ]; then
    [ $# -eq 2 ] || die "usage: build_qt_windows.sh --source-files FOLDER"
    fetch_work=$(mktemp -d)
    trap 'rm -rf "$fetch_work"' EXIT
    fetch_source "$fetch_work/apt" "$fetch_work/files" --download-only
    mkdir -p "$2"
    find "$fetch_work/files" -maxdepth 1 -type f -name 'qt6-base_*' -exec cp -t "$2" {} +
    echo "$host_version"
    exit 0
fi

if [ "${1:-}" = --print-prefix ]; then
    echo "$prefix"
    exit 0
fi
[ $# -eq 0 ] || die "unknown argument: $1"

mkdir -p "$cache"
exec 9>"$cache/qt-windows.lock"
flock 9 # one build at a time; a second run waits and then finds the cache warm
if [ -f "$prefix/.complete" ]; then
    say "using the cached Qt in $prefix"
    echo "$prefix"
    exit 0
fi

# A ready archive of exactly this key saves the build (tens of minutes on few cores). It is
# checked against its checksum and unpacked beside the cache, then moved into place whole, so an
# interrupted unpack never looks like a finished Qt.
archive=$archives/$(basename "$prefix").tar.xz
if [ -f "$archive" ]; then
    command -v xz >/dev/null || die "xz is missing to unpack $archive; run scripts/deps.sh windows"
    [ -f "$archive.sha256" ] || die "$archive has no $(basename "$archive").sha256 beside it"
    say "found the ready archive $archive; checking it"
    expected=$(awk 'NR == 1 { print $1 }' "$archive.sha256")
    actual=$(sha256sum "$archive" | cut -d' ' -f1)
    [ -n "$expected" ] && [ "$expected" = "$actual" ] ||
        die "$archive does not match its checksum (expected ${expected:-nothing}, got $actual)"
    staging=$(mktemp -d "$cache/.unpack.XXXXXX")
    trap 'rm -rf "$staging"' EXIT
    tar -xJf "$archive" -C "$staging" || die "could not unpack $archive"
    [ -f "$staging/$(basename "$prefix")/.complete" ] ||
        die "$archive does not hold $(basename "$prefix")/ with a .complete mark"
    rm -rf "$prefix"
    mv "$staging/$(basename "$prefix")" "$prefix"
    say "unpacked the ready Qt into $prefix"
    echo "$prefix"
    exit 0
fi

for tool in cmake ninja apt-get dpkg-source /usr/bin/time; do
    command -v "$tool" >/dev/null || die "$tool is missing; run scripts/deps.sh windows"
done
say "no cached Qt for these flags yet: building Qt $upstream for Windows into $prefix"
say "(done once per machine; it takes long on few cores)"
started=$SECONDS
work=$cache/qt-windows-work
src_dir=$work/src

source_tree() { find "$src_dir" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1; }
if [ "$(cat "$work/source.done" 2>/dev/null)" != "$host_version" ] || [ -z "$(source_tree)" ]; then
    rm -f "$work/source.done"
    fetch_source "$work/apt" "$src_dir"
    echo "$host_version" >"$work/source.done"
fi
tree=$(source_tree)
[ -n "$tree" ] || die "the source package did not unpack"
say "source ready in $tree ($((SECONDS - started)) s)"

# Configure, build and install, timed; the full log stays in the work folder, the console gets
# a line every few percent.
build=$work/build
log=$work/build.log
rm -rf "$build" "$prefix"
: >"$log"
timed() { # timed NAME COMMAND...: runs COMMAND, appends "NAME wall user sys" to the stats
    local rc=0
    /usr/bin/time -f "$1 %e %U %S" -a -o "$work/times" "${@:2}" || rc=$?
    return "$rc"
}
rm -f "$work/times"
say "configuring (log: $log)"
timed configure cmake -S "$tree" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
    "${options[@]}" "${features[@]}" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; die "configuring Qt failed"; }
steps=$(ninja -C "$build" -n | grep -c '^\[') || true
say "building: $steps steps on $jobs jobs"
# Ninja prints one "[done/total]" line per step when its output is not a terminal.
progress() {
    awk -v tag="qt-windows:" '
        { print >> logfile }
        /^\[[0-9]+\/[0-9]+\]/ {
            split(substr($1, 2), n, "/"); p = int(100 * n[1] / n[2] / 5) * 5
            if (p != last) { last = p; printf "%s %3d%% (%d/%d steps)\n", tag, p, n[1], n[2] > "/dev/stderr" }
        }
        /^FAILED:|error:/ { print > "/dev/stderr" }' logfile="$log"
}
set -o pipefail
timed build ninja -C "$build" -j "$jobs" 2>&1 | progress || die "building Qt failed (log: $log)"
timed install cmake --install "$build" >>"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; die "installing Qt failed"; }

# Qt's licence texts and the copyright file of the source package, for whatever ships with Qt
# linked in.
mkdir -p "$prefix/licenses"
cp "$tree"/LICENSES/*.txt "$prefix/licenses/"
cp "$tree/debian/copyright" "$prefix/licenses/copyright"

total=$((SECONDS - started))
{
    echo "qt $host_version for x86_64-w64-mingw32, flags key $key"
    echo "machine: $(nproc) processors, $jobs jobs"
    echo "build steps: $steps"
    echo "phase wall_s user_s sys_s"
    cat "$work/times"
    echo "total wall time (fetch included): $total s"
} >"$prefix/build-stats.txt"
sed 's/^/qt-windows: /' "$prefix/build-stats.txt" >&2
rm -rf "$build"
touch "$prefix/.complete"
echo "$prefix"
