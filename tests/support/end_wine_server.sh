#!/usr/bin/env bash
# Ends the wine server of the prefix WINEPREFIX names (wine's default, ~/.wine, where it names
# none) and removes the folder Debian's wine keeps it in, TMPDIR/wine-XXXXXX/server-DEVICE-INODE
# (of the prefix), which outlives the server.
# Usage: end_wine_server.sh WINESERVER
set -uo pipefail
prefix=${WINEPREFIX:-$HOME/.wine}
"$1" -k 2>/dev/null
[ -d "$prefix" ] || exit 0
read -r device inode < <(stat -c '%d %i' "$prefix") || exit 0
for server in "${TMPDIR:-/tmp}"/wine-*/"$(printf 'server-%x-%x' "$device" "$inode")"; do
    [ -d "$server" ] || continue
    rm -rf "$server"
    rmdir "${server%/*}" 2>/dev/null   # the wine-XXXXXX folder, once no other server is in it
done
exit 0
