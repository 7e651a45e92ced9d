#!/usr/bin/env bash
# The console program's server role receiving a flood, beside socat
# receiving the same bytes, on 127.0.0.1. For each round, socat and then
# quillon-cli (the same sender, bench/stream_peer.cpp, sending MB megabytes
# of printable bytes in 64 kB writes and waiting for the receiver to close
# the connection, which it does once it has taken every byte):
#   socat:       socat -u TCP-LISTEN:PORT OPEN:FILE,creat, into a file
#   quillon-cli: quillon-cli --listen 127.0.0.1:PORT, standard output to a
#                file, log_messages.txt in the same folder
# Reported: MB/s until the receiver closed, peak resident memory
# (/usr/bin/time -v), and whether the file (socat) or log_messages.txt
# (quillon-cli) holds every byte in order; for quillon-cli also the `<< `
# lines on standard output. Then the ratio quillon-cli / socat of the
# round (target: at least 0.5).
# With --only socat|quillon, one run of that receiver and nothing else:
# for timing the two from outside, paired.
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...) and socat.
# Usage: bench/cli_flood.sh [--only socat|quillon] [MB] [ROUNDS]
#   (default 1000 3; files go to TMPDIR, some 3 x MB megabytes at a time)
# Exits non-zero when a run lost or reordered bytes.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
only=
if [ "${1:-}" = --only ]; then
    only=$2
    shift 2
fi
need quillon_bench_peer
[ -x "$build/quillon-cli" ] || { echo "missing $build/quillon-cli: build the tree first" >&2; exit 1; }
command -v socat >/dev/null || { echo "socat is missing (apt-get install socat)" >&2; exit 1; }
mb=${1:-1000}
rounds=${2:-3}
peer=$build/bench/quillon_bench_peer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
peak_mb() { awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$1"; }
rate() { sed -n 's/.* MBps=\([0-9.]*\).*/\1/p' "$1"; }

# The receiver's run: starts it, floods it, checks what it kept; prints one
# line and leaves its rate in $work/NAME.rate.
run_socat() {
    local port
    port=$(free_port)
    rm -f "$work/socat.out"
    /usr/bin/time -v -o "$work/socat.time" \
        socat -u "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" "OPEN:$work/socat.out,creat,trunc" &
    local receiver=$!
    "$peer" send "$port" "$mb" >"$work/send.txt" || status=1
    wait "$receiver" || status=1
    "$peer" check-raw "$work/socat.out" "$mb" >"$work/check.txt" || status=1
    rate "$work/send.txt" >"$work/socat.rate"
    echo "receiver=socat MB=$mb MBps=$(cat "$work/socat.rate") peak_rss_MB=$(peak_mb "$work/socat.time")" \
        "$(sed 's/^mode=check-raw //' "$work/check.txt")"
    rm -f "$work/socat.out"
}

run_quillon() {
    local port
    port=$(free_port)
    rm -f "$work/cli.out" "$work/log_messages.txt"
    (cd "$work" && exec /usr/bin/time -v -o "$work/cli.time" \
        "$build/quillon-cli" --listen "127.0.0.1:$port" >"$work/cli.out") &
    local receiver=$!
    # The console program says when it listens; a process starting, polled.
    for _ in $(seq 400); do
        grep -q 'Status: Listening as server' "$work/cli.out" 2>/dev/null && break
        sleep 0.05
    done
    "$peer" send "$port" "$mb" >"$work/send.txt" || status=1
    pkill -TERM -P "$receiver" -x quillon-cli 2>/dev/null || true
    wait "$receiver" || true
    "$peer" check-records "$work/log_messages.txt" "$mb" >"$work/check.txt" || status=1
    rate "$work/send.txt" >"$work/quillon.rate"
    local lines
    lines=$(grep -c ': << ' "$work/cli.out" || true)
    echo "receiver=quillon-cli MB=$mb MBps=$(cat "$work/quillon.rate") peak_rss_MB=$(peak_mb "$work/cli.time")" \
        "stdout_lines=$lines stdout_MB=$(($(stat -c %s "$work/cli.out") / 1000000))" \
        "$(sed 's/^mode=check-records //' "$work/check.txt")"
    rm -f "$work/cli.out" "$work/log_messages.txt"
}

case $only in
socat) run_socat; exit "$status" ;;
quillon) run_quillon; exit "$status" ;;
'') ;;
*) echo "--only takes socat or quillon" >&2; exit 2 ;;
esac

echo "== load average $(cut -d ' ' -f 1-3 /proc/loadavg), $(nproc) cores"
for round in $(seq "$rounds"); do
    run_socat
    run_quillon
    echo "round=$round quillon_cli_over_socat=$(awk -v a="$(cat "$work/quillon.rate")" -v b="$(cat "$work/socat.rate")" \
        'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') (target: at least 0.5)"
done
exit "$status"
