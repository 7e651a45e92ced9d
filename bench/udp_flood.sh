#!/usr/bin/env bash
# UDP floods through the real main window, under Xvfb, on 127.0.0.1: a local
# peer sends numbered 1,024-byte datagrams at rising rates (datagrams a
# second), SECONDS each (default 3), first to the UDP server role, then to
# the UDP client role. Reported for every rate: sent, received (records of
# log_messages.txt, each whole and in order), lost (sequence numbers that
# never came), the drops the window reported and whether the two agree,
# and the longest stall of the event loop (target under 100 ms); then the
# highest rate without a drop. The receive buffer Quillon was granted is
# printed first: Linux caps it at net.core.rmem_max.
# --with-screen-reader runs it all a second time with a screen reader
# listening on the accessibility bus (bench/with_screen_reader.sh) and adds
# what the listener was told.
# Needs a built tree (scripts/build.sh, or BUILD_DIR=...) and xvfb; with
# the option also dbus and at-spi2-core.
# Usage: bench/udp_flood.sh [--with-screen-reader] [SECONDS [RATE ...]]
# Exits non-zero when the drops reported differ from the datagrams lost.
set -euo pipefail
# shellcheck source=bench/bench_runs.sh
source "$(dirname "$0")/bench_runs.sh"
if screen_reader_option; then shift; fi
need quillon_bench_udp_flood
for mode in "${modes[@]}"; do
    heading "$mode"
    for role in server client; do
        run_bench "$mode" quillon_bench_udp_flood "$role" "$@"
    done
done
exit "$status"
