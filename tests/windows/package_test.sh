#!/usr/bin/env bash
# Makes the Windows zip, checks what it holds, then unpacks it into a savegame folder and runs
# the program from there under wine, as a player would.
# Where a release was made (dist/ in the source tree), it also checks what dist/ publishes.
# Usage: package_test.sh BUILD_DIR REAL_WINDOW_TEST WINE PROGRAM MAKE_DEMO EXPECT_REFRESHED OUT
#        EXE_TESTS SOURCE_DIR
set -euo pipefail
build=$1 real_window=$2 wine=$3 program=$4 make_demo=$5 expect_refreshed=$6 out=$7
exe_tests=$8 source=$9
# work, pids, fail and the clean-up, with a wine prefix of the test's own whose server ends with it
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"

cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
version=${QLM_VERSION:?the project version, set by CMake}
zip=$work/pkg/quellmoor-$version-windows-x64.zip
[ -f "$zip" ] || fail "no quellmoor-$version-windows-x64.zip, but: $(ls "$work/pkg")"

# Everything at the top level (it is unpacked into the savegame folder), nothing else.
expected="quellmoor-README.txt
quellmoor-licenses/Qt-GPL-2.0-only.txt
quellmoor-licenses/Qt-GPL-3.0-only.txt
quellmoor-licenses/Qt-LGPL-3.0-only.txt
quellmoor-licenses/Qt-NOTICE.txt
quellmoor-licenses/Qt-copyright.txt
quellmoor-licenses/quellmoor-GPL-3.0-or-later.txt
quellmoor.com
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
# The player's text, as Notepad shows it: Windows line endings throughout, plain ASCII text
# (no Markdown), and no command that only Linux has.
readme=$work/files/quellmoor-README.txt
# Every text of the zip, as Notepad before Windows 10 1809 shows it: CR LF on every line.
while IFS= read -r text; do
    perl -ne 'exit 1 unless /\r\n\z/' "$work/files/$text" || fail "$text has a line not ending in CR LF"
done < <(cd "$work/files" && find . -name '*.txt' | sed 's|^\./||')
LC_ALL=C grep -q '[^ -~'$'\r'']' "$readme" && fail "quellmoor-README.txt is not plain ASCII"
grep -nE '```|\*\*|\]\(|^#|^\|' "$readme" && fail "quellmoor-README.txt holds Markdown"
grep -nwE 'sudo|apt|apt-get|dpkg|cp|ln|mv|rm|ls|chmod|chown|xdg-open|xdg-mime|bash|cpack|cmake' \
    "$readme" && fail "quellmoor-README.txt names a Linux-only command"
grep -nE '~/|/usr/|/home/|\./' "$readme" && fail "quellmoor-README.txt names a Linux path"
grep -qF "Quellmoor $version for Windows" "$readme" || fail "quellmoor-README.txt names no version"
# The minimum it states is the newest the .exe needs: SetProcessDpiAwarenessContext came with
# Windows 10 version 1703. Should Qt import something newer, the text must say so.
grep -q 'Windows 10, version 1703 or later' "$readme" || fail "quellmoor-README.txt states no minimum"
imports=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -qw SetProcessDpiAwarenessContext <<<"$imports" ||
    fail "the .exe no longer needs Windows 10 1703: check the minimum in quellmoor-README.txt"
file "$work/files/quellmoor.com" | grep -q 'PE32+ executable (console) x86-64' ||
    fail "quellmoor.com is not a console program: $(file "$work/files/quellmoor.com")"
winepath_of() { printf 'Z:%s' "${1//\//\\}"; } # wine's Z: is the root
# Both programs as unpacked, read through the Windows API: the icon with its 256 px image, the
# version resources (the .com's says it is the console helper), the manifest.
(
    export WINEPREFIX=$work/wine WINEDEBUG=-all
    "$wine" "$exe_tests" "$(winepath_of "$exe")" "$(winepath_of "$work/files/quellmoor.com")"
) >"$work/exe_tests.log" 2>&1 || { cat "$work/exe_tests.log"; fail "the zip's programs lack their resources"; }
grep -q 'PASSED.* 8 tests' "$work/exe_tests.log" || { cat "$work/exe_tests.log"; fail "not all eight resource checks ran"; }
# The notice and the readme name the sources published with the release.
notice=$(tr -d '\r' <"$work/files/quellmoor-licenses/Qt-NOTICE.txt")
for named in quellmoor-$version-source.tar.gz 'qt6-base_[^ ]*\.dsc' 'qt6-base_[^ ]*\.orig\.tar\.xz' \
    'qt6-base_[^ ]*\.debian\.tar\.xz'; do
    grep -q "$named" <<<"$notice" || fail "Qt-NOTICE.txt does not name $named"
    grep -q "$named" "$readme" || fail "quellmoor-README.txt does not name $named"
done
grep -qF "certutil -hashfile quellmoor-$version-windows-x64.zip SHA256" "$readme" ||
    fail "quellmoor-README.txt does not say how to check the download"
grep -q '"More info"' "$readme" && grep -q '"Run anyway"' "$readme" ||
    fail "quellmoor-README.txt does not say how to pass SmartScreen"

# A release made in this tree: every file of SHA256SUMS is there and matches, the Qt source
# files are the ones the zip's notice names and the .dsc lists, with the checksums it gives.
dist=$source/dist
if [ -f "$dist/SHA256SUMS" ]; then
    (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "dist/ does not match its SHA256SUMS"
    dsc=$(cd "$dist" && ls qt6-base_*.dsc 2>/dev/null) || fail "dist/ holds no Qt source (.dsc)"
    released_notice=$(unzip -p "$dist"/quellmoor-*-windows-x64.zip quellmoor-licenses/Qt-NOTICE.txt | tr -d '\r')
    listed=$(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' "$dist/$dsc")
    [ -n "$listed" ] || fail "$dsc lists no files"
    for file in "$dsc" $(awk '{ print $2 }' <<<"$listed") quellmoor-*-source.tar.gz; do
        file=$(cd "$dist" && ls $file) || fail "dist/ lacks $file"
        grep -q "  $file\$" "$dist/SHA256SUMS" || fail "SHA256SUMS does not list $file"
        grep -qF "$file" <<<"$released_notice" || fail "the released notice does not name $file"
    done
    (cd "$dist" && sha256sum --quiet -c <<<"$listed") || fail "the Qt source does not match $dsc"
    echo "package: dist/ publishes the zip with Quellmoor's source and the Qt source ($dsc and what it lists), all in SHA256SUMS"
fi
echo "package: quellmoor-$version-windows-x64.zip holds the stripped .exe ($((size / 1024 / 1024)) MB), quellmoor.com, the player's README (CR LF) and licences"

bash "$real_window" "$wine" "$program" "$make_demo" "$expect_refreshed" "$out" "$zip"
