#!/usr/bin/env bash
# Builds everything and runs every test: the debug build (unit, window, real-window, fault and
# package tests), the same under AddressSanitizer and UndefinedBehaviorSanitizer, the core
# cross-built for Windows and tested under wine, then a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
for preset in dev asan windows; do
    echo "== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: tests"
    ctest --preset "$preset" -j "$jobs"
done
echo "== fuzzing the party block for a few seconds"
bash scripts/fuzz.sh 10
echo "All tests passed."
