#!/usr/bin/env bash
# Receive floods through the real main window, under Xvfb, on 127.0.0.1,
# each run twice: with the data shown as text, then in the hex view (three
# characters a byte; target: at least a third of the text view's rate).
#   Server role: a local client sends MB as fast as Quillon takes it.
#     Reported: MB/s, whether log_messages.txt holds every byte in order,
#     the longest gap between 100 ms ticks, the longest stall of the event
#     loop (a 10 ms probe timer; target under 100 ms) and peak memory (flat
#     from 100 MB to 500 MB). Before it, the toolkit's log window alone
#     appending the same lines ("bare"): the ceiling for a program that logs
#     every block. Then the same log window with its event loop turning
#     after every line ("bare-turning"), as Quillon's turns after every
#     read: it then answers an accessibility client that asks questions
#     as often as Quillon does, where the other hardly answers one.
#   Client role: a local server sends as fast as it can for CLIENT_SECONDS
#     (default 10). Reported: MB/s (target at least 1), the longest tick gap
#     and stall, and whether the queued blocks hold every byte in order.
# --with-screen-reader runs it all again with a screen reader listening on
# the accessibility bus, and again with a client querying the accessible
# tree every 50 ms (bench/with_screen_reader.sh; =listening or =querying for
# one), and adds what the client was told or found.
# --own-loop runs the window's event loop as the program runs it, where GTK
# lays out and draws the log window before it hands a socket notice over
# (the figures a user sees); "bare" is then the toolkit's log window fed by
# a socket as a plain program feeds it, and there is no "bare-turning".
# Without it, the benchmark turns the loop itself, handling the queued
# events at every turn: the window is hardly laid out or drawn, which shows
# the cost of the program's own work.
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...) and xvfb; with
# the option also dbus and at-spi2-core.
# Usage: bench/receive_flood.sh [--with-screen-reader[=listening|=querying]] [--own-loop] [MB ...]
#   (default 50; the figures in bench/RESULTS.md: --with-screen-reader 100 500,
#   and --with-screen-reader --own-loop 5)
# Exits non-zero when a run lost or reordered bytes.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
loop=()
if [ "${1:-}" = --own-loop ]; then
    loop=(--own-loop)
    shift
fi
need quillon_bench_flood
sizes=("${@:-50}")
for mode in "${modes[@]}"; do
    heading "$mode"
    for view in text hex; do
        for mb in "${sizes[@]}"; do
            run_bench "$mode" quillon_bench_flood "${loop[@]}" bare "$mb" "$view"
            if [ ${#loop[@]} -eq 0 ]; then run_bench "$mode" quillon_bench_flood bare-turning "$mb" "$view"; fi
            run_bench "$mode" quillon_bench_flood "${loop[@]}" quillon "$mb" "$view"
        done
        run_bench "$mode" quillon_bench_flood "${loop[@]}" client "${CLIENT_SECONDS:-10}" "$view"
    done
done
exit "$status"
