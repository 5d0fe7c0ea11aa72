#!/usr/bin/env bash
# Installs the .deb into this very system with apt, as a player would, and checks the
# installed program: found on the search path, its name typed in a savegame folder opens that
# folder, its manual page and desktop entry are where the system looks, a file manager's
# "Open With" offers it for folders. Then removes it again, leaving nothing behind.
# Needs root; leaves a quellmoor package that was installed before alone, and the whole system
# when QLM_SKIP_SYSTEM_INSTALL is set (exit 77: skipped).
# Usage: package_install_test.sh BUILD_DIR REAL_WINDOW_TEST MAKE_DEMO EXPECT_REFRESHED OUTPUT_DIR
#        VERSION
set -euo pipefail
build=$1 real_window=$2 make_demo=$3 expect_refreshed=$4 out=$5 version=$6
fail() { echo "FAILED: $*" >&2; exit 1; }
skip() { echo "skipped: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
[ -z "${QLM_SKIP_SYSTEM_INSTALL:-}" ] || skip "QLM_SKIP_SYSTEM_INSTALL is set: the system is left alone"
command -v apt-get >/dev/null || skip "no apt-get on this system"
if dpkg-query -W -f='${Status}' quellmoor 2>/dev/null | grep -q 'ok installed'; then
    skip "quellmoor is already installed here; the test leaves it alone"
fi
[ ! -e /usr/bin/quellmoor ] || skip "/usr/bin/quellmoor exists without the package"

work=$(mktemp -d)
installed=no
cleanup() {
    if [ "$installed" = yes ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quellmoor >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/quellmoor_"$version"_*.deb)
chmod 755 "$work" && chmod -R a+rX "$work/pkg"   # apt reads local packages as its own user

installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
[ "$(command -v quellmoor)" = /usr/bin/quellmoor ] || fail "quellmoor is not on the search path"
[ "$(cd / && env -u DISPLAY quellmoor --version)" = "Quellmoor $version" ] ||
    fail "--version of the installed program"
[ "$(man -w quellmoor)" = /usr/share/man/man1/quellmoor.1.gz ] || fail "man quellmoor finds no page"
desktop-file-validate /usr/share/applications/quellmoor.desktop || fail "installed desktop entry"
if command -v gio >/dev/null && command -v update-desktop-database >/dev/null; then
    # Read whole first: grep -q would stop reading early and gio then dies of SIGPIPE.
    handlers=$(gio mime inode/directory)
    [[ "$handlers" == *quellmoor.desktop* ]] || fail "Open With on a folder does not offer quellmoor"
fi
echo "installed: quellmoor $version on the search path, its manual page and desktop entry in place"

bash "$real_window" /usr/bin/quellmoor "$make_demo" "$expect_refreshed" "$out" typed

# A link in a savegame folder is the player's own: removing the package leaves it dangling.
ln -s /usr/bin/quellmoor "$work/quellmoor"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quellmoor >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get purge"; }
installed=no
dpkg-query -W quellmoor >/dev/null 2>&1 && fail "the package is still known to dpkg"
for f in /usr/bin/quellmoor /usr/share/applications/quellmoor.desktop /usr/share/doc/quellmoor \
    /usr/share/man/man1/quellmoor.1.gz; do
    [ ! -e "$f" ] || fail "$f is left after the removal"
done
[ -L "$work/quellmoor" ] && [ ! -e "$work/quellmoor" ] || fail "the player's link is not dangling"
echo "removed: nothing of the package is left; a player's link to it dangles, as the README says"
