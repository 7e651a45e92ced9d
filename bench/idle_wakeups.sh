#!/usr/bin/env bash
# How often the program wakes up while it sits idle: the real program under
# Xvfb, left alone after start-up until GTK's text cursor has stopped
# blinking (GTK stops it after 10 s without input; SETTLE_SECONDS, default
# 15), then watched from outside for IDLE_SECONDS (default 20): the context
# switches of its main thread a second (each is a wake-up of the event
# loop), and of all its threads. Target: no wake-ups from the program's own
# timers, so the main thread's figure is about 0.
# --with-screen-reader runs it again with a screen reader listening.
# Needs a built tree (scripts/build.sh) and xvfb.
# Usage: bench/idle_wakeups.sh [--with-screen-reader] [IDLE_SECONDS] [SETTLE_SECONDS]
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_startup
[ -x "$build/quillon" ] || { echo "missing $build/quillon: build the tree first" >&2; exit 1; }
idle=${1:-20}
settle=${2:-15}
dir=$(mktemp -d /tmp/quillon-bench.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$here/resources/Quillon.ico" "$dir/Quillon.ico"
value() { awk -v k="$1" '$1 == k { print $2 }' <<<"$2"; }
for mode in "${modes[@]}"; do
    heading "$mode"
    probe=("$build/bench/quillon_bench_startup" --dir "$dir" --settle "$settle" --idle "$idle" -- "$build/quillon")
    xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
    if [ "$mode" = screen-reader ]; then
        out=$("$here/bench/with_screen_reader.sh" "${xvfb[@]}" "${probe[@]}") || status=1
    else
        out=$("${xvfb[@]}" "${probe[@]}") || status=1
    fi
    printf '  idle %s s after %s s: main thread %s wake-ups/s, all threads %s wake-ups/s, CPU %s %%\n' \
        "$(value idle_seconds "$out")" "$settle" "$(value wakeups_per_second "$out")" \
        "$(value wakeups_all_threads_per_second "$out")" "$(value cpu_percent "$out")"
done
exit "$status"
