#!/usr/bin/env bash
# Builds everything and runs every test: the style checks, the debug build (unit, window,
# real-window, fault and package tests), the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, the optimised build, the program cross-built for Windows and tested
# under wine (its window, the real window and the zip included), then a short fuzz run. Each
# build is a workflow preset of CMakePresets.json. The first run makes Qt for Windows in a cache
# folder (from a ready archive in ../shared/cache when there is one of its key).
#
# Run as root, the package test installs the .deb into this very system with apt and removes
# it again (an installed quellmoor is left alone, and the test then skips); set
# QLM_SKIP_SYSTEM_INSTALL=1 to leave the system's packages untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

# The dev tests run under a German locale: every text the player sees must stay English.
locale -a 2>/dev/null | grep -qx 'de_DE.utf8' || localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
    echo "(cannot make the de_DE.UTF-8 locale here; the dev tests run in the current one)"

# Every tool the tests need was installed above, so a test that would skip for a missing one
# fails instead.
export QLM_TESTS_REQUIRE_TOOLS=1
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
started=$SECONDS
step() { echo "== $1 (at $((SECONDS - started)) s)"; }
# The configure, build and test steps of a workflow preset, with any VAR=VALUE given; ninja's
# progress lines are left out (its warnings and errors are not).
workflow() {
    step "$1: build and tests"
    env "${@:2}" cmake --workflow --preset "$1" | grep -v '^\[[0-9]*/[0-9]*\] ' ||
        return "${PIPESTATUS[0]}"
}

step "Qt for Windows"
bash scripts/build_qt_windows.sh >/dev/null
workflow dev LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
step "style: clang-format and clang-tidy"
bash scripts/check_style.sh
workflow asan
workflow release
workflow windows
step "fuzzing the party block for a few seconds"
bash scripts/fuzz.sh 10
step "done"
echo "All tests passed."
