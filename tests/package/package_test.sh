#!/usr/bin/env bash
# Builds the .deb, checks it as Debian would (its fields, its files, the desktop entry, the
# manual page, lintian), unpacks it into a temporary root and runs the program from there in
# each way a player starts it: a link in the savegame folder, its name typed in that folder,
# the folder as its argument, and "Open With" through the desktop entry.
# Usage: package_test.sh BUILD_DIR REAL_WINDOW_TEST MAKE_DEMO EXPECT_REFRESHED OUTPUT_DIR VERSION
set -euo pipefail
build=$1 real_window=$2 make_demo=$3 expect_refreshed=$4 out=$5 version=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/quellmoor_"$version"_*.deb) || fail "no .deb named for version $version"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Depends)" == *libqt6widgets6* ]] || fail "the package does not depend on Qt Widgets"
[[ "$(field Depends)" == *fonts-comic-neue* && "$(field Depends)" == *fonts-wine* ]] ||
    fail "the package does not depend on the window's fonts"
[ -z "$(field Recommends)" ] || fail "the package recommends '$(field Recommends)'"
[ "$(field Section)" = utils ] || fail "section is '$(field Section)', not utils"
[ "$(field Description | wc -l)" -gt 5 ] || fail "the extended description is missing"

dpkg-deb -x "$deb" "$work/root"
root=$work/root
for f in usr/bin/quellmoor usr/share/icons/hicolor/64x64/apps/quellmoor.png \
    usr/share/doc/quellmoor/README.md usr/share/doc/quellmoor/copyright \
    usr/share/doc/quellmoor/changelog.gz usr/share/man/man1/quellmoor.1.gz \
    usr/share/applications/quellmoor.desktop; do
    [ -f "$root/$f" ] || fail "$f is not in the package"
done
[ -x "$root/usr/bin/quellmoor" ] || fail "the program is not executable"
[[ "$(file -b "$root/usr/bin/quellmoor")" == *", stripped"* ]] || fail "the program is not stripped"
# The README links only to what the package holds (the player's part of it, no HACKING.md or
# LICENSE beside it).
readme=$root/usr/share/doc/quellmoor/README.md
grep -q '^# For developers' "$readme" && fail "the package's README holds the developers' part"
grep -o '](\([^h)][^)]*\))' "$readme" && fail "the package's README links to files it does not hold"
grep -q '(LICENSE)\|(HACKING.md)' "$readme" && fail "the package's README links to LICENSE or HACKING.md"
changelog=$(zcat "$root/usr/share/doc/quellmoor/changelog.gz")
[[ "$changelog" == "quellmoor ($version) "* ]] ||
    fail "the changelog's latest entry is not version $version"

# The desktop entry: valid, offered for folders, and kept out of the application menu.
entry=$root/usr/share/applications/quellmoor.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refused the desktop entry"
grep -qx 'MimeType=inode/directory;' "$entry" || fail "the desktop entry is not offered for folders"
grep -qx 'NoDisplay=true' "$entry" || fail "the desktop entry shows in the menu"
grep -qx 'Exec=quellmoor %f' "$entry" || fail "the desktop entry does not pass the folder"

# The manual page is of this version, and renders without a single complaint from groff.
zcat "$root/usr/share/man/man1/quellmoor.1.gz" | head -n1 | grep -qF "\"Quellmoor $version\"" ||
    fail "the manual page is not of version $version"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 \
    "$root/usr/share/man/man1/quellmoor.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the manual page: $man_warnings"

# lintian: any error or warning fails; an accepted tag needs an override with its reason.
overrides=$root/usr/share/lintian/overrides/quellmoor
if [ -f "$overrides" ]; then
    awk '/^#/ { reason = 1; next } NF && !reason { print "override without a reason: " $0; bad = 1 }
         NF { reason = 0 } END { exit bad }' "$overrides" || fail "lintian overrides"
fi
status=0
# lintian leaves its caches (mldbm-elf-*) in TMPDIR: in $work they go with the test.
TMPDIR=$work lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian.log" 2>&1 ||
    status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian found errors or warnings"
echo "package: $(basename "$deb") holds what Debian expects; lintian has no error or warning"

for mode in link typed folder open-with; do
    bash "$real_window" "$root/usr/bin/quellmoor" "$make_demo" "$expect_refreshed" "$out" \
        "$mode" "$entry"
done
