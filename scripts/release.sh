#!/usr/bin/env bash
# Makes a release in dist/: everything a player or a packager downloads, each built from a clean
# export of the commit checked out (git archive of HEAD, never the working tree), and their
# checksums:
#   quellmoor-VERSION-windows-x64.zip        the Windows program (Qt linked in) with its texts
#   quellmoor_VERSION_ARCH.deb               the Debian package
#   quellmoor-VERSION-linux-ARCH.tar.gz      any Linux: the program with Qt, its plugins and the
#                                            fonts beside it (scripts/linux_archive.sh)
#   quellmoor-VERSION-source.tar.gz          the source of that commit
#   qt6-base_QTVERSION.dsc and the archives it lists
#                                            Debian's source of the Qt in the Windows program,
#                                            exactly the version it was built from
#   SHA256SUMS                               sha256sum -c SHA256SUMS checks them
# Refuses a working tree with changes that are not committed, since they would not be in it.
# Installs what it needs (scripts/deps.sh build package archive windows); Qt for Windows comes from its cache
# or ready archive as in the test command, or is built once. Usage: scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -eq 0 ] || { echo "usage: scripts/release.sh" >&2; exit 2; }
say() { echo "release: $*"; }
die() {
    echo "release: FAILED: $*" >&2
    exit 1
}

git rev-parse --git-dir >/dev/null 2>&1 || die "this is no git checkout; a release is made from one"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    die "the working tree has changes that are not committed; commit or stash them first"
bash scripts/deps.sh build package archive windows

version=$(sed -n 's/^project(quellmoor VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no version in CMakeLists.txt"
arch=$(dpkg --print-architecture)
commit=$(git rev-parse --short=12 HEAD)
dist=$root/dist
work=$(mktemp -d "${TMPDIR:-/tmp}/qlm-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
name=quellmoor-$version
say "Quellmoor $version from commit $commit"

rm -rf "$dist"
mkdir -p "$dist"
git archive --format=tar.gz --prefix="$name/" -o "$dist/$name-source.tar.gz" HEAD
# The builds use the exported source, so nothing of this working tree's builds comes along.
tar -xzf "$dist/$name-source.tar.gz" -C "$work"
tree=$work/$name
jobs=$(nproc)

say "the Debian package and the self-contained Linux archive"
(
    cd "$tree"
    cmake --preset app >/dev/null
    cmake --build --preset package -j "$jobs" >"$work/linux.log" 2>&1 ||
        { tail -n 30 "$work/linux.log" >&2; exit 1; }
    cd build/app
    cpack -G DEB >>"$work/linux.log" 2>&1 || { tail -n 30 "$work/linux.log" >&2; exit 1; }
    bash "$tree/scripts/linux_archive.sh" "$tree/build/app/src/window/quellmoor" "$dist" \
        >>"$work/linux.log" 2>&1 ||
        { tail -n 30 "$work/linux.log" >&2; exit 1; }
) || die "building the Linux packages failed"
cp "$tree/build/app/quellmoor_${version}_$arch.deb" "$dist/"
[ -f "$dist/$name-linux-$arch.tar.gz" ] || die "no $name-linux-$arch.tar.gz was made"

say "the Windows zip"
# The ready Qt archives lie beside this checkout, not beside the export.
export QLM_QT_ARCHIVES=${QLM_QT_ARCHIVES:-$root/../shared/cache}
bash "$tree/scripts/build_qt_windows.sh" >/dev/null || die "Qt for Windows is not there"
(
    cd "$tree"
    cmake --preset windows -DQLM_WITH_TESTS=OFF >/dev/null
    cmake --build --preset windows -j "$jobs" >"$work/windows.log" 2>&1 ||
        { tail -n 30 "$work/windows.log" >&2; exit 1; }
    cd build/windows
    cpack >>"$work/windows.log" 2>&1 || { tail -n 30 "$work/windows.log" >&2; exit 1; }
) || die "building the Windows zip failed"
cp "$tree/build/windows/$name-windows-x64.zip" "$dist/"

say "the Qt source the Windows program was built from"
# The exact Qt that is in the zip: the version its build recorded, fetched as that build fetches
# its source, and named as the zip's notice names the files.
qt_prefix=$(bash "$tree/scripts/build_qt_windows.sh" --print-prefix)
qt_version=$(sed -n '1s/^qt \([^ ]*\) .*/\1/p' "$qt_prefix/build-stats.txt")
[ -n "$qt_version" ] || die "$qt_prefix/build-stats.txt names no Qt source version"
fetched=$(bash "$tree/scripts/build_qt_windows.sh" --source-files "$work/qt-source") ||
    die "could not fetch the Qt source"
[ "$fetched" = "$qt_version" ] ||
    die "the Qt for Windows was built from qt6-base $qt_version, but $fetched was fetched"
qt_files=$(cd "$work/qt-source" && ls)
notice=$(unzip -p "$dist/$name-windows-x64.zip" quellmoor-licenses/Qt-NOTICE.txt | tr -d '\r')
for file in $qt_files; do
    grep -qF "$file" <<<"$notice" || die "the zip's Qt-NOTICE.txt does not name $file"
done
grep -qF "$name-source.tar.gz" <<<"$notice" || die "the zip's Qt-NOTICE.txt does not name $name-source.tar.gz"
cp "$work/qt-source"/* "$dist/"

(
    cd "$dist"
    sha256sum -- *.zip *.deb *.tar.gz qt6-base_* >SHA256SUMS
    sha256sum --quiet -c SHA256SUMS
) || die "the checksums do not verify"
say "made $dist:"
(cd "$dist" && ls -l --time-style=+ -- * | awk '{ printf "  %10d  %s\n", $5, $NF }')
