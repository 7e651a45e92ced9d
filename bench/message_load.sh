#!/usr/bin/env bash
# Loading a large message file and the pace of sending the queue.
# Needs a built tree (scripts/build.sh) and xvfb.
# Usage: bench/message_load.sh [lines] [messages]   (default: 100000 1000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bench=$here/build/bench/quillon_bench_messages
run() { xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$bench" "$@"; }
run load "${1:-100000}"
run send "${2:-1000}"
