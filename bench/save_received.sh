#!/usr/bin/env bash
# Saving received messages, through the real main window under Xvfb:
# ENTRIES blocks of 100 to 2047 bytes in the received queue, saved to a file
# in a temporary directory as "Save received messages" saves them once its
# dialogs are answered. Reported: the time until saving is over (the file
# written and synced, every "saving:" line logged), the longest stall of the
# event loop (target under 100 ms), and whether the file holds every byte.
# --with-screen-reader runs it again with a screen reader listening on the
# accessibility bus, and again with a client querying the accessible tree
# (bench/with_screen_reader.sh; =listening or =querying for one), and adds
# what the client was told or found.
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...) and xvfb; with
# the option also dbus and at-spi2-core.
# Usage: bench/save_received.sh [--with-screen-reader[=listening|=querying]] [ENTRIES]
#   (default: 36000, the figures in bench/RESULTS.md)
# Exits non-zero when the file does not hold every byte.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_save
for mode in "${modes[@]}"; do
    heading "$mode"
    run_bench "$mode" quillon_bench_save "${1:-36000}"
done
exit "$status"
