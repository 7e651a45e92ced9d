#!/usr/bin/env bash
# Start-up time, resident memory and idle CPU of Quillon under Xvfb.
# Ten start-ups, each in a fresh working directory holding the icon, timed
# from process start until both top-level windows are mapped; then one run
# left idle (the 100 ms tick keeps running) for memory and CPU.
# GTK initialises OpenGL once per X server to choose its visuals and leaves
# the choice on the root window; the first run here pays for that (more time,
# and Mesa's software renderer in memory), later ones do not. Its memory is
# reported on its own line.
# Needs a built tree (scripts/build.sh, or BUILD_DIR=... for another one)
# and the xvfb package.
# Usage: bench/startup_idle.sh [IDLE_SECONDS]   (default: 60; e.g. 10 for a quick try)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
probe=$build/bench/quillon_bench_startup
program=$build/quillon
idle=${1:-60}
runs=10

# One X server for every measurement, so all runs see the same server state;
# -noreset keeps it from resetting between the program's exits.
if [ -z "${QUILLON_BENCH_INSIDE_XVFB:-}" ]; then
    for f in "$probe" "$program"; do
        [ -x "$f" ] || { echo "missing $f: build the tree first" >&2; exit 1; }
    done
    export QUILLON_BENCH_INSIDE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$0" "$@"
fi

workdirs=()
cleanup() { [ ${#workdirs[@]} -eq 0 ] || rm -rf "${workdirs[@]}"; }
trap cleanup EXIT
fresh_dir() {
    local d
    d=$(mktemp -d /tmp/quillon-bench.XXXXXX)
    cp "$here/resources/Quillon.ico" "$d/Quillon.ico"
    workdirs+=("$d")
    echo "$d"
}
value() { awk -v k="$1" '$1 == k { print $2 }' <<<"$2"; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN { print (v < t) ? "met" : "MISSED" }'; }

echo "Start-up: process start until \"Quillon\" and \"Quillon - Log\" are both mapped"
times=()
first=""
for i in $(seq 1 $runs); do
    dir=$(fresh_dir)
    if [ "$i" -eq 1 ]; then
        # The first run also reports its memory: it may be the one that
        # carried GTK's OpenGL set-up.
        out=$("$probe" --dir "$dir" --memory -- "$program")
        first=$out
    else
        out=$("$probe" --dir "$dir" -- "$program")
    fi
    ms=$(value startup_ms "$out")
    note=""
    [ "$(value gdk_visuals_cached "$out")" = 1 ] || note="  (first GTK program on this X server)"
    printf '  run %2d: %7.1f ms%s\n' "$i" "$ms" "$note"
    times+=("$ms")
done
median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
printf '  median: %7.1f ms\n' "$median"
first_rss=$(value rss_kb "$first")
printf '  resident after run 1: %d kB (anonymous %d kB, file-backed %d kB); proportional %d kB\n' \
    "$first_rss" "$(value rss_anon_kb "$first")" "$(value rss_file_kb "$first")" "$(value pss_kb "$first")"

echo "Idle: memory after start-up, then CPU over $idle s with both windows open"
dir=$(fresh_dir)
out=$("$probe" --dir "$dir" --settle 2 --idle "$idle" -- "$program")
rss=$(value rss_kb "$out")
cpu=$(value cpu_percent "$out")
printf '  resident: %d kB (anonymous %d kB, file-backed %d kB, shared memory %d kB); proportional %d kB\n' \
    "$rss" "$(value rss_anon_kb "$out")" "$(value rss_file_kb "$out")" "$(value rss_shmem_kb "$out")" \
    "$(value pss_kb "$out")"
printf '  CPU: %s s over %s s = %s%% of one core, %s wake-ups/s, resident at the end %s kB\n' \
    "$(value cpu_seconds "$out")" "$(value idle_seconds "$out")" "$cpu" \
    "$(value wakeups_per_second "$out")" "$(value rss_end_kb "$out")"

first_label="resident, run 1"
[ "$(value gdk_visuals_cached "$first")" = 1 ] || first_label="resident, first GTK run"
echo
echo "Summary                      result      target"
printf '  start-up (median of %d)  %8.1f ms   < 300 ms   %s\n' "$runs" "$median" "$(verdict "$median" 300)"
printf '  resident after start-up  %8.1f MB   < 60 MB    %s\n' "$(mb "$rss")" "$(verdict "$(mb "$rss")" 60)"
printf '  %-24s %8.1f MB   < 60 MB    %s\n' "$first_label" "$(mb "$first_rss")" "$(verdict "$(mb "$first_rss")" 60)"
printf '  idle CPU over %3s s       %8.3f %%    < 0.5 %%    %s\n' "$idle" "$cpu" "$(verdict "$cpu" 0.5)"
