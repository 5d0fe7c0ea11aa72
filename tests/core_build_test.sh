#!/usr/bin/env bash
# HACKING.md's Qt-free core build: configured with Qt and Google Benchmark hidden from CMake, as
# on a machine that has neither. Usage: core_build_test.sh CMAKE SOURCE_DIR GENERATOR
set -euo pipefail
cmake=$1 source=$2 generator=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$cmake" -S "$source" -B "$dir/build" -G "$generator" -DQLM_WITH_WINDOW=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$dir/log" 2>&1 || { cat "$dir/log"; echo "FAILED: the core build does not configure" >&2; exit 1; }
echo "the core build configures without Qt and without Google Benchmark"
