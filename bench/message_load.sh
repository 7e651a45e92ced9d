#!/usr/bin/env bash
# Loaded messages, through the real main window under Xvfb.
#   Loading: a generated file of LINES lines; the time until the list is
#     logged, the shares of parsing and of the log window's appending, and
#     the longest stall of the event loop (the load runs in the menu
#     command, so this is about the load's time).
#   Sending: MESSAGES short quoted-text messages, loaded into the send queue
#     and sent with "Send loaded messages" in the server role to a client on
#     127.0.0.1 that reads all the time. Reported: how long the menu command
#     took (it returns at once), the pace between hand-overs timed at each
#     ">> " log line (mean, minimum, maximum; designed: 10 ms, never
#     closer), at the start of each hand-over (the run's timer going off:
#     a line can be logged late, a hand-over cannot start early), and at
#     the client as each message arrives whole, the time the run
#     took, the longest stall of the event loop (target under 100 ms), and
#     whether every byte arrived in order.
# --with-screen-reader runs both again with a screen reader listening on
# the accessibility bus, and again with a client querying the accessible
# tree (bench/with_screen_reader.sh; =listening or =querying for one), and
# adds what the client was told or found.
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...) and xvfb; with
# the option also dbus and at-spi2-core.
# Usage: bench/message_load.sh [--with-screen-reader[=listening|=querying]] [LINES] [MESSAGES]
#   (default: 100000 10000, the figures in bench/RESULTS.md)
# Exits non-zero when the client did not get every byte in order.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_messages
for mode in "${modes[@]}"; do
    heading "$mode"
    run_bench "$mode" quillon_bench_messages load "${1:-100000}"
    run_bench "$mode" quillon_bench_messages send "${2:-10000}"
done
exit "$status"
