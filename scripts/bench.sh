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

ROUNDS=${ROUNDS:-15}
# Every benchmark once per round, each of ours beside its floor (see bench/window_bench_main.cpp):
# "ROUND NAME MICROSECONDS" lines.
# A benchmark that errored ends its program with status 1 and names itself on standard error.
rounds() {
    "$bin/$1" --rounds="$ROUNDS" ${BENCH_ARGS:-} 2>"$out/$1.err" || {
        grep ' errored: ' "$out/$1.err" >&2
        echo "bench.sh: $1 failed: its times mean nothing" >&2
        return 1
    }
}
echo "running the benchmarks in $ROUNDS paired rounds (several minutes) ..."
{ rounds qlm_bench_reload; rounds qlm_bench_refresh; rounds qlm_bench_startup; } >"$out/times"

# Whole processes, from exec to the first paint: library loading included. Each round runs a
# few of each in turn, starting with another of the three; a round's figure is its median.
folder=$out/WIZGOLD
build/release/tools/qlm_make_demo "$folder" >/dev/null
for i in $(seq 5 20); do cp "$folder/GAME1.SGM" "$folder/SAVE$i.SGM"; done
probe=$bin/qlm_startup_probe
commands=("$probe ours $folder" "$probe controls $folder" "$probe list")
for round in $(seq "$ROUNDS"); do
    k=$((round % 3))
    hyperfine --warmup 2 --runs 5 --export-json "$out/hf.json" -N \
        "${commands[@]:k}" "${commands[@]:0:k}" >/dev/null 2>&1
    awk -v round="$round" '
        /"command"/ { line = $0; gsub(/[",]/, "", line); split(line, words, " "); mode = words[3] }
        /"median"/ { gsub(/[ ,]/, ""); split($0, kv, ":"); print round, "process_" mode, kv[2] * 1e6 }' \
        "$out/hf.json" >>"$out/times"
    # Peak resident memory, one run of each in the same round, in KiB.
    for mode in "ours $folder" "controls $folder" list; do
        # shellcheck disable=SC2086
        printf '%s rss_%s %s\n' "$round" "${mode%% *}" \
            "$(/usr/bin/time -f %M "$probe" $mode 2>&1 >/dev/null | tail -n1)"
    done >>"$out/times"
done

# For two names: the median of each over the rounds, the median of the ratio of the rounds, and
# the middle half of those ratios (from the first to the third quartile).
stats() {
    awk -v a="$1" -v b="$2" '
        function sorted_quantile(v, n, q,    i, j, t, at, lo) {
            for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] > v[j]; --j) {
                t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            at = 1 + (n - 1) * q; lo = int(at)
            return lo >= n ? v[n] : v[lo] + (at - lo) * (v[lo + 1] - v[lo])
        }
        $2 == a { x[$1] = $3 } $2 == b { y[$1] = $3 }
        END {
            n = 0
            for (r in x) if ((r in y) && x[r] > 0 && y[r] > 0) {
                ++n; xs[n] = x[r]; ys[n] = y[r]; rs[n] = x[r] / y[r]; rq[n] = rs[n]; rh[n] = rs[n] }
            if (n == 0) { print "0 0 0 0 0"; exit }
            printf "%s %s %.2f %.2f %.2f\n", sorted_quantile(xs, n, 0.5), sorted_quantile(ys, n, 0.5),
                sorted_quantile(rs, n, 0.5), sorted_quantile(rq, n, 0.25), sorted_quantile(rh, n, 0.75)
        }' "$out/times"
}

# The raw figures of every round, for a closer look.
[ -z "${BENCH_TIMES:-}" ] || cp "$out/times" "$BENCH_TIMES"

rows=()
fmt() {
    awk -v t="$1" -v kind="$2" 'BEGIN {
        if (kind == "memory") printf "%.0f MiB", t / 1024
        else if (t >= 1000) printf "%.2f ms", t / 1000
        else printf "%.0f us", t }'
}
# case, our benchmark, the floor's, which floor, goal ("-" for a ratio shown for what it says,
# not judged), and "memory" for figures in KiB. The goal is judged on the median ratio.
row() {
    local ours floor ratio low high met goal
    read -r ours floor ratio low high < <(stats "$2" "$3")
    if [ "$5" = - ]; then
        goal=-
        met=-
    else
        goal="<= $5x"
        met=$(awk -v r="$ratio" -v g="$5" 'BEGIN { print (r <= g) ? "yes" : "NO" }')
    fi
    rows+=("$(printf '| %s | %s | %s | %s | %sx | %s-%sx | %s | %s |' "$1" "$(fmt "$ours" "${6:-}")" \
        "$(fmt "$floor" "${6:-}")" "$4" "$ratio" "$low" "$high" "$goal" "$met")")
}

one_pass="one pass of the folder, same list filled"
for n in 2000 20000 100000; do
    row "reload, $n files" "reload_ours/$n" "reload_floor/$n" "$one_pass" 1.15
done
row "growth of reload, 2,000 to 20,000 files" reload_ours/20000 reload_ours/2000 \
    "our reload of 2,000 files" 11
row "growth of the floor, 2,000 to 20,000 files" reload_floor/20000 reload_floor/2000 \
    "the floor's reload of 2,000 files" -
by_hand="same checks, syncs and permission work by hand"
for medium in 0 1; do
    where=$([ $medium = 0 ] && echo tmpfs || echo disk)
    for size in 17000 4194304; do
        label=$([ $size = 17000 ] && echo "17 KB" || echo "4 MB")
        row "refresh, $label, $where" "refresh_ours/$size/$medium" "refresh_floor/$size/$medium" \
            "$by_hand" 1.2
    done
done
controls="window of the same ten controls and fonts, its list read in one pass"
list="top-level list of 20 lines"
row "start-up, 20 savegames" startup_ours startup_same_controls "$controls" 1.15
row "start-up, 20 savegames" startup_ours startup_list "$list" -
row "start-up, whole process" process_ours process_controls "$controls" 1.1
row "start-up, whole process" process_ours process_list "$list" -
row "peak resident memory of that start-up" rss_ours rss_controls "$controls" 1.05 memory
row "peak resident memory of that start-up" rss_ours rss_list "$list" - memory

echo
echo "Machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr); $(date -u +%Y-%m-%d)"
echo "Load average (1, 5, 15 min): $load_before before the run, $(cut -d' ' -f1-3 /proc/loadavg) after it"
echo
echo "Ours and floor: medians over $ROUNDS rounds; ratio: the median of the rounds' ratios, judged"
echo "against the goal; middle half: from the first to the third quartile of those ratios."
echo
echo "| case | ours | floor | floor is | ratio | middle half | goal | met |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
