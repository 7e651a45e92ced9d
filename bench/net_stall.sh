#!/usr/bin/env bash
# Network stalls, through the real main window under Xvfb, on loopback:
#   Idle CPU and wake-ups per second, alone and then with a connected peer
#   that does not read while megabytes wait for it, in both roles (target:
#   the idle figures). IDLE_SECONDS each (default 20).
#   The longest stall of the event loop while the client role connects to
#   127.0.0.3, whose reverse look-up the tests' look-up guard makes take 3 s
#   (target: under 100 ms).
# --with-screen-reader runs it all again with a screen reader listening,
# and again with a client querying the accessible tree (=listening or
# =querying for one).
# Needs a built tree with tests (scripts/build.sh -DQUILLON_BUILD_TESTS=ON,
# for the guard) and xvfb.
# Usage: bench/net_stall.sh [--with-screen-reader[=listening|=querying]] [IDLE_SECONDS]
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_net_stall
guard=$build/tests/libquillon_lookup_guard.so
[ -f "$guard" ] || { echo "missing $guard: build the tests too" >&2; exit 1; }
seconds=${1:-20}
for mode in "${modes[@]}"; do
    heading "$mode"
    run_bench "$mode" quillon_bench_net_stall idle "$seconds"
    # The guard goes into the benchmark alone, not into Xvfb.
    slow=(env "LD_PRELOAD=$guard" QUILLON_SLOW_LOOKUP=127.0.0.3 QUILLON_SLOW_LOOKUP_MS=3000
        "$build/bench/quillon_bench_net_stall" lookup 127.0.0.3)
    xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp")
    if [ "$mode" = screen-reader ]; then
        "$here/bench/with_screen_reader.sh" "${xvfb[@]}" "${slow[@]}" || status=1
    else
        "${xvfb[@]}" "${slow[@]}" || status=1
    fi
done
exit "$status"
