#!/usr/bin/env bash
# Runs one command on a desktop as a screen reader user has it, then says
# what the screen reader was told. The command gets a private D-Bus session
# bus (dbus-run-session), on which the desktop's accessibility bus (AT-SPI)
# starts on demand, and bench/atspi_listener is listening there for text
# changes before the command starts. A GTK program that the command starts
# brings its accessibility bridge up on that bus and, since someone listens,
# sends an event for every change of its text controls.
# With --querying, bench/atspi_querier takes the listener's place: it
# listens to nothing and walks the program's accessible tree every 50 ms
# instead, reading its text controls, as a screen reader's review does.
# Needs a built tree (scripts/build.sh, or BUILD_DIR=... for another one),
# dbus and at-spi2-core.
# Usage: bench/with_screen_reader.sh [--querying] COMMAND [ARG ...]
# Prints the command's output, then one line starting "screen_reader:" with
# the client's counts (see bench/atspi_listener.cpp, bench/atspi_querier.cpp).
# Exits with the command's status.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
listener=$build/bench/quillon_bench_atspi_listener
client=listener
if [ "${1:-}" = --querying ]; then
    listener=$build/bench/quillon_bench_atspi_querier
    client=querier
    shift
fi

if [ -z "${QUILLON_BENCH_SESSION_BUS:-}" ]; then
    [ -x "$listener" ] || { echo "missing $listener: build the tree first" >&2; exit 1; }
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing (package dbus)" >&2; exit 1; }
    export QUILLON_BENCH_SESSION_BUS=1
    # The bus daemons' start-up notes are left out; everything else passes,
    # the command's errors in with its output.
    set +e
    option=()
    [ "$client" = querier ] && option=(--querying)
    dbus-run-session -- "$0" "${option[@]}" "$@" 2>&1 |
        grep --line-buffered -v -e '^dbus-daemon\[' -e '^SpiRegistry daemon is running'
    exit "${PIPESTATUS[0]}"
fi

# Set, it keeps GTK's bridge off the bus; a screen reader user's desktop
# leaves it unset.
unset NO_AT_BRIDGE
counts=$(mktemp)
trap 'rm -f "$counts"' EXIT
"$listener" >"$counts" &
listener_pid=$!
for _ in $(seq 1 400); do
    grep -qx ready "$counts" && break
    if ! kill -0 "$listener_pid" 2>/dev/null; then
        echo "the accessibility $client did not start" >&2
        exit 1
    fi
    sleep 0.05
done
grep -qx ready "$counts" || { echo "the accessibility $client is not ready after 20 s" >&2; exit 1; }

status=0
"$@" || status=$?
kill -TERM "$listener_pid"
wait "$listener_pid" || true
line=$(grep -vx ready "$counts" || true)
echo "screen_reader: $client ${line:-no counts (the $client failed)}"
case $line in
text_inserted=0\ *) echo "screen_reader: no text change reached the listener; was the bridge up?" >&2 ;;
*apps=none) echo "screen_reader: the querier found no program on the bus; was the bridge up?" >&2 ;;
esac
exit "$status"
