#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs them and prints one table: every figure is our
# time (the path the player runs) against the cheapest correct way to do the same work,
# measured in the same run, and the table says which floor each ratio is against.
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
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Median wall time in microseconds of every benchmark of one program, as "name value" lines.
medians() {
    "$bin/$1" --benchmark_repetitions="${REPETITIONS:-15}" --benchmark_report_aggregates_only=true \
        --benchmark_enable_random_interleaving=true \
        --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 ~ /_median"?$/ {
            name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
            t = $3; unit = $5; gsub(/"/, "", unit)
            if (unit == "ns") t /= 1000; else if (unit == "ms") t *= 1000
            print name, t }'
}
echo "running the benchmarks (several minutes) ..."
{ medians qlm_bench_reload; medians qlm_bench_refresh; medians qlm_bench_startup; } >"$out/times"
value() { awk -v n="$1" '$1 == n { print $2 }' "$out/times"; }

rows=()
fmt() { awk -v t="$1" 'BEGIN { if (t >= 1000) printf "%.2f ms", t / 1000; else printf "%.0f us", t }'; }
# case, ours, floor, which floor, goal ("-" for a ratio shown for what it says, not judged);
# times in microseconds.
row() {
    local ratio met goal
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
    if [ "$5" = - ]; then
        goal=-
        met=-
    else
        goal="<= $5x"
        met=$(awk -v r="$ratio" -v g="$5" 'BEGIN { print (r <= g) ? "yes" : "NO" }')
    fi
    rows+=("$(printf '| %s | %s | %s | %s | %sx | %s | %s |' "$1" "$(fmt "$2")" "$(fmt "$3")" "$4" \
        "$ratio" "$goal" "$met")")
}

one_pass="one pass of the folder, same list filled"
for n in 2000 20000 100000; do
    row "reload, $n files" "$(value reload_ours/$n)" "$(value reload_floor/$n)" "$one_pass" 1.15
done
row "growth of reload, 2,000 to 20,000 files" "$(value reload_ours/20000)" \
    "$(value reload_ours/2000)" "our reload of 2,000 files" 11
row "growth of the floor, 2,000 to 20,000 files" "$(value reload_floor/20000)" \
    "$(value reload_floor/2000)" "the floor's reload of 2,000 files" -
by_hand="same syncs and permission work by hand"
for medium in 0 1; do
    where=$([ $medium = 0 ] && echo tmpfs || echo disk)
    for size in 17000 4194304; do
        label=$([ $size = 17000 ] && echo "17 KB" || echo "4 MB")
        row "refresh, $label, $where" "$(value refresh_ours/$size/$medium)" \
            "$(value refresh_floor/$size/$medium)" "$by_hand" 1.2
    done
done
controls="window of the same ten controls and fonts"
list="top-level list of 20 lines"
row "start-up, 20 savegames" "$(value startup_ours)" "$(value startup_same_controls)" \
    "$controls" 1.15
row "start-up, 20 savegames" "$(value startup_ours)" "$(value startup_list)" "$list" -

# Whole processes, from exec to the first paint: library loading included. Rounds of a few
# runs of each, taken in turn, so that a change of load meets all three alike.
folder=$out/WIZGOLD
build/release/tools/qlm_make_demo "$folder" >/dev/null
for i in $(seq 5 20); do cp "$folder/GAME1.SGM" "$folder/SAVE$i.SGM"; done
probe=$bin/qlm_startup_probe
commands=("$probe ours $folder" "$probe controls" "$probe list")
for round in $(seq "${ROUNDS:-8}"); do
    k=$((round % 3))  # each round starts with another of the three
    hyperfine --warmup 2 --runs 5 --export-json "$out/hf$round.json" -N \
        "${commands[@]:k}" "${commands[@]:0:k}" >/dev/null 2>&1
done
# The median of all runs of one mode over every round, in microseconds.
process_median() {
    awk -v want="$1" '
        /"command"/ { line = $0; gsub(/[",]/, "", line); split(line, words, " "); mode = words[3] }
        /"times"/ { inside = 1; next }
        inside && /\]/ { inside = 0 }
        inside && mode == want { gsub(/[ ,]/, ""); print $0 * 1e6 }' "$out"/hf*.json |
        sort -g | awk '{ t[++n] = $1 } END { print (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2 }'
}
p_ours=$(process_median ours)
row "start-up, whole process" "$p_ours" "$(process_median controls)" "$controls" 1.1
row "start-up, whole process" "$p_ours" "$(process_median list)" "$list" -

# Peak resident memory, the median of runs taken in turn.
for _ in 1 2 3 4 5 6 7; do
    for mode in "ours $folder" controls list; do
        # shellcheck disable=SC2086
        printf '%s %s\n' "${mode%% *}" "$(/usr/bin/time -f %M "$probe" $mode 2>&1 >/dev/null | tail -n1)"
    done
done >"$out/rss"
rss() { awk -v m="$1" '$1 == m { print $2 }' "$out/rss" | sort -n | sed -n 4p; }
memory_row() {
    local ratio met
    ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
    met=$(awk -v r="$ratio" -v g="$5" 'BEGIN { print (g == "-") ? "-" : (r <= g) ? "yes" : "NO" }')
    rows+=("| $1 | $(($2 / 1024)) MiB | $(($3 / 1024)) MiB | $4 | ${ratio}x | $([ "$5" = - ] && echo - || echo "<= $5x") | $met |")
}
memory_row "peak resident memory of that start-up" "$(rss ours)" "$(rss controls)" "$controls" 1.05
memory_row "peak resident memory of that start-up" "$(rss ours)" "$(rss list)" "$list" -

echo
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr); $(date -u +%Y-%m-%d)"
echo "Load average (1, 5, 15 min): $load_before before the run, $(cut -d' ' -f1-3 /proc/loadavg) after it"
echo
echo "| case | ours | floor | floor is | ratio | goal | met |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
