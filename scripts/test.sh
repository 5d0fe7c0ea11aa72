#!/usr/bin/env bash
# Builds everything and runs every test: the debug build (unit, window and real-window tests),
# then the same under AddressSanitizer and UndefinedBehaviorSanitizer, then a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
for preset in dev asan; do
    echo "== $preset: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: tests"
    ctest --preset "$preset" -j "$jobs"
done
echo "== fuzzing the party block for a few seconds"
bash scripts/fuzz.sh 10
echo "All tests passed."
