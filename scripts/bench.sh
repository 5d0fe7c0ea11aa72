#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs them and prints one table: every figure is our
# time against the cheapest way to do the same work, measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh bench

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" \
    --target qlm_bench_reload qlm_bench_refresh qlm_bench_startup qlm_startup_probe qlm_make_demo
bin=build/release/bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_QPA_PLATFORM=offscreen

# Median wall time in microseconds of every benchmark of one program, as "name value" lines.
medians() {
    "$bin/$1" --benchmark_repetitions="${REPETITIONS:-9}" --benchmark_report_aggregates_only=true \
        --benchmark_enable_random_interleaving=true \
        --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 ~ /_median"?$/ {
            name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
            t = $3; unit = $5; gsub(/"/, "", unit)
            if (unit == "ns") t /= 1000; else if (unit == "ms") t *= 1000
            print name, t }'
}
echo "running the benchmarks (a few minutes) ..."
{ medians qlm_bench_reload; medians qlm_bench_refresh; medians qlm_bench_startup; } >"$out/times"
value() { awk -v n="$1" '$1 == n { print $2 }' "$out/times"; }

rows=()
fmt() { awk -v t="$1" 'BEGIN { if (t >= 1000) printf "%.2f ms", t / 1000; else printf "%.0f us", t }'; }
row() {  # case ours floor goal, times in microseconds
    local ratio met
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
    met=$(awk -v r="$ratio" -v g="$4" 'BEGIN { print (r <= g) ? "yes" : "NO" }')
    rows+=("$(printf '| %s | %s | %s | %sx | <= %sx | %s |' "$1" "$(fmt "$2")" "$(fmt "$3")" "$ratio" "$4" "$met")")
}

for n in 100 2000 20000; do
    row "reload, $n files" "$(value reload_ours/$n)" "$(value reload_floor/$n)" 1.3
done
# Growth has no floor of its own: the 2,000-file reload is its yardstick. The floor's own
# growth shows how much of it the folder itself brings.
row "growth of reload, 20,000 vs 2,000 files" "$(value reload_ours/20000)" "$(value reload_ours/2000)" 12
row "growth of the floor, 20,000 vs 2,000 files" "$(value reload_floor/20000)" "$(value reload_floor/2000)" 12
for medium in 0 1; do
    where=$([ $medium = 0 ] && echo tmpfs || echo disk)
    for size in 17000 4194304; do
        label=$([ $size = 17000 ] && echo "17 KB" || echo "4 MB")
        row "refresh, $label, $where" "$(value refresh_ours/$size/$medium)" \
            "$(value refresh_floor/$size/$medium)" 1.2
    done
done
row "start-up, 20 savegames, vs a bare window with one list" "$(value startup_ours)" \
    "$(value startup_floor)" 1.3
row "start-up, 20 savegames, vs a window of the same ten controls" "$(value startup_ours)" \
    "$(value startup_same_controls)" 1.3

# Whole processes: library loading and the first paint included.
folder=$out/WIZGOLD
build/release/tools/qlm_make_demo "$folder" >/dev/null
for i in $(seq 5 20); do cp "$folder/GAME1.SGM" "$folder/SAVE$i.SGM"; done
hyperfine --warmup 3 --runs 30 --export-json "$out/hf.json" -N \
    "$bin/qlm_startup_probe ours $folder" "$bin/qlm_startup_probe bare" >/dev/null 2>&1
read -r p_ours p_bare < <(awk -F: '/"median"/ { gsub(/[ ,]/, "", $2); printf "%s ", $2 * 1e6 } END { print "" }' "$out/hf.json")
row "start-up, whole process (hyperfine median)" "$p_ours" "$p_bare" 1.3
rss() {
    for _ in 1 2 3 4 5; do
        /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1
    done | sort -n | sed -n 3p
}
r_ours=$(rss "$bin/qlm_startup_probe" ours "$folder")
r_bare=$(rss "$bin/qlm_startup_probe" bare)
ratio=$(awk -v a="$r_ours" -v b="$r_bare" 'BEGIN { printf "%.2f", a / b }')
met=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.2) ? "yes" : "NO" }')
rows+=("| peak resident memory of that start-up | $((r_ours / 1024)) MiB | $((r_bare / 1024)) MiB | ${ratio}x | <= 1.2x | $met |")

echo
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr); $(date -u +%Y-%m-%d)"
echo
echo "| case | ours | floor | ratio | goal | met |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
