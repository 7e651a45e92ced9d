#!/usr/bin/env bash
# Long lines in the log window, through the real main window under Xvfb,
# on 127.0.0.1, each case in the text view and then in the hex view (three
# characters a byte):
#   forty loaded messages of 64 kB each sent to a peer that reads nothing
#     until they are all logged (lines of some 280,000 characters);
#   the client role receiving 2047-byte blocks at full speed for
#     CLIENT_SECONDS (default 10);
#   one loaded message of 1 MB (a line of some 4.5 million characters).
# Reported for each: the longest stall of the event loop (target under
# 100 ms), how long the lines took to be shown, whether the log window
# holds every line whole and the peer got every byte in order.
# --with-screen-reader runs it all again with a screen reader listening on
# the accessibility bus, and again with a client querying the accessible
# tree (bench/with_screen_reader.sh; =listening or =querying for one).
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...) and xvfb; with
# the option also dbus and at-spi2-core.
# Usage: bench/long_lines.sh [--with-screen-reader[=listening|=querying]]
# Exits non-zero when a run lost a byte or a line.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_messages quillon_bench_flood
for mode in "${modes[@]}"; do
    heading "$mode"
    for view in text hex; do
        run_bench "$mode" quillon_bench_messages large 40 64 "$view"
        run_bench "$mode" quillon_bench_flood client "${CLIENT_SECONDS:-10}" "$view"
        run_bench "$mode" quillon_bench_messages large 1 1024 "$view"
    done
done
exit "$status"
