#!/usr/bin/env bash
# Memory of the client role on a long run: a local server sends MB
# megabytes as fast as the client role takes them, through the real main
# window under Xvfb on 127.0.0.1. Reported: MB/s, the resident memory once
# every byte is in the received messages and its peak (target: under
# 200 MB whatever was received), how much of the received messages memory
# holds (the rest is in the temporary file), the longest stall, and whether
# the received messages hold every byte in order (read back afterwards).
# --with-screen-reader runs it all a second time with a screen reader
# listening on the accessibility bus (bench/with_screen_reader.sh).
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...) and xvfb, room
# for MB in the temporary folder; with the option also dbus and
# at-spi2-core.
# Usage: bench/client_memory.sh [--with-screen-reader] [MB ...]
#   (default: 100 1000, the figures in bench/RESULTS.md)
# Exits non-zero when a run lost or reordered bytes.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_flood
sizes=("${@:-100 1000}")
read -r -a sizes <<<"${sizes[*]}"
for mode in "${modes[@]}"; do
    heading "$mode"
    for mb in "${sizes[@]}"; do
        run_bench "$mode" quillon_bench_flood client_mb "$mb"
    done
done
exit "$status"
