#!/usr/bin/env bash
# A benchmark that cannot do its job fails its test: the refresh's benchmark with every fsync
# failing (strace's fault injection) must end with status 1 and name the run that errored.
# Usage: errored_bench_test.sh QLM_BENCH_REFRESH
set -uo pipefail
bench=$1
command -v strace >/dev/null || {
    echo "strace is needed: scripts/deps.sh test" >&2
    [ -n "${QLM_TESTS_REQUIRE_TOOLS:-}" ] && exit 1
    exit 77
}
err=$(mktemp)
trap 'rm -f "$err"' EXIT
# LeakSanitizer cannot work under a tracer: an asan build's leak check is left out here.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    strace -f -o /dev/null -e trace=fsync -e inject=fsync:error=EIO \
    "$bench" --benchmark_min_time=0.001 --benchmark_filter='^refresh_ours/17000/0$' \
        >/dev/null 2>"$err"
status=$?
if [ "$status" -ne 1 ]; then
    echo "the benchmark ended with status $status with every fsync failing, not 1" >&2
    cat "$err" >&2
    exit 1
fi
grep -q "^benchmark refresh_ours/17000/0 errored: the refresh failed$" "$err" || {
    echo "the benchmark did not name the run that errored:" >&2
    cat "$err" >&2
    exit 1
}
echo "an errored benchmark fails: status 1, $(grep -c errored "$err") run named"
