#!/usr/bin/env bash
# Builds the Windows program of the commit checked out twice and compares quellmoor.exe and
# quellmoor.com byte for byte: once as CI builds it (the tests too, every file as new as a
# fresh checkout) and once as scripts/release.sh builds it (no tests, from a git archive, whose
# files carry the commit's time), each from a folder of its own. Exit status 0 when both are
# the same, 1 when not (cmp names the first differing byte), 2 when a build failed.
# Usage: scripts/check_reproducible.sh   (QLM_JOBS: parallel build jobs, all cores unless set)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${QLM_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
bash scripts/build_qt_windows.sh >/dev/null || { echo "Qt for Windows is not there" >&2; exit 2; }
for way in ci release; do
    mkdir "$work/$way"
    git archive HEAD | tar -x -C "$work/$way"
done
find "$work/ci" -exec touch {} +
build() { # build WAY CONFIGURE_OPTION...
    local way=$1
    shift
    (cd "$work/$way" && cmake --preset windows "$@" >"$work/$way.log" 2>&1 &&
        cmake --build --preset windows -j "$jobs" --target quellmoor quellmoor_console \
            >>"$work/$way.log" 2>&1) || { tail -n 20 "$work/$way.log" >&2; exit 2; }
}
build ci
build release -DQLM_WITH_TESTS=OFF
status=0
for file in src/window/quellmoor.exe src/companion/quellmoor.com; do
    if cmp "$work/ci/build/windows/$file" "$work/release/build/windows/$file"; then
        echo "the same: ${file##*/} $(sha256sum <"$work/ci/build/windows/$file" | cut -c1-16)..."
    else
        status=1
    fi
done
exit "$status"
