#!/usr/bin/env bash
# Fuzzes the party-block code with libFuzzer under AddressSanitizer and UBSan.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60; the test command runs it for a few seconds)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
command -v clang++-14 >/dev/null ||
    { echo "clang++-14 is needed for fuzzing: run scripts/deps.sh test" >&2; exit 1; }

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
out=build/fuzz
mkdir -p "$out/corpus"
# Seeds of the interesting lengths, so the fuzzer starts past the length check.
for n in 3600 3601 4200 17000; do
    [ -f "$out/corpus/seed$n" ] || head -c "$n" /dev/urandom >"$out/corpus/seed$n"
done
"$out/tests/fuzz/qlm_party_block_fuzz" -max_total_time="$seconds" -max_len=20000 -print_final_stats=1 \
    "$out/corpus" 2>"$out/fuzz.log" || { tail -n 40 "$out/fuzz.log"; exit 1; }
runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz.log" | grep -o '[0-9]*$')
echo "fuzz: ${runs:-?} inputs in ${seconds}s, no crash"
