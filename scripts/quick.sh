#!/usr/bin/env bash
# The quick loop from a fresh checkout: installs what the dev build and its quick tests need
# (cmake, the compiler, Qt, GoogleTest, Google Benchmark; apt-get as root or through sudo,
# else it prints the command for root and stops), then runs `cmake --workflow --preset quick`.
# Once they are installed, the workflow alone is the loop to run after each change.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build -- libgtest-dev libgmock-dev libbenchmark-dev
exec cmake --workflow --preset quick
