#!/usr/bin/env bash
# The README's package route on a fresh Debian 12, not run by the test command (it fetches a
# minimal system and the build's packages, about 1 GB): a chroot made by debootstrap, a player
# without root and without sudo who clones the source and runs scripts/package.sh --install,
# which stops once; root who runs the one command it prints (from root's own login, as after
# su -); then the installed program typed in a savegame folder, given the folder, and opened
# through its desktop entry, each in a real window.
# Needs root and debootstrap. Usage: fresh_debian.sh EXPECT_REFRESHED [WORK_DIR]
#   EXPECT_REFRESHED  the built tests/window/qlm_expect_refreshed (the chroot has no test build)
# The Debian archive is the one this machine's apt uses, or QLM_DEBIAN_MIRROR (and
# QLM_DEBIAN_SECURITY_MIRROR); see scripts/debian_archive.sh.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
expect_refreshed=$(realpath "$1")
work=${2:-$(mktemp -d /var/tmp/qlm-fresh.XXXXXX)}
keep=${2:+yes}   # a work folder that was given is kept for a look afterwards
root=$work/root
mkdir -p "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot)"
command -v debootstrap >/dev/null || fail "needs debootstrap (apt-get install debootstrap)"
mirror=$(bash "$src/scripts/debian_archive.sh") || fail "no Debian archive"
security=$(bash "$src/scripts/debian_archive.sh" security) || security=

cleanup() {
    umount "$root/proc" 2>/dev/null || true
    umount "$root/dev" 2>/dev/null || true
    [ "$keep" = yes ] || rm -rf "$work"
}
trap cleanup EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive bash -c "$1"; }
as_player() { chroot "$root" su - player -c "$1"; }

echo "== a minimal Debian 12 in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; fail "debootstrap"; }
{
    echo "deb $mirror bookworm main"
    echo "deb $mirror bookworm-updates main"
    [ -z "$security" ] || echo "deb $security bookworm-security main"
} >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount --bind /dev "$root/dev"
mount -t proc proc "$root/proc"
git clone -q --bare "$src" "$root/srv/quellmoor.git"
in_root "useradd -m -s /bin/bash player && chown -R player: /srv/quellmoor.git"

echo "== as root: git, as the README says"
in_root "apt-get update -qq && apt-get install -y -qq git >/dev/null 2>&1"
echo "== as the player: clone and scripts/package.sh --install (no root, no sudo)"
status=0
as_player "git clone -q /srv/quellmoor.git quellmoor && cd quellmoor &&
    scripts/package.sh --install" >"$work/first.log" 2>&1 || status=$?
cat "$work/first.log"
[ "$status" -eq 1 ] || fail "without root and sudo, package.sh should stop (status $status)"
root_command=$(grep -m1 '^  apt-get update && apt-get install' "$work/first.log") ||
    fail "package.sh printed no command for root"
echo "== as root, from root's own login: the one command it printed"
chroot "$root" su - -c "$root_command" </dev/null >"$work/root.log" 2>&1 ||
    { tail -n 30 "$work/root.log"; fail "the command for root"; }
grep -E '^(Need to get|After this operation)' "$work/root.log" || true
in_root "dpkg-query -W -f='\${Status}' quellmoor | grep -q 'ok installed'" ||
    fail "the package is not installed after the one command"

echo "== the installed program"
version=$(sed -n 's/^project(quellmoor VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
as_player "mkdir -p dosbox && quellmoor/build/app/tools/qlm_make_demo dosbox/WIZGOLD >/dev/null"
[ "$(as_player 'cd dosbox/WIZGOLD && quellmoor --version')" = "Quellmoor $version" ] ||
    fail "quellmoor --version in the savegame folder"
# The tools of the real-window test, which a player does not need.
in_root "apt-get install -y -qq --no-install-recommends xvfb xauth openbox xdotool x11-utils libglib2.0-bin >/dev/null 2>&1"
cp "$expect_refreshed" "$root/usr/local/bin/qlm_expect_refreshed"
for mode in typed folder open-with; do
    as_player "cd quellmoor && QLM_VERSION=$version bash tests/window/real_window_test.sh /usr/bin/quellmoor \
        build/app/tools/qlm_make_demo /usr/local/bin/qlm_expect_refreshed /tmp $mode \
        /usr/share/applications/quellmoor.desktop" | tail -n 1
done
echo "fresh Debian 12: the README's package route works, and the installed program opens the folder"
