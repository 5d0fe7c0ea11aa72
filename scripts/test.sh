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
# (deps.sh test above makes it, or names the command for root that does.)
locale -a 2>/dev/null | grep -qx 'de_DE.utf8' || localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
    echo "(cannot make the de_DE.UTF-8 locale here; the dev tests run in the current one)"

# Every tool the tests need was installed above, so a test that would skip for a missing one
# fails instead.
export QLM_TESTS_REQUIRE_TOOLS=1
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
started=$SECONDS
step() { echo "== $1 (at $((SECONDS - started)) s)"; }
skipped=$(mktemp)
# Without a desktop session's runtime folder, Qt makes /tmp/runtime-USER and leaves it: the
# tests get one of their own, which goes at the end.
runtime=
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    runtime=$(mktemp -d)
    export XDG_RUNTIME_DIR=$runtime
fi
# Every test ends what it started: each process of the run carries the run's mark, and its
# temporary files go into a folder of its own; after each stage scripts/leftovers.sh lists
# (and then ends) any process, mount or temporary file left, and the run fails.
QLM_TEST_RUN=$(date +%s)-$$-$RANDOM
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/qlm-run.XXXXXX")
chmod 1777 "$run_tmp"   # as /tmp is: the tests that drop to an ordinary user work in it too
export QLM_TEST_RUN TMPDIR=$run_tmp
left_behind=0
nothing_left_by() { bash scripts/leftovers.sh "$1" || left_behind=1; }
trap 'rm -f "$skipped"; [ -z "$runtime" ] || rm -rf "$runtime"; rm -rf "$run_tmp"' EXIT
# The configure, build and test steps of a workflow preset, with any VAR=VALUE given; ninja's
# progress lines are left out (its warnings and errors are not). The tests that skipped are
# noted with their reason, from ctest's log: a script's "skipped: ..." line, or the message
# after GoogleTest's "Skipped".
workflow() {
    step "$1: build and tests"
    env "${@:2}" cmake --workflow --preset "$1" | grep -v '^\[[0-9]*/[0-9]*\] ' ||
        return "${PIPESTATUS[0]}"
    awk -v preset="$1" '
        /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
            sub(/  # GetParam.*/, "", name); reason = ""; skipped = 0; after = 0; next }
        after { reason = $0; after = 0 }
        /: Skipped$/ { after = 1 }
        /^skipped: / { reason = substr($0, 10); skipped = 1 }
        /^\[  SKIPPED \] / { skipped = 1 }
        /^<end of output>/ { if (skipped) print "  " preset ": " name ": " reason; skipped = 0 }
    ' "build/$1/Testing/Temporary/LastTest.log" >>"$skipped" 2>/dev/null || true
    nothing_left_by "the $1 tests"
}

step "Qt for Windows"
bash scripts/build_qt_windows.sh >/dev/null
nothing_left_by "making Qt for Windows"
workflow dev LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
step "style: clang-format and clang-tidy"
bash scripts/check_style.sh
nothing_left_by "the style checks"
workflow asan
workflow release
workflow windows
step "fuzzing the party block for a few seconds"
bash scripts/fuzz.sh 10
nothing_left_by "the fuzzing"
step "done"
if [ -s "$skipped" ]; then
    echo "Skipped ($(wc -l <"$skipped")), and why:"
    cat "$skipped"
    [ "$(id -u)" -eq 0 ] ||
        echo "(The tests that need root are listed in HACKING.md, \"Tests\"; run this as root for them.)"
else
    echo "Nothing was skipped."
fi
if [ "$left_behind" -ne 0 ]; then
    echo "Every test passed, but some left processes, mounts or temporary files behind (listed above)."
    exit 1
fi
echo "All tests passed, and nothing was left behind."
