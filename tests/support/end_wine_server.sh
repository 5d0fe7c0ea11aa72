#!/usr/bin/env bash
# Ends the wine server of the prefix WINEPREFIX names (~/.wine when unset) and removes the folder
# Debian's wine keeps the server in, TMPDIR/wine-XXXXXX/server-DEVICE-INODE (of the prefix),
# which outlives the server. With --programs it also ends every process started with that
# prefix: the server's end ends its programs, but not those that lost their server (killed) or
# wait under a tracer. Only for a prefix the caller made: the windows test preset names a
# shared one for every test, which each test script then carries too.
# Usage: end_wine_server.sh WINESERVER [--programs]
set -uo pipefail
"$1" -k 2>/dev/null
# The tests that share wine's own prefix leave WINEPREFIX unset.
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine}
[ -d "$WINEPREFIX" ] || exit 0
status=0
if [ "${2:-}" = --programs ]; then
    . "$(dirname "${BASH_SOURCE[0]}")/marked_processes.sh"
    end_marked_processes "WINEPREFIX=$WINEPREFIX" || status=1
fi
read -r device inode < <(stat -c '%d %i' "$WINEPREFIX") || exit "$status"
for server in "${TMPDIR:-/tmp}"/wine-*/"$(printf 'server-%x-%x' "$device" "$inode")"; do
    [ -d "$server" ] || continue
    rm -rf "$server"
    rmdir "${server%/*}" 2>/dev/null   # the wine-XXXXXX folder, once no other server is in it
done
exit "$status"
