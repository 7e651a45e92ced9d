#!/usr/bin/env bash
# A stand-in device answering REQUESTS Modbus-like requests sent back to
# back, each with its own transaction number, on 127.0.0.1: first the
# console program (quillon-cli --listen ... --rules, with the rules of
# bench/reply_rules.cpp, in the hex view as a stand-in device runs), then
# the window's server role answering the same (quillon_bench_reply_rules
# answers, under Xvfb), ROUNDS times, one after the other.
# Reported for each: the time until the last answer, the longest gap
# between two answers at the client, and whether every answer came, in
# order, with its request's number; for the window also its longest stall.
# --with-screen-reader[=listening|=querying] runs the window's part again
# with an accessibility client (bench/with_screen_reader.sh); the console
# program has no accessible parts, and runs once a round.
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...) and xvfb; with
# the option also dbus and at-spi2-core.
# Usage: bench/cli_answers.sh [--with-screen-reader[=...]] [REQUESTS] [ROUNDS]
#   (default 10000 3)
# Exits non-zero when an answer was missing or out of order.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_peer quillon_bench_reply_rules
[ -x "$build/quillon-cli" ] || { echo "missing $build/quillon-cli: build the tree first" >&2; exit 1; }
requests=${1:-10000}
rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' 'when: ?? ?? 0 0 0 6 1 3 0 0 0 2' 'send: $1 $2 0 0 0 7 1 3 4 1 0 1 0' >"$work/rules.txt"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

run_console() {
    local port
    port=$(free_port)
    rm -f "$work/cli.out"
    (cd "$work" && exec "$build/quillon-cli" --listen "127.0.0.1:$port" --rules rules.txt --hex \
        --no-log-file >"$work/cli.out") &
    local cli=$!
    for _ in $(seq 400); do
        grep -q 'Status: Listening as server' "$work/cli.out" 2>/dev/null && break
        sleep 0.05 # a process starting, polled
    done
    echo "stand_in=quillon-cli $("$build/bench/quillon_bench_peer" modbus "$port" "$requests")" || status=1
    kill -TERM "$cli"
    wait "$cli" || status=1
}

echo "== load average $(cut -d ' ' -f 1-3 /proc/loadavg), $(nproc) cores"
for round in $(seq "$rounds"); do
    echo "-- round $round"
    run_console
    for mode in "${modes[@]}"; do
        heading "$mode"
        run_bench "$mode" quillon_bench_reply_rules answers "$requests" server
    done
done
exit "$status"
