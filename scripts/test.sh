#!/usr/bin/env bash
# Builds everything and runs every test: the debug build (unit, window, real-window, fault and
# package tests), the same under AddressSanitizer and UndefinedBehaviorSanitizer, the program
# cross-built for Windows and tested under wine (its window, the real window and the zip
# included), then a short fuzz run. The first run builds Qt for Windows into a cache folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

# The dev tests run under a German locale: every text the player sees must stay English.
locale -a 2>/dev/null | grep -qx 'de_DE.utf8' || localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
    echo "(cannot make the de_DE.UTF-8 locale here; the dev tests run in the current one)"

jobs=$(nproc)
echo "== Qt for Windows"
bash scripts/build_qt_windows.sh >/dev/null
for preset in dev asan windows; do
    echo "== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: tests"
    if [ "$preset" = dev ]; then
        LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 ctest --preset "$preset" -j "$jobs"
    else
        ctest --preset "$preset" -j "$jobs"
    fi
done
echo "== fuzzing the party block for a few seconds"
bash scripts/fuzz.sh 10
echo "All tests passed."
