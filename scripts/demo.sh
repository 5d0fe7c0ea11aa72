#!/usr/bin/env bash
# Builds the program, makes a fresh demo savegame folder and opens the program on it, as a
# player who typed its name in that folder would. Installs only what building and running the
# program needs: the tests' tools come with scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build

echo "== building"
# The app preset: its own build folder without tests and benchmarks, so that it needs none of
# their packages.
cmake --preset app >/dev/null
cmake --build --preset app -j "$(nproc)"

demo=$PWD/build/demo
echo "== making a fresh demo folder: $demo"
rm -rf "$demo"
build/app/tools/qlm_make_demo "$demo"

program=$PWD/build/app/src/window/quellmoor
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here, so the window cannot open. The demo folder is ready: from a desktop"
    echo "session, run  $program $demo"
    exit 0
fi
echo "== opening the program on $demo (the backup appears there as qlm_backup.bak)"
exec "$program" "$demo"
