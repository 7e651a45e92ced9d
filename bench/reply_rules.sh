#!/usr/bin/env bash
# Reply rules, through the real main window under Xvfb, on 127.0.0.1.
#   Cost on the receive path: the server-role flood of MB megabytes (text
#     view), ROUNDS times without rules, with 100 rules that the flood never
#     matches (12-byte patterns with three ?? whose every fixed byte is one
#     the flood is full of), and with 100 such rules that each start with
#     STX, as a framed protocol's requests do; one after the other, so that
#     each round sees the same load on the machine. Reported: each run's
#     MB/s and processor time, every byte recorded, nothing answered, and
#     each round's ratios with/without (target: at least 0.9), of the rates
#     and of the processor times (which a busy machine sways less). Then
#     the matcher alone, without a window, over the same bytes and rules
#     (MB/s, processor time a byte).
#   Answers: a Modbus TCP client that sends REQUESTS requests back to back,
#     each with its own transaction number, in the server role and in the
#     client role. Reported: the time until the last answer, the longest gap
#     between answers at the client, the longest stall of the event loop
#     (target under 100 ms), and whether every answer came, in order, with
#     its request's number.
# --with-screen-reader runs it all a second time with a screen reader
# listening on the accessibility bus (bench/with_screen_reader.sh).
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...) and xvfb; with
# the option also dbus and at-spi2-core.
# Usage: bench/reply_rules.sh [--with-screen-reader] [MB] [ROUNDS] [REQUESTS]
#   (default: 100 3 10000, the figures in bench/RESULTS.md)
# Exits non-zero when a run lost bytes, answered the flood, or missed an answer.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_flood quillon_bench_reply_rules
mb=${1:-100}
rounds=${2:-3}
requests=${3:-10000}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# A figure of the last run: field NAME of its line.
figure() { sed -n "s/.* $1=\\([0-9.]*\\).*/\\1/p" "$out" | head -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

for mode in "${modes[@]}"; do
    heading "$mode"
    rates=()
    cpus=()
    framed_rates=()
    framed_cpus=()
    for _ in $(seq "$rounds"); do
        run_bench "$mode" quillon_bench_flood quillon "$mb" text >"$out"
        cat "$out"
        rate=$(figure MBps)
        cpu=$(figure cpu_seconds)
        run_bench "$mode" quillon_bench_flood quillon "$mb" text rules >"$out"
        cat "$out"
        rates+=("$(ratio "$(figure MBps)" "$rate")")
        cpus+=("$(ratio "$cpu" "$(figure cpu_seconds)")")
        run_bench "$mode" quillon_bench_flood quillon "$mb" text framed-rules >"$out"
        cat "$out"
        framed_rates+=("$(ratio "$(figure MBps)" "$rate")")
        framed_cpus+=("$(ratio "$cpu" "$(figure cpu_seconds)")")
    done
    echo "rate with rules / without, round by round: ${rates[*]}; framed rules: ${framed_rates[*]} (target: at least 0.9)"
    echo "the same from processor time (without / with): ${cpus[*]}; framed rules: ${framed_cpus[*]}"
    run_bench "$mode" quillon_bench_reply_rules matcher "$mb"
    run_bench "$mode" quillon_bench_reply_rules matcher "$mb" framed
    run_bench "$mode" quillon_bench_reply_rules answers "$requests" server
    run_bench "$mode" quillon_bench_reply_rules answers "$requests" client
done
exit "$status"
