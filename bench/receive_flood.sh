#!/usr/bin/env bash
# Server-role receive flood against the bare log window, plus the client
# role's receive rate. Needs a built tree (scripts/build.sh) and xvfb.
# Usage: bench/receive_flood.sh [MB ...]   (default: 50; e.g. 100 500 for the memory check)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bench=$here/build/bench/quillon_bench_flood
sizes=("${@:-50}")
run() { xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$bench" "$@"; }
for mb in "${sizes[@]}"; do
    run bare "$mb"
    run quillon "$mb"
done
run client 10
