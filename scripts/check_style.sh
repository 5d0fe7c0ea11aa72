#!/usr/bin/env bash
# Checks the C++ sources as CI does: every file formatted by the root's .clang-format, and the
# small .clang-tidy set passed by src/, read through the dev preset's compile database (so
# configure the dev preset first; the test command does) and through the windows preset's
# (configured here). Usage: scripts/check_style.sh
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

# The sources of src/ that a build's compile database compiles.
sources_of() {
    grep -o '"file": "[^"]*"' "$1" | sed 's/^"file": "//; s/"$//' |
        grep -F -e "$PWD/src/" -e "$(pwd -P)/src/" | sort -u
}
tidy() { xargs -P "${QLM_JOBS:-$(nproc)}" -n 1 "$tidy" --quiet "$@" 2>/dev/null; }

# The floors are kept by the build: each library sees only the headers of the floors it links
# (src/CMakeLists.txt). A path with a ".." in it (at its start or after a floor's name) would
# climb out of the folder it names and get round that.
echo "== includes"
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^">]*\.\.' src tests bench tools; then
    echo "check_style.sh: include headers by their floor's name (core/..., platform/...), with no .. in the path" >&2
    exit 1
fi

echo "== clang-tidy on src/ (Linux)"
sources_of "$database" | tidy -p build/dev ||
    { echo "check_style.sh: clang-tidy found the problems above" >&2; exit 1; }

# The same sources as the Windows build compiles them (platform_windows.cpp, the companion and
# every _WIN32 branch), through the windows preset's database: clang is told the target, and
# where mingw's C++ library lies, which it does not find by itself.
echo "== clang-tidy on src/ (Windows)"
# Configured each time (a few seconds): the headers CMake makes must be the current ones.
windows=build/windows/compile_commands.json
cmake --preset windows >/dev/null ||
    { echo "check_style.sh: cannot configure the windows preset (scripts/deps.sh windows)" >&2; exit 1; }
mingw_args=(--extra-arg=--target=x86_64-w64-mingw32)
for dir in $(x86_64-w64-mingw32-g++-posix -E -x c++ -v /dev/null 2>&1 |
    sed -n '/#include <...>/,/End of/p' | grep '^ .*/c++'); do
    mingw_args+=("--extra-arg=-isystem$dir")
done
sources_of "$windows" | tidy -p build/windows "${mingw_args[@]}" ||
    { echo "check_style.sh: clang-tidy found the problems above in the Windows build" >&2; exit 1; }
echo "style: formatted, and clang-tidy finds nothing in src/, for Linux or for Windows"
