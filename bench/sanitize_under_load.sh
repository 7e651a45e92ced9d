#!/usr/bin/env bash
# The sanitized test run, several times in a row, while a CPU-heavy job runs
# beside it, as on a developer's machine that is busy with other work while
# CI runs: one busy loop per core, started before the first run and stopped
# after the last. Reported per run: its time and whether every group passed,
# and the load average at its end.
# Needs the sanitized tree built (scripts/sanitize.sh --build-only).
# Usage: bench/sanitize_under_load.sh [RUNS]   (default 3)
# Exits non-zero when a run failed.
set -euo pipefail

runs="${1:-3}"
case "$runs" in
    '' | *[!0-9]*) echo "usage: $0 [RUNS]" >&2; exit 2 ;;
esac
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

hogs=()
stop_hogs() { [ ${#hogs[@]} -eq 0 ] || kill "${hogs[@]}" 2>/dev/null || true; }
trap stop_hogs EXIT
for _ in $(seq "$(nproc)"); do
    bash -c 'while :; do :; done' &
    hogs+=("$!")
done

status=0
for run in $(seq "$runs"); do
    start=$SECONDS
    result=passed
    bash "$root/scripts/sanitize.sh" --no-build >"$root/build/sanitize-under-load-$run.log" 2>&1 || result=FAILED
    [ "$result" = passed ] || status=1
    echo "run=$run result=$result seconds=$((SECONDS - start)) busy_loops=${#hogs[@]}" \
        "load=$(cut -d' ' -f1-3 /proc/loadavg)"
done
exit "$status"
