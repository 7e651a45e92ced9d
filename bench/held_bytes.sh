#!/usr/bin/env bash
# Bytes held for a peer, through the real main window under Xvfb and the
# toolkit's own event loop: ROUNDS rounds (default 8), alternating the
# server and client roles, each sending 400 loaded messages of 8 to 12 kB to
# a peer on 127.0.0.1 that reads nothing until every message is handed
# over, then reads. Reported per round and in all: the longest gap between
# two of the peer's reads while bytes were still to come (target: under
# 1 s), the longest stall of the event loop, whether every byte arrived in
# order, and while bytes waited for a socket with room, for how long and
# what the window was doing meanwhile (see bench/held_bytes.cpp).
# --with-screen-reader runs it again with a screen reader listening.
# Needs a built tree (scripts/build.sh) and xvfb.
# Usage: bench/held_bytes.sh [--with-screen-reader] [ROUNDS]
# Exits non-zero when a round held bytes a second or more, or lost one.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_held_bytes
for mode in "${modes[@]}"; do
    heading "$mode"
    run_bench "$mode" quillon_bench_held_bytes "${1:-8}"
done
exit "$status"
