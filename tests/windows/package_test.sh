#!/usr/bin/env bash
# Makes the Windows zip, checks what it holds, then unpacks it into a savegame folder and runs
# the program from there under wine, as a player would.
# Usage: package_test.sh BUILD_DIR REAL_WINDOW_TEST WINE PROGRAM MAKE_DEMO EXPECT_REFRESHED OUT
set -euo pipefail
build=$1 real_window=$2 wine=$3 program=$4 make_demo=$5 expect_refreshed=$6 out=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
zip=$work/pkg/quellmoor-1.0.5-windows-x64.zip
[ -f "$zip" ] || fail "no quellmoor-1.0.5-windows-x64.zip, but: $(ls "$work/pkg")"

# Everything at the top level (it is unpacked into the savegame folder), nothing else.
expected="quellmoor-README.txt
quellmoor-licenses/Qt-GPL-2.0-only.txt
quellmoor-licenses/Qt-GPL-3.0-only.txt
quellmoor-licenses/Qt-LGPL-3.0-only.txt
quellmoor-licenses/Qt-NOTICE.txt
quellmoor-licenses/Qt-copyright.txt
quellmoor-licenses/quellmoor-GPL-3.0-or-later.txt
quellmoor.exe"
files=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$files" = "$expected" ] || fail "the zip holds:
$files"

unzip -q "$zip" -d "$work/files"
exe=$work/files/quellmoor.exe
file "$exe" | grep -q 'PE32+ executable (GUI) x86-64' || fail "not a 64-bit window program: $(file "$exe")"
x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug' && fail "the .exe carries debug sections"
[ -z "$(x86_64-w64-mingw32-nm "$exe" 2>/dev/null)" ] || fail "the .exe is not stripped"
size=$(stat -c %s "$exe")
((size < $(stat -c %s "$program"))) || fail "the packed .exe is no smaller than the built one"
grep -q 'Qt 6\.[0-9.]*' "$work/files/quellmoor-licenses/Qt-NOTICE.txt" || fail "no Qt version in the notice"
grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$work/files/quellmoor-licenses/Qt-LGPL-3.0-only.txt" ||
    fail "the LGPL text is missing"
cmp -s "$work/files/quellmoor-README.txt" "$(dirname "$real_window")/../../README.md" ||
    fail "the README is not the project's"
echo "package: quellmoor-1.0.5-windows-x64.zip holds the stripped .exe ($((size / 1024 / 1024)) MB), README and licences"

bash "$real_window" "$wine" "$program" "$make_demo" "$expect_refreshed" "$out" "$zip"
