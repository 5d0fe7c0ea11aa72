#!/usr/bin/env bash
# Builds the program, makes a fresh demo savegame folder with the program inside it (it works
# in its own folder, as it does in a game's savegame folder) and opens it there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

echo "== building"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target quellmoor qlm_make_demo

demo=$PWD/build/demo
echo "== making a fresh demo folder: $demo"
rm -rf "$demo"
build/dev/tools/qlm_make_demo "$demo"
cp build/dev/src/window/quellmoor "$demo/"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here, so the window cannot open. The demo folder is ready:"
    echo "  start $demo/quellmoor from a desktop session."
    exit 0
fi
echo "== opening $demo/quellmoor (the backup appears there as qlm_backup.bak)"
exec "$demo/quellmoor"
