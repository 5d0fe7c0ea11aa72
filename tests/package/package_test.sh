#!/usr/bin/env bash
# Builds the .deb, unpacks it into a temporary root, checks what it holds, and runs the
# installed program through a link in a savegame folder, as a player would use it.
# Usage: package_test.sh BUILD_DIR REAL_WINDOW_TEST MAKE_DEMO EXPECT_REFRESHED OUTPUT_DIR
set -euo pipefail
build=$1 real_window=$2 make_demo=$3 expect_refreshed=$4 out=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/quellmoor_1.0.5_*.deb) || fail "no .deb named for version 1.0.5"
dpkg-deb -I "$deb" >"$work/info"
grep -q '^ Depends:.*libqt6widgets6' "$work/info" || fail "the package does not depend on Qt Widgets"
grep -q '^ Recommends: fonts-comic-neue, fonts-wine' "$work/info" || fail "font recommends missing"
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/quellmoor usr/share/icons/hicolor/64x64/apps/quellmoor.png \
    usr/share/doc/quellmoor/README.md; do
    [ -f "$work/root/$f" ] || fail "$f is not in the package"
done
[ -x "$work/root/usr/bin/quellmoor" ] || fail "the program is not executable"
echo "package: $(basename "$deb") holds the program, its icon and its README"
bash "$real_window" "$work/root/usr/bin/quellmoor" "$make_demo" "$expect_refreshed" "$out" link
