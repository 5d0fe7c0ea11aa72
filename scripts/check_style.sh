#!/usr/bin/env bash
# Checks the C++ sources as CI does: every file formatted by the root's .clang-format, and the
# small .clang-tidy set passed by src/, read through the dev preset's compile database (so
# configure the dev preset first; the test command does). Usage: scripts/check_style.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# The versions of Debian 12, so that every machine formats and checks alike.
format=clang-format-14
tidy=clang-tidy-14
command -v "$format" >/dev/null && command -v "$tidy" >/dev/null || {
    echo "check_style.sh: $format and $tidy are needed: run scripts/deps.sh test" >&2
    exit 1
}
database=build/dev/compile_commands.json
[ -f "$database" ] ||
    { echo "check_style.sh: no $database; run cmake --preset dev first" >&2; exit 1; }

echo "== formatting (clang-format)"
find src tests bench tools -name '*.cpp' -o -name '*.hpp' | sort |
    xargs "$format" --dry-run -Werror ||
    { echo "check_style.sh: files above are not formatted: run $format -i on them" >&2; exit 1; }

echo "== clang-tidy on src/"
# The sources of src/ that this build compiles (the Windows platform file is not among them).
sources=$(grep -o '"file": "[^"]*"' "$database" | sed 's/^"file": "//; s/"$//' |
    grep -F -e "$PWD/src/" -e "$(pwd -P)/src/" | sort -u)
printf '%s\n' $sources |
    xargs -P "${QLM_JOBS:-$(nproc)}" -n 1 "$tidy" -p build/dev --quiet 2>/dev/null ||
    { echo "check_style.sh: clang-tidy found the problems above" >&2; exit 1; }
echo "style: formatted, and clang-tidy finds nothing in src/"
